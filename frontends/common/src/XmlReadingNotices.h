// What is said of a file's bytes that its own encoding does not read as it was written: the
// encodings that it would read whole in, the most likely first, and the declaration to write.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "XmlMixedPiece.h"
#include "XmlReadings.h"
#include "XmlUtf8Scan.h"

namespace frontends::xmltext {

// What a notice below says of a file that holds a piece that mixes UTF-8 with another encoding
// where each encoding that reads it whole garbles the piece's characters of UTF-8: `clearly`
// where the mix reads the piece clearly more plausibly than each of them.
using MixedPieceSaid = std::function<std::string(bool clearly)>;

// What is said after bytes that are no character of the encoding a file declares: the common
// encodings in which all of them read, the most likely first, as the declaration would then name
// it (`declared`, DeclaredIn's), each with how it reads the value that the bytes stand in (`value`,
// as the file writes it), so that a user picks the reading that shows the names. Empty when none
// does. Of a file that holds a piece that mixes UTF-8 with another encoding (`piece`,
// MixesWithinAPiece), none whose reading garbles its characters of UTF-8 is named, and where that
// leaves none, `mixed` says the file.
std::string OtherEncodings(std::string_view bytes, const Declared& declared, const MixedPiece* piece,
                           const MixedPieceSaid& mixed, std::string_view value);

// What is said after a byte that is not UTF-8 in a file that names no encoding: how its
// declaration would name the most likely encoding that the bytes read in, each with its reading of
// the value; of a file that holds a piece that mixes UTF-8 with another encoding, as above.
std::string NameAnEncoding(std::string_view bytes, const Declared& declared, const MixedPiece* piece,
                           const MixedPieceSaid& mixed, std::string_view value);

// What is said of a text of a file saved as UTF-8 under its old declaration (`saved`), where it
// stands (`read` as the declared encoding reads it, `written` as the file's bytes write it, which
// UTF-8 reads as they are): both readings, and the declaration that UTF-8 would have.
std::string SavedAsUtf8Said(const SavedAsUtf8& saved, std::string_view read, std::string_view written);

// What is said after a control in a text of a file of an 8-bit encoding that its declaration names
// (`text`, as `declared` reads it) of the encodings that the verdict on the file names (`verdict`,
// FileVerdict's): where it names one, how it reads the text and the declaration to write; else
// that the declared encoding does not read those bytes as a text, and how each of them reads it.
// Empty where none shows the text with characters that show.
std::string ControlsShown(std::string_view text, const std::string& declared, std::span<const std::string> verdict);

}  // namespace frontends::xmltext
