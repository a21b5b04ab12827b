#include "kelvane/OneForm.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kelvane/Characters.h"
#include "kelvane/Error.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/UnicodeForms.h"

namespace kelvane {

namespace {

// The code points of a text of UTF-8, in order.
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text.substr(i));
        if (n == 0) {
            // A byte that is no UTF-8 stands for itself, apart from every character.
            out.push_back(0x110000 + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        out.push_back(Utf8CodePoint(text.substr(i), n));
        i += n;
    }
    return out;
}

// Whether a character shows as itself where a message quotes it: not a blank of another width or
// what shows as nothing, not a control, not a mark, which would stand on the quote before it, nor
// a byte that is no UTF-8.
bool ShowsAsItself(char32_t u) {
    if (u < 0x80) return u >= 0x20 && u != 0x7f;
    return u < 0x110000 && !ShowsAsBlank(u) && u != 0x3000 && !IsMark(u);
}

// The bytes that the code points from `from` to `to` are read from: a byte that is no UTF-8 one, a
// character as many as UTF-8 writes it in.
size_t BytesOf(const std::vector<char32_t>& text, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += text[i] >= 0x110000 ? 1 : Utf8Size(text[i]);
    return n;
}

// The code points from `from` to `to` of `text`, read from `bytes`, as WhereApart names them, those
// that all show quoted where `shown` says so. Of names that differ from end to end, that part may
// be as long as they are: it is quoted cut as a value is, or the first of its code points named,
// with how many more follow.
std::string Named(const std::vector<char32_t>& text, std::string_view bytes, size_t from, size_t to, bool shown) {
    if (from == to) return "nothing";
    if (std::all_of(text.begin() + from, text.begin() + to, [](char32_t u) { return u < 0x80; }) ||
        (shown && std::all_of(text.begin() + from, text.begin() + to, ShowsAsItself))) {
        const size_t at = BytesOf(text, 0, from);
        return QuotedValue(bytes.substr(at, BytesOf(text, from, to)));
    }
    constexpr size_t kMost = 16;
    std::string named;
    for (size_t i = from; i < to; ++i) {
        if (i == from + kMost) return named + " (and " + std::to_string(to - i) + " more)";
        if (i != from) named += ' ';
        if (text[i] < 0x110000) {
            named += CodePointName(text[i]);
            continue;
        }
        char byte[24];
        std::snprintf(byte, sizeof byte, "the byte 0x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
        named += byte;
    }
    return named;
}

// Where the texts differ, named as `shown` says.
Apart Parted(std::string_view first, std::string_view second, bool shown) {
    const std::vector<char32_t> a = CodePoints(first), b = CodePoints(second);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return {Named(a, first, head, a.size() - tail, shown), Named(b, second, head, b.size() - tail, shown)};
}

}  // namespace

std::optional<std::string> OneForm(std::string_view text) {
    // Every character of ASCII is its own form: most names are written in it alone.
    if (IsAscii(text)) return std::string(text);
    return files::InUnicodeForm(text, files::UnicodeForm::CompatibilityComposed);
}

std::optional<std::string> CaseFolded(std::string_view text) {
    return files::InUnicodeForm(text, files::UnicodeForm::CaseFolded);
}

bool OneInForm(std::string_view a, std::string_view b) {
    if (a == b) return false;
    const std::optional<std::string> first = OneForm(a);
    return first && *first == OneForm(b);
}

std::u32string CaseFoldedCharacters(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t u : CodePoints(text)) {
        if (u < 0x80 || u >= 0x110000) {
            out += u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
            continue;
        }
        char32_t folded[3];
        out.append(folded, files::CaseFoldedInto(u, folded));
    }
    return out;
}

Apart WhereApart(std::string_view first, std::string_view second) { return Parted(first, second, false); }

Apart WhereApartShown(std::string_view first, std::string_view second) { return Parted(first, second, true); }

}  // namespace kelvane
