// How plausibly a file's bytes read in the common encodings, and what is said of it: the
// encodings that a file whose bytes its own does not read would read whole in, the most likely
// first.
#pragma once

#include <cstddef>
#include <optional>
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

// A file whose declaration names an encoding of a byte a character, which reads it whole, but
// whose bytes read whole as UTF-8 too, with characters of more than one byte: most likely one that
// an editor saved as UTF-8 and that keeps its old declaration. It is read as declared, as XML has
// it, and said so at the first such character.
struct SavedAsUtf8 {
    std::string declared;
    size_t at = 0;  // the first byte of that character in the file

    // What is said of a text where it stands (`read` as the declared encoding reads it): both
    // readings, and the declaration that UTF-8 would have. Empty where UTF-8 does not read it.
    std::string Said(std::string_view read) const;
};
std::optional<SavedAsUtf8> ReadWholeAsUtf8(std::string_view bytes);

}  // namespace frontends::xmltext
