// What both programs' start-up does around the work: the frame of the whole program, the log,
// outputs that would be inputs, and failures that escape the work, running out of memory
// included.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Error.h"

namespace kelvane::files {
class OutputFolder;
}

namespace frontends {

// What a program brings to the frame once it has read its command line.
struct Job {
    bool independent = false;             // "-ip": no task manager
    std::string pipeName;                 // else the task manager's pipe
    std::optional<std::string> logTitle;  // the export log's title; none: no log
    std::string notRun;                   // what the user is told did not run when the log folder fails
    std::vector<std::string> inputs;      // what the run reads, which the log may not be
    std::vector<std::string> outputs;     // outputs known before the run: it does not start when one is an input
    std::function<TaskMgrResult()> run;   // the work
};

// A program's own part of its start-up: reads the arguments into the job. An exit code when
// the program ends there, before anything starts.
using ReadJob = std::function<std::optional<int>(const std::vector<std::string>& args, Job& job)>;

// The whole program around its work, in this order: the standard streams guarded, the
// templates folder set, the job read (`read`), the task manager connected and stop signals
// taken, the log started, the core library initialised, the work run (RunGuarded), the result
// logged, the core library uninitialised and the result sent in the end message. The exit
// code: the one that `read` gave (1 when it runs out of memory), else 0 whatever the result.
int RunProgram(int argc, char** argv, const ReadJob& read);

// Says the text on the standard error as one line, escaped as the log escapes its texts: a
// file name cannot add lines or send a terminal control sequences.
void SayOnStandardError(const std::string& text);
// A failure that ends the run: written in the log and said on the standard error, where a user
// who runs without a log, or whose log cannot take it, still learns what failed.
void SayFailure(const std::string& text) noexcept;

// Why the run may not write: one of the outputs is one of the inputs (the same file, whatever
// the path), or a look at one fails so that it cannot be told; said in the log and on the
// standard error. No error when every output may be written. A run asks it before it holds its
// output folder, and HoldOutputFolder asks CheckOutputs again once it holds it: neither look
// finds all that the other does. This one follows links and leaves a folder that it refuses as
// it was; CheckOutputs learns from the folder's file system the names it takes for one (FAT,
// exFAT), which no look at a file's identity tells.
kelvane::Error OutputIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// Says the lines of a command line that cannot be used on the standard error; gives the exit
// code of such a command line.
int RefuseCommandLine(const std::vector<std::string>& lines);

// What the core library refused, or what gave nothing to build, is left out and the run goes
// on: the log says what and why.
void LogSkipped(const std::string& what, const std::string& why);

// A line about the run that is no failure, such as a part of a settings file that is ignored:
// written in the log, or kept until the log opens when it is not open yet.
void LogNotice(const std::string& text);
// Where a reader of a file says such lines: LogNotice unless a caller takes them.
using Notice = std::function<void(const std::string&)>;
// Such a line about what is read before the log opens, which names the log or decides whether
// there is one: said on the standard error too, where a user who runs without a log sees it.
void LogAndSay(const std::string& text);

// Holds the folder that the run writes its outputs into, waiting (said in the log) while
// another run holds it, and refuses the outputs (by their names in it) that it would not take or
// that would be inputs (OutputFolder::CheckOutputs), before the run reads or builds anything:
// OK, Cancel when a stop signal ends the wait, or the failure, said (SayFailure), when the folder
// cannot be held or an output is refused.
kelvane::Result<TaskMgrResult> HoldOutputFolder(kelvane::files::OutputFolder& folder, const std::string& path,
                                                const std::vector<std::string>& outputs,
                                                const std::vector<std::string>& inputs);

// The regular files of a folder, for the inputs that a run may read from it.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace frontends
