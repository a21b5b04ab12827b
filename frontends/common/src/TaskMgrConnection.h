// What the task-manager connection keeps from one Initialize to the next: the pipe and what its
// message calls learnt so far.
#pragma once

#include <string>

#include "TaskMgrPipe.h"
#include "frontends/TaskMgrProcess.h"

namespace frontends::taskmgr {

struct Session {
    Pipe pipe;
    std::string connectFailure;  // why Initialize did not connect
    // The decoded reply that cancelled CancelTokenSource, OK while it is not cancelled.
    TaskMgrResult stopResult = TaskMgrResult::OK;
    // The first failure of the exchange is logged with its cause: the failures after it follow
    // from it.
    bool failureLogged = false;
};

Session& TheSession();

}  // namespace frontends::taskmgr
