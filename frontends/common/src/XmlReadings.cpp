#include "XmlReadings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "XmlEncoding.h"
#include "frontends/FileText.h"
#include "frontends/OtherReadings.h"
#include "kelvane/Characters.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"
#include "kelvane/Joined.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// Whether texts seldom hold the character: the symbols and letters that the bytes of another
// encoding mostly read as in windows-1252, the controls of the C1 range (as the bytes of another
// encoding read in ISO-8859-1), the signs of half-width Japanese (as the lead bytes of EUC-JP read
// in Shift_JIS: "･", "､"), the lines and blocks that the bytes of another encoding read as in
// KOI8-R, CP437 or CP850 ("D▌bit", Mac Roman's "Débit" read in KOI8-R) and the code points kept for
// private use.
bool Rare(char32_t c) {
    static constexpr char32_t kRare[] = {0xa4,   0xa6,   0xa8,   0xaa,   0xac,   0xad,   0xaf,  0xb4,
                                         0xb6,   0xb8,   0xb9,   0xba,   0xbe,   0x192,  0x2c6, 0x2dc,
                                         0x2020, 0x2021, 0x2030, 0x201a, 0x201e, 0x2039, 0x203a};
    return (c >= 0x80 && c <= 0x9f) || (c >= 0xff61 && c <= 0xff65) || (c >= 0xe000 && c <= 0xf8ff) ||
           (c >= 0x2500 && c <= 0x259f) || c == 0x2320 || c == 0x2321 ||
           std::find(std::begin(kRare), std::end(kRare), c) != std::end(kRare);
}

// How unlikely a reading is as a text that someone wrote, past ASCII: each character that texts
// seldom hold, each letter beside a letter of another script (a Latin one between CJK ones, or a
// CJK one inside a Latin word, as bytes of another encoding read), a half-width kana alone, a sign
// of Latin-1 between two letters (the lead bytes of EUC-JP read in windows-1252: "¥Ý¥ó") and each
// Latin letter past ASCII that follows two such in a row (words hold one or two, "Größe", "ação",
// where the bytes of CJK read in windows-1252 give runs of them, "ÀßÈ").
size_t Oddness(std::string_view utf8) {
    using kelvane::Script;
    std::vector<std::pair<char32_t, Script>> text;
    size_t odd = 0, accented = 0;  // Latin letters past ASCII in a row
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        const Script script = kelvane::ScriptOf(c);
        text.emplace_back(c, script);
        accented = c >= 0x80 && script == Script::Latin ? accented + 1 : 0;
        odd += (Rare(c) ? 1 : 0) + (accented > 2 ? 1 : 0);
        i += n;
    }
    auto halfWidthKana = [&](size_t k) { return k < text.size() && text[k].first >= 0xff61 && text[k].first < 0xffa0; };
    auto letter = [&](size_t k) { return k < text.size() && text[k].second != Script::None; };
    for (size_t k = 0; k < text.size(); ++k) {
        const auto [c, script] = text[k];
        const bool latin1Sign = (c >= 0xa1 && c <= 0xbf) || c == 0xd7 || c == 0xf7;
        if (latin1Sign && letter(k - 1) && letter(k + 1)) ++odd;
        if (c < 0x80 || script == Script::None) continue;
        for (size_t near : {k - 1, k + 1})
            if (near < text.size() && text[near].second != Script::None && text[near].second != script) ++odd;
        // Half-width kana stand in words of their own, not alone beside a digit or a sign.
        if (halfWidthKana(k) && !halfWidthKana(k - 1) && !halfWidthKana(k + 1)) ++odd;
    }
    return odd;
}

// How one of the common encodings reads bytes that it reads whole.
struct Reading {
    size_t odd;
    std::string_view name;
    std::string text;
};

// Whether a reading is one that someone may have written: its runs of characters past ASCII, each
// apart, odd in no more than one of four of those characters. A long text may hold a rare sign,
// and a word of Latin letters run into one of kana ("Pumpポンプ"), where a text in another
// encoding read in this one is odd throughout: "îÁÓÏÓ", as Russian of KOI8-R reads in
// windows-1252, "PrÃ©é" of a file of UTF-8 with a byte of windows-1252 among its characters.
bool Plausible(const Reading& r) {
    std::string runs;
    size_t past = 0;
    for (size_t i = 0; i < r.text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(r.text[i]);
        if (c < 0x80) {
            if (!runs.empty() && runs.back() != ' ') runs += ' ';
            continue;
        }
        past += c >= 0xc0 ? 1 : 0;  // the lead bytes of UTF-8
        runs += static_cast<char>(c);
    }
    return 4 * Oddness(runs) <= past;
}

// How those of `names` that read the bytes whole read them, in their order, how odd each is not
// yet counted; none of them the encoding `declared` names, in any letter case. An encoding reads
// them whole when each byte is part of a character of it, the reading Readable.
void AddWhole(std::vector<Reading>& whole, std::string_view bytes, std::span<const std::string_view> names,
              std::string_view declared = {}) {
    for (std::string_view name : names)
        if (!SameLetters(name, declared))
            if (std::optional<std::string> text = ReadIn(bytes, std::string(name)); text && Readable(*text))
                whole.push_back({0, name, std::move(*text)});
}

// Readings with how odd each is, the most likely first: the reading least odd, of two alike the
// one first in their order.
std::vector<Reading> Ranked(std::vector<Reading> readings) {
    for (Reading& r : readings) r.odd = Oddness(r.text);
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading& a, const Reading& b) { return a.odd < b.odd; });
    return readings;
}

// The common encodings that read the bytes whole, ranked (of two alike, the one a file is more
// often written in: UTF-8, Shift_JIS, EUC-JP, windows-1252).
std::vector<Reading> RankWhole(std::string_view bytes) {
    static constexpr std::string_view kInstead[] = {"UTF-8", "Shift_JIS", "EUC-JP", "windows-1252"};
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kInstead);
    return Ranked(std::move(whole));
}

// Whether a reading is clearly more plausible than another, of how odd each is: less than half
// as odd.
bool ClearlyMorePlausible(size_t odd, size_t other) { return 2 * odd < other; }

// The names of those encodings, and of the first of them and those that read the bytes otherwise
// but not clearly less plausibly (`alike`: the first alone where it reads clearly best).
struct Whole {
    std::vector<std::string_view> names, alike;
    bool plausible = false;  // the first reading is one that someone may have written
};
Whole ReadWhole(std::string_view bytes) {
    const std::vector<Reading> ranked = RankWhole(bytes);
    Whole whole;
    whole.plausible = !ranked.empty() && Plausible(ranked.front());
    for (const Reading& r : ranked) {
        whole.names.push_back(r.name);
        if (&r == &ranked.front() ||
            (!ClearlyMorePlausible(ranked.front().odd, r.odd) && r.text != ranked.front().text))
            whole.alike.push_back(r.name);
    }
    return whole;
}

// encoding="A" or encoding="B".
std::string Declarations(std::span<const std::string_view> names) {
    std::vector<std::string> each;
    for (std::string_view name : names) each.push_back("encoding=\"" + std::string(name) + "\"");
    return kelvane::OneOf(std::vector<std::string_view>(each.begin(), each.end()));
}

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

// How the bytes of a file stand as UTF-8: where its first character of more than one byte stands,
// its first byte that no UTF-8 reads, and its first run of bytes past ASCII that UTF-8 reads
// whole. Looked at up to that first byte that no UTF-8 reads where `untilNotUtf8`, else until all
// three are found.
struct Utf8Scan {
    std::optional<size_t> several, notUtf8, utf8Run;
};
Utf8Scan ScanUtf8(std::string_view bytes, bool untilNotUtf8) {
    Utf8Scan scan;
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
        if (whole && !scan.utf8Run) scan.utf8Run = run;
        if (scan.notUtf8 && scan.utf8Run) break;
    }
    return scan;
}

// The encodings of a byte a character that files are commonly written in, the most common first.
constexpr std::string_view kOneByte[] = {"windows-1252", "windows-1250", "windows-1251", "ISO-8859-15", "ISO-8859-2",
                                         "KOI8-R",       "macintosh",    "CP850",        "CP437"};

// The other common encodings than the one it declares (`declared`) that read a file whole, those
// of characters of more bytes first, each in the order of its list.
std::vector<Reading> OtherWhole(std::string_view bytes, std::string_view declared) {
    static constexpr std::string_view kMoreBytes[] = {"UTF-8", "Shift_JIS", "EUC-JP", "GB18030", "EUC-KR", "Big5"};
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kMoreBytes, declared);
    AddWhole(whole, bytes, kOneByte, declared);
    return whole;
}

// The bytes read as a file that mixes UTF-8 with an encoding of a byte a character (`other`, as
// ByteReadings gives it): each run past ASCII that UTF-8 reads whole as UTF-8, every other byte
// in `other`. None where `other` does not read one of those, or, with `shown`, reads one past
// ASCII as a control.
std::optional<std::string> MixedReading(std::string_view bytes, const std::array<std::string, 256>& other, bool shown) {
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
        size_t end = i;
        bool utf8 = true;
        while (end < bytes.size() && (bytes[end] & 0x80)) {
            const size_t n = kelvane::Utf8Length(bytes.substr(end));
            utf8 = utf8 && n > 0;
            end += std::max<size_t>(n, 1);
        }
        if (utf8) text.append(bytes.substr(i, end - i));
        else
            for (size_t k = i; k < end; ++k)
                if (!single(static_cast<unsigned char>(bytes[k]))) return std::nullopt;
        i = end;
    }
    return text;
}

}  // namespace

bool Readable(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = kelvane::Utf8Length(utf8.substr(i));
        if (n == 0) return false;
        const char32_t u = kelvane::Utf8CodePoint(utf8.substr(i), n);
        if (!IsXmlChar(u) || (u >= 0x7f && u <= 0x9f)) return false;
        i += n;
    }
    return true;
}

bool HoldsC1Control(std::string_view utf8) {
    for (size_t at = utf8.find('\xc2'); at != std::string_view::npos; at = utf8.find('\xc2', at + 1))
        if (at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) <= 0x9f) return true;
    return false;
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
    if (own) {
        // Read whole as declared, the rest of it in that encoding: the mix must read no odder,
        // as a run of UTF-8 read in an encoding of a byte a character ("cafÃ©") need hold nothing
        // odd.
        std::string read;
        bool whole = true;
        for (char c : bytes) {
            const std::string& r = (*own)[static_cast<unsigned char>(c)];
            whole = whole && !r.empty();
            read += r;
        }
        if (whole) {
            const std::optional<std::string> mixed = MixedReading(bytes, *own, false);
            if (!mixed) return std::nullopt;
            const Reading reading{Oddness(*mixed), declared, *mixed};
            if (reading.odd > Oddness(read) || !Plausible(reading)) return std::nullopt;
            return two;
        }
    }
    // Else against the common encodings that read it whole: UTF-8 with the likeliest of the
    // encodings of a byte a character for the rest must read it less odd than each of them, or as
    // odd as one of a byte a character, whose reading of a run of UTF-8 ("cafÃ©") need hold
    // nothing odd; not as odd as one of more, whose characters may hold such a run by chance.
    const std::vector<Reading> ranked = RankWhole(bytes);
    std::optional<Reading> best;
    std::vector<std::string_view> others;
    if (own) others.push_back(declared);
    others.insert(others.end(), std::begin(kOneByte), std::end(kOneByte));
    for (std::string_view other : others) {
        const std::optional<std::array<std::string, 256>> table = ByteReadings(std::string(other));
        if (!table) continue;
        std::optional<std::string> mixed = MixedReading(bytes, *table, true);
        if (!mixed) continue;
        const size_t odd = Oddness(*mixed);
        if (!best || odd < best->odd) best = Reading{odd, other, std::move(*mixed)};
        if (best->odd == 0) break;
    }
    if (!best || !Plausible(*best)) return std::nullopt;
    if (!ranked.empty() && (best->odd > ranked.front().odd ||
                            (best->odd == ranked.front().odd && !OneByteACharacter(std::string(ranked.front().name)))))
        return std::nullopt;
    return two;
}

std::string TwoEncodings::Said(const std::string& declared, std::string_view read, std::string_view other) const {
    const std::optional<std::string> bytes = Written(read, declared);
    const std::optional<std::array<std::string, 256>> table = ByteReadings(declared);
    if (!bytes || !table) return {};
    const std::optional<std::string> utf8 = MixedReading(*bytes, *table, false);
    if (!utf8) return {};
    return DeclaresAndIsRead(declared) + ", so this reads " + QuotedValue(std::string(read)) + "; but " +
           MixedSaid("this is in UTF-8, in which it reads " + QuotedValue(*utf8),
                     "bytes that no UTF-8 reads stand elsewhere, the first at " + std::string(other));
}

std::string DeclaresAndIsRead(std::string_view declared) {
    return "the file declares " + std::string(declared) + " and is read in it, as its XML declaration says";
}

std::string MixedSaid(std::string_view utf8, std::string_view other) {
    return "the file mixes two encodings, as a file edited in two editors may: " + std::string(utf8) + ", and " +
           std::string(other) +
           "; no declaration reads both as written: save the file whole in one encoding, and name that one in its "
           "XML declaration (a file in UTF-8 may name none)";
}

std::string OtherEncodings(std::string_view bytes) {
    const Whole whole = ReadWhole(bytes);
    if (whole.names.empty()) return {};
    std::string said = "; the file reads whole as " + kelvane::OneOf(whole.names);
    // A declaration of an encoding whose reading is no text would only garble it.
    if (!whole.plausible)
        return said + ", but in none as a text that someone wrote, and a declaration of any of them would garble "
                      "it: a file in another encoding names that one (iconv -l lists the names that this system "
                      "knows)";
    if (whole.alike.size() == 1)
        return said + ": if that is its encoding, its XML declaration names it (encoding=\"" +
               std::string(whole.alike.front()) + "\")";
    // Of two readings alike, the one named would be a guess.
    return said + ", and as " + std::string(whole.alike.front()) + " not clearly more plausibly than as " +
           kelvane::OneOf(std::span(whole.alike).subspan(1)) +
           ": if one of them is its encoding, its XML declaration names it (" + Declarations(whole.alike) + ")";
}

std::string NameAnEncoding(std::string_view bytes) {
    const Whole whole = ReadWhole(bytes);
    // No example where none reads the file, nor where the likeliest reading is no text: a
    // declaration of it would be refused, or garble the file.
    if (whole.alike.empty() || !whole.plausible)
        return "; a file in another encoding names it in its XML declaration (iconv -l lists the names that this "
               "system knows)";
    std::string said = "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
                       "encoding=\"" +
                       std::string(whole.alike.front()) + "\"?>";
    if (whole.alike.size() > 1)
        said += " or " + Declarations(std::span(whole.alike).subspan(1)) +
                " (the file reads whole in each, none clearly more plausibly)";
    return said;
}

std::optional<SavedAsUtf8> ReadWholeAsUtf8(std::string_view bytes) {
    std::string declared = EightBitDeclared(bytes);
    if (declared.empty() || !OneByteACharacter(declared)) return std::nullopt;
    const Utf8Scan scan = ScanUtf8(bytes, true);
    if (scan.notUtf8 || !scan.several) return std::nullopt;
    return SavedAsUtf8{std::move(declared), *scan.several};
}

std::string SavedAsUtf8::Said(std::string_view read) const {
    const std::optional<std::string> utf8 = ReadAs(read, declared, "UTF-8");
    if (!utf8) return {};
    return DeclaresAndIsRead(declared) + ", so this reads " + QuotedValue(std::string(read)) +
           "; but the file reads whole as UTF-8, in which this reads " + QuotedValue(*utf8) +
           " (if that is its encoding, its XML declaration names it: encoding=\"UTF-8\")";
}

}  // namespace frontends::xmltext

namespace frontends {

using namespace xmltext;

std::optional<Misread> FarMorePlausible(std::string_view bytes) {
    // Characters of several bytes that UTF-8 reads whole are no chance of another encoding: the
    // file is written in UTF-8, whatever the reading declared holds.
    if (std::optional<SavedAsUtf8> saved = ReadWholeAsUtf8(bytes)) return Misread{std::move(saved->declared), "UTF-8"};
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return std::nullopt;
    // So are runs of them beside bytes of the encoding declared: the file mixes the two.
    if (std::optional<TwoEncodings> two = MixesTwoEncodings(bytes))
        return Misread{declared, "UTF-8", true, two->notUtf8};
    const std::optional<std::string> read = ReadIn(bytes, declared);
    if (!read) return std::nullopt;
    const size_t odd = Oddness(*read);
    for (const Reading& other : RankWhole(bytes)) {
        if (!ClearlyMorePlausible(other.odd, odd)) break;
        if (other.text != *read) return Misread{declared, std::string(other.name)};
    }
    return std::nullopt;
}

std::vector<Misread> WholeReadings(std::string_view bytes) {
    std::vector<Misread> whole;
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return whole;
    for (const Reading& r : OtherWhole(bytes, declared)) whole.push_back({declared, std::string(r.name), false});
    return whole;
}

std::vector<std::string> xmltext::ShowingReadings(std::string_view bytes) {
    std::vector<std::string> names;
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return names;
    for (const Reading& r : Ranked(OtherWhole(bytes, declared))) names.emplace_back(r.name);
    return names;
}

std::optional<Misread> OtherReadings::Find(std::string_view bytes,
                                           const std::function<bool(const Misread&)>& selects) const {
    if (!plausible_) plausible_.emplace(FarMorePlausible(bytes));
    if (*plausible_ && selects(**plausible_)) return *plausible_;
    if (!whole_) whole_.emplace(WholeReadings(bytes));
    std::optional<Misread> found;
    std::optional<std::string> first;  // the file as the first reading in which it holds reads it
    for (const Misread& whole : *whole_) {
        if (!selects(whole)) continue;
        if (!found) {
            found = whole;
            continue;
        }
        if (!first) first = ReadIn(bytes, found->readsAs);
        if (ReadIn(bytes, whole.readsAs) != first) found->alike.push_back(whole.readsAs);
    }
    return found;
}

namespace {

// What two encodings of a byte a character read otherwise of the bytes of a text (`read`, as
// `declared` reads it): ": windows-1250 reads the bytes 0xc8 and 0xd8 as "Č" and "Ř", where
// windows-1252 reads "È" and "Ø"", the first eight such bytes; empty where one of them writes a
// character in more bytes.
std::string BytesReadOtherwise(std::string_view read, const std::string& declared, const std::string& readsAs) {
    const std::optional<std::array<std::string, 256>> from = ByteReadings(declared), to = ByteReadings(readsAs);
    const std::optional<std::string> bytes = Written(read, declared);
    if (!from || !to || !bytes) return {};
    std::vector<unsigned char> apart;
    for (char c : *bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((*from)[b] != (*to)[b] && std::find(apart.begin(), apart.end(), b) == apart.end()) apart.push_back(b);
    }
    if (apart.empty()) return {};
    constexpr size_t kMost = 8;
    std::vector<std::string> hex, as, was;
    for (size_t k = 0; k < apart.size() && k < kMost; ++k) {
        hex.push_back(Hex(apart[k], 2));
        as.push_back(kelvane::Quoted((*to)[apart[k]]));
        was.push_back(kelvane::Quoted((*from)[apart[k]]));
    }
    return ": " + readsAs + " reads the byte" + (apart.size() == 1 ? " " : "s ") + kelvane::Joined(hex) + " as " +
           kelvane::Joined(as) + ", where " + declared + " reads " + kelvane::Joined(was) +
           (apart.size() > kMost ? " (and " + std::to_string(apart.size() - kMost) +
                                       (apart.size() == kMost + 1 ? " byte more)" : " bytes more)")
                                 : "");
}

}  // namespace

std::string MisreadSaid(const Misread& misread, std::string_view inWhich, std::string_view read,
                        const TextPlaces* places) {
    const std::string declares = DeclaresAndIsRead(misread.declared) + ", but ";
    if (misread.notUtf8) {
        std::string where;
        if (places) {
            const size_t other = OffsetOfByte(places->Text(), *misread.notUtf8);
            where = ", the first at " + LineAndColumn(*places, other) + " (" +
                    QuotedValue(std::string(WordAround(places->Text(), other))) + ")";
        }
        return declares +
               MixedSaid("in UTF-8, " + std::string(inWhich), "bytes that no UTF-8 reads stand elsewhere" + where);
    }
    if (!misread.alike.empty()) {
        // The name alone cannot tell which of them: each is named.
        std::vector<std::string_view> names{misread.readsAs};
        names.insert(names.end(), misread.alike.begin(), misread.alike.end());
        return declares + "it reads whole as " + kelvane::OneOf(names) + " too, each otherwise, and in each " +
               std::string(inWhich) +
               " (if one of them is its encoding, its XML declaration names it: " + Declarations(names) + ")";
    }
    return declares + "it reads " +
           (misread.plausibly ? "far more plausibly as " + misread.readsAs : "whole as " + misread.readsAs + " too") +
           ", in which " + std::string(inWhich) + BytesReadOtherwise(read, misread.declared, misread.readsAs) +
           " (if that is its encoding, its XML declaration names it: encoding=\"" + misread.readsAs + "\")";
}

std::optional<std::string> ReadAs(std::string_view utf8, const std::string& written, const std::string& read) {
    const std::optional<std::string> bytes = Written(utf8, written);
    if (!bytes) return std::nullopt;
    return ReadIn(*bytes, read);
}

}  // namespace frontends
