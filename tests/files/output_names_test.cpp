// The names of a run's outputs and inputs, tried on the folder's own file system before the work.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommitRuns.h"
#include "ModelFileSystem.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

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

// What CheckOutputs says of the outputs (their names in /job), the folder /job held on the file
// system in use; and the whole tree, which it must leave as it found it.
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
        cases.push_back({"Outfeed's settings named like its project",
                         kind,
                         {"/job/sample.RVT", "/job/sample.PivraLinkToRevit"},
                         {"sample.rvt", "sample.pause"},
                         {"/job/sample.RVT", "/job/sample.PivraLinkToRevit"},
                         "refused to write \"/job/sample.rvt\": it is the input \"/job/sample.RVT\"" + same});
        cases.push_back(
            {"a mapping named like the cache file, its folder spelt otherwise",
             kind,
             {"/job/FAN COIL UNIT (A).XML"},
             {"FAN COIL UNIT (A).rfa", "Fan Coil Unit (A).xml"},
             {"/JOB/FAN COIL UNIT (A).XML"},
             "refused to write \"/job/Fan Coil Unit (A).xml\": it is the input \"/JOB/FAN COIL UNIT (A).XML\"" + same});
        cases.push_back({"two outputs named alike",
                         kind,
                         {},
                         {"Fan.rfa", "FAN.rfa"},
                         {},
                         "refused to write \"/job/FAN.rfa\": it is the output \"/job/Fan.rfa\" too" + same});
        cases.push_back({"an input of that name in another folder",
                         kind,
                         {"/other/sample.RVT"},
                         {"sample.rvt"},
                         {"/other/sample.RVT"},
                         ""});
    }
    cases.push_back({"Cyrillic letters on exFAT",
                     "exfat_fuse",
                     {"/job/Насос.xml"},
                     {"НАСОС.XML"},
                     {"/job/Насос.xml"},
                     "refused to write \"/job/НАСОС.XML\": it is the input \"/job/Насос.xml\"" + same});
    cases.push_back({"a letter that exFAT's table leaves alone",
                     "exfat_fuse",
                     {"/job/Maß.xml"},
                     {"MAẞ.xml"},
                     {"/job/Maß.xml"},
                     ""});
    for (const std::string kind : {"ext4", "nfs"}) {
        cases.push_back(
            {"the settings beside the project", kind, {"/job/sample.RVT"}, {"sample.rvt"}, {"/job/sample.RVT"}, ""});
        cases.push_back({"two outputs named alike", kind, {}, {"Fan.rfa", "FAN.rfa"}, {}, ""});
    }
    cases.push_back({"one output twice", "exfat_fuse", {}, {"Fan.rfa", "Fan.rfa"}, {}, ""});
    cases.push_back({"the input itself",
                     "ext4",
                     {"/job/sample.rvt"},
                     {"sample.rvt"},
                     {"/job/sample.rvt"},
                     "refused to write \"/job/sample.rvt\": it is the input \"/job/sample.rvt\""});
    cases.push_back({"the folder's lock in capitals",
                     "ext4",
                     {},
                     {".PIVRALINK-LOCK"},
                     {},
                     "refused to write \"/job/.PIVRALINK-LOCK\": the name is one of the folder's own"});
    cases.push_back({"an output of another folder",
                     "exfat_fuse",
                     {},
                     {"../other/sample.rvt"},
                     {},
                     "refused to write \"/job/../other/sample.rvt\": it is not an output of \"/job\""});
    for (const auto& c : cases) {
        ModelFileSystem m(KindNamed(c.kind));
        m.MakeFolder("/job");
        m.MakeFolder("/other");
        for (const auto& file : c.files) m.MakeFile(file, "read by the run");
        EXPECT_EQ(CheckedOutputs(m, c.outputs, c.inputs), c.said) << c.what << " on " << c.kind;
    }
}

// An input whose look, or whose folder's, fails for another reason than that nothing has the
// name cannot be told apart from an output: the check fails with the file and the cause, never
// passing over it, and the folder is left as it was. Nothing of the name is none.
TEST(OutputNames, ALookAtAnInputThatFailsIsAnErrorNotNone) {
    struct Case {
        const char* what;
        std::string kind, fails;  // the last name whose look fails with EIO
        std::vector<std::string> inputs;
        std::string said;
    };
    const std::string eio = ": Input/output error";
    std::vector<Case> cases;
    for (const std::string kind : {"ext4", "exfat_fuse"}) {
        cases.push_back({"the input's own look",
                         kind,
                         "sample.RVT",
                         {"/job/sample.RVT"},
                         "cannot look at the input \"/job/sample.RVT\"" + eio});
        cases.push_back({"its folder's look", kind, "other", {"/other/sample.RVT"}, "cannot look at \"/other\"" + eio});
        cases.push_back({"an input that is not there", kind, "", {"/job/missing.xml"}, ""});
    }
    for (const auto& c : cases) {
        ModelFileSystem m(KindNamed(c.kind));
        m.MakeFolder("/job");
        m.MakeFolder("/other");
        m.MakeFile("/job/sample.RVT", "read by the run");
        m.MakeFile("/other/sample.RVT", "read by the run");
        if (!c.fails.empty()) m.failingCalls["fstatat " + c.fails] = EIO;
        EXPECT_EQ(CheckedOutputs(m, {"sample.rvt"}, c.inputs), c.said) << c.what << " on " << c.kind;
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
    const std::string tooLong =
        ": the file system of \"/job\" does not take its name: " + std::string(std::strerror(ENAMETOOLONG));
    struct Case {
        std::string kind, name, said;  // `said` after refused to write "/job/NAME"; empty: saved
    };
    for (const auto& c : std::vector<Case>{
             {"exfat_fuse", repeated("あ", 84) + ".rvt", ""},   // 256 bytes, 88 units
             {"exfat_fuse", repeated("あ", 251) + ".rvt", ""},  // 757 bytes, 255 units
             {"exfat_fuse", repeated("あ", 252) + ".rvt", tooLong},
             {"exfat_fuse", repeated("\xF0\x9F\x98\x80", 127) + "a", ""},  // two units each: 255
             {"exfat_fuse", repeated("\xF0\x9F\x98\x80", 127) + "ab", tooLong},
             {"exfat_fuse", std::string(1024, 'n'), tooLong},  // never tried: see CheckOutputs
             {"exfat_fuse", std::string(1025, 'n'), ": its name is longer than 1024 bytes"},
             {"ext4", std::string(255, 'n'), ""},
             {"ext4", repeated("あ", 84) + ".rvt", tooLong},
             {"fat32_fuse", std::string(255, 'n'), ""},
             {"fat32_fuse", "ポンプ.rfa",
              ": the file system of \"/job\" does not take its name: " + std::string(std::strerror(EPERM))},
         }) {
        SCOPED_TRACE(c.kind + ", a name of " + std::to_string(c.name.size()) + " bytes");
        ModelFileSystem m(KindNamed(c.kind));
        m.MakeFolder("/job");
        const std::string output = "/job/" + c.name;
        const std::string said = CheckedOutputs(m, {c.name}, {});
        EXPECT_EQ(said, c.said.empty() ? "" : "refused to write " + kelvane::Quoted(output) + c.said);
        if (!said.empty()) continue;
        UsingFileSystem use(m);
        OutputFolder out;
        PendingFile f;
        Error e = out.Acquire("/job", {});
        if (!e) e = WriteOutput(f, c.name, "saved", &out);
        if (!e) e = out.Commit({&f}, {});
        EXPECT_FALSE(e) << e.Text();
        EXPECT_EQ(Contents(m, "/job"), (FileMap{{c.name, "saved"}}));
    }
}

}  // namespace
