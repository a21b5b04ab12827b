// The direct shapes: each element's geometry built on the workers of the geometry queue, its
// shape, parameter values and record made on the main thread.
#include "ExportStages.h"

#include <algorithm>

#include "frontends/RunFrame.h"
#include "kelvane/Core.h"
#include "outfeed/ParallelTaskQueueEngine.h"

namespace outfeed {

using frontends::TaskMgrProcess;
using kelvane::ExportLogger;
using kelvane::StrakeBmProjectDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::link::GeometryKind;
using kelvane::link::RevitElement;
using kelvane::link::RevitGeometry;
namespace math = kelvane::math;

namespace {
const char* ElementTypeName(kelvane::link::ElementType t) {
    switch (t) {
    case kelvane::link::ElementType::PartsInstance:
        return "PartsInstance";
    case kelvane::link::ElementType::MEPPartsInstance:
        return "MEPPartsInstance";
    default:
        return "Element";
    }
}

// Gives an element its name in the log. Entity 120 with external id 7 becomes "ID=#120:7"; with
// external id 0 the second part is left out, giving "ID=#120".
std::string EntityText(const RevitElement& e) {
    std::string s = "ID=#" + std::to_string(e.PivraEntityID);
    if (e.PivraExternalID != 0) s += ":" + std::to_string(e.PivraExternalID);
    return s;
}

// A solid or mesh of the element that gave the shape fewer nodes than it holds: the shape lacks
// what the log names, and the log says why. Geometry of other kinds adds nothing by design.
void LogPassedOver(const RevitElement& element, size_t number, const RevitGeometry& g, bool tryForm, size_t made) {
    bool mesh = g.Kind == GeometryKind::PolygonMesh;
    size_t meshes = g.Meshes.size();
    // Nothing is logged for a mesh geometry with at least as many nodes as meshes, for a solid
    // that gave any node, or for other kinds. The max with 1 keeps a geometry holding no mesh at
    // all from passing as complete: 0 nodes against 0 meshes is then tested as 0 >= 1, and is
    // logged.
    if (!ExportLogger::IsOpen() || (mesh ? made >= std::max<size_t>(meshes, 1) : !g.IsSolid() || made > 0)) return;
    std::string what = EntityText(element) + ": geometry " + std::to_string(number) + " (" +
                       kelvane::link::GeometryKindName(g.Kind) + ")";
    // A solid gets here only with no node made, so its reason is about its mesh, and about the
    // form too when one was tried. A mesh geometry with 3 meshes and 2 nodes is logged as passed
    // over "but for 2 of its 3 meshes".
    if (!mesh)
        frontends::LogSkipped(what, std::string(tryForm ? "it cannot be built and " : "") +
                                        (g.OriginalMesh ? "its mesh yields no face" : "it has no mesh"));
    else if (made > 0)
        frontends::LogSkipped(
            what + " but for " + std::to_string(made) + " of its " + std::to_string(meshes) + " meshes",
            "the others yield no face");
    else
        frontends::LogSkipped(what, meshes == 0   ? "it holds no mesh"
                                    : meshes == 1 ? "its mesh yields no face"
                                                  : "none of its meshes yields a face");
}

// The material of a colour, when the dictionary records one.
std::optional<kelvane::StrakeBmObjectHandle> MaterialHandle(const RvtExportDictionary& dictionary, uint32_t color,
                                                            const StrakeBmProjectDatabase& db) {
    // Get returns 0 both for a colour that was never added and for one recorded with id 0, so
    // neither gives a handle and the caller must do without a material.
    uint64_t id = dictionary.GetMaterialId(color);
    if (id == 0) return std::nullopt;
    return db.GetObjectId(static_cast<int64_t>(id));
}
}  // namespace

// Starts the workers on all arguments, then takes their finished items one at a time and makes a
// shape from each here. The workers look up materials in the dictionary while this loop runs; the
// loop itself adds only to the element map, so keep additions to the material map out of it.
TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements_DirectShapes(
    StrakeBmProjectDatabase& db, const std::vector<CreateBrepGeometryTaskArg>& args) {
    ParallelTaskQueueEngine<CreateBrepGeometryTaskArg, CreateBrepGeometryItem> engine(
        run.workerCount, kQueue, TaskMgrProcess::CancelTokenSource, run.exportSettings.DebugSerialTask);
    // The database travels to the workers as an untyped pointer, and CreateBrepGeometryQueue casts
    // it back to StrakeBmProjectDatabase. The compiler can't check that pair, so the two must
    // change together.
    engine.Start([this](const CreateBrepGeometryTaskArg& a, void* tag) { return CreateBrepGeometryQueue(a, tag); },
                 args, &db);
    auto guidHandle = db.GetObjectId(static_cast<int64_t>(run.pivraGuidParameterId));
    // What every element reads and records, had once for the loop.
    const kelvane::link::RevitFile& file = *run.revitFile;
    RvtExportDictionary& dictionary = run.exportDictionary;
    std::optional<TaskMgrResult> reply;
    bool cancelled = false;
    // An argument gives at most one item, so args.size() passes are enough; the loop ends sooner
    // when PopAtQueue has none to give or a progress reply is not OK.
    for (size_t pass = 0; pass < args.size(); ++pass) {
        if (!engine.ExecuteTaskForSerialDebugMode()) continue;
        std::unique_ptr<CreateBrepGeometryItem> item;
        if (!engine.PopAtQueue(item, cancelled)) break;

        // The item carries ids and nodes, not the element, so the element is looked up again for
        // its category, GUID and parameters.
        const auto* contents = file.Contents(item->ContentID);
        const RevitElement* element = contents ? contents->Element(item->ElementID) : nullptr;
        if (!element) continue;
        if (ExportLogger::IsOpen())
            ExportLogger::WriteLine("CreateDirectShapeElement " + EntityText(*element) + " [" +
                                    ElementTypeName(element->Type) + "]");
        ExportLogger::EnterSection();
        int64_t id = 0;
        bool made;
        {
            // The creation has a transaction of its own, closed by this block before the parameter
            // values open a second one. A failed creation is rolled back alone, and the loop goes
            // on to the next element.
            StrakeBmTransaction t(db);
            t.Start();
            // The worker built the nodes as the shape keeps them: they are taken over, not copied.
            made = db.CreateDirectShapeElement(std::move(item->Geometries), element->CategoryID, id);
            if (made) t.Commit();
            else t.RollBack();
        }
        if (!made) frontends::LogSkipped("the direct shape of " + EntityText(*element), db.Failure().Text());
        if (made) {
            StrakeBmTransaction t(db);
            t.Start();
            if (auto shape = db.GetElementForChange(id)) {
                if (guidHandle) shape->AddParameter(*guidHandle, element->PivraGuid);
                for (const auto& p : element->Parameters) {
                    // 0 means that the key has no recorded parameter or that it was recorded with
                    // id 0; the value is then left out and the shape keeps its others.
                    uint64_t pid = dictionary.GetParameterId(p.ParameterKey);
                    if (pid == 0) continue;
                    auto handle = db.GetObjectId(static_cast<int64_t>(pid));
                    if (!handle) continue;
                    shape->AddParameter(*handle, p.Value);
                }
            }
            t.Commit();
        }
        // Recorded even when no shape was made, with the id still 0 unless the creation set it. A
        // resumed run drops every element that the dictionary contains, whatever its id, so a
        // failed element is not tried again.
        dictionary.AddElementId(element->ID, static_cast<uint64_t>(id));
        ExportLogger::LeaveSection();
        // The reply is asked for only once the shape is committed and recorded. If it is Pause,
        // the loop stops here and the pause file written afterwards includes this element; asked
        // for earlier, a pause could leave a shape in the project that the resumed run would make
        // a second time.
        auto r = TaskMgrProcess::ProgressPerformStep();
        reply = r;
        if (r != TaskMgrResult::OK) break;
    }
    if ((reply && *reply != TaskMgrResult::OK) || cancelled) engine.Cancel();
    else engine.WaitComplete();
    // A worker that ran out of memory ends the run as running out of memory does anywhere; a
    // thread that could not be started (a process limit, ulimit -u), which has an error number,
    // is said with what it was started for.
    if (kelvane::Error failure = engine.Failure()) {
        if (failure.Code() != 0)
            failure = kelvane::Error::Because("cannot build the direct shapes' geometry", "", failure.Text());
        // This comes before the reply is returned, so a worker's failure outranks a pause: the
        // exception passes through Run before it reaches SavePaused, and RvtSave turns it into an
        // Error result.
        throw kelvane::RaisedError(std::move(failure));
    }
    if (reply && *reply != TaskMgrResult::OK) return *reply;
    // A reply that no one examined may have cancelled the shared source before this stage;
    // the stage then made no shapes and must not pass as a complete export.
    if (cancelled || TaskMgrProcess::CancelTokenSource.stop_requested()) return TaskMgrProcess::StopResult();
    return TaskMgrResult::OK;
}

// The task run for one argument. It gives null when the element is not found or its placed part is
// missing, and then no shape is made or recorded. An element whose geometries yield no node still
// gives an item, with an empty node list.
std::unique_ptr<CreateBrepGeometryItem> RvtExportFile::Stages::CreateBrepGeometryQueue(
    const CreateBrepGeometryTaskArg& arg, void* exTag) const {
    const auto& db = *static_cast<const StrakeBmProjectDatabase*>(exTag);
    const auto* contents = run.revitFile->Contents(arg.ContentID);
    const RevitElement* element = contents ? contents->Element(arg.ElementID) : nullptr;
    if (!element) return nullptr;
    if (ExportLogger::IsOpen())
        ExportLogger::WriteLine("StrakeBmFamilyDatabase::CreateBrepGeometryQueue " + EntityText(*element) + " [" +
                                element->ElementClassName + "]");
    ExportLogger::EnterSection();
    auto item = std::make_unique<CreateBrepGeometryItem>();
    item->ContentID = arg.ContentID;
    item->ElementID = arg.ElementID;
    bool built = CreateBrepGeometryQueue_AddGeometry(run.exportSettings.IsGeometryConvertToForm, *contents, *element,
                                                     db, item->Geometries);
    ExportLogger::LeaveSection();
    if (!built) return nullptr;
    return item;
}

// Adds the nodes of the placed part's geometries for a parts instance, and of the element's own
// geometries otherwise. False means only that the part is missing; a geometry that yields nothing
// is logged and the rest go on.
bool RvtExportFile::Stages::CreateBrepGeometryQueue_AddGeometry(bool tryForm,
                                                                const kelvane::link::RevitContents& contents,
                                                                const RevitElement& element,
                                                                const StrakeBmProjectDatabase& db,
                                                                kelvane::StrakeBmGNodes& nodes) const {
    if (const auto* placed = dynamic_cast<const kelvane::link::RevitPartsInstance*>(&element)) {
        // Without its part a placed part has nothing to show: it yields no item, so that no
        // empty shape is made and recorded for it.
        const auto* part = contents.Parts(placed->PartsID);
        if (!part) {
            frontends::LogSkipped(EntityText(element),
                                  "its part " + std::to_string(placed->PartsID) + " is missing from the link file");
            return false;
        }
        auto matrix = math::Matrix::FromPlane(placed->Normal, placed->Vector);
        size_t number = 0;
        for (const auto& g : part->Geometries) {
            // The part belongs to the link file and other instances may place it too, so a copy is
            // moved into position and the original stays as read.
            auto clone = g->Clone();
            // Turning comes before moving, as the two do not commute. With a quarter turn about z
            // and a move by (5,0,0), the point (1,0,0) goes to (0,1,0) and then (5,1,0); moved
            // first, it would end at (0,6,0).
            clone->Rotate(matrix);
            clone->Move(placed->Point_);
            // The node list is shared by all geometries of the element, so the growth in its count
            // tells what this one added.
            size_t before = nodes.Count();
            // The colour is that of the placed instance, not one taken from the part.
            CreateBrepGeometryQueue_AddGeometryCore(tryForm, *clone, element.MaterialColor, db, nodes);
            LogPassedOver(element, ++number, *clone, tryForm, nodes.Count() - before);
        }
        return true;
    }
    size_t number = 0;
    for (const auto& g : element.Geometries) {
        size_t before = nodes.Count();
        CreateBrepGeometryQueue_AddGeometryCore(tryForm, *g, element.MaterialColor, db, nodes);
        LogPassedOver(element, ++number, *g, tryForm, nodes.Count() - before);
    }
    return true;
}

// A solid is built as a form when the settings ask for it, and otherwise, or when that fails,
// drawn from its original mesh if it has one. A polygon mesh is drawn directly, and other kinds
// add nothing.
void RvtExportFile::Stages::CreateBrepGeometryQueue_AddGeometryCore(bool tryForm, const RevitGeometry& g,
                                                                    uint32_t elementColor,
                                                                    const StrakeBmProjectDatabase& db,
                                                                    kelvane::StrakeBmGNodes& nodes) const {
    if (g.IsSolid()) {
        auto handle = MaterialHandle(run.exportDictionary, elementColor, db);
        // A null material is passed when the element's colour has none recorded; the form is still
        // tried.
        if (tryForm && CreateBrepGeometryQueue_AddGeometryCoreSolid(g, handle ? &*handle : nullptr, nodes)) return;
        if (g.OriginalMesh) CreateBrepGeometryQueue_AddGeometryCorePolyMesh(*g.OriginalMesh, elementColor, db, nodes);
    } else if (g.Kind == GeometryKind::PolygonMesh) {
        CreateBrepGeometryQueue_AddGeometryCorePolyMesh(g, elementColor, db, nodes);
    }
}

bool RvtExportFile::Stages::CreateBrepGeometryQueue_AddGeometryCoreSolid(const RevitGeometry& g,
                                                                         const kelvane::StrakeBmObjectHandle* material,
                                                                         kelvane::StrakeBmGNodes& nodes) const {
    namespace U = kelvane::StrakeBmGUtils;
    std::optional<kelvane::StrakeBmGNode> node;
    switch (g.Kind) {
    case GeometryKind::Solids:
        // A group with voids is not built as a form; false sends the caller to the original mesh.
        if (g.Voids.Count() != 0) return false;
        // Members may be groups themselves, so the same rules, the one on voids included, apply at
        // each depth.
        for (const auto& s : g.Solids)
            if (!CreateBrepGeometryQueue_AddGeometryCoreSolid(*s, material, nodes)) return false;
        return true;
    case GeometryKind::Extrusion:
        node = U::CreateExtrusionGeometry(g, material);
        break;
    case GeometryKind::Blend:
        node = U::CreateBlendGeometry(g, material);
        break;
    case GeometryKind::Revolution:
        node = U::CreateRevolutionGeometry(g, material);
        break;
    default:
        return false;
    }
    if (!node) return false;
    nodes.Add(std::move(*node));
    return true;
}

// Adds one node for each mesh that yields one. A mesh without a node is skipped here, and
// LogPassedOver notices it from the count.
void RvtExportFile::Stages::CreateBrepGeometryQueue_AddGeometryCorePolyMesh(const RevitGeometry& mesh,
                                                                            uint32_t elementColor,
                                                                            const StrakeBmProjectDatabase& db,
                                                                            kelvane::StrakeBmGNodes& nodes) const {
    const RvtExportDictionary& dictionary = run.exportDictionary;
    auto fallback = MaterialHandle(dictionary, elementColor, db);
    for (const auto& m : mesh.Meshes) {
        auto node = kelvane::StrakeBmGUtils::CreatePolyMeshUseFacedTopology8(m);
        if (!node) continue;
        std::optional<kelvane::StrakeBmObjectHandle> own;
        // Colour 0 means that the mesh has no colour of its own. A mesh colour without a recorded
        // material also falls back to the element's material, and if that is absent too the node
        // is added with none set.
        if (m.MaterialColor != 0) own = MaterialHandle(dictionary, m.MaterialColor, db);
        if (own) node->SetMaterialId(*own);
        else if (fallback) node->SetMaterialId(*fallback);
        nodes.Add(std::move(*node));
    }
}

}  // namespace outfeed
