#include <pugixml.hpp>

#include "SettingsReading.h"
#include "partsmith/PartsmithTargets.h"

namespace partsmith {

using namespace reading;

bool PartsmithTargets::Load(const std::string& fileName, const frontends::Notice& notice) {
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error PartsmithTargets::Read(const std::string& fileName, const frontends::Notice& notice) {
    SettingsFile file(fileName, notice, {{"Family", "the root"}});
    if (kelvane::Error e = file.Load()) return e;
    file.OtherAttributes(file.Root(), {});
    ForEachElement(file.Root(), [&](const pugi::xml_node& child) {
        if (!Named(child, "Family")) return file.Unknown(child, {"Family"});
        file.Leaf(child, {"PartsGuid"});
        const pugi::xml_attribute written = child.attribute("PartsGuid");
        std::string guid = written.value();
        if (!guids_.insert(guid).second) return;
        if (std::string controls = file.ControlsIn(guid, "target"); !controls.empty())
            file.Say(file.PlaceOf(child, written, SettingsFile::AttributeText(child, "PartsGuid")),
                     controls + ": it is taken as written");
        // Its place is found only when it is said: most targets never are.
        listed_.push_back({guid, file.OffsetOf(child), static_cast<bool>(written)});
    });
    fileName_ = fileName;
    places_ = file.Places();
    return {};
}

kelvane::Place PartsmithTargets::PlaceOf(const Target& target) const {
    return frontends::PlaceIn(places_.get(), target.offset, fileName_);
}

}  // namespace partsmith
