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
void ToldByItsBytes(std::vector<std::string>& changes, int dir, const std::string& name, bool link,
                    const WasRead& was) {
    auto time = std::find(changes.begin(), changes.end(), "its modification time");
    if (time == changes.end()) return;
    Fd file(OpenToRead(dir, name, link));
    struct stat opened {};
    if (!file || Os().Stat(file.Get(), opened) != 0 || !S_ISREG(opened.st_mode)) return;
    Result<ContentDigest> digest = DigestOfOpenFile(file.Get(), "cannot read", name);
    if (!digest.HasValue()) return digest.Failure().Drop();
    if (digest.Value() != was.digest) *time = "its bytes";
}

Error Changed(const std::string& target, const std::vector<std::string>& changes) {
    return Error::Because("cannot write", target,
                          "it changed after the run read it (" + Joined(changes) + "), and is left as it is");
}

// What the file `name` of the folder `dir` (a link followed where `link`) holds of other than the
// run read: its bytes and its ACL, read through one descriptor; or where that file is not the one
// read (another took the name since it was looked at), what else differs. `held` gets its digest
// where it is no link.
Result<std::vector<std::string>> HoldsOtherThanRead(int dir, const std::string& name, const std::string& target,
                                                    bool link, const WasRead& was,
                                                    std::optional<ContentDigest>& held) {
    Fd file(OpenToRead(dir, name, link));
    if (!file) return Error::Of("cannot read", target, errno);
    struct stat opened {};
    if (Os().Stat(file.Get(), opened) != 0) return Error::Of("cannot read", target, errno);
    std::vector<std::string> changes = ChangesOf(opened, was.st, true);
    if (!changes.empty()) return changes;
    Result<std::optional<std::string>> acl = AccessAclOf(file.Get(), "cannot read", target);
    if (!acl.HasValue()) return acl.Failure();
    Result<ContentDigest> digest = DigestOfOpenFile(file.Get(), "cannot read", target);
    if (!digest.HasValue()) return digest.Failure();
    if (digest.Value() != was.digest) changes.emplace_back("its bytes");
    // A user given rights by an ACL entry and taken out again leaves an ACL that gives what
    // the mode gives.
    if (acl.Value() != was.acl && !(SaysNoMoreThanTheMode(acl.Value()) && SaysNoMoreThanTheMode(was.acl)))
        changes.emplace_back("its ACL");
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
        return Changed(target, {"its link leads nowhere now"});
    }
    const WasRead& was = read->second;
    std::vector<std::string> changes = ChangesOf(now, was.st, h.inodesLast);
    if (!changes.empty() && S_ISREG(now.st_mode)) ToldByItsBytes(changes, dir, name, S_ISLNK(st.st_mode), was);
    if (!h.inodesLast) return changes.empty() ? Error() : Changed(target, changes);
    // Linked by an earlier entry, under another name of it: the link set its change time, and
    // the look before the link tells, the file held by the link since.
    const struct stat* linked = linkedBefore(now);
    const struct stat& before = linked ? *linked : now;
    if (changes.empty() && SameFileNow(now, before) && SameChangeTime(before, was.st)) return {};
    if (changes.empty()) {
        Result<std::vector<std::string>> differs =
            HoldsOtherThanRead(dir, name, target, S_ISLNK(st.st_mode), was, held);
        if (!differs.HasValue()) return differs.Failure();
        changes = std::move(differs).Value();
        if (changes.empty()) return {};
    }
    if (now.st_ino == was.st.st_ino && before.st_nlink != was.st.st_nlink) changes.emplace_back("its links");
    return Changed(target, changes);
}

}  // namespace kelvane::files::detail
