// The reading of a boolean, and what its refusal says of one written with characters that look
// like its letters.
#pragma once

#include <string_view>

#include "kelvane/Error.h"

namespace kelvane::math {
namespace StringConvert {
// "true" / "false" in any letter case, surrounding white space trimmed, as the other text
// conversions do (kelvane/Math.h); one written with characters that look like their letters is
// refused with those characters named.
Result<bool> ToBoolean(std::string_view text);
}  // namespace StringConvert
}  // namespace kelvane::math
