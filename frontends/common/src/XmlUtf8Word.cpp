#include "XmlUtf8Word.h"

#include <algorithm>
#include <string_view>

#include "XmlCommonHanzi.h"
#include "XmlOddness.h"

namespace frontends::xmltext {

using kelvane::Script;

Language LanguageOf(std::string_view name) {
    if (name == "UTF-8") return Language::Any;
    if (name == "GB18030") return Language::Chinese;
    if (name == "Big5") return Language::Traditional;
    if (name == "Shift_JIS" || name == "EUC-JP") return Language::Japanese;
    if (name == "EUC-KR") return Language::Korean;
    return Language::European;
}

namespace {

// Whether a character past ASCII that a declaration of that language reads is one its texts
// commonly write: a hanzi or kanji of the first grade, a kana, a half-width kana or one of their
// signs, a Hangul syllable of KS X 1001.
bool CommonlyWritten(char32_t c, Language language) {
    switch (language) {
    case Language::Chinese:
        return IsIdeographOfAnyPlane(c) && ChineseGrade(c) == Grade::First;
    case Language::Traditional:
        return IsIdeographOfAnyPlane(c) && TraditionalGrade(c) == Grade::First;
    case Language::Japanese:
        return (IsIdeographOfAnyPlane(c) && JapaneseGrade(c) == Grade::First) || KanaOrLongVowel(c) ||
               (c >= 0xff61 && c <= 0xff9f);
    case Language::Korean:
        return IsHangulSyllable(c) && CommonHangul(c);
    default:
        return false;
    }
}

// Whether a character is a Latin letter that words are written in today: of ASCII, Latin-1 or
// Latin Extended-A, but the kra and the long s, which no orthography of today writes, and the
// forms kept for compatibility, which are written as two letters ("ĳ", "ŀ", "ŉ"): "Fanĸ" of GBK's
// "Fan母" is no word.
[[gnu::always_inline]] inline bool LatinLetter(char32_t c) {
    if (c < 0x80) return AsciiLetter(c);
    if (c < 0xc0 || c >= 0x180) return false;
    return c < 0x132 ? c != 0xd7 && c != 0xf7
                     : c > 0x133 && c != 0x138 && c != 0x13f && c != 0x140 && c != 0x149 && c != 0x17f;
}

// Whether a sign of a unit of Latin-1 stands at `k` as names write it: a degree or a fraction
// after a number ("50°", "1½"), a degree of Celsius or Fahrenheit ("Temp°C", "20 °C", "(°F)"), a
// degree that ends a name after a word ("Zuluft°", not "A°1"), an inch's fraction before its sign
// ("Ventil½\"", "¾\""), a plus-minus before a number, a times between two numbers or before a
// size ("3×DN30"), a micro before a letter ("µm"), a middle dot between letters or numbers
// ("kW·h"), a small digit after a metre or the letters of a unit ("Luftm³", "mm²", not "Fan³").
// Other signs of units are of no encoding's bytes of two read as one.
bool UnitSignAsWritten(std::u32string_view text, size_t k) {
    auto at = [&](size_t i) { return i < text.size() ? text[i] : char32_t{0}; };
    auto digit = [&](size_t i) { return at(i) >= '0' && at(i) <= '9'; };
    auto letter = [&](size_t i) { return kelvane::ScriptOf(at(i)) != Script::None; };
    // An inch's sign, as a file writes it in an element's text or an attribute's value, where the
    // quote that ends the value is none.
    auto inch = [&](size_t i) {
        const std::u32string_view rest = text.substr(std::min(i, text.size()));
        return rest.starts_with(U"\"<") || rest.starts_with(U"&quot;") || rest.starts_with(U"&#34;") ||
               rest.starts_with(U"&#x22;");
    };
    // Where the name ends: with its word, or where the markup of its value begins.
    auto ends = [&](size_t i) {
        return i >= text.size() || text[i] == '"' || text[i] == '\'' || text[i] == '<' || text[i] == '&';
    };
    switch (text[k]) {
    case 0xb0: {
        const bool scale = (at(k + 1) == 'C' || at(k + 1) == 'F') && !letter(k + 2);
        return digit(k - 1) || scale || (letter(k - 1) && ends(k + 1));
    }
    case 0xbc:
    case 0xbd:
    case 0xbe:
        return digit(k - 1) || (inch(k + 1) && (k == 0 || letter(k - 1)));
    case 0xb1:
        return digit(k + 1);
    case 0xd7:
        return digit(k - 1) && (digit(k + 1) || (letter(k + 1) && (letter(k + 2) || digit(k + 2))));
    case 0xb5:
        return letter(k + 1);
    case 0xb7:
        return (letter(k - 1) || digit(k - 1)) && (letter(k + 1) || digit(k + 1));
    case 0xb2:
    case 0xb3:
        return !letter(k + 1) && (at(k - 1) == 'm' || (letter(k - 1) && !(letter(k - 2) && letter(k - 3))));
    default:
        return text[k] >= 0x800;
    }
}

// Whether a character is of East Asia: an ideograph, a kana, Hangul, a half-width kana or one of
// their signs.
bool EastAsian(char32_t c) {
    return IsIdeographOfAnyPlane(c) || KanaOrLongVowel(c) || IsHangul(c) || (c >= 0xff61 && c <= 0xff9f);
}

// What UTF-8's reading of the character at `k` of a word, past ASCII, but for a Latin letter
// (LatinRunLikely), tells beside what a declaration reads there.
enum class Tells {
    // A text as likely as the declaration's in characters its language commonly writes: a
    // character of East Asia; a Greek or Cyrillic letter beside a letter, a number or a character
    // of East Asia ("Насос", "Φ50", "ΔP", "α型"), but after a Latin letter ("Fanα") or among signs
    // and letters of no language here alone ("Ж{" of "ﾐ本"); a sign of a unit as names write it
    // ("50°", "mm²"); a sign of money of Latin-1 beside a number ("£100" of the Shift_JIS of
    // "ﾂ｣100", "100¥").
    Likely,
    // No text as likely as a declaration's in characters its language commonly writes: a letter
    // of Latin Extended-B, of the phonetic alphabet or of another script, a sign, a Latin letter
    // alone ("Fanǰ", "Fan¡", "Fan©" of "Fan前", "Fan징", "Fan漏", "è1" of Shift_JIS's "ﾃｨ1").
    LessLikely,
    // A control or a sign that no text writes, nor the bytes of another encoding but as they make
    // it (Rare, XmlOddness.h): "␑" of "␑R", which the Shift_JIS of "竦然" is in UTF-8. A sign that
    // texts write, however seldom names do ("€100", "CO₂", "⌀50", "★"), is no such sign.
    Nothing,
};

Tells TellsOf(std::u32string_view text, size_t k) {
    const char32_t c = text[k], before = k > 0 ? text[k - 1] : 0, after = k + 1 < text.size() ? text[k + 1] : 0;
    if (EastAsian(c)) return Tells::Likely;
    const Script script = kelvane::ScriptOf(c);
    if (script == Script::Greek || script == Script::Cyrillic) {
        // ASCII and the Greek and Cyrillic letters first, as most stand among their own (by the
        // ranges of ScriptOf).
        auto stands = [](char32_t d) {
            if (d < 0x80) return AsciiLetter(d) || (d >= '0' && d <= '9');
            if (d >= 0x370 && d < 0x530) return d != 0x37e && d != 0x387;
            return LatinLetter(d) || IsIdeographOfAnyPlane(d) || KanaOrLongVowel(d) || IsHangul(d);
        };
        return !LatinLetter(before) && (stands(before) || stands(after)) ? Tells::Likely : Tells::LessLikely;
    }
    if (c == 0xa2 || c == 0xa3 || c == 0xa5)
        return (before >= '0' && before <= '9') || (after >= '0' && after <= '9') ? Tells::Likely : Tells::LessLikely;
    if ((UnitSign(c) || c == 0xbc || c == 0xbe) && UnitSignAsWritten(text, k)) return Tells::Likely;
    return Rare(c) || (c >= 0x2400 && c < 0x2440) ? Tells::Nothing : Tells::LessLikely;
}

// Whether the letter or the run of letters from `from` begins a word: no letter stands before it.
bool BeginsAWord(std::u32string_view text, size_t from) {
    return from == 0 || kelvane::ScriptOf(text[from - 1]) == Script::None;
}

// Whether UTF-8's reading of a run of Latin letters past ASCII, from `from` to `to`, is a text as
// likely as a declaration's of characters its language commonly writes: where it goes on a word
// of ASCII ("café" of GBK's "caf茅", "Größe"), or one such letter begins one ("École", "über",
// not "ʪŊi_" of Shift_JIS's "ﾊｪﾅ格_"). Not one beside no letter ("è1" of Shift_JIS's "ﾃｨ1"),
// nor letters past ASCII alone at the head of a word ("ůėp" of "ﾅｯﾄ用").
bool LatinRunLikely(std::u32string_view text, size_t from, size_t to) {
    if (from > 0 && AsciiLetter(text[from - 1])) return true;
    return BeginsAWord(text, from) && to == from + 1 && to < text.size() && text[to] < 0x80 && CaseOf(text[to]) == -1;
}

}  // namespace

WordTells Utf8WordTells(std::u32string_view utf8, std::u32string_view read, std::string_view weighedAs) {
    // What UTF-8 reads as a text as likely keeps its weight beside what it does not: the word
    // tells nothing only where nothing of it does. What it reads past ASCII as no text at all
    // tells nothing; as a text less likely, nothing beside a reading of characters the
    // declaration's language commonly writes. A run of Latin letters is looked at once, at its
    // first.
    size_t runEnd = 0;
    bool runLikely = false, nothing = false, less = false;
    for (size_t k = 0; k < utf8.size(); ++k) {
        if (utf8[k] < 0x80) continue;
        if (LatinLetter(utf8[k]) && k >= runEnd) {
            for (runEnd = k; runEnd < utf8.size() && utf8[runEnd] >= 0x80 && LatinLetter(utf8[runEnd]);) ++runEnd;
            runLikely = LatinRunLikely(utf8, k, runEnd);
        }
        const Tells tells = k < runEnd ? (runLikely ? Tells::Likely : Tells::LessLikely) : TellsOf(utf8, k);
        if (tells == Tells::Likely) return WordTells::Likely;
        nothing = nothing || tells == Tells::Nothing;
        less = less || tells == Tells::LessLikely;
    }
    auto each = [&](auto&& of) {
        return std::all_of(read.begin(), read.end(), [&](char32_t c) { return c < 0x80 || of(c); });
    };
    const bool untold =
        nothing ||
        (less && each([language = LanguageOf(weighedAs)](char32_t c) { return CommonlyWritten(c, language); }));
    return untold ? WordTells::Nothing : WordTells::Weighed;
}

}  // namespace frontends::xmltext
