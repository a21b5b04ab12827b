// What the family mapping tells of a part of the link file that no entry maps, once a name selects
// nothing: the part of the file whose names look like its own, and the part that the file would
// name were it read in the encoding that reads it far more plausibly than the one it declares.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "frontends/XmlFiles.h"
#include "kelvane/OneForm.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithMapping.h"

namespace partsmith {

std::optional<PartsmithMapping::MisreadPart> PartsmithMapping::MisreadPartOf(const std::string& group,
                                                                             const std::string& part,
                                                                             bool mirrored) const {
    if (!misread_) {
        std::optional<frontends::Misread> found;
        if (!bytes_.empty()) found = frontends::FarMorePlausible(bytes_);
        misread_ = found ? std::make_shared<const frontends::Misread>(std::move(*found)) : nullptr;
    }
    const frontends::Misread* misread = misread_->get();
    // Names of ASCII alone read alike in every encoding that a misread is told of.
    if (!misread || (kelvane::IsAscii(group) && kelvane::IsAscii(part))) return std::nullopt;
    // The link file's names as the file's bytes would hold them in the encoding that reads it
    // best, read in the one it declares.
    std::optional<std::string> groupRead = frontends::ReadAs(group, misread->readsAs, misread->declared);
    std::optional<std::string> partRead = frontends::ReadAs(part, misread->readsAs, misread->declared);
    if (!groupRead || !partRead || (*groupRead == group && *partRead == part)) return std::nullopt;
    std::optional<NearPart> read = NearPartOf(*groupRead, *partRead, mirrored);
    if (!read || read->group != *groupRead || read->part != *partRead) return std::nullopt;
    return MisreadPart{std::move(*read), misread->declared, misread->readsAs};
}

std::optional<PartsmithMapping::NearPart> PartsmithMapping::NearPartOf(const std::string& group,
                                                                       const std::string& part, bool mirrored) const {
    auto looks = [](const std::string& name) {
        std::string plain = name;
        (void)kelvane::UnseenIn(name, &plain);
        return plain;
    };
    auto near = looks_.find(PartKey(looks(group), looks(part), mirrored));
    const WrittenPart* written = near == looks_.end() ? nullptr : &near->second;
    if (!written) {
        // Full-width letters, a ligature, an accent apart from its letter: names that look alike
        // as Unicode's compatibility form writes them one way.
        auto form = [&](const std::string& name) { return kelvane::OneForm(looks(name)).value_or(name); };
        if (!forms_) {
            forms_.emplace();
            for (const auto& [key, part] : looks_)
                forms_->try_emplace(PartKey(form(part.group), form(part.part), part.mirrored), key);
        }
        auto alike = forms_->find(PartKey(form(group), form(part), mirrored));
        if (alike == forms_->end()) return std::nullopt;
        written = &looks_.at(alike->second);
    }
    kelvane::Place place{fileName_, 0, 0, {}};
    if (written->offset && places_) place = places_->At(*written->offset, fileName_);
    return NearPart{written->group, written->part, std::move(place)};
}

}  // namespace partsmith
