// Family creation: a family file per MEP family of a group, made from its template and filled
// with the part's geometry, connectors and family parameters.
#include "FamilyStages.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "PartLookups.h"
#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "frontends/XmlFiles.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/LookAlike.h"
#include "kelvane/OneForm.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/Shown.h"

namespace partsmith {

using frontends::Quoted;
using kelvane::ExportLogger;
using kelvane::StrakeBmFamilyDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::StrakeParameterInfo;
using kelvane::StrakeSetting;
using kelvane::link::GeometryKind;
using kelvane::link::RevitGeometries;
using kelvane::link::RevitGeometry;
using kelvane::link::RevitGeometryPtr;
namespace Category = kelvane::RevitEnum::BuiltInCategory;
namespace math = kelvane::math;

namespace {

// Why nothing is made of a geometry when the core library refused nothing (a geometry of no form).
constexpr const char* kNothingMade = "no element of the family is made of it";

// Why nothing is made of a geometry: the last refusal of the core library met on the way, or
// kNothingMade. Of one that is made, no error: its refusals, which a fallback made up for, are
// not said.
kelvane::Error Skipped(bool made, kelvane::Error refused) {
    if (made) {
        refused.Drop();
        return {};
    }
    return refused ? std::move(refused) : kelvane::Error::Said(kNothingMade);
}

// Why the database refused a change that gave false; no error when it gave true.
kelvane::Error Refusal(bool made, const kelvane::StrakeBmDatabase& db) {
    return made ? kelvane::Error() : db.Failure();
}

// One change to the family in a transaction of its own: committed when `make` made it (no
// error), else rolled back, and what the core library refused logged as skipped, `what()` saying
// what, and the family made without it.
template <typename Make, typename What>
void InTransaction(StrakeBmFamilyDatabase& db, Make make, What what) {
    StrakeBmTransaction t(db);
    t.Start();
    if (kelvane::Error why = make()) {
        t.RollBack();
        frontends::LogSkipped(what(), why.Text());
    } else {
        t.Commit();
    }
}

// The mapping item of the MEP family as this instance uses it, its group and part named so;
// none without a mapping.
const PartsmithMappingPartsItem* MappingItemOf(const PartsmithMapping* mapping, const std::string& group,
                                               const std::string& part, const kelvane::link::RevitMEPFamily& family,
                                               const RevitMEPPartsInstance& mep) {
    if (!mapping) return nullptr;
    if (auto model = family.TypeNames.find(mep.MEPTypeID); model != family.TypeNames.end()) {
        std::map<std::string, std::string> propertyKeys;
        for (const auto& p : mep.Parameters) propertyKeys[p.Group + "." + p.Name] = p.Value;
        return mapping->GetPartsMappingItem(group, part, mep.Mirrored, model->second, propertyKeys);
    }
    return mapping->GetPartsMappingItem(group, part, mep.Mirrored);
}
const PartsmithMappingPartsItem* MappingItemOf(const PartsmithMapping* mapping,
                                               const kelvane::link::RevitMEPFamily& family,
                                               const RevitMEPPartsInstance& mep) {
    return MappingItemOf(mapping, family.BunruiGroupKey, family.FullName, family, mep);
}

// Why a name of the mapping (`written`, called `what`) does not select the link file's that it
// looks like (`named`), into `why`: what does not show in either ("the mapping's part name ends
// in a no-break space, U+00A0"), and where the two as they look are written in other characters
// that are one in Unicode's compatibility form, or of one skeleton in its confusables.
void SayApart(std::vector<std::string>& why, const std::string& written, const std::string& named, const char* what) {
    if (written == named) return;
    std::string writtenLooks, namedLooks;
    if (std::string u = kelvane::UnseenIn(written, &writtenLooks); !u.empty())
        why.push_back("the mapping's " + (what + u));
    if (std::string u = kelvane::UnseenIn(named, &namedLooks); !u.empty())
        why.push_back("the link file's " + (what + u));
    if (kelvane::OneInForm(writtenLooks, namedLooks)) {
        const kelvane::Apart apart = kelvane::WhereApart(writtenLooks, namedLooks);
        why.push_back("the mapping's " + (what + ("writes " + apart.first + " where the link file's writes " +
                                                  apart.second + ", the same in Unicode's compatibility form (NFKC)")));
    } else if (kelvane::LookAlike(writtenLooks, namedLooks)) {
        why.push_back("the mapping's " +
                      (what + kelvane::WrittenOtherwise(writtenLooks, namedLooks, "the link file's")) +
                      ", which look alike, as Unicode's confusables have it");
    } else if (why.empty()) {
        // A slip: its letter case, or a character of its own.
        const kelvane::Apart apart = kelvane::WhereApart(written, named);
        why.push_back("the mapping's " + (what + ("writes " + apart.first + " where the link file's writes " +
                                                  apart.second + ", and names are compared as written")));
    }
}

std::string Joined(const std::vector<std::string>& why) {
    std::string text;
    for (size_t i = 0; i < why.size(); ++i) (text += i == 0 ? "" : " and ") += why[i];
    return text;
}

// Why the mapping's part would map the MEP family but does not, of its group and part names.
std::string WhyNotMapped(const PartsmithMapping::NearPart& near, const kelvane::link::RevitMEPFamily& family) {
    std::vector<std::string> why;
    SayApart(why, near.group, family.BunruiGroupKey, "group name ");
    if (near.part != family.FullName && near.part == family.Name)
        why.push_back("the mapping's part name is the MEP family's name, where a Part names its full name");
    else SayApart(why, near.part, family.FullName, "part name ");
    return Joined(why);
}

// The family parameters of the MEP family that the parameter settings make; none without them.
std::vector<StrakeParameterInfo> ParameterInfosOf(const kelvane::link::RevitMEPFamily& family,
                                                  const PartsmithParametersSetting* settings) {
    std::vector<StrakeParameterInfo> infos;
    if (!settings) return infos;
    for (const auto& p : family.Parameters) {
        if (!PartsmithParametersSetting::IsFamilyParameter(p.ParameterKey)) continue;
        const auto* setting = settings->ParameterSetting(p.ParameterKey);
        if (!setting) continue;
        infos.emplace_back(p.ParameterKey, (settings->Prefix ? "Kelvane_" : "") + p.Name,
                           PartsmithParametersSetting::ParameterSettingType(p.ParameterKey), setting->Group,
                           setting->Guid);
    }
    return infos;
}

}  // namespace

void LogSettingsOfNoParameter(const PartsmithParametersSetting* settings, const RevitContents* contents) {
    if (!settings || !contents) return;
    // The keys that name a parameter of the link file: one look at the settings for each of its
    // parameters.
    std::set<std::string_view> named;
    for (const auto& [id, family] : contents->MEPFamilies())
        for (const auto& p : family.Parameters)
            if (settings->ParameterSetting(p.ParameterKey)) named.insert(p.ParameterKey);
    std::optional<std::vector<std::string_view>> keys;  // the link file's of the group, once one is missed
    std::vector<std::pair<const ParameterSettingItem*, std::string>> said;
    for (const auto& [key, item] : settings->ParameterSettings()) {
        const bool family = PartsmithParametersSetting::IsFamilyParameter(key);
        if (named.count(key) || (!family && key.find('.') != std::string::npos && !key.starts_with(kFamilyGroup)))
            continue;
        if (!keys) {
            std::set<std::string_view> all;
            for (const auto& [id, family] : contents->MEPFamilies())
                for (const auto& p : family.Parameters)
                    if (PartsmithParametersSetting::IsFamilyParameter(p.ParameterKey)) all.insert(p.ParameterKey);
            keys.emplace(all.begin(), all.end());
        }
        std::string why =
            "key " + Quoted(key) + " names no parameter of the link file: no family parameter is made of it";
        // A key of no group of its own (the load said it ignored) is said where it is one of the
        // link file's keys of the group written otherwise: its name alone ("Flow"), or the group
        // parted from it by another sign than "." ("Parts:Flow").
        if (!family) {
            const std::string head = std::string(kFamilyGroup) + ".";
            const std::string meant =
                key.find('.') == std::string::npos && !key.starts_with(kFamilyGroup) ? head + key
                : key.size() > head.size() &&
                        std::string_view(":_ /-,;|\\").find(key[kFamilyGroup.size()]) != std::string_view::npos
                    ? head + key.substr(head.size())
                    : std::string();
            if (meant.empty() || std::find(keys->begin(), keys->end(), meant) == keys->end()) continue;
            said.emplace_back(&item, why + "; did you mean " + meant +
                                         "? (a key is GROUP.NAME, its group parted from its name by \".\")");
            continue;
        }
        if (std::string near = frontends::NearestOf(key, *keys, "key"); !near.empty()) why += "; " + near;
        else if (keys->empty()) why += " (no parameter of the link file is of the group Parts)";
        else if (keys->size() <= 8) why += " (the link file's keys of the group Parts: " + kelvane::Listed(*keys) + ")";
        else why += " (the link file has " + std::to_string(keys->size()) + " keys of the group Parts)";
        said.emplace_back(&item, std::move(why));
    }
    // In the order of the file.
    std::stable_sort(said.begin(), said.end(),
                     [](const auto& a, const auto& b) { return a.first->Offset < b.first->Offset; });
    for (const auto& [item, why] : said) frontends::LogNotice(settings->PlaceOf(*item).Say(why));
}

namespace {

// Why the template of a family does not open; the caller ends the run with it, and the start-up
// code logs it. When the fallback was taken, it names the template that is missing too.
kelvane::Error TemplateFailure(const std::string& templateFile, const std::string& missing,
                               const kelvane::Error& error) {
    if (missing.empty())
        return kelvane::Error::Because("its template " + Quoted(templateFile) + " does not open", "", error.Text());
    return kelvane::Error::Because("its template " + Quoted(missing) + " is not in " +
                                       Quoted(StrakeSetting::ProjectTemplatesFolder) + ", and the fallback " +
                                       Quoted(Partsmith::kFallbackTemplate) + " does not open",
                                   "", error.Text());
}

std::string GeometryText(const char* what, size_t number, const RevitGeometry& g) {
    return std::string(what) + " " + std::to_string(number) + " (" + kelvane::link::GeometryKindName(g.Kind) + ")";
}

}  // namespace

void Partsmith::Stages::RfaSave_CreateFamilies(const RevitContents& contents, const std::string& partsGuid,
                                               const PartGroups& groups, const PartsmithMapping* mapping,
                                               const PartsmithParametersSetting* settings) {
    pendingFiles.clear();
    std::set<int32_t> built;
    for (const RevitPartsInstance* instance : groups.groups.at(partsGuid)) {
        // 1 and 2: an MEP part instance of an MEP family not built yet.
        const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(instance);
        if (!mep) continue;
        const auto& family = MEPFamilyOf(contents, *mep);
        if (built.count(family.ID)) continue;
        // 3 to 5: its mapping item, names, category and part type.
        const PartsmithMappingPartsItem* item = MappingItemOf(mapping, family, *mep);
        if (!item && mapping) SayNearMapping(*mapping, family, *mep);
        if (mapping) SayNearModel(*mapping, family, *mep, item);
        const RevitParts& parts = PartsOf(contents, *instance);
        std::string familyName = GetFamilyName(contents, *instance);
        std::string partType;
        int32_t category = GetFamilyCategory(contents, *instance, item, partType);
        // The group's GUID names the file, so that file and report name the same part even
        // when the part has no GUID of its own and a new one is drawn at every call.
        std::string loadFamilyName = LoadFamilyNameFor(familyName, partsGuid);
        built.insert(family.ID);
        // 6 to 8: its family parameters, and the family made.
        std::vector<StrakeParameterInfo> infos = ParameterInfosOf(family, settings);
        std::string familyFile;
        auto db = CreateFamily(run.revitFile->LoadFileFormatVersion(), loadFamilyName, category, partType,
                               &parts.Geometries, false, &parts.Connectors, &infos, familyFile);
        if (!db) Raise(kelvane::Error::Because("cannot open the family file", familyFile, run.Failure().Text()));
        // 9 and 10: the family file and its cache information, put into place with the group.
        if (auto saved = SaveFamily(*db, loadFamilyName); !saved.HasValue()) Raise(saved.Failure());
        db.reset();
        if (kelvane::Error e = SaveCacheInfo(loadFamilyName, category, infos)) Raise(std::move(e));
    }
    if (kelvane::Error e = CommitPendingFiles()) Raise(std::move(e));
}

void Partsmith::Stages::SayNearMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                       const RevitMEPPartsInstance& mep) {
    if (unmappedSaid.count(family.ID)) return;
    std::optional<PartsmithMapping::NearPart> near =
        mapping.NearPartOf(family.BunruiGroupKey, family.FullName, mep.Mirrored);
    // Only a part that would map the family, the same lookup on its names as written; else one
    // that a reading in another encoding names, or one whose names are a slip.
    if (!near || !MappingItemOf(&mapping, near->group, near->part, family, mep)) {
        SayMisreadMapping(mapping, family, mep);
        if (unmappedSaid.count(family.ID)) return;
        near = mapping.SlipPartOf(family.BunruiGroupKey, family.FullName, family.Name, mep.Mirrored);
        if (!near || !MappingItemOf(&mapping, near->group, near->part, family, mep)) return;
    }
    unmappedSaid.insert(family.ID);
    frontends::LogNotice(near->place.Say("part " + Quoted(near->part) + " of the group " + Quoted(near->group) +
                                         " does not map MEP family " + std::to_string(family.ID) +
                                         " of the link file, part " + Quoted(family.FullName) + " of the group " +
                                         Quoted(family.BunruiGroupKey) + ": " + WhyNotMapped(*near, family) +
                                         "; the family is built without a mapping entry"));
}

void Partsmith::Stages::SayNearModel(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                     const RevitMEPPartsInstance& mep, const PartsmithMappingPartsItem* item) {
    if (unmappedSaid.count(family.ID)) return;
    const auto model = family.TypeNames.find(mep.MEPTypeID);
    if (model == family.TypeNames.end()) return;
    std::optional<PartsmithMapping::NearModel> near =
        mapping.NearModelOf(family.BunruiGroupKey, family.FullName, mep.Mirrored, model->second);
    if (!near) return;
    unmappedSaid.insert(family.ID);
    std::vector<std::string> why;
    SayApart(why, near->model, model->second, "model name ");
    frontends::LogNotice(near->place.Say(
        "model " + Quoted(near->model) + " of the part " + Quoted(family.FullName) + " of the group " +
        Quoted(family.BunruiGroupKey) + " does not map the model " + Quoted(model->second) + " of MEP family " +
        std::to_string(family.ID) + " of the link file: " + Joined(why) + "; the family is built " +
        (item ? "on the part's entries of the model {default}, as a model without entries of its own is"
              : "without a mapping entry")));
}

void Partsmith::Stages::SayMisreadMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                                          const RevitMEPPartsInstance& mep) {
    std::optional<PartsmithMapping::MisreadPart> misread =
        mapping.MisreadPartOf(family.BunruiGroupKey, family.FullName, mep.Mirrored);
    if (!misread || !MappingItemOf(&mapping, misread->read.group, misread->read.part, family, mep)) return;
    unmappedSaid.insert(family.ID);
    const PartsmithMapping::NearPart& read = misread->read;
    frontends::LogNotice(read.place.Say(
        "part " + Quoted(read.part) + " of the group " + Quoted(read.group) + " does not map MEP family " +
        std::to_string(family.ID) + " of the link file, part " + Quoted(family.FullName) + " of the group " +
        Quoted(family.BunruiGroupKey) + ": the file declares " + misread->declared +
        " and is read in it, as its XML declaration says, but it reads " +
        (misread->plausibly ? "far more plausibly as " + misread->readsAs : "whole as " + misread->readsAs + " too") +
        ", in which the names of this part are those of the link file (if that is its encoding, its XML "
        "declaration names it: encoding=\"" +
        misread->readsAs + "\"); the family is built without a mapping entry"));
}

std::unique_ptr<StrakeBmFamilyDatabase> Partsmith::Stages::CreateFamily(
    uint32_t linkFormatVersion, const std::string& familyName, int32_t category, const std::string& partType,
    const RevitGeometries* geometries, bool polymesh, const std::vector<kelvane::link::RevitConnector>* connectors,
    const std::vector<StrakeParameterInfo>* parameterInfos, std::string& familyFilePath) {
    // 1 and 6: the log line, and a log section closed however this ends.
    ExportLogger::WriteLine("Partsmith::CreateFamily [" + familyName + "]");
    ExportLogger::EnterSection();
    struct LeaveOnExit {
        ~LeaveOnExit() { ExportLogger::LeaveSection(); }
    } leave;

    // 2 and 3: the template, or the fallback, and the family file.
    std::string missing;
    std::string templateFile = TemplateFile(GetFamilyTemplateName(category, partType), &missing);
    familyFilePath = CacheFile(FamilyFileName(familyName));

    // 4: the template opens straight into the family's database: nothing stands under the
    // family's name until the group is saved whole.
    auto db = std::make_unique<StrakeBmFamilyDatabase>();
    if (!db->LoadFile(templateFile))
        return run.failure_.Keep(std::unique_ptr<StrakeBmFamilyDatabase>(),
                                 TemplateFailure(templateFile, missing, db->Failure()));
    // Said once the fallback has opened: when it does not, the failure says both.
    if (!missing.empty())
        frontends::LogNotice("the template " + Quoted(missing) + " is not in " +
                             Quoted(StrakeSetting::ProjectTemplatesFolder) + ": the family is built on " +
                             Quoted(kFallbackTemplate));
    // 5: the family content.
    if (!polymesh) polymeshName = PolymeshFamilyName(familyName);
    CreateFamily(*db, linkFormatVersion, geometries, polymesh, connectors, parameterInfos);
    return run.failure_.Keep(std::move(db), kelvane::Error());
}

// ---------------------------------------------------------------- family content

bool Partsmith::Stages::CreateFamily(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                     const RevitGeometries* geometries, bool polymesh,
                                     const std::vector<kelvane::link::RevitConnector>* connectors,
                                     const std::vector<StrakeParameterInfo>* parameterInfos) {
    // 1: the geometry; the meshes set aside are nested as one polymesh family.
    if (geometries) {
        RevitGeometries extracted = AddGeometries(db, linkFormatVersion, *geometries, polymesh);
        if (!polymesh && extracted.Count() > 0) NestPolymeshFamily(db, linkFormatVersion, extracted);
    }
    // 2: the connectors.
    if (connectors) {
        size_t number = 0;
        for (const auto& c : *connectors) {
            ++number;
            InTransaction(
                db,
                [&] {
                    int64_t id;
                    return Refusal(db.CreateConnectorElement(c, id), db);
                },
                [&] { return "connector " + std::to_string(number); });
        }
    }
    // 3: the family parameters.
    if (parameterInfos) {
        for (const auto& p : *parameterInfos)
            InTransaction(
                db,
                [&] {
                    int64_t id;
                    return Refusal(db.CreateFamilyParameter(p.Name(), "", p.Type(), p.Group(), p.Guid(), id), db);
                },
                [&] { return "the family parameter " + p.Name(); });
    }
    return true;
}

RevitGeometries Partsmith::Stages::AddGeometries(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                                 const RevitGeometries& geometries, bool polymesh) {
    RevitGeometries extracted;
    size_t number = 0;
    for (const auto& g : geometries) {
        ++number;
        InTransaction(
            db,
            [&] {
                std::vector<int64_t> ids;
                kelvane::Error refused;
                bool made = CreateFamily_CreateGeometryElements(db, linkFormatVersion, g, true, polymesh, ids,
                                                                &extracted, refused);
                return Skipped(made, std::move(refused));
            },
            [&] { return GeometryText("geometry", number, *g); });
    }
    return extracted;
}

void Partsmith::Stages::NestPolymeshFamily(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                           const RevitGeometries& extracted) {
    std::string name = polymeshName.empty() ? math::GUID::NewID() : polymeshName;
    std::string file;
    auto nested = CreateFamily(linkFormatVersion, name, Category::GenericModel, "Normal", &extracted, true, nullptr,
                               nullptr, file);
    // Without its polymesh family the family would lack its meshes and pass for whole:
    // the run ends as when the family itself does not open, and the group keeps the
    // files of the run before.
    if (!nested) Raise(kelvane::Error::Because("cannot open the polymesh family file", file, run.Failure().Text()));
    auto written = SaveFamily(*nested, name);
    if (!written.HasValue()) Raise(written.Failure());
    nested.reset();
    StrakeBmTransaction t(db);
    t.Start();
    int64_t familyId = 0, instanceId = 0;
    if (!db.LoadFamily(*written.Value(), name, familyId) ||
        !db.CreateFamilyInstance(familyId, math::Point::Empty, math::Matrix::Identity, instanceId))
        Raise(kelvane::Error::Because("cannot place the polymesh family", file, db.Failure().Text()));
    t.Commit();
}

namespace {
// Whether a step made its element, or why the database refused it.
using Step = kelvane::Result<bool>;

// Whether the step made its element; when the database refused it, `refused` takes why, in place
// of a refusal before it that the step was to make up for.
bool Took(Step step, kelvane::Error& refused) {
    if (step.HasValue()) return step.Value();
    refused.Drop();
    refused = step.Failure();
    return false;
}

// Whether the database made what it was asked, as Took tells a step.
bool Made(bool made, const kelvane::StrakeBmDatabase& db, kelvane::Error& refused) {
    return Took(made ? Step(true) : Step(db.Failure()), refused);
}

// A mesh made a direct shape of a polymesh family, or set aside for the polymesh family of a
// family; not made when there is no list to set it aside in.
Step MeshElement(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion, const RevitGeometryPtr& mesh, bool polymesh,
                 std::vector<int64_t>& ids, RevitGeometries* extractedMeshes) {
    if (polymesh) {
        int64_t id;
        bool ok = linkFormatVersion < 1028 ? db.CreateDirectShapeElementForCompatiblePivraLinkFile(*mesh, 0, id)
                                           : db.CreateDirectShapeElement(*mesh, 0, id);
        if (!ok) return db.Failure();
        ids.push_back(id);
        return true;
    }
    if (!extractedMeshes) return false;
    extractedMeshes->Add(mesh);
    return true;
}

// The mesh of a solid that gave nothing, as MeshElement takes a mesh; not made of any other geometry.
Step MeshFallback(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion, const RevitGeometry& geometry, bool polymesh,
                  std::vector<int64_t>& ids, RevitGeometries* extractedMeshes) {
    if (!geometry.IsSolid() || !geometry.OriginalMesh) return false;
    return MeshElement(db, linkFormatVersion, geometry.OriginalMesh, polymesh, ids, extractedMeshes);
}
}  // namespace

bool Partsmith::Stages::CreateFamily_CreateGeometryElements(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                                            const RevitGeometryPtr& geometry, bool solid, bool polymesh,
                                                            std::vector<int64_t>& ids, RevitGeometries* extractedMeshes,
                                                            kelvane::Error& refused) {
    const RevitGeometry& g = *geometry;
    int64_t id = 0;
    bool created = false;
    switch (g.Kind) {
    case GeometryKind::Extrusion:
        created = Made(db.CreateExtrusionElement(g, solid, id), db, refused);
        break;
    case GeometryKind::Blend:
        created = Made(db.CreateBlendElement(g, solid, id), db, refused);
        break;
    case GeometryKind::Revolution:
        created = Made(db.CreateRevolutionElement(g, solid, id), db, refused);
        break;
    case GeometryKind::Sweep:
        created = Made(db.CreateSweepElement(g, solid, id), db, refused);
        break;
    case GeometryKind::SweptBlend:
        created = Made(db.CreateSweptBlendElement(g, solid, id), db, refused);
        break;
    case GeometryKind::Solids: {
        std::vector<int64_t> solidIds, voidIds;
        auto members = [&](const RevitGeometries& list, bool solid, std::vector<int64_t>& memberIds) {
            size_t number = 0;
            for (const auto& m : list) {
                ++number;
                // The members share the compound's transaction: each is skipped for the refusals of its
                // own, and the compound keeps those of the last.
                kelvane::Error member;
                bool made = CreateFamily_CreateGeometryElements(db, linkFormatVersion, m, solid, polymesh, memberIds,
                                                                extractedMeshes, member);
                if (!made)
                    frontends::LogSkipped(GeometryText(solid ? "solid" : "void", number, *m),
                                          member ? member.Text() : kNothingMade);
                refused.Drop();
                refused = std::move(member);
            }
        };
        members(g.Solids, true, solidIds);
        members(g.Voids, false, voidIds);
        ids.insert(ids.end(), solidIds.begin(), solidIds.end());
        if (!solidIds.empty() && !voidIds.empty()) {
            int64_t combination;
            Made(db.CreateFamilyGeomCombination(solidIds, voidIds, combination), db, refused);
        }
        return !solidIds.empty();
    }
    case GeometryKind::PolygonMesh:
        if (Took(MeshElement(db, linkFormatVersion, geometry, polymesh, ids, extractedMeshes), refused)) return true;
        return Took(MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes), refused);
    case GeometryKind::Curve:
        created = Made(db.CreateCurveElement(g, id), db, refused);
        break;
    case GeometryKind::PolyLine:
        if (Made(db.CreatePolylineElements(g, ids), db, refused)) return true;
        return Took(MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes), refused);
    case GeometryKind::Loop:
        if (Made(db.CreateLoopElements(g, ids), db, refused)) return true;
        return Took(MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes), refused);
    default:
        break;
    }
    if (created) {
        ids.push_back(id);
        return true;
    }
    return Took(MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes), refused);
}

}  // namespace partsmith
