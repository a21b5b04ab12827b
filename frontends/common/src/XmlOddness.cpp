// How unlikely a reading is as a text that someone wrote: the rules that count what a text seldom
// holds, each by the characters beside the one it looks at.
#include "XmlOddness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

using kelvane::Script;

// Whether a character is one of the signs that windows-1252 reads its bytes 0x80 to 0x9F as and
// that Rare does not count, which a word does not hold between its letters: the euro sign, the
// ellipsis, the bullet, the trade mark sign, the per mille sign (of a slope, "Gefälle 2 ‰") and the
// quotation marks but for the apostrophe.
[[gnu::always_inline]] inline bool WordSign(char32_t c) {
    return c == 0x20ac || c == 0x2026 || c == 0x2022 || c == 0x2122 || c == 0x2030 || c == 0x2018 || c == 0x201c ||
           c == 0x201d;
}

// A character of a reading, with its script, and the Latin letters past ASCII in a row that end
// with it (`run`, counted up to 255), one of which is past Latin-1 (`extended`).
struct Character {
    char32_t c;
    Script script;
    uint8_t run;
    bool extended;
};

// The runs of Latin letters past ASCII that a text's characters end, one after another.
struct Runs {
    uint8_t run = 0;
    bool extended = false;

    [[gnu::always_inline]] Character Of(char32_t c) {
        const Script script = kelvane::ScriptOf(c);
        const bool latin = c >= 0x80 && script == Script::Latin;
        run = latin ? static_cast<uint8_t>(std::min(run + 1, 255)) : 0;
        extended = latin && (extended || c > 0xff);
        return {c, script, run, extended};
    }
};

// The characters of a text: of code points decoded already, or of UTF-8, decoded as they are
// read, a byte that begins none as itself.
std::vector<Character> CharactersOf(std::u32string_view text) {
    std::vector<Character> characters;
    characters.reserve(text.size());
    Runs runs;
    for (const char32_t c : text) characters.push_back(runs.Of(c));
    return characters;
}
std::vector<Character> CharactersOf(std::string_view utf8) {
    std::vector<Character> characters;
    characters.reserve(utf8.size());
    Runs runs;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        characters.push_back(runs.Of(kelvane::Utf8CodePoint(utf8.substr(i), n)));
        i += n;
    }
    return characters;
}

// A reading's characters as the rules look at them, each at its place `k` and beside it; a place
// past either end holds no character. Where `kAlphabetsOnly`, only the letters of the alphabets
// are letters, as names write their words beside hanzi, kana and Hangul, which a weighing of its
// own looks at (OddnessOfAlphabets): a choice of the type, not asked at each character.
template <bool kAlphabetsOnly>
struct Text {
    const std::vector<Character>& at;

    char32_t C(size_t k) const { return k < at.size() ? at[k].c : 0; }
    Script ScriptAt(size_t k) const { return k < at.size() ? at[k].script : Script::None; }
    bool Letter(size_t k) const {
        if constexpr (kAlphabetsOnly) return Alphabet(k);
        else return ScriptAt(k) != Script::None;
    }
    int Cased(size_t k) const { return CaseOf(C(k)); }
    // A sign of Latin-1.
    bool Latin1Sign(size_t k) const {
        const char32_t c = C(k);
        return (c >= 0xa1 && c <= 0xbf) || c == 0xd7 || c == 0xf7;
    }
    // An underscore or a sign of Latin-1, which join the words of a name.
    bool Joins(size_t k) const { return C(k) == '_' || Latin1Sign(k); }
    // A letter of the alphabets that write words apart.
    bool Alphabet(size_t k) const {
        const Script s = ScriptAt(k);
        return s == Script::Latin || s == Script::Greek || s == Script::Cyrillic;
    }
    bool HalfWidthKana(size_t k) const { return C(k) >= 0xff61 && C(k) < 0xffa0; }
    // A letter past ASCII.
    bool PastAsciiLetter(size_t k) const { return C(k) >= 0x80 && Letter(k); }
};

template <class T>
[[gnu::always_inline]] inline size_t RareSign(const T& t, size_t k) {
    return Rare(t.C(k));
}

// Words hold one or two Latin letters past ASCII in a row ("Größe", "ação"), where the bytes of
// CJK read in windows-1252 give runs of them ("ÀßÈ"); Polish and Czech write four where one of
// them is past Latin-1 ("Żółć", "Příští").
template <class T>
[[gnu::always_inline]] inline size_t LongAccentedRun(const T& t, size_t k) {
    return t.at[k].run > (t.at[k].extended ? 4 : 2);
}

// The lead bytes of EUC-JP read in windows-1252: "¥Ý¥ó".
template <class T>
[[gnu::always_inline]] inline size_t SignBetweenLetters(const T& t, size_t k) {
    return t.Latin1Sign(k) && t.Letter(k - 1) && t.Letter(k + 1);
}

// A digit written small follows what it counts ("m²"): before a letter, or after a word of three
// letters or more, where a unit's has one or two ("cm³"), it is a letter read in another encoding
// (Polish "łazienki" and "Michał" in windows-1252: "³azienki", "Micha³").
template <class T>
[[gnu::always_inline]] inline size_t SmallDigit(const T& t, size_t k) {
    const char32_t c = t.C(k);
    return (c == 0xb2 || c == 0xb3 || c == 0xb9) &&
           (t.Letter(k + 1) || (t.Letter(k - 1) && t.Letter(k - 2) && t.Letter(k - 3)));
}

// The degree sign follows a number, before the capital of a scale or a point of the compass
// ("20 °C", "45°N"), not a small letter: Polish "śnieg" in KOI8-R, "°nieg".
template <class T>
[[gnu::always_inline]] inline size_t DegreeBeforeSmall(const T& t, size_t k) {
    return t.C(k) == 0xb0 && t.Cased(k + 1) == -1;
}

// An operator of mathematics stands between terms, not beside a letter: Polish "łazienki" in Mac
// Roman, "≥azienki".
template <class T>
[[gnu::always_inline]] inline size_t OperatorBesideLetter(const T& t, size_t k) {
    return t.C(k) >= 0x2200 && t.C(k) <= 0x22ff && (t.Letter(k - 1) || t.Letter(k + 1));
}

// A sign that a text holds, before a small letter of a word: "Flow•in".
template <class T>
[[gnu::always_inline]] inline size_t SignInWord(const T& t, size_t k) {
    return WordSign(t.C(k)) && t.Cased(k - 1) != 0 && t.Cased(k + 1) == -1;
}

// A capital past ASCII after a small letter, where no small letter follows ("cafŽ"), or where it
// is Ÿ, the capital of a letter that begins no word, whatever follows ("kaltwasserkŸhler", where a
// capital that begins a word may follow one: "WärmeÜbertrager"); or second in a word, after one
// letter, before its small letters ("KŸhler", "dŽbit"): the bytes of one encoding of Latin letters
// read in another.
template <class T>
[[gnu::always_inline]] inline size_t CapitalInWord(const T& t, size_t k) {
    const char32_t c = t.C(k);
    if (c < 0x80 || CaseOf(c) != 1) return 0;
    const bool afterSmall = t.Cased(k - 1) == -1 && (t.Cased(k + 1) != -1 || c == 0x178);
    const bool second = t.Cased(k - 1) != 0 && t.Cased(k + 1) == -1 && !t.Letter(k - 2);
    return afterSmall || second;
}

// Lines and blocks stand in drawings, not among the letters of a word, as the bytes of letters
// read in an encoding of DOS give them ("îl╣sk", Polish of windows-1250 in CP437): each letter
// beside one counts.
template <class T>
[[gnu::always_inline]] inline size_t BoxBesideLetter(const T& t, size_t k) {
    if (t.C(k) < 0x2500 || t.C(k) > 0x259f) return 0;
    return size_t{t.Letter(k - 1)} + size_t{t.Letter(k + 1)};
}

// A word is of one alphabet: a letter of ASCII beside a Greek or Cyrillic one counts ("Њroda",
// "ålπsk"), not beside one of the scripts that write words without spaces between ("Pumpポンプ").
template <class T>
[[gnu::always_inline]] inline size_t AsciiBesideGreekOrCyrillic(const T& t, size_t k) {
    if (t.C(k) >= 0x80 || !t.Letter(k)) return 0;
    size_t odd = 0;
    for (const size_t near : {k - 1, k + 1})
        odd += t.ScriptAt(near) == Script::Greek || t.ScriptAt(near) == Script::Cyrillic;
    return odd;
}

// A letter past ASCII beside one of another script: a Latin one between CJK ones, or a CJK one
// inside a Latin word, as bytes of another encoding read.
template <class T>
[[gnu::always_inline]] inline size_t ScriptsMeet(const T& t, size_t k) {
    if (!t.PastAsciiLetter(k)) return 0;
    size_t odd = 0;
    for (const size_t near : {k - 1, k + 1}) odd += t.Letter(near) && t.ScriptAt(near) != t.ScriptAt(k);
    return odd;
}

// Letters of two alphabets across the underscores and signs of Latin-1 that join the words of a
// name, where a sign is among them: "©СЁФ_°nieg_", Polish "żółć_śnieg_" of windows-1250 read in
// KOI8-R. An underscore alone joins the words of two alphabets as a name holds them
// ("Pivra_Насос").
template <class T>
[[gnu::always_inline]] inline size_t AlphabetsJoined(const T& t, size_t k) {
    if (!t.PastAsciiLetter(k) || !t.Alphabet(k)) return 0;
    size_t odd = 0;
    for (const size_t step : {static_cast<size_t>(-1), size_t{1}}) {
        size_t near = k + step;
        if (t.Letter(near) || !t.Joins(near)) continue;
        bool sign = false;
        for (; t.Joins(near); near += step) sign = sign || t.Latin1Sign(near);
        odd += sign && t.Alphabet(near) && t.ScriptAt(near) != t.ScriptAt(k);
    }
    return odd;
}

// Half-width kana stand in words of their own, not alone beside a digit or a sign.
template <class T>
[[gnu::always_inline]] inline size_t LoneHalfWidthKana(const T& t, size_t k) {
    return t.HalfWidthKana(k) && !t.HalfWidthKana(k - 1) && !t.HalfWidthKana(k + 1);
}

// The rules, each with what it counts, in a text whose letters are those of `T`.
template <class T>
struct OddRule {
    std::string_view name;
    size_t (*count)(const T&, size_t);
};
template <class T>
constexpr OddRule<T> kOddRules[] = {
    {"a sign or control that texts seldom hold", RareSign<T>},
    {"a Latin letter past ASCII after two in a row, or four where one is past Latin-1", LongAccentedRun<T>},
    {"a sign of Latin-1 between two letters", SignBetweenLetters<T>},
    {"a digit written small before a letter, or after a word longer than a unit's", SmallDigit<T>},
    {"a degree sign before a small letter", DegreeBeforeSmall<T>},
    {"an operator of mathematics beside a letter", OperatorBesideLetter<T>},
    {"a sign that a text holds, before a small letter of a word", SignInWord<T>},
    {"a capital past ASCII inside a word of small letters", CapitalInWord<T>},
    {"a line or block of box drawing beside a letter", BoxBesideLetter<T>},
    {"a letter of ASCII beside a Greek or Cyrillic one", AsciiBesideGreekOrCyrillic<T>},
    {"a letter past ASCII beside one of another script", ScriptsMeet<T>},
    {"letters of two alphabets across the signs that join a name", AlphabetsJoined<T>},
    {"a half-width kana alone", LoneHalfWidthKana<T>},
};
using AnyLetters = Text<false>;
constexpr size_t kRules = std::size(kOddRules<AnyLetters>);

// What every rule counts over a text's characters, each called as itself.
template <class T, size_t... I>
size_t Counted(const std::vector<Character>& characters, std::index_sequence<I...>) {
    const T t{characters};
    size_t odd = 0;
    for (size_t k = 0; k < characters.size(); ++k) odd += (kOddRules<T>[I].count(t, k) + ...);
    return odd;
}
template <class T>
size_t Counted(const std::vector<Character>& characters) {
    return Counted<T>(characters, std::make_index_sequence<kRules>());
}

constexpr auto kNames = [] {
    std::array<std::string_view, kRules> names{};
    for (size_t k = 0; k < names.size(); ++k) names[k] = kOddRules<AnyLetters>[k].name;
    return names;
}();

}  // namespace

std::u32string CodePoints(std::string_view utf8) {
    std::u32string text;
    text.reserve(utf8.size());
    AppendCodePoints(text, utf8);
    return text;
}

void AppendCodePoints(std::u32string& to, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        to.push_back(kelvane::Utf8CodePoint(utf8.substr(i), n));
        i += n;
    }
}

size_t Oddness(std::string_view utf8) { return Counted<AnyLetters>(CharactersOf(utf8)); }

size_t OddnessOfAlphabets(std::u32string_view text) { return Counted<Text<true>>(CharactersOf(text)); }

// Whether a reading is one that someone may have written: its runs of characters past ASCII, each
// apart, odd in no more than one of four of those characters. A long text may hold a rare sign,
// and a word of Latin letters run into one of kana ("Pumpポンプ"), where a text in another
// encoding read in this one is odd throughout: "îÁÓÏÓ", as Russian of KOI8-R reads in
// windows-1252, "PrÃ©é" of a file of UTF-8 with a byte of windows-1252 among its characters.
bool Plausible(std::string_view utf8) {
    std::string runs;
    size_t past = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            if (!runs.empty() && runs.back() != ' ') runs += ' ';
            ++i;
            continue;
        }
        // A run at once, not a byte at a time.
        const size_t from = i;
        for (; i < utf8.size() && static_cast<unsigned char>(utf8[i]) >= 0x80; ++i)
            past += static_cast<unsigned char>(utf8[i]) >= 0xc0 ? 1 : 0;  // the lead bytes of UTF-8
        runs.append(utf8.substr(from, i - from));
    }
    return 4 * Oddness(runs) <= past;
}

std::span<const std::string_view> OddRuleNames() { return kNames; }

size_t OddnessBy(std::string_view rule, std::string_view utf8) {
    const auto found = std::find_if(std::begin(kOddRules<AnyLetters>), std::end(kOddRules<AnyLetters>),
                                    [&](const OddRule<AnyLetters>& r) { return r.name == rule; });
    if (found == std::end(kOddRules<AnyLetters>)) return 0;
    const std::vector<Character> characters = CharactersOf(utf8);
    const AnyLetters t{characters};
    size_t odd = 0;
    for (size_t k = 0; k < characters.size(); ++k) odd += found->count(t, k);
    return odd;
}

}  // namespace frontends::xmltext
