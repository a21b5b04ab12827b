// The commit of an output folder: the order and the sync points of its steps, a power loss or a
// failure after any of them, and what it does when others change the folder under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "Looked.h"
#include "ModelFileSystem.h"
#include "Names.h"
#include "PowerLossChoices.h"
#include "ReadOnlyTurn.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// ---------------------------------------------------------------- the order of a commit

// Records the file layer's changes and syncs on the system's own calls, by the names they act on.
class Recorder final : public ForwardingFileSystem {
public:
    std::vector<std::string> calls;
    bool noLinks = false;

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0) names_[fd] = Plain(name);
        if (flags & O_CREAT) calls.push_back("create " + Plain(name));
        return fd;
    }
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        calls.push_back("mkdir " + Plain(name));
        return ForwardingFileSystem::MkdirAt(dir, name, mode);
    }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        calls.push_back("rename " + Plain(from) + " > " + Plain(to));
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        calls.push_back((flags & RENAME_EXCHANGE ? "exchange " : "rename ") + Plain(from) + " > " + Plain(to) +
                        (flags & RENAME_NOREPLACE ? " unless taken" : ""));
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        calls.push_back("link " + Plain(from) + " > " + Plain(to) + (noLinks ? " refused" : ""));
        if (noLinks) return errno = EPERM, -1;
        return ForwardingFileSystem::LinkAt(fromDir, from, toDir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        calls.push_back("unlink " + Plain(name));
        return ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        calls.push_back("write " + names_[fd]);
        return ForwardingFileSystem::Write(fd, bytes, size);
    }
    int Sync(int fd) override {
        calls.push_back("sync " + names_[fd]);
        return ForwardingFileSystem::Sync(fd);
    }
    int DataSync(int fd) override {
        calls.push_back("datasync " + names_[fd]);
        return ForwardingFileSystem::DataSync(fd);
    }

private:
    // The last part of a name, its random letters as "*".
    static std::string Plain(const std::string& path) {
        std::string name = fs::path(path).filename().string();
        for (const char* prefix : {"file.", "backup."})
            if (name.starts_with(prefix) && name.size() == std::strlen(prefix) + 6) return prefix + std::string("*");
        return name;
    }
    std::map<int, std::string> names_;
};

// The whole of a hold and a commit, in order: the staging folder's entry lasts before anything
// goes into it; the files' bytes, the journal and the backups before the first rename; the
// renames before the journal goes; the journal's removal before the commit returns. A file goes
// in place of the one backed up by a swap of their names (what came out leaves the staging
// folder: the backup keeps it), and under a free name only while it is free.
TEST(OutputFolderCommit, ChangesTheDiskInOrderWithASyncBeforeEachStepThatDependsOnTheLast) {
    const std::vector<std::string> hold{"create .pivralink-lock",
                                        "mkdir .pivralink-pending",
                                        "create .pivralink-in-use",
                                        "sync out",
                                        "create file.*",
                                        "write file.*",
                                        "sync file.*",
                                        "create file.*",
                                        "write file.*",
                                        "sync file.*"};
    const std::vector<std::string> journal{"create file.*", "write file.*", "datasync file.*",
                                           "rename file.* > journal", "sync .pivralink-pending"};
    const std::vector<std::string> end{"sync out", "unlink journal", "sync .pivralink-pending", "unlink backup.*",
                                       "unlink backup.*"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        bool noLinks;
        std::vector<std::string> want;
    };
    for (const auto& c :
         std::vector<Case>{// A file to remove is its own backup, renamed once the journal says so.
                           {"with hard links", false,
                            join({hold,
                                  {"link A > backup.*"},
                                  journal,
                                  {"rename R > backup.*", "sync .pivralink-pending", "exchange file.* > A",
                                   "unlink file.*", "rename file.* > B unless taken"},
                                  end})},
                           // The backups are the files themselves, renamed once the journal says so.
                           {"without hard links", true,
                            join({hold,
                                  {"link A > backup.* refused"},
                                  journal,
                                  {"rename A > backup.*", "rename R > backup.*", "sync .pivralink-pending",
                                   "rename file.* > A unless taken", "rename file.* > B unless taken"},
                                  end})}}) {
        fetest::TempDir dir;
        dir.Write("out/A", "old A");
        dir.Write("out/R", "old R");
        Recorder recorder;
        recorder.noLinks = c.noLinks;
        std::vector<std::string> calls;
        {
            UsingFileSystem use(recorder);
            OutputFolder out;
            Error e = out.Acquire(dir / "out", {});
            ASSERT_FALSE(e) << e.Text();
            PendingFile a, b;
            e = WriteOutput(a, "A", "new A", &out);
            if (!e) e = WriteOutput(b, "B", "new B", &out);
            if (!e) e = out.Commit({&a, &b}, {"R"});
            ASSERT_FALSE(e) << e.Text();
            calls = recorder.calls;
        }
        EXPECT_EQ(calls, c.want) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "new A") << c.name;
        EXPECT_FALSE(fs::exists(dir / "out/R")) << c.name;
    }
}

// ---------------------------------------------------------------- power losses

// Recovers the folder as the next run would; empty when it then holds all the old files or all
// the new ones (the new ones when `committed`), nothing of the recovery and no refusal.
// The machine comes back with the file system under another device number, as after a reboot
// that attached its disks in another order.
std::string Recover(ModelFileSystem& m, bool committed,
                    std::vector<std::shared_ptr<const ModelFileSystem::Image>>* during = nullptr) {
    m.device += 1;
    std::vector<std::string> log;
    {
        UsingFileSystem use(m);
        if (during) m.afterChange = [&] { during->push_back(m.Capture()); };
        Error e;
        {
            OutputFolder next;
            e = next.Acquire("/out", {}, [&](const std::string& line) { log.push_back(line); });
        }
        m.afterChange = nullptr;
        if (e) return "the next run cannot hold the folder: " + e.Text();
    }
    for (const auto& line : log)
        if (line.find("refused") != std::string::npos) return "it refused its own journal: " + line;
    FileMap files = m.Files("/out");
    files.erase(".pivralink-lock");
    std::string found;
    for (const auto& [name, bytes] : files) found += " " + name + "=" + bytes;
    if (files != kOld && files != kNew) return "a mix of old and new files:" + found;
    if (committed && files != kNew) return "the old files after the commit said it was done:" + found;
    for (const auto& name : m.Names("/out"))
        if (name.starts_with(".pivralink-") && name != ".pivralink-lock") return "it left " + name;
    return "";
}

// After each operation of a hold, a commit and the letting go, the power goes: every folder
// entry and every byte that no sync covered may be lost (each choice of the pending changes is
// tried), then the next run recovers; and again with the power lost while that run recovers.
TEST(OutputFolderCrash, APowerLossAnywhereLeavesAllOldOrAllNewFiles) {
    struct Case {
        const char* name;
        int linkError;
        bool twice;
    };
    for (const auto& c : std::vector<Case>{{"with hard links", 0, false},
                                           {"without hard links", EPERM, false},
                                           {"a target written twice", 0, true},
                                           {"a target written twice, without hard links", EPERM, true}}) {
        ModelFileSystem m;
        MakeOldFiles(m);
        m.linkError = c.linkError;
        struct Point {
            std::shared_ptr<const ModelFileSystem::Image> image;
            bool committed;
        };
        std::vector<Point> points;
        bool committed = false;
        m.afterChange = [&] { points.push_back({m.Capture(), committed}); };
        {
            UsingFileSystem use(m);
            CommitNewFiles("/out", c.twice, committed);
        }
        m.afterChange = nullptr;
        ASSERT_TRUE(committed) << c.name;
        size_t tried = 0;
        std::string failure;
        for (size_t i = 0; i < points.size() && failure.empty(); ++i) {
            size_t pending = ModelFileSystem::Pending(*points[i].image);
            for (const auto& kept : Choices(pending)) {
                auto after = ModelFileSystem::AfterPowerLoss(*points[i].image, kept);
                after->linkError = c.linkError;
                // The power goes again while the next run recovers, at each of its operations.
                bool again = kept == std::vector<bool>(pending, false) || kept == std::vector<bool>(pending, true);
                std::vector<std::shared_ptr<const ModelFileSystem::Image>> during;
                ++tried;
                failure = Recover(*after, points[i].committed, again ? &during : nullptr);
                for (size_t j = 0; j < during.size() && failure.empty(); ++j) {
                    size_t p = ModelFileSystem::Pending(*during[j]);
                    for (bool all : {false, true}) {
                        auto twice = ModelFileSystem::AfterPowerLoss(*during[j], std::vector<bool>(p, all));
                        twice->linkError = c.linkError;
                        ++tried;
                        failure = Recover(*twice, points[i].committed);
                        if (!failure.empty()) {
                            failure += " (and again at operation " + std::to_string(j + 1) + " of the recovery)";
                            break;
                        }
                    }
                }
                if (!failure.empty()) {
                    failure = "power lost after operation " + std::to_string(i + 1) + " of " +
                              std::to_string(points.size()) + ": " + failure;
                    break;
                }
            }
        }
        EXPECT_EQ(failure, "") << c.name;
        EXPECT_GT(tried, points.size()) << c.name;
    }
}

// ---------------------------------------------------------------- failures inside a commit

// Fails the n-th call of one kind (counted from when it is armed) with EIO.
class FailingNth final : public ForwardingFileSystem {
public:
    std::string kind;  // "rename", "link", "unlink", "sync", "datasync" or "write"
    int n = 0, seen = 0;
    bool armed = false;
    bool noLinks = false;  // links refused as where the file system makes none
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return Fails("rename") ? -1 : ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return Fails("rename") ? -1 : ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (noLinks) return errno = EPERM, -1;
        return Fails("link") ? -1 : ForwardingFileSystem::LinkAt(fromDir, from, toDir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        return Fails("unlink") ? -1 : ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }
    int Sync(int fd) override { return Fails("sync") ? -1 : ForwardingFileSystem::Sync(fd); }
    int DataSync(int fd) override { return Fails("datasync") ? -1 : ForwardingFileSystem::DataSync(fd); }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        return Fails("write") ? -1 : ForwardingFileSystem::Write(fd, bytes, size);
    }

private:
    bool Fails(const char* call) {
        if (!armed || kind != call || ++seen != n) return false;
        armed = false;  // the undo that follows works
        errno = EIO;
        return true;
    }
};

// Each call of a commit that changes or syncs the disk fails in turn: the commit says so, and the
// folder holds its earlier files. Only a backup's removal after the commit point may fail without
// failing the commit, whose files are then all in place.
TEST(OutputFolderCommit, EachFailedStepFailsTheCommitAndLeavesTheEarlierFiles) {
    for (const char* kind : {"rename", "link", "unlink", "sync", "datasync", "write"}) {
        for (bool noLinks : {false, true}) {
            if (noLinks && std::string(kind) == "link") continue;
            for (int n = 1;; ++n) {
                std::string which =
                    std::string(kind) + " " + std::to_string(n) + (noLinks ? ", without hard links" : "");
                ASSERT_LT(n, 50) << which;
                fetest::TempDir dir;
                dir.Write("out/A", "old A");
                dir.Write("out/R", "old R");
                FailingNth failing;
                failing.kind = kind;
                failing.n = n;
                failing.noLinks = noLinks;
                Error e;
                bool failed = false;
                {
                    UsingFileSystem use(failing);
                    OutputFolder out;
                    ASSERT_FALSE(out.Acquire(dir / "out", {})) << which;
                    PendingFile a, b;
                    ASSERT_FALSE(WriteOutput(a, "A", "new A", &out)) << which;
                    ASSERT_FALSE(WriteOutput(b, "B", "new B", &out)) << which;
                    failing.armed = true;
                    e = out.Commit({&a, &b}, {"R"});
                    failed = !failing.armed;
                    failing.armed = false;  // the folder is let go as it always is
                }
                if (!failed) {
                    EXPECT_FALSE(e) << which << ": " << e.Text();
                    break;  // no such call
                }
                FileMap files;
                for (const auto& f : fs::directory_iterator(dir / "out"))
                    if (f.is_regular_file() && f.path().filename() != ".pivralink-lock")
                        files[f.path().filename()] = fetest::ReadFile(f.path());
                if (e) {
                    EXPECT_EQ(files, kOld) << which << ": " << e.Text();
                    EXPECT_NE(e.Text().find("Input/output error"), std::string::npos) << which << ": " << e.Text();
                } else {
                    EXPECT_EQ(std::string(kind), "unlink") << which << ": a failure that the commit did not tell";
                    EXPECT_EQ(files, kNew) << which;
                }
                EXPECT_FALSE(fs::exists(dir / "out/.pivralink-pending")) << which;
            }
        }
    }
}

// After its hold, the staging folder is no longer under its name: the commit does nothing, and
// the run's temporaries go from the folder they were written in.
TEST(OutputFolderCommit, AStagingFolderMovedAfterTheHoldIsNotCommittedFrom) {
    fetest::TempDir dir;
    dir.Write("out/A", "old A");
    OutputFolder out;
    ASSERT_FALSE(out.Acquire(dir / "out", {}));
    PendingFile a;
    ASSERT_FALSE(WriteOutput(a, "A", "new A", &out));
    fs::rename(dir / "out/.pivralink-pending", dir / "out/moved");
    fs::create_directory(dir / "out/.pivralink-pending");
    Error e = out.Commit({&a}, {});
    EXPECT_EQ(e.Text(), "cannot write in " + Quoted(dir / "out") +
                            ": its folder .pivralink-pending was moved or removed during the run");
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    out.Release();
    EXPECT_TRUE(fs::is_empty(dir / "out/moved"));
    EXPECT_TRUE(fs::is_empty(dir / "out/.pivralink-pending"));
}

// A commit of the new A and B and the removal of R over the old files of `dir`/out through `fs`,
// the folder let go after it: the commit's error, and what was said by its end and by the end.
struct Committed {
    Error error;
    std::vector<std::string> saidByTheCommit, log, alerts;
    bool committed = false;  // its files marked committed (CommitInTheModel)
};
Committed CommitThrough(kelvane::files::FileSystem& fs, const fetest::TempDir& dir) {
    Committed c;
    UsingFileSystem use(fs);
    OutputFolder out;
    c.error = out.Acquire(
        dir / "out", {}, [&](const std::string& l) { c.log.push_back(l); },
        [&](const std::string& l) { c.alerts.push_back(l); });
    PendingFile a, b;
    if (!c.error) c.error = WriteOutput(a, "A", "new A", &out);
    if (!c.error) c.error = WriteOutput(b, "B", "new B", &out);
    if (!c.error) c.error = out.Commit({&a, &b}, {"R"});
    c.saidByTheCommit = c.log;
    out.Release();
    return c;
}

// The names in a folder of the test's that begin with `prefix`, by path.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().filename().string().starts_with(prefix)) found.push_back(f.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The bytes of the backups in a staging folder, by name.
FileMap BackupsIn(const std::string& folder) {
    FileMap backups;
    for (const auto& path : NamesIn(folder, "backup.")) backups[path] = fetest::ReadFile(path);
    return backups;
}

// A failed commit whose undo cannot put an earlier file back keeps it for the user as recovery
// does: the staging folder goes aside with its journal, and an alert names the file kept.
TEST(OutputFolderCommit, AFailedCommitKeepsTheEarlierFileThatItsUndoCannotPutBack) {
    fetest::TempDir dir;
    dir.Write("out/A", "old A");
    dir.Write("out/R", "old R");
    Meddler meddler;
    // B fails to go into place after a user saved a file of their own over the new A.
    meddler.beforeRename = [&](const std::string& to) {
        if (to != "B") return false;
        fs::remove(dir / "out/A");
        dir.Write("out/A", "the user's A");
        return true;
    };
    Committed c = CommitThrough(meddler, dir);
    EXPECT_EQ(c.error.Text(), "cannot write " + Quoted(dir / "out/B") + ": Input/output error");
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "the user's A");
    EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");
    EXPECT_FALSE(fs::exists(dir / "out/B"));
    std::vector<std::string> kept = NamesIn(dir / "out", ".pivralink-kept.");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::exists(kept[0] + "/journal"));
    std::string oldA;  // beside the hard link that backed up R, which is R's file still
    for (const auto& [path, bytes] : BackupsIn(kept[0]))
        if (bytes == "old A") oldA = path;
    ASSERT_FALSE(oldA.empty());
    EXPECT_EQ(c.alerts,
              std::vector<std::string>{"the earlier file of " + Quoted(dir / "out/A") +
                                       ", which an unfinished commit could not put back, is kept as " + Quoted(oldA)});
}

// A commit whose staging folder is moved away while it runs, and whose undo then fails, leaves
// that folder with its journal and its backups: nothing of it is removed when the run lets go,
// nor where the look at its journal's name then fails, which tells neither way (it says so).
TEST(OutputFolderCommit, AStagingFolderMovedDuringACommitWhoseUndoFailsKeepsItsJournalAndBackups) {
    for (const bool lookFails : {false, true}) {
        SCOPED_TRACE(lookFails ? "the look at the journal fails" : "the journal looked at");
        fetest::TempDir dir;
        dir.Write("out/A", "old A");
        dir.Write("out/R", "old R");
        Meddler meddler;
        meddler.noLinks = true;  // so that the undo has files to rename back
        bool moved = false;
        meddler.beforeRename = [&](const std::string& to) {
            if (to != "A") return false;
            if (!moved) fs::rename(dir / "out/.pivralink-pending", dir / "out/moved");
            moved = true;
            return true;  // the new A does not go into place, nor does the undo put the old one back
        };
        meddler.beforeStat = [&](const std::string& name) { return lookFails && moved && name == "journal"; };
        Committed c = CommitThrough(meddler, dir);
        ASSERT_TRUE(moved);
        EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");  // put back before the undo failed
        EXPECT_TRUE(fs::exists(dir / "out/moved/journal"));
        FileMap backups = BackupsIn(dir / "out/moved");
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(backups.begin()->second, "old A");
        // What each target holds, and where the earlier file is that none does, is said with the
        // failure: in the folder moved away, which no run undoes.
        const std::string out = dir / "out";
        EXPECT_EQ(c.error.Text(),
                  "cannot write " + Quoted(out + "/A") + ": Input/output error; cannot put back " + Quoted(out + "/A") +
                      ": Input/output error, and the undo stopped there: " + Quoted(out + "/A") +
                      " is not there, its earlier file kept as " +
                      Quoted(fs::path(backups.begin()->first).filename().string()) +
                      " in the staging folder, which was moved away from " + Quoted(out + "/.pivralink-pending") +
                      " during the run; " + Quoted(out + "/B") + " and " + Quoted(out + "/R") +
                      " are as before the commit; the staging folder that was moved away keeps the journal "
                      "and the earlier files, and no run undoes it");
        const std::string staging = Quoted(out + "/.pivralink-pending");
        const std::string left = "left the folder moved from " + staging + " as it is: " +
                                 (lookFails ? "whether it holds a journal cannot be told (cannot look at " +
                                                  Quoted(out + "/.pivralink-pending/journal") + ": Input/output error)"
                                            : std::string("it holds a journal"));
        EXPECT_NE(std::find(c.log.begin(), c.log.end(), left), c.log.end()) << testing::PrintToString(c.log);
    }
}

// Only a finished output of this folder's, not yet committed, goes into place with its commit: a
// file of another folder, one already committed, or one whose making failed is refused, and no
// target changes (a file whose making failed is no removal).
TEST(OutputFolderCommit, AFileThatIsNoFinishedOutputOfTheFolderIsRefused) {
    for (const std::string c : {"of another output folder", "already committed", "whose making failed"}) {
        fetest::TempDir dir;
        dir.Write("out/A", "old A");
        dir.Write("other/A", "old A of the other folder");
        OutputFolder out, other;
        ASSERT_FALSE(out.Acquire(dir / "out", {}));
        ASSERT_FALSE(other.Acquire(dir / "other", {}));
        PendingFile f;
        std::string target = dir / "out/A";
        if (c == "of another output folder") {
            target = dir / "other/A";
            ASSERT_FALSE(WriteOutput(f, "A", "new A", &other));
        } else if (c == "already committed") {
            ASSERT_FALSE(WriteOutput(f, "A", "new A", &out));
            ASSERT_FALSE(out.Commit({&f}, {}));
        } else {
            FailingOn failing("chmod", "");  // the replaced file's mode cannot be given to the new one
            UsingFileSystem use(failing);
            ASSERT_TRUE(fetest::Failed(WriteOutput(f, "A", "new A", &out)));
        }
        const FileMap before{{"out", fetest::ReadFile(dir / "out/A")}, {"other", fetest::ReadFile(dir / "other/A")}};
        Error e = out.Commit({&f}, {});
        // One whose making failed never became a file of any target: the refusal names none.
        const std::string named = c == "whose making failed" ? "" : " " + Quoted(target);
        EXPECT_EQ(e.Text(), "cannot write" + named + ": it is not an output of " + Quoted(dir / "out")) << c;
        const FileMap after{{"out", fetest::ReadFile(dir / "out/A")}, {"other", fetest::ReadFile(dir / "other/A")}};
        EXPECT_EQ(after, before) << c;
    }
}

// A journal that cannot be removed after a failed commit's undo is said with its cause, and the
// backups stay with it until a later run has removed it.
TEST(OutputFolderCommit, AJournalThatCannotBeRemovedAfterAnUndoIsSaidAndTheBackupsStay) {
    fetest::TempDir dir;
    dir.Write("out/A", "old A");
    dir.Write("out/R", "old R");
    Meddler meddler;
    bool journalStays = true;
    meddler.beforeRename = [](const std::string& to) { return to == "A"; };
    meddler.beforeUnlink = [&](const std::string& name) { return journalStays && name == "journal"; };
    Committed c = CommitThrough(meddler, dir);
    EXPECT_EQ(c.error.Text(), "cannot write " + Quoted(dir / "out/A") + ": Input/output error");
    const std::string cause = "cannot write in " + Quoted(dir / "out/.pivralink-pending") + ": Input/output error";
    EXPECT_NE(std::find(c.saidByTheCommit.begin(), c.saidByTheCommit.end(), cause), c.saidByTheCommit.end())
        << testing::PrintToString(c.saidByTheCommit);
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");
    // R, moved into the staging folder, went back under its name; A's backup stays beside the
    // journal, as the run left them.
    EXPECT_TRUE(fs::exists(dir / "out/.pivralink-pending/journal"));
    FileMap backups = BackupsIn(dir / "out/.pivralink-pending");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second, "old A");
    // A later run that can remove the journal finds all as it was and tidies up.
    journalStays = false;
    {
        OutputFolder next;
        Error again = next.Acquire(dir / "out", {});
        EXPECT_FALSE(again) << again.Text();
    }
    EXPECT_FALSE(fs::exists(dir / "out/.pivralink-pending"));
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");
}

// A target's name may be as long as a journal holds (1024 bytes: what a FUSE mount takes) where the
// folder's file system takes it; one byte more is refused before anything changes.
TEST(OutputFolderCommit, ATargetNameAsLongAsAJournalHoldsIsCommittedAndUndone) {
    const std::string name(kelvane::files::detail::kMaxNameBytes, 'n');
    ModelFileSystem m;
    m.MakeFolder("/out");
    m.MakeFile("/out/" + name, "old");
    auto commit = [&](bool& committed) {
        OutputFolder out;
        PendingFile f;
        Error e = out.Acquire("/out", {});
        if (!e) e = WriteOutput(f, name, "new", &out);
        if (!e) e = out.Commit({&f}, {});
        committed = !e;
        EXPECT_FALSE(e) << e.Text();
    };
    EXPECT_EQ(KillAnywhere(m, {{name, "old"}}, {{name, "new"}}, commit), "");

    ModelFileSystem longer;
    longer.MakeFolder("/out");
    UsingFileSystem use(longer);
    OutputFolder out;
    PendingFile f;
    ASSERT_FALSE(out.Acquire("/out", {}));
    ASSERT_FALSE(WriteOutput(f, name + "n", "new", &out));
    EXPECT_EQ(out.Commit({&f}, {}).Text(),
              "cannot write " + Quoted("/out/" + name + "n") + ": its name is longer than 1024 bytes");
    EXPECT_EQ(Contents(longer, "/out"), FileMap{});
}

// Changes the file system in the middle of a commit's calls and fails them, by the name they act
// on (a rename's new name): `beforeRename` may change the disk, and fails the rename with EIO when
// it returns true; a data sync fails with EIO while `failDataSync` is set.
class MeddlingModel final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<bool(const std::string& from, const std::string& to)> beforeRename;
    std::function<bool(const std::string& name)> beforeUnlink;
    bool failDataSync = false;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (beforeRename && beforeRename(fs::path(from).filename(), fs::path(to).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        if (beforeRename && beforeRename(fs::path(from).filename(), fs::path(to).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int DataSync(int fd) override { return failDataSync ? (errno = EIO, -1) : ForwardingFileSystem::DataSync(fd); }
    int UnlinkAt(int dir, const char* name, int flags) override {
        if (beforeUnlink && beforeUnlink(fs::path(name).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }
};

// A commit of the new A and B and the removal of R on `fs`, the file system in use while it runs,
// the folder let go after it: its error and what was said.
Committed CommitInTheModel(kelvane::files::FileSystem& fs) {
    UsingFileSystem use(fs);
    Committed c;
    OutputFolder out;
    c.error = out.Acquire(
        "/out", {}, [&](const std::string& l) { c.log.push_back(l); },
        [&](const std::string& l) { c.alerts.push_back(l); });
    PendingFile a, b;
    if (!c.error) c.error = WriteOutput(a, "A", "new A", &out);
    if (!c.error) c.error = WriteOutput(b, "B", "new B", &out);
    if (!c.error) c.error = out.Commit({&a, &b}, {"R"});
    c.saidByTheCommit = c.log;
    c.committed = a.IsCommitted() && b.IsCommitted();
    out.Release();
    return c;
}

// ext4, and ext4 whose renameat2 refuses its flags with EPERM, where a kept target's refusal
// comes of a plain rename rather than of a swap of names.
std::vector<FileSystemKind> Ext4WithAndWithoutRenameFlags() {
    FileSystemKind filtered = KindNamed("ext4");
    filtered.name = "ext4_with_renameat2_filtered";
    filtered.renameFlagsFiltered = true;
    filtered.renameFlagsError = EPERM;
    return {KindNamed("ext4"), filtered};
}

// On exFAT (no hard links: a backup is the target renamed): the user saves into the project after
// the commit read it and before the commit moved it away (which the commit finds, so that it does
// not go on to the project's rename into place, which would fail). The commit's undo puts back the
// file it moved away, though it is no longer the one it read, since nothing else stands under its
// name: nothing is lost and nothing is kept aside.
TEST(OutputFolderCommit, AFailedCommitPutsBackTheFileItMovedAwayWhateverItHoldsWhereItsNameIsFree) {
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    MakeOldFiles(m);
    MeddlingModel meddling(m);
    meddling.beforeRename = [&](const std::string& from, const std::string& to) {
        if (from == "A" && to.starts_with("backup.")) m.Rewrite("/out/A", "the user's A", false);
        return from.starts_with("file.") && to == "A";
    };
    const Committed c = CommitInTheModel(meddling);
    EXPECT_EQ(c.error.Text(),
              "cannot write \"/out/A\": a file was saved under its name while the commit ran, and is left as it is");
    EXPECT_EQ(Contents(m, "/out"), (FileMap{{"A", "the user's A"}, {"R", "old R"}}));
    EXPECT_EQ(KeptFolder(m), "");
    EXPECT_EQ(c.alerts, std::vector<std::string>{});
}

// On exFAT a commit whose journal cannot be written has moved nothing: it says nothing of the
// targets (not even of one that already holds what the commit would write) and leaves them.
TEST(OutputFolderCommit, ACommitThatFailsBeforeAnythingMovedSaysNothingOfItsTargets) {
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "new A");
    m.MakeFile("/out/R", "old R");
    MeddlingModel failing(m);
    failing.failDataSync = true;
    const Committed c = CommitInTheModel(failing);
    EXPECT_EQ(c.error.Text(), "cannot write in \"/out/.pivralink-pending\": Input/output error");
    EXPECT_EQ(c.log, std::vector<std::string>{});
    EXPECT_EQ(Contents(m, "/out"), (FileMap{{"A", "new A"}, {"R", "old R"}}));
    EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A", "R"}));
}

// A target kept as it is by an attribute that chattr(1) set (as a backup tool or an admin leaves
// one), which the system will not let any run link, rename or remove, fails the commit at the step
// that meets it: the project (A) at its hard-link backup, before anything changes; a file to
// remove (R) at its rename into the staging folder; the project made immutable while the commit
// runs, at its rename into place. Each is said with its attribute, what became of the commit and
// the way out, or where its attributes cannot be read, how to see them; a file system that keeps
// none says it as the system does. The folder holds its earlier files, and once the attribute is
// off, the next commit goes through. Where renameat2 takes flags and where a filter refuses them.
TEST(OutputFolderCommit, ATargetKeptAsItIsByAnAttributeIsSaidWithItAndTheWayOut) {
    struct Case {
        const char* name;
        std::string target;  // A or R
        int flags;
        bool whileItRuns;    // set right before the project's rename into place
        int flagsError = 0;  // of a reading of the flags
        std::string said;
    };
    const std::string keeps =
        ", which keeps every run, root's too, from replacing or removing it; it is left as it is, ";
    const std::string notDone = keeps + "and nothing of this commit is done: root lets the runs replace it with ";
    const std::string undone = keeps + "and the commit is undone: root lets the runs ";
    const std::string a = "cannot back up \"/out/A\": Operation not permitted; ";
    const std::string r = "cannot back up \"/out/R\": Operation not permitted; ";
    const std::vector<Case> cases{
        {"the project immutable", "A", FS_IMMUTABLE_FL, false, 0,
         a + "it is immutable (chattr +i)" + notDone + "chattr -i \"/out/A\""},
        {"the project append-only", "A", FS_APPEND_FL, false, 0,
         a + "it is append-only (chattr +a)" + notDone + "chattr -a \"/out/A\""},
        {"the project immutable and append-only", "A", FS_IMMUTABLE_FL | FS_APPEND_FL, false, 0,
         a + "it is immutable and append-only (chattr +ia)" + notDone + "chattr -ia \"/out/A\""},
        {"a file to remove immutable", "R", FS_IMMUTABLE_FL, false, 0,
         r + "it is immutable (chattr +i)" + undone + "remove it with chattr -i \"/out/R\""},
        {"a file to remove append-only", "R", FS_APPEND_FL, false, 0,
         r + "it is append-only (chattr +a)" + undone + "remove it with chattr -a \"/out/R\""},
        {"the project made immutable while the commit runs", "A", FS_IMMUTABLE_FL, true, 0,
         "cannot write \"/out/A\": Operation not permitted; it is immutable (chattr +i)" + undone +
             "replace it with chattr -i \"/out/A\""},
        // Its link refused for what may be another cause, it is renamed, which is refused too.
        {"the project immutable, its attributes unreadable", "A", FS_IMMUTABLE_FL, false, EIO,
         a + "it cannot be renamed or removed, and its attributes cannot be read (Input/output error): lsattr "
             "\"/out/A\" shows whether it is immutable or append-only; it is left as it is, and the commit is undone"},
        {"a file to remove on a file system that keeps no attributes", "R", FS_IMMUTABLE_FL, false, ENOTTY,
         "cannot back up \"/out/R\": Operation not permitted"}};
    for (const FileSystemKind& kind : Ext4WithAndWithoutRenameFlags()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind.name + ", " + c.name);
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            const std::string target = "/out/" + c.target;
            if (!c.whileItRuns) m.Chattr(target, c.flags);
            m.flagsError = c.flagsError;
            MeddlingModel meddling(m);
            meddling.beforeRename = [&](const std::string& from, const std::string& to) {
                if (c.whileItRuns && from.starts_with("file.") && to == "A") m.Chattr(target, c.flags);
                return false;
            };
            const Committed failed = CommitInTheModel(meddling);
            EXPECT_EQ(failed.error.Text(), c.said);
            EXPECT_EQ(Contents(m, "/out"), kOld);
            EXPECT_EQ(KeptFolder(m), "");
            // The project's hard-link backup, made before the attribute was set, is kept by it too,
            // and stays in the staging folder: the failed run and the next hold say so, with the
            // way out, which that of the project is too.
            std::vector<std::string> left;
            for (const std::string& name : m.Names("/out/.pivralink-pending"))
                if (name.starts_with("backup.")) left.push_back(name);
            if (c.whileItRuns && left.size() == 1) {
                const std::string backup = Quoted("/out/.pivralink-pending/" + left.front());
                const std::string said =
                    "cannot remove " + backup +
                    ": Operation not permitted; it is immutable (chattr +i), which keeps every run, "
                    "root's too, from removing it: root lets the runs remove it with chattr -i " +
                    backup;
                // The failed run says the staging folder that it leaves, and what clears it.
                const std::string leaves = said +
                                           "; the staging folder \"/out/.pivralink-pending\" of this run is left "
                                           "there with what it could not remove, and the next run removes it once "
                                           "that attribute is taken off";
                EXPECT_EQ(failed.log.back(), leaves);
                EXPECT_EQ(failed.alerts, std::vector<std::string>{leaves});
                UsingFileSystem use(meddling);
                EXPECT_EQ(HoldAndLetGo().error, said);
            } else {
                EXPECT_EQ(left, std::vector<std::string>{});
                EXPECT_EQ(failed.alerts, std::vector<std::string>{});
            }
            // The way out, root's chattr -i: the next commit goes through.
            m.Chattr(target, 0);
            meddling.beforeRename = nullptr;
            const Committed next = CommitInTheModel(meddling);
            EXPECT_EQ(next.error.Text(), "");
            EXPECT_EQ(Contents(m, "/out"), kNew);
            EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A", "B"}));
        }
    }
}

// A file to remove whose rename is refused and that is swapped for a device before the look at
// why: the device's driver is never asked for attributes (its answer would be said as the file's),
// and the refusal is said as the system says it.
TEST(OutputFolderCommit, ATargetSwappedForADeviceIsNeverAskedForItsAttributes) {
    class Swapping final : public ForwardingFileSystem {
    public:
        Swapping(ModelFileSystem& m) : ForwardingFileSystem(m), m_(m) {}
        bool refused = false;
        int askedOfAnotherThanAFile = 0;
        int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
            const int r = ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
            refused = refused || (r != 0 && std::string(from) == "R");
            return r;
        }
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (refused && std::string(name) == "R" && S_ISREG(m_.StatOf("/out/R").st_mode)) {
                m_.Chattr("/out/R", 0);
                m_.UnlinkAt(AT_FDCWD, "/out/R", 0);
                m_.MakeSpecial("/out/R", S_IFCHR, 0644);
                m_.Chattr("/out/R", FS_IMMUTABLE_FL);
            }
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
        int InodeFlags(int fd, int& flags) override {
            struct stat st {};
            // The output folder's own flags are asked when it is held.
            if (ForwardingFileSystem::Stat(fd, st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                ++askedOfAnotherThanAFile;
            return ForwardingFileSystem::InodeFlags(fd, flags);
        }

    private:
        ModelFileSystem& m_;
    };
    ModelFileSystem m;
    MakeOldFiles(m);
    m.Chattr("/out/R", FS_IMMUTABLE_FL);
    Swapping swapping(m);
    const Committed failed = CommitInTheModel(swapping);
    EXPECT_TRUE(swapping.refused);
    EXPECT_EQ(failed.error.Text(), "cannot back up \"/out/R\": Operation not permitted");
    EXPECT_EQ(swapping.askedOfAnotherThanAFile, 0);
}

// On the system's calls, where the file system keeps the attributes and the test may set them
// (root, whose runs they bind too): the kernel refuses the hard link, the renames and the removal
// of a kept file as the model does, and each step says so; once the attribute is off, the commit
// goes through.
TEST(OutputFolderCommit, OnTheSystemsCallsATargetKeptAsItIsByAnAttributeIsSaidWithIt) {
    {
        fetest::TempDir probe;
        const InodeFlags kept(probe.Write("probe", ""), FS_IMMUTABLE_FL);
        if (kept.error) GTEST_SKIP() << "no file can be made immutable here: " << std::strerror(kept.error);
    }
    struct Case {
        const char* name;
        std::string target;  // A or R
        int flags;
        bool whileItRuns;  // set right before the project's rename into place
        std::string said;  // {A} and {R} standing for their paths, quoted
    };
    const std::string keeps =
        ", which keeps every run, root's too, from replacing or removing it; it is left as it is, ";
    for (const Case& c :
         std::vector<Case>{{"the project immutable", "A", FS_IMMUTABLE_FL, false,
                            "cannot back up {A}: Operation not permitted; it is immutable (chattr +i)" + keeps +
                                "and nothing of this commit is done: root lets the runs replace it with chattr -i {A}"},
                           {"the project append-only", "A", FS_APPEND_FL, false,
                            "cannot back up {A}: Operation not permitted; it is append-only (chattr +a)" + keeps +
                                "and nothing of this commit is done: root lets the runs replace it with chattr -a {A}"},
                           {"a file to remove immutable", "R", FS_IMMUTABLE_FL, false,
                            "cannot back up {R}: Operation not permitted; it is immutable (chattr +i)" + keeps +
                                "and the commit is undone: root lets the runs remove it with chattr -i {R}"},
                           {"the project made immutable while the commit runs", "A", FS_IMMUTABLE_FL, true,
                            "cannot write {A}: Operation not permitted; it is immutable (chattr +i)" + keeps +
                                "and the commit is undone: root lets the runs replace it with chattr -i {A}"}}) {
        fetest::TempDir dir;
        const std::string a = dir.Write("out/A", "old A"), r = dir.Write("out/R", "old R");
        const std::string target = c.target == "A" ? a : r;
        std::optional<InodeFlags> kept;
        if (!c.whileItRuns) kept.emplace(target, c.flags);
        MeddlingModel meddling;  // on the system's calls
        meddling.beforeRename = [&](const std::string& from, const std::string& to) {
            if (c.whileItRuns && !kept && from.starts_with("file.") && to == "A") kept.emplace(target, c.flags);
            return false;
        };
        const Committed failed = CommitThrough(meddling, dir);
        ASSERT_TRUE(kept) << c.name;
        ASSERT_EQ(kept->error, 0) << c.name << ": " << std::strerror(kept->error);
        std::string said = c.said;
        for (const auto& [from, to] :
             {std::pair{std::string("{A}"), Quoted(a)}, std::pair{std::string("{R}"), Quoted(r)}})
            for (size_t at; (at = said.find(from)) != std::string::npos;) said.replace(at, from.size(), to);
        EXPECT_EQ(failed.error.Text(), said) << c.name;
        // The project's hard-link backup, kept by the attribute too, stays until it is off.
        const std::string staging = dir / "out/.pivralink-pending", lock = dir / "out/.pivralink-lock";
        const std::vector<std::string> left =
            fs::exists(staging) ? NamesIn(staging, "backup.") : std::vector<std::string>{};
        EXPECT_EQ(left.size(), c.whileItRuns ? 1u : 0u) << c.name;
        // Said to the user, with the staging folder that holds it.
        std::vector<std::string> alerts;
        if (c.whileItRuns && left.size() == 1) {
            alerts.push_back("cannot remove " + Quoted(left.front()) +
                             ": Operation not permitted; it is immutable (chattr +i), which keeps every run, root's "
                             "too, from removing it: root lets the runs remove it with chattr -i " +
                             Quoted(left.front()) + "; the staging folder " + Quoted(staging) +
                             " of this run is left there with what it could not remove, and the next run removes "
                             "it once that attribute is taken off");
            EXPECT_EQ(failed.log.back(), alerts.back()) << c.name;
        }
        const std::vector<std::string> folder =
            c.whileItRuns ? std::vector<std::string>{lock, staging, a, r} : std::vector<std::string>{lock, a, r};
        EXPECT_EQ(NamesIn(dir / "out", ""), folder) << c.name;
        EXPECT_EQ(fetest::ReadFile(a) + ", " + fetest::ReadFile(r), "old A, old R") << c.name;
        EXPECT_EQ(failed.alerts, alerts) << c.name;
        // The way out: chattr -i.
        kept.reset();
        meddling.beforeRename = nullptr;
        const Committed next = CommitThrough(meddling, dir);
        EXPECT_EQ(next.error.Text(), "") << c.name;
        EXPECT_EQ(NamesIn(dir / "out", ""), (std::vector<std::string>{dir / "out/.pivralink-lock", a, dir / "out/B"}))
            << c.name;
        EXPECT_EQ(fetest::ReadFile(a), "new A") << c.name;
    }
}

// The random bits that make the new name of these letters (NewName's six letters and digits).
uint64_t BitsOf(std::string_view letters) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits = 0;
    for (size_t i = letters.size(); i-- > 0;) bits = bits * 62 + kLetters.find(letters[i]);
    return bits;
}

// Gives the random bits asked for, then the file system's own.
class ChosenRandom final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::vector<uint64_t> next;
    uint64_t Random() override {
        if (next.empty()) return ForwardingFileSystem::Random();
        uint64_t bits = next.front();
        next.erase(next.begin());
        return bits;
    }
};

// The two backups of a commit draw the same random name, or the same in other letter case (one
// name where the file system folds case), whichever is drawn first: each still gets a name of its
// own, and a commit killed anywhere is undone whole, its journal taken.
TEST(OutputFolderCommit, TwoBackupsOfOneCommitNeverShareAName) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        for (const auto& [first, second] : std::vector<std::pair<const char*, const char*>>{
                 {"abcdef", "abcdef"}, {"abcdef", "ABCDEF"}, {"ABCDEF", "abcdef"}}) {
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            ChosenRandom* chosen = nullptr;
            Shim shim = [&](ModelFileSystem& k) {
                auto s = std::make_unique<ChosenRandom>(k);
                chosen = s.get();
                return s;
            };
            // Each backup's name is drawn for a hard link first; without hard links, again for
            // the rename.
            const bool links = kind.linkError == 0;
            Commit commit = [&](bool& committed) {
                OutputFolder out;
                PendingFile a, b;
                Error e = out.Acquire("/out", {});
                if (!e) e = WriteOutput(a, "A", "new A", &out);
                if (!e) e = WriteOutput(b, "B", "new B", &out);
                if (links) chosen->next = {BitsOf(first), BitsOf(second)};
                else chosen->next = {BitsOf("linkAA"), BitsOf(first), BitsOf("linkBB"), BitsOf(second)};
                if (!e) e = out.Commit({&a, &b}, {"R"});
                committed = !e;
                EXPECT_FALSE(e) << e.Text();
            };
            EXPECT_EQ(KillAnywhere(m, kOld, kNew, commit, shim), "") << kind.name << ", " << first << ", " << second;
        }
    }
}

// A target made private while its file is written gets that file with those rights, given again
// at the commit through the staging folder: that changes none of what the journal knows the file
// by, and a commit killed anywhere is undone whole or done.
TEST(OutputFolderCommit, RightsGivenAgainAtTheCommitLeaveTheFilesAsTheJournalKnowsThem) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        m.Chmod("/out/A", 0644);
        Commit commit = [&](bool& committed) {
            CommitNewFiles("/out", false, committed, nullptr, [&] { m.Chmod("/out/A", 0600); });
        };
        EXPECT_EQ(KillAnywhere(m, kOld, kNew, commit), "") << kind.name;
        if (!kind.fixedMode) {
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u) << kind.name;
        }
    }
}

// What a commit's files replaced (a link, a special file) is said once the commit is done, for the
// rights the files then have: a commit over a link whose later step fails says none of it. Where
// only the end of the commit fails (the file system turned read-only right after the journal's
// removal), the files stand whole and are the commit's: what they replaced is said, and each is
// marked committed, so that its caller says it saved rather than that it could not save it.
TEST(OutputFolderCommit, WhatTheFilesReplacedIsSaidOnlyOnceTheCommitIsDone) {
    enum How { AStepFails, Done, OnlyTheEndFails };
    for (How how : {AStepFails, Done, OnlyTheEndFails}) {
        ModelFileSystem m;
        m.MakeFolder("/elsewhere");
        m.MakeFile("/elsewhere/A", "old A", 0600);
        m.MakeFolder("/out");
        m.MakeLink("/out/A", "/elsewhere/A");
        m.MakeFile("/out/R", "old R");
        MeddlingModel meddling(m);
        meddling.beforeRename = [&](const std::string& from, const std::string& to) {
            return how == AStepFails && from.starts_with("file.") && to == "B";
        };
        ReadOnlyAfterTheJournal readOnly(meddling);
        const Committed c =
            CommitInTheModel(how == OnlyTheEndFails ? static_cast<kelvane::files::FileSystem&>(readOnly) : meddling);
        const std::string replaced =
            "the symbolic link \"/out/A\" to \"/elsewhere/A\" is replaced by a file with the rights of the file it "
            "leads to";
        EXPECT_EQ(std::count(c.log.begin(), c.log.end(), replaced), how == AStepFails ? 0 : 1)
            << how << ": " << testing::PrintToString(c.log);
        EXPECT_EQ(c.committed, how != AStepFails) << how;
        if (how == OnlyTheEndFails) {
            ASSERT_TRUE(readOnly.readOnly);
            EXPECT_TRUE(c.error.Text().starts_with("\"/out/A\", \"/out/B\" saved and \"/out/R\" removed, but the end "
                                                   "of the commit could not be written"))
                << c.error.Text();
        } else {
            EXPECT_EQ(c.error.Text(), how == AStepFails ? "cannot write \"/out/B\": Input/output error" : "") << how;
        }
    }
}

// A user saves while the commit runs, after it backed the targets up and before it puts its files
// in place: by renaming a new file over the project, by writing into the project in place (which a
// hard-link backup shares), or by saving a new file under a name that was free. Each target is
// checked to be what the commit left there as its file goes in place (the names swapped and what
// came out compared with the file backed up, or a free name taken only while free; where no names
// swap, a look right before the plain rename): the commit fails saying so, the user's save stays
// under its name and the other files as they were, and the earlier file that it replaced is kept.
// At the journal's writing and right before the rename into place, on every kind.
TEST(OutputFolderCommit, AFileSavedWhileTheCommitRunsIsNeverRenamedOver) {
    const std::string saved = "saved by the user";
    struct How {
        const char* name;
        const char* target;
        std::function<void(ModelFileSystem&)> save;
    };
    const std::vector<How> hows{
        {"renamed over the project", "A",
         [&](ModelFileSystem& m) {
             m.MakeFile("/out/saving", saved);
             m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
         }},
        {"written into the project", "A", [&](ModelFileSystem& m) { m.Rewrite("/out/A", saved, false); }},
        {"made under a free name", "B", [&](ModelFileSystem& m) {
             m.MakeFile("/out/saving", saved);
             m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/B");
         }}};
    for (const auto& kind : FileSystemKinds()) {
        for (const How& how : hows) {
            for (bool atTheJournal : {true, false}) {
                const std::string which =
                    kind.name + ", " + how.name + (atTheJournal ? ", at the journal" : ", at the rename");
                ModelFileSystem m(kind);
                MakeOldFiles(m);
                MeddlingModel meddling(m);
                bool done = false;
                meddling.beforeRename = [&](const std::string& from, const std::string& to) {
                    const bool now = atTheJournal ? to == "journal" : from.starts_with("file.") && to == how.target;
                    // Written in place, the project must still be under its name: where the commit
                    // moves it away first, that is at the journal only.
                    if (now && !done && (atTheJournal || std::string(how.name) != "written into the project")) {
                        done = true;
                        how.save(m);
                    }
                    return false;
                };
                const Committed c = CommitInTheModel(meddling);
                if (!done) continue;
                EXPECT_EQ(c.error.Text(),
                          "cannot write " + Quoted(std::string("/out/") + how.target) +
                              ": a file was saved under its name while the commit ran, and is left as it is")
                    << which;
                FileMap want = kOld;
                want[how.target] = saved;
                EXPECT_EQ(Shown(m), want) << which;
                // The earlier project is still a file where a hard link backed it up and the save
                // replaced it; a save into it, or one that the user renamed over it while it was
                // under its name, is the user's own change of it.
                const bool earlier = kind.linkError == 0 && std::string(how.name) == "renamed over the project";
                EXPECT_EQ(
                    SaveAndEarlierKept(m, c.alerts, std::string("/out/") + how.target, saved, earlier ? "old A" : ""),
                    "")
                    << which << ": " << testing::PrintToString(c.log);
            }
        }
    }
}

// Saves a new file of the user's over A right after the commit's file took that name (by the swap
// of names, or the rename where no names swap), once: before the commit's check of what came out.
// With `movesAway`, the user moves the commit's file away to /elsewhere instead.
class SavesRightAfterTheRename final : public ForwardingFileSystem {
public:
    SavesRightAfterTheRename(ModelFileSystem& m, bool movesAway = false)
        : ForwardingFileSystem(m), movesAway_(movesAway), m_(m) {}
    bool saved = false;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return After(ForwardingFileSystem::RenameAt(fromDir, from, toDir, to), from, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return After(ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags), from, to);
    }

private:
    int After(int r, const char* from, const char* to) {
        if (r != 0 || saved || !fs::path(from).filename().string().starts_with("file.") ||
            fs::path(to).filename() != "A")
            return r;
        saved = true;
        if (movesAway_) {
            m_.RenameAt(AT_FDCWD, "/out/A", AT_FDCWD, "/elsewhere");
            return r;
        }
        m_.MakeFile("/out/saving", "saved by the user");
        m_.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
        return r;
    }
    const bool movesAway_;
    ModelFileSystem& m_;
};

// Commits the new files on `m` through `saving`, a shim that saves a file of the user's under
// `target` once, at a moment of the commit that one look alone catches (`saved` says whether it
// came): the commit fails saying so rather than say it done, and its undo leaves the save under
// its name, the other files as `shown` has them, and `earlier`, the file that the save replaced
// where there is one, kept for the user and named.
void ExpectTheSaveFailsTheCommit(ModelFileSystem& m, kelvane::files::FileSystem& saving, const bool& saved,
                                 const std::string& target, const FileMap& shown, const std::string& earlier) {
    const Committed c = CommitInTheModel(saving);
    ASSERT_TRUE(saved);
    EXPECT_EQ(c.error.Text(), "cannot write " + Quoted("/out/" + target) +
                                  ": a file was saved under its name while the commit ran, and is left as it is");
    EXPECT_EQ(Shown(m), shown);
    EXPECT_EQ(SaveAndEarlierKept(m, c.alerts, "/out/" + target, "saved by the user", earlier), "")
        << testing::PrintToString(c.log);
}

// A user saves over the project right after the commit's file took its name, before the commit
// checked what came out (which is the earlier file, as it should be): the commit looks at the
// name once more, finds the save there, and fails; the earlier project, which the save replaced,
// is kept. On every kind.
TEST(OutputFolderCommit, ASaveRightAfterAFileTookItsNameFailsTheCommit) {
    for (const auto& kind : FileSystemKinds()) {
        SCOPED_TRACE(kind.name);
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        SavesRightAfterTheRename saving(m);
        ExpectTheSaveFailsTheCommit(m, saving, saving.saved, "A", {{"A", "saved by the user"}, {"R", "old R"}},
                                    "old A");
    }
}

// A user moves the commit's file away right after it took its name, before the commit checked
// what came out: the commit's look at the name finds it free and fails saying so, rather than say
// done what is not there; its undo puts the earlier project back under the name, and the file
// moved away stays where the user put it. On every kind.
TEST(OutputFolderCommit, AFileMovedAwayRightAfterItTookItsNameFailsTheCommit) {
    for (const auto& kind : FileSystemKinds()) {
        SCOPED_TRACE(kind.name);
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        SavesRightAfterTheRename moving(m, true);
        const Committed c = CommitInTheModel(moving);
        ASSERT_TRUE(moving.saved);
        EXPECT_EQ(c.error.Text(),
                  "cannot write \"/out/A\": its new file was moved away or removed while the commit ran");
        EXPECT_EQ(Shown(m), kOld);
        EXPECT_EQ(KeptFolder(m), "");
        EXPECT_EQ(m.Files("/").at("elsewhere"), "new A");
    }
}

// Fails the first read after the exchange that puts a file in place of A, with EIO, once: the
// read of what came out, where inode numbers do not last and the file is known by its digest.
class FailsTheReadAfterTheExchange final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool armed = false, failed = false;
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        const int r = ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
        armed = armed || (r == 0 && (flags & RENAME_EXCHANGE) && fs::path(to).filename() == "A" && !failed);
        return r;
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
        if (!armed) return ForwardingFileSystem::Read(fd, buffer, size);
        armed = false;
        failed = true;
        return errno = EIO, -1;
    }
};

// Where inode numbers do not last, the commit reads what came out of the swap for its digest: a
// read that fails is said as it is, not as a save of the user's, and the earlier files stay.
TEST(OutputFolderCommit, AReadOfWhatCameOutOfTheSwapThatFailsIsSaidAsItsOwnFailure) {
    FileSystemKind kind = FileSystemKinds().front();
    kind.statfsType = 0x12345678;  // a kind the layer does not know: inode numbers not trusted
    ModelFileSystem m(kind);
    MakeOldFiles(m);
    FailsTheReadAfterTheExchange failing(m);
    const Committed c = CommitInTheModel(failing);
    ASSERT_TRUE(failing.failed);
    EXPECT_EQ(c.error.Text(), "cannot read \"/out/A\": Input/output error");
    EXPECT_EQ(Shown(m), kOld);
    EXPECT_EQ(KeptFolder(m), "");
    EXPECT_EQ(c.alerts, std::vector<std::string>{});
}

// Makes a user's save under a name right before the layer removes or moves that name (a new
// file renamed over it), once.
class SavesBeforeItGoes final : public ForwardingFileSystem {
public:
    SavesBeforeItGoes(ModelFileSystem& m, std::string name) : ForwardingFileSystem(m), m_(m), name_(std::move(name)) {}
    bool saved = false;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        Save(from);
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        Save(from);
        return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        Save(name);
        return ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }

private:
    void Save(const char* name) {
        if (saved || fs::path(name).filename() != name_) return;
        saved = true;
        m_.MakeFile("/out/saving", "saved by the user");
        m_.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, ("/out/" + name_).c_str());
    }
    ModelFileSystem& m_;
    std::string name_;
};

// A file that the commit removes (R) is removed only while it is the file backed up: a save made
// under its name right before it goes stays there, and the commit fails as for a file put in
// place, the other files as they were. On every kind.
TEST(OutputFolderCommit, AFileSavedUnderANameThatTheCommitRemovesIsNeverRemoved) {
    for (const auto& kind : FileSystemKinds()) {
        SCOPED_TRACE(kind.name);
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        SavesBeforeItGoes saving(m, "R");
        ExpectTheSaveFailsTheCommit(m, saving, saving.saved, "R", {{"A", "old A"}, {"R", "saved by the user"}}, "");
    }
}

// After a failed commit whose undo stopped on an error, its journal and backups stay for the
// next undo: a second commit on the same hold refuses, saying why, rather than writing its
// journal over them, and the earlier files come back when the folder is let go.
TEST(OutputFolderCommit, ACommitWhileAnEarlierCommitsJournalStandsIsRefused) {
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());  // backups renamed, to go back
    MakeOldFiles(m);
    MeddlingModel meddling(m);
    bool failing = true;  // A goes neither into place nor back
    meddling.beforeRename = [&](const std::string&, const std::string& to) { return failing && to == "A"; };
    std::vector<std::string> log;
    Error first, second;
    {
        UsingFileSystem use(meddling);
        OutputFolder out;
        ASSERT_FALSE(out.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); }));
        PendingFile a, b, again;
        ASSERT_FALSE(WriteOutput(a, "A", "new A", &out));
        ASSERT_FALSE(WriteOutput(b, "B", "new B", &out));
        first = out.Commit({&a, &b}, {"R"});
        failing = false;
        ASSERT_FALSE(WriteOutput(again, "A", "newer A", &out));
        second = out.Commit({&again}, {});
    }
    EXPECT_TRUE(first.Text().starts_with("cannot write \"/out/A\": Input/output error; cannot put back \"/out/A\": "
                                         "Input/output error, and the undo stopped there: "))
        << first.Text();
    EXPECT_EQ(second.Text(),
              "cannot write in \"/out\": an earlier commit that could not be undone left its journal and the earlier "
              "files in \"/out/.pivralink-pending\", to be put back when the folder is let go (or by the next run); "
              "nothing of this commit is done");
    EXPECT_EQ(Shown(m), kOld) << testing::PrintToString(log);
    EXPECT_EQ(KeptFolder(m), "");
}

// A look at the journal's name that fails otherwise than by finding nothing (EIO) tells neither
// that an earlier commit's journal stands nor that none does: the commit refuses before anything
// changes, saying the look's own failure, not a journal that is not there.
TEST(OutputFolderCommit, ALookAtTheJournalsNameThatFailsIsSaidAsItsOwnFailure) {
    ModelFileSystem m;
    MakeOldFiles(m);
    Error e;
    {
        UsingFileSystem use(m);
        OutputFolder out;
        ASSERT_FALSE(out.Acquire("/out", {}));
        PendingFile a, b;
        ASSERT_FALSE(WriteOutput(a, "A", "new A", &out));
        ASSERT_FALSE(WriteOutput(b, "B", "new B", &out));
        m.failingCalls["fstatat journal"] = EIO;
        e = out.Commit({&a, &b}, {"R"});
        m.failingCalls.clear();
    }
    EXPECT_EQ(e.Text(),
              "cannot write in \"/out\": whether an earlier commit left its journal in \"/out/.pivralink-pending\" "
              "cannot be told (cannot look at \"/out/.pivralink-pending/journal\": Input/output error); nothing of "
              "this commit is done");
    EXPECT_EQ(Contents(m, "/out"), kOld);
    EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A", "R"}));
}

// A commit whose undo stops (B cannot go in place, nor the earlier A back) leaves its group half
// done until the undo runs again: the failure says which targets hold the new files and which the
// earlier ones, and where each earlier file that is not under its name is kept; once the renames
// go again, the run's letting go puts every earlier file back. Where names swap and where they do
// not; with A written twice in the commit, as Partsmith does for two families of one name (A said
// once); and where no names swap and the new A, moved aside for its backup, cannot be removed
// either (where it is said too, and in the log why it stays, the only failure that the log has).
TEST(OutputFolderCommit, AGroupThatAStoppedUndoLeavesHalfDoneIsSaidFileByFile) {
    enum How { Once, Twice, AsideStays };
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers())
        for (const How how : {Once, Twice, AsideStays}) {
            if (how == AsideStays && kind.linkError == 0) continue;
            const std::string which = kind.name + ", " + std::to_string(how);
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            MeddlingModel meddling(m);
            // B's rename into place fails, and the undo's rename of A's backup to A: where no names
            // swap, the one after the swap refused, once the new A is moved aside.
            bool failing = true;
            int backToA = 0;
            const int failsAt = kind.linkError == 0 ? 1 : 2;
            meddling.beforeRename = [&](const std::string& from, const std::string& to) {
                return failing && (to == "B" || (to == "A" && from.starts_with("backup.") && ++backToA == failsAt));
            };
            if (how == AsideStays)
                meddling.beforeUnlink = [&](const std::string& name) {
                    return failing && m.Files("/out/.pivralink-pending")[name] == "new A";
                };
            Error e;
            std::string backupOfA, newA;
            std::vector<std::string> log;
            {
                UsingFileSystem use(meddling);
                OutputFolder out;
                ASSERT_FALSE(out.Acquire("/out", {}, [&](const std::string& line) { log.push_back(line); })) << which;
                PendingFile a, b, again;
                ASSERT_FALSE(WriteOutput(a, "A", how == Twice ? "first A" : "new A", &out)) << which;
                ASSERT_FALSE(WriteOutput(b, "B", "new B", &out)) << which;
                std::vector<PendingFile*> files{&a, &b};
                if (how == Twice) {
                    ASSERT_FALSE(WriteOutput(again, "A", "new A", &out)) << which;
                    files.push_back(&again);
                }
                e = out.Commit(files, {"R"});
                backupOfA = StagedWith(m, "/out/.pivralink-pending", "old A");
                newA = StagedWith(m, "/out/.pivralink-pending", "new A");
                failing = false;
            }
            ASSERT_FALSE(backupOfA.empty()) << which;
            // Where no names swap, the new A was moved aside and removed before its backup failed to go back.
            std::string stands = (kind.linkError == 0 ? "\"/out/A\" is the new file" : "\"/out/A\" is not there") +
                                 std::string(", its earlier file kept as ") + Quoted(backupOfA);
            // Where no names swap and A is written twice, its later file never went into place.
            if (kind.linkError != 0 && how != Once) stands += ", its new file under " + Quoted(newA);
            EXPECT_EQ(e.Text(), "cannot write \"/out/B\": Input/output error; cannot put back \"/out/A\": "
                                "Input/output error, and the undo stopped there: " +
                                    stands +
                                    "; \"/out/B\" and \"/out/R\" are as before the commit; the undo is tried again "
                                    "when the run lets the folder go, and else by the next run")
                << which;
            // Why the new A left aside stayed there is the log's.
            std::vector<std::string> failures;
            for (const std::string& line : log)
                if (line.starts_with("cannot ")) failures.push_back(line);
            EXPECT_EQ(failures, how == AsideStays
                                    ? std::vector<std::string>{"cannot remove \"/out/A\": Input/output error"}
                                    : std::vector<std::string>{})
                << which;
            EXPECT_EQ(Shown(m), kOld) << which;
            EXPECT_EQ(KeptFolder(m), "") << which;
        }
}

// A stopped undo says an earlier file kept under its backup's name only where the backup is
// there: one removed meanwhile (by a user's cleaner, say) is said not to be under that name, and
// one that cannot be looked at, as that, with the cause. The undo stops as A's backup fails to go
// back, whatever befell that backup in the same moment; names swap or do not.
TEST(OutputFolderCommit, AStoppedUndoSaysAnEarlierFileKeptOnlyWhereItsBackupIsThere) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers())
        for (const bool removed : {true, false}) {
            const std::string which = kind.name + (removed ? ", the backup removed" : ", the backup not looked at");
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            MeddlingModel meddling(m);
            bool failing = true;
            int backToA = 0;
            std::string backupOfA;
            const int failsAt = kind.linkError == 0 ? 1 : 2;
            meddling.beforeRename = [&](const std::string& from, const std::string& to) {
                if (!failing || to == "B") return failing;
                if (to != "A" || !from.starts_with("backup.") || ++backToA != failsAt) return false;
                backupOfA = "/out/.pivralink-pending/" + from;
                if (removed) m.UnlinkAt(AT_FDCWD, backupOfA.c_str(), 0);
                else m.failingCalls["fstatat " + from] = EIO;
                return true;
            };
            Error e;
            {
                UsingFileSystem use(meddling);
                OutputFolder out;
                ASSERT_FALSE(out.Acquire("/out", {})) << which;
                PendingFile a, b;
                ASSERT_FALSE(WriteOutput(a, "A", "new A", &out)) << which;
                ASSERT_FALSE(WriteOutput(b, "B", "new B", &out)) << which;
                e = out.Commit({&a, &b}, {"R"});
                failing = false;
                m.failingCalls.clear();
            }
            ASSERT_FALSE(backupOfA.empty()) << which;
            const std::string earlier = removed ? ", its earlier file not under its backup's name " + Quoted(backupOfA)
                                                : ", its earlier file's backup " + Quoted(backupOfA) +
                                                      " cannot be looked at (Input/output error)";
            EXPECT_EQ(e.Text(),
                      "cannot write \"/out/B\": Input/output error; cannot put back \"/out/A\": "
                      "Input/output error, and the undo stopped there: " +
                          std::string(kind.linkError == 0 ? "\"/out/A\" is the new file" : "\"/out/A\" is not there") +
                          earlier +
                          "; \"/out/B\" and \"/out/R\" are as before the commit; the undo is tried again "
                          "when the run lets the folder go, and else by the next run")
                << which;
            // A backup that was only out of sight goes back once the run lets the folder go.
            if (!removed) {
                EXPECT_EQ(Shown(m), kOld) << which;
            }
        }
}

// A file that the run read (A, which a resume reads, or R, the pause file that the save removes)
// and that the user saves again before the commit looks at it is replaced or removed only while
// it is still the file read: the commit fails saying so and what changed (where inode numbers
// last, a file renamed over it is another file), the save stays and the other files are as they
// were. A file the run never read is replaced whatever it holds (the last writer wins).
// On every kind.
TEST(OutputFolderCommit, AFileThatTheRunReadIsReplacedOnlyWhileItIsTheFileRead) {
    const std::string saved = "saved by the user";
    struct Case {
        const char* name;
        const char* read;  // by the run; none: nothing
        const char* target;
        bool inPlace;  // written into the file, else a new file renamed over it
    };
    for (const auto& kind : FileSystemKinds()) {
        for (const Case& c : std::vector<Case>{{"the project renamed over", "A", "A", false},
                                               {"the project written into", "A", "A", true},
                                               {"the pause file renamed over", "R", "R", false},
                                               {"a file not read renamed over", nullptr, "A", false}}) {
            const std::string which = kind.name + ", " + c.name;
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            Error e;
            {
                UsingFileSystem use(m);
                OutputFolder out;
                ASSERT_FALSE(out.Acquire("/out", {})) << which;
                if (c.read) {
                    kelvane::files::Result<kelvane::files::FileBytes> read = out.Read(c.read);
                    ASSERT_TRUE(read.HasValue()) << which << ": " << read.Failure().Text();
                }
                PendingFile a, b;
                ASSERT_FALSE(WriteOutput(a, "A", "new A", &out)) << which;
                ASSERT_FALSE(WriteOutput(b, "B", "new B", &out)) << which;
                const std::string path = std::string("/out/") + c.target;
                if (c.inPlace) {
                    m.Rewrite(path, saved, false);
                } else {
                    m.MakeFile("/out/saving", saved);
                    m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, path.c_str());
                }
                e = out.Commit({&a, &b}, {"R"});
            }
            if (!c.read) {
                EXPECT_FALSE(e) << which << ": " << e.Text();
                EXPECT_EQ(Shown(m), kNew) << which;
                continue;
            }
            const char* what = c.inPlace || kind.newInodesAtMount ? "its bytes" : "another file has its name";
            EXPECT_EQ(e.Text(), "cannot write " + Quoted(std::string("/out/") + c.target) +
                                    ": it changed after the run read it (" + what + "), and is left as it is")
                << which;
            FileMap want = kOld;
            want[c.target] = saved;
            EXPECT_EQ(Shown(m), want) << which;
            EXPECT_EQ(KeptFolder(m), "") << which;
        }
    }
}

// A file system that turns read-only right after the journal's removal leaves the commit's files
// in place, whole, and nothing can be undone: the error says what was saved and what stays, not
// that the files could not be saved. A sync that fails there on a disk that still takes changes
// is undone under a journal written again (the earlier files back).
TEST(OutputFolderCommit, AFileSystemTurnedReadOnlyAtTheCommitPointLeavesTheFilesSavedAndSaysSo) {
    ModelFileSystem m;
    MakeOldFiles(m);
    ReadOnlyAfterTheJournal readOnly(m);
    const Committed c = CommitInTheModel(readOnly);
    ASSERT_TRUE(readOnly.readOnly);
    EXPECT_EQ(c.error.Text(),
              "\"/out/A\", \"/out/B\" saved and \"/out/R\" removed, but the end of the commit could not be written "
              "(cannot write in \"/out/.pivralink-pending\": Read-only file system): the earlier files stay in "
              "\"/out/.pivralink-pending\" until it can be removed, and where the disk kept the journal, the next "
              "run puts them back");
    EXPECT_EQ(Shown(m), kNew);
    std::vector<std::string> backups;
    for (const std::string& name : m.Names("/out/.pivralink-pending"))
        if (name.starts_with("backup.")) backups.push_back(m.Files("/out/.pivralink-pending")[name]);
    std::sort(backups.begin(), backups.end());
    EXPECT_EQ(backups, (std::vector<std::string>{"old A", "old R"}));
    // The next run, on the disk writable again, finds no journal and removes what stayed.
    readOnly.readOnly = false;
    UsingFileSystem use(m);
    EXPECT_EQ(HoldAndLetGo().error, "");
    EXPECT_EQ(Shown(m), kNew);
}

// Fails the sync of the staging folder right after the journal's removal (step 7's), and the one
// after the journal is written again and renamed into place, with EIO; the disk takes changes.
class FailsTheSyncsAfterTheJournal final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool removed = false, writtenAgain = false;
    int failed = 0;
    int UnlinkAt(int dir, const char* name, int flags) override {
        const int r = ForwardingFileSystem::UnlinkAt(dir, name, flags);
        removed = removed || (r == 0 && fs::path(name).filename() == "journal");
        return r;
    }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        const int r = ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
        writtenAgain = writtenAgain || (removed && r == 0 && fs::path(to).filename() == "journal");
        return r;
    }
    int Sync(int fd) override {
        if (removed && failed < 2) return ++failed, errno = EIO, -1;
        return ForwardingFileSystem::Sync(fd);
    }
};

// Step 7's sync fails, and the journal written again in its place cannot be synced once renamed:
// that journal stands all the same, so the commit is undone under it and says its first failure,
// the earlier files back; the rewrite's own failure is let go on purpose, never unseen (the
// sanitized build stops at one that is).
TEST(OutputFolderCommit, AJournalWrittenAgainAtTheCommitPointThatCannotBeSyncedStillUndoesTheCommit) {
    ModelFileSystem m;
    MakeOldFiles(m);
    FailsTheSyncsAfterTheJournal failing(m);
    const Committed c = CommitInTheModel(failing);
    ASSERT_TRUE(failing.writtenAgain);
    EXPECT_EQ(failing.failed, 2);
    EXPECT_EQ(c.error.Text(), "cannot write in \"/out/.pivralink-pending\": Input/output error");
    EXPECT_EQ(Shown(m), kOld);
    EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A", "R"}));
    EXPECT_EQ(c.alerts, std::vector<std::string>{});
}

}  // namespace

namespace {

// The second file of a commit made immutable or append-only right before its rename, over an
// earlier group of the same bytes (a run that builds what the last one built): its hard-link
// backup is that very file, which the undo leaves as it is rather than take it for the new one.
// The failure says what became of the commit once the undo has run: undone, where it went
// through, with the earlier files in place and the backup said with the way out; where the undo
// stopped (the first file's putting back refused), that, and not that the commit is undone.
// Where the file's attributes cannot be read, the same of that refusal. Once root has taken the
// attribute off, the next commit goes through.
TEST(OutputFolderCommit, ASecondFileKeptWhileItsCommitRunsIsSaidWithTheUndosOutcome) {
    struct Case {
        const char* name;
        int flags;
        bool undoStops;  // the first file's putting back refused
        int flagsError;  // of a reading of the flags
        std::string said;
    };
    const std::string b = "cannot write \"/out/B\": Operation not permitted; ";
    const std::string keeps = ", which keeps every run, root's too, from replacing or removing it; it is left as it is";
    const std::string stopped = "; cannot put back \"/out/A\": Input/output error, and the undo stopped there: ";
    const std::vector<Case> cases{
        {"immutable, undone", FS_IMMUTABLE_FL, false, 0,
         b + "it is immutable (chattr +i)" + keeps +
             ", and the commit is undone: root lets the runs replace it with chattr -i \"/out/B\""},
        {"append-only, undone", FS_APPEND_FL, false, 0,
         b + "it is append-only (chattr +a)" + keeps +
             ", and the commit is undone: root lets the runs replace it with chattr -a \"/out/B\""},
        {"immutable, the undo stopped", FS_IMMUTABLE_FL, true, 0,
         b + "it is immutable (chattr +i)" + keeps + ": root lets the runs replace it with chattr -i \"/out/B\"" +
             stopped},
        {"immutable, its attributes unreadable, the undo stopped", FS_IMMUTABLE_FL, true, EIO,
         b + "it cannot be renamed or removed, and its attributes cannot be read (Input/output error): lsattr "
             "\"/out/B\" shows whether it is immutable or append-only; it is left as it is" +
             stopped}};
    for (const FileSystemKind& kind : Ext4WithAndWithoutRenameFlags()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(kind.name + ", " + c.name);
            ModelFileSystem m(kind);
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "new A");
            m.MakeFile("/out/B", "new B");
            m.MakeFile("/out/R", "old R");
            const ino_t earlierB = m.StatOf("/out/B").st_ino;
            MeddlingModel meddling(m);
            bool kept = false;
            meddling.beforeRename = [&](const std::string& from, const std::string& to) {
                if (!kept && from.starts_with("file.") && to == "B") {
                    m.Chattr("/out/B", c.flags);
                    m.flagsError = c.flagsError;
                    kept = true;
                    return false;
                }
                // The undo's moves of A, of the new one out of its place or the earlier one back.
                return kept && c.undoStops && (from == "A" || to == "A");
            };
            const Committed failed = CommitInTheModel(meddling);
            const std::string said = failed.error.Text();
            EXPECT_EQ(said.substr(0, c.said.size()), c.said);
            if (c.undoStops) {
                EXPECT_EQ(said.find("the commit is undone"), std::string::npos) << said;
            } else {
                EXPECT_EQ(said, c.said);
            }
            // B is the very file that stood there, whatever the undo did.
            EXPECT_EQ(m.StatOf("/out/B").st_ino, earlierB);
            m.flagsError = 0;
            meddling.beforeRename = nullptr;
            if (!c.undoStops) {
                EXPECT_EQ(Contents(m, "/out"), (FileMap{{"A", "new A"}, {"B", "new B"}, {"R", "old R"}}));
                // The backup, a second name of B that the attribute keeps too, and the staging
                // folder that holds it, are left: said with the way out, and what clears them.
                const std::vector<std::string> left = m.Names("/out/.pivralink-pending");
                ASSERT_EQ(left.size(), 2u);
                const std::string backup = "/out/.pivralink-pending/" + left.back();
                const char attribute = c.flags == FS_APPEND_FL ? 'a' : 'i';
                EXPECT_EQ(left.front(), ".pivralink-in-use");
                EXPECT_EQ(left.back().substr(0, 7), "backup.");
                EXPECT_EQ(failed.alerts,
                          (std::vector<std::string>{
                              "cannot remove " + Quoted(backup) + ": Operation not permitted; it is " +
                              (attribute == 'a' ? "append-only" : "immutable") + " (chattr +" + attribute +
                              "), which keeps every run, root's too, from removing it: root lets the runs remove it "
                              "with chattr -" +
                              attribute + " " + Quoted(backup) +
                              "; the staging folder \"/out/.pivralink-pending\" of this run is left there with what "
                              "it could not remove, and the next run removes it once that attribute is taken off"}));
                EXPECT_EQ(failed.log.back(), failed.alerts.back());
            }
            // The way out, root's chattr: the next commit (after the undo left to it) goes through.
            m.Chattr("/out/B", 0);
            const Committed next = CommitInTheModel(meddling);
            EXPECT_EQ(next.error.Text(), "");
            EXPECT_EQ(Contents(m, "/out"), kNew);
        }
    }
}

}  // namespace
