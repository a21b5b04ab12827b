// Runs the partsmith program against the test peer on small link files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "E2eCase.h"
#include "Encoded.h"
#include "TaskPeer.h"
#include "database/ElementJson.h"
#include "kelvane/Database.h"

namespace fs = std::filesystem;
using testkit::PeerRule;
using testkit::TaskPeer;

namespace {

const std::string A = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string B = "bbbbbbbb-0000-0000-0000-000000000002";
const std::string C = "cccccccc-0000-0000-0000-000000000003";
const std::string D = "dddddddd-0000-0000-0000-000000000004";
const std::string E = "eeeeeeee-0000-0000-0000-000000000005";

// The parts, by id and GUID: 1 (A) a pump of two MEP instances with an extrusion, a mesh and a
// connector; 2 (B) a damper, skipped; 3 (C) a plain part, no family; 4 (D) an electrical panel
// without a template of its own; 5 (E) a valve.
std::string LinkFile(const std::string& uniqueIdOfC = "{CCCCCCCC-0000-0000-0000-000000000003}") {
    nlohmann::json mesh = {{"kind", "polygonMesh"},
                           {"meshes", {{{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {"faces", {{0, 1, 2}}}}}}};
    nlohmann::json extrusion = {{"kind", "extrusion"}, {"profile", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {"height", 2}};
    nlohmann::json link = {
        {"format", "pivralink"},
        {"version", 1},
        {"appVersionBuild", "9.2.0_1234_x"},
        {"loadFileFormatVersion", 1028},
        {"contents",
         {{{"id", 0},
           {"parts",
            {{{"id", 1},
              {"uniqueId", A},
              {"geometries", {extrusion, mesh}},
              {"connectors", {{{"type", 1}, {"direction", {0, 0, 1}}}}}},
             {{"id", 2}, {"uniqueId", B}, {"geometries", {extrusion}}},
             {{"id", 3}, {"uniqueId", uniqueIdOfC}},
             {{"id", 4}, {"uniqueId", D}, {"geometries", {extrusion}}},
             {{"id", 5}, {"uniqueId", E}, {"geometries", {extrusion}}}}},
           {"mepFamilies",
            {{{"id", 5},
              {"name", " Pump "},
              {"fullName", "Pump"},
              {"categoryId", -2001140},
              {"bunruiGroupKey", "G"},
              {"parameters",
               {{{"group", "Parts"}, {"name", "Flow"}, {"value", "10"}},
                {{"group", "Parts"}, {"name", "Size"}, {"value", "2"}},
                {{"group", "Other"}, {"name", "Flow"}, {"value", "1"}}}}},
             {{"id", 6}, {"name", "Damper"}, {"categoryId", -2001140}, {"partTypes", {{"1", "Damper"}}}},
             {{"id", 7}, {"name", "Panel"}, {"fullName", "Panel"}, {"categoryId", -2001040}, {"bunruiGroupKey", "G"}},
             {{"id", 8}, {"name", "Valve"}, {"categoryId", -1}}}},
           {"elements",
            {{{"id", 100}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}},
             {{"id", 101}, {"type", "mepPartsInstance"}, {"partsId", 2}, {"mepFamilyId", 6}, {"mepTypeId", 1}},
             {{"id", 102}, {"type", "element"}},
             {{"id", 103}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}},
             {{"id", 104}, {"type", "partsInstance"}, {"partsId", 3}},
             {{"id", 105}, {"type", "mepPartsInstance"}, {"partsId", 4}, {"mepFamilyId", 7}},
             {{"id", 106}, {"type", "mepPartsInstance"}, {"partsId", 5}, {"mepFamilyId", 8}}}}}}}};
    return link.dump();
}

std::string Targets(const std::vector<std::string>& guids) {
    std::string xml = "<?xml version=\"1.0\"?><Targets>";
    for (const auto& g : guids) xml += "<Family PartsGuid=\"" + g + "\"/>";
    return xml + "</Targets>";
}

const char* kSettings = R"(<Root><Header><Prefix>true</Prefix></Header><ParameterSettings>
  <ParameterSetting Key="Parts.Flow"><Group>3</Group><Guid>11111111-2222-3333-4444-555555555555</Guid></ParameterSetting>
  <ParameterSetting Key="Other.Flow"><Group>3</Group></ParameterSetting>
</ParameterSettings></Root>)";

class PartsmithRun : public fetest::E2eCase {
protected:
    void MakeJob() override {
        link = dir.Write("job/model.PivraLinkToRevit", LinkFile());
        targets = dir.Write("job/targets.xml", Targets({A, B, C, D, E}));
        settings = dir.Write("job/settings.xml", kSettings);
    }

    std::vector<std::string> Env() const {
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + (sockets / "run"), "XDG_STATE_HOME=" + (dir / "state"),
                                     "XDG_CACHE_HOME=" + (dir / "cache"), "HOME=" + (dir / "home")};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return env;
    }

    // Runs the program with the peer serving `pipe`; returns the exit code.
    int Run(std::vector<std::string> args, std::vector<PeerRule> rules = {}, const std::string& pipe = "targets",
            const std::string& program = PARTSMITH_BINARY) {
        TaskPeer peer(sockets / "run", pipe, std::move(rules));
        auto r = testkit::RunProcess(program, args, Env());
        peer.Stop();
        lines = peer.Lines();
        raw = peer.Raw();
        connections = peer.Connections();
        EXPECT_FALSE(r.timedOut);
        return r.exitCode;
    }
    std::vector<std::string> Args(const std::string& mapping = "All", const std::string& params = "") const {
        return {"-i", dir / "job/model.dwg", targets, mapping, params.empty() ? settings : params};
    }

    // The lines of the log of a run with `mapping` as its mapping file, which ends OK, that say a
    // family that no entry maps.
    std::vector<std::string> UnmappedSaid(const std::string& mapping);
    // The link file, its pump's MEP family the part `part` of the group "G".
    void WritePumpPartOfG(const std::string& part);
    // The lines of the log of a run with `args` and -log, which ends with exit code 0, that hold
    // `text`.
    std::vector<std::string> LoggedHolding(std::vector<std::string> args, std::string_view text);

    bool Exists(const std::string& name) const { return fs::exists(dir / ("job/" + name)); }
    std::string Family(const std::string& name, const std::string& guid) const { return name + " (" + guid + ")"; }
    std::string Log() const { return fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[targets].log"); }
    // The files of the job folder other than the inputs and the lock of the family cache,
    // sorted.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "job")) {
            std::string n = e.path().filename().string();
            if (n != "model.PivraLinkToRevit" && n != "targets.xml" && n != "settings.xml" && n != "mapping.xml" &&
                n != ".pivralink-lock")
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> extraEnv;
    std::string link, targets, settings;
    std::vector<std::string> lines;
    std::string raw;
    int connections = 0;
};

kelvane::DatabaseContent LoadFamily(const std::string& path) {
    kelvane::StrakeBmFamilyDatabase db;
    EXPECT_TRUE(db.LoadFile(path)) << path;
    return db.Content();
}

std::vector<std::string> Types(const kelvane::DatabaseContent& c) {
    std::vector<std::string> t;
    for (const auto& e : c.elements) t.push_back(e.type);
    return t;
}

TEST_F(PartsmithRun, OkRunReportsEveryGroupAndWritesTheFamilies) {
    ASSERT_EQ(Run(Args()), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"SetProgressValue|0", "SetProgressValue|100", "SetFinishedReadLinkFile",
                                               "ManufacturerFamily|" + A, "SkipFamily|" + B, "ManufacturerFamily|" + C,
                                               "ManufacturerFamily|" + D, "ManufacturerFamily|" + E, "End|OK"}));
    std::string crlf;
    for (const auto& l : lines) crlf += l + "\r\n";
    EXPECT_EQ(raw, crlf);

    // One family per MEP family and group, a cache-information file beside each, the nested
    // polymesh family of the pump; nothing for the skipped damper or the plain part, and the
    // loader's working folder is gone.
    std::vector<std::string> out;
    std::string polymesh;
    for (const auto& f : Outputs()) (f.find(" (") == std::string::npos ? polymesh : out.emplace_back()) = f;
    ASSERT_EQ(polymesh.size(), 36u + 4u) << polymesh;
    EXPECT_TRUE(kelvane::math::GUID::TryParse(polymesh.substr(0, 36))) << polymesh;
    EXPECT_EQ(out, (std::vector<std::string>{Family("Panel", D) + ".rfa", Family("Panel", D) + ".xml",
                                             Family("Pump", A) + ".rfa", Family("Pump", A) + ".xml",
                                             Family("Valve", E) + ".rfa", Family("Valve", E) + ".xml"}));

    auto pump = LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa"));
    EXPECT_EQ(pump.category, -2001140);
    EXPECT_EQ(Types(pump), (std::vector<std::string>{"referencePlane", "referencePlane", "extrusion", "family",
                                                     "familyInstance", "connector", "familyParameter"}));
    EXPECT_EQ(kelvane::ElementJson(pump.elements.back().data)["name"], "Kelvane_Flow");
    EXPECT_EQ(kelvane::ElementJson(pump.elements.back().data)["guid"], "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(kelvane::ElementJson(pump.elements[3].data)["name"], polymesh.substr(0, 36));
    auto nested = LoadFamily(dir / ("job/" + polymesh));
    EXPECT_EQ(nested.category, -2000151);
    EXPECT_EQ(Types(nested).back(), "directShape");

    std::string info = fetest::ReadFile(dir / ("job/" + Family("Pump", A) + ".xml"));
    EXPECT_NE(info.find("<Composer>Pivra_9.2.0</Composer>"), std::string::npos);
    EXPECT_NE(info.find("<Manufacturer>PivraLinkStrake 1.0.0.0</Manufacturer>"), std::string::npos);
    EXPECT_NE(info.find("<Key>Parts.Flow</Key>"), std::string::npos);
    EXPECT_EQ(info.find("Size"), std::string::npos);  // no setting for it
    // No template of its own: built on the fallback, described with its own category.
    EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Panel", D) + ".rfa")).category, -2001140);
    EXPECT_NE(fetest::ReadFile(dir / ("job/" + Family("Panel", D) + ".xml"))
                  .find("<FamilyCategory>BIC_ElectricalEquipment</FamilyCategory>"),
              std::string::npos);
}

struct StopCase {
    const char* name;
    PeerRule rule;
    std::vector<std::string> tail;   // the lines after the stopped one
    std::vector<std::string> built;  // family files expected
};

class PartsmithStops : public PartsmithRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PartsmithStops, LaterGroupsAreNeitherBuiltNorReported) {
    const auto& c = GetParam();
    ASSERT_EQ(Run(Args(), {c.rule}), 0);
    std::vector<std::string> all{"SetProgressValue|0",      "SetProgressValue|100",   "SetFinishedReadLinkFile",
                                 "ManufacturerFamily|" + A, "SkipFamily|" + B,        "ManufacturerFamily|" + C,
                                 "ManufacturerFamily|" + D, "ManufacturerFamily|" + E};
    // Everything up to the stopped line, then the tail.
    std::vector<std::string> want;
    int seen = 0;
    for (const auto& l : all) {
        want.push_back(l);
        if (l.rfind(c.rule.prefix, 0) == 0 && ++seen == c.rule.nth) break;
    }
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(lines, want);
    std::vector<std::string> rfa;
    for (const auto& f : Outputs())
        if (f.size() > 4 && f.substr(f.size() - 4) == ".rfa" && f.find(" (") != std::string::npos) rfa.push_back(f);
    std::vector<std::string> built;
    for (const auto& b : c.built) built.push_back(b + ".rfa");
    EXPECT_EQ(rfa, built);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PartsmithStops,
    ::testing::Values(
        // A stop while reading makes the loader stop: the run reports Cancel.
        StopCase{"PauseWhileReading", {"SetProgressValue", 1, "Pause"}, {"End|Cancel"}, {}},
        StopCase{"PauseAfterReading", {"SetFinishedReadLinkFile", 1, "Pause"}, {"End|Pause"}, {}},
        StopCase{"CancelAtFirstFamily", {"ManufacturerFamily", 1, "Cancel"}, {"End|Cancel"}, {"Pump (" + A + ")"}},
        StopCase{"PauseAtSkip", {"SkipFamily", 1, "Pause"}, {"End|Pause"}, {"Pump (" + A + ")"}},
        StopCase{"CancelAtPanel",
                 {"ManufacturerFamily", 3, "Cancel"},
                 {"End|Cancel"},
                 {"Panel (" + D + ")", "Pump (" + A + ")"}},
        StopCase{"WrongWord", {"ManufacturerFamily", 2, "Continue"}, {"End|Error"}, {"Pump (" + A + ")"}},
        // The task manager goes away: nothing more is sent, not even the end message.
        StopCase{"PeerCloses", {"ManufacturerFamily", 1, "", true}, {}, {"Pump (" + A + ")"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PartsmithRun, BadCommandLinesEndWithoutConnecting) {
    for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                  {"-i", dir / "job/model.dwg", targets, "All"},
                                                                  {"-i", "", targets, "All", "All"},
                                                                  {"-ip", "-log", targets}}) {
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(connections, 0);
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "state"));
    EXPECT_TRUE(Outputs().empty());
}

TEST_F(PartsmithRun, IndependentModeWorksWithoutTheTaskManager) {
    auto args = Args();
    args.push_back("-ip");
    args.push_back("-log");
    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(Exists(Family("Pump", A) + ".rfa"));
    EXPECT_TRUE(Exists(Family("Valve", E) + ".xml"));
    std::string log = Log();
    EXPECT_EQ(log.rfind("Revit出力ログ[targets]\n", 0), 0u) << log;
    EXPECT_NE(log.find("Partsmith::CreateFamily [" + Family("Pump", A) + "]\n  Partsmith::CreateFamily ["),
              std::string::npos)
        << log;
}

// The program of the run, copied with only the templates named beside it.
std::string ProgramWithTemplates(const fetest::TempDir& dir, const std::vector<std::string>& templates) {
    const std::string shipped = fs::path(PARTSMITH_BINARY).parent_path() / "Templates/";
    fs::remove_all(dir / "app");
    fs::create_directories(dir / "app/Templates");
    fs::copy_file(PARTSMITH_BINARY, dir / "app/partsmith");
    for (const auto& name : templates) fs::copy_file(shipped + name, dir / ("app/Templates/" + name));
    return dir / "app/partsmith";
}

// The lines of the log but its title, those that name a family being made and the result.
std::vector<std::string> OtherLogLines(const std::string& log) {
    std::vector<std::string> other;
    std::istringstream in(log);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (line.find("Partsmith::CreateFamily [") == std::string::npos && !line.starts_with("Result: "))
            other.push_back(line.substr(line.find_first_not_of(' ')));
    return other;
}

std::vector<std::string> PartsmithRun::LoggedHolding(std::vector<std::string> args, std::string_view text) {
    args.push_back("-log");
    EXPECT_EQ(Run(args), 0) << Log();
    std::vector<std::string> said;
    for (const auto& line : OtherLogLines(Log()))
        if (line.find(text) != std::string::npos) said.push_back(line);
    return said;
}

void PartsmithRun::WritePumpPartOfG(const std::string& part) {
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["bunruiGroupKey"] = "G";
    link["contents"][0]["mepFamilies"][0]["fullName"] = part;
    dir.Write("job/model.PivraLinkToRevit", link.dump());
}

// A mapping declared in `encoding` whose group "G" holds, on line 3, the part `part` (as the
// file's bytes hold it) with entries of its model {default}, then `after`.
std::string MappingOfOnePart(const std::string& encoding, const std::string& part, const std::string& after = "") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<Root><PartsMappings><BunruiGroup Name=\"G\">\n<Part Name=\"" + part +
           "\"><Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/></Part>" +
           after + "</BunruiGroup></PartsMappings></Root>";
}

std::vector<std::string> PartsmithRun::UnmappedSaid(const std::string& mapping) {
    dir.Write("job/mapping.xml", mapping);
    std::vector<std::string> said = LoggedHolding(Args(dir / "job/mapping.xml", "All"), "does not map");
    if (lines.empty() || lines.back() != "End|OK") {
        ADD_FAILURE() << "the run does not end OK:\n" << Log();
        return {};
    }
    return said;
}

// What the run passes over is logged, one line each, and the run's result is what it would be
// without it.
TEST_F(PartsmithRun, WhatTheRunPassesOverIsLoggedAndTheResultStays) {
    const std::string F = "ffffffff-0000-0000-0000-000000000006";
    // A part of the link file that no element places.
    const std::string G = "99999999-0000-0000-0000-000000000007";
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["parts"].push_back({{"id", 6}, {"uniqueId", "{" + G + "}"}});
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    dir.Write("job/targets.xml", Targets({A, B, F, C, D, E, G}));
    extraEnv = {"PIVRALINK_TASKMGR_TIMEOUT=abc"};
    std::string program = ProgramWithTemplates(dir, {"MechanicalEquipment-Normal.rfa"});
    const std::string templates = dir / "app/Templates/";
    auto args = Args();
    for (const char* more : {"-lgo", "-IP", "-log", "-lgo"}) args.push_back(more);
    ASSERT_EQ(Run(args, {}, "targets", program), 0);
    EXPECT_EQ(lines.back(), "End|OK");
    EXPECT_NE(Log().find("\nResult: OK\n"), std::string::npos) << Log();
    EXPECT_EQ(
        OtherLogLines(Log()),
        (std::vector<std::string>{
            "the argument \"-lgo\" is ignored: did you mean -log?",
            "the argument \"-IP\" is ignored: did you mean -ip?",
            settings + ", line 3, column 3: key \"Other.Flow\" is ignored: only a key of the group Parts makes a "
                       "family parameter",
            "PIVRALINK_TASKMGR_TIMEOUT=\"abc\" is no number of seconds above 0 and up to 86400: 30 seconds are used",
            targets + ", line 1, column 147: PartsGuid \"" + F + "\" matches no part of the link file",
            targets + ", line 1, column 379: PartsGuid \"" + G +
                "\" is the GUID of part 6, but no element of the link file is an instance of that part",
            "the template \"GenericModel-Normal.rfa\" is not in \"" + templates +
                "\": the family is built on \"MechanicalEquipment-Normal.rfa\"",
            "the template \"ElectricalEquipment-Normal.rfa\" is not in \"" + templates +
                "\": the family is built on \"MechanicalEquipment-Normal.rfa\""}))
        << Log();

    // Without the fallback either, the failure names both.
    StartAfresh();
    dir.Write("job/targets.xml", Targets({D}));
    program = ProgramWithTemplates(dir, {});
    ASSERT_EQ(Run(args, {}, "targets", program), 0);
    EXPECT_EQ(lines.back(), "End|Error");
    // The one failure, not first a family built on a fallback that then does not open.
    const auto other = OtherLogLines(Log());
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other.back().find("its template \"ElectricalEquipment-Normal.rfa\" is not in \"" + templates +
                                "\", and the fallback \"MechanicalEquipment-Normal.rfa\" does not open: "),
              std::string::npos)
        << Log();
    for (const auto& line : other) EXPECT_EQ(line.find("the family is built on"), std::string::npos) << line;
}

// A target that names a part's GUID in another form than the one compared selects nothing, as
// the comparison is exact; the log names the part and the form that would select it.
TEST_F(PartsmithRun, ATargetOfAnotherFormNamesThePartItMeant) {
    struct Case {
        std::string written, said;  // said after "PartsGuid \"WRITTEN\" "
        std::string shown = {};     // WRITTEN as the log shows it, where it escapes a letter among others
    };
    const std::string selects = ": it selects no part, as a target is compared as it is written; part ";
    const std::vector<Case> cases{
        {"{AAAAAAAA-0000-0000-0000-000000000001}",
         "is written in braces and in capitals" + selects + "1 has that GUID, which a target writes \"" + A + "\""},
        {"BBBBBBBB-0000-0000-0000-000000000002",
         "is written in capitals" + selects + "2 has that GUID, which a target writes \"" + B + "\""},
        // As the link file writes it: that form is named too.
        {"{CCCCCCCC-0000-0000-0000-000000000003}",
         "is written in braces and in capitals" + selects + "3 has that GUID, which a target writes \"" + C +
             "\" (the link file gives \"{CCCCCCCC-0000-0000-0000-000000000003}\")"},
        {"(dddddddd000000000000000000000004)", "is written in parentheses and without hyphens" + selects +
                                                   "4 has that GUID, which a target writes \"" + D + "\""},
        {" " + E + " ",
         "is written with blanks around it" + selects + "5 has that GUID, which a target writes \"" + E + "\""},
        // As a URN, the part's GUID after it.
        {"urn:uuid:" + A, "is written as a URN (\"urn:uuid:\" before the GUID)" + selects +
                              "1 has that GUID, which a target writes \"" + A + "\""},
        {"URN:UUID:{BBBBBBBB-0000-0000-0000-000000000002}",
         "is written as a URN (\"urn:uuid:\" before the GUID), in braces and in capitals" + selects +
             "2 has that GUID, which a target writes \"" + B + "\""},
        // A GUID that no part has, in any form.
        {"{FFFFFFFF-0000-0000-0000-000000000006}", "matches no part of the link file"},
        {"urn:uuid:ffffffff-0000-0000-0000-000000000006", "matches no part of the link file"},
        // A text that is no GUID in any form, and why.
        {"", "is no GUID: it is empty; it selects no part"},
        {"  ", "is no GUID: it holds only blanks, no GUID; it selects no part"},
        {A.substr(0, 35), "is no GUID: it has 31 hexadecimal digits, where a GUID has 32; it selects no part"},
        {"urn:uuid:" + A + "1", "is no GUID: it has 33 hexadecimal digits, where a GUID has 32; it selects no part"},
        {"urn:uuid:", "is no GUID: nothing follows its \"urn:uuid:\"; it selects no part"},
        {A + ", " + B,
         "is no GUID: it holds 2 GUIDs, where a Family names one part (each GUID is written in a Family of its "
         "own); it selects no part"},
        {"{" + A + "}{" + B + "}",
         "is no GUID: it holds 2 GUIDs, where a Family names one part (each GUID is written in a Family of its "
         "own); it selects no part"},
        {"aaaaaaaa-0000-0000-0000-00000000000g", "is no GUID: \"g\" is no hexadecimal digit; it selects no part"},
        {"aaaaaaaa0-000-0000-0000-000000000001",
         "is no GUID: its hyphens do not part its digits in groups of 8-4-4-4-12; it selects no part"},
        // As a C initialiser: the GUID it spells, with its braces around the last eight bytes or
        // without, its numbers as short as they are written.
        {"{0xaaaaaaaa, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}}",
         "is a GUID written as a C initialiser: it selects no part, as a target is compared as it is written; it "
         "spells \"" +
             A + "\", the GUID of part 1, which a target writes so"},
        {"{0xBBBBBBBB,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x2}",
         "is a GUID written as a C initialiser: it selects no part, as a target is compared as it is written; it "
         "spells \"" +
             B + "\", the GUID of part 2, which a target writes so"},
        {"{0x6b1f2c3d, 0x4e5f, 0x4a6b, {0x8c, 0x7d, 0x9e, 0x0f, 0x1a, 0x2b, 0x3c, 0x4d}}",
         "is a GUID written as a C initialiser: it selects no part, as a target is compared as it is written; it "
         "spells \"6b1f2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\", which no part of the link file has"},
        // "0X" as C takes it too.
        {"{0XAAAAAAAA, 0X0, 0X0, {0X0, 0X0, 0X0, 0X0, 0X0, 0X0, 0X0, 0X1}}",
         "is a GUID written as a C initialiser: it selects no part, as a target is compared as it is written; it "
         "spells \"" +
             A + "\", the GUID of part 1, which a target writes so"},
        {"{0xaaaaaaaa, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x100}}",
         "is no GUID: \"x\" is no hexadecimal digit; it selects no part"},
        // Full-width, as a Japanese input method writes it: the character that differs is named.
        {"\uff41aaaaaaa-0000-0000-0000-00000000000\uff11",
         "is written in other characters than a GUID's, which Unicode's compatibility form (NFKC) writes as its own "
         "(U+FF41 for \"a\")" +
             selects + "1 has that GUID, which a target writes \"" + A + "\""},
        // Characters that look like a GUID's though no normal form writes them so: each named, with
        // the one it looks like, and the GUID it then is.
        {"aaaaaaaa\u20130000\u20130000-0000-000000000001",
         "is no GUID: it holds U+2013 EN DASH, which looks like \"-\"; it selects no part; part 1 has the GUID that "
         "it looks like, which a target writes \"" +
             A + "\""},
        {"{\u0410AAAAAAA-0000-0000-0000-000000000001}",
         "is no GUID: it holds U+0410 CYRILLIC CAPITAL LETTER A, which looks like \"A\"; it selects no part; part 1 "
         "has the GUID that it looks like, which a target writes \"" +
             A + "\"",
         "{\\u0410AAAAAAA-0000-0000-0000-000000000001}"},
        {"ffffffff\u2212\u0435000-0000-0000-00000000000\u0430",
         "is no GUID: it holds U+2212 MINUS SIGN, which looks like \"-\", U+0435 CYRILLIC SMALL LETTER IE, which "
         "looks like \"e\", and U+0430 CYRILLIC SMALL LETTER A, which looks like \"a\"; it selects no part, and no "
         "part of the link file has the GUID that it looks like, \"ffffffff-e000-0000-0000-00000000000a\""},
        // A URN of one so written.
        {"urn:uuid:aaaaaaaa\u20130000-0000-0000-000000000001",
         "is no GUID: it holds U+2013 EN DASH, which looks like \"-\"; it selects no part; part 1 has the GUID that it "
         "looks like, which a target writes \"" +
             A + "\""},
        // The letters O and l for a zero and a one, as a GUID copied by eye is typed.
        {"aaaaaaaa-OOOO-0000-0000-00000000000l",
         "is no GUID: it holds the letter \"O\", which looks like \"0\", and the letter \"l\", which looks like "
         "\"1\"; it selects no part; part 1 has the GUID that it looks like, which a target writes \"" +
             A + "\""},
        {"ffffffff-0000-0000-0000-00000000000I",
         "is no GUID: it holds the letter \"I\", which looks like \"1\"; it selects no part, and no part of the "
         "link file has the GUID that it looks like, \"ffffffff-0000-0000-0000-000000000001\""},
        // A digit of another script stands for its value, not for the one it looks like: U+0665 for
        // 5, not for the "o" it looks like; U+0661 both looks like "1" and is one.
        {"eeeeeeee-0000-0000-0000-00000000000\u0665",
         "is no GUID: it holds U+0665 ARABIC-INDIC DIGIT FIVE, which is the digit 5; it selects no part; part 5 has "
         "the GUID that it stands for, which a target writes \"eeeeeeee-0000-0000-0000-000000000005\""},
        {"aaaaaaaa-0000-0000-0000-00000000000\u0661",
         "is no GUID: it holds U+0661 ARABIC-INDIC DIGIT ONE, which looks like \"1\"; it selects no part; part 1 has "
         "the GUID that it looks like, which a target writes \"" +
             A + "\""},
        {"aaaaaaaa-0000-0000-0000-0000000000O", "is no GUID: \"O\" is no hexadecimal digit; it selects no part"},
        {"aaaaaaaa\u20130000", "is no GUID: U+2013 EN DASH, which looks like \"-\", is no hyphen; it selects no part"},
        {"aaaaaaaa-0000-0000-0000-00000000000\u0433",
         "is no GUID: U+0433 CYRILLIC SMALL LETTER GHE, which looks like \"r\", is no hexadecimal digit; it selects "
         "no part"},
        {"aaaaaaaa-0000-0000-0000-00000000000\u3042",
         "is no GUID: U+3042 HIRAGANA LETTER A is no hexadecimal digit; it selects no part"}};
    std::vector<std::string> guids;
    for (const auto& c : cases) guids.push_back(c.written);
    const std::string xml = Targets(guids);
    dir.Write("job/targets.xml", xml);
    auto args = Args("All", "All");
    args.push_back("-log");
    ASSERT_EQ(Run(args), 0);
    // Nothing selected, nothing built: the result is OK.
    EXPECT_EQ(lines, (std::vector<std::string>{"SetProgressValue|0", "SetProgressValue|100", "SetFinishedReadLinkFile",
                                               "End|OK"}));
    std::vector<std::string> want;
    size_t at = 0;
    for (const auto& c : cases) {
        at = xml.find("<Family", at + 1);
        // Columns count characters.
        const auto column = std::count_if(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(at),
                                          [](char b) { return (static_cast<unsigned char>(b) & 0xc0) != 0x80; });
        want.push_back(targets + ", line 1, column " + std::to_string(column + 1) + ": PartsGuid \"" +
                       (c.shown.empty() ? c.written : c.shown) + "\" " + c.said);
    }
    EXPECT_EQ(OtherLogLines(Log()), want) << Log();
}

// A Family without a PartsGuid is said so, not as one whose PartsGuid is empty.
TEST_F(PartsmithRun, AFamilyWithoutAPartsGuidIsSaidSo) {
    dir.Write("job/targets.xml", "<?xml version=\"1.0\"?><Targets><Family/></Targets>");
    auto args = Args("All", "All");
    args.push_back("-log");
    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(OtherLogLines(Log()),
              std::vector<std::string>{targets + ", line 1, column 31: Family has no PartsGuid: it selects no part"})
        << Log();
}

// A copy of the program whose template folder holds only some templates, some of them
// unreadable.
TEST_F(PartsmithRun, MissingOrUnreadableTemplates) {
    struct Case {
        const char* name;
        std::map<std::string, bool> templates;  // template file, readable
        bool ok;                                // End|OK after every group, else End|Error
        std::string logged;                     // the one failure line, empty for none
    };
    const std::string shipped = fs::path(PARTSMITH_BINARY).parent_path() / "Templates/";
    const std::string mech = "MechanicalEquipment-Normal.rfa", generic = "GenericModel-Normal.rfa";
    for (const auto& c :
         std::vector<Case>{{"no fallback", {{generic, true}}, false, mech},
                           {"unreadable fallback",
                            {{mech, false}, {generic, true}},
                            false,
                            "cannot open the family file \"" + (dir / ("job/" + Family("Pump", A) + ".rfa")) + "\""},
                           // The polymesh family does not open: the pump is not saved without it.
                           {"unreadable polymesh template",
                            {{mech, true}, {generic, false}},
                            false,
                            "cannot open the polymesh family file "}}) {
        StartAfresh();
        fs::remove_all(dir / "app");
        std::string program = dir / "app/partsmith";
        fs::create_directories(dir / "app/Templates");
        fs::copy_file(PARTSMITH_BINARY, program);
        for (const auto& [name, readable] : c.templates)
            dir.Write("app/Templates/" + name, readable ? fetest::ReadFile(shipped + name) : "{\"format\":");
        auto args = Args();
        args.push_back("-log");
        ASSERT_EQ(Run(args, {}, "targets", program), 0) << c.name;
        std::vector<std::string> want{"SetProgressValue|0", "SetProgressValue|100", "SetFinishedReadLinkFile"};
        if (c.ok)
            for (const auto& l : {"ManufacturerFamily|" + A, "SkipFamily|" + B, "ManufacturerFamily|" + C,
                                  "ManufacturerFamily|" + D, "ManufacturerFamily|" + E})
                want.push_back(l);
        want.push_back(c.ok ? "End|OK" : "End|Error");
        EXPECT_EQ(lines, want) << c.name;

        // Only a failure that ends the run is logged, once: every other line after the title
        // names a family being made or what the settings hold that is ignored, but for the
        // result at the end.
        std::vector<std::string> other;
        std::istringstream in(Log());
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            if (line.find("Partsmith::CreateFamily [") == std::string::npos && line != "Result: Error" &&
                line != "Result: OK" && !line.starts_with(settings + ", "))
                other.push_back(line);
        if (c.logged.empty()) {
            EXPECT_TRUE(other.empty()) << c.name << "\n" << Log();
        } else {
            ASSERT_EQ(other.size(), 1u) << c.name << "\n" << Log();
            EXPECT_NE(other[0].find(c.logged), std::string::npos) << c.name << "\n" << Log();
        }
        // No file stands under a family's name that is not that family.
        std::vector<std::string> families;
        for (const auto& f : Outputs())
            if (f.size() > 4 && f.substr(f.size() - 4) == ".rfa") families.push_back(f);
        if (!c.ok) {
            EXPECT_TRUE(Outputs().empty()) << c.name;
        } else {
            EXPECT_EQ(families, (std::vector<std::string>{Family("Panel", D) + ".rfa", Family("Pump", A) + ".rfa",
                                                          Family("Valve", E) + ".rfa"}));
            auto pump = LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa"));
            for (const auto& e : pump.elements) EXPECT_NE(e.type, "familyInstance");
        }
    }
}

TEST_F(PartsmithRun, FailuresEndTheRunWithErrorAndALogLine) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> lines;
        std::string logged;
    };
    const std::vector<std::string> read{"SetProgressValue|0", "SetProgressValue|100", "SetFinishedReadLinkFile"};
    auto with = [&](std::vector<std::string> l, std::vector<std::string> more) {
        l.insert(l.end(), more.begin(), more.end());
        return l;
    };
    for (const auto& c : std::vector<Case>{
             {"missing link file", [&] { fs::remove(link); }, {"End|Error"}, "model.PivraLinkToRevit"},
             {"malformed link file",
              [&] { dir.Write("job/model.PivraLinkToRevit", "{\"format\":"); },
              {"SetProgressValue|0", "End|Error"},
              "not valid JSON"},
             {"malformed targets", [&] { dir.Write("job/targets.xml", "<Targets>"); }, {"End|Error"}, "targets file"},
             {"missing MEP family",
              [&] {
                  auto j = nlohmann::json::parse(LinkFile());
                  j["contents"][0]["elements"].push_back(
                      {{"id", 200}, {"type", "mepPartsInstance"}, {"partsId", 5}, {"mepFamilyId", 99}});
                  dir.Write("job/model.PivraLinkToRevit", j.dump());
              },
              with(read, {"End|Error"}), "MEP family 99 of element 200 is missing"},
             // A cache-information file that cannot be written is no success.
             {"cache information not saved",
              [&] { fs::create_directories(dir / ("job/" + Family("Pump", A) + ".xml/x")); }, with(read, {"End|Error"}),
              "cannot save the cache-information file"},
         }) {
        StartAfresh();
        c.prepare();
        auto args = Args();
        args.push_back("-log");
        ASSERT_EQ(Run(args), 0) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
    }
}

// A settings file that holds what XML, or the file's own form, does not take ends the run before
// anything is built, its log line saying the file, the place, the key and the value as found.
TEST_F(PartsmithRun, SettingsThatCannotBeTakenEndTheRunBeforeAnythingIsBuilt) {
    struct Case {
        const char* name;
        std::string file, xml;  // written over the job's file of that name
        std::string logged;
    };
    for (const Case& c : std::vector<Case>{
             {"a byte that is not UTF-8", "targets.xml", "<Targets>\n<Family PartsGuid=\"" + A + "\xff\"/></Targets>",
              "cannot load the targets file \"" + (dir / "job/targets.xml") +
                  "\": line 2, column 56: attribute PartsGuid of "
                  "Family: a byte that is not UTF-8 (0xff): \"" +
                  A + "\\xff\"; a file in another encoding names it"},
             {"a parameter of the group Parts without a name", "settings.xml",
              "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts.\"/></ParameterSettings></Root>",
              "cannot load the parameter settings file \"" + (dir / "job/settings.xml") +
                  "\": line 2, column 19: attribute Key "
                  "of ParameterSetting: names no group or no parameter (a key is GROUP.NAME): \"Parts.\""},
             {"an entity that XML does not define", "mapping.xml",
              "<Root><PartsMappings><BunruiGroup Name=\"G&nbsp;\"/></PartsMappings></Root>",
              "cannot load the mapping file \"" + (dir / "job/mapping.xml") +
                  "\": not XML: line 1, column 42: attribute Name "
                  "of BunruiGroup: the entity &nbsp; is not one that XML defines (&lt; &gt; &amp; &apos; &quot;; any "
                  "other "
                  "character is written by its number, as &#160;): \"G&nbsp;\""},
         }) {
        StartAfresh();
        dir.Write("job/" + c.file, c.xml);
        auto args = Args(dir / "job/mapping.xml");
        args.push_back("-log");
        if (c.file != "mapping.xml") dir.Write("job/mapping.xml", "<Root/>");
        ASSERT_EQ(Run(args), 0) << c.name;
        EXPECT_EQ(lines, std::vector<std::string>{"End|Error"}) << c.name;
        EXPECT_NE(Log().find("\n" + c.logged), std::string::npos) << c.name << "\n" << Log();
        EXPECT_EQ(Outputs(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(PartsmithRun, AllTargetsUseTheFixedCacheFolderAndTheNameAll) {
    ASSERT_EQ(Run({"-i", dir / "job/model.dwg", "All", "All", "All", "-log"}, {}, "All"), 0);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back(), "End|OK");
    std::string cache = dir / "cache/pivralink/FamilyCache/";
    EXPECT_TRUE(fs::exists(cache + Family("Pump", A) + ".rfa"));
    // Without parameter settings no parameter is created.
    EXPECT_EQ(fetest::ReadFile(cache + Family("Pump", A) + ".xml").find("<Info>"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "state/pivralink/logs/Revit出力ログ[All].log"));
    EXPECT_TRUE(Outputs().empty());
    // The word in another letter case is a file's name, as the command line takes it, and the
    // refusal to open it says the word.
    ASSERT_EQ(Run({"-i", dir / "job/model.dwg", "All", "all", "All", "-log"}, {}, "All"), 0);
    EXPECT_EQ(lines.back(), "End|Error");
    const std::string log = fetest::ReadFile(dir / "state/pivralink/logs/Revit出力ログ[All].log");
    EXPECT_NE(log.find("cannot load the mapping file \"all\": cannot open \"all\": " +
                       std::string(std::strerror(ENOENT)) + " (taken from the current folder \"" +
                       fs::current_path().string() + "\") (the word for no mapping file is All, written so)"),
              std::string::npos)
        << log;
}

TEST_F(PartsmithRun, NotSkipBuildsSkippedGroupsToo) {
    auto args = Args();
    args.push_back("-notskip");
    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(lines[4], "ManufacturerFamily|" + B);
    EXPECT_TRUE(Exists(Family("Damper", B) + ".rfa"));
}

TEST_F(PartsmithRun, MappingAndSettingsChooseCategoryAndNames) {
    dir.Write("job/mapping.xml", R"(<Root><PartsMappings><BunruiGroup Name="G">
        <Part Name="Panel"><Model Name="{default}" FamilyCategory="BIC_GenericModel" FamilyName="F" TypeName="T"/></Part>
        </BunruiGroup></PartsMappings></Root>)");
    std::string params = dir.Write("job/params.xml", R"(<Root><Header><Prefix>false</Prefix></Header>
        <ParameterSettings><ParameterSetting Key="Parts.Size"/></ParameterSettings></Root>)");
    ASSERT_EQ(Run(Args(dir / "job/mapping.xml", params)), 0);
    EXPECT_EQ(lines.back(), "End|OK");
    EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Panel", D) + ".rfa")).category, -2000151);
    auto pump = LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa"));
    EXPECT_EQ(kelvane::ElementJson(pump.elements.back().data)["name"], "Size");
}

// A mapping's part that would map an MEP family but for what does not show in a name, of the
// mapping or of the link file, is said with the family it misses, once, and the family is built
// as without it; the load's notice of the mapping's name stays.
TEST_F(PartsmithRun, AMappingPartThatMissesAFamilyOnlyByWhatDoesNotShowNamesIt) {
    struct Case {
        const char* name;
        std::string group, part;          // in the mapping
        std::string linkGroup, linkPart;  // of the pump's MEP family
        std::string why;                  // what differs; empty where nothing is said
        std::string other = {};           // another part of the group in the mapping, that maps nothing
    };
    // A name quoted as the log writes it, what does not show escaped.
    auto shown = [](std::string name) {
        for (const auto& [character, escaped] : std::vector<std::pair<std::string, std::string>>{
                 {"\u00a0", "\\u00a0"}, {"\u00ad", "\\u00ad"}, {"\u0420", "\\u0420"}})
            for (size_t at; (at = name.find(character)) != std::string::npos;)
                name.replace(at, character.size(), escaped);
        return "\"" + name + "\"";
    };
    for (const auto& c :
         std::vector<Case>{{"the mapping's part ends in a no-break space", "G", "Pump\u00a0", "G", "Pump",
                            "the mapping's part name ends in a no-break space, U+00A0"},
                           {"the mapping's group begins with a space", " G", "Pump", "G", "Pump",
                            "the mapping's group name begins with a space"},
                           {"the mapping's part holds a Cyrillic letter", "G", "\u0420ump", "G", "Pump",
                            "the mapping's part name holds U+0420, a Cyrillic letter that looks like the Latin P"},
                           {"the link file's part holds a soft hyphen", "G", "Pump", "G", "Pu\u00admp",
                            "the link file's part name holds a soft hyphen, U+00AD, which does not show"},
                           // A no-break space within a name is the space it shows as.
                           {"the mapping's part holds a no-break space", "G", "Fan\u00a0coil", "G", "Fan coil",
                            "the mapping's part name holds a no-break space, U+00A0, which shows as a space"},
                           {"the link file's group holds a no-break space", "H V", "Pump", "H\u00a0V", "Pump",
                            "the link file's group name holds a no-break space, U+00A0, which shows as a space"},
                           // Written in other characters that Unicode's compatibility form makes one.
                           {"the mapping's part in full-width letters", "G", "\uff30\uff55\uff4d\uff50", "G", "Pump",
                            "the mapping's part name writes U+FF30 U+FF55 U+FF4D U+FF50 where the link file's "
                            "writes \"Pump\", the same in Unicode's compatibility form (NFKC)"},
                           {"the mapping's group with a ligature", "\ufb01ttings", "Pump", "fittings", "Pump",
                            "the mapping's group name writes U+FB01 where the link file's writes \"fi\", the same "
                            "in Unicode's compatibility form (NFKC)"},
                           {"the mapping's accent apart from its letter", "Cafe\u0301", "Pump", "Caf\u00e9", "Pump",
                            "the mapping's group name writes U+0065 U+0301 where the link file's writes U+00E9, the "
                            "same in Unicode's compatibility form (NFKC)"},
                           {"a soft hyphen and a full-width letter", "G", "Pu\u00ad\uff4dp", "G", "Pump",
                            "the mapping's part name holds a soft hyphen, U+00AD, which does not show and the "
                            "mapping's part name writes U+FF4D where the link file's writes \"m\", the same in "
                            "Unicode's compatibility form (NFKC)"},
                           // Each reason of each name, " and " between them all: one holds a comma.
                           {"a space before the group, a soft hyphen and a full-width letter in the part", " G",
                            "Pu\u00ad\uff4dp", "G", "Pump",
                            "the mapping's group name begins with a space and the mapping's part name holds a soft "
                            "hyphen, U+00AD, which does not show and the mapping's part name writes U+FF4D where the "
                            "link file's writes \"m\", the same in Unicode's compatibility form (NFKC)"},
                           // Characters that look alike though no normal form writes them alike.
                           {"the mapping's part with an en dash", "G", "Pump\u20131", "G", "Pump-1",
                            "the mapping's part name writes U+2013 EN DASH where the link file's writes \"-\", "
                            "which look alike, as Unicode's confusables have it"},
                           {"the link file's group, a minus and a Greek N", "H-N", "Pump", "H\u2212\u039d", "Pump",
                            "the mapping's group name writes \"-\" and \"N\" where the link file's writes U+2212 "
                            "MINUS SIGN and U+039D GREEK CAPITAL LETTER NU, which look alike, as Unicode's "
                            "confusables have it"},
                           // A slip: letter case, a space too many, two letters swapped; the family's name for
                           // its full name.
                           {"the mapping's part in another letter case", "G", "pump station", "G", "Pump station",
                            "the mapping's part name writes \"p\" where the link file's writes \"P\", and names are "
                            "compared as written"},
                           // Beside what does not show, a slip of the names as they look, which taking that
                           // out leaves.
                           {"a no-break space and capitals", "G", "PUMP\u00a0STATION", "G", "Pump station",
                            "the mapping's part name holds a no-break space, U+00A0, which shows as a space and the "
                            "mapping's part name writes \"UMP STATION\" where the link file's writes \"ump station\", "
                            "and names are compared as written"},
                           {"a Cyrillic letter and capitals", "G", "\u0420UMP STATION", "G", "Pump station",
                            "the mapping's part name holds U+0420, a Cyrillic letter that looks like the Latin P and "
                            "the mapping's part name writes \"UMP STATION\" where the link file's writes \"ump "
                            "station\", and names are compared as written"},
                           {"the link file's no-break space and capitals", "G", "PUMP STATION", "G",
                            "Pump\u00a0station",
                            "the link file's part name holds a no-break space, U+00A0, which shows as a space and the "
                            "mapping's part name writes \"UMP STATION\" where the link file's writes \"ump station\", "
                            "and names are compared as written"},
                           {"the mapping's group in small letters", "g", "Pump", "G", "Pump",
                            "the mapping's group name writes \"g\" where the link file's writes \"G\", and names are "
                            "compared as written"},
                           {"the mapping's part with two spaces", "G", "Pump  station", "G", "Pump station",
                            "the mapping's part name writes \" \" where the link file's writes nothing, and names are "
                            "compared as written"},
                           {"the mapping's part misspelt", "G", "Pump statoin", "G", "Pump station",
                            "the mapping's part name writes \"oi\" where the link file's writes \"io\", and names are "
                            "compared as written"},
                           {"the mapping's part misspelt twice", "G", "Pamp stetion", "G", "Pump station",
                            "the mapping's part name writes \"amp ste\" where the link file's writes \"ump sta\", and "
                            "names are compared as written"},
                           {"the MEP family's name for its full name", "G", " Pump ", "G", "Pump station",
                            "the mapping's part name is the MEP family's name, where a Part names its full name"},
                           // Where the family's name is its full name too, the part names that.
                           {"a slip in the group of a family whose name is its full name", "g", " Pump ", "G", " Pump ",
                            "the mapping's group name writes \"g\" where the link file's writes \"G\", and names are "
                            "compared as written"},
                           // Two parts as near: neither is said, and the family is built without an entry.
                           {"two parts misspelt alike", "G", "Pump statoin", "G", "Pump station", "", "Pump statino"},
                           // Both names alike: the entry maps the family, and the run says nothing.
                           {"both end in a no-break space", "G", "Pump\u00a0", "G", "Pump\u00a0", ""},
                           {"both hold an en dash", "G", "Pump\u20131", "G", "Pump\u20131", ""}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        auto link = nlohmann::json::parse(LinkFile());
        link["contents"][0]["mepFamilies"][0]["bunruiGroupKey"] = c.linkGroup;
        link["contents"][0]["mepFamilies"][0]["fullName"] = c.linkPart;
        // Two instances of the pump in two groups: the family is said once.
        link["contents"][0]["elements"].push_back(
            {{"id", 107}, {"type", "mepPartsInstance"}, {"partsId", 5}, {"mepFamilyId", 5}});
        dir.Write("job/model.PivraLinkToRevit", link.dump());
        const std::string mapping = "<Root><PartsMappings><BunruiGroup Name=\"" + c.group + "\">\n<Part Name=\"" +
                                    c.part +
                                    "\"><Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" "
                                    "TypeName=\"T\"/></Part>" +
                                    (c.other.empty() ? ""
                                                     : "<Part Name=\"" + c.other +
                                                           "\"><Model Name=\"{default}\" "
                                                           "FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" "
                                                           "TypeName=\"T\"/></Part>") +
                                    "</BunruiGroup></PartsMappings></Root>";
        const std::vector<std::string> said = UnmappedSaid(mapping);
        if (c.why.empty()) EXPECT_TRUE(said.empty()) << Log();
        else
            EXPECT_EQ(said,
                      std::vector<std::string>{dir / "job/mapping.xml" + std::string(", line 2, column 1: part ") +
                                               shown(c.part) + " of the group " + shown(c.group) +
                                               " does not map MEP family 5 of the link file, part " +
                                               shown(c.linkPart) + " of the group " + shown(c.linkGroup) + ": " +
                                               c.why + "; the family is built without a mapping entry"})
                << Log();
        // Mapped, the pump is a generic model; else it keeps its own category.
        EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa")).category,
                  c.why.empty() && c.other.empty() ? -2000151 : -2001140);
    }
}

// A mapping's part whose name is the link file's but for letter case is told so in every script,
// by Unicode's case folding, with the letters that differ, and the family is built without the
// mapping entry, as for Latin letters; a name that differs by more than its letter case, another
// item's number or letter, is told nothing in any script. So is a slip or two in a name of an
// encoding that no reading tries, read in the one declared: the slip, and no encoding.
TEST_F(PartsmithRun, AMappingPartInAnotherLetterCaseIsToldSoInEveryScript) {
    struct Case {
        const char* name;
        const char* encoding;   // of the mapping file
        std::string part;       // in the mapping
        std::string linkPart;   // of the pump's MEP family
        std::string mappingAs;  // what the mapping's part name writes where the link file's writes `linkAs`
        std::string linkAs;     // empty where nothing is said
    };
    for (const auto& c : std::vector<Case>{
             {"Cyrillic capitals in UTF-8", "UTF-8", "\u041d\u0410\u0421\u041e\u0421 \u041d-1",
              "\u041d\u0430\u0441\u043e\u0441 \u041d-1", "\u0410\u0421\u041e\u0421", "\u0430\u0441\u043e\u0441"},
             // Saved as declared, and read so: no other encoding is named, as KOI8-R would read
             // other letters.
             {"Cyrillic capitals in windows-1251", "windows-1251", "\u041d\u0410\u0421\u041e\u0421 \u041d-1",
              "\u041d\u0430\u0441\u043e\u0441 \u041d-1", "\u0410\u0421\u041e\u0421", "\u0430\u0441\u043e\u0441"},
             {"one word of Cyrillic capitals in windows-1251", "windows-1251", "\u041d\u0410\u0421\u041e\u0421",
              "\u041d\u0430\u0441\u043e\u0441", "\u0410\u0421\u041e\u0421", "\u0430\u0441\u043e\u0441"},
             // A final sigma folds as the sigma that a capital is.
             {"Greek capitals", "UTF-8", "\u0391\u0388\u03a1\u0391\u03a3 \u0391-1",
              "\u0391\u03ad\u03c1\u03b1\u03c2 \u0391-1", "\u0388\u03a1\u0391\u03a3", "\u03ad\u03c1\u03b1\u03c2"},
             {"Latin capitals", "UTF-8", "PUMP P-1", "Pump P-1", "UMP", "ump"},
             // Turkish capitals: "I" of the dotless "\u0131", "\u0130" of "i".
             {"Turkish capitals", "UTF-8", "ISITICI I-1", "Is\u0131t\u0131c\u0131 I-1", "SITICI",
              "s\u0131t\u0131c\u0131"},
             {"Turkish capitals in windows-1254", "windows-1254", "ISITICI I-1", "Is\u0131t\u0131c\u0131 I-1",
              "SITICI", "s\u0131t\u0131c\u0131"},
             {"Turkish capitals of a dotted i", "UTF-8", "\u0130KL\u0130MLEND\u0130R\u0130C\u0130 \u0130-1",
              "\u0130klimlendirici \u0130-1", "KL\u0130MLEND\u0130R\u0130C\u0130", "klimlendirici"},
             {"the first letter, Cyrillic", "windows-1251", "\u043d\u0430\u0441\u043e\u0441 \u041d-1",
              "\u041d\u0430\u0441\u043e\u0441 \u041d-1", "\u043d", "\u041d"},
             // Another item's number or letter, whatever the letter case: nothing is said.
             {"another number, Cyrillic capitals", "UTF-8", "\u041d\u0410\u0421\u041e\u0421 \u041d-2",
              "\u041d\u0430\u0441\u043e\u0441 \u041d-1", "", ""},
             {"another number, Latin capitals", "UTF-8", "PUMP P-2", "Pump P-1", "", ""},
             {"another letter, Cyrillic", "windows-1251", "\u041d\u0430\u0441\u043e\u0441 \u0410",
              "\u041d\u0430\u0441\u043e\u0441 \u0411", "", ""},
             {"another letter, Latin", "UTF-8", "Pump A", "Pump B", "", ""},
             // The bytes of windows-1257's "S\u016bknis \u0136ekava FCU-1", read in windows-1252, and of
             // KOI8-U's "\u0491" and "\u0407", read in KOI8-R: two letters read otherwise, a slip.
             {"Latvian of windows-1257, declared windows-1252", "windows-1252", "S\u00fbknis \u00cdekava FCU-1",
              "S\u016bknis \u0136ekava FCU-1", "\u00fbknis \u00cd", "\u016bknis \u0136"},
             {"Ukrainian of KOI8-U, declared KOI8-R", "KOI8-R",
              "\u041d\u0430\u0441\u043e\u0441 \u255c\u0440\u0443\u043d\u0442\u043e\u0432\u0438\u0439 \u2565-1",
              "\u041d\u0430\u0441\u043e\u0441 \u0491\u0440\u0443\u043d\u0442\u043e\u0432\u0438\u0439 \u0407-1",
              "\u255c\u0440\u0443\u043d\u0442\u043e\u0432\u0438\u0439 \u2565",
              "\u0491\u0440\u0443\u043d\u0442\u043e\u0432\u0438\u0439 \u0407"},
             // windows-1254's "\u015e\u0131\u015fl\u0131" read in windows-1252: four letters, no slip.
             {"Turkish of windows-1254, declared windows-1252", "windows-1252",
              "Fan coil unit \u00de\u00fd\u00fel\u00fd-1", "Fan coil unit \u015e\u0131\u015fl\u0131-1", "", ""}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        auto link = nlohmann::json::parse(LinkFile());
        link["contents"][0]["mepFamilies"][0]["fullName"] = c.linkPart;
        dir.Write("job/model.PivraLinkToRevit", link.dump());
        const std::string mapping = "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) +
                                    "\"?>\n<Root><PartsMappings><BunruiGroup Name=\"G\">\n<Part Name=\"" + c.part +
                                    "\"><Model Name=\"{default}\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" "
                                    "TypeName=\"T\"/></Part></BunruiGroup></PartsMappings></Root>";
        const std::vector<std::string> said = UnmappedSaid(fetest::Encoded(mapping, c.encoding));
        if (c.linkAs.empty()) EXPECT_TRUE(said.empty()) << Log();
        else
            EXPECT_EQ(
                said,
                std::vector<std::string>{dir / "job/mapping.xml" + std::string(", line 3, column 1: part \"") + c.part +
                                         "\" of the group \"G\" does not map MEP family 5 of the "
                                         "link file, part \"" +
                                         c.linkPart + "\" of the group \"G\": the mapping's part name writes \"" +
                                         c.mappingAs + "\" where the link file's writes \"" + c.linkAs +
                                         "\", and names are compared as written; the family is built "
                                         "without a mapping entry"})
                << Log();
        // The pump keeps its own category, mapped by no entry.
        EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa")).category, -2001140);
    }
}

// A key of the parameter settings of the group Parts that names no parameter of the link file
// makes nothing, and is said, once, at its place, in the order of the file: with the link file's
// key it is nearest, misspelt, or written in characters that look alike; else with the link
// file's keys. The run and its families are as without it.
TEST_F(PartsmithRun, ASettingsKeyThatNamesNoParameterOfTheLinkFileIsSaid) {
    const std::string params = dir.Write(
        "job/params.xml", "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts.Flow\"/><ParameterSetting "
                          "Key=\"Parts.Nothing\"/><ParameterSetting Key=\"Parts.Flw\"/><ParameterSetting "
                          "Key=\"Parts.\u03dclow\"/><ParameterSetting Key=\"Other.Nothing\"/><ParameterSetting "
                          "Key=\"Parts.Size\u00a0\"/><ParameterSetting Key=\"Parts.Flw\"/><ParameterSetting "
                          "Key=\"Flow\"/><ParameterSetting Key=\"Parts:Size\"/><ParameterSetting "
                          "Key=\"Parts_Flow\"/><ParameterSetting Key=\"Nothing\"/></ParameterSettings></Root>");
    const std::vector<std::string> said = LoggedHolding(Args("All", params), "names no parameter");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End|OK");
    const std::string none = " names no parameter of the link file: no family parameter is made of it";
    EXPECT_EQ(said, (std::vector<std::string>{
                        params + ", line 2, column 37: key \"Parts.Nothing\"" + none +
                            " (the link file's keys of the group Parts: Parts.Flow, Parts.Size)",
                        params + ", line 2, column 111: key \"Parts.\u03dclow\"" + none +
                            "; did you mean Parts.Flow? (the key writes U+03DC GREEK LETTER DIGAMMA where Parts.Flow "
                            "writes \"F\": they look alike, as Unicode's confusables have it, but names are compared "
                            "as written)",
                        params + ", line 2, column 186: key \"Parts.Size\\u00a0\"" + none +
                            "; did you mean Parts.Size? (the key ends in a no-break space, U+00A0)",
                        // Of a key given twice, the place of the one that counts.
                        params + ", line 2, column 223: key \"Parts.Flw\"" + none + "; did you mean Parts.Flow?",
                        // A key of no group of its own: the name alone, the group parted from it otherwise;
                        // not one that is no key of the link file written so ("Nothing").
                        params + ", line 2, column 258: key \"Flow\"" + none +
                            "; did you mean Parts.Flow? (a key is GROUP.NAME, its group parted from its name by \".\")",
                        params + ", line 2, column 288: key \"Parts:Size\"" + none +
                            "; did you mean Parts.Size? (a key is GROUP.NAME, its group parted from its name by \".\")",
                        params + ", line 2, column 324: key \"Parts_Flow\"" + none +
                            "; did you mean Parts.Flow? (a key is GROUP.NAME, its group parted from its name by \".\")"}))
        << Log();
    // The pump's family parameter is the one that its key names.
    auto pump = LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa"));
    EXPECT_EQ(kelvane::ElementJson(pump.elements.back().data)["name"], "Kelvane_Flow");
}

// A key of another group whose name is that of one of the link file's keys of the group Parts is
// told that key, as a key of no group is: not where the settings give that key too, where the
// link file has the key as written, or where no key of the group has its name.
TEST_F(PartsmithRun, ASettingsKeyOfAnotherGroupIsToldTheKeyOfTheGroupItsNameIs) {
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["parameters"] = {
        {{"group", "Parts"}, {"name", "Airflow"}, {"value", "1"}},
        {{"group", "Parts"}, {"name", "Size"}, {"value", "2"}},
        {{"group", "Other"}, {"name", "Airflow"}, {"value", "3"}}};
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    const std::string params = dir.Write(
        "job/params.xml", "<Root><ParameterSettings>\n<ParameterSetting Key=\"Family.Airflow\"/>\n<ParameterSetting "
                          "Key=\"Family.Nothing\"/>\n<ParameterSetting Key=\"Common.Size\"/>\n<ParameterSetting "
                          "Key=\"Parts.Size\"/>\n<ParameterSetting Key=\"Other.Airflow\"/>\n"
                          // Its name slipped as well: the nearest key of the group, not one the
                          // settings give ("Parts.Size").
                          "<ParameterSetting Key=\"Family.airflow\"/>\n<ParameterSetting Key=\"Family.Airflw\"/>\n"
                          "<ParameterSetting Key=\"Family.Airflow \"/>\n<ParameterSetting Key=\"Common.Siz\"/>"
                          "</ParameterSettings></Root>");
    const std::string none = " names no parameter of the link file: no family parameter is made of it; ",
                      group = " (only a key of the group Parts makes a family parameter)";
    EXPECT_EQ(LoggedHolding(Args("All", params), "names no parameter"),
              (std::vector<std::string>{
                  params + ", line 2, column 1: key \"Family.Airflow\"" + none + "did you mean Parts.Airflow?" + group,
                  params + ", line 7, column 1: key \"Family.airflow\"" + none + "did you mean Parts.Airflow?" + group,
                  params + ", line 8, column 1: key \"Family.Airflw\"" + none + "did you mean Parts.Airflow?" + group,
                  params + ", line 9, column 1: key \"Family.Airflow \"" + none +
                      "did you mean Parts.Airflow? (the key ends in a space)" + group}))
        << Log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End|OK");
}

// A key of the group Parts that names no parameter, and none near it, is told the link file's keys
// of the group: each, up to eight of them, else how many; or that none is of the group.
TEST_F(PartsmithRun, ASettingsKeyThatNamesNoParameterIsToldTheLinkFilesKeys) {
    struct Case {
        size_t keys;  // of the group Parts in the link file
        std::string told;
    };
    for (const auto& c : std::vector<Case>{
             {0, "no parameter of the link file is of the group Parts"},
             {8, "the link file's keys of the group Parts: Parts.Key1, Parts.Key2, Parts.Key3, Parts.Key4, Parts.Key5, "
                 "Parts.Key6, Parts.Key7, Parts.Key8"},
             {9, "the link file has 9 keys of the group Parts"}}) {
        SCOPED_TRACE(c.keys);
        StartAfresh();
        auto link = nlohmann::json::parse(LinkFile());
        nlohmann::json parameters = {{{"group", "Other"}, {"name", "Flow"}, {"value", "1"}}};
        for (size_t k = 1; k <= c.keys; ++k)
            parameters.push_back({{"group", "Parts"}, {"name", "Key" + std::to_string(k)}, {"value", "1"}});
        link["contents"][0]["mepFamilies"][0]["parameters"] = parameters;
        dir.Write("job/model.PivraLinkToRevit", link.dump());
        const std::string params = dir.Write(
            "job/params.xml",
            "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts.Unknown\"/></ParameterSettings></Root>");
        EXPECT_EQ(LoggedHolding(Args("All", params), "names no parameter"),
                  std::vector<std::string>{params +
                                           ", line 2, column 1: key \"Parts.Unknown\" names no parameter "
                                           "of the link file: no family parameter is made of it (" +
                                           c.told + ")"})
            << Log();
    }
}

// A key of the parameter settings that may be one of the group Parts written otherwise is told
// the link file's key that it is nearest to, once its group is mended, and never one that the link
// file does not have: where the link file does not load, none. Said once, at its place.
TEST_F(PartsmithRun, ASettingsKeyOfAMisspeltGroupIsToldOnlyAKeyOfTheLinkFile) {
    const std::string ignored = " is ignored: only a key of the group Parts makes a family parameter";
    const std::string group = ", and its group, the text before its first \".\", is ";
    struct Case {
        const char* name;
        bool linkFileLoads;
        std::vector<std::string> said;  // after the file's name
    };
    for (const auto& c :
         std::vector<Case>{{"the link file read",
                            true,
                            {", line 5, column 1: key \"Other.Flow\"" + ignored,
                             ", line 2, column 1: key \"parts.flow\" is ignored: did you mean Parts.Flow?",
                             ", line 3, column 1: key \"Prats.Size\" is ignored: did you mean Parts.Size?",
                             ", line 4, column 1: key \"parts.Nothing\"" + ignored + group + "\"parts\""}},
                           {"the link file not read",
                            false,
                            {", line 5, column 1: key \"Other.Flow\"" + ignored,
                             ", line 2, column 1: key \"parts.flow\"" + ignored + group + "\"parts\"",
                             ", line 3, column 1: key \"Prats.Size\"" + ignored + group + "\"Prats\"",
                             ", line 4, column 1: key \"parts.Nothing\"" + ignored + group + "\"parts\""}}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        if (!c.linkFileLoads) dir.Write("job/model.PivraLinkToRevit", "{");
        const std::string params =
            dir.Write("job/params.xml",
                      "<Root><ParameterSettings>\n<ParameterSetting Key=\"parts.flow\"/>\n<ParameterSetting "
                      "Key=\"Prats.Size\"/>\n<ParameterSetting Key=\"parts.Nothing\"/>\n<ParameterSetting "
                      "Key=\"Other.Flow\"/>\n<ParameterSetting Key=\"parts.flow\"/></ParameterSettings></Root>");
        const std::vector<std::string> said = LoggedHolding(Args("All", params), " is ignored: ");
        EXPECT_EQ(Log().find("cannot read the link file") == std::string::npos, c.linkFileLoads) << Log();
        std::vector<std::string> want;
        for (const auto& line : c.said) want.push_back(params + line);
        EXPECT_EQ(said, want) << Log();
    }
}

// A key of the parameter settings that names no parameter of the link file, but would were the
// file read in another encoding than it declares, is said with that encoding, the key it would be
// and the bytes that the two read otherwise; in a file that mixes UTF-8 with the encoding it
// declares, with that. The run and its families are as without it.
TEST_F(PartsmithRun, AParameterKeyInAnotherEncodingIsToldThatEncoding) {
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["parameters"] = {
        {{"group", "Parts"}, {"name", "\u0420\u0430\u0441\u0445\u043e\u0434"}, {"value", "1"}},
        {{"group", "Parts"}, {"name", "D\u00e9bit"}, {"value", "2"}}};
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    const std::string none = " names no parameter of the link file: no family parameter is made of it; ";
    const std::string declares = "the file declares windows-1252 and is read in it, as its XML declaration says, but ";
    struct Case {
        const char* name;
        std::string declared, key, after;  // the key as the file's bytes hold it; what follows its element
        std::string said;                  // from the key as read on
        std::string linkName{};            // of a third parameter of the link file
    };
    for (const auto& c : std::vector<Case>{
             {"Russian saved as KOI8-R, declared windows-1252", "windows-1252", "Parts.\xf2\xc1\xd3\xc8\xcf\xc4", "",
              "\"Parts.\u00f2\u00c1\u00d3\u00c8\u00cf\u00c4\"" + none + declares +
                  "it reads whole as KOI8-R too, in which the key is Parts.\u0420\u0430\u0441\u0445\u043e\u0434, a "
                  "key of the link file: KOI8-R reads the bytes 0xf2, 0xc1, 0xd3, 0xc8, 0xcf and 0xc4 as \"\u0420\", "
                  "\"\u0430\", \"\u0441\", \"\u0445\", \"\u043e\" and \"\u0434\", where windows-1252 reads \"\u00f2\", "
                  "\"\u00c1\", \"\u00d3\", \"\u00c8\", \"\u00cf\" and \"\u00c4\" (if that is its encoding, its XML "
                  "declaration names it: encoding=\"KOI8-R\")"},
             {"Russian saved as windows-1251, declared ISO-8859-1", "ISO-8859-1", "Parts.\xd0\xe0\xf1\xf5\xee\xe4", "",
              "\"Parts.\u00d0\u00e0\u00f1\u00f5\u00ee\u00e4\"" + none +
                  "the file declares ISO-8859-1 and is read in it, as its XML declaration says, but it reads whole as "
                  "windows-1251 too, in which the key is Parts.\u0420\u0430\u0441\u0445\u043e\u0434, a key of the "
                  "link file: windows-1251 reads the bytes 0xd0, 0xe0, 0xf1, 0xf5, 0xee and 0xe4 as \"\u0420\", "
                  "\"\u0430\", \"\u0441\", \"\u0445\", \"\u043e\" and \"\u0434\", where ISO-8859-1 reads \"\u00d0\", "
                  "\"\u00e0\", \"\u00f1\", \"\u00f5\", \"\u00ee\" and \"\u00e4\" (if that is its encoding, its XML "
                  "declaration names it: encoding=\"windows-1251\")"},
             {"a key saved as UTF-8 beside a comment as declared", "windows-1252", "Parts.D\u00e9bit",
              "\n<!-- R\xe9sum\xe9 -->",
              "\"Parts.D\u00c3\u00a9bit\"" + none + declares +
                  "the file mixes two encodings, as a file edited in two editors may: in UTF-8, the key is "
                  "Parts.D\u00e9bit, a key of the link file, and bytes that no UTF-8 reads stand elsewhere, the first "
                  "at line 4, column 7 (\"R\u00e9sum\u00e9\"); no declaration reads both as written: save the file "
                  "whole in one encoding, and name that one in its XML declaration (a file in UTF-8 may name none)"},
             // Mac Roman's "ü" read in windows-1252 is "Ÿ" in a word of small letters: windows-1250 reads
             // the file as plausibly as Mac Roman, as the notice of the key's load says too.
             {"German saved as Mac Roman, declared ISO-8859-1", "ISO-8859-1", "Parts.Vorlaufk\x9fhlung", "",
              "\"Parts.Vorlaufk\\u009fhlung\"" + none +
                  "the file declares ISO-8859-1 and is read in it, as its XML declaration says, but it reads whole as "
                  "macintosh or windows-1250 too, none of them clearly more plausibly than the others, and in "
                  "macintosh the key is Parts.Vorlaufk\u00fchlung, a key of the link file: macintosh reads the byte "
                  "0x9f as \"\u00fc\", where ISO-8859-1 reads \"\\u009f\" (if that is its encoding, its XML "
                  "declaration names it: encoding=\"macintosh\")",
              "Vorlaufk\u00fchlung"},
             // Read as declared, a key of the link file but for its letter case: told that key, in
             // every script, and no other encoding; one of another word is told the link file's keys.
             {"a key in Cyrillic capitals, as declared windows-1251", "windows-1251",
              fetest::Encoded("Parts.\u0420\u0410\u0421\u0425\u041e\u0414", "windows-1251"), "",
              "\"Parts.\u0420\u0410\u0421\u0425\u041e\u0414\"" + none +
                  "did you mean Parts.\u0420\u0430\u0441\u0445\u043e\u0434?"},
             {"a key in Cyrillic capitals, in UTF-8", "UTF-8", "Parts.\u0420\u0410\u0421\u0425\u041e\u0414", "",
              "\"Parts.\u0420\u0410\u0421\u0425\u041e\u0414\"" + none +
                  "did you mean Parts.\u0420\u0430\u0441\u0445\u043e\u0434?"},
             {"a key in Latin capitals, as declared windows-1252", "windows-1252",
              fetest::Encoded("Parts.D\u00c9BIT", "windows-1252"), "",
              "\"Parts.D\u00c9BIT\"" + none + "did you mean Parts.D\u00e9bit?"},
             {"another key in Cyrillic capitals", "windows-1251",
              fetest::Encoded("Parts.\u0414\u0410\u0412\u041b\u0415\u041d\u0418\u0415", "windows-1251"), "",
              "\"Parts.\u0414\u0410\u0412\u041b\u0415\u041d\u0418\u0415\"" +
                  std::string(" names no parameter of the link file: no family parameter is made of it (the link "
                              "file's keys of the group Parts: Parts.D\u00e9bit, "
                              "Parts.\u0420\u0430\u0441\u0445\u043e\u0434)")},
             // A per mille sign, of a slope in the text of building services, is no rare sign:
             // windows-1252 reads it far more plausibly than ISO-8859-1 with its control.
             {"French with a per mille sign saved as windows-1252, declared ISO-8859-1", "ISO-8859-1",
              "Parts.D\xe9"
              "bit \x89",
              "",
              "\"Parts.D\u00e9bit \\u0089\"" + none +
                  "the file declares ISO-8859-1 and is read in it, as its XML declaration says, but it reads far "
                  "more plausibly as windows-1252, in which the key is Parts.D\u00e9bit \u2030, a key of the link "
                  "file: "
                  "windows-1252 reads the byte 0x89 as \"\u2030\", where ISO-8859-1 reads \"\\u0089\" (if that is "
                  "its encoding, its XML declaration names it: encoding=\"windows-1252\")",
              "D\u00e9bit \u2030"},
             // A dagger is as rare a sign as the control that ISO-8859-1 reads: windows-1252 reads the
             // file no more plausibly, and is told to read it too, not far more plausibly.
             {"French with a dagger saved as windows-1252, declared ISO-8859-1", "ISO-8859-1",
              "Parts.D\xe9"
              "bit \x86",
              "",
              "\"Parts.D\u00e9bit \\u0086\"" + none +
                  "the file declares ISO-8859-1 and is read in it, as its XML declaration says, but it reads whole "
                  "as windows-1252 too, in which the key is Parts.D\u00e9bit \u2020, a key of the link file: "
                  "windows-1252 reads the byte 0x86 as \"\u2020\", where ISO-8859-1 reads \"\\u0086\" (if that is "
                  "its encoding, its XML declaration names it: encoding=\"windows-1252\")",
              "D\u00e9bit \u2020"},
             // Of an encoding that no reading tries, read as declared: said as any other key, with
             // the link file's key that it is a slip from, else the keys of the group.
             {"Latvian saved as windows-1257, declared windows-1252", "windows-1252", "Parts.S\xfbknis", "",
              "\"Parts.S\u00fbknis\"" + none + "did you mean Parts.S\u016bknis?", "S\u016bknis"},
             {"Turkish saved as windows-1254, declared windows-1252", "windows-1252", "Parts.Is\xfdt\xfd"
              "c\xfd",
              "",
              "\"Parts.Is\u00fdt\u00fdc\u00fd\"" +
                  std::string(" names no parameter of the link file: no family parameter is made of it (the link "
                              "file's keys of the group Parts: Parts.D\u00e9bit, Parts.Is\u0131t\u0131c\u0131, "
                              "Parts.\u0420\u0430\u0441\u0445\u043e\u0434)"),
              "Is\u0131t\u0131c\u0131"},
             // No reading makes it a key of the link file: said as any other key.
             {"a key of no encoding's reading", "windows-1252", "Parts.\xe9", "",
              "\"Parts.\u00e9\"" + std::string(" names no parameter of the link file: no family parameter is made "
                                               "of it (the link file's keys of the group Parts: Parts.D\u00e9bit, "
                                               "Parts.\u0420\u0430\u0441\u0445\u043e\u0434)")},
         }) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        auto withName = link;
        if (!c.linkName.empty())
            withName["contents"][0]["mepFamilies"][0]["parameters"].push_back(
                {{"group", "Parts"}, {"name", c.linkName}, {"value", "3"}});
        dir.Write("job/model.PivraLinkToRevit", withName.dump());
        const std::string params = dir.Write(
            "job/params.xml", "<?xml version=\"1.0\" encoding=\"" + c.declared +
                                  "\"?>\n<Root><ParameterSettings>\n<ParameterSetting Key=\"" + c.key +
                                  "\"/>" + c.after + "</ParameterSettings></Root>");
        const std::vector<std::string> said = LoggedHolding(Args("All", params), "names no parameter");
        EXPECT_EQ(lines.back(), "End|OK");
        EXPECT_EQ(said, std::vector<std::string>{params + ", line 3, column 1: key " + c.said}) << Log();
    }
}

// What the run says of a value of a mebibyte, of its settings or of its link file, is short: each
// quote of it cut, with how many bytes more follow, beside where it stands and what it is about.
TEST_F(PartsmithRun, WhatTheRunSaysOfAValueOfAMebibyteIsShort) {
    const std::string name(size_t{1} << 20, 'a');
    // A part of the link file of that name, which the mapping writes with a no-break space after it; a
    // key that names no parameter; a target that is no GUID.
    WritePumpPartOfG(name);
    dir.Write("job/mapping.xml", MappingOfOnePart("utf-8", name + "\u00a0"));
    const std::string params = dir.Write("job/params.xml", "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts." +
                                                               name + "\"/></ParameterSettings></Root>");
    dir.Write("job/targets.xml", Targets({A, name}));
    const std::string mapping = dir / "job/mapping.xml";
    std::vector<std::string> args = Args(mapping, params);
    args.push_back("-log");
    ASSERT_EQ(Run(args), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End|OK");
    const std::vector<std::string> logged = OtherLogLines(Log());
    for (const auto& about : std::vector<std::vector<std::string>>{
             {mapping + ", line 3, column 7: attribute Name of Part: \"aaa", "ends in a no-break space, U+00A0"},
             {mapping + ", line 3, column 1: part \"aaa",
              "of the group \"G\" does not map MEP family 5 of the link file, part \"aaa",
              "the mapping's part name ends in a no-break space, U+00A0; the family is built without a mapping entry"},
             {params + ", line 2, column 1: key \"Parts.aaa", "names no parameter of the link file"},
             {targets + ", line 1, column 89: PartsGuid \"aaa", "hexadecimal digits, where a GUID has 32"},
         }) {
        const auto line = std::find_if(logged.begin(), logged.end(), [&](const std::string& l) {
            return std::all_of(about.begin(), about.end(), [&](const std::string& a) { return l.find(a) != l.npos; });
        });
        ASSERT_NE(line, logged.end()) << about.front();
        EXPECT_NE(line->find(" bytes more)"), std::string::npos) << line->substr(0, 400);
    }
    for (const auto& line : logged) EXPECT_LT(line.size(), 2048u) << line.substr(0, 400);

    // A model of the link file of that name, which the mapping writes with a no-break space after it.
    StartAfresh();
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["typeNames"] = {{"1", name}};
    link["contents"][0]["elements"][0]["mepTypeId"] = 1;
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    const std::vector<std::string> said = UnmappedSaid(
        "<Root><PartsMappings><BunruiGroup Name=\"G\"><Part Name=\"Pump\">\n<Model Name=\"" + name +
        "\u00a0\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/></Part></BunruiGroup>"
        "</PartsMappings></Root>");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_LT(said.front().size(), 2048u) << said.front().substr(0, 400);
    for (const std::string& about : std::vector<std::string>{
             mapping + ", line 2, column 1: model \"aaa", " bytes more) of the part \"Pump\" of the group \"G\"",
             "does not map the model \"aaa", "the mapping's model name ends in a no-break space, U+00A0"})
        EXPECT_NE(said.front().find(about), std::string::npos) << about << " in " << said.front().substr(0, 400);

    // A key of the link file of that name, which a key of the settings is told as a key of the link
    // file, unquoted: cut as a quoted one is, each time it is said, where a key in another form is
    // told that key and where the two differ.
    StartAfresh();
    link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["parameters"].push_back(
        {{"group", "Parts"}, {"name", name + "b"}, {"value", "1"}});
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    const std::string keys =
        dir.Write("job/params.xml", "<Root><ParameterSettings>\n<ParameterSetting Key=\"Parts.Unknown\"/>\n"
                                    "<ParameterSetting Key=\"Family." +
                                        name + "b\"/>\n<ParameterSetting Key=\"Parts." + name +
                                        "\uff42\"/></ParameterSettings></Root>");
    const std::vector<std::string> told = LoggedHolding(Args("All", keys), "names no parameter");
    const std::string more = " (and 1048383 bytes more)", linked = "Parts." + std::string(194, 'a') + more;
    const std::vector<std::vector<std::string>> abouts{
        {keys + ", line 2, column 1: key \"Parts.Unknown\" names no parameter",
         "(the link file's keys of the group Parts: Parts.Flow, Parts.Size, Parts.aaa", more + ")"},
        {keys + ", line 3, column 1: key \"Family.aaa", "did you mean Parts.aaa",
         more + "? (only a key of the group Parts makes a family parameter)"},
        {keys + ", line 4, column 1: key \"Parts.aaa", "\" (and 1048385 bytes more) names no parameter",
         "; did you mean " + linked + "? (the key writes U+FF42 where " + linked +
             " writes \"b\": the same in Unicode's compatibility form, NFKC, but names are compared as written)"}};
    ASSERT_EQ(told.size(), abouts.size()) << Log().substr(0, 4000);
    for (size_t k = 0; k < told.size(); ++k) {
        EXPECT_LT(told[k].size(), 2048u) << told[k].substr(0, 400);
        for (const std::string& about : abouts[k])
            EXPECT_NE(told[k].find(about), std::string::npos) << about << " in " << told[k].substr(0, 400);
    }
}

// A name of a few hundred bytes, too short for a notice of it to be long, is quoted cut wherever
// the run says it, as is the name of the link file said beside it: a part and a model of the
// mapping near a family's that they do not map, a key that names no parameter, with the link
// file's keys, and one that names none as read but would as another encoding reads it.
TEST_F(PartsmithRun, WhatTheRunSaysOfANameOfAFewHundredBytesIsQuotedCut) {
    const std::string name(300, 'a'), a200(200, 'a'), a194(194, 'a');
    const std::string mapping = dir / "job/mapping.xml";
    WritePumpPartOfG(name);
    EXPECT_EQ(UnmappedSaid(MappingOfOnePart("utf-8", name + "\u00a0")),
              std::vector<std::string>{mapping + ", line 3, column 1: part \"" + a200 +
                                       "\" (and 102 bytes more) of the group \"G\" does not map MEP family 5 of the "
                                       "link file, part \"" +
                                       a200 +
                                       "\" (and 100 bytes more) of the group \"G\": the mapping's part name ends in a "
                                       "no-break space, U+00A0; the family is built without a mapping entry"});

    StartAfresh();
    auto link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["typeNames"] = {{"1", name}};
    link["contents"][0]["elements"][0]["mepTypeId"] = 1;
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    EXPECT_EQ(UnmappedSaid("<Root><PartsMappings><BunruiGroup Name=\"G\"><Part Name=\"Pump\">\n<Model Name=\"" + name +
                           "\u00a0\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/></Part>"
                           "</BunruiGroup></PartsMappings></Root>"),
              std::vector<std::string>{mapping + ", line 2, column 1: model \"" + a200 +
                                       "\" (and 102 bytes more) of the part \"Pump\" of the group \"G\" does not map "
                                       "the model \"" +
                                       a200 +
                                       "\" (and 100 bytes more) of MEP family 5 of the link file: the mapping's model "
                                       "name ends in a no-break space, U+00A0; the family is built without a mapping "
                                       "entry"});

    // The second key is the link file's as windows-1252 reads its bytes, not as declared.
    StartAfresh();
    link = nlohmann::json::parse(LinkFile());
    link["contents"][0]["mepFamilies"][0]["parameters"].push_back(
        {{"group", "Parts"}, {"name", name + "D\u00e9bit \u2030"}, {"value", "1"}});
    dir.Write("job/model.PivraLinkToRevit", link.dump());
    const std::string params = dir.Write("job/params.xml",
                                         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Root><ParameterSettings>\n"
                                         "<ParameterSetting Key=\"Parts." +
                                             name + "\"/>\n<ParameterSetting Key=\"Parts." + name +
                                             "D\xe9"
                                             "bit \x89\"/></ParameterSettings></Root>");
    const std::string none = " names no parameter of the link file: no family parameter is made of it";
    const std::string linked = "Parts." + a194 + " (and 116 bytes more)";
    EXPECT_EQ(LoggedHolding(Args("All", params), "names no parameter"),
              (std::vector<std::string>{
                  params + ", line 3, column 1: key \"Parts." + a194 + "\" (and 106 bytes more)" + none +
                      " (the link file's keys of the group Parts: Parts.Flow, Parts.Size, " + linked + ")",
                  params + ", line 4, column 1: key \"Parts." + a194 + "\" (and 115 bytes more)" + none +
                      "; the file declares ISO-8859-1 and is read in it, as its XML declaration says, but it reads "
                      "far more plausibly as windows-1252, in which the key is " +
                      linked +
                      ", a key of the link file: windows-1252 reads the byte 0x89 as \"\u2030\", where ISO-8859-1 "
                      "reads \"\\u0089\" (if that is its encoding, its XML declaration names it: "
                      "encoding=\"windows-1252\")"}));
}

// A model of the mapping's part that would map an MEP family's model but for what does not show
// in its name, or for characters that look alike, is said with the model it misses, once, and
// the family is built on the part's {default} entries, or without the mapping where it has none.
TEST_F(PartsmithRun, AMappingModelThatMissesAFamilysModelNamesIt) {
    struct Case {
        const char* name;
        std::string model;      // in the mapping
        std::string linkModel;  // the pump's type name in the link file
        bool withDefault;       // the part has a {default} entry too (a mechanical equipment)
        std::string said;       // after the names; empty where nothing is said
        int32_t category;
        std::string other = {};  // another model of the part in the mapping, of no entries of the link file's
    };
    const std::string byDefault =
        "; the family is built on the part's entries of the model {default}, as a model without entries of its own is";
    const std::string without = "; the family is built without a mapping entry";
    for (const auto& c : std::vector<Case>{
             {"an en dash for a hyphen", "FCU\u20131", "FCU-1", true,
              "the mapping's model name writes U+2013 EN DASH where the link file's writes \"-\", which look alike, "
              "as Unicode's confusables have it" +
                  byDefault,
              -2001140},
             {"an en dash without a {default} entry", "FCU\u20131", "FCU-1", false,
              "the mapping's model name writes U+2013 EN DASH where the link file's writes \"-\", which look alike, "
              "as Unicode's confusables have it" +
                  without,
              -2001140},
             {"a no-break space within", "FCU\u00a01", "FCU 1", true,
              "the mapping's model name holds a no-break space, U+00A0, which shows as a space" + byDefault, -2001140},
             {"full-width letters", "\uff26\uff23\uff35-1", "FCU-1", true,
              "the mapping's model name writes U+FF26 U+FF23 U+FF35 where the link file's writes \"FCU\", the same in "
              "Unicode's compatibility form (NFKC)" +
                  byDefault,
              -2001140},
             {"small letters", "fcu-1", "FCU-1", true,
              "the mapping's model name writes \"fcu\" where the link file's writes \"FCU\", and names are compared "
              "as written" +
                  byDefault,
              -2001140},
             {"small Cyrillic letters", "\u043d\u0432-1", "\u041d\u0412-1", true,
              "the mapping's model name writes \"\u043d\u0432\" where the link file's writes \"\u041d\u0412\", and "
              "names are compared as written" +
                  byDefault,
              -2001140},
             // Another model, or the model itself: nothing is said.
             {"another model", "FCU-2", "FCU-1", true, "", -2001140},
             {"another model in small letters", "fcu-2", "FCU-1", true, "", -2001140},
             {"another model in digits of full width", "\uff26\uff23\uff35\uff0d\uff12",
              "\uff26\uff23\uff35\uff0d\uff11", true, "", -2001140},
             // Nor where a slip is no slip but another short name, or two models are as near.
             {"two letters swapped in a name of four", "FUC1", "FCU1", true, "", -2001140},
             {"another short name of Cyrillic letters", "\u041d\u04121", "\u041d\u04122", true, "", -2001140},
             {"two models as near", "fcu-1", "FCU-1", true, "", -2001140, "Fcu-1"},
             {"the model as written", "FCU\u20131", "FCU\u20131", true, "", -2000151}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        auto link = nlohmann::json::parse(LinkFile());
        link["contents"][0]["mepFamilies"][0]["typeNames"] = {{"1", c.linkModel}};
        link["contents"][0]["elements"][0]["mepTypeId"] = 1;
        dir.Write("job/model.PivraLinkToRevit", link.dump());
        const std::string mapping =
            "<Root><PartsMappings><BunruiGroup Name=\"G\"><Part Name=\"Pump\">\n<Model Name=\"" + c.model +
            "\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/>" +
            (c.other.empty() ? ""
                             : "<Model Name=\"" + c.other +
                                   "\" FamilyCategory=\"BIC_GenericModel\" FamilyName=\"F\" TypeName=\"T\"/>") +
            (c.withDefault ? "<Model Name=\"{default}\" FamilyCategory=\"BIC_MechanicalEquipment\" FamilyName=\"F\" "
                             "TypeName=\"T\"/>"
                           : "") +
            "</Part></BunruiGroup></PartsMappings></Root>";
        const std::vector<std::string> said = UnmappedSaid(mapping);
        auto shown = [](std::string name) {
            if (size_t at = name.find("\u00a0"); at != std::string::npos) name.replace(at, 2, "\\u00a0");
            return "\"" + name + "\"";
        };
        if (c.said.empty()) EXPECT_TRUE(said.empty()) << Log();
        else
            EXPECT_EQ(said,
                      std::vector<std::string>{dir / "job/mapping.xml" + std::string(", line 2, column 1: model ") +
                                               shown(c.model) +
                                               " of the part \"Pump\" of the group \"G\" does not map the model " +
                                               shown(c.linkModel) + " of MEP family 5 of the link file: " + c.said})
                << Log();
        EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa")).category, c.category);
    }
}

// A mapping that its declaration reads whole, but that another encoding reads far more plausibly,
// is read in the one declared; where a part so read misses an MEP family that it would map if
// read in the other, that is said, with both encodings and the name as each reads it, and the
// family is built as without it.
TEST_F(PartsmithRun, AMappingReadInTheEncodingDeclaredNamesThePartThatAnotherWouldMap) {
    struct Case {
        const char* name;
        std::string declared, part;  // the part's name as the file's bytes hold it
        std::string linkPart;        // of the pump's MEP family
        std::string read, readsAs;   // the part's name as the declared encoding reads it; empty where none is said
        bool maps = false;           // the entry maps the family
        bool plausibly = true;       // said as the reading far more plausible, not by the names alone
        std::string after{};         // the file's bytes after the part
        std::string mixedAt{};       // of a file that mixes UTF-8 with the encoding declared: its other's first
        std::string apart{};         // what is said of the bytes that the two encodings read otherwise
        std::string reads{};         // what is said of the readings, where not as `readsAs` alone
    };
    for (const auto& c :
         std::vector<Case>{{"Japanese saved as UTF-8, declared Shift_JIS", "Shift_JIS", "\u30dd\u30f3\u30d7\u5ba4",
                            "\u30dd\u30f3\u30d7\u5ba4", "\u7e5d\u6634\u03a6\u7e5d\u601c\uff6e\uff64", "UTF-8"},
                           {"German saved as UTF-8, declared windows-1252", "windows-1252", "Gr\u00f6\u00dfe",
                            "Gr\u00f6\u00dfe", "Gr\u00c3\u00b6\u00c3\u0178e", "UTF-8"},
                           // Its letters read in windows-1252 as two Latin ones, nothing odd: UTF-8 reads it
                           // whole, with a character of two bytes.
                           {"French saved as UTF-8, declared windows-1252", "windows-1252", "Caf\u00e9", "Caf\u00e9",
                            "Caf\u00c3\u00a9", "UTF-8"},
                           // Saved as declared: the entry maps the family, and nothing is said.
                           {"Japanese saved as declared", "Shift_JIS", "\x83\x7c\x83\x93\x83\x76\x8e\xba",
                            "\u30dd\u30f3\u30d7\u5ba4", "", "", true},
                           {"Czech saved as declared windows-1250", "windows-1250",
                            fetest::Encoded("\u010cerpadlo T\u0159\u00edda\u2013A", "WINDOWS-1250"),
                            "\u010cerpadlo T\u0159\u00edda\u2013A", "", "", true},
                           {"French saved as declared windows-1252", "windows-1252",
                            fetest::Encoded("Pompe \u00e0 chaleur PAC\u20131", "WINDOWS-1252"),
                            "Pompe \u00e0 chaleur PAC\u20131", "", "", true},
                           // No reading of the file names the family: nothing is said of it.
                           {"another part", "Shift_JIS", "\u30dd\u30f3\u30d7\u5ba4", "\u30d5\u30a1\u30f3", "", ""},
                           // Nor in an encoding that no reading tries: Turkish of windows-1254.
                           {"Turkish saved as windows-1254, declared windows-1252", "windows-1252",
                            fetest::Encoded("Is\u0131t\u0131c\u0131 \u00dcnitesi", "WINDOWS-1254"),
                            "Is\u0131t\u0131c\u0131 \u00dcnitesi", "", ""},
                           // Encodings that the ranking does not know: the names alone tell them.
                           {"Chinese saved as GB18030, declared ISO-8859-1", "ISO-8859-1", "\xcb\xae\xb1\xc3\xb7\xbf",
                            "\u6c34\u6cf5\u623f", "\u00cb\u00ae\u00b1\u00c3\u00b7\u00bf", "GB18030", false, false},
                           {"Korean saved as EUC-KR, declared windows-1252", "windows-1252", "\xc6\xdf\xc7\xc1",
                            "\ud38c\ud504", "\u00c6\u00df\u00c7\u00c1", "EUC-KR", false, false},
                           // Each byte that two encodings of a byte a character read otherwise, once.
                           {"Russian saved as KOI8-R, declared ISO-8859-1", "ISO-8859-1", "\xee\xc1\xd3\xcf\xd3",
                            "\u041d\u0430\u0441\u043e\u0441", "\u00ee\u00c1\u00d3\u00cf\u00d3", "KOI8-R", false,
                            false, "", "",
                            ": KOI8-R reads the bytes 0xee, 0xc1, 0xd3 and 0xcf as \"\u041d\", \"\u0430\", "
                            "\"\u0441\" and \"\u043e\", where ISO-8859-1 reads \"\u00ee\", \"\u00c1\", \"\u00d3\" and "
                            "\"\u00cf\""},
                           {"Russian saved as windows-1251, declared ISO-8859-1", "ISO-8859-1",
                            "\xcd\xe0\xf1\xee\xf1", "\u041d\u0430\u0441\u043e\u0441",
                            "\u00cd\u00e0\u00f1\u00ee\u00f1", "windows-1251", false, false, "", "",
                            ": windows-1251 reads the bytes 0xcd, 0xe0, 0xf1 and 0xee as \"\u041d\", \"\u0430\", "
                            "\"\u0441\" and \"\u043e\", where ISO-8859-1 reads \"\u00cd\", \"\u00e0\", \"\u00f1\" and "
                            "\"\u00ee\""},
                           {"Chinese saved as Big5, declared ISO-8859-1", "ISO-8859-1", "\xa4\xf4\xac\xa6\xa9\xd0",
                            "\u6c34\u6cf5\u623f", "\u00a4\u00f4\u00ac\u00a6\u00a9\u00d0", "Big5", false, false},
                           // Encodings of a byte a character, told by the bytes that they read otherwise;
                           // ISO-8859-2 reads this file as windows-1250 does, and CP437 as CP850 does.
                           {"Czech saved as windows-1250, declared windows-1252", "windows-1252",
                            "\xc8" "erpadlo \xd8" "ezn\xedk", "\u010cerpadlo \u0158ezn\u00edk",
                            "\u00c8erpadlo \u00d8ezn\u00edk", "windows-1250", false, false, "", "",
                            ": windows-1250 reads the bytes 0xc8 and 0xd8 as \"\u010c\" and \"\u0158\", where "
                            "windows-1252 reads \"\u00c8\" and \"\u00d8\""},
                           // Mac Roman and windows-1250 read it alike plausibly, as the notice of the name
                           // on this line says: the names tell which.
                           {"German saved as Mac Roman, declared ISO-8859-1", "ISO-8859-1", "K\x9fhlwasserpumpe",
                            "K\u00fchlwasserpumpe", "K\\u009fhlwasserpumpe", "macintosh", false, false, "", "", "",
                            "it reads whole as macintosh or windows-1250 too, none of them clearly more plausibly than "
                            "the others, and in macintosh the names of this part are those of the link file: macintosh "
                            "reads the byte 0x9f as \"\u00fc\", where ISO-8859-1 reads \"\\u009f\" (if that is its "
                            "encoding, its XML declaration names it: encoding=\"macintosh\")"},
                           {"Spanish saved as CP850, declared windows-1252", "windows-1252", "V\xa0lvula",
                            "V\u00e1lvula", "V\\u00a0lvula", "CP850", false, false, "", "",
                            ": CP850 reads the byte 0xa0 as \"\u00e1\", where windows-1252 reads \"\\u00a0\""},
                           // Cyrillic and Greek of their ISO encodings, tried where the link file's names tell
                           // them.
                           {"Russian saved as ISO-8859-5, declared ISO-8859-1", "ISO-8859-1",
                            fetest::Encoded("\u041d\u0430\u0441\u043e\u0441", "ISO-8859-5"),
                            "\u041d\u0430\u0441\u043e\u0441", "\u00bd\u00d0\u00e1\u00de\u00e1", "ISO-8859-5", false,
                            false, "", "",
                            ": ISO-8859-5 reads the bytes 0xbd, 0xd0, 0xe1 and 0xde as \"\u041d\", \"\u0430\", "
                            "\"\u0441\" and \"\u043e\", where ISO-8859-1 reads \"\u00bd\", \"\u00d0\", \"\u00e1\" and "
                            "\"\u00de\""},
                           {"Greek saved as ISO-8859-7, declared ISO-8859-1", "ISO-8859-1",
                            fetest::Encoded("\u0391\u03bd\u03c4\u03bb\u03af\u03b1", "ISO-8859-7"),
                            "\u0391\u03bd\u03c4\u03bb\u03af\u03b1", "\u00c1\u00ed\u00f4\u00eb\u00df\u00e1",
                            "ISO-8859-7", false, false, "", "",
                            ": ISO-8859-7 reads the bytes 0xc1, 0xed, 0xf4, 0xeb, 0xdf and 0xe1 as \"\u0391\", "
                            "\"\u03bd\", \"\u03c4\", \"\u03bb\", \"\u03af\" and \"\u03b1\", where ISO-8859-1 reads "
                            "\"\u00c1\", \"\u00ed\", \"\u00f4\", \"\u00eb\", \"\u00df\" and \"\u00e1\""},
                           // KOI8-R under a declaration of windows-1251, each a Cyrillic encoding: the names
                           // as written, and in capitals where the link file's are not (a file of
                           // windows-1251 in capitals, which is honest, names no other encoding: it is told
                           // a slip of letter case, AMappingPartInAnotherLetterCaseIsToldSoInEveryScript).
                           {"Russian saved as KOI8-R, declared windows-1251", "windows-1251",
                            fetest::Encoded("\u041d\u0430\u0441\u043e\u0441", "KOI8-R"),
                            "\u041d\u0430\u0441\u043e\u0441", "\u043e\u0411\u0423\u041f\u0423", "KOI8-R", false,
                            false, "", "",
                            ": KOI8-R reads the bytes 0xee, 0xc1, 0xd3 and 0xcf as \"\u041d\", \"\u0430\", "
                            "\"\u0441\" and \"\u043e\", where windows-1251 reads \"\u043e\", \"\u0411\", \"\u0423\" and "
                            "\"\u041f\""},
                           {"Russian in capitals saved as KOI8-R, declared windows-1251", "windows-1251",
                            fetest::Encoded("\u041d\u0410\u0421\u041e\u0421", "KOI8-R"),
                            "\u041d\u0430\u0441\u043e\u0441", "\u043e\u0431\u0443\u043f\u0443", "KOI8-R", false,
                            false, "", "", "",
                            "it reads whole as KOI8-R too, in which the names of this part are those of the link file "
                            "but for letter case: KOI8-R reads the bytes 0xee, 0xe1, 0xf3 and 0xef as \"\u041d\", "
                            "\"\u0410\", \"\u0421\" and \"\u041e\", where windows-1251 reads \"\u043e\", \"\u0431\", "
                            "\"\u0443\" and \"\u043f\" (if that is its encoding, its XML declaration names it: "
                            "encoding=\"KOI8-R\"), and names are compared as written: as KOI8-R reads them, the "
                            "mapping's part name writes \"\u041d\u0410\u0421\u041e\u0421\" where the link file's writes "
                            "\"\u041d\u0430\u0441\u043e\u0441\""},
                           // A comment that windows-1250 reads "\u0105koda" and ISO-8859-2 "\u0161koda": the
                           // names cannot tell them apart, and both are named.
                           {"Czech of windows-1250 or ISO-8859-2, declared windows-1252", "windows-1252",
                            "\xc8" "erpadlo \xd8" "ezn\xedk", "\u010cerpadlo \u0158ezn\u00edk",
                            "\u00c8erpadlo \u00d8ezn\u00edk", "windows-1250", false, false, "\n<!-- \xb9koda -->", "", "",
                            "it reads whole as windows-1250 or ISO-8859-2 too, each otherwise, and in each the names of "
                            "this part are those of the link file (if one of them is its encoding, its XML declaration "
                            "names it: encoding=\"windows-1250\" or encoding=\"ISO-8859-2\")"},
                           // ISO-8859-15 writes the letters of French that ISO-8859-1 has no place for
                           // where ISO-8859-1 writes signs; CP437 writes Greek letters where CP850 writes
                           // Latin ones.
                           {"French saved as ISO-8859-15, declared ISO-8859-1", "ISO-8859-1",
                            "\xbc" "il-de-b\xbd" "uf", "\u0152il-de-b\u0153uf", "\u00bcil-de-b\u00bduf",
                            "ISO-8859-15", false, false, "", "",
                            ": ISO-8859-15 reads the bytes 0xbc and 0xbd as \"\u0152\" and \"\u0153\", where "
                            "ISO-8859-1 reads \"\u00bc\" and \"\u00bd\""},
                           {"a Greek letter saved as CP437, declared windows-1252", "windows-1252", "Rohr \xe8" "50",
                            "Rohr \u03a650", "Rohr \u00e850", "CP437", false, false, "", "",
                            ": CP437 reads the byte 0xe8 as \"\u03a6\", where windows-1252 reads \"\u00e8\""},
                           // ISO-8859-2 reads this file's "\u0160koda" of windows-1250 as a control: it is
                           // not named.
                           {"Czech saved as windows-1250 with a letter that ISO-8859-2 reads as a control, declared "
                            "windows-1252",
                            "windows-1252", "\xc8" "erpadlo \xd8" "ezn\xedk", "\u010cerpadlo \u0158ezn\u00edk",
                            "\u00c8erpadlo \u00d8ezn\u00edk", "windows-1250", false, false, "\n<!-- \x8akoda -->", "",
                            ": windows-1250 reads the bytes 0xc8 and 0xd8 as \"\u010c\" and \"\u0158\", where "
                            "windows-1252 reads \"\u00c8\" and \"\u00d8\""},
                           // The first eight bytes that the two read otherwise, and how many more there are.
                           {"Russian of eight letters saved as KOI8-R, declared ISO-8859-1", "ISO-8859-1",
                            "\xeb\xcf\xce\xc4\xc9\xc3\xc9\xcf\xce\xc5\xd2",
                            "\u041a\u043e\u043d\u0434\u0438\u0446\u0438\u043e\u043d\u0435\u0440",
                            "\u00eb\u00cf\u00ce\u00c4\u00c9\u00c3\u00c9\u00cf\u00ce\u00c5\u00d2", "KOI8-R", false,
                            false, "", "",
                            ": KOI8-R reads the bytes 0xeb, 0xcf, 0xce, 0xc4, 0xc9, 0xc3, 0xc5 and 0xd2 as \"\u041a\", "
                            "\"\u043e\", \"\u043d\", \"\u0434\", \"\u0438\", \"\u0446\", \"\u0435\" and \"\u0440\", where "
                            "ISO-8859-1 reads \"\u00eb\", \"\u00cf\", \"\u00ce\", \"\u00c4\", \"\u00c9\", \"\u00c3\", "
                            "\"\u00c5\" and \"\u00d2\""},
                           {"Russian of nine letters saved as KOI8-R, declared ISO-8859-1", "ISO-8859-1",
                            "\xf7\xc5\xce\xd4\xc9\xcc\xd1\xd4\xcf\xd2",
                            "\u0412\u0435\u043d\u0442\u0438\u043b\u044f\u0442\u043e\u0440",
                            "\u00f7\u00c5\u00ce\u00d4\u00c9\u00cc\u00d1\u00d4\u00cf\u00d2", "KOI8-R", false, false,
                            "", "",
                            ": KOI8-R reads the bytes 0xf7, 0xc5, 0xce, 0xd4, 0xc9, 0xcc, 0xd1 and 0xcf as \"\u0412\", "
                            "\"\u0435\", \"\u043d\", \"\u0442\", \"\u0438\", \"\u043b\", \"\u044f\" and \"\u043e\", where "
                            "ISO-8859-1 reads \"\u00f7\", \"\u00c5\", \"\u00ce\", \"\u00d4\", \"\u00c9\", \"\u00cc\", "
                            "\"\u00d1\" and \"\u00cf\" (and 1 byte more)"},
                           {"Russian of ten letters saved as KOI8-R, declared ISO-8859-1", "ISO-8859-1",
                            "\xf4\xc5\xd0\xcc\xcf\xcf\xc2\xcd\xc5\xce\xce\xc9\xcb",
                            "\u0422\u0435\u043f\u043b\u043e\u043e\u0431\u043c\u0435\u043d\u043d\u0438\u043a",
                            "\u00f4\u00c5\u00d0\u00cc\u00cf\u00cf\u00c2\u00cd\u00c5\u00ce\u00ce\u00c9\u00cb",
                            "KOI8-R", false, false, "", "",
                            ": KOI8-R reads the bytes 0xf4, 0xc5, 0xd0, 0xcc, 0xcf, 0xc2, 0xcd and 0xce as \"\u0422\", "
                            "\"\u0435\", \"\u043f\", \"\u043b\", \"\u043e\", \"\u0431\", \"\u043c\" and \"\u043d\", where "
                            "ISO-8859-1 reads \"\u00f4\", \"\u00c5\", \"\u00d0\", \"\u00cc\", \"\u00cf\", \"\u00c2\", "
                            "\"\u00cd\" and \"\u00ce\" (and 2 bytes more)"},
                           // Edited in two editors: the part saved as UTF-8, a comment as declared.
                           {"a part saved as UTF-8 beside a comment as declared", "windows-1252", "Pr\u00e9fixe",
                            "Pr\u00e9fixe", "Pr\u00c3\u00a9fixe", "UTF-8", false, true, "\n<!-- R\xe9sum\xe9 -->",
                            "line 4, column 7 (\"R\u00e9sum\u00e9\")"}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WritePumpPartOfG(c.linkPart);
        const std::vector<std::string> said = UnmappedSaid(MappingOfOnePart(c.declared, c.part, c.after));
        const std::string reads =
            !c.reads.empty()  ? c.reads
            : c.mixedAt.empty()
                ? "it reads " +
                      (c.plausibly ? "far more plausibly as " + c.readsAs : "whole as " + c.readsAs + " too") +
                      ", in which the names of this part are those of the link file" + c.apart +
                      " (if that is its encoding, its XML declaration names it: encoding=\"" + c.readsAs + "\")"
                : "the file mixes two encodings, as a file edited in two editors may: in UTF-8, the names of this "
                  "part are those of the link file, and bytes that no UTF-8 reads stand elsewhere, the first at " +
                      c.mixedAt +
                      "; no declaration reads both as written: save the file whole in one encoding, and name that "
                      "one in its XML declaration (a file in UTF-8 may name none)";
        if (c.read.empty()) EXPECT_TRUE(said.empty()) << Log();
        else
            EXPECT_EQ(said, std::vector<std::string>{dir / "job/mapping.xml" + std::string(", line 3, column 1: part \"") +
                                                     c.read + "\" of the group \"G\" does not map MEP family 5 of the "
                                                     "link file, part \"" +
                                                     c.linkPart + "\" of the group \"G\": the file declares " +
                                                     c.declared + " and is read in it, as its XML declaration says, but " +
                                                     reads + "; the family is built without a mapping entry"})
                << Log();
        EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa")).category, c.maps ? -2000151 : -2001140);
    }
}

// Each notice of one mapping that names an encoding to declare names those of one verdict on the
// file: the load's on a part's name that the encoding declared reads with a control, and the
// run's on the family that the part would map, on the same line; where none of them reads the
// file clearly best, each says so, and the part's notice names those of them in which its names
// are the link file's. A file in the encoding it declares names none.
TEST_F(PartsmithRun, EachNoticeOfAMappingNamesTheEncodingsOfOneVerdict) {
    const std::string controls = " a control character, which a name holds only where its bytes are of another "
                                 "encoding than the file declares";
    const std::string twoControls = " control characters, which a name holds only where its bytes are of another "
                                    "encoding than the file declares";
    const std::string noneBest = "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none "
                                 "of the encodings that might reads them clearly best: ";
    const std::string notMapped = "\" of the group \"G\" does not map MEP family 5 of the link file, part \"";
    const std::string declares = "\" of the group \"G\": the file declares ISO-8859-1 and is read in it, as its XML "
                                 "declaration says, but ";
    const std::string built = "; the family is built without a mapping entry";
    struct Case {
        const char* name;
        std::string declared, part;  // the part's name as the file's bytes hold it
        std::string linkPart;
        std::vector<std::string> said;  // at the part's line, after "line 3, column "
        std::string after{};            // what follows the part's element
    };
    for (const auto& c : std::vector<Case>{
             // windows-1252 reads Mac Roman's "ü" as "Ÿ", the capital of a letter that begins no
             // word, in a word of small letters: no peer of Mac Roman and windows-1250.
             {"Mac Roman in small letters, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("kaltwasserk\u00fchler K\u00fc-1", "MACINTOSH"),
              "Kaltwasserk\u00fchler K\u00fc-1",
              {"7: attribute Name of Part: \"kaltwasserk\\u009fhler K\\u009f-1\" holds U+009F twice, which does not "
               "show," +
                   twoControls + noneBest +
                   "macintosh reads them \"kaltwasserk\u00fchler K\u00fc-1\" and windows-1250 "
                   "\"kaltwasserk\u017ahler K\u017a-1\" (if one of them is its encoding, its XML declaration names "
                   "it: encoding=\"macintosh\" or encoding=\"windows-1250\"): it selects only a part whose name does "
                   "too",
               "1: part \"kaltwasserk\\u009fhler K\\u009f-1" + notMapped + "Kaltwasserk\u00fchler K\u00fc-1" +
                   declares +
                   "it reads whole as macintosh or windows-1250 too, none of them clearly more plausibly than the "
                   "others, and in macintosh the names of this part are those of the link file but for letter case: "
                   "macintosh reads the byte 0x9f as \"\u00fc\", where ISO-8859-1 reads \"\\u009f\" (if that is its "
                   "encoding, its XML declaration names it: encoding=\"macintosh\"), and names are compared as "
                   "written: as macintosh reads them, the mapping's part name writes \"kaltwasserk\u00fchler "
                   "K\u00fc-1\" where the link file's writes \"Kaltwasserk\u00fchler K\u00fc-1\"" +
                   built}},
             {"Mac Roman, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("Kaltwasserk\u00fchler K\u00fc-1", "MACINTOSH"),
              "Kaltwasserk\u00fchler K\u00fc-1",
              {"7: attribute Name of Part: \"Kaltwasserk\\u009fhler K\\u009f-1\" holds U+009F twice, which does not "
               "show," +
                   twoControls + noneBest +
                   "macintosh reads them \"Kaltwasserk\u00fchler K\u00fc-1\" and windows-1250 "
                   "\"Kaltwasserk\u017ahler K\u017a-1\" (if one of them is its encoding, its XML declaration names "
                   "it: encoding=\"macintosh\" or encoding=\"windows-1250\"): it selects only a part whose name does "
                   "too",
               "1: part \"Kaltwasserk\\u009fhler K\\u009f-1" + notMapped + "Kaltwasserk\u00fchler K\u00fc-1" +
                   declares +
                   "it reads whole as macintosh or windows-1250 too, none of them clearly more plausibly than the "
                   "others, and in macintosh the names of this part are those of the link file: macintosh reads the "
                   "byte 0x9f as \"\u00fc\", where ISO-8859-1 reads \"\\u009f\" (if that is its encoding, its XML "
                   "declaration names it: encoding=\"macintosh\")" +
                   built}},
             // "dŽbit", a capital second in a word before its small letters: Mac Roman reads it clearly
             // best, and both notices name it alone.
             {"Mac Roman's \u00e9 in small letters, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("d\u00e9bit", "MACINTOSH"),
              "D\u00e9bit",
              {"7: attribute Name of Part: \"d\\u008ebit\" holds U+008E, which does not show," + controls +
                   ", as macintosh reads them, \"d\u00e9bit\" (if that is its encoding, its XML declaration names it: "
                   "encoding=\"macintosh\"): it selects only a part whose name does too",
               "1: part \"d\\u008ebit" + notMapped + "D\u00e9bit" + declares +
                   "it reads far more plausibly as macintosh, in which the names of this part are those of the link "
                   "file but for letter case: macintosh reads the byte 0x8e as \"\u00e9\", where ISO-8859-1 reads "
                   "\"\\u008e\" (if that is its encoding, its XML declaration names it: encoding=\"macintosh\"), and "
                   "names are compared as written: as macintosh reads them, the mapping's part name writes "
                   "\"d\u00e9bit\" where the link file's writes \"D\u00e9bit\"" +
                   built}},
             // Three read the file alike plausibly, its comment in two encodings, and two of them the
             // part's name alike: the part's notice names both, as its name cannot tell them apart.
             {"a name that two of three encodings read alike, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("\u017darulja \u2013 A", "WINDOWS-1250"),
              "\u017darulja \u2013 A",
              {"7: attribute Name of Part: \"\\u008earulja \\u0096 A\" begins with U+008E and holds U+0096, which "
               "does not show, control characters, which a name holds only where its bytes are of another encoding "
               "than the file declares" +
                   noneBest +
                   "windows-1250 reads them \"\u017darulja \u2013 A\", macintosh \"\u00e9arulja \u00f1 A\" and "
                   "windows-1252 \"\u017darulja \u2013 A\" (if one of them is its encoding, its XML declaration names "
                   "it: encoding=\"windows-1250\", encoding=\"macintosh\" or encoding=\"windows-1252\"): it selects "
                   "only a part whose name does too",
               "1: part \"\\u008earulja \\u0096 A" + notMapped + "\u017darulja \u2013 A" + declares +
                   "it reads whole as windows-1250, macintosh or windows-1252 too, none of them clearly more plausibly "
                   "than the others, and in each of windows-1250 and windows-1252 the names of this part are those of "
                   "the link file (if one of them is its encoding, its XML declaration names it: "
                   "encoding=\"windows-1250\" or encoding=\"windows-1252\")" +
                   built},
              "\n<!-- " + fetest::Encoded("\u0142azienki", "WINDOWS-1250") + " " +
                  fetest::Encoded("Gr\u00f6\u00dfe", "MACINTOSH") + " -->"},
             // windows-1252 reads Czech of windows-1250 as plausibly ("\u00c8erpadlo T\u00f8\u00edda"), and
             // windows-1250 French of windows-1252 ("Pompe \u0155 chaleur"): neither is named alone for
             // a file that declares the other's ISO encoding, and the part's notice names the one in
             // which its name is the link file's.
             {"Czech of windows-1250, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("\u010cerpadlo T\u0159\u00edda\u2013A", "WINDOWS-1250"),
              "\u010cerpadlo T\u0159\u00edda\u2013A",
              {"7: attribute Name of Part: \"\u00c8erpadlo T\u00f8\u00edda\\u0096A\" holds U+0096, which does not "
               "show," +
                   controls + noneBest +
                   "windows-1252 reads them \"\u00c8erpadlo T\u00f8\u00edda\u2013A\" and windows-1250 "
                   "\"\u010cerpadlo T\u0159\u00edda\u2013A\" (if one of them is its encoding, its XML declaration "
                   "names it: encoding=\"windows-1252\" or encoding=\"windows-1250\"): it selects only a part whose "
                   "name does too",
               "1: part \"\u00c8erpadlo T\u00f8\u00edda\\u0096A" + notMapped + "\u010cerpadlo T\u0159\u00edda\u2013A" +
                   declares +
                   "it reads whole as windows-1252 or windows-1250 too, none of them clearly more plausibly than the "
                   "others, and in windows-1250 the names of this part are those of the link file: windows-1250 reads "
                   "the bytes 0xc8, 0xf8 and 0x96 as \"\u010c\", \"\u0159\" and \"\u2013\", where ISO-8859-1 reads "
                   "\"\u00c8\", \"\u00f8\" and \"\\u0096\" (if that is its encoding, its XML declaration names it: "
                   "encoding=\"windows-1250\")" +
                   built}},
             {"French of windows-1252, declared ISO-8859-2",
              "ISO-8859-2",
              fetest::Encoded("Pompe \u00e0 chaleur PAC\u20131", "WINDOWS-1252"),
              "Pompe \u00e0 chaleur PAC\u20131",
              {"7: attribute Name of Part: \"Pompe \u0155 chaleur PAC\\u00961\" holds U+0096, which does not show," +
                   controls +
                   "; ISO-8859-2, which the file declares, does not read these bytes as a text, and none of the "
                   "encodings that might reads them clearly best: windows-1250 reads them \"Pompe \u0155 chaleur "
                   "PAC\u20131\" and windows-1252 \"Pompe \u00e0 chaleur PAC\u20131\" (if one of them is its encoding, "
                   "its XML declaration names it: encoding=\"windows-1250\" or encoding=\"windows-1252\"): it selects "
                   "only a part whose name does too",
               "1: part \"Pompe \u0155 chaleur PAC\\u00961" + notMapped + "Pompe \u00e0 chaleur PAC\u20131" +
                   "\" of the group \"G\": the file declares ISO-8859-2 and is read in it, as its XML declaration "
                   "says, but it reads whole as windows-1250 or windows-1252 too, none of them clearly more plausibly "
                   "than the others, and in windows-1252 the names of this part are those of the link file: "
                   "windows-1252 reads the bytes 0xe0 and 0x96 as \"\u00e0\" and \"\u2013\", where ISO-8859-2 reads "
                   "\"\u0155\" and \"\\u0096\" (if that is its encoding, its XML declaration names it: "
                   "encoding=\"windows-1252\")" +
                   built}},
             {"French of windows-1252, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("Pompe \u00e0 chaleur PAC\u20131", "WINDOWS-1252"),
              "Pompe \u00e0 chaleur PAC\u20131",
              {"7: attribute Name of Part: \"Pompe \u00e0 chaleur PAC\\u00961\" holds U+0096, which does not show," +
                   controls + noneBest +
                   "windows-1252 reads them \"Pompe \u00e0 chaleur PAC\u20131\" and windows-1250 \"Pompe \u0155 "
                   "chaleur PAC\u20131\" (if one of them is its encoding, its XML declaration names it: "
                   "encoding=\"windows-1252\" or encoding=\"windows-1250\"): it selects only a part whose name does "
                   "too",
               "1: part \"Pompe \u00e0 chaleur PAC\\u00961" + notMapped + "Pompe \u00e0 chaleur PAC\u20131" + declares +
                   "it reads whole as windows-1252 or windows-1250 too, none of them clearly more plausibly than the "
                   "others, and in windows-1252 the names of this part are those of the link file: windows-1252 reads "
                   "the byte 0x96 as \"\u2013\", where ISO-8859-1 reads \"\\u0096\" (if that is its encoding, its XML "
                   "declaration names it: encoding=\"windows-1252\")" +
                   built}},
             // German of the letters that windows-1250 reads alike: windows-1252 alone.
             {"German of windows-1252, declared ISO-8859-1",
              "ISO-8859-1",
              fetest::Encoded("K\u00fchler \u2013 Nord", "WINDOWS-1252"),
              "K\u00fchler \u2013 Nord",
              {"7: attribute Name of Part: \"K\u00fchler \\u0096 Nord\" holds U+0096, which does not show," + controls +
                   ", as windows-1252 reads them, \"K\u00fchler \u2013 Nord\" (if that is its encoding, its XML "
                   "declaration names it: encoding=\"windows-1252\"): it selects only a part whose name does too",
               "1: part \"K\u00fchler \\u0096 Nord" + notMapped + "K\u00fchler \u2013 Nord" + declares +
                   "it reads far more plausibly as windows-1252, in which the names of this part are those of the "
                   "link file: windows-1252 reads the byte 0x96 as \"\u2013\", where ISO-8859-1 reads \"\\u0096\" (if "
                   "that is its encoding, its XML declaration names it: encoding=\"windows-1252\")" +
                   built}},
             // Beside them, the same saved in the encoding it declares: no other is named, the slip
             // is told as one.
             {"Mac Roman in small letters, declared macintosh",
              "macintosh",
              fetest::Encoded("kaltwasserk\u00fchler K\u00fc-1", "MACINTOSH"),
              "Kaltwasserk\u00fchler K\u00fc-1",
              {"1: part \"kaltwasserk\u00fchler K\u00fc-1" + notMapped + "Kaltwasserk\u00fchler K\u00fc-1" +
               "\" of the group \"G\": the mapping's part name writes \"k\" where the link file's writes \"K\", and "
               "names are compared as written" +
               built}},
         }) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WritePumpPartOfG(c.linkPart);
        const std::string mapping = dir.Write("job/mapping.xml", MappingOfOnePart(c.declared, c.part, c.after));
        const std::string at = mapping + ", line 3, column ";
        std::vector<std::string> said;
        for (const std::string& line : LoggedHolding(Args(mapping, "All"), at)) said.push_back(line.substr(at.size()));
        EXPECT_EQ(lines.back(), "End|OK");
        EXPECT_EQ(said, c.said) << Log();
        EXPECT_EQ(LoadFamily(dir / ("job/" + Family("Pump", A) + ".rfa")).category, -2001140);
    }
}

TEST_F(PartsmithRun, PartsWithoutAGuidAreFiledUnderTheGuidReported) {
    dir.Write("job/model.PivraLinkToRevit", LinkFile("not a guid"));
    // The plain part C now has no GUID; give it an MEP family so that it builds a file.
    auto j = nlohmann::json::parse(LinkFile("not a guid"));
    j["contents"][0]["elements"][4] = {{"id", 104}, {"type", "mepPartsInstance"}, {"partsId", 3}, {"mepFamilyId", 8}};
    j["contents"][0]["elements"].push_back(
        {{"id", 107}, {"type", "mepPartsInstance"}, {"partsId", 3}, {"mepFamilyId", 8}});
    dir.Write("job/model.PivraLinkToRevit", j.dump());
    ASSERT_EQ(Run({"-i", dir / "job/model.dwg", "All", "All", "All"}, {}, "All"), 0);
    std::vector<std::string> reported;
    for (const auto& l : lines)
        if (l.rfind("ManufacturerFamily|", 0) == 0) reported.push_back(l.substr(19));
    // Each instance of the part forms a group of its own, and each group's file carries the
    // GUID that its report names.
    ASSERT_EQ(reported.size(), 5u);
    std::string cache = dir / "cache/pivralink/FamilyCache/";
    for (const auto& guid : {reported[1], reported[4]})
        EXPECT_TRUE(fs::exists(cache + Family("Valve", guid) + ".rfa")) << guid;
}

// The sample beside the program's sources, run as frontends/README.md runs it: the unit's family
// is built with its parameter, the damper is skipped. Without a mapping the unit keeps the link
// file's category; the sample's mapping files the unit's model as a generic model.
TEST_F(PartsmithRun, TheSampleBuildsTheUnitsFamilyAndSkipsTheDamper) {
    const std::string unit = "6b1f2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    for (const auto& [mapping, category] :
         std::vector<std::pair<std::string, int32_t>>{{"All", -2001140}, {"mapping.xml", -2000151}}) {
        SCOPED_TRACE(mapping);
        const std::string sample = dir / ("sample-" + mapping);
        fs::create_directories(sample);
        for (const auto& e : fs::directory_iterator(PARTSMITH_SAMPLE_DIR))
            fs::copy_file(e.path(), sample + "/" + e.path().filename().string());
        ASSERT_EQ(Run({"-i", sample + "/model.dwg", sample + "/targets.xml",
                       mapping == "All" ? mapping : sample + "/" + mapping, sample + "/parameters.xml"}),
                  0);
        EXPECT_EQ(lines, (std::vector<std::string>{"SetProgressValue|0", "SetProgressValue|100",
                                                   "SetFinishedReadLinkFile", "ManufacturerFamily|" + unit,
                                                   "SkipFamily|7c2a3b4c-5d6e-4f70-9a8b-0c1d2e3f4a5b", "End|OK"}));
        auto family = LoadFamily(sample + "/" + Family("Fan coil unit", unit) + ".rfa");
        EXPECT_EQ(Types(family), (std::vector<std::string>{"referencePlane", "referencePlane", "extrusion", "connector",
                                                           "connector", "familyParameter"}));
        EXPECT_EQ(kelvane::ElementJson(family.elements.back().data)["name"], "Airflow");
        EXPECT_EQ(family.category, category);
        EXPECT_TRUE(fs::exists(sample + "/" + Family("Fan coil unit", unit) + ".xml"));
    }
}

// ICU, by which a message tells names that look alike, is loaded only once a name selects nothing:
// the sample, whose names all select, runs without it (the loader's own record of the libraries
// it loads says so); a mapping's model that misses its family's by an en dash loads it to say so,
// and one that misses it by what does not show is told without it, the lookups without ICU first.
TEST_F(PartsmithRun, ICUIsLoadedOnlyWhereANameSelectsNothing) {
    const std::string sample = dir / "sample";
    fs::create_directories(sample);
    for (const auto& e : fs::directory_iterator(PARTSMITH_SAMPLE_DIR))
        fs::copy_file(e.path(), sample + "/" + e.path().filename().string());
    const std::string mapping = fetest::ReadFile(sample + "/mapping.xml");
    struct Case {
        const char* name;
        std::string from, to;  // in the sample's mapping
        bool loaded;
    };
    for (const auto& c : std::vector<Case>{
             {"every name selects", "", "", false},
             {"a model misses", "Model Name=\"FCU-1\"", "Model Name=\"FCU\u20131\"", true},
             {"a model misses by a no-break space", "Model Name=\"FCU-1\"", "Model Name=\"FCU-1\u00a0\"", false},
             {"a part misses by a no-break space", "Part Name=\"Fan coil unit FCU-1\"",
              "Part Name=\"Fan coil\u00a0unit FCU-1\"", false}}) {
        SCOPED_TRACE(c.name);
        std::string written = mapping;
        if (!c.from.empty()) written.replace(written.find(c.from), c.from.size(), c.to);
        dir.Write("sample/mapping.xml", written);
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.extraEnv = {"LD_DEBUG=files", "XDG_STATE_HOME=" + (dir / "state"), "XDG_CACHE_HOME=" + (dir / "cache")};
        ASSERT_EQ(testkit::RunProcess(PARTSMITH_BINARY,
                                      {"-i", sample + "/model.dwg", sample + "/targets.xml", sample + "/mapping.xml",
                                       sample + "/parameters.xml", "-ip"},
                                      options)
                      .exitCode,
                  0);
        const std::string libraries = fetest::ReadFile(dir / "stderr");
        // The record is there: the loader names the libraries the program starts with.
        ASSERT_NE(libraries.find("file=libstdc++"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("file=libicu") != std::string::npos, c.loaded) << libraries;
    }
}

}  // namespace
