#include "Owners.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// The type of the mount that the open file or folder is on: that of the first line of the mount
// table of its device. None where none is listed, or the table cannot be read.
std::optional<std::string> MountTypeOf(int fd) {
    struct stat st {};
    std::vector<Mount> mounts;
    if (Os().Stat(fd, st) != 0 || Os().Mounts(mounts) != 0) return std::nullopt;
    for (const Mount& mount : mounts)
        if (mount.device == st.st_dev) return mount.type;
    return std::nullopt;
}

}  // namespace

bool KeepsNoOwners(int fd) {
    // statfs(2)'s magic numbers.
    constexpr int64_t kFat = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
    int64_t type = 0;
    if (Os().FileSystemType(fd, type) != 0) return false;
    if (type == kFat || type == kExfat) return true;
    if (type != kFuse) return false;
    // Every FUSE mount has the one f_type; the mount table names the daemon's kind. fuseblk is a
    // daemon's mount of a block device: exfat-fuse's, and ntfs-3g's, which without a user mapping
    // keeps no owners either.
    const std::optional<std::string> mount = MountTypeOf(fd);
    return mount == "fuseblk" || mount == "fuse.fusefat";
}

bool OwnedByThisUser(int fd, const struct stat& st) { return st.st_uid == Os().UserId() || KeepsNoOwners(fd); }

}  // namespace kelvane::files::detail
