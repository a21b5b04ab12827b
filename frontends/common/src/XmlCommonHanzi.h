// How commonly the languages of East Asia write their characters, by the published levels of
// their tables: by them the readings of a file are weighed (XmlWeighing.h), as the bytes of one
// encoding read in another give characters that a language seldom writes ("鏈烘埧" of the UTF-8
// of "机房", "憲晽婡" of the Shift_JIS of "送風機").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frontends::xmltext {

// Whether the character is a CJK ideograph of the basic plane: the unified ones, those of the
// first extension, and the compatibility ones.
inline bool IsIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff);
}

// The same, or one of the planes beyond it, which GB18030 and UTF-8 write in four bytes ("𫖯").
inline bool IsIdeographOfAnyPlane(char32_t c) { return IsIdeograph(c) || (c >= 0x20000 && c < 0x32000); }

// Whether the character is a kana, hiragana or katakana, but for the middle dot and the mark of a
// long vowel, which transcriptions write too.
inline bool IsKana(char32_t c) { return c >= 0x3041 && c <= 0x30fa; }

// A kana or the mark of a long vowel, which stands among them ("ポンプ", "ユーザー").
inline bool KanaOrLongVowel(char32_t c) { return IsKana(c) || c == 0x30fc; }

// Whether the character is a half-width katakana or one of their sound marks.
inline bool IsHalfWidthKana(char32_t c) { return c >= 0xff66 && c <= 0xff9f; }

// Whether the character is a Hangul syllable; and whether it is Hangul at all, a syllable or a
// letter of Hangul written apart (of the jamo and of the compatibility jamo).
inline bool IsHangulSyllable(char32_t c) { return c >= 0xac00 && c <= 0xd7a3; }
inline bool IsHangul(char32_t c) {
    return IsHangulSyllable(c) || (c >= 0x1100 && c < 0x1200) || (c >= 0x3130 && c < 0x3190);
}

// How commonly a language writes a character, by the level of the tables that list it: the first
// level the common ones, a table's last level or a table of less common ones the third.
enum class Grade : uint8_t { First, Second, Third, Unlisted };

// Chinese: by GB2312's two levels and the three of the Table of General Standard Chinese
// Characters of 2013 (which adds the simplified hanzi that names and terms of today write, "镕"),
// the more common of the two; a hanzi that neither lists by Big5's (TraditionalGrade), which list
// the traditional forms ("風機盤管"). GB2312 and Big5 are as the C library reads them.
Grade ChineseGrade(char32_t c);
// Chinese as Big5 writes it, in traditional forms: its first level the first grade, its second
// the third.
Grade TraditionalGrade(char32_t c);
// Japanese: the two levels of JIS X 0208, by which "気", "発" and "図" are as common as any kanji.
Grade JapaneseGrade(char32_t c);
// Whether a Hangul syllable is one of KS X 1001's 2,350, which Korean commonly writes.
bool CommonHangul(char32_t c);

// Whether Chinese commonly writes the ideograph: one of GB2312, of the first level of Big5 or of
// the Table of General Standard Chinese Characters.
bool CommonHanzi(char32_t c);

}  // namespace frontends::xmltext
