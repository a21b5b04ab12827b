// Outputs written under a temporary name and renamed into place.
#include "kelvane/files/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "FolderOps.h"
#include "Held.h"
#include "Names.h"

namespace kelvane::files {

std::string CutUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

namespace {
// The folder part of a path and its last name.
std::pair<std::string, std::string> Split(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

PendingFile::~PendingFile() { Drop(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), targetName_(std::move(other.targetName_)),
      tempName_(std::move(other.tempName_)), folder_(std::move(other.folder_)), file_(std::move(other.file_)),
      output_(other.output_), committed_(other.committed_) {
    other.tempName_.clear();
    other.committed_ = true;
}

void PendingFile::Drop() {
    file_.Reset();
    if (!committed_ && !tempName_.empty() && folder_) Os().UnlinkAt(folder_.Get(), tempName_.c_str(), 0);
    folder_.Reset();
    tempName_.clear();
}

Error PendingFile::Create(const std::string& target, const OutputFolder* folder) {
    Drop();
    committed_ = false;
    target_ = target;
    output_ = folder;
    auto [parent, name] = Split(target);
    targetName_ = name;
    std::string prefix;
    int targetFolder = -1;
    if (folder) {
        // In the staging folder, through its descriptor: short names of its own naming, the target
        // beside the others.
        const detail::HeldFolder* held = detail::HeldOf(*folder);
        if (!held || !held->stagingDir || !held->IsHeldFolder(parent))
            return Error::Because("cannot write", target,
                                  "it is not an output of " + (held ? held->folder : std::string("a held folder")));
        folder_.Reset(Os().OpenAt(held->stagingDir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (!folder_) return Error::Of("cannot write in", held->staging, errno);
        prefix = detail::kTempPrefix;
        targetFolder = held->dir.Get();
    } else {
        folder_ = detail::OpenFolder(parent);
        if (!folder_) return Error::Of("cannot write in", parent, errno);
        prefix = detail::TempPrefixBeside(targetName_);
        targetFolder = folder_.Get();
    }
    // Created with 0666 for the umask to take its part; a file that it replaces lends its mode.
    file_.Reset(detail::WithNewName(prefix, tempName_, [&](const std::string& temp) {
        return Os().OpenAt(folder_.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    }));
    if (!file_) {
        Error e = Error::Of("cannot write in", folder ? detail::HeldOf(*folder)->staging : parent, errno);
        tempName_.clear();
        Drop();
        return e;
    }
    struct stat old {}, mine {};
    if (Os().StatAt(targetFolder, targetName_.c_str(), old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
        return {};
    // The set-id bits would give the new content the owner's or the group's rights; a group that
    // the file cannot be given must not let the file's own group in.
    mode_t mode = old.st_mode & 01777;
    if (Os().Stat(file_.Get(), mine) == 0 && mine.st_gid != old.st_gid && Os().ChangeGroup(file_.Get(), old.st_gid) != 0)
        mode &= ~mode_t{070};
    if (Os().ChangeMode(file_.Get(), mode) != 0) {
        Error e = Error::Of("cannot write", target, errno);
        Drop();
        return e;
    }
    return {};
}

Error PendingFile::Write(std::string_view bytes) {
    if (detail::WriteAll(file_.Get(), bytes)) return {};
    return Error::Of("cannot write", target_, errno);
}

Error PendingFile::Finish() {
    // fsync rather than fdatasync: a commit recognises the file by its modification time too.
    bool ok = Os().Sync(file_.Get()) == 0;
    int err = errno;
    if (!file_.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return Error::Of("cannot write", target_, err);
    return {};
}

Result<Fd> PendingFile::OpenForReading() const {
    Fd fd(Os().OpenAt(folder_.Get(), tempName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0));
    if (!fd) return Error::Because("cannot read back", target_, "its temporary cannot be opened", errno);
    return fd;
}

Error PendingFile::Commit() {
    if (output_) return Error::Because("cannot write", target_, "it goes into place with its output folder's commit");
    if (Os().RenameAt(folder_.Get(), tempName_.c_str(), folder_.Get(), targetName_.c_str()) != 0)
        return Error::Of("cannot write", target_, errno);
    committed_ = true;
    return {};
}

Error WriteFileAtomically(const std::string& target, std::string_view bytes) {
    PendingFile f;
    if (Error e = f.Create(target)) return e;
    if (Error e = f.Write(bytes)) return e;
    if (Error e = f.Finish()) return e;
    return f.Commit();
}

}  // namespace kelvane::files
