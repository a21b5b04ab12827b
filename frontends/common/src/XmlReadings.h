// How plausibly a file's bytes read in the common encodings, and what is said of it: the
// encodings that a file whose bytes its own does not read would read whole in, the most likely
// first.
#pragma once

#include <string>
#include <string_view>

namespace frontends::xmltext {

// What is said after bytes that are no character of the encoding a file declares: the common
// encodings in which all of them read, the most likely first, as the declaration would then name
// it. Empty when none does.
std::string OtherEncodings(std::string_view bytes);

// What is said after a byte that is not UTF-8 in a file that names no encoding: how its
// declaration would name the most likely encoding that the bytes read in (windows-1252, which
// reads nearly any, when none does).
std::string NameAnEncoding(std::string_view bytes);

}  // namespace frontends::xmltext
