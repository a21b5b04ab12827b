// Outfeed: exports a link file into one project file under the task manager.
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "outfeed/RvtExportFile.h"

using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;
using kelvane::ExportLogger;
using kelvane::StrakeCore;
using kelvane::StrakeSetting;

int main(int argc, char** argv) {
    StrakeSetting::ProjectTemplatesFolder = frontends::ProgramFolder() + "/Templates/";

    std::vector<std::string> args(argv + 1, argv + argc);
    outfeed::RvtExportSettings settings;
    std::string settingsPath;
    bool log = false;
    if (!frontends::GetArgs(args, settings.DebugIndependentProcess, settingsPath, log)) return 1;
    if (!settings.Load(settingsPath)) return 1;

    std::string jobName = frontends::FileNameWithoutExtension(settingsPath);
    if (settings.DebugIndependentProcess)
        TaskMgrProcess::Initialize();
    else
        TaskMgrProcess::Initialize("PivraLinkStrakePipe_" + jobName);
    if (log && !settings.OutputRevitProjectFileName.empty())
        ExportLogger::Initialize("Revit出力ログ[" +
                                 frontends::FileNameWithoutExtension(settings.OutputRevitProjectFileName) + "]");
    StrakeCore::Initialize();

    std::string jobFolder = frontends::FolderOf(settingsPath) + "/";
    TaskMgrResult result = TaskMgrResult::Error;
    try {
        outfeed::RvtExportFile run(settings);
        result = run.RvtSave(jobFolder + jobName + ".PivraLinkToRevit", jobFolder + jobName + ".rvt");
    } catch (const std::exception& e) {
        ExportLogger::WriteLine(e.what());
    } catch (...) {
        ExportLogger::WriteLine("unknown failure");
    }

    StrakeCore::Uninitialize();
    TaskMgrProcess::End(result);
    return 0;
}
