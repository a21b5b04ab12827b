// Characters that look like others though Unicode's compatibility form (kelvane/OneForm.h) does
// not write them alike: an en dash for a hyphen, a Cyrillic letter for a Latin one, "rn" for "m".
// Unicode's confusables (UTS #39), through ICU's spoof checker, bring a text to its skeleton, one
// for texts that look alike; ICU gives each character its name. A message uses them to say that a
// name which selected nothing looks like one that is there, and as what; names that select are
// compared as they are written, and ICU is opened only when a message first asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// A character as a message names it where it is taken for another: "U+2013 EN DASH", its code
// point and its name in Unicode; the code point alone for one without a name.
std::string UnicodeName(char32_t u);

// The skeleton of a text of UTF-8: one for texts that look alike. None where it is no UTF-8, or
// where ICU cannot be opened.
std::optional<std::string> Skeleton(std::string_view text);
// Whether two texts that differ look alike: they have one skeleton.
bool LookAlike(std::string_view a, std::string_view b);

// What a character outside ASCII is taken for: the character of ASCII that Unicode's
// compatibility form writes it as (a full-width letter's), else the one of ASCII of its skeleton,
// of its own kind where several are (the letter "I", not the digit "1", for U+0406 CYRILLIC
// CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I); 0 for a character of ASCII and one that looks like
// none.
char32_t AsciiLookAlike(char32_t u);

// What a text is meant as: words, or the digits of a number or a GUID, in which the letters O and
// o are taken for the digit 0, and l and I for the digit 1, as a zero and a one are mistyped, and a
// decimal digit of another script for its value, whatever it looks like (U+0665 ARABIC-INDIC DIGIT
// FIVE, which looks like "o", for 5).
enum class MeantAs { Words, Digits };

// A text with each character outside ASCII that looks like one of ASCII written as that one (and,
// meant as digits, each letter taken for a digit written as that digit), and the characters so
// taken, each once, in the order of the text.
struct AsAscii {
    std::string text;
    std::vector<char32_t> taken;
};
AsAscii AsAsciiLooks(std::string_view text, MeantAs meant = MeantAs::Words);
// Whether a character of a text so meant is taken for the digit of its value, which it does not
// look like (U+0665 ARABIC-INDIC DIGIT FIVE for 5; not U+FF15 FULLWIDTH DIGIT FIVE).
bool ByItsValue(char32_t u, MeantAs meant);
// The characters a text takes for others, each with the one it looks like: "U+2013 EN DASH,
// which looks like "-", and U+0430 CYRILLIC SMALL LETTER A, which looks like "a""; a letter of
// ASCII quoted: "the letter "O", which looks like "0""; a digit of another script taken for its
// value, where it does not look like it, with that value: "U+0665 ARABIC-INDIC DIGIT FIVE, which is
// the digit 5".
std::string LookAlikesNamed(const std::vector<char32_t>& taken, MeantAs meant = MeantAs::Words);

// What `first`, which looks like `second`, writes otherwise than it, `called` being what a
// message calls the second: "writes U+2013 EN DASH where the link file's writes "-"", each place
// that differs so once ("writes U+2013 EN DASH and U+0430 CYRILLIC SMALL LETTER A where the link
// file's writes "-" and "a""), a character of ASCII quoted, one outside it named.
std::string WrittenOtherwise(std::string_view first, std::string_view second, std::string_view called);

// The loader through which ICU is opened: the system's, unless a test puts another in its place
// (one that finds no library, or a library without a function). Where ICU cannot be opened, or
// lacks a function, the export log says the loader's reason, once, and what a message then lacks:
// without its spoof checker, the calls above tell alike only what the compatibility form does;
// without the characters' names, a character is named by its code point alone.
class IcuLoader {
public:
    virtual ~IcuLoader() = default;
    // The library of that name or path (dlopen(3)); nullptr where it cannot be opened.
    virtual void* Open(const char* name) = 0;
    // The function of that name in the library (dlsym(3)); nullptr where it has none.
    virtual void* Function(void* library, const char* name) = 0;
    // Why the last Open or Function that gave nullptr did (dlerror(3)); empty where the loader
    // gives no reason.
    virtual std::string Failure() = 0;
};
// The system's loader: dlopen(3), dlsym(3) and dlerror(3).
IcuLoader& SystemIcuLoader();
// For tests: `loader` takes the place of the system's (nullptr puts it back), and ICU is opened
// again, through it, when a message next asks. Not to be called while a message is being made.
void UseIcuLoader(IcuLoader* loader);

// Where the lines of what ICU lacks are written: the program's log, which gives itself here
// (kelvane/Core.h) and keeps a line that comes before it opens. None is written before one is
// given.
using IcuLog = void (*)(std::string_view line);
void UseIcuLog(IcuLog log);

}  // namespace kelvane
