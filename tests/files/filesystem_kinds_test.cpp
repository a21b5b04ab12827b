// The file layer's commit and recovery on each kind of file system that users save to, in the
// model file system: a plain export, a commit killed or cut by a power loss after any of its
// operations, a failed commit undone after the kernel dropped its cache of inodes, and a user's
// edit after a killed commit. Each must end with all the old files or all the new ones, and
// nothing of the layer's own left in the folder but its lock.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"
#include "MadeOutput.h"
#include "ModelFileSystem.h"
#include "PowerLossChoices.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

using fetest::FileSystemKind;
using fetest::ModelFileSystem;
using fetest::UsingFileSystem;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

using FileMap = std::map<std::string, std::string>;
using Image = std::shared_ptr<const ModelFileSystem::Image>;
// The commit of these tests: A replaced, B made, R removed.
const FileMap kOld{{"A", "old A"}, {"R", "old R"}};
const FileMap kNew{{"A", "new A"}, {"B", "new B"}};

std::unique_ptr<ModelFileSystem> WithOldFiles(const FileSystemKind& kind) {
    auto m = std::make_unique<ModelFileSystem>(kind);
    m->MakeFolder("/out");
    m->MakeFile("/out/A", "old A");
    m->MakeFile("/out/R", "old R");
    return m;
}

// One run on the file system in use: holds /out, with `commit` writes the new files and commits
// them, and lets the folder go. Empty when every step went through, else the step's error;
// `committed` turns true the moment the commit returns.
std::string ARun(bool commit, std::vector<std::string>& log, bool* committed = nullptr) {
    OutputFolder out;
    if (Error e = out.Acquire("/out", {}, [&](const std::string& line) { log.push_back(line); }))
        return "the run cannot hold the folder: " + e.Text();
    if (!commit) return "";
    PendingFile a, b;
    for (auto [file, name] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        Error e = fetest::MadeBy(out, name, *file);
        if (!e) e = file->Write(kNew.at(name));
        if (!e) e = file->Finish();
        if (e) return "the run cannot write " + std::string(name) + ": " + e.Text();
    }
    if (Error e = out.Commit({&a, &b}, {"R"})) return "the commit failed: " + e.Text();
    if (committed) *committed = true;
    return "";
}

// What is wrong with the folder after a run that failed as `failed` says (empty: it did not):
// empty when it holds all the old files or all the new ones (the new ones when `committed`),
// and nothing but them and the lock, and the run did not fail.
std::string WhatIsWrong(const ModelFileSystem& m, bool committed, const std::vector<std::string>& log,
                        const std::string& failed = "") {
    FileMap files = m.Files("/out");
    files.erase(".pivralink-lock");
    std::string found;
    for (const auto& [name, bytes] : files) found += " " + name + "=" + bytes;
    std::string said = failed.empty() ? "" : "\n  " + failed;
    for (const auto& line : log) said += "\n  said: " + line;
    if (files != kOld && files != kNew) return "a mix of old and new files:" + found + said;
    if (committed && files != kNew) return "the old files after the commit said it was done:" + found + said;
    if (!failed.empty()) return failed + said;
    for (const auto& name : m.Names("/out"))
        if (name != ".pivralink-lock" && !kOld.count(name) && !kNew.count(name)) return "it left " + name + said;
    return "";
}

// The next run on `m`, and what is wrong after it.
std::string TheNextRun(ModelFileSystem& m, bool committed, std::vector<Image>* during = nullptr) {
    std::vector<std::string> log;
    std::string failed;
    {
        UsingFileSystem use(m);
        if (during) m.afterChange = [&] { during->push_back(m.Capture()); };
        failed = ARun(false, log);
        m.afterChange = nullptr;
    }
    return WhatIsWrong(m, committed, log, failed);
}

// The disk after each change of a run that commits the new files over the old ones on `kind`,
// with whether the commit had returned; empty when the run does not go through (ACommit... says
// why).
struct Point {
    Image image;
    bool committed;
};
std::vector<Point> CommitPoints(const FileSystemKind& kind) {
    auto m = WithOldFiles(kind);
    std::vector<Point> points;
    bool committed = false;
    m->afterChange = [&] { points.push_back({m->Capture(), committed}); };
    std::vector<std::string> log;
    std::string failed;
    {
        UsingFileSystem use(*m);
        failed = ARun(true, log, &committed);
    }
    m->afterChange = nullptr;
    if (!failed.empty()) points.clear();
    return points;
}

// How many of the cuts of a run end how, with the first of each: every cut is tried, so that a
// fault seen at many of them does not hide another.
class Tally {
public:
    void Add(const std::string& cut, const std::string& failure) {
        ++cuts_;
        if (failure.empty()) return;
        auto& [count, first] = failures_[failure.substr(0, failure.find(':'))];
        if (count++ == 0) first = cut + ": " + failure;
    }
    ~Tally() {
        for (const auto& [what, seen] : failures_)
            ADD_FAILURE() << seen.first << " of " << cuts_ << " cuts: " << what << "; the first: " << seen.second;
    }

private:
    size_t cuts_ = 0;
    std::map<std::string, std::pair<size_t, std::string>> failures_;
};

class OnEveryKind : public ::testing::TestWithParam<FileSystemKind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, OnEveryKind, ::testing::ValuesIn(fetest::FileSystemKinds()),
                         [](const ::testing::TestParamInfo<FileSystemKind>& info) { return info.param.name; });

// An export over the earlier files, as every run does: it goes through, says nothing went
// wrong, and leaves the new files and the lock only.
TEST_P(OnEveryKind, AnExportCommitsAndLeavesNothingBehind) {
    auto m = WithOldFiles(GetParam());
    std::vector<std::string> log;
    bool committed = false;
    std::string failed;
    {
        UsingFileSystem use(*m);
        failed = ARun(true, log, &committed);
    }
    ASSERT_EQ(failed, "");
    EXPECT_EQ(WhatIsWrong(*m, true, log), "");
    EXPECT_EQ(log, std::vector<std::string>{});
    // And the next run, after the file system was unmounted and mounted again, finds nothing
    // to deal with.
    m->Remount();
    log.clear();
    {
        UsingFileSystem use(*m);
        failed = ARun(false, log);
    }
    EXPECT_EQ(failed, "");
    EXPECT_EQ(log, std::vector<std::string>{});
}

// The run is killed after any of its changes; the next run (after the kernel dropped its cache,
// or the stick was plugged out and in: where the kind makes inode numbers up, every file has a
// new one) recovers all the old files or all the new ones.
TEST_P(OnEveryKind, ACommitKilledAfterAnyChangeIsRecoveredWhole) {
    std::vector<Point> points = CommitPoints(GetParam());
    ASSERT_FALSE(points.empty()) << "no commit to kill: AnExportCommitsAndLeavesNothingBehind says why";
    Tally tally;
    for (size_t i = 0; i < points.size(); ++i) {
        auto after = ModelFileSystem::AfterKill(*points[i].image);
        tally.Add("killed after change " + std::to_string(i + 1), TheNextRun(*after, points[i].committed));
    }
}

// The power goes after any change of the run: every folder entry and every byte that no sync
// covered may be lost (each choice of the pending changes is tried), the machine mounts the
// file system anew and the next run recovers; and again with the power lost while that run
// recovers.
TEST_P(OnEveryKind, APowerLossAfterAnyChangeLeavesAllOldOrAllNewFiles) {
    std::vector<Point> points = CommitPoints(GetParam());
    ASSERT_FALSE(points.empty()) << "no commit to cut: AnExportCommitsAndLeavesNothingBehind says why";
    Tally tally;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string cut = "power lost after change " + std::to_string(i + 1);
        size_t pending = ModelFileSystem::Pending(*points[i].image);
        for (const auto& kept : fetest::Choices(pending)) {
            auto after = ModelFileSystem::AfterPowerLoss(*points[i].image, kept);
            bool again = kept == std::vector<bool>(pending, false) || kept == std::vector<bool>(pending, true);
            std::vector<Image> during;
            tally.Add(cut, TheNextRun(*after, points[i].committed, again ? &during : nullptr));
            for (size_t j = 0; j < during.size(); ++j) {
                size_t p = ModelFileSystem::Pending(*during[j]);
                for (bool all : {false, true}) {
                    auto twice = ModelFileSystem::AfterPowerLoss(*during[j], std::vector<bool>(p, all));
                    tally.Add(cut + " and again after change " + std::to_string(j + 1) + " of the recovery",
                              TheNextRun(*twice, points[i].committed));
                }
            }
        }
    }
}

// The kernel drops its cache of inodes in the middle of a commit (memory is short), and the
// commit's last rename then fails: the commit's own undo puts every earlier file back.
TEST_P(OnEveryKind, AFailedCommitIsUndoneAfterTheCacheWasDropped) {
    auto m = WithOldFiles(GetParam());
    class DropsThenFails final : public fetest::ForwardingFileSystem {
    public:
        explicit DropsThenFails(ModelFileSystem& m) : ForwardingFileSystem(m), m_(m) {}
        int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
            if (std::string(to) != "B") return ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
            m_.DropCaches();
            return errno = EIO, -1;
        }
        int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
            if (std::string(to) != "B") return ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
            m_.DropCaches();
            return errno = EIO, -1;
        }

    private:
        ModelFileSystem& m_;
    } failing(*m);
    std::vector<std::string> log;
    std::string failed;
    {
        UsingFileSystem use(failing);
        failed = ARun(true, log);
    }
    EXPECT_EQ(failed, "the commit failed: cannot write \"/out/B\": Input/output error");
    EXPECT_EQ(WhatIsWrong(*m, false, log), "");
    // The next run has nothing left to undo.
    EXPECT_EQ(TheNextRun(*m, false), "");
}

// A commit killed after its renames, before its journal went; then the user saves the project
// again, of the same size, before the next run. That run leaves the user's file alone, and
// keeps the earlier file it could not put back.
TEST_P(OnEveryKind, AUsersEditAfterAKilledCommitIsLeftAlone) {
    std::vector<Point> points = CommitPoints(GetParam());
    ASSERT_FALSE(points.empty()) << "no commit to kill: AnExportCommitsAndLeavesNothingBehind says why";
    Image killed;
    for (const auto& p : points)
        if (ModelFileSystem::AfterKill(*p.image)->Files("/out/.pivralink-pending").count("journal")) killed = p.image;
    ASSERT_TRUE(killed);
    struct Case {
        const char* name;
        const char* file;
        bool keepTime;
    };
    for (const auto& c : std::vector<Case>{// With its time kept, as `cp --preserve=timestamps` does.
                                           {"the replaced file rewritten, its time kept", "A", true},
                                           // Within the second of the commit: a whole-second time cannot tell.
                                           {"the replaced file rewritten", "A", false},
                                           {"the new file rewritten, its time kept", "B", true},
                                           {"the new file rewritten", "B", false}}) {
        SCOPED_TRACE(c.name);
        auto k = ModelFileSystem::AfterKill(*killed);
        const std::string target = std::string("/out/") + c.file, edit = std::string("USER") + c.file;
        ASSERT_EQ(edit.size(), kNew.at(c.file).size());
        k->Rewrite(target, edit, c.keepTime);
        std::vector<std::string> log;
        {
            UsingFileSystem use(*k);
            (void)ARun(false, log);
        }
        EXPECT_EQ(k->Files("/out")[c.file], edit);
        std::string said;
        for (const auto& line : log) said += line + "\n";
        EXPECT_NE(said.find("left " + kelvane::Quoted(target) + " alone"), std::string::npos) << said;
    }
}

}  // namespace
