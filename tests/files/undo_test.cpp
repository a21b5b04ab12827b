// The undo of a commit that a run left unfinished: what others changed under a target after the
// kill or change while the undo acts, files that cannot be read, links and special files in a
// target's place, and a folder copied or touched after the kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "Journal.h"
#include "JournalBytes.h"
#include "ModelFileSystem.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::JournalEntry;

namespace {

// ---------------------------------------------------------------- what a killed commit left

// What a killed commit put in place is taken away only while it is still that file, and a backup
// is put back only while it is the file that was backed up; whatever else is found stays, and
// every action is logged. A backup that is not put back is never removed: the staging folder is
// kept for the user, with its journal, each such file is said as an alert, and the folder is not
// held. A file is known by what it holds, its inode, size and modification time a first look only,
// whatever device number its file system has after the kill.
TEST(OutputFolderRecovery, UndoActsOnlyOnTheFilesTheKilledCommitPutThere) {
    std::shared_ptr<const ModelFileSystem::Image> killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    struct Case {
        const char* name;
        std::function<void(ModelFileSystem&)> meanwhile;
        FileMap want;
        std::vector<std::string> logged;  // "{kept}" stands for the kept backup of A
    };
    const std::string undo = "undoing the commit that an ended run left unfinished in \"/out\"";
    const std::string keptA =
        "the earlier file of \"/out/A\", which an unfinished commit could not put back, is kept as {kept}";
    SetBackTimes* setBack = nullptr;  // the file system of the case at hand
    auto backupOf = [](ModelFileSystem& k, const std::string& bytes) {
        for (const auto& [name, b] : k.Files("/out/.pivralink-pending"))
            if (b == bytes) return "/out/.pivralink-pending/" + name;
        return std::string();
    };
    for (const auto& c :
         std::vector<Case>{{"nothing",
                            [](ModelFileSystem&) {},
                            kOld,
                            {undo, "put back \"/out/R\"", "removed \"/out/B\", which the unfinished commit had made",
                             "put back \"/out/A\""}},
                           {"a remount under another device number",
                            [](ModelFileSystem& k) { k.device = 77; },
                            kOld,
                            {undo, "put back \"/out/R\"", "removed \"/out/B\", which the unfinished commit had made",
                             "put back \"/out/A\""}},
                           {"a file saved anew under a target's name",
                            [](ModelFileSystem& k) {
                                k.UnlinkAt(AT_FDCWD, "/out/B", 0);
                                k.MakeFile("/out/B", "saved by the user");
                            },
                            {{"A", "old A"}, {"B", "saved by the user"}, {"R", "old R"}},
                            {undo, "put back \"/out/R\"",
                             "left \"/out/B\" alone: it is not the file that the unfinished commit put there",
                             "put back \"/out/A\""}},
                           // Of the size the commit gave it, in place: only its modification time tells.
                           {"a target written over in place",
                            [](ModelFileSystem& k) { k.MakeFile("/out/A", "NEW A"); },
                            {{"A", "NEW A"}, {"R", "old R"}},
                            {undo, "put back \"/out/R\"", "removed \"/out/B\", which the unfinished commit had made",
                             "left \"/out/A\" alone: it is not the file that the unfinished commit put there", keptA}},
                           // Of another size, with the modification time that the commit gave it: its size tells.
                           {"a target written over in place with its time set back",
                            [&](ModelFileSystem& k) {
                                struct timespec placed = k.StatOf("/out/A").st_mtim;
                                k.MakeFile("/out/A", "NEW A, longer");
                                setBack->times["A"] = placed;
                            },
                            {{"A", "NEW A, longer"}, {"R", "old R"}},
                            {undo, "put back \"/out/R\"", "removed \"/out/B\", which the unfinished commit had made",
                             "left \"/out/A\" alone: it is not the file that the unfinished commit put there", keptA}},
                           {"a target removed",
                            [](ModelFileSystem& k) { k.UnlinkAt(AT_FDCWD, "/out/A", 0); },
                            kOld,
                            {undo, "put back \"/out/R\"", "removed \"/out/B\", which the unfinished commit had made",
                             "put back \"/out/A\""}},
                           // One backup gone does not keep the other from going back, nor is a folder kept for it.
                           {"a backup gone",
                            [&](ModelFileSystem& k) { k.UnlinkAt(AT_FDCWD, backupOf(k, "old R").c_str(), 0); },
                            {{"A", "old A"}},
                            {undo, "cannot put back \"/out/R\": its backup is gone",
                             "removed \"/out/B\", which the unfinished commit had made", "put back \"/out/A\""}}}) {
        auto k = ModelFileSystem::AfterKill(*killed);
        SetBackTimes times(*k);
        setBack = &times;
        c.meanwhile(*k);
        std::vector<std::string> log, alerts;
        Error e;
        {
            UsingFileSystem use(times);
            OutputFolder next;
            e = next.Acquire(
                "/out", {}, [&](const std::string& l) { log.push_back(l); },
                [&](const std::string& l) { alerts.push_back(l); });
        }
        FileMap files = k->Files("/out");
        files.erase(".pivralink-lock");
        EXPECT_EQ(files, c.want) << c.name;
        // What was kept: the staging folder as the undo left it, the old A and the journal in it.
        std::string kept;
        for (const auto& name : k->Names("/out"))
            if (name.starts_with(".pivralink-kept.")) kept = "/out/" + name;
        bool keeps = c.logged.back() == keptA;
        EXPECT_EQ(!kept.empty(), keeps) << c.name;
        std::vector<std::string> logged = c.logged;
        if (keeps) {
            ASSERT_FALSE(kept.empty()) << c.name;
            std::string backup;
            for (const auto& [name, bytes] : k->Files(kept))
                if (name.starts_with("backup.")) backup = kept + "/" + name;
            EXPECT_TRUE(k->Files(kept).count("journal")) << c.name;
            logged.back() =
                "the earlier file of \"/out/A\", which an unfinished commit could not put back, is kept as " +
                Quoted(backup);
            EXPECT_EQ(alerts, std::vector<std::string>{logged.back()}) << c.name;
            EXPECT_EQ(e.Text(),
                      "cannot undo the commit left unfinished in \"/out\": the earlier files it could not put back "
                      "are kept in " +
                          Quoted(kept))
                << c.name;
            EXPECT_EQ(k->Files(kept).size(), 2u) << c.name;  // the journal and the backup kept
        } else {
            EXPECT_FALSE(e) << c.name << ": " << e.Text();
            EXPECT_TRUE(alerts.empty()) << c.name;
        }
        EXPECT_EQ(log, logged) << c.name;
    }
}

// Fails every opening of the file `name` for reading, as a disk that cannot read it would.
class UnreadableFile final : public ForwardingFileSystem {
public:
    UnreadableFile(FileSystem& next, std::string name) : ForwardingFileSystem(next), name_(std::move(name)) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY) && fs::path(name).filename() == name_)
            return errno = EIO, -1;
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }

private:
    std::string name_;
};

// A target that cannot be read cannot be told from a user's file: the run that finds the commit
// undoes nothing of it, not even the entries it could tell, and says why; a run that can read
// the file undoes the commit whole.
TEST(OutputFolderRecovery, ATargetThatCannotBeReadStopsTheUndoBeforeItChangesAnything) {
    std::shared_ptr<const ModelFileSystem::Image> killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    auto files = [&] {
        FileMap f = k->Files("/out");
        f.erase(".pivralink-lock");
        return f;
    };
    Error e;
    {
        UnreadableFile unreadable(*k, "A");
        UsingFileSystem use(unreadable);
        OutputFolder next;
        e = next.Acquire("/out", {});
    }
    EXPECT_EQ(e.Text(),
              "cannot put back \"/out/A\": it cannot be read to tell it from a user's file: Input/output error");
    EXPECT_EQ(files(), kNew);
    EXPECT_TRUE(k->Files("/out/.pivralink-pending").count("journal"));
    {
        UsingFileSystem use(*k);
        OutputFolder next;
        e = next.Acquire("/out", {});
    }
    EXPECT_FALSE(e) << e.Text();
    EXPECT_EQ(files(), kOld);
}

// A backup recorded without a digest (a journal of version 2 that gives none) where inode numbers
// do not last (FAT through FUSE): its number and time tell nothing, so a file of the same size,
// number and time under its name (the backup written over in place, its time kept) is never taken
// for it: it goes back as what it is, and the commit's file that it replaces is kept.
TEST(OutputFolderRecovery, WhereInodeNumbersDoNotLastAnUndigestedBackupIsNeverKnownByItsNumber) {
    Image killed = KilledAfterTheRenames(KindNamed("fat32_fuse"));
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
    const std::string journal = "/out/.pivralink-pending/journal";
    auto entries = DecodeJournal(k->Files("/out/.pivralink-pending")["journal"], journal);
    ASSERT_TRUE(entries.HasValue()) << entries.Failure().Text();
    std::vector<fetest::JournalText> texts;
    for (const JournalEntry& e : entries.Value()) {
        fetest::JournalText t{e.target, e.temp, e.backup, uint8_t(e.kind)};
        for (auto [numbers, id] : {std::pair{t.placed, &e.placed}, std::pair{t.backedUp, &e.backedUp}}) {
            numbers[0] = id->inode;
            numbers[1] = id->size;
            numbers[2] = uint64_t(id->mtimeSec) * 1000000000 + id->mtimeNsec;
        }
        if (e.placed.digest) t.placedDigest.assign(e.placed.digest->begin(), e.placed.digest->end());
        texts.push_back(t);
    }
    const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
    ASSERT_FALSE(backup.empty());
    // The number that the file system shows it now, as though the journal had been written since.
    const struct stat before = k->StatOf(backup);
    for (auto& t : texts)
        if (t.target == "A") t.backedUp[0] = before.st_ino;
    k->MakeFile(journal, fetest::JournalBytes(texts, 2));
    k->Rewrite(backup, "old X", true);
    ASSERT_EQ(k->StatOf(backup).st_ino, before.st_ino);
    NextRun r;
    {
        UsingFileSystem use(*k);
        r = HoldAndLetGo();
    }
    EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                        "put back \"/out/A\" as its backup holds it, which is not the file that was backed up"),
              r.log.end())
        << testing::PrintToString(r.log);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "new A").empty());
}

// A project kept as a symbolic link to a file elsewhere: a commit replaces the link, and one killed
// anywhere is undone with the link put back as it was, on a file system that keeps inode numbers
// and on one whose numbers do not last (where the target is read for its digest: the link's text,
// not the file it leads to). The file the link leads to is never written.
TEST(OutputFolderRecovery, ACommitOverALinkedTargetIsUndoneWithTheLinkPutBack) {
    for (const auto& kind : fetest::FileSystemKinds()) {
        if (kind.name != "ext4" && kind.name != "nfs") continue;
        for (const std::string text : {"../elsewhere/A.rvt", "/elsewhere/A.rvt"}) {
            ModelFileSystem m(kind);
            m.MakeFolder("/elsewhere");
            m.MakeFile("/elsewhere/A.rvt", "old A", 0600);
            m.MakeFolder("/out");
            m.MakeLink("/out/A", text);
            m.MakeFile("/out/R", "old R");
            const FileMap before{{"A", "-> " + text}, {"R", "old R"}};
            EXPECT_EQ(KillAnywhere(m, before, kNew, CommitTheNewFiles), "") << kind.name << ", " << text;
            EXPECT_EQ(m.Files("/elsewhere"), (FileMap{{"A.rvt", "old A"}})) << kind.name << ", " << text;
        }
    }
}

// A killed complete export that took the pause file away, whose next run finds that file's backup
// unreadable (EIO): it undoes nothing, not even the project whose backup it can read, so that the
// new files stay whole, and keeps every earlier file for the user, saying why on the standard
// error.
TEST(OutputFolderRecovery, ABackupThatTheDiskCannotReadStopsTheUndoBeforeItChangesAnything) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        Image killed = KilledAfterTheRenames(kind);
        ASSERT_TRUE(killed) << kind.name;
        auto k = ModelFileSystem::AfterKill(*killed);
        const std::string backupOfR = StagedWith(*k, "/out/.pivralink-pending", "old R");
        ASSERT_FALSE(backupOfR.empty()) << kind.name;
        k->FailReads(backupOfR, EIO);
        NextRun r;
        {
            UsingFileSystem use(*k);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Contents(*k, "/out"), kNew) << kind.name;
        const std::string kept = KeptFolder(*k);
        ASSERT_FALSE(kept.empty()) << kind.name;
        EXPECT_EQ(
            r.error,
            "cannot undo the commit left unfinished in \"/out\": the earlier files it could not put back are kept in " +
                Quoted(kept))
            << kind.name;
        EXPECT_TRUE(k->Files(kept).count("journal")) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old A").empty()) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old R").empty()) << kind.name;
        ASSERT_FALSE(r.alerts.empty()) << kind.name;
        EXPECT_EQ(r.alerts[0], "cannot put back \"/out/R\": its backup cannot be read: Input/output error")
            << kind.name;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "undid nothing of the unfinished commit in \"/out\": a backup it needs cannot be read"),
                  r.log.end())
            << kind.name << ": " << testing::PrintToString(r.log);
    }
}

// Calls `during` once, at the `n`-th opening of the file `name` for reading, before the open or
// right after it: as a user who saves while the layer reads another file, or the very file that it
// has just opened.
class OnOpening final : public ForwardingFileSystem {
public:
    enum When { kBefore, kAfter };
    OnOpening(FileSystem& next, std::string name, int n, When when, std::function<void()> during)
        : ForwardingFileSystem(next), name_(std::move(name)), n_(n), when_(when), during_(std::move(during)) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const bool now = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY) &&
                         fs::path(name).filename() == name_ && ++seen_ == n_;
        if (now && when_ == kBefore) std::exchange(during_, nullptr)();
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (now && when_ == kAfter) std::exchange(during_, nullptr)();
        return fd;
    }

private:
    std::string name_;
    int n_, seen_ = 0;
    When when_;
    std::function<void()> during_;
};

// The user saves the project in place (its size and time as they were) while recovery reads the
// commit's other output to tell it: the project is looked at again right before it would be
// replaced, and left alone, which is said; its earlier file is kept for the user.
TEST(OutputFolderRecovery, ATargetThatTheUserSavesIntoWhileTheUndoRunsIsLeftAlone) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        Image killed = KilledAfterTheRenames(kind);
        ASSERT_TRUE(killed) << kind.name;
        auto k = ModelFileSystem::AfterKill(*killed);
        OnOpening saving(*k, "B", 1, OnOpening::kBefore, [&] { k->Rewrite("/out/A", "USERA", true); });
        NextRun r;
        {
            UsingFileSystem use(saving);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Contents(*k, "/out"), (FileMap{{"A", "USERA"}, {"R", "old R"}})) << kind.name;
        EXPECT_NE(
            std::find(r.log.begin(), r.log.end(),
                      "left \"/out/A\" alone: it is not the file that the unfinished commit put there (it changed "
                      "while the undo ran)"),
            r.log.end())
            << kind.name << ": " << testing::PrintToString(r.log);
        const std::string kept = KeptFolder(*k);
        ASSERT_FALSE(kept.empty()) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old A").empty()) << kind.name;
    }
}

// ---------------------------------------------------------------- what others do while the undo acts

// A user saves the project while the undo acts on it: by renaming a new file over it while the
// undo reads the file it opened (for its digest, right before it would put the backup in its
// place), or under its name, free when the undo looked, right before the backup would take it.
// The undo acts only on the file that it read and never puts a backup over another: the user's
// save stays under the project's name, which is said, and the earlier file is kept. On every kind,
// those whose file systems swap no names and refuse RENAME_NOREPLACE among them.
TEST(OutputFolderRecovery, AFileSavedWhileTheUndoActsIsNeverReplaced) {
    for (const auto& kind : FileSystemKinds()) {
        for (bool free : {false, true}) {
            const std::string which = kind.name + (free ? ", under a free name" : ", over the file read");
            Image killed = KilledAfterTheRenames(kind);
            ASSERT_TRUE(killed) << which;
            auto k = ModelFileSystem::AfterKill(*killed);
            if (free) k->UnlinkAt(AT_FDCWD, "/out/A", 0);
            std::function<void()> save = [&] {
                k->MakeFile("/out/saved", "saved by the user");
                k->RenameAt(AT_FDCWD, "/out/saved", AT_FDCWD, "/out/A");
            };
            // The first look opens A; the undo of its entry, after those of R and B, opens it again.
            OnOpening overTheRead(*k, "A", 2, OnOpening::kAfter, save);
            Meddler underTheName(*k);
            underTheName.beforeRename = [&](const std::string& to) {
                if (to == "A" && save) std::exchange(save, nullptr)();
                return false;
            };
            NextRun r;
            {
                UsingFileSystem use(free ? static_cast<kelvane::files::FileSystem&>(underTheName) : overTheRead);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(Shown(*k), (FileMap{{"A", "saved by the user"}, {"R", "old R"}})) << which;
            EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                                "left \"/out/A\" alone: it is not the file that the unfinished commit put there (it "
                                "changed while the undo ran)"),
                      r.log.end())
                << which << ": " << testing::PrintToString(r.log);
            const std::string kept = KeptFolder(*k);
            ASSERT_FALSE(kept.empty()) << which;
            EXPECT_FALSE(StagedWith(*k, kept, "old A").empty()) << which;
            EXPECT_EQ(r.alerts.size(), 1u) << which << ": " << testing::PrintToString(r.alerts);
        }
    }
}

// A user saves under a target while the undo acts on it, right after the undo's second look opened
// the file there (by renaming a new file over it, as editors save), and the run that undoes is
// killed after any of its changes: then the next run, its own moves found under names that the
// journal holds, puts the save back under its name or keeps it and says it is the save, never
// removes it with the staging folder and never calls it the earlier file; the earlier file is under
// its name or kept as such. A target replaced (A) and one made new (B), on every kind: those that
// swap no names move the file aside and back. And where the names swap, a swap back that fails
// (EIO) leaves the save kept and said as what it is.
TEST(OutputFolderRecovery, AFileSavedWhileAnUndoRunsIsKeptWhereverTheUndoEnds) {
    const std::string saved = "saved by the user";
    for (const auto& kind : FileSystemKinds()) {
        for (const std::string name : {"A", "B"}) {
            const std::string which = kind.name + ", " + name, target = "/out/" + name;
            const std::string earlier = name == "A" ? "old A" : "";
            Image killed = KilledAfterTheRenames(kind);
            ASSERT_TRUE(killed) << which;
            auto k = ModelFileSystem::AfterKill(*killed);
            // The first look opens each target; the undo, newest entry first (R, B, A), again.
            std::function<void()> save = [&] {
                k->MakeFile("/out/saving", saved);
                k->RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, target.c_str());
            };
            OnOpening saving(*k, name, 2, OnOpening::kAfter, save);
            std::vector<Image> during;
            std::vector<std::pair<size_t, std::string>> alerted;  // after how many changes
            k->afterChange = [&] { during.push_back(k->Capture()); };
            std::vector<std::string> alerts;
            {
                UsingFileSystem use(saving);
                OutputFolder out;
                out.Acquire("/out", {}, {},
                            [&](const std::string& l) {
                                alerts.push_back(l);
                                alerted.emplace_back(during.size(), l);
                            })
                    .Drop();  // what it keeps is said in the alerts
            }
            k->afterChange = nullptr;
            EXPECT_EQ(SaveAndEarlierKept(*k, alerts, target, saved, earlier), "") << which << ", whole";
            for (size_t i = 0; i < during.size(); ++i) {
                auto next = ModelFileSystem::AfterKill(*during[i]);
                // Killed before the user saved, or in the midst of the user's own save.
                if (PathsHolding(*next, "/out", saved).empty() || next->Files("/out").count("saving")) continue;
                NextRun r;
                {
                    UsingFileSystem use(*next);
                    r = HoldAndLetGo();
                }
                for (const auto& [after, line] : alerted)
                    if (after <= i + 1) r.alerts.push_back(line);
                const bool bothSaved = PathsHolding(*next, "/out", saved).size() == 1;
                EXPECT_TRUE(bothSaved) << which << ", killed after change " << i + 1 << " of " << during.size() << ": "
                                       << testing::PrintToString(next->Names("/out"));
                if (!bothSaved) break;
                const std::string wrong = SaveAndEarlierKept(*next, r.alerts, target, saved, earlier);
                EXPECT_EQ(wrong, "") << which << ", killed after change " << i + 1 << " of " << during.size() << ": "
                                     << testing::PrintToString(r.log);
                if (!wrong.empty()) break;
            }
        }
    }
    // The swap back fails.
    Image killed = KilledAfterTheRenames();
    auto k = ModelFileSystem::AfterKill(*killed);
    OnOpening saving(*k, "A", 2, OnOpening::kAfter, [&] {
        k->MakeFile("/out/saving", saved);
        k->RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
    });
    int exchanges = 0;
    Meddler failing(saving);
    failing.beforeRename = [&](const std::string& to) { return to == "A" && ++exchanges == 2; };
    NextRun r;
    {
        UsingFileSystem use(failing);
        r = HoldAndLetGo();
    }
    EXPECT_EQ(SaveAndEarlierKept(*k, r.alerts, "/out/A", saved, ""), "") << testing::PrintToString(r.log);
    EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                        "cannot put back \"/out/A\": a file saved under its name while the undo ran: Input/output "
                        "error"),
              r.log.end())
        << testing::PrintToString(r.log);
}

// A backup swapped for another file between the undo's first look, which read it, and the moment
// it would go back: the undo compares it with what it read, reads it again, and puts it back as it
// is, so that the earlier files still go back whole; the commit's file is kept for the user. One
// that cannot be read then (EIO) does not go back: the commit's file stays, and it is kept.
TEST(OutputFolderRecovery, ABackupSwappedAfterTheFirstLookGoesBackAsItIs) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers())
        for (bool unreadable : {false, true}) {
            const std::string which = kind.name + (unreadable ? ", unreadable" : "");
            Image killed = KilledAfterTheRenames(kind);
            ASSERT_TRUE(killed) << which;
            auto k = ModelFileSystem::AfterKill(*killed);
            const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
            ASSERT_FALSE(backup.empty()) << which;
            OnOpening swapping(*k, "A", 2, OnOpening::kBefore, [&] {
                k->UnlinkAt(AT_FDCWD, backup.c_str(), 0);
                k->MakeFile(backup, "another file");
                if (unreadable) k->FailReads(backup, EIO);
            });
            NextRun r;
            {
                UsingFileSystem use(swapping);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(Shown(*k), (FileMap{{"A", unreadable ? "new A" : "another file"}, {"R", "old R"}})) << which;
            const std::string line =
                unreadable ? "cannot put back \"/out/A\": its backup cannot be read: Input/output error; the file of "
                             "the unfinished commit stays"
                           : "put back \"/out/A\" as its backup holds it, which is not the file that was backed up";
            EXPECT_NE(std::find(r.log.begin(), r.log.end(), line), r.log.end())
                << which << ": " << testing::PrintToString(r.log);
            EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), unreadable ? "another file" : "new A").empty()) << which;
        }
}

// renameat2 answered otherwise than with EINVAL where its flags are not taken: with a FUSE
// daemon's own EOPNOTSUPP (after the kernel's EEXIST), with a system-call filter's EPERM before
// the kernel looks at anything, or as a call that is not there (ENOSYS). Each answer takes the
// plain rename that stands in for the flags, so that a commit killed anywhere is undone whole,
// as where the file system answers EINVAL.
TEST(OutputFolderRecovery, EveryAnswerThatTheRenameFlagsAreNotTakenTakesThePlainRename) {
    struct Case {
        const char* kind;
        int error;
        bool filtered;
    };
    for (const Case& c :
         {Case{"exfat_fuse", EOPNOTSUPP, false}, Case{"ext4", EPERM, true}, Case{"nfs", ENOSYS, true}}) {
        FileSystemKind kind = KindNamed(c.kind);
        kind.renameFlagsError = c.error;
        kind.renameFlagsFiltered = c.filtered;
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        EXPECT_EQ(KillAnywhere(m, kOld, kNew, CommitTheNewFiles), "") << c.kind << ", " << std::strerror(c.error);
    }
}

// A commit over a FIFO, a device or a socket, killed anywhere: the special file's backup (a hard
// link, or the file itself renamed) is known by what it is, never opened, and goes back as any
// backup does; where inode numbers last and where they do not. Killed with its journal last, the
// next run puts the very file back, and no run opens it.
TEST(OutputFolderRecovery, ACommitOverASpecialFileIsUndoneWithTheSpecialFileBack) {
    for (mode_t type : {S_IFIFO, S_IFCHR, S_IFSOCK}) {
        for (const char* name : {"ext4", "ext4 without hard links", "nfs"}) {
            const std::string which = std::string(name) + ", " + std::to_string(type);
            FileSystemKind kind = KindNamed(std::string(name) == "nfs" ? "nfs" : "ext4");
            if (std::string(name) == "ext4 without hard links") kind.linkError = EPERM;
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            m.UnlinkAt(AT_FDCWD, "/out/A", 0);
            m.MakeSpecial("/out/A", type, 0600);
            const FileMap before{{"R", "old R"}};
            EXPECT_EQ(KillAnywhere(m, before, kNew, CommitTheNewFiles), "") << which;
            EXPECT_EQ(m.specialOpens, 0) << which;
            ModelFileSystem again(kind);
            MakeOldFiles(again);
            again.UnlinkAt(AT_FDCWD, "/out/A", 0);
            again.MakeSpecial("/out/A", type, 0600);
            const struct stat special = again.StatOf("/out/A");
            Image killed = WithTheJournalLast(CommitPoints(again, CommitTheNewFiles));
            ASSERT_TRUE(killed) << which;
            auto k = ModelFileSystem::AfterKill(*killed);
            NextRun r;
            {
                UsingFileSystem use(*k);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(r.error, "") << which;
            EXPECT_EQ(k->StatOf("/out/A").st_mode, special.st_mode) << which;
            EXPECT_EQ(k->specialOpens, 0) << which;
        }
    }
}

// A FIFO or a device put under a target's name after the kill is a user's, and is never opened:
// the undo leaves it alone, says so, and keeps the earlier file.
TEST(OutputFolderRecovery, ASpecialFileUnderATargetsNameAfterTheKillIsNeverOpened) {
    for (mode_t type : {S_IFIFO, S_IFCHR, S_IFBLK}) {
        Image killed = KilledAfterTheRenames();
        ASSERT_TRUE(killed);
        auto k = ModelFileSystem::AfterKill(*killed);
        k->UnlinkAt(AT_FDCWD, "/out/A", 0);
        k->MakeSpecial("/out/A", type, 0600);
        NextRun r;
        {
            UsingFileSystem use(*k);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(k->specialOpens, 0) << type;
        EXPECT_EQ(k->StatOf("/out/A").st_mode & S_IFMT, type) << type;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "left \"/out/A\" alone: it is not the file that the unfinished commit put there"),
                  r.log.end())
            << testing::PrintToString(r.log);
        EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "old A").empty()) << type;
    }
}

// Calls `after` right after renameat2 answers EINVAL (the flags not taken) for a rename to the
// name `to` unless it is taken, once.
class AfterTheRefusal final : public ForwardingFileSystem {
public:
    AfterTheRefusal(FileSystem& next, std::string to, std::function<void()> after)
        : ForwardingFileSystem(next), to_(std::move(to)), after_(std::move(after)) {}
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        int r = ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
        if (r != 0 && errno == EINVAL && (flags & RENAME_NOREPLACE) && after_ && fs::path(to).filename() == to_) {
            std::exchange(after_, nullptr)();
            errno = EINVAL;
        }
        return r;
    }

private:
    std::string to_;
    std::function<void()> after_;
};

// What others do between the undo's calls, each at the moment where only one check keeps a file:
// - the target removed right after the first look opened it: that look reads the file it opened,
//   and the undo puts the backup back under the name, now free;
// - the target removed between the second look's status and its open: it is not there, and the
//   backup goes back;
// - where no flags are taken, a file saved under a free name right after renameat2's refusal and
//   before the plain rename: the look at the name keeps it, and the backup is kept;
// - where no flags are taken, a file saved over the target right after the second look opened it,
//   and a second one saved under the name while the first was moved aside: the first is kept for
//   the user and said as a save, the second stays under the name.
TEST(OutputFolderRecovery, WhatOthersDoBetweenTheUndosCallsLosesNoFile) {
    const std::string saved = "saved by the user", again = "saved again";
    auto saveAs = [](ModelFileSystem& k, const std::string& bytes) {
        return [&k, bytes] {
            k.MakeFile("/out/saving", bytes);
            k.RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
        };
    };
    struct Removal {
        const char* name;
        int opening;
        OnOpening::When when;
    };
    for (const Removal& c : {Removal{"removed after the first look opened it", 1, OnOpening::kAfter},
                             Removal{"removed between the second look and its open", 2, OnOpening::kBefore}}) {
        SCOPED_TRACE(c.name);
        auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames());
        OnOpening removing(*k, "A", c.opening, c.when, [&] { k->UnlinkAt(AT_FDCWD, "/out/A", 0); });
        NextRun r;
        {
            UsingFileSystem use(removing);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(Contents(*k, "/out"), kOld);
    }
    for (const char* kind : {"exfat_fuse", "nfs"}) {
        SCOPED_TRACE(std::string(kind) + ": saved under a free name right after the refusal");
        auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(KindNamed(kind)));
        k->UnlinkAt(AT_FDCWD, "/out/A", 0);
        AfterTheRefusal saving(*k, "A", saveAs(*k, saved));
        NextRun r;
        {
            UsingFileSystem use(saving);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k), (FileMap{{"A", saved}, {"R", "old R"}}));
        EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "old A").empty());
    }
    for (const char* kind : {"exfat_fuse", "nfs"}) {
        SCOPED_TRACE(std::string(kind) + ": saved twice while the undo moved the target aside");
        auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(KindNamed(kind)));
        OnOpening first(*k, "A", 2, OnOpening::kAfter, saveAs(*k, saved));
        AfterTheRefusal second(first, "A", saveAs(*k, again));
        NextRun r;
        {
            UsingFileSystem use(second);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k), (FileMap{{"A", again}, {"R", "old R"}}));
        EXPECT_EQ(SaveAndEarlierKept(*k, r.alerts, "/out/A", saved, "old A"), "") << testing::PrintToString(r.log);
    }
}

// ---------------------------------------------------------------- what an undo cut short left under the journal's names

// The journal's entry of a target, as a killed commit left it in the staging folder.
JournalEntry EntryOf(const ModelFileSystem& k, const std::string& target) {
    const std::string journal = "/out/.pivralink-pending/journal";
    auto entries = DecodeJournal(k.Files("/out/.pivralink-pending").at("journal"), journal);
    EXPECT_TRUE(entries.HasValue());
    if (!entries.HasValue()) return {};
    for (const JournalEntry& e : entries.Value())
        if (e.target == target) return e;
    ADD_FAILURE() << "no entry of " << target;
    return {};
}

// Acts, or fails a call with EIO, at the calls of the undo: a rename to a name (its flags given, 0
// for a plain one) before it goes and once it has answered, and a look at a name.
class AtTheCalls final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<bool(const std::string& to, unsigned flags)> beforeRename;
    std::function<void(const std::string& to, unsigned flags, int result)> afterRename;
    std::function<bool(const std::string& name)> failLook;

    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return Renamed(to, 0, [&] { return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to); });
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return Renamed(to, flags, [&] { return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags); });
    }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        if (failLook && failLook(fs::path(name).filename().string())) return errno = EIO, -1;
        return ForwardingFileSystem::StatAt(dir, name, st, flags);
    }

private:
    int Renamed(const char* to, unsigned flags, const std::function<int()>& rename) {
        const std::string name = fs::path(to).filename().string();
        if (beforeRename && beforeRename(name, flags)) return errno = EIO, -1;
        const int r = rename();
        const int err = errno;
        if (afterRename) afterRename(name, flags, r);
        errno = err;
        return r;
    }
};

// How often the alerts name the file kept at `path`.
size_t TimesSaid(const std::vector<std::string>& alerts, const std::string& path) {
    return std::count_if(alerts.begin(), alerts.end(),
                         [&](const std::string& a) { return a.ends_with(" is kept as " + Quoted(path)); });
}

// A commit killed after each of its changes, nothing changed by anyone after: the next run finds
// its own files under the journal's names (a temporary that still names the file put in place, or
// the earlier file, when the kill fell between step 6's swap and the removal of what came out) and
// takes them for its own, saying nothing of a user's save, keeping nothing and alerting nobody.
TEST(OutputFolderRecovery, TheCommitsOwnFilesUnderTheJournalsNamesAreNeverTakenForSaves) {
    for (const auto& kind : FileSystemKinds()) {
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        const auto points = CommitPoints(m, CommitTheNewFiles);
        ASSERT_FALSE(points.empty()) << kind.name;
        for (size_t i = 0; i < points.size(); ++i) {
            auto k = ModelFileSystem::AfterKill(*points[i].first);
            NextRun r;
            {
                UsingFileSystem use(*k);
                r = HoldAndLetGo();
            }
            const std::string which = kind.name + ", killed after change " + std::to_string(i + 1);
            EXPECT_EQ(r.error, "") << which;
            EXPECT_TRUE(r.alerts.empty()) << which << ": " << testing::PrintToString(r.alerts);
            for (const auto& line : r.log)
                EXPECT_TRUE(line.find("saved") == std::string::npos && line.find("alone") == std::string::npos)
                    << which << ": " << line;
        }
    }
}

// Where the commit's file has two names, its target's and its temporary's (a rename cut short on a
// file system that makes one in two steps), the temporary's goes before the undo moves the target
// aside under that name: the commit is undone whole, for a target replaced and one made new, where
// names swap and where they do not.
TEST(OutputFolderRecovery, TheCommitsFileUnderItsTemporarysNameToo) {
    for (const char* kind : {"ext4", "nfs"})
        for (const std::string target : {"A", "B"}) {
            const std::string which = std::string(kind) + ", " + target;
            auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(KindNamed(kind)));
            const JournalEntry e = EntryOf(*k, target);
            ASSERT_EQ(k->LinkAt(AT_FDCWD, ("/out/" + target).c_str(), AT_FDCWD,
                                ("/out/.pivralink-pending/" + e.temp).c_str()),
                      0)
                << which;
            NextRun r;
            {
                UsingFileSystem use(*k);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(r.error, "") << which;
            EXPECT_EQ(Shown(*k), kOld) << which;
            EXPECT_EQ(KeptFolder(*k), "") << which;
        }
}

// A look under a temporary's name that fails otherwise than by finding nothing (EIO) cannot tell a
// user's save left there from nothing: the undo stops before anything changes, the journal kept.
TEST(OutputFolderRecovery, ALookUnderATemporarysNameThatFailsStopsTheUndo) {
    auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames());
    k->failingCalls["fstatat " + EntryOf(*k, "A").temp] = EIO;
    NextRun r;
    {
        UsingFileSystem use(*k);
        r = HoldAndLetGo();
    }
    EXPECT_EQ(r.error,
              "cannot put back \"/out/A\": a file moved aside from it cannot be read to tell it from a user's file: "
              "Input/output error");
    EXPECT_EQ(Shown(*k), kNew);
    EXPECT_TRUE(k->Files("/out/.pivralink-pending").count("journal"));
}

// A file that a user saved under a target, which an undo cut short left under the entry's
// temporary's name, goes back under its name, or is kept and said as a save, and whatever the user
// saves meanwhile stays: under a free target only while it is free (a second save made there right
// before the rename stays); not over another file (it is kept); in place of the file put in place
// by swapping the names, what came out checked (a second save made right before the swap comes
// back, and the first is kept); in place of the earlier file, which is kept. Where names swap and
// where they do not.
TEST(OutputFolderRecovery, ASaveThatAnUndoLeftAsideGoesBackOrIsKept) {
    const std::string saved = "saved by the user", again = "saved again";
    struct Case {
        const char* name;
        const char* target;
        std::function<void(ModelFileSystem&)> before;  // the target as the next run finds it
        bool saveAgain;                                // right before the rename to the target
        std::string at;                                // what the target ends with
        std::string earlier;                           // the earlier file, to be under its name or kept
        std::string atWithoutSwaps = at;               // where no names swap
    };
    const std::vector<Case> cases{
        {"a free target", "B", [](ModelFileSystem& k) { k.UnlinkAt(AT_FDCWD, "/out/B", 0); }, false, saved, ""},
        {"a free target saved into again", "B", [](ModelFileSystem& k) { k.UnlinkAt(AT_FDCWD, "/out/B", 0); }, true,
         again, ""},
        {"another file under the target", "B",
         [&](ModelFileSystem& k) {
             k.UnlinkAt(AT_FDCWD, "/out/B", 0);
             k.MakeFile("/out/B", again);
         },
         false, again, ""},
        {"the file put in place", "A", [](ModelFileSystem&) {}, false, saved, "old A"},
        {"the file put in place, saved into again", "A", [](ModelFileSystem&) {}, true, again, "old A"},
        {"the earlier file", "A",
         [](ModelFileSystem& k) {
             const std::string backup = StagedWith(k, "/out/.pivralink-pending", "old A");
             k.RenameAt(AT_FDCWD, backup.c_str(), AT_FDCWD, "/out/A");
         },
         false, saved, "old A", "old A"},
    };
    for (const char* kindName : {"ext4", "exfat_fuse"})
        for (const Case& c : cases) {
            const std::string which = std::string(kindName) + ", " + c.name;
            FileSystemKind kind = KindNamed(kindName);
            kind.linkError = EPERM;  // the backups renamed, so that the earlier file has one name
            auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(kind));
            const std::string target = std::string("/out/") + c.target;
            k->MakeFile("/out/.pivralink-pending/" + EntryOf(*k, c.target).temp, saved);
            c.before(*k);
            AtTheCalls calls(*k);
            bool saving = c.saveAgain;
            calls.beforeRename = [&](const std::string& to, unsigned) {
                if (to == c.target && std::exchange(saving, false)) {
                    k->MakeFile("/out/saving", again);
                    k->RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, target.c_str());
                }
                return false;
            };
            NextRun r;
            {
                UsingFileSystem use(calls);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(Shown(*k)[c.target], kind.renameFlags ? c.at : c.atWithoutSwaps)
                << which << ": " << testing::PrintToString(r.log);
            EXPECT_EQ(SaveAndEarlierKept(*k, r.alerts, target, saved, c.earlier), "")
                << which << ": " << testing::PrintToString(r.log);
            if (const std::string kept = KeptFolder(*k); !kept.empty()) {
                for (const auto& path : PathsHolding(*k, kept, saved))
                    EXPECT_EQ(TimesSaid(r.alerts, path), 1u) << which << ": " << testing::PrintToString(r.alerts);
                // The run's error does not call the user's save an earlier file.
                if (!PathsHolding(*k, kept, saved).empty()) {
                    EXPECT_EQ(r.error.find("the earlier files it could not put back"), std::string::npos)
                        << which << ": " << r.error;
                }
            }
        }
}

// Where an undo cut short had swapped a file saved under the target into the backup's name (the
// earlier file under the target's), the next run swaps the two again, what came out checked (a
// second save made right before the swap stays under the name, and the first is kept); where no
// names swap, the save is kept and said as a save, not as the earlier file. Each kept file is said
// once.
TEST(OutputFolderRecovery, ASaveThatAnUndoSwappedIntoTheBackupsNameGoesBackOrIsKept) {
    const std::string saved = "saved by the user", again = "saved again";
    struct Case {
        const char* kind;
        bool saveAgain;
        std::string at, earlier;
    };
    for (const Case& c : {Case{"ext4", false, saved, "old A"}, Case{"ext4", true, again, ""},
                          Case{"nfs", false, "old A", "old A"}}) {
        const std::string which = std::string(c.kind) + (c.saveAgain ? ", saved again" : "");
        auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(KindNamed(c.kind)));
        const std::string backup = "/out/.pivralink-pending/" + EntryOf(*k, "A").backup;
        ASSERT_EQ(k->RenameAt(AT_FDCWD, backup.c_str(), AT_FDCWD, "/out/A"), 0) << which;
        k->MakeFile(backup, saved);
        AtTheCalls calls(*k);
        bool saving = c.saveAgain;
        calls.beforeRename = [&](const std::string& to, unsigned) {
            if (to == "A" && std::exchange(saving, false)) {
                k->MakeFile("/out/saving", again);
                k->RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
            }
            return false;
        };
        NextRun r;
        {
            UsingFileSystem use(calls);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k)["A"], c.at) << which << ": " << testing::PrintToString(r.log);
        EXPECT_EQ(SaveAndEarlierKept(*k, r.alerts, "/out/A", saved, c.earlier), "")
            << which << ": " << testing::PrintToString(r.log);
        const std::string kept = KeptFolder(*k);
        ASSERT_FALSE(kept.empty()) << which;
        for (const auto& [name, bytes] : k->Files(kept))
            if (name != "journal") {
                EXPECT_EQ(TimesSaid(r.alerts, kept + "/" + name), 1u) << which << ": " << bytes;
            }
    }
}

// A look that fails once (EIO) right after a swap of names, or right after the swap was refused:
// what came out, or what is under the name, is not known to be the file read, so nothing is
// removed or renamed over on its account. The look after the undo's swap back of a backup (a save
// made right before the swap: the names swap back, and the undo stops, saying why; where the swap
// back fails too, the save is kept and said as such), the look before a save left aside goes back
// where no names swap, and the look after the swap that puts such a save back.
TEST(OutputFolderRecovery, ALookThatFailsAfterASwapLosesNoFile) {
    const std::string saved = "saved by the user", again = "saved again";
    struct Case {
        const char* name;
        const char* kind;
        bool aside;          // a save that an undo cut short left under A's temporary's name
        bool saveAgain;      // a save of A right before the swap
        bool swapBackFails;  // the second swap of A's names fails
        std::string looked;  // the name whose look fails: "backup", "temp" or "A"
        int passing;         // the looks at it that go first
        std::string at, error, save, earlier;
    };
    const std::string cannotLook = "cannot put back \"/out/A\": it cannot be looked at: Input/output error";
    for (const Case& c : {
             Case{"the backup's swap", "ext4", false, true, false, "backup", 0, again, cannotLook, "", ""},
             Case{"the backup's swap, not swapped back", "ext4", false, true, true, "backup", 0, "old A", "", again,
                  "old A"},
             Case{"a save put back without the flags", "exfat_fuse", true, false, false, "A", 0, "new A", "", saved,
                  "old A"},
             Case{"a save swapped back", "ext4", true, true, false, "temp", 1, again, "", saved, "old A"},
         }) {
        SCOPED_TRACE(c.name);
        auto k = ModelFileSystem::AfterKill(*KilledAfterTheRenames(KindNamed(c.kind)));
        const JournalEntry e = EntryOf(*k, "A");
        if (c.aside) k->MakeFile("/out/.pivralink-pending/" + e.temp, saved);
        const std::string looked = c.looked == "backup" ? e.backup : c.looked == "temp" ? e.temp : c.looked;
        AtTheCalls calls(*k);
        bool saving = c.saveAgain, armed = false;
        int exchanges = 0, passing = c.passing;
        calls.beforeRename = [&](const std::string& to, unsigned flags) {
            if (to != "A" || !(flags & RENAME_EXCHANGE)) return false;
            if (std::exchange(saving, false)) {
                k->MakeFile("/out/saving", again);
                k->RenameAt(AT_FDCWD, "/out/saving", AT_FDCWD, "/out/A");
            }
            return ++exchanges == 2 && c.swapBackFails;
        };
        calls.afterRename = [&](const std::string& to, unsigned flags, int) {
            if (to == "A" && (flags & RENAME_EXCHANGE) && exchanges == 1) armed = true;
        };
        calls.failLook = [&](const std::string& name) {
            if (!armed || name != looked || passing-- > 0) return false;
            armed = false;
            return true;
        };
        NextRun r;
        {
            UsingFileSystem use(calls);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k)["A"], c.at) << testing::PrintToString(r.log);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error, c.error);
        }
        if (!c.save.empty()) {
            EXPECT_EQ(SaveAndEarlierKept(*k, r.alerts, "/out/A", c.save, c.earlier), "")
                << testing::PrintToString(r.log);
        }
    }
}

// ---------------------------------------------------------------- a folder carried or touched after a kill

// A commit killed after any of its changes, then its folder copied to another disk (cp -a, or a
// move to another file system: every file under a new inode number, its time kept), or its
// outputs touched (a new time, the bytes as they were: now, 2100, 1970), as backup and sync tools
// do: the next run knows the commit's files and the backups by what they hold, and brings the
// folder to all old or all new, as it does in place.
TEST(OutputFolderRecovery, AFolderCopiedOrTouchedAfterAKillIsRecoveredWhole) {
    constexpr int64_t kSecond = 1000000000;
    auto touched = [](int64_t time) {
        return [time](ModelFileSystem& k) {
            for (const char* output : {"/out/A", "/out/B"}) k.Touch(output, time);
        };
    };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
    };
    const std::vector<Case> cases{{"copied to another disk", [](ModelFileSystem& k) { k.CopiedToAnotherDisk(); }},
                                  {"touched now", touched(int64_t(std::time(nullptr)) * kSecond)},
                                  {"touched to 2100", touched(4102444800 * kSecond)},
                                  {"touched to 1970", touched(0)}};
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers())
        for (const auto& c : cases) {
            ModelFileSystem m(kind);
            MakeOldFiles(m);
            EXPECT_EQ(KillAnywhere(m, kOld, kNew, CommitTheNewFiles, {}, c.meanwhile), "")
                << kind.name << ", " << c.name;
        }
}

// Where inode numbers do not last, the kind of a file is part of what tells it: a symbolic link
// whose text is a file's bytes is not that file. One put in place of the killed commit's file, of
// the bytes that the commit wrote, is a user's and left alone; one put in place of a backup, of
// its bytes, is not the backup: it goes back as it is, and the commit's file is kept.
TEST(OutputFolderRecovery, ALinkWhoseTextIsAFilesBytesIsNotThatFile) {
    for (bool backup : {false, true}) {
        Image killed = KilledAfterTheRenames(KindNamed("nfs"));
        ASSERT_TRUE(killed);
        auto k = ModelFileSystem::AfterKill(*killed);
        if (!backup) {
            k->UnlinkAt(AT_FDCWD, "/out/B", 0);
            k->MakeLink("/out/B", "new B");
        } else {
            const std::string oldA = StagedWith(*k, "/out/.pivralink-pending", "old A");
            ASSERT_FALSE(oldA.empty());
            k->UnlinkAt(AT_FDCWD, oldA.c_str(), 0);
            k->MakeLink(oldA, "old A");
        }
        NextRun r;
        {
            UsingFileSystem use(*k);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k), backup ? (FileMap{{"A", "-> old A"}, {"R", "old R"}})
                                    : (FileMap{{"A", "old A"}, {"B", "-> new B"}, {"R", "old R"}}));
        if (backup) {
            EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "new A").empty());
        }
        const std::string line =
            backup ? "put back \"/out/A\" as its backup holds it, which is not the file that was backed up"
                   : "left \"/out/B\" alone: it is not the file that the unfinished commit put there";
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), line), r.log.end())
            << line << " in " << testing::PrintToString(r.log);
    }
}

// A backup that is not the file backed up (edited, cut short or emptied after the kill), in place of
// a file that the commit put there: it goes back as it is, so that the folder ends with the
// earlier files whole rather than as the kill left it (the new project beside the old pause file),
// and the commit's file that it replaces is kept for the user and named, never removed; the run
// says that the commit was undone, and where that file is. Killed at each of the commit's changes
// while its journal stands, where inode numbers last and where not.
TEST(OutputFolderRecovery, AGroupGoesBackWholeWhateverItsBackupHolds) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        const auto points = CommitPoints(m, CommitTheNewFiles);
        ASSERT_FALSE(points.empty()) << kind.name;
        for (size_t i = 0; i < points.size(); ++i)
            for (const std::string changed : {"old A, edited", "old", ""}) {
                const std::string which = kind.name + ", killed after change " + std::to_string(i + 1) + ", \"" +
                                          changed + "\"";
                auto k = ModelFileSystem::AfterKill(*points[i].first);
                const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
                if (!k->Files("/out/.pivralink-pending").count("journal") || backup.empty()) continue;
                const bool placed = Contents(*k, "/out")["A"] == "new A";
                k->Rewrite(backup, changed, false);
                NextRun r;
                {
                    UsingFileSystem use(*k);
                    r = HoldAndLetGo();
                }
                EXPECT_EQ(Shown(*k), (FileMap{{"A", changed}, {"R", "old R"}})) << which;
                if (!placed) continue;
                const std::string kept = KeptFolder(*k);
                ASSERT_FALSE(kept.empty()) << which;
                const std::string at = StagedWith(*k, kept, "new A");
                ASSERT_FALSE(at.empty()) << which;
                EXPECT_NE(std::find(r.alerts.begin(), r.alerts.end(),
                                    "the file that an unfinished commit put in place of \"/out/A\", taken away so "
                                    "that the earlier files go back whole, is kept as " +
                                        Quoted(at)),
                          r.alerts.end())
                    << which << ": " << testing::PrintToString(r.alerts);
                EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                                    "put back \"/out/A\" as its backup holds it, which is not the file that was "
                                    "backed up"),
                          r.log.end())
                    << which << ": " << testing::PrintToString(r.log);
                // Undone whole: the error says so and where the commit's files are, and the run
                // goes no further, as after any undo that keeps files.
                EXPECT_EQ(r.error, "undid the commit left unfinished in \"/out\": the earlier files are back, as "
                                   "their backups held them, and the files that it had put in their place are kept "
                                   "in " +
                                       Quoted(kept) + "; the run goes no further")
                    << which;
            }
    }
}

// Where files are numbered anew, a commit that wrote one target twice with the same bytes, killed
// after both renames, whose backup a user changed before the next run: the later entry takes its
// file away, and the earlier one, looking again, finds the name free and puts the backup back,
// whatever it holds.
TEST(OutputFolderRecovery, ATargetWrittenTwiceWithTheSameBytesEndsAsItWas) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        ModelFileSystem m(kind);
        MakeOldFiles(m);
        Image killed = WithTheJournalLast(CommitPoints(m, [](bool& committed) {
            OutputFolder out;
            ASSERT_FALSE(out.Acquire("/out", {}));
            kelvane::files::PendingFile first, again;
            ASSERT_FALSE(WriteOutput(first, "A", "new A", &out));
            ASSERT_FALSE(WriteOutput(again, "A", "new A", &out));
            committed = !out.Commit({&first, &again}, {});
        }));
        ASSERT_TRUE(killed) << kind.name;
        auto k = ModelFileSystem::AfterKill(*killed);
        const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
        ASSERT_FALSE(backup.empty()) << kind.name;
        k->Rewrite(backup, "old A, changed", false);
        NextRun r;
        {
            UsingFileSystem use(*k);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(r.error, "") << kind.name;
        EXPECT_EQ(Shown(*k), (FileMap{{"A", "old A, changed"}, {"R", "old R"}})) << kind.name;
    }
}
}  // namespace
