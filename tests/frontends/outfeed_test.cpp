// Outfeed's settings file, export dictionary, parameter items and colours.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "ExportStages.h"
#include "FileNotices.h"
#include "ForwardingFileSystem.h"
#include "Looked.h"
#include "MadeOutput.h"
#include "ModelFileSystem.h"
#include "ReadOnlyTurn.h"
#include "TempDir.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/files/Digest.h"
#include "outfeed/RvtExportFile.h"

using namespace outfeed;
using fetest::TempDir;

namespace {

// Each row's body is wrapped in a Root with a default namespace, written to a fresh directory and
// loaded into fresh settings, so no row can inherit values from another. Rows with ok true compare
// the four loaded values, while the others end at the result of the load. Both keys of req must be
// present for a load to succeed, and an empty ParameterPrefix counts as present.
TEST(ExportSettings, Table) {
    struct Case {
        const char* name;
        std::string body;  // inside the root; nullptr-like "!" for no file
        bool ok;
        std::string output, prefix;
        bool form, serial;
    };
    // The smallest body that loads. Rows append to it, which works because order decides between
    // repeated keys: the "later wins" row adds a second ParameterPrefix of Q_ after the P_ here,
    // and Q_ is what the settings hold.
    const std::string req =
        "<Value Key='OutputRevitProjectFileName'>a/b.rvt</Value><Value Key='ParameterPrefix'>P_</Value>";
    for (const auto& c : std::vector<Case>{
             {"required only", req, true, "a/b.rvt", "P_", false, false},
             {"flags",
              req + "<Value Key='IsGeometryConvertToForm'>True</Value><Value Key='DebugSerialTask'> true </Value>",
              true, "a/b.rvt", "P_", true, true},
             {"empty prefix", "<Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'/>", true,
              "o", "", false, false},
             {"characters that do not show",
              "<Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P\u00a0\u200b</Value>",
              true, "o", "P\u00a0\u200b", false, false},
             {"text kept as written",
              "<Value Key='OutputRevitProjectFileName'> o </Value><Value Key='ParameterPrefix'>  </Value>", true, " o ",
              "  ", false, false},
             {"later wins", req + "<Value Key='ParameterPrefix'>Q_</Value><Value Key='Other'>x</Value>", true,
              "a/b.rvt", "Q_", false, false},
             {"missing prefix", "<Value Key='OutputRevitProjectFileName'>o</Value>", false, "", "", false, false},
             {"prefix without key", "<Value Key='OutputRevitProjectFileName'>o</Value><Value Key=''>P</Value>", false,
              "", "", false, false},
             {"nested is ignored",
              "<Value Key='OutputRevitProjectFileName'>o</Value><g><Value Key='ParameterPrefix'>P</Value></g>", false,
              "", "", false, false},
             {"lower-case name",
              "<value Key='OutputRevitProjectFileName'>o</value><Value Key='ParameterPrefix'>P</Value>", false, "", "",
              false, false},
             {"bad flag", req + "<Value Key='DebugSerialTask'>yes</Value>", false, "", "", false, false},
             {"not XML", "<Value>", false, "", "", false, false}}) {
        TempDir dir;
        RvtExportSettings s;
        EXPECT_EQ(fetest::ResultAlone(s.Load(dir.Write("s.xml", "<Root xmlns='urn:x'>" + c.body + "</Root>")), s), c.ok)
            << c.name;
        // A rejected row carries empty strings and false as fillers, not as expectations, so
        // comparing the fields after a failed load would test nothing that the row states.
        if (!c.ok) continue;
        EXPECT_EQ(s.OutputRevitProjectFileName, c.output) << c.name;
        EXPECT_EQ(s.ParameterPrefix, c.prefix) << c.name;
        EXPECT_EQ(s.IsGeometryConvertToForm, c.form) << c.name;
        EXPECT_EQ(s.DebugSerialTask, c.serial) << c.name;
        // No row sets this flag, so it must keep its false default through each load that
        // succeeds, including the one that turns on DebugSerialTask.
        EXPECT_FALSE(s.DebugIndependentProcess);
    }
    // Fresh settings and an empty directory: nothing has been written under this name, so the load
    // has to report failure by its result.
    RvtExportSettings s;
    TempDir dir;
    EXPECT_FALSE(fetest::ResultAlone(s.Load(dir / "missing.xml"), s));
}

TEST(ExportSettings, WhatTheFileSays) {
    const std::string req = "<Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>";
    auto file = [&](const std::string& more) { return "<Root xmlns='urn:x'>" + req + "\n" + more + "</Root>"; };
    // Each row gives a file and what its load says: first the text of the failure, then the list
    // of notices about ignored content. An empty first string with notices means that the file
    // loads in spite of them, and a pair left as {} means that nothing is said. Both can occur
    // together, as in the row with Bool inside a value. A value without text has no place of its
    // own, so the empty flag is reported at its element, column 1.
    fetest::ExpectSaid(
        {
            {"all read", file("<Value Key='DebugSerialTask'>true</Value>"), {}},
            {"not a boolean",
             file("<Value Key='IsGeometryConvertToForm'>yes</Value>"),
             {"line 2, column 38: key \"IsGeometryConvertToForm\": not a boolean: \"yes\" (the words taken are true "
              "and false, in any letter case)",
              {}}},
            {"a boolean with a letter of another script",
             file("<Value Key='IsGeometryConvertToForm'>tru\u0435</Value>"),
             {"line 2, column 38: key \"IsGeometryConvertToForm\": not a boolean: \"tru\u0435\" (it holds U+0435 "
              "CYRILLIC SMALL LETTER IE, which looks like \"e\"; the words taken are true and false, in any letter "
              "case)",
              {}}},
            {"an empty flag",
             file("<Value Key='DebugSerialTask'/>"),
             {"line 2, column 1: key \"DebugSerialTask\": not a boolean: \"\" (the words taken are true and false, in "
              "any letter case)",
              {}}},
            {"not XML",
             "<Root>\n<Value Key='ParameterPrefix'>P</Root>",
             {"not XML: line 2, column 31: element Value, opened at line 2, column 1, is not ended before \"</Root>\" "
              "(an element ends with its end tag, </Value>, or is written <Value/>)",
              {}}},
            {"unknown key",
             file("<Value Key='DebugSerialTsk'>true</Value>"),
             {"", {"f.xml, line 2, column 1: key \"DebugSerialTsk\" is ignored: did you mean DebugSerialTask?"}}},
            {"unknown element and attributes",
             file("<value Key='ParameterPrefix'>Q</value><Value Key='DebugSerialTask' Type='b'>true</Value>"),
             {"",
              {"f.xml, line 2, column 1: element value in Root is ignored: did you mean Value?",
               "f.xml, line 2, column 68: attribute Type of Value is ignored"}}},
            {"no key",
             file("<Value>x</Value>"),
             {"", {"f.xml, line 2, column 1: element Value in Root is ignored: it has no Key"}}},
            {"the key's attribute in lower case",
             file("<Value key='DebugSerialTask'>true</Value>"),
             {"",
              {"f.xml, line 2, column 1: element Value in Root is ignored: it has no Key, but an attribute key: did "
               "you mean Key?"}}},
            // What XML does not take is said as part of the key's value.
            {"a byte that is not UTF-8",
             file("<Value Key='ParameterPrefix'>P\xe9_</Value>"),
             {"line 2, column 31: key \"ParameterPrefix\": a byte that is not UTF-8 (0xe9): \"P\xe9_\"" +
                  fetest::NamesNoEncoding("P\u00e9_"),
              {}}},
            {"a byte that is not UTF-8 inside an element of a value",
             file("<Value Key='ParameterPrefix'>P<b>\xe9</b></Value>"),
             {"line 2, column 34: key \"ParameterPrefix\": a byte that is not UTF-8 (0xe9): \"\xe9\"" +
                  fetest::NamesNoEncoding("\u00e9"),
              {}}},
            {"an entity that XML does not define",
             file("<Value Key='ParameterPrefix'>P&nbsp;</Value>"),
             {"not XML: line 2, column 31: key \"ParameterPrefix\": the entity &nbsp; is not one that XML defines "
              "(&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): \"P&nbsp;\"",
              {}}},
            {"a key that is not UTF-8",
             file("<Value Key='Param\xe9'>x</Value>"),
             {"line 2, column 18: attribute Key of Value: a byte that is not UTF-8 (0xe9): \"Param\xe9\"" +
                  fetest::NamesNoEncoding("Param\u00e9"),
              {}}},
            {"a required key missing",
             "<Root>\n<Value Key='OutputRevitProjectFileName'>o</Value></Root>",
             {"line 1, column 1: element Root: no Value of the Key ParameterPrefix", {}}},
            // A value is placed at its text: past the line break that opens it, inside the element
            // that holds it.
            {"a value over lines",
             file("<Value Key='IsGeometryConvertToForm'>\n  yes\n</Value>"),
             {"line 3, column 3: key \"IsGeometryConvertToForm\": not a boolean: \"\n  yes\n\" (the words taken are "
              "true and false, in any letter case)",
              {}}},
            {"a value inside an element",
             file("<Value Key='DebugSerialTask'> <Bool>yes</Bool></Value>"),
             {"line 2, column 37: key \"DebugSerialTask\": not a boolean: \" yes\" (the words taken are true and "
              "false, in any letter case)",
              {"f.xml, line 2, column 31: element Bool in Value is ignored: only its text is read, as part of the "
               "value"}}},
            // The elements inside values are said once per name, and their texts still count.
            {"elements inside values",
             file("<Value Key='DebugSerialTask'><Bool>false</Bool></Value><Value Key='IsGeometryConvertToForm'>"
                  "<Bool>true</Bool><br/></Value>"),
             {"",
              {"f.xml, line 2, column 30: element Bool in Value is ignored: only its text is read, as part of the "
               "value",
               "f.xml, line 2, column 110: element br in Value is ignored: only its text is read, as part of the "
               "value"}}},
        },
        fetest::LoadWith<RvtExportSettings>);
}

// A place is counted in the characters of the file whatever its encoding and line ends, and a
// line that ends in CR alone is a line.
TEST(ExportSettings, PlacesInEveryEncodingAndLineEnd) {
    // The non-ASCII letters make a count of bytes differ from a count of characters. In the second
    // row, the third line is <Value Key='ParameterPrefix'>é</Value>: 29 characters of start tag, 1
    // of text and 8 of end tag, so the file stops at column 39. Counting the two UTF-8 bytes of é
    // would give 40.
    fetest::ExpectSaidInEveryForm(
        {
            {"a value",
             "<?xml version='1.0' encoding='ENCODING'?>\n<Settings>\n"
             "<Value Key='OutputRevitProjectFileName'>é</Value><Value Key='ParameterPrefix'>P</Value>\n"
             "<Value Key='Colour'>ü</Value><Value Key='DebugSerialTask'>\n yes</Value></Settings>",
             {"line 5, column 2: key \"DebugSerialTask\": not a boolean: \"\n yes\" (the words taken are true and "
              "false, in any letter case)",
              {"f.xml, line 4, column 1: key \"Colour\" is ignored: not one of OutputRevitProjectFileName, "
               "ParameterPrefix, "
               "IsGeometryConvertToForm, DebugSerialTask"}}},
            // Placed at the end of its last line, whatever ends the line.
            {"a file that stops too soon",
             "<?xml version='1.0' encoding='ENCODING'?>\n<Settings>\n<Value Key='ParameterPrefix'>é</Value>\n",
             {"not XML: line 3, column 39: the file ends inside element Settings, opened at line 2, column 1 (an "
              "element ends with its end tag, </Settings>, or is written <Settings/>)",
              {}}},
        },
        fetest::LoadWith<RvtExportSettings>);
}

// The values are the characters of the file whatever its form: a Latin-1 "é" is read as the
// UTF-8 one, not as its byte.
TEST(ExportSettings, ValuesInEveryEncodingAndLineEnd) {
    // The prefix contains a line break on purpose. XML turns CR LF and a lone CR into LF when it
    // is parsed, so the loaded value is expected to hold a plain \n for each of the three line
    // ends the file is written with.
    const std::string xml = "<?xml version='1.0' encoding='ENCODING'?>\n<Settings>\n"
                            "<Value Key='OutputRevitProjectFileName'>é.rvt</Value>\n"
                            "<Value Key='ParameterPrefix'>ü\nß_</Value></Settings>";
    // Crosses each file form with each line end, so a fault that shows in a single combination is
    // still found. The name built inside tells which combination a failed check belongs to.
    for (const fetest::FileForm& form : fetest::FileForms())
        for (std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
            const std::string name = fetest::FormName(form) + (lineEnd == "\n"   ? ", LF"
                                                               : lineEnd == "\r" ? ", CR"
                                                                                 : ", CR LF");
            std::string file;
            ASSERT_TRUE(fetest::InForm(xml, form, lineEnd, file)) << name;
            TempDir dir;
            RvtExportSettings s;
            // The second argument receives the load's notices and drops them here, since this test
            // is about values. It is an assertion that stops the test, because the field checks
            // below mean nothing for settings that did not load.
            ASSERT_TRUE(s.Load(dir.Write("s.xml", file), [](const std::string&) {}))
                << name << ": " << s.Failure().Text();
            EXPECT_EQ(s.OutputRevitProjectFileName, "é.rvt") << name;
            EXPECT_EQ(s.ParameterPrefix, "ü\nß_") << name;
        }
}

// Every name that the C library takes for its Shift_JIS reads as Windows writes it: 0x5C a
// backslash, the characters of its code page (\u2460) taken. An encoding of another name stays
// itself: JIS X 0213, in which 0x5C is a yen sign.
TEST(ExportSettings, EveryNameOfShiftJisReadsAlike) {
    // The second member is the prefix expected when the same bytes are read under the first
    // member's encoding name. The first seven rows must agree with each other, and the last
    // differs in the character that byte 0x5C becomes.
    for (const auto& [name, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"Shift_JIS", "\u8a2d\u5099\\\u2460"},
             {"Shift-JIS", "\u8a2d\u5099\\\u2460"},
             {"shift-jis", "\u8a2d\u5099\\\u2460"},
             {"SJIS", "\u8a2d\u5099\\\u2460"},
             {"MS_Kanji", "\u8a2d\u5099\\\u2460"},
             {"csShiftJIS", "\u8a2d\u5099\\\u2460"},
             {"Windows-31J", "\u8a2d\u5099\\\u2460"},
             {"Shift_JISX0213", "\u8a2d\u5099\u00a5\u2460"},
         }) {
        TempDir dir;
        RvtExportSettings s;
        // The bytes of the prefix are identical in each round and just the declared name changes,
        // so a different result can come from the name alone. When editing the escapes, remember
        // that a C++ \x escape swallows all the hex digits that follow it: here each one is ended
        // by a backslash or by <.
        const std::string xml = "<?xml version='1.0' encoding='" + name +
                                "'?>\n<Settings><Value Key='OutputRevitProjectFileName'>o</Value>"
                                "<Value Key='ParameterPrefix'>\x90\xdd\x94\xf5\\\x87\x40</Value></Settings>";
        ASSERT_TRUE(s.Load(dir.Write("s.xml", xml), [](const std::string&) {})) << name << ": " << s.Failure().Text();
        EXPECT_EQ(s.ParameterPrefix, prefix) << name;
    }
}

// The prefix lies under 200000 nested elements. A reader that recursed once per level would have
// about 42 bytes of stack for each on an 8 MB stack, so the text has to be gathered, and the tree
// released, without recursion of that depth.
TEST(ExportSettings, ATextNestedDeepInElementsIsGatheredWithoutExhaustingTheStack) {
    const int depth = 200000;
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<b>";
    nested += "P_";
    for (int i = 0; i < depth; ++i) nested += "</b>";
    TempDir dir;
    RvtExportSettings s;
    ASSERT_TRUE(s.Load(dir.Write("s.xml", "<Root><Value Key='OutputRevitProjectFileName'>o<i>u</i>t</Value>"
                                          "<Value Key='ParameterPrefix'>" +
                                              nested + "</Value></Root>")));
    EXPECT_EQ(s.ParameterPrefix, "P_");
    // Text is joined in document order across element borders: o before the inner element, u
    // inside it and t after it make "out".
    EXPECT_EQ(s.OutputRevitProjectFileName, "out");
}

// Entries are compared after a round trip through a file, first for a dictionary with nothing in
// it and then for one holding the extremes of its number types.
TEST(ExportDictionary, SaveAndLoadKeepEveryEntry) {
    TempDir dir;
    RvtExportDictionary d;
    ASSERT_TRUE(fetest::Saved(d, dir / "empty.pause"));
    RvtExportDictionary e;
    ASSERT_TRUE(e.Load(dir / "empty.pause"));
    // The flag records that a load succeeded, not that there was something to load: it is true
    // here although the dictionary has no entry.
    EXPECT_TRUE(e.IsPauseLoaded());
    std::string empty = fetest::ReadFile(dir / "empty.pause");
    EXPECT_NE(empty.find("standalone=\"yes\""), std::string::npos);
    // The same namespace as the cache-information files.
    EXPECT_NE(empty.find("<root xmlns=\"urn:kelvane:pivralink\">"), std::string::npos);
    // A category without entries is still written, as an empty element with a space before the
    // slash. These checks compare raw text, so a change to the writer's spacing or attribute
    // quoting fails them even if the file still loads.
    EXPECT_NE(empty.find("<Category ID=\"Elements\" />"), std::string::npos);

    d.AddParameterId("Parts.Size", 3);
    // An id of 0 is a recorded entry like the others. ContainsParameter must find it after the
    // load, so presence has to be judged by the key and not by a nonzero id.
    d.AddParameterId("PivraGUID", 0);
    // The largest 32-bit colour with the largest 64-bit id. Reading either through a signed or
    // narrower type would change it or reject it. Colour 0, added next, covers the other end of
    // the range.
    d.AddMaterialId(0xFFFFFFFFu, 18446744073709551615ull);
    d.AddMaterialId(0, 7);
    d.AddLevelId(-5, 9);
    // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int and
    // so -2147483648 would not have type int where int has 32 bits.
    d.AddElementId(-2147483647 - 1, 11);
    d.AddElementId(4, 12);
    d.AddElementId(4, 13);  // replaces
    ASSERT_TRUE(fetest::Saved(d, dir / "d.pause"));
    RvtExportDictionary back;
    ASSERT_TRUE(back.Load(dir / "d.pause"));
    EXPECT_EQ(back.parameterIdsOfPropertyKey.Entries(), d.parameterIdsOfPropertyKey.Entries());
    EXPECT_EQ(back.materialIdsOfColor.Entries(), d.materialIdsOfColor.Entries());
    EXPECT_EQ(back.levelIdsOfFloorID.Entries(), d.levelIdsOfFloorID.Entries());
    EXPECT_EQ(back.elementIdsOfFileElemID.Entries(), d.elementIdsOfFileElemID.Entries());
    EXPECT_EQ(back.GetElementId(4), 13u);
    EXPECT_TRUE(back.ContainsParameter("PivraGUID"));
    // A floor that was not recorded gives 0, and no error. Since 0 can also be a recorded id, a
    // caller that must tell the two apart has to ask a Contains method instead.
    EXPECT_EQ(back.GetLevelId(6), 0u);
    // Clear takes back the loaded state along with the entries, so a cleared dictionary does not
    // pass for one that came from a pause file.
    back.Clear();
    EXPECT_FALSE(back.IsPauseLoaded());
    EXPECT_FALSE(back.ContainsMaterial(0));
}

// A run's Failure() says why that run ended in Error, whatever ended it, and is no error after a
// run that went well. A save whose files went into place and whose commit could not end (the disk
// turned read-only right after the journal's removal) says the project saved, not that it could
// not save it.
TEST(ExportRun, AFailureSaysWhyTheRunEndedInError) {
    TempDir dir;
    // The templates are looked up beside the test executable, so the working directory does not
    // matter. The trailing slash is kept because file names are appended to such a folder by plain
    // string concatenation, as other tests here do with DefaultTemplate.rvt.
    kelvane::StrakeSetting::ProjectTemplatesFolder =
        std::filesystem::canonical("/proc/self/exe").parent_path() / "Templates/";
    frontends::TaskMgrProcess::Initialize();
    RvtExportSettings settings;
    settings.OutputRevitProjectFileName = "job.rvt";
    settings.ParameterPrefix = "P_";
    // Both paths are fixed before the table because its expected messages quote them. The
    // directory is therefore shared by all rows, and each row has to put its own files in order.
    const std::string link = dir / "job.PivraLinkToRevit", project = dir / "job.rvt";
    struct Case {
        const char* name;
        std::string link;
        bool read;      // the project is one of the files the run reads
        bool readOnly;  // the disk turns read-only right after the journal's removal
        frontends::TaskMgrResult result;
        std::string failure;  // its head; empty: no error
    };
    // A link file that loads but holds one contents block without elements: it gets the run past
    // reading the link, so the other rows end at the write of the project or go through.
    const std::string empty = R"({"format":"pivralink","version":1,"contents":[{"id":0}]})";
    for (const auto& c : std::vector<Case>{
             {"a link file that does not read", "no link file", false, false, frontends::TaskMgrResult::Error,
              "cannot read the link file " + kelvane::Quoted(link) + ": link file is not valid JSON"},
             {"a project that the run reads", empty, true, false, frontends::TaskMgrResult::Error,
              "refused to write " + kelvane::Quoted(project)},
             {"a disk turned read-only at the commit point", empty, false, true, frontends::TaskMgrResult::Error,
              kelvane::Quoted(project) + " saved, but the end of the commit could not be written"},
             {"an export that goes well", empty, false, false, frontends::TaskMgrResult::OK, ""},
         }) {
        dir.Write("job.PivraLinkToRevit", c.link);
        // Removes the project that an earlier row wrote or saved, so each row starts without one
        // unless it asks for a file to be read.
        std::filesystem::remove(project);
        if (c.read) dir.Write("job.rvt", "read");
        ExportFiles files = ExportFilesOf(dir / "job.xml");
        // Listing the output project among the inputs makes the run's target one of its own
        // sources, and this is the condition that the "refused to write" row expects to be turned
        // down.
        if (c.read) files.inputs.push_back(project);
        // Declared before the optional that installs it: locals are destroyed in reverse order, so
        // the replacement file system is uninstalled while the object it points to still exists.
        // The optional stays empty for rows that run on the ordinary file system.
        fetest::ReadOnlyAfterTheJournal readOnly;
        std::optional<fetest::UsingFileSystem> use;
        if (c.readOnly) use.emplace(readOnly);
        RvtExportFile run(settings);
        EXPECT_EQ(run.RvtSave(files), c.result) << c.name;
        const std::string said = run.Failure() ? run.Failure().Text() : "";
        // Compares just the head of the message, cut to the length of the expected text. For the
        // row that expects no error this compares two empty strings and always passes, so the
        // check after it, that both are empty or neither is, is the one that catches an unexpected
        // failure there.
        EXPECT_EQ(said.substr(0, c.failure.size()), c.failure) << c.name << ": " << said;
        EXPECT_EQ(said.empty(), c.failure.empty()) << c.name << ": " << said;
    }
}

// Counts the opens for reading of the files of one name.
class CountingReads final : public fetest::ForwardingFileSystem {
public:
    explicit CountingReads(std::string name) : name_(std::move(name)) {}
    // The access mode is compared after masking with O_ACCMODE because O_RDONLY is 0 on Linux and
    // cannot be tested as a bit. Directories are opened read-only too and are left out. The name
    // is matched by its last component, so the same file counts whether it is opened by full path
    // or relative to a directory. An open is counted before it is forwarded, hence also when it
    // fails.
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY) &&
            std::filesystem::path(name).filename() == name_)
            ++opens;
        return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
    }
    int opens = 0;

private:
    std::string name_;
};

// Runs the export of `dir`'s job.xml, beside its project job.rvt and pause file, with reads that
// `reads` counts (or measures); a link file that does not load ends the run before anything is saved, so that
// the reads counted are the resume's. Whether the pause file was resumed.
bool ResumeCounted(const TempDir& dir, fetest::ForwardingFileSystem& reads) {
    dir.Write("job.PivraLinkToRevit", "no link file");
    RvtExportSettings settings;
    settings.OutputRevitProjectFileName = "job.rvt";
    settings.ParameterPrefix = "P_";
    // Installed once the link file has been written and before the run is built, and in force
    // until the function returns. What callers do beforehand, such as reading the project for its
    // digest, is therefore not counted.
    fetest::UsingFileSystem use(reads);
    RvtExportFile run(settings);
    // The error is the expected outcome of the unreadable link file. The run's dictionary still
    // tells afterwards whether the pause file was taken, which is why the result below is asked of
    // the dictionary and not of RvtSave.
    EXPECT_EQ(run.RvtSave(ExportFilesOf(dir / "job.xml")), frontends::TaskMgrResult::Error);
    return run.ExportDictionary().IsPauseLoaded();
}

// A resume reads the project beside its pause file once: the digest that tells it is the project
// the pause file names, and the load, are of the same bytes.
TEST(ExportDictionary, AResumeReadsTheProjectOnce) {
    TempDir dir;
    const std::string templates = std::filesystem::canonical("/proc/self/exe").parent_path() / "Templates/";
    kelvane::StrakeSetting::ProjectTemplatesFolder = templates;
    frontends::TaskMgrProcess::Initialize();
    kelvane::StrakeBmProjectDatabase db;
    // A real project is needed, because a resume loads it. The template is saved again under the
    // job's name, and its digest is taken from the saved file, as the bytes on disk are what the
    // resume compares.
    ASSERT_TRUE(db.LoadFile(templates + "DefaultTemplate.rvt"));
    ASSERT_TRUE(fetest::Saved(db, dir / "job.rvt"));
    RvtExportDictionary d;
    // The first two members are arbitrary text and the resume is still expected to go through, so
    // the third, the digest of job.rvt, is what ties the pause file to its project here. It must
    // be computed after the project is saved and before the dictionary is.
    d.origin = {"link", "settings", kelvane::files::Sha256Hex(fetest::ReadFile(dir / "job.rvt"))};
    ASSERT_TRUE(fetest::Saved(d, dir / "job.pause"));
    CountingReads reads("job.rvt");
    EXPECT_TRUE(ResumeCounted(dir, reads));  // the resume went through
    EXPECT_EQ(reads.opens, 1);
}

// The largest read asked of the files of one name, that is, the most of such a file held at once.
class LargestRead final : public fetest::ForwardingFileSystem {
public:
    explicit LargestRead(std::string name) : name_(std::move(name)) {}
    // Read is given just a descriptor, so the ones opened under the watched name are remembered
    // here. A failed open returns a negative number and is not kept.
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && std::filesystem::path(name).filename() == name_) open_.insert(fd);
        return fd;
    }
    // Measures the size asked for and not the number of bytes returned, since the request shows
    // how large a buffer the caller has set aside.
    ssize_t Read(int fd, void* buffer, size_t size) override {
        if (open_.count(fd)) largest = std::max(largest, size);
        return ForwardingFileSystem::Read(fd, buffer, size);
    }
    // The descriptor is forgotten before it is closed: once closed, its number can be given to
    // another file, whose reads would then be measured as if they were the watched one's.
    int Close(int fd) override {
        open_.erase(fd);
        return ForwardingFileSystem::Close(fd);
    }
    size_t largest = 0;

private:
    std::string name_;
    std::set<int> open_;
};

// A project beside a pause file that it is not the paused one of (another put under its name, of
// any size) is known by its digest taken as a stream, and never held whole; the paused project
// itself is read whole for its resume.
TEST(ExportDictionary, AProjectThatIsNotThePausedOneIsNotHeldWhole) {
    const std::string templates = std::filesystem::canonical("/proc/self/exe").parent_path() / "Templates/";
    kelvane::StrakeSetting::ProjectTemplatesFolder = templates;
    frontends::TaskMgrProcess::Initialize();
    kelvane::StrakeBmProjectDatabase db;
    ASSERT_TRUE(db.LoadFile(templates + "DefaultTemplate.rvt"));
    // The same steps run with a replaced project and with the paused one. The second round shows
    // that the measurement does notice a whole read, without which the first round could pass for
    // the wrong reason.
    for (const bool paused : {false, true}) {
        TempDir dir;
        ASSERT_TRUE(fetest::Saved(db, dir / "job.rvt"));
        const std::string project = fetest::ReadFile(dir / "job.rvt");
        RvtExportDictionary d;
        // The origin is built from the content digest through ProjectDigest, whereas the test that
        // counts project reads stores the plain SHA-256 of the file. A resume is expected to
        // accept the project named in either way.
        d.origin = {"link", "settings",
                    RvtExportDictionary::ProjectDigest(kelvane::files::ContentDigestHex(project))};
        ASSERT_TRUE(fetest::Saved(d, dir / "job.pause"));
        // Another file, of more than the layer reads at once.
        if (!paused) dir.Write("job.rvt", std::string(size_t(4) << 20, 'x'));
        // Taken after the possible replacement, so it is the size of the file that the run will
        // meet: 4194304 bytes in the first round, the saved project's size in the second.
        const size_t size = std::filesystem::file_size(dir / "job.rvt");
        LargestRead reads("job.rvt");
        EXPECT_EQ(ResumeCounted(dir, reads), paused) << paused;
        // States both directions at once. For the paused project some single read must ask for at
        // least the whole file, and for the replaced one each read must ask for less than its
        // 4194304 bytes.
        EXPECT_EQ(reads.largest >= size, paused) << paused << ": " << reads.largest << " of " << size;
    }
}

// A pause file that is not resumed is read once: the reason, an entry's id that names nothing of
// the project or an Origin that names none, is placed by what its load kept.
TEST(ExportDictionary, AReasonThatAPauseFileIsNotResumedIsPlacedWithoutASecondRead) {
    const std::string templates = std::filesystem::canonical("/proc/self/exe").parent_path() / "Templates/";
    kelvane::StrakeSetting::ProjectTemplatesFolder = templates;
    frontends::TaskMgrProcess::Initialize();
    kelvane::StrakeBmProjectDatabase db;
    ASSERT_TRUE(db.LoadFile(templates + "DefaultTemplate.rvt"));
    for (const bool origin : {true, false}) {
        TempDir dir;
        ASSERT_TRUE(fetest::Saved(db, dir / "job.rvt"));
        RvtExportDictionary d;
        // With a matching digest the origin check is passed, so the refusal has to come from the
        // entry below. Without an origin the file is refused for naming no project.
        if (origin) d.origin = {"link", "settings", kelvane::files::Sha256Hex(fetest::ReadFile(dir / "job.rvt"))};
        // An id that the small template project does not contain, so the entry points at nothing
        // when it is checked against the loaded project.
        d.AddElementId(1, 999999);
        ASSERT_TRUE(fetest::Saved(d, dir / "job.pause"));
        CountingReads reads("job.pause");
        EXPECT_FALSE(ResumeCounted(dir, reads)) << origin;
        EXPECT_EQ(reads.opens, 1) << origin;
    }
}

TEST(ExportDictionary, LoadIgnoresWhatItDoesNotKnowAndFailsOnBadNumbers) {
    TempDir dir;
    RvtExportDictionary d;
    // Just two entries survive: k with 5 and floor 2 with 3. Skipped without failing are a
    // Parameter lacking its PropertyKey, one in a foreign namespace, a Level with an empty
    // FloorID, a Category of unknown ID and a Category with no ID. The root's own namespace
    // differs from the one that is written on save and is accepted all the same.
    ASSERT_TRUE(d.Load(dir.Write("a.pause", R"(<root xmlns="urn:x">
        <Category ID="Parameters"><Parameter PropertyKey="k">5</Parameter><Parameter>6</Parameter>
          <p:Parameter xmlns:p="urn:p" PropertyKey="z">7</p:Parameter></Category>
        <Category ID="Levels"><Level FloorID="">1</Level><Level FloorID="2">3</Level></Category>
        <Category ID="Other"><Element FileElementID="1">1</Element></Category>
        <Category><Material Color="1">1</Material></Category></root>)")));
    EXPECT_EQ(d.parameterIdsOfPropertyKey.Entries().size(), 1u);
    EXPECT_EQ(d.GetLevelId(2), 3u);
    EXPECT_TRUE(d.elementIdsOfFileElemID.Entries().empty());
    EXPECT_TRUE(d.materialIdsOfColor.Entries().empty());
    // Unlike unknown content, a bad number fails the whole load. The colour -1 is below an
    // unsigned range, x is no number, and 2147483648 is one more than the largest 32-bit int that
    // a floor id can be.
    for (const char* bad :
         {"not xml", "<root><Category ID='Materials'><Material Color='-1'>1</Material></Category></root>",
          "<root><Category ID='Elements'><Element FileElementID='1'>x</Element></Category></root>",
          "<root><Category ID='Levels'><Level FloorID='2147483648'>1</Level></Category></root>"}) {
        RvtExportDictionary f;
        EXPECT_FALSE(f.Load(dir.Write("b.pause", bad))) << bad;
        EXPECT_FALSE(f.IsPauseLoaded());
        EXPECT_TRUE(fetest::Failed(f.Failure())) << bad;
    }
    // Loads into the dictionary that succeeded above, so its Failure() has to change from no error
    // to the reason of this attempt, including the system's text for a file that does not exist.
    EXPECT_FALSE(d.Load(dir / "missing.pause"));
    EXPECT_EQ(d.Failure().Text(),
              "cannot open " + kelvane::Quoted(dir / "missing.pause") + ": No such file or directory");
}

// The settings' and the pause file's Failure() are the reason of the last load alone: a file that
// loads after one that does not, or after a file that is missing, leaves no error.
TEST(OutfeedFiles, AFailureIsTheReasonOfTheLastLoadAlone) {
    TempDir dir;
    // The smallest settings that load: both required keys, with the prefix left empty. The pause
    // file beside it is a bare root, which loads without a single category.
    const std::string settings = dir.Write("s.xml", "<r><Value Key='OutputRevitProjectFileName'>o</Value>"
                                                    "<Value Key='ParameterPrefix'/></r>");
    const std::string pause = dir.Write("p.pause", "<root/>");
    // The helper serves two classes whose Load differs in its arguments, so each call passes a
    // lambda that adapts it. This one also drops the notices of the settings.
    fetest::ExpectFailureOfTheLastLoadAlone(
        RvtExportSettings(), [](auto& r, const std::string& f) { return r.Load(f, [](const std::string&) {}); },
        settings, "settings");
    fetest::ExpectFailureOfTheLastLoadAlone(
        RvtExportDictionary(), [](auto& r, const std::string& f) { return r.Load(f); }, pause, "pause file");
}

// ---------------------------------------------------------------- collections of the run

class Collections : public ::testing::Test {
protected:
    // Prepares a run and a loaded link file from the JSON of one contents block. The prefix is set
    // before the run is built from the settings. A fatal assertion inside a helper returns from
    // the helper alone, so after a failed load the test body carries on with a link file that did
    // not load.
    void Attach(const std::string& blockJson, const std::string& prefix = "P_") {
        settings.ParameterPrefix = prefix;
        run = std::make_unique<RvtExportFile>(settings);
        std::string file =
            dir.Write("l.PivraLinkToRevit", R"({"format":"pivralink","version":1,"contents":[)" + blockJson + "]}");
        link = std::make_unique<kelvane::link::RevitFile>(dir.path());
        ASSERT_EQ(link->Load(file, 2), 0);
    }
    // The contents block that the collections read.
    const kelvane::link::RevitContents* Block() const { return link->Contents(0); }
    // Members are destroyed in reverse order of declaration, so the link file and the run go
    // first, while the settings and the directory they were made from still exist.
    TempDir dir;
    RvtExportSettings settings;
    std::unique_ptr<RvtExportFile> run;
    std::unique_ptr<kelvane::link::RevitFile> link;
};

// Pastes the pieces together without escaping or separators. The extra fields come right after the
// closing bracket of the parameters and must therefore start with a comma, as in
// ,"materialColor":0.
std::string Element(int id, int category, const std::string& params, const std::string& extra = "") {
    return R"({"id":)" + std::to_string(id) + R"(,"categoryId":)" + std::to_string(category) + R"(,"parameters":[)" +
           params + "]" + extra + "}";
}
// The value is the same for each parameter, since these tests look at names, groups and order.
// Tests that need a parameter without a group or value write its JSON by hand.
std::string Param(const std::string& group, const std::string& name) {
    return R"({"group":")" + group + R"(","name":")" + name + R"(","value":"v"})";
}

TEST_F(Collections, ParameterItems) {
    // Items are keyed by group and name together. Size occurs in Parts, Route and Custom, giving
    // P_Size, P_Size (2) and P_Size (3) in order of first appearance. Element 5 has Parts.Size
    // again, which adds category -2 to the first item and makes no new one. Common.Color, the
    // parameter without a group and Parts2.Size without a value yield no item, and element id 99,
    // which is not in the block, is passed over.
    Attach(R"({"elements":[)" + Element(1, -1, Param("Parts", "Size") + "," + Param("Parts", "Width")) + "," +
           Element(2, -2,
                   Param("Route", "Size") + "," + Param("Common", "LayerName") + "," + Param("Common", "Color") + "," +
                       R"({"name":"NoGroup","value":"v"})") +
           "," + Element(3, -3, Param("Custom", "Size") + "," + R"({"group":"Parts2","name":"Size"})") + "," +
           // A second key of the same name and group joins the first item.
           Element(4, -1, R"({"group":"Parts","name":"Size","value":"1"},{"group":"Parts","name":"Size"})") + "," +
           Element(5, -2, Param("Parts", "Size")) + "]}");
    auto items =
        RvtExportFile::Stages(*run).RvtSave_AddElements_GetCreateProjectParameterItems(Block(), {1, 2, 3, 4, 5, 99});
    std::vector<std::string> got;
    // Flattens each item to one string, its name, keys and categories, so that a single comparison
    // covers content and order and a failure prints readably.
    for (const auto& i : items) {
        std::string s = i.Name + "=";
        for (const auto& k : i.ParameterKeys()) s += k + ",";
        s += "@";
        for (auto c : i.Categories()) s += std::to_string(c) + ",";
        got.push_back(s);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"P_Size=Parts.Size,@-1,-2,", "P_Width=Parts.Width,@-1,",
                                             "P_Size (2)=Route.Size,@-2,", "P_LayerName=Common.LayerName,@-2,",
                                             "P_Size (3)=Custom.Size,@-3,"}));
    EXPECT_TRUE(RvtExportFile::Stages(*run).RvtSave_AddElements_GetCreateProjectParameterItems(Block(), {}).empty());
}

TEST_F(Collections, ParameterOrderSortsItems) {
    // The elements name B, C and A in that order, while the orders give A 1 and B 2. C has no
    // order and comes out ahead of both, so the result is C, A, B. The empty prefix leaves the
    // names bare.
    Attach(R"({"parameterOrders":{"Parts.B":2,"Parts.A":1},"elements":[)" +
               Element(1, -1, Param("Parts", "B") + "," + Param("Parts", "C") + "," + Param("Parts", "A")) + "]}",
           "");
    std::vector<std::string> names;
    for (const auto& i : RvtExportFile::Stages(*run).RvtSave_AddElements_GetCreateProjectParameterItems(Block(), {1}))
        names.push_back(i.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(Collections, ColoursInOrderOfFirstAppearance) {
    const std::string mesh =
        R"({"kind":"polygonMesh","materialColor":9,"meshes":[{"materialColor":0},{"materialColor":8}]})";
    // Element 1 gives its own colour 0, then 9 from its mesh and 8 from an inner mesh, whose other
    // 0 is a repeat. Element 2 gives 5, then 7 from the original mesh of the extrusion in its
    // part. Element 3 adds 6 but not 7 again. Element 4 names a part that does not exist and adds
    // nothing new, and id 77 matches no element. The result is 0, 9, 8, 5, 7, 6.
    Attach(
        R"({"parts":[{"id":1,"geometries":[{"kind":"extrusion","originalMesh":{"kind":"polygonMesh","meshes":[{"materialColor":7}]}}]}],
        "elements":[)" +
        Element(1, -1, "", R"(,"materialColor":0,"geometries":[)" + mesh + "]") + "," +
        Element(2, -1, "", R"(,"type":"partsInstance","partsId":1,"materialColor":5)") + "," +
        Element(3, -1, "", R"(,"type":"partsInstance","partsId":1,"materialColor":6)") + "," +
        Element(4, -1, "", R"(,"type":"partsInstance","partsId":2,"materialColor":5)") + "]}");
    EXPECT_EQ(RvtExportFile::Stages::RvtSave_AddElements_GetCreateMaterialColors(Block(), {1, 2, 3, 4, 77}),
              (std::vector<uint32_t>{0, 9, 8, 5, 7, 6}));
}

TEST_F(Collections, ResumeDropsWhatIsRecorded) {
    frontends::TaskMgrProcess::Initialize();
    Attach(R"({"elements":[]})");
    RvtExportDictionary d;
    d.AddParameterId("Parts.A", 1);
    d.AddMaterialId(5, 0);  // failed creations are recorded too
    d.AddLevelId(2, 3);
    d.AddElementId(7, 4);
    // Both items have one recorded key, Parts.A, and one that is not recorded. They differ in its
    // position: the item that starts with it is dropped and the one that starts with Parts.B
    // stays, so the first key decides whether an item was already created.
    std::vector<CreateProjectParameterItem> items(2);
    items[0].parameterKeys = {"Parts.A", "Parts.Z"};
    items[1].parameterKeys = {"Parts.B", "Parts.A"};
    std::vector<uint32_t> colors{4, 5, 6};
    std::vector<int32_t> levels{1, 2};
    std::vector<CreateBrepGeometryTaskArg> args{{0, 7}, {0, 8}};
    // The four lists are shortened in place to the work still to be done, and the dictionary
    // supplies what to leave out. The survivors keep their order, as colours 4 and 6 show after 5
    // is removed.
    EXPECT_EQ(RvtExportFile::Stages::RvtSave_AddElements_GetContinue(d, items, colors, levels, args),
              frontends::TaskMgrResult::OK);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].parameterKeys.front(), "Parts.B");
    EXPECT_EQ(colors, (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(levels, (std::vector<int32_t>{1}));
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].ElementID, 8);
}

}  // namespace

namespace outfeed_geometry {

using namespace outfeed;

struct GeometryCase {
    // Also becomes the end of the test's name, where GoogleTest accepts just ASCII letters, digits
    // and underscores and wants each name to be unique.
    const char* name;
    bool tryForm;
    std::string element;             // extra fields of element 1
    // An empty list and {"none"} are different outcomes: the first is an item that was made but
    // has no nodes, the second is no item at all.
    std::vector<std::string> nodes;  // node kinds of the item, or {"none"} for no item
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GeometryCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryItems : public ::testing::TestWithParam<GeometryCase> {};

// A single triangle. Strings at namespace scope in one file are initialised in the order of their
// definitions, so this one must stay above the extrusion that is built from it.
const std::string kMesh =
    R"({"kind":"polygonMesh","meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]})";
const std::string kExtrusion =
    R"({"kind":"extrusion","profile":[[0,0,0],[1,0,0],[1,1,0]],"height":2,"originalMesh":)" + kMesh + "}";
// Its height of 0 encloses no volume, and it has no original mesh to fall back on. That makes it
// the member that fails as a solid and, with forms turned off, a geometry that adds nothing.
const std::string kFlat = R"({"kind":"extrusion","profile":[[0,0,0],[1,0,0],[1,1,0]],"height":0})";

// Loads a link file with one part, id 1 holding the extrusion, and one element with the case's
// fields, then calls the worker step directly for that element and compares the kinds of the nodes
// it built, in order.
TEST_P(GeometryItems, TheWorkerBuildsTheElementsNodes) {
    const auto& c = GetParam();
    fetest::TempDir dir;
    RvtExportSettings settings;
    settings.IsGeometryConvertToForm = c.tryForm;
    RvtExportFile run(settings);
    std::string file =
        dir.Write("l.PivraLinkToRevit",
                  R"({"format":"pivralink","version":1,"contents":[{"id":0,"parts":[{"id":1,"geometries":[)" +
                      kExtrusion + R"(]}],"elements":[{"id":1)" + c.element + "}]}]}");
    auto link = std::make_unique<kelvane::link::RevitFile>(dir.path());
    ASSERT_EQ(link->Load(file, 2), 0);
    // The run takes over the link file here and the local pointer is null afterwards, so the file
    // has to be loaded and its result checked before this point.
    run.AttachLinkFile(std::move(link));
    kelvane::StrakeBmProjectDatabase db;
    auto item = RvtExportFile::Stages(run).CreateBrepGeometryQueue({0, 1}, &db);
    std::vector<std::string> got;
    // A null item is turned into the word none, so it cannot be mistaken for an item whose node
    // list is empty.
    if (!item) got.push_back("none");
    else
        for (const auto& n : item->Geometries) got.push_back(n.Kind());
    EXPECT_EQ(got, c.nodes);
}

// With forms turned off, a solid is replaced by its original mesh, or left out if it has none.
// With them on, a compound with a void goes as its mesh alone, while one whose second solid fails
// keeps the extrusion already built and adds the mesh after it. A placed element whose part is
// absent gives no item, even though it has a mesh of its own.
INSTANTIATE_TEST_SUITE_P(
    Elements, GeometryItems,
    ::testing::Values(GeometryCase{"PlacedPart", true, R"(,"type":"partsInstance","partsId":1)", {"extrusion"}},
                      GeometryCase{"PlacedPartWithoutItsPart",
                                   true,
                                   R"(,"type":"partsInstance","partsId":2,"geometries":[)" + kMesh + "]",
                                   {"none"}},
                      GeometryCase{"NoGeometry", true, "", {}},
                      GeometryCase{
                          "SolidsAsMeshesWithoutForm", false, R"(,"geometries":[)" + kExtrusion + "]", {"polyMesh"}},
                      GeometryCase{"SolidWithoutMeshAddsNothing", false, R"(,"geometries":[)" + kFlat + "]", {}},
                      GeometryCase{"CompoundWithAVoidGoesAsItsMesh",
                                   true,
                                   R"(,"geometries":[{"kind":"solids","solids":[)" + kExtrusion + R"(],"voids":[)" +
                                       kExtrusion + R"(],"originalMesh":)" + kMesh + "}]",
                                   {"polyMesh"}},
                      GeometryCase{"CompoundKeepsTheMembersBuiltBeforeAFailure",
                                   true,
                                   R"(,"geometries":[{"kind":"solids","solids":[)" + kExtrusion + "," + kFlat +
                                       R"(],"originalMesh":)" + kMesh + "}]",
                                   {"extrusion", "polyMesh"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace outfeed_geometry
