// The load of the link file, the same in both programs: in a working folder of its own beside
// the link file, with the task manager told of the progress.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Error.h"
#include "kelvane/LinkModel.h"

namespace frontends {

struct LinkFileLoad {
    // The file as the loader left it, also when it did not load.
    std::unique_ptr<kelvane::link::RevitFile> file;
    // OK when it loaded; Cancel when the progress handler stopped it, Error when the task
    // manager stopped answering meanwhile; why it does not read, as the log and the standard
    // error have said it, when it does not.
    kelvane::Result<TaskMgrResult> result = TaskMgrResult::Error;
    // How long the reading itself took, for the benchmark's stage times.
    double seconds = 0;
};

// Loads the link file (kind 2) with `onProgress` as its progress handler. The working folder
// is made in the link file's folder and gone when the load returns, however it ends; once it
// is held, those that killed runs left there go. `beforeReading`, when given, runs once the
// folder is ready, right before the file is read. A working folder that cannot be made is
// raised as a failure of the run.
LinkFileLoad LoadLinkFile(const std::string& linkFilePath, std::function<bool(int)> onProgress,
                          const std::function<void()>& beforeReading = {});

}  // namespace frontends
