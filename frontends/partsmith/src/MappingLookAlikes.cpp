// What the family mapping tells of a part of the link file that no entry maps, once a name selects
// nothing: the part of the file whose names look like its own, the model of a part whose name looks
// like the link file's, and the part that the file would name were it read in the encoding that
// reads it far more plausibly than the one it declares.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/OtherReadings.h"
#include "frontends/XmlFiles.h"
#include "kelvane/Characters.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/LookAlike.h"
#include "kelvane/OneForm.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithMapping.h"

namespace partsmith {

std::optional<PartsmithMapping::MisreadPart> PartsmithMapping::MisreadPartOf(const std::string& group,
                                                                             const std::string& part,
                                                                             bool mirrored) const {
    // Names of ASCII alone read alike in every encoding that a misread is told of.
    if (bytes_.empty() || (kelvane::IsAscii(group) && kelvane::IsAscii(part))) return std::nullopt;
    // The link file's names as the file's bytes would hold them in an encoding that reads it,
    // read in the one it declares: the part of the file that they are.
    auto readIn = [&](const frontends::Misread& misread) -> std::optional<NearPart> {
        std::optional<std::string> groupRead = frontends::ReadAs(group, misread.readsAs, misread.declared);
        std::optional<std::string> partRead = frontends::ReadAs(part, misread.readsAs, misread.declared);
        if (!groupRead || !partRead || (*groupRead == group && *partRead == part)) return std::nullopt;
        std::optional<NearPart> read = NearPartOf(*groupRead, *partRead, mirrored);
        if (!read || read->group != *groupRead || read->part != *partRead) return std::nullopt;
        return read;
    };
    if (const std::optional<frontends::Misread> misread =
            readings_.Find(bytes_, [&](const frontends::Misread& m) { return readIn(m).has_value(); }))
        return MisreadPart{*readIn(*misread), *misread};
    // Else the part whose names, so read, are the link file's but for letter case: the file's
    // parts are read in that encoding and folded, as the link file's names once folded cannot be
    // written back.
    const std::optional<std::string> groupFolded = kelvane::CaseFolded(group), partFolded = kelvane::CaseFolded(part);
    if (!groupFolded || !partFolded) return std::nullopt;
    auto foldedIn = [&](const frontends::Misread& misread) -> const WrittenPart* {
        auto [keys, made] = folded_.try_emplace(misread.readsAs);
        if (made) {
            for (const auto& [key, written] : looks_) {
                std::optional<std::string> groupRead =
                    frontends::ReadAs(written.group, misread.declared, misread.readsAs);
                std::optional<std::string> partRead =
                    frontends::ReadAs(written.part, misread.declared, misread.readsAs);
                // Names that both read alike are the declared encoding's own: no other is told of them.
                if (!groupRead || !partRead || (*groupRead == written.group && *partRead == written.part)) continue;
                std::optional<std::string> g = kelvane::CaseFolded(*groupRead), p = kelvane::CaseFolded(*partRead);
                if (g && p) keys->second.try_emplace(PartKey(*g, *p, written.mirrored), key);
            }
        }
        auto found = keys->second.find(PartKey(*groupFolded, *partFolded, mirrored));
        return found == keys->second.end() ? nullptr : &looks_.at(found->second);
    };
    const std::optional<frontends::Misread> misread =
        readings_.Find(bytes_, [&](const frontends::Misread& m) { return foldedIn(m) != nullptr; });
    if (!misread) return std::nullopt;
    const WrittenPart* written = foldedIn(*misread);
    return MisreadPart{NearPart{written->group, written->part, PlaceAt(written->offset)}, *misread, true};
}

namespace {
// A name as it looks (UnseenIn's plain form), of a name of the link file as of one of the mapping.
std::string Looks(const std::string& name) {
    std::string plain = name;
    (void)kelvane::UnseenIn(name, &plain);
    return plain;
}
// The name as it looks, in Unicode's compatibility form: full-width letters, a ligature, an accent
// apart from its letter written one way.
std::string InOneForm(const std::string& name) { return kelvane::OneForm(Looks(name)).value_or(name); }
// The name as it looks, brought to its skeleton: an en dash and a hyphen, a Cyrillic letter and
// the Latin one it looks like, written one way, as Unicode's confusables have them.
std::string InSkeleton(const std::string& name) { return kelvane::Skeleton(Looks(name)).value_or(name); }
// Whether the mapping's name is a slip from the link file's: the same but for letter case, or
// misspelt in a name long enough that a slip is not another short name ("P1" for "P2"), where
// what differs is not a word or number of its own, as another item's name differs ("Pump A" for
// "Pump B", "FCU-2" for "FCU-1"). Both are looked at with their letters in one case, as Unicode
// folds those of every script: "НАСОС" is "Насос" in another case, and "PUMP P-2" another item
// than "Pump P-1".
bool Slip(const std::string& written, const std::string& named) {
    if (written == named || !kelvane::LooksMisspelt(written, named)) return false;
    const std::u32string a = kelvane::CaseFoldedCharacters(written), b = kelvane::CaseFoldedCharacters(named);
    if (a == b) return true;
    if (b.size() < 5) return false;
    // What differs, between the characters that both begin and end with.
    size_t head = 0, tail = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const auto word = kelvane::IsWordCharacter;
    const std::u32string_view x = std::u32string_view(a).substr(head, a.size() - head - tail),
                              y = std::u32string_view(b).substr(head, b.size() - head - tail);
    const bool apart = (head == 0 || !word(b[head - 1])) && (tail == 0 || !word(b[b.size() - tail]));
    return !(apart && !x.empty() && !y.empty() && std::all_of(x.begin(), x.end(), word) &&
             std::all_of(y.begin(), y.end(), word));
}
}  // namespace

kelvane::Place PartsmithMapping::PlaceAt(std::optional<size_t> offset) const {
    return frontends::PlaceIn(places_.get(), offset, fileName_);
}

std::optional<PartsmithMapping::NearPart> PartsmithMapping::NearPartOf(const std::string& group,
                                                                       const std::string& part, bool mirrored) const {
    // The parts of the file by their names brought so, made once it is needed, and the one of the
    // link file's names brought so.
    auto alike = [&](std::optional<std::map<std::string, std::string>>& keys,
                     std::string (*brought)(const std::string&)) -> const WrittenPart* {
        if (!keys) {
            keys.emplace();
            for (const auto& [key, written] : looks_)
                keys->try_emplace(PartKey(brought(written.group), brought(written.part), written.mirrored), key);
        }
        auto found = keys->find(PartKey(brought(group), brought(part), mirrored));
        return found == keys->end() ? nullptr : &looks_.at(found->second);
    };
    auto near = looks_.find(PartKey(Looks(group), Looks(part), mirrored));
    const WrittenPart* written = near == looks_.end() ? nullptr : &near->second;
    if (!written) written = alike(forms_, InOneForm);
    if (!written) written = alike(skeletons_, InSkeleton);
    if (!written) return std::nullopt;
    return NearPart{written->group, written->part, PlaceAt(written->offset)};
}

std::optional<PartsmithMapping::NearPart> PartsmithMapping::SlipPartOf(const std::string& group,
                                                                       const std::string& part, const std::string& name,
                                                                       bool mirrored) const {
    const WrittenPart* byName = nullptr;
    const WrittenPart* slip = nullptr;
    size_t slips = 0;
    for (const auto& [key, written] : looks_) {
        if (written.mirrored != mirrored) continue;
        const bool sameGroup = written.group == group;
        if (!sameGroup && !Slip(written.group, group)) continue;
        if (written.part == part ? !sameGroup : Slip(written.part, part)) {
            slip = &written;
            ++slips;
        } else if (sameGroup && written.part == name && !byName) {
            byName = &written;
        }
    }
    const WrittenPart* found = slips == 1 ? slip : slips == 0 ? byName : nullptr;
    if (!found) return std::nullopt;
    return NearPart{found->group, found->part, PlaceAt(found->offset)};
}

std::optional<PartsmithMapping::NearModel> PartsmithMapping::NearModelOf(const std::string& group,
                                                                         const std::string& part, bool mirrored,
                                                                         const std::string& model) const {
    const std::string models = PartKey(group, part, mirrored) + "\\";
    if (partsDictionary.count(models + model)) return std::nullopt;
    // The part's models, whose keys follow its own.
    for (std::string (*brought)(const std::string&) : {Looks, InOneForm, InSkeleton}) {
        const std::string meant = brought(model);
        for (auto it = partsDictionary.lower_bound(models);
             it != partsDictionary.end() && it->first.starts_with(models); ++it) {
            const std::string written = it->first.substr(models.size());
            if (brought(written) == meant && !it->second.empty())
                return NearModel{written, PlaceAt(it->second.front().Offset)};
        }
    }
    // A slip, where one model alone of the part is.
    std::optional<NearModel> slip;
    for (auto it = partsDictionary.lower_bound(models); it != partsDictionary.end() && it->first.starts_with(models);
         ++it) {
        const std::string written = it->first.substr(models.size());
        if (it->second.empty() || !Slip(written, model)) continue;
        if (slip) return std::nullopt;
        slip = NearModel{written, PlaceAt(it->second.front().Offset)};
    }
    return slip;
}

}  // namespace partsmith
