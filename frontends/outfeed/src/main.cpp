// Outfeed: exports a link file into one project file under the task manager.
#include <optional>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/Core.h"
#include "kelvane/files/Paths.h"
#include "outfeed/RvtExportFile.h"

using kelvane::StrakeSetting;

namespace {

std::optional<int> ReadJob(const std::vector<std::string>& args, frontends::Job& job) {
    outfeed::RvtExportSettings settings;
    std::string settingsPath;
    bool log = false;
    if (!frontends::GetArgs(args, settings.DebugIndependentProcess, settingsPath, log))
        return frontends::RefuseCommandLine(frontends::OutfeedArgsRefusal(args));
    for (const auto& line : frontends::OutfeedArgsIgnored(args)) frontends::LogAndSay(line);
    if (!settings.Load(settingsPath)) {
        // Before the log, which the settings name: the standard error is the only place left.
        frontends::SayOnStandardError(
            kelvane::Error::Because("cannot load the settings file", settingsPath, settings.Failure().Text()).Text());
        return 1;
    }

    std::string jobName = kelvane::files::FileNameWithoutExtension(settingsPath);
    job.independent = settings.DebugIndependentProcess;
    job.pipeName = "PivraLinkStrakePipe_" + jobName;

    std::string jobFolder = kelvane::files::SplitPath(settingsPath).first;
    std::string linkFile = kelvane::files::JoinPath(jobFolder, jobName + ".PivraLinkToRevit");
    std::string project = kelvane::files::JoinPath(jobFolder, jobName + ".rvt");
    std::string pauseFile = kelvane::files::JoinPath(jobFolder, jobName + ".pause");
    job.inputs = {settingsPath, linkFile, StrakeSetting::ProjectTemplatesFolder + "DefaultTemplate.rvt"};

    if (log && !settings.OutputRevitProjectFileName.empty())
        job.logTitle =
            "Revit出力ログ[" + kelvane::files::FileNameWithoutExtension(settings.OutputRevitProjectFileName) + "]";
    job.notRun = "the export did not run";
    // The project and the pause file are read on resume and written after: neither may be
    // one of the other inputs.
    job.outputs = {project, pauseFile};
    job.run = [settings, linkFile, project, inputs = job.inputs] {
        outfeed::RvtExportFile run(settings);
        return run.RvtSave(linkFile, project, inputs);
    };
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) { return frontends::RunProgram(argc, argv, ReadJob); }
