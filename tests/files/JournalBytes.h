// Journals of an output folder's commit in their byte form (platform/kelvane/FORMAT.md), made
// by hand for tests that plant them: written from the documented form, not by the program.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fetest {

struct JournalText {
    std::string target, temp, backup;
    uint8_t kind = 0;         // 0 no backup, 1 a hard link, 2 the file renamed
    uint64_t placed[3] = {};  // inode, size, modification time in ns
    uint64_t backedUp[3] = {};
    // The files' digests, 16 bytes each; empty where none is given.
    std::string placedDigest = {}, backupDigest = {};
    bool backupIsLink = false;  // the backup is a symbolic link (version 3)
};

inline void PutLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// Of version 3 (16-bit name lengths, times in seconds and nanoseconds apart); of version 2 (8-bit
// name lengths, times as one count of nanoseconds); or of version 1, in its own form (a device
// number before each identity's three numbers, no digests), which a journal of an earlier build
// of the program has.
inline std::string JournalBytes(const std::vector<JournalText>& entries, uint32_t version = 3) {
    std::string out = "pvljrnl\n";
    PutLittleEndian(out, version, 4);
    PutLittleEndian(out, entries.size(), 4);
    for (const auto& e : entries) {
        PutLittleEndian(out, e.kind, 1);
        if (version != 1)
            PutLittleEndian(
                out, (e.placedDigest.empty() ? 0 : 1) | (e.backupDigest.empty() ? 0 : 2) | (e.backupIsLink ? 4 : 0), 1);
        for (const auto* name : {&e.target, &e.temp, &e.backup})
            PutLittleEndian(out, name->size(), version >= 3 ? 2 : 1);
        out += e.target + e.temp + e.backup;
        for (auto [numbers, digest] : {std::pair{e.placed, &e.placedDigest}, std::pair{e.backedUp, &e.backupDigest}}) {
            if (version == 1) PutLittleEndian(out, 1, 8);
            PutLittleEndian(out, numbers[0], 8);
            PutLittleEndian(out, numbers[1], 8);
            if (version >= 3) {
                PutLittleEndian(out, numbers[2] / 1000000000, 8);
                PutLittleEndian(out, numbers[2] % 1000000000, 4);
            } else {
                PutLittleEndian(out, numbers[2], 8);
            }
            if (version != 1) out += digest->empty() ? std::string(16, '\0') : *digest;
        }
    }
    return out;
}

}  // namespace fetest
