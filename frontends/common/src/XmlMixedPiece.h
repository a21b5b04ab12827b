// A value that mixes UTF-8 with another encoding within itself, as one edited in two editors:
// where it stands, whether the reading of the file in an encoding garbles its part of UTF-8, and
// the readings of the file but those that garble it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "XmlReadings.h"

namespace frontends::xmltext {

// A piece of text or markup (from a "<" or ">" to the next) that holds characters of UTF-8 of more
// than one byte beside bytes that no UTF-8 reads, as a value edited in two editors does
// ("Débit_d\xe9bit_", its first "é" of UTF-8): the first such piece of a file, where its first
// such character and its first such byte stand, and the words from the one to the other. A file
// of another encoding holds such characters by chance ("ß…" of windows-1252, the half-width "ﾏｰ" of
// Shift_JIS): how odd the least odd reading of those words is that reads the characters of UTF-8
// as UTF-8 and the rest in one of the common encodings, and whether it reads the characters of
// UTF-8 as letters of the scripts of the rest, tell them apart.
struct MixedPiece {
    size_t utf8 = 0, notUtf8 = 0;  // among the file's bytes
    std::string words;
    size_t odd = 0;
    bool ofItsScripts = false;
    Weighing weighing = Weighing::AsAnyFile;  // as the file's declaration weighs its readings

    // Whether the reading of the file in the encoding of that name garbles the characters of UTF-8:
    // one of more bytes a character, where the mix reads the words clearly more plausibly; one of a
    // byte a character, where they are letters of the scripts of the rest and it does not read the
    // words clearly more plausibly than the mix.
    bool Garbles(std::string_view name) const;
    // Whether the mix reads the words clearly more plausibly than each of those encodings does.
    bool ClearlyBetterThan(std::span<const std::string_view> names) const;

private:
    // How odd the reading of the words in the encoding of that name is; none where it does not
    // read them whole.
    std::optional<size_t> OddIn(std::string_view name) const;
};
// Of a file declared GB2312 or GBK, only one whose characters of UTF-8 are of hanzi that Chinese
// commonly writes, which the bytes of GBK, Shift_JIS or Big5 seldom make by chance, as they make
// other characters of UTF-8 ("×" of "脳" of GBK, "Ⓚ" across two characters of Shift_JIS).
std::optional<MixedPiece> MixesWithinAPiece(std::string_view bytes, const Declared& declared);

// The readings of a file (ReadWhole); of one that holds such a piece (`piece`), those whose reading
// garbles its characters of UTF-8 are left out (`garbled` where that leaves none), and whether the
// mix reads it clearly more plausibly than each of them is said.
Whole ReadWhole(std::string_view bytes, const Declared& declared, const MixedPiece* piece);

}  // namespace frontends::xmltext
