// Recovery, and the undo of a commit that a run left unfinished: journals that the program did not
// write or that an earlier version wrote, what others changed under a target after a kill, files
// that cannot be read, and a power loss while a staging folder is moved aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CommitRuns.h"
#include "ContentDigest.h"
#include "ForwardingFileSystem.h"
#include "Journal.h"
#include "JournalBytes.h"
#include "ModelFileSystem.h"
#include "PowerLossChoices.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::JournalEntry;

namespace {

// ---------------------------------------------------------------- journals found on the disk

// A journal that a commit of this program would not write is not acted on: the staging folder
// is kept aside under a name that says so, the run goes on, and nothing inside or outside the
// folder changes.
TEST(OutputFolderRecovery, AJournalThatTheProgramWouldNotWriteIsRefusedAndKeptForTheUser) {
    using fetest::JournalBytes;
    using fetest::JournalText;
    const uint64_t some[3] = {99, 5, 7};
    const std::string digest(16, 'd');
    auto entry = [&](std::string target, std::string temp, std::string backup, uint8_t kind) {
        JournalText e{std::move(target), std::move(temp), std::move(backup), kind};
        if (!e.temp.empty()) std::copy(some, some + 3, e.placed), e.placedDigest = digest;
        if (!e.backup.empty()) std::copy(some, some + 3, e.backedUp);
        return e;
    };
    const std::string good = JournalBytes({entry("A", "file.AAAAAA", "backup.AAAAAA", 1)});
    struct Case {
        const char* name;
        std::string bytes;
        const char* why = "";  // said of it, where it matters
    };
    std::vector<Case> cases{
        {"an earlier form: names between NULs", std::string("../../victim\0\0\0", 15)},
        {"another version", JournalBytes({entry("A", "file.AAAAAA", "", 0)}, 4), "version 4"},
        {"no digest of the file put in place",
         [&] {
             auto e = entry("A", "file.AAAAAA", "", 0);
             e.placedDigest.clear();
             return JournalBytes({e});
         }(),
         "digests"},
        {"a digest of a backup that is not there",
         [&] {
             auto e = entry("A", "file.AAAAAA", "", 0);
             e.backupDigest = digest;
             return JournalBytes({e});
         }(),
         "digests"},
        // Its flags say that the backup has no digest; the field holds one all the same.
        {"a digest not said to be given",
         [&] {
             auto e = entry("A", "file.AAAAAA", "backup.AAAAAA", 1);
             e.backupDigest = digest;
             std::string bytes = JournalBytes({e});
             bytes[17] &= ~2;
             return bytes;
         }(),
         "digests"},
        {"a link without the digest of its text",
         [&] {
             auto e = entry("A", "file.AAAAAA", "backup.AAAAAA", 1);
             e.backupIsLink = true;
             return JournalBytes({e});
         }(),
         "digests"},
        {"nanoseconds past a second",
         [&] {
             std::string bytes = good;
             bytes.replace(16 + 8 + 25 + 24, 4, std::string(4, '\xff'));
             return bytes;
         }(),
         "time"},
        {"cut off", good.substr(0, good.size() - 3)},
        {"more after the last entry", good + "x"},
        {"more entries than any commit makes", JournalBytes(std::vector<JournalText>(4097, entry("A", "file.AAAAAA", "", 0)))},
        {"a target outside the folder", JournalBytes({entry("../../victim", "", "backup.AAAAAA", 1)})},
        {"the folder itself", JournalBytes({entry(".", "file.AAAAAA", "", 0)})},
        {"its parent", JournalBytes({entry("..", "file.AAAAAA", "", 0)})},
        {"no name", JournalBytes({entry("", "file.AAAAAA", "", 0)})},
        {"a name with a NUL", JournalBytes({entry(std::string("A\0B", 3), "file.AAAAAA", "", 0)})},
        {"the folder's lock", JournalBytes({entry(".pivralink-lock", "", "backup.AAAAAA", 1)})},
        // The lock where the file system folds case.
        {"the folder's lock in other letter case", JournalBytes({entry(".PIVRALINK-LOCK", "", "backup.AAAAAA", 1)}),
         "names no file"},
        {"a temporary outside the staging folder", JournalBytes({entry("A", "../A", "", 0)})},
        {"a temporary of another naming", JournalBytes({entry("A", "file.AAA", "", 0)})},
        {"the journal as a backup", JournalBytes({entry("A", "", "journal", 1)})},
        {"nothing to undo", JournalBytes({entry("A", "", "", 0)})},
        {"a backup made no way", JournalBytes({entry("A", "", "backup.AAAAAA", 3)})},
        {"a backup of a target said not to exist", JournalBytes({entry("A", "", "backup.AAAAAA", 0)})},
        {"a way for a backup that is not there", JournalBytes({entry("A", "file.AAAAAA", "", 1)})},
        {"a file it does not say", [&] {
             auto e = entry("A", "file.AAAAAA", "", 0);
             e.placed[0] = 0;
             return JournalBytes({e});
         }()},
        {"one backup for two targets",
         JournalBytes({entry("A", "", "backup.AAAAAA", 1), entry("R", "", "backup.AAAAAA", 1)})},
        // One file where the file system folds case.
        {"one backup for two targets in other letter case",
         JournalBytes({entry("A", "", "backup.AAAAAA", 1), entry("R", "", "backup.aaaaaa", 1)}), "another entry"},
        // A commit backs up a target named twice once: its first entry's backup is the file as it was.
        {"a target backed up by two entries",
         JournalBytes({entry("A", "file.AAAAAA", "backup.AAAAAA", 1), entry("A", "file.BBBBBB", "backup.BBBBBB", 1)}),
         "backs up a file that an earlier entry backs up"},
        {"a name longer than any journal holds", JournalBytes({entry(std::string(1025, 'n'), "file.AAAAAA", "", 0)})},
        {"larger than any journal", std::string(5u << 20, 'j'), "larger"}};
    for (const auto& c : cases) {
        ModelFileSystem m;
        MakeOldFiles(m);
        m.MakeFile("/victim", "precious");
        m.MakeFolder("/out/.pivralink-pending");
        m.MakeFile("/out/.pivralink-pending/journal", c.bytes);
        m.MakeFile("/out/.pivralink-pending/backup.AAAAAA", "a backup");
        std::vector<std::string> log;
        UsingFileSystem use(m);
        {
            OutputFolder out;
            Error e = out.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); });
            ASSERT_FALSE(e) << c.name << ": " << e.Text();
        }
        EXPECT_EQ(m.Files("/")["victim"], "precious") << c.name;
        FileMap files = m.Files("/out");
        files.erase(".pivralink-lock");
        EXPECT_EQ(files, kOld) << c.name;
        std::string aside;
        for (const auto& name : m.Names("/out"))
            if (name.starts_with(".pivralink-refused.")) aside = name;
        ASSERT_FALSE(aside.empty()) << c.name;
        EXPECT_EQ(m.Files("/out/" + aside)["journal"], c.bytes) << c.name;
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].find("refused the journal \"/out/.pivralink-pending/journal\": "), std::string::npos)
            << log[0];
        EXPECT_NE(log[0].find("kept as " + Quoted("/out/" + aside)), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(c.why), std::string::npos) << log[0];
    }
}

// Fails the status of the staging folder's backups, as a disk that cannot read them would.
class UnreadableBackups final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        if (std::string(name).starts_with("backup.")) return errno = EIO, -1;
        return ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
};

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

// ---------------------------------------------------------------- links planted in the folder

// The identity of a file as a journal gives it.
fetest::JournalText Placed(const std::string& target, const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    fetest::JournalText e{target, "file.AAAAAA", "", 0};
    e.placed[0] = st.st_ino;
    e.placed[1] = uint64_t(st.st_size);
    e.placed[2] = uint64_t(st.st_mtim.tv_sec) * 1000000000 + uint64_t(st.st_mtim.tv_nsec);
    const auto digest = kelvane::files::detail::DigestOf(fetest::ReadFile(path));
    e.placedDigest.assign(digest.begin(), digest.end());
    return e;
}

// A journal or a staging folder that is a link is never followed: what it leads to is left as it
// is, though a journal there would take a file away.
TEST(OutputFolderRecovery, LinksPlantedForTheJournalOrTheStagingFolderAreNotFollowed) {
    {
        fetest::TempDir dir;
        dir.Write("out/A", "a file that a journal of its identity takes away");
        dir.Write("elsewhere/journal", fetest::JournalBytes({Placed("A", dir / "out/A")}));
        fs::create_directories(dir / "out/.pivralink-pending");
        fs::permissions(dir / "out/.pivralink-pending", fs::perms::owner_all);
        fs::create_symlink(dir / "elsewhere/journal", dir / "out/.pivralink-pending/journal");
        std::vector<std::string> log;
        {
            OutputFolder out;
            Error e = out.Acquire(dir / "out", {}, [&](const std::string& l) { log.push_back(l); });
            EXPECT_FALSE(e) << e.Text();
        }
        EXPECT_TRUE(fs::exists(dir / "out/A"));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].starts_with("refused the journal " + Quoted(dir / "out/.pivralink-pending/journal") +
                                       ": it is not a file"))
            << log[0];
    }
    {
        fetest::TempDir dir;
        dir.Write("elsewhere/notes", "notes");
        fs::create_directories(dir / "out");
        fs::create_directory_symlink(dir / "elsewhere", dir / "out/.pivralink-pending");
        OutputFolder out;
        Error e = out.Acquire(dir / "out", {});
        EXPECT_EQ(e.Text(), "refused the folder " + Quoted(dir / "out/.pivralink-pending") +
                                ": it is not a folder of this user's own");
        EXPECT_EQ(fetest::ReadFile(dir / "elsewhere/notes"), "notes");
    }
}

// The journal of a commit killed after its renames, of the version asked, as a build that wrote
// that version would have written it for the same files.
std::string AsOfVersion(const std::string& bytes, uint32_t version) {
    auto entries = DecodeJournal(bytes, "J");
    EXPECT_TRUE(entries.HasValue()) << entries.Failure().Text();
    std::vector<fetest::JournalText> texts;
    for (const JournalEntry& e : entries.HasValue() ? entries.Value() : std::vector<JournalEntry>{}) {
        fetest::JournalText t{e.target, e.temp, e.backup, uint8_t(e.kind)};
        for (auto [numbers, digest, id] :
             {std::tuple{t.placed, &t.placedDigest, &e.placed}, std::tuple{t.backedUp, &t.backupDigest, &e.backedUp}}) {
            numbers[0] = id->inode;
            numbers[1] = id->size;
            numbers[2] = uint64_t(id->mtimeSec) * 1000000000 + id->mtimeNsec;
            if (id->digest && version > 1) digest->assign(id->digest->begin(), id->digest->end());
        }
        texts.push_back(t);
    }
    return fetest::JournalBytes(texts, version);
}

// A journal of an earlier version is carried out where what it records tells the files apart:
// one of version 2 everywhere, one of version 1 (inode numbers, sizes and times only) where inode
// numbers last. Elsewhere that one is refused and kept, its folder as the kill left it, and the
// user learns of it on the standard error too.
TEST(OutputFolderRecovery, AJournalOfAnEarlierVersionIsCarriedOutWhereWhatItRecordsTellsTheFilesApart) {
    for (const auto& kind : fetest::FileSystemKinds()) {
        if (kind.name != "ext4" && kind.name != "exfat_fuse") continue;
        for (uint32_t version : {1u, 2u}) {
            const std::string which = kind.name + ", version " + std::to_string(version);
            Image killed = KilledAfterTheRenames(kind);
            ASSERT_TRUE(killed) << which;
            auto k = ModelFileSystem::AfterKill(*killed);
            const std::string journal = "/out/.pivralink-pending/journal";
            const std::string earlier = AsOfVersion(k->Files("/out/.pivralink-pending")["journal"], version);
            k->MakeFile(journal, earlier);
            NextRun r;
            {
                UsingFileSystem use(*k);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(r.error, "") << which;
            const bool refused = version == 1 && kind.name != "ext4";
            EXPECT_EQ(Contents(*k, "/out"), refused ? kNew : kOld) << which;
            std::string aside;
            for (const auto& name : k->Names("/out"))
                if (name.starts_with(".pivralink-refused.")) aside = "/out/" + name;
            EXPECT_EQ(!aside.empty(), refused) << which;
            if (!refused) {
                EXPECT_TRUE(r.alerts.empty()) << which << ": " << testing::PrintToString(r.alerts);
                continue;
            }
            EXPECT_EQ(k->Files(aside)["journal"], earlier) << which;
            EXPECT_EQ(r.alerts,
                      std::vector<std::string>{
                          "refused the journal " + Quoted(journal) +
                          ": it is of version 1, which knows files by inode number, size and time only, and "
                          "the file system of the folder does not keep inode numbers; nothing of it is undone, "
                          "and its folder is kept as " +
                          Quoted(aside)})
                << which;
        }
    }
}

// A backup recorded without a digest (a journal of version 2 that gives none) where inode numbers
// do not last (FAT through FUSE): its number and time tell nothing, so a file of the same size,
// number and time under its name (the backup written over in place, its time kept) is never taken
// for it, and does not go back.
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
    EXPECT_NE(Contents(*k, "/out")["A"], "old X") << testing::PrintToString(r.log);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "old X").empty());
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
// it would go back: the undo compares it with what it read, leaves the commit's file, and keeps
// the other file for the user.
TEST(OutputFolderRecovery, ABackupSwappedAfterTheFirstLookDoesNotGoBack) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        Image killed = KilledAfterTheRenames(kind);
        ASSERT_TRUE(killed) << kind.name;
        auto k = ModelFileSystem::AfterKill(*killed);
        const std::string backup = StagedWith(*k, "/out/.pivralink-pending", "old A");
        ASSERT_FALSE(backup.empty()) << kind.name;
        OnOpening swapping(*k, "A", 2, OnOpening::kBefore, [&] {
            k->UnlinkAt(AT_FDCWD, backup.c_str(), 0);
            k->MakeFile(backup, "another file");
        });
        NextRun r;
        {
            UsingFileSystem use(swapping);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Shown(*k), (FileMap{{"A", "new A"}, {"R", "old R"}})) << kind.name;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "cannot put back \"/out/A\": its backup is not the file that was backed up; the file of "
                            "the unfinished commit stays"),
                  r.log.end())
            << kind.name << ": " << testing::PrintToString(r.log);
        EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "another file").empty()) << kind.name;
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
// its bytes, is not the backup and does not go back.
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
        // In place of a backup it cannot go back, and then none of the commit's files does.
        EXPECT_EQ(Shown(*k), backup ? kNew : (FileMap{{"A", "old A"}, {"B", "-> new B"}, {"R", "old R"}}));
        const std::string line =
            backup
                ? "undid nothing of the unfinished commit in \"/out\": the backup of \"/out/A\" is not the file that "
                  "was backed up"
                : "left \"/out/B\" alone: it is not the file that the unfinished commit put there";
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), line), r.log.end())
            << line << " in " << testing::PrintToString(r.log);
    }
}

// A backup that is not the file backed up, in place of a file that the commit put there, cannot go
// back: then no other file of the commit goes back either, so that the folder holds the commit's
// files whole rather than a mix (the new project beside the old pause file), and every earlier
// file is kept for the user and named. The backup edited, cut short or emptied after the kill.
TEST(OutputFolderRecovery, AGroupGoesBackWholeOrNotAtAll) {
    for (const std::string changed : {"old A, edited", "old", ""}) {
        Image killed = KilledAfterTheRenames();
        ASSERT_TRUE(killed);
        auto k = ModelFileSystem::AfterKill(*killed);
        k->Rewrite(StagedWith(*k, "/out/.pivralink-pending", "old A"), changed, false);
        NextRun r;
        {
            UsingFileSystem use(*k);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Contents(*k, "/out"), kNew) << changed;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "undid nothing of the unfinished commit in \"/out\": the backup of \"/out/A\" is not the "
                            "file that was backed up"),
                  r.log.end())
            << testing::PrintToString(r.log);
        const std::string kept = KeptFolder(*k);
        ASSERT_FALSE(kept.empty()) << changed;
        EXPECT_EQ(r.error,
                  "cannot undo the commit left unfinished in \"/out\": the earlier files it could not put back are "
                  "kept in " +
                      Quoted(kept));
        for (const auto& [target, bytes] : {std::pair{"/out/A", changed}, std::pair{"/out/R", std::string("old R")}}) {
            const std::string at = StagedWith(*k, kept, bytes);
            EXPECT_FALSE(at.empty()) << changed << ": " << bytes;
            EXPECT_NE(std::find(r.alerts.begin(), r.alerts.end(),
                                "the earlier file of " + Quoted(target) +
                                    ", which an unfinished commit could not put back, is kept as " + Quoted(at)),
                      r.alerts.end())
                << testing::PrintToString(r.alerts);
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

// Fails one look or read, the n-th of them (a file's status, by name or descriptor, an open, a
// read), with EIO, as a disk that cannot read a sector once.
class OneLookFails final : public ForwardingFileSystem {
public:
    OneLookFails(FileSystem& next, int n) : ForwardingFileSystem(next), n_(n) {}
    bool failed = false;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return Fails() ? -1 : ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
    int Stat(int fd, struct stat& st) override { return Fails() ? -1 : ForwardingFileSystem::Stat(fd, st); }
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        return !(flags & O_CREAT) && Fails() ? -1 : ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
        return Fails() ? -1 : ForwardingFileSystem::Read(fd, buffer, size);
    }

private:
    bool Fails() {
        if (++seen_ != n_) return false;
        failed = true;
        errno = EIO;
        return true;
    }
    int n_, seen_ = 0;
};

// One look or read that fails, at any of them, while the next run holds the folder and undoes a
// commit left unfinished (or an undo that was itself cut short anywhere): the run goes on or stops
// saying why, no earlier file is lost, and no reason is let go unseen (which the sanitized build
// would stop at): the lock file's look, that of a backup that may stay among them.
TEST(OutputFolderRecovery, ALookThatFailsOnceAnywhereLosesNoFileAndNoReason) {
    Image killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    std::vector<Image> disks{killed};
    {
        auto k = ModelFileSystem::AfterKill(*killed);
        k->afterChange = [&] { disks.push_back(k->Capture()); };
        UsingFileSystem use(*k);
        (void)HoldAndLetGo();
        k->afterChange = nullptr;
    }
    size_t tried = 0;
    for (size_t d = 0; d < disks.size(); ++d) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 1000);
            auto k = ModelFileSystem::AfterKill(*disks[d]);
            OneLookFails failing(*k, n);
            {
                UsingFileSystem use(failing);
                (void)HoldAndLetGo();
            }
            if (!failing.failed) break;
            ++tried;
            for (const char* earlier : {"old A", "old R"})
                EXPECT_FALSE(PathsHolding(*k, "/out", earlier).empty())
                    << earlier << " is lost, the disk " << d << " of " << disks.size() << ", look " << n << " failed";
        }
    }
    EXPECT_GT(tried, disks.size());
}

}  // namespace
