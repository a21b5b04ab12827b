// The modes that the layer gives its own new files and folders: where the file system keeps none,
// and never to a folder that another put under the name of one that the layer has just made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BesideFile.h"
#include "CommitRuns.h"
#include "ModelFileSystem.h"
#include "TempDir.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/WorkingFolders.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// A mode change that the file system refuses (fusefat: ENOSYS) is passed over on the user's own
// file or folder, whose mode gives nobody else anything, and on a file system that keeps no owners
// (a stick mounted for another user shows every file as that user's, the run's own too), a file
// that the layer has just made too before anything learnt that of its file system. A FUSE
// file system that keeps owners and modes (sshfs) refuses no mode of the run's own; where it shows
// every file as another user's (a server's user that is not this one), root's run, which could
// give another's folder a mode, says so of the folder it made before it tries.
TEST(PendingFiles, ARefusedModeChangeIsPassedOverOnlyOnTheUsersOwnOrWhereNoOwnersAreKept) {
    const fetest::FileSystemKind& fat = fetest::KindNamed("fat32_fuse");
    const fetest::FileSystemKind& keepsOwners = fetest::KindNamed("sshfs");
    struct Case {
        const char* name;
        const fetest::FileSystemKind& kind;
        bool own;
        std::string held;  // the error
    };
    const uid_t other = ::geteuid() + 1;
    for (const Case& c : std::vector<Case>{
             {"fusefat, the user's own", fat, true, ""},
             {"fusefat mounted for another user", fat, false, ""},
             {"a FUSE file system that keeps owners, the user's own", keepsOwners, true, ""},
             {"a FUSE file system that keeps owners, another user's", keepsOwners, false,
              ::geteuid() == 0
                  ? "cannot make the folder \"/out/.pivralink-pending\": it is of the user " +
                        kelvane::files::UserNamed(other) +
                        " once made, not of this user, and is left as it is: another folder took its name, "
                        "or its file system shows every file as that user's"
                  : ""}}) {
        ModelFileSystem m(c.kind);
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old");
        if (!c.own) m.owner = other;
        UsingFileSystem use(m);
        const Error first = fetest::WriteFileAtomically("/out/A", "first");
        Error held, saved;
        {
            OutputFolder out;
            held = out.Acquire("/out", {});
        }
        saved = fetest::WriteFileAtomically("/out/A", "new");
        EXPECT_EQ(first.Text(), "") << c.name;
        EXPECT_EQ(held.Text(), c.held) << c.name;
        EXPECT_EQ(saved.Text(), "") << c.name;
        EXPECT_EQ(m.Files("/out")["A"], "new") << c.name;
        // The refused folder is left as it is; nothing of what the run learnt its file system by.
        const std::vector<std::string> names = m.Names("/out");
        EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-pending"), c.held.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(std::count(names.begin(), names.end(), ".pivralink-probe"), 0) << c.name;
    }
}

// A folder that a user who may write beside it renames under the name of one that the layer has
// just made, before the layer opens it (a folder of the user's own that holds files), is no folder
// of the layer's: it is neither given the layer's mode nor filled, nor emptied when the layer is
// done. The hold fails saying so; a working folder is made again under another name.
TEST(PendingFiles, AFolderPutUnderTheNameOfOneJustMadeKeepsItsModeAndItsFiles) {
    struct Case {
        const char* name;
        const char* parent;
        std::function<std::string(std::string& made)> make;  // the error; `made`, the folder's path
        std::function<bool(const std::string& name)> swapped;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"the staging folder", "/out",
              [](std::string&) {
                  OutputFolder out;
                  return out.Acquire("/out", {}).Text();
              },
              [](const std::string& name) { return name == ".pivralink-pending"; },
              "cannot make the folder \"/out/.pivralink-pending\": a folder that holds files took its name as it "
              "was made, and is left as it is"},
             {"a working folder", "/links",
              [](std::string& made) {
                  kelvane::files::ScopedFolder folder;
                  Error e = folder.Make("/links");
                  made = folder.Path();
                  return e.Text();
              },
              [](const std::string& name) { return !name.starts_with("."); }, ""}}) {
        ModelFileSystem m;
        m.MakeFolder(c.parent);
        m.MakeFolder("/mine");
        m.MakeFile("/mine/notes", "the user's notes");
        Meddler meddler(m);
        std::string swapped;
        meddler.afterMkdir = [&](const std::string& name) {
            if (!swapped.empty() || !c.swapped(name)) return;
            swapped = std::string(c.parent) + "/" + name;
            ASSERT_EQ(m.RenameAt(AT_FDCWD, swapped.c_str(), AT_FDCWD, "/away"), 0);
            ASSERT_EQ(m.RenameAt(AT_FDCWD, "/mine", AT_FDCWD, swapped.c_str()), 0);
        };
        std::string said, made;
        {
            UsingFileSystem use(meddler);
            said = c.make(made);
        }
        EXPECT_EQ(said, c.said) << c.name;
        ASSERT_FALSE(swapped.empty()) << c.name;
        EXPECT_NE(made, swapped) << c.name;
        EXPECT_EQ(m.Files(swapped), (std::map<std::string, std::string>{{"notes", "the user's notes"}})) << c.name;
        EXPECT_EQ(m.StatOf(swapped).st_mode & 07777, 0755u) << c.name;
    }
}

// On the system's calls: another user's folder put under the staging folder's name keeps its mode,
// which root's run could change.
TEST(PendingFiles, OnTheSystemsCallsAnotherUsersFolderPutUnderTheStagingFoldersNameKeepsItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root's run could give another user's folder a mode";
    constexpr uid_t kMate = 61002;
    fetest::TempDir dir;
    const std::string folder = dir / "out", staging = folder + "/.pivralink-pending", theirs = dir / "theirs";
    fs::create_directory(folder);
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kMate, kMate), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    Meddler meddler;
    meddler.afterMkdir = [&](const std::string& name) {
        if (name != ".pivralink-pending") return;
        fs::rename(staging, dir / "away");
        fs::rename(theirs, staging);
    };
    Error e;
    {
        UsingFileSystem use(meddler);
        OutputFolder out;
        e = out.Acquire(folder, {});
    }
    EXPECT_EQ(e.Text(), "cannot make the folder " + kelvane::Quoted(staging) +
                            ": it is of the user 61002 once made, not of this user, and is left as it is: another "
                            "folder took its name, or its file system shows every file as that user's");
    struct stat st {};
    ASSERT_EQ(::stat(staging.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(st.st_uid, kMate);
    EXPECT_TRUE(fs::is_empty(staging));
}

}  // namespace
