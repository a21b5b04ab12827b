// What UTF-8's reading of a word tells against the reading of the encoding that a file declares,
// where the two read its bytes whole and are weighed word by word (XmlWeighing.h): nothing, where
// nothing of it is a likelier text than the declared reading ("Fanǰ" of GBK's "Fan前"). Beside it,
// what both the rule and the weighing ask of a character.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

#include "kelvane/Characters.h"

namespace frontends::xmltext {

// The language that a reading in an encoding is of: what weighs its characters. Kanji is of a text
// of UTF-8 alone (LanguageOfText), of Chinese and of Japanese both.
enum class Language { Any, Chinese, Japanese, Korean, European, Traditional, Kanji };

// The language of a reading in the encoding of that name, as WeighedAs names it ("GB18030", "Big5",
// "Shift_JIS", "EUC-JP", "EUC-KR") or as a reading names its own ("UTF-8"); European for any other.
Language LanguageOf(std::string_view name);

inline bool AsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool LetterOrDigit(char32_t c) {
    return (c >= '0' && c <= '9') || kelvane::ScriptOf(c) != kelvane::Script::None;
}

// Whether names write the sign beside a number or a hanzi: a degree, a power, a sign of
// arithmetic, the middle dot, per mille, degrees Celsius, the numero, the circled numbers and the
// Roman numerals, CJK punctuation, the parenthesized ideographs ("㈱"), the squared units ("㎡")
// and the full-width forms of ASCII ("（1）").
[[gnu::always_inline]] inline bool UnitSign(char32_t c) {
    constexpr char32_t kUnits[] = {0xb0, 0xb1, 0xb2, 0xb3, 0xb5, 0xb7, 0xd7, 0xbd, 0x2030, 0x2103, 0x2116};
    return std::find(std::begin(kUnits), std::end(kUnits), c) != std::end(kUnits) || (c >= 0x2460 && c <= 0x2473) ||
           (c >= 0x2160 && c <= 0x216b) || (c >= 0x3000 && c <= 0x303f) || c == 0x30fb ||
           (c >= 0x3220 && c <= 0x3243) || (c >= 0x3380 && c <= 0x33df) || (c >= 0xff01 && c <= 0xff5e);
}

// What UTF-8's reading of a word of a file (`utf8`, of its bytes `bytes`) that the declaration of
// an encoding whose language weighs it as `weighedAs` (WeighedAs, XmlWeighing.h) reads otherwise
// (`read`) tells for UTF-8 against the declared reading, each character taken for a likely text
// only as words and names write it:
//  - Likely: something of it is a text as likely as the declared reading, and keeps its weight
//    beside what is not ("风机─1", "Wälderm³/h", "W/m²K", "Zuluft°_"): the word is weighed;
//  - Nothing: nothing of it is a likelier text than what the declaration reads there: a control or
//    a sign that no text writes ("␑R" of the Shift_JIS of "竦然"), a letter that no word of today
//    writes, as UTF-8 reads the bytes of a character of East Asia inside a name or at its end
//    ("Fanǰ", "FanĿA", "Daikinƀ" of GBK's "Fan前", "Fan目A", "Daikin苺"), a text less likely than
//    one of characters the declaration's language commonly writes ("Fan¡" of EUC-KR's "Fan징",
//    "room³" of GBK's "room鲁", "è1" of Shift_JIS's "ﾃｨ1"): the word gains UTF-8 nothing, however
//    it weighs;
//  - Weighed: neither, as of a sign that texts write where the declaration reads no common
//    character ("€100"), or half-width kana alone or beside a sign ("ä" of "ﾃ､").
// Beside it, `trails`: how many letters of ASCII of UTF-8's reading beside an ideograph or a Hangul
// syllable that the languages seldom write the declaration reads as bytes of characters of its
// own, that stand where no unit nor word goes on after them ("Y" of "梿Y", which Big5 reads
// "璇璣"; not the "D" of "碻DN100"): what a trail byte read alone gives, no likelier a text beside
// that character than the declared reading, as the weighing charges it.
enum class WordTells { Likely, Nothing, Weighed };
struct Utf8Word {
    WordTells tells;
    size_t trails;
};
Utf8Word Utf8WordTells(std::string_view bytes, std::u32string_view utf8, std::u32string_view read,
                       std::string_view weighedAs);

}  // namespace frontends::xmltext
