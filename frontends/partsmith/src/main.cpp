// Partsmith: builds family files for the MEP parts of a link file under the task manager.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/Core.h"
#include "kelvane/files/Folders.h"
#include "partsmith/Partsmith.h"

using frontends::TaskMgrResult;
using kelvane::StrakeSetting;

namespace {

std::optional<int> ReadJob(const std::vector<std::string>& args, frontends::Job& job) {
    std::string input, targets, mapping, parameterSettings;
    bool independent = false, log = false, notSkip = false;
    if (!frontends::GetArgs(args, input, targets, mapping, parameterSettings, independent, log,
                            notSkip))
        return frontends::RefuseCommandLine(frontends::PartsmithArgsRefusal(args));
    for (const auto& line : frontends::PartsmithArgsIgnored(args)) frontends::LogAndSay(line);

    std::string jobName = frontends::FileNameWithoutExtension(targets);
    job.independent = independent;
    job.pipeName = jobName;

    std::string linkFile = frontends::FolderOf(input) + "/" +
                           frontends::FileNameWithoutExtension(input) + ".PivraLinkToRevit";
    job.inputs = {linkFile};
    for (const auto* file : {&targets, &mapping, &parameterSettings})
        if (*file != "All") job.inputs.push_back(*file);

    if (log) job.logTitle = "Revit出力ログ[" + jobName + "]";
    job.notRun = "no family was built";
    job.run = [=]() -> TaskMgrResult {
        if (targets == "All") {
            // A folder of the user's own that the program makes: it must be private.
            auto folder = partsmith::FixedFamilyCacheFolder();
            if (kelvane::files::Error e = folder.Make()) throw std::runtime_error(e.Text());
            StrakeSetting::FamilyCacheFolder = folder.Path();
        } else {
            StrakeSetting::FamilyCacheFolder = frontends::FolderOf(targets);
            if (kelvane::files::Error e = kelvane::files::MakeFolders(StrakeSetting::FamilyCacheFolder))
                throw std::runtime_error(e.Text());
        }
        partsmith::Partsmith builder;
        return builder.RfaSave(linkFile, targets, mapping, parameterSettings, notSkip);
    };
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) { return frontends::RunProgram(argc, argv, ReadJob); }
