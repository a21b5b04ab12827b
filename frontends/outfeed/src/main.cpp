// Outfeed: exports a link file into one project file under the task manager.
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "outfeed/RvtExportFile.h"

using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;
using kelvane::StrakeCore;
using kelvane::StrakeSetting;

int main(int argc, char** argv) {
    frontends::GuardStandardStreams();
    StrakeSetting::ProjectTemplatesFolder = frontends::TemplatesFolder();

    std::vector<std::string> args(argv + 1, argv + argc);
    outfeed::RvtExportSettings settings;
    std::string settingsPath;
    bool log = false;
    if (!frontends::GetArgs(args, settings.DebugIndependentProcess, settingsPath, log))
        return frontends::RefuseCommandLine(frontends::OutfeedArgsRefusal(args));
    for (const auto& line : frontends::OutfeedArgsIgnored(args)) frontends::LogAndSay(line);
    if (std::string error; !settings.Load(settingsPath, &error)) {
        // Before the log, which the settings name: the standard error is the only place left.
        frontends::SayOnStandardError("cannot load the settings file " + frontends::Quoted(settingsPath) + ": " +
                                      error);
        return 1;
    }

    std::string jobName = frontends::FileNameWithoutExtension(settingsPath);
    if (settings.DebugIndependentProcess)
        TaskMgrProcess::Initialize();
    else
        TaskMgrProcess::Initialize("PivraLinkStrakePipe_" + jobName);
    TaskMgrProcess::CancelOnSignals();

    std::string jobFolder = frontends::FolderOf(settingsPath) + "/";
    std::string linkFile = jobFolder + jobName + ".PivraLinkToRevit";
    std::string project = jobFolder + jobName + ".rvt";
    std::string pauseFile = jobFolder + jobName + ".pause";
    std::vector<std::string> inputs{settingsPath, linkFile,
                                    StrakeSetting::ProjectTemplatesFolder + "DefaultTemplate.rvt"};

    TaskMgrResult result = TaskMgrResult::Error;
    bool logged = !log || settings.OutputRevitProjectFileName.empty() ||
                  frontends::StartLog("Revit出力ログ[" +
                                          frontends::FileNameWithoutExtension(settings.OutputRevitProjectFileName) + "]",
                                      inputs, "the export did not run");
    // The project and the pause file are read on resume and written after: neither may be
    // one of the other inputs.
    if (logged && !frontends::OutputIsAnInput({project, pauseFile}, inputs)) {
        StrakeCore::Initialize();
        result = frontends::RunGuarded([&] {
            outfeed::RvtExportFile run(settings);
            return run.RvtSave(linkFile, project, inputs);
        });
    }
    frontends::LogResult(result);
    StrakeCore::Uninitialize();
    TaskMgrProcess::End(result);
    return 0;
}
