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

}  // namespace
