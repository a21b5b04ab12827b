// Who holds the lock that keeps a run waiting for a folder, as the system tells (/proc/locks).
#pragma once

#include <sys/stat.h>

#include <string>

namespace kelvane::files::detail {

// The line that says a wait for another run to finish writing in `folder`, open as `dir`, where
// `what` ("its lock file \"…\"") is the file in it that `st` shows, whose lock (flock) keeps the
// run waiting: with the processes that hold it and their users where /proc/locks names them (and
// where the process that took it has ended, that, and who holds it on as far as this user may
// see), and where it names none, none that is surely the file's, or cannot be read, that; `named`,
// where given, says whether it names a holder.
std::string WaitLine(int dir, const std::string& folder, const std::string& what, const struct stat& st,
                     bool* named = nullptr);
// The same where the file could not be looked at, with the error `err`.
std::string WaitLine(const std::string& folder, const std::string& what, int err);

}  // namespace kelvane::files::detail
