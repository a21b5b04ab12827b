// Journals of an output folder's commit in their byte form (platform/kelvane/FORMAT.md), made
// by hand for tests that plant them: written from the documented form, not by the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fetest {

struct JournalText {
    std::string target, temp, backup;
    uint8_t kind = 0;                // 0 no backup, 1 a hard link, 2 the file renamed
    uint64_t placed[4] = {};         // device, inode, size, modification time in ns
    uint64_t backedUp[4] = {};
};

inline void PutLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

inline std::string JournalBytes(const std::vector<JournalText>& entries, uint32_t version = 1) {
    std::string out = "pvljrnl\n";
    PutLittleEndian(out, version, 4);
    PutLittleEndian(out, entries.size(), 4);
    for (const auto& e : entries) {
        PutLittleEndian(out, e.kind, 1);
        for (const auto* name : {&e.target, &e.temp, &e.backup}) PutLittleEndian(out, name->size(), 1);
        out += e.target + e.temp + e.backup;
        for (uint64_t v : e.placed) PutLittleEndian(out, v, 8);
        for (uint64_t v : e.backedUp) PutLittleEndian(out, v, 8);
    }
    return out;
}

}  // namespace fetest
