// Partsmith's targets file: the parts to build families for.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Place.h"

namespace frontends {
class TextPlaces;
}  // namespace frontends

namespace partsmith {

// The part GUIDs to build families for.
class PartsmithTargets {
public:
    struct Target {
        std::string partsGuid;
        std::optional<size_t> offset;  // of its Family element, in the text read (PlaceOf)
        bool written = true;           // false where the Family has no PartsGuid (partsGuid empty)
    };

    // False, with Failure() saying why, when the file does not load; a value of the wrong form
    // says where it stands. What the file holds that is ignored goes to `notice`, by default to
    // the log. So for Partsmith's other settings files, whose Failure() is likewise the reason of
    // the last load alone.
    bool Load(const std::string& fileName, const frontends::Notice& notice = {});
    const kelvane::Error& Failure() const { return failure_.Get(); }
    // Exact comparison: no normalisation of letter case, braces or hyphens.
    bool Contains(const std::string& partsGuid) const { return guids_.count(partsGuid) != 0; }
    const std::set<std::string>& Guids() const { return guids_; }
    // Each GUID once, in the order of the file.
    const std::vector<Target>& Listed() const { return listed_; }
    // The place of a target's Family element, with the file; found when it is asked for.
    kelvane::Place PlaceOf(const Target& target) const;
    // The places of the file's text: what finding them has cost (TextPlaces::Counted).
    const frontends::TextPlaces* Places() const { return places_.get(); }

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    std::set<std::string> guids_;
    std::vector<Target> listed_;
    std::string fileName_;
    std::shared_ptr<const frontends::TextPlaces> places_;
    kelvane::LastFailure failure_;
};

}  // namespace partsmith
