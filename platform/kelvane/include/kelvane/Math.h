// Math library stand-in: GUIDs, points, matrices and the text conversions that the
// settings readers of the front ends use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Error.h"

namespace kelvane::math {

struct GUID {
    std::array<uint8_t, 16> bytes{};

    bool IsEmpty() const;
    // 8-4-4-4-12 lower-case hexadecimal digits joined by hyphens, without braces.
    std::string ToString() const;
    // 32 hexadecimal digits, with or without the four hyphens, optionally in braces or
    // parentheses; surrounding white space is allowed.
    static std::optional<GUID> TryParse(std::string_view text);
    static Result<GUID> Parse(std::string_view text);  // "not a GUID" when TryParse fails
    static GUID NewGuid();                             // random, version 4
    // The version 4 GUID of 128 random bits (those its version and variant take are set).
    static GUID FromRandomBits(uint64_t a, uint64_t b);
    static std::string NewID();  // NewGuid().ToString()

    bool operator==(const GUID&) const = default;
};

struct Point {
    double X = 0, Y = 0, Z = 0;
    static const Point Empty;
    bool operator==(const Point&) const = default;
};

// Row-major 4x4 transform; the last row is 0 0 0 1 for every matrix built here.
struct Matrix {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const Matrix Identity;
    // The plane's normal becomes the local Z axis and the direction the local X axis.
    static Matrix FromPlane(const Point& normal, const Point& direction);
    bool operator==(const Matrix&) const = default;
};

// One named value of an enumeration, for the text-to-enumeration conversion.
struct EnumName {
    std::string_view name;
    int32_t value;
};

namespace StringConvert {
// Text conversions trim surrounding white space and refuse empty or malformed text, saying why
// ("not a number: "x""); numbers are read independently of the locale. Callers decide whether a
// refusal ends their work. A boolean's reading is in kelvane/Booleans.h.
Result<double> ToDouble(std::string_view text);  // finite decimal numbers only
Result<int32_t> ToInt32(std::string_view text);
Result<uint32_t> ToUInt32(std::string_view text);
Result<uint64_t> ToUInt64(std::string_view text);
// An enumerator name compared exactly, or a decimal number. When allowAnyNumber is false a
// number must be the value of a listed enumerator.
Result<int32_t> ToEnum(std::string_view text, const std::vector<EnumName>& names, bool allowAnyNumber);
// The text form of a GUID used as a part key; it cannot fail for a GUID that was read.
bool UuidToGuid(const GUID& guid, std::string& text);
}  // namespace StringConvert

std::string_view Trim(std::string_view text);

}  // namespace kelvane::math
