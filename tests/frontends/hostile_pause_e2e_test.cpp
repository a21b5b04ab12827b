// Outfeed's resume against pause files that belong to other files: a pause file that does not
// match, of either form, beside an older project, or on a project with no ids left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Hostile.h"
#include "MadeOutput.h"
#include "ProjectContent.h"
#include "kelvane/Database.h"
#include "kelvane/files/Digest.h"
#include "outfeed/RvtExportDictionary.h"

namespace fs = std::filesystem;
using namespace fetest;

namespace {

// "line L, column C" of the byte at `offset` of an ASCII text.
std::string LineAndColumn(const std::string& text, size_t offset) {
    const size_t line = std::count(text.begin(), text.begin() + offset, '\n') + 1;
    const size_t head = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return "line " + std::to_string(line) + ", column " +
           std::to_string(head == std::string::npos ? offset + 1 : offset - head);
}

// A pause file that does not resume: the log names it, says why, with the place in it where the
// fault has one, and what becomes of it; the export starts afresh, and its save removes the pause
// file.
TEST_F(Hostile, ResumeStartsAfreshWhenThePauseFileDoesNotMatch) {
    struct Case {
        const char* name;
        std::function<std::string()> change;  // after the pause; gives the reason that is logged
    };
    auto editPause = [&](std::function<void(outfeed::RvtExportDictionary&)> edit) {
        outfeed::RvtExportDictionary d;
        EXPECT_TRUE(d.Load(Job("job.pause")));
        edit(d);
        EXPECT_TRUE(fetest::Saved(d, Job("job.pause")));
        return fetest::ReadFile(Job("job.pause"));
    };
    // The pause file with the text from `from` up to `to` taken out.
    auto cut = [&](const std::string& from, const std::string& to) {
        std::string pause = fetest::ReadFile(Job("job.pause"));
        const size_t at = pause.find(from);
        EXPECT_NE(at, std::string::npos) << pause;
        dir.Write("job/job.pause", pause.erase(at, pause.find(to, at) - at));
    };
    // The place of an element's text, `text` in the pause file.
    auto placeOfText = [](const std::string& pause, const std::string& text) {
        return LineAndColumn(pause, pause.find(">" + text + "<") + 1);
    };
    for (const auto& c : std::vector<Case>{
             {"link file replaced",
              [&] {
                  dir.Write("job/job.PivraLinkToRevit", OutfeedLink(4, "Pipe").dump());
                  return "the link file \"" + Job("job.PivraLinkToRevit") +
                         "\" is not the one the export was paused on";
              }},
             {"settings changed",
              [&] {
                  dir.Write("job/job.xml", Settings("Q_"));
                  return "the settings \"" + Job("job.xml") + "\" are not those the export was paused with";
              }},
             {"project replaced",
              [&] {
                  kelvane::StrakeBmProjectDatabase db;
                  EXPECT_TRUE(db.LoadFile(fs::path(PARTSMITH_BINARY).parent_path() / "Templates/DefaultTemplate.rvt"));
                  EXPECT_TRUE(fetest::Saved(db, Job("job.rvt")));
                  return std::string("the project beside it is not the one it was saved with");
              }},
             {"project removed",
              [&] {
                  fs::remove(Job("job.rvt"));
                  return "the project it was paused with, \"" + Job("job.rvt") + "\", is not there";
              }},
             {"an element id that the project lacks",
              [&] {
                  const std::string pause = editPause([](auto& d) { d.AddElementId(1, 999999); });
                  return placeOfText(pause, "999999") +
                         ": it gives the element 1 the id 999999, which is no direct shape of the project";
              }},
             // Of a key given twice, the last is the one read, and said.
             {"a parameter given twice, the second one lacking",
              [&] {
                  std::string pause = fetest::ReadFile(Job("job.pause"));
                  const std::string open = "<Parameter PropertyKey=\"";
                  const size_t at = pause.find(open), key = at + open.size(), end = pause.find("</Parameter>", at);
                  const std::string name = pause.substr(key, pause.find('"', key) - key);
                  pause.insert(end + 12, open + name + "\">999999</Parameter>");
                  dir.Write("job/job.pause", pause);
                  return placeOfText(pause, "999999") + ": it gives the parameter " + name +
                         " the id 999999, which is no project parameter of the project";
              }},
             {"a level id that names a material",
              [&] {
                  uint64_t material = 0;
                  const std::string pause = editPause([&](auto& d) {
                      material = d.materialIdsOfColor.Entries().front().second;
                      d.AddLevelId(1, material);
                  });
                  const std::string entry = "<Level FloorID=\"1\">";
                  return LineAndColumn(pause, pause.find(entry) + entry.size()) + ": it gives the level 1 the id " +
                         std::to_string(material) + ", which is no level of the project";
              }},
             {"an id beyond the largest id",
              [&] {
                  const std::string pause = editPause([](auto& d) { d.AddMaterialId(0x808080, ~uint64_t{0}); });
                  return placeOfText(pause, "18446744073709551615") +
                         ": it gives the material 8421504 the id 18446744073709551615, which is no material of the "
                         "project";
              }},
             // Why the pause file does not load, not only that it does not, and where.
             {"an id that is no number",
              [&] {
                  std::string pause = fetest::ReadFile(Job("job.pause"));
                  const size_t end = pause.find("</Material>"), from = pause.rfind('>', end) + 1;
                  dir.Write("job/job.pause", pause.replace(from, end - from, "two"));
                  return "it does not load: " + LineAndColumn(pause, from) +
                         ": element Material: not an integer in range: \"two\"";
              }},
             {"a key that is no number",
              [&] {
                  std::string pause = fetest::ReadFile(Job("job.pause"));
                  const size_t at = pause.find("Color=\""), from = at + 7;
                  dir.Write("job/job.pause", pause.replace(from, pause.find('"', from) - from, "red"));
                  return "it does not load: " + LineAndColumn(pause, at) +
                         ": attribute Color of Material: not an integer in range: \"red\"";
              }},
             {"an Origin without the project",
              [&] {
                  const std::string pause = editPause([](auto& d) { d.origin.Project.clear(); });
                  return LineAndColumn(pause, pause.find("<Origin")) + ": it does not say which files it belongs to";
              }},
             {"no Origin", [&] {
                  cut("<Origin", "<Category");
                  return std::string("it does not say which files it belongs to");
              }}}) {
        ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 4, "Pause"}}), 0) << c.name;
        ASSERT_EQ(Last(), "End|Pause") << c.name;
        const std::string why = c.change();
        ASSERT_EQ(Outfeed({"-log"}), 0) << c.name;
        EXPECT_EQ(Last(), "End|OK") << c.name;
        EXPECT_FALSE(fs::exists(Job("job.pause"))) << c.name;
        auto resumed = fetest::ProjectContent(Job("job.rvt"));
        std::string log = Log("out");
        EXPECT_NE(
            log.find("\nThe pause file \"" + Job("job.pause") + "\" is not resumed, a fresh export starts: " + why +
                     " (the pause file stays until the export saves the project, which removes it, or "
                     "pauses, which replaces it)\n"),
            std::string::npos)
            << c.name << "\n"
            << log;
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
