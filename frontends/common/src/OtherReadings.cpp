// The readings of a file in other encodings than the one it declares, for a name of it that
// selects nothing.
#include "frontends/OtherReadings.h"

#include <optional>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlReadings.h"
#include "XmlTwoEncodings.h"
#include "XmlUtf8Scan.h"

namespace frontends {

using namespace xmltext;

std::optional<Misread> FarMorePlausible(std::string_view bytes) {
    // Characters of several bytes that UTF-8 reads whole are no chance of another encoding: the
    // file is written in UTF-8, whatever the reading declared holds.
    if (std::optional<SavedAsUtf8> saved = ReadWholeAsUtf8(bytes)) return Misread{std::move(saved->declared), "UTF-8"};
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return std::nullopt;
    // So are runs of them beside bytes of the encoding declared: the file mixes the two.
    if (std::optional<TwoEncodings> two = MixesTwoEncodings(bytes))
        return Misread{declared, "UTF-8", true, two->notUtf8};
    const std::optional<std::string> read = ReadIn(bytes, declared);
    if (!read) return std::nullopt;
    const size_t odd = Oddness(*read);
    for (const Reading& other : RankWhole(bytes)) {
        if (!ClearlyMorePlausible(other.odd, odd)) break;
        if (other.text != *read) return Misread{declared, std::string(other.name)};
    }
    return std::nullopt;
}

std::vector<Misread> WholeReadings(std::string_view bytes) {
    std::vector<Misread> whole;
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return whole;
    std::vector<Reading> readings = OtherWhole(bytes, declared);
    // Cyrillic and Greek of their ISO encodings are tried by the names alone: as a text they read
    // no likelier than windows-1251 and KOI8-R would, but a name of the link file tells them.
    static constexpr std::string_view kByNames[] = {"ISO-8859-5", "ISO-8859-7"};
    AddWhole(readings, bytes, kByNames, declared);
    for (const Reading& r : readings) whole.push_back({declared, std::string(r.name), false});
    return whole;
}

std::optional<Misread> OtherReadings::Find(std::string_view bytes,
                                           const std::function<bool(const Misread&)>& selects) const {
    if (!plausible_) plausible_.emplace(FarMorePlausible(bytes));
    if (*plausible_ && selects(**plausible_)) return *plausible_;
    if (!whole_) whole_.emplace(WholeReadings(bytes));
    std::optional<Misread> found;
    for (const Misread& whole : *whole_) {
        if (!selects(whole)) continue;
        if (!found) {
            found = whole;
            continue;
        }
        auto [apart, made] = apart_.try_emplace({found->readsAs, whole.readsAs});
        if (made) apart->second = ReadIn(bytes, whole.readsAs) != ReadIn(bytes, found->readsAs);
        if (apart->second) found->alike.push_back(whole.readsAs);
    }
    return found;
}

std::optional<std::string> ReadAs(std::string_view utf8, const std::string& written, const std::string& read) {
    const std::optional<std::string> bytes = Written(utf8, written);
    if (!bytes) return std::nullopt;
    return ReadIn(*bytes, read);
}

}  // namespace frontends
