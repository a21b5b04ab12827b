// Tables of short names as users write them in settings files, each of one kind and saved in one
// encoding: for sweeps of what is said of a file whose declaration names another. The characters
// come from the C library's converters (each pair of bytes a table lists), the names from a
// seeded generator, so that a table is the same on every run.
#pragma once

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Encoded.h"
#include "kelvane/Utf8.h"

namespace fetest {

// The characters, each as UTF-8, that the encoding of that name reads the pairs of bytes from
// `lead` to `lastLead`, each with a trail from `trail` to `lastTrail`, as: one character a pair,
// none where it reads none.
inline std::vector<std::string> CharactersOfPairs(const char* name, unsigned lead, unsigned lastLead, unsigned trail,
                                                  unsigned lastTrail) {
    std::vector<std::string> characters;
    for (unsigned l = lead; l <= lastLead; ++l)
        for (unsigned t = trail; t <= lastTrail; ++t) {
            const std::string pair{static_cast<char>(l), static_cast<char>(t)};
            const std::optional<std::string> read = Decoded(pair, name);
            if (read && read->size() > 1 && kelvane::Utf8Length(*read) == read->size()) characters.push_back(*read);
        }
    return characters;
}

// The characters past ASCII that an encoding of a byte a character reads its bytes 0x80 to 0xFF
// as, where `keep` takes them.
template <typename Keep>
std::vector<std::string> CharactersOfBytes(const char* name, Keep&& keep) {
    std::vector<std::string> characters;
    for (unsigned b = 0x80; b <= 0xff; ++b)
        if (const std::optional<std::string> read = Decoded(std::string(1, static_cast<char>(b)), name))
            if (keep(kelvane::Utf8CodePoint(*read, kelvane::Utf8Length(*read)))) characters.push_back(*read);
    return characters;
}

inline std::string Utf8Of(char32_t c) {
    std::string utf8;
    kelvane::AppendUtf8(utf8, c);
    return utf8;
}

inline char32_t CodePointOf(const std::string& utf8) { return kelvane::Utf8CodePoint(utf8, kelvane::Utf8Length(utf8)); }

// Whether a letter is a capital, as the C library's Unicode locale cases it.
inline bool IsCapital(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return utf8 && towlower_l(static_cast<wint_t>(c), utf8) != static_cast<wint_t>(c);
}

inline bool IsHanzi(const std::string& utf8) {
    const char32_t c = CodePointOf(utf8);
    return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0x20000 && c < 0x32000);
}

// Those of `all` that `keep` takes.
template <typename Keep>
std::vector<std::string> Kept(const std::vector<std::string>& all, Keep&& keep) {
    std::vector<std::string> kept;
    for (const std::string& c : all)
        if (keep(c)) kept.push_back(c);
    return kept;
}

// Whether the encoding of that name holds the text.
inline bool Holds(const std::string& utf8, const char* name) { return WrittenIn(utf8, name).has_value(); }

// A seeded generator of the same numbers on every system (a 64-bit linear congruential one, its
// high bits taken).
class Seeded {
public:
    explicit Seeded(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    size_t Below(size_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((state_ >> 33) % n);
    }
    const std::string& Of(const std::vector<std::string>& from) { return from[Below(from.size())]; }

private:
    uint64_t state_;
};

// The repertoires that the tables draw on, each as the C library's converters list it.
struct Repertoires {
    std::vector<std::string> gb2312First, gb2312Second;  // GB2312's hanzi of its two levels
    std::vector<std::string> gbkHanzi;                   // GBK's hanzi outside GB2312
    std::vector<std::string> gbkLowLead;                 // of those, of a lead byte 0x81 to 0xA0
    std::vector<std::string> gbkSigns;                   // GBK's characters outside GB2312 but hanzi
    std::vector<std::string> gbkTraditional;             // GBK's hanzi outside GB2312 of Big5's first level
    std::vector<std::string> big5First, big5Second;      // Big5's hanzi of its two levels
    std::vector<std::string> jisFirst, jisSecond;        // the kanji of JIS X 0208's two levels
    std::vector<std::string> japaneseForms;              // of its first, those of neither GB2312 nor Big5
    std::vector<std::string> kana, halfWidthKana;
    std::vector<std::string> hangul;                        // KS X 1001's syllables
    std::vector<std::string> latin1Letters, latin2Letters;  // windows-1252's and windows-1250's past ASCII
    std::vector<std::string> fourBytes;                     // what GB18030 alone writes, in four bytes

    static const Repertoires& Get() {
        static const Repertoires r = [] {
            Repertoires r;
            r.gb2312First = CharactersOfPairs("GB2312", 0xb0, 0xd7, 0xa1, 0xfe);
            r.gb2312Second = CharactersOfPairs("GB2312", 0xd8, 0xf7, 0xa1, 0xfe);
            for (const std::string& c : CharactersOfPairs("GBK", 0x81, 0xfe, 0x40, 0xfe)) {
                if (Holds(c, "GB2312")) continue;
                if (!IsHanzi(c)) {
                    // Those that names write: punctuation, letterlike and number forms, CJK
                    // punctuation and the squared and enclosed forms of units, the small and
                    // full-width forms; no arrows, operators, lines, blocks, shapes nor the forms of
                    // vertical text.
                    const char32_t u = CodePointOf(c);
                    if ((u >= 0x2010 && u < 0x2190) || (u >= 0x3000 && u < 0x3040) || (u >= 0x3200 && u < 0x3400) ||
                        u >= 0xfe50)
                        r.gbkSigns.push_back(c);
                    continue;
                }
                r.gbkHanzi.push_back(c);
                const std::string bytes = Encoded(c, "GBK");
                if (static_cast<unsigned char>(bytes[0]) <= 0xa0) r.gbkLowLead.push_back(c);
            }
            r.big5First = Kept(CharactersOfPairs("BIG5", 0xa4, 0xc6, 0x40, 0xfe), IsHanzi);
            r.big5Second = Kept(CharactersOfPairs("BIG5", 0xc9, 0xf9, 0x40, 0xfe), IsHanzi);
            r.gbkTraditional = Kept(r.gbkHanzi, [&](const std::string& c) {
                return std::find(r.big5First.begin(), r.big5First.end(), c) != r.big5First.end();
            });
            r.jisFirst = CharactersOfPairs("EUC-JP", 0xb0, 0xcf, 0xa1, 0xfe);
            r.jisSecond = CharactersOfPairs("EUC-JP", 0xd0, 0xf4, 0xa1, 0xfe);
            r.japaneseForms =
                Kept(r.jisFirst, [](const std::string& c) { return !Holds(c, "GB2312") && !Holds(c, "BIG5"); });
            r.kana = CharactersOfPairs("EUC-JP", 0xa4, 0xa5, 0xa1, 0xf6);
            r.kana.push_back("\u30fc");
            for (char32_t c = 0xff66; c <= 0xff9d; ++c) r.halfWidthKana.push_back(Utf8Of(c));
            r.hangul = CharactersOfPairs("EUC-KR", 0xb0, 0xc8, 0xa1, 0xfe);
            // The letters past ASCII of each code page: those of Latin-1 and Latin Extended-A.
            auto letter = [](char32_t c) { return c >= 0xc0 && c < 0x180 && c != 0xd7 && c != 0xf7; };
            r.latin1Letters = CharactersOfBytes("WINDOWS-1252", letter);
            r.latin2Letters = CharactersOfBytes("WINDOWS-1250", letter);
            for (char32_t c = 0x20000; c < 0x2a6e0; c += 37) r.fourBytes.push_back(Utf8Of(c));
            for (const char32_t c : {0x2022, 0x2010, 0x2027, 0x20ac, 0x2116, 0x2103})
                if (!Holds(Utf8Of(c), "GBK")) r.fourBytes.push_back(Utf8Of(c));
            return r;
        }();
        return r;
    }
};

// A name of `count` characters drawn from `from`, with ASCII before or after it in one of a few
// forms names write ("FCU-", "_1", "A"), or none, as `form` picks (0: none).
inline std::string WithAscii(const std::string& name, size_t form) {
    switch (form % 6) {
    case 0:
        return name;
    case 1:
        return name + "_";
    case 2:
        return "FCU-" + name;
    case 3:
        return name + "1";
    case 4:
        return name + "A";
    default:
        return "P" + name + "_2";
    }
}

// A table of names of one kind, each saved in one encoding (`written`, the C library's name of it),
// and the encoding that what is said of a file of them should name to declare (`told`).
struct NameTable {
    const char* kind;
    const char* written;
    const char* told;
    std::vector<std::string> names;
};

// Names that a settings file declared GB2312 or GBK may hold saved in another encoding, each kind
// a table: seeded random names of one to four characters, with ASCII beside them or none, where
// the characters are many, every character where they are few.
inline std::vector<NameTable> NamesUnderChinese(size_t each) {
    const Repertoires& r = Repertoires::Get();
    Seeded rng(20270103);
    auto pick = [&](const std::vector<std::string>& from) -> const std::string& { return rng.Of(from); };
    auto of = [&](const std::vector<std::string>& from, size_t fewest, size_t most) {
        std::string name;
        for (size_t k = 0, n = fewest + rng.Below(most - fewest + 1); k < n; ++k) name += pick(from);
        return name;
    };
    auto table = [&](const char* kind, const char* written, const char* told, auto&& make) {
        NameTable t{kind, written, told, {}};
        for (size_t k = 0; k < each; ++k) t.names.push_back(make());
        return t;
    };
    auto both = [](const NameTable& gbk, const char* kind) { return NameTable{kind, "UTF-8", "UTF-8", gbk.names}; };
    std::vector<NameTable> tables;
    // Common hanzi with one or two that GBK holds outside GB2312, in any order.
    tables.push_back(table("common hanzi with one or two rare of GBK", "CP936", "GB18030", [&] {
        const size_t n = 2 + rng.Below(3), rare = n == 2 ? 1 : 1 + rng.Below(2);
        std::vector<std::string> chars;
        for (size_t k = 0; k < n; ++k) chars.push_back(k < rare ? pick(r.gbkHanzi) : pick(r.gb2312First));
        for (size_t k = chars.size(); k > 1; --k) std::swap(chars[k - 1], chars[rng.Below(k)]);
        std::string name;
        for (const std::string& c : chars) name += c;
        return WithAscii(name, rng.Below(6));
    }));
    tables.push_back(both(tables.back(), "UTF-8 of common hanzi with one or two rare"));
    NameTable wang{"a common hanzi and each rare of GBK", "CP936", "GB18030", {}};
    for (const std::string& c : r.gbkHanzi) wang.names.push_back("\u738b" + c);
    tables.push_back(wang);
    tables.push_back(both(wang, "UTF-8 of a common hanzi and each rare of GBK"));
    tables.push_back(table("traditional forms of GBK", "CP936", "GB18030",
                           [&] { return WithAscii(of(r.gbkTraditional, 2, 4), rng.Below(6)); }));
    tables.push_back(table("a sign of GBK beside common hanzi", "CP936", "GB18030", [&] {
        const size_t n = 1 + rng.Below(3), at = rng.Below(n + 1);
        std::string name;
        for (size_t k = 0; k <= n; ++k) name += k == at ? pick(r.gbkSigns) : pick(r.gb2312First);
        return WithAscii(name, rng.Below(6));
    }));
    tables.push_back(table("a character of four bytes of GB18030 beside common hanzi", "GB18030", "GB18030", [&] {
        const size_t n = 1 + rng.Below(3), at = rng.Below(n + 1);
        std::string name;
        for (size_t k = 0; k <= n; ++k) name += k == at ? pick(r.fourBytes) : pick(r.gb2312First);
        return WithAscii(name, rng.Below(6));
    }));
    // UTF-8 of common hanzi, alone, with ASCII, and with the letters, digits, units and signs that
    // names write beside them.
    tables.push_back(table("UTF-8 of common hanzi", "UTF-8", "UTF-8",
                           [&] { return WithAscii(of(r.gb2312First, 1, 4), rng.Below(6)); }));
    static const std::vector<std::string> kBeside = {"A",      "FCU",       "m\u00b3", "\u03a650", "\uff081\uff09",
                                                     "\u2460", "\u2103",    "-2",      "_",        " P-1",
                                                     "DN25",   "\u00d8100", "1\u53f7"};
    tables.push_back(table("UTF-8 of common hanzi with letters, digits, units and signs", "UTF-8", "UTF-8", [&] {
        const std::string hanzi = of(r.gb2312First, 1, 4), beside = pick(kBeside);
        return rng.Below(2) ? hanzi + beside : beside + hanzi;
    }));
    // Every Latin letter past ASCII of each code page in names of ASCII, as words write it: a small
    // one inside a word or at its end, a capital at its head.
    NameTable latin{"UTF-8 of Latin letters in names of ASCII", "UTF-8", "UTF-8", {}};
    NameTable west{"windows-1252 of European names", "WINDOWS-1252", "windows-1252", {}};
    NameTable central{"windows-1250 of European names", "WINDOWS-1250", "windows-1250", {}};
    auto words = [](const std::string& x) {
        if (IsCapital(CodePointOf(x)))
            return std::vector<std::string>{x + "cole", x + "berdruckventil", "CF" + x + "x", "Zone_" + x + "cole",
                                            x + "rodlo_2"};
        return std::vector<std::string>{"D" + x + "bit", "Gr" + x + "sse", "caf" + x + "_", "K" + x + "hler",
                                        "Pr" + x + "fixe"};
    };
    for (const std::string& x : r.latin1Letters)
        for (const std::string& name : words(x)) {
            latin.names.push_back(name);
            west.names.push_back(name);
        }
    for (const std::string& x : r.latin2Letters)
        for (const std::string& name : words(x))
            if (!Holds(name, "WINDOWS-1252")) {
                latin.names.push_back(name);
                central.names.push_back(name);
            }
    tables.push_back(latin);
    tables.push_back(west);
    tables.push_back(central);
    // Japanese: kana, kanji of Japanese forms, and both.
    size_t kind = 0;
    tables.push_back(table("Shift_JIS of Japanese", "SHIFT_JIS", "Shift_JIS", [&] {
        switch (kind++ % 4) {
        case 0:
            return WithAscii(of(r.kana, 2, 5), rng.Below(6));
        case 1:
            return WithAscii(of(r.japaneseForms, 1, 3), rng.Below(6));
        case 2:
            return WithAscii(pick(r.japaneseForms) + pick(r.jisFirst) + pick(r.kana), rng.Below(6));
        default:
            return WithAscii(pick(r.jisFirst) + of(r.kana, 1, 2) + pick(r.jisFirst), rng.Below(6));
        }
    }));
    tables.push_back(NameTable{"EUC-JP of Japanese", "EUC-JP", "EUC-JP", tables.back().names});
    tables.push_back(both(tables.back(), "UTF-8 of Japanese"));
    tables.push_back(table("UTF-8 of half-width kana", "UTF-8", "UTF-8",
                           [&] { return WithAscii(of(r.halfWidthKana, 2, 5), rng.Below(6)); }));
    tables.push_back(table("Big5 of traditional names", "BIG5", "Big5",
                           [&] { return WithAscii(of(r.big5First, 1, 4), rng.Below(6)); }));
    tables.push_back(
        table("EUC-KR of Hangul", "EUC-KR", "EUC-KR", [&] { return WithAscii(of(r.hangul, 1, 4), rng.Below(6)); }));
    tables.push_back(both(tables.back(), "UTF-8 of Korean"));
    tables.push_back(table("hanzi of GBK of a lead byte 0x81 to 0xA0 alone", "CP936", "GB18030",
                           [&] { return of(r.gbkLowLead, 1, 3); }));
    // Japanese of kanji alone, as many names of building services are written ("水槽", "系統"), each
    // of JIS X 0208's first level, in UTF-8. Last, so that the tables before it draw the same names.
    tables.push_back(table("UTF-8 of common kanji", "UTF-8", "UTF-8",
                           [&] { return WithAscii(of(r.jisFirst, 2, 2), rng.Below(6)); }));
    // One or two hanzi that GB18030 alone writes, in four bytes each, and nothing else past ASCII:
    // of the first extension outside GBK, and of the second.
    static const std::vector<std::string> kFourBytesAlone = [] {
        std::vector<std::string> hanzi;
        for (char32_t c = 0x3400; c < 0x4dc0; c += 7)
            if (WrittenIn(Utf8Of(c), "GB18030").value_or("").size() == 4) hanzi.push_back(Utf8Of(c));
        for (char32_t c = 0x20000; c < 0x2a6e0; c += 41) hanzi.push_back(Utf8Of(c));
        return hanzi;
    }();
    tables.push_back(table("hanzi of four bytes of GB18030 alone", "GB18030", "GB18030",
                           [&] { return WithAscii(of(kFourBytesAlone, 1, 2), rng.Below(6)); }));
    // A Latin letter that GB18030 alone writes, in four bytes, among common hanzi and letters or
    // digits of ASCII, in any order ("DF塞ø俱", "U牺ő", "ĝ讫S_").
    static const std::vector<std::string> kLatinOfFourBytes = [] {
        std::vector<std::string> letters;
        for (char32_t c = 0xc0; c < 0x250; ++c)
            if (c != 0xd7 && c != 0xf7 && WrittenIn(Utf8Of(c), "GB18030").value_or("").size() == 4)
                letters.push_back(Utf8Of(c));
        return letters;
    }();
    static const std::vector<std::string> kAsciiOfWords = [] {
        std::vector<std::string> ascii;
        for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
            ascii.emplace_back(1, c);
        return ascii;
    }();
    tables.push_back(table("a Latin letter of four bytes of GB18030 among hanzi and ASCII", "GB18030", "GB18030", [&] {
        std::vector<std::string> parts{pick(kLatinOfFourBytes)};
        for (size_t k = 0, n = 1 + rng.Below(2); k < n; ++k) parts.push_back(pick(r.gb2312First));
        for (size_t k = 0, n = rng.Below(3); k < n; ++k) parts.push_back(pick(kAsciiOfWords));
        for (size_t k = parts.size(); k > 1; --k) std::swap(parts[k - 1], parts[rng.Below(k)]);
        std::string name;
        for (const std::string& part : parts) name += part;
        return WithAscii(name, rng.Below(6));
    }));
    return tables;
}

// Honest names of an encoding of more bytes a character: seeded random names of two to four of its
// characters, with ASCII beside them or none, drawn from those its language commonly writes, of
// the first level of its tables (`common`: GB2312's and the traditional forms of Big5's that GBK
// holds, Big5's, JIS X 0208's and kana, KS X 1001's Hangul), or from its whole repertoire, that
// UTF-8 reads whole by chance with a character past ASCII. `tried` says how many were drawn.
struct HonestNames {
    const char* encoding;
    bool common;
    size_t tried;
    std::vector<std::string> names;
};
inline std::vector<HonestNames> HonestNamesThatUtf8Reads(size_t tried) {
    const Repertoires& r = Repertoires::Get();
    auto join = [](std::initializer_list<const std::vector<std::string>*> parts) {
        std::vector<std::string> all;
        for (const std::vector<std::string>* part : parts) all.insert(all.end(), part->begin(), part->end());
        return all;
    };
    const std::vector<std::string> gb2312 = join({&r.gb2312First, &r.gb2312Second});
    const std::vector<std::string> gbkCommon = join({&r.gb2312First, &r.gbkTraditional});
    const std::vector<std::string> gbk = join({&r.gb2312First, &r.gb2312Second, &r.gbkHanzi, &r.gbkSigns});
    const std::vector<std::string> big5 = join({&r.big5First, &r.big5Second});
    const std::vector<std::string> jisCommon = join({&r.jisFirst, &r.kana});
    const std::vector<std::string> jis = join({&r.jisFirst, &r.jisSecond, &r.kana});
    struct Kind {
        const char* encoding;
        bool common;
        const std::vector<std::string>* from;
    };
    const Kind kinds[] = {{"GB2312", true, &r.gb2312First}, {"GB2312", false, &gb2312},
                          {"GBK", true, &gbkCommon},        {"GBK", false, &gbk},
                          {"CP936", false, &gbk},           {"GB18030", false, &gbk},
                          {"BIG5", true, &r.big5First},     {"BIG5", false, &big5},
                          {"SHIFT_JIS", true, &jisCommon},  {"SHIFT_JIS", false, &jis},
                          {"EUC-JP", true, &jisCommon},     {"EUC-JP", false, &jis},
                          {"EUC-KR", true, &r.hangul}};
    Seeded rng(7);
    std::vector<HonestNames> all;
    for (const Kind& kind : kinds) {
        HonestNames honest{kind.encoding, kind.common, tried, {}};
        for (size_t k = 0; k < tried; ++k) {
            std::string name;
            for (size_t i = 0, n = 2 + rng.Below(3); i < n; ++i) name += rng.Of(*kind.from);
            name = WithAscii(name, rng.Below(6));
            const std::optional<std::string> bytes = WrittenIn(name, kind.encoding);
            if (!bytes || !Decoded(*bytes, "UTF-8")) continue;
            if (std::none_of(bytes->begin(), bytes->end(), [](char c) { return (c & 0x80) != 0; })) continue;
            honest.names.push_back(name);
        }
        all.push_back(std::move(honest));
    }
    return all;
}

// Honest names of a word or a unit, then one character that the language of an encoding of more
// bytes a character commonly writes, then ASCII or none ("Fan前", "Pump징_1", "200mm臓-2F",
// "Fan目A", "room鲁"), each saved in that encoding, where UTF-8 reads its bytes whole: every such
// character (of GB2312's and Big5's first level, JIS X 0208's and kana, KS X 1001's Hangul, and
// for Shift_JIS two half-width kana, which make one character of UTF-8 as the others do) after
// each word, and after two words that end in "m", as a metre does. Beside them, for Shift_JIS,
// seeded random names of half-width kana, alone or before a kanji, with ASCII beside them or none.
struct HonestWordNames {
    const char* encoding;
    std::vector<std::string> names;
};
inline const std::vector<std::string>& WordsBeforeACharacter() {
    static const std::vector<std::string> kWords = {"Fan",    "Pump", "Type",  "duct",   "inlet", "supply",
                                                    "return", "led",  "Revit", "Daikin", "200mm", "3kw",
                                                    "kPa",    "AHU",  "FCU",   "DN50"};
    return kWords;
}
inline std::vector<HonestWordNames> HonestWordAndCharacter() {
    const Repertoires& r = Repertoires::Get();
    std::vector<std::string> halfWidthPairs;
    for (unsigned lead = 0xc2; lead <= 0xdf; ++lead)
        for (unsigned trail = 0xa1; trail <= 0xbf; ++trail)
            if (const std::optional<std::string> pair =
                    Decoded(std::string{static_cast<char>(lead), static_cast<char>(trail)}, "SHIFT_JIS"))
                halfWidthPairs.push_back(*pair);
    const std::vector<std::string> japanese = [&] {
        std::vector<std::string> all = r.jisFirst;
        all.insert(all.end(), r.kana.begin(), r.kana.end());
        return all;
    }();
    struct Kind {
        const char* encoding;
        const std::vector<std::string>* characters;
    };
    const std::vector<std::string> shiftJis = [&] {
        std::vector<std::string> all = japanese;
        all.insert(all.end(), halfWidthPairs.begin(), halfWidthPairs.end());
        return all;
    }();
    const Kind kinds[] = {{"GB2312", &r.gb2312First}, {"EUC-CN", &r.gb2312First},  {"GBK", &r.gb2312First},
                          {"CP936", &r.gb2312First},  {"GB18030", &r.gb2312First}, {"BIG5", &r.big5First},
                          {"CP950", &r.big5First},    {"SHIFT_JIS", &shiftJis},    {"CP932", &shiftJis},
                          {"EUC-JP", &japanese},      {"EUC-KR", &r.hangul},       {"CP949", &r.hangul},
                          {"JOHAB", &r.hangul}};
    std::vector<std::string> words = WordsBeforeACharacter();
    words.insert(words.end(), {"room", "Item"});
    std::vector<HonestWordNames> all;
    for (const Kind& kind : kinds) {
        HonestWordNames honest{kind.encoding, {}};
        for (const std::string& c : *kind.characters) {
            // ASCII stands as itself in each, so the character alone tells whether UTF-8 reads a name.
            const std::optional<std::string> bytes = WrittenIn(c, kind.encoding);
            if (!bytes || !Decoded(*bytes, "UTF-8")) continue;
            for (const std::string& word : words)
                for (const char* after : {"", "_1", "-2F", "A", "s"}) honest.names.push_back(word + c + after);
        }
        if (std::string_view(kind.encoding) == "SHIFT_JIS") {
            // Half-width kana alone, and before a kanji ("ﾅｯﾄ用").
            Seeded rng(300);
            std::vector<std::string> halfWidth;
            for (char32_t c = 0xff61; c <= 0xff9f; ++c) halfWidth.push_back(Utf8Of(c));
            for (int k = 0; k < 6000; ++k) {
                std::string name;
                for (size_t n = (k < 3000 ? 2 : 1) + rng.Below(4); n > 0; --n) name += rng.Of(halfWidth);
                if (k >= 3000) name += rng.Of(r.jisFirst);
                name = WithAscii(name, rng.Below(6));
                if (const std::optional<std::string> bytes = WrittenIn(name, kind.encoding);
                    bytes && Decoded(*bytes, "UTF-8"))
                    honest.names.push_back(name);
            }
        }
        all.push_back(std::move(honest));
    }
    return all;
}

}  // namespace fetest
