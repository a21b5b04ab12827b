#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>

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
}

}  // namespace
