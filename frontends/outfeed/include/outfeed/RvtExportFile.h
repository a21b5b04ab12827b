// Outfeed's export run: one link file into one project file, in four progress sections, with
// pause, resume and cancel. What callers use of it; its stages, which act on the state it holds,
// are declared beside its sources (src/ExportStages.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "outfeed/RvtExportDictionary.h"
#include "outfeed/RvtExportSettings.h"

namespace kelvane::link {
class RevitContents;
class RevitFile;
}  // namespace kelvane::link

namespace outfeed {

using frontends::TaskMgrResult;

// How long the stages of a run took, in seconds, for the benchmark: the reading of the link
// file, the parameters, materials and levels (with the collections before them), the direct
// shapes and the project's save.
struct StageTimes {
    double LinkFile = 0, Sections = 0, Shapes = 0, Save = 0;
};

// The files of one export, each derived once, from the settings file's path, by ExportFilesOf:
// the run reads the link file and the template, and reads and writes the project and the pause
// file in the project's folder, which it holds while it runs and which takes them by their names.
struct ExportFiles {
    std::string settings, linkFile, projectTemplate;
    std::string folder;                  // the project's
    std::string projectName, pauseName;  // in it
    std::string project, pauseFile;      // their paths, as messages name them
    std::vector<std::string> inputs;     // every file the run reads: no output may be one of them
};
// The files of the job of the settings file: the link file, the project and the pause file
// beside it under its name, and the default template of the templates folder.
ExportFiles ExportFilesOf(const std::string& settingsPath);

class RvtExportFile {
public:
    static const kelvane::math::GUID ParameterGUIDOfPivraGUID;
    static constexpr int kWorkers = 4;
    static constexpr int kQueue = 16;

    explicit RvtExportFile(const RvtExportSettings& settings);
    ~RvtExportFile();

    // Exports the job's link file into its project.
    TaskMgrResult RvtSave(const ExportFiles& files);
    // Why the last RvtSave failed, as the log says it: the failure that ended it with Error (a
    // template that does not open, a link file that does not read, a save that does not go
    // through) or that rose from it as a RaisedError; no error when it did not fail, or when the
    // task manager's reply ended it.
    const kelvane::Error& Failure() const { return failure_.Get(); }

    const RvtExportDictionary& ExportDictionary() const { return exportDictionary; }
    // The link file the stages read; the run attaches the one it loaded.
    void AttachLinkFile(std::unique_ptr<kelvane::link::RevitFile> file);
    // Geometry workers of the direct-shape stage (kWorkers unless changed).
    void SetWorkerCount(int count) { workerCount = count; }
    const StageTimes& LastStageTimes() const { return stageTimes; }

    // The stages of a run, on this state.
    class Stages;

private:
    RvtExportSettings exportSettings;
    RvtExportDictionary exportDictionary;
    std::unique_ptr<kelvane::link::RevitFile> revitFile;
    const kelvane::link::RevitContents* revitContents = nullptr;
    uint64_t pivraGuidParameterId = 0;
    int workerCount = kWorkers;
    StageTimes stageTimes;
    kelvane::LastFailure failure_;
};

}  // namespace outfeed
