// What a character is, as a message or a look at a text tells it: its script, and the names by
// which a message gives it ("U+00A0", "a no-break space, U+00A0", "Cyrillic"). The one home of
// both, for the log's look at look-alike letters (kelvane/Shown.h), the settings readers and the
// ranking of the encodings in which a file may be written.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The scripts that a look at a text tells apart: those whose letters look alike (Latin, Greek,
// Cyrillic), those of the texts that the East Asian encodings hold (Japanese, Korean), and any
// other letter.
enum class Script { None, Latin, Greek, Cyrillic, Japanese, Korean, Other };

// The script of a character, by the Unicode blocks it stands in; None for one of no script (a
// space, a digit, punctuation, a symbol, a modifier letter, a mark that goes with a letter).
// Latin: the letters of ASCII and of Latin-1 (not the signs of multiplication and division),
// Latin Extended-A and -B, the phonetic alphabet (IPA Extensions) and Latin Extended Additional.
// Greek: Greek and Coptic but for its question mark and ano teleia, which are punctuation, and
// Greek Extended. Cyrillic: Cyrillic and Cyrillic Supplement (U+0400 to U+052F). Japanese: what
// Japanese text is written in, the kana, the ideographs (of the basic plane and of the planes
// beyond it, "𫖯"), their punctuation, the enclosed and squared forms that Chinese and Japanese
// write among them ("㈱", "㎡") and the full-width and half-width forms. Korean: Hangul.
inline Script ScriptOf(char32_t u) {
    if (u < 0x80) return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ? Script::Latin : Script::None;
    if (u < 0xc0 || u == 0xd7 || u == 0xf7) return Script::None;
    if (u < 0x2b0) return Script::Latin;
    if (u < 0x370) return Script::None;
    if (u < 0x400) return u == 0x37e || u == 0x387 ? Script::None : Script::Greek;
    if (u < 0x530) return Script::Cyrillic;
    if (u >= 0x1e00 && u < 0x1f00) return Script::Latin;
    if (u >= 0x1f00 && u < 0x2000) return Script::Greek;
    if (u >= 0x2000 && u < 0x3000) return Script::None;
    if ((u >= 0x3000 && u < 0x3100) || (u >= 0x31f0 && u < 0xa000) || (u >= 0xf900 && u < 0xfb00) ||
        (u >= 0xff01 && u < 0xffa0))
        return Script::Japanese;
    if ((u >= 0x1100 && u < 0x1200) || (u >= 0x3130 && u < 0x3190) || (u >= 0xac00 && u < 0xd7a4))
        return Script::Korean;
    if (u >= 0x20000 && u < 0x32000) return Script::Japanese;
    return Script::Other;
}
// Whether a character is a letter, a mark that goes with one or a digit, of any script, as
// Unicode's categories have them: what a word or a number is written in.
bool IsWordCharacter(char32_t u);
// Whether a character is a mark that goes with a letter (U+0301 COMBINING ACUTE ACCENT), which
// shows on the character before it, not as itself.
bool IsMark(char32_t u);
// Whether a character of ASCII is a hexadecimal digit, in either letter case.
inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The name of a script as a message gives it ("Cyrillic"); empty for None and Other.
const char* ScriptName(Script script);

// The value of a decimal digit, of ASCII or of any other script ("5" and U+0665 ARABIC-INDIC DIGIT
// FIVE: 5); -1 for a character that is none.
int DigitValue(char32_t u);

// A code point as a message names it: "U+00A0", in four hexadecimal digits at least.
std::string CodePointName(char32_t u);
// A control of the C1 range (U+0080 to U+009F) as a message names it, by the name and the
// abbreviation that Unicode gives it as aliases ("U+0085 NEXT LINE (NEL)"); any other character
// by its code point alone.
std::string C1ControlName(char32_t u);
// A character as a message names it where it does not show as itself: "a no-break space,
// U+00A0"; a control of ASCII and the space by their names alone ("a tab"); "U+2800" for one
// without a name of its own.
std::string CharacterName(char32_t u);

// What is said of a text that ends inside a UTF-8 character, `rest` being its last bytes from
// where that character begins: "the file ends inside a character of UTF-8: 0xe5 0x8f are the
// first 2 of its 3 bytes"; empty where `rest` is no such end.
std::string EndsInsideUtf8(std::string_view rest);

}  // namespace kelvane
