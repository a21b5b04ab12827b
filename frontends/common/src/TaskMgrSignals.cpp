#include "TaskMgrSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "frontends/TaskMgrProcess.h"

namespace frontends {

namespace {

// Set by the first stop signal, which also makes the wake pipe readable, so that a wait
// for a reply ends at once whichever thread the signal reached.
std::atomic<bool> interrupted{false};
int wakeRead = -1, wakeWrite = -1;

void OnStopSignal(int sig) {
    if (interrupted.exchange(true)) {
        // The second one ends the program at once, as it would without this handler.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    int saved = errno;
    if (wakeWrite >= 0) (void)!::write(wakeWrite, "x", 1);
    errno = saved;
}

}  // namespace

int taskmgr::StopSignalWakeFd() { return wakeRead; }

void TaskMgrProcess::CancelOnSignals() {
    int fds[2];
    if (wakeRead < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool TaskMgrProcess::Interrupted() { return interrupted.load(); }

}  // namespace frontends
