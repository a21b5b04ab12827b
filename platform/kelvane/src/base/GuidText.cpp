/*
 * Makes the sixteen bytes of a version 4 GUID from two 64-bit numbers, and writes such bytes as 36
 * lowercase characters.
 */
#include "kelvane/GuidText.h"

namespace kelvane {

GuidBytes Version4GuidBytes(uint64_t low, uint64_t high) {
    GuidBytes bytes;
    for (int i = 0; i < 8; ++i) {
        // Least significant byte first: a low of 0x0102 gives bytes[0] 0x02 and bytes[1] 0x01.
        bytes[i] = static_cast<uint8_t>(low >> (8 * i));
        bytes[8 + i] = static_cast<uint8_t>(high >> (8 * i));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // its version
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // its variant
    return bytes;
}

std::string GuidText(const GuidBytes& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 15];
    }
    return s;
}

}  // namespace kelvane
