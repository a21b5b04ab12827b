#include "XmlReadingNotices.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlMixedPiece.h"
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

// How each of the encodings of those names reads a value (`value`, as the file writes it), quoted
// after a space (" (\"王暻_\")"), one reading of it each; empty for one that does not read it whole
// as a text that shows (a control, a code point of private use), and where the value is not known.
std::vector<std::string> ReadingsShown(std::span<const std::string_view> names, std::string_view value) {
    std::vector<std::string> shown;
    for (std::string_view name : names) {
        const std::optional<std::string> read = value.empty() ? std::nullopt : ReadIn(value, std::string(name));
        shown.push_back(read && Readable(*read) && !HoldsPrivateUse(*read) ? " (" + QuotedValue(*read) + ")"
                                                                           : std::string());
    }
    return shown;
}

// "GB18030 (\"王暻_\") or windows-1252 (\"Íõ•Ç_\")": each name with its reading of the value.
std::string NamesWithReadings(std::span<const std::string_view> names, std::string_view value) {
    const std::vector<std::string> shown = ReadingsShown(names, value);
    std::vector<std::string> each;
    for (size_t k = 0; k < names.size(); ++k) each.push_back(std::string(names[k]) + shown[k]);
    return kelvane::OneOf(std::vector<std::string_view>(each.begin(), each.end()));
}

}  // namespace

std::string ControlsShown(std::string_view text, const std::string& declared, std::span<const std::string> verdict) {
    // How each encoding that the verdict on the file names reads the text, where with characters
    // that show.
    std::vector<std::pair<std::string_view, std::string>> shown;
    for (const std::string& name : verdict)
        if (std::optional<std::string> as = ReadAs(text, declared, name); as && Readable(*as))
            shown.emplace_back(name, std::move(*as));
    if (shown.empty()) return {};
    if (verdict.size() == 1)
        return ", as " + verdict.front() + " reads them, " + QuotedValue(shown.front().second) +
               " (if that is its encoding, its XML declaration names it: encoding=\"" + verdict.front() + "\")";
    std::vector<std::string> each;
    std::vector<std::string_view> names;
    for (const auto& [name, as] : shown) {
        each.push_back(names.empty() ? std::string(name) + " reads them " + QuotedValue(as)
                                     : std::string(name) + " " + QuotedValue(as));
        names.push_back(name);
    }
    return "; " + declared +
           ", which the file declares, does not read these bytes as a text, and none of the encodings that might "
           "reads them clearly best: " +
           kelvane::Joined(each) +
           " (if one of them is its encoding, its XML declaration names it: " + Declarations(names) + ")";
}

std::string OtherEncodings(std::string_view bytes, const Declared& declared, const MixedPiece* piece,
                           const MixedPieceSaid& mixed, std::string_view value) {
    const Whole whole = ReadWhole(bytes, declared, piece);
    if (whole.garbled) return mixed(whole.clearlyMixed);
    if (whole.names.empty()) return {};
    std::string said = "; the file reads whole as " + NamesWithReadings(whole.names, value);
    // Where no reading is one of a text, none is offered to declare, and of several the likeliest is
    // named with its reading: a user tells by the names whether it is the file's encoding.
    if (!whole.plausible) {
        said += ", but in none as a text that someone wrote";
        if (whole.names.size() > 1) {
            said += "; the likeliest is " + NamesWithReadings(std::span(whole.alike).first(1), value);
            if (whole.alike.size() > 1)
                said += ", not clearly more plausibly than " + kelvane::OneOf(std::span(whole.alike).subspan(1));
        }
        return said + ": a file in another encoding names that one (iconv -l lists the names that this system knows)";
    }
    if (whole.alike.size() == 1)
        return said + ": if that is its encoding, its XML declaration names it (encoding=\"" +
               std::string(whole.alike.front()) + "\")";
    // Of two readings alike, the one named would be a guess.
    return said + ", and as " + std::string(whole.alike.front()) + " not clearly more plausibly than as " +
           kelvane::OneOf(std::span(whole.alike).subspan(1)) +
           ": if one of them is its encoding, its XML declaration names it (" + Declarations(whole.alike) + ")";
}

std::string NameAnEncoding(std::string_view bytes, const Declared& declared, const MixedPiece* piece,
                           const MixedPieceSaid& mixed, std::string_view value) {
    const Whole whole = ReadWhole(bytes, declared, piece);
    if (whole.garbled) return mixed(whole.clearlyMixed);
    // No example where none reads the file, nor where the likeliest reading is no text: a
    // declaration of it would be refused, or garble the file.
    if (whole.alike.empty() || !whole.plausible)
        return "; a file in another encoding names it in its XML declaration (iconv -l lists the names that this "
               "system knows)";
    const std::vector<std::string> shown = ReadingsShown(whole.alike, value);
    std::string said = "; a file in another encoding names it in its XML declaration, such as <?xml version=\"1.0\" "
                       "encoding=\"" +
                       std::string(whole.alike.front()) + "\"?>" + shown.front();
    if (whole.alike.size() > 1) {
        std::vector<std::string> others;
        for (size_t k = 1; k < whole.alike.size(); ++k)
            others.push_back("encoding=\"" + std::string(whole.alike[k]) + "\"" + shown[k]);
        said += " or " + kelvane::OneOf(std::vector<std::string_view>(others.begin(), others.end())) +
                " (the file reads whole in each, none clearly more plausibly)";
    }
    return said;
}

std::string SavedAsUtf8Said(const SavedAsUtf8& saved, std::string_view read, std::string_view written) {
    // The file's bytes are its reading in UTF-8: quoted as they are, nothing converted.
    return DeclaresAndIsRead(saved.declared) + ", so this reads " + QuotedValue(read) +
           "; but the file reads whole as UTF-8, in which this reads " + QuotedValue(written) +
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
    std::vector<std::string_view> names{misread.readsAs};
    names.insert(names.end(), misread.alike.begin(), misread.alike.end());
    if (misread.peers.size() > names.size()) {
        // None of them reads the file clearly best, as each notice of it says: the name tells
        // which of them.
        const std::vector<std::string_view> peers(misread.peers.begin(), misread.peers.end());
        const std::string none = declares + "it reads whole as " + kelvane::OneOf(peers) +
                                 " too, none of them clearly more plausibly than the others, and ";
        if (names.size() > 1)
            return none + "in each of " + kelvane::Joined(names) + " " + std::string(inWhich) +
                   " (if one of them is its encoding, its XML declaration names it: " + Declarations(names) + ")";
        return none + "in " + misread.readsAs + " " + std::string(inWhich) +
               BytesReadOtherwise(read, misread.declared, misread.readsAs) +
               " (if that is its encoding, its XML declaration names it: encoding=\"" + misread.readsAs + "\")";
    }
    if (names.size() > 1) {
        // The name alone cannot tell which of them: each is named.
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
