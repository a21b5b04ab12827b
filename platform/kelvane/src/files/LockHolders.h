// Who holds the lock that keeps a run waiting for a folder, as the system tells (/proc/locks), the
// line that says the wait, and the error of a wait given up.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A process as a look at its folder in /proc finds it.
struct ProcessSeen {
    long pid = 0;    // 0 (or below): a process that the system cannot show from here
    int unseen = 0;  // why its folder could not be looked at (0: it could)
    uid_t user = 0;  // the owner of its folder, its user, where it could
    // Where its folder is not there, whether the process lives all the same, and is another
    // user's: /proc mounted with hidepid= shows no folder of another user's process.
    bool lives = false, anothers = false;
    // Its folder is gone, and so is the process.
    bool Ended() const { return pid > 0 && unseen == ENOENT && !lives; }
};

// Who holds the lock (flock) of a file, as /proc/locks and the folders of /proc tell.
struct LockHolders {
    // Why /proc/locks could not be read (0: it was); then nothing else is known.
    int unread = 0;
    // A process that holds the lock, and where another took it (and handed on its descriptor, as to
    // a child it started), that one.
    struct Holder {
        ProcessSeen process;
        std::optional<ProcessSeen> taker;
    };
    // Those that hold the lock of that very file, in the order of /proc/locks.
    std::vector<Holder> holders;
    // Those that /proc/locks shows to hold a lock of a file of its inode number on its file system,
    // where that is another device than the file's (a btrfs subvolume's files show stat(2) one of
    // their own) and whose subvolumes share inode numbers, and that this user cannot see to hold
    // that very file.
    std::vector<ProcessSeen> unsure;
};

// Who holds the lock of the file that `st` shows, in the folder open as `dir`: the processes that
// /proc/locks names for it, and where the process that took it has ended, those that hold it on
// as far as this user may see.
LockHolders WhoHolds(int dir, const struct stat& st);

// The line that says a wait for another run to finish writing in `folder`, where `what` ("its
// lock file \"…\"") is the file whose lock keeps the run waiting and `held` who holds it: with the
// processes that hold it and their users (and where the process that took it has ended, that),
// and where /proc/locks names none, none that is surely the file's, or cannot be read, that;
// `named`, where given, says whether it names a holder.
std::string WaitLine(const std::string& folder, const std::string& what, const LockHolders& held,
                     bool* named = nullptr);
// The same where the file could not be looked at, with the error `err`.
std::string WaitLine(const std::string& folder, const std::string& what, int err);

// The error of a wait for the folder given up.
Error GaveUp(const std::string& folder);

}  // namespace kelvane::files::detail
