// How a file's bytes read in the common encodings: whether a reading is one of a text, a file
// saved as UTF-8 under an old declaration, and the other encodings that read a file whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frontends::xmltext {

// Whether a reading is one of a text that a user wrote: its characters all XML's, none a control
// (the bytes of one encoding read in another give controls of the C1 range, and DEL is none that
// a user writes).
bool Readable(std::string_view utf8);
// Whether a text of UTF-8 holds a control character of the C1 range, as the bytes of one encoding
// read in another give.
bool HoldsC1Control(std::string_view utf8);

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

// The other encodings that read a file of an 8-bit encoding that its declaration names whole,
// none of it as a control (WholeReadings), the one that reads it least odd first, with how odd
// each reads it: for a text of it that the declared encoding reads with controls, to find the one
// that reads it with characters that show.
using ShowingReading = std::pair<std::string, size_t>;  // the name, how odd
std::vector<ShowingReading> ShowingReadings(std::string_view bytes);

}  // namespace frontends::xmltext
