// Outfeed: exports a link file into one project file under the task manager.
#include <optional>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/files/Paths.h"
#include "outfeed/RvtExportFile.h"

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

    outfeed::ExportFiles files = outfeed::ExportFilesOf(settingsPath);
    job.inputs = files.inputs;

    if (log && !settings.OutputRevitProjectFileName.empty())
        job.logTitle =
            "Revit出力ログ[" + kelvane::files::FileNameWithoutExtension(settings.OutputRevitProjectFileName) + "]";
    job.notRun = "the export did not run";
    // The project and the pause file are read on resume and written after: neither may be
    // one of the other inputs.
    job.outputs = {files.project, files.pauseFile};
    job.run = [settings, files] {
        outfeed::RvtExportFile run(settings);
        return run.RvtSave(files);
    };
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) { return frontends::RunProgram(argc, argv, ReadJob); }
