// Inputs read and looked at: only a look that says so says that nothing has a name.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ModelFileSystem.h"
#include "kelvane/files/Reading.h"

using namespace fetest;

namespace {

// What a look says of a name: nothing there only where the file system says so (no such file, a
// name too long for any, a path through a file); any other failure (a disk that cannot read the
// inode, a folder that cannot be searched, no memory) is an error that names the file and the
// cause, so that no check is passed over for it.
TEST(Reading, OnlyNoSuchFileSaysThatNothingHasTheName) {
    struct Case {
        const char* name;
        int fails;  // the error of the look at /job/in.xml; 0: none
        bool present;
        std::string exists, regular, found;  // what each says: "yes", "no", or the error
    };
    const std::string eio = "cannot look at \"/job/in.xml\": Input/output error";
    for (const auto& c : std::vector<Case>{
             {"a file", 0, true, "yes", "yes", "/job/out.rvt is /job/in.xml"},
             {"nothing of the name", 0, false, "no", "no", "none"},
             {"a look that fails", EIO, true, eio, eio, eio},
             {"a look refused", EACCES, true, "cannot look at \"/job/in.xml\": Permission denied",
              "cannot look at \"/job/in.xml\": Permission denied", "cannot look at \"/job/in.xml\": Permission denied"},
             {"a look that finds nothing", ENOENT, true, "no", "no", "none"},
             {"a name too long for any file", ENAMETOOLONG, true, "no", "no", "none"},
             {"a path through a file", ENOTDIR, true, "no", "no", "none"}}) {
        ModelFileSystem m;
        m.MakeFolder("/job");
        if (c.present) m.MakeFile("/job/in.xml", "read by the run");
        if (c.present) m.MakeLink("/job/out.rvt", "in.xml");
        if (c.fails) m.failingCalls["fstatat in.xml"] = c.fails;
        UsingFileSystem use(m);
        auto said = [](const kelvane::Result<bool>& r) {
            return !r.HasValue() ? r.Failure().Text() : r.Value() ? "yes" : "no";
        };
        EXPECT_EQ(said(kelvane::files::Exists("/job/in.xml")), c.exists) << c.name;
        EXPECT_EQ(said(kelvane::files::IsRegularFile("/job/in.xml")), c.regular) << c.name;
        auto found = kelvane::files::FindOutputThatIsAnInput({"/job/out.rvt"}, {"/job/in.xml"});
        EXPECT_EQ(!found.HasValue() ? found.Failure().Text()
                  : found.Value()   ? found.Value()->first + " is " + found.Value()->second
                                    : "none",
                  c.found)
            << c.name;
    }
}

// Why a name that nothing has does not open, as the folder tells it through the file layer's own
// calls: a name in it with dots or spaces after the one asked for, or the one asked for in another
// of Unicode's normal forms, and the current folder that a relative path is taken from. The
// model's listing and current folder (its root) are what a run reads, not the system's.
TEST(Reading, ANameThatNothingHasIsToldWhatItsFolderHoldsInstead) {
    struct Case {
        const char* name;
        std::string present, asked, why;
    };
    const std::string composed = "/in/caf\xc3\xa9.xml", decomposed = "/in/cafe\xcc\x81.xml";
    for (const auto& c : std::vector<Case>{
             {"dots after the name", "/in/plan.xml.", "/in/plan.xml",
              "\"/in/plan.xml.\" is there: a name here keeps the dots and spaces it ends with"},
             {"a space after the name", "/in/plan.xml ", "/in/plan.xml",
              "\"/in/plan.xml \" is there: a name here keeps the dots and spaces it ends with"},
             {"the name apart (NFD)", decomposed, composed,
              "\"" + decomposed +
                  "\" is there, the same name with each letter and its marks written apart (Unicode's NFD), where the "
                  "name asked for writes them as one character (NFC): a name here is compared as written"},
             {"a relative path", "/in/plan.xml", "plan.xml", "taken from the current folder \"/\""},
             {"a relative path, dots after it", "/plan.xml..", "plan.xml",
              "\"plan.xml..\" is there: a name here keeps the dots and spaces it ends with; taken from the current "
              "folder \"/\""}}) {
        ModelFileSystem m;
        m.MakeFolder("/in");
        m.MakeFile(c.present, "the plan");
        UsingFileSystem use(m);
        auto opened = kelvane::files::OpenRegularFile(c.asked);
        ASSERT_FALSE(opened.HasValue()) << c.name;
        EXPECT_EQ(opened.Failure().Text(), "cannot open \"" + c.asked + "\": No such file or directory (" + c.why + ")")
            << c.name;
    }
}

// A user is named as the system that the file layer asks names them: a teammate whom only the
// model knows, by the model's name.
TEST(Reading, AUserIsNamedAsTheFileLayersSystemNamesThem) {
    ModelFileSystem m;
    m.userNames[4242] = "teammate";
    UsingFileSystem use(m);
    EXPECT_EQ(kelvane::files::UserNamed(4242), "4242 (teammate)");
}

}  // namespace
