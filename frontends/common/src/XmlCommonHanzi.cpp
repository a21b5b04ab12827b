#include "XmlCommonHanzi.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <optional>
#include <string>

#include "XmlEncoding.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

constexpr char32_t kGeneralStandard[] = {
#include "XmlGeneralStandardHanzi.inc"
};

// The ideographs of the basic plane, a bit each from the first.
constexpr char32_t kFirst = 0x3400, kEnd = 0xfb00;
using Set = std::bitset<kEnd - kFirst>;

// Each character that the encoding of that name reads the pairs of bytes from `lead`, `trail`
// on as, up to and with the pair `last`, in the set: a row at a time, pair by pair where a pair
// of the row is none of its characters.
void AddPairs(Set& set, const std::string& name, unsigned lead, unsigned lastLead, std::string_view trails,
              unsigned last) {
    auto add = [&set](std::string_view utf8) {
        for (size_t i = 0; i < utf8.size();) {
            const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
            const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
            if (c >= kFirst && c < kEnd) set.set(c - kFirst);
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

const Set& Common() {
    static const Set set = [] {
        Set s;
        // GB2312's hanzi, rows 0xB0 to 0xF7; the first level of Big5, 0xA440 to 0xC67E.
        AddPairs(s, "GB2312", 0xb0, 0xf7, "\xa1\xfe", 0xf7fe);
        AddPairs(s, "BIG5", 0xa4, 0xc6, "\x40\x7e\xa1\xfe", 0xc67e);
        for (char32_t c : kGeneralStandard)
            if (c >= kFirst && c < kEnd) s.set(c - kFirst);
        return s;
    }();
    return set;
}

// Whether the ideograph is in the set of the basic plane's, or the general standard table's beyond.
bool In(const Set& common, char32_t c) {
    if (c >= kFirst && c < kEnd) return common.test(c - kFirst);
    return std::binary_search(std::begin(kGeneralStandard), std::end(kGeneralStandard), c);
}

}  // namespace

bool CommonHanzi(char32_t c) { return In(Common(), c); }

size_t UncommonHanzi(std::string_view utf8) {
    const Set& common = Common();
    size_t uncommon = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        uncommon += IsIdeograph(c) && !In(common, c) ? 1 : 0;
        i += n;
    }
    return uncommon;
}

}  // namespace frontends::xmltext
