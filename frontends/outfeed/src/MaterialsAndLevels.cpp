// The materials, one per distinct colour of the exported elements and their geometry, and the
// levels of the link file.
#include "ExportStages.h"

#include <unordered_set>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"

namespace outfeed {

using frontends::TaskMgrProcess;
using kelvane::StrakeBmProjectDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::link::GeometryKind;
using kelvane::link::RevitElement;
using kelvane::link::RevitGeometry;

// Collects the colours of one geometry into the caller's set, calling itself for the mesh a solid
// may carry. Here a colour of 0 counts as none and is passed over.
void RvtExportFile::Stages::RvtSave_AddElements_AddMaterialColorsFromGeometry(const RevitGeometry& g,
                                                                              ColorSet& colors) {
    if (g.MaterialColor != 0) colors.Add(g.MaterialColor);
    if (g.Kind == GeometryKind::PolygonMesh)
        for (const auto& m : g.Meshes)
            if (m.MaterialColor != 0) colors.Add(m.MaterialColor);
    if (g.IsSolid() && g.OriginalMesh) RvtSave_AddElements_AddMaterialColorsFromGeometry(*g.OriginalMesh, colors);
}

// Colours come out in the order first met: an element's own, then its geometry's, then those of
// the part it places. Without contents the list is empty, and an id the contents do not hold is
// passed over.
std::vector<uint32_t> RvtExportFile::Stages::RvtSave_AddElements_GetCreateMaterialColors(
    const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds) {
    ColorSet colors;
    std::unordered_set<int32_t> parts;
    if (!contents) return {};
    for (int32_t id : elementIds) {
        const RevitElement* e = contents->Element(id);
        if (!e) continue;
        // Unlike a geometry's colour, the element's is added even when it is 0, so 0 can be in the
        // list and then gets a material like the others.
        colors.Add(e->MaterialColor);
        for (const auto& g : e->Geometries) RvtSave_AddElements_AddMaterialColorsFromGeometry(*g, colors);
        if (const auto* placed = dynamic_cast<const kelvane::link::RevitPartsInstance*>(e)) {
            const auto* part = contents->Parts(placed->PartsID);
            // A part placed many times is walked once: with ten placements of one part, the first
            // insert succeeds and the other nine skip its geometries. The colours would be the
            // same without this, as the set drops repeats.
            if (part && parts.insert(part->ID).second)
                for (const auto& g : part->Geometries) RvtSave_AddElements_AddMaterialColorsFromGeometry(*g, colors);
        }
    }
    return colors.Colors();
}

// Each colour has its own transaction, so a failure rolls back that material alone, is logged, and
// the loop goes on.
TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements_Materials(StrakeBmProjectDatabase& db,
                                                                   const std::vector<uint32_t>& colors) {
    for (uint32_t color : colors) {
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateMatrialElement(color, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped("the material of the colour " + std::to_string(color), db.Failure().Text());
        }
        // Recorded before the progress step, which can end the loop: a material already committed
        // is then in the dictionary when the stage returns early.
        run.exportDictionary.AddMaterialId(color, static_cast<uint64_t>(id));
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

// Takes the levels of the whole contents block, whether or not an exported element refers to them.
std::vector<int32_t> RvtExportFile::Stages::RvtSave_AddElements_GetCreateLevels(
    const kelvane::link::RevitContents* contents) {
    std::vector<int32_t> ids;
    if (contents)
        for (const auto& [id, level] : contents->Levels()) ids.push_back(id);
    return ids;
}

// A non-empty list needs the run's contents to be set, as they are dereferenced without a test.
TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements_Levels(StrakeBmProjectDatabase& db,
                                                                const std::vector<int32_t>& levelIds) {
    for (int32_t floor : levelIds) {
        auto it = run.revitContents->Levels().find(floor);
        // An id without a level makes no dictionary entry and no progress step.
        if (it == run.revitContents->Levels().end()) continue;
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateLevel(it->second.Name, it->second.Elevation, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped(
                "the level " + kelvane::NameSaid(it->second.Name) + " of the floor " + std::to_string(floor),
                db.Failure().Text());
        }
        run.exportDictionary.AddLevelId(floor, static_cast<uint64_t>(id));
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

}  // namespace outfeed
