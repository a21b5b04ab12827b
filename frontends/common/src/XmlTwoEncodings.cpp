#include "XmlTwoEncodings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlReadings.h"
#include "XmlUtf8Scan.h"
#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// The end of the run of bytes past ASCII that begins at `from`, and whether UTF-8 reads it whole.
std::pair<size_t, bool> RunPastAscii(std::string_view bytes, size_t from) {
    size_t end = from;
    bool utf8 = true;
    while (end < bytes.size() && (bytes[end] & 0x80)) {
        const size_t n = kelvane::Utf8Length(bytes.substr(end));
        utf8 = utf8 && n > 0;
        end += std::max<size_t>(n, 1);
    }
    return {end, utf8};
}

// The scripts of the letters of the runs past ASCII that UTF-8 reads whole, a bit each
// (ScriptsPastAscii): of the part that a mix reads as UTF-8.
unsigned ScriptsOfUtf8Runs(std::string_view bytes) {
    unsigned scripts = 0;
    for (size_t i = 0; i < bytes.size();) {
        if ((bytes[i] & 0x80) == 0) {
            ++i;
            continue;
        }
        const auto [end, utf8] = RunPastAscii(bytes, i);
        if (utf8) scripts |= ScriptsPastAscii(bytes.substr(i, end - i));
        i = end;
    }
    return scripts;
}

// The bytes read as a file that mixes UTF-8 with an encoding of a byte a character (`other`, as
// ByteReadings gives it): each run past ASCII that UTF-8 reads whole as UTF-8, every other byte
// in `other`, how many such runs there are counted into `runs`. None where `other` does not read
// one of those, or, with `shown`, reads one past ASCII as a control.
std::optional<std::string> MixedReading(std::string_view bytes, const std::array<std::string, 256>& other, bool shown,
                                        size_t* runs = nullptr) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 4);
    auto single = [&](unsigned char b) {
        const std::string& c = other[b];
        if (c.empty() || (shown && HoldsC1Control(c))) return false;
        text += c;
        return true;
    };
    for (size_t i = 0; i < bytes.size();) {
        if ((bytes[i] & 0x80) == 0) {
            if (!single(static_cast<unsigned char>(bytes[i++]))) return std::nullopt;
            continue;
        }
        const auto [end, utf8] = RunPastAscii(bytes, i);
        if (utf8) {
            text.append(bytes.substr(i, end - i));
            if (runs) ++*runs;
        } else
            for (size_t k = i; k < end; ++k)
                if (!single(static_cast<unsigned char>(bytes[k]))) return std::nullopt;
        i = end;
    }
    return text;
}

// The bytes read as a file that mixes UTF-8 with an encoding of characters of more bytes
// (`other`): each piece of markup or of text, from a "<" or ">" to the next, that holds a
// character of UTF-8 of more bytes and reads whole as UTF-8 in UTF-8, the others together in
// `other`, as no byte of a character of those encodings is a "<" or ">". The pieces of UTF-8 stand
// after the rest, which changes no count of how odd the reading is, each apart from its
// neighbours by its "<" or ">". None where `other` does not read the rest whole; a control that it
// reads there (EUC-JP, EUC-KR and Big5 read some bytes alone as controls of the C1 range) counts as
// odd, as any rare character does, and no whole reading holds one.
std::optional<std::string> PiecesReading(std::string_view bytes, const std::string& other) {
    std::string rest, utf8;
    rest.reserve(bytes.size());
    for (size_t from = 0; from < bytes.size();) {
        const size_t to = std::min(bytes.find_first_of("<>", from), bytes.size());
        const std::string_view piece = bytes.substr(from, to - from);
        bool whole = true, several = false;
        for (size_t i = 0; whole && i < piece.size();) {
            const size_t n = kelvane::Utf8Length(piece.substr(i));
            whole = n > 0;
            several = several || n > 1;
            i += std::max<size_t>(n, 1);
        }
        std::string& into = whole && several ? utf8 : rest;
        if (&into == &utf8) into += '>';
        into.append(piece);
        if (to < bytes.size()) rest += bytes[to];
        from = to + 1;
    }
    std::optional<std::string> read = ReadIn(rest, other);
    if (!read) return std::nullopt;
    return *read + utf8;
}

// The bytes read in an encoding of a byte a character (`table`, as ByteReadings gives it); none
// where it does not read one of them.
std::optional<std::string> ReadByTable(std::string_view bytes, const std::array<std::string, 256>& table) {
    std::string read;
    bool whole = true;
    for (char c : bytes) {
        const std::string& r = table[static_cast<unsigned char>(c)];
        whole = whole && !r.empty();
        read += r;
    }
    if (!whole) return std::nullopt;
    return read;
}

// Whether a file that the encoding of a byte a character it declares (`own`) reads whole (`read`)
// mixes UTF-8 with it: the rest of it read in that encoding, the mix must read clearly more
// plausibly. Each run that UTF-8 reads whole is a sign of it in the reading declared; the mix must
// still read clearly more plausibly than that, as a file written in the encoding declared
// throughout may hold such a run by chance ("«CAFÉ»", whose "É»" is "ɻ").
bool MixesWithTheDeclared(std::string_view bytes, const std::array<std::string, 256>& own, std::string_view declared,
                          const std::string& read) {
    size_t runs = 0;
    const std::optional<std::string> mixed = MixedReading(bytes, own, false, &runs);
    if (!mixed) return false;
    const Reading reading{MixedOddness(*mixed), declared, *mixed};
    return ClearlyMorePlausible(reading.odd, Oddness(read) + runs) && Plausible(reading.text);
}

// The least odd reading of a file as one that mixes UTF-8 with another encoding: with the one it
// declares (`declared`, where it is of a byte a character) or the likeliest of the encodings of a
// byte a character for the rest, or, in a file that names none, of the encodings of more bytes a
// character for the pieces of it that are not of UTF-8 (a line of Shift_JIS beside one of UTF-8).
std::optional<Reading> LeastOddMix(std::string_view bytes, std::string_view declared) {
    std::optional<Reading> best;
    std::vector<std::string_view> others;
    if (!declared.empty()) others.push_back(declared);
    others.insert(others.end(), std::begin(kOneByte), std::end(kOneByte));
    for (std::string_view other : others) {
        const std::optional<std::array<std::string, 256>> table = ByteReadings(std::string(other));
        if (!table) continue;
        std::optional<std::string> mixed = MixedReading(bytes, *table, true);
        if (!mixed) continue;
        const size_t odd = MixedOddness(*mixed);
        if (!best || odd < best->odd) best = Reading{odd, other, std::move(*mixed)};
        if (best->odd == 0) break;
    }
    if (declared.empty())
        for (std::string_view other : kTwoBytes) {
            if (best && best->odd == 0) break;
            std::optional<std::string> mixed = PiecesReading(bytes, std::string(other));
            if (!mixed) continue;
            const size_t odd = MixedOddness(*mixed);
            if (!best || odd < best->odd) best = Reading{odd, other, std::move(*mixed)};
        }
    return best;
}

}  // namespace

size_t MixedOddness(std::string_view utf8) {
    size_t odd = Oddness(utf8);
    char32_t before = 0, at = 0;
    auto latin1Letter = [](char32_t c) { return c < 0x100 && kelvane::ScriptOf(c) == kelvane::Script::Latin; };
    auto ofAnotherBlock = [](char32_t c) {
        return c >= 0x180 && c <= 0x2ff && c != 0x18f && c != 0x259 && !(c >= 0x1a0 && c <= 0x1b0) &&
               !(c >= 0x1cd && c <= 0x1dc) && !(c >= 0x218 && c <= 0x21b);
    };
    for (size_t i = 0; i <= utf8.size();) {
        const size_t n = i < utf8.size() ? std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1) : 1;
        const char32_t next = i < utf8.size() ? kelvane::Utf8CodePoint(utf8.substr(i), n) : 0;
        if (ofAnotherBlock(at) && (latin1Letter(before) || latin1Letter(next))) ++odd;
        before = at;
        at = next;
        i += n;
    }
    return odd;
}

std::optional<TwoEncodings> MixesTwoEncodings(std::string_view bytes) {
    if (!OfEightBitUnits(bytes)) return std::nullopt;
    const Utf8Scan scan = ScanUtf8(bytes, false);
    if (!scan.notUtf8 || !scan.utf8Run) return std::nullopt;
    const TwoEncodings two{*scan.utf8Run, *scan.notUtf8};
    const std::string declared = EightBitDeclared(bytes);
    const std::optional<std::array<std::string, 256>> own = declared.empty() ? std::nullopt : ByteReadings(declared);
    // A file declared in an encoding of characters of more bytes is not told so.
    if (!declared.empty() && !own) return std::nullopt;
    // Read whole as declared, the mix must read clearly more plausibly than that.
    if (own)
        if (const std::optional<std::string> read = ReadByTable(bytes, *own))
            return MixesWithTheDeclared(bytes, *own, declared, *read) ? std::optional(two) : std::nullopt;
    // Else the least odd mix (LeastOddMix) against the common encodings that read it whole
    // (RankCommonWhole): it must read the file less odd than each of them, or as odd as one of a
    // byte a character, whose reading of a run of UTF-8 ("cafÃ©") need hold nothing odd; not as
    // odd as one of more, whose characters may hold such a run by chance (the "一" of GB18030 is
    // "һ" in UTF-8, a letter of another script among text that GB18030 reads whole).
    const std::optional<Reading> best = LeastOddMix(bytes, declared);
    if (!best || !Plausible(best->text)) return std::nullopt;
    const std::vector<Reading> ranked = RankCommonWhole(bytes, declared);
    if (ranked.empty()) return two;
    const Reading& likeliest = ranked.front();
    // As odd as a reading of a byte a character, the mix is one where its characters of UTF-8 are
    // letters of the scripts that that reading holds ("café" beside "Résumé"), not a letter of
    // another script or a mark among them (the "̸" that UTF-8 reads in windows-1251's "Мё").
    const unsigned utf8 = ScriptsOfUtf8Runs(bytes);
    const bool ofItsScripts = utf8 != 0 && (utf8 & ~ScriptsPastAscii(likeliest.text)) == 0;
    if (best->odd > likeliest.odd ||
        (best->odd == likeliest.odd && (!OneByteACharacter(std::string(likeliest.name)) || !ofItsScripts)))
        return std::nullopt;
    return two;
}

std::string TwoEncodings::Said(const std::string& declared, std::string_view read, std::string_view other) const {
    const std::optional<std::string> bytes = Written(read, declared);
    const std::optional<std::array<std::string, 256>> table = ByteReadings(declared);
    if (!bytes || !table) return {};
    const std::optional<std::string> utf8 = MixedReading(*bytes, *table, false);
    if (!utf8) return {};
    return DeclaresAndIsRead(declared) + ", so this reads " + QuotedValue(read) + "; but " +
           MixedSaid("this is in UTF-8, in which it reads " + QuotedValue(*utf8),
                     "bytes that no UTF-8 reads stand elsewhere, the first at " + std::string(other));
}

std::string DeclaresAndIsRead(std::string_view declared) {
    return "the file declares " + std::string(declared) + " and is read in it, as its XML declaration says";
}

std::string MixedSaid(std::string_view utf8, std::string_view other) {
    return "the file mixes two encodings, as a file edited in two editors may: " + std::string(utf8) + ", and " +
           std::string(other) + "; no declaration reads both as written: " + std::string(kSaveInOneEncoding);
}

}  // namespace frontends::xmltext
