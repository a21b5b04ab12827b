// How a file is known across a kill: by what it holds, its inode number, size and modification
// time a first look only, whatever times its file system shows and whether its inode numbers last.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "Journal.h"
#include "ModelFileSystem.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;
using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::EncodeJournal;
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

}  // namespace
