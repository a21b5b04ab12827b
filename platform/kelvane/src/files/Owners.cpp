#include "Owners.h"

#include <fcntl.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Names.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// What was learnt of FUSE file systems, by device, of the file system in use then.
std::mutex learntGuard;
std::map<dev_t, Owners> learnt;
uint64_t learntOf = 0;

// What was learnt of the file system in use, under `learntGuard`: none of one in use before it.
std::map<dev_t, Owners>& Learnt() {
    if (learntOf != FileSystemsPutInPlace()) {
        learnt.clear();
        learntOf = FileSystemsPutInPlace();
    }
    return learnt;
}

// A mode change or an owner change refused as by a file system that keeps none.
bool NotKeptBy(int err) { return err == ENOSYS || err == EPERM || err == ENOTSUP || err == EOPNOTSUPP; }

// Whether the probe, open as `fd` and as `shown` shows it, keeps a mode given, or, given root as
// its owner where it shows another user, that owner; none where a call fails otherwise. Each
// narrows: the probe is this user's alone throughout.
std::optional<bool> KeepsWhatIsGiven(int fd, const struct stat& shown) {
    struct stat now {};
    const mode_t mode = (shown.st_mode & 07777) == 0500 ? 0700 : 0500;
    if (Os().ChangeMode(fd, mode) == 0) {
        if (Os().Stat(fd, now) != 0) return std::nullopt;
        if ((now.st_mode & 07777) == mode) return true;
    } else if (!NotKeptBy(errno)) {
        return std::nullopt;
    }
    const uid_t me = Os().UserId();
    if (me != 0 || shown.st_uid == me) return false;
    if (Os().ChangeOwner(fd, me, static_cast<gid_t>(-1)) != 0) {
        if (!NotKeptBy(errno)) return std::nullopt;
        return false;
    }
    if (Os().Stat(fd, now) != 0) return std::nullopt;
    return now.st_uid == me;
}

// Whether two looks at files of one file system show two owners: one that keeps none shows every
// file as the one user that the mount gives, whatever a chmod does there.
bool TwoOwners(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_uid != b.st_uid; }

// What a probe made in the folder `dir`, which `folder` shows, learns; Unknown where it cannot be
// made or looked at.
Owners Probe(int dir, const struct stat& folder) {
    int made = Os().MkdirAt(dir, kOwnersProbe, 0700);
    if (made != 0 && errno == EEXIST && Os().UnlinkAt(dir, kOwnersProbe, AT_REMOVEDIR) == 0)
        made = Os().MkdirAt(dir, kOwnersProbe, 0700);
    if (made != 0) return Owners::Unknown;
    std::optional<bool> kept;
    {
        const Fd probe(Os().OpenAt(dir, kOwnersProbe, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        struct stat shown {};
        if (probe && Os().Stat(probe.Get(), shown) == 0)
            kept = TwoOwners(shown, folder) ? std::optional<bool>(true) : KeepsWhatIsGiven(probe.Get(), shown);
    }
    (void)Os().UnlinkAt(dir, kOwnersProbe, AT_REMOVEDIR);
    if (!kept) return Owners::Unknown;
    return *kept ? Owners::Kept : Owners::NotKept;
}

}  // namespace

std::optional<std::string> MountTypeOf(int fd) {
    struct stat st {};
    std::vector<Mount> mounts;
    if (Os().Stat(fd, st) != 0 || Os().Mounts(mounts) != 0) return std::nullopt;
    for (const Mount& mount : mounts)
        if (mount.device == st.st_dev) return mount.type;
    return std::nullopt;
}

Owners OwnersOf(int fd) {
    // statfs(2)'s magic numbers.
    constexpr int64_t kFat = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
    int64_t type = 0;
    if (Os().FileSystemType(fd, type) != 0) return Owners::Kept;
    if (type == kFat || type == kExfat) return Owners::NotKept;
    if (type != kFuse) return Owners::Kept;
    struct stat st {};
    if (Os().Stat(fd, st) != 0) return Owners::Kept;
    {
        const std::lock_guard<std::mutex> guard(learntGuard);
        const std::map<dev_t, Owners>& known = Learnt();
        if (auto it = known.find(st.st_dev); it != known.end()) return it->second;
    }
    if (!S_ISDIR(st.st_mode)) return Owners::Unknown;
    const Owners probed = Probe(fd, st);
    if (probed == Owners::Unknown) return probed;
    const std::lock_guard<std::mutex> guard(learntGuard);
    // A thread that learnt it meanwhile decided first.
    return Learnt().emplace(st.st_dev, probed).first->second;
}

void ForgetOwners() {
    const std::lock_guard<std::mutex> guard(learntGuard);
    learnt.clear();
}

Owners OwnersOf(int dir, const struct stat& file) {
    struct stat folder {};
    if (Os().Stat(dir, folder) != 0 || !TwoOwners(folder, file)) return OwnersOf(dir);
    // Learnt for the device, as a probe's answer is: no later look in the hold takes it for one
    // that keeps none.
    const std::lock_guard<std::mutex> guard(learntGuard);
    Learnt()[folder.st_dev] = Owners::Kept;
    return Owners::Kept;
}

bool OwnedByThisUser(int fd, const struct stat& st) {
    return st.st_uid == Os().UserId() || OwnersOf(fd, st) == Owners::NotKept;
}

}  // namespace kelvane::files::detail
