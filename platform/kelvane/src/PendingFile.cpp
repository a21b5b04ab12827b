// Outputs written under a temporary name and renamed into place.
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>

#include "FileOps.h"
#include "kelvane/Files.h"

namespace fs = std::filesystem;

namespace kelvane::files {

using detail::ErrorText;

std::string CutUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

PendingFile::~PendingFile() { Drop(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), targetName_(std::move(other.targetName_)),
      tempName_(std::move(other.tempName_)), folderFd_(other.folderFd_), output_(other.output_), fd_(other.fd_),
      committed_(other.committed_) {
    other.folderFd_ = -1;
    other.fd_ = -1;
    other.tempName_.clear();
    other.temp_.clear();
    other.committed_ = true;
}

void PendingFile::Drop() {
    if (fd_ >= 0) Os().Close(fd_);
    fd_ = -1;
    if (!committed_ && !tempName_.empty() && folderFd_ >= 0) Os().UnlinkAt(folderFd_, tempName_.c_str(), 0);
    if (folderFd_ >= 0) Os().Close(folderFd_);
    folderFd_ = -1;
    temp_.clear();
    tempName_.clear();
}

bool PendingFile::Create(const std::string& target, std::string& error, const OutputFolder* folder) {
    Drop();
    committed_ = false;
    target_ = target;
    output_ = folder;
    fs::path t(target);
    targetName_ = t.filename().string();
    std::string parent = t.parent_path().empty() ? "." : t.parent_path().string();
    std::string tempFolder = parent, prefix;
    int targetFolder = -1;
    if (folder) {
        // In the staging folder: short names of its own naming, the target beside the others.
        if (folder->stagingDir_ < 0 || !folder->IsHeldFolder(parent)) {
            error = "cannot write " + target + ": it is not an output of " +
                    (folder->folder_.empty() ? "a held folder" : folder->folder_);
            return false;
        }
        folderFd_ = Os().OpenAt(folder->stagingDir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        tempFolder = folder->staging_;
        prefix = "file.";
        targetFolder = folder->dir_;
    } else {
        // Beside the target, "." + name + "." + six characters: the name is cut to fit.
        folderFd_ = detail::OpenFolder(parent);
        prefix = "." + CutUtf8(targetName_, NAME_MAX - 8) + ".";
        targetFolder = folderFd_;
    }
    if (folderFd_ < 0) {
        error = "cannot write in " + tempFolder + ": " + ErrorText(errno);
        return false;
    }
    // Created with 0666 for the umask to take its part; a file that it replaces lends its mode.
    fd_ = detail::WithNewName(prefix, tempName_, [&](const std::string& name) {
        return Os().OpenAt(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    });
    if (fd_ < 0) {
        error = "cannot write in " + tempFolder + ": " + ErrorText(errno);
        tempName_.clear();
        Drop();
        return false;
    }
    temp_ = tempFolder + "/" + tempName_;
    struct stat old {}, mine {};
    if (Os().StatAt(targetFolder, targetName_.c_str(), old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
        return true;
    // The set-id bits would give the new content the owner's or the group's rights; a group
    // that the file cannot be given must not let the file's own group in.
    mode_t mode = old.st_mode & 01777;
    if (Os().Stat(fd_, mine) == 0 && mine.st_gid != old.st_gid && Os().ChangeGroup(fd_, old.st_gid) != 0)
        mode &= ~mode_t{070};
    if (Os().ChangeMode(fd_, mode) != 0) {
        error = "cannot write " + target + ": " + ErrorText(errno);
        Drop();
        return false;
    }
    return true;
}

bool PendingFile::Reserve(const std::string& target, std::string& error, const OutputFolder* folder) {
    if (!Create(target, error, folder)) return false;
    Os().Close(fd_);
    fd_ = -1;
    return true;
}

bool PendingFile::Write(std::string_view bytes, std::string& error) {
    if (detail::WriteAll(fd_, bytes)) return true;
    error = "cannot write " + target_ + ": " + ErrorText(errno);
    return false;
}

bool PendingFile::Finish(std::string& error) {
    // fsync rather than fdatasync: a commit recognises the file by its modification time too.
    bool ok = Os().Sync(fd_) == 0;
    int err = errno;
    if (Os().Close(fd_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    fd_ = -1;
    if (!ok) error = "cannot write " + target_ + ": " + ErrorText(err);
    return ok;
}

bool PendingFile::Commit(std::string& error) {
    if (output_) {
        error = "cannot write " + target_ + ": it goes into place with its output folder's commit";
        return false;
    }
    if (Os().RenameAt(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str()) != 0) {
        error = "cannot write " + target_ + ": " + ErrorText(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteFileAtomically(const std::string& target, std::string_view bytes, std::string& error) {
    PendingFile f;
    return f.Create(target, error) && f.Write(bytes, error) && f.Finish(error) && f.Commit(error);
}

}  // namespace kelvane::files
