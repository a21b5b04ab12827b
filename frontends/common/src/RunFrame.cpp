#include "frontends/RunFrame.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <new>

#include "frontends/CommandLine.h"
#include "kelvane/Core.h"
#include "kelvane/LookAlike.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Reading.h"

namespace frontends {

using kelvane::ExportLogger;

namespace {

// The first thing a program does: the standard streams open (on /dev/null where the caller
// closed one, so that no file or socket of the run takes its number and receives what is said
// there) and SIGPIPE ignored, so that a reader of the standard error that has gone makes a
// failed write, not the end of the run; so is SIGXFSZ, so that a file-size limit (ulimit -f)
// makes a write fail with EFBIG, said with its file, and the run still ends as it must.
void GuardStandardStreams() {
    // fcntl fails only on a closed descriptor; open takes the lowest free number, that one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0) break;
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

// Starts the export log with the title. False, said on the standard error, when the log
// folder cannot be made or is not the user's own, or when the log file would be one of the
// inputs: the run must then end with Error. Of a folder the user is told that the work did not
// run (`notRun`, "the export did not run") and why. A log that fails to start for any other
// reason does not stop the run.
bool StartLog(const std::string& title, const std::vector<std::string>& inputs, const std::string& notRun) {
    if (!ExportLogger::MakeFolder()) {
        SayOnStandardError("no export log, so " + notRun + ": " + ExportLogger::Failure().Text());
        return false;
    }
    if (OutputIsAnInput({ExportLogger::FilePathFor(title)}, inputs)) return false;
    // The run goes on without its log, but the user who asked for one learns why there is none.
    if (!ExportLogger::Initialize(title)) SayOnStandardError("no export log: " + ExportLogger::Failure().Text());
    return true;
}

// Runs the job. A failure that escapes it ends it with Error and one line, in the log and on
// the standard error: its message, or "out of memory".
TaskMgrResult RunGuarded(const std::function<TaskMgrResult()>& job) noexcept {
    try {
        return job();
    } catch (const std::bad_alloc&) {
        SayFailure("out of memory");
    } catch (const std::exception& e) {
        SayFailure(e.what());
    } catch (...) {
        SayFailure("unknown failure");
    }
    return TaskMgrResult::Error;
}

// Ends the log with the run's result: without a task manager it is the only place that holds
// it, the exit code being 0 whatever the result. Where no task manager receives it either (none
// answered, or "-ip") and a log was asked for but is not there, the standard error says it, with
// where the log would have gone; and where no task manager answered, the standard error says it
// in any case, the user having meant to run under one.
void SayResult(const Job& job, TaskMgrResult result) {
    const std::string said = std::string("Result: ") + ToString(result);
    ExportLogger::WriteLine(said);
    const bool unanswered = !job.independent && !TaskMgrProcess::IsConnected();
    if (!unanswered && !job.independent) return;
    if (job.logTitle && !ExportLogger::IsOpen())
        SayOnStandardError(said + ", which no task manager and no log received (the log would be " +
                           Quoted(ExportLogger::FilePathFor(*job.logTitle)) + "; XDG_STATE_HOME moves its folder)");
    else if (unanswered)
        SayOnStandardError(said + ", which no task manager received");
}

}  // namespace

int RunProgram(int argc, char** argv, const ReadJob& read) {
    GuardStandardStreams();
    kelvane::StrakeSetting::ProjectTemplatesFolder = TemplatesFolder();
    // A file a user names that is not there is told a name beside it that looks like its own.
    static constexpr kelvane::files::LookAlikeTeller kLookAlikes{kelvane::LookAlike, kelvane::WrittenOtherwise};
    kelvane::files::UseLookAlikeTeller(&kLookAlikes);

    std::vector<std::string> args(argv + 1, argv + argc);
    Job job;
    std::optional<int> exitCode;
    try {
        exitCode = read(args, job);
    } catch (const std::bad_alloc&) {
        // Before the run (a settings file read): the program ends as when its command line is
        // not usable.
        SayOnStandardError("out of memory");
        return 1;
    }
    if (exitCode) return *exitCode;

    if (job.independent) TaskMgrProcess::Initialize();
    else if (!TaskMgrProcess::Initialize(job.pipeName, TaskMgrProcess::ConnectTimeout()))
        SayOnStandardError(TaskMgrProcess::NotConnectedNotice());
    TaskMgrProcess::CancelOnSignals();

    TaskMgrResult result = TaskMgrResult::Error;
    bool logged = !job.logTitle || StartLog(*job.logTitle, job.inputs, job.notRun);
    // Without an output known yet, the inputs need no look.
    if (logged && (job.outputs.empty() || !OutputIsAnInput(job.outputs, job.inputs))) {
        kelvane::StrakeCore::Initialize();
        result = RunGuarded(job.run);
    }
    SayResult(job, result);
    kelvane::StrakeCore::Uninitialize();
    TaskMgrProcess::End(result);
    return 0;
}

void SayOnStandardError(const std::string& text) { kelvane::WriteEscapedLine(STDERR_FILENO, text); }

void SayFailure(const std::string& text) noexcept {
    ExportLogger::WriteLine(text);
    kelvane::WriteEscapedLine(STDERR_FILENO, text);
}

kelvane::Error OutputIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    auto found = kelvane::files::FindOutputThatIsAnInput(outputs, inputs);
    if (found.HasValue() && !found.Value()) return {};
    kelvane::Error refused = found.HasValue()
                                 ? kelvane::Error::Because("refused to write", found.Value()->first,
                                                           "it is the input " + Quoted(found.Value()->second))
                                 : found.Failure();
    SayFailure(refused.Text());
    return refused;
}

int RefuseCommandLine(const std::vector<std::string>& lines) {
    for (const auto& line : lines) SayOnStandardError(line);
    return 1;
}

void LogSkipped(const std::string& what, const std::string& why) {
    if (ExportLogger::IsOpen()) ExportLogger::WriteLine(what + " is skipped: " + why);
}

void LogNotice(const std::string& text) { ExportLogger::WriteWhenOpen(text); }

void LogAndSay(const std::string& text) {
    LogNotice(text);
    SayOnStandardError(text);
}

kelvane::Result<TaskMgrResult> HoldOutputFolder(kelvane::files::OutputFolder& folder, const std::string& path,
                                                const std::vector<std::string>& outputs,
                                                const std::vector<std::string>& inputs) {
    // A wait is said by the folder, in the log and on the standard error, with who holds it.
    auto giveUp = [] { return TaskMgrProcess::Interrupted(); };
    kelvane::files::Error e = folder.Acquire(path, giveUp, ExportLogger::WriteLine, SayOnStandardError);
    if (e) {
        if (TaskMgrProcess::Interrupted()) {
            e.Drop();  // the wait was given up: the run is cancelled, it did not fail
            return TaskMgrResult::Cancel;
        }
        SayFailure(e.Text());
        return e;
    }
    if (kelvane::files::Error refused = folder.CheckOutputs(outputs, inputs)) {
        SayFailure(refused.Text());
        return refused;
    }
    return TaskMgrResult::OK;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    // A folder that cannot be listed holds no input that could be written over; what the run
    // reads from it says its own error.
    auto files = kelvane::files::RegularFilesIn(folder);
    if (!files.HasValue()) files.Failure().Drop();
    return files.HasValue() ? std::move(files).Value() : std::vector<std::string>();
}

}  // namespace frontends
