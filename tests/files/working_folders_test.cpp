// Working folders: each made under a name of its own, and removed only where a run that is gone
// left it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "Names.h"
#include "OtherUsers.h"
#include "TempDir.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/WorkingFolders.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;

namespace {

std::string NewId() { return kelvane::files::detail::NewWorkingFolderName(); }

// Only the folders that a working folder of a run that is gone leaves: of the user's own, of
// the GUID form the program makes, not links, with a marker that is a regular file nobody holds
// (or, killed while it removed one, empty).
TEST(WorkingFolders, OnlyTheProgramsOwnAbandonedFoldersAreRemoved) {
    fetest::TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the entry it makes in the folder
        bool removed;
        bool needsRoot = false;
    };
    std::optional<kelvane::files::ScopedFolder> live;
    const std::vector<Case> cases{{"an abandoned working folder",
                                   [&] {
                                       std::string id = NewId();
                                       dir.Write(id + "/.pivralink-in-use", "");
                                       dir.Write(id + "/work/data", "x");
                                       return id;
                                   },
                                   true},
                                  {"an empty working folder",
                                   [&] {
                                       std::string id = NewId();
                                       fs::create_directory(dir / id);
                                       return id;
                                   },
                                   true},
                                  {"a working folder in use",
                                   [&] {
                                       EXPECT_FALSE(live.emplace().Make(dir.path()));
                                       return fs::path(live->Path()).filename().string();
                                   },
                                   false},
                                  {"a folder of another name with an empty marker",
                                   [&] {
                                       dir.Write("Drawings/.pivralink-in-use", "");
                                       return std::string("Drawings");
                                   },
                                   false},
                                  {"a FIFO as marker",
                                   [&] {
                                       std::string id = NewId();
                                       fs::create_directory(dir / id);
                                       ::mkfifo((dir / (id + "/.pivralink-in-use")).c_str(), 0600);
                                       return id;
                                   },
                                   false},
                                  {"a link as marker",
                                   [&] {
                                       std::string id = NewId();
                                       dir.Write("elsewhere", "");
                                       fs::create_directory(dir / id);
                                       fs::create_symlink(dir / "elsewhere", dir / (id + "/.pivralink-in-use"));
                                       return id;
                                   },
                                   false},
                                  {"a link to a folder with a marker",
                                   [&] {
                                       std::string id = NewId();
                                       dir.Write("target/.pivralink-in-use", "");
                                       fs::create_directory_symlink(dir / "target", dir / id);
                                       return id;
                                   },
                                   false},
                                  {"an upper-case GUID",
                                   [&] {
                                       std::string id = NewId();
                                       for (char& ch : id)
                                           ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                                       dir.Write(id + "/.pivralink-in-use", "");
                                       return id;
                                   },
                                   false},
                                  {"a GUID the program does not make",
                                   [&] {
                                       std::string id = NewId();
                                       id[14] = '1';
                                       dir.Write(id + "/.pivralink-in-use", "");
                                       return id;
                                   },
                                   false},
                                  {"another user's folder",
                                   [&] {
                                       std::string id = NewId();
                                       dir.Write(id + "/.pivralink-in-use", "");
                                       EXPECT_EQ(::chown((dir / id).c_str(), 65534, 65534), 0);
                                       return id;
                                   },
                                   false, true}};
    std::string skipped;  // the cases that need root, when it is not
    for (const auto& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        std::string made = c.make();
        std::vector<std::string> log;
        kelvane::files::RemoveAbandonedFolders(dir.path(), [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / made)), c.removed) << c.name;
        EXPECT_EQ(log, c.removed ? std::vector<std::string>{"removed the working folder " + Quoted(dir / made) +
                                                            " that an ended run left"}
                                 : std::vector<std::string>{})
            << c.name;
        live.reset();
        fs::remove_all(dir / made);
    }
    EXPECT_TRUE(fs::exists(dir / "target/.pivralink-in-use"));
    if (!skipped.empty()) GTEST_SKIP() << "only root can give a folder to another user: " << skipped;
}

// A second process removes abandoned folders beside one that a run makes again and again: no
// folder that a run has made is ever taken from it.
TEST(WorkingFolders, ARunThatRemovesAbandonedFoldersNeverTakesOneBeingMade) {
    fetest::TempDir dir;
    const std::string stop = dir / "stop";
    fs::create_directory(dir / "work");
    pid_t remover = ::fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        while (::access(stop.c_str(), F_OK) != 0) kelvane::files::RemoveAbandonedFolders(dir / "work");
        ::_exit(0);
    }
    int lost = 0;
    for (int i = 0; i < 3000; ++i) {
        kelvane::files::ScopedFolder folder;
        struct stat st {};
        lost += folder.Make(dir / "work") || ::lstat((folder.Path() + "/.pivralink-in-use").c_str(), &st) != 0;
    }
    dir.Write("stop", "");
    int status = 0;
    ::waitpid(remover, &status, 0);
    EXPECT_EQ(lost, 0);
}

// ---------------------------------------------------------------- working folders made in a race

// Removes the working folder being made between the making of its marker and its lock, as a run
// that removes abandoned folders may.
class RemovedBeforeTheLock final : public ForwardingFileSystem {
public:
    explicit RemovedBeforeTheLock(std::string parent) : parent_(std::move(parent)) {}
    std::vector<std::string> made;
    int MkdirAt(int dir, const char* name, mode_t mode) override {
        made.push_back(name);
        return ForwardingFileSystem::MkdirAt(dir, name, mode);
    }
    int Lock(int fd, int operation) override {
        if (made.size() == 1 && !removed_) {
            removed_ = true;
            ::unlink((parent_ + "/" + made[0] + "/.pivralink-in-use").c_str());
            ::rmdir((parent_ + "/" + made[0]).c_str());
        }
        return ForwardingFileSystem::Lock(fd, operation);
    }

private:
    std::string parent_;
    bool removed_ = false;
};

// A working folder taken between its marker's making and its lock is made again under another
// name: the folder handed out always exists and holds its marker.
TEST(WorkingFolders, AFolderTakenBeforeItsMarkerIsLockedIsMadeAgain) {
    fetest::TempDir dir;
    RemovedBeforeTheLock race(dir.path());
    kelvane::files::ScopedFolder folder;
    {
        UsingFileSystem use(race);
        ASSERT_FALSE(folder.Make(dir.path()));
    }
    ASSERT_EQ(race.made.size(), 2u);
    EXPECT_EQ(folder.Path(), dir / race.made[1]);
    EXPECT_TRUE(fs::is_regular_file(folder.Path() + "/.pivralink-in-use"));
}

// On a file system that gives a file a new inode number at each look (a FUSE daemon that makes
// them up), no look tells a run's lock or marker from a file put under its name since: the run
// is refused saying what was seen, not that other runs took the folders or changed the lock, and
// leaves no folder it made. Beside it exFAT through FUSE, whose numbers last while a file is open,
// where both are had.
TEST(WorkingFolders, WhereEveryLookGivesANewInodeNumberTheRefusalSaysSo) {
    const FileSystemKind exfat = *std::find_if(FileSystemKinds().begin(), FileSystemKinds().end(),
                                               [](const auto& k) { return k.name == "exfat_fuse"; });
    FileSystemKind everyLook = exfat;
    everyLook.newInodeAtEveryLook = true;
    for (const FileSystemKind* kind : std::vector<const FileSystemKind*>{&exfat, &everyLook}) {
        const bool refused = kind == &everyLook;
        ModelFileSystem m(*kind);
        m.MakeFolder("/job");
        std::string made, held;
        {
            UsingFileSystem use(m);
            kelvane::files::ScopedFolder folder;
            made = folder.Make("/job").Text();
            kelvane::files::OutputFolder out;
            held = out.Acquire("/job", {}).Text();
        }
        if (!refused) {
            EXPECT_EQ(made, "");
            EXPECT_EQ(held, "");
            continue;
        }
        const std::string seen = ": its file system gives a file a new inode number at each look (two looks at ";
        EXPECT_NE(made.find("/.pivralink-in-use\"" + seen + "it, open, showed "), std::string::npos) << made;
        EXPECT_EQ(made.find("other runs took every one"), std::string::npos) << made;
        EXPECT_TRUE(held.starts_with("cannot lock the folder \"/job\"" + seen + "its lock file \"/job/.pivralink-lock\", open, showed "))
            << held;
        EXPECT_EQ(held.find("keeps changing"), std::string::npos) << held;
        // The two numbers said are those that the two looks showed, which differ.
        for (const std::string& said : {made, held}) {
            unsigned long long first = 0, second = 0;
            const size_t at = said.find("showed ");
            ASSERT_NE(at, std::string::npos) << said;
            EXPECT_EQ(std::sscanf(said.c_str() + at, "showed %llu, then %llu)", &first, &second), 2) << said;
            EXPECT_NE(first, second) << said;
        }
        EXPECT_EQ(m.Names("/job"), std::vector<std::string>{".pivralink-lock"});
    }
}

// On the system's calls: a user who may look into the link file's folder but not write in it, or
// only pass through it, is told so with the folder's owner, group and mode, and the ways out.
TEST(WorkingFolders, OnTheSystemsCallsAUserWhoMayNotWriteInTheFolderIsToldSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder that another user may not write in";
    constexpr uid_t kOutsider = 61003;
    constexpr gid_t kTeam = 61001, kOwn = 61003;
    fetest::TempDir dir;
    const std::string team = TeamFolder(dir, kTeam, 02775);
    const std::string said = AsAnotherUser(kOutsider, kOwn, 022, [&] {
        kelvane::files::ScopedFolder folder;
        return folder.Make(team).Text();
    });
    const std::string made = "cannot make the folder " + Quoted(team + "/");
    EXPECT_EQ(said.substr(0, made.size() - 1), made.substr(0, made.size() - 1)) << said;
    const std::string why = ": Permission denied; this user, " + kelvane::files::UserNamed(kOutsider) +
                            ", may not write in " + Quoted(team) +
                            ", a folder of the user 0 (root) and the group 61001, of mode 2775, so no run of this "
                            "user writes there: its owner (or root) lets this user in, by its group or with setfacl "
                            "-m u:61003:rwx " +
                            Quoted(team) +
                            ", or a run on copies of its inputs in a folder of this user's own writes there instead";
    EXPECT_NE(said.find("\"" + why), std::string::npos) << said;
    EXPECT_EQ(fs::directory_iterator(team), fs::directory_iterator()) << "nothing is made";
    // A folder that lets the others pass through but not look into it, which they cannot open.
    ASSERT_EQ(::chmod(team.c_str(), 02771), 0);
    std::string closed = why;
    closed.replace(closed.find("of mode 2775"), 12, "of mode 2771");
    EXPECT_EQ(AsAnotherUser(kOutsider, kOwn, 022,
                            [&] {
                                kelvane::files::ScopedFolder folder;
                                return folder.Make(team).Text();
                            }),
              "cannot use the folder " + Quoted(team) + closed);
}

}  // namespace
