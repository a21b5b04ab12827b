/*
 * Answers questions about single characters and words them for messages: a digit's value, whether
 * a character belongs in a word or is a mark, and what to call one that a reader may not see.
 * DigitValue and IsWordCharacter settle ASCII by plain comparison and take the rest from the
 * category that utf8proc gives. C1ControlName and CharacterName take their U+ form from
 * CodePointName. EndsInsideUtf8 does the same service for a character cut short at the end of a
 * file. Nothing is kept between calls.
 */
#include "kelvane/Characters.h"

#include <utf8proc.h>

#include <cstdio>

#include "kelvane/Utf8.h"

namespace kelvane {

// A script outside the five gives an empty string, not a null pointer, so the result can be put in
// a message without a test.
const char* ScriptName(Script script) {
    switch (script) {
    case Script::Latin:
        return "Latin";
    case Script::Greek:
        return "Greek";
    case Script::Cyrillic:
        return "Cyrillic";
    case Script::Japanese:
        return "Japanese";
    case Script::Korean:
        return "Korean";
    default:
        return "";
    }
}

// Gives -1 for anything that is no decimal digit. Only the category ND counts, so a superscript
// two or a Roman numeral, which Unicode files under other number categories, has no value here.
int DigitValue(char32_t u) {
    if (u < 0x80) return u >= '0' && u <= '9' ? static_cast<int>(u - '0') : -1;
    auto digit = [](char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND; };
    if (!digit(u)) return -1;
    // Unicode gives the decimal digits only in runs of ten, zero to nine, that stand whole beside one
    // another: a digit's value is its place in the digits before it, counted in tens.
    char32_t first = u;
    while (digit(first - 1)) --first;
    // The Arabic-Indic five, U+0665, walks back to U+0660 and gives 5. The mathematical digits are
    // five runs side by side from U+1D7CE, so the double-struck one, U+1D7D9, lies 11 places in,
    // and the remainder by ten makes that 1.
    return static_cast<int>((u - first) % 10);
}

namespace {
// Unicode's category of a character; of a value past the last code point (a byte that is no UTF-8,
// as a message keeps it apart), none.
utf8proc_category_t CategoryOf(char32_t u) {
    // The bound is tested before the cast to a signed type, so a value too large for it never
    // reaches utf8proc. CN is the category of unassigned code points, and with it such a value is
    // neither a word character nor a mark.
    return u < 0x110000 ? static_cast<utf8proc_category_t>(utf8proc_category(static_cast<utf8proc_int32_t>(u)))
                        : UTF8PROC_CATEGORY_CN;
}
}  // namespace

// In ASCII only letters and digits count, so an underscore or a hyphen ends a word. Past ASCII the
// marks count too, which keeps a letter and a combining accent after it in one word.
bool IsWordCharacter(char32_t u) {
    if (u < 0x80) return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    const utf8proc_category_t c = CategoryOf(u);
    // The letters, the marks and the numbers stand in that order among the categories.
    return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_NO;
}

// All three kinds of mark count: those that take no width, those that take some, and those that
// enclose the letter.
bool IsMark(char32_t u) {
    const utf8proc_category_t c = CategoryOf(u);
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// Pads to four digits and lets longer values grow: "U+0041", "U+1F600". Even a full 32-bit value
// takes eight digits, which with "U+" and the closing zero fits the buffer.
std::string CodePointName(char32_t u) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
    return code;
}

// The table holds one name for each value from 0x80 to 0x9f, in order, because the value less 0x80
// is the index: 0x85 takes entry 5 and gives "U+0085 NEXT LINE (NEL)". A value outside that range
// gets its U+ form alone.
std::string C1ControlName(char32_t u) {
    // Unicode names the controls by aliases alone, which the names that ICU gives leave out.
    static constexpr const char* kNames[] = {"PADDING CHARACTER (PAD)",
                                             "HIGH OCTET PRESET (HOP)",
                                             "BREAK PERMITTED HERE (BPH)",
                                             "NO BREAK HERE (NBH)",
                                             "INDEX (IND)",
                                             "NEXT LINE (NEL)",
                                             "START OF SELECTED AREA (SSA)",
                                             "END OF SELECTED AREA (ESA)",
                                             "CHARACTER TABULATION SET (HTS)",
                                             "CHARACTER TABULATION WITH JUSTIFICATION (HTJ)",
                                             "LINE TABULATION SET (VTS)",
                                             "PARTIAL LINE FORWARD (PLD)",
                                             "PARTIAL LINE BACKWARD (PLU)",
                                             "REVERSE LINE FEED (RI)",
                                             "SINGLE SHIFT TWO (SS2)",
                                             "SINGLE SHIFT THREE (SS3)",
                                             "DEVICE CONTROL STRING (DCS)",
                                             "PRIVATE USE ONE (PU1)",
                                             "PRIVATE USE TWO (PU2)",
                                             "SET TRANSMIT STATE (STS)",
                                             "CANCEL CHARACTER (CCH)",
                                             "MESSAGE WAITING (MW)",
                                             "START OF GUARDED AREA (SPA)",
                                             "END OF GUARDED AREA (EPA)",
                                             "START OF STRING (SOS)",
                                             "SINGLE GRAPHIC CHARACTER INTRODUCER (SGC)",
                                             "SINGLE CHARACTER INTRODUCER (SCI)",
                                             "CONTROL SEQUENCE INTRODUCER (CSI)",
                                             "STRING TERMINATOR (ST)",
                                             "OPERATING SYSTEM COMMAND (OSC)",
                                             "PRIVACY MESSAGE (PM)",
                                             "APPLICATION PROGRAM COMMAND (APC)"};
    if (u < 0x80 || u > 0x9f) return CodePointName(u);
    return CodePointName(u) + " " + kNames[u - 0x80];
}

// The result has three shapes: a name alone for a space and the named controls below it, a name
// with its code point ("a soft hyphen, U+00AD"), or the code point alone ("U+0041"). A control
// below 0x20 that the table lacks gives an empty string, which the caller must expect.
std::string CharacterName(char32_t u) {
    struct Named {
        char32_t u;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {' ', "a space"},
        {'\t', "a tab"},
        {'\n', "a line break"},
        {'\r', "a carriage return"},
        {0xa0, "a no-break space"},
        {0xad, "a soft hyphen"},
        {0x200b, "a zero-width space"},
        {0x200c, "a zero-width non-joiner"},
        {0x200d, "a zero-width joiner"},
        {0x2060, "a word joiner"},
        {0x3000, "an ideographic space"},
        {0xfeff, "a byte-order mark"},
    };
    std::string name;
    for (const Named& n : kNames)
        if (n.u == u) name = n.name;
    // The ranges are tried only while no name is found, so the zero-width characters keep the
    // names the table gave them.
    if (name.empty() && u >= 0xfe00 && u <= 0xfe0f) name = "a variation selector";
    if (name.empty() && ((u >= 0x2000 && u <= 0x200a) || u == 0x202f || u == 0x205f || u == 0x1680))
        name = "a space of another width";
    if (u < 0x20 || u == ' ') return name;
    if (name.empty()) return CodePointName(u);
    return name + ", " + CodePointName(u);
}

// Returns an empty string when Utf8CutLength finds no cut character. Otherwise every byte of
// `rest` is listed and counted, so `rest` should hold the cut character and nothing before it.
// With the bytes e2 82 and a length of 3 the message ends "0xe2 0x82 are the first 2 of its 3
// bytes".
std::string EndsInsideUtf8(std::string_view rest) {
    const size_t n = Utf8CutLength(rest);
    if (n == 0) return {};
    std::string said = "the file ends inside a character of UTF-8:";
    for (char c : rest) {
        char byte[8];
        // The byte goes through unsigned char first: where char is signed, 0xe2 would otherwise
        // widen to 0xffffffe2 and overrun the two digits meant for it.
        std::snprintf(byte, sizeof byte, " 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        said += byte;
    }
    if (rest.size() == 1) return said + " is the first of its " + std::to_string(n) + " bytes";
    return said + " are the first " + std::to_string(rest.size()) + " of its " + std::to_string(n) + " bytes";
}

}  // namespace kelvane
