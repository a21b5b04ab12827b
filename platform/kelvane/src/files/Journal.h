// The journal of a commit of an output folder: what it puts in place, and how to undo it. Its
// byte form and rules are in FORMAT.md ("The journal").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Identity.h"
#include "kelvane/files/Error.h"

namespace kelvane::files::detail {

enum class BackupKind : uint8_t { None = 0, Link = 1, Rename = 2 };

// One target of a commit: put in place from `temp` (empty: removed), kept as `backup` in the
// staging folder (empty: there was no file), and the files by which an undo knows them: the file
// put in place always with its digest, the backup with one where the commit read it (a symbolic
// link always, of its text). A journal of version 1 gives no digests.
struct JournalEntry {
    std::string target, temp, backup;
    BackupKind kind = BackupKind::None;
    Identity placed;    // the finished temporary that goes in place
    Identity backedUp;  // the target as it was
};

// Bounds that a commit and the reading of a journal hold to, so that a journal found on the
// disk cannot take more memory than a few megabytes.
constexpr size_t kMaxJournalEntries = 4096;
// The bytes of the largest journal: of that many entries, each target's name of kMaxNameBytes
// (Names.h).
size_t MaxJournalBytes();

// The version that a commit writes. Versions 1 (files known by inode number, size and time only)
// and 2 (names of at most 255 bytes, times in nanoseconds) are read too.
constexpr uint32_t kJournalVersion = 3;

std::string EncodeJournal(const std::vector<JournalEntry>& entries);
// The entries of a journal (at `path`, for messages), or the error that refuses it when the bytes
// are not a journal that a commit of this version or an earlier one writes: any other form,
// version, size or name. `version` gets the journal's version.
Result<std::vector<JournalEntry>> DecodeJournal(std::string_view bytes, const std::string& path,
                                                uint32_t* version = nullptr);

}  // namespace kelvane::files::detail
