#include "XmlWeighing.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "XmlCommonHanzi.h"
#include "XmlEncoding.h"
#include "XmlOddness.h"
#include "XmlUtf8Word.h"
#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

using kelvane::Script;

// What a character is, as the weighing grades it.
enum class Kind {
    Ascii,
    AsciiSign,  // one that names seldom write, as trail bytes of two read alone give it: "@", "\\", "|"
    First,      // an ideograph of the first grade in the language of the reading
    Second,
    Third,
    Unlisted,     // one that no table of the language lists
    FarUnlisted,  // the same, of the extensions or the compatibility forms
    Kana,
    LoneKana,  // one beside no other: Japanese writes it so among its kanji, Chinese not
    HalfWidthKana,
    Hangul,  // of KS X 1001
    RareHangul,
    LatinInWord,    // a small letter of Latin-1 or Latin Extended-A beside a letter or digit of ASCII ("Préfixe")
    LatinInRun,     // the same, beside letters or digits past ASCII alone
    LoneLatin,      // the same, beside no letter or digit
    CapitalInWord,  // a capital so ("École", "Ø50"): a capital begins a word, so stands beside fewer
    CapitalInRun,
    LoneCapital,
    OtherLatin,   // of Latin Extended-B, the phonetic alphabet, Latin Extended Additional
    Alphabet,     // Greek or Cyrillic
    OtherScript,  // a letter of a script that none of the languages writes
    UnitSign,     // a sign that names write beside a number or a hanzi: "°", "m³", "±", "×", "㎡", "（"
    Sign,         // another of Latin-1, of punctuation, letterlike, number forms, enclosed forms
    OtherSign,    // arrows, operators, shapes, circled ideographs
    RareSign,     // one that texts seldom hold (Rare), and the signs of blocks that names do not write
    Mark,         // a mark that goes with a letter, which a name writes composed with it
    PrivateUse,
    FarAway,  // of the planes beyond the basic one, but for their ideographs
    Count,
};

// What each kind of character costs in a reading of each language (the columns: Any, Chinese,
// Japanese, Korean, European; Chinese in traditional forms weighs as Chinese), about as many bits
// as a text of it spends on one more than on a character of ASCII.
constexpr unsigned kCost[static_cast<size_t>(Kind::Count)][5] = {
    /* Ascii */ {0, 0, 0, 0, 0},
    /* AsciiSign */ {6, 6, 6, 6, 6},
    /* First */ {10, 10, 10, 20, 24},
    /* Second */ {14, 14, 14, 20, 24},
    /* Third */ {17, 17, 17, 20, 24},
    /* Unlisted */ {22, 22, 22, 20, 24},
    /* FarUnlisted */ {26, 26, 26, 20, 24},
    /* Kana */ {6, 8, 6, 12, 24},
    /* LoneKana */ {6, 16, 6, 16, 24},
    /* HalfWidthKana */ {10, 20, 10, 20, 24},
    /* Hangul */ {9, 24, 24, 9, 24},
    /* RareHangul */ {24, 24, 24, 24, 24},
    /* LatinInWord */ {6, 12, 12, 12, 5},
    /* LatinInRun */ {11, 12, 12, 12, 10},
    /* LoneLatin */ {13, 12, 12, 12, 12},
    /* CapitalInWord */ {9, 12, 12, 12, 8},
    /* CapitalInRun */ {13, 12, 12, 12, 12},
    /* LoneCapital */ {15, 14, 14, 14, 14},
    /* OtherLatin */ {16, 16, 16, 16, 16},
    /* Alphabet */ {7, 10, 10, 10, 9},
    /* OtherScript */ {30, 30, 30, 30, 30},
    /* UnitSign */ {8, 8, 8, 8, 8},
    /* Sign */ {12, 12, 12, 12, 12},
    /* OtherSign */ {16, 16, 16, 16, 16},
    /* RareSign */ {24, 24, 24, 24, 24},
    /* Mark */ {24, 24, 24, 24, 24},
    /* PrivateUse */ {28, 28, 28, 28, 28},
    /* FarAway */ {36, 36, 36, 36, 36},
};

// What each odd place that the rules of XmlOddness count costs.
constexpr unsigned kOddPlace = 10;

Kind OfGrade(Grade grade, char32_t c) {
    switch (grade) {
    case Grade::First:
        return Kind::First;
    case Grade::Second:
        return Kind::Second;
    case Grade::Third:
        return Kind::Third;
    default:
        return c >= 0x4e00 && c <= 0x9fff ? Kind::Unlisted : Kind::FarUnlisted;
    }
}

Kind IdeographIn(char32_t c, Language language) {
    switch (language) {
    case Language::Chinese:
        return OfGrade(ChineseGrade(c), c);
    case Language::Traditional:
        return OfGrade(TraditionalGrade(c), c);
    case Language::Japanese:
        return OfGrade(JapaneseGrade(c), c);
    case Language::Any:
        return OfGrade(std::min(ChineseGrade(c), JapaneseGrade(c)), c);
    default:
        return Kind::Third;
    }
}

// What a Latin letter past ASCII at `k` stands beside.
[[gnu::always_inline]] inline Kind LatinAt(std::u32string_view text, size_t k) {
    const char32_t before = k > 0 ? text[k - 1] : 0, after = k + 1 < text.size() ? text[k + 1] : 0;
    const bool capital = CaseOf(text[k]) == 1;
    if (AsciiLetter(before) || AsciiLetter(after) || (before >= '0' && before <= '9') || (after >= '0' && after <= '9'))
        return capital ? Kind::CapitalInWord : Kind::LatinInWord;
    if (LetterOrDigit(before) || LetterOrDigit(after)) return capital ? Kind::CapitalInRun : Kind::LatinInRun;
    return capital ? Kind::LoneCapital : Kind::LoneLatin;
}

// The kind of the character at `k` of a text, as a reading in `language` weighs it. Inlined where it
// is called, the loop of every reading's cost among them.
[[gnu::always_inline]] inline Kind KindAt(std::u32string_view text, size_t k, Language language) {
    const char32_t c = text[k];
    // "@[\\]^`{|}~": the signs of ASCII from 0x5b to 0x60 but the underscore, and those to 0x7e.
    if (c < 0x80)
        return c == '@' || (c >= '[' && c <= '`' && c != '_') || (c >= '{' && c <= '~') ? Kind::AsciiSign : Kind::Ascii;
    if (IsIdeographOfAnyPlane(c)) return IdeographIn(c, language);
    if (KanaOrLongVowel(c)) {
        auto kana = [&](size_t at) { return at < text.size() && KanaOrLongVowel(text[at]); };
        return kana(k - 1) || kana(k + 1) ? Kind::Kana : Kind::LoneKana;
    }
    if (IsHalfWidthKana(c)) return Kind::HalfWidthKana;
    if (IsHangulSyllable(c)) return CommonHangul(c) ? Kind::Hangul : Kind::RareHangul;
    if (c >= 0xe000 && c <= 0xf8ff) return Kind::PrivateUse;
    if (Rare(c)) return Kind::RareSign;
    if ((c >= 0xc0 && c < 0x180) && c != 0xd7 && c != 0xf7) return LatinAt(text, k);
    // The small and full-width forms of punctuation and signs; the vertical ones stand in no name.
    if ((c >= 0xfe50 && c <= 0xfe6f) || (c >= 0xffe0 && c <= 0xffee)) return Kind::Sign;
    if (c >= 0xfe10 && c < 0xfe50) return Kind::RareSign;
    // Past the ideographs, the planes beyond the basic one hold scripts of the past, emoji, code
    // points for private use and none at all: no name here writes them.
    if (c >= 0x10000) return Kind::FarAway;
    if ((c >= 0x300 && c < 0x370) || (c >= 0x1ab0 && c < 0x1b00) || (c >= 0x1dc0 && c < 0x1e00) ||
        (c >= 0x20d0 && c < 0x2100) || (c >= 0xfe20 && c < 0xfe30))
        return Kind::Mark;
    const Script script = kelvane::ScriptOf(c);
    if (script == Script::Latin) return Kind::OtherLatin;
    if ((c >= 0x391 && c <= 0x3c9) || (c >= 0x400 && c <= 0x45f)) return Kind::Alphabet;
    if (script == Script::Greek || script == Script::Cyrillic || script == Script::Other || script == Script::Korean)
        return Kind::OtherScript;
    if (UnitSign(c)) return Kind::UnitSign;
    const bool sign = (c >= 0xa0 && c <= 0xff) || (c >= 0x2010 && c <= 0x205f) || (c >= 0x2100 && c <= 0x218f) ||
                      (c >= 0x2460 && c <= 0x24ff) || (c >= 0x3000 && c < 0x3100) ||
                      (c >= 0x3200 && c < 0x3400 && !(c >= 0x3280 && c <= 0x32b0)) || (c >= 0xff01 && c <= 0xff65) ||
                      (c >= 0xffe0 && c <= 0xffe6);
    if (sign) return Kind::Sign;
    // Arrows, operators, shapes (the lines and blocks before them are rare, above), circled
    // ideographs; then the rest, which names seldom hold.
    const bool other = (c >= 0x2190 && c < 0x2300) || (c >= 0x2500 && c < 0x2600) || (c >= 0x3280 && c <= 0x32b0);
    return other ? Kind::OtherSign : Kind::RareSign;
}

// What a character is where two kinds meet.
enum class Side { None, Alphabet, EastAsian, HalfWidth, OtherScript };

Side SideOf(char32_t c) {
    if (IsIdeographOfAnyPlane(c) || KanaOrLongVowel(c) || IsHangul(c)) return Side::EastAsian;
    if (IsHalfWidthKana(c)) return Side::HalfWidth;
    const Script script = kelvane::ScriptOf(c);
    if (script == Script::Latin || script == Script::Greek || script == Script::Cyrillic) return Side::Alphabet;
    // The small and full-width forms of signs are of no script.
    if (script == Script::Other && !(c >= 0xfe10 && c <= 0xfe6f) && !(c >= 0xffe0 && c <= 0xffee))
        return Side::OtherScript;
    return Side::None;
}

// How many places of a text its characters meet as the bytes of one encoding read in another
// make them meet, where names do not write them so, each counted as an odd place:
//  - an ideograph, kana or Hangul, or a half-width kana, inside a word of the alphabets ("D開it",
//    "Pr閒ixe"), or before a word of small letters ("劃ole", "ﾜberdruck"): three; alone after a
//    word of three letters or more that ends in two small ones ("caf開", "Caf茅": a letter and the
//    byte after it, or the two bytes of one of UTF-8, read as one hanzi): two, where a maker's name
//    or a word before a word of hanzi is as the trade writes it ("Daikin風機"), and a symbol or a
//    unit before one hanzi ("Cu管", "5m长"); before one small letter alone, not a metre's ("王i_"):
//    one. Names write capitals, digits and the letters of units beside them ("FCU风管A", "风量m³",
//    "배관A");
//  - a letter of the alphabets past ASCII between two ideographs, kana or Hangul: two;
//  - a letter of a script that none of the languages here writes, beside a letter: one a side;
//  - a half-width kana beside an ideograph or a full-width kana ("栄ﾎﾖ椴"): one;
//  - in a word of the alphabets that holds a letter past ASCII, a capital after a small letter
//    ("ďIŔËúK", not "FanCoil"): one; before a small one too ("PrŽfixe"): two.
size_t MeetingsOf(std::u32string_view text) {
    const size_t n = text.size();
    std::vector<Side> side(n);
    for (size_t k = 0; k < n; ++k) side[k] = SideOf(text[k]);
    auto at = [&](size_t k) { return k < n ? side[k] : Side::None; };
    auto cased = [&](size_t k) { return k < n ? CaseOf(text[k]) : 0; };
    size_t odd = 0;
    for (size_t k = 0; k < n; ++k) {
        const Side s = side[k], before = at(k - 1), after = at(k + 1);
        if (s == Side::EastAsian || s == Side::HalfWidth) {
            const bool inWord =
                before == Side::Alphabet && after == Side::Alphabet && (cased(k - 1) == -1 || cased(k + 1) == -1);
            if (inWord || (cased(k + 1) == -1 && cased(k + 2) == -1 && cased(k + 3) == -1)) odd += 3;
            else if (after != Side::EastAsian && cased(k - 1) == -1 && cased(k - 2) == -1 && cased(k - 3) != 0)
                odd += 2;
            // One small letter after it, but for a metre's ("风量m³"): as a trail byte of two read
            // alone gives it ("王i_").
            else if (cased(k + 1) == -1 && at(k + 2) != Side::Alphabet && text[k + 1] != U'm') odd += 1;
            if (s == Side::HalfWidth) odd += before == Side::EastAsian || after == Side::EastAsian;
        } else if (s == Side::Alphabet && text[k] >= 0x80) {
            if (before == Side::EastAsian && after == Side::EastAsian) odd += 2;
        } else if (s == Side::OtherScript) {
            odd += (before != Side::None && before != Side::OtherScript) +
                   (after != Side::None && after != Side::OtherScript);
        }
    }
    // The words of the alphabets, and their capitals after small letters.
    for (size_t k = 0; k < n;) {
        if (side[k] != Side::Alphabet) {
            ++k;
            continue;
        }
        size_t end = k, flips = 0;
        bool pastAscii = false;
        for (; end < n && side[end] == Side::Alphabet; ++end) {
            pastAscii = pastAscii || text[end] >= 0x80;
            // A capital between small letters ("PrŽfixe") counts twice.
            if (end > k && CaseOf(text[end - 1]) == -1 && CaseOf(text[end]) == 1)
                flips += end + 1 < n && side[end + 1] == Side::Alphabet && CaseOf(text[end + 1]) == -1 ? 2 : 1;
        }
        odd += pastAscii ? flips : 0;
        k = end;
    }
    return odd;
}

// The prior under a declaration of GB2312 or GBK: GBK is what is most often written under those
// names, and GB18030 holds it; then UTF-8, which modern editors save; then the other encodings
// of Chinese, of Japanese and Korean, and the code pages of a byte a character.
struct Prior {
    std::string_view name;
    unsigned cost;
};
constexpr Prior kChinesePriors[] = {
    {"GB18030", 0}, {"UTF-8", 2},  {"Shift_JIS", 5},     {"EUC-JP", 6},
    {"Big5", 6},    {"EUC-KR", 8}, {"windows-1252", 10}, {"windows-1250", 11},
};
constexpr unsigned kOtherPrior = 24;

// What a declaration of an encoding of more bytes a character that reads a file whole adds to
// UTF-8's reading of it: a file is most likely in the encoding it declares, and in its language.
constexpr unsigned kUtf8Prior = 10, kOtherLanguage = 6;

// What a reading of a text costs at most a character past ASCII on the whole: an unlisted hanzi's
// and a little more.
constexpr unsigned kMostEach = 24;

// How much dearer than the first a reading may be and still be its peer.
constexpr unsigned kMargin = 12;

// What a text costs as a reading of that language.
unsigned CostOf(std::u32string_view text, Language language) {
    const size_t column = static_cast<size_t>(language == Language::Traditional ? Language::Chinese : language);
    unsigned cost = 0;
    for (size_t k = 0; k < text.size(); ++k) cost += kCost[static_cast<size_t>(KindAt(text, k, language))][column];
    const size_t odd = OddnessOfAlphabets(text) + MeetingsOf(text);
    return cost + kOddPlace * static_cast<unsigned>(odd);
}

// The language that a text of UTF-8 is of, where its characters tell one: Korean where it holds
// Hangul, Japanese where it holds kana, Chinese where it holds ideographs alone (Kanji where each
// stands in a word of them and is one of JIS X 0208's first level, as Japanese writes "水槽" as
// commonly as Chinese does: not "榊J1", a kanji beside a letter as a trail byte of Shift_JIS read
// alone gives it), European where it holds Greek or Cyrillic letters and none of those; Any for
// none, as for Latin letters, which every language's names write. Of a text that goes on one
// already told as `so`, the language of both.
Language LanguageOfText(std::u32string_view text, Language so = Language::Any) {
    Language language = so;
    if (language == Language::Korean) return language;
    for (size_t k = 0; k < text.size(); ++k) {
        const char32_t c = text[k];
        if (IsHangul(c)) return Language::Korean;
        if (IsKana(c) || IsHalfWidthKana(c)) language = Language::Japanese;
        else if (IsIdeographOfAnyPlane(c) && language != Language::Japanese && language != Language::Chinese) {
            const bool compound = (k > 0 && IsIdeographOfAnyPlane(text[k - 1])) ||
                                  (k + 1 < text.size() && IsIdeographOfAnyPlane(text[k + 1]));
            language = compound && JapaneseGrade(c) == Grade::First ? Language::Kanji : Language::Chinese;
        } else if (language == Language::Any &&
                   (kelvane::ScriptOf(c) == Script::Greek || kelvane::ScriptOf(c) == Script::Cyrillic))
            language = Language::European;
    }
    return language;
}

// Whether each character past ASCII of a text is an ideograph or a letter (of any script, as
// Unicode's categories have them): no sign, no emoji, no code point kept for private use.
bool IdeographsOrLetters(std::string_view utf8) {
    for (const char32_t c : CodePoints(utf8))
        if (c >= 0x80 && !IsIdeographOfAnyPlane(c) && !kelvane::IsWordCharacter(c)) return false;
    return true;
}

// What a declaration of GB2312 or GBK adds to the cost of a reading in the encoding of that name,
// where it leaves a byte of the file unread.
unsigned ChinesePrior(std::string_view name) {
    for (const Prior& p : kChinesePriors)
        if (p.name == name) return p.cost;
    return kOtherPrior;
}

}  // namespace

unsigned ReadingCost(std::string_view utf8, std::string_view name) {
    return CostOf(CodePoints(utf8), LanguageOf(name));
}

bool HasChinesePrior(std::string_view name) {
    return std::any_of(std::begin(kChinesePriors), std::end(kChinesePriors),
                       [&](const Prior& p) { return p.name == name; });
}

Weighed WeighUnderChinese(std::span<const Reading> readings, bool fourBytes) {
    Weighed w;
    w.order.resize(readings.size());
    std::iota(w.order.begin(), w.order.end(), size_t{0});
    std::vector<unsigned> cost(readings.size()), prior(readings.size());
    for (size_t k = 0; k < readings.size(); ++k) {
        prior[k] = ChinesePrior(readings[k].name);
        cost[k] = ReadingCost(readings[k].text, readings[k].name) + prior[k];
    }
    // Bytes that hold GB18030's four, which it reads, as the rest, as ideographs or letters ("𠀀",
    // "DF塞ø俱"), are what it alone writes, under a declaration of its family: its reading is the
    // text, however rare its characters or however they meet, and a code page's of their lead bytes
    // and digits ("•2‚6" of windows-1252) is none.
    const auto gb18030 =
        std::find_if(readings.begin(), readings.end(), [](const Reading& r) { return r.name == "GB18030"; });
    const bool itsOwn = fourBytes && gb18030 != readings.end() && IdeographsOrLetters(gb18030->text);
    if (itsOwn) cost[gb18030 - readings.begin()] = *std::min_element(cost.begin(), cost.end());  // as the cheapest
    std::stable_sort(w.order.begin(), w.order.end(),
                     [&](size_t a, size_t b) { return cost[a] != cost[b] ? cost[a] < cost[b] : prior[a] < prior[b]; });
    for (size_t k : w.order) {
        w.cost.push_back(cost[k]);
        w.own.push_back(cost[k] - prior[k]);
    }
    // Whether the reading at `k` of the order is one of a text that someone wrote. A code page
    // reads the bytes of an encoding of more bytes a character as letters and signs that cost no
    // more one by one than a name's ("ĺ†·ĺŤ´ĺˇ”" of windows-1250): a text of it is one that is
    // plausible too, as under any other declaration. Asked of the first and of GB18030 alone, as
    // nothing else turns on it, and plausibility is the dearest question of a long reading.
    auto isText = [&](size_t k) {
        const Reading& r = readings[w.order[k]];
        return w.own[k] <= kMostEach * CharactersPastAscii(r.text) && !HoldsPrivateUse(r.text) &&
               (LanguageOf(r.name) != Language::European || Plausible(r.text));
    };
    for (size_t k = 0; k < w.order.size(); ++k) {
        const bool gb18030 = readings[w.order[k]].name == "GB18030";
        if (k == 0 || gb18030) {
            const bool text = (gb18030 && itsOwn) || isText(k);
            if (k == 0) w.firstIsText = text;
            if (gb18030) w.gb18030IsText = text;
        }
    }
    w.peer.resize(w.order.size());
    for (size_t k = 0; k < w.order.size(); ++k) w.peer[k] = k == 0 || (!itsOwn && w.cost[k] < w.cost.front() + kMargin);
    // Where Big5 goes first, GB18030, which holds the encoding that the declaration names, stands
    // beside it wherever it reads the file as a text: the bytes are of Chinese in either.
    if (!w.order.empty() && readings[w.order.front()].name == "Big5" && w.gb18030IsText)
        for (size_t k = 1; k < w.order.size(); ++k) {
            if (readings[w.order[k]].name == "GB18030") w.peer[k] = true;
        }
    return w;
}

std::string_view WeighedAs(const std::string& name) {
    struct Probe {
        std::string_view bytes, reads, as;
    };
    static constexpr Probe kProbes[] = {
        {"\xb0\xa1", "\u554a", "GB18030"},   {"\xb0\xa1", "\uac00", "EUC-KR"}, {"\xb0\xa1", "\u4e9c", "EUC-JP"},
        {"\x88\x9f", "\u4e9c", "Shift_JIS"}, {"\xa4\x40", "\u4e00", "Big5"},   {"\x88\x61", "\uac00", "EUC-KR"},
    };
    for (const Probe& p : kProbes)
        if (ReadIn(p.bytes, name) == p.reads) return p.as;
    return {};
}

namespace {

// What a declaration of an encoding of more bytes a character whose language weighs it as
// `weighedAs` adds to UTF-8's reading of a file of UTF-8's text of `language`.
unsigned Utf8Prior(Language language, std::string_view weighedAs) {
    auto chinese = [](Language l) { return l == Language::Traditional ? Language::Chinese : l; };
    const Language declared = chinese(LanguageOf(weighedAs));
    // Ideographs alone, each a kanji that Japanese commonly writes, are of Japanese as of Chinese.
    if (language == Language::Kanji) language = declared == Language::Japanese ? declared : Language::Chinese;
    const bool other = language != Language::Any && chinese(language) != declared;
    return kUtf8Prior + (other ? kOtherLanguage : 0);
}

// Whether a byte stands between the words of a file: a space or a control, which no encoding of
// more bytes a character writes inside one of its characters, and which each reads as itself.
bool Between(char c) { return static_cast<unsigned char>(c) <= 0x20; }

size_t WordEnd(std::string_view text, size_t at) {
    while (at < text.size() && !Between(text[at])) ++at;
    return at;
}

// What a word that the two readings read otherwise gives UTF-8 over the declared reading, as
// Utf8WordTells (XmlUtf8Word.h) tells it: `gain`, what the declared reading of a word that tells
// nothing for UTF-8 costs more than UTF-8's, which is weighed alone; and `credit`, what the word
// takes off UTF-8's gain: all of that gain, where it tells nothing, however it weighs; else, for
// each letter of ASCII that UTF-8 reads beside a rare character of East Asia where the declaration
// reads a byte of one of its own, what a sign of ASCII that a trail byte read alone gives costs
// ("Y" of "梿Y", which Big5 reads "璇璣").
struct WordGain {
    bool nothing;
    int64_t gain, credit;
};
WordGain GainOf(std::u32string_view u, std::u32string_view r, const Utf8Word& told, Language declared) {
    if (told.tells != WordTells::Nothing)
        return {false, 0, int64_t{kCost[static_cast<size_t>(Kind::AsciiSign)][0]} * static_cast<int64_t>(told.trails)};
    const int64_t gain = int64_t{CostOf(r, declared)} - int64_t{CostOf(u, Language::Any)};
    return {true, gain, std::max<int64_t>(0, gain)};
}

// How many bytes of words the weighing takes at first, before it looks whether UTF-8 outweighs,
// and at most: each batch twice the one before, so that a file told by its first words costs
// little more than its check as UTF-8, and one weighed to its end no more than twice its words.
constexpr size_t kFirstBatch = 256, kLastBatch = 65536;

// The words of the two readings of a file side by side, each that the two read otherwise to
// `each` (its bytes, and as UTF-8 and as the declaration of `weighedAs` read it, in code points
// read once; what it gives UTF-8, GainOf),
// until `each` returns false: false where they do not stand word for word, as a declared encoding
// that reads the bytes between words otherwise gives.
template <typename Each>
bool WordByWord(std::string_view utf8, std::string_view read, std::string_view weighedAs, Each&& each) {
    const Language declared = LanguageOf(weighedAs);
    std::u32string u, r;
    for (size_t i = 0, j = 0;;) {
        const size_t endOfWord = WordEnd(utf8, i), endOfRead = WordEnd(read, j);
        const std::string_view word = utf8.substr(i, endOfWord - i), readWord = read.substr(j, endOfRead - j);
        const bool ends = endOfWord == utf8.size(), readEnds = endOfRead == read.size();
        if (ends != readEnds || (!ends && utf8[endOfWord] != read[endOfRead])) return false;
        if (word != readWord || !kelvane::IsAscii(word)) {
            u.clear(), r.clear();
            AppendCodePoints(u, word);
            AppendCodePoints(r, readWord);
            const Utf8Word told = Utf8WordTells(word, u, r, weighedAs);
            if (!each(word, std::u32string_view(u), std::u32string_view(r), GainOf(u, r, told, declared))) return true;
        }
        if (ends) return true;
        i = endOfWord + 1;
        j = endOfRead + 1;
    }
}

}  // namespace

bool Utf8OutweighsWhole(std::string_view utf8, std::string_view read, std::string_view weighedAs) {
    const std::u32string text = CodePoints(utf8);
    int64_t dearer = int64_t{ReadingCost(read, weighedAs)} - int64_t{CostOf(text, Language::Any)};
    // What the words take off UTF-8's gain, where they can be told.
    int64_t credit = 0;
    const bool standing = WordByWord(
        utf8, read, weighedAs, [&](std::string_view, std::u32string_view, std::u32string_view, const WordGain& word) {
            credit += word.credit;
            return true;
        });
    if (standing) dearer -= credit;
    return dearer > int64_t{Utf8Prior(LanguageOfText(text), weighedAs)};
}

bool Utf8Outweighs(std::string_view utf8, std::string_view read, std::string_view weighedAs) {
    // No rule looks past a space or a control: a reading costs what its words cost, each apart,
    // and a word of ASCII that both read alike costs the same in both. So only the words that the
    // two read otherwise are weighed, a batch of them at a time (each joined to the next by a
    // space), and UTF-8 is taken to outweigh as soon as it does over the words weighed so far: a
    // large file is told as soon as a small one. One that it does not outweigh is weighed to its
    // end, where the verdict is that of the whole. A word that tells nothing for UTF-8 is weighed
    // on its own, and only where the declared reading costs less. Each word is read once, into
    // the batch it is weighed in.
    const Language declared = LanguageOf(weighedAs);
    Language language = Language::Any;
    int64_t dearer = 0;  // what the declared reading of the words weighed costs more than UTF-8's
    std::u32string words, readWords;
    size_t bytes = 0, batch = kFirstBatch;  // of the words of the batch, as the file writes them
    auto outweighs = [&] {
        batch = std::min(2 * batch, kLastBatch);
        language = LanguageOfText(words, language);
        dearer += int64_t{CostOf(readWords, declared)} - int64_t{CostOf(words, Language::Any)};
        words.clear(), readWords.clear();
        bytes = 0;
        return dearer > int64_t{Utf8Prior(language, weighedAs)};
    };
    auto add = [](std::u32string& to, std::u32string_view word) {
        if (!to.empty()) to += U' ';
        to += word;
    };
    bool told = false;
    const bool standing =
        WordByWord(utf8, read, weighedAs,
                   [&](std::string_view word, std::u32string_view u, std::u32string_view r, const WordGain& gain) {
                       dearer -= gain.credit;
                       if (gain.nothing) {
                           language = LanguageOfText(u, language);
                           dearer += gain.gain;
                           return true;
                       }
                       bytes += (bytes ? 1 : 0) + word.size();
                       add(words, u);
                       add(readWords, r);
                       return !(bytes >= batch && (told = outweighs()));
                   });
    // The two readings stand word for word wherever the declared encoding reads the bytes between
    // words as themselves, as each that weighing is asked of does; else they are weighed whole.
    if (!standing) return Utf8OutweighsWhole(utf8, read, weighedAs);
    return told || outweighs();
}

}  // namespace frontends::xmltext
