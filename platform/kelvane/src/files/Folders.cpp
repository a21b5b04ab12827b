// The user's private folders and the folders of a path.
#include "kelvane/files/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderAccess.h"
#include "FolderOps.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

namespace {
// A link refused in a private folder's place is said as one, with where it leads: the user
// has the link to change, not the folder it leads to, which may well be the user's own.
Error SaidAsLink(int dir, const std::string& name, const std::string& path, const Error& refused) {
    struct stat st {};
    if (Os().StatAt(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return refused;
    const std::optional<std::string> target = detail::LinkTextAt(dir, name.c_str());
    const std::string leads = target && !target->empty() ? " to " + Quoted(*target) : "";
    refused.Drop();  // said as the link it is
    return Error::Because("refused the folder", path, "it is a link" + leads + ", not a folder of this user's own");
}
}  // namespace

namespace {
// The names of a path's folders, in order, without the empty ones and ".".
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    for (size_t start = 0; start < path.size();) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (!name.empty() && name != ".") names.push_back(std::move(name));
    }
    return names;
}

// The path of the first `count` of a path's folders: "/" or "." for none.
std::string PathOf(bool absolute, const std::vector<std::string>& names, size_t count) {
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) path = JoinPath(path, names[i]);
    return path.empty() ? "." : path;
}

// How many of a path's folders exist, found from the deepest up by their status alone, which
// asks only to pass through the folders above: a folder the user may pass through but not read
// (a home folder's parent of mode 0711) is used where it stands, never opened. A name that
// leads to something else than a folder, or whose look fails for another reason than that
// nothing has it (or that a name above it is no folder, which the look above it says), is an
// error.
Result<size_t> ExistingFolders(bool absolute, const std::vector<std::string>& names) {
    for (size_t count = names.size(); count > 0; --count) {
        const std::string path = PathOf(absolute, names, count);
        struct stat st {};
        if (Os().StatAt(AT_FDCWD, path.c_str(), st, 0) == 0) {
            if (!S_ISDIR(st.st_mode)) return Error::Of("cannot make the folder", path, ENOTDIR);
            return count;
        }
        if (errno != ENOENT && errno != ENOTDIR) return Error::Of("cannot make the folder", path, errno);
    }
    return size_t{0};
}

// MakeFolders, `instead` the way that does without a folder that this user may not write in
// (OnCopies, ByTheEnvironment).
Error MakeFoldersSaying(const std::string& path, const std::string& instead) {
    const bool absolute = !path.empty() && path[0] == '/';
    const std::vector<std::string> names = NamesOf(path);
    Result<size_t> existing = ExistingFolders(absolute, names);
    if (!existing.HasValue()) return existing.Failure();
    size_t count = existing.Value();
    if (count == names.size()) return {};
    // Only the deepest folder that exists is opened, to make the missing ones below it.
    std::string made = PathOf(absolute, names, count);
    Fd dir(Os().OpenAt(AT_FDCWD, made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir) return Error::Of("cannot make the folder", JoinPath(made, names[count]), errno);
    for (; count < names.size(); ++count) {
        const std::string& name = names[count];
        const std::string in = made;
        made = JoinPath(made == "." && !absolute ? "" : made, name);
        const bool make = Os().MkdirAt(dir.Get(), name.c_str(), 0777) == 0;
        if (!make && errno != EEXIST)
            return detail::NotLetWrite(dir.Get(), in, Error::Of("cannot make the folder", made, errno), instead);
        Fd next(Os().OpenAt(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!next && !make) return Error::Of("cannot make the folder", made, errno);
        if (!next)
            return detail::NewFolderNotOpened(dir.Get(), name.c_str(), made,
                                              Error::Of("cannot make the folder", made, errno));
        struct stat st {};
        if (Os().Stat(next.Get(), st) != 0) return Error::Of("cannot make the folder", made, errno);
        // The umask may have taken the user's own rights of the folder made: given back. Only to a
        // folder of this user's that the mkdir made: a folder that was there, or that another user
        // put under the name since (or a link to one), keeps its mode.
        if (make && st.st_uid == Os().UserId() && (st.st_mode & 0700) != 0700 &&
            Os().ChangeMode(next.Get(), (st.st_mode & 07777) | 0700) != 0)
            return Error::Of("cannot give the user's rights to the folder", made, errno);
        dir = std::move(next);
    }
    return {};
}
}  // namespace

Error MakeFolders(const std::string& path) { return MakeFoldersSaying(path, detail::OnCopies()); }

Error MakePrivateFolder(const std::string& root, const std::string& sub, const std::string& elsewhere) {
    Result<Fd> dir = detail::OpenFolder(root, "cannot use the folder");
    // Its place is the environment's: a run on copies of its inputs would find it the same.
    const std::string instead = detail::ByTheEnvironment(elsewhere);
    if (dir.Failure().Code() == ENOENT) {
        if (Error e = MakeFoldersSaying(root, instead)) return e;
        dir = detail::OpenFolder(root, "cannot use the folder");
    }
    if (!dir.HasValue()) return detail::NotLetPass(root, dir.Failure(), elsewhere);
    Fd at = std::move(dir).Value();
    std::string path = root;
    for (size_t start = 0; start <= sub.size();) {
        size_t slash = sub.find('/', start);
        std::string part = sub.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? sub.size() + 1 : slash + 1;
        if (part.empty()) continue;
        const std::string in = path;
        path = JoinPath(path, part);
        const bool made = Os().MkdirAt(at.Get(), part.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return detail::NotLetWrite(at.Get(), in, Error::Of("cannot make the folder", path, errno), instead);
        Result<Fd> next = detail::OpenOwnFolderAt(at.Get(), part.c_str(), path);
        if (!next.HasValue() && made) return detail::NewFolderNotOpened(at.Get(), part.c_str(), path, next.Failure());
        if (!next.HasValue()) return SaidAsLink(at.Get(), part, path, next.Failure());
        struct stat st {};
        if (Os().Stat(next.Value().Get(), st) != 0) return Error::Of("cannot use the folder", path, errno);
        // The umask may have taken the user's own rights too: the folder gets exactly 0700.
        if ((st.st_mode & 07777) != 0700 && Os().ChangeMode(next.Value().Get(), 0700) != 0)
            return Error::Of("cannot give mode 0700 to the folder", path, errno);
        at = std::move(next).Value();
    }
    return {};
}

UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf) {
    const std::string own = " set to a folder of this user's own";
    if (auto x = Os().Variable(xdgVariable); x && x->starts_with('/'))
        return {*x, JoinPath("pivralink", leaf), xdgVariable + own};
    // Where the variable is not set, HOME gives the folder: either one set leads elsewhere.
    const std::string either = xdgVariable + std::string(" (or HOME)") + own;
    if (auto h = Os().Variable("HOME"); h && h->starts_with('/'))
        return {JoinPath(*h, homeFallback), JoinPath("pivralink", leaf), either};
    return {Os().TemporaryFolder(), JoinPath("pivralink-" + std::to_string(Os().UserId()), leaf), either};
}

Result<std::vector<std::string>> RegularFilesIn(const std::string& folder) {
    Result<Fd> dir = detail::OpenFolder(folder, "cannot list the folder");
    if (!dir.HasValue()) return dir.Failure();
    std::vector<std::string> names, files;
    if (Os().List(dir.Value().Get(), names) != 0) return Error::Of("cannot list the folder", folder, errno);
    for (const auto& name : names) {
        struct stat st {};
        // A name whose look fails for another reason than that it is gone may be a file that the
        // run reads: it is kept, so that what looks at the files says that failure.
        int looked = Os().StatAt(dir.Value().Get(), name.c_str(), st, 0);
        if ((looked == 0 && S_ISREG(st.st_mode)) || (looked != 0 && !detail::NothingHasTheName(errno)))
            files.push_back(JoinPath(folder, name));
    }
    return files;
}

}  // namespace kelvane::files
