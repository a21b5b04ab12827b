// The front ends' file layer itself: the order and the sync points of a commit, commits cut by a
// power loss after every operation, journals that the program did not write, what others changed
// under a target after a kill, the modes and groups of replaced files, and the debris of killed
// runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "ForwardingFileSystem.h"
#include "Journal.h"
#include "Names.h"
#include "JournalBytes.h"
#include "ModelFileSystem.h"
#include "PowerLossChoices.h"
#include "TempDir.h"
#include "kelvane/Math.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/WorkingFolders.h"

namespace fs = std::filesystem;
using fetest::Choices;
using fetest::ModelFileSystem;
using fetest::UsingFileSystem;
using kelvane::files::Error;
using fetest::ForwardingFileSystem;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// The commit of these tests: A replaced, B made, R removed; with `twice`, A is written twice in
// the one commit, as Partsmith does for two families of one name.
using FileMap = std::map<std::string, std::string>;
const FileMap kOld{{"A", "old A"}, {"R", "old R"}};
const FileMap kNew{{"A", "new A"}, {"B", "new B"}};

// A finished output of the folder, waiting for its commit.
Error WriteOutput(PendingFile& f, const std::string& target, const std::string& bytes, const OutputFolder* out) {
    if (Error e = f.Create(target, out)) return e;
    if (Error e = f.Write(bytes)) return e;
    return f.Finish();
}

void MakeOldFiles(ModelFileSystem& m) {
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "old A");
    m.MakeFile("/out/R", "old R");
}

// Holds the folder, writes the new files and commits them on the file system in use;
// `committed` turns true the moment Commit returns true.
void CommitNewFiles(const std::string& folder, bool twice, bool& committed, std::vector<std::string>* log = nullptr) {
    OutputFolder out;
    Error e = out.Acquire(folder, {}, [&](const std::string& line) {
        if (log) log->push_back(line);
    });
    ASSERT_FALSE(e) << e.Text();
    PendingFile a, b, again;
    std::vector<PendingFile*> files{&a, &b};
    e = WriteOutput(a, folder + "/A", twice ? "first A" : "new A", &out);
    if (!e) e = WriteOutput(b, folder + "/B", "new B", &out);
    ASSERT_FALSE(e) << e.Text();
    if (twice) {
        e = WriteOutput(again, folder + "/A", "new A", &out);
        ASSERT_FALSE(e) << e.Text();
        files.push_back(&again);
    }
    e = out.Commit(files, {folder + "/R"});
    committed = !e;
    ASSERT_TRUE(committed) << e.Text();
}

// Recovers the folder as the next run would; empty when it then holds all the old files or all
// the new ones (the new ones when `committed`), nothing of the recovery and no refusal.
// The machine comes back with the file system under another device number, as after a reboot
// that attached its disks in another order.
std::string Recover(ModelFileSystem& m, bool committed, std::vector<std::shared_ptr<const ModelFileSystem::Image>>* during = nullptr) {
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
// renames before the journal goes; the journal's removal before the commit returns.
TEST(OutputFolderCommit, ChangesTheDiskInOrderWithASyncBeforeEachStepThatDependsOnTheLast) {
    const std::vector<std::string> hold{
        "create .pivralink-lock", "mkdir .pivralink-pending", "create .pivralink-in-use", "sync out",
        "create file.*", "write file.*", "sync file.*", "create file.*", "write file.*", "sync file.*"};
    const std::vector<std::string> journal{
        "create file.*", "write file.*", "datasync file.*", "rename file.* > journal", "sync .pivralink-pending"};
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
    for (const auto& c : std::vector<Case>{
             {"with hard links", false,
              join({hold, {"link A > backup.*", "link R > backup.*"}, journal,
                    {"rename file.* > A", "rename file.* > B", "unlink R"}, end})},
             // The backups are the files themselves, renamed once the journal says so.
             {"without hard links", true,
              join({hold, {"link A > backup.* refused", "link R > backup.* refused"}, journal,
                    {"rename A > backup.*", "rename R > backup.*", "sync .pivralink-pending", "rename file.* > A",
                     "rename file.* > B"},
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
            e = WriteOutput(a, dir / "out/A", "new A", &out);
            if (!e) e = WriteOutput(b, dir / "out/B", "new B", &out);
            if (!e) e = out.Commit({&a, &b}, {dir / "out/R"});
            ASSERT_FALSE(e) << e.Text();
            calls = recorder.calls;
        }
        EXPECT_EQ(calls, c.want) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "new A") << c.name;
        EXPECT_FALSE(fs::exists(dir / "out/R")) << c.name;
    }
}

// ---------------------------------------------------------------- power losses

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
        EXPECT_NE(log[0].find("refused the journal /out/.pivralink-pending/journal: "), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("kept as /out/" + aside), std::string::npos) << log[0];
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

// The disk of a commit of the new files over the old ones killed at its last change with the
// journal still there: after the renames, before the journal went. Null if no such change came.
std::shared_ptr<const ModelFileSystem::Image> KilledAfterTheRenames(const fetest::FileSystemKind& kind = fetest::FileSystemKinds().front()) {
    ModelFileSystem m(kind);
    MakeOldFiles(m);
    std::vector<std::shared_ptr<const ModelFileSystem::Image>> images;
    m.afterChange = [&] { images.push_back(m.Capture()); };
    bool committed = false;
    {
        UsingFileSystem use(m);
        CommitNewFiles("/out", false, committed);
    }
    m.afterChange = nullptr;
    std::shared_ptr<const ModelFileSystem::Image> killed;
    for (const auto& image : images)
        if (ModelFileSystem::AfterKill(*image)->Files("/out/.pivralink-pending").count("journal")) killed = image;
    return killed;
}

// Tells the modification times given instead of the files' own, by name, as a file whose time a
// user set back (touch -d, cp --preserve=timestamps) shows it.
class SetBackTimes final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::map<std::string, struct timespec> times;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        int r = ForwardingFileSystem::StatAt(dir, name, st, flags);
        auto it = times.find(fs::path(name).filename().string());
        if (r == 0 && it != times.end()) st.st_mtim = it->second;
        return r;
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
    const std::string undo = "undoing the commit that an ended run left unfinished in /out";
    const std::string keptA = "the earlier file of /out/A, which an unfinished commit could not put back, is kept as {kept}";
    SetBackTimes* setBack = nullptr;  // the file system of the case at hand
    auto backupOf = [](ModelFileSystem& k, const std::string& bytes) {
        for (const auto& [name, b] : k.Files("/out/.pivralink-pending"))
            if (b == bytes) return "/out/.pivralink-pending/" + name;
        return std::string();
    };
    for (const auto& c : std::vector<Case>{
             {"nothing", [](ModelFileSystem&) {}, kOld,
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made", "put back /out/A"}},
             {"a remount under another device number", [](ModelFileSystem& k) { k.device = 77; }, kOld,
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made", "put back /out/A"}},
             {"a file saved anew under a target's name",
              [](ModelFileSystem& k) {
                  k.UnlinkAt(AT_FDCWD, "/out/B", 0);
                  k.MakeFile("/out/B", "saved by the user");
              },
              {{"A", "old A"}, {"B", "saved by the user"}, {"R", "old R"}},
              {undo, "put back /out/R", "left /out/B alone: it is not the file that the unfinished commit put there",
               "put back /out/A"}},
             // Of the size the commit gave it, in place: only its modification time tells.
             {"a target written over in place", [](ModelFileSystem& k) { k.MakeFile("/out/A", "NEW A"); },
              {{"A", "NEW A"}, {"R", "old R"}},
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made",
               "left /out/A alone: it is not the file that the unfinished commit put there", keptA}},
             // Of another size, with the modification time that the commit gave it: its size tells.
             {"a target written over in place with its time set back",
              [&](ModelFileSystem& k) {
                  struct timespec placed = k.StatOf("/out/A").st_mtim;
                  k.MakeFile("/out/A", "NEW A, longer");
                  setBack->times["A"] = placed;
              },
              {{"A", "NEW A, longer"}, {"R", "old R"}},
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made",
               "left /out/A alone: it is not the file that the unfinished commit put there", keptA}},
             {"a target removed", [](ModelFileSystem& k) { k.UnlinkAt(AT_FDCWD, "/out/A", 0); }, kOld,
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made", "put back /out/A"}},
             {"a backup changed",
              [&](ModelFileSystem& k) { k.MakeFile(backupOf(k, "old A"), "changed backup"); },
              {{"A", "new A"}, {"R", "old R"}},
              {undo, "put back /out/R", "removed /out/B, which the unfinished commit had made",
               "cannot put back /out/A: its backup is not the file that was backed up; the file of the unfinished "
               "commit stays",
               keptA}}}) {
        auto k = ModelFileSystem::AfterKill(*killed);
        SetBackTimes times(*k);
        setBack = &times;
        c.meanwhile(*k);
        std::vector<std::string> log, alerts;
        Error e;
        {
            UsingFileSystem use(times);
            OutputFolder next;
            e = next.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); },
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
            logged.back() = "the earlier file of /out/A, which an unfinished commit could not put back, is kept as " + backup;
            EXPECT_EQ(alerts, std::vector<std::string>{logged.back()}) << c.name;
            EXPECT_EQ(e.Text(), "cannot undo the commit left unfinished in /out: the earlier files it could not put back "
                                "are kept in " + kept) << c.name;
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
    EXPECT_TRUE(e.Text().starts_with("cannot undo the commit left unfinished in /out: the earlier files it could not "
                                     "put back are kept in /out/.pivralink-kept."))
        << e.Text();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "cannot put back /out/A: its backup cannot be read: Input/output error; the file of the "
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
    EXPECT_EQ(e.Text(), "cannot put back /out/A: it cannot be read to tell it from a user's file: Input/output error");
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

// ---------------------------------------------------------------- modes and groups

// A replaced file keeps its mode but for the set-id bits, and its group where the file may be
// given it; where not, the group gets no access rather than the file's new group.
TEST(PendingFiles, AReplacedFileKeepsItsModeWithoutSetIdBitsAndItsGroupOrNoGroupAccess) {
    struct Case {
        mode_t mode;
        gid_t group;
        int groupError;
        mode_t wantMode;
        gid_t wantGroup;
    };
    for (const auto& c : std::vector<Case>{{0660, 1234, 0, 0660, 1234},
                                           {0664, 1234, EPERM, 0604, 0},
                                           {06755, 0, 0, 0755, 0},
                                           {02775, 1234, EPERM, 0705, 0},
                                           {0600, 0, EPERM, 0600, 0},
                                           {0604, 1234, EPERM, 0600, 0}}) {
        char name[64];
        std::snprintf(name, sizeof name, "%04o of group %u, %s", unsigned(c.mode), unsigned(c.group),
                      c.groupError ? "not given" : "given");
        for (bool staged : {false, true}) {
            ModelFileSystem m;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", c.mode, c.group);
            m.groupError = c.groupError;
            UsingFileSystem use(m);
            Error e;
            if (staged) {
                OutputFolder out;
                PendingFile f;
                e = out.Acquire("/out", {});
                if (!e) e = WriteOutput(f, "/out/A", "new", &out);
                if (!e) e = out.Commit({&f}, {});
            } else {
                e = kelvane::files::WriteFileAtomically("/out/A", "new");
            }
            ASSERT_FALSE(e) << name << ": " << e.Text();
            struct stat st = m.StatOf("/out/A");
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name << (staged ? ", staged" : "");
            EXPECT_EQ(st.st_gid, c.wantGroup) << name << (staged ? ", staged" : "");
        }
    }
}

// An ACL in the form of its extended attribute: a version 2, then entries of a tag, its rights
// and an id (none: ~0u).
enum AclTag : uint32_t { kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10, kOther = 0x20 };
std::string AclOf(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string bytes;
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes += char(v >> (8 * i));
    };
    put(2, 4);
    for (auto [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}

// The owner rw-, the user 65534 rw-, the group r--, the mask rw-, others r--.
std::string NamedUserAcl(uint16_t groupRights = 4) {
    return AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, groupRights, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
}

// A replaced file's ACL and attributes go to the new file, with its mode. Where the file system
// refuses the ACL the group gets the rights of the ACL's group entry, never its mask's, and where
// the file cannot have the group, the ACL's group entry grants nothing; the log says in one line
// what could not be kept, but for a security attribute that only the system may set.
TEST(PendingFiles, AReplacedFileKeepsItsAclAndAttributesAndNeverGivesMoreAccess) {
    const std::string acl = NamedUserAcl();
    const std::map<std::string, std::string> attributes{
        {"system.posix_acl_access", acl}, {"user.note", "checked"}, {"security.label", "a"}, {"trusted.own", "x"}};
    auto without = [&](std::initializer_list<const char*> names) {
        auto kept = attributes;
        for (const char* n : names) kept.erase(n);
        return kept;
    };
    auto withAcl = [&](const std::string& bytes) {
        auto kept = without({"trusted.own"});
        kept["system.posix_acl_access"] = bytes;
        return kept;
    };
    struct Case {
        const char* name;
        std::map<std::string, int> refused;
        int groupError;
        std::map<std::string, std::string> want;
        mode_t wantMode;
        std::string said;  // in the one line of the log; empty: no line
    };
    const std::string line = "the new /out/A does not have all that the file it replaces had: ";
    for (const auto& c : std::vector<Case>{
             {"all kept", {}, 0, without({"trusted.own"}), 0664, ""},
             {"the ACL refused", {{"system.posix_acl_access", EOPNOTSUPP}}, 0, without({"trusted.own", "system.posix_acl_access"}),
              0644, line + "its ACL (Operation not supported; it has mode 0644 instead, which gives no one more than the ACL did)"},
             {"an attribute refused", {{"user.note", ENOSPC}}, 0, without({"trusted.own", "user.note"}), 0664,
              line + "its attribute user.note (No space left on device)"},
             {"a security attribute not allowed", {{"security.label", EPERM}}, 0, without({"trusted.own", "security.label"}),
              0664, ""},
             {"the group not given", {}, EPERM, withAcl(NamedUserAcl(0)), 0664, ""},
             {"the group not given and the ACL refused", {{"system.posix_acl_access", EOPNOTSUPP}}, EPERM,
              without({"trusted.own", "system.posix_acl_access"}), 0604,
              line + "its ACL (Operation not supported; it has mode 0604 instead, which gives no one more than the ACL did)"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old", 0664, 1234);
        m.SetAttributes("/out/A", attributes);
        m.refusedAttributes = c.refused;
        m.groupError = c.groupError;
        std::vector<std::string> log;
        {
            UsingFileSystem use(m);
            OutputFolder out;
            PendingFile f;
            Error e = out.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); });
            if (!e) e = WriteOutput(f, "/out/A", "new", &out);
            if (!e) e = out.Commit({&f}, {});
            ASSERT_FALSE(e) << c.name << ": " << e.Text();
        }
        EXPECT_EQ(m.Files("/out")["A"], "new") << c.name;
        EXPECT_EQ(m.AttributesOf("/out/A"), c.want) << c.name;
        EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << c.name;
        EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << c.name;
    }
}

// ---------------------------------------------------------------- access to new and replaced files

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// Saves "new" into `target` on the file system in use, through its folder's commit (`staged`) or
// beside it; the log's lines go into `log`.
Error Save(const std::string& target, bool staged, std::vector<std::string>* log = nullptr) {
    if (!staged) return kelvane::files::WriteFileAtomically(target, "new");
    OutputFolder out;
    PendingFile f;
    Error e = out.Acquire(fs::path(target).parent_path().string(), {}, [&](const std::string& line) {
        if (log) log->push_back(line);
    });
    if (!e) e = WriteOutput(f, target, "new", &out);
    if (!e) e = out.Commit({&f}, {});
    return e;
}

const std::string kNotAll = "the new /out/A does not have all that the file it replaces had: ";

// A folder's default ACL is for new files. A file that replaces one without an ACL has none,
// whatever its temporary got of the folder's (or of the staging folder's, which has the folder's);
// where that cannot be taken away, its mask grants nothing. A new file keeps what it got, and
// where the folder has no default ACL, the umask takes its part of 0666.
TEST(PendingFiles, AFoldersDefaultAclGoesOnlyToNewFiles) {
    const std::string defaultAcl =
        AclOf({{kOwner, 7, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
    struct Case {
        const char* name;
        bool defaultAcl, old;
        std::map<std::string, int> failing;
        mode_t wantMode;
        std::string wantAcl, said;
    };
    for (const auto& c : std::vector<Case>{
             {"a new file under a default ACL", true, false, {}, 0664,
              AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}), ""},
             {"a new file without one", false, false, {}, 0640, "", ""},
             {"a file without an ACL replaced under a default ACL", true, true, {}, 0640, "", ""},
             {"the same, the ACL it got not taken away", true, true, {{"fremovexattr system.posix_acl_access", EPERM}}, 0600,
              AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 0, ~0u}, {kOther, 0, ~0u}}),
              kNotAll + "no ACL (the one its folder gave it cannot be taken away: Operation not permitted); it has mode 0600"}}) {
        for (bool staged : {false, true}) {
            const std::string name = c.name + std::string(staged ? ", staged" : ", beside");
            ModelFileSystem m;
            m.umask = 027;
            m.MakeFolder("/out");
            if (c.defaultAcl) m.SetAttributes("/out", {{kDefaultAcl, defaultAcl}});
            if (c.old) m.MakeFile("/out/A", "old", 0640);
            m.failingCalls = c.failing;
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", staged, &log);
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << name;
            auto attributes = m.AttributesOf("/out/A");
            EXPECT_EQ(attributes.count(kAccessAcl) ? attributes[kAccessAcl] : "", c.wantAcl) << name;
            if (staged) {
                EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << name;
            }
        }
    }
}

// Where the ACL cannot be given, the mode gives each class no more than the least that the ACL
// gave any member of it: a named user may be of the file's group or among the others, a named
// group's members among the others; every entry but the owner's and the others' is masked. An
// ACL that the new file got of its folder goes. The log says what mode the file has instead.
TEST(PendingFiles, WhereTheAclCannotBeGivenTheModeGivesNoOneMoreThanTheAclDid) {
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> acl;
        mode_t mode, wantMode;
    };
    for (const auto& c : std::vector<Case>{
             {"a user denied on a 0644 file",
              {{kOwner, 6, ~0u}, {kUser, 0, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}, 0644, 0600},
             {"a mask narrower than the group entry",
              {{kOwner, 6, ~0u}, {kGroup, 6, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 4, ~0u}, {kOther, 0, ~0u}}, 0640, 0640},
             {"a group denied",
              {{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 0, 1234}, {kMask, 4, ~0u}, {kOther, 4, ~0u}}, 0644, 0640},
             {"a user given more than the mask",
              {{kOwner, 6, ~0u}, {kUser, 7, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}, 0664, 0644}}) {
        for (bool folderAcl : {false, true}) {
            for (bool staged : {false, true}) {
                const std::string name = c.name + std::string(folderAcl ? ", under a default ACL" : "") +
                                         (staged ? ", staged" : ", beside");
                ModelFileSystem m;
                m.MakeFolder("/out");
                if (folderAcl) m.SetAttributes("/out", {{kDefaultAcl, NamedUserAcl()}});
                m.MakeFile("/out/A", "old", c.mode);
                m.SetAttributes("/out/A", {{kAccessAcl, AclOf(c.acl)}});
                m.refusedAttributes = {{kAccessAcl, ENOSPC}};
                std::vector<std::string> log;
                {
                    UsingFileSystem use(m);
                    Error e = Save("/out/A", staged, &log);
                    ASSERT_FALSE(e) << name << ": " << e.Text();
                }
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", unsigned(c.wantMode));
                EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << name;
                EXPECT_EQ(m.AttributesOf("/out/A"), (std::map<std::string, std::string>{})) << name;
                if (staged) {
                    EXPECT_EQ(log, std::vector<std::string>{kNotAll + "its ACL (No space left on device; it has mode " + mode +
                                                            " instead, which gives no one more than the ACL did)"})
                        << name;
                }
            }
        }
    }
}

// An ACL that cannot be read, or attributes that cannot be listed, may have kept anyone out: the
// group and the others get nothing, and the log says why and what mode the file has.
TEST(PendingFiles, AnAclThatCannotBeReadGivesTheGroupAndTheOthersNothing) {
    for (const auto& [failing, said] : std::vector<std::pair<std::string, std::string>>{
             {"fgetxattr system.posix_acl_access", "its attribute system.posix_acl_access (Input/output error)"},
             {"flistxattr", "its extended attributes (Input/output error)"}}) {
        for (bool staged : {false, true}) {
            ModelFileSystem m;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0664, 1234);
            m.SetAttributes("/out/A", {{kAccessAcl, NamedUserAcl()}, {"user.note", "checked"}});
            m.failingCalls = {{failing, EIO}};
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", staged, &log);
                ASSERT_FALSE(e) << failing << ": " << e.Text();
            }
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u) << failing;
            EXPECT_EQ(m.StatOf("/out/A").st_gid, 1234u) << failing;
            EXPECT_EQ(m.AttributesOf("/out/A").count(kAccessAcl), 0u) << failing;
            if (staged) {
                EXPECT_EQ(log, std::vector<std::string>{kNotAll + said + "; it has mode 0600"});
            }
        }
    }
}

// Only "no such file" says that there is no file to replace: any other failure of the look at it
// fails the save with its cause, before anything is made, and the file stays as it was.
TEST(PendingFiles, ALookAtTheFileToReplaceThatFailsFailsTheSave) {
    for (int err : {EIO, EACCES, ENOMEM}) {
        for (bool staged : {false, true}) {
            ModelFileSystem m;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0600);
            m.failingCalls = {{"fstatat A", err}};
            Error e;
            {
                UsingFileSystem use(m);
                e = Save("/out/A", staged);
            }
            m.failingCalls.clear();
            EXPECT_EQ(e.Text(), "cannot write /out/A: the file it replaces cannot be looked at: " + std::string(std::strerror(err)));
            FileMap want{{"A", "old"}};
            if (staged) want[".pivralink-lock"] = "";
            EXPECT_EQ(m.Files("/out"), want);
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u);
        }
    }
}

// A mode change that the file system refuses (fusefat: ENOSYS) is passed over only on the user's
// own file or folder, whose mode gives nobody else anything: on one that shows another owner, as
// a stick mounted for another user does, it is an error.
TEST(PendingFiles, ARefusedModeChangeIsPassedOverOnlyOnTheUsersOwn) {
    const fetest::FileSystemKind fat = *std::find_if(fetest::FileSystemKinds().begin(), fetest::FileSystemKinds().end(),
                                                     [](const auto& k) { return k.name == "fat32_fuse"; });
    for (bool own : {true, false}) {
        ModelFileSystem m(fat);
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old");
        if (!own) m.owner = ::geteuid() + 1;
        UsingFileSystem use(m);
        Error held, saved;
        {
            OutputFolder out;
            held = out.Acquire("/out", {});
        }
        saved = kelvane::files::WriteFileAtomically("/out/A", "new");
        if (own) {
            EXPECT_FALSE(held) << held.Text();
            EXPECT_FALSE(saved) << saved.Text();
        } else {
            EXPECT_EQ(held.Text(), "cannot set the mode of the folder /out/.pivralink-pending: Function not implemented");
            EXPECT_EQ(saved.Text(), "cannot set the mode of the file /out/A: Function not implemented");
            EXPECT_EQ(m.Files("/out")["A"], "old");
        }
    }
}

// Watches the rights that each file made on the file system it forwards to gives, after each call
// that may change them and at each write: those of the file's group, of the user 65534 (of the
// group or among the others, where the file names no such user) and of the others, as rwx bits.
class RightsWatch final : public ForwardingFileSystem {
public:
    explicit RightsWatch(ModelFileSystem& m) : ForwardingFileSystem(m), m_(m) {}
    struct Seen {
        std::string call;
        mode_t group, user, other;
    };
    std::map<int, std::vector<Seen>> seen;  // by descriptor, which the model never gives twice

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && (flags & O_CREAT)) Watch(fd, "create");
        return fd;
    }
    int ChangeGroup(int fd, gid_t group) override { return Watched(fd, "group", ForwardingFileSystem::ChangeGroup(fd, group)); }
    int ChangeMode(int fd, mode_t mode) override { return Watched(fd, "mode", ForwardingFileSystem::ChangeMode(fd, mode)); }
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
        return Watched(fd, std::string("set ") + name, ForwardingFileSystem::SetAttribute(fd, name, value, size));
    }
    int RemoveAttribute(int fd, const char* name) override {
        return Watched(fd, std::string("remove ") + name, ForwardingFileSystem::RemoveAttribute(fd, name));
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        Watch(fd, "write");
        return ForwardingFileSystem::Write(fd, bytes, size);
    }

private:
    int Watched(int fd, const std::string& call, int result) {
        Watch(fd, call);
        return result;
    }
    void Watch(int fd, const std::string& call) {
        if (call != "create" && !seen.count(fd)) return;
        struct stat st {};
        m_.Stat(fd, st);
        mode_t group = st.st_mode >> 3 & 7, other = st.st_mode & 7;
        std::optional<mode_t> user;
        char acl[256];
        ssize_t n = m_.GetAttribute(fd, kAccessAcl, acl, sizeof acl);
        mode_t mask = 7;
        for (ssize_t at = 4; at + 8 <= n; at += 8)
            if (uint8_t(acl[at]) == kMask) mask = acl[at + 2] & 7;
        for (ssize_t at = 4; at + 8 <= n; at += 8) {
            uint32_t id = 0;
            std::memcpy(&id, acl + at + 4, 4);
            if (uint8_t(acl[at]) == kGroup) group = acl[at + 2] & mask;
            if (uint8_t(acl[at]) == kUser && id == 65534) user = acl[at + 2] & mask;
        }
        seen[fd].push_back({call, group, user.value_or(group | other), other});
    }
    ModelFileSystem& m_;
};

// A file that replaces another is made 0600 and gets its rights in the order group, ACL, mode,
// all before its first byte: from its creation to its end it gives nobody more than the file it
// replaces gave (the group r--, the user 65534 rw-, the others r--), not even the ACL's mask (rw-)
// to the group while it has no ACL yet.
TEST(PendingFiles, AReplacingFileGivesNobodyMoreThanTheOldOneFromItsCreationOn) {
    for (bool staged : {false, true}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old", 0664, 1234);
        m.SetAttributes("/out/A", {{kAccessAcl, NamedUserAcl()}});
        RightsWatch watch(m);
        {
            UsingFileSystem use(watch);
            Error e = Save("/out/A", staged);
            ASSERT_FALSE(e) << e.Text();
        }
        // The temporary of the file: the one that got the ACL.
        const std::vector<RightsWatch::Seen>* temp = nullptr;
        for (const auto& [fd, seen] : watch.seen)
            for (const auto& s : seen)
                if (s.call == "set system.posix_acl_access") temp = &seen;
        ASSERT_TRUE(temp);
        std::vector<std::string> calls;
        for (const auto& s : *temp) {
            calls.push_back(s.call);
            EXPECT_EQ(s.group & ~mode_t{4}, 0u) << s.call << (staged ? ", staged" : ", beside");
            EXPECT_EQ(s.user & ~mode_t{6}, 0u) << s.call << (staged ? ", staged" : ", beside");
            EXPECT_EQ(s.other & ~mode_t{4}, 0u) << s.call << (staged ? ", staged" : ", beside");
        }
        EXPECT_EQ(temp->front().user, 0u) << "made 0600";
        EXPECT_EQ(calls, (std::vector<std::string>{"create", "group", "set system.posix_acl_access", "mode", "write"}))
            << (staged ? "staged" : "beside");
        EXPECT_EQ(m.AttributesOf("/out/A").at(kAccessAcl), NamedUserAcl());
        EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0664u);
    }
}

// The umask of the process while it lives, the earlier one back afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : earlier_(::umask(mask)) {}
    ~Umask() { ::umask(earlier_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t earlier_;
};

// A file's extended attribute on the system's calls, links not followed; empty when it has none.
std::string AttributeOf(const std::string& path, const char* name) {
    char value[512];
    ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

// On the system's own calls and the kernel's ACLs: a new file gets what any file made in its
// folder gets (as one that the test makes with 0666 beside it), the umask's part or the folder's
// default ACL; a file that replaces one without an ACL gets none of the folder's.
TEST(PendingFiles, OnTheSystemsCallsANewFileGetsWhatItsFolderGivesAndAReplacingOneNoAclOfIt) {
    fetest::TempDir dir;
    Umask umask(027);
    fs::create_directory(dir / "out");
    const std::string defaultAcl = NamedUserAcl();
    if (::setxattr((dir / "out").c_str(), kDefaultAcl, defaultAcl.data(), defaultAcl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
    fs::create_directory(dir / "plain");
    ::removexattr((dir / "plain").c_str(), kDefaultAcl);
    for (const std::string folder : {"out", "plain"}) {
        const std::string made = dir / (folder + "/made");
        ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        struct stat want {};
        ASSERT_EQ(::stat(made.c_str(), &want), 0);
        for (bool staged : {false, true}) {
            const std::string name = folder + (staged ? ", staged" : ", beside");
            const std::string target = dir / (folder + "/A"), old = dir / (folder + "/B");
            fs::remove(target);
            Error e = Save(target, staged);
            ASSERT_FALSE(e) << name << ": " << e.Text();
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, want.st_mode & 07777) << name;
            EXPECT_EQ(AttributeOf(target, kAccessAcl), AttributeOf(made, kAccessAcl)) << name;
            // A file without an ACL, replaced.
            fs::remove(old);
            ::close(::open(old.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
            ASSERT_EQ(::removexattr(old.c_str(), kAccessAcl) == 0 || errno == ENODATA, true) << std::strerror(errno);
            ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
            e = Save(old, staged);
            ASSERT_FALSE(e) << name << ": " << e.Text();
            ASSERT_EQ(::stat(old.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
            EXPECT_EQ(AttributeOf(old, kAccessAcl), "") << name;
        }
    }
    EXPECT_NE(AttributeOf(dir / "out/made", kAccessAcl), "");  // the kernel gave it the default ACL
}

// A link under the target's name is replaced by a file with no more access than the file it led
// to (its mode, group, ACL and attributes), which stays as it was; a link that leads to no regular
// file gives 0600. The log says that the link was replaced and where it led.
TEST(PendingFiles, ALinkedTargetIsReplacedByAFileWithTheRightsOfTheFileItLedTo) {
    fetest::TempDir dir;
    Umask umask(022);
    fs::create_directory(dir / "out");
    const std::string shared = dir.Write("private/shared", "old"), kept = dir.Write("private/kept", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    const std::string acl = AclOf({{kOwner, 6, ~0u}, {kUser, 4, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    const bool acls = ::setxattr(shared.c_str(), kAccessAcl, acl.data(), acl.size(), 0) == 0;
    const bool notes = ::setxattr(shared.c_str(), "user.note", "checked", 7, 0) == 0;
    const std::string folder = dir / "private", target = dir / "out/A";
    struct Case {
        std::string leadsTo;
        mode_t wantMode;
        std::string wantAcl, said;
    };
    const std::string replaced = "the symbolic link " + target + " to \"";
    for (const auto& c : std::vector<Case>{
             {"../private/kept", 0600, "", replaced + "../private/kept\" is replaced by a file with the rights of the file it leads to"},
             {shared, 0640, acls ? acl : "", replaced + shared + "\" is replaced by a file with the rights of the file it leads to"},
             {"../private/missing", 0600, "",
              replaced + "../private/missing\" is replaced by a file of mode 0600, since what it leads to cannot be looked "
                         "at (No such file or directory)"},
             {folder, 0600, "",
              replaced + folder + "\" is replaced by a file of mode 0600, since what it leads to is not a regular file"}}) {
        for (bool staged : {false, true}) {
            const std::string name = c.leadsTo + (staged ? ", staged" : ", beside");
            fs::remove(target);
            fs::create_symlink(c.leadsTo, target);
            std::vector<std::string> log;
            Error e = Save(target, staged, &log);
            ASSERT_FALSE(e) << name << ": " << e.Text();
            struct stat st {};
            ASSERT_EQ(::lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name;
            EXPECT_EQ(AttributeOf(target, kAccessAcl), c.wantAcl) << name;
            EXPECT_EQ(AttributeOf(target, "user.note"), notes && c.leadsTo == shared ? "checked" : "") << name;
            EXPECT_EQ(fetest::ReadFile(target), "new") << name;
            if (staged) {
                EXPECT_EQ(log, std::vector<std::string>{c.said}) << name;
            }
        }
    }
    EXPECT_EQ(fetest::ReadFile(kept) + fetest::ReadFile(shared), "oldold");
}

// ---------------------------------------------------------------- the lock and the folders' failures

// A run that waited on a lock file whose name was removed meanwhile does not keep a lock that
// nobody else finds: it locks the file that the name leads to now.
TEST(OutputFolderLock, ALockWhoseNameWasRemovedDuringTheWaitIsTakenAgainUnderItsName) {
    fetest::TempDir dir;
    fs::create_directory(dir / "out");
    std::optional<OutputFolder> first(std::in_place);
    Error e = first->Acquire(dir / "out", {});
    ASSERT_FALSE(e) << e.Text();
    OutputFolder second;
    int asked = 0;
    e = second.Acquire(dir / "out", [&] {
        if (asked++ == 0) {
            fs::remove(dir / "out/.pivralink-lock");
            first.reset();
        }
        return false;
    });
    ASSERT_FALSE(e) << e.Text();
    int named = ::open((dir / "out/.pivralink-lock").c_str(), O_RDWR);
    ASSERT_GE(named, 0);
    EXPECT_NE(::flock(named, LOCK_EX | LOCK_NB), 0);
    ::close(named);
}

// A run that gives up its wait for the folder gets an error, whichever run holds it: one with its
// lock, or one whose staging folder's marker is locked (its lock file since replaced).
TEST(OutputFolderLock, AHoldGivenUpWhileAnotherRunHoldsTheFolderIsAnError) {
    for (bool byMarker : {false, true}) {
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        OutputFolder first;
        int marker = -1;
        if (byMarker) {
            dir.Write("out/.pivralink-pending/.pivralink-in-use", "");
            marker = ::open((dir / "out/.pivralink-pending/.pivralink-in-use").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(marker, LOCK_EX), 0);
        } else {
            ASSERT_FALSE(first.Acquire(dir / "out", {}));
        }
        int asked = 0;
        OutputFolder second;
        Error e = second.Acquire(dir / "out", [&] { return ++asked > 0; });
        EXPECT_TRUE(e) << byMarker;
        EXPECT_EQ(e.Text(), "stopped while another run held the folder " + (dir / "out")) << byMarker;
        EXPECT_EQ(asked, 1) << byMarker;
        if (marker >= 0) ::close(marker);
    }
}

// Something other than a file under the lock's name is refused at once: a FIFO is not waited on,
// and no wait for a lock begins.
TEST(OutputFolderLock, AFifoOrAFolderAtTheLocksNameIsRefusedAsNotAFile) {
    for (bool fifo : {true, false}) {
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        if (fifo) ASSERT_EQ(::mkfifo((dir / "out/.pivralink-lock").c_str(), 0600), 0);
        else fs::create_directory(dir / "out/.pivralink-lock");
        int asked = 0;
        OutputFolder out;
        Error e = out.Acquire(dir / "out", [&] { return ++asked > 0; });
        EXPECT_EQ(e.Text(), "cannot lock the folder " + (dir / "out") + ": .pivralink-lock is not a file") << fifo;
        EXPECT_EQ(asked, 0) << fifo;
    }
}

// Acts in the middle of the layer's calls, as another process would, and fails them: each hook
// gets the last part of the name that the call acts on (a rename's new name) and fails the call
// with EIO when it returns true.
class Meddler final : public ForwardingFileSystem {
public:
    std::function<bool(const std::string& to)> beforeRename;
    std::function<bool(const std::string& name)> beforeUnlink;
    std::function<void(const std::string& name)> afterMkdir;
    bool noLinks = false;  // links refused as where the file system makes none

    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (beforeRename && beforeRename(Last(to))) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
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

private:
    static std::string Last(const char* name) { return fs::path(name).filename().string(); }
};

// A commit of the new A and B and the removal of R over the old files of `dir`/out through `fs`,
// the folder let go after it: the commit's error, and what was said by its end and by the end.
struct Committed {
    Error error;
    std::vector<std::string> saidByTheCommit, log, alerts;
};
Committed CommitThrough(kelvane::files::FileSystem& fs, const fetest::TempDir& dir) {
    Committed c;
    UsingFileSystem use(fs);
    OutputFolder out;
    c.error = out.Acquire(dir / "out", {}, [&](const std::string& l) { c.log.push_back(l); },
                          [&](const std::string& l) { c.alerts.push_back(l); });
    PendingFile a, b;
    if (!c.error) c.error = WriteOutput(a, dir / "out/A", "new A", &out);
    if (!c.error) c.error = WriteOutput(b, dir / "out/B", "new B", &out);
    if (!c.error) c.error = out.Commit({&a, &b}, {dir / "out/R"});
    c.saidByTheCommit = c.log;
    out.Release();
    return c;
}

// The staging folder swapped for a link between its making and its opening: the hold fails, and
// the folder that the link leads to is left as it was.
TEST(OutputFolderLock, AStagingFolderSwappedForALinkBeforeItIsOpenedIsNotHeld) {
    fetest::TempDir dir;
    fs::create_directories(dir / "out");
    dir.Write("elsewhere/notes", "notes");
    fs::permissions(dir / "elsewhere", fs::perms(0755));
    Meddler meddler;
    meddler.afterMkdir = [&](const std::string& name) {
        if (name != ".pivralink-pending") return;
        fs::remove(dir / "out/.pivralink-pending");
        fs::create_directory_symlink(dir / "elsewhere", dir / "out/.pivralink-pending");
    };
    Error e;
    {
        UsingFileSystem use(meddler);
        OutputFolder out;
        e = out.Acquire(dir / "out", {});
    }
    EXPECT_TRUE(e.Text().starts_with("cannot make the folder " + (dir / "out/.pivralink-pending") + ": ")) << e.Text();
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir / "elsewhere")) names.push_back(f.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"notes"});
    EXPECT_EQ(fs::status(dir / "elsewhere").permissions(), fs::perms(0755));
}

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
    int ChangeMode(int fd, mode_t mode) override { return Fails("chmod", "", true) ? -1 : ForwardingFileSystem::ChangeMode(fd, mode); }

private:
    bool Fails(const char* operation, const std::string& name, bool applies) {
        if (!applies || operation_ != operation || fs::path(name).filename() != name_) return false;
        errno = EACCES;
        return true;
    }
    std::string operation_, name_;
};

// An error names the operation that failed and what it failed on, not the folder around it.
TEST(Folders, AFailureNamesItsOperationAndItsObject) {
    struct Case {
        const char* operation;
        const char* name;  // that it fails on
        std::function<std::string(const std::string& dir)> run;
        std::function<std::string(const std::string& dir)> said;
    };
    auto scoped = [](const std::string& dir) {
        kelvane::files::ScopedFolder folder;
        return folder.Make(dir).Text();
    };
    auto held = [](const std::string& dir) {
        OutputFolder out;
        return out.Acquire(dir, {}).Text();
    };
    auto privateFolder = [](const std::string& dir) {
        return kelvane::files::MakePrivateFolder(dir, "pivralink/logs").Text();
    };
    for (const auto& c : std::vector<Case>{
             {"create", ".pivralink-in-use", scoped,
              [](const std::string& dir) { return "cannot make the marker file " + dir + "/"; }},
             {"create", ".pivralink-in-use", held,
              [](const std::string& dir) {
                  return "cannot make the marker file " + dir + "/.pivralink-pending/.pivralink-in-use: Permission denied";
              }},
             {"mkdir", "pivralink", privateFolder,
              [](const std::string& dir) { return "cannot make the folder " + dir + "/pivralink: Permission denied"; }},
             {"chmod", "",
              [&](const std::string& dir) {
                  ::mkdir((dir + "/pivralink").c_str(), 0755);
                  return privateFolder(dir);
              },
              [](const std::string& dir) { return "cannot give mode 0700 to the folder " + dir + "/pivralink: Permission denied"; }},
             // The mode change is what failed, not the making of the folder.
             {"chmod", "", held,
              [](const std::string& dir) {
                  return "cannot set the mode of the folder " + dir + "/.pivralink-pending: Permission denied";
              }},
             {"chmod", "", scoped, [](const std::string& dir) { return "cannot set the mode of the folder " + dir + "/"; }}}) {
        fetest::TempDir dir;
        FailingOn failing(c.operation, c.name);
        std::string said;
        {
            UsingFileSystem use(failing);
            said = c.run(dir.path());
        }
        EXPECT_TRUE(said.starts_with(c.said(dir.path()))) << c.operation << " " << c.name << ": " << said;
        // Nothing is left of what failed (the lock of an output folder stays, as it always does).
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (std::string(c.name) == ".pivralink-in-use") {
                EXPECT_EQ(e.path().filename(), ".pivralink-lock") << said;
            }
    }
}

// ---------------------------------------------------------------- working folders

std::string NewId() { return kelvane::math::GUID::NewID(); }

// Only the folders that a working folder of a run that is gone leaves: of the user's own, of
// the GUID form the program makes, not links, with a marker that is a regular file nobody holds
// (or, killed while it removed one, empty).
TEST(WorkingFolders, OnlyTheProgramsOwnAbandonedFoldersAreRemoved) {
    fetest::TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the entry it makes in the folder
        bool removed;
        bool needsRoot = false;
    };
    std::optional<kelvane::files::ScopedFolder> live;
    const std::vector<Case> cases{
        {"an abandoned working folder",
         [&] {
             std::string id = NewId();
             dir.Write(id + "/.pivralink-in-use", "");
             dir.Write(id + "/work/data", "x");
             return id;
         },
         true},
        {"an empty working folder", [&] { std::string id = NewId(); fs::create_directory(dir / id); return id; }, true},
        {"a working folder in use",
         [&] {
             EXPECT_FALSE(live.emplace().Make(dir.path()));
             return fs::path(live->Path()).filename().string();
         },
         false},
        {"a folder of another name with an empty marker", [&] { dir.Write("Drawings/.pivralink-in-use", ""); return std::string("Drawings"); }, false},
        {"a FIFO as marker",
         [&] {
             std::string id = NewId();
             fs::create_directory(dir / id);
             ::mkfifo((dir / (id + "/.pivralink-in-use")).c_str(), 0600);
             return id;
         },
         false},
        {"a link as marker",
         [&] {
             std::string id = NewId();
             dir.Write("elsewhere", "");
             fs::create_directory(dir / id);
             fs::create_symlink(dir / "elsewhere", dir / (id + "/.pivralink-in-use"));
             return id;
         },
         false},
        {"a link to a folder with a marker",
         [&] {
             std::string id = NewId();
             dir.Write("target/.pivralink-in-use", "");
             fs::create_directory_symlink(dir / "target", dir / id);
             return id;
         },
         false},
        {"an upper-case GUID", [&] {
             std::string id = NewId();
             for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             dir.Write(id + "/.pivralink-in-use", "");
             return id;
         }, false},
        {"a GUID the program does not make",
         [&] {
             std::string id = NewId();
             id[14] = '1';
             dir.Write(id + "/.pivralink-in-use", "");
             return id;
         },
         false},
        {"another user's folder",
         [&] {
             std::string id = NewId();
             dir.Write(id + "/.pivralink-in-use", "");
             EXPECT_EQ(::chown((dir / id).c_str(), 65534, 65534), 0);
             return id;
         },
         false, true}};
    std::string skipped;  // the cases that need root, when it is not
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        std::string made = c.make();
        std::vector<std::string> log;
        kelvane::files::RemoveAbandonedFolders(dir.path(), [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / made)), c.removed) << c.name;
        EXPECT_EQ(log, c.removed ? std::vector<std::string>{"removed the working folder " + (dir / made) +
                                                            " that an ended run left"}
                                 : std::vector<std::string>{})
            << c.name;
        live.reset();
        fs::remove_all(dir / made);
    }
    EXPECT_TRUE(fs::exists(dir / "target/.pivralink-in-use"));
    if (!skipped.empty()) GTEST_SKIP() << "only root can give a folder to another user: " << skipped;
}

// A second process removes abandoned folders beside one that a run makes again and again: no
// folder that a run has made is ever taken from it.
TEST(WorkingFolders, ARunThatRemovesAbandonedFoldersNeverTakesOneBeingMade) {
    fetest::TempDir dir;
    const std::string stop = dir / "stop";
    fs::create_directory(dir / "work");
    pid_t remover = ::fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        while (::access(stop.c_str(), F_OK) != 0) kelvane::files::RemoveAbandonedFolders(dir / "work");
        ::_exit(0);
    }
    int lost = 0;
    for (int i = 0; i < 3000; ++i) {
        kelvane::files::ScopedFolder folder;
        struct stat st {};
        lost += folder.Make(dir / "work") || ::lstat((folder.Path() + "/.pivralink-in-use").c_str(), &st) != 0;
    }
    dir.Write("stop", "");
    int status = 0;
    ::waitpid(remover, &status, 0);
    EXPECT_EQ(lost, 0);
}

}  // namespace

namespace {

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
                std::string which = std::string(kind) + " " + std::to_string(n) + (noLinks ? ", without hard links" : "");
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
                    ASSERT_FALSE(WriteOutput(a, dir / "out/A", "new A", &out)) << which;
                    ASSERT_FALSE(WriteOutput(b, dir / "out/B", "new B", &out)) << which;
                    failing.armed = true;
                    e = out.Commit({&a, &b}, {dir / "out/R"});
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
    ASSERT_FALSE(WriteOutput(a, dir / "out/A", "new A", &out));
    fs::rename(dir / "out/.pivralink-pending", dir / "out/moved");
    fs::create_directory(dir / "out/.pivralink-pending");
    Error e = out.Commit({&a}, {});
    EXPECT_EQ(e.Text(), "cannot write in " + (dir / "out") + ": its folder .pivralink-pending was moved or removed during the run");
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    out.Release();
    EXPECT_TRUE(fs::is_empty(dir / "out/moved"));
    EXPECT_TRUE(fs::is_empty(dir / "out/.pivralink-pending"));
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
    EXPECT_EQ(c.error.Text(), "cannot write " + (dir / "out/B") + ": Input/output error");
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
    EXPECT_EQ(c.alerts, std::vector<std::string>{"the earlier file of " + (dir / "out/A") +
                                               ", which an unfinished commit could not put back, is kept as " + oldA});
}

// A commit whose staging folder is moved away while it runs, and whose undo then fails, leaves
// that folder with its journal and its backups: nothing of it is removed when the run lets go.
TEST(OutputFolderCommit, AStagingFolderMovedDuringACommitWhoseUndoFailsKeepsItsJournalAndBackups) {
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
    Committed c = CommitThrough(meddler, dir);
    ASSERT_TRUE(moved);
    EXPECT_EQ(c.error.Text(), "cannot write " + (dir / "out/A") + ": Input/output error");
    for (const std::string& line : {"cannot put back " + (dir / "out/A") + ": Input/output error",
                                    "left the folder moved from " + (dir / "out/.pivralink-pending") +
                                        " as it is: it holds a journal"})
        EXPECT_NE(std::find(c.log.begin(), c.log.end(), line), c.log.end()) << line << " in " << testing::PrintToString(c.log);
    EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");  // put back before the undo failed
    EXPECT_TRUE(fs::exists(dir / "out/moved/journal"));
    FileMap backups = BackupsIn(dir / "out/moved");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second, "old A");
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
            ASSERT_FALSE(WriteOutput(f, target, "new A", &other));
        } else if (c == "already committed") {
            ASSERT_FALSE(WriteOutput(f, target, "new A", &out));
            ASSERT_FALSE(out.Commit({&f}, {}));
        } else {
            FailingOn failing("chmod", "");  // the replaced file's mode cannot be given to the new one
            UsingFileSystem use(failing);
            ASSERT_TRUE(WriteOutput(f, target, "new A", &out));
        }
        const FileMap before{{"out", fetest::ReadFile(dir / "out/A")}, {"other", fetest::ReadFile(dir / "other/A")}};
        Error e = out.Commit({&f}, {});
        EXPECT_EQ(e.Text(), "cannot write " + target + ": it is not an output of " + (dir / "out")) << c;
        const FileMap after{{"out", fetest::ReadFile(dir / "out/A")}, {"other", fetest::ReadFile(dir / "other/A")}};
        EXPECT_EQ(after, before) << c;
    }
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
        EXPECT_TRUE(log[0].starts_with("refused the journal " + (dir / "out/.pivralink-pending/journal") + ": it is not a file"))
            << log[0];
    }
    {
        fetest::TempDir dir;
        dir.Write("elsewhere/notes", "notes");
        fs::create_directories(dir / "out");
        fs::create_directory_symlink(dir / "elsewhere", dir / "out/.pivralink-pending");
        OutputFolder out;
        Error e = out.Acquire(dir / "out", {});
        EXPECT_EQ(e.Text(), "refused the folder " + (dir / "out/.pivralink-pending") +
                                ": it is not a folder of this user's own");
        EXPECT_EQ(fetest::ReadFile(dir / "elsewhere/notes"), "notes");
    }
}

// ---------------------------------------------------------------- markers that cannot be probed

// Fails the lock, or the opening, of a marker with the error given.
class MarkerFaults final : public ForwardingFileSystem {
public:
    int lockError = 0, openError = 0;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (openError && std::string(name) == ".pivralink-in-use" && !(flags & O_CREAT)) return errno = openError, -1;
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && std::string(name) == ".pivralink-in-use") markers_.insert(fd);
        return fd;
    }
    int Close(int fd) override {
        markers_.erase(fd);
        return ForwardingFileSystem::Close(fd);
    }
    int Lock(int fd, int operation) override {
        if (lockError && markers_.count(fd)) return errno = lockError, -1;
        return ForwardingFileSystem::Lock(fd, operation);
    }

private:
    std::set<int> markers_;
};

// A marker whose lock cannot be tried, or that cannot be opened, may be held by a run that lives:
// neither a staging folder nor a working folder is then taken; the error says why.
TEST(Markers, AMarkerThatCannotBeProbedIsTakenAsLive) {
    struct Case {
        const char* name;
        int lockError, openError;
        const char* cause;
    };
    for (const auto& c : std::vector<Case>{{"no locks left", ENOLCK, 0, "No locks available"},
                                           {"no descriptors left", 0, EMFILE, "Too many open files"}}) {
        fetest::TempDir dir;
        dir.Write("out/.pivralink-pending/.pivralink-in-use", "");
        dir.Write("out/.pivralink-pending/file.AAAAAA", "a run's output");
        const std::string id = kelvane::math::GUID::NewID();
        dir.Write(id + "/.pivralink-in-use", "");
        dir.Write(id + "/data", "a run's data");
        MarkerFaults faults;
        faults.lockError = c.lockError;
        faults.openError = c.openError;
        Error e;
        std::vector<std::string> log;
        {
            UsingFileSystem use(faults);
            OutputFolder out;
            e = out.Acquire(dir / "out", {});
            kelvane::files::RemoveAbandonedFolders(dir.path(), [&](const std::string& l) { log.push_back(l); });
        }
        EXPECT_EQ(e.Text(), "cannot tell whether a run uses " + (dir / "out/.pivralink-pending") + ": " + c.cause) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "out/.pivralink-pending/file.AAAAAA"), "a run's output") << c.name;
        EXPECT_EQ(log, std::vector<std::string>{"cannot tell whether a run uses " + (dir / id) + ": " + c.cause}) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / (id + "/data")), "a run's data") << c.name;
    }
}

// ---------------------------------------------------------------- working folders made in a race

// Removes the working folder being made between the making of its marker and its lock, as a run
// that removes abandoned folders may.
class RemovedBeforeTheLock final : public ForwardingFileSystem {
public:
    explicit RemovedBeforeTheLock(std::string parent) : parent_(std::move(parent)) {}
    std::vector<std::string> made;
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        made.push_back(name);
        return ForwardingFileSystem::MkdirAt(dir, name, mode);
    }
    int Lock(int fd, int operation) override {
        if (made.size() == 1 && !removed_) {
            removed_ = true;
            ::unlink((parent_ + "/" + made[0] + "/.pivralink-in-use").c_str());
            ::rmdir((parent_ + "/" + made[0]).c_str());
        }
        return ForwardingFileSystem::Lock(fd, operation);
    }

private:
    std::string parent_;
    bool removed_ = false;
};

// A working folder taken between its marker's making and its lock is made again under another
// name: the folder handed out always exists and holds its marker.
TEST(WorkingFolders, AFolderTakenBeforeItsMarkerIsLockedIsMadeAgain) {
    fetest::TempDir dir;
    RemovedBeforeTheLock race(dir.path());
    kelvane::files::ScopedFolder folder;
    {
        UsingFileSystem use(race);
        ASSERT_FALSE(folder.Make(dir.path()));
    }
    ASSERT_EQ(race.made.size(), 2u);
    EXPECT_EQ(folder.Path(), dir / race.made[1]);
    EXPECT_TRUE(fs::is_regular_file(folder.Path() + "/.pivralink-in-use"));
}

}  // namespace

// ---------------------------------------------------------------- the journal's coding

namespace {

using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::EncodeJournal;
using kelvane::files::detail::JournalEntry;

JournalEntry Entry(int i) {
    JournalEntry e;
    e.target = "target-" + std::to_string(i);
    e.temp = "file." + std::string(6, char('A' + i % 26));
    e.temp[5] = char('a' + i / 26 % 26);
    e.temp[6] = char('a' + i / 676 % 26);
    e.placed = {uint64_t(i + 1), 5, 7, 0, false, kelvane::files::detail::DigestOf(e.target)};
    if (i % 2) {
        e.backup = "backup." + e.temp.substr(5);
        e.kind = kelvane::files::detail::BackupKind(1 + i % 4 / 2);
        e.backedUp = {uint64_t(i + 100000), 9, 11, 999999999, false, std::nullopt};
        if (i % 4 == 3) e.backedUp.digest = kelvane::files::detail::DigestOf(e.backup);
    }
    return e;
}

// The largest journal a commit writes is taken whole, one entry more is refused; a journal cut
// at any length is refused, each read from a buffer of exactly its length (where the sanitizers
// see a read past its end).
TEST(JournalCoding, TheLargestJournalIsTakenAndEveryCutOneRefused) {
    std::vector<JournalEntry> entries;
    for (int i = 0; i < int(kelvane::files::detail::kMaxJournalEntries); ++i) entries.push_back(Entry(i));
    auto decoded = DecodeJournal(EncodeJournal(entries), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    EXPECT_EQ(decoded.Value().size(), entries.size());
    EXPECT_EQ(EncodeJournal(decoded.Value()), EncodeJournal(entries));
    entries.push_back(Entry(int(entries.size())));
    EXPECT_EQ(DecodeJournal(EncodeJournal(entries), "J").Failure().Text(), "refused the journal J: it names too many files");

    const std::string whole = EncodeJournal({Entry(0), Entry(1), Entry(2)});
    ASSERT_TRUE(DecodeJournal(whole, "J").HasValue());
    for (size_t length = 0; length < whole.size(); ++length) {
        std::unique_ptr<char[]> cut(new char[length]);
        std::memcpy(cut.get(), whole.data(), length);
        EXPECT_TRUE(DecodeJournal(std::string_view(cut.get(), length), "J").Failure()) << length;
    }
}

// A target's name may take all the 255 bytes of a name: it is committed, and a journal naming
// it is read.
TEST(JournalCoding, ATargetOfTheLongestNameIsCommittedAndItsJournalRead) {
    const std::string name(255, 'n');
    fetest::TempDir dir;
    dir.Write("out/" + name, "old");
    {
        OutputFolder out;
        ASSERT_FALSE(out.Acquire(dir / "out", {}));
        PendingFile f;
        ASSERT_FALSE(WriteOutput(f, dir / ("out/" + name), "new", &out));
        Error e = out.Commit({&f}, {});
        ASSERT_FALSE(e) << e.Text();
    }
    EXPECT_EQ(fetest::ReadFile(dir / ("out/" + name)), "new");
    JournalEntry e;
    e.target = name;
    e.temp = "file.AAAAAA";
    e.placed = {2, 3, 4, 0, false, kelvane::files::detail::DigestOf("new")};
    auto decoded = DecodeJournal(EncodeJournal({e}), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    ASSERT_EQ(decoded.Value().size(), 1u);
    EXPECT_EQ(decoded.Value()[0].target, name);
}

}  // namespace

// ---------------------------------------------------------------- errors and their causes

namespace {

// Fails with EIO the calls that `fails` picks by their kind ("stat", "statat", "sync", "unlink")
// and the name they act on (for a descriptor, the name it was opened by).
class FailsWhere final : public ForwardingFileSystem {
public:
    std::function<bool(const std::string& call, const std::string& name)> fails;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0) names_[fd] = fs::path(name).filename().string();
        return fd;
    }
    int Stat(int fd, struct stat& st) override { return Fails("stat", names_[fd]) ? -1 : ForwardingFileSystem::Stat(fd, st); }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return Fails("statat", name) ? -1 : ForwardingFileSystem::StatAt(dir, name, st, flags);
    }
    int Sync(int fd) override { return Fails("sync", names_[fd]) ? -1 : ForwardingFileSystem::Sync(fd); }
    int UnlinkAt(int dir, const char* name, int flags) override {
        return Fails("unlink", name) ? -1 : ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }

private:
    bool Fails(const std::string& call, const std::string& name) {
        if (!fails || !fails(call, name)) return false;
        errno = EIO;
        return true;
    }
    std::map<int, std::string> names_;
};

// An error is one by the way it was made, whatever it says: even with no words and no cause.
TEST(Errors, AnErrorCountsAsOneWhateverItSays) {
    EXPECT_FALSE(Error());
    EXPECT_TRUE(Error::Because("", "", ""));
    EXPECT_TRUE(Error::Of("", "", 0));
    EXPECT_EQ(Error::Of("cannot write", "/out/A", EIO).Text(), "cannot write /out/A: Input/output error");
}

// A result holds a value or an error, never both: the value of a failed one cannot be used
// unnoticed, and one made of no error and no value is refused when it is made.
TEST(Errors, AResultHoldsAValueOrAnErrorAndItsValueIsCheckedWhenUsed) {
    kelvane::files::Result<int> good = 5, bad = Error::Of("cannot read", "/x", EIO);
    EXPECT_TRUE(good.HasValue());
    EXPECT_FALSE(good.Failure());
    EXPECT_EQ(good.Value(), 5);
    EXPECT_FALSE(bad.HasValue());
    EXPECT_EQ(bad.Failure().Text(), "cannot read /x: Input/output error");
    EXPECT_THROW((void)bad.Value(), std::logic_error);
    EXPECT_THROW(kelvane::files::Result<int>{Error()}, std::logic_error);
}

// A journal that cannot be removed after a failed commit's undo is said with its cause, and the
// backups stay with it until a later run has removed it.
TEST(OutputFolderCommit, AJournalThatCannotBeRemovedAfterAnUndoIsSaidAndTheBackupsStay) {
    fetest::TempDir dir;
    dir.Write("out/A", "old A");
    dir.Write("out/R", "old R");
    Meddler meddler;
    bool journalStays = true;
    meddler.beforeRename = [](const std::string& to) { return to == "B"; };
    meddler.beforeUnlink = [&](const std::string& name) { return journalStays && name == "journal"; };
    Committed c = CommitThrough(meddler, dir);
    EXPECT_EQ(c.error.Text(), "cannot write " + (dir / "out/B") + ": Input/output error");
    const std::string cause = "cannot write in " + (dir / "out/.pivralink-pending") + ": Input/output error";
    EXPECT_NE(std::find(c.saidByTheCommit.begin(), c.saidByTheCommit.end(), cause), c.saidByTheCommit.end())
        << testing::PrintToString(c.saidByTheCommit);
    EXPECT_EQ(fetest::ReadFile(dir / "out/A"), "old A");
    EXPECT_EQ(fetest::ReadFile(dir / "out/R"), "old R");
    // A's backup went back under its name; R's stays beside the journal, as the run left them.
    EXPECT_TRUE(fs::exists(dir / "out/.pivralink-pending/journal"));
    FileMap backups = BackupsIn(dir / "out/.pivralink-pending");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups.begin()->second, "old R");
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

// What fails in the layer's own housekeeping is said with its cause, never taken for something
// else or passed over.
TEST(Folders, EveryFailureIsSaidWithItsCause) {
    struct Case {
        const char* name;
        std::function<void(fetest::TempDir&)> prepare;
        std::function<bool(const std::string&, const std::string&)> fails;
        std::string said;  // in the error, or in the log ("{dir}" for the test's folder)
    };
    const std::string id = kelvane::math::GUID::NewID();
    auto staging = [](fetest::TempDir& d) { d.Write("out/.pivralink-pending/file.AAAAAA", "left"); };
    for (const auto& c : std::vector<Case>{
             {"the staging folder's status", staging,
              [](const std::string& call, const std::string& name) { return call == "stat" && name == ".pivralink-pending"; },
              "cannot use the folder {dir}/out/.pivralink-pending: Input/output error"},
             {"a working folder's status", [&](fetest::TempDir& d) { d.Write("out/" + id + "/.pivralink-in-use", ""); },
              [&](const std::string& call, const std::string& name) { return call == "statat" && name == id; },
              "cannot look at {dir}/out/" + id + ": Input/output error"},
             // The folder made for its files is synced into the output folder before they move.
             {"the sync after a refused journal's folder is moved aside",
              [](fetest::TempDir& d) { d.Write("out/.pivralink-pending/journal", "not a journal"); },
              [](const std::string& call, const std::string& name) { return call == "sync" && name == "out"; },
              "refused the journal {dir}/out/.pivralink-pending/journal: it is not a journal of this program; cannot "
              "write in {dir}/out: Input/output error"},
             {"the staging folder's removal when the folder is let go", {},
              [](const std::string& call, const std::string& name) { return call == "unlink" && name == ".pivralink-in-use"; },
              "cannot remove {dir}/out/.pivralink-pending/.pivralink-in-use: Input/output error"}}) {
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        if (c.prepare) c.prepare(dir);
        FailsWhere failing;
        failing.fails = c.fails;
        std::vector<std::string> said;
        {
            UsingFileSystem use(failing);
            auto log = [&](const std::string& l) { said.push_back(l); };
            OutputFolder out;
            if (Error e = out.Acquire(dir / "out", {}, log)) said.push_back(e.Text());
            out.Release();
            kelvane::files::RemoveAbandonedFolders(dir / "out", log);
        }
        std::string want = c.said;
        for (size_t at; (at = want.find("{dir}")) != std::string::npos;) want.replace(at, 5, dir.path());
        EXPECT_NE(std::find(said.begin(), said.end(), want), said.end()) << c.name << ": " << testing::PrintToString(said);
    }
}

// A folder just made whose status cannot be had is no folder made: that it has the user's rights
// cannot be known.
TEST(Folders, AFolderMadeWhoseStatusCannotBeHadIsAnError) {
    fetest::TempDir dir;
    FailsWhere failing;
    failing.fails = [](const std::string& call, const std::string& name) { return call == "stat" && name == "b"; };
    Error e;
    {
        UsingFileSystem use(failing);
        e = kelvane::files::MakeFolders(dir / "a/b");
    }
    EXPECT_EQ(e.Text(), "cannot make the folder " + dir / "a/b" + ": Input/output error");
}

}  // namespace

// ---------------------------------------------------------------- commits killed anywhere, journals of every version

namespace {

using Image = std::shared_ptr<const ModelFileSystem::Image>;
// A shim put around each model file system of a test, for the run on it (none: the model itself).
using Shim = std::function<std::unique_ptr<kelvane::files::FileSystem>(ModelFileSystem&)>;

// A file system through its shim, for as long as it lives.
class Through {
public:
    Through(ModelFileSystem& m, const Shim& shim) : shim_(shim ? shim(m) : nullptr), use_(shim_ ? *shim_ : m) {}

private:
    std::unique_ptr<kelvane::files::FileSystem> shim_;
    UsingFileSystem use_;
};

// What a folder holds as its user sees it: each regular file's bytes, each symbolic link as "-> "
// and its text.
FileMap Contents(const ModelFileSystem& m, const std::string& folder) {
    FileMap files = m.Files(folder);
    files.erase(".pivralink-lock");
    for (const auto& [name, text] : m.Links(folder)) files[name] = "-> " + text;
    return files;
}

std::string Listed(const FileMap& files) {
    std::string found;
    for (const auto& [name, bytes] : files) found += " " + name + "=" + bytes.substr(0, 40);
    return found;
}

// The next run holds /out of the file system in use and lets it go: its error's text (empty: none),
// and what it said in the log and as alerts.
struct NextRun {
    std::string error;
    std::vector<std::string> log, alerts;
};
NextRun HoldAndLetGo() {
    NextRun r;
    OutputFolder next;
    Error e = next.Acquire("/out", {}, [&](const std::string& l) { r.log.push_back(l); },
                           [&](const std::string& l) { r.alerts.push_back(l); });
    if (e) r.error = e.Text();
    return r;
}

// A commit on `m` killed after each of its changes, and each disk it leaves recovered by the next
// run (through the shim, like the commit): what is wrong after the first cut that leaves something
// wrong, empty when each leaves the files before the commit or after it whole (after it, once it
// returned), with no refusal and nothing of the layer's own but the lock. `commit` commits on the
// file system in use and sets `committed` when the commit returns.
using Commit = std::function<void(bool& committed)>;

// The disk after each change of a commit on `m` (through the shim), with whether the commit had
// returned; none when it did not go through.
std::vector<std::pair<Image, bool>> CommitPoints(ModelFileSystem& m, const Commit& commit, const Shim& shim = {}) {
    std::vector<std::pair<Image, bool>> points;
    bool committed = false;
    m.afterChange = [&] { points.push_back({m.Capture(), committed}); };
    {
        Through use(m, shim);
        commit(committed);
    }
    m.afterChange = nullptr;
    if (!committed) points.clear();
    return points;
}

// The last of the points after which a killed commit leaves its journal: after its renames.
Image WithTheJournalLast(const std::vector<std::pair<Image, bool>>& points) {
    Image killed;
    for (const auto& [image, committed] : points)
        if (ModelFileSystem::AfterKill(*image)->Files("/out/.pivralink-pending").count("journal")) killed = image;
    return killed;
}

std::string KillAnywhere(ModelFileSystem& m, const FileMap& before, const FileMap& after, const Commit& commit,
                         const Shim& shim = {}) {
    const std::vector<std::pair<Image, bool>> points = CommitPoints(m, commit, shim);
    if (points.empty()) return "the commit did not go through";
    for (size_t i = 0; i < points.size(); ++i) {
        auto k = ModelFileSystem::AfterKill(*points[i].first);
        NextRun r;
        {
            Through use(*k, shim);
            r = HoldAndLetGo();
        }
        const std::string cut = "killed after change " + std::to_string(i + 1) + " of " + std::to_string(points.size()) + ": ";
        if (!r.error.empty()) return cut + "the next run cannot hold the folder: " + r.error;
        for (const auto& line : r.log)
            if (line.find("refused") != std::string::npos) return cut + "it refused its own journal: " + line;
        const FileMap now = Contents(*k, "/out");
        if (now != before && now != after) return cut + "a mix of the files before and after:" + Listed(now);
        if (points[i].second && now != after) return cut + "the files before after the commit said it was done:" + Listed(now);
        for (const auto& name : k->Names("/out"))
            if (name.starts_with(".pivralink-") && name != ".pivralink-lock") return cut + "it left " + name;
    }
    return "";
}

// The commit of the tests above: A replaced, B made, R removed.
void CommitTheNewFiles(bool& committed) { CommitNewFiles("/out", false, committed); }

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
        if (!e) e = WriteOutput(f, "/out/" + name, "new", &out);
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
    ASSERT_FALSE(WriteOutput(f, "/out/" + name + "n", "new", &out));
    EXPECT_EQ(out.Commit({&f}, {}).Text(), "cannot write /out/" + name + "n: its name is longer than 1024 bytes");
    EXPECT_EQ(Contents(longer, "/out"), FileMap{});
}

// Every time and name that a journal holds is read back as it was written, a link's backup with it.
TEST(JournalCoding, EveryTimeAndNameAJournalHoldsIsReadBackAsWritten) {
    using kelvane::files::detail::BackupKind;
    JournalEntry e;
    e.target = std::string(kelvane::files::detail::kMaxNameBytes, 'n');
    e.temp = "file.AAAAAA";
    e.backup = "backup.BBBBBB";
    e.kind = BackupKind::Rename;
    e.placed = {1, 2, std::numeric_limits<int64_t>::max(), 999999999, false, kelvane::files::detail::DigestOf("new")};
    e.backedUp = {3, 4, std::numeric_limits<int64_t>::min(), 0, true, kelvane::files::detail::DigestOf("text")};
    auto decoded = DecodeJournal(EncodeJournal({e}), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    ASSERT_EQ(decoded.Value().size(), 1u);
    const JournalEntry& d = decoded.Value()[0];
    EXPECT_EQ(d.target, e.target);
    for (auto [read, written] : {std::pair{&d.placed, &e.placed}, std::pair{&d.backedUp, &e.backedUp}}) {
        EXPECT_EQ(read->mtimeSec, written->mtimeSec);
        EXPECT_EQ(read->mtimeNsec, written->mtimeNsec);
        EXPECT_EQ(read->link, written->link);
        EXPECT_EQ(read->digest, written->digest);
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
        for (auto [numbers, digest, id] : {std::tuple{t.placed, &t.placedDigest, &e.placed},
                                           std::tuple{t.backedUp, &t.backupDigest, &e.backedUp}}) {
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
            EXPECT_EQ(r.alerts, std::vector<std::string>{
                                    "refused the journal " + journal +
                                    ": it is of version 1, which knows files by inode number, size and time only, and "
                                    "the file system of the folder does not keep inode numbers; nothing of it is undone, "
                                    "and its folder is kept as " + aside})
                << which;
        }
    }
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

// The name in the staging folder that holds `bytes`, by path; empty when none does.
std::string StagedWith(const ModelFileSystem& m, const std::string& folder, const std::string& bytes) {
    for (const auto& [name, b] : m.Files(folder))
        if (b == bytes) return folder + "/" + name;
    return "";
}

// The folder kept for the user in /out, by path; empty when there is none.
std::string KeptFolder(const ModelFileSystem& m) {
    for (const auto& name : m.Names("/out"))
        if (name.starts_with(".pivralink-kept.")) return "/out/" + name;
    return "";
}

// The disks a commit of these tests leaves on the kinds that keep inode numbers and that do not.
const std::vector<fetest::FileSystemKind> KindsThatKeepAndThatMakeUpInodeNumbers() {
    std::vector<fetest::FileSystemKind> kinds;
    for (const auto& kind : fetest::FileSystemKinds())
        if (kind.name == "ext4" || kind.name == "exfat_fuse") kinds.push_back(kind);
    return kinds;
}

// A killed complete export that took the pause file away, whose next run finds that file's backup
// unreadable (EIO): it undoes nothing, not even the project whose backup it can read, so that the
// new files stay whole, and keeps every earlier file for the user, saying why on the standard
// error. (Where inode numbers last the backup would be known without reading it.)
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
        EXPECT_EQ(r.error, "cannot undo the commit left unfinished in /out: the earlier files it could not put back are kept in " + kept)
            << kind.name;
        EXPECT_TRUE(k->Files(kept).count("journal")) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old A").empty()) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old R").empty()) << kind.name;
        ASSERT_FALSE(r.alerts.empty()) << kind.name;
        EXPECT_EQ(r.alerts[0], "cannot put back /out/R: its backup cannot be read: Input/output error") << kind.name;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "undid nothing of the unfinished commit in /out: a backup it needs cannot be read"),
                  r.log.end())
            << kind.name << ": " << testing::PrintToString(r.log);
    }
}

// Calls `during` once, when the file `name` is first opened for reading: as a user who saves
// while the layer reads another file.
class OnFirstRead final : public ForwardingFileSystem {
public:
    OnFirstRead(FileSystem& next, std::string name, std::function<void()> during)
        : ForwardingFileSystem(next), name_(std::move(name)), during_(std::move(during)) {}
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY) && fs::path(name).filename() == name_ && during_)
            std::exchange(during_, nullptr)();
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }

private:
    std::string name_;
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
        OnFirstRead saving(*k, "B", [&] { k->Rewrite("/out/A", "USERA", true); });
        NextRun r;
        {
            UsingFileSystem use(saving);
            r = HoldAndLetGo();
        }
        EXPECT_EQ(Contents(*k, "/out"), (FileMap{{"A", "USERA"}, {"R", "old R"}})) << kind.name;
        EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                            "left /out/A alone: it is not the file that the unfinished commit put there (it changed "
                            "while the undo ran)"),
                  r.log.end())
            << kind.name << ": " << testing::PrintToString(r.log);
        const std::string kept = KeptFolder(*k);
        ASSERT_FALSE(kept.empty()) << kind.name;
        EXPECT_FALSE(StagedWith(*k, kept, "old A").empty()) << kind.name;
    }
}

// Changes the file system in the middle of a commit's calls and fails them, by the name they act
// on (a rename's new name): `beforeRename` may change the disk, and fails the rename with EIO when
// it returns true; a data sync fails with EIO while `failDataSync` is set.
class MeddlingModel final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<bool(const std::string& from, const std::string& to)> beforeRename;
    bool failDataSync = false;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (beforeRename && beforeRename(fs::path(from).filename(), fs::path(to).filename())) return errno = EIO, -1;
        return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int DataSync(int fd) override { return failDataSync ? (errno = EIO, -1) : ForwardingFileSystem::DataSync(fd); }
};

// A commit of the new A and B and the removal of R on the file system in use, the folder let go
// after it: its error and what was said.
Committed CommitInTheModel() {
    Committed c;
    OutputFolder out;
    c.error = out.Acquire("/out", {}, [&](const std::string& l) { c.log.push_back(l); },
                          [&](const std::string& l) { c.alerts.push_back(l); });
    PendingFile a, b;
    if (!c.error) c.error = WriteOutput(a, "/out/A", "new A", &out);
    if (!c.error) c.error = WriteOutput(b, "/out/B", "new B", &out);
    if (!c.error) c.error = out.Commit({&a, &b}, {"/out/R"});
    c.saidByTheCommit = c.log;
    out.Release();
    return c;
}

// On exFAT (no hard links: a backup is the target renamed): the user saves into the project after
// the commit read it and before the commit moved it away, then the project's rename into place
// fails. The commit's undo puts back the file it moved away, though it is no longer the one it
// read, since nothing else stands under its name: nothing is lost and nothing is kept aside.
TEST(OutputFolderCommit, AFailedCommitPutsBackTheFileItMovedAwayWhateverItHoldsWhereItsNameIsFree) {
    ModelFileSystem m(KindsThatKeepAndThatMakeUpInodeNumbers().back());
    MakeOldFiles(m);
    MeddlingModel meddling(m);
    meddling.beforeRename = [&](const std::string& from, const std::string& to) {
        if (from == "A" && to.starts_with("backup.")) m.Rewrite("/out/A", "the user's A", false);
        return from.starts_with("file.") && to == "A";
    };
    Committed c;
    {
        UsingFileSystem use(meddling);
        c = CommitInTheModel();
    }
    EXPECT_EQ(c.error.Text(), "cannot write /out/A: Input/output error");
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
    Committed c;
    {
        UsingFileSystem use(failing);
        c = CommitInTheModel();
    }
    EXPECT_EQ(c.error.Text(), "cannot write in /out/.pivralink-pending: Input/output error");
    EXPECT_EQ(c.log, std::vector<std::string>{});
    EXPECT_EQ(Contents(m, "/out"), (FileMap{{"A", "new A"}, {"R", "old R"}}));
    EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A", "R"}));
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
// name where the file system folds case): each still gets a name of its own, and a commit killed
// anywhere is undone whole, its journal taken.
TEST(OutputFolderCommit, TwoBackupsOfOneCommitNeverShareAName) {
    for (const auto& kind : KindsThatKeepAndThatMakeUpInodeNumbers()) {
        for (const char* second : {"abcdef", "ABCDEF"}) {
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
                if (!e) e = WriteOutput(a, "/out/A", "new A", &out);
                if (!e) e = WriteOutput(b, "/out/B", "new B", &out);
                if (links) chosen->next = {BitsOf("abcdef"), BitsOf(second)};
                else chosen->next = {BitsOf("linkAA"), BitsOf("abcdef"), BitsOf("linkBB"), BitsOf(second)};
                if (!e) e = out.Commit({&a, &b}, {"/out/R"});
                committed = !e;
                EXPECT_FALSE(e) << e.Text();
            };
            EXPECT_EQ(KillAnywhere(m, kOld, kNew, commit, shim), "") << kind.name << ", " << second;
        }
    }
}

// A backup known without a digest, where inode numbers last, that was changed in place to another
// size with its time set back, is not the file backed up: only its size tells.
TEST(OutputFolderRecovery, ABackupChangedInPlaceToAnotherSizeWithItsTimeSetBackIsNotPutBack) {
    Image killed = KilledAfterTheRenames();
    ASSERT_TRUE(killed);
    auto k = ModelFileSystem::AfterKill(*killed);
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
    EXPECT_EQ(Contents(*k, "/out"), (FileMap{{"A", "new A"}, {"R", "old R"}}));
    EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                        "cannot put back /out/A: its backup is not the file that was backed up; the file of the "
                        "unfinished commit stays"),
              r.log.end())
        << testing::PrintToString(r.log);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), "old A, and more").empty());
}

// Files of several MiB, where inode numbers do not last: the digest covers all of a file, so the
// next run takes away an output that a killed commit put in place, and does not put back a backup
// changed past its first MiB.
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
        if (!e) e = WriteOutput(a, "/out/A", newA, &out);
        if (!e) e = WriteOutput(b, "/out/B", "new B", &out);
        if (!e) e = out.Commit({&a, &b}, {"/out/R"});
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
    EXPECT_EQ(Contents(*k, "/out").at("A"), newA);
    EXPECT_FALSE(StagedWith(*k, KeptFolder(*k), changed).empty());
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
    for (const auto& c : std::vector<Case>{
             {"a refused journal",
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
                    if (!all.count(bytes)) failure = "power lost after change " + std::to_string(i + 1) + ": " + bytes + " is gone";
                if (!failure.empty()) break;
            }
        }
        EXPECT_EQ(failure, "") << c.name;
    }
}

}  // namespace

// ---------------------------------------------------------------- names that the folder takes, and takes for one

namespace {

const fetest::FileSystemKind& KindNamed(const std::string& name) {
    for (const auto& kind : fetest::FileSystemKinds())
        if (kind.name == name) return kind;
    throw std::logic_error("no kind " + name);
}

// Every name below a folder of the model with the bytes of its files, as a user would list it.
FileMap Tree(const ModelFileSystem& m, const std::string& folder) {
    FileMap tree;
    for (const auto& name : m.Names(folder)) {
        const std::string path = folder + "/" + name;
        if (m.Files(folder).count(name)) {
            tree[path] = m.Files(folder).at(name);
        } else {
            tree[path + "/"] = "";
            tree.merge(Tree(m, path));
        }
    }
    return tree;
}

// What CheckOutputs says of the outputs, the folder /job held on the file system in use; and the
// whole tree, which it must leave as it found it.
std::string CheckedOutputs(ModelFileSystem& m, const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs) {
    UsingFileSystem use(m);
    OutputFolder out;
    if (Error e = out.Acquire("/job", {})) return "cannot hold /job: " + e.Text();
    const FileMap before = Tree(m, "/");
    Error e = out.CheckOutputs(outputs, inputs);
    EXPECT_EQ(Tree(m, "/"), before) << testing::PrintToString(outputs);
    return e.Text();
}

// Where the folder's file system takes names in other letter case for one (FAT32: the ASCII
// letters; exFAT: those of its up-case table too), an input so named is the output, and so is
// another output: refused, both named, before anything is written; FUSE numbers the two spellings
// apart, so that inode numbers cannot tell. Where the file system tells them apart (ext4, or the
// letters that exFAT's table leaves alone), they are two files and nothing is refused.
TEST(OutputNames, AnInputOrOutputThatTheFolderTakesForAnOutputIsRefusedBeforeAnythingIsWritten) {
    const std::string same = " (its folder's file system takes the two names for one)";
    struct Case {
        std::string what, kind;
        std::vector<std::string> files, outputs, inputs;
        std::string said;
    };
    const std::vector<std::string> fat{"exfat_fuse", "fat32_fuse", "fat32_kernel"};
    std::vector<Case> cases;
    for (const std::string& kind : fat) {
        cases.push_back({"Outfeed's settings named like its project", kind, {"/job/sample.RVT", "/job/sample.PivraLinkToRevit"},
                         {"/job/sample.rvt", "/job/sample.pause"}, {"/job/sample.RVT", "/job/sample.PivraLinkToRevit"},
                         "refused to write /job/sample.rvt: it is the input /job/sample.RVT" + same});
        cases.push_back({"a mapping named like the cache file, its folder spelt otherwise", kind, {"/job/FAN COIL UNIT (A).XML"},
                         {"/job/FAN COIL UNIT (A).rfa", "/job/Fan Coil Unit (A).xml"}, {"/JOB/FAN COIL UNIT (A).XML"},
                         "refused to write /job/Fan Coil Unit (A).xml: it is the input /JOB/FAN COIL UNIT (A).XML" + same});
        cases.push_back({"two outputs named alike", kind, {}, {"/job/Fan.rfa", "/job/FAN.rfa"}, {},
                         "refused to write /job/FAN.rfa: it is the output /job/Fan.rfa too" + same});
        cases.push_back({"an input of that name in another folder", kind, {"/other/sample.RVT"}, {"/job/sample.rvt"},
                         {"/other/sample.RVT"}, ""});
    }
    cases.push_back({"Cyrillic letters on exFAT", "exfat_fuse", {"/job/Насос.xml"}, {"/job/НАСОС.XML"},
                     {"/job/Насос.xml"}, "refused to write /job/НАСОС.XML: it is the input /job/Насос.xml" + same});
    cases.push_back({"a letter that exFAT's table leaves alone", "exfat_fuse", {"/job/Maß.xml"}, {"/job/MAẞ.xml"},
                     {"/job/Maß.xml"}, ""});
    for (const std::string kind : {"ext4", "nfs"}) {
        cases.push_back({"the settings beside the project", kind, {"/job/sample.RVT"}, {"/job/sample.rvt"},
                         {"/job/sample.RVT"}, ""});
        cases.push_back({"two outputs named alike", kind, {}, {"/job/Fan.rfa", "/job/FAN.rfa"}, {}, ""});
    }
    cases.push_back({"one output twice", "exfat_fuse", {}, {"/job/Fan.rfa", "/job/Fan.rfa"}, {}, ""});
    cases.push_back({"the input itself", "ext4", {"/job/sample.rvt"}, {"/job/sample.rvt"}, {"/job/sample.rvt"},
                     "refused to write /job/sample.rvt: it is the input /job/sample.rvt"});
    cases.push_back({"the folder's lock in capitals", "ext4", {}, {"/job/.PIVRALINK-LOCK"}, {},
                     "refused to write /job/.PIVRALINK-LOCK: the name is one of the folder's own"});
    cases.push_back({"an output of another folder", "exfat_fuse", {}, {"/other/sample.rvt"}, {},
                     "refused to write /other/sample.rvt: it is not an output of /job"});
    for (const auto& c : cases) {
        ModelFileSystem m(KindNamed(c.kind));
        m.MakeFolder("/job");
        m.MakeFolder("/other");
        for (const auto& file : c.files) m.MakeFile(file, "read by the run");
        EXPECT_EQ(CheckedOutputs(m, c.outputs, c.inputs), c.said) << c.what << " on " << c.kind;
    }
}

// A name that the folder's file system takes is saved, whatever its length in bytes; one that it
// does not take (past exFAT's 255 UTF-16 units, ext4's 255 bytes, or of characters beyond ASCII
// on fusefat) is refused before the work, and the folder is left as it was.
TEST(OutputNames, ANameThatTheFileSystemTakesIsSavedAndOneItDoesNotIsRefusedBeforeTheWork) {
    auto repeated = [](const std::string& s, size_t n) {
        std::string out;
        while (n--) out += s;
        return out;
    };
    const std::string tooLong = ": the file system of /job does not take its name: " + std::string(std::strerror(ENAMETOOLONG));
    struct Case {
        std::string kind, name, said;  // `said` after "refused to write /job/NAME"; empty: saved
    };
    for (const auto& c : std::vector<Case>{
             {"exfat_fuse", repeated("あ", 84) + ".rvt", ""},                  // 256 bytes, 88 units
             {"exfat_fuse", repeated("あ", 251) + ".rvt", ""},                 // 757 bytes, 255 units
             {"exfat_fuse", repeated("あ", 252) + ".rvt", tooLong},
             {"exfat_fuse", repeated("\xF0\x9F\x98\x80", 127) + "a", ""},      // two units each: 255
             {"exfat_fuse", repeated("\xF0\x9F\x98\x80", 127) + "ab", tooLong},
             {"exfat_fuse", std::string(1024, 'n'), tooLong},                  // never tried: see CheckOutputs
             {"exfat_fuse", std::string(1025, 'n'), ": its name is longer than 1024 bytes"},
             {"ext4", std::string(255, 'n'), ""},
             {"ext4", repeated("あ", 84) + ".rvt", tooLong},
             {"fat32_fuse", std::string(255, 'n'), ""},
             {"fat32_fuse", "ポンプ.rfa",
              ": the file system of /job does not take its name: " + std::string(std::strerror(EPERM))},
         }) {
        SCOPED_TRACE(c.kind + ", a name of " + std::to_string(c.name.size()) + " bytes");
        ModelFileSystem m(KindNamed(c.kind));
        m.MakeFolder("/job");
        const std::string output = "/job/" + c.name;
        const std::string said = CheckedOutputs(m, {output}, {});
        EXPECT_EQ(said, c.said.empty() ? "" : "refused to write " + output + c.said);
        if (!said.empty()) continue;
        UsingFileSystem use(m);
        OutputFolder out;
        PendingFile f;
        Error e = out.Acquire("/job", {});
        if (!e) e = WriteOutput(f, output, "saved", &out);
        if (!e) e = out.Commit({&f}, {});
        EXPECT_FALSE(e) << e.Text();
        EXPECT_EQ(Contents(m, "/job"), (FileMap{{c.name, "saved"}}));
    }
}

}  // namespace
