// What the staging folder keeps for the user when the undo cannot put every earlier file back: a
// backup that cannot be looked at, and a power loss while the folder is moved aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "PowerLossChoices.h"
#include "kelvane/files/OutputFolder.h"

using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// Fails the status of the staging folder's backups, as a disk that cannot read them would.
class UnreadableBackups final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        if (std::string(name).starts_with("backup.")) return errno = EIO, -1;
        return ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
};

// A backup that cannot even be looked at is neither put back nor removed: it is kept for the user.
TEST(OutputFolderRecovery, ABackupThatCannotBeReadIsKept) {
    std::shared_ptr<const ModelFileSystem::Image> killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    UnreadableBackups unreadable(*k);
    std::vector<std::string> log;
    Error e;
    {
        UsingFileSystem use(unreadable);
        OutputFolder next;
        e = next.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); });
    }
    EXPECT_TRUE(
        e.Text().starts_with("cannot undo the commit left unfinished in \"/out\": the earlier files it could not "
                             "put back are kept in \"/out/.pivralink-kept."))
        << e.Text();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "cannot put back \"/out/A\": its backup cannot be read: Input/output error; the file of the "
                        "unfinished commit stays"),
              log.end());
    std::string kept;
    for (const auto& name : k->Names("/out"))
        if (name.starts_with(".pivralink-kept.")) kept = "/out/" + name;
    ASSERT_FALSE(kept.empty());
    std::set<std::string> backups;
    for (const auto& [name, bytes] : k->Files(kept))
        if (name.starts_with("backup.")) backups.insert(bytes);
    EXPECT_EQ(backups, (std::set<std::string>{"old A", "old R"}));
}

// An undo that keeps the commit's own file of one target (its backup changed after the kill, and
// put back as it holds) and an earlier file that it could not put back (the user saved a file
// under the name that the commit had removed) did not go back whole: it says that it could not
// undo the commit, not that it did.
TEST(OutputFolderRecovery, AnUndoThatKeepsAnEarlierFileBesideTheCommitsOwnIsNotSaidAsUndone) {
    std::shared_ptr<const ModelFileSystem::Image> killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    const std::string backupOfA = StagedWith(*k, "/out/.pivralink-pending", "old A");
    ASSERT_FALSE(backupOfA.empty());
    k->Rewrite(backupOfA, "old A, edited", false);
    k->MakeFile("/out/R", "saved by the user");
    Error e;
    {
        UsingFileSystem use(*k);
        OutputFolder next;
        e = next.Acquire("/out", {});
    }
    EXPECT_TRUE(e.Text().starts_with("cannot undo the commit left unfinished in \"/out\": the files it took away or "
                                     "could not put back are kept in \"/out/.pivralink-kept."))
        << e.Text();
    EXPECT_EQ(Contents(*k, "/out")["A"], "old A, edited");
    EXPECT_EQ(Contents(*k, "/out")["R"], "saved by the user");
}

// Every file's bytes anywhere below `folder`, with how often each is there.
std::map<std::string, int> AllBytesBelow(const ModelFileSystem& m, const std::string& folder) {
    std::map<std::string, int> all;
    const FileMap files = m.Files(folder);
    for (const auto& name : m.Names(folder)) {
        if (files.count(name)) ++all[files.at(name)];
        else
            for (const auto& [bytes, n] : AllBytesBelow(m, folder + "/" + name)) all[bytes] += n;
    }
    return all;
}

// A staging folder moved aside, refused or kept, gets its journal only once the other files are on
// the disk: the power goes after any change of that move (every choice of what had not reached the
// disk tried) and the next run finds each earlier file still somewhere in the folder, never a
// staging folder of backups without its journal that it would empty.
TEST(OutputFolderRecovery, APowerLossWhileAStagingFolderIsMovedAsideLosesNoFile) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ModelFileSystem>()> disk;
        std::vector<std::string> earlier;  // the files that must stay
    };
    for (const auto& c : std::vector<Case>{{"a refused journal",
                                            [] {
                                                auto m = std::make_unique<ModelFileSystem>();
                                                MakeOldFiles(*m);
                                                m->MakeFolder("/out/.pivralink-pending");
                                                m->MakeFile("/out/.pivralink-pending/journal", "not a journal");
                                                m->MakeFile("/out/.pivralink-pending/backup.AAAAAA", "earlier one");
                                                m->MakeFile("/out/.pivralink-pending/backup.BBBBBB", "earlier two");
                                                return m;
                                            },
                                            {"earlier one", "earlier two", "old A", "old R"}},
                                           {"a backup kept",
                                            [] {
                                                auto m = ModelFileSystem::AfterKill(*KilledAfterTheRenames());
                                                m->Rewrite("/out/A", "USERA", true);
                                                return m;
                                            },
                                            {"old A", "USERA", "old R"}}}) {
        auto m = c.disk();
        std::vector<Image> during;
        {
            UsingFileSystem use(*m);
            m->afterChange = [&] { during.push_back(m->Capture()); };
            (void)HoldAndLetGo();
            m->afterChange = nullptr;
        }
        ASSERT_FALSE(during.empty()) << c.name;
        std::string failure;
        for (size_t i = 0; i < during.size() && failure.empty(); ++i) {
            for (const auto& kept : Choices(ModelFileSystem::Pending(*during[i]))) {
                auto after = ModelFileSystem::AfterPowerLoss(*during[i], kept);
                {
                    UsingFileSystem use(*after);
                    (void)HoldAndLetGo();
                }
                const auto all = AllBytesBelow(*after, "/out");
                for (const auto& bytes : c.earlier)
                    if (!all.count(bytes))
                        failure = "power lost after change " + std::to_string(i + 1) + ": " + bytes + " is gone";
                if (!failure.empty()) break;
            }
        }
        EXPECT_EQ(failure, "") << c.name;
    }
}

// A folder of the user's own that holds files, renamed under the name of the folder made to keep a
// staging folder's files before the layer opens it, is neither given the layer's mode nor filled:
// the staging folder stays as it is for the next run, and says why.
TEST(OutputFolderRecovery, AFolderPutUnderTheNameOfTheFolderThatKeepsTheFilesIsLeftAsItIs) {
    ModelFileSystem m;
    MakeOldFiles(m);
    m.MakeFolder("/out/.pivralink-pending");
    m.MakeFile("/out/.pivralink-pending/journal", "not a journal");
    m.MakeFile("/out/.pivralink-pending/backup.AAAAAA", "earlier one");
    m.MakeFolder("/mine");
    m.MakeFile("/mine/notes", "the user's notes");
    Meddler meddler(m);
    std::string swapped;
    meddler.afterMkdir = [&](const std::string& name) {
        if (!swapped.empty() || !name.starts_with(".pivralink-refused.")) return;
        swapped = "/out/" + name;
        ASSERT_EQ(m.RenameAt(AT_FDCWD, swapped.c_str(), AT_FDCWD, "/away"), 0);
        ASSERT_EQ(m.RenameAt(AT_FDCWD, "/mine", AT_FDCWD, swapped.c_str()), 0);
    };
    Error e;
    {
        UsingFileSystem use(meddler);
        OutputFolder out;
        e = out.Acquire("/out", {});
    }
    ASSERT_FALSE(swapped.empty());
    EXPECT_EQ(e.Text(),
              "refused the journal \"/out/.pivralink-pending/journal\": it is not a journal of this program; cannot "
              "make the folder \"" +
                  swapped + "\": a folder that holds files took its name as it was made, and is left as it is");
    EXPECT_EQ(m.Files(swapped), (FileMap{{"notes", "the user's notes"}}));
    EXPECT_EQ(m.StatOf(swapped).st_mode & 07777, 0755u);
    EXPECT_EQ(m.Files("/out/.pivralink-pending"),
              (FileMap{{"backup.AAAAAA", "earlier one"}, {"journal", "not a journal"}}));
}

}  // namespace
