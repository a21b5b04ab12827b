// What the task-manager connection keeps from one Initialize to the next: the pipe and what its
// message calls learnt so far.
#pragma once

#include <chrono>
#include <string>

#include "TaskMgrPipe.h"
#include "frontends/TaskMgrProcess.h"

namespace frontends::taskmgr {

struct Session {
    Pipe pipe;
    std::string connectFailure;  // why Initialize did not connect, as the log says it
    std::string connectCause;    // the same without how long it waited
    std::string socketPath;      // where it looked for the task manager
    // How long it waited before it gave up, when it gave up for the time alone.
    std::chrono::milliseconds waitedOut{0};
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
