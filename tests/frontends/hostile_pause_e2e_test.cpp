// Outfeed's resume against pause files that belong to other files: a pause file that does not
// match, of either form, beside an older project, or on a project with no ids left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Hostile.h"
#include "ProjectContent.h"
#include "MadeOutput.h"
#include "kelvane/Database.h"
#include "kelvane/files/Digest.h"
#include "outfeed/RvtExportDictionary.h"

namespace fs = std::filesystem;
using namespace fetest;

namespace {

TEST_F(Hostile, ResumeStartsAfreshWhenThePauseFileDoesNotMatch) {
    struct Case {
        const char* name;
        std::function<void()> change;  // after the pause
        const char* logged;
    };
    auto editPause = [&](std::function<void(outfeed::RvtExportDictionary&)> edit) {
        outfeed::RvtExportDictionary d;
        ASSERT_TRUE(d.Load(Job("job.pause")));
        edit(d);
        ASSERT_TRUE(fetest::Saved(d, Job("job.pause")));
    };
    for (const auto& c : std::vector<Case>{
             {"link file replaced", [&] { dir.Write("job/job.PivraLinkToRevit", OutfeedLink(4, "Pipe").dump()); },
              "link file"},
             {"settings changed", [&] { dir.Write("job/job.xml", Settings("Q_")); }, "settings"},
             {"project replaced",
              [&] {
                  kelvane::StrakeBmProjectDatabase db;
                  ASSERT_TRUE(db.LoadFile(fs::path(PARTSMITH_BINARY).parent_path() / "Templates/DefaultTemplate.rvt"));
                  ASSERT_TRUE(fetest::Saved(db, Job("job.rvt")));
              },
              "project"},
             {"an element id that the project lacks", [&] { editPause([](auto& d) { d.AddElementId(1, 999999); }); },
              "999999"},
             {"a level id that names a material",
              [&] { editPause([](auto& d) { d.AddLevelId(1, d.materialIdsOfColor.Entries().front().second); }); },
              "level"},
             {"an id beyond the largest id",
              [&] { editPause([](auto& d) { d.AddMaterialId(0x808080, ~uint64_t{0}); }); }, "material"},
             // Why the pause file does not load, not only that it does not.
             {"an id that is no number",
              [&] {
                  std::string pause = fetest::ReadFile(Job("job.pause"));
                  const size_t end = pause.find("</Material>"), from = pause.rfind('>', end) + 1;
                  dir.Write("job/job.pause", pause.replace(from, end - from, "two"));
              },
              "it does not load: not an integer in range: \"two\""}}) {
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Last(), "End|Pause") << c.name;
        c.change();
        ASSERT_EQ(Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        auto resumed = fetest::ProjectContent(Job("job.rvt"));
        std::string log = Log("out");
        EXPECT_NE(log.find("fresh export"), std::string::npos) << c.name << "\n" << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        fs::remove(Job("job.rvt"));
        ASSERT_EQ(Outfeed(), 0) << c.name;
        EXPECT_EQ(resumed, fetest::ProjectContent(Job("job.rvt"))) << c.name;
        StartAfresh();
    }
}

TEST_F(Hostile, AResumedProjectWithoutIdsLeftEndsWithErrorAndKeepsThePause) {
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    // Room for two of the six shapes; the pause file is made to match the changed project.
    auto project = nlohmann::ordered_json::parse(fetest::ReadFile(Job("job.rvt")));
    project["nextId"] = INT64_MAX - 2;
    dir.Write("job/job.rvt", project.dump());
    outfeed::RvtExportDictionary d;
    ASSERT_TRUE(d.Load(Job("job.pause")));
    d.origin.Project = kelvane::files::Sha256Hex(fetest::ReadFile(Job("job.rvt")));
    ASSERT_TRUE(fetest::Saved(d, Job("job.pause")));
    auto paused = Snapshot(dir / "job");
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|Error");
    EXPECT_EQ(Snapshot(dir / "job"), paused);
    std::string log = Log("out");
    EXPECT_NE(log.find("cannot add the directShape: the database has no element id left"), std::string::npos) << log;
}

TEST_F(Hostile, APausedSaveNamesItsProjectWithoutReadingItBack) {
    // The pause file names the project by the digest taken as it was written: no read of the
    // saved project is made, so one that fails changes nothing, and the pause resumes.
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}, Fault("fail:read:file.*")), 0);
    EXPECT_EQ(Last(), "End|Pause");
    outfeed::RvtExportDictionary d;
    ASSERT_TRUE(d.Load(Job("job.pause")));
    EXPECT_EQ(d.origin.Project, DigestOrWhyNot(Job("job.rvt")));
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    std::string log = Log("out");
    EXPECT_EQ(log.find("fresh export"), std::string::npos) << log;
}

// A pause file of the earlier form, as earlier builds wrote it, names the project by its SHA-256
// alone: it resumes while the project is the one it names. Of either form, a pause file whose
// project changed since (here only in its layout, each element as it was) starts afresh.
TEST_F(Hostile, APauseFileOfEitherFormResumesOnlyOnTheProjectItNames) {
    struct Case {
        const char* name;
        bool earlierForm, projectChanged;
    };
    for (const auto& c : std::vector<Case>{{"earlier form", true, false},
                                           {"earlier form, the project changed", true, true},
                                           {"this form, the project changed", false, true}}) {
        StartAfresh();
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Last(), "End|Pause") << c.name;
        if (c.earlierForm) {
            std::string pause = fetest::ReadFile(Job("job.pause"));
            const std::string digest = DigestOrWhyNot(Job("job.rvt"));
            const size_t at = pause.find(digest);
            ASSERT_NE(at, std::string::npos) << c.name << ": " << pause;
            pause.replace(at, digest.size(), kelvane::files::Sha256Hex(fetest::ReadFile(Job("job.rvt"))));
            dir.Write("job/job.pause", pause);
        }
        if (c.projectChanged)
            dir.Write("job/job.rvt", nlohmann::ordered_json::parse(fetest::ReadFile(Job("job.rvt"))).dump());
        ASSERT_EQ(Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        std::string log = Log("out");
        EXPECT_EQ(log.find("the project beside it is not the one it was saved with") != std::string::npos,
                  c.projectChanged)
            << c.name << "\n"
            << log;
        EXPECT_EQ(log.find("fresh export") != std::string::npos, c.projectChanged) << c.name << "\n" << log;
    }
}

TEST_F(Hostile, AnOlderProjectBesideANewerPauseFileIsRefusedByItsDigest) {
    // The complete project of an earlier run, restored beside a later pause file: it holds every
    // object the pause file names, of its kind, and the link file and the settings are those
    // of the pause. Resumed on it, the run would make the rest a second time.
    ASSERT_EQ(Outfeed(), 0);
    const std::string older = fetest::ReadFile(Job("job.rvt"));
    const auto complete = fetest::ProjectContent(Job("job.rvt"));
    fs::remove(Job("job.rvt"));
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    dir.Write("job/job.rvt", older);
    ASSERT_EQ(Outfeed({"-log"}), 0);
    EXPECT_EQ(Last(), "End|OK");
    std::string log = Log("out");
    EXPECT_NE(log.find("the project beside it is not the one it was saved with"), std::string::npos) << log;
    EXPECT_EQ(fetest::ProjectContent(Job("job.rvt")), complete);
}

}  // namespace
