#include "XmlReadingNotices.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlReadings.h"
#include "XmlTwoEncodings.h"
#include "frontends/FileText.h"
#include "frontends/OtherReadings.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"
#include "kelvane/Joined.h"

namespace frontends::xmltext {

namespace {

// encoding="A" or encoding="B".
std::string Declarations(std::span<const std::string_view> names) {
    std::vector<std::string> each;
    for (std::string_view name : names) each.push_back("encoding=\"" + std::string(name) + "\"");
    return kelvane::OneOf(std::vector<std::string_view>(each.begin(), each.end()));
}

}  // namespace

std::string ControlsShown(std::string_view text, const std::string& declared,
                          std::span<const ShowingReading> readings) {
    // Each way that those encodings read the text with characters that show, once, the least odd
    // of the file first.
    std::vector<std::pair<const ShowingReading*, std::string>> shown;
    for (const ShowingReading& r : readings)
        if (std::optional<std::string> as = ReadAs(text, declared, r.first);
            as && Readable(*as) &&
            std::none_of(shown.begin(), shown.end(), [&](const auto& s) { return s.second == *as; }))
            shown.emplace_back(&r, std::move(*as));
    if (shown.empty()) return {};
    const size_t least = shown.front().first->second;
    const auto rivals = std::find_if(shown.begin() + 1, shown.end(), [&](const auto& s) {
                            return !ClearlyMorePlausible(least, s.first->second);
                        }) != shown.end();
    // Of readings as plausible, windows-1252, which a file that declares Latin-1 is most often
    // written in, and an encoding of characters of more bytes, whose pairs the bytes of another
    // seldom all make, go before those of a byte a character.
    const std::string& first = shown.front().first->first;
    const bool before = first == "windows-1252" || !OneByteACharacter(first);
    if (!rivals || (before && std::all_of(shown.begin() + 1, shown.end(), [&](const auto& s) {
                        return ClearlyMorePlausible(least, s.first->second) || OneByteACharacter(s.first->first);
                    })))
        return ", as " + first + " reads them, " + kelvane::Quoted(shown.front().second) +
               " (if that is its encoding, its XML declaration names it: encoding=\"" + first + "\")";
    // A guess between them would as likely be wrong: the few that read them not clearly less
    // plausibly than the first are named, those whose letters the declared encoding writes too
    // first, as a file's text is in its letters.
    constexpr size_t kFew = 3;
    std::erase_if(shown, [&](const auto& s) { return ClearlyMorePlausible(least, s.first->second); });
    std::stable_partition(shown.begin(), shown.end(),
                          [&](const auto& s) { return Written(s.second, declared).has_value(); });
    if (shown.size() > kFew) shown.resize(kFew);
    std::vector<std::string> each;
    std::vector<std::string_view> names;
    for (const auto& [r, as] : shown) {
        each.push_back(names.empty() ? r->first + " reads them " + kelvane::Quoted(as)
                                     : r->first + " " + kelvane::Quoted(as));
        names.push_back(r->first);
    }
    return "; " + declared +
           ", which the file declares, does not read these bytes as a text, and none of the encodings that might "
           "reads them clearly best: " +
           kelvane::Joined(each) +
           " (if one of them is its encoding, its XML declaration names it: " + Declarations(names) + ")";
}

std::string OtherEncodings(std::string_view bytes) {
    const Whole whole = ReadWhole(bytes);
    if (whole.names.empty()) return {};
    std::string said = "; the file reads whole as " + kelvane::OneOf(whole.names);
    // A declaration of an encoding whose reading is no text would only garble it.
    if (!whole.plausible)
        return said + ", but in none as a text that someone wrote, and a declaration of any of them would garble "
                      "it: a file in another encoding names that one (iconv -l lists the names that this system "
                      "knows)";
    if (whole.alike.size() == 1)
        return said + ": if that is its encoding, its XML declaration names it (encoding=\"" +
               std::string(whole.alike.front()) + "\")";
    // Of two readings alike, the one named would be a guess.
    return said + ", and as " + std::string(whole.alike.front()) + " not clearly more plausibly than as " +
           kelvane::OneOf(std::span(whole.alike).subspan(1)) +
           ": if one of them is its encoding, its XML declaration names it (" + Declarations(whole.alike) + ")";
}

std::string NameAnEncoding(std::string_view bytes) {
    const Whole whole = ReadWhole(bytes);
    // No example where none reads the file, nor where the likeliest reading is no text: a
    // declaration of it would be refused, or garble the file.
    if (whole.alike.empty() || !whole.plausible)
        return "; a file in another encoding names it in its XML declaration (iconv -l lists the names that this "
               "system knows)";
    std::string said = "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
                       "encoding=\"" +
                       std::string(whole.alike.front()) + "\"?>";
    if (whole.alike.size() > 1)
        said += " or " + Declarations(std::span(whole.alike).subspan(1)) +
                " (the file reads whole in each, none clearly more plausibly)";
    return said;
}

std::string SavedAsUtf8Said(const SavedAsUtf8& saved, std::string_view read) {
    const std::optional<std::string> utf8 = ReadAs(read, saved.declared, "UTF-8");
    if (!utf8) return {};
    return DeclaresAndIsRead(saved.declared) + ", so this reads " + QuotedValue(std::string(read)) +
           "; but the file reads whole as UTF-8, in which this reads " + QuotedValue(*utf8) +
           " (if that is its encoding, its XML declaration names it: encoding=\"UTF-8\")";
}

}  // namespace frontends::xmltext

namespace frontends {

using namespace xmltext;

namespace {

// What two encodings of a byte a character read otherwise of the bytes of a text (`read`, as
// `declared` reads it): ": windows-1250 reads the bytes 0xc8 and 0xd8 as "Č" and "Ř", where
// windows-1252 reads "È" and "Ø"", the first eight such bytes; empty where one of them writes a
// character in more bytes.
std::string BytesReadOtherwise(std::string_view read, const std::string& declared, const std::string& readsAs) {
    const std::optional<std::array<std::string, 256>> from = ByteReadings(declared), to = ByteReadings(readsAs);
    const std::optional<std::string> bytes = Written(read, declared);
    if (!from || !to || !bytes) return {};
    std::vector<unsigned char> apart;
    for (char c : *bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((*from)[b] != (*to)[b] && std::find(apart.begin(), apart.end(), b) == apart.end()) apart.push_back(b);
    }
    if (apart.empty()) return {};
    constexpr size_t kMost = 8;
    std::vector<std::string> hex, as, was;
    for (size_t k = 0; k < apart.size() && k < kMost; ++k) {
        hex.push_back(Hex(apart[k], 2));
        as.push_back(kelvane::Quoted((*to)[apart[k]]));
        was.push_back(kelvane::Quoted((*from)[apart[k]]));
    }
    return ": " + readsAs + " reads the byte" + (apart.size() == 1 ? " " : "s ") + kelvane::Joined(hex) + " as " +
           kelvane::Joined(as) + ", where " + declared + " reads " + kelvane::Joined(was) +
           (apart.size() > kMost ? " (and " + std::to_string(apart.size() - kMost) +
                                       (apart.size() == kMost + 1 ? " byte more)" : " bytes more)")
                                 : "");
}

}  // namespace

std::string MisreadSaid(const Misread& misread, std::string_view inWhich, std::string_view read,
                        const TextPlaces* places) {
    const std::string declares = DeclaresAndIsRead(misread.declared) + ", but ";
    if (misread.notUtf8) {
        std::string where;
        if (places) where = ", the first at " + places->WhereByteStands(*misread.notUtf8);
        return declares +
               MixedSaid("in UTF-8, " + std::string(inWhich), "bytes that no UTF-8 reads stand elsewhere" + where);
    }
    if (!misread.alike.empty()) {
        // The name alone cannot tell which of them: each is named.
        std::vector<std::string_view> names{misread.readsAs};
        names.insert(names.end(), misread.alike.begin(), misread.alike.end());
        return declares + "it reads whole as " + kelvane::OneOf(names) + " too, each otherwise, and in each " +
               std::string(inWhich) +
               " (if one of them is its encoding, its XML declaration names it: " + Declarations(names) + ")";
    }
    return declares + "it reads " +
           (misread.plausibly ? "far more plausibly as " + misread.readsAs : "whole as " + misread.readsAs + " too") +
           ", in which " + std::string(inWhich) + BytesReadOtherwise(read, misread.declared, misread.readsAs) +
           " (if that is its encoding, its XML declaration names it: encoding=\"" + misread.readsAs + "\")";
}

}  // namespace frontends
