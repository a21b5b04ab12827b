#include "frontends/RunFrame.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <new>

#include "kelvane/Core.h"
#include "kelvane/Files.h"

namespace frontends {

using kelvane::ExportLogger;

void GuardStandardStreams() {
    // fcntl fails only on a closed descriptor; open takes the lowest free number, that one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0) break;
    ::signal(SIGPIPE, SIG_IGN);
}

void SayOnStandardError(const std::string& text) { kelvane::WriteEscapedLine(STDERR_FILENO, text); }

bool OutputIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::string output, input;
    if (!kelvane::files::FindOutputThatIsAnInput(outputs, inputs, output, input)) return false;
    std::string text = "refused to write " + output + ": it is the input " + input;
    ExportLogger::WriteLine(text);
    SayOnStandardError(text);
    return true;
}

bool StartLog(const std::string& title, const std::vector<std::string>& inputs) {
    std::string error;
    if (!ExportLogger::MakeFolder(error)) {
        SayOnStandardError("no export log: " + error);
        return false;
    }
    if (OutputIsAnInput({ExportLogger::FilePathFor(title)}, inputs)) return false;
    // The run goes on without its log, but the user who asked for one learns why there is none.
    if (!ExportLogger::Initialize(title, error)) SayOnStandardError("no export log: " + error);
    return true;
}

TaskMgrResult RunGuarded(const std::function<TaskMgrResult()>& job) noexcept {
    try {
        return job();
    } catch (const std::bad_alloc&) {
        ExportLogger::WriteLine("out of memory");
    } catch (const std::exception& e) {
        ExportLogger::WriteLine(e.what());
    } catch (...) {
        ExportLogger::WriteLine("unknown failure");
    }
    return TaskMgrResult::Error;
}

void LogSkipped(const std::string& what, const std::string& why) {
    if (ExportLogger::IsOpen()) ExportLogger::WriteLine(what + " is skipped: " + why);
}

void LogNotice(const std::string& text) { ExportLogger::WriteWhenOpen(text); }

void LogResult(TaskMgrResult result) { ExportLogger::WriteLine(std::string("Result: ") + ToString(result)); }


TaskMgrResult HoldOutputFolder(kelvane::files::OutputFolder& folder, const std::string& path) {
    bool said = false;
    auto giveUp = [&] {
        if (!said) ExportLogger::WriteLine("waiting for another run to finish writing in " + path);
        said = true;
        return TaskMgrProcess::Interrupted();
    };
    std::string error;
    if (folder.Acquire(path, giveUp, error, ExportLogger::WriteLine)) return TaskMgrResult::OK;
    if (TaskMgrProcess::Interrupted()) return TaskMgrResult::Cancel;
    ExportLogger::WriteLine(error);
    return TaskMgrResult::Error;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    return files;
}

}  // namespace frontends
