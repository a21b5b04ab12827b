// The one making of a version 4 GUID's bytes from random bits, and the one text of a GUID, beneath
// the file layer and the rest of kelvane alike: the math library's GUIDs and the file layer's
// working folders, which are named so, are written the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvane {

using GuidBytes = std::array<uint8_t, 16>;

// The version 4 GUID of 128 random bits, byte by byte from the lowest of each 64 (those its
// version and variant take are set).
GuidBytes Version4GuidBytes(uint64_t low, uint64_t high);
// 8-4-4-4-12 lower-case hexadecimal digits joined by hyphens, without braces.
std::string GuidText(const GuidBytes& bytes);

}  // namespace kelvane
