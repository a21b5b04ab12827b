// The message calls of the task-manager connection: each batch of lines and its one reply line.
#include <cerrno>
#include <cstring>

#include "TaskMgrConnection.h"
#include "TaskMgrText.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"

namespace frontends {

using taskmgr::Clock;
using taskmgr::Pipe;

// The first failure of the exchange is logged with its cause: the failures after it follow
// from it.
static TaskMgrResult Failed(const std::string& why) {
    bool& logged = taskmgr::TheSession().failureLogged;
    if (!logged) kelvane::ExportLogger::WriteLine("task manager: " + why);
    logged = true;
    return TaskMgrResult::Error;
}

static std::string Late(const std::string& first) {
    return "no reply to " + first + " within " + std::to_string(TaskMgrProcess::ReplyTimeout().count()) + " ms";
}

// Sends the lines of a batch; why not, on a failure.
static kelvane::Error SendLines(Pipe& pipe, const std::vector<std::string>& lines, Clock::time_point deadline) {
    for (const auto& line : lines)
        if (!pipe.WriteAll(taskmgr::ProtocolLine(line) + "\r\n", deadline)) {
            int err = errno;
            return kelvane::Error::Said(pipe.timedOut ? Late(lines.front())
                                                      : std::string("cannot send: ") + std::strerror(err));
        }
    return {};
}

const char* ToString(TaskMgrResult result) {
    switch (result) {
    case TaskMgrResult::OK:
        return "OK";
    case TaskMgrResult::Pause:
        return "Pause";
    case TaskMgrResult::Cancel:
        return "Cancel";
    default:
        return "Error";
    }
}

TaskMgrResult TaskMgrProcess::StopResult() {
    if (!CancelTokenSource.stop_requested()) return TaskMgrResult::OK;
    const TaskMgrResult stopResult = taskmgr::TheSession().stopResult;
    return stopResult == TaskMgrResult::OK ? TaskMgrResult::Cancel : stopResult;
}

static TaskMgrResult Stopped(TaskMgrResult r) {
    if (!TaskMgrProcess::CancelTokenSource.stop_requested()) taskmgr::TheSession().stopResult = r;
    TaskMgrProcess::CancelTokenSource.request_stop();
    return r;
}

// The task manager learns of files in place as under a "Cancel" reply. The reply is not
// awaited, as a stop signal cuts a wait short; it would pass for the end message's, which is
// then not awaited either.
static TaskMgrResult ReportAfterStop(const std::vector<std::string>& messages) {
    Pipe& pipe = taskmgr::TheSession().pipe;
    if (!TaskMgrProcess::IsIndependentProcess && pipe.connected && !pipe.OutOfStep()) {
        // A failure to send is said in the log; the stop has decided the result.
        if (kelvane::Error why = SendLines(pipe, messages, Clock::now() + TaskMgrProcess::ReplyTimeout()))
            (void)Failed(why.Text());
        pipe.cut = true;
    }
    return Stopped(TaskMgrResult::Cancel);
}

// One batch and its reply; `filesInPlace` for a report of files that a stop cannot take back.
static TaskMgrResult Exchange(const std::vector<std::string>& messages, bool filesInPlace) {
    // A stop signal answers as a "Cancel" reply would; only the end message, and a report of
    // files in place, go out after it.
    if (TaskMgrProcess::Interrupted()) return filesInPlace ? ReportAfterStop(messages) : Stopped(TaskMgrResult::Cancel);
    if (TaskMgrProcess::IsIndependentProcess) return TaskMgrResult::OK;
    Pipe& pipe = taskmgr::TheSession().pipe;
    if (!pipe.connected) return Failed("not connected: " + taskmgr::TheSession().connectFailure);
    // A late reply to an earlier batch, or the rest of a reply too long, would be taken for
    // this one's: after either nothing more is exchanged.
    if (pipe.OutOfStep()) return Stopped(TaskMgrResult::Error);
    auto deadline = Clock::now() + TaskMgrProcess::ReplyTimeout();
    if (kelvane::Error why = SendLines(pipe, messages, deadline))
        return pipe.timedOut ? Stopped(Failed(why.Text())) : Failed(why.Text());
    std::string reply;
    Pipe::Read got = pipe.ReadLine(reply, deadline);
    if (got == Pipe::Read::Failure) {
        int err = errno;
        if (pipe.cut) return Stopped(TaskMgrResult::Cancel);
        if (pipe.overlong)
            return Stopped(Failed("a reply longer than " + std::to_string(taskmgr::kMaxReplyLength) + " bytes"));
        return pipe.timedOut ? Stopped(Failed(Late(messages.front())))
                             : Failed(std::string("cannot read: ") + std::strerror(err));
    }
    if (got == Pipe::Read::Line && reply == "OK") return TaskMgrResult::OK;
    if (got == Pipe::Read::EndOfStream) return Stopped(Failed("the connection was closed"));
    if (reply == "Pause") return Stopped(TaskMgrResult::Pause);
    if (reply == "Cancel") return Stopped(TaskMgrResult::Cancel);
    return Stopped(Failed("the reply to " + messages.front() + " is \"" + reply + "\""));
}

TaskMgrResult TaskMgrProcess::SendMessages(const std::vector<std::string>& messages) {
    return Exchange(messages, false);
}

TaskMgrResult TaskMgrProcess::SendMessage(const std::string& message) { return SendMessages({message}); }

TaskMgrResult TaskMgrProcess::SetProgressValue(int64_t value) {
    return SendMessage("SetProgressValue|" + std::to_string(value));
}

TaskMgrResult TaskMgrProcess::SetFinishedReadLinkFile() { return SendMessage("SetFinishedReadLinkFile"); }

TaskMgrResult TaskMgrProcess::SetFinishedManufacturer(const std::string& partsGuid) {
    return Exchange({"ManufacturerFamily|" + ProtocolField(partsGuid)}, true);
}

TaskMgrResult TaskMgrProcess::SetSkippedManufacturer(const std::string& partsGuid) {
    return SendMessage("SkipFamily|" + ProtocolField(partsGuid));
}

TaskMgrResult TaskMgrProcess::RegisterSectionInfos(const std::vector<TaskMgrSectionInfo>& sections) {
    if (IsIndependentProcess) return TaskMgrResult::OK;
    std::vector<std::string> lines;
    lines.push_back("RegisterSectionInfos|" + std::to_string(sections.size()));
    for (const auto& s : sections)
        lines.push_back(ProtocolField(s.Message) + "|" + ProtocolField(s.CountText) + "|" + std::to_string(s.Ratio) +
                        "|" + (s.EnabledPause ? "True" : "False") + "|" + (s.EnabledCancel ? "True" : "False"));
    return SendMessages(lines);
}

TaskMgrResult TaskMgrProcess::SetProgressSection(int section, int maxValue) {
    return SendMessage("SetProgressSection|" + std::to_string(section) + "|" + std::to_string(maxValue));
}

TaskMgrResult TaskMgrProcess::ProgressPerformStep() {
    // One step per element: in independent mode nothing is built for it, unless a stop signal came.
    if (IsIndependentProcess && !Interrupted()) return TaskMgrResult::OK;
    return SendMessage("ProgressPerformStep");
}

void TaskMgrProcess::End(TaskMgrResult result) {
    if (IsIndependentProcess) return;
    Pipe& pipe = taskmgr::TheSession().pipe;
    try {
        if (pipe.connected) {
            // Out of step, the end message still goes out, but its reply is not awaited.
            bool await = !pipe.OutOfStep();
            auto deadline = Clock::now() + ReplyTimeout();
            if (pipe.WriteAll(std::string("End|") + ToString(result) + "\r\n", deadline) && await) {
                std::string ignored;
                pipe.ReadLine(ignored, deadline);
            }
        }
    } catch (...) {
        // Nothing is left to report to: the pipe is closed below.
    }
    pipe.Close();
}

}  // namespace frontends
