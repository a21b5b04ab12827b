// What the lock's tests ask of a run: a hold of a folder with what it says, a mode as a message
// writes it, and whether a process may hold a lock file.
#pragma once

#include <sys/stat.h>

#include <string>

namespace fetest {

// A mode as four octal digits, as a message writes it: "0640".
std::string Octal(mode_t mode);

// Holds the folder and lets it go, on the file system in use: the error, and after it each line
// said in the log ("log: ") and as an alert ("alert: "), with "|" before each.
std::string Holds(const std::string& folder);

// Whether the process can open the lock file `lock` and hold it: "held", or why not.
std::string HoldsTheLock(const std::string& lock);

}  // namespace fetest
