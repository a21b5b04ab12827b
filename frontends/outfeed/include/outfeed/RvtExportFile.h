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

    // ---- the run, and the resume ----
    // Exports the link file into the project at `outputPath`; no output may be one of `inputs`.
    TaskMgrResult RvtSave(const std::string& linkFilePath, const std::string& outputPath,
                          const std::vector<std::string>& inputs = {});
    TaskMgrResult RvtSaveCore(kelvane::StrakeBmProjectDatabase& db, const std::string& linkFilePath,
                              const std::string& outputPath);
    TaskMgrResult RvtSave_AddElements(kelvane::StrakeBmProjectDatabase& db, const std::vector<int32_t>& elementIds);
    std::vector<int32_t> GetExportElements() const;
    bool OnUpdateProgress(int position);
    TaskMgrResult RvtSave_AddElements_GetContinue(std::vector<CreateProjectParameterItem>& items,
                                                  std::vector<uint32_t>& colors, std::vector<int32_t>& levelIds,
                                                  std::vector<CreateBrepGeometryTaskArg>& args);

    // ---- project parameters ----
    std::vector<CreateProjectParameterItem> RvtSave_AddElements_GetCreateProjectParameterItems(
        const std::vector<int32_t>& elementIds) const;
    void RvtSave_AddElements_RegisterGUIDParameter(kelvane::StrakeBmProjectDatabase& db,
                                                   const std::vector<int32_t>& elementIds);
    TaskMgrResult RvtSave_AddElements_Parameters(kelvane::StrakeBmProjectDatabase& db,
                                                 const std::vector<CreateProjectParameterItem>& items);

    // ---- materials and levels ----
    std::vector<uint32_t> RvtSave_AddElements_GetCreateMaterialColors(const std::vector<int32_t>& elementIds) const;
    static void RvtSave_AddElements_AddMaterialColorsFromGeometry(const kelvane::link::RevitGeometry& g,
                                                                  ColorSet& colors);
    TaskMgrResult RvtSave_AddElements_Materials(kelvane::StrakeBmProjectDatabase& db,
                                                const std::vector<uint32_t>& colors);
    std::vector<int32_t> RvtSave_AddElements_GetCreateLevels() const;
    TaskMgrResult RvtSave_AddElements_Levels(kelvane::StrakeBmProjectDatabase& db,
                                             const std::vector<int32_t>& levelIds);

    // ---- direct shapes and geometry queue ----
    TaskMgrResult RvtSave_AddElements_DirectShapes(kelvane::StrakeBmProjectDatabase& db,
                                                   const std::vector<CreateBrepGeometryTaskArg>& args);
    std::unique_ptr<CreateBrepGeometryItem> CreateBrepGeometryQueue(const CreateBrepGeometryTaskArg& arg,
                                                                    void* exTag) const;

    const RvtExportDictionary& ExportDictionary() const { return exportDictionary; }
    RvtExportDictionary& ExportDictionary() { return exportDictionary; }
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
    // RvtSave and RvtSaveCore, which keep what these give or raise.
    kelvane::Result<TaskMgrResult> Run(const std::string& linkFilePath, const std::string& outputPath,
                                       const std::vector<std::string>& inputs);
    kelvane::Result<TaskMgrResult> RunCore(kelvane::StrakeBmProjectDatabase& db, const std::string& linkFilePath,
                                           const std::string& outputPath);
    // Says the failure that ends the run with Error in the log and on the standard error, and
    // gives it.
    static kelvane::Error Fail(kelvane::Error why);
    static kelvane::Error OpenTemplate(kelvane::StrakeBmProjectDatabase& db);
    // Why the loaded pause file does not fit the project opened beside it; no error when it does.
    kelvane::Error PauseFileMismatch(const kelvane::StrakeBmProjectDatabase& db) const;

    // ---- direct shapes and geometry queue ----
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
    kelvane::Error SaveProject(kelvane::StrakeBmProjectDatabase& db, const std::string& outputPath);
    // Saves the project and the pause file that describes it.
    kelvane::Error SavePaused(kelvane::StrakeBmProjectDatabase& db, const std::string& outputPath);
    // Saves the project into a temporary of the output folder.
    kelvane::Result<kelvane::files::PendingFile> SaveTemporary(kelvane::StrakeBmProjectDatabase& db,
                                                               const std::string& outputPath);

    RvtExportSettings exportSettings;
    RvtExportDictionary exportDictionary;
    std::unique_ptr<kelvane::link::RevitFile> revitFile;
    const kelvane::link::RevitContents* revitContents = nullptr;
    uint64_t pivraGuidParameterId = 0;
    int workerCount = kWorkers;
    StageTimes stageTimes;
    std::string pauseFilePath;
    kelvane::LastFailure failure_;
    // The project's folder, held for the run: the project and the pause file go into place through it.
    kelvane::files::OutputFolder outputFolder;
};

// The sections the run reports, in the current language.
std::vector<frontends::TaskMgrSectionInfo> ExportSections();

}  // namespace outfeed
