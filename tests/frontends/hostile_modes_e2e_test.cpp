// Both programs on file systems without hard links and under any umask: the modes, groups and
// set-id bits of what they write, and long names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Hostile.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace fetest;
using kelvane::Quoted;

namespace {

// On a file system that makes no hard links, the backups are the files themselves: runs commit,
// a run killed at any of its operations is undone as elsewhere, and a backup that cannot be made
// either is said as such.
TEST_F(Hostile, WithoutHardLinksRunsCommitAndSayWhenABackupFails) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Partsmith(), 0);
    const auto paused = Snapshot(dir / "job");
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    ASSERT_EQ(Partsmith({}, {}, Fault("deny:link:*")), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_NE(fetest::ReadFile(Job(kPump + ".rfa")), paused.at(kPump + ".rfa"));
    ASSERT_EQ(Outfeed({}, {}, Fault("deny:link:*")), 0);
    EXPECT_EQ(Last(), "End|OK");
    EXPECT_FALSE(fs::exists(Job("job.pause")));
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());

    Restore(dir / "job", paused);
    ASSERT_EQ(Outfeed({"-log"}, {}, Fault("deny:link:*,fail:rename:backup.*")), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), paused);
    std::string log = Log("out");
    EXPECT_NE(log.find("cannot save the project: cannot back up " + Quoted(Job("job.rvt")) + ": Input/output error"),
              std::string::npos)
        << log;
}

TEST_F(Hostile, AKillAtAnyFileOperationWithoutHardLinksLeavesTheEarlierOutputsOrTheNewOnesWhole) {
    KillAtEveryOperation("deny:link:*,");
}

// With a umask that takes the user's own rights, the folders the programs make for themselves
// still get what they need. The umask is the programs' alone: the test's own peer and folders
// are made as they would be anywhere.
TEST_F(Hostile, PrivateFoldersAreMadeUsableWhateverTheUmask) {
    const std::string base = dir / ("tmp/pivralink-" + std::to_string(::geteuid()));
    testkit::RunOptions fallback;
    fallback.removedEnv = {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    fallback.extraEnv = {"TMPDIR=" + (dir / "tmp")};
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    for (mode_t umask : {mode_t{0222}, mode_t{0277}}) {
        fs::remove_all(dir / "tmp");
        fs::remove_all(dir / "state");
        fs::create_directories(dir / "tmp");
        fallback.umask = int(umask);
        testkit::RunOptions under;
        under.umask = int(umask);
        int built = Partsmith({"-log"}, {}, fallback, "All");
        std::string built_ = Last();
        int exported = Outfeed({"-log"}, {}, under);
        EXPECT_EQ(built, 0) << umask;
        EXPECT_EQ(built_, "End|OK") << umask;
        EXPECT_EQ(exported, 0) << umask;
        EXPECT_EQ(Last(), "End|OK") << umask;
        for (const std::string& folder : {base, base + "/FamilyCache", base + "/logs", dir / "state/pivralink/logs"})
            EXPECT_EQ(mode(folder), 0700) << umask << ": " << folder;
        EXPECT_TRUE(fs::exists(base + "/FamilyCache/" + kPump + ".rfa")) << umask;
        // A new output gets what the umask leaves, as the programs ran under it.
        EXPECT_EQ(mode(Job("job.rvt")), int(0666 & ~umask)) << umask;
        fs::remove(Job("job.rvt"));
    }
}

// A group the tests may give a file they own, other than their own: any for root, else one they
// belong to; 0 when there is none.
gid_t AGroupOtherThanOurOwn() {
    if (::geteuid() == 0) return 65534;
    std::vector<gid_t> groups(64);
    int n = ::getgroups(int(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return 0;
}

// In a project folder that hands its group down (set-group-id), new outputs get the folder's
// group, as the files of every other program there do.
TEST_F(Hostile, NewOutputsInASetGroupIdFolderGetItsGroup) {
    const gid_t other = AGroupOtherThanOurOwn();
    if (!other) GTEST_SKIP() << "the user of the tests belongs to no group but its own";
    ASSERT_EQ(::chown(Job("").c_str(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(Job("").c_str(), 02775), 0);
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    ASSERT_EQ(Partsmith(), 0);
    ASSERT_EQ(Last(), "End|OK");
    for (const std::string& file : {Job("job.rvt"), Job("job.pause"), Job(kPump + ".rfa"), Job(kPump + ".xml")}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_gid, other) << file;
    }
}

// A replaced output keeps the group that others may read it by, and the new content does not
// get the set-id bits that the old one had.
TEST_F(Hostile, AReplacedOutputKeepsItsGroupAndLosesItsSetIdBits) {
    const gid_t other = AGroupOtherThanOurOwn();
    if (!other) GTEST_SKIP() << "the user of the tests belongs to no group but its own";
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    const auto paused = Snapshot(dir / "job");
    ASSERT_EQ(::chown(Job("job.rvt").c_str(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(Job("job.rvt").c_str(), 0660), 0);
    ASSERT_EQ(::chmod(Job("job.pause").c_str(), 06755), 0);
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    ASSERT_NE(fetest::ReadFile(Job("job.rvt")), paused.at("job.rvt"));
    struct stat project {};
    struct stat pause {};
    ASSERT_EQ(::stat(Job("job.rvt").c_str(), &project), 0);
    ASSERT_EQ(::stat(Job("job.pause").c_str(), &pause), 0);
    EXPECT_EQ(project.st_gid, other);
    EXPECT_EQ(project.st_mode & 07777, 0660u);
    EXPECT_EQ(pause.st_mode & 07777, 0755u);
}

TEST_F(Hostile, OutputsGetTheModeOfTheUmaskAndKeepTheirOwn) {
    auto mode = [](const std::string& path) {
        struct stat st {};
        char text[8] = "none";
        if (::stat(path.c_str(), &st) == 0) std::snprintf(text, sizeof text, "%04o", unsigned(st.st_mode & 07777));
        return std::string(text);
    };
    struct Case {
        mode_t umask;
        mode_t existing;  // the mode the outputs of an earlier run are given first, or 0
        const char* want;
    };
    for (const auto& c : std::vector<Case>{
             {077, 0, "0600"}, {022, 0, "0644"}, {002, 0, "0664"}, {022, 0600, "0600"}, {077, 0664, "0664"}}) {
        char name[40];
        std::snprintf(name, sizeof name, "umask %04o, earlier mode %04o", unsigned(c.umask), unsigned(c.existing));
        std::vector<std::string> outputs;
        if (c.existing) {
            ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
            ASSERT_EQ(Partsmith(), 0);
            for (const auto& e : fs::directory_iterator(dir / "job")) ::chmod(e.path().c_str(), c.existing);
        }
        mode_t old = ::umask(c.umask);
        int paused = Outfeed({}, {{"ProgressPerformStep", c.existing ? 1 : 3, "Pause"}});
        int built = Partsmith();
        ::umask(old);
        ASSERT_EQ(paused, 0);
        ASSERT_EQ(built, 0);
        for (const auto& e : fs::directory_iterator(dir / "job")) {
            std::string f = e.path().filename().string();
            bool input = f == "job.xml" || f == "targets.xml" || f.ends_with(".PivraLinkToRevit");
            if (!input && f != ".pivralink-lock") outputs.push_back(f);
        }
        EXPECT_EQ(outputs.size(), 5u) << name;  // project, pause file, family, cache information, polymesh family
        for (const auto& f : outputs) EXPECT_EQ(mode(Job(f)), c.want) << name << ": " << f;
        StartAfresh();
    }
}

TEST_F(Hostile, LongLegalNamesAreWritten) {
    // A family name cut to the longest that family files take (a 243-byte file name).
    json link = PartsmithLink();
    link["contents"][0]["mepFamilies"][0]["name"] = std::string(250, 'p');
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    ASSERT_EQ(Partsmith(), 0);
    EXPECT_EQ(Last(), "End|OK");
    const std::string family = std::string(200, 'p') + " (" + A + ")";
    EXPECT_TRUE(fs::exists(Job(family + ".rfa")));
    EXPECT_TRUE(fs::exists(Job(family + ".xml")));
    // A job as long as its link file's name allows (255 bytes), run without a task manager,
    // whose socket name would be too long.
    const std::string job = std::string(255 - std::string(".PivraLinkToRevit").size(), 'j');
    dir.Write("job/" + job + ".PivraLinkToRevit", OutfeedLink(3).dump());
    dir.Write("job/" + job + ".xml", Settings());
    ASSERT_EQ(testkit::RunProcess(OUTFEED_BINARY, {"-i", Job(job + ".xml"), "-ip"}, Options()).exitCode, 0);
    EXPECT_TRUE(fs::exists(Job(job + ".rvt")));
    EXPECT_TRUE(Debris(Snapshot(dir / "job")).empty());
}

}  // namespace
