// Which hanzi Chinese commonly writes: by it the readings of a file declared in an encoding of
// Chinese are weighed, as the bytes of another encoding read in one of Chinese give rare hanzi
// ("鏈烘埧" of the UTF-8 of "机房", "憲晽婡" of the Shift_JIS of "送風機").
#pragma once

#include <cstddef>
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

// Whether Chinese commonly writes the ideograph: one of GB2312, which the mainland's text is
// written in; of the first level of Big5, which lists the common traditional hanzi ("風機盤管");
// or of the Table of General Standard Chinese Characters of 2013, which adds the simplified ones
// that names and terms of today write ("镕"). GB2312 and Big5 are as the C library reads them.
bool CommonHanzi(char32_t c);

// How many ideographs of a text in UTF-8 Chinese does not commonly write.
size_t UncommonHanzi(std::string_view utf8);

}  // namespace frontends::xmltext
