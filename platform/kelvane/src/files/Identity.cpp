/*
 * Tells whether a file found now is the one seen or recorded earlier, from stat results and, where
 * these do not settle it, from a digest of what the file holds. Both checks against a record ask
 * DecidedUnread first and read the file only when it gives no answer. The comparisons of two looks
 * work on the stat results alone. Callers get inodesLast from InodesLast once and pass it on, so
 * that inode numbers count only where the file system keeps them.
 */
#include "Identity.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "AclEntries.h"
#include "FolderOps.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

// Leaves link false and digest unset: taken as a record as it is, the result stands for a file
// known without its digest.
Identity IdentityOf(const struct stat& st) {
    Identity id;
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.mtimeNsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    return id;
}

bool InodesLast(int folder) {
    // statfs(2)'s magic numbers of the file systems that keep inode numbers.
    constexpr int64_t kLasting[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // XFS
        0x9123683E,  // Btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // F2FS
        0x2FC12FC1,  // ZFS
    };
    int64_t type = 0;
    // A failed look counts as numbers that do not last, so a regular file recorded without a
    // digest is then not recognized.
    if (Os().FileSystemType(folder, type) != 0) return false;
    for (int64_t lasting : kLasting)
        if (type == lasting) return true;
    return false;
}

Result<ContentDigest> DigestOfWhatItHolds(int dir, const std::string& name, const struct stat& st, const char* action,
                                          const std::string& object) {
    if (!S_ISLNK(st.st_mode)) return DigestOfFileAt(dir, name, action, object);
    // The link's own text is digested, so a change in the file it leads to makes no difference.
    const std::optional<std::string> text = LinkTextAt(dir, name.c_str());
    if (!text) return Error::Of(action, object, errno);
    return DigestOf(*text);
}

namespace {
bool IsSpecial(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

// What the kind, the size and, without a digest, the inode number and the time decide alone; none
// when the digest is to be read. A FIFO, a device or a socket, which is never opened and so is
// recorded without a digest, is known by its kind, its time and, where inode numbers last, its
// inode number.
std::optional<bool> DecidedUnread(const struct stat& st, const Identity& recorded, bool inodesLast) {
    const Identity now = IdentityOf(st);
    const bool special = !recorded.link && !recorded.digest && IsSpecial(st.st_mode);
    // A FIFO found where a digest was recorded is not special here and fails the kind test, so it
    // is never opened. A size of 121 against a recorded 120 is likewise decided without a read.
    if (!(recorded.link ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode) || special) || now.size != recorded.size)
        return false;
    // Kind and size match by now; time and inode number are left out, so a touched file still gets
    // its digest compared.
    if (recorded.digest) return std::nullopt;
    const bool sameTime = now.mtimeSec == recorded.mtimeSec && now.mtimeNsec == recorded.mtimeNsec;
    if (special && !inodesLast) return sameTime;
    return inodesLast && now.inode == recorded.inode && sameTime;
}
}  // namespace

Result<bool> IsRecorded(int dir, const std::string& name, const struct stat& st, const Identity& recorded,
                        bool inodesLast, const std::string& path) {
    // The test is whether there is an answer, not whether it is yes: a decided false returns here
    // too. Past this line the record has a digest, which the comparison below dereferences.
    if (std::optional<bool> decided = DecidedUnread(st, recorded, inodesLast)) return *decided;
    Result<ContentDigest> digest = DigestOfWhatItHolds(dir, name, st, "cannot read", path);
    if (!digest.HasValue()) return digest.Failure();
    return digest.Value() == *recorded.digest;
}

Result<bool> IsRecordedOpen(int fd, const struct stat& st, const Identity& recorded, bool inodesLast,
                            const std::string& path) {
    if (std::optional<bool> decided = DecidedUnread(st, recorded, inodesLast)) return *decided;
    Result<ContentDigest> digest = DigestOfOpenFile(fd, "cannot read", path);
    if (!digest.HasValue()) return digest.Failure();
    return digest.Value() == *recorded.digest;
}

// The device is not compared, so both looks must be on one file system.
bool SameFileNow(const struct stat& a, const struct stat& b) { return a.st_ino == b.st_ino && SameSizeAndTime(a, b); }

bool SameSizeAndTime(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameChangeTime(const struct stat& a, const struct stat& b) {
    return a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool FileChanges::Has(FileChange kind) const { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

namespace {
const char* WordsOf(FileChange kind) {
    // Without a default, a compiler that warns of unhandled enum values points out a kind added
    // without words.
    switch (kind) {
    case FileChange::AnotherFile:
        return "another file has its name";
    case FileChange::Bytes:
        return "its bytes";
    case FileChange::ModificationTime:
        return "its modification time";
    case FileChange::Mode:
        return "its mode";
    case FileChange::Owner:
        return "its owner";
    case FileChange::Group:
        return "its group";
    case FileChange::Acl:
        return "its ACL";
    case FileChange::Links:
        return "its links";
    case FileChange::LinkLeadsNowhere:
        return "its link leads nowhere now";
    }
    return "";  // not reached: each kind is named above
}
}  // namespace

std::vector<std::string> FileChanges::Words() const {
    std::vector<std::string> words;
    for (FileChange kind : kinds) words.emplace_back(WordsOf(kind));
    return words;
}

FileChanges ChangesOf(const struct stat& now, const struct stat& then, bool inodesLast) {
    // Returned alone, since further differences would be between two separate files.
    if (inodesLast && now.st_ino != then.st_ino) return {{FileChange::AnotherFile}};
    FileChanges changes;
    // A new size hides a new time: from 10 to 12 bytes gives Bytes only, while a rewrite that
    // keeps the size shows as ModificationTime.
    if (now.st_size != then.st_size) changes.kinds.push_back(FileChange::Bytes);
    else if (now.st_mtim.tv_sec != then.st_mtim.tv_sec || now.st_mtim.tv_nsec != then.st_mtim.tv_nsec)
        changes.kinds.push_back(FileChange::ModificationTime);
    if (!inodesLast) return changes;
    if (now.st_mode != then.st_mode) changes.kinds.push_back(FileChange::Mode);
    if (now.st_uid != then.st_uid) changes.kinds.push_back(FileChange::Owner);
    if (now.st_gid != then.st_gid) changes.kinds.push_back(FileChange::Group);
    return changes;
}

Result<std::optional<std::string>> AccessAclOf(int fd, const char* action, const std::string& object) {
    auto [acl, err] = Sized([&](char* value, size_t size) { return Os().GetAttribute(fd, kAcl, value, size); });
    if (err == 0) return std::optional<std::string>(std::move(acl));
    // No ACL is a success holding an empty optional, which callers can tell from a failed look.
    if (err == ENODATA || NoAttributes(err)) return std::optional<std::string>();
    return Error::Of(action, object, err);
}

// An inode number is unique only within its device, so both are compared.
bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Result<bool> StillNamed(int fd, int dir, const char* name) {
    struct stat open {};
    struct stat named {};
    if (Os().Stat(fd, open) != 0) return Error::Of("cannot look at", name, errno);
    // Links are not followed: a symbolic link put under the name gives false even if it leads to
    // the open file.
    if (Os().StatAt(dir, name, named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        return Error::Of("cannot look at", name, errno);
    }
    return SameInode(open, named);
}

std::optional<std::string> NewNumberAtEachLook(int fd, int dir, const char* name, const std::string& what) {
    struct stat first {};
    struct stat second {};
    const bool open = Os().Stat(fd, first) == 0 && Os().Stat(fd, second) == 0 && first.st_ino != second.st_ino;
    // The name is looked at only when the open file showed no change, and then overwrites both
    // results. The numbers said below are thus from the pair that differed, such as 71, then 72; a
    // failed look at the name gives no reason.
    if (!open && (Os().StatAt(dir, name, first, AT_SYMLINK_NOFOLLOW) != 0 ||
                  Os().StatAt(dir, name, second, AT_SYMLINK_NOFOLLOW) != 0 || first.st_ino == second.st_ino))
        return std::nullopt;
    return "its file system gives a file a new inode number at each look (two looks at " + what +
           (open ? ", open, showed " : " showed ") + std::to_string(first.st_ino) + ", then " +
           std::to_string(second.st_ino) + ")";
}

}  // namespace kelvane::files::detail
