// The stages of Outfeed's export run, which its face (outfeed/RvtExportFile.h) keeps to its
// sources: what they collect and build, and the stages themselves, one file of them each
// (ExportRun.cpp, ProjectParameters.cpp, MaterialsAndLevels.cpp, DirectShapes.cpp,
// ProjectSave.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Database.h"
#include "kelvane/Error.h"
#include "kelvane/LinkModel.h"
#include "kelvane/files/OutputFolder.h"
#include "outfeed/RvtExportDictionary.h"
#include "outfeed/RvtExportFile.h"

namespace outfeed {

struct CreateProjectParameterItem {
    std::string Name;
    std::string OriginalName;
    std::string Description;
    int32_t ParameterType = 1;
    int32_t ParameterGroup = -1;
    std::vector<std::string> parameterKeys;
    std::vector<int32_t> categories;
    const std::vector<std::string>& ParameterKeys() const { return parameterKeys; }
    const std::vector<int32_t>& Categories() const { return categories; }
};

class CreateProjectParameterItemComparer {
public:
    explicit CreateProjectParameterItemComparer(std::map<std::string, int32_t> orders)
        : parameterOrders(std::move(orders)) {}
    int Compare(const CreateProjectParameterItem& x, const CreateProjectParameterItem& y) const;
    int32_t OrderOf(const CreateProjectParameterItem& item) const;

private:
    std::map<std::string, int32_t> parameterOrders;
};

struct CreateBrepGeometryTaskArg {
    int32_t ContentID = 0;
    int32_t ElementID = 0;
};

struct CreateBrepGeometryItem : CreateBrepGeometryTaskArg {
    kelvane::StrakeBmGNodes Geometries;
};

// Colours in the order first added, each once.
class ColorSet {
public:
    void Add(uint32_t c) {
        if (seen_.insert(c).second) order_.push_back(c);
    }
    const std::vector<uint32_t>& Colors() const { return order_; }

private:
    std::vector<uint32_t> order_;
    std::unordered_set<uint32_t> seen_;
};

// The sections the run reports, in the current language.
std::vector<frontends::TaskMgrSectionInfo> ExportSections();

// The stages of one run, on the state of `run`: each reads and records there what the run has
// made so far. The project's folder is held for the run (Run), and the project and the pause
// file go into place through it.
class RvtExportFile::Stages {
public:
    explicit Stages(RvtExportFile& run) : run(run) {}

    // ---- the run, and the resume ----
    // RvtSave's body: RvtSave keeps what this gives or raises.
    kelvane::Result<TaskMgrResult> Run(const ExportFiles& files);
    // Whether the run resumes the export paused in the project's folder: the pause file and the
    // project beside it, each read once by its name in the folder held, loaded into the run's
    // dictionary and into `db`. A pause file that does not fit them is not resumed, and the log
    // says why, where in it, and what becomes of it; a pause file or project that cannot be
    // looked at ends the run, its failure given.
    kelvane::Result<bool> Resume(kelvane::StrakeBmProjectDatabase& db, const ExportFiles& files);
    kelvane::Result<TaskMgrResult> RvtSaveCore(kelvane::StrakeBmProjectDatabase& db, const ExportFiles& files);
    TaskMgrResult RvtSave_AddElements(kelvane::StrakeBmProjectDatabase& db, const std::vector<int32_t>& elementIds);
    std::vector<int32_t> GetExportElements() const;
    bool OnUpdateProgress(int position);
    // What a resume drops of what the stages create, because the dictionary records it.
    static TaskMgrResult RvtSave_AddElements_GetContinue(const RvtExportDictionary& dictionary,
                                                         std::vector<CreateProjectParameterItem>& items,
                                                         std::vector<uint32_t>& colors, std::vector<int32_t>& levelIds,
                                                         std::vector<CreateBrepGeometryTaskArg>& args);

    // ---- project parameters ----
    // What the stages create, collected from the elements of the contents block (none: the link
    // file holds no block).
    std::vector<CreateProjectParameterItem> RvtSave_AddElements_GetCreateProjectParameterItems(
        const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds) const;
    void RvtSave_AddElements_RegisterGUIDParameter(kelvane::StrakeBmProjectDatabase& db,
                                                   const std::vector<int32_t>& elementIds);
    TaskMgrResult RvtSave_AddElements_Parameters(kelvane::StrakeBmProjectDatabase& db,
                                                 const std::vector<CreateProjectParameterItem>& items);

    // ---- materials and levels ----
    static std::vector<uint32_t> RvtSave_AddElements_GetCreateMaterialColors(
        const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds);
    static void RvtSave_AddElements_AddMaterialColorsFromGeometry(const kelvane::link::RevitGeometry& g,
                                                                  ColorSet& colors);
    TaskMgrResult RvtSave_AddElements_Materials(kelvane::StrakeBmProjectDatabase& db,
                                                const std::vector<uint32_t>& colors);
    static std::vector<int32_t> RvtSave_AddElements_GetCreateLevels(const kelvane::link::RevitContents* contents);
    TaskMgrResult RvtSave_AddElements_Levels(kelvane::StrakeBmProjectDatabase& db,
                                             const std::vector<int32_t>& levelIds);

    // ---- direct shapes and geometry queue ----
    TaskMgrResult RvtSave_AddElements_DirectShapes(kelvane::StrakeBmProjectDatabase& db,
                                                   const std::vector<CreateBrepGeometryTaskArg>& args);
    // The work function of the geometry queue: the item of one element of the attached link file.
    std::unique_ptr<CreateBrepGeometryItem> CreateBrepGeometryQueue(const CreateBrepGeometryTaskArg& arg,
                                                                    void* exTag) const;
    // False when the element yields no item: a placed part whose part is missing.
    bool CreateBrepGeometryQueue_AddGeometry(bool tryForm, const kelvane::link::RevitContents& contents,
                                             const kelvane::link::RevitElement& element,
                                             const kelvane::StrakeBmProjectDatabase& db,
                                             kelvane::StrakeBmGNodes& nodes) const;
    void CreateBrepGeometryQueue_AddGeometryCore(bool tryForm, const kelvane::link::RevitGeometry& g,
                                                 uint32_t elementColor, const kelvane::StrakeBmProjectDatabase& db,
                                                 kelvane::StrakeBmGNodes& nodes) const;
    bool CreateBrepGeometryQueue_AddGeometryCoreSolid(const kelvane::link::RevitGeometry& g,
                                                      const kelvane::StrakeBmObjectHandle* material,
                                                      kelvane::StrakeBmGNodes& nodes) const;
    void CreateBrepGeometryQueue_AddGeometryCorePolyMesh(const kelvane::link::RevitGeometry& mesh,
                                                         uint32_t elementColor,
                                                         const kelvane::StrakeBmProjectDatabase& db,
                                                         kelvane::StrakeBmGNodes& nodes) const;

private:
    RvtExportFile& run;
    // The project's folder, held for the run: the project and the pause file go into place through it.
    kelvane::files::OutputFolder outputFolder;
};

// ---- the project's save (ProjectSave.cpp) ----
// Saves the project through the held folder; a pause file beside it no longer matches it, so it
// goes with the same commit. The error says that the project cannot be saved, or where its commit
// put it in place and could not end, what was saved and what stays.
kelvane::Error SaveProject(kelvane::files::OutputFolder& folder, kelvane::StrakeBmProjectDatabase& db,
                           const ExportFiles& files);
// Saves the project and the pause file that describes it, the dictionary, whose origin names the
// link file and the settings (`origin`) and the project as it is written. Its error is told as
// SaveProject's.
kelvane::Error SavePaused(kelvane::files::OutputFolder& folder, kelvane::StrakeBmProjectDatabase& db,
                          const ExportFiles& files, RvtExportDictionary& dictionary,
                          RvtExportDictionary::Origin origin);

}  // namespace outfeed
