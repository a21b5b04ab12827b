// Partsmith: builds family files for the MEP parts of a link file under the task manager.
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/files/Folders.h"
#include "partsmith/Partsmith.h"

using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;
using kelvane::StrakeCore;
using kelvane::StrakeSetting;

int main(int argc, char** argv) {
    frontends::GuardStandardStreams();
    StrakeSetting::ProjectTemplatesFolder = frontends::TemplatesFolder();

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string input, targets, mapping, parameterSettings;
    bool independent = false, log = false, notSkip = false;
    if (!frontends::GetArgs(args, input, targets, mapping, parameterSettings, independent, log,
                            notSkip))
        return frontends::RefuseCommandLine(frontends::PartsmithArgsRefusal(args));
    for (const auto& line : frontends::PartsmithArgsIgnored(args)) frontends::LogAndSay(line);

    std::string jobName = frontends::FileNameWithoutExtension(targets);
    if (independent)
        TaskMgrProcess::Initialize();
    else
        TaskMgrProcess::Initialize(jobName);
    TaskMgrProcess::CancelOnSignals();

    std::string linkFile = frontends::FolderOf(input) + "/" +
                           frontends::FileNameWithoutExtension(input) + ".PivraLinkToRevit";
    std::vector<std::string> inputs{linkFile};
    for (const auto* file : {&targets, &mapping, &parameterSettings})
        if (*file != "All") inputs.push_back(*file);

    TaskMgrResult result = TaskMgrResult::Error;
    if (!log || frontends::StartLog("Revit出力ログ[" + jobName + "]", inputs, "no family was built")) {
        StrakeCore::Initialize();
        result = frontends::RunGuarded([&] {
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
        });
    }
    frontends::LogResult(result);
    StrakeCore::Uninitialize();
    TaskMgrProcess::End(result);
    return 0;
}
