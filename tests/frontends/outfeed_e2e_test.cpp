// Runs the outfeed program against the test peer: transcripts, pause and resume, cancel,
// serial and parallel geometry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "ProjectContent.h"
#include "TaskPeer.h"
#include "TempDir.h"
#include "kelvane/Database.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using testkit::TaskPeer;

namespace {

// A link file of `count` elements: meshes and extrusions in two categories and three colours,
// parameters of kept and dropped groups, one placed part, two levels.
std::string LinkFile(int count) {
    using nlohmann::json;
    json mesh = {{"kind", "polygonMesh"},
                 {"meshes",
                  {{{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {"faces", {{0, 1, 2}}}, {"materialColor", 255}}}}};
    json ext = {
        {"kind", "extrusion"}, {"profile", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {"height", 3}, {"originalMesh", mesh}};
    json elements = json::array();
    for (int i = 1; i <= count; ++i)
        elements.push_back({{"id", i},
                            {"categoryId", i % 2 ? -2000151 : -2001140},
                            {"materialColor", i % 3 ? 0x808080 : 0x00ff00},
                            {"pivraGuid", "g" + std::to_string(i)},
                            {"pivraEntityId", 100 + i},
                            {"pivraExternalId", i % 2 ? 0 : 7},
                            {"className", "Duct"},
                            {"parameters",
                             {{{"group", "Parts"}, {"name", "Size"}, {"value", std::to_string(i)}},
                              {{"group", "Common"}, {"name", "LayerName"}, {"value", "L"}},
                              {{"group", "Other"}, {"name", "Note"}, {"value", "x"}}}},
                            {"geometries", {i % 2 ? ext : mesh}}});
    elements.push_back({{"id", count + 1},
                        {"type", "partsInstance"},
                        {"partsId", 1},
                        {"categoryId", -2001140},
                        {"materialColor", 0x0000ff},
                        {"point", {5, 0, 0}},
                        {"normal", {0, 0, 1}},
                        {"vector", {1, 0, 0}},
                        {"parameters", {{{"group", "Route"}, {"name", "Size"}, {"value", "70"}}}}});
    json link = {{"format", "pivralink"},
                 {"version", 1},
                 {"contents",
                  {{{"id", 0},
                    {"levels",
                     {{{"id", 1}, {"name", "1F"}, {"elevation", 0}}, {{"id", 2}, {"name", "2F"}, {"elevation", 3500}}}},
                    {"parts", {{{"id", 1}, {"geometries", {ext}}}}},
                    {"elements", elements}}}}};
    return link.dump();
}

std::string Settings(bool serial, const std::string& extra = "") {
    return "<Settings><Value Key=\"OutputRevitProjectFileName\">out.rvt</Value>"
           "<Value Key=\"ParameterPrefix\">P_</Value>"
           "<Value Key=\"IsGeometryConvertToForm\">true</Value>"
           "<Value Key=\"DebugSerialTask\">" +
           std::string(serial ? "true" : "false") + "</Value>" + extra + "</Settings>";
}

class OutfeedRun : public ::testing::Test {
protected:
    void SetUp() override { Prepare(6, false); }
    void Prepare(int count, bool serial) {
        dir.Write("job/job.PivraLinkToRevit", LinkFile(count));
        dir.Write("job/job.xml", Settings(serial));
    }
    int Run(std::vector<PeerRule> rules = {}, std::vector<std::string> extra = {}) {
        TaskPeer peer(sockets / "run", "PivraLinkStrakePipe_job", std::move(rules));
        std::vector<std::string> args{"-i", dir / "job/job.xml"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto t0 = std::chrono::steady_clock::now();
        testkit::RunOptions options;
        options.extraEnv = {"XDG_RUNTIME_DIR=" + (sockets / "run"), "XDG_STATE_HOME=" + (dir / "state"),
                            "HOME=" + (dir / "home")};
        options.stderrFile = stderrFile;
        auto r = testkit::RunProcess(OUTFEED_BINARY, args, options);
        elapsed = std::chrono::steady_clock::now() - t0;
        peer.Stop();
        lines = peer.Lines();
        connections = peer.Connections();
        EXPECT_FALSE(r.timedOut);
        return r.exitCode;
    }
    std::vector<std::string> Content() const { return fetest::ProjectContent(dir / "job/job.rvt"); }
    size_t Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
    bool PauseFile() const { return fs::exists(dir / "job/job.pause"); }

    fetest::TempDir dir;
    // The runs' XDG_RUNTIME_DIR is sockets / "run".
    fetest::SocketDir sockets;
    std::string stderrFile;  // where the program's standard error goes, when set
    std::vector<std::string> lines;
    int connections = 0;
    std::chrono::steady_clock::duration elapsed{};
};

TEST_F(OutfeedRun, OkRunTranscript) {
    ASSERT_EQ(Run(), 0);
    // 7 elements: parameters P_Size, P_LayerName, P_Size (2); colours grey, blue (also the mesh
    // colour) and green; two levels; seven shapes.
    std::vector<std::string> want{"RegisterSectionInfos|4",
                                  "Preparing the export ...|{0} % / {1} %|0|False|True",
                                  "Exporting elements ...|{0} points / {1} points|1000|True|True",
                                  "Writing a project file ...||0|False|False",
                                  "Process of terminating ...||0|False|False",
                                  "SetProgressSection|0|100",
                                  "SetProgressValue|0",
                                  "SetProgressValue|100",
                                  "SetProgressSection|1|16"};
    for (int i = 0; i < 15; ++i) want.push_back("ProgressPerformStep");
    for (const char* l : {"SetProgressSection|2|100", "SetProgressSection|3|100", "End|OK"}) want.push_back(l);
    EXPECT_EQ(lines, want);
    EXPECT_FALSE(PauseFile());
    auto content = Content();
    EXPECT_EQ(std::count_if(content.begin(), content.end(), [](auto& s) { return s.rfind("directShape", 0) == 0; }), 7);
    EXPECT_EQ(std::count_if(content.begin(), content.end(), [](auto& s) { return s.rfind("material", 0) == 0; }), 3);
    std::string all;
    for (const auto& s : content) all += s + "\n";
    EXPECT_NE(all.find("\"name\":\"P_Size (2)\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"projectParameter:\\\"PivraGUID\\\"\":\"g1\""), std::string::npos) << all;
    EXPECT_EQ(all.find("Note"), std::string::npos);
}

TEST_F(OutfeedRun, PauseThenResumeGivesTheUninterruptedProject) {
    ASSERT_EQ(Run(), 0);
    auto reference = Content();
    // Pause at a parameter, a material, a level, a shape, and at the last section.
    for (auto rule : std::vector<PeerRule>{{"ProgressPerformStep", 2, "Pause"},
                                           {"ProgressPerformStep", 5, "Pause"},
                                           {"ProgressPerformStep", 8, "Pause"},
                                           {"ProgressPerformStep", 12, "Pause"},
                                           {"SetProgressSection|3", 1, "Pause"}}) {
        fs::remove(dir / "job/job.rvt");
        ASSERT_EQ(Run({rule}), 0);
        EXPECT_EQ(lines.back(), "End|Pause");
        ASSERT_TRUE(PauseFile());
        ASSERT_EQ(Run(), 0);
        EXPECT_EQ(lines.back(), "End|OK");
        int done = rule.prefix == "ProgressPerformStep" ? rule.nth : 15;
        EXPECT_EQ(Count("SetProgressValue|" + std::to_string(done)), 1u) << done;
        EXPECT_EQ(Count("ProgressPerformStep"), 15u - done);
        EXPECT_FALSE(PauseFile());
        EXPECT_EQ(Content(), reference) << rule.nth;
    }
}

TEST_F(OutfeedRun, CancelKeepsTheLastPauseAndItsProject) {
    ASSERT_EQ(Run({{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Run({{"ProgressPerformStep", 4, "Cancel"}}), 0);
    EXPECT_EQ(lines.back(), "End|Cancel");
    EXPECT_TRUE(PauseFile());
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Count("SetProgressValue|3"), 1u);
    EXPECT_EQ(lines.back(), "End|OK");
    auto resumed = Content();
    fs::remove(dir / "job/job.rvt");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Content(), resumed);
}

TEST_F(OutfeedRun, AStalePauseFileIsNotResumedOnAnotherProject) {
    ASSERT_EQ(Run({{"ProgressPerformStep", 3, "Pause"}}), 0);
    fs::remove(dir / "job/job.rvt");  // the pause file now describes nothing
    // A fresh export that saves and is then cancelled: its project must not be taken for the
    // paused one.
    ASSERT_EQ(Run({{"SetProgressSection|3", 1, "Cancel"}}), 0);
    EXPECT_EQ(lines.back(), "End|Cancel");
    EXPECT_FALSE(PauseFile());
    auto fresh = Content();
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Count("SetProgressValue|0"), 1u);  // the loader's, no resume skip
    EXPECT_EQ(Content(), fresh);
}

TEST_F(OutfeedRun, AnUnexaminedStopReplyDoesNotPassAsCompleteExport) {
    // The reply to the section registration is not examined, but it cancels the shared
    // source: the shapes stage then makes nothing, and the job must not end OK.
    ASSERT_EQ(Run({{"RegisterSectionInfos", 1, "Pause"}}), 0);
    EXPECT_EQ(lines.back(), "End|Pause");
    EXPECT_TRUE(PauseFile());
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(lines.back(), "End|OK");
    auto resumed = Content();
    fs::remove(dir / "job/job.rvt");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Content(), resumed);
    ASSERT_EQ(Run({{"SetProgressSection|0", 1, "Cancel"}}), 0);
    EXPECT_EQ(lines.back(), "End|Cancel");
}

TEST_F(OutfeedRun, LogsOneLinePerElementOnEitherSide) {
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 0);
    std::string log = fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[out].log");
    EXPECT_EQ(log.rfind("Revit出力ログ[out]\n", 0), 0u) << log;
    for (const char* line :
         {"\nCreateDirectShapeElement ID=#101 [Element]\n", "\nCreateDirectShapeElement ID=#102:7 [Element]\n",
          "\nCreateDirectShapeElement ID=#0 [PartsInstance]\n",
          "\nStrakeBmFamilyDatabase::CreateBrepGeometryQueue ID=#104:7 [Duct]\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

// The settings are read before the log opens: what they hold that is ignored is said on the
// standard error, and in the log once it opens, and the run goes on; a value of the wrong form
// says where it stands and ends the run before it starts.
TEST_F(OutfeedRun, TheSettingsSayWhatIsIgnoredAndWhereAValueIsWrong) {
    const std::string settings = dir / "job/job.xml";
    stderrFile = dir / "stderr";
    dir.Write("job/job.xml", Settings(false, "\n<Value Key=\"DebugSerialTsk\">true</Value>"));
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 0);
    const std::string ignored =
        settings + ", line 2, column 1: key \"DebugSerialTsk\" is ignored: did you mean DebugSerialTask?";
    EXPECT_EQ(fetest::ReadFile(stderrFile), ignored + "\n");
    std::string log = fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[out].log");
    EXPECT_EQ(log.rfind("Revit出力ログ[out]\n" + ignored + "\n", 0), 0u) << log;
    EXPECT_TRUE(log.ends_with("\nResult: OK\n")) << log;

    dir.Write("job/job.xml", Settings(false, "\n<Value Key=\"IsGeometryConvertToForm\">yes</Value>"));
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 1);
    EXPECT_EQ(fetest::ReadFile(stderrFile),
              "cannot load the settings file \"" + settings +
                  "\": line 2, column 38: key \"IsGeometryConvertToForm\": not a boolean: \"yes\" (the words "
                  "taken are true and false, in any letter case)\n");
}

// The settings are read in the encoding that they declare; a value in bytes that the file's
// encoding does not hold ends the run before it starts, said with the file, place, key and value
// (its bytes escaped), and nothing is written.
TEST_F(OutfeedRun, TheSettingsAreReadInTheirEncodingAndAValueTheyCannotHoldIsRefused) {
    const std::string settings = dir / "job/job.xml";
    // The job folder's files, and whether the log folder is there.
    auto written = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir / "job")) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        names.push_back(fs::exists(dir / "state") ? "a log folder" : "no log folder");
        return names;
    };
    stderrFile = dir / "stderr";
    const std::string values = "<Settings>\n<Value Key=\"OutputRevitProjectFileName\">\x93out\x94.rvt</Value>"
                               "<Value Key=\"ParameterPrefix\">\x93P\x94_</Value></Settings>";
    dir.Write("job/job.xml", values);
    const auto before = written();
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 1);
    EXPECT_EQ(fetest::ReadFile(stderrFile),
              "cannot load the settings file \"" + settings +
                  "\": line 2, column 41: key \"OutputRevitProjectFileName\": a byte that is not UTF-8 (0x93): "
                  "\"\\x93out\\x94.rvt\"; a file in another encoding names it in its XML declaration, such as <?xml "
                  "version=\"1.0\" encoding=\"windows-1252\"?> (\"\u201cout\u201d.rvt\")\n");
    EXPECT_EQ(written(), before);

    dir.Write("job/job.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + values);
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 0);
    EXPECT_EQ(fetest::ReadFile(stderrFile), "");
    EXPECT_TRUE(fs::exists(dir / "state/pivralink/logs/Revit出力ログ[\u201cout\u201d].log"));
    std::string all;
    for (const auto& s : Content()) all += s + "\n";
    EXPECT_NE(all.find("\"name\":\"\u201cP\u201d_Size (2)\""), std::string::npos) << all;

    // A key that holds a character that does not show is said with it escaped, in quotes, not as
    // the key it looks like: a space, a variation selector, a blank of Braille or of Khmer; and the
    // key it is one character from, whatever the bytes of that character.
    for (const auto& [key, said] : std::vector<std::pair<std::string, std::string>>{
             {"ParameterPrefix\u00a0", "\"ParameterPrefix\\u00a0\" is ignored: did you mean ParameterPrefix?"},
             {"Debug\ufe0fSerialTask", "\"Debug\\ufe0fSerialTask\" is ignored: did you mean DebugSerialTask?"},
             {"Debug\U000e0101SerialTask", "\"Debug\\U000e0101SerialTask\" is ignored: did you mean DebugSerialTask?"},
             {"DebugSerialTask\u2800", "\"DebugSerialTask\\u2800\" is ignored: did you mean DebugSerialTask?"},
             {"\u17b4DebugSerialTask", "\"\\u17b4DebugSerialTask\" is ignored: did you mean DebugSerialTask?"},
             // A letter written full-width: the key it is in Unicode's compatibility form, and the letter.
             {"Debug\uff33erialTask",
              "\"Debug\uff33erialTask\" is ignored: did you mean DebugSerialTask? (the key writes U+FF33 where "
              "DebugSerialTask writes \"S\": the same in Unicode's compatibility form, NFKC, but names are compared "
              "as written)"},
             {"\uff24\uff45\uff42\uff55\uff47\uff33\uff45\uff52\uff49\uff41\uff4c\uff34\uff41\uff53\uff4b",
              "\"\uff24\uff45\uff42\uff55\uff47\uff33\uff45\uff52\uff49\uff41\uff4c\uff34\uff41\uff53\uff4b\" is "
              "ignored: did you mean DebugSerialTask? (the key writes U+FF24 U+FF45 U+FF42 U+FF55 U+FF47 U+FF33 "
              "U+FF45 U+FF52 U+FF49 U+FF41 U+FF4C U+FF34 U+FF41 U+FF53 U+FF4B where DebugSerialTask writes "
              "\"DebugSerialTask\": the same in Unicode's compatibility form, NFKC, but names are compared as "
              "written)"},
         }) {
        dir.Write("job/job.xml", Settings(false, "\n<Value Key=\"" + key + "\">Q_</Value>"));
        ASSERT_EQ(Run({}, {"-ip"}), 0);
        const std::string line = settings + ", line 2, column 1: key " + said;
        EXPECT_EQ(fetest::ReadFile(stderrFile).substr(0, line.size()), line) << key;
    }
}

// Settings edited in two editors, a value saved as UTF-8 beside one of windows-1252: without a
// declaration the run ends before it starts, told that the file mixes the two; declared
// windows-1252, the run is the one that the declaration reads, and that is said as it starts.
TEST_F(OutfeedRun, SettingsOfTwoEncodingsAreSaidSoAndTheRunIsAsBefore) {
    const std::string settings = dir / "job/job.xml";
    stderrFile = dir / "stderr";
    const std::string values = "<Settings>\n<Value Key=\"OutputRevitProjectFileName\">R\xe9sum\xe9.rvt</Value>\n"
                               "<Value Key=\"ParameterPrefix\">Pr\u00e9fixe_</Value></Settings>";
    const std::string mixes = "the file mixes two encodings, as a file edited in two editors may: ";
    const std::string oneEncoding = "; no declaration reads both as written: save the file whole in one encoding, "
                                    "and name that one in its XML declaration (a file in UTF-8 may name none)\n";
    dir.Write("job/job.xml", values);
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 1);
    EXPECT_EQ(fetest::ReadFile(stderrFile),
              "cannot load the settings file \"" + settings +
                  "\": line 2, column 42: key \"OutputRevitProjectFileName\": a byte that is not UTF-8 (0xe9): "
                  "\"R\\xe9sum\\xe9.rvt\"; " +
                  mixes +
                  "characters of UTF-8 of more than one byte, the first at line 3, column 32 "
                  "(\"Pr\u00e9fixe_\"), and bytes that no UTF-8 reads, the first here" +
                  oneEncoding);

    dir.Write("job/job.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + values);
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 0);
    EXPECT_EQ(fetest::ReadFile(stderrFile),
              settings +
                  ", line 4, column 32: key \"ParameterPrefix\": the file declares windows-1252 and is read in it, as "
                  "its XML declaration says, so this reads \"Pr\u00c3\u00a9fixe_\"; but " +
                  mixes +
                  "this is in UTF-8, in which it reads \"Pr\u00e9fixe_\", and bytes that no UTF-8 reads stand "
                  "elsewhere, the first at line 3, column 42 (\"R\u00e9sum\u00e9.rvt\")" +
                  oneEncoding);
    EXPECT_TRUE(fs::exists(dir / "state/pivralink/logs/Revit出力ログ[R\u00e9sum\u00e9].log"));
    std::string all;
    for (const auto& s : Content()) all += s + "\n";
    EXPECT_NE(all.find("\"name\":\"Pr\u00c3\u00a9fixe_Size (2)\""), std::string::npos) << all;
}

// Settings declared ISO-8859-1 and saved in windows-1252: its euro sign reads as a control, which the
// project's parameters are named with, as declared; that is said as the run starts, with the
// encodings that read it as the sign.
TEST_F(OutfeedRun, AControlThatAnotherEncodingReadsAsASignIsSaidWithThatEncoding) {
    const std::string settings = dir / "job/job.xml";
    stderrFile = dir / "stderr";
    dir.Write("job/job.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Settings>\n<Value "
                             "Key=\"OutputRevitProjectFileName\">out.rvt</Value>\n<Value "
                             "Key=\"ParameterPrefix\">Co\xfbt\x80_</Value></Settings>");
    ASSERT_EQ(Run({}, {"-ip", "-log"}), 0);
    EXPECT_EQ(fetest::ReadFile(stderrFile),
              settings +
                  ", line 4, column 30: key \"ParameterPrefix\": \"Co\u00fbt\\u0080_\" holds U+0080, which does not "
                  "show, a control character, which a text holds only where its bytes are of another encoding than "
                  "the file declares; ISO-8859-1, which the file declares, does not read these bytes as a text, and "
                  "none of the encodings that might reads them clearly best: windows-1252 reads them "
                  "\"Co\u00fbt\u20ac_\" and windows-1250 \"Co\u0171t\u20ac_\" (if one of them is its encoding, its "
                  "XML declaration names it: encoding=\"windows-1252\" or encoding=\"windows-1250\"): it is taken as "
                  "written\n");
    EXPECT_TRUE(fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[out].log").ends_with("Result: OK\n"));
    std::string all;
    for (const auto& s : Content()) all += s + "\n";
    EXPECT_NE(all.find("\"name\":\"Co\u00fbt\u0080_Size (2)\""), std::string::npos) << all;
}

// What the command line and the settings hold that is ignored is said once per name, on the
// standard error and in the log, and the project is the one made without it.
TEST_F(OutfeedRun, WhatIsIgnoredIsSaidOncePerNameAndTheProjectStays) {
    ASSERT_EQ(Run({}, {"-ip"}), 0);
    const auto plain = Content();
    fs::remove(dir / "job/job.rvt");
    const std::string settings = dir / "job/job.xml";
    dir.Write("job/job.xml", "<Settings><Value Key=\"OutputRevitProjectFileName\">out.rvt</Value>"
                             "<Value Key=\"ParameterPrefix\">P_</Value>\n"
                             "<Value Key=\"IsGeometryConvertToForm\"><Bool>true</Bool></Value>"
                             "<Value Key=\"DebugSerialTask\"><Bool>false</Bool></Value></Settings>");
    stderrFile = dir / "stderr";
    ASSERT_EQ(Run({}, {"-notskip", "-lgo", "-ip", "-log", "-lgo"}), 0);
    const std::string said =
        "the argument \"-notskip\" is ignored: not one of -i, -ip, -log, /EN, /JP, /CN\n"
        "the argument \"-lgo\" is ignored: did you mean -log?\n" +
        settings +
        ", line 2, column 38: element Bool in Value is ignored: only its text is read, as part of the value\n";
    EXPECT_EQ(fetest::ReadFile(stderrFile), said);
    std::string log = fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[out].log");
    EXPECT_EQ(log.rfind("Revit出力ログ[out]\n" + said, 0), 0u) << log;
    EXPECT_TRUE(log.ends_with("\nResult: OK\n")) << log;
    EXPECT_EQ(Content(), plain);
}

TEST_F(OutfeedRun, SerialAndParallelGiveTheSameProject) {
    Prepare(120, false);
    ASSERT_EQ(Run(), 0);
    auto parallel = Content();
    Prepare(120, true);
    fs::remove(dir / "job/job.rvt");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Content(), parallel);
}

// An export writes the very bytes an earlier version wrote for the same link file.
TEST_F(OutfeedRun, WritesTheFileOfAnEarlierVersion) {
    const std::string folder = EARLIER_FILES_DIR;
    dir.Write("job/job.PivraLinkToRevit", fetest::ReadFile(folder + "/shapes.PivraLinkToRevit"));
    dir.Write("job/job.xml", fetest::ReadFile(folder + "/shapes.xml"));
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(lines.back(), "End|OK");
    EXPECT_EQ(fetest::ReadFile(dir / "job/job.rvt"), fetest::ReadFile(folder + "/shapes.rvt"));
}

TEST_F(OutfeedRun, CancelWhileWorkersWaitOnAFullQueueEndsPromptly) {
    Prepare(3000, false);
    // Parameters 3, colours 3, levels 2: the fifth shape step is answered Cancel.
    ASSERT_EQ(Run({{"ProgressPerformStep", 13, "Cancel"}}), 0);
    EXPECT_EQ(lines.back(), "End|Cancel");
    EXPECT_EQ(Count("ProgressPerformStep"), 13u);
    EXPECT_FALSE(fs::exists(dir / "job/job.rvt"));
    EXPECT_LT(elapsed, std::chrono::seconds(30));  // generous for loaded machines
}

TEST_F(OutfeedRun, FailuresAndBadInputs) {
    // A project file that cannot be written is no success.
    fs::create_directories(dir / "job/job.rvt/x");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(lines.back(), "End|Error");
    fs::remove_all(dir / "job/job.rvt");
    // Settings that do not load, and bad command lines: exit code 1, no connection.
    dir.Write("job/job.xml", "<Settings><Value Key=\"OutputRevitProjectFileName\">o</Value></Settings>");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(connections, 0);
    dir.Write("job/job.xml", Settings(false, "<Value Key=\"DebugSerialTask\">maybe</Value>"));
    EXPECT_EQ(Run(), 1);
    dir.Write("job/job.xml", Settings(false));
    EXPECT_EQ(Run({}, {"-i"}), 1);
    EXPECT_EQ(connections, 0);
    // Independent mode writes the project without connecting; a missing link file is Error.
    EXPECT_EQ(Run({}, {"-ip"}), 0);
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(fs::exists(dir / "job/job.rvt"));
    fs::remove(dir / "job/job.PivraLinkToRevit");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(lines.back(), "End|Error");
}

}  // namespace
