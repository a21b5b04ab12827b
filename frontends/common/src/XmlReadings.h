// How plausibly a file's bytes read in the common encodings, and what is said of it: the
// encodings that a file whose bytes its own does not read would read whole in, the most likely
// first.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

// What is said after bytes that are no character of the encoding a file declares: the common
// encodings in which all of them read, the most likely first, as the declaration would then name
// it. Empty when none does.
std::string OtherEncodings(std::string_view bytes);

// What is said after a byte that is not UTF-8 in a file that names no encoding: how its
// declaration would name the most likely encoding that the bytes read in (windows-1252, which
// reads nearly any, when none does).
std::string NameAnEncoding(std::string_view bytes);

// A file that mixes two encodings, as one edited in two editors: runs of characters of UTF-8 of
// more than one byte beside bytes that no UTF-8 reads, where UTF-8 for those runs and an encoding
// of a byte a character for the rest (or, in a file that names none, of more bytes a character for
// the pieces of text and markup not of UTF-8) read it less odd than any one common encoding reads
// it whole, or as odd where that encoding is of a byte a character too (clearly more plausibly than
// the one it declares, where that is such an encoding and reads it whole): a run that holds both
// is no such part, nor one in a piece of text or markup that holds a byte that no UTF-8 reads, as
// runs of other encodings may hold a sequence of UTF-8 by chance. Where the first of each stands
// among the file's bytes; none for any other file.
struct TwoEncodings {
    size_t utf8 = 0;     // the first run of bytes past ASCII that UTF-8 reads whole
    size_t notUtf8 = 0;  // the first byte that no UTF-8 reads

    // What is said of a text of a file that declares such an encoding and reads whole in it, where
    // the text stands (`read`, as the declared encoding reads it): both readings, and the file's
    // two encodings, `other` saying where the first byte that no UTF-8 reads stands. Empty where
    // the declared encoding does not write the text.
    std::string Said(const std::string& declared, std::string_view read, std::string_view other) const;
};
std::optional<TwoEncodings> MixesTwoEncodings(std::string_view bytes);
// What is said of such a file: that it mixes two encodings, what `utf8` and `other` say of each
// part, and that no declaration reads it as written, but one encoding for all of it.
std::string MixedSaid(std::string_view utf8, std::string_view other);
// "the file declares windows-1252 and is read in it, as its XML declaration says".
std::string DeclaresAndIsRead(std::string_view declared);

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
// What is said after a control in a text of such a file (`text`, as `declared` reads it) of the
// encodings that read it with characters that show, of `readings`: the one that reads the file
// clearly best, how it reads the text and the declaration to write; else that the declared
// encoding does not read those bytes as a text, and the few that might, each with its reading.
// Empty where none shows them.
std::string ControlsShown(std::string_view text, const std::string& declared, std::span<const ShowingReading> readings);

}  // namespace frontends::xmltext
