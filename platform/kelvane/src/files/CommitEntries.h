// Step 3 of a commit (FORMAT.md, "A commit and its sync points"): its entries, one for each
// target, and for each target that exists its digest and a backup, its file given the rights that
// the target gives; what the later steps hold of each entry.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ContentDigest.h"
#include "FolderGroup.h"
#include "HeldFolder.h"
#include "Identity.h"
#include "Journal.h"
#include "Lent.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

// A target of the commit, with its path for messages and its name in the folder: an output (with
// its temporary's name, empty unless it is a finished file of the folder's, the digest of what
// was written into it and the rights it was given) or a file to remove.
struct Target {
    std::string path, name, temp;
    bool file = false;
    ContentDigest digest{};
    Given* given = nullptr;
};

// What a target's name is to hold right before its entry puts a file in place or removes it.
struct Was {
    enum What { Nothing, Backup, Placed } what = Nothing;
    struct stat st {};  // the file backed up, or the commit's own of an earlier entry
    Identity id;        // the same, as the journal knows it
};

// An entry of the commit: what its journal entry holds, and what the commit keeps of it besides.
struct Entry : JournalEntry {
    std::string path;         // of its target, for messages
    Was was;                  // what its target is to hold before it changes
    struct stat placedSt {};  // of its finished temporary
    bool touched = false;     // its target moved by the commit, or may have been
    Given* given = nullptr;   // of its file: the rights it has, what it replaced
};

// What the output folder gives new files now, taken by the staging folder. Where the system
// takes the set-group-id bit off the staging folder because the umask took the user's own
// rights of it when it was made (so that its mode was set, which a user outside the folder's
// group cannot do and keep the bit), why the outputs cannot get the group says so, and which
// umask lets the runs work, as a folder that the umask closes to its user is said.
Result<HandedDown> WhatTheFolderGivesNewFiles(const HeldFolder& h);

// Step 3: an entry in `entries` for each target, and for each target that exists its digest and
// a backup: a hard link, or for a file to remove and where the file system makes none, a name
// reserved for renaming the target in step 5. The entries made before a failure stay, so that the
// failed commit removes their backups.
Error BackUpTargets(HeldFolder& h, const std::vector<Target>& targets, std::vector<Entry>& entries);

}  // namespace kelvane::files::detail
