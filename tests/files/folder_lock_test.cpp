// The lock file of an output folder: its mode, who may open it, and what a run says of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ModelFileSystem.h"
#include "OtherUsers.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Reading.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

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

// Holds the folder and lets it go: the error, and after it each line said in the log ("log: ")
// and as an alert ("alert: "), with "|" before each.
std::string Holds(const std::string& folder) {
    std::string said;
    OutputFolder out;
    Error e = out.Acquire(
        folder, {}, [&](const std::string& line) { said += "|log: " + line; },
        [&](const std::string& line) { said += "|alert: " + line; });
    out.Release();
    return e.Text() + said;
}

// A name under the lock file's that leads to a file no run made there, as a user may link any
// file of theirs or their team's there (another name of the team's notes, of a file of the user's
// alone) or leave another file in its place (one that holds bytes), is locked as it is: its mode
// is never changed, which would open that file to the folder's team through the lock's name, and
// the run goes on.
TEST(OutputFolderLock, AFileThatNoRunMadeUnderTheLocksNameKeepsItsMode) {
    struct Case {
        const char* name;
        std::function<void(ModelFileSystem&)> make;
        const char* file;  // what stands under the lock's name, by a name of its own where it has one
        mode_t mode;
        std::string bytes;
        std::string why;  // that the run says it leaves it as it is, where it keeps runs out
    };
    for (const Case& c : std::vector<Case>{
             {"the team's notes linked",
              [](ModelFileSystem& m) {
                  m.MakeFile("/out/notes", "the team's notes", 0660, 1234);
                  m.LinkAt(AT_FDCWD, "/out/notes", AT_FDCWD, "/out/.pivralink-lock");
              },
              "/out/notes", 0660, "the team's notes",
              "of the other users, and is left as it is: it has 2 names, and may be another file"},
             {"a file of the user's alone linked",
              [](ModelFileSystem& m) {
                  m.MakeFile("/secret", "the user's alone", 0600);
                  m.LinkAt(AT_FDCWD, "/secret", AT_FDCWD, "/out/.pivralink-lock");
              },
              "/secret", 0600, "the user's alone",
              "of the group 0 and of the other users, and is left as it is: it has 2 names, and may be another file"},
             {"a file that holds bytes", [](ModelFileSystem& m) { m.MakeFile("/out/.pivralink-lock", "kept", 0600); },
              "/out/.pivralink-lock", 0600, "kept",
              "of the group 0 and of the other users, and is left as it is: it holds 4 bytes, and was not made by "
              "a run"}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.Chmod("/out", 02770);
        c.make(m);
        std::string said;
        {
            UsingFileSystem use(m);
            said = Holds("/out");
        }
        const std::string line = "the lock file \"/out/.pivralink-lock\" of the user " +
                                 kelvane::files::UserNamed(::geteuid()) + ", of mode " + Octal(c.mode) +
                                 ", keeps out the runs " + c.why +
                                 "; removed while no run holds the folder, it is made anew by the next run";
        EXPECT_EQ(said, c.why.empty() ? "" : "|log: " + line + "|alert: " + line) << c.name;
        EXPECT_EQ(m.StatOf(c.file).st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(m.Files(fs::path(c.file).parent_path().string())[fs::path(c.file).filename().string()], c.bytes)
            << c.name;
    }
}

// On the system's calls: a teammate of the folder's group links the user's team notes (0660)
// under the lock file's name, as the kernel lets any member link a file that the group may write;
// root's run in a user's folder finds a file of root's alone linked there, as anyone may link any
// file where the kernel does not protect hard links (the test links it itself). Each file keeps
// its mode, and the run goes on.
TEST(OutputFolderLock, OnTheSystemsCallsAFileLinkedUnderTheLocksNameKeepsItsMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as two users of a team";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    struct Case {
        const char* name;
        bool team;
    };
    for (const Case& c : std::vector<Case>{{"a teammate's link to the team's notes", true},
                                           {"a link to a file of root's alone in a user's folder", false}}) {
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        std::string folder, file;
        if (c.team) {
            folder = TeamFolder(dir, kTeam, 02770);
            file = dir.Write("team/notes", "the team's notes");
            ASSERT_EQ(::chown(file.c_str(), kUser, kTeam), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
        } else {
            folder = dir / "job";
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
            file = dir.Write("secret", "root's alone");
            ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        }
        const std::string lock = folder + "/.pivralink-lock";
        auto link = [&] { return ::link(file.c_str(), lock.c_str()) == 0 ? "" : std::string(std::strerror(errno)); };
        const std::string linked = c.team ? AsAnotherUser(kMate, kTeam, 022, link) : link();
        ASSERT_EQ(linked, "") << c.name;
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        auto holds = [&] {
            OutputFolder out;
            Error e = out.Acquire(folder, {});
            out.Release();
            return e.Text();
        };
        EXPECT_EQ(c.team ? AsAnotherUser(kUser, kTeam, 002, holds) : holds(), "") << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
        EXPECT_EQ(fetest::ReadFile(file), c.team ? "the team's notes" : "root's alone") << c.name;
    }
}

}  // namespace
