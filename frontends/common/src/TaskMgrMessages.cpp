// The message calls of the task-manager connection: each batch of lines and its one reply line.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "TaskMgrConnection.h"
#include "TaskMgrText.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/Joined.h"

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
    return "no reply to " + first + " within " + std::to_string(TaskMgrProcess::ReplyTimeout().count()) + " ms (" +
           TaskMgrProcess::kReplyTimeoutVariable + " sets the wait, in seconds)";
}

// What came before a connection that the task manager closed: the last batch it answered.
static std::string AfterTheLastReply() {
    const std::string& last = taskmgr::TheSession().lastAnswered;
    return last.empty() ? "before it answered any batch" : "after its reply to " + last;
}

// Sends the lines of a batch; why not, on a failure.
static kelvane::Error SendLines(Pipe& pipe, const std::vector<std::string>& lines, Clock::time_point deadline) {
    for (const auto& line : lines)
        if (!pipe.WriteAll(taskmgr::ProtocolLine(line) + "\r\n", deadline)) {
            int err = errno;
            if (pipe.timedOut) return kelvane::Error::Said(Late(lines.front()));
            if (err == EPIPE || err == ECONNRESET)
                return kelvane::Error::Said("the task manager closed the connection " + AfterTheLastReply() +
                                            ": cannot send " + lines.front() + ": " + std::strerror(err));
            return kelvane::Error::Said(std::string("cannot send: ") + std::strerror(err));
        }
    return {};
}

// The bytes of a reply, in hexadecimal, the first 32 of them.
static std::string Bytes(const std::string& reply) {
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < reply.size() && i < 32; ++i) {
        const auto b = static_cast<unsigned char>(reply[i]);
        text += std::string(i ? " " : "") + hex[b >> 4] + hex[b & 15];
    }
    return reply.size() > 32 ? text + " ..." : text;
}

// A reply that is none of those taken, said with what it is and, where it is one of them but for
// its form, how it differs.
[[gnu::cold]] static std::string Unknown(const std::string& first, const std::string& reply) {
    std::string text = "the reply to " + first + " is " + kelvane::QuotedValue(reply);
    if (!reply.empty()) text += " (the bytes " + Bytes(reply) + ")";
    text += ": the replies taken are OK, Pause and Cancel, each alone on its line and written so";
    static constexpr std::string_view kTaken[] = {"OK", "Pause", "Cancel"};
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::string_view bare = reply;
    const bool marked = bare.starts_with("\xEF\xBB\xBF");
    if (marked) bare.remove_prefix(3);
    const size_t from = bare.find_first_not_of(" \t"), to = bare.find_last_not_of(" \t");
    const bool blanks = from != std::string_view::npos && (from > 0 || to + 1 < bare.size());
    if (from != std::string_view::npos) bare = bare.substr(from, to + 1 - from);
    for (std::string_view taken : kTaken) {
        if (!same(bare, taken)) continue;
        std::vector<std::string> differs;
        if (marked) differs.push_back("a byte-order mark before it");
        if (blanks) differs.push_back("the blanks around it");
        if (bare != taken) differs.push_back("its letter case");
        text += "; it is " + std::string(taken) + " but for " + kelvane::Joined(differs);
        break;
    }
    return text;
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

// A batch whose reply did not come in time. A task manager that has not taken the connection by
// then is as good as a missing one, which the standard error says as the wait for it ends: so
// it says this one as this wait ends.
[[gnu::cold]] static TaskMgrResult NoReplyInTime(const Pipe& pipe, const std::string& first) {
    const taskmgr::Session& session = taskmgr::TheSession();
    std::string why = Late(first);
    if (session.lastAnswered.empty() && pipe.PeerTookConnection() == false) {
        why = "the task manager on the pipe " + kelvane::Quoted(session.socketPath) +
              " listens but has not taken the connection: " + why;
        kelvane::WriteEscapedLine(STDERR_FILENO, why);
    }
    return Stopped(Failed(why));
}

// One batch and its reply; `filesInPlace` for a report of files that a stop cannot take back.
static TaskMgrResult Exchange(const std::vector<std::string>& messages, bool filesInPlace) {
    // A stop signal answers as a "Cancel" reply would; only the end message, and a report of
    // files in place, go out after it.
    if (TaskMgrProcess::Interrupted()) return filesInPlace ? ReportAfterStop(messages) : Stopped(TaskMgrResult::Cancel);
    if (TaskMgrProcess::IsIndependentProcess) return TaskMgrResult::OK;
    Pipe& pipe = taskmgr::TheSession().pipe;
    if (!pipe.connected) {
        const std::optional<taskmgr::NotConnected>& why = taskmgr::TheSession().notConnected;
        return Failed("not connected: " + (why ? why->Logged() : std::string()));
    }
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
        if (pipe.timedOut) return NoReplyInTime(pipe, messages.front());
        if (err == ECONNRESET)
            return Failed("the task manager closed the connection after " + messages.front() +
                          " was sent, without replying to it: " + std::strerror(err));
        return Failed(std::string("cannot read: ") + std::strerror(err));
    }
    if (got == Pipe::Read::Line && reply == "OK") {
        taskmgr::TheSession().lastAnswered = messages.front();
        return TaskMgrResult::OK;
    }
    if (got == Pipe::Read::EndOfStream)
        return Stopped(Failed("the task manager closed the connection after " + messages.front() +
                              " was sent, without replying to it"));
    if (reply == "Pause") return Stopped(TaskMgrResult::Pause);
    if (reply == "Cancel") return Stopped(TaskMgrResult::Cancel);
    return Stopped(Failed(Unknown(messages.front(), reply)));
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
