// The modes that the layer gives its own new files and folders where the file system keeps none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "BesideFile.h"
#include "ModelFileSystem.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// A mode change that the file system refuses (fusefat: ENOSYS) is passed over only on the user's
// own file or folder, whose mode gives nobody else anything: on one that shows another owner, as
// a stick mounted for another user does, it is an error.
TEST(PendingFiles, ARefusedModeChangeIsPassedOverOnlyOnTheUsersOwn) {
    const fetest::FileSystemKind fat = *std::find_if(fetest::FileSystemKinds().begin(), fetest::FileSystemKinds().end(),
                                                     [](const auto& k) { return k.name == "fat32_fuse"; });
    for (bool own : {true, false}) {
        ModelFileSystem m(fat);
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old");
        if (!own) m.owner = ::geteuid() + 1;
        UsingFileSystem use(m);
        Error held, saved;
        {
            OutputFolder out;
            held = out.Acquire("/out", {});
        }
        saved = fetest::WriteFileAtomically("/out/A", "new");
        if (own) {
            EXPECT_FALSE(held) << held.Text();
            EXPECT_FALSE(saved) << saved.Text();
        } else {
            EXPECT_EQ(held.Text(),
                      "cannot set the mode of the folder \"/out/.pivralink-pending\": Function not implemented");
            EXPECT_EQ(saved.Text(), "cannot set the mode of the file \"/out/A\": Function not implemented");
            EXPECT_EQ(m.Files("/out")["A"], "old");
        }
    }
}

}  // namespace
