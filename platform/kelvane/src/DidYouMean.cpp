#include "kelvane/DidYouMean.h"

#include <algorithm>
#include <optional>

#include "kelvane/Error.h"
#include "kelvane/Joined.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/UnicodeForms.h"

namespace kelvane {

namespace {
// The characters of a name, at most 64 of them, its letters in one case as Unicode folds those of
// every script (OneForm.h's CaseFoldedCharacters, read into place, as a look at many names makes
// this for each), and a byte that is no UTF-8 apart from every character. False when the name has
// more.
bool Characters(std::string_view text, char32_t (&out)[64], size_t& count) {
    count = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8Length(text.substr(i));
        if (n == 0) {
            // Apart from every character: a byte alone.
            if (count == 64) return false;
            out[count++] = 0x110000 + static_cast<unsigned char>(text[i]);
            ++i;
            continue;
        }
        const char32_t c = Utf8CodePoint(text.substr(i), n);
        i += n;
        if (c < 0x80) {
            if (count == 64) return false;
            out[count++] = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
            continue;
        }
        char32_t folded[3];
        const size_t m = files::CaseFoldedInto(c, folded);
        if (count + m > 64) return false;
        for (size_t k = 0; k < m; ++k) out[count++] = folded[k];
    }
    return true;
}

// How many slips make `key` of `name`: 0 the same but for letter case, else the characters
// changed, added, dropped or swapped; none past the most that a misspelling of the name has, two
// for a name of five characters or more, one for a shorter one.
std::optional<size_t> Slips(std::string_view key, std::string_view name) {
    char32_t k[64], m[64];
    size_t keySize = 0, nameSize = 0;
    if (!Characters(name, m, nameSize)) return std::nullopt;
    const size_t most = nameSize >= 5 ? 2 : 1;
    if (!Characters(key, k, keySize) || keySize + most < nameSize || nameSize + most < keySize) return std::nullopt;
    // The edit distance with swaps, over three rows.
    size_t rows[3][65];
    for (size_t j = 0; j <= nameSize; ++j) rows[0][j] = j;
    for (size_t i = 1; i <= keySize; ++i) {
        size_t* row = rows[i % 3];
        const size_t* up = rows[(i + 2) % 3];
        const size_t* up2 = rows[(i + 1) % 3];
        row[0] = i;
        for (size_t j = 1; j <= nameSize; ++j) {
            row[j] = std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + (k[i - 1] == m[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && k[i - 1] == m[j - 2] && k[i - 2] == m[j - 1])
                row[j] = std::min(row[j], up2[j - 2] + 1);
        }
    }
    const size_t slips = rows[keySize % 3][nameSize];
    if (slips > most) return std::nullopt;
    return slips;
}
}  // namespace

bool LooksMisspelt(std::string_view key, std::string_view name) { return Slips(key, name).has_value(); }

std::vector<std::string_view> NearestNames(std::string_view key, std::span<const std::string_view> names) {
    std::vector<std::string_view> nearest;
    size_t best = 0;
    for (std::string_view name : names) {
        const std::optional<size_t> d = Slips(key, name);
        if (!d || (!nearest.empty() && *d > best)) continue;
        if (nearest.empty() || *d < best) nearest.clear(), best = *d;
        if (std::find(nearest.begin(), nearest.end(), name) == nearest.end()) nearest.push_back(name);
    }
    return nearest;
}

std::string Listed(std::span<const std::string_view> names) {
    std::string list;
    for (std::string_view name : names) {
        const CutValue cut = ValueCut(name);
        ((list += list.empty() ? "" : ", ") += cut.head) += cut.more;
    }
    return list;
}

std::string OneOf(std::span<const std::string_view> names) { return Joined(names, " or "); }

std::string DidYouMean(std::string_view key, std::span<const std::string_view> names) {
    std::vector<std::string_view> nearest = NearestNames(key, names);
    if (nearest.empty()) return {};
    return DidYouMeanSaid(nearest);
}

std::string DidYouMeanSaid(std::span<const std::string_view> names) {
    std::vector<std::string> said;
    for (std::string_view name : names) said.push_back(NameSaid(name));
    return "did you mean " + Joined(said, " or ") + "?";
}

}  // namespace kelvane
