// Every name that the file layer gives on the disk, and the making of new ones. Their places
// and meanings: FORMAT.md ("Output folders").
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

// In an output folder: its lock, its staging folder, and the staging folders moved aside for the
// user, because their journal was refused or because they keep files that could not be put back.
// No commit puts in place or removes a name of the folder's own prefix.
constexpr std::string_view kOwnPrefix = ".pivralink-";
constexpr const char* kLock = ".pivralink-lock";
constexpr const char* kStaging = ".pivralink-pending";
constexpr const char* kRefusedPrefix = ".pivralink-refused.";
constexpr const char* kKeptPrefix = ".pivralink-kept.";

// Whether the name is of the folder's own prefix, in any case of its letters: where the file
// system folds case, ".PIVRALINK-LOCK" is the lock.
bool IsOwnName(std::string_view name);
// The longest name of a target, which a journal holds: the kernel's limit of a name on a FUSE
// mount, more than any file system users save to takes (255 bytes, or on exFAT 255 characters,
// up to 765 bytes). Whether the folder's own file system takes a name is its own to say.
constexpr size_t kMaxNameBytes = 1024;
// Whether the name, as a held folder's calls take it, is one of a file right in the folder: it
// holds no "/". What else it must be for a commit to put it in place, WhyNotATargetName says.
inline bool IsNameInFolder(std::string_view name) { return name.find('/') == std::string_view::npos; }
// A name that a commit may put in place: one plain name of the folder of kMaxNameBytes at most,
// not one of its own (in any letter case).
bool IsTargetName(std::string_view name);
// Why a commit may not put a file in place under the name; no error when it may. A name of the
// folder's own prefix is refused in any case of its letters.
Error WhyNotATargetName(std::string_view name);

// In a staging folder: temporaries (finished outputs and the journal being written), backups and
// the journal of a commit in flight.
constexpr std::string_view kTempPrefix = "file.";
constexpr std::string_view kBackupPrefix = "backup.";
constexpr const char* kJournal = "journal";

// In a staging folder and a working folder: locked by the process that uses the folder.
constexpr const char* kInUse = ".pivralink-in-use";

// In a folder that the layer writes in (an output folder, a working folder's parent): an empty
// folder made and removed again at once, by which a run learns whether its FUSE file system keeps
// owners (OwnersOf).
constexpr const char* kOwnersProbe = ".pivralink-probe";

// The prefix of a temporary beside a target written alone: "." + the target's name, cut so that
// the whole fits in a name, + ".".
std::string TempPrefixBeside(const std::string& targetName);

// New names: a prefix and six random letters and digits.
constexpr size_t kNewNameLetters = 6;
std::string NewName(std::string_view prefix);
bool IsNewNameOf(std::string_view prefix, std::string_view name);
// A name of the layer's own in one letter case: where the file system folds case, two that
// differ only in case are one file.
std::string FoldedNewName(std::string_view name);

// Calls `make` with new names until it makes something under one: `make` returns 0 or more when
// it did, -1 with errno set when it did not (EEXIST: the name is taken; another is tried). The
// name it made, or the failure said as "<action> <object>".
template <typename Make>
Result<std::string> WithNewName(std::string_view prefix, Make make, const char* action, const std::string& object) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = NewName(prefix);
        if (make(name) >= 0) return name;
        if (errno != EEXIST) break;
    }
    return Error::Of(action, object, errno);
}

// A working folder's name: a version 4 GUID in lower-case hexadecimal digits, as the link
// loader's working folders have always been named.
std::string NewWorkingFolderName();
bool IsWorkingFolderName(std::string_view name);

}  // namespace kelvane::files::detail
