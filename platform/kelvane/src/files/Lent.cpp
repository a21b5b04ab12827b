#include "Lent.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "AclEntries.h"
#include "FolderOps.h"
#include "Named.h"
#include "kelvane/files/FileSystem.h"

namespace kelvane::files::detail {

namespace {

// The attributes that go with a file's content and rights; trusted.* is the system's own.
bool Kept(std::string_view name) { return name == kAcl || name.starts_with("user.") || name.starts_with("security."); }

// The kind of a file that is neither a regular file, a folder nor a link, for the log.
std::string SpecialKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return std::string();
}

}  // namespace

Result<Replaced> LookAtReplaced(int dir, const std::string& name, const std::string& target) {
    Replaced r;
    auto cannotLook = [&](int err) {
        return Error::Because("cannot write", target, "the file it replaces cannot be looked at", err);
    };
    if (Os().StatAt(dir, name.c_str(), r.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return r;
        return cannotLook(errno);
    }
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISLNK(r.st.st_mode)) {
        // The file that the link leads to is the user's to share or not: the new file lends its
        // rights, and where there is none, shares nothing.
        r.link = true;
        const std::optional<std::string> text = LinkTextAt(dir, name.c_str());
        r.leadsTo = text ? Quoted(*text) : "a place that cannot be read (" + Said(errno) + ")";
        r.kind = Replaced::Kind::Private;
        if (Os().StatAt(dir, name.c_str(), r.st, 0) != 0) {
            r.whyPrivate = "what it leads to cannot be looked at (" + Said(errno) + ")";
            return r;
        }
        if (!S_ISREG(r.st.st_mode)) {
            const std::string special = SpecialKind(r.st.st_mode);
            r.whyPrivate = "what it leads to is " + (special.empty() ? "not a regular file" : "a " + special);
            return r;
        }
    } else if (S_ISREG(r.st.st_mode)) {
        flags |= O_NOFOLLOW;
    } else if (S_ISDIR(r.st.st_mode)) {
        return Replaced{};  // which no commit replaces
    } else {
        // A FIFO, a device or a socket is never opened (a device that is opened acts), and no one
        // reads what stands under the name: it lends nothing.
        r.kind = Replaced::Kind::Private;
        r.special = SpecialKind(r.st.st_mode);
        return r;
    }
    r.file.Reset(Os().OpenAt(dir, name.c_str(), flags, 0));
    if (!r.file) {
        r.openError = errno;
    } else if (Os().Stat(r.file.Get(), r.st) != 0) {
        return cannotLook(errno);
    } else if (!S_ISREG(r.st.st_mode)) {
        // Replaced by something else since the look: it lends nothing.
        r.kind = Replaced::Kind::Private;
        r.whyPrivate = "what it leads to is not a regular file";
        if (!r.link) r.special = SpecialKind(r.st.st_mode);
        r.file.Reset();
        return r;
    }
    r.kind = Replaced::Kind::File;
    return r;
}

namespace {
// The attributes of the file open as `fd` that go with its content and rights, into `lent`.
void ReadAttributes(int fd, Lent& lent) {
    auto [names, err] = Sized([&](char* b, size_t n) { return Os().ListAttributes(fd, b, n); });
    lent.unlisted = err;
    for (size_t at = 0; !err && at < names.size();) {
        std::string attribute = names.c_str() + at;
        at += attribute.size() + 1;
        if (!Kept(attribute)) continue;
        auto [value, got] = Sized([&](char* b, size_t n) { return Os().GetAttribute(fd, attribute.c_str(), b, n); });
        if (got == ENODATA) continue;  // removed in between
        if (got) lent.unread.emplace_back(attribute, got);
        else lent.attributes.emplace_back(attribute, std::move(value));
    }
}
}  // namespace

Result<Lent> RightsOfOwn(int fd, const std::string& target) {
    struct stat st {};
    if (Os().Stat(fd, st) != 0)
        return Error::Because("cannot write", target, "the rights of its new file cannot be read", errno);
    Lent lent;
    lent.kind = Replaced::Kind::File;
    lent.mode = st.st_mode & 07777;
    lent.owner = lent.ownedBy = st.st_uid;
    lent.group = st.st_gid;
    ReadAttributes(fd, lent);
    return lent;
}

bool AllRead(const Lent& lent) { return lent.unread.empty() && (!lent.unlisted || NoAttributes(lent.unlisted)); }

Lent ReadLent(const Replaced& old, const std::string& target) {
    Lent lent;
    lent.kind = old.kind;
    lent.replaced = ReplacedLine(old, target);
    lent.owner = Os().UserId();
    if (old.kind != Replaced::Kind::File) return lent;
    // Only root may give a file to another user: a file of another's that root's run replaces
    // keeps its owner, who would else lose the owner's rights to their own file.
    if (lent.owner == 0) lent.owner = old.st.st_uid;
    lent.ownedBy = old.st.st_uid;
    lent.mode = old.st.st_mode & 07777;
    lent.group = old.st.st_gid;
    lent.unlisted = old.file ? 0 : old.openError;
    if (old.file) ReadAttributes(old.file.Get(), lent);
    return lent;
}

std::string ReplacedLine(const Replaced& old, const std::string& target) {
    if (!old.special.empty())
        return "the " + old.special + " " + Quoted(target) +
               " is replaced by a file of mode 0600, since it is not a regular file";
    if (!old.link) return std::string();
    std::string line = "the symbolic link " + Quoted(target) + " to " + old.leadsTo + " is replaced by a file";
    if (old.kind == Replaced::Kind::File) return line + " with the rights of the file it leads to";
    return line + " of mode 0600, since " + old.whyPrivate;
}

}  // namespace kelvane::files::detail
