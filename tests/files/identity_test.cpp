// How a file is known across a kill: by what it holds, its inode number, size and modification
// time a first look only, whatever times its file system shows and whether its inode numbers last.
// And how a commit knows a file that the run read: by its inode, size, modification time and, where
// inode numbers last, its change time, which no user can set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AclBytes.h"
#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "Identity.h"
#include "Journal.h"
#include "ModelFileSystem.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;
using kelvane::files::detail::ChangesOf;
using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::EncodeJournal;
using kelvane::files::detail::FileChange;
using kelvane::files::detail::FileChanges;
using kelvane::files::detail::JournalEntry;

namespace {

// Shows every file's time moved by `seconds`, as a file system whose files have times past 2262
// (beyond a signed 64-bit count of nanoseconds) or before 1970 shows them.
class ShiftedTimes final : public ForwardingFileSystem {
public:
    ShiftedTimes(FileSystem& next, int64_t seconds) : ForwardingFileSystem(next), seconds_(seconds) {}
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return Shifted(ForwardingFileSystem::StatAt(dir, name, st, flags), st);
    }
    int Stat(int fd, struct stat& st) override { return Shifted(ForwardingFileSystem::Stat(fd, st), st); }

private:
    int Shifted(int result, struct stat& st) const {
        if (result == 0) st.st_mtim.tv_sec += seconds_;
        return result;
    }
    int64_t seconds_;
};

// Files of any time are known by it: a time past 2262 or long before 1970 neither overflows nor
// is taken for another, and a commit killed anywhere over such files is undone whole.
TEST(OutputFolderRecovery, FilesOfAnyTimeAreKnownAcrossAKill) {
    for (int64_t seconds : {int64_t(10'000'000'000), int64_t(-10'000'000'000)}) {
        ModelFileSystem m;
        MakeOldFiles(m);
        Shim shifted = [&](ModelFileSystem& k) { return std::make_unique<ShiftedTimes>(k, seconds); };
        EXPECT_EQ(KillAnywhere(m, kOld, kNew, CommitTheNewFiles, shifted), "") << seconds;
    }
}

// A backup known without a digest, where inode numbers last (as a commit of an earlier build
// recorded it), that was changed in place to another size with its time set back, is not the file
// backed up: only its size tells. It goes back as it is, and the commit's file is kept.
TEST(OutputFolderRecovery, ABackupChangedInPlaceToAnotherSizeWithItsTimeSetBackIsNotPutBack) {
    Image killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    const std::string journal = "/out/.pivralink-pending/journal";
    auto entries = DecodeJournal(k->Files("/out/.pivralink-pending")["journal"], journal);
    ASSERT_TRUE(entries.HasValue()) << entries.Failure().Text();
    for (JournalEntry& e : entries.Value()) e.backedUp.digest.reset();
    k->MakeFile(journal, EncodeJournal(entries.Value()));
    const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
    ASSERT_FALSE(backup.empty());
    SetBackTimes setBack(*k);
    setBack.times[fs::path(backup).filename()] = k->StatOf(backup).st_mtim;
    k->Rewrite(backup, "old A, and more", false);
    NextRun r;
    {
        UsingFileSystem use(setBack);
        r = HoldAndLetGo();
    }
    EXPECT_EQ(Contents(*k, "/out"), (FileMap{{"A", "old A, and more"}, {"R", "old R"}}));
    EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                        "put back \"/out/A\" as its backup holds it, which is not the file that was backed up"),
              r.log.end())
        << testing::PrintToString(r.log);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "new A").empty());
}

// Files of several MiB, where inode numbers do not last: the digest covers all of a file, so the
// next run takes away an output that a killed commit put in place, and knows a backup changed past its
// first MiB for another file (it goes back as it is, the commit's file kept).
TEST(OutputFolderRecovery, AFileIsKnownByAllThatItHolds) {
    const std::string oldA(3 << 20, 'o'), newA(3 << 20, 'n');
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    m.MakeFolder("/out");
    m.MakeFile("/out/A", oldA);
    m.MakeFile("/out/R", "old R");
    Commit commit = [&](bool& committed) {
        OutputFolder out;
        PendingFile a, b;
        Error e = out.Acquire("/out", {});
        if (!e) e = WriteOutput(a, "A", newA, &out);
        if (!e) e = WriteOutput(b, "B", "new B", &out);
        if (!e) e = out.Commit({&a, &b}, {"R"});
        committed = !e;
        EXPECT_FALSE(e) << e.Text();
    };
    EXPECT_EQ(KillAnywhere(m, {{"A", oldA}, {"R", "old R"}}, {{"A", newA}, {"B", "new B"}}, commit), "");

    ModelFileSystem again(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    again.MakeFolder("/out");
    again.MakeFile("/out/A", oldA);
    again.MakeFile("/out/R", "old R");
    Image killed = WithTheJournalLast(CommitPoints(again, commit));
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    const std::string backup = StagedWith(*k, "/out/.pivralink-pending", oldA);
    ASSERT_FALSE(backup.empty());
    std::string changed = oldA;
    changed[2 << 20] = 'u';
    k->Rewrite(backup, changed, true);
    {
        UsingFileSystem use(*k);
        EXPECT_NE(HoldAndLetGo().error, "");
    }
    // Not taken for the file backed up: it goes back as it is, and the commit's file is kept.
    EXPECT_EQ(Contents(*k, "/out").at("A"), changed);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), newA).empty());
}

// A folder whose file system's kind cannot be learnt (fstatfs fails) is taken for one whose inode
// numbers do not last: a commit killed anywhere on a stick that numbers its files anew is undone.
TEST(OutputFolderRecovery, AFolderOfAnUnknownFileSystemIsTakenForOneThatMakesUpInodeNumbers) {
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    MakeOldFiles(m);
    Shim unknown = [](ModelFileSystem& k) -> std::unique_ptr<kelvane::files::FileSystem> {
        k.statfsError = ENOSYS;
        return nullptr;
    };
    EXPECT_EQ(KillAnywhere(m, kOld, kNew, CommitTheNewFiles, unknown), "");
}

// A run that reads `read` of /out's files, then does `meanwhile` (with the folder it holds) and
// commits the new A and B and the removal of R, all through `fs`: the commit's error.
Error ReadAndCommit(kelvane::files::FileSystem& fs, const std::vector<std::string>& read,
                    const std::function<void(OutputFolder&)>& meanwhile = {}) {
    UsingFileSystem use(fs);
    OutputFolder out;
    if (Error e = out.Acquire("/out", {})) return e;
    for (const std::string& name : read) {
        kelvane::files::Result<kelvane::files::FileBytes> bytes = out.Read(name);
        if (!bytes.HasValue()) return bytes.Failure();
    }
    PendingFile a, b;
    if (Error e = WriteOutput(a, "A", "new A", &out)) return e;
    if (Error e = WriteOutput(b, "B", "new B", &out)) return e;
    if (meanwhile) meanwhile(out);
    return out.Commit({&a, &b}, {"R"});
}

// A run that reads A and R of /out and commits in the one hold, through `fs`, the first A and B
// and the removal of R while `failing` is set, then, once it has cleared it, the new A and B and
// the removal of R: the two commits' errors (a failure to hold, read or write, the first's).
std::pair<Error, Error> ReadAndCommitTwice(kelvane::files::FileSystem& fs, bool& failing) {
    UsingFileSystem use(fs);
    OutputFolder out;
    if (Error e = out.Acquire("/out", {})) return {std::move(e), Error()};
    for (const char* name : {"A", "R"}) {
        kelvane::files::Result<kelvane::files::FileBytes> bytes = out.Read(name);
        if (!bytes.HasValue()) return {bytes.Failure(), Error()};
    }
    PendingFile a, b, a2, b2;
    if (Error e = WriteOutput(a, "A", "first A", &out)) return {std::move(e), Error()};
    if (Error e = WriteOutput(b, "B", "first B", &out)) return {std::move(e), Error()};
    Error first = out.Commit({&a, &b}, {"R"});
    failing = false;
    if (Error e = WriteOutput(a2, "A", "new A", &out)) return {std::move(first), std::move(e)};
    if (Error e = WriteOutput(b2, "B", "new B", &out)) return {std::move(first), std::move(e)};
    Error second = out.Commit({&a2, &b2}, {"R"});
    return {std::move(first), std::move(second)};
}

// The commit's refusal of a file that the run read, saying `what` changed of it.
std::string Refused(const std::string& target, const std::string& what) {
    return "cannot write " + Quoted("/out/" + target) + ": it changed after the run read it (" + what +
           "), and is left as it is";
}

int64_t Nanoseconds(const struct timespec& t) { return t.tv_sec * int64_t(1'000'000'000) + t.tv_nsec; }

// A new file of `bytes` saved under `path` as editors save, renamed over it.
void SaveOver(ModelFileSystem& m, const std::string& path, const std::string& bytes) {
    m.MakeFile("/out/saving", bytes);
    m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, path.c_str());
}

// The old A in /out, under a second name too: `other`, a hard link.
void MakeAUnderTwoNames(ModelFileSystem& m, const std::string& other) {
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "old A");
    ASSERT_EQ(m.LinkAt(AT_FDCWD, "/out/A", AT_FDCWD, ("/out/" + other).c_str()), 0);
}

// A user saves a file that the run read twice, a second after it was read and right before the
// commit looks at it: the second save under the inode number that the first one freed (XFS gives
// it back at once, ext4 the lowest free one of its group), with the size and the modification time
// of the file read (cp -p, rsync -t, touch -r). Only its change time tells it from the file read:
// the commit fails saying so, the save stays, and so do the other files. On every kind whose inode
// numbers last.
TEST(OutputFolderReads, ASaveUnderTheFreedNumberOfAFileTheRunReadWithItsSizeAndTimeIsNotTakenForIt) {
    for (const auto& kind : FileSystemKinds()) {
        if (kind.newInodesAtMount) continue;
        for (const std::string target : {"A", "R"}) {
            const std::string which = kind.name + ", " + target, path = "/out/" + target;
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            Meddler meddler(m);
            bool committing = false, saved = false;
            struct stat read {};
            meddler.beforeStat = [&](const std::string& name) {
                if (!committing || saved || name != target) return false;
                saved = true;
                read = m.StatOf(path);
                m.TimePasses(1'000'000'000);  // whole seconds on an ext4 of 128-byte inodes
                SaveOver(m, path, "the first save");
                m.MakeFile("/out/saving", "saved");  // of the size read
                m.ReuseNumber("/out/saving", read.st_ino);
                m.Touch("/out/saving", Nanoseconds(read.st_mtim));
                m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, path.c_str());
                return false;
            };
            const Error e = ReadAndCommit(meddler, {"A", "R"}, [&](OutputFolder&) { committing = true; });
            ASSERT_TRUE(saved) << which;
            const struct stat now = m.StatOf(path);
            ASSERT_EQ(now.st_ino, read.st_ino) << which;
            ASSERT_EQ(now.st_size, read.st_size) << which;
            ASSERT_EQ(Nanoseconds(now.st_mtim), Nanoseconds(read.st_mtim)) << which;
            EXPECT_EQ(e.Text(), Refused(target, "its bytes")) << which;
            FileMap want = kOld;
            want[target] = "saved";
            EXPECT_EQ(Shown(m), want) << which;
            EXPECT_EQ(KeptFolder(m), "") << which;
        }
    }
}

// What else tells a file that the run read from another, each on the kinds where it alone tells:
// the inode where times are whole seconds (another file of the size and time, renamed over it in
// the same second); the look when the file was opened first (opened, saved over, opened again);
// the nanoseconds of its time where those are kept and inode numbers are not (a rewrite in place
// of the same size within the same second); the nanoseconds of its change time where inode
// numbers last (the same rewrite, its time set back). And the file that a link read leads to:
// unchanged, a commit over the link goes through, the file it led to left as it was; removed, or
// rewritten in place with its size and time kept, the commit fails saying so, the link left.
TEST(OutputFolderReads, AFileThatTheRunReadIsToldFromAnyOther) {
    struct Case {
        const char* name;
        std::vector<std::string> kinds;
        std::function<void(ModelFileSystem&, OutputFolder&)> meanwhile;
        const char* savedA;  // what the user left under A, which stays; none: the commit goes through
        // What the refusal says changed, where inode numbers last and where they do not.
        const char* what = "its bytes";
        const char* whatElsewhere = "its bytes";
        bool link = false;  // A is a link to /elsewhere, which holds what A did
    };
    const std::vector<Case> cases{
        {"another file of its size and time renamed over it",
         {"ext4", "ext4_128_byte_inodes"},
         [](ModelFileSystem& m, OutputFolder&) {
             m.MakeFile("/out/saving", "saved");
             m.Touch("/out/saving", Nanoseconds(m.StatOf("/out/A").st_mtim));
             m.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
         },
         "saved",
         "another file has its name"},
        {"opened, saved over and opened again",
         {"ext4", "exfat_fuse", "nfs"},
         [](ModelFileSystem& m, OutputFolder& out) {
             SaveOver(m, "/out/A", "saved by the user");
             kelvane::files::Result<kelvane::files::FileBytes> again = out.Read("A");
             EXPECT_TRUE(again.HasValue()) << again.Failure().Text();
         },
         "saved by the user",
         "another file has its name"},
        // A read again for its digest gets the digest of what it read, and the file stays known as
        // it was read first.
        {"opened, saved over and opened again for its digest",
         {"ext4", "exfat_fuse", "nfs"},
         [](ModelFileSystem& m, OutputFolder& out) {
             SaveOver(m, "/out/A", "saved by the user");
             std::string digest;
             kelvane::files::Result<kelvane::files::FileBytes> again = out.Read("A", 0, &digest);
             ASSERT_TRUE(again.HasValue()) << again.Failure().Text();
             EXPECT_EQ(digest, kelvane::files::ContentDigestHex("saved by the user"));
         },
         "saved by the user",
         "another file has its name"},
        {"rewritten in place to its size in the same second",
         {"ext4", "nfs"},
         [](ModelFileSystem& m, OutputFolder&) { m.Rewrite("/out/A", "saved", false); },
         "saved"},
        {"rewritten in place to its size with its time set back, in the same second",
         {"ext4"},
         [](ModelFileSystem& m, OutputFolder&) { m.Rewrite("/out/A", "saved", true); },
         "saved"},
        {"a link to it", {"ext4"}, {}, nullptr, "", "", true},
        {"a link to it, the file it led to removed",
         {"ext4", "nfs"},
         [](ModelFileSystem& m, OutputFolder&) { ASSERT_EQ(m.UnlinkAt(AT_FDCWD, "/elsewhere", 0), 0); },
         "-> /elsewhere",
         "its link leads nowhere now",
         "its link leads nowhere now",
         true},
        {"a link to it, the file it leads to rewritten in place to its size with its time set back",
         {"ext4"},
         [](ModelFileSystem& m, OutputFolder&) { m.Rewrite("/elsewhere", "saved", true); },
         "-> /elsewhere",
         "its bytes",
         "its bytes",
         true},
    };
    for (const Case& c : cases) {
        for (const std::string& kind : c.kinds) {
            const std::string which = kind + ", " + c.name;
            ModelFileSystem m(KindNamed(kind));
            m.MakeFolder("/out");
            if (!c.link) {
                m.MakeFile("/out/A", "old A");
            } else {
                m.MakeFile("/elsewhere", "old A");
                m.MakeLink("/out/A", "/elsewhere");
            }
            m.MakeFile("/out/R", "old R");
            const Error e = ReadAndCommit(m, {"A"}, [&](OutputFolder& out) {
                if (c.meanwhile) c.meanwhile(m, out);
            });
            if (!c.savedA) {
                EXPECT_EQ(e.Text(), "") << which;
                EXPECT_EQ(Shown(m), kNew) << which;
                EXPECT_EQ(m.Files("/").at("elsewhere"), "old A") << which;
                continue;
            }
            EXPECT_EQ(e.Text(), Refused("A", KindNamed(kind).newInodesAtMount ? c.whatElsewhere : c.what)) << which;
            EXPECT_EQ(Shown(m), (FileMap{{"A", c.savedA}, {"R", "old R"}})) << which;
        }
    }
}

// The commit's own changes of a file that the run read, which set its change time, do not make
// it another: the file read under two names (hard links), one replaced and one removed, the hard
// link that backs up the first made before the second is looked at; a commit of the same hold
// after one that replaced the file under one of its names, and so linked it and removed that link,
// over its other name; and a commit of the same hold after one that failed, which linked the file,
// renamed it away and back and removed its link.
TEST(OutputFolderReads, TheCommitsOwnChangesOfAFileTheRunReadLeaveItTheFileRead) {
    for (const auto& kind : FileSystemKinds()) {
        if (kind.newInodesAtMount) continue;
        {
            ModelFileSystem m(kind);
            MakeAUnderTwoNames(m, "R");
            const Error e = ReadAndCommit(m, {"A", "R"});
            EXPECT_EQ(e.Text(), "") << kind.name;
            EXPECT_EQ(Shown(m), kNew) << kind.name;
        }
        {
            ModelFileSystem m(kind);
            MakeAUnderTwoNames(m, "X");
            UsingFileSystem use(m);
            OutputFolder out;
            ASSERT_FALSE(out.Acquire("/out", {}));
            for (const char* name : {"A", "X"}) ASSERT_TRUE(out.Read(name).HasValue()) << kind.name << ", " << name;
            PendingFile a, x;
            ASSERT_FALSE(WriteOutput(a, "A", "new A", &out));
            EXPECT_EQ(out.Commit({&a}, {}).Text(), "") << kind.name;
            ASSERT_FALSE(WriteOutput(x, "X", "new X", &out));
            EXPECT_EQ(out.Commit({&x}, {}).Text(), "") << kind.name;
            EXPECT_EQ(m.Files("/out"), (FileMap{{".pivralink-lock", ""}, {"A", "new A"}, {"X", "new X"}})) << kind.name;
        }
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        Meddler meddler(m);
        bool failing = true;
        meddler.beforeRename = [&](const std::string& to) { return failing && to == "A"; };
        const auto [first, second] = ReadAndCommitTwice(meddler, failing);
        EXPECT_EQ(first.Text(), "cannot write \"/out/A\": Input/output error") << kind.name;
        EXPECT_EQ(second.Text(), "") << kind.name;
        EXPECT_EQ(Shown(m), kNew) << kind.name;
    }
}

// A change of a file that the run read that the commit did not make is the user's, and fails the
// commit, the change kept, though the commit changed the file too: a write into it (through its
// other name R) after the hard link that backs it up under the name A was made, right before R is
// looked at; where a commit of the same hold failed before its step that moves R away (the
// journal could not take its name), a rewrite of R in place that keeps its size and time, made
// while that commit ran, is not taken for the commit's own change by the commit after it; and a
// rewrite in place under A that keeps its size and time, made after A was read and before R was,
// is A's change though the commit's backup of R, its first entry, linked the file before A is
// looked at; and where A's change time alone moved, an editor's save of the same bytes under its
// name right after the commit looked at it and before it read A again is another file.
TEST(OutputFolderReads, AChangeOfAFileTheRunReadThatNoCommitMadeFailsTheCommit) {
    for (const auto& kind : FileSystemKinds()) {
        if (kind.newInodesAtMount) continue;
        {
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            Meddler meddler(m);
            bool committing = false, looked = false, saved = false;
            meddler.beforeStat = [&](const std::string& name) {
                looked = looked || (committing && name == "A");
                return false;
            };
            meddler.beforeOpen = [&](const std::string& name) {
                if (looked && !saved && name == "A") {
                    saved = true;
                    SaveOver(m, "/out/A", "old A");
                }
                return false;
            };
            const Error e = ReadAndCommit(meddler, {"A", "R"}, [&](OutputFolder&) {
                m.TimePasses(1'000'000'000);  // whole seconds on an ext4 of 128-byte inodes
                m.TouchAccess("/out/A");
                committing = true;
            });
            ASSERT_TRUE(saved) << kind.name;
            EXPECT_EQ(e.Text(), Refused("A", "another file has its name")) << kind.name;
            EXPECT_EQ(Shown(m), kOld) << kind.name;
            EXPECT_EQ(KeptFolder(m), "") << kind.name;
        }
        {
            ModelFileSystem m(kind);
            MakeAUnderTwoNames(m, "R");
            UsingFileSystem use(m);
            OutputFolder out;
            ASSERT_FALSE(out.Acquire("/out", {}));
            ASSERT_TRUE(out.Read("A").HasValue()) << kind.name;
            m.TimePasses(1'000'000'000);         // whole seconds on an ext4 of 128-byte inodes
            m.Rewrite("/out/A", "saved", true);  // of the size read
            ASSERT_TRUE(out.Read("R").HasValue()) << kind.name;
            PendingFile r, a;
            ASSERT_FALSE(WriteOutput(r, "R", "new R", &out));
            ASSERT_FALSE(WriteOutput(a, "A", "new A", &out));
            EXPECT_EQ(out.Commit({&r, &a}, {}).Text(), Refused("A", "its bytes")) << kind.name;
            EXPECT_EQ(Shown(m), (FileMap{{"A", "saved"}, {"R", "saved"}})) << kind.name;
            EXPECT_EQ(KeptFolder(m), "") << kind.name;
        }
        {
            ModelFileSystem m(kind);
            MakeAUnderTwoNames(m, "R");
            Meddler meddler(m);
            bool committing = false, written = false;
            meddler.beforeStat = [&](const std::string& name) {
                if (committing && !written && name == "R") {
                    written = true;
                    m.Rewrite("/out/R", "written by the user", false);
                }
                return false;
            };
            const Error e = ReadAndCommit(meddler, {"A", "R"}, [&](OutputFolder&) { committing = true; });
            ASSERT_TRUE(written) << kind.name;
            EXPECT_EQ(e.Text(), Refused("R", "its bytes")) << kind.name;
            EXPECT_EQ(Shown(m), (FileMap{{"A", "written by the user"}, {"R", "written by the user"}})) << kind.name;
        }
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        Meddler meddler(m);
        bool failing = true;
        meddler.beforeRename = [&](const std::string& to) {
            if (!failing || to != "journal") return false;
            m.TimePasses(1'000'000'000);         // whole seconds on an ext4 of 128-byte inodes
            m.Rewrite("/out/R", "saved", true);  // of the size read
            return true;
        };
        const auto [first, second] = ReadAndCommitTwice(meddler, failing);
        EXPECT_EQ(first.Text(), "cannot write in \"/out/.pivralink-pending\": Input/output error") << kind.name;
        EXPECT_EQ(second.Text(), Refused("R", "its bytes")) << kind.name;
        EXPECT_EQ(Shown(m), (FileMap{{"A", "old A"}, {"R", "saved"}})) << kind.name;
    }
}

// Shows the files of one name as another user's (the process's own user + 1) once `chowned` is
// set, as a chown by root of a file that the run read to another user does.
class ChownedTo final : public ForwardingFileSystem {
public:
    ChownedTo(FileSystem& next, std::string name) : ForwardingFileSystem(next), name_(std::move(name)) {}
    bool chowned = false;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        const int r = ForwardingFileSystem::StatAt(dir, name, st, flags);
        if (r == 0 && chowned && fs::path(name).filename() == name_) st.st_uid += 1;
        return r;
    }

private:
    std::string name_;
};

// What another program does to a file that the run read (A, the project a resume reads, which the
// commit replaces; R, the pause file, which it removes) between the read and the commit, on the
// kinds whose inode numbers last. What changes nothing but its change time (and its links: a
// sync client's, an indexer's or a backup tool's touch, a user's chmod or ACL entry undone) leaves
// it the file read, read again to tell so: the commit goes through, whether the file has an ACL or
// none. What changes its bytes, however its size and time were kept, its time, its mode, owner or
// group, or what its ACL gives, or saves another file under its name, fails the commit, which says
// what changed and leaves the file as the act left it; its links are said only of the file read.
TEST(OutputFolderReads, AnActThatChangedNothingButTheChangeTimeLeavesAFileTheFileRead) {
    struct Case {
        const char* name;
        std::function<void(ModelFileSystem&, ChownedTo&, const std::string& path)> act;
        const char* changed = nullptr;  // what the refusal says changed; none: the commit goes through
        const char* holds = nullptr;    // what the file holds after the act; none: as it was
    };
    const std::vector<Case> cases{
        {"a chmod and its undo",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             m.Chmod(path, 0600);
             m.Chmod(path, 0644);
         }},
        {"touch -a", [](ModelFileSystem& m, ChownedTo&, const std::string& path) { m.TouchAccess(path); }},
        {"an attribute set by another program",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             std::map<std::string, std::string> attributes = m.AttributesOf(path);
             attributes["user.sync.state"] = "uploaded";
             m.SetAttributes(path, attributes);
         }},
        {"a chown to the same owner",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             const int fd = m.OpenAt(AT_FDCWD, path.c_str(), O_RDONLY, 0);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(m.ChangeOwner(fd, m.owner, m.StatOf(path).st_gid), 0);
             m.Close(fd);
         }},
        {"a user given reading by its ACL and taken out again, which leaves an ACL of a mask alone where it "
         "had none",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             const std::string had = m.AttributesOf(path)["system.posix_acl_access"];
             m.SetAcl(
                 path,
                 AclOf({{kOwner, 6, ~0u}, {kUser, 4, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}));
             m.SetAcl(path, !had.empty()
                                ? had
                                : AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}));
         }},
        {"a hard link made and removed",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             ASSERT_EQ(m.LinkAt(AT_FDCWD, path.c_str(), AT_FDCWD, "/out/linked"), 0);
             ASSERT_EQ(m.UnlinkAt(AT_FDCWD, "/out/linked", 0), 0);
         }},
        {"a hard link made and kept",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             ASSERT_EQ(m.LinkAt(AT_FDCWD, path.c_str(), AT_FDCWD, "/elsewhere"), 0);
         }},
        {"a write in place of its size, its time set back",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) { m.Rewrite(path, "saved", true); }, "its bytes",
         "saved"},
        {"a write in place of its size through a hard link kept, its time set back",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             ASSERT_EQ(m.LinkAt(AT_FDCWD, path.c_str(), AT_FDCWD, "/elsewhere"), 0);
             m.Rewrite("/elsewhere", "saved", true);
         },
         "its bytes and its links", "saved"},
        {"a chmod that stays", [](ModelFileSystem& m, ChownedTo&, const std::string& path) { m.Chmod(path, 0600); },
         "its mode"},
        {"a chgrp", [](ModelFileSystem& m, ChownedTo&, const std::string& path) { m.Chgrp(path, 4242); }, "its group"},
        {"a chown to another user",
         [](ModelFileSystem& m, ChownedTo& chowned, const std::string& path) {
             chowned.chowned = true;
             m.TouchAccess(path);  // what the chown sets
         },
         "its owner"},
        {"an ACL that denies one more user, the mode kept",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             m.SetAcl(
                 path,
                 AclOf({{kOwner, 6, ~0u}, {kUser, 0, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}));
             ASSERT_EQ(m.StatOf(path).st_mode & 07777, 0644u);
         },
         "its ACL"},
        {"an ACL of no named entry whose group entry takes the group's reading, the mode kept",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             m.SetAcl(path, AclOf({{kOwner, 6, ~0u}, {kGroup, 0, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}));
             ASSERT_EQ(m.StatOf(path).st_mode & 07777, 0644u);
         },
         "its ACL"},
        {"an ACL that lets one more group read it, the mode kept",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             m.SetAcl(
                 path,
                 AclOf(
                     {{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 4, 5678}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}));
             ASSERT_EQ(m.StatOf(path).st_mode & 07777, 0644u);
         },
         "its ACL"},
        {"a touch that sets its time",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             m.Touch(path, Nanoseconds(m.StatOf(path).st_mtim) - 1'000'000'000);
         },
         "its modification time"},
        {"a save over it that a hard link keeps under another name too",
         [](ModelFileSystem& m, ChownedTo&, const std::string& path) {
             SaveOver(m, path, "saved");
             ASSERT_EQ(m.LinkAt(AT_FDCWD, path.c_str(), AT_FDCWD, "/elsewhere"), 0);
         },
         "another file has its name", "saved"},
    };
    // An ACL that names a reader, the mode kept.
    const std::string readerAcl =
        AclOf({{kOwner, 6, ~0u}, {kUser, 4, 61010}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}});
    for (const auto& kind : FileSystemKinds()) {
        if (kind.newInodesAtMount) continue;
        for (const Case& c : cases) {
            for (const auto& [target, acl] :
                 {std::pair<std::string, bool>{"A", false}, {"R", false}, {"A", true}, {"R", true}}) {
                const std::string which = kind.name + ", " + c.name + ", " + target + (acl ? ", with an ACL" : ""),
                                  path = "/out/" + target;
                ModelFileSystem m(kind);
                MakeOldFiles(m);
                if (acl) m.SetAcl(path, readerAcl);
                ChownedTo chowned(m, target);
                const Error e = ReadAndCommit(chowned, {"A", "R"}, [&](OutputFolder&) {
                    m.TimePasses(1'000'000'000);  // whole seconds on an ext4 of 128-byte inodes
                    c.act(m, chowned, path);
                });
                if (!c.changed) {
                    EXPECT_EQ(e.Text(), "") << which;
                    EXPECT_EQ(Shown(m), kNew) << which;
                    continue;
                }
                EXPECT_EQ(e.Text(), Refused(target, c.changed)) << which;
                FileMap want = kOld;
                if (c.holds) want[target] = c.holds;
                EXPECT_EQ(Shown(m), want) << which;
                EXPECT_EQ(KeptFolder(m), "") << which;
            }
        }
    }
}

// Counts the bytes read, once `counting` is set, through descriptors opened under one name (a
// link there followed).
class CountsReads final : public ForwardingFileSystem {
public:
    CountsReads(FileSystem& next, std::string name) : ForwardingFileSystem(next), name_(std::move(name)) {}
    bool counting = false;
    size_t bytes = 0;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && fs::path(name).filename() == name_) opened_.insert(fd);
        return fd;
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
        const ssize_t n = ForwardingFileSystem::Read(fd, buffer, size);
        if (n > 0 && counting && opened_.count(fd)) bytes += size_t(n);
        return n;
    }
    int Close(int fd) override {
        opened_.erase(fd);
        return ForwardingFileSystem::Close(fd);
    }

private:
    std::string name_;
    std::set<int> opened_;
};

// Fails with EIO, where set, the reading of an open file's ACL and the look through a link at the
// name A.
class FailsToTell final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool acl = false, link = false;
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
        if (acl && std::string(name) == "system.posix_acl_access") return Fail();
        return ForwardingFileSystem::GetAttribute(fd, name, value, size);
    }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        if (link && !(flags & AT_SYMLINK_NOFOLLOW) && fs::path(name).filename() == "A") return Fail();
        return ForwardingFileSystem::StatAt(dir, name, st, flags);
    }

private:
    static int Fail() {
        errno = EIO;
        return -1;
    }
};

// What tells a file that the run read, where it cannot be read (EIO): its ACL as the run reads
// it, or as the commit reads it again after its change time alone moved; the file that a link at
// its name leads to. The read or the commit fails, saying so, and every file is left as it is.
TEST(OutputFolderReads, WhatCannotBeToldOfAFileTheRunReadFailsTheReadOrTheCommit) {
    struct Case {
        const char* name;
        bool link;         // A is a link to /elsewhere
        bool aclAtRead;    // else at the commit, with the look through the link where `link`
        std::string said;  // by the read, or else by the commit
    };
    const std::string eio = "\"/out/A\": Input/output error";
    for (const Case& c :
         std::vector<Case>{{"its ACL at the read", false, true, "cannot read " + eio},
                           {"its ACL at the commit", false, false, "cannot read " + eio},
                           {"the look through its link at the commit", true, false, "cannot write " + eio}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        if (c.link) {
            m.MakeFile("/elsewhere", "old A");
            m.MakeLink("/out/A", "/elsewhere");
        } else {
            m.MakeFile("/out/A", "old A");
        }
        const FileMap before = Shown(m);
        FailsToTell failing(m);
        UsingFileSystem use(failing);
        OutputFolder out;
        ASSERT_FALSE(out.Acquire("/out", {})) << c.name;
        failing.acl = c.aclAtRead;
        kelvane::files::Result<kelvane::files::FileBytes> read = out.Read("A");
        failing.acl = false;
        if (c.aclAtRead) {
            EXPECT_EQ(read.HasValue() ? "" : read.Failure().Text(), c.said) << c.name;
            continue;
        }
        ASSERT_TRUE(read.HasValue()) << c.name << ": " << read.Failure().Text();
        PendingFile a;
        ASSERT_FALSE(WriteOutput(a, "A", "new A", &out)) << c.name;
        m.TouchAccess(c.link ? "/elsewhere" : "/out/A");
        failing.acl = !c.link;
        failing.link = c.link;
        EXPECT_EQ(out.Commit({&a}, {}).Text(), c.said) << c.name;
        EXPECT_EQ(Shown(m), before) << c.name;
        if (c.link) {
            EXPECT_EQ(m.Files("/").at("elsewhere"), "old A") << c.name;
        }
    }
}

// The commit reads a file that the run read (a resume's project, which may be large) once, for
// the digest that its backup is known by, and where its change time alone moved since the read,
// that one reading tells it the file read too; through a link at its name, which is backed up as
// the link, it reads the file that the link leads to only where that file's change time moved.
TEST(OutputFolderReads, TheCommitReadsAFileTheRunReadOnceAtMost) {
    const std::string project(100'000, 'p');
    struct Case {
        const char* name;
        bool link;     // A is a link to /elsewhere, which holds the project
        bool touched;  // touch -a of the project after the read
        size_t times;  // that the commit reads the project
    };
    for (const auto& kind : FileSystemKinds()) {
        if (kind.newInodesAtMount) continue;
        for (const Case& c : std::vector<Case>{{"a file", false, false, 1},
                                               {"a file whose change time alone moved", false, true, 1},
                                               {"a link", true, false, 0},
                                               {"a link whose file's change time alone moved", true, true, 1}}) {
            const std::string which = kind.name + ", " + c.name;
            ModelFileSystem m(kind);
            m.MakeFolder("/out");
            m.MakeFile(c.link ? "/elsewhere" : "/out/A", project);
            if (c.link) m.MakeLink("/out/A", "/elsewhere");
            m.MakeFile("/out/R", "old R");
            CountsReads counted(m, "A");
            const Error e = ReadAndCommit(counted, {"A"}, [&](OutputFolder&) {
                m.TimePasses(1'000'000'000);  // whole seconds on an ext4 of 128-byte inodes
                if (c.touched) m.TouchAccess(c.link ? "/elsewhere" : "/out/A");
                counted.counting = true;
            });
            EXPECT_EQ(e.Text(), "") << which;
            EXPECT_EQ(Shown(m), kNew) << which;
            EXPECT_EQ(counted.bytes, c.times * project.size()) << which;
        }
    }
}

// Where inode numbers do not last, a file that the run read is known by its size and modification
// time alone: the number it shows after the kernel dropped its cache is another, and the commit
// goes through.
TEST(OutputFolderReads, WhereInodeNumbersDoNotLastAFileTheRunReadIsNotToldByItsNumber) {
    for (const auto& kind : FileSystemKinds()) {
        if (!kind.newInodesAtMount) continue;
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        bool renumbered = false;
        const Error e = ReadAndCommit(m, {"A", "R"}, [&](OutputFolder&) {
            const ino_t read = m.StatOf("/out/A").st_ino;
            m.DropCaches();
            renumbered = m.StatOf("/out/A").st_ino != read;
        });
        ASSERT_TRUE(renumbered) << kind.name;
        EXPECT_EQ(e.Text(), "") << kind.name;
        EXPECT_EQ(Shown(m), kNew) << kind.name;
    }
}

// What a look at a name finds changed of a file that the run read, by kind: the commit decides by
// the kinds (a time changed alone has the file read again for its bytes) and says them in words
// only when it refuses. What nothing but the change time, the links and the access time differ in
// is no change; where inode numbers do not last, only the size and time tell.
TEST(FileChanges, ALookTellsEachChangeByItsKind) {
    using enum FileChange;
    struct stat then {};
    then.st_ino = 7;
    then.st_size = 5;
    then.st_mode = S_IFREG | 0644;
    then.st_uid = 1000;
    then.st_gid = 1000;
    then.st_nlink = 1;
    then.st_mtim = {100, 5};
    then.st_ctim = {100, 5};
    struct Case {
        const char* name;
        std::function<void(struct stat&)> change;
        bool inodesLast;
        std::vector<FileChange> kinds;
    };
    const Case cases[] = {
        {"its change time, links and access time",
         [](struct stat& st) {
             st.st_ctim.tv_sec += 9;
             st.st_atim.tv_sec += 9;
             st.st_nlink = 2;
         },
         true,
         {}},
        {"another inode, of another size and mode",
         [](struct stat& st) {
             st.st_ino = 8;
             st.st_size = 6;
             st.st_mode = S_IFREG | 0600;
         },
         true,
         {AnotherFile}},
        {"another inode where inode numbers do not last", [](struct stat& st) { st.st_ino = 8; }, false, {}},
        {"its size and time",
         [](struct stat& st) {
             st.st_size = 6;
             st.st_mtim.tv_sec += 1;
         },
         true,
         {Bytes}},
        {"its time in seconds", [](struct stat& st) { st.st_mtim.tv_sec += 1; }, true, {ModificationTime}},
        {"its time in nanoseconds where inode numbers do not last",
         [](struct stat& st) { st.st_mtim.tv_nsec += 1; },
         false,
         {ModificationTime}},
        {"its time, mode, owner and group",
         [](struct stat& st) {
             st.st_mtim.tv_sec += 1;
             st.st_mode = S_IFREG | 0600;
             st.st_uid = 1001;
             st.st_gid = 1001;
         },
         true,
         {ModificationTime, Mode, Owner, Group}},
        {"its mode, owner and group where inode numbers do not last",
         [](struct stat& st) {
             st.st_mode = S_IFREG | 0600;
             st.st_uid = 1001;
             st.st_gid = 1001;
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        struct stat now = then;
        c.change(now);
        const FileChanges found = ChangesOf(now, then, c.inodesLast);
        EXPECT_EQ(found.kinds, c.kinds) << c.name;
        EXPECT_EQ(found.None(), c.kinds.empty()) << c.name;
        for (FileChange kind : {AnotherFile, Bytes, ModificationTime, Mode, Owner, Group})
            EXPECT_EQ(found.Has(kind), std::find(c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end()) << c.name;
    }
}

// Each kind of change is said in its words, in the order found.
TEST(FileChanges, EachKindIsSaidInItsOwnWords) {
    using enum FileChange;
    const FileChanges all{{AnotherFile, Bytes, ModificationTime, Mode, Owner, Group, Acl, Links, LinkLeadsNowhere}};
    EXPECT_EQ(all.Words(), (std::vector<std::string>{"another file has its name", "its bytes", "its modification time",
                                                     "its mode", "its owner", "its group", "its ACL", "its links",
                                                     "its link leads nowhere now"}));
    EXPECT_EQ((FileChanges{{Links, Bytes}}).Words(), (std::vector<std::string>{"its links", "its bytes"}));
}

}  // namespace
