// How unlikely a reading of a file's bytes is as a text that someone wrote: a short table of
// named rules, each counting the characters of one kind that a text seldom holds and that the
// bytes of one encoding read in another give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace frontends::xmltext {

// The characters past ASCII of a reading that its rules count, all together (XmlOddness.cpp
// lists them).
size_t Oddness(std::string_view utf8);
// The same, where only the letters of the alphabets (Latin, Greek, Cyrillic) are letters, as names
// write their words beside hanzi, kana and Hangul ("风量m³", "m³风量"): for a weighing that looks at
// where those meet the letters on its own (XmlWeighing.h).
size_t OddnessOfAlphabets(std::u32string_view text);

// Whether a reading is one that someone may have written: its runs of characters past ASCII, each
// apart, odd in no more than one of four of those characters. A long text may hold a rare sign,
// and a word of Latin letters run into one of kana ("Pumpポンプ"), where a text in another
// encoding read in this one is odd throughout: "îÁÓÏÓ", as Russian of KOI8-R reads in
// windows-1252, "PrÃ©é" of a file of UTF-8 with a byte of windows-1252 among its characters.
bool Plausible(std::string_view utf8);

// The code points of a text of UTF-8, a byte that begins none as itself; or appended to `to`.
std::u32string CodePoints(std::string_view utf8);
void AppendCodePoints(std::u32string& to, std::string_view utf8);

// Whether texts seldom hold the character, wherever it stands: the symbols and letters that the
// bytes of another encoding mostly read as in windows-1252, the controls of the C1 range (as the
// bytes of another encoding read in ISO-8859-1), the signs of half-width Japanese (as the lead bytes
// of EUC-JP read in Shift_JIS: "･", "､"), the lines and blocks that the bytes of another encoding
// read as in KOI8-R, CP437 or CP850 ("D▌bit", Mac Roman's "Débit" read in KOI8-R) and the code
// points kept for private use. Inline, as the rules look at every character with it.
inline bool Rare(char32_t c) {
    if (c < 0x80) return false;
    static constexpr char32_t kRare[] = {0xa4,   0xa6,   0xa8,   0xaa,   0xac,   0xad,  0xaf,  0xb4,
                                         0xb6,   0xb8,   0xb9,   0xba,   0xbe,   0x192, 0x2c6, 0x2dc,
                                         0x2020, 0x2021, 0x201a, 0x201e, 0x2039, 0x203a};
    return (c >= 0x80 && c <= 0x9f) || (c >= 0xff61 && c <= 0xff65) || (c >= 0xe000 && c <= 0xf8ff) ||
           (c >= 0x2500 && c <= 0x259f) || c == 0x2320 || c == 0x2321 ||
           std::find(std::begin(kRare), std::end(kRare), c) != std::end(kRare);
}

// The letter case of a letter of the alphabets that have one (ASCII, Latin-1, Latin Extended-A,
// the basic Greek and Cyrillic letters): 1 a capital, -1 a small letter, 0 any other character.
inline int CaseOf(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? 1 : (c >= 'a' && c <= 'z' ? -1 : 0);
    if (c >= 0xc0 && c <= 0xde) return c == 0xd7 ? 0 : 1;
    if (c >= 0xdf && c <= 0xff) return c == 0xf7 ? 0 : -1;
    if (c >= 0x100 && c <= 0x17f) {
        if (c == 0x138 || c == 0x149 || c == 0x17f) return -1;  // no capital of their own
        if (c == 0x178) return 1;
        // Pairs of a capital and its small letter, the capital on an even code point but in two runs.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
        return ((c & 1) != 0) == oddCapitals ? 1 : -1;
    }
    if ((c >= 0x391 && c <= 0x3a9) || (c >= 0x400 && c <= 0x42f)) return 1;
    if ((c >= 0x3b1 && c <= 0x3c9) || (c >= 0x430 && c <= 0x45f)) return -1;
    return 0;
}

// The names of the rules, in the order of their table.
std::span<const std::string_view> OddRuleNames();
// What the rule of that name alone counts in a reading; 0 for a name of no rule.
size_t OddnessBy(std::string_view rule, std::string_view utf8);

}  // namespace frontends::xmltext
