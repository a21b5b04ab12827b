// The stop signals of a run that the task-manager connection catches (CancelOnSignals): the
// first is noted and wakes a wait for a reply, whichever thread it reached.
#pragma once

namespace frontends::taskmgr {

// Readable once a stop signal came, so that a wait for a reply can watch it beside the socket;
// -1 before CancelOnSignals.
int StopSignalWakeFd();

}  // namespace frontends::taskmgr
