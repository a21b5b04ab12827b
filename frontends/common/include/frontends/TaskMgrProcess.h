// The connection to the task manager that started the program: a line protocol over a local
// stream socket, in which the program speaks first and each batch of lines is answered by one
// reply line.
//
// The socket is <pipe folder>/<pipe name>. The pipe folder is $XDG_RUNTIME_DIR/pivralink, or
// /tmp/pivralink-<uid> without XDG_RUNTIME_DIR; it must be a real folder owned by the user with
// no access for group or others, and the peer must run as the same user, or no connection is
// made. Why not is said by the one cause that holds.
//
// Lines go out as UTF-8 followed by CR LF; reply lines may end with LF, CR or CR LF. A line
// break inside a line goes out as a space, and a vertical bar inside an argument as the broken
// bar U+00A6, so that no text can add lines or fields to the protocol.
//
// Every batch, its reply included, must be through within ReplyTimeout(); otherwise it gives
// Error, cancels CancelTokenSource, and every later batch gives Error at once. End still sends
// the end message then, without awaiting its reply. A reply line longer than 64 KiB is handled
// the same way: the rest of it would pass for the replies to later batches. A task manager
// that listens but has not taken the connection when the first batch's wait ends is said on
// the standard error then, as a missing one is (NotConnectedNotice).
//
// After CancelOnSignals, SIGINT, SIGTERM or SIGHUP stops the run as a "Cancel" reply would:
// the batch waiting for its reply, or the next one, gives Cancel without anything more being
// sent, in independent mode too; End still sends the end message, without awaiting its reply
// when a batch was cut short. Only SetFinishedManufacturer still sends its line then, since
// the group's files are in place: its reply is not awaited, and it gives Cancel. A second
// signal ends the program at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace frontends {

// Each call's result is to be looked at; a caller that leaves a reply unexamined says so with a
// cast to void.
enum class [[nodiscard]] TaskMgrResult{OK = 0, Pause = 1, Cancel = 2, Error = 3};

// "OK", "Pause", "Cancel" or "Error".
const char* ToString(TaskMgrResult result);

struct TaskMgrSectionInfo {
    TaskMgrSectionInfo(std::string message, std::string countText, int ratio, bool enabledPause, bool enabledCancel)
        : Message(std::move(message)), CountText(std::move(countText)), Ratio(ratio), EnabledPause(enabledPause),
          EnabledCancel(enabledCancel) {}
    std::string Message;
    std::string CountText;
    int Ratio;
    bool EnabledPause;
    bool EnabledCancel;
};

class TaskMgrProcess {
public:
    // Cancelled by the first reply other than "OK"; workers observe its tokens.
    static std::stop_source CancelTokenSource;
    static bool IsIndependentProcess;

    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultReplyTimeout{30000};
    static constexpr const char* kConnectTimeoutVariable = "PIVRALINK_TASKMGR_CONNECT_TIMEOUT";
    static constexpr const char* kReplyTimeoutVariable = "PIVRALINK_TASKMGR_TIMEOUT";

    // Independent mode: nothing is sent and every call answers OK.
    static bool Initialize();
    // Connects to the task manager's socket, waiting for it at most `timeout`.
    static bool Initialize(const std::string& pipeName, std::chrono::milliseconds timeout = kDefaultConnectTimeout);
    static bool IsConnected();
    // After an Initialize(pipeName) that did not connect, what a user who runs the program by hand
    // is told on the standard error: that no task manager answered on the socket (and how long it
    // was waited for) or why none could be reached, that the run therefore stops at its first
    // report and writes none of its outputs, that "-ip" runs without one, and the variable that
    // sets the wait, with its value where it is set but not taken. Empty otherwise.
    static std::string NotConnectedNotice();
    // Makes SIGINT, SIGTERM and SIGHUP (a closed terminal, a logout) stop the run (see above).
    static void CancelOnSignals();
    // True once one of them came after CancelOnSignals.
    static bool Interrupted();
    // The decoded reply that cancelled CancelTokenSource, OK while it is not cancelled. Lets
    // a stage that finds the source cancelled by a reply its caller did not examine end with
    // that reply's result.
    static TaskMgrResult StopResult();

    static TaskMgrResult SetProgressValue(int64_t value);
    static TaskMgrResult SetFinishedReadLinkFile();
    // Reports a group whose files are in place, after a stop signal too (see above).
    static TaskMgrResult SetFinishedManufacturer(const std::string& partsGuid);
    static TaskMgrResult SetSkippedManufacturer(const std::string& partsGuid);
    static TaskMgrResult RegisterSectionInfos(const std::vector<TaskMgrSectionInfo>& sections);
    static TaskMgrResult SetProgressSection(int section, int maxValue);
    static TaskMgrResult ProgressPerformStep();
    static TaskMgrResult SendMessage(const std::string& message);
    static TaskMgrResult SendMessages(const std::vector<std::string>& messages);
    // Sends "End|" and the result name, reads and ignores the reply, and closes the pipe.
    static void End(TaskMgrResult result);

    static std::string PipeFolder();
    // How long a batch may take: PIVRALINK_TASKMGR_TIMEOUT in seconds (decimal digits, a
    // fraction after a point allowed, above 0 and up to 86400), else kDefaultReplyTimeout; a
    // value that is set but unusable, the empty one too, is said in the log once.
    static std::chrono::milliseconds ReplyTimeout();
    // How long the programs wait for the task manager: PIVRALINK_TASKMGR_CONNECT_TIMEOUT, read as
    // ReplyTimeout reads its variable, else kDefaultConnectTimeout.
    static std::chrono::milliseconds ConnectTimeout();
    // A wait as a user reads it: "10 seconds", "0.25 seconds".
    static std::string InSeconds(std::chrono::milliseconds wait);
    // True once a batch has run out of time.
    static bool TimedOut();
    // An argument made safe for the line protocol.
    static std::string ProtocolField(const std::string& text);
};

}  // namespace frontends
