// The next run's recovery of the staging folder that an ended run left: journals that the program
// did not write or that an earlier version wrote, links planted for the journal or the staging
// folder, and a look that fails anywhere while the run holds the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "CommitRuns.h"
#include "ContentDigest.h"
#include "ForwardingFileSystem.h"
#include "Journal.h"
#include "JournalBytes.h"
#include "ModelFileSystem.h"
#include "Owners.h"
#include "TempDir.h"
#include "kelvane/files/Named.h"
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
// folder changes. The user learns of it where a run says what it keeps (the standard error), not
// only in the log: the earlier files of a commit may be among the files kept.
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
        std::vector<std::string> log, alerts;
        UsingFileSystem use(m);
        {
            OutputFolder out;
            Error e = out.Acquire(
                "/out", {}, [&](const std::string& l) { log.push_back(l); },
                [&](const std::string& l) { alerts.push_back(l); });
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
        EXPECT_EQ(alerts, log) << c.name;
    }
}

// ---------------------------------------------------------------- another user's staging folder

// A staging folder of another user's, as a run of that user leaves it when it is killed while it
// holds the folder (root's resume in a user's project folder): no run of this user acts on it,
// and the run says whose it is, that it may hold a commit left unfinished with the earlier files
// of the folder, and that a run of its owner puts them back; nothing of the folder changes. One
// closed to this user (the model's, which it may pass through only), and, for root, one that it
// can open (a folder of nobody's); a file of another user's under that name is no staging folder.
TEST(OutputFolderRecovery, AnotherUsersStagingFolderIsSaidWithWhoseItIsAndTheWayOut) {
    auto tail = [](const std::string& folder, uid_t owner) {
        const std::string user = "the user " + kelvane::files::UserNamed(owner);
        return "; it is the staging folder of a run of " + user + " that ended while it held " + Quoted(folder) +
               ", and may hold a commit that the run left unfinished, with the earlier files of the folder that the "
               "commit replaced or removed; a run of " +
               user + " in " + Quoted(folder) + " puts them back, and until then no run of this user writes there";
    };
    {
        ModelFileSystem m;
        MakeOldFiles(m);
        m.MakeFolder("/out/.pivralink-pending");
        m.MakeFile("/out/.pivralink-pending/journal", "a journal of the other user's");
        m.PassThroughOnly("/out/.pivralink-pending");
        NextRun r;
        {
            UsingFileSystem use(m);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(r.error, "cannot use the folder \"/out/.pivralink-pending\": Permission denied" +
                               tail("/out", m.StatOf("/out/.pivralink-pending").st_uid));
        EXPECT_EQ(Contents(m, "/out"), kOld);
        EXPECT_EQ(m.Files("/out/.pivralink-pending")["journal"], "a journal of the other user's");
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user: the folder it opens was not tried";
    fetest::TempDir dir;
    dir.Write("out/A", "old A");
    dir.Write("out/.pivralink-pending/journal", "a journal of nobody's");
    ASSERT_EQ(::chown((dir / "out/.pivralink-pending").c_str(), 65534, 65534), 0);
    OutputFolder out;
    Error e = out.Acquire(dir / "out", {});
    EXPECT_EQ(e.Text(), "refused the folder " + Quoted(dir / "out/.pivralink-pending") +
                            ": it is not a folder of this user's own" + tail(dir / "out", 65534));
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    EXPECT_EQ(fetest::ReadFile(dir / "out/.pivralink-pending/journal"), "a journal of nobody's");
    // A file of nobody's under the staging folder's name is no run's staging folder: it is said as
    // what it is, and left.
    fetest::TempDir other;
    other.Write("out/A", "old A");
    other.Write("out/.pivralink-pending", "a file of nobody's");
    ASSERT_EQ(::chown((other / "out/.pivralink-pending").c_str(), 65534, 65534), 0);
    OutputFolder again;
    e = again.Acquire(other / "out", {});
    EXPECT_EQ(e.Text(), "refused the folder " + Quoted(other / "out/.pivralink-pending") +
                            ": it is not a folder of this user's own");
    EXPECT_EQ(fetest::ReadFile(other / "out/.pivralink-pending"), "a file of nobody's");
}

// A staging folder that an ended run left (empty, as a run killed right after its making leaves
// it, or with the marker that nobody holds) on a file system that keeps no owners, which shows it
// as the user's that the disk was mounted for: the next run takes it whoever it shows, removes it
// and holds the folder, saying no run of that user. On a file system that keeps owners, one of
// another user's still stops the run, as that user's: a FUSE mount as the kernel's, whatever its
// type (ntfs-3g with `permissions` is fuseblk, as exfat-fuse is). The run learns which by what
// the file system does, and leaves nothing of that look behind.
TEST(OutputFolderRecovery, AStagingFolderLeftWhereNoOwnersAreKeptIsTheNextRunsWhoeverItShows) {
    struct Case {
        const fetest::FileSystemKind& kind;
        bool kept;
    };
    const uid_t other = ::geteuid() + 1;
    for (const Case& c : std::vector<Case>{{fetest::KindNamed("fat32_fuse"), false},
                                           {fetest::KindNamed("exfat_fuse"), false},
                                           {fetest::KindNamed("fat32_kernel"), false},
                                           {fetest::KindNamed("exfat_kernel"), false},
                                           {fetest::KindNamed("ntfs_3g"), false},
                                           {fetest::KindNamed("ext4"), true},
                                           {fetest::KindNamed("nfs"), true},
                                           {fetest::KindNamed("sshfs"), true},
                                           {fetest::KindNamed("ntfs_3g_with_permissions"), true}})
        for (bool marker : {false, true}) {
            const std::string which = c.kind.name + (marker ? ", a marker" : "");
            ModelFileSystem m(c.kind);
            MakeOldFiles(m);
            m.owner = other;
            m.MakeFolder("/out/.pivralink-pending");
            if (marker) m.MakeFile("/out/.pivralink-pending/.pivralink-in-use", "");
            NextRun r;
            {
                UsingFileSystem use(m);
                r = HoldAndLetGo();
            }
            EXPECT_EQ(Contents(m, "/out"), kOld) << which;
            EXPECT_EQ(r.error.find("ended while it held") != std::string::npos, c.kept) << which << ": " << r.error;
            EXPECT_EQ(r.error.empty(), !c.kept) << which << ": " << r.error;
            const std::vector<std::string> names = m.Names("/out");
            EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-pending"), c.kept ? 1 : 0) << which;
            EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-probe"), 0) << which;
        }
}

// A staging folder that a teammate's run left in a team's folder of root's, on a view that takes no
// chmod but keeps owners (bindfs with --chmod-ignore or --chmod-deny): the files there show two
// owners, so root's next run, whose probe shows root as the folder does, and a teammate's, whose
// probe shows that teammate, are refused and told whose it is, and it is left. Beside them, exFAT
// mounted for a user, where every file shows that user, whoever's run made it: root's run and the
// teammate's take it.
TEST(OutputFolderRecovery, AStagingFolderOfAnotherUsersStaysWhereFilesShowTwoOwnersThoughNoChmodSticks) {
    constexpr uid_t kMaker = 61004, kMate = 61005, kStick = 61006;
    struct Case {
        const char* kind;
        uid_t runner;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{"bindfs_chmod_ignore", 0, true},
                                           {"bindfs_chmod_ignore", kMate, true},
                                           {"bindfs_chmod_deny", 0, true},
                                           {"bindfs_chmod_deny", kMate, true},
                                           {"exfat_fuse", 0, false},
                                           {"exfat_fuse", kMate, false}}) {
        const std::string which = std::string(c.kind) + ", the run of the user " + std::to_string(c.runner);
        ModelFileSystem m(fetest::KindNamed(c.kind));
        MakeOldFiles(m);
        m.Chown("/out", 0);
        m.MakeFolder("/out/.pivralink-pending");
        m.Chown("/out/.pivralink-pending", kMaker);
        // What the run makes shows its user, or on the stick the stick's.
        m.user = c.runner;
        m.owner = c.kept ? c.runner : kStick;
        NextRun r;
        {
            UsingFileSystem use(m);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Contents(m, "/out"), kOld) << which;
        EXPECT_EQ(r.error.find("; it is the staging folder of a run of the user " + kelvane::files::UserNamed(kMaker) +
                               " that ended while it held") != std::string::npos,
                  c.kept)
            << which << ": " << r.error;
        EXPECT_EQ(r.error.empty(), !c.kept) << which << ": " << r.error;
        const std::vector<std::string> names = m.Names("/out");
        EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-pending"), c.kept ? 1 : 0) << which;
        EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-probe"), 0) << which;
    }
}

// What was learnt of whether a file system in the system's place keeps owners is not taken for
// the next one put there, though its folders show the same device: exFAT through FUSE mounted for
// another user, which keeps none, then sshfs, which keeps them, then exFAT again.
TEST(OutputFolderRecovery, WhatIsLearntOfOneFileSystemPutInPlaceIsNotTakenForTheNext) {
    using kelvane::files::detail::Owners;
    for (const auto& [kind, owners] : std::vector<std::pair<const char*, Owners>>{
             {"exfat_fuse", Owners::NotKept}, {"sshfs", Owners::Kept}, {"exfat_fuse", Owners::NotKept}}) {
        ModelFileSystem m(fetest::KindNamed(kind));
        m.MakeFolder("/out");
        if (owners == Owners::NotKept) m.owner = ::geteuid() + 1;
        UsingFileSystem use(m);
        const int folder = m.OpenAt(AT_FDCWD, "/out", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        ASSERT_GE(folder, 0);
        EXPECT_EQ(kelvane::files::detail::OwnersOf(folder), owners) << kind;
        m.Close(folder);
    }
}

// What a hold learns of whether its file system keeps owners it learns once: a FUSE daemon whose
// answer changes (a mode given to a probe sticks from its second probe on) cannot make the run take
// the staging folder that an ended run left for its own at one step and its own new one for
// another user's at the next (as root's run, which looks at whose the folder it made shows, would).
// The hold ends as on exFAT, the leftover removed.
TEST(OutputFolderRecovery, AFileSystemWhoseAnswerChangesIsTakenAsItFirstAnsweredForAHold) {
    // exfat-fuse mounted for another user, but for the modes given once a probe was made before.
    struct Changing : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int MkdirAt(int dir, const char* name, mode_t mode) override {
            const int made = ForwardingFileSystem::MkdirAt(dir, name, mode);
            if (made == 0 && std::string_view(name) == ".pivralink-probe") ++probes;
            return made;
        }
        int ChangeMode(int fd, mode_t mode) override {
            const int done = ForwardingFileSystem::ChangeMode(fd, mode);
            if (done == 0 && probes > 1) given[fd] = mode;
            return done;
        }
        int Stat(int fd, struct stat& st) override {
            const int done = ForwardingFileSystem::Stat(fd, st);
            if (auto it = given.find(fd); done == 0 && it != given.end())
                st.st_mode = (st.st_mode & S_IFMT) | it->second;
            return done;
        }
        int Close(int fd) override {
            given.erase(fd);
            return ForwardingFileSystem::Close(fd);
        }
        int probes = 0;
        std::map<int, mode_t> given;
    };
    ModelFileSystem m(fetest::KindNamed("exfat_fuse"));
    MakeOldFiles(m);
    m.owner = ::geteuid() + 1;
    m.MakeFolder("/out/.pivralink-pending");
    Changing changing(m);
    NextRun r;
    {
        UsingFileSystem use(changing);
        r = HoldAndLetGo();
    }
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Contents(m, "/out"), kOld);
    const std::vector<std::string> names = m.Names("/out");
    EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-pending"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-probe"), 0);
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

// ---------------------------------------------------------------- a look that fails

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
