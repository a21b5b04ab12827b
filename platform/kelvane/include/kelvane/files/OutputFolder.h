// Output folders: a folder that a run writes its outputs into, held by one run at a time, its
// files put in place all or none by journaled commits. The folder's names, the journal's form and
// the steps of a commit and of a recovery: FORMAT.md ("Output folders").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"

namespace kelvane::files {

namespace detail {
struct HeldFolder;
}  // namespace detail

// Held by a lock on the file ".pivralink-lock" in it (which stays), which the system lets go when
// the run ends however it ends, so that a killed run never blocks the next. The run's temporaries
// wait in the staging folder ".pivralink-pending" inside it (the PendingFiles that Create makes)
// until Commit puts them in place; the staging folder holds a marker locked while its run lives.
// The next run to hold the folder undoes a commit that a killed run left half done, acting only
// on the files that run put there, and removes its temporaries. Nothing that recovery could not
// put back is removed: such files stay, with the journal, in a folder kept for the user, as a
// journal it cannot trust does.
class OutputFolder {
public:
    OutputFolder();
    // Lets the folder go (Release).
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Holds the folder, waiting while another run holds it; `giveUp` is asked every 50 ms of the
    // wait and ends it when it returns true, and between the reads of Read and Digest, which it
    // stops too. What is found of an earlier run is dealt with and
    // said in `log`; files of it that could not be put back and are kept for the user are also
    // said in `alert`, and then the folder is not held: the error says where they are. A wait is
    // said once in both, with the processes and users that hold the lock where the system tells,
    // and so is a lock file left as it is that keeps others' runs out.
    Error Acquire(const std::string& folder, const std::function<bool()>& giveUp, LogLine log = {}, LogLine alert = {});
    // Once the folder is held, its files are named by their names in it, which its calls take
    // as they are: a name that holds a "/" is no file of the folder, and is refused. Its messages
    // name a file by its path, the folder's joined with the name.

    // Refuses, before the run reads or builds anything, the outputs (by their names) that the
    // held folder would not take or that would be files the run reads: an output that is no file
    // of the folder, one whose name its file system does not take (too long, or of characters it
    // refuses), two outputs that it takes for one file, and an output that is one of `inputs`
    // (paths; those that exist), where the file system takes names in other letter case for the
    // same name (FAT, exFAT) as where the names are the same. Learnt from the file system: each
    // output's name is made in the staging folder, empty, and removed again, and each input is
    // looked up among them. The error names the output and the file it would be.
    Error CheckOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) const;
    // A new output for the file `name` of the held folder, written into the staging folder until
    // Commit puts it in place. An error when the folder is not held or `name` is no file of it,
    // and when the temporary cannot be made.
    Result<PendingFile> Create(const std::string& name) const;
    // Reads by name, as Create writes: whether something has the name `name` in the held folder
    // (links followed), and the whole of that file when it is a regular file, followed by
    // `padding` zero bytes (a FIFO or a device is refused at once, without waiting for a writer).
    // An error when the folder is not held or `name` is no file of it, and when a look fails for
    // another reason than that nothing has the name. `digest`, where given, receives the layer's
    // digest of the bytes read (ContentDigestHex, Digest.h), which the folder takes to know the
    // file read by: a caller that needs it too is spared a second pass over the bytes.
    Result<bool> Exists(const std::string& name) const;
    Result<FileBytes> Read(const std::string& name, size_t padding = 0, std::string* digest = nullptr) const;
    // The layer's digest (ContentDigestHex) of the regular file `name` of the held folder, read as
    // a stream, so that a file of any size is known by what it holds without holding it whole: a
    // caller that would read it only where it is a file it knows looks first. The file is not
    // taken as read by the run (Read is), and fails as Read does: read no further than its size as
    // the read began.
    Result<std::string> Digest(const std::string& name) const;
    // Renames the finished files over their targets and removes the files named `removed` (those
    // that exist), all or none: on a failure, whatever was done is undone (what cannot be put back
    // is kept for the user, and said as in Acquire). A file that a user saves under a target's
    // name while the commit runs is never renamed over nor removed: the commit fails, and leaves it;
    // so is a file that the run read (Read) and that is no longer the file read (FORMAT.md says
    // which changes count). The files must be finished outputs of this folder's that no commit
    // took yet, the removed files must be files of it: anything else is refused before anything
    // changes. Durable when it returns no error.
    Error Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed);
    // Undoes a commit of its own left half done, removes the staging folder and lets the folder go;
    // what goes wrong on the way is said in the log.
    void Release();

private:
    std::unique_ptr<detail::HeldFolder> held_;
};

}  // namespace kelvane::files
