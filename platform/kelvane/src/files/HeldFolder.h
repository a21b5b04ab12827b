// What a run that holds an output folder keeps while it holds it, and what the hold, the commit
// and the recovery ask of it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ContentDigest.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

// A file as the run read it (OutputFolder::Read): the look at it when it was opened, the digest
// of the bytes read, and its access ACL then (none: it had none).
struct WasRead {
    struct stat st {};
    ContentDigest digest{};
    std::optional<std::string> acl;
};

struct HeldFolder {
    std::string folder, staging;  // paths, for messages
    Fd dir, lock;                 // the output folder and its lock
    Fd stagingDir, marker;        // the staging folder and its marker, while the run has one
    LogLine log, alert;
    // Asked while the run reads a file of the folder (Read, Digest): a stop, heeded between reads.
    std::function<bool()> stop;
    bool movedSaid = false;    // that the staging folder is no longer under its name, in an error
    bool keptOutSaid = false;  // that a lock file left as it is keeps others' runs out
    bool waitSaid = false;     // that the run waits for another
    // The mode that the staging folder had when it was made, before the run gave it its own: what
    // the umask left of it.
    mode_t stagingMadeWith = 0;
    // Whether the folder's file system keeps inode numbers (InodesLast): where it does not, a
    // file that a journal records without a digest cannot be told by its inode number.
    bool inodesLast = false;
    // What the run read of the folder, by name, as it was when read first: a commit replaces or
    // removes such a file only while it is still the file read.
    std::map<std::string, WasRead> read;

    void Say(const std::string& line) const;
    // Said in the log and as an alert: what the user must learn of.
    void Alert(const std::string& line) const;
    // Whether the folder at `path` (links followed; empty: the current one) is the one held: no
    // when nothing has the name, an error when a look fails for another reason.
    Result<bool> Holds(const std::string& path) const;
    // An error unless the staging folder's name still leads to the staging folder held.
    Error StagingStillHeld() const;
};

}  // namespace kelvane::files::detail
