// Partsmith: builds family files for the MEP parts of a link file under the task manager.
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "partsmith/Partsmith.h"

using frontends::TaskMgrProcess;
using frontends::TaskMgrResult;
using kelvane::ExportLogger;
using kelvane::StrakeCore;
using kelvane::StrakeSetting;

int main(int argc, char** argv) {
    StrakeSetting::ProjectTemplatesFolder = frontends::ProgramFolder() + "/Templates/";

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string input, targets, mapping, parameterSettings;
    bool independent = false, log = false, notSkip = false;
    if (!frontends::GetArgs(args, input, targets, mapping, parameterSettings, independent, log,
                            notSkip))
        return 1;

    std::string jobName = frontends::FileNameWithoutExtension(targets);
    if (independent)
        TaskMgrProcess::Initialize();
    else
        TaskMgrProcess::Initialize(jobName);
    if (log) ExportLogger::Initialize("Revit出力ログ[" + jobName + "]");
    StrakeCore::Initialize();

    std::string linkFile = frontends::FolderOf(input) + "/" +
                           frontends::FileNameWithoutExtension(input) + ".PivraLinkToRevit";
    TaskMgrResult result = TaskMgrResult::Error;
    try {
        StrakeSetting::FamilyCacheFolder = targets == "All" ? partsmith::FixedFamilyCacheFolder()
                                                            : frontends::FolderOf(targets);
        std::filesystem::create_directories(StrakeSetting::FamilyCacheFolder);
        partsmith::Partsmith builder;
        result = builder.RfaSave(linkFile, targets, mapping, parameterSettings, notSkip);
    } catch (const std::exception& e) {
        ExportLogger::WriteLine(e.what());
        result = TaskMgrResult::Error;
    } catch (...) {
        ExportLogger::WriteLine("unknown failure");
        result = TaskMgrResult::Error;
    }

    StrakeCore::Uninitialize();
    TaskMgrProcess::End(result);
    return 0;
}
