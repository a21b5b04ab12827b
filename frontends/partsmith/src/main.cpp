// Partsmith: builds family files for the MEP parts of a link file under the task manager.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"
#include "partsmith/Partsmith.h"

using frontends::TaskMgrResult;

namespace {

// The family cache: the targets file's folder, or with the targets value "All" the fixed
// folder; made when it is not there. Not where nothing has the targets' name, nor where it cannot
// be looked at: the run refuses the targets before it uses the cache, saying why of the file the
// user named, and folders made for a name that is none (a URL's "file:", below the current
// folder) would stay behind.
std::string MakeFamilyCacheFolder(const std::string& targets) {
    if (targets == "All") {
        // A folder of the user's own that the program makes: it must be private.
        auto folder = partsmith::FixedFamilyCacheFolder();
        if (kelvane::Error e = folder.Make()) throw kelvane::RaisedError(std::move(e));
        return folder.Path();
    }
    std::string folder = kelvane::files::SplitPath(targets).first;
    const kelvane::files::Result<bool> there = kelvane::files::Exists(targets);
    if (!there.HasValue()) {
        // The targets' own refusal says it, of the name the user gave.
        there.Failure().Drop();
        return folder;
    }
    if (!there.Value()) return folder;
    if (kelvane::Error e = kelvane::files::MakeFolders(folder)) throw kelvane::RaisedError(std::move(e));
    return folder;
}

std::optional<int> ReadJob(const std::vector<std::string>& args, frontends::Job& job) {
    std::string input, targets, mapping, parameterSettings;
    bool independent = false, log = false, notSkip = false;
    if (!frontends::GetArgs(args, input, targets, mapping, parameterSettings, independent, log, notSkip))
        return frontends::RefuseCommandLine(frontends::PartsmithArgsRefusal(args));
    for (const auto& line : frontends::PartsmithArgsIgnored(args)) frontends::LogAndSay(line);

    std::string jobName = kelvane::files::FileNameWithoutExtension(targets);
    job.independent = independent;
    job.pipeName = jobName;

    std::string linkFile = kelvane::files::JoinPath(
        kelvane::files::SplitPath(input).first, kelvane::files::FileNameWithoutExtension(input) + ".PivraLinkToRevit");
    job.inputs = {linkFile};
    for (const auto* file : {&targets, &mapping, &parameterSettings})
        if (*file != "All") job.inputs.push_back(*file);

    if (log) job.logTitle = "Revit出力ログ[" + jobName + "]";
    job.notRun = "no family was built";
    job.run = [=, inputs = job.inputs]() -> TaskMgrResult {
        partsmith::Partsmith builder(MakeFamilyCacheFolder(targets));
        return builder.RfaSave(linkFile, targets, mapping, parameterSettings, notSkip, inputs);
    };
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) { return frontends::RunProgram(argc, argv, ReadJob); }
