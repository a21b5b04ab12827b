// Outfeed's export run: one link file into one project file, in four progress sections, with
// pause, resume and cancel.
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
#include "kelvane/files/PendingFile.h"
#include "outfeed/RvtExportDictionary.h"
#include "outfeed/RvtExportSettings.h"

namespace outfeed {

using frontends::TaskMgrResult;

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

// How long the stages of a run took, in seconds, for the benchmark: the reading of the link
// file, the parameters, materials and levels (with the collections before them), the direct
// shapes and the project's save.
struct StageTimes {
    double LinkFile = 0, Sections = 0, Shapes = 0, Save = 0;
};

// The files of one export, each derived once, from the settings file's path, by ExportFilesOf:
// the run reads the link file and the template, and writes the project and the pause file into
// the project's folder, which it holds while it runs and which then takes them by their names.
struct ExportFiles {
    std::string linkFile, projectTemplate;
    std::string folder;                  // the project's
    std::string projectName, pauseName;  // in it
    std::string project, pauseFile;      // their paths, by which the run reads them
    std::vector<std::string> inputs;     // every file the run reads: no output may be one of them
};
// The files of the job of the settings file: the link file, the project and the pause file
// beside it under its name, and the default template of the templates folder.
ExportFiles ExportFilesOf(const std::string& settingsPath);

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

class RvtExportFile {
public:
    static const kelvane::math::GUID ParameterGUIDOfPivraGUID;
    static constexpr int kWorkers = 4;
    static constexpr int kQueue = 16;

    explicit RvtExportFile(const RvtExportSettings& settings) : exportSettings(settings) {}

    // Exports the job's link file into its project.
    TaskMgrResult RvtSave(const ExportFiles& files);

    // What the stages create, collected from the elements of the contents block (none: the link
    // file holds no block), and what of it a resume drops because the dictionary records it.
    std::vector<CreateProjectParameterItem> RvtSave_AddElements_GetCreateProjectParameterItems(
        const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds) const;
    static std::vector<uint32_t> RvtSave_AddElements_GetCreateMaterialColors(
        const kelvane::link::RevitContents* contents, const std::vector<int32_t>& elementIds);
    static TaskMgrResult RvtSave_AddElements_GetContinue(const RvtExportDictionary& dictionary,
                                                         std::vector<CreateProjectParameterItem>& items,
                                                         std::vector<uint32_t>& colors, std::vector<int32_t>& levelIds,
                                                         std::vector<CreateBrepGeometryTaskArg>& args);
    // The work function of the geometry queue: the item of one element of the attached link file.
    std::unique_ptr<CreateBrepGeometryItem> CreateBrepGeometryQueue(const CreateBrepGeometryTaskArg& arg,
                                                                    void* exTag) const;

    const RvtExportDictionary& ExportDictionary() const { return exportDictionary; }
    // The link file the stages read; the run attaches the one it loaded.
    void AttachLinkFile(std::unique_ptr<kelvane::link::RevitFile> file);
    // Geometry workers of the direct-shape stage (kWorkers unless changed).
    void SetWorkerCount(int count) { workerCount = count; }
    const StageTimes& LastStageTimes() const { return stageTimes; }
    // Why the last call of RvtSave or RvtSaveCore failed, as the log says it: the failure that
    // ended it with Error (a template that does not open, a link file that does not read, a save
    // that does not go through) or that rose from it as a RaisedError; no error when it did not
    // fail, or when the task manager's reply ended it.
    const kelvane::Error& Failure() const { return failure_.Get(); }

private:
    // ---- the run, and the resume ----
    // RvtSave, which keeps what this gives or raises.
    kelvane::Result<TaskMgrResult> Run(const ExportFiles& files);
    kelvane::Result<TaskMgrResult> RvtSaveCore(kelvane::StrakeBmProjectDatabase& db, const ExportFiles& files);
    TaskMgrResult RvtSave_AddElements(kelvane::StrakeBmProjectDatabase& db, const std::vector<int32_t>& elementIds);
    std::vector<int32_t> GetExportElements() const;
    bool OnUpdateProgress(int position);
    // Says the failure that ends the run with Error in the log and on the standard error, and
    // gives it.
    static kelvane::Error Fail(kelvane::Error why);
    static kelvane::Error OpenTemplate(kelvane::StrakeBmProjectDatabase& db, const std::string& file);
    // Why the loaded pause file does not fit the project opened beside it; no error when it does.
    kelvane::Error PauseFileMismatch(const kelvane::StrakeBmProjectDatabase& db) const;

    // ---- project parameters ----
    void RvtSave_AddElements_RegisterGUIDParameter(kelvane::StrakeBmProjectDatabase& db,
                                                   const std::vector<int32_t>& elementIds);
    TaskMgrResult RvtSave_AddElements_Parameters(kelvane::StrakeBmProjectDatabase& db,
                                                 const std::vector<CreateProjectParameterItem>& items);

    // ---- materials and levels ----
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
    std::optional<kelvane::StrakeBmObjectHandle> MaterialHandle(uint32_t color,
                                                                const kelvane::StrakeBmProjectDatabase& db) const;

    // ---- the project's save ----
    // Saves the project; a pause file beside it no longer matches it, so it goes with the same commit.
    kelvane::Error SaveProject(kelvane::StrakeBmProjectDatabase& db, const ExportFiles& files);
    // Saves the project and the pause file that describes it.
    kelvane::Error SavePaused(kelvane::StrakeBmProjectDatabase& db, const ExportFiles& files);
    // Saves the project into a temporary of the output folder.
    kelvane::Result<kelvane::files::PendingFile> SaveTemporary(kelvane::StrakeBmProjectDatabase& db,
                                                               const ExportFiles& files);

    RvtExportSettings exportSettings;
    RvtExportDictionary exportDictionary;
    std::unique_ptr<kelvane::link::RevitFile> revitFile;
    const kelvane::link::RevitContents* revitContents = nullptr;
    uint64_t pivraGuidParameterId = 0;
    int workerCount = kWorkers;
    StageTimes stageTimes;
    kelvane::LastFailure failure_;
    // The project's folder, held for the run: the project and the pause file go into place through it.
    kelvane::files::OutputFolder outputFolder;
};

// The sections the run reports, in the current language.
std::vector<frontends::TaskMgrSectionInfo> ExportSections();

}  // namespace outfeed
