// The readings of a file in other encodings than the one it declares, for a name of it that
// selects nothing.
#include "frontends/OtherReadings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "XmlEncoding.h"
#include "XmlMixedPiece.h"
#include "XmlReadings.h"
#include "XmlTwoEncodings.h"
#include "XmlUtf8Scan.h"

namespace frontends {

using namespace xmltext;

std::optional<Misread> FarMorePlausible(std::string_view bytes) {
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return std::nullopt;
    // A file under a declaration of more bytes a character is weighed against UTF-8 in its
    // declared reading, which is asked for below anyway: read once, first.
    const bool oneByte = OneByteACharacter(declared);
    std::optional<std::string> read;
    if (!oneByte) read = ReadIn(bytes, declared);
    // Characters of several bytes that UTF-8 reads whole are no chance of another encoding: the
    // file is written in UTF-8, whatever the reading declared holds.
    if (oneByte || read)
        if (std::optional<SavedAsUtf8> saved = ReadWholeAsUtf8(bytes, read ? &*read : nullptr))
            return Misread{std::move(saved->declared), "UTF-8"};
    // So are runs of them beside bytes of the encoding declared: the file mixes the two.
    if (std::optional<TwoEncodings> two = MixesTwoEncodings(bytes))
        return Misread{declared, "UTF-8", true, two->notUtf8};
    if (oneByte) read = ReadIn(bytes, declared);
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

namespace {

// The Windows code page of the declared encoding's letters, which a file that declares it is most
// often written in: windows-1250 for ISO-8859-2, by whichever of its names (latin2, ISO_8859-2,
// ...), else windows-1252, as for Latin-1.
std::string_view WindowsPageOf(const std::string& declared) {
    static const std::optional<std::array<std::string, 256>> latin2 = ByteReadings("ISO-8859-2");
    return latin2 && ByteReadings(declared) == latin2 ? "windows-1250" : "windows-1252";
}

// Each way of reading the file once, the likeliest first, and named by that code page (`windows`)
// where it reads the file as another does (windows-1252 reads the Czech "žížala" of windows-1250
// alike). Of readings as plausible, that code page and an encoding of characters of more bytes,
// whose pairs the bytes of another seldom all make, go before those of a byte a character; that
// code page not before such an encoding that reads the bytes in letters where it reads signs.
// None whose reading garbles the characters of UTF-8 of a piece that mixes them with bytes of
// another encoding (MixesWithinAPiece) is among them.
std::vector<Reading> WaysOfReading(std::string_view bytes, const Declared& declared, std::string_view windows) {
    std::vector<Reading> ranked;
    std::vector<Reading> showing = ShowingReadings(bytes, declared.name);
    if (const std::optional<MixedPiece> piece = MixesWithinAPiece(bytes, declared))
        std::erase_if(showing, [&](const Reading& r) { return piece->Garbles(r.name); });
    for (Reading& r : showing) {
        const auto alike =
            std::find_if(ranked.begin(), ranked.end(), [&](const Reading& o) { return o.text == r.text; });
        if (alike == ranked.end()) ranked.push_back(std::move(r));
        else if (r.name == windows) alike->name = r.name;
    }
    if (ranked.empty()) return ranked;
    const size_t least = ranked.front().odd;
    auto letters = [&](const Reading& r) {
        return std::any_of(ranked.begin(), ranked.end(),
                           [&](const Reading& o) { return o.odd == least && NoPeerOfLetters(r, o); });
    };
    if (auto page = std::find_if(ranked.begin(), ranked.end(),
                                 [&](const Reading& r) { return r.odd == least && r.name == windows; });
        page != ranked.end() && !letters(*page))
        std::rotate(ranked.begin(), page, page + 1);
    return ranked;
}

// Of the ways of reading a file, the likeliest first, those that the verdict names: the first and
// the others that read the file not clearly less plausibly (none where no other does, and the
// first is named alone), but where the first is that code page or of characters of more bytes,
// those of a byte a character that it goes before. That code page goes before the encodings of
// older systems (DOS, Mac OS), not before another Windows code page that reads the file as
// plausibly (OtherWindowsPage). Those whose letters the declared encoding writes too go first, as
// a file's text is in its letters, and three at most are named.
std::vector<std::string> Peers(const std::vector<Reading>& ranked, std::string_view windows,
                               const std::string& declared) {
    const Reading& first = ranked.front();
    auto otherPage = [&](const Reading& r) { return first.name == windows && OtherWindowsPage(first, r); };
    const bool before = first.name == windows || !OneByteACharacter(std::string(first.name));
    auto tie = [&](const Reading& r) { return &r != &first && !ClearlyMorePlausible(first.odd, r.odd); };
    auto rival = [&](const Reading& r) {
        return tie(r) && (!before || !OneByteACharacter(std::string(r.name)) || otherPage(r));
    };
    if (std::none_of(ranked.begin(), ranked.end(), rival)) return {};
    std::vector<const Reading*> peers{&first};
    for (const Reading& r : ranked)
        if (first.name == windows ? rival(r) : tie(r)) peers.push_back(&r);
    std::stable_partition(peers.begin(), peers.end(),
                          [&](const Reading* r) { return Written(r->text, declared).has_value(); });
    constexpr size_t kFew = 3;
    if (peers.size() > kFew) peers.resize(kFew);
    std::vector<std::string> names;
    for (const Reading* r : peers) names.emplace_back(r->name);
    return names;
}

}  // namespace

std::optional<Verdict> FileVerdict(std::string_view bytes) {
    const Declared declared = DeclaredIn(bytes);
    if (declared.name.empty()) return std::nullopt;
    const std::optional<std::string> read = ReadIn(bytes, declared.name);
    if (!read) return std::nullopt;
    Verdict verdict;
    verdict.declaredReadable = Readable(*read);
    // A file saved as UTF-8 is of UTF-8, as what is said of it once it is read has it; one that
    // mixes UTF-8 with another encoding is of none that a declaration would read it all in.
    if (ReadWholeAsUtf8(bytes, &*read)) {
        verdict.names.push_back("UTF-8");
        return verdict;
    }
    if (MixesTwoEncodings(bytes)) return verdict;
    const std::string_view windows = WindowsPageOf(declared.name);
    const std::vector<Reading> ranked = WaysOfReading(bytes, declared, windows);
    if (ranked.empty()) return verdict;
    // The likeliest alone where no other reads the file as plausibly; else a guess between them
    // would as likely be wrong, and the few that might are named.
    verdict.names = Peers(ranked, windows, declared.name);
    if (verdict.names.empty()) {
        verdict.names.emplace_back(ranked.front().name);
        verdict.plausibly = ClearlyMorePlausible(ranked.front().odd, Oddness(*read));
    }
    return verdict;
}

namespace {

// Of the encodings that the verdict on a file that declares `declared` names, the first in which
// `selects` holds, with the others in which it holds too, each reading the file otherwise; and,
// where it names more than one, all of them, as none reads the file clearly best.
std::optional<Misread> AmongVerdict(const std::string& declared, const Verdict& verdict,
                                    const std::function<bool(const Misread&)>& selects) {
    std::optional<Misread> found;
    for (const std::string& name : verdict.names) {
        Misread misread{declared, name, verdict.plausibly};
        if (!selects(misread)) continue;
        if (found) found->alike.push_back(name);
        else found = std::move(misread);
    }
    if (found && verdict.names.size() > 1) found->peers = verdict.names;
    return found;
}

}  // namespace

std::optional<Misread> OtherReadings::Find(std::string_view bytes,
                                           const std::function<bool(const Misread&)>& selects) const {
    if (!plausible_) plausible_.emplace(FarMorePlausible(bytes));
    if (!verdict_) verdict_.emplace(FileVerdict(bytes));
    // Where the encoding declared reads the file with a control, the verdict on it is what each
    // notice of the file names: the one that reads it clearly best, else, of those that might,
    // the ones in which `selects` holds, none other. A file that mixes UTF-8 with the encoding
    // declared is told so, as its load's notice has it.
    const Verdict* verdict =
        *verdict_ && !(*verdict_)->declaredReadable && !(*verdict_)->names.empty() ? &**verdict_ : nullptr;
    if (*plausible_ && (!verdict || (*plausible_)->notUtf8) && selects(**plausible_)) return *plausible_;
    if (verdict) return AmongVerdict(EightBitDeclared(bytes), *verdict, selects);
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
