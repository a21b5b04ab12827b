#include "Owners.h"

#include <cstdint>
#include <string>

#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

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
    std::string mount;
    if (Os().MountType(fd, mount) != 0) return false;
    return mount == "fuseblk" || mount == "fuse.fusefat";
}

bool OwnedByThisUser(int fd, const struct stat& st) { return st.st_uid == Os().UserId() || KeepsNoOwners(fd); }

}  // namespace kelvane::files::detail
