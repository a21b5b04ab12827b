#include "XmlMixedPiece.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "XmlCommonHanzi.h"
#include "XmlEncoding.h"
#include "XmlReadings.h"
#include "XmlTwoEncodings.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// Where the words about two places of a piece begin and end: at a blank, a quote or a sign of
// markup, as a value's words do (none of them a byte of a character of the encodings read), but no
// further than kNear bytes from the place, so that a piece of any length is read in the same time.
constexpr std::string_view kWordEnds = " \t\r\n<>\"'=/&;";
constexpr size_t kNear = 128;

// The words about the bytes from `from` to `to`.
std::string_view WordsAbout(std::string_view bytes, size_t from, size_t to) {
    const size_t low = from > kNear ? from - kNear : 0, high = std::min(bytes.size(), to + kNear);
    while (from > low && kWordEnds.find(bytes[from - 1]) == std::string_view::npos) --from;
    while (to < high && kWordEnds.find(bytes[to]) == std::string_view::npos) ++to;
    return bytes.substr(from, to - from);
}

// A reading of the words with each character of UTF-8 of more than one byte as UTF-8 and the bytes
// between them in another encoding: how odd it is, and whether its characters of UTF-8 are letters
// of the scripts that the other part reads ("ポンプ" beside the "室" of Shift_JIS, "é" in "Débit_débit"
// of windows-1252), not signs, marks, nor letters of another script, as chance gives them.
struct MixOfWords {
    size_t odd = 0;
    bool ofItsScripts = false;
};

// The words so read with `other` for the rest, a character of UTF-8 of fewer than `fewest` bytes
// among it; none where `other` does not read that whole (a control that it reads there counts as
// odd, as any rare character does).
std::optional<MixOfWords> MixedWords(std::string_view words, const std::string& other, size_t fewest) {
    std::string text;
    unsigned utf8 = 0, rest = 0;  // the scripts of each part's letters
    size_t from = 0;              // where the bytes not of UTF-8 since the last character of it begin
    auto flush = [&](size_t to) {
        if (to == from) return true;
        const std::optional<std::string> read = ReadIn(words.substr(from, to - from), other);
        if (!read) return false;
        text += *read;
        rest |= ScriptsPastAscii(*read);
        return true;
    };
    for (size_t i = 0; i < words.size();) {
        const size_t n = (words[i] & 0x80) ? kelvane::Utf8Length(words.substr(i)) : 1;
        if (n <= 1 || n < fewest) {
            i += std::max<size_t>(n, 1);
            continue;
        }
        if (!flush(i)) return std::nullopt;
        text.append(words.substr(i, n));
        utf8 |= ScriptsPastAscii(words.substr(i, n));
        from = i += n;
    }
    if (!flush(words.size())) return std::nullopt;
    return MixOfWords{MixedOddness(text), utf8 != 0 && (utf8 & ~rest) == 0};
}

// The least odd such reading of the words, of the common encodings for the rest, and whether one
// as odd reads its characters of UTF-8 as letters of the scripts of the rest; none where none
// reads them so. Of a file declared GB2312 or GBK, the characters of UTF-8 of two bytes are read
// with the rest: the bytes of GBK make them by chance (HanziOfUtf8).
std::optional<MixOfWords> LeastOddMixOf(std::string_view words, Weighing weighing) {
    const size_t fewest = weighing == Weighing::AsChinese ? 3 : 2;
    std::optional<MixOfWords> least;
    for (const std::span<const std::string_view> names : {kTwoBytes, std::span<const std::string_view>(kOneByte)})
        for (std::string_view name : names) {
            const std::optional<MixOfWords> mix = MixedWords(words, std::string(name), fewest);
            if (!mix) continue;
            if (!least || mix->odd < least->odd) least = mix;
            else if (mix->odd == least->odd) least->ofItsScripts = least->ofItsScripts || mix->ofItsScripts;
        }
    return least;
}

// Whether the characters of UTF-8 of three bytes or more among the words that begin where one of
// GB18030's begins are hanzi that Chinese commonly writes, one at least: of two bytes, the bytes of
// GBK make them by chance ("×" of "脳"), of more any other character ("ⁱ" of "鈦"), and where one
// begins inside a character of GBK, its bytes are of GBK ("旖" of the last byte of "面" and the
// two of "棖").
bool HanziOfUtf8(std::string_view words) {
    size_t hanzi = 0;
    for (size_t i = 0, gb18030 = 0; i < words.size();) {
        while (gb18030 < i) gb18030 += Gb18030Length(words.substr(gb18030));
        const size_t n = (words[i] & 0x80) ? kelvane::Utf8Length(words.substr(i)) : 1;
        if (n >= 3 && i == gb18030) {
            const char32_t c = kelvane::Utf8CodePoint(words.substr(i), n);
            if (!IsIdeographOfAnyPlane(c) || !CommonHanzi(c)) return false;
            ++hanzi;
        }
        i += std::max<size_t>(n, 1);
    }
    return hanzi > 0;
}

// How many of the hanzi that Chinese does not commonly write GB18030 reads (`text`) of the words'
// bytes stand over a character of UTF-8 of more than one byte: a rare hanzi over bytes of UTF-8 is
// how GB18030 garbles them ("庢" of "风"), where one elsewhere is of GBK ("鈦").
size_t UncommonOverUtf8(std::string_view words, std::string_view text) {
    std::vector<bool> utf8(words.size(), false);
    for (size_t i = 0; i < words.size();) {
        const size_t n = (words[i] & 0x80) ? kelvane::Utf8Length(words.substr(i)) : 1;
        if (n > 1)
            std::fill(utf8.begin() + static_cast<std::ptrdiff_t>(i), utf8.begin() + static_cast<std::ptrdiff_t>(i + n),
                      true);
        i += std::max<size_t>(n, 1);
    }
    size_t uncommon = 0;
    for (size_t i = 0, at = 0; i < words.size() && at < text.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(text.substr(at)), 1);
        const char32_t c = kelvane::Utf8CodePoint(text.substr(at), n);
        at += n;
        const size_t end = std::min(words.size(), i + Gb18030Length(words.substr(i)));
        const bool over = std::any_of(utf8.begin() + static_cast<std::ptrdiff_t>(i),
                                      utf8.begin() + static_cast<std::ptrdiff_t>(end), [](bool b) { return b; });
        uncommon += over && IsIdeograph(c) && !CommonHanzi(c) ? 1 : 0;
        i = end;
    }
    return uncommon;
}

}  // namespace

std::optional<MixedPiece> MixesWithinAPiece(std::string_view bytes, const Declared& declared) {
    size_t pieceEnd = 0;  // where the piece of the last byte past ASCII looked at ends
    constexpr size_t kNone = std::string_view::npos;
    size_t utf8 = kNone, notUtf8 = kNone;  // the first byte of each kind in the piece
    for (size_t i = 0; i < bytes.size();) {
        if ((bytes[i] & 0x80) == 0) {
            ++i;
            continue;
        }
        if (i >= pieceEnd) {
            pieceEnd = std::min(bytes.find_first_of("<>", i), bytes.size());
            utf8 = notUtf8 = kNone;
        }
        const size_t n = kelvane::Utf8Length(bytes.substr(i));
        if (n > 1 && utf8 == kNone) utf8 = i;
        if (n == 0 && notUtf8 == kNone) notUtf8 = i;
        i += std::max<size_t>(n, 1);
        if (utf8 == kNone || notUtf8 == kNone) continue;
        // The words from the one to the other; of two far apart, those about each.
        const size_t first = std::min(utf8, notUtf8), last = std::max(utf8, notUtf8);
        const size_t firstEnd = first + (first == utf8 ? kelvane::Utf8Length(bytes.substr(first)) : 1);
        const size_t lastEnd = last + (last == utf8 ? kelvane::Utf8Length(bytes.substr(last)) : 1);
        MixedPiece piece{utf8, notUtf8, {}, 0, false, declared.weighing};
        if (last - firstEnd <= 2 * kNear) piece.words = WordsAbout(bytes, first, lastEnd);
        else
            piece.words =
                std::string(WordsAbout(bytes, first, firstEnd)) + " " + std::string(WordsAbout(bytes, last, lastEnd));
        if (declared.weighing == Weighing::AsChinese && !HanziOfUtf8(piece.words)) return std::nullopt;
        const std::optional<MixOfWords> mix = LeastOddMixOf(piece.words, declared.weighing);
        if (!mix) return std::nullopt;
        piece.odd = mix->odd;
        piece.ofItsScripts = mix->ofItsScripts;
        return piece;
    }
    return std::nullopt;
}

std::optional<size_t> MixedPiece::OddIn(std::string_view name) const {
    const std::optional<std::string> read = ReadIn(words, std::string(name));
    if (!read) return std::nullopt;
    // Of a file declared GB2312 or GBK, GB18030's rare hanzi garble the characters of UTF-8 only
    // where they stand over them: those are counted in place of all.
    if (weighing == Weighing::AsChinese && name == "GB18030")
        return Oddness(*read) + KanaOutsideJapanese(*read) + UncommonOverUtf8(words, *read);
    return Oddness(*read) + OddOfItsEncoding(words, name, *read);
}

bool MixedPiece::Garbles(std::string_view name) const {
    // Cut at kNear bytes, the words may end inside a character of an encoding that reads the file
    // whole: nothing then tells that it garbles them.
    const std::optional<size_t> its = OddIn(name);
    if (!its) return false;
    // An encoding of more bytes a character holds characters whose bytes UTF-8 reads by chance
    // ("通" of EUC-JP beside the "Ģ" that UTF-8 reads in "帳"): it garbles them only where the mix
    // reads the words clearly more plausibly. One of a byte a character reads a character of UTF-8
    // as several ("DĂŠbit", "гѓќ"): it garbles them unless it reads the words clearly more
    // plausibly, where they are letters of the scripts of the rest.
    if (OfMoreBytes(name)) return ClearlyMorePlausible(odd, *its);
    return ofItsScripts && !ClearlyMorePlausible(*its, odd);
}

bool MixedPiece::ClearlyBetterThan(std::span<const std::string_view> names) const {
    return std::all_of(names.begin(), names.end(), [&](std::string_view name) {
        const std::optional<size_t> its = OddIn(name);
        return !its || ClearlyMorePlausible(odd, *its);
    });
}

Whole ReadWhole(std::string_view bytes, const Declared& declared, const MixedPiece* piece) {
    Whole whole = ReadWhole(bytes, declared);
    // Of a file that holds a piece of UTF-8 and bytes of another encoding, none whose reading
    // garbles the part of UTF-8 is named to declare.
    if (piece && !whole.alike.empty()) {
        std::erase_if(whole.alike, [&](std::string_view name) { return piece->Garbles(name); });
        whole.garbled = whole.alike.empty();
        if (whole.garbled) whole.clearlyMixed = piece->ClearlyBetterThan(whole.names);
    }
    return whole;
}

}  // namespace frontends::xmltext
