#include "ChangesSinceRead.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "AclEntries.h"
#include "FolderOps.h"
#include "Identity.h"
#include "kelvane/Joined.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// The file `name` of the folder `dir` opened for reading, a link followed where `link`.
int OpenToRead(int dir, const std::string& name, bool link) {
    return Os().OpenAt(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW), 0);
}

// A change of its time alone, its size kept, is said as one of its bytes where what the file
// `name` of the folder `dir` holds now tells so: a write of the same length. Where it cannot be
// read, its time is said.
void ToldByItsBytes(FileChanges& changes, int dir, const std::string& name, bool link, const WasRead& was) {
    auto time = std::find(changes.kinds.begin(), changes.kinds.end(), FileChange::ModificationTime);
    if (time == changes.kinds.end()) return;
    Fd file(OpenToRead(dir, name, link));
    struct stat opened {};
    if (!file || Os().Stat(file.Get(), opened) != 0 || !S_ISREG(opened.st_mode)) return;
    Result<ContentDigest> digest = DigestOfOpenFile(file.Get(), "cannot read", name);
    if (!digest.HasValue()) return digest.Failure().Drop();
    if (digest.Value() != was.digest) *time = FileChange::Bytes;
}

// The refusal of the target at `target`, which says what changed in words.
Error Changed(const std::string& target, const FileChanges& changes) {
    return Error::Because("cannot write", target,
                          "it changed after the run read it (" + Joined(changes.Words()) + "), and is left as it is");
}

// What the file `name` of the folder `dir` (a link followed where `link`) holds of other than the
// run read: its bytes and its ACL, read through one descriptor; or where that file is not the one
// read (another took the name since it was looked at), what else differs. `held` gets its digest
// where it is no link.
Result<FileChanges> HoldsOtherThanRead(int dir, const std::string& name, const std::string& target, bool link,
                                       const WasRead& was, std::optional<ContentDigest>& held) {
    Fd file(OpenToRead(dir, name, link));
    if (!file) return Error::Of("cannot read", target, errno);
    struct stat opened {};
    if (Os().Stat(file.Get(), opened) != 0) return Error::Of("cannot read", target, errno);
    FileChanges changes = ChangesOf(opened, was.st, true);
    if (!changes.None()) return changes;
    Result<std::optional<std::string>> acl = AccessAclOf(file.Get(), "cannot read", target);
    if (!acl.HasValue()) return acl.Failure();
    Result<ContentDigest> digest = DigestOfOpenFile(file.Get(), "cannot read", target);
    if (!digest.HasValue()) return digest.Failure();
    if (digest.Value() != was.digest) changes.kinds.push_back(FileChange::Bytes);
    // A user given rights by an ACL entry and taken out again leaves an ACL that gives what
    // the mode gives.
    if (acl.Value() != was.acl && !(SaysNoMoreThanTheMode(acl.Value()) && SaysNoMoreThanTheMode(was.acl)))
        changes.kinds.push_back(FileChange::Acl);
    if (!link) held = digest.Value();
    return changes;
}

}  // namespace

Error ChangedSinceRead(const HeldFolder& h, const std::string& name, const std::string& target, const struct stat& st,
                       const LookBeforeLink& linkedBefore, std::optional<ContentDigest>& held) {
    auto read = h.read.find(name);
    if (read == h.read.end()) return {};
    const int dir = h.dir.Get();
    struct stat now = st;
    if (S_ISLNK(st.st_mode) && Os().StatAt(dir, name.c_str(), now, 0) != 0) {
        if (!NothingHasTheName(errno)) return Error::Of("cannot write", target, errno);
        return Changed(target, {{FileChange::LinkLeadsNowhere}});
    }
    const WasRead& was = read->second;
    FileChanges changes = ChangesOf(now, was.st, h.inodesLast);
    if (!changes.None() && S_ISREG(now.st_mode)) ToldByItsBytes(changes, dir, name, S_ISLNK(st.st_mode), was);
    if (!h.inodesLast) return changes.None() ? Error() : Changed(target, changes);
    // Linked by an earlier entry, under another name of it: the link set its change time, and
    // the look before the link tells, the file held by the link since.
    const struct stat* linked = linkedBefore(now);
    const struct stat& before = linked ? *linked : now;
    if (changes.None() && SameFileNow(now, before) && SameChangeTime(before, was.st)) return {};
    if (changes.None()) {
        Result<FileChanges> differs = HoldsOtherThanRead(dir, name, target, S_ISLNK(st.st_mode), was, held);
        if (!differs.HasValue()) return differs.Failure();
        changes = std::move(differs).Value();
        if (changes.None()) return {};
    }
    if (now.st_ino == was.st.st_ino && before.st_nlink != was.st.st_nlink) changes.kinds.push_back(FileChange::Links);
    return Changed(target, changes);
}

}  // namespace kelvane::files::detail
