// The user's private folders and the folders of a path.
#include "kelvane/files/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "FolderOps.h"

namespace kelvane::files {

using detail::OpenFolder;

Error MakeFolders(const std::string& path) {
    bool absolute = !path.empty() && path[0] == '/';
    std::string made = absolute ? "/" : "";
    Fd dir = OpenFolder(absolute ? "/" : ".");
    for (size_t start = 0; start < path.size();) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".") continue;
        if (!dir) break;
        made += (made.empty() || made.back() == '/' ? "" : "/") + name;
        Fd next(Os().OpenAt(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!next && errno == ENOENT) {
            if (Os().MkdirAt(dir.Get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return Error::Of("cannot make the folder", made, errno);
            next.Reset(Os().OpenAt(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
            struct stat st {};
            if (next && Os().Stat(next.Get(), st) == 0 && (st.st_mode & 0700) != 0700 &&
                Os().ChangeMode(next.Get(), (st.st_mode & 07777) | 0700) != 0)
                return Error::Of("cannot give the user's rights to the folder", made, errno);
        }
        dir = std::move(next);
    }
    if (dir) return {};
    return Error::Of("cannot make the folder", made, errno);
}

Error MakePrivateFolder(const std::string& root, const std::string& sub) {
    Fd dir = OpenFolder(root);
    if (!dir && errno == ENOENT) {
        if (Error e = MakeFolders(root)) return e;
        dir = OpenFolder(root);
    }
    if (!dir) return Error::Of("cannot use the folder", root, errno);
    std::string path = root;
    for (size_t start = 0; start <= sub.size();) {
        size_t slash = sub.find('/', start);
        std::string part = sub.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? sub.size() + 1 : slash + 1;
        if (part.empty()) continue;
        path += "/" + part;
        if (Os().MkdirAt(dir.Get(), part.c_str(), 0700) != 0 && errno != EEXIST)
            return Error::Of("cannot make the folder", path, errno);
        Result<Fd> next = detail::OpenOwnFolderAt(dir.Get(), part.c_str(), path);
        if (next.error) return next.error;
        struct stat st {};
        if (Os().Stat(next.value.Get(), st) != 0) return Error::Of("cannot use the folder", path, errno);
        // The umask may have taken the user's own rights too: the folder gets exactly 0700.
        if ((st.st_mode & 07777) != 0700 && Os().ChangeMode(next.value.Get(), 0700) != 0)
            return Error::Of("cannot give mode 0700 to the folder", path, errno);
        dir = std::move(next.value);
    }
    return {};
}

UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf) {
    if (const char* x = std::getenv(xdgVariable); x && x[0] == '/') return {x, std::string("pivralink/") + leaf};
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        return {std::string(h) + "/" + homeFallback, std::string("pivralink/") + leaf};
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec) tmp = "/tmp";
    return {tmp, "pivralink-" + std::to_string(::geteuid()) + "/" + leaf};
}

Result<std::vector<std::string>> RegularFilesIn(const std::string& folder) {
    Fd dir = OpenFolder(folder);
    std::vector<std::string> names, files;
    if (!dir || Os().List(dir.Get(), names) != 0) return Error::Of("cannot list the folder", folder, errno);
    for (const auto& name : names) {
        struct stat st {};
        if (Os().StatAt(dir.Get(), name.c_str(), st, 0) == 0 && S_ISREG(st.st_mode))
            files.push_back(detail::JoinPath(folder, name));
    }
    return files;
}

}  // namespace kelvane::files
