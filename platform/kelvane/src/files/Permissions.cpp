#include "Permissions.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "AclEntries.h"
#include "DefaultAcl.h"
#include "FolderGroup.h"
#include "FolderOps.h"
#include "Named.h"
#include "Names.h"

namespace kelvane::files::detail {

namespace {

// A file that replaces what lends no rights: the user's alone.
Result<std::string> GiveTheUserAlone(int fd, const std::string& target) {
    // No ACL of the folder's either; the mode's empty group bits would mask it anyway.
    (void)Os().RemoveAttribute(fd, kAcl);
    if (Error e = SetOwnMode(fd, 0600, "the file", target)) return e;
    return std::string();
}

// Sets the attributes but the ACL on the new file; one refused is said in `notKept`, but for a
// security attribute that only the system may set.
void GiveAttributes(const Lent& lent, int fd, std::vector<std::string>& notKept) {
    for (const auto& [name, value] : lent.attributes) {
        if (name == kAcl || Os().SetAttribute(fd, name.c_str(), value.data(), value.size()) == 0) continue;
        int err = errno;
        if (!(name.starts_with("security.") && (err == EPERM || err == EACCES)))
            notKept.push_back("its attribute " + name + " (" + Said(err) + ")");
    }
}

// Takes off the new file the attributes (but the ACL, which GiveAcl gives) that it was given of
// `before`, the file it replaces as it was when it was made, and that `lent`, the same file now,
// no longer has. One that cannot be taken off is said in `notKept`, but for a security attribute
// that only the system may change.
void TakeOffAttributesNoLongerLent(const Lent& before, const Lent& lent, int fd, std::vector<std::string>& notKept) {
    for (const auto& [attribute, value] : before.attributes) {
        bool still = attribute == kAcl;
        for (const auto& [name, v] : lent.attributes) still = still || name == attribute;
        if (still || Os().RemoveAttribute(fd, attribute.c_str()) == 0 || errno == ENODATA) continue;
        int err = errno;
        if (!(attribute.starts_with("security.") && (err == EPERM || err == EACCES)))
            notKept.push_back("no attribute " + attribute + " (" + Said(err) + ")");
    }
}

// The one line for the log of what the new file could not keep (empty: it kept everything), with
// the mode it has where that stands in for an ACL.
std::string NotKeptLine(const std::string& target, const std::vector<std::string>& notKept,
                        std::optional<mode_t> mode) {
    if (notKept.empty()) return std::string();
    std::string line = "the new " + Quoted(target) + " does not have all that the file it replaces had: ";
    for (size_t i = 0; i < notKept.size(); ++i) line += (i ? ", " : "") + notKept[i];
    if (mode) line += "; it has mode " + Octal(*mode);
    return line;
}

// Where the new file is not of the owner (`owner`) or of the group (`group`) of the file that it
// replaces, those whom they let in would be among its group or its others: the copied ACL names
// them. A file of a mode alone has its mode's ACL for that, which stands for nothing where no ACL
// can be given: the mode stays then, the group not given left out, its members among the others.
void NameWhomItIsNotOf(const Lent& lent, std::optional<uid_t> owner, std::optional<gid_t> group, Copied& copied,
                       Classes& classes) {
    if (!owner && !group) return;
    if (!copied.entries) {
        if (group) LeaveTheGroupOut(classes);
        // An ACL of a form not known, or not read: nothing that names them is known to be right.
        if (!copied.aclKnown) return;
        copied = TheModesAcl(lent.mode);
    }
    NameTheReplacedOwnerAndGroup(copied, owner, group);
}

// Of a refused ACL (`err`) of a file of a mode alone, which named its owner or its group, what
// they do not get, for the log; nothing where the file system keeps no ACLs, where its mode is
// all that any file has.
std::string NotNamed(std::optional<uid_t> owner, std::optional<gid_t> group, int err) {
    if (NoAttributes(err)) return std::string();
    std::string line;
    if (owner) line = "its owner's rights for the user " + UserNamed(*owner);
    if (group)
        line +=
            (owner ? " and its group's" : "its group's rights") + std::string(" for the group ") + GroupNamed(*group);
    return line + " (" + Said(err) + ")";
}

// The lines for the log of a file given what `lent` lends, which could not keep `notKept`.
std::vector<std::string> SaidOf(const Lent& lent, const std::string& notKept) {
    std::vector<std::string> said;
    for (const std::string* line : {&lent.replaced, &notKept})
        if (!line->empty()) said.push_back(*line);
    return said;
}

// Records in `given` the rights that the output open as `fd` has as they were just given.
Error ReadBack(int fd, const std::string& target, Given& given) {
    Result<Lent> has = RightsOfOwn(fd, target);
    if (!has.HasValue()) return has.Failure();
    given.has = std::move(has).Value();
    return {};
}

}  // namespace

Result<std::string> GiveLent(const Lent& lent, int fd, const std::string& target, const Lent* before) {
    if (lent.kind != Replaced::Kind::File) {
        std::vector<std::string> notKept;
        if (before) TakeOffAttributesNoLongerLent(*before, lent, fd, notKept);
        Result<std::string> alone = GiveTheUserAlone(fd, target);
        if (!alone.HasValue()) return alone;
        return NotKeptLine(target, notKept, std::nullopt);
    }
    std::vector<std::string> notKept;
    Result<OwnerAndGroup> given = GiveOwnerAndGroup(lent.owner, lent.group, fd, target, notKept);
    if (!given.HasValue()) return given.Failure();
    // The old owner keeps the owner's rights where the new file shows it as its owner (root's run
    // gave it, or a file system that keeps no owners shows every file as the one user); else an
    // entry names it.
    const std::optional<uid_t> owner =
        given.Value().shown == lent.ownedBy ? std::nullopt : std::optional<uid_t>(lent.ownedBy);
    const std::optional<gid_t> group = given.Value().group ? std::nullopt : std::optional<gid_t>(lent.group);
    Copied copied = CopiedOf(lent, notKept);
    Classes classes{lent.mode >> 6 & 7, lent.mode >> 3 & 7, lent.mode & 7};
    // An ACL that is not known may have kept anyone among the group or the others out.
    if (!copied.aclKnown) classes.group = classes.other = 0;
    NameWhomItIsNotOf(lent, owner, group, copied, classes);
    // The group first, the ACL next and the mode last: the file, made 0600, lets nobody else in
    // until it has all its rights, and never gives the group the ACL's mask as its rights.
    GiveAttributes(lent, fd, notKept);
    if (before) TakeOffAttributesNoLongerLent(*before, lent, fd, notKept);
    const AclGiven acl = GiveAcl(copied, fd, classes, notKept);
    // The set-id bits would give the new content the owner's or the group's rights.
    const mode_t mode = (lent.mode & 01000) | classes.owner << 6 | classes.group << 3 | classes.other;
    if (acl.refused && copied.ofTheMode) {
        if (std::string line = NotNamed(owner, group, acl.refused); !line.empty()) notKept.push_back(line);
    } else if (acl.refused) {
        notKept.push_back("its ACL (" + Said(acl.refused) + "; it has mode " + Octal(mode) +
                          " instead, which gives no one more than the ACL did)");
    }
    if (Error e = SetOwnMode(fd, mode, "the file", target)) return e;
    // What it has in place of an ACL that could not be known or taken away.
    const bool modeSaid = !copied.aclKnown || acl.inheritedStays;
    return NotKeptLine(target, notKept, modeSaid ? std::optional<mode_t>(mode) : std::nullopt);
}

Result<std::string> GivePermissionsOf(const Replaced& old, int fd, const std::string& target) {
    return GiveLent(ReadLent(old, target), fd, target);
}

Error Give(const Replaced& old, int fd, const std::string& target, Given& given) {
    given = {ReadLent(old, target), {}, {}};
    if (given.from.kind != Replaced::Kind::None) {
        Result<std::string> notKept = GiveLent(given.from, fd, target);
        if (!notKept.HasValue()) return notKept.Failure();
        given.said = SaidOf(given.from, notKept.Value());
    }
    // By which a change of them after the output is put in place is told.
    return ReadBack(fd, target, given);
}

Error GiveAgainTo(int fd, Lent lent, int staging, const std::string& target, Given& given) {
    // Gone since the file was made: it is a new file of the folder's.
    Result<Lent> from = lent.kind != Replaced::Kind::None ? Result<Lent>(lent) : WhatANewFileGets(staging, target);
    if (!from.HasValue()) return from.Failure();
    // The user's alone again until it has its rights, as when it was made.
    if (Error e = SetOwnMode(fd, 0600, "the file", target)) return e;
    Result<std::string> notKept = GiveLent(from.Value(), fd, target, &given.from);
    if (!notKept.HasValue()) return notKept.Failure();
    given.from = std::move(lent);
    given.said = SaidOf(from.Value(), notKept.Value());
    return {};
}

Error GiveAgain(const Replaced& now, int staging, const std::string& temp, const std::string& target, Given& given,
                bool newFilesChanged) {
    Lent lent = ReadLent(now, target);
    const bool asNew = lent.kind == Replaced::Kind::None && given.from.kind == Replaced::Kind::None;
    if (lent == given.from && !(asNew && newFilesChanged)) return {};  // it has them
    Fd file(Os().OpenAt(staging, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
    if (!file) return Error::Because("cannot write", target, "its new file cannot be opened", errno);
    if (Error e = GiveAgainTo(file.Get(), std::move(lent), staging, target, given)) return e;
    return ReadBack(file.Get(), target, given);
}

}  // namespace kelvane::files::detail
