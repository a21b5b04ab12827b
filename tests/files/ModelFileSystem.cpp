#include "ModelFileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fetest {

namespace {
constexpr uint64_t kRoot = 1;
constexpr const char* kAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The tags of an ACL's entries in its extended attribute: a 4-byte version, then 8-byte entries
// of a 16-bit tag, 16-bit rights and a 32-bit id, little-endian.
enum AclTag : unsigned { kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10, kOther = 0x20 };
struct AclEntry {
    unsigned tag;
    mode_t perm;
    size_t at;  // of its rights in the bytes
};
std::vector<AclEntry> EntriesOf(const std::string& acl) {
    std::vector<AclEntry> entries;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8)
        entries.push_back({static_cast<unsigned char>(acl[at]) | unsigned(static_cast<unsigned char>(acl[at + 1])) << 8,
                           mode_t(static_cast<unsigned char>(acl[at + 2]) & 7), at + 2});
    return entries;
}

// The code points of a UTF-8 name; a byte that starts no character stands for itself.
std::vector<char32_t> CodePoints(const std::string& name) {
    std::vector<char32_t> points;
    for (size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > name.size()) {
            points.push_back(b);
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : b & (0x7f >> n);
        for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(name[i + k]) & 0x3f);
        points.push_back(c);
        i += n;
    }
    return points;
}
void SetRights(std::string& acl, const AclEntry& e, mode_t perm) {
    acl[e.at] = char(perm & 7);
    acl[e.at + 1] = 0;
}
// The entry that holds the rights of the mode's group bits: the mask, else the group entry.
const AclEntry* GroupClassOf(const std::vector<AclEntry>& entries) {
    const AclEntry* group = nullptr;
    for (const AclEntry& e : entries) {
        if (e.tag == kMask) return &e;
        if (e.tag == kGroup) group = &e;
    }
    return group;
}
// The ACL that a file or folder made with `mode` gets of its folder's default ACL `acl`, and the
// mode it gets (Linux's posix_acl_create): empty when its entries say no more than the mode.
std::string Inherited(std::string acl, mode_t& mode) {
    const std::vector<AclEntry> entries = EntriesOf(acl);
    mode_t bits = mode & 0777;
    bool named = false;
    for (const AclEntry& e : entries) {
        if (e.tag == kOwner) {
            SetRights(acl, e, e.perm & (bits >> 6));
            bits &= (e.perm << 6) | ~mode_t{0700};
        } else if (e.tag == kOther) {
            SetRights(acl, e, e.perm & bits);
            bits &= e.perm | ~mode_t{07};
        } else if (e.tag == kUser || e.tag == kNamedGroup || e.tag == kMask) {
            named = true;
        }
    }
    if (const AclEntry* group = GroupClassOf(entries)) {
        SetRights(acl, *group, group->perm & (bits >> 3));
        bits &= (group->perm << 3) | ~mode_t{070};
    }
    mode = (mode & ~mode_t{0777}) | bits;
    return named ? acl : std::string();
}

// What mkfs.exfat's up-case table (read from an image it made) maps the letters of the Latin,
// Greek and Cyrillic blocks and the fullwidth Latin ones to; the rest of its 874 mappings are
// left out. Each range maps every `step`-th code point from `first` to `last` by `by`.
struct UpCaseRange {
    char32_t first, last;
    int by, step;
};
constexpr UpCaseRange kExfatUpCase[] = {
    {0x0061, 0x007A, -32, 1}, {0x00E0, 0x00F6, -32, 1}, {0x00F8, 0x00FE, -32, 1}, {0x00FF, 0x00FF, 121, 1},
    {0x0101, 0x012F, -1, 2},  {0x0133, 0x0137, -1, 2},  {0x013A, 0x0148, -1, 2},  {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},  {0x03AC, 0x03AC, -38, 1}, {0x03AD, 0x03AF, -37, 1}, {0x03B1, 0x03C1, -32, 1},
    {0x03C2, 0x03C2, -31, 1}, {0x03C3, 0x03CB, -32, 1}, {0x03CC, 0x03CC, -64, 1}, {0x03CD, 0x03CE, -63, 1},
    {0x0430, 0x044F, -32, 1}, {0x0450, 0x045F, -80, 1}, {0xFF41, 0xFF5A, -32, 1},
};

char32_t ExfatUpCase(char32_t c) {
    for (const auto& r : kExfatUpCase)
        if (c >= r.first && c <= r.last && (c - r.first) % r.step == 0) return c + r.by;
    return c;
}

// A name as the kind compares it.
std::u32string Compared(const std::string& name, NameCase how) {
    std::u32string out;
    for (char32_t c : CodePoints(name)) {
        if (how == NameCase::AsciiLetters && c >= 'a' && c <= 'z') c -= 32;
        if (how == NameCase::ExfatUpCase) c = ExfatUpCase(c);
        out.push_back(c);
    }
    return out;
}

// The last name of a path as it is spelled.
std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace

// Each kind as its real file system was seen to answer the layer's calls (link, fchmod, fchown,
// flock, rename over an open file, unlink of an open file and then rmdir, fsync of a folder,
// the modification time kept, st_ino across `echo 2 > /proc/sys/vm/drop_caches` and across a
// remount, statfs's f_type, names in other letter case and long ones, renameat2's flags), on
// images of the kind mounted from a loop device. Flock and a folder's fsync work on each of them,
// so no kind changes those.
const std::vector<FileSystemKind>& FileSystemKinds() {
    static const std::vector<FileSystemKind> kinds{
        // The kernel's ext4 with its default 256-byte inodes: what the model does of its own. As
        // a user outside a set-group-id folder's group (Linux 7.3): a file or folder made there is
        // of the folder's group, a folder set-group-id too; fchmod of such a folder to 02700 returns
        // 0 and leaves it 0700, and fchown to that group fails with EPERM. The kernel's own rule
        // for every file system that keeps modes, not ext4's alone.
        {.name = "ext4"},
        // mkfs.ext4 -I 128: no room for the nanoseconds of a time, so times are whole seconds.
        {.name = "ext4_128_byte_inodes", .timeStep = 1000000000},
        // exFAT through FUSE (exfat-fuse): no hard links (EPERM); fchmod succeeds and keeps
        // nothing, every mode 0777; fchown fails with EPERM even for the file's own group; times
        // in whole seconds; inode numbers made up in lookup order, after a drop of the cache and
        // from the root again after a remount; an open file removed or renamed over becomes
        // .fuse_hiddenNNNN until closed, and its folder cannot be removed (ENOTEMPTY); the change
        // time shown is the modification time (a chmod leaves it, a touch -d sets it).
        {.name = "exfat_fuse",
         .newInodesAtMount = true,
         .timeStep = 1000000000,
         .changeTimeIsModificationTime = true,
         .linkError = EPERM,
         .groupError = EPERM,
         .fixedMode = 0777,
         .hiddenPrefix = ".fuse_hidden",
         .statfsType = 0x65735546,
         .mountType = "fuseblk",
         .attributeError = EOPNOTSUPP,
         .aclChangedByItsOwnerOnly = true,
         // Names of up to 255 UTF-16 units (ENAMETOOLONG past them), compared as the volume's
         // up-case table maps them: a lookup of another spelling finds the file, under a number of
         // its own; O_EXCL fails with EEXIST; a rename over another spelling, or to one, lists the
         // file under the new spelling.
         .nameCase = NameCase::ExfatUpCase,
         .numberPerSpelling = true,
         .limitInUtf16Units = true,
         // renameat2's flags refused with EINVAL (the kernel's EEXIST of RENAME_NOREPLACE first).
         .renameFlags = 0},
        // FAT32 through FUSE (fusefat -o rw+): no hard links (EPERM); fchmod and fchown are not
        // implemented (ENOSYS), every mode 0700; times in two seconds (an odd second is kept as
        // the even one before it); inode numbers as exfat-fuse makes them; hidden names as there,
        // but removing a folder that is not empty fails with EPERM, and a hidden name can
        // outlast the close that ends it for a moment (a mount over an image file, not fuseblk);
        // the change time shown is the modification time, as exfat-fuse shows it.
        {.name = "fat32_fuse",
         .newInodesAtMount = true,
         .timeStep = 2000000000,
         .changeTimeIsModificationTime = true,
         .linkError = EPERM,
         .modeError = ENOSYS,
         .groupError = ENOSYS,
         .fixedMode = 0700,
         .hiddenPrefix = ".fuse_hidden",
         .notEmptyError = EPERM,
         .closeHandledLater = true,
         .statfsType = 0x65735546,
         .mountType = "fuse.fusefat",
         .attributeError = EOPNOTSUPP,
         // ASCII letters in other case as exfat-fuse takes them; names of ASCII characters only
         // and of up to 255 of them, any other refused with EPERM.
         .nameCase = NameCase::AsciiLetters,
         .numberPerSpelling = true,
         .limitInUtf16Units = true,
         .asciiNamesOnly = true,
         .nameError = EPERM,
         // renameat2's flags as exfat-fuse takes them.
         .renameFlags = 0},
        // FAT32 through the kernel's vfat: not seen here (the test machines' kernel has no FAT
        // driver), from the driver's source and documentation: no hard links (EPERM); a mode
        // change that it cannot store and a group other than the mount's fail with EPERM (unless
        // mounted "quiet"), modes come from the umask; two-second times; inode numbers made anew
        // whenever a file is read into the cache; an open file removed is kept by the kernel,
        // without a name; no change time on the disk, the modification time shown as one.
        {.name = "fat32_kernel",
         .newInodesAtMount = true,
         .timeStep = 2000000000,
         .changeTimeIsModificationTime = true,
         .linkError = EPERM,
         .modeChangeError = EPERM,
         .groupError = EPERM,
         .fixedMode = 0755,
         .statfsType = 0x4d44,
         .mountType = "vfat",
         .attributeError = EOPNOTSUPP,
         // Names of up to 255 UTF-16 units; with utf8 its comparison folds the ASCII letters
         // only; one inode for a file under whatever spelling (the dentry cache folds too).
         .nameCase = NameCase::AsciiLetters,
         .limitInUtf16Units = true},
        // An NFS mount: not seen here (no NFS server on the test machines), from the NFS client:
        // the server's times and links, and its inode numbers, which a server that exports a file
        // system of made-up numbers (FAT, exFAT, FUSE), or one re-exported, gives anew after its
        // restart or a drop of its cache; the client renames an open file that is removed or
        // renamed over to .nfsNNNN until it is closed ("silly rename"), so its folder cannot be
        // removed (ENOTEMPTY); a version 3 mount keeps no extended attributes.
        {.name = "nfs",
         .newInodesAtMount = true,
         .hiddenPrefix = ".nfs",
         .statfsType = 0x6969,
         .mountType = "nfs",
         .attributeError = EOPNOTSUPP,
         // The client takes none of renameat2's flags.
         .renameFlags = 0},
    };
    return kinds;
}

const FileSystemKind& KindNamed(const std::string& name) {
    for (const auto* kinds : {&FileSystemKinds(), &OwnerKinds()})
        for (const FileSystemKind& kind : *kinds)
            if (kind.name == name) return kind;
    throw std::invalid_argument(name);
}

const std::vector<FileSystemKind>& OwnerKinds() {
    static const std::vector<FileSystemKind> kinds = [] {
        auto named = [](const std::string& name) {
            return *std::find_if(FileSystemKinds().begin(), FileSystemKinds().end(),
                                 [&](const FileSystemKind& kind) { return kind.name == name; });
        };
        // The kernel's exFAT: not seen here (the test machines' kernel has no exFAT driver), from
        // the driver's source: a mode that it cannot store and an owner other than the mount's
        // fail with EPERM (unless mounted "quiet"), as its FAT driver's do; no hard links (EPERM);
        // times in 10 ms; its own f_type, which tells it from exfat-fuse.
        FileSystemKind exfat = named("fat32_kernel");
        exfat.name = "exfat_kernel";
        exfat.timeStep = 10000000;
        exfat.statfsType = 0x2011BAB0;
        exfat.mountType = "exfat";
        exfat.nameCase = NameCase::ExfatUpCase;
        // sshfs: not seen here (no SSH server on the test machines), from its source and the SFTP
        // protocol: the server keeps the owners and modes, so a mode given sticks, and it gives no
        // file to another user (EPERM) nor keeps extended attributes; a FUSE mount, of the type
        // fuse.sshfs. Else as ext4 (the server's disk).
        FileSystemKind sshfs = named("ext4");
        sshfs.name = "sshfs";
        sshfs.groupError = EPERM;
        sshfs.statfsType = 0x65735546;
        sshfs.mountType = "fuse.sshfs";
        sshfs.attributeError = EOPNOTSUPP;
        // ntfs-3g with `permissions`, as the mounted tests mount it: modes and owners kept and
        // enforced, hard links, no POSIX ACLs without `acl` (ENOTSUP); a fuseblk mount, as
        // exfat-fuse's is.
        FileSystemKind permissions = sshfs;
        permissions.name = "ntfs_3g_with_permissions";
        permissions.groupError = 0;
        permissions.mountType = "fuseblk";
        permissions.attributeError = ENOTSUP;
        // ntfs-3g without it, as the mounted tests mount it too: every file shows the mount's
        // owner, group and mode (uid=, gid=, umask=), and chmod and chown succeed and keep nothing
        // ("silent", its default).
        FileSystemKind plain = permissions;
        plain.name = "ntfs_3g";
        plain.fixedMode = 0777;
        // bindfs views of an ext4 folder, as the mounted tests mount them: owners kept and
        // enforced, and a new file's mode, but every chmod succeeds and keeps nothing
        // (--chmod-ignore) or fails with EPERM (--chmod-deny); a FUSE mount of the type fuse that
        // swaps no names.
        FileSystemKind ignored = named("ext4");
        ignored.name = "bindfs_chmod_ignore";
        ignored.modeChangeIgnored = true;
        ignored.statfsType = 0x65735546;
        ignored.mountType = "fuse";
        ignored.renameFlags = 0;
        FileSystemKind denied = ignored;
        denied.name = "bindfs_chmod_deny";
        denied.modeChangeIgnored = false;
        denied.modeError = EPERM;
        return std::vector<FileSystemKind>{exfat, sshfs, permissions, plain, ignored, denied};
    }();
    return kinds;
}

ModelFileSystem::ModelFileSystem(FileSystemKind kind)
    : linkError(kind.linkError), groupError(kind.groupError), kind_(std::move(kind)) {
    inodes_[kRoot].folder = true;
    inodes_[kRoot].mode = 0755;
    base_[kRoot];
    entries_[kRoot];
}

int ModelFileSystem::Fail(int err) const {
    errno = err;
    return -1;
}

bool ModelFileSystem::AclOfAnother(uint64_t ino, const char* name) const {
    if (!kind_.aclChangedByItsOwnerOnly || std::string(name) != kAcl || user == 0) return false;
    return user != OwnerShown(inodes_.at(ino));
}

uid_t ModelFileSystem::OwnerShown(const Inode& node) const {
    return node.ownedBy && !kind_.fixedMode ? *node.ownedBy : owner;
}

bool ModelFileSystem::Kept(uint64_t ino) const { return inodes_.at(ino).flags & (FS_IMMUTABLE_FL | FS_APPEND_FL); }

uint64_t ModelFileSystem::FolderOf(int dir) const {
    if (dir == AT_FDCWD) return kRoot;
    auto it = open_.find(dir);
    if (it == open_.end()) return errno = EBADF, 0;
    if (!inodes_.at(it->second.inode).folder) return errno = ENOTDIR, 0;
    return it->second.inode;
}

std::map<std::string, uint64_t>::const_iterator ModelFileSystem::Find(const std::map<std::string, uint64_t>& in,
                                                                      const std::string& name) const {
    auto it = in.find(name);
    if (it != in.end() || kind_.nameCase == NameCase::Exact) return it;
    const std::u32string compared = Compared(name, kind_.nameCase);
    for (it = in.begin(); it != in.end(); ++it)
        if (Compared(it->first, kind_.nameCase) == compared) return it;
    return it;
}

int ModelFileSystem::NameError(const std::string& name) const {
    size_t length = name.size();
    if (kind_.limitInUtf16Units) {
        length = 0;
        for (char32_t c : CodePoints(name)) length += c > 0xFFFF ? 2 : 1;
    }
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    return length > kind_.nameLimit || (kind_.asciiNamesOnly && !ascii) ? kind_.nameError : 0;
}

uint64_t ModelFileSystem::Resolve(int dir, const std::string& name, uint64_t* parent, std::string* last,
                                  std::string* spelling) const {
    uint64_t at = !name.empty() && name[0] == '/' ? kRoot : FolderOf(dir);
    if (parent) *parent = 0;
    if (spelling) spelling->clear();
    if (at == 0) return 0;
    // The folder's own spelling, where it was opened under another than its listed one.
    std::string asked;
    if (name.empty() || name[0] != '/')
        if (auto open = open_.find(dir); open != open_.end()) asked = open->second.spelling;
    bool spelledOtherwise = !asked.empty();
    std::vector<std::string> parts;
    for (size_t start = 0; start <= name.size();) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? name.size() + 1 : slash + 1;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (parts.empty()) {
        if (parent) *parent = at;
        if (last) last->clear();
        if (spelling && spelledOtherwise) *spelling = asked;
        return at;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            at = ParentOf(at);
            continue;
        }
        const auto& in = entries_.at(at);
        auto it = Find(in, parts[i]);
        if (it == in.end()) return errno = ENOENT, 0;
        if (!inodes_.at(it->second).folder) return errno = ENOTDIR, 0;
        spelledOtherwise = spelledOtherwise || it->first != parts[i];
        asked += "/" + parts[i];
        at = it->second;
    }
    // A folder's parent, as a look at ".." finds it.
    if (parts.back() == "..") {
        const uint64_t up = ParentOf(at);
        if (parent) *parent = ParentOf(up);
        if (last) last->clear();
        return up;
    }
    if (parent) *parent = at;
    if (last) *last = parts.back();
    const auto& in = entries_.at(at);
    auto it = Find(in, parts.back());
    if (it == in.end()) return errno = ENOENT, 0;
    if (last) *last = it->first;
    spelledOtherwise = spelledOtherwise || it->first != parts.back();
    if (spelling && spelledOtherwise) *spelling = asked + "/" + parts.back();
    return it->second;
}

uint64_t ModelFileSystem::ParentOf(uint64_t folder) const {
    for (const auto& [holder, names] : entries_)
        for (const auto& [name, ino] : names)
            if (ino == folder && inodes_.at(ino).folder) return holder;
    return kRoot;
}

std::string ModelFileSystem::PathOf(uint64_t folder) const {
    if (folder == kRoot) return "";
    for (const auto& [in, names] : entries_)
        for (const auto& [name, ino] : names)
            if (ino == folder && inodes_.at(ino).folder) return PathOf(in) + "/" + name;
    return "";
}

uint64_t ModelFileSystem::Followed(uint64_t parent, uint64_t ino) const {
    for (int hops = 0; ino != 0 && inodes_.at(ino).link; ++hops) {
        if (hops == 40) return errno = ELOOP, 0;
        const std::string& text = inodes_.at(ino).bytes;
        ino = Resolve(AT_FDCWD, !text.empty() && text[0] == '/' ? text : PathOf(parent) + "/" + text, &parent);
    }
    return ino;
}

uint64_t ModelFileSystem::NewInode(bool folder, mode_t mode) {
    uint64_t ino = nextInode_++;
    Inode& node = inodes_[ino];
    node.folder = folder;
    node.mode = mode & 07777;
    node.mtime = node.syncedMtime = node.ctime = clock_++;
    if (folder) entries_[ino];
    return ino;
}

uint64_t ModelFileSystem::MadeIn(uint64_t parent, bool folder, mode_t mode) {
    const Inode& in = inodes_.at(parent);
    const auto& attributes = in.attributes;
    auto found = attributes.find(kDefaultAcl);
    uint64_t ino = 0;
    if (found == attributes.end()) {
        ino = NewInode(folder, mode & ~umask);
    } else {
        const std::string defaultAcl = found->second;
        std::string acl = Inherited(defaultAcl, mode);
        ino = NewInode(folder, mode);
        if (!acl.empty()) inodes_.at(ino).attributes[kAcl] = std::move(acl);
        if (folder) inodes_.at(ino).attributes[kDefaultAcl] = defaultAcl;
    }
    Inode& made = inodes_.at(ino);
    if (!kind_.fixedMode && (in.mode & S_ISGID)) {
        made.group = in.group;
        if (folder) made.mode |= S_ISGID;
    }
    return ino;
}

void ModelFileSystem::Changed() {
    if (afterChange) afterChange();
}

void ModelFileSystem::Apply(std::vector<Change> changes, uint64_t durableWith) {
    for (const auto& c : changes) {
        if (c.inode) entries_[c.folder][c.name] = c.inode;
        else entries_[c.folder].erase(c.name);
    }
    log_.push_back({std::move(changes), durableWith});
    Changed();
}

void ModelFileSystem::MakeFolder(const std::string& path) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(AT_FDCWD, path, &parent, &last) != 0 || parent == 0) return;
    uint64_t ino = NewInode(true, 0755);
    base_[ino];
    base_[parent][last] = entries_[parent][last] = ino;
}

void ModelFileSystem::Rewrite(const std::string& path, const std::string& bytes, bool keepTime) {
    uint64_t ino = Resolve(AT_FDCWD, path);
    if (ino == 0 || inodes_.at(ino).folder) return;
    Inode& node = inodes_.at(ino);
    node.bytes = node.syncedBytes = bytes;
    if (!keepTime) node.mtime = node.syncedMtime = clock_++;
    ChangedNow(node);  // by the write, and by the time set back after it
}

void ModelFileSystem::TouchAccess(const std::string& path) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) ChangedNow(inodes_.at(ino));
}

void ModelFileSystem::Touch(const std::string& path, int64_t time) {
    uint64_t ino = Resolve(AT_FDCWD, path);
    if (ino == 0 || inodes_.at(ino).folder) return;
    inodes_.at(ino).mtime = inodes_.at(ino).syncedMtime = time;
    ChangedNow(inodes_.at(ino));
}

// An unmount closes what is open and writes everything out.
void ModelFileSystem::Remount() {
    for (const auto& [ino, where] : hidden_) entries_[where.first].erase(where.second);
    hidden_.clear();
    closedHidden_.clear();
    open_.clear();
    locks_.clear();
    for (auto& [ino, node] : inodes_) {
        node.syncedBytes = node.bytes;
        node.syncedMtime = node.mtime;
    }
    base_ = entries_;
    log_.clear();
    ForgetNumbers(true);
}

void ModelFileSystem::CopiedToAnotherDisk() {
    Remount();
    std::map<uint64_t, uint64_t> copied{{kRoot, kRoot}};
    for (const auto& [ino, node] : inodes_)
        if (ino != kRoot) copied[ino] = nextInode_++;
    std::map<uint64_t, Inode> inodes;
    for (auto& [ino, node] : inodes_) inodes[copied.at(ino)] = std::move(node);
    inodes_ = std::move(inodes);
    for (auto& [ino, node] : inodes_) ChangedNow(node);  // its times set by the copy
    Entries entries;
    for (const auto& [folder, names] : entries_) {
        auto& copy = entries[copied.at(folder)];
        for (const auto& [name, ino] : names) copy[name] = copied.at(ino);
    }
    base_ = entries_ = std::move(entries);
    shown_.clear();
    shownSpelled_.clear();
}

void ModelFileSystem::DropCaches() { ForgetNumbers(false); }

void ModelFileSystem::ForgetNumbers(bool mount) {
    if (!kind_.newInodesAtMount) return;
    std::erase_if(shown_, [&](const auto& s) { return mount || !IsOpen(s.first); });
    std::erase_if(shownSpelled_, [&](const auto& s) { return mount || !IsOpen(s.first.first); });
    if (mount) nextShown_ = 2;
}

bool ModelFileSystem::IsOpen(uint64_t ino) const {
    for (const auto& [fd, open] : open_)
        if (open.inode == ino) return true;
    return false;
}

nlink_t ModelFileSystem::LinksOf(uint64_t ino) const {
    nlink_t links = 0;
    for (const auto& [folder, names] : entries_)
        for (const auto& [name, to] : names) links += to == ino;
    return links;
}

uint64_t ModelFileSystem::Shown(uint64_t ino, const std::string& spelling) const {
    if (kind_.newInodeAtEveryLook && ino != kRoot) return nextShown_++;
    if (!kind_.newInodesAtMount || ino == kRoot) return ino;
    if (kind_.numberPerSpelling && !spelling.empty()) {
        auto [it, added] = shownSpelled_.try_emplace({ino, spelling}, nextShown_);
        nextShown_ += added;
        return it->second;
    }
    auto [it, added] = shown_.try_emplace(ino, nextShown_);
    nextShown_ += added;
    return it->second;
}

bool ModelFileSystem::Hide(uint64_t folder, const std::string& name, uint64_t ino) {
    if (!*kind_.hiddenPrefix || !IsOpen(ino)) return false;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08llx%08llx", static_cast<unsigned long long>(ino),
                  static_cast<unsigned long long>(nextHidden_++));
    std::string hidden = kind_.hiddenPrefix + std::string(suffix);
    hidden_[ino] = {folder, hidden};
    Apply({{folder, name, 0}, {folder, hidden, ino}}, folder);
    return true;
}

void ModelFileSystem::MakeFile(const std::string& path, const std::string& bytes, mode_t mode, gid_t group) {
    uint64_t parent = 0;
    std::string last;
    uint64_t ino = Resolve(AT_FDCWD, path, &parent, &last);
    if (parent == 0) return;
    if (ino == 0) ino = NewInode(false, mode);
    Inode& node = inodes_[ino];
    node.bytes = node.syncedBytes = bytes;
    node.mtime = node.syncedMtime = node.ctime = clock_++;  // written anew, in place when the file was there
    node.mode = mode;
    node.group = group;
    base_[parent][last] = entries_[parent][last] = ino;
}

void ModelFileSystem::MakeLink(const std::string& path, const std::string& text) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(AT_FDCWD, path, &parent, &last) != 0 || parent == 0) return;
    uint64_t ino = NewInode(false, 0777);
    Inode& node = inodes_[ino];
    node.link = true;
    node.bytes = node.syncedBytes = text;
    base_[parent][last] = entries_[parent][last] = ino;
}

void ModelFileSystem::MakeSpecial(const std::string& path, mode_t type, mode_t mode, gid_t group) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(AT_FDCWD, path, &parent, &last) != 0 || parent == 0) return;
    uint64_t ino = NewInode(false, mode);
    Inode& node = inodes_[ino];
    node.special = type & S_IFMT;
    node.group = group;
    base_[parent][last] = entries_[parent][last] = ino;
}

std::map<std::string, std::string> ModelFileSystem::Links(const std::string& folder) const {
    std::map<std::string, std::string> links;
    uint64_t ino = Resolve(AT_FDCWD, folder);
    if (ino == 0 || !inodes_.at(ino).folder) return links;
    for (const auto& [name, child] : entries_.at(ino))
        if (inodes_.at(child).link) links[name] = inodes_.at(child).bytes;
    return links;
}

void ModelFileSystem::ReuseNumber(const std::string& path, uint64_t number) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) inodes_.at(ino).number = number;
}

void ModelFileSystem::PassThroughOnly(const std::string& path) {
    if (uint64_t ino = Resolve(AT_FDCWD, path); ino != 0 && inodes_.at(ino).folder) passOnly_.insert(ino);
}

void ModelFileSystem::FailReads(const std::string& path, int err) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) inodes_.at(ino).readError = err;
}

void ModelFileSystem::SetAttributes(const std::string& path, std::map<std::string, std::string> attributes) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) {
        inodes_.at(ino).attributes = std::move(attributes);
        ChangedNow(inodes_.at(ino));
    }
}

void ModelFileSystem::Chmod(const std::string& path, mode_t mode) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) {
        GiveMode(inodes_.at(ino), mode);
        ChangedNow(inodes_.at(ino));
    }
}

void ModelFileSystem::SetAcl(const std::string& path, const std::string& acl) {
    uint64_t ino = Resolve(AT_FDCWD, path);
    if (ino == 0) return;
    if (acl.empty()) inodes_.at(ino).attributes.erase(kAcl);
    else GiveAcl(inodes_.at(ino), acl);
    ChangedNow(inodes_.at(ino));
}

void ModelFileSystem::Chgrp(const std::string& path, gid_t group) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) {
        inodes_.at(ino).group = group;
        ChangedNow(inodes_.at(ino));
    }
}

void ModelFileSystem::Chown(const std::string& path, uid_t uid) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) {
        inodes_.at(ino).ownedBy = uid;
        ChangedNow(inodes_.at(ino));
    }
}

void ModelFileSystem::Chattr(const std::string& path, int flags) {
    if (uint64_t ino = Resolve(AT_FDCWD, path)) {
        inodes_.at(ino).flags = flags;
        ChangedNow(inodes_.at(ino));
    }
}

std::map<std::string, std::string> ModelFileSystem::AttributesOf(const std::string& path) const {
    uint64_t ino = Resolve(AT_FDCWD, path);
    return ino ? inodes_.at(ino).attributes : std::map<std::string, std::string>{};
}

std::map<std::string, std::string> ModelFileSystem::Files(const std::string& folder) const {
    std::map<std::string, std::string> files;
    uint64_t ino = Resolve(AT_FDCWD, folder);
    if (ino == 0 || !inodes_.at(ino).folder) return files;
    for (const auto& [name, child] : entries_.at(ino))
        if (!inodes_.at(child).folder && !inodes_.at(child).link && !inodes_.at(child).special)
            files[name] = inodes_.at(child).bytes;
    return files;
}

std::vector<std::string> ModelFileSystem::Names(const std::string& folder) const {
    std::vector<std::string> names;
    uint64_t ino = Resolve(AT_FDCWD, folder);
    if (ino == 0 || !inodes_.at(ino).folder) return names;
    for (const auto& entry : entries_.at(ino)) names.push_back(entry.first);
    return names;
}

struct stat ModelFileSystem::StatOf(const std::string& path) const {
    struct stat st {};
    const_cast<ModelFileSystem*>(this)->StatAt(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW);
    return st;
}

std::shared_ptr<const ModelFileSystem::Image> ModelFileSystem::Capture() const {
    return std::make_shared<const Image>(Image{kind_, inodes_, base_, log_, nextInode_, clock_, hidden_});
}

size_t ModelFileSystem::Pending(const Image& image) {
    size_t n = 0;
    for (const auto& op : image.log) n += !op.durable;
    return n;
}

std::unique_ptr<ModelFileSystem> ModelFileSystem::AfterPowerLoss(const Image& image, const std::vector<bool>& kept) {
    return Restart(image, &kept);
}

std::unique_ptr<ModelFileSystem> ModelFileSystem::AfterKill(const Image& image) { return Restart(image, nullptr); }

// Without `kept`, everything the process did and wrote; with it, what the disk held.
std::unique_ptr<ModelFileSystem> ModelFileSystem::Restart(const Image& image, const std::vector<bool>* kept) {
    auto m = std::make_unique<ModelFileSystem>(image.kind);
    m->inodes_ = image.inodes;
    for (auto& [ino, node] : m->inodes_) {
        if (kept) {
            node.bytes = node.syncedBytes;
            node.mtime = node.syncedMtime;
        }
        node.syncedBytes = node.bytes;
        node.syncedMtime = node.mtime;
    }
    Entries entries = image.base;
    size_t pending = 0;
    for (const auto& op : image.log) {
        bool keep = op.durable || !kept || (pending < kept->size() && (*kept)[pending]);
        pending += !op.durable;
        if (!keep) continue;
        for (const auto& c : op.changes) {
            if (c.inode) entries[c.folder][c.name] = c.inode;
            else entries[c.folder].erase(c.name);
        }
    }
    // The killed process's files were closed, which takes their hidden names away.
    if (!kept)
        for (const auto& [ino, where] : image.hidden)
            if (entries[where.first].count(where.second) && entries[where.first][where.second] == ino)
                entries[where.first].erase(where.second);
    for (const auto& [ino, node] : m->inodes_)
        if (node.folder) entries[ino];
    m->base_ = m->entries_ = entries;
    m->nextInode_ = image.nextInode;
    m->clock_ = image.clock;
    return m;
}

int ModelFileSystem::OpenAt(int dir, const char* name, int flags, mode_t mode) {
    uint64_t parent = 0;
    std::string last, spelling;
    uint64_t ino = Resolve(dir, name, &parent, &last, &spelling);
    if (parent == 0) return -1;
    if (ino == 0 && (flags & O_CREAT) && passOnly_.count(parent)) return Fail(EACCES);
    if (ino != 0 && inodes_.at(ino).link) {
        if (flags & O_NOFOLLOW) return Fail(ELOOP);
        if ((flags & O_CREAT) && (flags & O_EXCL)) return Fail(EEXIST);
        if ((ino = Followed(parent, ino)) == 0) return -1;
    }
    if (ino == 0) {
        if (!(flags & O_CREAT)) return Fail(ENOENT);
        if (flags & O_DIRECTORY) return Fail(EINVAL);
        if (int err = NameError(last)) return Fail(err);
        ino = MadeIn(parent, false, mode);
        Apply({{parent, last, ino}}, parent);
    } else {
        const Inode& node = inodes_.at(ino);
        if ((flags & O_CREAT) && (flags & O_EXCL)) return Fail(EEXIST);
        if (passOnly_.count(ino)) return Fail(EACCES);
        if ((flags & O_DIRECTORY) && !node.folder) return Fail(ENOTDIR);
        if (node.special) ++specialOpens;
        if (node.special == S_IFSOCK) return Fail(ENXIO);
        if (node.folder && (flags & O_ACCMODE) != O_RDONLY) return Fail(EISDIR);
        const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC);
        if (writes && ((node.flags & FS_IMMUTABLE_FL) || ((node.flags & FS_APPEND_FL) && !(flags & O_APPEND))))
            return Fail(EPERM);
    }
    int fd = nextFd_++;
    open_[fd] = {ino, flags, 0, spelling};
    return fd;
}

int ModelFileSystem::MkdirAt(int dir, const char* name, mode_t mode) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(dir, name, &parent, &last) != 0) return Fail(EEXIST);
    if (parent == 0 || last.empty()) return -1;
    if (passOnly_.count(parent)) return Fail(EACCES);
    if (int err = NameError(last)) return Fail(err);
    Apply({{parent, last, MadeIn(parent, true, mode)}}, parent);
    return 0;
}

int ModelFileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    return RenameAt2(fromDir, from, toDir, to, 0);
}

int ModelFileSystem::RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    uint64_t fromParent = 0, toParent = 0;
    std::string fromName, toName;
    if (flags && kind_.renameFlagsFiltered) return Fail(kind_.renameFlagsError);
    uint64_t ino = Resolve(fromDir, from, &fromParent, &fromName);
    if (ino == 0) return -1;
    uint64_t there = Resolve(toDir, to, &toParent, &toName);
    if (toParent == 0) return -1;
    if (passOnly_.count(fromParent) || passOnly_.count(toParent)) return Fail(EACCES);
    if ((flags & RENAME_NOREPLACE) && there) return Fail(EEXIST);
    if (flags == (RENAME_EXCHANGE | RENAME_NOREPLACE)) return Fail(EINVAL);
    // The kernel refuses to take a kept file from its name, or a name from one, before the file
    // system sees the flags; a file renamed over itself stays.
    if (there != ino && (Kept(ino) || (there && Kept(there)))) return Fail(EPERM);
    if (flags & ~kind_.renameFlags) return Fail(kind_.renameFlagsError);
    if (flags & RENAME_EXCHANGE) {
        if (there == 0) return Fail(ENOENT);
        if (there != ino) {
            ChangedNow(inodes_.at(ino));
            ChangedNow(inodes_.at(there));
            Apply({{fromParent, fromName, there}, {toParent, toName, ino}}, toParent);
        }
        return 0;
    }
    // Where the kind takes other letter case for the same name, the file is listed under the
    // spelling it was renamed to, over itself too.
    const std::string spelled = there ? LastName(to) : toName;
    if (there == ino && (fromParent != toParent || spelled == fromName)) return 0;
    if (there == 0 || there == ino) {
        if (int err = there ? 0 : NameError(spelled)) return Fail(err);
    } else {
        if (inodes_.at(ino).folder && !inodes_.at(there).folder) return Fail(ENOTDIR);
        if (!inodes_.at(ino).folder && inodes_.at(there).folder) return Fail(EISDIR);
        if (inodes_.at(there).folder && !entries_.at(there).empty()) return Fail(ENOTEMPTY);
        ChangedNow(inodes_.at(there));  // a link fewer
        if (inodes_.at(there).folder || !Hide(toParent, toName, there)) {
            if (toName != spelled) Apply({{toParent, toName, 0}}, toParent);
        }
    }
    ChangedNow(inodes_.at(ino));
    Apply({{fromParent, fromName, 0}, {toParent, spelled, ino}}, toParent);
    return 0;
}

int ModelFileSystem::LinkAt(int fromDir, const char* from, int toDir, const char* to) {
    if (linkError) return Fail(linkError);
    uint64_t toParent = 0;
    std::string toName;
    uint64_t ino = Resolve(fromDir, from);
    if (ino == 0) return -1;
    if (inodes_.at(ino).folder) return Fail(EPERM);
    if (Resolve(toDir, to, &toParent, &toName) != 0) return Fail(EEXIST);
    if (toParent == 0) return -1;
    if (passOnly_.count(toParent)) return Fail(EACCES);
    if (int err = NameError(toName)) return Fail(err);
    if (Kept(ino)) return Fail(EPERM);
    ChangedNow(inodes_.at(ino));  // a link more
    Apply({{toParent, toName, ino}}, toParent);
    return 0;
}

int ModelFileSystem::UnlinkAt(int dir, const char* name, int flags) {
    uint64_t parent = 0;
    std::string last;
    uint64_t ino = Resolve(dir, name, &parent, &last);
    if (ino == 0) return -1;
    if (passOnly_.count(parent)) return Fail(EACCES);
    if (Kept(ino)) return Fail(EPERM);
    bool folder = inodes_.at(ino).folder;
    if ((flags & AT_REMOVEDIR) && !folder) return Fail(ENOTDIR);
    if ((flags & AT_REMOVEDIR) && !entries_.at(ino).empty()) return Fail(kind_.notEmptyError);
    if (!(flags & AT_REMOVEDIR) && folder) return Fail(EISDIR);
    ChangedNow(inodes_.at(ino));  // a link fewer
    if (!folder && Hide(parent, last, ino)) return 0;
    Apply({{parent, last, 0}}, parent);
    return 0;
}

void ModelFileSystem::Fill(uint64_t ino, struct stat& st, const std::string& spelling) const {
    const Inode& node = inodes_.at(ino);
    st = {};
    st.st_dev = device;
    st.st_ino = node.number ? node.number : Shown(ino, spelling);
    st.st_mode = (node.folder    ? S_IFDIR
                  : node.link    ? S_IFLNK
                  : node.special ? node.special
                                 : S_IFREG) |
                 (node.link         ? 0777
                  : kind_.fixedMode ? kind_.fixedMode
                                    : node.mode);
    st.st_uid = OwnerShown(node);
    st.st_gid = kind_.fixedMode ? ::getegid() : node.group;
    if (passOnly_.count(ino)) {
        st.st_mode = S_IFDIR | 0711;
        st.st_uid = owner + 1;
    }
    st.st_nlink = node.folder ? 1 : LinksOf(ino);
    st.st_size = static_cast<off_t>(node.bytes.size());
    int64_t mtime = node.mtime - node.mtime % kind_.timeStep;
    st.st_mtim.tv_sec = mtime / 1000000000;
    st.st_mtim.tv_nsec = mtime % 1000000000;
    const int64_t changed = kind_.changeTimeIsModificationTime ? node.mtime : node.ctime;
    const int64_t ctime = changed - changed % kind_.timeStep;
    st.st_ctim.tv_sec = ctime / 1000000000;
    st.st_ctim.tv_nsec = ctime % 1000000000;
}

int ModelFileSystem::StatAt(int dir, const char* name, struct stat& st, int flags) {
    if (auto failing = failingCalls.find("fstatat " + LastName(name)); failing != failingCalls.end())
        return Fail(failing->second);
    std::string spelling;
    uint64_t parent = 0;
    uint64_t ino = Resolve(dir, name, &parent, nullptr, &spelling);
    if (ino != 0 && inodes_.at(ino).link && !(flags & AT_SYMLINK_NOFOLLOW)) ino = Followed(parent, ino);
    if (ino == 0) return -1;
    Fill(ino, st, spelling);
    return 0;
}

ssize_t ModelFileSystem::ReadLinkAt(int dir, const char* name, char* buffer, size_t size) {
    uint64_t ino = Resolve(dir, name);
    if (ino == 0) return -1;
    if (!inodes_.at(ino).link) return Fail(EINVAL);
    const std::string& text = inodes_.at(ino).bytes;
    size_t n = std::min(size, text.size());
    std::memcpy(buffer, text.data(), n);
    return static_cast<ssize_t>(n);
}

int ModelFileSystem::Stat(int fd, struct stat& st) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Fill(it->second.inode, st, it->second.spelling);
    return 0;
}

ssize_t ModelFileSystem::Read(int fd, void* buffer, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (int err = inodes_.at(it->second.inode).readError) return Fail(err);
    const std::string& bytes = inodes_.at(it->second.inode).bytes;
    size_t n = it->second.offset >= bytes.size() ? 0 : std::min(size, bytes.size() - it->second.offset);
    std::memcpy(buffer, bytes.data() + it->second.offset, n);
    it->second.offset += n;
    return static_cast<ssize_t>(n);
}

ssize_t ModelFileSystem::Write(int fd, const void* bytes, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end() || (it->second.flags & O_ACCMODE) == O_RDONLY) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    if (node.bytes.size() < it->second.offset + size) node.bytes.resize(it->second.offset + size);
    std::memcpy(node.bytes.data() + it->second.offset, bytes, size);
    it->second.offset += size;
    node.mtime = node.ctime = clock_++;
    Changed();
    return static_cast<ssize_t>(size);
}

int ModelFileSystem::Sync(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    if (node.folder) {
        for (auto& op : log_)
            if (op.durableWith == it->second.inode) op.durable = true;
    } else {
        node.syncedBytes = node.bytes;
        node.syncedMtime = node.mtime;
    }
    Changed();
    return 0;
}

int ModelFileSystem::DataSync(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    if (node.folder) return Sync(fd);
    node.syncedBytes = node.bytes;  // not the modification time
    Changed();
    return 0;
}

int ModelFileSystem::Close(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    uint64_t ino = it->second.inode;
    auto lock = locks_.find(ino);
    if (lock != locks_.end() && lock->second == fd) locks_.erase(lock);
    open_.erase(it);
    // The last descriptor of a removed file: its hidden name goes, now or once the mount has
    // handled the close.
    if (hidden_.count(ino) && !IsOpen(ino)) {
        if (kind_.closeHandledLater) closedHidden_.push_back(ino);
        else DropHiddenName(ino);
    }
    return 0;
}

void ModelFileSystem::DropHiddenName(uint64_t ino) {
    auto h = hidden_.find(ino);
    if (h == hidden_.end()) return;
    auto [folder, name] = h->second;
    hidden_.erase(h);
    auto entry = entries_.at(folder).find(name);
    if (entry != entries_.at(folder).end() && entry->second == ino) Apply({{folder, name, 0}}, folder);
}

void ModelFileSystem::Pause(std::chrono::milliseconds) {
    std::vector<uint64_t> closed;
    closed.swap(closedHidden_);
    for (uint64_t ino : closed) DropHiddenName(ino);
}

int ModelFileSystem::Lock(int fd, int operation) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    auto lock = locks_.find(it->second.inode);
    if (operation & LOCK_UN) {
        if (lock != locks_.end() && lock->second == fd) locks_.erase(lock);
        return 0;
    }
    if (lock != locks_.end() && lock->second != fd) return Fail(EWOULDBLOCK);
    locks_[it->second.inode] = fd;
    return 0;
}

int ModelFileSystem::ChangeMode(int fd, mode_t mode) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (kind_.modeError) return Fail(kind_.modeError);
    if (kind_.modeChangeIgnored) return 0;
    if (kind_.fixedMode)
        return (mode & 07777) == kind_.fixedMode || !kind_.modeChangeError ? 0 : Fail(kind_.modeChangeError);
    Inode& node = inodes_.at(it->second.inode);
    if (Kept(it->second.inode)) return Fail(EPERM);
    if (groupsNotOf.count(node.group)) mode &= ~mode_t{S_ISGID};
    GiveMode(node, mode);
    ChangedNow(node);
    RightsChanged();
    return 0;
}

void ModelFileSystem::GiveMode(Inode& node, mode_t mode) {
    node.mode = mode & 07777;
    if (auto acl = node.attributes.find(kAcl); acl != node.attributes.end()) {
        const std::vector<AclEntry> entries = EntriesOf(acl->second);
        for (const AclEntry& e : entries) {
            if (e.tag == kOwner) SetRights(acl->second, e, mode >> 6);
            if (e.tag == kOther) SetRights(acl->second, e, mode);
        }
        if (const AclEntry* group = GroupClassOf(entries)) SetRights(acl->second, *group, mode >> 3);
    }
}

int ModelFileSystem::ChangeOwner(int fd, uid_t newOwner, gid_t group) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (groupError) return Fail(groupError);
    if (Kept(it->second.inode) && (newOwner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)))
        return Fail(EPERM);
    Inode& node = inodes_.at(it->second.inode);
    // Every file is the one owner's, who can give none to another.
    if (newOwner != static_cast<uid_t>(-1) && newOwner != owner) return Fail(EPERM);
    if (group == static_cast<gid_t>(-1)) group = node.group;
    if (groupsNotOf.count(group) && group != node.group) return Fail(EPERM);
    node.group = group;
    ChangedNow(node);
    RightsChanged();
    return 0;
}

ssize_t ModelFileSystem::ListAttributes(int fd, char* names, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (kind_.attributeError) return Fail(kind_.attributeError);
    if (auto failing = failingCalls.find("flistxattr"); failing != failingCalls.end()) return Fail(failing->second);
    return AttributeNamesOf(it->second.inode, names, size);
}

ssize_t ModelFileSystem::ListAttributesAt(int dir, const char* name, char* names, size_t size) {
    const uint64_t ino = Resolve(dir, name);
    if (ino == 0) return -1;
    if (kind_.attributeError) return Fail(kind_.attributeError);
    return AttributeNamesOf(ino, names, size);
}

ssize_t ModelFileSystem::AttributeNamesOf(uint64_t ino, char* names, size_t size) const {
    std::string all;
    for (const auto& [name, value] : inodes_.at(ino).attributes) all += name + '\0';
    if (size == 0) return static_cast<ssize_t>(all.size());
    if (size < all.size()) return Fail(ERANGE);
    std::memcpy(names, all.data(), all.size());
    return static_cast<ssize_t>(all.size());
}

ssize_t ModelFileSystem::GetAttribute(int fd, const char* name, void* value, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (kind_.attributeError) return Fail(kind_.attributeError);
    if (auto failing = failingCalls.find("fgetxattr " + std::string(name)); failing != failingCalls.end())
        return Fail(failing->second);
    return AttributeOf(it->second.inode, name, value, size);
}

ssize_t ModelFileSystem::GetAttributeAt(int dir, const char* name, const char* attribute, void* value, size_t size) {
    const uint64_t ino = Resolve(dir, name);
    if (ino == 0) return -1;
    if (kind_.attributeError) return Fail(kind_.attributeError);
    return AttributeOf(ino, attribute, value, size);
}

ssize_t ModelFileSystem::AttributeOf(uint64_t ino, const char* name, void* value, size_t size) const {
    const auto& attributes = inodes_.at(ino).attributes;
    auto a = attributes.find(name);
    if (a == attributes.end()) return Fail(ENODATA);
    if (size == 0) return static_cast<ssize_t>(a->second.size());
    if (size < a->second.size()) return Fail(ERANGE);
    std::memcpy(value, a->second.data(), a->second.size());
    return static_cast<ssize_t>(a->second.size());
}

int ModelFileSystem::SetAttribute(int fd, const char* name, const void* value, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (AclOfAnother(it->second.inode, name)) return Fail(EPERM);
    if (kind_.attributeError) return Fail(kind_.attributeError);
    if (auto refused = refusedAttributes.find(name); refused != refusedAttributes.end()) return Fail(refused->second);
    if (Kept(it->second.inode)) return Fail(EPERM);
    Inode& node = inodes_.at(it->second.inode);
    std::string bytes(static_cast<const char*>(value), size);
    if (std::string(name) == kAcl) GiveAcl(node, std::move(bytes));
    else node.attributes[name] = std::move(bytes);
    ChangedNow(node);
    RightsChanged();
    return 0;
}

void ModelFileSystem::GiveAcl(Inode& node, std::string acl) {
    const std::vector<AclEntry> entries = EntriesOf(acl);
    for (const AclEntry& e : entries) {
        if (e.tag == kOwner) node.mode = (node.mode & ~mode_t{0700}) | e.perm << 6;
        if (e.tag == kOther) node.mode = (node.mode & ~mode_t{07}) | e.perm;
    }
    if (const AclEntry* group = GroupClassOf(entries)) node.mode = (node.mode & ~mode_t{070}) | group->perm << 3;
    node.attributes[kAcl] = std::move(acl);
}

int ModelFileSystem::RemoveAttribute(int fd, const char* name) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (AclOfAnother(it->second.inode, name)) return Fail(EPERM);
    if (kind_.attributeError) return Fail(kind_.attributeError);
    if (auto failing = failingCalls.find("fremovexattr " + std::string(name)); failing != failingCalls.end())
        return Fail(failing->second);
    if (Kept(it->second.inode)) return Fail(EPERM);
    Inode& node = inodes_.at(it->second.inode);
    if (node.attributes.erase(name) == 0) return std::string(name) == kAcl ? 0 : Fail(ENODATA);
    ChangedNow(node);
    RightsChanged();
    return 0;
}

int ModelFileSystem::FileSystemType(int fd, int64_t& type) {
    if (!open_.count(fd)) return Fail(EBADF);
    if (statfsError) return Fail(statfsError);
    type = kind_.statfsType;
    return 0;
}

int ModelFileSystem::Mounts(std::vector<kelvane::files::Mount>& table) {
    table = mounts.empty() ? std::vector<kelvane::files::Mount>{{1, device, kind_.mountType}} : mounts;
    return 0;
}

int ModelFileSystem::InodeFlags(int fd, int& flags) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    if (flagsError) return Fail(flagsError);
    flags = inodes_.at(it->second.inode).flags;
    return 0;
}

int ModelFileSystem::AccessAt(int dir, const char* name, int mode) {
    const uint64_t ino = Resolve(dir, name);
    if (ino == 0) return -1;
    return (mode & W_OK) && passOnly_.count(ino) ? Fail(EACCES) : 0;
}

int ModelFileSystem::SetBlocking(int fd) { return open_.count(fd) ? 0 : Fail(EBADF); }

int ModelFileSystem::List(int dir, std::vector<std::string>& names) {
    uint64_t folder = FolderOf(dir);
    if (folder == 0) return -1;
    names.clear();
    for (const auto& entry : entries_.at(folder)) names.push_back(entry.first);
    return 0;
}

}  // namespace fetest
