// The commit that the file layer's tests make in an output folder, the shims several of them put
// in the layer's way, and the runs that find such a commit killed and recover it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingFileSystem.h"
#include "MadeOutput.h"
#include "ModelFileSystem.h"
#include "TempDir.h"
#include "kelvane/files/Error.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fetest {

// The commit of these tests: A replaced, B made, R removed; with `twice`, A is written twice in
// the one commit, as Partsmith does for two families of one name.
using FileMap = std::map<std::string, std::string>;
inline const FileMap kOld{{"A", "old A"}, {"R", "old R"}};
inline const FileMap kNew{{"A", "new A"}, {"B", "new B"}};

// A finished output of the folder, the file `name` of it, waiting for its commit.
kelvane::files::Error WriteOutput(kelvane::files::PendingFile& f, const std::string& name, const std::string& bytes,
                                  const kelvane::files::OutputFolder* out);

void MakeOldFiles(ModelFileSystem& m);

// Holds the folder, writes the new files and commits them on the file system in use, calling
// `meanwhile` in between; `committed` turns true the moment Commit returns true.
void CommitNewFiles(const std::string& folder, bool twice, bool& committed, std::vector<std::string>* log = nullptr,
                    const std::function<void()>& meanwhile = {});
// The commit of the tests: A replaced, B made, R removed.
void CommitTheNewFiles(bool& committed);

// The disk of a commit of the new files over the old ones killed at its last change with the
// journal still there: after the renames, before the journal went. Null if no such change came.
std::shared_ptr<const ModelFileSystem::Image> KilledAfterTheRenames(
    const FileSystemKind& kind = FileSystemKinds().front());

// Tells the modification times given instead of the files' own, by name, as a file whose time a
// user set back (touch -d, cp --preserve=timestamps) shows it.
class SetBackTimes final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::map<std::string, struct timespec> times;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        int r = ForwardingFileSystem::StatAt(dir, name, st, flags);
        auto it = times.find(std::filesystem::path(name).filename().string());
        if (r == 0 && it != times.end()) st.st_mtim = it->second;
        return r;
    }
};

// Acts in the middle of the layer's calls, as another process would, and fails them: each hook
// gets the last part of the name that the call acts on (a rename's new name) and fails the call
// with EIO when it returns true.
class Meddler final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<bool(const std::string& to)> beforeRename;
    std::function<bool(const std::string& name)> beforeUnlink;
    std::function<void(const std::string& name)> afterMkdir;
    std::function<bool(const std::string& name)> beforeStat;
    std::function<bool(const std::string& name)> beforeOpen;
    bool noLinks = false;  // links refused as where the file system makes none

    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (beforeRename && beforeRename(Last(to))) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        if (beforeRename && beforeRename(Last(to))) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        if (beforeUnlink && beforeUnlink(Last(name))) return errno = EIO, -1;
        return ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        int r = ForwardingFileSystem::MkdirAt(dir, name, mode);
        if (r == 0 && afterMkdir) afterMkdir(Last(name));
        return r;
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (noLinks) return errno = EPERM, -1;
        return ForwardingFileSystem::LinkAt(fromDir, from, toDir, to);
    }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        if (beforeStat && beforeStat(Last(name))) return errno = EIO, -1;
        return ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (beforeOpen && beforeOpen(Last(name))) return errno = EIO, -1;
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }

private:
    static std::string Last(const char* name) { return std::filesystem::path(name).filename().string(); }
};

// Records the failure of one operation on one name.
class FailingOn final : public ForwardingFileSystem {
public:
    FailingOn(std::string operation, std::string name) : operation_(std::move(operation)), name_(std::move(name)) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        return Fails("create", name, flags & O_CREAT) ? -1 : ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        return Fails("mkdir", name, true) ? -1 : ForwardingFileSystem::MkdirAt(dir, name, mode);
    }
    int ChangeMode(int fd, mode_t mode) override {
        return Fails("chmod", "", true) ? -1 : ForwardingFileSystem::ChangeMode(fd, mode);
    }

private:
    bool Fails(const char* operation, const std::string& name, bool applies) {
        if (!applies || operation_ != operation || std::filesystem::path(name).filename() != name_) return false;
        errno = EACCES;
        return true;
    }
    std::string operation_, name_;
};

// ---------------------------------------------------------------- commits killed anywhere

using Image = std::shared_ptr<const ModelFileSystem::Image>;
// A shim put around each model file system of a test, for the run on it (none: the model itself).
using Shim = std::function<std::unique_ptr<kelvane::files::FileSystem>(ModelFileSystem&)>;

// What a folder holds as its user sees it: each regular file's bytes, each symbolic link as "-> "
// and its text.
FileMap Contents(const ModelFileSystem& m, const std::string& folder);

// The next run holds /out of the file system in use and lets it go: its error's text (empty: none),
// and what it said in the log and as alerts.
struct NextRun {
    std::string error;
    std::vector<std::string> log, alerts;
};
NextRun HoldAndLetGo();

// A commit on the file system in use, which sets `committed` when the commit returns.
using Commit = std::function<void(bool& committed)>;

// The disk after each change of a commit on `m` (through the shim), with whether the commit had
// returned; none when it did not go through.
std::vector<std::pair<Image, bool>> CommitPoints(ModelFileSystem& m, const Commit& commit, const Shim& shim = {});

// The last of the points after which a killed commit leaves its journal: after its renames.
Image WithTheJournalLast(const std::vector<std::pair<Image, bool>>& points);

// What happens to a disk between a kill and the next run (a copy, a touch), none: nothing.
using Meanwhile = std::function<void(ModelFileSystem&)>;

// A commit on `m` killed after each of its changes, and each disk it leaves (after `meanwhile`)
// recovered by the next run (through the shim, like the commit): what is wrong after the first cut
// that leaves something wrong, empty when each leaves the files before the commit or after it
// whole (after it, once it returned), with no refusal and nothing of the layer's own but the lock.
std::string KillAnywhere(ModelFileSystem& m, const FileMap& before, const FileMap& after, const Commit& commit,
                         const Shim& shim = {}, const Meanwhile& meanwhile = {});

// The name in the staging folder that holds `bytes`, by path; empty when none does.
std::string StagedWith(const ModelFileSystem& m, const std::string& folder, const std::string& bytes);

// The folder kept for the user in /out, by path; empty when there is none.
std::string KeptFolder(const ModelFileSystem& m);

// The disks a commit of these tests leaves on the kinds that keep inode numbers and that do not.
const std::vector<FileSystemKind> KindsThatKeepAndThatMakeUpInodeNumbers();
// The folder /out's files as its user sees them: without the hidden names that a FUSE or NFS
// mount gives a removed file while it is still open.
FileMap Shown(const ModelFileSystem& m);

// The paths below `folder` of the files that hold `bytes`.
std::vector<std::string> PathsHolding(const ModelFileSystem& m, const std::string& folder, const std::string& bytes);

// What is wrong with a folder as a run left it where a user saved `saved` under `target` while an
// undo ran, after which the earlier file `earlier` is to be kept too: empty when the save is under
// its name or kept and said as a save, and the earlier file under its name or kept and said as the
// earlier file, each once, in the alerts `alerts`.
std::string SaveAndEarlierKept(const ModelFileSystem& m, const std::vector<std::string>& alerts,
                               const std::string& target, const std::string& saved, const std::string& earlier);

}  // namespace fetest
