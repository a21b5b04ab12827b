#include "XmlUtf8Scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "XmlEncoding.h"
#include "XmlWeighing.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// Eight bytes of a text from `at`, the first in the lowest bits.
uint64_t Eight(std::string_view bytes, size_t at) {
    uint64_t eight;
    std::memcpy(&eight, bytes.data() + at, 8);
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    return eight;
}

// The high bit of each byte.
constexpr uint64_t kPastAscii = 0x8080808080808080u;

// Where, from `at`, two bytes past ASCII may first stand side by side, sixteen bytes a step: a run
// that UTF-8 reads holds a character of two bytes or more, and a byte past ASCII alone is none.
size_t PastLoneBytes(std::string_view bytes, size_t at) {
    for (; at + 17 <= bytes.size(); at += 16) {
        const uint64_t a = Eight(bytes, at) & kPastAscii, b = Eight(bytes, at + 8) & kPastAscii;
        if ((a | b) == 0) continue;
        const uint64_t next = static_cast<unsigned char>(bytes[at + 16]) >> 7;
        if ((a & (a >> 8)) != 0 || (b & (b >> 8)) != 0 || ((a >> 63) & (b >> 7)) != 0 || ((b >> 63) & next) != 0)
            return at;
    }
    return at;
}

// The piece of markup or of text that the byte at `at` stands in, from past the nearest "<" or
// ">" before it up to the next.
struct Piece {
    size_t from, to;
};
Piece PieceAround(std::string_view bytes, size_t at) {
    const size_t before = bytes.find_last_of("<>", at);
    return {before == std::string_view::npos ? 0 : before + 1, std::min(bytes.find_first_of("<>", at), bytes.size())};
}

// Whether a piece reads whole as UTF-8: a comment that quotes "Ã©" beside its "é" of windows-1252
// is written in one encoding throughout, where two editors write pieces apart.
bool InUtf8(std::string_view piece) {
    for (size_t i = 0; i < piece.size();) {
        if ((piece[i] & 0x80) == 0) {
            ++i;
            continue;
        }
        const size_t n = kelvane::Utf8Length(piece.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

Utf8Scan ScanUtf8(std::string_view bytes, bool untilNotUtf8) {
    Utf8Scan scan;
    // Where the last piece looked at that does not read whole as UTF-8 ends: a run before it
    // stands in it, and is not looked at again, or a long piece of runs would be read once a run.
    size_t notUtf8Piece = 0;
    // The mark of UTF-8 is no character of the text.
    for (size_t i = bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0; i < bytes.size();) {
        // A run of UTF-8 alone is looked for once a byte that no UTF-8 reads is found: past the
        // bytes that hold none, as a file of another encoding holds its bytes past ASCII mostly
        // one by one.
        if (scan.notUtf8) i = PastLoneBytes(bytes, i);
        // Past ASCII eight bytes at a time, to the first byte past it: most of a settings file is
        // markup.
        if (i + 8 <= bytes.size()) {
            const uint64_t high = Eight(bytes, i) & kPastAscii;
            if (high == 0) {
                i += 8;
                continue;
            }
            i += static_cast<size_t>(std::countr_zero(high)) / 8;
        } else if (i >= bytes.size()) {
            break;
        } else if ((bytes[i] & 0x80) == 0) {
            ++i;
            continue;
        }
        const size_t run = i;
        bool whole = true;
        while (i < bytes.size() && (bytes[i] & 0x80)) {
            const size_t n = kelvane::Utf8Length(bytes.substr(i));
            if (n == 0) {
                if (!scan.notUtf8) scan.notUtf8 = i;
                if (untilNotUtf8) return scan;
                whole = false;
                ++i;
                continue;
            }
            if (!scan.several) scan.several = i;
            i += n;
        }
        if (whole && !scan.utf8Run && run >= notUtf8Piece) {
            const Piece piece = PieceAround(bytes, run);
            if (InUtf8(bytes.substr(piece.from, piece.to - piece.from))) scan.utf8Run = run;
            else notUtf8Piece = piece.to;
        }
        if (scan.notUtf8 && scan.utf8Run) break;
    }
    return scan;
}

std::optional<SavedAsUtf8> ReadWholeAsUtf8(std::string_view bytes, const std::string* read) {
    std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return std::nullopt;
    const Utf8Scan scan = ScanUtf8(bytes, true);
    if (scan.notUtf8 || !scan.several) return std::nullopt;
    // An encoding of a byte a character reads any bytes, and seldom as the characters of UTF-8
    // read them; one of more reads the bytes of UTF-8 as its own characters as often as not
    // ("椋庢満" of "风机" in GBK), and is weighed against it in its language; UTF-8 by another
    // name ("ISO-IR-193") reads it as UTF-8 does.
    if (!OneByteACharacter(declared)) {
        std::optional<std::string> readHere;
        if (!read && (readHere = ReadIn(bytes, declared))) read = &*readHere;
        if (!read || *read == bytes || !Utf8Outweighs(bytes, *read, WeighedAs(declared))) return std::nullopt;
    }
    return SavedAsUtf8{std::move(declared), *scan.several};
}

}  // namespace frontends::xmltext
