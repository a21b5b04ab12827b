// Outputs written under a temporary name and renamed into place.
#include "kelvane/files/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "ContentDigest.h"
#include "FolderOps.h"
#include "Names.h"
#include "Permissions.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

PendingFile::PendingFile() = default;

PendingFile::~PendingFile() { Drop(); }

// A new object drops nothing: it has no temporary.
PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this == &other) return *this;
    Drop();
    target_ = std::move(other.target_);
    targetName_ = std::move(other.targetName_);
    tempName_ = std::move(other.tempName_);
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    written_ = std::move(other.written_);
    given_ = std::move(other.given_);
    output_ = other.output_;
    committed_ = other.committed_;
    other.tempName_.clear();
    other.committed_ = true;
    return *this;
}

void PendingFile::Drop() {
    file_.Reset();
    if (!committed_ && !tempName_.empty() && folder_) Os().UnlinkAt(folder_.Get(), tempName_.c_str(), 0);
    folder_.Reset();
    tempName_.clear();
}

static_assert(std::is_same_v<detail::ContentDigest, std::array<uint8_t, 16>>);

std::array<uint8_t, 16> PendingFile::Written(CommitKey) const {
    return written_ ? written_->Digest() : detail::ContentHash().Digest();
}

std::string PendingFile::WrittenDigestHex() const {
    return detail::HexOf(written_ ? written_->Digest() : detail::ContentHash().Digest());
}

std::string PendingFile::StagedIn(const OutputFolder& folder, CommitKey) const {
    return output_ == &folder && !committed_ ? tempName_ : std::string();
}

Error PendingFile::Make(const OutputFolder& folder, Fd staging, const std::string& stagingPath, int targetFolder,
                        const std::string& target, const std::string& name) {
    Drop();
    committed_ = false;
    written_ = std::make_unique<detail::ContentHash>();
    target_ = target;
    targetName_ = name;
    output_ = &folder;
    folder_ = std::move(staging);
    // What stands at the target decides how the temporary is made: a new file with 0666, so that
    // the umask or the folder's default ACL gives it what any new file there gets; one that
    // replaces another with 0600, given its rights before a byte is written.
    Result<detail::Replaced> old = detail::LookAtReplaced(targetFolder, targetName_, target);
    if (!old.HasValue()) {
        Drop();
        return old.Failure();
    }
    const bool replaces = old.Value().kind != detail::Replaced::Kind::None;
    auto create = [&](const std::string& temp) {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        file_.Reset(Os().OpenAt(folder_.Get(), temp.c_str(), flags, replaces ? 0600 : 0666));
        return file_.Get();
    };
    // Short names of the staging folder's own naming, the target beside the others.
    Result<std::string> temp = detail::WithNewName(detail::kTempPrefix, create, "cannot write in", stagingPath);
    if (!temp.HasValue()) {
        Drop();
        return temp.Failure();
    }
    tempName_ = temp.Value();
    given_ = std::make_unique<detail::Given>();
    if (Error e = detail::Give(old.Value(), file_.Get(), target, *given_)) {
        Drop();
        return e;
    }
    return {};
}

Error PendingFile::Write(std::string_view bytes) {
    if (Error e = detail::WriteAll(file_.Get(), bytes, "cannot write", target_)) return e;
    if (written_) written_->Update(bytes);
    return {};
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

Result<Fd> ReplaceWithNewFile(const std::string& target) {
    auto [parent, name] = SplitPath(target);
    Result<Fd> folder = detail::OpenFolder(parent, "cannot write in");
    if (!folder.HasValue()) return folder.Failure();
    const int dir = folder.Value().Get();
    Fd file;
    auto create = [&](const std::string& temp) {
        file.Reset(
            Os().OpenAt(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
        return file.Get();
    };
    Result<std::string> temp = detail::WithNewName(detail::TempPrefixBeside(name), create, "cannot write in", parent);
    if (!temp.HasValue()) return temp.Failure();
    if (Os().RenameAt(dir, temp.Value().c_str(), dir, name.c_str()) != 0) {
        Error e = Error::Of("cannot write", target, errno);
        Os().UnlinkAt(dir, temp.Value().c_str(), 0);
        return e;
    }
    return file;
}

}  // namespace kelvane::files
