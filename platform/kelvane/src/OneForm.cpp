#include "kelvane/OneForm.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kelvane/Characters.h"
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

// The code points from `from` to `to` as WhereApart names them.
std::string Named(const std::vector<char32_t>& text, size_t from, size_t to) {
    if (from == to) return "nothing";
    if (std::all_of(text.begin() + from, text.begin() + to, [](char32_t u) { return u < 0x80; })) {
        std::string quoted = "\"";
        for (size_t i = from; i < to; ++i) quoted += static_cast<char>(text[i]);
        return quoted + "\"";
    }
    std::string named;
    for (size_t i = from; i < to; ++i) {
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

Apart WhereApart(std::string_view first, std::string_view second) {
    const std::vector<char32_t> a = CodePoints(first), b = CodePoints(second);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    return {Named(a, head, a.size() - tail), Named(b, head, b.size() - tail)};
}

}  // namespace kelvane
