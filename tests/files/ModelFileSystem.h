// A file system in memory behind the file layer's interface, as crash-consistency checkers model
// one: folders with their entries as the process sees them and as they last reached the disk,
// files with their bytes as written and as last synced. A test cuts the power after any
// operation and sees what a machine would find on restarting. It behaves as one of the kinds of
// file system that users save to (an ext4 disk by default; a USB stick, a FUSE or network mount).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/files/FileSystem.h"

namespace fetest {

// How a kind of file system compares names: byte for byte, or taking letters of other case for
// the same letters (FAT: the ASCII letters; exFAT: those that its volume's up-case table maps).
enum class NameCase { Exact, AsciiLetters, ExfatUpCase };

// How a kind of file system answers the calls the file layer makes, where it differs from a
// local disk's. FileSystemKinds() gives each kind with a note of where its behaviour comes from.
struct FileSystemKind {
    std::string name;  // readable, for test names: letters, digits and '_'
    // Inode numbers made up at every lookup of a file not in the kernel's cache, counting up
    // from the root's again at every mount: after a power loss, a kill and restart (the cache
    // may have been dropped in between), a Remount(); and at DropCaches() for files not open.
    bool newInodesAtMount = false;
    // Inode numbers made up anew at every look (fstat or fstatat) at any file but the root, as a
    // FUSE daemon that makes one up at each call shows them where the kernel caches no attributes.
    bool newInodeAtEveryLook = false;
    // Modification and change times kept to this many nanoseconds.
    int64_t timeStep = 1;
    // The change time shown is the modification time, which a touch sets, as on a file system that
    // keeps no change time of its own; else every change of a file (its bytes, mode, group or
    // attributes, a link to it made or removed, a rename of it or over it, a time set) sets it to
    // the present, as Linux's file systems that keep one do.
    bool changeTimeIsModificationTime = false;
    // link() fails with this error (0: hard links are made).
    int linkError = 0;
    // Every fchmod fails with `modeError`; one that would change the mode shown with
    // `modeChangeError` (0: they work).
    int modeError = 0, modeChangeError = 0;
    // Every fchmod succeeds and keeps nothing, while a file keeps the mode it was made with and
    // its owner (a view that takes no chmod).
    bool modeChangeIgnored = false;
    // fchown fails with this error (0: it works).
    int groupError = 0;
    // Non-zero: every file and folder shows this mode and the mount's group (the user's own),
    // whatever was asked; a mode change that does not fail keeps nothing.
    mode_t fixedMode = 0;
    // Non-empty: a removed file, or one renamed over, that is still open gets a hidden name with
    // this prefix in its folder until its last descriptor is closed (or for good when the power
    // goes before that), so that its folder is not empty.
    const char* hiddenPrefix = "";
    // The error that removing a folder that is not empty fails with.
    int notEmptyError = ENOTEMPTY;
    // The mount handles a close after close(2) returned, as FUSE does on a mount over a file
    // (fusefat; not exfat-fuse on a block device): the hidden name of a removed file goes only
    // once the process has waited (Pause), not at its last close.
    bool closeHandledLater = false;
    // statfs(2)'s f_type: what tells the layer the kind of the file system it writes to.
    int64_t statfsType = 0xEF53;
    // The mount's type as /proc/self/mountinfo names it, which tells FUSE file systems apart.
    std::string mountType = "ext4";
    // Extended attributes (and so ACLs) fail with this error (0: they are kept).
    int attributeError = 0;
    // An ACL set or removed by a user whom the file does not show as its owner, but root, fails
    // with EPERM before the file system is asked, whatever it keeps: the kernel's check, which a
    // FUSE daemon never sees (seen on exfat-fuse, for a teammate on a stick mounted for another).
    bool aclChangedByItsOwnerOnly = false;
    // Names that differ in letter case only lead to one file, listed under the name it was made
    // or last renamed with.
    NameCase nameCase = NameCase::Exact;
    // A file looked up under a spelling other than the one listed (or below a folder so looked
    // up) is shown a number of its own, as FUSE gives a node to every name looked up.
    bool numberPerSpelling = false;
    // The longest name that a new entry takes, in bytes or in UTF-16 units, and the error that
    // refuses a longer one, or one of characters other than ASCII where only those are taken.
    size_t nameLimit = 255;
    bool limitInUtf16Units = false;
    bool asciiNamesOnly = false;
    int nameError = ENAMETOOLONG;
    // The flags of renameat2 that it takes (RENAME_EXCHANGE, RENAME_NOREPLACE); any other is
    // refused with `renameFlagsError`, once the kernel has refused a name taken for
    // RENAME_NOREPLACE itself: EINVAL, or a FUSE daemon's own EOPNOTSUPP.
    unsigned renameFlags = RENAME_EXCHANGE | RENAME_NOREPLACE;
    int renameFlagsError = EINVAL;
    // A system-call filter refuses renameat2 with any flag, with `renameFlagsError` (EPERM),
    // before the kernel looks at the names.
    bool renameFlagsFiltered = false;
};
// ext4 first, then every other kind.
const std::vector<FileSystemKind>& FileSystemKinds();
// Kinds that users save to beside those, for what tells a run whether a file system keeps owners
// (the owner that a new file shows, a mode and an owner given and whether they stick): the
// kernel's exFAT, sshfs, ntfs-3g with and without `permissions`, and bindfs views that take no
// chmod (--chmod-ignore, --chmod-deny) but keep owners. Where each behaviour comes
// from is noted with it; their other answers are those of the kind each is made from.
const std::vector<FileSystemKind>& OwnerKinds();
// A kind of FileSystemKinds() or OwnerKinds() by its name (std::invalid_argument when there is
// none).
const FileSystemKind& KindNamed(const std::string& name);
// A kind by its name, in a test's messages.
inline void PrintTo(const FileSystemKind& kind, std::ostream* os) { *os << kind.name; }

class ModelFileSystem final : public kelvane::files::FileSystem {
public:
    // Durable on its own: an empty root folder.
    explicit ModelFileSystem(FileSystemKind kind = FileSystemKinds().front());

    // What the disk holds, made directly and durable: a folder, a file of `bytes`.
    void MakeFolder(const std::string& path);
    void MakeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644, gid_t group = 0);
    // A symbolic link of `text`, made directly and durable. Links are followed at the last part of
    // a name only, as the file layer reaches files: from the folder they stand in, or from the root.
    void MakeLink(const std::string& path, const std::string& text);
    // The symbolic links of a folder as the process sees them, by name: their texts.
    std::map<std::string, std::string> Links(const std::string& folder) const;
    // A special file, made directly and durable: `type` is S_IFIFO, S_IFCHR, S_IFBLK or S_IFSOCK.
    // It holds no bytes, is no regular file of Files(), and is counted in specialOpens when it is
    // opened; a socket refuses it (ENXIO), as Linux does.
    void MakeSpecial(const std::string& path, mode_t type, mode_t mode, gid_t group = 0);
    // How often a special file was opened: a FIFO or a device that is opened acts (a writer let
    // go, a tape rewound), and none may be.
    int specialOpens = 0;
    // A file's extended attributes, by name, made directly and durable.
    void SetAttributes(const std::string& path, std::map<std::string, std::string> attributes);
    // A user's change of a file's rights between two calls of the layer, made directly: its mode as
    // chmod(2) gives it (on a file with an ACL, into the ACL's entries), its ACL as setfacl(1)
    // sets it (the mode's bits its entries'; empty: none), its group as chgrp(1) does.
    void Chmod(const std::string& path, mode_t mode);
    void SetAcl(const std::string& path, const std::string& acl);
    void Chgrp(const std::string& path, gid_t group);
    // Root's chown(1) of a file to another user, made directly: it shows that user where the kind
    // keeps modes (and so owners), and still `owner` where it shows every file as one user's.
    void Chown(const std::string& path, uid_t uid);
    // A file's inode flags set as chattr(1) sets them, as Linux then refuses with EPERM: an
    // immutable file (FS_IMMUTABLE_FL) is opened for reading only, and an append-only one
    // (FS_APPEND_FL) for writing only to append; neither is linked, renamed (nor renamed over, nor
    // swapped) or removed, nor given another mode, owner, group or extended attribute. Where
    // `flagsError` is not 0, the flags are kept but cannot be read, as on a file system that has
    // none to show.
    void Chattr(const std::string& path, int flags);
    int flagsError = 0;
    std::map<std::string, std::string> AttributesOf(const std::string& path) const;
    // The regular files of a folder as the process sees them, by name.
    std::map<std::string, std::string> Files(const std::string& folder) const;
    // Every name in a folder as the process sees it.
    std::vector<std::string> Names(const std::string& folder) const;
    // A file's mode and group, as fstatat gives them.
    struct stat StatOf(const std::string& path) const;
    // A user's rewrite of a file in place with other bytes, durable; its modification time kept
    // as it was (as `cp --preserve=timestamps` does) or made now.
    void Rewrite(const std::string& path, const std::string& bytes, bool keepTime);
    // A user's `touch -c -d`: the file's modification time set to `time` (nanoseconds since 1970),
    // durable, its bytes as they are.
    void Touch(const std::string& path, int64_t time);
    // A user's `touch -a`, or a reader that sets the access time: the model keeps none, and the
    // file's change time alone moves.
    void TouchAccess(const std::string& path);
    // Time passes, as between two saves of a user: the clock that times every change moves on.
    void TimePasses(int64_t nanoseconds) { clock_ += nanoseconds; }
    // The file at `path` shown under the inode number `number`, which a file freed since had, as
    // a file system whose inode numbers last gives a freed number to a file made later: XFS to the
    // next one at once, ext4 the lowest free one of its group (on a 128-byte-inode image, to the
    // next file made after a rename over the file freed it).
    void ReuseNumber(const std::string& path, uint64_t number);
    // The file system unmounted and mounted again, nothing open (a stick plugged out and in).
    void Remount();
    // Everything copied to another disk, as `cp -a` or a move to another file system copies it:
    // nothing open, each file and folder under an inode number that none had before, its bytes,
    // rights and modification time kept.
    void CopiedToAnotherDisk();
    // The kernel forgets the inodes of files not open (echo 2 > /proc/sys/vm/drop_caches).
    void DropCaches();

    // Faults of the file system: a link or a change of group fails with this error (0: none);
    // the kind's own to begin with.
    int linkError = 0, groupError = 0;
    // Setting an attribute of one of these names fails with its error, as a file system that
    // refuses ACLs refuses system.posix_acl_access.
    std::map<std::string, int> refusedAttributes;
    // fstatfs fails with this error (0: it gives the kind's type).
    int statfsError = 0;
    // Every read of the file at `path` fails with `err` from now on, whatever its name later, as
    // the bad sectors of a disk do; what it holds is still there.
    void FailReads(const std::string& path, int err);
    // Calls that fail with an error, by the call and what it is given: "fstatat NAME" (a look at
    // a name whose last part is NAME), "flistxattr", "fgetxattr ATTRIBUTE", "fremovexattr
    // ATTRIBUTE"; as a disk that cannot read a file's inode, or a file system out of memory, does.
    std::map<std::string, int> failingCalls;
    // What the umask takes from the mode of a new file or folder made where its folder has no
    // default ACL (0: nothing, as the tests were written for).
    mode_t umask = 0;
    // The owner that every file and folder shows: the process's user, unless a test makes them
    // another's, as a stick mounted for another user shows them.
    uid_t owner = ::geteuid();
    // Users that it names, as a system with a teammate's entry does; any other is named as the
    // system names it.
    std::map<uid_t, std::string> userNames;
    // The user that the process runs as: its own, unless a test runs the layer as root's (the
    // model checks no rights).
    uid_t user = ::geteuid();
    // The groups of other users, as the system's entries give them (and of the process's user,
    // whose processes hold `groupsNotOf` none of); a user not here is one that the system has no
    // entry for.
    std::map<uid_t, std::set<gid_t>> groupsOfUsers;
    // The groups that the process is not of, as a user outside a team's group is not (none: it is
    // of every group, as the tests were written). The system gives no file one of them (fchown
    // fails with EPERM, but to the group the file has), and a mode change of a file of one of them
    // takes its set-group-id bit off, the call returning 0.
    std::set<gid_t> groupsNotOf;
    // The processes that live, by id, as kill(2) finds them: whether each is another user's, which
    // this user may not signal. A folder of /proc is made apart: a test that makes none for a live
    // process shows it as /proc mounted with hidepid= hides another user's.
    std::map<pid_t, bool> processes;
    // The device number that its files have, which a remount can change.
    dev_t device = 1;
    // The mount table, as /proc/self/mountinfo gives it (none: one line, of `device` and the
    // kind's mount type), as a test of btrfs's subvolumes gives the mount of another device.
    std::vector<kelvane::files::Mount> mounts;
    // Called after each operation that changes what the process sees or the disk holds.
    std::function<void()> afterChange;
    // Called after each change of a file's rights (ChangeMode, ChangeOwner, SetAttribute and
    // RemoveAttribute that do not fail): a test looks at every mode and ACL that a file passes
    // through.
    std::function<void()> afterRightsChange;
    // The folder at `path` becomes one that the process may pass through but not read or write
    // in, as one of mode 0711 that is another user's (the folder of home folders): a look at a
    // name below it, and a path through it, go; an open of it, and a name made, renamed or
    // removed in it, fail with EACCES. It shows that mode and another owner.
    void PassThroughOnly(const std::string& path);

    // The state of the machine at one instant, from which the power can be cut.
    struct Image;
    std::shared_ptr<const Image> Capture() const;
    // The changes of folder entries that had not reached the disk at the instant (a sync of
    // the folder they name a file in makes them durable; a rename is one change).
    static size_t Pending(const Image& image);
    // The file system as a machine finds it after the power was cut at the instant: of the
    // pending changes those that `kept` says reached the disk (in their order), every file's
    // bytes and modification time as last synced; nothing open, nothing locked; mounted anew,
    // the hidden names of removed open files still there.
    static std::unique_ptr<ModelFileSystem> AfterPowerLoss(const Image& image, const std::vector<bool>& kept);
    // The file system as the next process finds it after the process was killed at the instant:
    // all that it did, nothing open (so no hidden name left), nothing locked; the kernel's cache
    // of inodes dropped in between.
    static std::unique_ptr<ModelFileSystem> AfterKill(const Image& image);

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override;
    int MkdirAt(int dir, const char* name, mode_t mode) override;
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override;
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override;
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override;
    int UnlinkAt(int dir, const char* name, int flags) override;
    int StatAt(int dir, const char* name, struct stat& st, int flags) override;
    ssize_t ReadLinkAt(int dir, const char* name, char* buffer, size_t size) override;
    int Stat(int fd, struct stat& st) override;
    ssize_t Read(int fd, void* buffer, size_t size) override;
    ssize_t Write(int fd, const void* bytes, size_t size) override;
    int Sync(int fd) override;
    int DataSync(int fd) override;
    int Close(int fd) override;
    int Lock(int fd, int operation) override;
    // On a file with an ACL the mode's bits go into its owner entry, its mask (or its group entry)
    // and its other entry, as Linux's chmod puts them. A file of a group that the process is not of
    // keeps no set-group-id bit, whatever the mode asked, and the call succeeds: Linux's rule for a
    // caller outside the file's group and without privilege.
    int ChangeMode(int fd, mode_t mode) override;
    int ChangeOwner(int fd, uid_t owner, gid_t group) override;
    ssize_t ListAttributes(int fd, char* names, size_t size) override;
    ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override;
    // Of the name itself, a link not followed.
    ssize_t GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) override;
    ssize_t ListAttributesAt(int dir, const char* name, char* names, size_t size) override;
    // An ACL set gives the mode the bits of its owner entry, its mask (or its group entry) and its
    // other entry, as Linux does.
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override;
    // The mode stays as it is when the ACL goes; an ACL that is not there is no error (nor is it
    // on Linux), another attribute that is not there is ENODATA.
    int RemoveAttribute(int fd, const char* name) override;
    int FileSystemType(int fd, int64_t& type) override;
    // The table that `mounts` gives.
    int Mounts(std::vector<kelvane::files::Mount>& table) override;
    int InodeFlags(int fd, int& flags) override;
    // Writing is refused in PassThroughOnly's folders alone.
    int AccessAt(int dir, const char* name, int mode) override;
    // The processes of `processes`; any other has ended.
    int ProcessExists(pid_t pid) override {
        auto found = processes.find(pid);
        if (found == processes.end()) return Fail(ESRCH);
        return found->second ? Fail(EPERM) : 0;
    }
    int SetBlocking(int fd) override;
    int List(int dir, std::vector<std::string>& names) override;
    // The same names in the same order on every run of a test.
    uint64_t Random() override { return random_(); }
    // Where the kind handles a close later, the closes are handled meanwhile.
    void Pause(std::chrono::milliseconds) override;
    // Its user, `user`; the process's environment and temporary folder.
    uid_t UserId() override { return user; }
    std::optional<std::string> Variable(const char* name) override {
        return kelvane::files::SystemFileSystem().Variable(name);
    }
    std::string TemporaryFolder() override { return kelvane::files::SystemFileSystem().TemporaryFolder(); }
    // Named as `userNames` names them.
    std::optional<std::string> UserName(uid_t uid) override {
        auto named = userNames.find(uid);
        return named != userNames.end() ? named->second : kelvane::files::SystemFileSystem().UserName(uid);
    }
    // The system's names of groups.
    std::optional<std::string> GroupName(gid_t gid) override {
        return kelvane::files::SystemFileSystem().GroupName(gid);
    }
    // The process's user is of every group but `groupsNotOf`; another user of the groups that
    // `groupsOfUsers` gives it, or one that the system has no entry for.
    std::optional<bool> InGroup(uid_t uid, gid_t gid) override {
        if (uid == UserId()) return !groupsNotOf.count(gid);
        return ListedInGroup(uid, gid);
    }
    // Any user, the process's own too, of the groups that `groupsOfUsers` gives it.
    std::optional<bool> ListedInGroup(uid_t uid, gid_t gid) override {
        auto of = groupsOfUsers.find(uid);
        if (of == groupsOfUsers.end()) return std::nullopt;
        return of->second.count(gid) != 0;
    }
    // Its root, which a name relative to the current folder is taken from.
    std::optional<std::string> CurrentFolder() override { return "/"; }

private:
    struct Inode {
        bool folder = false;
        bool link = false;  // a symbolic link, its text as its bytes
        int readError = 0;  // that its reads fail with
        // S_IFIFO, S_IFCHR, S_IFBLK or S_IFSOCK: a special file, without bytes.
        mode_t special = 0;
        int flags = 0;  // chattr(1)'s
        std::string bytes, syncedBytes;
        int64_t mtime = 0, syncedMtime = 0;
        // Set to the present at each change of the inode, the kind's own time step taken when it is
        // shown. As the process saw it last, across a power loss too: nothing compares it across one.
        int64_t ctime = 0;
        uint64_t number = 0;  // the inode number shown, where ReuseNumber gave it one
        mode_t mode = 0;
        gid_t group = 0;
        std::optional<uid_t> ownedBy;  // Chown's, in place of `owner`
        std::map<std::string, std::string> attributes;
    };
    // One operation's changes of entries: (folder, name) to an inode, or removed (0).
    struct Change {
        uint64_t folder;
        std::string name;
        uint64_t inode;
    };
    struct Operation {
        std::vector<Change> changes;
        uint64_t durableWith;  // the folder whose sync makes it durable
        bool durable = false;
    };
    struct Open {
        uint64_t inode;
        int flags;
        size_t offset = 0;
        std::string spelling;  // how it was looked up, where not as listed (numberPerSpelling)
    };
    using Entries = std::map<uint64_t, std::map<std::string, uint64_t>>;

    // The inode that `name` leads to from the folder `dir`, or 0 with errno set; `parent` and
    // `last` get the folder and the name of its last step (as listed, where one is found);
    // `spelling`, the path as looked up where a step was not spelled as listed, else empty.
    uint64_t Resolve(int dir, const std::string& name, uint64_t* parent = nullptr, std::string* last = nullptr,
                     std::string* spelling = nullptr) const;
    // The folder that holds the folder `folder` (the root's own: the root).
    uint64_t ParentOf(uint64_t folder) const;
    // The inode that a link `ino` in the folder `parent` leads to, through links (0, errno set: none).
    uint64_t Followed(uint64_t parent, uint64_t ino) const;
    // The path from the root of a folder, for a link's text to be followed from it.
    std::string PathOf(uint64_t folder) const;
    uint64_t FolderOf(int dir) const;
    // The entry of `in` that the kind takes `name` for: the same name, or one in other letter case.
    std::map<std::string, uint64_t>::const_iterator Find(const std::map<std::string, uint64_t>& in,
                                                         const std::string& name) const;
    // 0, or the error by which the kind refuses a new entry of the name.
    int NameError(const std::string& name) const;
    void Fill(uint64_t ino, struct stat& st, const std::string& spelling = "") const;
    // The attribute `name` of the inode into `value`, as getxattr(2) gives it.
    ssize_t AttributeOf(uint64_t ino, const char* name, void* value, size_t size) const;
    // The names of the inode's attributes into `names`, as listxattr(2) gives them.
    ssize_t AttributeNamesOf(uint64_t ino, char* names, size_t size) const;
    // The inode number that the process is shown for an inode (looked up as `spelling`).
    uint64_t Shown(uint64_t ino, const std::string& spelling = "") const;
    // Forgets the inode numbers shown, but those of open files; a mount starts counting anew.
    void ForgetNumbers(bool mount);
    bool IsOpen(uint64_t ino) const;
    // The names that lead to a file, as its link count shows them (a removed open file's hidden one too).
    nlink_t LinksOf(uint64_t ino) const;
    // A removed or replaced open file's hidden name in `folder`, where the kind gives it one.
    bool Hide(uint64_t folder, const std::string& name, uint64_t ino);
    int Fail(int err) const;
    // Whether chattr(1) keeps the inode as it is: immutable or append-only.
    bool Kept(uint64_t ino) const;
    // Whether a change of the attribute `name` of the file `ino` is that of the ACL of a file that
    // the run's user is not shown to own, which the kind refuses (aclChangedByItsOwnerOnly).
    bool AclOfAnother(uint64_t ino, const char* name) const;
    // The owner that a look at the inode shows: the mount's user where the kind keeps no owners.
    uid_t OwnerShown(const Inode& node) const;
    void Apply(std::vector<Change> changes, uint64_t durableWith);
    uint64_t NewInode(bool folder, mode_t mode);
    // A new file or folder made with `mode` in the folder `parent`: a folder's default ACL
    // (system.posix_acl_default) is its ACL, masked by that mode, and a new folder's default ACL
    // too; without one the umask takes its part of the mode. As Linux does: no umask where there
    // is a default ACL, and no ACL kept of one without named entries or a mask. In a set-group-id
    // folder it gets the folder's group, whoever makes it, and a new folder the bit too.
    uint64_t MadeIn(uint64_t parent, bool folder, mode_t mode);
    // The inode's change time set to the present.
    void ChangedNow(Inode& node) { node.ctime = clock_++; }
    // A mode given, or an ACL set, as Linux gives them: each into the other's bits.
    static void GiveMode(Inode& node, mode_t mode);
    static void GiveAcl(Inode& node, std::string acl);
    void Changed();
    void RightsChanged() const {
        if (afterRightsChange) afterRightsChange();
    }
    static std::unique_ptr<ModelFileSystem> Restart(const Image& image, const std::vector<bool>* kept);

    FileSystemKind kind_;
    std::map<uint64_t, Inode> inodes_;
    Entries base_, entries_;  // the durable start, and what the process sees
    std::vector<Operation> log_;
    std::map<int, Open> open_;
    std::map<uint64_t, int> locks_;  // inode to the descriptor that holds it
    uint64_t nextInode_ = 2;
    int64_t clock_ = 1;
    int nextFd_ = 1 << 20;  // far from the system's
    // Of a kind with new inode numbers: those shown so far, and the next one.
    mutable std::map<uint64_t, uint64_t> shown_;
    mutable std::map<std::pair<uint64_t, std::string>, uint64_t> shownSpelled_;  // numberPerSpelling
    mutable uint64_t nextShown_ = 2;
    // The hidden names of removed open files, by inode: folder and name.
    std::map<uint64_t, std::pair<uint64_t, std::string>> hidden_;
    uint64_t nextHidden_ = 1;
    std::vector<uint64_t> closedHidden_;  // removed files closed whose hidden names are still there
    void DropHiddenName(uint64_t ino);
    std::mt19937_64 random_{12345};
    std::set<uint64_t> passOnly_;  // PassThroughOnly's folders
};

struct ModelFileSystem::Image {
    FileSystemKind kind;
    std::map<uint64_t, Inode> inodes;
    Entries base;
    std::vector<Operation> log;
    uint64_t nextInode;
    int64_t clock;
    std::map<uint64_t, std::pair<uint64_t, std::string>> hidden;
};

// Puts a file system in place of the system's for as long as it lives.
class UsingFileSystem {
public:
    explicit UsingFileSystem(kelvane::files::FileSystem& fs) { kelvane::files::UseFileSystem(&fs); }
    ~UsingFileSystem() { kelvane::files::UseFileSystem(nullptr); }
    UsingFileSystem(const UsingFileSystem&) = delete;
    UsingFileSystem& operator=(const UsingFileSystem&) = delete;
};

}  // namespace fetest
