#include "XmlCommonHanzi.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "kelvane/Utf8.h"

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
// Hangul syllable, each with its tables.
constexpr char32_t kFirst = 0x3400, kEnd = 0xfb00;
using Tables = std::vector<uint16_t>;

// Each character that the encoding of that name reads the pairs of bytes from `lead`, `trail`
// on as, up to and with the pair `last`, marked `listed`: a row at a time, pair by pair where a
// pair of the row is none of its characters.
void AddPairs(Tables& tables, const std::string& name, unsigned lead, unsigned lastLead, std::string_view trails,
              unsigned last, uint16_t listed) {
    auto add = [&](std::string_view utf8) {
        for (size_t i = 0; i < utf8.size();) {
            const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
            const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
            if (c >= kFirst && c < kEnd) tables[c - kFirst] |= listed;
            i += n;
        }
    };
    for (unsigned l = lead; l <= lastLead; ++l) {
        std::string row;
        for (size_t k = 0; k + 1 < trails.size(); k += 2)
            for (unsigned t = static_cast<unsigned char>(trails[k]); t <= static_cast<unsigned char>(trails[k + 1]);
                 ++t)
                if ((l << 8 | t) <= last) row += {static_cast<char>(l), static_cast<char>(t)};
        if (const std::optional<std::string> read = ReadIn(row, name)) {
            add(*read);
            continue;
        }
        for (size_t k = 0; k < row.size(); k += 2)
            if (const std::optional<std::string> read = ReadIn(std::string_view(row).substr(k, 2), name)) add(*read);
    }
}

const Tables& Listing() {
    static const Tables tables = [] {
        Tables t(kEnd - kFirst);
        constexpr std::string_view kEucTrails = "\xa1\xfe", kBig5Trails = "\x40\x7e\xa1\xfe";
        // GB2312's hanzi, rows 0xB0 to 0xD7 and 0xD8 to 0xF7; Big5's levels, 0xA440 to 0xC67E and
        // 0xC940 to 0xF9D5; JIS X 0208's, rows 16 to 47 and 48 to 84 (0xB0 to 0xCF and 0xD0 to 0xF4
        // in EUC-JP); KS X 1001's Hangul, rows 16 to 40 (0xB0 to 0xC8 in EUC-KR).
        AddPairs(t, "GB2312", 0xb0, 0xd7, kEucTrails, 0xd7fe, kGb2312First);
        AddPairs(t, "GB2312", 0xd8, 0xf7, kEucTrails, 0xf7fe, kGb2312Second);
        AddPairs(t, "BIG5", 0xa4, 0xc6, kBig5Trails, 0xc67e, kBig5First);
        AddPairs(t, "BIG5", 0xc9, 0xf9, kBig5Trails, 0xf9d5, kBig5Second);
        AddPairs(t, "EUC-JP", 0xb0, 0xcf, kEucTrails, 0xcffe, kJisFirst);
        AddPairs(t, "EUC-JP", 0xd0, 0xf4, kEucTrails, 0xf4fe, kJisSecond);
        AddPairs(t, "EUC-KR", 0xb0, 0xc8, kEucTrails, 0xc8fe, kKsHangul);
        for (const Standard& s : kGeneralStandard)
            if (s.c >= kFirst && s.c < kEnd) t[s.c - kFirst] |= kStandard[s.level - 1];
        return t;
    }();
    return tables;
}

// The tables that list the character: of the basic plane, from Listing; beyond it, the general
// standard table alone.
uint16_t ListedIn(char32_t c) {
    if (c >= kFirst && c < kEnd) return Listing()[c - kFirst];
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
