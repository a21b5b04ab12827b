#include "XmlCommonHanzi.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace frontends::xmltext {

namespace {

struct Standard {
    char32_t c;
    uint8_t level;
};
constexpr Standard kGeneralStandard[] = {
#include "XmlGeneralStandardHanzi.inc"
};

// The tables that list a character, a bit each.
enum Listed : uint16_t {
    kGb2312First = 1 << 0,
    kGb2312Second = 1 << 1,
    kBig5First = 1 << 2,
    kBig5Second = 1 << 3,
    kStandardFirst = 1 << 4,
    kStandardSecond = 1 << 5,
    kStandardThird = 1 << 6,
    kJisFirst = 1 << 7,
    kJisSecond = 1 << 8,
    kKsHangul = 1 << 9,
};
constexpr uint16_t kStandard[] = {kStandardFirst, kStandardSecond, kStandardThird};
// What CommonHanzi takes.
constexpr uint16_t kCommon =
    kGb2312First | kGb2312Second | kBig5First | kStandardFirst | kStandardSecond | kStandardThird;

// The characters of the basic plane that the tables list, from the first ideograph to the last
// Hangul syllable, each with its tables: built as the program is compiled, from the levels as the
// C library reads them (XmlHanziLevels.inc), so that no run pays for reading them.
constexpr char32_t kFirst = 0x3400, kEnd = 0xfb00;
using Tables = std::array<uint16_t, kEnd - kFirst>;

#include "XmlHanziLevels.inc"

// Each character of a level marked `listed`.
constexpr void Mark(Tables& tables, std::u32string_view level, uint16_t listed) {
    for (const char32_t c : level)
        if (c >= kFirst && c < kEnd) tables[c - kFirst] |= listed;
}

constexpr Tables kListing = [] {
    Tables t{};
    Mark(t, kGb2312FirstCharacters, kGb2312First);
    Mark(t, kGb2312SecondCharacters, kGb2312Second);
    Mark(t, kBig5FirstCharacters, kBig5First);
    Mark(t, kBig5SecondCharacters, kBig5Second);
    Mark(t, kJisFirstCharacters, kJisFirst);
    Mark(t, kJisSecondCharacters, kJisSecond);
    Mark(t, kKsHangulCharacters, kKsHangul);
    for (const Standard& s : kGeneralStandard)
        if (s.c >= kFirst && s.c < kEnd) t[s.c - kFirst] |= kStandard[s.level - 1];
    return t;
}();

// The tables that list the character: of the basic plane, from kListing; beyond it, the general
// standard table alone.
uint16_t ListedIn(char32_t c) {
    if (c >= kFirst && c < kEnd) return kListing[c - kFirst];
    const auto found = std::lower_bound(std::begin(kGeneralStandard), std::end(kGeneralStandard), c,
                                        [](const Standard& s, char32_t v) { return s.c < v; });
    return found != std::end(kGeneralStandard) && found->c == c ? kStandard[found->level - 1] : 0;
}

}  // namespace

Grade ChineseGrade(char32_t c) {
    const uint16_t listed = ListedIn(c);
    // The tables of the mainland grade the hanzi they list; Big5's the traditional forms alone.
    if (listed & (kGb2312First | kStandardFirst)) return Grade::First;
    if (listed & (kGb2312Second | kStandardSecond)) return Grade::Second;
    if (listed & kStandardThird) return Grade::Third;
    return TraditionalGrade(c);
}

Grade TraditionalGrade(char32_t c) {
    const uint16_t listed = ListedIn(c);
    if (listed & kBig5First) return Grade::First;
    if (listed & kBig5Second) return Grade::Third;
    return Grade::Unlisted;
}

Grade JapaneseGrade(char32_t c) {
    const uint16_t listed = ListedIn(c);
    if (listed & kJisFirst) return Grade::First;
    if (listed & kJisSecond) return Grade::Second;
    return Grade::Unlisted;
}

bool CommonHangul(char32_t c) { return (ListedIn(c) & kKsHangul) != 0; }

bool CommonHanzi(char32_t c) { return (ListedIn(c) & kCommon) != 0; }

}  // namespace frontends::xmltext
