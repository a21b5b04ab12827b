/*
 * Replaces a file in one step: the bytes go to a new temporary file in the target's own folder,
 * which is synced, closed and then renamed over the target. Creation, rename and removal go
 * through one open folder descriptor, and the first error skips the steps after it.
 */
#include "BesideFile.h"

#include <fcntl.h>

#include "FolderOps.h"
#include "Names.h"
#include "Permissions.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/Paths.h"

namespace fetest {

using namespace kelvane::files;

Error WriteFileAtomically(const std::string& target, std::string_view bytes) {
    auto [parent, name] = SplitPath(target);
    Result<Fd> opened = detail::OpenFolder(parent, "cannot write in");
    if (!opened.HasValue()) return opened.Failure();
    const Fd folder = std::move(opened).Value();
    Result<detail::Replaced> old = detail::LookAtReplaced(folder.Get(), name, target);
    if (!old.HasValue()) return old.Failure();
    const bool replaces = old.Value().kind != detail::Replaced::Kind::None;
    Fd file;
    auto create = [&](const std::string& temp) {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        // A replacement starts at 0600, so that other users cannot open it before it has the old
        // file's rights; a new file gets 0666 less the umask.
        file.Reset(Os().OpenAt(folder.Get(), temp.c_str(), flags, replaces ? 0600 : 0666));
        return file.Get();
    };
    Result<std::string> temp = detail::WithNewName(detail::TempPrefixBeside(name), create, "cannot write in", parent);
    if (!temp.HasValue()) return temp.Failure();
    Error e;
    if (replaces) {
        Result<std::string> notKept = detail::GivePermissionsOf(old.Value(), file.Get(), target);
        if (!notKept.HasValue()) e = notKept.Failure();
    }
    if (!e) e = detail::WriteAll(file.Get(), bytes, "cannot write", target);
    // Synced before the rename, so that a crash cannot leave the target's name on bytes that never
    // reached the disk.
    if (!e && Os().Sync(file.Get()) != 0) e = Error::Of("cannot write", target, errno);
    if (!e && !file.Close()) e = Error::Of("cannot write", target, errno);
    if (!e && Os().RenameAt(folder.Get(), temp.Value().c_str(), folder.Get(), name.c_str()) != 0)
        e = Error::Of("cannot write", target, errno);
    if (e) {
        file.Reset();
        Os().UnlinkAt(folder.Get(), temp.Value().c_str(), 0);
    }
    return e;
}

}  // namespace fetest
