#include "HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Identity.h"
#include "Names.h"

namespace kelvane::files::detail {

void HeldFolder::Say(const std::string& line) const {
    if (log) log(line);
}

void HeldFolder::Alert(const std::string& line) const {
    Say(line);
    if (alert) alert(line);
}

Result<bool> HeldFolder::Holds(const std::string& path) const {
    struct stat held {};
    struct stat named {};
    if (!dir) return false;
    if (Os().Stat(dir.Get(), held) != 0) return Error::Of("cannot look at", folder, errno);
    const std::string looked = path.empty() ? "." : path;
    if (Os().StatAt(AT_FDCWD, looked.c_str(), named, 0) != 0) {
        if (NothingHasTheName(errno)) return false;
        return Error::Of("cannot look at", looked, errno);
    }
    return SameInode(held, named);
}

bool HeldFolder::IsHeldFolder(const std::string& path) const {
    Result<bool> held = Holds(path);
    if (!held.HasValue()) held.Failure().Drop();  // a folder that cannot be looked at is not taken for the held one
    return held.HasValue() && held.Value();
}

Error HeldFolder::StagingStillHeld() const {
    // Gone, or another folder under its name, is what the reason says; a failure to look is said too.
    int err = 0;
    if (stagingDir) {
        Result<bool> named = StillNamed(stagingDir.Get(), dir.Get(), kStaging);
        if (named.HasValue() && named.Value()) return {};
        err = named.Failure().Code();
    }
    return Error::Because("cannot write in", folder,
                          std::string("its folder ") + kStaging + " was moved or removed during the run", err);
}

}  // namespace kelvane::files::detail
