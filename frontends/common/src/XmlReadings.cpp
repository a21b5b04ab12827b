#include "XmlReadings.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "XmlEncoding.h"
#include "frontends/FileText.h"
#include "kelvane/Characters.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// Whether texts seldom hold the character: the symbols and letters that the bytes of another
// encoding mostly read as in windows-1252, and the code points kept for private use.
bool Rare(char32_t c) {
    static constexpr char32_t kRare[] = {0xa4,   0xa6,   0xa8,   0xaa,   0xac,   0xad,   0xaf,  0xb4,
                                         0xb6,   0xb8,   0xb9,   0xba,   0xbe,   0x192,  0x2c6, 0x2dc,
                                         0x2020, 0x2021, 0x2030, 0x201a, 0x201e, 0x2039, 0x203a};
    return (c >= 0xe000 && c <= 0xf8ff) || std::find(std::begin(kRare), std::end(kRare), c) != std::end(kRare);
}

// How unlikely a reading is as a text that someone wrote, past ASCII: each character that texts
// seldom hold, each letter beside a letter of another script (a Latin one between CJK ones, or a
// CJK one inside a Latin word, as bytes of another encoding read), and a half-width kana alone.
size_t Oddness(std::string_view utf8) {
    using kelvane::Script;
    std::vector<std::pair<char32_t, Script>> text;
    size_t odd = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        text.emplace_back(c, kelvane::ScriptOf(c));
        odd += Rare(c) ? 1 : 0;
        i += n;
    }
    auto halfWidthKana = [&](size_t k) { return k < text.size() && text[k].first >= 0xff61 && text[k].first < 0xffa0; };
    for (size_t k = 0; k < text.size(); ++k) {
        const auto [c, script] = text[k];
        if (c < 0x80 || script == Script::None) continue;
        for (size_t near : {k - 1, k + 1})
            if (near < text.size() && text[near].second != Script::None && text[near].second != script) ++odd;
        // Half-width kana stand in words of their own, not alone beside a digit or a sign.
        if (halfWidthKana(k) && !halfWidthKana(k - 1) && !halfWidthKana(k + 1)) ++odd;
    }
    return odd;
}

// The common encodings that read the bytes whole, with how odd each reading is, the most likely
// first (the reading least odd,
// of two alike the one a file is more often written in: UTF-8, Shift_JIS, EUC-JP, windows-1252).
// An encoding reads them whole when each byte is part of a character of it, and none of them a
// control (the bytes of one encoding read in another give controls of the C1 range, and DEL is
// none that a user writes).
std::vector<std::pair<size_t, std::string_view>> RankWhole(std::string_view bytes) {
    static constexpr std::string_view kInstead[] = {"UTF-8", "Shift_JIS", "EUC-JP", "windows-1252"};
    auto readable = [](std::string_view utf8) {
        for (size_t i = 0; i < utf8.size();) {
            const size_t n = kelvane::Utf8Length(utf8.substr(i));
            if (n == 0) return false;
            const char32_t u = kelvane::Utf8CodePoint(utf8.substr(i), n);
            if (!IsXmlChar(u) || (u >= 0x7f && u <= 0x9f)) return false;
            i += n;
        }
        return true;
    };
    std::vector<std::pair<size_t, std::string_view>> whole;
    for (std::string_view name : kInstead)
        if (const std::optional<std::string> text = ReadIn(bytes, std::string(name)); text && readable(*text))
            whole.emplace_back(Oddness(*text), name);
    std::stable_sort(whole.begin(), whole.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return whole;
}
// The names of those encodings alone.
std::vector<std::string_view> ReadWhole(std::string_view bytes) {
    const std::vector<std::pair<size_t, std::string_view>> whole = RankWhole(bytes);
    std::vector<std::string_view> names;
    for (const auto& [odd, name] : whole) names.push_back(name);
    return names;
}

}  // namespace

std::string OtherEncodings(std::string_view bytes) {
    const std::vector<std::string_view> whole = ReadWhole(bytes);
    if (whole.empty()) return {};
    return "; the file reads whole as " + kelvane::OneOf(whole) +
           ": if that is its encoding, its XML declaration names it (encoding=\"" + std::string(whole.front()) + "\")";
}

std::string NameAnEncoding(std::string_view bytes) {
    const std::vector<std::string_view> whole = ReadWhole(bytes);
    return "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
           "encoding=\"" +
           std::string(whole.empty() ? "windows-1252" : whole.front()) + "\"?>";
}

}  // namespace frontends::xmltext

namespace frontends {

using namespace xmltext;

std::optional<Misread> FarMorePlausible(std::string_view bytes) {
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return std::nullopt;
    const std::optional<std::string> read = ReadIn(bytes, declared);
    if (!read) return std::nullopt;
    const size_t odd = Oddness(*read);
    for (const auto& [other, name] : RankWhole(bytes)) {
        if (2 * other >= odd) break;
        if (ReadIn(bytes, std::string(name)) != read) return Misread{declared, std::string(name)};
    }
    return std::nullopt;
}

std::optional<std::string> ReadAs(std::string_view utf8, const std::string& written, const std::string& read) {
    const std::optional<std::string> bytes = Written(utf8, written);
    if (!bytes) return std::nullopt;
    return ReadIn(*bytes, read);
}

}  // namespace frontends
