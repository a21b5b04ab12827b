// The lock file of an output folder: its mode, who may open it, and what a run says of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OtherUsers.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// The lock file stays in the folder once made, and every run there must open it: under any
// umask (077, or 0277 that takes the owner's own writing) it lets a teammate's run hold the
// folder after the first user's, and one that an earlier build left closed to the others is
// said with whose it is and the way out, which that user's next run takes itself.
TEST(PendingFiles, TheLockFileOfATeamsFolderLetsEveryMemberHoldItWhateverTheUmaskOfItsMaker) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as two users of a team";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    auto holds = [](const std::string& folder) {
        OutputFolder out;
        Error e = out.Acquire(folder, {});
        out.Release();
        return e.Text();
    };
    for (const mode_t umask : {mode_t{077}, mode_t{0277}}) {
        const std::string name = "umask " + std::to_string(umask);
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 02770);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, umask, [&] { return holds(team); }), "") << name;
        EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }), "") << name;
        struct stat st {};
        ASSERT_EQ(::stat((team + "/.pivralink-lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
        EXPECT_EQ(st.st_uid, kUser) << name;
    }
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02770), lock = team + "/.pivralink-lock";
    ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_EQ(::chown(lock.c_str(), kUser, kTeam), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }),
              "cannot lock the folder " + Quoted(team) + ": Permission denied; its lock file " + Quoted(lock) +
                  " is of mode 0600 and of the user 61000, and lets no run of this user open it; that user (or "
                  "root) lets every run in with chmod a+r " +
                  Quoted(lock) + ", as a run of that user does");
    EXPECT_EQ(AsAnotherUser(kUser, kTeam, 077, [&] { return holds(team); }), "");
    EXPECT_EQ(AsAnotherUser(kMate, kTeam, 022, [&] { return holds(team); }), "");
}

// A lock file that an earlier build left with less than 0644 is given it by its owner's next run,
// with what more it had kept (the group's writing, without which a teammate's run cannot lock it
// on a file system that locks by byte ranges); one that its owner cannot even read (a build's
// under the umask 0477) is said with the chmod that lets the runs in.
TEST(PendingFiles, ALockFileThatAnEarlierBuildLeftClosedIsOpenedAgainOrSaidByItsOwnersRun) {
    constexpr uid_t kUser = 61000;
    const bool root = ::geteuid() == 0;
    // The mode that the earlier build left, and the mode that the run leaves (the same where it
    // cannot open the file).
    const std::vector<std::pair<mode_t, mode_t>> cases{{0600, 0644}, {0660, 0664}, {0200, 0200}};
    for (const auto& [left, then] : cases) {
        char name[16];
        std::snprintf(name, sizeof name, "left %04o", unsigned(left));
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "job", lock = folder + "/.pivralink-lock";
        fs::create_directory(folder);
        ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_EQ(::chmod(lock.c_str(), left), 0);
        if (root) {
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
            ASSERT_EQ(::chown(lock.c_str(), kUser, kUser), 0);
        }
        auto holds = [&] {
            OutputFolder out;
            Error e = out.Acquire(folder, {});
            out.Release();
            return e.Text();
        };
        const std::string closed = "cannot lock the folder " + Quoted(folder) + ": Permission denied; its lock file " +
                                   Quoted(lock) +
                                   " is of mode 0200 and this user's own, who cannot read it: chmod u+rw " +
                                   Quoted(lock) + " lets its runs in";
        EXPECT_EQ(root ? AsAnotherUser(kUser, kUser, 022, holds) : holds(), left == then ? closed : "") << name;
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, then) << name;
    }
}

}  // namespace
