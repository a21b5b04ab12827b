// The rights of a file that replaces another, written through its folder's commit or beside it:
// the mode, group, ACL and attributes of the file it replaces, and what a new file gets of its
// folder, from its creation on.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AclBytes.h"
#include "BesideFile.h"
#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "InodeFlags.h"
#include "ModelFileSystem.h"
#include "OtherUsers.h"
#include "TempDir.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/WorkingFolders.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// ---------------------------------------------------------------- modes and groups

// A replaced file keeps its mode but for the set-id bits, and its group where the file may be
// given it; where not, on a file system that keeps no ACLs, which cannot name the old group, the
// new group gets only what each class of the old file had (its members were among them), and the
// others no more than the old group had (its members are among them now). So a file that
// teammates replace in turn in a folder that hands down no group stays as open as it was to
// everyone, and is never opened further.
TEST(PendingFiles, AReplacedFileKeepsItsModeWithoutSetIdBitsAndItsGroupOrWhatEveryClassHad) {
    struct Case {
        mode_t mode;
        gid_t group;
        int groupError;
        mode_t wantMode;
        gid_t wantGroup;
    };
    for (const auto& c : std::vector<Case>{{0660, 1234, 0, 0660, 1234},
                                           {0664, 1234, EPERM, 0644, 0},
                                           {0644, 1234, EPERM, 0644, 0},
                                           {0660, 1234, EPERM, 0600, 0},
                                           {06755, 0, 0, 0755, 0},
                                           {02775, 1234, EPERM, 0755, 0},
                                           {0600, 0, EPERM, 0600, 0},
                                           {0604, 1234, EPERM, 0600, 0},
                                           {0646, 1234, EPERM, 0644, 0},
                                           // The old owner may be of the new group: it gets no more than it had.
                                           {0466, 1234, EPERM, 0446, 0}}) {
        char name[64];
        std::snprintf(name, sizeof name, "%04o of group %u, %s", unsigned(c.mode), unsigned(c.group),
                      c.groupError ? "not given" : "given");
        for (bool staged : {false, true}) {
            ModelFileSystem m;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", c.mode, c.group);
            m.groupError = c.groupError;
            m.refusedAttributes = {{"system.posix_acl_access", EOPNOTSUPP}};
            UsingFileSystem use(m);
            Error e;
            if (staged) {
                OutputFolder out;
                PendingFile f;
                e = out.Acquire("/out", {});
                if (!e) e = WriteOutput(f, "A", "new", &out);
                if (!e) e = out.Commit({&f}, {});
            } else {
                e = fetest::WriteFileAtomically("/out/A", "new");
            }
            ASSERT_FALSE(e) << name << ": " << e.Text();
            struct stat st = m.StatOf("/out/A");
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name << (staged ? ", staged" : "");
            EXPECT_EQ(st.st_gid, c.wantGroup) << name << (staged ? ", staged" : "");
        }
    }
}

// The owner rw-, the user 65534 rw-, the group r--, the mask rw-, others r--.
std::string NamedUserAcl(uint16_t groupRights = 4) {
    return AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, groupRights, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
}
// The same as a folder's default ACL, whose owner entry gives rwx.
std::string NamedUserDefaultAcl() {
    return AclOf({{kOwner, 7, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
}
// The user 65534 denied, the group r--, mask r--, others r--; the owner `owner` (7 for a default ACL).
std::string DeniedUserAcl(uint32_t owner = 6) {
    return AclOf({{kOwner, owner, ~0u}, {kUser, 0, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}});
}

// A replaced file's ACL and attributes go to the new file, with its mode. Where the file system
// refuses the ACL the group gets the rights of the ACL's group entry, never its mask's, and where
// the file cannot have the group, the ACL names the old group with its group entry's rights, and
// the new group gets no more than the old group and the others had (its members were among them);
// the others keep theirs. The log says in one line what could not be kept, but for a security
// attribute that only the system may set.
TEST(PendingFiles, AReplacedFileKeepsItsAclAndAttributesAndNeverGivesMoreAccess) {
    const std::string acl = NamedUserAcl();
    const std::map<std::string, std::string> attributes{
        {"system.posix_acl_access", acl}, {"user.note", "checked"}, {"security.label", "a"}, {"trusted.own", "x"}};
    auto without = [&](std::initializer_list<const char*> names) {
        auto kept = attributes;
        for (const char* n : names) kept.erase(n);
        return kept;
    };
    auto withAcl = [&](const std::string& bytes) {
        auto kept = without({"trusted.own"});
        kept["system.posix_acl_access"] = bytes;
        return kept;
    };
    struct Case {
        const char* name;
        std::map<std::string, int> refused;
        int groupError;
        std::map<std::string, std::string> want;
        mode_t wantMode;
        std::string said;      // in the one line of the log; empty: no line
        std::string acl = "";  // of the file replaced; empty: `acl`
    };
    const std::string line = "the new \"/out/A\" does not have all that the file it replaces had: ";
    // NamedUserAcl(rights) of a file whose group 1234 is named, with what its entry gave, and whose
    // new group gets no more than that.
    auto groupNamed = [](uint32_t rights) {
        return AclOf({{kOwner, 6, ~0u},
                      {kUser, 6, 65534},
                      {kGroup, rights, ~0u},
                      {kNamedGroup, rights, 1234},
                      {kMask, 6, ~0u},
                      {kOther, 4, ~0u}});
    };
    for (const auto& c : std::vector<Case>{
             {"all kept", {}, 0, without({"trusted.own"}), 0664, ""},
             {"the ACL refused",
              {{"system.posix_acl_access", EOPNOTSUPP}},
              0,
              without({"trusted.own", "system.posix_acl_access"}),
              0644,
              line + "its ACL (Operation not supported; it has mode 0644 instead, which "
                     "gives no one more than the ACL did)"},
             {"an attribute refused",
              {{"user.note", ENOSPC}},
              0,
              without({"trusted.own", "user.note"}),
              0664,
              line + "its attribute user.note (No space left on device)"},
             {"a security attribute not allowed",
              {{"security.label", EPERM}},
              0,
              without({"trusted.own", "security.label"}),
              0664,
              ""},
             {"the group not given", {}, EPERM, withAcl(groupNamed(4)), 0664, ""},
             {"the group not given and the ACL refused",
              {{"system.posix_acl_access", EOPNOTSUPP}},
              EPERM,
              without({"trusted.own", "system.posix_acl_access"}),
              0644,
              line + "its ACL (Operation not supported; it has mode 0644 instead, which "
                     "gives no one more than the ACL did)"},
             {"the group not given, the ACL's group ---", {}, EPERM, withAcl(groupNamed(0)), 0664, "", NamedUserAcl(0)},
             // The new group's members may have been of the group 5678, which the ACL kept out.
             {"the group not given, a named group kept out",
              {},
              EPERM,
              withAcl(AclOf({{kOwner, 6, ~0u},
                             {kGroup, 0, ~0u},
                             {kNamedGroup, 6, 1234},
                             {kNamedGroup, 0, 5678},
                             {kMask, 6, ~0u},
                             {kOther, 4, ~0u}})),
              0664,
              "",
              AclOf({{kOwner, 6, ~0u}, {kGroup, 6, ~0u}, {kNamedGroup, 0, 5678}, {kMask, 6, ~0u}, {kOther, 4, ~0u}})},
             // Its group named with more than its group entry gives: the members keep what they had.
             {"the group not given, the group named with more",
              {},
              EPERM,
              withAcl(AclOf(
                  {{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 6, ~0u}, {kOther, 4, ~0u}})),
              0664,
              "",
              AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 6, ~0u}, {kOther, 4, ~0u}})},
             // A member of the old group got what its named entry gave, more than the group entry.
             {"the group not given, the group named with more, as the others",
              {},
              EPERM,
              withAcl(AclOf(
                  {{kOwner, 6, ~0u}, {kGroup, 6, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 6, ~0u}, {kOther, 6, ~0u}})),
              0666,
              "",
              AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 6, ~0u}, {kOther, 6, ~0u}})},
             // Its mask let through less than its entries give: the one that names the old group
             // lets no more through.
             {"the group not given, a narrow mask",
              {},
              EPERM,
              withAcl(AclOf({{kOwner, 6, ~0u},
                             {kUser, 4, 65534},
                             {kGroup, 4, ~0u},
                             {kNamedGroup, 4, 1234},
                             {kMask, 4, ~0u},
                             {kOther, 4, ~0u}})),
              0644,
              "",
              AclOf({{kOwner, 6, ~0u}, {kUser, 7, 65534}, {kGroup, 6, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}})}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old", 0664, 1234);
        auto old = attributes;
        if (!c.acl.empty()) old["system.posix_acl_access"] = c.acl;
        m.SetAttributes("/out/A", old);
        m.refusedAttributes = c.refused;
        m.groupError = c.groupError;
        std::vector<std::string> log;
        {
            UsingFileSystem use(m);
            OutputFolder out;
            PendingFile f;
            Error e = out.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); });
            if (!e) e = WriteOutput(f, "A", "new", &out);
            if (!e) e = out.Commit({&f}, {});
            ASSERT_FALSE(e) << c.name << ": " << e.Text();
        }
        EXPECT_EQ(m.Files("/out")["A"], "new") << c.name;
        EXPECT_EQ(m.AttributesOf("/out/A"), c.want) << c.name;
        EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << c.name;
        EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << c.name;
    }
}

// Where the new file is not of the old one's owner (another user's run makes it its own) or of its
// group (which this user may not give), the ACL names them: the old owner by an entry of the owner
// entry's rights, the old group by one of its group entry's, and the new group gets no more than
// the others and the old group had. A file of a mode alone has the ACL that its mode is, of an
// owner, a group and an other entry, and gets one then too. Where no ACL is kept, its mode stays
// (but for a group not given, whose members are among the others now), and nothing is said: no
// file there has more than its mode; where one is refused for another cause (no room for it), the
// log says whom it does not let in.
TEST(PendingFiles, ANewFileOfAnotherOwnerOrGroupNamesTheOldOnesInItsAcl) {
    constexpr uid_t kMine = 61005, kOld = 61006;
    constexpr gid_t kTeam = 1234;
    struct Case {
        const char* name;
        mode_t mode;
        bool another;        // the old file is kOld's, not the user's own
        bool groupNotGiven;  // the user is not of its group
        std::string acl;     // of the old file; empty: none
        int aclRefused;      // the error that the new file's ACL is refused with (0: none)
        std::string want;    // the new file's ACL; empty: none
        mode_t wantMode;
        std::string said = "";  // after the line's start; empty: no line
        const char* kind = "ext4";
        uid_t oldOwner = kOld;  // whose the old file is, where `another`
    };
    const std::string line = "the new \"/out/A\" does not have all that the file it replaces had: ";
    const std::vector<Case> cases{
        {"another's, a mode alone", 0664, true, false, "", 0,
         AclOf({{kOwner, 6, ~0u}, {kUser, 6, kOld}, {kGroup, 6, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}), 0664},
        {"another's, a mode alone that its group reads and the others not", 0640, true, false, "", 0,
         AclOf({{kOwner, 6, ~0u}, {kUser, 6, kOld}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 0, ~0u}}), 0660},
        {"another's, an ACL", 0664, true, false, NamedUserAcl(), 0,
         AclOf({{kOwner, 6, ~0u},
                {kUser, 6, kOld},
                {kUser, 6, 65534},
                {kGroup, 4, ~0u},
                {kMask, 6, ~0u},
                {kOther, 4, ~0u}}),
         0664},
        {"the user's own, a mode alone", 0664, false, false, "", 0, "", 0664},
        // Root passes whatever an entry says: its entry is there as any old owner's is.
        {"root's, a mode alone", 0664, true, false, "", 0,
         AclOf({{kOwner, 6, ~0u}, {kUser, 6, 0}, {kGroup, 6, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}), 0664, "",
         "ext4", 0},
        {"another's, a mode alone, its group not given", 0664, true, true, "", 0,
         AclOf({{kOwner, 6, ~0u},
                {kUser, 6, kOld},
                {kGroup, 4, ~0u},
                {kNamedGroup, 6, kTeam},
                {kMask, 6, ~0u},
                {kOther, 4, ~0u}}),
         0664},
        {"the user's own, a mode alone, its group not given", 0660, false, true, "", 0,
         AclOf({{kOwner, 6, ~0u}, {kGroup, 0, ~0u}, {kNamedGroup, 6, kTeam}, {kMask, 6, ~0u}, {kOther, 0, ~0u}}), 0660},
        {"another's, a mode alone, no ACLs kept", 0664, true, false, "", EOPNOTSUPP, "", 0664},
        {"another's, a mode alone, its group not given, no ACLs kept", 0664, true, true, "", EOPNOTSUPP, "", 0644},
        {"another's, a mode alone, on NFS", 0664, true, false, "", 0, "", 0664, "", "nfs"},
        {"another's, a mode alone, no room for the ACL", 0664, true, false, "", ENOSPC, "", 0664,
         "its owner's rights for the user 61006 (olga) (No space left on device)"},
        {"another's, a mode alone, its group not given, no room for the ACL", 0664, true, true, "", ENOSPC, "", 0644,
         "its owner's rights for the user 61006 (olga) and its group's for the group " +
             kelvane::files::GroupNamed(kTeam) + " (No space left on device)"},
        {"the user's own, a mode alone, its group not given, no room for the ACL", 0664, false, true, "", ENOSPC, "",
         0644, "its group's rights for the group " + kelvane::files::GroupNamed(kTeam) + " (No space left on device)"}};
    for (const Case& c : cases)
        for (bool staged : {false, true}) {
            const std::string name = std::string(c.name) + (staged ? ", staged" : ", beside");
            ModelFileSystem m(KindNamed(c.kind));
            m.user = m.owner = kMine;
            m.userNames = {{kOld, "olga"}};
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", c.mode, kTeam);
            if (c.another) m.Chown("/out/A", c.oldOwner);
            if (!c.acl.empty()) m.SetAttributes("/out/A", {{"system.posix_acl_access", c.acl}});
            if (c.groupNotGiven) m.groupsNotOf = {kTeam};
            if (c.aclRefused) m.refusedAttributes = {{"system.posix_acl_access", c.aclRefused}};
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e;
                if (staged) {
                    OutputFolder out;
                    PendingFile f;
                    e = out.Acquire("/out", {}, [&](const std::string& l) { log.push_back(l); });
                    if (!e) e = WriteOutput(f, "A", "new", &out);
                    if (!e) e = out.Commit({&f}, {});
                } else {
                    e = fetest::WriteFileAtomically("/out/A", "new");
                }
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            const std::map<std::string, std::string> attributes = m.AttributesOf("/out/A");
            const auto acl = attributes.find("system.posix_acl_access");
            EXPECT_EQ(AclAsText(acl == attributes.end() ? "" : acl->second), AclAsText(c.want)) << name;
            const struct stat st = m.StatOf("/out/A");
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name;
            EXPECT_EQ(st.st_uid, kMine) << name;
            EXPECT_EQ(st.st_gid, c.groupNotGiven ? 0u : kTeam) << name;
            if (staged) {
                EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{line + c.said})
                    << name;
            }
        }
}

// ---------------------------------------------------------------- access to new and replaced files

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// Saves "new" into `target` on the file system in use, through its folder's commit (`staged`),
// calling `meanwhile` between the file's writing and its commit, or beside it; the log's lines go
// into `log`.
Error Save(const std::string& target, bool staged, std::vector<std::string>* log = nullptr,
           const std::function<void()>& meanwhile = {}) {
    if (!staged) return fetest::WriteFileAtomically(target, "new");
    OutputFolder out;
    PendingFile f;
    Error e = out.Acquire(fs::path(target).parent_path().string(), {}, [&](const std::string& line) {
        if (log) log->push_back(line);
    });
    if (!e) e = WriteOutput(f, fs::path(target).filename().string(), "new", &out);
    if (!e && meanwhile) meanwhile();
    if (!e) e = out.Commit({&f}, {});
    return e;
}

const std::string kNotAll = "the new \"/out/A\" does not have all that the file it replaces had: ";

// A folder's default ACL is for new files. A file that replaces one without an ACL has none,
// whatever its temporary got of the folder's (or of the staging folder's, which has the folder's);
// where that cannot be taken away, its mask grants nothing. A new file keeps what it got, and
// where the folder has no default ACL, the umask takes its part of 0666.
TEST(PendingFiles, AFoldersDefaultAclGoesOnlyToNewFiles) {
    const std::string defaultAcl =
        AclOf({{kOwner, 7, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
    struct Case {
        const char* name;
        bool defaultAcl, old;
        std::map<std::string, int> failing;
        mode_t wantMode;
        std::string wantAcl, said;
    };
    for (const auto& c : std::vector<Case>{
             {"a new file under a default ACL",
              true,
              false,
              {},
              0664,
              AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}),
              ""},
             {"a new file without one", false, false, {}, 0640, "", ""},
             {"a file without an ACL replaced under a default ACL", true, true, {}, 0640, "", ""},
             // Nothing to take away: a removal refused as the kernel refuses one of a user whom the
             // file does not show as its owner, before the file system is asked.
             {"a file without an ACL replaced, its removal refused", false, true,
              {{"fremovexattr system.posix_acl_access", EPERM}}, 0640, "", ""},
             {"the same, the ACL it got not taken away",
              true,
              true,
              {{"fremovexattr system.posix_acl_access", EPERM}},
              0600,
              AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 0, ~0u}, {kOther, 0, ~0u}}),
              kNotAll + "no ACL (the one its folder gave it cannot be taken away: Operation not permitted); it has "
                        "mode 0600"}}) {
        for (bool staged : {false, true}) {
            const std::string name = c.name + std::string(staged ? ", staged" : ", beside");
            ModelFileSystem m;
            m.umask = 027;
            m.MakeFolder("/out");
            if (c.defaultAcl) m.SetAttributes("/out", {{kDefaultAcl, defaultAcl}});
            if (c.old) m.MakeFile("/out/A", "old", 0640);
            m.failingCalls = c.failing;
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", staged, &log);
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << name;
            auto attributes = m.AttributesOf("/out/A");
            EXPECT_EQ(attributes.count(kAccessAcl) ? attributes[kAccessAcl] : "", c.wantAcl) << name;
            if (staged) {
                EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << name;
            }
        }
    }
}

// Owner and group changes as a file system between the layer and the model takes them. Root's owner
// changes refused (`refusal`, EPERM), its files shown as nobody's: a share that maps root to nobody,
// of which root's run makes only files here. Or (0) taken and not kept, as a view that ignores them
// does (bindfs with --chown-ignore), which keeps the group that the same call gives; where not
// `groupsKept` (--chgrp-ignore too), it takes a group change and keeps none of it either.
class OwnersView final : public ForwardingFileSystem {
public:
    OwnersView(ModelFileSystem& m, int refusal, bool groupsKept = true)
        : ForwardingFileSystem(m), refusal_(refusal), groupsKept_(groupsKept) {}
    int Stat(int fd, struct stat& st) override { return Shown(ForwardingFileSystem::Stat(fd, st), st); }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return Shown(ForwardingFileSystem::StatAt(dir, name, st, flags), st);
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        constexpr uid_t kKeep = static_cast<uid_t>(-1);
        if (owner != kKeep && refusal_) return errno = refusal_, -1;
        if (!groupsKept_) return 0;
        return ForwardingFileSystem::ChangeOwner(fd, kKeep, group);
    }

private:
    int Shown(int r, struct stat& st) const {
        if (refusal_ && r == 0 && S_ISREG(st.st_mode) && st.st_uid == 0) st.st_uid = 65534;
        return r;
    }
    const int refusal_;
    const bool groupsKept_;
};

// A file system that keeps no owners shows every file as the user it was mounted for, the old file
// and the new alike: a teammate's save there, which the mount lets write (a stick mounted with
// umask=0), keeps all that the old file had, as the mount's user's does, and says nothing of an
// owner or an ACL that it could not give. Beside it, root's runs that cannot give the old owner
// the file, which an entry names then: on a share that maps root to nobody, which keeps owners
// though root's new file shows nobody, and on a view that takes an owner change and keeps none of
// it (bindfs with --chown-ignore), whose new file stays root's.
TEST(PendingFiles, OnAFileSystemThatKeepsNoOwnersATeammatesSaveSaysNothingOfOwners) {
    constexpr uid_t kMounted = 61006, kMate = 61005, kNobody = 65534;
    const std::string line = "the new \"/out/A\" does not have all that the file it replaces had: ";
    struct Case {
        const char* kind;
        uid_t shown;  // whose a new file shows
        uid_t user;   // whose run saves
        std::string said;
        int refusal = EPERM;  // of root's owner change, on ext4
    };
    for (const Case& c : std::vector<Case>{
             {"exfat_fuse", kMounted, kMounted, ""},
             {"exfat_fuse", kMounted, kMate, ""},
             {"exfat_kernel", kMounted, kMounted, ""},
             {"exfat_kernel", kMounted, kMate, ""},
             {"ext4", kNobody, 0, line + "its owner, the user 61006 (olga) (Operation not permitted)"},
             {"ext4", 0, 0, line + "its owner, the user 61006 (olga) (its file system keeps none of the change)",
              0}}) {
        const std::string name =
            std::string(c.kind) + ", the run of " + std::to_string(c.user) + (c.refusal ? "" : ", owners not kept");
        FileSystemKind kind = KindNamed(c.kind);
        if (kind.fixedMode) kind.fixedMode = 0777;
        ModelFileSystem m(kind);
        m.owner = kind.fixedMode ? c.shown : c.user;
        m.user = c.user;
        m.userNames = {{kMounted, "olga"}};
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old", 0666);
        if (!kind.fixedMode) m.Chown("/out/A", kMounted);
        OwnersView view(m, c.refusal);
        std::vector<std::string> log;
        {
            UsingFileSystem use(kind.fixedMode ? static_cast<kelvane::files::FileSystem&>(m) : view);
            Error e = Save("/out/A", true, &log);
            ASSERT_FALSE(e) << name << ": " << e.Text();
        }
        EXPECT_EQ(m.Files("/out")["A"], "new") << name;
        EXPECT_EQ(m.StatOf("/out/A").st_uid, kind.fixedMode ? c.shown : 0u) << name;
        EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << name;
        // The old owner, whose file the new one is not, is named with the owner's rights.
        const std::map<std::string, std::string> attributes = m.AttributesOf("/out/A");
        const auto acl = attributes.find("system.posix_acl_access");
        EXPECT_EQ(AclAsText(acl == attributes.end() ? "" : acl->second),
                  AclAsText(kind.fixedMode ? ""
                                           : AclOf({{kOwner, 6, ~0u},
                                                    {kUser, 6, kMounted},
                                                    {kGroup, 6, ~0u},
                                                    {kMask, 6, ~0u},
                                                    {kOther, 6, ~0u}})))
            << name;
    }
}

// The group of the file that the new one replaces, where the new file does not show it after the
// change that was to give it, is named by an entry of the copied ACL, as an owner not given is:
// what the file shows decides. Root's run on a share that maps root to nobody, where root holds
// none of the team's groups: a team's project (0660) is not given its group, which an entry names,
// beside a file of root's own group, which has it already. A view that ignores owner changes
// (bindfs with --chown-ignore) keeps the group that a change gives, and the file its group with no
// entry for it; one that ignores group changes too (--chgrp-ignore) takes the change and keeps none
// of it, for root's run as for a teammate's, whose new file the team then reaches by that entry.
TEST(PendingFiles, AGroupThatTheNewFileDoesNotShowAfterItsChangeIsNamedByAnEntry) {
    constexpr uid_t kOld = 61006, kMate = 61005;
    constexpr gid_t kTeam = 1234;
    struct Case {
        const char* name;
        uid_t user;       // whose run saves
        int refusal;      // of root's owner change (OwnersView)
        bool groupsKept;  // the view keeps a group change
        gid_t group;      // the old file's
        gid_t wantGroup;  // the new file's
        std::string said;
        std::string acl;  // the new file's
    };
    const std::string notGiven = kNotAll + "its owner, the user 61006 (olga) (Operation not permitted)";
    const std::string notKept = kNotAll + "its owner, the user 61006 (olga) (its file system keeps none of the change)";
    // The old owner named; the group as it was, or named, and the new file's own group given what
    // the others had, nothing.
    const std::string groupKept =
        AclOf({{kOwner, 6, ~0u}, {kUser, 6, kOld}, {kGroup, 6, ~0u}, {kMask, 6, ~0u}, {kOther, 0, ~0u}});
    const std::string groupNamed = AclOf({{kOwner, 6, ~0u},
                                          {kUser, 6, kOld},
                                          {kGroup, 0, ~0u},
                                          {kNamedGroup, 6, kTeam},
                                          {kMask, 6, ~0u},
                                          {kOther, 0, ~0u}});
    for (const Case& c : std::vector<Case>{
             {"root's run on a share that maps root to nobody, a file of root's group", 0, EPERM, true, 0, 0, notGiven,
              groupKept},
             {"root's run on that share, a file of the team's", 0, EPERM, true, kTeam, 0, notGiven, groupNamed},
             {"root's run on a view that ignores owner changes", 0, 0, true, kTeam, kTeam, notKept, groupKept},
             {"root's run on a view that ignores owner and group changes", 0, 0, false, kTeam, 0, notKept, groupNamed},
             {"a teammate's run on a view that ignores owner changes", kMate, 0, true, kTeam, kTeam, "", groupKept},
             {"a teammate's run on a view that ignores owner and group changes", kMate, 0, false, kTeam, 0, "",
              groupNamed}}) {
        for (bool staged : {false, true}) {
            const std::string name = std::string(c.name) + (staged ? ", staged" : ", beside");
            ModelFileSystem m;
            m.owner = m.user = c.user;
            m.userNames = {{kOld, "olga"}};
            // Root mapped to nobody is of no team's group.
            if (c.refusal) m.groupsNotOf = {kTeam};
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0660, c.group);
            m.Chown("/out/A", kOld);
            OwnersView view(m, c.refusal, c.groupsKept);
            std::vector<std::string> log;
            {
                UsingFileSystem use(view);
                Error e = Save("/out/A", staged, &log);
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            const struct stat st = m.StatOf("/out/A");
            EXPECT_EQ(st.st_uid, c.user) << name;
            EXPECT_EQ(st.st_gid, c.wantGroup) << name;
            EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
            const std::map<std::string, std::string> attributes = m.AttributesOf("/out/A");
            const auto acl = attributes.find(kAccessAcl);
            EXPECT_EQ(AclAsText(acl == attributes.end() ? "" : acl->second), AclAsText(c.acl)) << name;
            if (staged) {
                EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << name;
            }
        }
    }
}

// Where the ACL cannot be given, the mode gives each class no more than the least that the ACL
// gave any member of it: a named user may be of the file's group or among the others, a named
// group's members among the others; every entry but the owner's and the others' is masked. An
// ACL that the new file got of its folder goes. The log says what mode the file has instead.
TEST(PendingFiles, WhereTheAclCannotBeGivenTheModeGivesNoOneMoreThanTheAclDid) {
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 3>> acl;
        mode_t mode, wantMode;
    };
    for (const auto& c : std::vector<Case>{
             {"a user denied on a 0644 file",
              {{kOwner, 6, ~0u}, {kUser, 0, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}},
              0644,
              0600},
             {"a mask narrower than the group entry",
              {{kOwner, 6, ~0u}, {kGroup, 6, ~0u}, {kNamedGroup, 6, 1234}, {kMask, 4, ~0u}, {kOther, 0, ~0u}},
              0640,
              0640},
             {"a group denied",
              {{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kNamedGroup, 0, 1234}, {kMask, 4, ~0u}, {kOther, 4, ~0u}},
              0644,
              0640},
             {"a user given more than the mask",
              {{kOwner, 6, ~0u}, {kUser, 7, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}},
              0664,
              0644}}) {
        for (bool folderAcl : {false, true}) {
            for (bool staged : {false, true}) {
                const std::string name =
                    c.name + std::string(folderAcl ? ", under a default ACL" : "") + (staged ? ", staged" : ", beside");
                ModelFileSystem m;
                m.MakeFolder("/out");
                if (folderAcl) m.SetAttributes("/out", {{kDefaultAcl, NamedUserAcl()}});
                m.MakeFile("/out/A", "old", c.mode);
                m.SetAttributes("/out/A", {{kAccessAcl, AclOf(c.acl)}});
                m.refusedAttributes = {{kAccessAcl, ENOSPC}};
                std::vector<std::string> log;
                {
                    UsingFileSystem use(m);
                    Error e = Save("/out/A", staged, &log);
                    ASSERT_FALSE(e) << name << ": " << e.Text();
                }
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", unsigned(c.wantMode));
                EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, c.wantMode) << name;
                EXPECT_EQ(m.AttributesOf("/out/A"), (std::map<std::string, std::string>{})) << name;
                if (staged) {
                    EXPECT_EQ(log,
                              std::vector<std::string>{kNotAll + "its ACL (No space left on device; it has mode " +
                                                       mode + " instead, which gives no one more than the ACL did)"})
                        << name;
                }
            }
        }
    }
}

// An ACL that cannot be read, or attributes that cannot be listed, may have kept anyone out: the
// group and the others get nothing, and the log says why and what mode the file has. So too of
// another user's file, whose new file gets no ACL in place of the one not known, which would be
// its mode's and give the group and the others what the unread one may have kept from them.
TEST(PendingFiles, AnAclThatCannotBeReadGivesTheGroupAndTheOthersNothing) {
    for (const auto& [failing, said] : std::vector<std::pair<std::string, std::string>>{
             {"fgetxattr system.posix_acl_access", "its attribute system.posix_acl_access (Input/output error)"},
             {"flistxattr", "its extended attributes (Input/output error)"}}) {
        for (const auto& [staged, another] :
             std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}}) {
            ModelFileSystem m;
            m.user = m.owner = 61005;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0664, 1234);
            if (another) m.Chown("/out/A", 61006);
            m.SetAttributes("/out/A", {{kAccessAcl, NamedUserAcl()}, {"user.note", "checked"}});
            m.failingCalls = {{failing, EIO}};
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", staged, &log);
                ASSERT_FALSE(e) << failing << (another ? ", another's" : "") << ": " << e.Text();
            }
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u) << failing << (another ? ", another's" : "");
            EXPECT_EQ(m.StatOf("/out/A").st_gid, 1234u) << failing << (another ? ", another's" : "");
            EXPECT_EQ(m.AttributesOf("/out/A").count(kAccessAcl), 0u) << failing << (another ? ", another's" : "");
            if (staged) {
                EXPECT_EQ(log, std::vector<std::string>{kNotAll + said + "; it has mode 0600"})
                    << failing << (another ? ", another's" : "");
            }
        }
    }
}

// Only "no such file" says that there is no file to replace: any other failure of the look at it
// fails the save with its cause, before anything is made, and the file stays as it was.
TEST(PendingFiles, ALookAtTheFileToReplaceThatFailsFailsTheSave) {
    for (int err : {EIO, EACCES, ENOMEM}) {
        for (bool staged : {false, true}) {
            ModelFileSystem m;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0600);
            m.failingCalls = {{"fstatat A", err}};
            Error e;
            {
                UsingFileSystem use(m);
                e = Save("/out/A", staged);
            }
            m.failingCalls.clear();
            EXPECT_EQ(e.Text(), "cannot write \"/out/A\": the file it replaces cannot be looked at: " +
                                    std::string(std::strerror(err)));
            FileMap want{{"A", "old"}};
            if (staged) want[".pivralink-lock"] = "";
            EXPECT_EQ(m.Files("/out"), want);
            EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u);
        }
    }
}

// Watches the rights that each file made on the file system it forwards to gives, after each call
// that may change them and at each write: those of the file's group, of the user 65534 (of the
// group or among the others, where the file names no such user) and of the others, as rwx bits.
// A temporary opened again for reading (as the commit gives it other rights) is watched from then.
class RightsWatch final : public ForwardingFileSystem {
public:
    explicit RightsWatch(ModelFileSystem& m) : ForwardingFileSystem(m), m_(m) {}
    struct Seen {
        std::string call;
        mode_t group, user, other;
    };
    std::map<int, std::vector<Seen>> seen;  // by descriptor, which the model never gives twice

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && (flags & O_CREAT)) Watch(fd, "create");
        if (fd >= 0 && !(flags & O_CREAT) && (flags & O_ACCMODE) == O_RDONLY &&
            fs::path(name).filename().string().starts_with("file."))
            Watch(fd, "reopen");
        return fd;
    }
    int ChangeOwner(int fd, uid_t owner, gid_t group) override {
        return Watched(fd, "group", ForwardingFileSystem::ChangeOwner(fd, owner, group));
    }
    int ChangeMode(int fd, mode_t mode) override {
        return Watched(fd, "mode", ForwardingFileSystem::ChangeMode(fd, mode));
    }
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
        return Watched(fd, std::string("set ") + name, ForwardingFileSystem::SetAttribute(fd, name, value, size));
    }
    int RemoveAttribute(int fd, const char* name) override {
        return Watched(fd, std::string("remove ") + name, ForwardingFileSystem::RemoveAttribute(fd, name));
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        Watch(fd, "write");
        return ForwardingFileSystem::Write(fd, bytes, size);
    }

private:
    int Watched(int fd, const std::string& call, int result) {
        Watch(fd, call);
        return result;
    }
    void Watch(int fd, const std::string& call) {
        if (call != "create" && call != "reopen" && !seen.count(fd)) return;
        struct stat st {};
        m_.Stat(fd, st);
        mode_t group = st.st_mode >> 3 & 7, other = st.st_mode & 7;
        std::optional<mode_t> user;
        char acl[256];
        ssize_t n = m_.GetAttribute(fd, kAccessAcl, acl, sizeof acl);
        mode_t mask = 7;
        for (ssize_t at = 4; at + 8 <= n; at += 8)
            if (uint8_t(acl[at]) == kMask) mask = acl[at + 2] & 7;
        for (ssize_t at = 4; at + 8 <= n; at += 8) {
            uint32_t id = 0;
            std::memcpy(&id, acl + at + 4, 4);
            if (uint8_t(acl[at]) == kGroup) group = acl[at + 2] & mask;
            if (uint8_t(acl[at]) == kUser && id == 65534) user = acl[at + 2] & mask;
        }
        seen[fd].push_back({call, group, user.value_or(group | other), other});
    }
    ModelFileSystem& m_;
};

// A project of the group 1234 shared through its ACL with the user 65534 (NamedUserAcl).
void MakeSharedProject(ModelFileSystem& m) {
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "old", 0664, 1234);
    m.SetAttributes("/out/A", {{kAccessAcl, NamedUserAcl()}});
}

// A file that replaces another is made 0600 and gets its rights in the order group, ACL, mode,
// all before its first byte: from its creation to its end it gives nobody more than the file it
// replaces gave (the group r--, the user 65534 rw-, the others r--), not even the ACL's mask (rw-)
// to the group while it has no ACL yet.
TEST(PendingFiles, AReplacingFileGivesNobodyMoreThanTheOldOneFromItsCreationOn) {
    for (bool staged : {false, true}) {
        ModelFileSystem m;
        MakeSharedProject(m);
        RightsWatch watch(m);
        {
            UsingFileSystem use(watch);
            Error e = Save("/out/A", staged);
            ASSERT_FALSE(e) << e.Text();
        }
        // The temporary of the file: the one that got the ACL.
        const std::vector<RightsWatch::Seen>* temp = nullptr;
        for (const auto& [fd, seen] : watch.seen)
            for (const auto& s : seen)
                if (s.call == "set system.posix_acl_access") temp = &seen;
        ASSERT_TRUE(temp);
        std::vector<std::string> calls;
        for (const auto& s : *temp) {
            calls.push_back(s.call);
            EXPECT_EQ(s.group & ~mode_t{4}, 0u) << s.call << (staged ? ", staged" : ", beside");
            EXPECT_EQ(s.user & ~mode_t{6}, 0u) << s.call << (staged ? ", staged" : ", beside");
            EXPECT_EQ(s.other & ~mode_t{4}, 0u) << s.call << (staged ? ", staged" : ", beside");
        }
        EXPECT_EQ(temp->front().user, 0u) << "made 0600";
        EXPECT_EQ(calls, (std::vector<std::string>{"create", "group", "set system.posix_acl_access", "mode", "write"}))
            << (staged ? "staged" : "beside");
        EXPECT_EQ(m.AttributesOf("/out/A").at(kAccessAcl), NamedUserAcl());
        EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0664u);
    }
}

// A file's extended attribute on the system's calls, links not followed; empty when it has none.
std::string AttributeOf(const std::string& path, const char* name) {
    char value[512];
    ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

// On the system's own calls and the kernel's ACLs: a new file gets what any file made in its
// folder gets (as one that the test makes with 0666 beside it), the umask's part or the folder's
// default ACL; a file that replaces one without an ACL gets none of the folder's.
TEST(PendingFiles, OnTheSystemsCallsANewFileGetsWhatItsFolderGivesAndAReplacingOneNoAclOfIt) {
    fetest::TempDir dir;
    Umask umask(027);
    fs::create_directory(dir / "out");
    const std::string defaultAcl = NamedUserAcl();
    if (::setxattr((dir / "out").c_str(), kDefaultAcl, defaultAcl.data(), defaultAcl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
    fs::create_directory(dir / "plain");
    ::removexattr((dir / "plain").c_str(), kDefaultAcl);
    for (const std::string folder : {"out", "plain"}) {
        const std::string made = dir / (folder + "/made");
        ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        struct stat want {};
        ASSERT_EQ(::stat(made.c_str(), &want), 0);
        for (bool staged : {false, true}) {
            const std::string name = folder + (staged ? ", staged" : ", beside");
            const std::string target = dir / (folder + "/A"), old = dir / (folder + "/B");
            fs::remove(target);
            Error e = Save(target, staged);
            ASSERT_FALSE(e) << name << ": " << e.Text();
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, want.st_mode & 07777) << name;
            EXPECT_EQ(AttributeOf(target, kAccessAcl), AttributeOf(made, kAccessAcl)) << name;
            // A file without an ACL, replaced.
            fs::remove(old);
            ::close(::open(old.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
            ASSERT_EQ(::removexattr(old.c_str(), kAccessAcl) == 0 || errno == ENODATA, true) << std::strerror(errno);
            ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
            e = Save(old, staged);
            ASSERT_FALSE(e) << name << ": " << e.Text();
            ASSERT_EQ(::stat(old.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
            EXPECT_EQ(AttributeOf(old, kAccessAcl), "") << name;
        }
    }
    EXPECT_NE(AttributeOf(dir / "out/made", kAccessAcl), "");  // the kernel gave it the default ACL
}

// The model's files and folders get of their folder's default ACL what the kernel's do: its
// entries, the owner's, the group class's (the mask, else the group entry) and the others' masked
// by the mode they are made with, and that mode masked by those entries, whatever the umask; no ACL
// where the default ACL names no one and has no mask; and a new folder the default ACL too.
TEST(PendingFiles, TheModelGivesANewFileWhatTheKernelGivesItOfItsFoldersDefaultAcl) {
    const std::vector<std::string> defaults{
        NamedUserDefaultAcl(), AclOf({{kOwner, 7, ~0u}, {kGroup, 5, ~0u}, {kOther, 0, ~0u}}),
        AclOf({{kOwner, 6, ~0u}, {kGroup, 7, ~0u}, {kNamedGroup, 7, 1234}, {kMask, 5, ~0u}, {kOther, 4, ~0u}}),
        AclOf({{kOwner, 7, ~0u}, {kUser, 7, 65534}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}})};
    struct Made {
        mode_t mode;
        std::string acl, defaultAcl;
        bool operator==(const Made&) const = default;
    };
    auto print = [](const Made& m) {
        std::string text = "mode " + std::to_string(m.mode) + ", ACL";
        for (const std::string* acl : {&m.acl, &m.defaultAcl}) {
            for (unsigned char c : *acl) text += " " + std::to_string(c);
            text += " |";
        }
        return text;
    };
    fetest::TempDir dir;
    Umask umask(077);
    for (size_t d = 0; d < defaults.size(); ++d) {
        const std::string folder = dir / ("out" + std::to_string(d));
        fs::create_directory(folder);
        if (::setxattr(folder.c_str(), kDefaultAcl, defaults[d].data(), defaults[d].size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        for (const auto& [asFolder, mode] : std::vector<std::pair<bool, mode_t>>{
                 {false, 0666}, {false, 0600}, {false, 0640}, {true, 0777}, {true, 0750}}) {
            const std::string name = "default ACL " + std::to_string(d) +
                                     (asFolder ? ", a folder of " : ", a file of ") + std::to_string(mode);
            const std::string path = folder + "/made" + std::to_string(mode) + (asFolder ? "d" : "f");
            ModelFileSystem m;
            m.umask = 077;
            m.MakeFolder("/out");
            m.SetAttributes("/out", {{kDefaultAcl, defaults[d]}});
            if (asFolder) {
                ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << name;
                ASSERT_EQ(m.MkdirAt(AT_FDCWD, "/out/made", mode), 0) << name;
            } else {
                ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
                const int fd = m.OpenAt(AT_FDCWD, "/out/made", O_WRONLY | O_CREAT | O_EXCL, mode);
                ASSERT_GE(fd, 0) << name;
                m.Close(fd);
            }
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << name;
            const Made kernels{st.st_mode & 07777, AttributeOf(path, kAccessAcl), AttributeOf(path, kDefaultAcl)};
            auto attributes = m.AttributesOf("/out/made");
            const Made models{m.StatOf("/out/made").st_mode & 07777, attributes[kAccessAcl], attributes[kDefaultAcl]};
            EXPECT_EQ(models, kernels) << name << ": the model's " << print(models) << ", the kernel's "
                                       << print(kernels);
        }
    }
}

// On the system's calls: a new output gets the group that its folder gives new files as it goes
// into place, as one that the test makes there then does: the folder given another group, its
// set-group-id bit taken off or set while the export is written.
TEST(PendingFiles, OnTheSystemsCallsANewFileGetsTheGroupItsFolderGivesAtTheCommit) {
    gid_t groups[2] = {1234, 5678};
    if (::geteuid() != 0) {
        gid_t mine[64];
        const int n = ::getgroups(64, mine);
        if (n < 2) GTEST_SKIP() << "the user is of fewer than two groups";
        groups[0] = mine[0];
        groups[1] = mine[1];
    }
    struct Case {
        const char* name;
        mode_t before, after;  // the folder's mode, of the group groups[0] and then groups[1]
    };
    for (const auto& c : std::vector<Case>{{"another group", 02775, 02775},
                                           {"the set-group-id bit taken off", 02775, 0775},
                                           {"the set-group-id bit set", 0775, 02775}}) {
        fetest::TempDir dir;
        const std::string folder = dir / "out";
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), -1, groups[0]), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
        OutputFolder out;
        PendingFile f;
        Error e = out.Acquire(folder, {});
        if (!e) e = WriteOutput(f, "B", "new", &out);
        ASSERT_FALSE(e) << c.name << ": " << e.Text();
        ASSERT_EQ(::chown(folder.c_str(), -1, groups[1]), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(folder.c_str(), c.after), 0);
        e = out.Commit({&f}, {});
        ASSERT_FALSE(e) << c.name << ": " << e.Text();
        const std::string probe = dir / "out/probe";
        ::close(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        struct stat want {};
        struct stat got {};
        ASSERT_EQ(::stat(probe.c_str(), &want), 0);
        ASSERT_EQ(::stat((dir / "out/B").c_str(), &got), 0);
        EXPECT_EQ(got.st_gid, want.st_gid) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "out/B"), "new") << c.name;
    }
}

// A team's folder: set-group-id, of the group `team`, which the user who writes in it (by the
// others' bits) is not of. What the commit says of an output `name` of the folder that is to be of
// that group and cannot be, for the reason `why`: a new one (which would be of the group `mine`),
// or, without `mine`, one that replaces a file of that group; and what became of the commit. Each
// group is named where the system has a name for it.
std::string RefusedTheTeamsGroup(const std::string& folder, const std::string& name, gid_t team,
                                 std::optional<gid_t> mine, const std::string& why, const std::string& done) {
    const std::string gives = "its folder " + Quoted(folder) + " gives new files";
    const std::string group = "the group " + kelvane::files::GroupNamed(team);
    if (mine)
        return "cannot write " + Quoted(folder + "/" + name) + ": " + gives + " " + group +
               " (set-group-id), which the commit's files cannot get: " + why +
               "; the new file would be of the group " + kelvane::files::GroupNamed(*mine) + ", so " + done;
    return "cannot write " + Quoted(folder + "/" + name) + ": it is of " + group + ", which " + gives +
           " (set-group-id) and the commit's files cannot get: " + why + "; the new file would lose that group, so " +
           done;
}
// Of the staging folder of `folder`, whose mode the run set since the umask left it `left`, which
// keeps the user from writing in it, or (none) since another took its bit off.
std::string BitTakenOff(const std::string& folder, const std::string& left = "") {
    const std::string taken = "the system takes the set-group-id bit off " + Quoted(folder + "/.pivralink-pending") +
                              " as it is set, since this user is not of that group";
    if (left.empty()) return taken;
    return taken + " (its mode had to be set, because the umask left it " + left +
           ", which keeps this user from writing in it: a umask that takes nothing of the user's own rights, as 002 "
           "or 007, keeps the bit and lets the runs work)";
}

// On the system's calls, as a user outside a team's folder's group: the system gives every file
// made there the folder's group, and takes the bit off a folder of that group whose mode the user
// sets, without a word. With the umask 007, a new output gets the group (not the user's own, whose
// members would read and write it) and the mode a file that the user makes there gets, and the
// project of that group that it replaces keeps the group and its mode 0660. Under a umask that
// takes the user's own rights, whose staging folder's mode must be set, the commit fails saying so
// before anything changes.
TEST(PendingFiles, OnTheSystemsCallsAUserOutsideATeamsGroupKeepsItOnTheOutputsOrTheCommitFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a user outside a folder's group";
    constexpr uid_t kUser = 61000;
    constexpr gid_t kMine = 61000, kTeam = 61001;
    for (const mode_t umask : {mode_t{007}, mode_t{0277}}) {
        const std::string name = "umask " + std::to_string(umask);
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 02777);
        const std::string project = dir.Write("team/A", "old A");
        ASSERT_EQ(::chown(project.c_str(), kUser, kTeam), 0);
        ASSERT_EQ(::chmod(project.c_str(), 0660), 0);
        // The rights of the files as the user finds them: A's, B's and a new file's of its own.
        auto rights = [](const std::string& path) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) return std::string("none");
            char text[32];
            std::snprintf(text, sizeof text, "%04o of %u", unsigned(st.st_mode & 07777), unsigned(st.st_gid));
            return std::string(text);
        };
        const std::string said = AsAnotherUser(kUser, kMine, umask, [&] {
            if (::access(team.c_str(), W_OK | X_OK) != 0)
                return "skip: the user cannot reach " + team + ": " + std::strerror(errno);
            OutputFolder out;
            PendingFile a, b;
            Error e = out.Acquire(team, {});
            if (!e) e = WriteOutput(a, "A", "new A", &out);
            if (!e) e = WriteOutput(b, "B", "new B", &out);
            if (!e) e = out.Commit({&a, &b}, {});
            out.Release();
            const std::string made = team + "/made";
            ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            const std::string text = e.Text() + "|" + fetest::ReadFile(project) + "|A " + rights(project) + ", B " +
                                     rights(team + "/B") + ", made " + rights(made);
            ::unlink(made.c_str());
            return text;
        });
        if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
        char made[32];
        std::snprintf(made, sizeof made, "%04o of %u", unsigned(0666 & ~umask), unsigned(kTeam));
        if (umask == 007) {
            EXPECT_EQ(said, "|new A|A 0660 of 61001, B " + std::string(made) + ", made " + made) << name;
        } else {
            EXPECT_EQ(said, RefusedTheTeamsGroup(team, "A", kTeam, std::nullopt, BitTakenOff(team, "2500"),
                                                 "nothing of this commit is done") +
                                "|old A|A 0660 of 61001, B none, made " + made)
                << name;
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(team)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> want{".pivralink-lock", "A", "B"};
        EXPECT_EQ(names, umask == 007 ? want : std::vector<std::string>(want.begin(), want.end() - 1)) << name;
    }
}

// A umask that takes the user's own right to read their new folders (0477) leaves the staging
// folder, the log's and the cache's folders (the first one made as the root of its tree, and one
// below a root that is there) and a working folder ones that the run cannot open: each fails
// saying why, and leaves no folder that would keep every later run out once the umask is mended,
// nor a word in the log of a folder that it could not remove.
TEST(PendingFiles, AFolderThatTheUmaskClosesToItsUserIsSaidAndNotLeftBehind) {
    constexpr uid_t kUser = 61000;
    fetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "job";
    fs::create_directory(folder);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
    }
    auto holds = [&] {
        std::string log;
        OutputFolder out;
        Error e = out.Acquire(folder, {}, [&](const std::string& line) { log += line; });
        out.Release();
        Error logs = kelvane::files::MakePrivateFolder(folder + "/state", "pivralink/logs");
        Error cache = kelvane::files::MakePrivateFolder(folder, "cache/pivralink");
        std::string working;
        {
            kelvane::files::ScopedFolder work;
            working = work.Make(folder).Text();
        }
        // The working folder's name is new each time.
        const std::string named = "cannot make the folder \"" + folder + "/";
        if (working.starts_with(named))
            working.replace(named.size(), working.find('"', named.size()) - named.size(), "NAME");
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
        left.erase(".pivralink-lock");
        std::string text = e.Text() + "|" + log + "|" + logs.Text() + "|" + cache.Text() + "|" + working + "|";
        for (const std::string& name : left) text += name + " ";
        return text;
    };
    auto under = [&](mode_t umask) {
        if (root) return AsAnotherUser(kUser, kUser, umask, holds);
        Umask mask(umask);
        return holds();
    };
    const std::string why = ": Permission denied (the umask left it mode 0300, which keeps this user out of it: a "
                            "umask that takes nothing of the user's own rights, as 022 or 077, lets the runs work)";
    EXPECT_EQ(under(0477), "cannot make the folder " + Quoted(folder + "/.pivralink-pending") + why +
                               "||cannot make the folder " + Quoted(folder + "/state") + why +
                               "|cannot use the folder " + Quoted(folder + "/cache") + why +
                               "|cannot make the folder " + Quoted(folder + "/NAME") + why + "|");
    EXPECT_EQ(under(022), "|||||cache state ");
}

// Root's run (a resume in a user's folder, the way out that a staging folder of root's names)
// replaces a user's private project: the new one stays that user's, who can still open it and
// replace it in turn, rather than root's with the user's rights gone.
TEST(PendingFiles, AFileOfAnotherUserThatRootsRunReplacesKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kUser = 61000;
    constexpr gid_t kMine = 61000;
    fetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "job";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kUser, kMine), 0);
    const std::string project = dir.Write("job/A", "old A");
    ASSERT_EQ(::chown(project.c_str(), kUser, kMine), 0);
    ASSERT_EQ(::chmod(project.c_str(), 0600), 0);
    OutputFolder out;
    PendingFile a;
    Error e = out.Acquire(folder, {});
    if (!e) e = WriteOutput(a, "A", "new A", &out);
    if (!e) e = out.Commit({&a}, {});
    out.Release();
    ASSERT_FALSE(e) << e.Text();
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kMine);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(AsAnotherUser(kUser, kMine, 022, [&] { return fetest::ReadFile(project); }), "new A");
}

// A file of a team's folder replaced by another than its owner. Where the system gives no file to
// another (a network share that maps root to nobody), root's new file is root's and the log says
// so. A teammate's run, which gives no file to another, makes the file it replaces its own
// without a word of an owner. Either way, where ACLs are kept, the new file's ACL names the old
// owner, who may still read and write it (its mode shows the mask that lets that entry through).
TEST(PendingFiles, AnOwnerThatIsNotGivenIsSaidAndATeammatesRunGivesNone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kTeam = 61001;
    // Gives no file to another user, as a share that maps root to nobody.
    class NoOwnerGiven final : public ForwardingFileSystem {
    public:
        int ChangeOwner(int fd, uid_t owner, gid_t group) override {
            if (owner != static_cast<uid_t>(-1)) return errno = EPERM, -1;
            return ForwardingFileSystem::ChangeOwner(fd, owner, group);
        }
    };
    struct Case {
        const char* name;
        uid_t by;     // whose run replaces the file
        mode_t mode;  // the file's, which the new one keeps
        bool ownerRefused;
        uid_t owner;  // the new file's
        bool said;    // whether the log says that its owner could not be kept
    };
    for (const Case& c : std::vector<Case>{{"root's run, no owner given", 0, 0600, true, 0, true},
                                           {"a teammate's run", kMate, 0660, false, kMate, false}}) {
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, 02770);
        const std::string project = dir.Write("team/A", "old A");
        ASSERT_EQ(::chown(project.c_str(), kUser, kTeam), 0);
        ASSERT_EQ(::chmod(project.c_str(), c.mode), 0);
        // Whether its file system keeps ACLs: one that names no one, as its mode.
        const std::string modeAcl = AclOf({{kOwner, 6, ~0u}, {kGroup, c.mode >> 3 & 7, ~0u}, {kOther, 0, ~0u}});
        const bool acls = ::setxattr(project.c_str(), kAccessAcl, modeAcl.data(), modeAcl.size(), 0) == 0;
        auto replaces = [&] {
            std::string log;
            OutputFolder out;
            PendingFile a;
            Error e = out.Acquire(team, {}, [&](const std::string& line) { log += "|" + line; });
            if (!e) e = WriteOutput(a, "A", "new A", &out);
            if (!e) e = out.Commit({&a}, {});
            out.Release();
            return e.Text() + log;
        };
        NoOwnerGiven noOwner;
        std::string said;
        if (c.by != 0) {
            said = AsAnotherUser(c.by, kTeam, 022, replaces);
        } else {
            std::optional<UsingFileSystem> use;
            if (c.ownerRefused) use.emplace(noOwner);
            said = replaces();
        }
        EXPECT_EQ(said, c.said ? "|the new " + Quoted(project) +
                                     " does not have all that the file it replaces had: its owner, the user 61000 "
                                     "(Operation not permitted)"
                               : "")
            << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(project.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, c.owner) << c.name;
        EXPECT_EQ(st.st_gid, kTeam) << c.name;
        EXPECT_EQ(st.st_mode & 07777, acls ? c.mode | 0060 : c.mode) << c.name;
        if (c.owner != 0) {
            EXPECT_EQ(AsAnotherUser(c.owner, kTeam, 022, [&] { return fetest::ReadFile(project); }), "new A") << c.name;
        }
        if (acls) {
            EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022,
                                    [&] {
                                        return std::string(::access(project.c_str(), R_OK) == 0 ? "r" : "") +
                                               (::access(project.c_str(), W_OK) == 0 ? "w" : "");
                                    }),
                      "rw")
                << c.name;
        }
    }
}

// On the system's calls: the project of a team's folder, which the folder's ACL lets a user outside
// its group write in, and whose default ACL lets that user and the maker's group into new files
// (setfacl -m u:carl:rwx and -d -m u:carl:rwx,g::rwx), replaced by its users in turn, each run
// making it its own (and, where the folder hands down no group, of its maker's group, which the
// next maker may not give it): after each turn everyone whom the project let read or write it may
// still, and nobody gets more than it gave, but the user whose run made it, who reads and writes it.
TEST(PendingFiles, OnTheSystemsCallsATeamThatReplacesAFileInTurnKeepsEveryoneItLetIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team's users";
    struct User {
        const char* name;
        uid_t uid;
        gid_t gid;  // the one group that the user is of
    };
    constexpr gid_t kTeam = 61020;
    const User ann{"ann", 61010, 61010}, bob{"bob", 61011, kTeam}, carl{"carl", 61012, 61012},
        mate{"a teammate", 61014, kTeam}, outsider{"an outsider", 61013, 61013};
    const std::vector<User> everyone{ann, bob, carl, mate, outsider};
    // The owner rwx, carl rwx, the group rwx, the others r-x: the folder's ACL, and its default ACL.
    const std::string acl =
        AclOf({{kOwner, 7, ~0u}, {kUser, 7, carl.uid}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}});
    for (const mode_t folderMode : {mode_t{0775}, mode_t{02775}}) {
        char name[32];
        std::snprintf(name, sizeof name, "a folder of mode %04o", unsigned(folderMode));
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, folderMode), project = team + "/A";
        ASSERT_EQ(::chown(team.c_str(), ann.uid, kTeam), 0);
        ASSERT_EQ(::chmod(team.c_str(), folderMode), 0);
        if (::setxattr(team.c_str(), kAccessAcl, acl.data(), acl.size(), 0) != 0 ||
            ::setxattr(team.c_str(), kDefaultAcl, acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        // What each user may do with the project: "r", "w", both or neither.
        auto rights = [&] {
            std::map<std::string, std::string> may;
            for (const User& u : everyone)
                may[u.name] = AsAnotherUser(u.uid, u.gid, 022, [&] {
                    return std::string(::access(project.c_str(), R_OK) == 0 ? "r" : "") +
                           (::access(project.c_str(), W_OK) == 0 ? "w" : "");
                });
            return may;
        };
        std::map<std::string, std::string> before;
        for (const User& by : {ann, bob, carl, ann, bob, carl}) {
            const std::string turn = std::string(name) + ", " + by.name + "'s run";
            EXPECT_EQ(AsAnotherUser(by.uid, by.gid, 022,
                                    [&] {
                                        OutputFolder out;
                                        PendingFile a;
                                        Error e = out.Acquire(team, {});
                                        if (!e) e = WriteOutput(a, "A", std::string("by ") + by.name, &out);
                                        if (!e) e = out.Commit({&a}, {});
                                        return e.Text();
                                    }),
                      "")
                << turn;
            ASSERT_EQ(fetest::ReadFile(project), std::string("by ") + by.name) << turn;
            std::map<std::string, std::string> after = rights();
            EXPECT_EQ(after[by.name], "rw") << turn;
            if (!before.empty()) {
                after.erase(by.name);
                before.erase(by.name);
                struct stat st {};
                EXPECT_EQ(::stat(project.c_str(), &st), 0);
                EXPECT_EQ(after, before) << turn << ": the project of " << st.st_uid << " and " << st.st_gid
                                         << ", of mode " << std::oct << (st.st_mode & 07777);
            }
            before = rights();
        }
    }
}

// On the system's calls: a team's project (0664, of the group G) that another user's run replaces,
// making it that user's own. Everyone whom it let in still gets in, and nobody more but that user:
// its old owner, whether its processes hold G or not (a lead outside the team, whose folder O:G
// 2775 it is), a member of G, and a user whom its ACL names; where the run may not give the new file
// G (its user is not of G, and writes in the folder by the folder's ACL), G's members too, by an
// entry of the new file's ACL. Alike of a project of a mode alone and of one with an ACL.
TEST(PendingFiles, OnTheSystemsCallsWhomTheOldOwnerAndGroupLetInStillGetInAfterATeammatesSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a team's users";
    constexpr gid_t kTeam = 61040;
    constexpr uid_t kOld = 61030, kMaker = 61031, kMate = 61032, kNamed = 61033, kOutsider = 61034;
    struct Case {
        const char* name;
        gid_t oldOwnersGroup;  // the one group of the old owner's processes
        bool makerOfTheTeam;   // else the maker may write in the folder by its ACL alone
        bool acl;              // the project's ACL lets kNamed write; else it has a mode alone
    };
    for (const Case& c : std::vector<Case>{{"its owner outside the team, a mode alone", kOld, true, false},
                                           {"its owner of the team, a mode alone", kTeam, true, false},
                                           {"its owner outside the team, an ACL", kOld, true, true},
                                           {"its owner of the team, an ACL", kTeam, true, true},
                                           {"its group not given, a mode alone", kOld, false, false},
                                           {"its group not given, an ACL", kOld, false, true}}) {
        fetest::TempDir dir;
        const std::string team = TeamFolder(dir, kTeam, c.makerOfTheTeam ? 02775 : 0775), project = team + "/A";
        ASSERT_EQ(::chown(team.c_str(), kOld, kTeam), 0);
        ASSERT_EQ(::chmod(team.c_str(), c.makerOfTheTeam ? 02775 : 0775), 0);
        const gid_t makersGroup = c.makerOfTheTeam ? kTeam : kMaker;
        const std::string folderAcl =
            AclOf({{kOwner, 7, ~0u}, {kUser, 7, kMaker}, {kGroup, 7, ~0u}, {kMask, 7, ~0u}, {kOther, 5, ~0u}});
        if (!c.makerOfTheTeam && ::setxattr(team.c_str(), kAccessAcl, folderAcl.data(), folderAcl.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        dir.Write("team/A", "old A");
        ASSERT_EQ(::chown(project.c_str(), kOld, kTeam), 0);
        ASSERT_EQ(::chmod(project.c_str(), 0664), 0);
        const std::string projectAcl =
            AclOf({{kOwner, 6, ~0u}, {kUser, 6, kNamed}, {kGroup, 6, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
        if (c.acl && ::setxattr(project.c_str(), kAccessAcl, projectAcl.data(), projectAcl.size(), 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no ACLs: " << std::strerror(errno);
        // What each may do with the project, as a process of its one group: "r", "w", both or neither.
        const std::map<std::string, std::pair<uid_t, gid_t>> users{{"the old owner", {kOld, c.oldOwnersGroup}},
                                                                   {"the maker", {kMaker, makersGroup}},
                                                                   {"a mate", {kMate, kTeam}},
                                                                   {"the user named", {kNamed, kNamed}},
                                                                   {"an outsider", {kOutsider, kOutsider}}};
        auto rights = [&] {
            std::map<std::string, std::string> may;
            for (const auto& [who, ids] : users)
                may[who] = AsAnotherUser(ids.first, ids.second, 022, [&] {
                    return std::string(::access(project.c_str(), R_OK) == 0 ? "r" : "") +
                           (::access(project.c_str(), W_OK) == 0 ? "w" : "");
                });
            return may;
        };
        std::map<std::string, std::string> want = rights();
        want["the maker"] = "rw";
        EXPECT_EQ(AsAnotherUser(kMaker, makersGroup, 002,
                                [&] {
                                    OutputFolder out;
                                    PendingFile a;
                                    Error e = out.Acquire(team, {});
                                    if (!e) e = WriteOutput(a, "A", "new A", &out);
                                    if (!e) e = out.Commit({&a}, {});
                                    return e.Text();
                                }),
                  "")
            << c.name;
        ASSERT_EQ(fetest::ReadFile(project), "new A") << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(project.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, kMaker) << c.name;
        EXPECT_EQ(st.st_gid, makersGroup) << c.name;
        EXPECT_EQ(rights(), want) << c.name << ": the project's ACL " << AclAsText(AttributeOf(project, kAccessAcl))
                                  << ", mode " << std::oct << (st.st_mode & 07777);
    }
}

// On the system's calls: a target that this user's run cannot back up or replace because of whose
// file it is: one that another's run left closed to this user (root's under the umask 077 makes a
// new output root's, of mode 0600, in the user's own folder; a teammate's in a team's folder), one
// of this user's own that its mode keeps from being read, or another user's in a sticky folder (of
// root's or a third user's), which keeps this user from renaming it. The failure says whose file it
// is, its mode, the sticky bit, that it is left as it is, and who may move it away; nothing of the
// folder changes. The way out that it gives works: once the user has moved the file away, the next
// run writes it anew.
TEST(PendingFiles, AFileThatKeepsTheRunOutIsSaidWithItsOwnerItsModeAndTheWayOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the layer as a user beside another user's files";
    constexpr uid_t kUser = 61000, kMate = 61002;
    constexpr gid_t kMine = 61000, kTeam = 61001;
    // Whether the kernel refuses a link to a file that the user may not write (fs.protected_hardlinks):
    // the backup is then the file renamed, which the sticky bit refuses before the new file goes in place.
    const bool protectedLinks = fetest::ReadFile("/proc/sys/fs/protected_hardlinks") != "0\n";
    struct Case {
        const char* name;
        mode_t folderMode;      // 0: the user's own folder, of mode 0755; else a team's, of `folderOwner`'s
        uid_t owner;            // of the target A
        mode_t mode;            // of A
        bool removed;           // A is to be removed, not replaced
        std::string said;       // the failure, FOLDER standing for the folder's path and A for A's
        uid_t folderOwner = 0;  // of a team's folder
        std::string acl = "";   // of A, given after its mode; empty: none
    };
    const std::string unread = "cannot back up A: Permission denied; it is a file of the user ";
    const std::string left =
        ", which this user may not read; it is left as it is, and nothing of this commit is done: ";
    const std::string anew = " move it away or remove it, after which the runs write it anew";
    const std::string sticky = std::string(protectedLinks ? "cannot back up" : "cannot write") +
                               " A: Operation not permitted; it is a file of the user 61002, of mode 0644, and FOLDER "
                               "is sticky (mode 1777): only the user 61002, whose file it is, and the user 0 (root), "
                               "whose folder it is, may rename or remove it there; it is left as it is, for a run of "
                               "its owner to replace";
    const std::vector<Case> cases{
        {"root's new file in the user's folder", 0, 0, 0600, false,
         unread + "0 (root), of mode 0600" + left + "this user, whose folder FOLDER is, may" + anew},
        {"root's file to remove in the user's folder", 0, 0, 0600, true,
         unread + "0 (root), of mode 0600" + left + "this user, whose folder FOLDER is, may move it away or remove it"},
        {"a teammate's file in a team's folder", 0777, kMate, 0600, false,
         unread + "61002, of mode 0600" + left + "this user, who may write in FOLDER, may" + anew},
        {"root's file in a sticky folder", 01777, 0, 0600, false,
         unread + "0 (root), of mode 0600" + left +
             "only the user 0 (root), whose file it is, may, FOLDER being sticky (mode 1777)," + anew},
        // Its mode's group bits are the mask, which its group entry does not let the team through.
        {"a teammate's file whose ACL keeps the team out", 0777, kMate, 0660, false,
         unread + "61002, of mode 0660 and the ACL user::rw-,user:61003:rw-,group::---,mask::rw-,other::---" + left +
             "this user, who may write in FOLDER, may" + anew,
         0, AclOf({{kOwner, 6, ~0u}, {fetest::kUser, 6, 61003}, {kGroup, 0, ~0u}, {kMask, 6, ~0u}, {kOther, 0, ~0u}})},
        {"a teammate's file whose ACL lets a user read it and a group write it", 0777, kMate, 0660, false,
         unread +
             "61002, of mode 0660 and the ACL "
             "user::rw-,user:61003:r--,group::---,group:61004:-w-,mask::rw-,other::---" +
             left + "this user, who may write in FOLDER, may" + anew,
         0,
         AclOf({{kOwner, 6, ~0u},
                {fetest::kUser, 4, 61003},
                {kGroup, 0, ~0u},
                {kNamedGroup, 2, 61004},
                {kMask, 6, ~0u},
                {kOther, 0, ~0u}})},
        // setfacl leaves a mask where it takes the last named entry out: the mode says it all.
        {"a teammate's file whose ACL says no more than its mode", 0777, kMate, 0600, false,
         unread + "61002, of mode 0600" + left + "this user, who may write in FOLDER, may" + anew, 0,
         AclOf({{kOwner, 6, ~0u}, {kGroup, 0, ~0u}, {kMask, 0, ~0u}, {kOther, 0, ~0u}})},
        {"the user's own file that its mode closes", 0, kUser, 0200, false,
         "cannot back up A: Permission denied; it is of mode 0200, which keeps this user from reading it; it is left "
         "as it is, and nothing of this commit is done: chmod u+r A lets the runs replace it"},
        {"a teammate's file in a sticky folder", 01777, kMate, 0644, false, sticky},
        // A link to it is made whatever the kernel's rule: the sticky bit refuses the new file.
        {"a teammate's file that the user may write in a sticky folder", 01777, kMate, 0666, false,
         "cannot write A: Operation not permitted; it is a file of the user 61002, of mode 0666, and FOLDER is sticky "
         "(mode 1777): only the user 61002, whose file it is, and the user 0 (root), whose folder it is, may rename or "
         "remove it there; it is left as it is, for a run of its owner to replace"},
        {"a teammate's file in a sticky folder of a third user's", 01777, kMate, 0644, false,
         std::string(protectedLinks ? "cannot back up" : "cannot write") +
             " A: Operation not permitted; it is a file of the user 61002, of mode 0644, and FOLDER is sticky (mode "
             "1777): only the user 61002, whose file it is, the user 61003, whose folder it is, and root may rename or "
             "remove it there; it is left as it is, for a run of its owner to replace",
         61003},
        // Root's own file stays for root's runs, not for "its owner"'s: one that the user may read
        // and write, so that the sticky bit is what refuses.
        {"root's file that the user may write in a sticky folder of a third user's", 01777, 0, 0666, false,
         "cannot write A: Operation not permitted; it is a file of the user 0 (root), of mode 0666, and FOLDER is "
         "sticky (mode 1777): only the user 0 (root), whose file it is, and the user 61003, whose folder it is, may "
         "rename or remove it there; it is left as it is, for a run of root to replace",
         61003},
        // Never linked: it goes into the staging folder itself.
        {"a teammate's file to remove in a sticky folder", 01777, kMate, 0644, true,
         "cannot back up A: Operation not permitted; it is a file of the user 61002, of mode 0644, and FOLDER is "
         "sticky (mode 1777): only the user 61002, whose file it is, and the user 0 (root), whose folder it is, may "
         "rename or remove it there; it is left as it is, for a run of its owner to remove"}};
    // Each file of a folder with its bytes, owner and mode.
    auto files = [](const std::string& folder) {
        std::map<std::string, std::string> found;
        for (const auto& f : fs::directory_iterator(folder)) {
            struct stat st {};
            EXPECT_EQ(::lstat(f.path().c_str(), &st), 0);
            char rights[32];
            std::snprintf(rights, sizeof rights, " (%u, %04o)", unsigned(st.st_uid), unsigned(st.st_mode & 07777));
            found[f.path().filename()] = (S_ISREG(st.st_mode) ? fetest::ReadFile(f.path()) : "") + rights;
        }
        found.erase(".pivralink-lock");  // the folder's, made by its first run
        return found;
    };
    for (const Case& c : cases) {
        fetest::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        std::string folder = dir / "job";
        if (c.folderMode) {
            folder = TeamFolder(dir, kTeam, c.folderMode);
            ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, kTeam), 0);
        } else {
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), kUser, kMine), 0);
        }
        const std::string a = folder + "/A";
        if (c.owner == 0 && !c.removed) {
            // Root's run, under the umask 077, where no output was.
            Umask mask(077);
            OutputFolder out;
            PendingFile f;
            Error e = out.Acquire(folder, {});
            if (!e) e = WriteOutput(f, "A", "the earlier A", &out);
            if (!e) e = out.Commit({&f}, {});
            ASSERT_FALSE(e) << c.name << ": " << e.Text();
        } else {
            dir.Write(fs::relative(a, dir.path()), "the earlier A");
            ASSERT_EQ(::chown(a.c_str(), c.owner, c.owner == kUser ? kMine : kTeam), 0);
        }
        ASSERT_EQ(::chmod(a.c_str(), c.mode), 0);
        // Where the file system keeps no ACLs, the row has nothing to show.
        if (!c.acl.empty() && ::setxattr(a.c_str(), kAccessAcl, c.acl.data(), c.acl.size(), 0) != 0) continue;
        const auto before = files(folder);
        auto run = [&] {
            OutputFolder out;
            PendingFile b;
            Error e = out.Acquire(folder, {});
            if (!e) e = WriteOutput(b, "B", "new B", &out);
            PendingFile f;
            if (!e && !c.removed) e = WriteOutput(f, "A", "new A", &out);
            if (!e) e = c.removed ? out.Commit({&b}, {"A"}) : out.Commit({&b, &f}, {});
            return e.Text();
        };
        std::string said = c.said;
        // A as a word ("the ACL" keeps its A).
        for (auto [from, to] :
             {std::pair{std::string("FOLDER"), Quoted(folder)}, std::pair{std::string(" A:"), " " + Quoted(a) + ":"},
              std::pair{std::string(" A "), " " + Quoted(a) + " "}})
            for (size_t at = said.find(from); at != std::string::npos; at = said.find(from, at + to.size()))
                said.replace(at, from.size(), to);
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, run), said) << c.name;
        EXPECT_EQ(files(folder), before) << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(a.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, c.owner) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        // The way out: moved away by the user where the message says the user may, by its owner else.
        const bool byTheUser = c.owner == kUser || !(c.folderMode & S_ISVTX);
        const uid_t mover = byTheUser ? kUser : c.owner;
        auto done = [](bool ok) { return ok ? std::string() : std::string(std::strerror(errno)); };
        EXPECT_EQ(AsAnotherUser(mover, kTeam, 022,
                                [&] {
                                    return done(c.owner == kUser ? ::chmod(a.c_str(), 0600) == 0
                                                                 : ::rename(a.c_str(), (a + ".kept").c_str()) == 0);
                                }),
                  "")
            << c.name;
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, run), "") << c.name;
        EXPECT_EQ(fetest::ReadFile(folder + "/B"), "new B") << c.name;
        EXPECT_EQ(fs::exists(a) ? fetest::ReadFile(a) : "none", c.removed ? "none" : "new A") << c.name;
    }
}

// On the system's calls: in a sticky folder that is not this user's, a file of the user's own that
// the system will not let the run rename or link for another cause (chattr's immutable or
// append-only attribute) is said with that attribute, not as refused by the sticky bit, which
// lets a user rename the user's own files; nothing of the folder changes.
TEST(PendingFiles, OnTheSystemsCallsTheUsersOwnFileInAStickyFolderIsNotSaidRefusedByTheBit) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can set a file's attributes and run the layer as a user";
    constexpr uid_t kUser = 61000;
    constexpr gid_t kTeam = 61001;
    for (const int flag : {int(FS_IMMUTABLE_FL), int(FS_APPEND_FL)}) {
        const std::string name = flag == FS_IMMUTABLE_FL ? "immutable" : "append-only";
        const std::string letter = flag == FS_IMMUTABLE_FL ? "i" : "a";
        fetest::TempDir dir;
        const std::string folder = TeamFolder(dir, kTeam, 01777), a = folder + "/A";
        dir.Write("team/A", "the earlier A");
        ASSERT_EQ(::chown(a.c_str(), kUser, kTeam), 0);
        const InodeFlags set(a, flag);
        if (set.error) GTEST_SKIP() << "A cannot be made " << name << " here: " << std::strerror(set.error);
        auto run = [&] {
            OutputFolder out;
            PendingFile f;
            Error e = out.Acquire(folder, {});
            if (!e) e = WriteOutput(f, "A", "new A", &out);
            if (!e) e = out.Commit({&f}, {});
            return e.Text();
        };
        EXPECT_EQ(AsAnotherUser(kUser, kTeam, 022, run),
                  "cannot back up " + Quoted(a) + ": Operation not permitted; it is " + name + " (chattr +" + letter +
                      "), which keeps every run, root's too, from replacing or removing it; it is left as it is, and "
                      "nothing of this commit is done: root lets the runs replace it with chattr -" +
                      letter + " " + Quoted(a))
            << name;
        EXPECT_EQ(fetest::ReadFile(a), "the earlier A") << name;
    }
}

// Saves "new" into `target` on the system's calls, as Save does, and checks that a regular file of
// `mode` holds it there: the log's lines.
std::vector<std::string> SavedOnTheSystem(const std::string& target, bool staged, mode_t mode,
                                          const std::string& name) {
    std::vector<std::string> log;
    Error e = Save(target, staged, &log);
    EXPECT_FALSE(e) << name << ": " << e.Text();
    struct stat st {};
    EXPECT_EQ(::lstat(target.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
    EXPECT_EQ(fetest::ReadFile(target), "new") << name;
    return log;
}

// A link under the target's name is replaced by a file with no more access than the file it led
// to (its mode, group, ACL and attributes), which stays as it was; a link that leads to no regular
// file gives 0600. The log says that the link was replaced and where it led.
TEST(PendingFiles, ALinkedTargetIsReplacedByAFileWithTheRightsOfTheFileItLedTo) {
    fetest::TempDir dir;
    Umask umask(022);
    fs::create_directory(dir / "out");
    const std::string shared = dir.Write("private/shared", "old"), kept = dir.Write("private/kept", "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    const std::string acl =
        AclOf({{kOwner, 6, ~0u}, {kUser, 4, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    const bool acls = ::setxattr(shared.c_str(), kAccessAcl, acl.data(), acl.size(), 0) == 0;
    const bool notes = ::setxattr(shared.c_str(), "user.note", "checked", 7, 0) == 0;
    const std::string folder = dir / "private", target = dir / "out/A";
    struct Case {
        std::string leadsTo;
        mode_t wantMode;
        std::string wantAcl, said;
    };
    const std::string replaced = "the symbolic link " + Quoted(target) + " to \"";
    for (const auto& c : std::vector<Case>{
             {"../private/kept", 0600, "",
              replaced + "../private/kept\" is replaced by a file with the rights of the file it leads to"},
             {shared, 0640, acls ? acl : "",
              replaced + shared + "\" is replaced by a file with the rights of the file it leads to"},
             {"../private/missing", 0600, "",
              replaced +
                  "../private/missing\" is replaced by a file of mode 0600, since what it leads to cannot be looked "
                  "at (No such file or directory)"},
             {folder, 0600, "",
              replaced + folder +
                  "\" is replaced by a file of mode 0600, since what it leads to is not a regular file"}}) {
        for (bool staged : {false, true}) {
            const std::string name = c.leadsTo + (staged ? ", staged" : ", beside");
            fs::remove(target);
            fs::create_symlink(c.leadsTo, target);
            const std::vector<std::string> log = SavedOnTheSystem(target, staged, c.wantMode, name);
            EXPECT_EQ(AttributeOf(target, kAccessAcl), c.wantAcl) << name;
            EXPECT_EQ(AttributeOf(target, "user.note"), notes && c.leadsTo == shared ? "checked" : "") << name;
            if (staged) {
                EXPECT_EQ(log, std::vector<std::string>{c.said}) << name;
            }
        }
    }
    EXPECT_EQ(fetest::ReadFile(kept) + fetest::ReadFile(shared), "oldold");
}

// ---------------------------------------------------------------- special files

// A FIFO, a device or a socket of mode 0600 under the target's name, or a link that leads to one,
// lends no rights: the new file is the user's alone, not what the umask leaves a new file. None
// is ever opened: not by the look at it, nor by the commit's backup of it where inode numbers do
// not last (NFS), which reads a regular file for its digest. The log says what was replaced.
TEST(PendingFiles, ASpecialFileUnderTheTargetsNameIsNeverOpenedAndLendsNoRights) {
    struct Case {
        const char* name;
        mode_t type;
        bool linked;  // the target a link to it
        std::string said;
    };
    auto replaced = [](const std::string& kind) {
        return "the " + kind + " \"/out/A\" is replaced by a file of mode 0600, since it is not a regular file";
    };
    for (const auto& c : std::vector<Case>{{"a FIFO", S_IFIFO, false, replaced("FIFO")},
                                           {"a character device", S_IFCHR, false, replaced("character device")},
                                           {"a block device", S_IFBLK, false, replaced("block device")},
                                           {"a socket", S_IFSOCK, false, replaced("socket")},
                                           {"a link to a FIFO", S_IFIFO, true,
                                            "the symbolic link \"/out/A\" to \"fifo\" is replaced by a file of "
                                            "mode 0600, since what it leads to is a FIFO"}}) {
        for (const char* kind : {"ext4", "nfs"}) {
            for (bool staged : {false, true}) {
                const std::string name = c.name + std::string(", ") + kind + (staged ? ", staged" : ", beside");
                ModelFileSystem m(KindNamed(kind));
                m.umask = 022;
                m.MakeFolder("/out");
                m.MakeSpecial(c.linked ? "/out/fifo" : "/out/A", c.type, 0600);
                if (c.linked) m.MakeLink("/out/A", "fifo");
                std::vector<std::string> log;
                {
                    UsingFileSystem use(m);
                    Error e = Save("/out/A", staged, &log);
                    ASSERT_FALSE(e) << name << ": " << e.Text();
                }
                const struct stat st = m.StatOf("/out/A");
                EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
                EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
                EXPECT_EQ(m.Files("/out")["A"], "new") << name;
                EXPECT_EQ(m.specialOpens, 0) << name;
                if (staged) {
                    EXPECT_EQ(log, std::vector<std::string>{c.said}) << name;
                }
            }
        }
    }
}

// A file that replaces a FIFO is the user's alone: not even its folder's default ACL, which a new
// file there gets, gives anyone else a right to it.
TEST(PendingFiles, AFileThatReplacesASpecialFileHasNoneOfItsFoldersDefaultAcl) {
    const std::string defaultAcl =
        AclOf({{kOwner, 7, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
    for (bool staged : {false, true}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.SetAttributes("/out", {{kDefaultAcl, defaultAcl}});
        m.MakeSpecial("/out/A", S_IFIFO, 0644);
        {
            UsingFileSystem use(m);
            Error e = Save("/out/A", staged);
            ASSERT_FALSE(e) << e.Text();
        }
        EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u) << staged;
        EXPECT_EQ(m.AttributesOf("/out/A").count(kAccessAcl), 0u) << staged;
    }
}

// On the system's own calls: a FIFO, a socket and (where the user may make one) a device node
// under the target's name are replaced by a file of mode 0600 whatever the umask leaves, their
// backups hard links that nothing reads (a FIFO opened to be read would wait for a writer).
TEST(PendingFiles, OnTheSystemsCallsASpecialFileIsReplacedByAFileOfTheUsersAlone) {
    fetest::SocketDir dir;  // so that the socket's path fits whatever TMPDIR is
    Umask umask(022);
    fs::create_directory(dir / "out");
    const std::string target = dir / "out/A";
    auto fifo = [&] { return ::mkfifo(target.c_str(), 0600); };
    auto socket = [&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (target.size() >= sizeof address.sun_path) return errno = ENAMETOOLONG, -1;
        std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int bound = fd < 0 ? -1 : ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (fd >= 0) ::close(fd);
        return bound;
    };
    auto device = [&] { return ::mknod(target.c_str(), S_IFCHR | 0600, ::makedev(1, 3)); };
    for (const auto& [kind, make] : std::vector<std::pair<std::string, std::function<int()>>>{
             {"FIFO", fifo}, {"socket", socket}, {"character device", device}}) {
        for (bool staged : {false, true}) {
            const std::string name = kind + (staged ? ", staged" : ", beside");
            fs::remove(target);
            if (make() != 0) {
                EXPECT_NE(kind, "FIFO") << std::strerror(errno);
                continue;  // a device node takes a privilege, a socket a short path
            }
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0) << name;
            const std::vector<std::string> log = SavedOnTheSystem(target, staged, 0600, name);
            if (staged) {
                EXPECT_EQ(log, std::vector<std::string>{"the " + kind + " " + Quoted(target) +
                                                        " is replaced by a file of mode 0600, since it is not a "
                                                        "regular file"})
                    << name;
            }
        }
    }
}

// ---------------------------------------------------------------- rights at the commit

// The file put in place has the rights that its target gives at the commit, whatever it gave
// when the file was made: a user who makes the project private, takes a reader out of its ACL or
// takes the ACL away, gives it another group or opens it up while the export is written gets a
// project of those rights; one who removes it gets what a new file of the folder gets (no more
// than the umask leaves, or the folder's default ACL); one who makes it, or a FIFO, under the name
// gets what that lends. Alike where the commit backs the target up by a hard link, through which
// it looks at it, and where it renames it; the log says what the file put in place replaced.
TEST(PendingFiles, TheFilePutInPlaceHasTheRightsThatItsTargetGivesAtTheCommit) {
    // The user 65534 rw-, the group r--, mask rw-, others r--; without the user, others ---.
    const std::string reader = NamedUserAcl();
    const std::string noReader = AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    const std::string defaultAcl =
        AclOf({{kOwner, 7, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}});
    using Change = std::function<void(ModelFileSystem&)>;
    struct Case {
        const char* name;
        Change before, meanwhile;
        mode_t wantMode;
        gid_t wantGroup;
        std::string wantAcl;
        std::vector<std::string> said;
    };
    auto made = [](mode_t mode, const std::string& acl = "", gid_t group = 0) {
        return [=](ModelFileSystem& m) {
            m.MakeFile("/out/A", "old", mode, group);
            if (!acl.empty()) m.SetAcl("/out/A", acl);
        };
    };
    const Change removed = [](ModelFileSystem& m) { m.UnlinkAt(AT_FDCWD, "/out/A", 0); };
    for (const auto& c : std::vector<Case>{
             {"made private", made(0644), [](ModelFileSystem& m) { m.Chmod("/out/A", 0600); }, 0600, 0, "", {}},
             {"a reader taken out of its ACL",
              made(0664, reader),
              [&](ModelFileSystem& m) { m.SetAcl("/out/A", noReader); },
              0640,
              0,
              noReader,
              {}},
             {"its ACL taken away",
              made(0664, reader),
              [](ModelFileSystem& m) {
                  m.SetAcl("/out/A", "");
                  m.Chmod("/out/A", 0640);
              },
              0640,
              0,
              "",
              {}},
             {"given another group",
              made(0640, "", 1234),
              [](ModelFileSystem& m) { m.Chgrp("/out/A", 5678); },
              0640,
              5678,
              "",
              {}},
             {"opened up", made(0600), [](ModelFileSystem& m) { m.Chmod("/out/A", 0644); }, 0644, 0, "", {}},
             {"removed", made(0600), removed, 0644, 0, "", {}},
             {"removed, under a default ACL",
              [&](ModelFileSystem& m) {
                  m.SetAttributes("/out", {{kDefaultAcl, defaultAcl}});
                  made(0600)(m);
              },
              removed,
              0664,
              0,
              AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 6, ~0u}, {kOther, 4, ~0u}}),
              {}},
             {"made meanwhile", [](ModelFileSystem&) {}, made(0600), 0600, 0, "", {}},
             {"a FIFO made meanwhile",
              [](ModelFileSystem&) {},
              [](ModelFileSystem& m) { m.MakeSpecial("/out/A", S_IFIFO, 0644); },
              0600,
              0,
              "",
              {"the FIFO \"/out/A\" is replaced by a file of mode 0600, since it is not a regular file"}}}) {
        for (bool links : {true, false}) {
            const std::string name = c.name + std::string(links ? "" : ", without hard links");
            ModelFileSystem m;
            m.umask = 022;
            m.linkError = links ? 0 : EPERM;
            m.MakeFolder("/out");
            c.before(m);
            std::vector<std::string> log;
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", true, &log, [&] { c.meanwhile(m); });
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            const struct stat st = m.StatOf("/out/A");
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name;
            EXPECT_EQ(st.st_gid, c.wantGroup) << name;
            auto attributes = m.AttributesOf("/out/A");
            EXPECT_EQ(attributes.count(kAccessAcl) ? attributes[kAccessAcl] : "", c.wantAcl) << name;
            EXPECT_EQ(log, c.said) << name;
            EXPECT_EQ(m.specialOpens, 0) << name;
            EXPECT_EQ(m.Names("/out"), (std::vector<std::string>{".pivralink-lock", "A"})) << name;
        }
    }
}

// The extended attributes of the file put in place are those of its target at the commit, as its
// mode, group and ACL are: a label taken off the project while the export is written is not on the
// new project, one changed is changed, and a project removed or replaced by a FIFO meanwhile lends
// none. Alike with and without hard links.
TEST(PendingFiles, TheFilePutInPlaceHasTheAttributesOfItsTargetAtTheCommit) {
    using Attributes = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::function<void(ModelFileSystem&)> meanwhile;
        Attributes want;
    };
    for (const auto& c :
         std::vector<Case>{{"a label taken off",
                            [](ModelFileSystem& m) {
                                m.SetAttributes("/out/A", {{"user.kept", "yes"}});
                            },
                            {{"user.kept", "yes"}}},
                           {"a label changed",
                            [](ModelFileSystem& m) {
                                m.SetAttributes("/out/A", {{"user.label", "final"}, {"user.kept", "yes"}});
                            },
                            {{"user.label", "final"}, {"user.kept", "yes"}}},
                           {"every label taken off, and the mode changed",
                            [](ModelFileSystem& m) {
                                m.SetAttributes("/out/A", {});
                                m.Chmod("/out/A", 0600);
                            },
                            {}},
                           {"removed", [](ModelFileSystem& m) { m.UnlinkAt(AT_FDCWD, "/out/A", 0); }, {}},
                           {"replaced by a FIFO",
                            [](ModelFileSystem& m) {
                                m.UnlinkAt(AT_FDCWD, "/out/A", 0);
                                m.MakeSpecial("/out/A", S_IFIFO, 0644);
                            },
                            {}}}) {
        for (bool links : {true, false}) {
            const std::string name = c.name + std::string(links ? "" : ", without hard links");
            ModelFileSystem m;
            m.linkError = links ? 0 : EPERM;
            m.MakeFolder("/out");
            m.MakeFile("/out/A", "old", 0644);
            m.SetAttributes("/out/A", {{"user.label", "draft"}, {"user.kept", "yes"}});
            {
                UsingFileSystem use(m);
                Error e = Save("/out/A", true, nullptr, [&] { c.meanwhile(m); });
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(m.Files("/out")["A"], "new") << name;
            EXPECT_EQ(m.AttributesOf("/out/A"), c.want) << name;
        }
    }
}

// An attribute that the new file never got (the system refused it a label that only the system
// may set, or had no room for a note) and that the target no longer has is not said as one that
// could not be taken off.
TEST(PendingFiles, AnAttributeTheNewFileNeverGotIsNotSaidAsOneThatStays) {
    for (const auto& [attribute, err] :
         std::vector<std::pair<std::string, int>>{{"security.label", EPERM}, {"user.note", ENOSPC}}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/A", "old", 0644);
        m.SetAttributes("/out/A", {{attribute, "a"}, {"user.kept", "yes"}});
        m.refusedAttributes = {{attribute, err}};
        std::vector<std::string> log;
        {
            UsingFileSystem use(m);
            Error e = Save("/out/A", true, &log, [&] { m.SetAttributes("/out/A", {{"user.kept", "yes"}}); });
            ASSERT_FALSE(e) << attribute << ": " << e.Text();
        }
        EXPECT_EQ(m.AttributesOf("/out/A"), (std::map<std::string, std::string>{{"user.kept", "yes"}})) << attribute;
        EXPECT_EQ(log, std::vector<std::string>{}) << attribute;
    }
}

// A temporary given the target's rights again at the commit is made the user's alone first: from
// the moment it is opened again to its end, nobody gets a right that the target no longer gives
// (a reader taken out of the ACL, the others left with nothing, another group), not while its
// group changes before its ACL does.
TEST(PendingFiles, ATemporaryGivenOtherRightsAtTheCommitGivesNobodyMoreThanTheTargetNowDoes) {
    const std::string noReader = AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    ModelFileSystem m;
    MakeSharedProject(m);
    RightsWatch watch(m);
    {
        UsingFileSystem use(watch);
        Error e = Save("/out/A", true, nullptr, [&] {
            m.Chgrp("/out/A", 5678);
            m.SetAcl("/out/A", noReader);
        });
        ASSERT_FALSE(e) << e.Text();
    }
    const std::vector<RightsWatch::Seen>* reopened = nullptr;
    for (const auto& [fd, seen] : watch.seen)
        if (seen.front().call == "reopen") reopened = &seen;
    ASSERT_TRUE(reopened);
    for (size_t i = 1; i < reopened->size(); ++i) {
        const RightsWatch::Seen& s = (*reopened)[i];
        EXPECT_EQ(s.group & ~mode_t{4}, 0u) << s.call;
        EXPECT_EQ(s.user & ~mode_t{4}, 0u) << s.call;  // as one of the group, at most
        EXPECT_EQ(s.other, 0u) << s.call;
    }
    EXPECT_EQ(m.AttributesOf("/out/A").at(kAccessAcl), noReader);
    EXPECT_EQ(m.StatOf("/out/A").st_gid, 5678u);
}

// Calls `during` once, right before the layer renames a file to `to` (the journal's rename, after
// the commit looked at the targets' rights; or a temporary's into place), or with `after`, right
// after the rename.
class BeforeTheRename final : public ForwardingFileSystem {
public:
    BeforeTheRename(FileSystem& next, std::string to, std::function<void()> during, bool after = false)
        : ForwardingFileSystem(next), to_(std::move(to)), during_(std::move(during)), after_(after) {}
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        if (!after_) Now(to);
        int r = ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
        if (after_ && r == 0) Now(to);
        return r;
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        if (!after_) Now(to);
        int r = ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
        if (after_ && r == 0) Now(to);
        return r;
    }

private:
    void Now(const char* to) {
        if (during_ && fs::path(to).filename() == to_) std::exchange(during_, nullptr)();
    }
    std::string to_;
    std::function<void()> during_;
    bool after_;
};

// The rights that a file put in place ends with are those that the file it replaces (the very
// file, which its backup holds) or, for a new file, its folder gives once it is in place: a change
// made after the commit looked at them, while the journal is written or right before the rename
// into place, is taken too where it narrows them: the project made private, a user denied in its
// ACL, a named entry taken out, the mask set to nothing; for a new file, its folder's default ACL
// taken off or changed to deny a user. Another group, whose members get what the earlier group's
// did not, is taken with only what both gave everyone (the ACL's reader among the others then).
// With and without hard links.
TEST(PendingFiles, TheRightsAreThoseThatTheTargetGivesAtTheRename) {
    const std::string reader = NamedUserAcl();  // the user 65534 rw-, the group r--, mask rw-, others r--
    const std::string denied = DeniedUserAcl();
    const std::string noReader = AclOf({{kOwner, 6, ~0u}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 4, ~0u}});
    const std::string masked =
        AclOf({{kOwner, 6, ~0u}, {kUser, 6, 65534}, {kGroup, 4, ~0u}, {kMask, 0, ~0u}, {kOther, 4, ~0u}});
    const std::string defaultAcl = NamedUserDefaultAcl();
    const std::string deniedDefault = DeniedUserAcl(7);
    struct Rights {
        mode_t mode = 0;
        gid_t group = 0;
        std::string acl;
        bool operator==(const Rights&) const = default;
    };
    auto rightsOf = [](ModelFileSystem& m, const std::string& path) {
        const struct stat st = m.StatOf(path);
        auto attributes = m.AttributesOf(path);
        return Rights{st.st_mode & 07777, st.st_gid, attributes.count(kAccessAcl) ? attributes[kAccessAcl] : ""};
    };
    // What a new file of the folder gets: one made there with 0666, as the test's own probe.
    auto newFileRights = [&](ModelFileSystem& m) {
        int fd = m.OpenAt(AT_FDCWD, "/out/probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        m.Close(fd);
        Rights r = rightsOf(m, "/out/probe");
        m.UnlinkAt(AT_FDCWD, "/out/probe", 0);
        return r;
    };
    using Change = std::function<void(ModelFileSystem&)>;
    struct Case {
        const char* name;
        const char* target;
        Change meanwhile;
        std::optional<Rights> narrowed = std::nullopt;  // else those that the target gives
    };
    for (const auto& c : std::vector<Case>{
             {"made private", "A", [](ModelFileSystem& m) { m.Chmod("/out/A", 0600); }},
             {"a user denied", "A", [&](ModelFileSystem& m) { m.SetAcl("/out/A", denied); }},
             {"a named entry taken out", "A", [&](ModelFileSystem& m) { m.SetAcl("/out/A", noReader); }},
             {"the mask set to nothing", "A", [&](ModelFileSystem& m) { m.SetAcl("/out/A", masked); }},
             {"another group", "A", [](ModelFileSystem& m) { m.Chgrp("/out/A", 5678); }, Rights{0644, 5678, ""}},
             {"its folder's default ACL taken off", "B", [](ModelFileSystem& m) { m.SetAttributes("/out", {}); }},
             {"its folder's default ACL denying a user", "B", [&](ModelFileSystem& m) {
                  m.SetAttributes("/out", {{kDefaultAcl, deniedDefault}});
              }}}) {
        for (bool links : {true, false}) {
            // Without hard links the target is in the staging folder by the rename, out of the user's reach.
            for (const char* when : {"journal", "rename"}) {
                if (!links && std::string(when) == "rename" && std::string(c.target) == "A") continue;
                const std::string name = c.name + std::string(links ? "" : ", without hard links") + ", at the " + when;
                const std::string target = std::string("/out/") + c.target;
                ModelFileSystem m;
                m.umask = 022;
                m.linkError = links ? 0 : EPERM;
                m.MakeFolder("/out");
                m.SetAttributes("/out", {{kDefaultAcl, defaultAcl}});
                if (std::string(c.target) == "A") {
                    m.MakeFile(target, "old", 0664, 1234);
                    m.SetAcl(target, reader);
                }
                Rights want;
                BeforeTheRename changing(m, std::string(when) == "journal" ? "journal" : c.target, [&] {
                    c.meanwhile(m);
                    want = c.narrowed                     ? *c.narrowed
                           : std::string(c.target) == "A" ? rightsOf(m, target)
                                                          : newFileRights(m);
                });
                {
                    UsingFileSystem use(changing);
                    Error e = Save(target, true);
                    ASSERT_FALSE(e) << name << ": " << e.Text();
                }
                EXPECT_EQ(m.Files("/out")[c.target], "new") << name;
                const Rights got = rightsOf(m, target);
                EXPECT_EQ(got.mode, want.mode) << name;
                EXPECT_EQ(got.group, want.group) << name;
                EXPECT_EQ(got.acl, want.acl) << name;
            }
        }
    }
}

// The folder /out of a model whose umask is 022, with hard links or without.
void MakeTheFolder(ModelFileSystem& m, bool links) {
    m.umask = 022;
    m.linkError = links ? 0 : EPERM;
    m.MakeFolder("/out");
}

// Fails with EIO each read of the ACL of a file that the layer made under a temporary's name (an
// output, under its target's name too once in place), as a file whose ACL cannot be read back;
// the ACLs of the other files are read as they are.
class OwnAclsUnread final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        struct stat st {};
        if (fd >= 0 && (flags & O_CREAT) && fs::path(name).filename().string().starts_with("file.") &&
            Stat(fd, st) == 0)
            made_.insert(st.st_ino);
        return fd;
    }
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override {
        struct stat st {};
        if (std::string(name) == kAccessAcl && Stat(fd, st) == 0 && made_.count(st.st_ino)) return errno = EIO, -1;
        return ForwardingFileSystem::GetAttribute(fd, name, value, size);
    }

private:
    std::set<ino_t> made_;
};

// A change made right after the rename into place, which no longer concerns the new file, never
// widens what it gives: the earlier file opened up through a link kept to it (made readable, its
// deny entry taken out, given another group and opened up, its ACL taken away with its group's
// bits left at the mask's, more than its group entry gave), a new file's folder's default ACL
// opened to a user. The new file has only what both the rights before and after give, its group
// the least that any of its members got, and the log says so; a new file whose ACL cannot be read
// back counts as giving its group and the others nothing. A change that narrows them is taken as
// it is. Rights that the user gave the new file right after the rename stay as they were set, and
// the log says so.
TEST(PendingFiles, AChangeRightAfterTheRenameNeverWidensTheNewFile) {
    const std::string denied = DeniedUserAcl();
    const std::string deniedDefault = DeniedUserAcl(7);
    const std::string openedDefault = NamedUserDefaultAcl();
    using Change = std::function<void(ModelFileSystem&)>;
    struct Case {
        const char* name;
        const char* target;
        Change before, after;
        mode_t wantMode;
        gid_t wantGroup;
        std::string wantAcl, said;
        bool ownAclUnread = false;  // the new file's ACL cannot be read back (OwnAclsUnread)
    };
    auto old = [](mode_t mode, gid_t group = 0, const std::string& acl = "") {
        return [=](ModelFileSystem& m) {
            m.MakeFile("/out/A", "old", mode, group);
            if (!acl.empty()) m.SetAcl("/out/A", acl);
            m.LinkAt(AT_FDCWD, "/out/A", AT_FDCWD, "/out/kept");
        };
    };
    // The earlier file's ACL taken away, its mode set to `mode`.
    auto withoutAcl = [](mode_t mode) {
        return [=](ModelFileSystem& m) {
            m.SetAcl("/out/kept", "");
            m.Chmod("/out/kept", mode);
        };
    };
    auto narrowed = [](const char* target, const char* mode) {
        return std::string("the rights for \"/out/") + target +
               "\" changed while the commit put it in place: the new file has only what both the earlier and the "
               "later ones give (mode " +
               mode + ")";
    };
    for (const auto& c : std::vector<Case>{
             {"the earlier file made readable", "A", old(0600), [](ModelFileSystem& m) { m.Chmod("/out/kept", 0644); },
              0600, 0, "", narrowed("A", "0600")},
             {"the earlier file's deny entry taken out", "A", old(0644, 0, denied),
              [](ModelFileSystem& m) {
                  m.SetAcl("/out/kept", "");
                  m.Chmod("/out/kept", 0644);
              },
              0600, 0, "", narrowed("A", "0600")},
             {"the earlier file's ACL taken away, its group's bits left at the mask's", "A",
              old(0664, 0, NamedUserAcl()), withoutAcl(0660), 0640, 0, "", narrowed("A", "0640")},
             {"the earlier file's deny entry taken out, the new file's ACL not read back", "A", old(0644, 0, denied),
              withoutAcl(0644), 0600, 0, "", narrowed("A", "0600"), true},
             {"the earlier file given another group and opened up", "A", old(0640),
              [](ModelFileSystem& m) {
                  m.Chgrp("/out/kept", 1234);
                  m.Chmod("/out/kept", 0644);
              },
              0600, 1234, "", narrowed("A", "0600")},
             {"the earlier file made private", "A", old(0644), [](ModelFileSystem& m) { m.Chmod("/out/kept", 0600); },
              0600, 0, "", ""},
             {"the new file made private, the earlier one opened to its group", "A", old(0604),
              [](ModelFileSystem& m) {
                  m.Chmod("/out/A", 0600);
                  m.Chmod("/out/kept", 0644);
              },
              0600, 0, "",
              "the rights of the new \"/out/A\" were changed while the commit put it in place, and are left as "
              "they were set (mode 0600)"},
             {"the folder's default ACL opened to a user", "B",
              [&](ModelFileSystem& m) {
                  m.SetAttributes("/out", {{kDefaultAcl, deniedDefault}});
              },
              [&](ModelFileSystem& m) {
                  m.SetAttributes("/out", {{kDefaultAcl, openedDefault}});
              },
              0644, 0, DeniedUserAcl(), narrowed("B", "0644")}}) {
        for (bool links : {true, false}) {
            if (!links && std::string(c.target) == "A") continue;  // no link kept to the earlier file then
            const std::string name = c.name + std::string(links ? "" : ", without hard links");
            const std::string target = std::string("/out/") + c.target;
            ModelFileSystem m;
            MakeTheFolder(m, links);
            c.before(m);
            OwnAclsUnread unread(m);
            kelvane::files::FileSystem& below = c.ownAclUnread ? static_cast<kelvane::files::FileSystem&>(unread) : m;
            BeforeTheRename changing(
                below, c.target, [&] { c.after(m); }, true);
            std::vector<std::string> log;
            {
                UsingFileSystem use(changing);
                Error e = Save(target, true, &log);
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            const struct stat st = m.StatOf(target);
            EXPECT_EQ(m.Files("/out")[c.target], "new") << name;
            EXPECT_EQ(st.st_mode & 07777, c.wantMode) << name;
            EXPECT_EQ(st.st_gid, c.wantGroup) << name;
            auto attributes = m.AttributesOf(target);
            EXPECT_EQ(attributes.count(kAccessAcl) ? attributes[kAccessAcl] : "", c.wantAcl) << name;
            EXPECT_EQ(log, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said}) << name;
        }
    }
}

// On the system's calls, root's run replaces a file of one user's that another user is given right
// after the rename into place (a change that no longer concerns the new file): the new file stays
// the first user's, as the commit gave it, and gets no more than the file gave then.
TEST(PendingFiles, OnTheSystemsCallsAFileGivenToAnotherUserAfterTheRenameLeavesTheNewOneItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    constexpr uid_t kUser = 61000, kOther = 61002;
    constexpr gid_t kMine = 61000;
    fetest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir / "job", target = folder + "/A", kept = folder + "/kept";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kUser, kMine), 0);
    dir.Write("job/A", "old");
    ASSERT_EQ(::chown(target.c_str(), kUser, kMine), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::link(target.c_str(), kept.c_str()), 0);
    BeforeTheRename changing(
        kelvane::files::SystemFileSystem(), "A", [&] { ASSERT_EQ(::chown(kept.c_str(), kOther, kMine), 0); }, true);
    {
        UsingFileSystem use(changing);
        Error e = Save(target, true);
        ASSERT_FALSE(e) << e.Text();
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(fetest::ReadFile(target), "new");
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kMine);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A new file has what its folder gives new files when it goes into place from the rename on, not
// only once the commit mends it: its folder's default ACL given, taken off or changed to deny a
// user while the export is written is taken when the commit looks at its targets. With and
// without hard links.
TEST(PendingFiles, ANewFileHasWhatItsFolderGivesAtTheCommitFromItsRenameOn) {
    const std::string defaultAcl = NamedUserDefaultAcl();
    const std::string deniedDefault =
        AclOf({{kOwner, 7, ~0u}, {kUser, 0, 65534}, {kGroup, 4, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}});
    struct Rights {
        mode_t mode = 0;
        std::string acl;
        bool operator==(const Rights&) const = default;
    };
    auto rightsOf = [](ModelFileSystem& m, const std::string& path) {
        auto attributes = m.AttributesOf(path);
        return Rights{m.StatOf(path).st_mode & 07777, attributes.count(kAccessAcl) ? attributes[kAccessAcl] : ""};
    };
    struct Case {
        const char* name;
        std::string before, after;  // the folder's default ACL (empty: none)
    };
    for (const auto& c : std::vector<Case>{{"a default ACL given", "", deniedDefault},
                                           {"its default ACL taken off", defaultAcl, ""},
                                           {"its default ACL changed to deny a user", defaultAcl, deniedDefault}}) {
        for (bool links : {true, false}) {
            const std::string name = c.name + std::string(links ? "" : ", without hard links");
            ModelFileSystem m;
            MakeTheFolder(m, links);
            auto giveDefault = [&](const std::string& acl) {
                m.SetAttributes("/out", acl.empty() ? std::map<std::string, std::string>{}
                                                    : std::map<std::string, std::string>{{kDefaultAcl, acl}});
            };
            giveDefault(c.before);
            Rights want, atTheRename;
            BeforeTheRename renamed(
                m, "B", [&] { atTheRename = rightsOf(m, "/out/B"); }, true);
            {
                UsingFileSystem use(renamed);
                Error e = Save("/out/B", true, nullptr, [&] {
                    giveDefault(c.after);
                    m.Close(m.OpenAt(AT_FDCWD, "/out/probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                    want = rightsOf(m, "/out/probe");
                    m.UnlinkAt(AT_FDCWD, "/out/probe", 0);
                });
                ASSERT_FALSE(e) << name << ": " << e.Text();
            }
            EXPECT_EQ(atTheRename, want) << name;
            EXPECT_EQ(rightsOf(m, "/out/B"), want) << name;
        }
    }
}

// Calls `during` once, right before the first sync of a folder once `armed` says so.
class BeforeASync final : public ForwardingFileSystem {
public:
    BeforeASync(FileSystem& next, std::function<bool()> armed, std::function<void()> during)
        : ForwardingFileSystem(next), armed_(std::move(armed)), during_(std::move(during)) {}
    int Sync(int fd) override {
        if (during_ && armed_()) std::exchange(during_, nullptr)();
        return ForwardingFileSystem::Sync(fd);
    }

private:
    std::function<bool()> armed_;
    std::function<void()> during_;
};

// The mend after the rename is of the commit's own file only: a user's file saved over it once it
// is in place (after the commit's look at it there, at the output folder's sync) keeps the rights
// it was saved with, though the commit's would have been mended.
TEST(PendingFiles, AUsersFileSavedOverTheNewOneKeepsItsRights) {
    ModelFileSystem m;
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "old", 0644);
    m.MakeFile("/out/saved", "the user's", 0644);
    // Made private after the commit looked at it: the commit's file would be mended to 0600.
    BeforeTheRename journal(m, "journal", [&] { m.Chmod("/out/A", 0600); });
    bool placed = false;
    BeforeTheRename renamed(
        journal, "A", [&] { placed = true; }, true);
    BeforeASync saved(
        renamed, [&] { return placed; }, [&] { ASSERT_EQ(m.RenameAt(AT_FDCWD, "/out/saved", AT_FDCWD, "/out/A"), 0); });
    {
        UsingFileSystem use(saved);
        Error e = Save("/out/A", true);
        ASSERT_FALSE(e) << e.Text();
    }
    EXPECT_EQ(m.Files("/out")["A"], "the user's");
    EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0644u);
}

// ---------------------------------------------------------------- a team's folder

// In the model, as a user outside a team's folder's group: a file made there is of the folder's
// group, and a mode change of a folder of that group takes its set-group-id bit off. With the
// umask 007 a new output and the project of that group that it replaces get the group, as a file
// that the user makes there does, and their modes. Where the commit's files cannot get the group,
// an output that is to be of it is refused, and the folder's files are as they were: a umask that
// takes the user's own rights (the staging folder's mode set, its bit taken off), the folder made
// set-group-id while the files are written (the staging folder, of the user's group, not given the
// folder's, whatever the umask), or right before the rename, which the mend after it finds, or the
// staging folder's bit taken off by another (said without the umask, which has no part in it).
TEST(PendingFiles, InATeamsFolderTheOutputsGetTheGroupItGivesOrTheCommitFails) {
    constexpr gid_t kTeam = 1234;
    const std::string groupRefused =
        "the system does not give " + Quoted("/out/.pivralink-pending") + " that group (Operation not permitted)";
    struct Case {
        const char* name;
        mode_t umask, folder;  // the folder's mode when the run holds it
        gid_t projectGroup;    // of the project A that the commit replaces, of mode 0660
        // The folder made 02777 once the files are "written", or before the "journal"'s rename; or
        // the staging folder's set-group-id bit "taken off" by another before they are written.
        std::string when;
        std::string said;  // the commit's error; empty: none
    };
    for (const auto& c : std::vector<Case>{
             {"the set-group-id bit kept", 007, 02777, kTeam, "", ""},
             {"a umask that takes the user's own rights", 0277, 02777, kTeam, "",
              RefusedTheTeamsGroup("/out", "A", kTeam, std::nullopt, BitTakenOff("/out", "2500"),
                                   "nothing of this commit is done")},
             {"made set-group-id while the files are written", 007, 0777, 0, "written",
              RefusedTheTeamsGroup("/out", "B", kTeam, 0, groupRefused, "nothing of this commit is done")},
             {"made set-group-id while the files are written, under a umask that takes the user's own rights", 0277,
              0777, 0, "written",
              RefusedTheTeamsGroup("/out", "B", kTeam, 0, groupRefused, "nothing of this commit is done")},
             {"the staging folder's bit taken off by another as the run holds the folder", 007, 02777, kTeam,
              "taken off",
              RefusedTheTeamsGroup("/out", "A", kTeam, std::nullopt, BitTakenOff("/out"),
                                   "nothing of this commit is done")},
             {"made set-group-id right before the rename", 007, 0777, 0, "journal",
              RefusedTheTeamsGroup("/out", "B", kTeam, 0, groupRefused, "the commit is undone")}}) {
        ModelFileSystem m;
        m.umask = c.umask;
        m.groupsNotOf = {kTeam};
        m.MakeFolder("/out");
        m.Chgrp("/out", kTeam);
        m.Chmod("/out", c.folder);
        m.MakeFile("/out/A", "old A", 0660, c.projectGroup);
        const std::function<void()> setgid = [&] { m.Chmod("/out", 02777); };
        BeforeTheRename journal(m, "journal", c.when == "journal" ? setgid : nullptr);
        Error e;
        {
            UsingFileSystem use(journal);
            OutputFolder out;
            PendingFile a, b;
            e = out.Acquire("/out", {});
            if (!e && c.when == "taken off") m.Chmod("/out/.pivralink-pending", 0700);
            if (!e) e = WriteOutput(a, "A", "new A", &out);
            if (!e) e = WriteOutput(b, "B", "new B", &out);
            if (!e && c.when == "written") setgid();
            if (!e) e = out.Commit({&a, &b}, {});
        }
        EXPECT_EQ(e.Text(), c.said) << c.name;
        const struct stat project = m.StatOf("/out/A");
        EXPECT_EQ(project.st_mode & 07777, 0660u) << c.name;
        if (!c.said.empty()) {
            EXPECT_EQ(m.Files("/out"), (FileMap{{".pivralink-lock", ""}, {"A", "old A"}})) << c.name;
            EXPECT_EQ(project.st_gid, c.projectGroup) << c.name;
            continue;
        }
        m.Close(m.OpenAt(AT_FDCWD, "/out/made", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        const struct stat made = m.StatOf("/out/made"), b = m.StatOf("/out/B");
        EXPECT_EQ(made.st_gid, kTeam) << c.name;
        EXPECT_EQ(b.st_gid, kTeam) << c.name;
        EXPECT_EQ(b.st_mode & 07777, made.st_mode & 07777) << c.name;
        EXPECT_EQ(project.st_gid, kTeam) << c.name;
        m.UnlinkAt(AT_FDCWD, "/out/made", 0);
        EXPECT_EQ(m.Files("/out"), (FileMap{{".pivralink-lock", ""}, {"A", "new A"}, {"B", "new B"}})) << c.name;
    }
}

// In a team's folder whose group the commit's files cannot get (a umask that takes the user's own
// rights, so that the staging folder lost the set-group-id bit), an output in place of a FIFO of
// that group need not be of it: a special file lends nothing, and the file in its place is the
// user's alone, as anywhere. The commit goes through.
TEST(PendingFiles, InATeamsFolderAnOutputInPlaceOfASpecialFileOfItsGroupNeedNotBeOfIt) {
    constexpr gid_t kTeam = 1234;
    ModelFileSystem m;
    m.umask = 0277;
    m.groupsNotOf = {kTeam};
    m.MakeFolder("/out");
    m.Chgrp("/out", kTeam);
    m.Chmod("/out", 02777);
    m.MakeSpecial("/out/A", S_IFIFO, 0660, kTeam);
    Error e;
    {
        UsingFileSystem use(m);
        OutputFolder out;
        PendingFile a;
        e = out.Acquire("/out", {});
        if (!e) e = WriteOutput(a, "A", "new A", &out);
        if (!e) e = out.Commit({&a}, {});
    }
    EXPECT_EQ(e.Text(), "");
    EXPECT_EQ(m.Files("/out"), (FileMap{{".pivralink-lock", ""}, {"A", "new A"}}));
    EXPECT_EQ(m.StatOf("/out/A").st_mode & 07777, 0600u);
}

}  // namespace
