// A file that mixes two encodings, as one edited in two editors, told from one written in one:
// where the first of each stands, and what is said of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace frontends::xmltext {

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
// How odd a reading of a file as one that mixes UTF-8 with another encoding is: as any reading,
// and each letter of the blocks past Latin-1 and Latin Extended-A that a capital and a sign of
// windows-1252 read in UTF-8 make (Latin Extended-B, the phonetic alphabet and the modifier
// letters: "É»" is "ɻ"), beside a letter of Latin-1, but for those of the languages that write
// them (Romanian's "ș", Vietnamese's "ơ", Pinyin's "ǎ", "ə").
size_t MixedOddness(std::string_view utf8);
// What is said of such a file: that it mixes two encodings, what `utf8` and `other` say of each
// part, and that no declaration reads it as written, but one encoding for all of it.
std::string MixedSaid(std::string_view utf8, std::string_view other);
// The way out of a file that mixes two encodings.
inline constexpr std::string_view kSaveInOneEncoding =
    "save the file whole in one encoding, and name that one in its XML declaration (a file in UTF-8 may name none)";
// "the file declares windows-1252 and is read in it, as its XML declaration says".
std::string DeclaresAndIsRead(std::string_view declared);

}  // namespace frontends::xmltext
