#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kelvane/files/FileSystem.h"

namespace {

// The system's own answer to whether a user is of a group: known for a user of the system's
// entries (root, of its own group 0) and for the process's own user (of its own group), and none
// for a user that the system has no entry for, whom no look can tell of or out of a group, and
// whom a lock's rights must not take to be out of the folder's group.
TEST(SystemFileSystem, AUserWithoutAnEntryIsOfNoGroupThatCanBeTold) {
    kelvane::files::FileSystem& system = kelvane::files::SystemFileSystem();
    uid_t unknown = 61000;
    while (::getpwuid(unknown) != nullptr) ++unknown;
    for (const gid_t group : {gid_t{0}, ::getegid()}) {
        EXPECT_EQ(system.InGroup(unknown, group), std::nullopt) << "the user " << unknown << ", the group " << group;
    }
    EXPECT_EQ(system.InGroup(::geteuid(), ::getegid()), std::optional<bool>(true));
    ASSERT_NE(::getpwuid(0), nullptr);
    EXPECT_EQ(system.InGroup(0, ::getpwuid(0)->pw_gid), std::optional<bool>(true));
    for (const gid_t group : {gid_t{0}, ::getegid()}) {
        EXPECT_EQ(system.ListedInGroup(unknown, group), std::nullopt) << "the user " << unknown;
    }
    EXPECT_EQ(system.ListedInGroup(0, ::getpwuid(0)->pw_gid), std::optional<bool>(true));
}

// The system's entries of the process's own user are not the groups that it holds: a process of
// the user "daemon" that holds no group of its own is of its group by those entries, not by its
// groups (as a member added while logged in holds the group at its next login only).
TEST(SystemFileSystem, TheProcesssOwnEntriesAreNotTheGroupsThatItHolds) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process that holds another user's groups";
    const passwd* known = ::getpwnam("daemon");
    if (!known || known->pw_uid == 0) GTEST_SKIP() << "the system has no user \"daemon\"";
    const uid_t uid = known->pw_uid;
    const gid_t own = known->pw_gid, elsewhere = 61003;
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(said[0]);
        char answer[2] = {'?', '?'};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(elsewhere, elsewhere, elsewhere) == 0 &&
            ::setresuid(uid, uid, uid) == 0) {
            kelvane::files::FileSystem& system = kelvane::files::SystemFileSystem();
            const auto letter = [](std::optional<bool> b) { return !b ? 'n' : *b ? 'y' : 'f'; };
            answer[0] = letter(system.InGroup(uid, own));
            answer[1] = letter(system.ListedInGroup(uid, own));
        }
        (void)!::write(said[1], answer, 2);
        ::_exit(0);
    }
    ::close(said[1]);
    char answer[3] = {};
    EXPECT_EQ(::read(said[0], answer, 2), 2);
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_STREQ(answer, "fy") << "held by the process, listed by the entries";
}

// The system's mount table, each line as the kernel writes it: its type is the one word after the
// separator, before its source and options, for the kernel's mounts (proc, sysfs) as for a disk's.
TEST(SystemFileSystem, EachMountHasTheTypeThatItsLineNames) {
    std::map<unsigned, std::string> written;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        unsigned id = 0;
        fields >> id;
        for (std::string field; fields >> field && field != "-";) {
        }
        std::string type;
        fields >> type;
        written[id] = type;
    }
    ASSERT_FALSE(written.empty());
    std::vector<kelvane::files::Mount> mounts;
    ASSERT_EQ(kelvane::files::SystemFileSystem().Mounts(mounts), 0);
    std::map<unsigned, std::string> read;
    for (const kelvane::files::Mount& mount : mounts) read[mount.id] = mount.type;
    EXPECT_EQ(read, written);
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const auto& m) { return m.type == "proc"; }));
}

}  // namespace
