// What the task-manager connection keeps from one Initialize to the next: the pipe and what its
// message calls learnt so far.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "TaskMgrPipe.h"
#include "frontends/TaskMgrProcess.h"

namespace frontends::taskmgr {

// Why Initialize did not connect: said in the log at the first message, the log being started
// after the connection, and on the standard error by NotConnectedNotice.
struct NotConnected {
    std::string cause;
    // How long it waited before it gave up, where it gave up for the time alone.
    std::optional<std::chrono::milliseconds> waited;

    // As the log says it.
    std::string Logged() const {
        return waited ? cause + " (waited " + std::to_string(waited->count()) + " ms)" : cause;
    }
};

struct Session {
    Pipe pipe;
    std::optional<NotConnected> notConnected;
    std::string socketPath;  // where it looked for the task manager
    // The first line of the last batch that was answered, for a connection closed after it.
    std::string lastAnswered;
    // The decoded reply that cancelled CancelTokenSource, OK while it is not cancelled.
    TaskMgrResult stopResult = TaskMgrResult::OK;
    // The first failure of the exchange is logged with its cause: the failures after it follow
    // from it.
    bool failureLogged = false;
};

Session& TheSession();

}  // namespace frontends::taskmgr
