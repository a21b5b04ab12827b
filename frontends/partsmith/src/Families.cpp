// Family creation: a family file per MEP family of a group, made from its template and filled
// with the part's geometry, connectors and family parameters.
#include "FamilyStages.h"

#include <map>
#include <set>
#include <vector>

#include "PartLookups.h"
#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/RevitEnum.h"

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

}  // namespace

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

namespace {

const PartsmithMappingPartsItem* MappingItemOf(const PartsmithMapping* mapping,
                                               const kelvane::link::RevitMEPFamily& family,
                                               const RevitMEPPartsInstance& mep) {
    return MappingItemOf(mapping, family.BunruiGroupKey, family.FullName, family, mep);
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
                [&] { return "the family parameter " + kelvane::NameSaid(p.Name()); });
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
