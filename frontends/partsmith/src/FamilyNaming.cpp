// Family naming and the skip rule: the part GUID of a part instance, the names of its family and
// family file, its category, part type and template, and whether its group is skipped.
#include "FamilyStages.h"

#include <set>

#include "PartLookups.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace partsmith {

using kelvane::StrakeSetting;
namespace Category = kelvane::RevitEnum::BuiltInCategory;
namespace math = kelvane::math;

namespace {

// Room for " (" + 36-digit GUID + ")" and a four-character extension within the 255 bytes
// that one file name may hold.
constexpr size_t kMaxFamilyNameBytes = 200;

}  // namespace

std::string Partsmith::GetFamilyName(const RevitContents& contents, const RevitPartsInstance& instance) {
    const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(&instance);
    if (!mep) return "";
    std::string name(math::Trim(MEPFamilyOf(contents, *mep).Name));
    if (!name.empty()) name = kelvane::link::StringUtils::NormalizationFileName(name);
    name = kelvane::CutUtf8(name, kMaxFamilyNameBytes);
    if (name.empty()) name = "_";
    return name;
}

std::string Partsmith::LoadFamilyNameFor(const std::string& familyName, const std::string& partsGuid) {
    return familyName + " (" + partsGuid + ")";
}

std::string Partsmith::GetLoadFamilyName(const std::string& familyName, const RevitParts* parts,
                                         std::string& partsGuid) {
    std::optional<math::GUID> guid;
    if (parts) guid = math::GUID::TryParse(parts->UniqueID);
    if (!guid) guid = math::GUID::NewGuid();
    bool ok = math::StringConvert::UuidToGuid(*guid, partsGuid);
    return LoadFamilyNameFor(familyName, ok ? partsGuid : guid->ToString());
}

int32_t Partsmith::GetFamilyCategory(const RevitContents& contents, const RevitPartsInstance& instance,
                                     const PartsmithMappingPartsItem* item, std::string& partType) {
    partType = "Normal";
    if (item && item->FamilyCategory != Category::INVALID) {
        if (item->FamilyCategory == Category::ElectricalEquipment) partType = "OtherPanel";
        return item->FamilyCategory;
    }
    if (const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(&instance)) {
        const auto& family = MEPFamilyOf(contents, *mep);
        if (auto it = family.PartTypes.find(mep->MEPTypeID); it != family.PartTypes.end()) partType = it->second;
        return family.CategoryID == Category::INVALID ? Category::MechanicalEquipment : family.CategoryID;
    }
    return Category::MechanicalEquipment;
}

std::string Partsmith::GetFamilyTemplateName(int32_t category, const std::string& partType) {
    std::string name = Category::Name(category);
    return (name.size() > 4 ? name.substr(4) : std::string()) + "-" + partType;
}

std::string Partsmith::TemplateFile(const std::string& templateName, std::string* missing) {
    const std::string& folder = StrakeSetting::ProjectTemplatesFolder;
    std::string fallback = kelvane::files::JoinPath(folder, kFallbackTemplate);
    // The part type comes from the link file: it may name a template, never a path.
    bool plain =
        !templateName.empty() && templateName[0] != '.' && templateName.find_first_of("/\\") == std::string::npos;
    for (unsigned char c : templateName)
        if (c < 0x20 || c == 0x7f) plain = false;
    std::string file = kelvane::files::JoinPath(folder, templateName + ".rfa");
    // A template whose look fails for another reason than that it is missing is taken as it is:
    // its open then fails with that cause, where the fallback would build the family of another
    // template without a word of why.
    kelvane::Result<bool> found = plain ? kelvane::files::IsRegularFile(file) : false;
    if (!found.HasValue()) found.Failure().Drop();  // the open says it
    if (plain && (file == fallback || !found.HasValue() || found.Value())) return file;
    if (missing) *missing = templateName + ".rfa";
    return fallback;
}

std::string Partsmith::PolymeshFamilyName(const std::string& loadFamilyName) {
    std::string digest = kelvane::files::Sha256Hex("polymesh family of " + loadFamilyName);
    math::GUID guid = *math::GUID::TryParse(digest.substr(0, 32));
    guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0f) | 0x80);  // version 8: made here
    guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3f) | 0x80);
    return guid.ToString();
}

std::vector<std::string> PlannedOutputs(const RevitContents& contents, const PartGroups& groups,
                                        const std::set<std::string>& skip) {
    std::set<std::string> files;
    for (const auto& partsGuid : groups.order) {
        if (skip.count(partsGuid)) continue;
        for (const RevitPartsInstance* instance : groups.groups.at(partsGuid)) {
            if (!dynamic_cast<const RevitMEPPartsInstance*>(instance)) continue;
            std::string load = Partsmith::LoadFamilyNameFor(Partsmith::GetFamilyName(contents, *instance), partsGuid);
            files.insert(FamilyFileName(load));
            files.insert(CacheInfoFileName(load));
            files.insert(FamilyFileName(Partsmith::PolymeshFamilyName(load)));
        }
    }
    return {files.begin(), files.end()};
}

bool Partsmith::RfaSave_IsNeedSkipFamily(const RevitContents& contents, const RevitPartsInstance& instance,
                                         const RevitParts* parts) {
    std::string partType;
    GetFamilyCategory(contents, instance, nullptr, partType);
    if (partType == "Damper") return true;
    if (!parts) parts = &PartsOf(contents, instance);
    for (const auto& c : parts->Connectors)
        if (c.Type == 2) return true;
    for (const auto& g : parts->Geometries)
        if (const auto* v = g->GetVisibility())
            if (!v->IsShownInCoarse || !v->IsShownInMedium || !v->IsShownInFine) return true;
    return false;
}

}  // namespace partsmith
