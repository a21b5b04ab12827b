#include "frontends/LinkFileLoad.h"

#include <chrono>
#include <utility>

#include "frontends/RunFrame.h"
#include "kelvane/Core.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/WorkingFolders.h"

namespace frontends {

using kelvane::ExportLogger;
using kelvane::link::RevitFile;

LinkFileLoad LoadLinkFile(const std::string& linkFilePath, std::function<bool(int)> onProgress,
                          const std::function<void()>& beforeReading) {
    LinkFileLoad load;
    int loaded;
    {
        // The CAD export model's loader is made on a working folder beside the link file, which it
        // works in. This one reads the link file alone and keeps nothing there, but the run makes
        // the folder all the same: a link file's folder that takes no new folder fails the run, as
        // it does with that loader. Gone when the load returns, however it ends; once it is held,
        // those that killed runs left go.
        kelvane::files::ScopedFolder temp;
        const std::string folder = kelvane::files::SplitPath(linkFilePath).first;
        if (kelvane::Error e = temp.Make(folder)) throw kelvane::RaisedError(std::move(e));
        kelvane::files::RemoveAbandonedFolders(folder, ExportLogger::WriteLine);
        if (beforeReading) beforeReading();
        load.file = std::make_unique<RevitFile>(temp.Path());
        load.file->UpdateProgress.push_back(std::move(onProgress));
        auto t0 = std::chrono::steady_clock::now();
        loaded = load.file->Load(linkFilePath, 2);
        load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // A task manager that stopped answering is an error, not a request to stop.
    if (loaded == RevitFile::Stopped) {
        load.result = TaskMgrProcess::TimedOut() ? TaskMgrResult::Error : TaskMgrResult::Cancel;
    } else if (loaded != RevitFile::Loaded) {
        kelvane::Error failure =
            kelvane::Error::Because("cannot read the link file", linkFilePath, load.file->Failure().Text());
        SayFailure(failure.Text());
        load.result = std::move(failure);
    } else {
        load.result = TaskMgrResult::OK;
    }
    return load;
}

}  // namespace frontends
