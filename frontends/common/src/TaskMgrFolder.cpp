// The pipe's folder: where it is, and why it is refused, a cause each, said as what stands on its
// way; its looks at the folder and the users it compares go through the connection's seam
// (TaskMgrSystem.h).
#include "TaskMgrFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TaskMgrSystem.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Error.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace frontends::taskmgr {

using kelvane::Error;
using kelvane::Quoted;

const char* RuntimeFolder() {
    const char* r = Os().Variable("XDG_RUNTIME_DIR");
    return r && r[0] == '/' ? r : nullptr;
}

namespace {

// The name of the pipe's folder in the runtime folder.
constexpr const char* kPipeFolderName = "pivralink";

// What XDG_RUNTIME_DIR must name, said where it names something else.
const std::string kRuntimeFolderMeant =
    std::string("it must name the folder that holds the pipe's folder, \"") + kPipeFolderName + "\"";

// The folder that XDG_RUNTIME_DIR names (`named`) as the paths below it write it: without slashes at
// its end. Empty where it names none.
std::string Trimmed(const char* named) {
    std::string runtime = named ? named : "";
    while (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
    return runtime;
}

// The folders on the way to `path`, from the first, and the path itself: "/a", "/a/b", "/a/b/c".
std::vector<std::string> OnTheWay(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        parts.push_back(path.substr(0, end));
    parts.push_back(path);
    return parts;
}

}  // namespace

std::string UserNamed(uid_t uid) {
    std::string text = std::to_string(uid);
    if (std::optional<std::string> name = Os().UserName(uid)) text += " (" + *name + ")";
    return text;
}

std::string WhatIsAt(const std::string& path, const struct stat& st) {
    if (!S_ISLNK(st.st_mode)) return kelvane::files::KindOf(st.st_mode);
    char target[PATH_MAX];
    const ssize_t n = Os().ReadLink(path.c_str(), target, sizeof target);
    return n < 0 ? "a link" : "a link to " + Quoted(std::string(target, static_cast<size_t>(n)));
}

std::string WhatIsAt(const std::string& path, const struct stat& at, const struct stat& led) {
    std::string what = WhatIsAt(path, at);
    if (S_ISLNK(at.st_mode)) what += ", which leads to " + std::string(kelvane::files::KindOf(led.st_mode));
    return what;
}

namespace {

// Why the pipe's folder cannot be looked at, where a part of its path is no folder (ENOTDIR):
// that part, as what XDG_RUNTIME_DIR names where it is that folder or on its way.
[[gnu::cold]] Error NoFolderOnTheWay(const std::string& folder) {
    const char* named = RuntimeFolder();
    const std::string runtime = Trimmed(named);
    for (const std::string& part : OnTheWay(folder)) {
        struct stat at {};
        struct stat led {};
        if (Os().StatPath(part.c_str(), led, 0) == 0 && !S_ISDIR(led.st_mode) &&
            Os().StatPath(part.c_str(), at, AT_SYMLINK_NOFOLLOW) == 0) {
            const std::string what = WhatIsAt(part, at, led);
            const std::string& meant = kRuntimeFolderMeant;
            if (named && part == runtime)
                return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names " + what + ", not a folder: " + meant);
            if (named && runtime.starts_with(part + "/"))
                return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names no folder: " + Quoted(part) +
                                   " in its path is " + what + "; " + meant);
            return Error::Said("cannot look at the folder " + Quoted(folder) + ": " + Quoted(part) +
                               " in its path is " + what + ", not a folder");
        }
    }
    return Error::Of("cannot look at the folder", folder, ENOTDIR);  // mended since
}

// What a link that leads to no file is (`st`, as it stands; `err`, why what it names cannot be
// looked at, ENOENT or ELOOP), said through each link it leads to, as each is written, up to the
// name that nothing has or the link that leads round again: "a link to "b", a link to "gone",
// which leads to nothing: no file has that name"; "a link to "b", a link to "a": the links lead
// round in a loop, to no file".
std::string LinkToNoFile(const std::string& link, const struct stat& st, int err) {
    std::string what = WhatIsAt(link, st);
    std::vector<std::pair<dev_t, ino_t>> seen{{st.st_dev, st.st_ino}};
    std::string at = link;
    // As far as the system follows links in a row.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = Os().ReadLink(at.c_str(), target, sizeof target);
        if (n <= 0) break;
        std::string next(target, static_cast<size_t>(n));
        if (next[0] != '/') next = kelvane::files::JoinPath(kelvane::files::SplitPath(at).first, next);
        struct stat nextSt {};
        if (Os().StatPath(next.c_str(), nextSt, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(nextSt.st_mode)) break;
        if (std::find(seen.begin(), seen.end(), std::make_pair(nextSt.st_dev, nextSt.st_ino)) != seen.end())
            return what + (seen.size() == 1 ? ", which leads to itself, to no file"
                                            : ": the links lead round in a loop, to no file");
        seen.emplace_back(nextSt.st_dev, nextSt.st_ino);
        what += ", " + WhatIsAt(next, nextSt);
        at = next;
    }
    if (err == ELOOP) return what + ", which leads through more links in a row than the system follows";
    return what + ", which leads to nothing: no file has that name";
}

// Why the pipe's folder cannot be looked at (`err`, ENOENT, EACCES or ELOOP) where the cause is the
// folder that XDG_RUNTIME_DIR names, which no task manager makes: missing, or a part of its path,
// or a link there that leads to no file; another user's, which this user cannot look into. No
// error where the cause is the pipe's folder itself.
[[gnu::cold]] Error RuntimeFolderRefused(int err) {
    const char* named = RuntimeFolder();
    if (!named) return {};
    const std::string runtime = Trimmed(named);
    const std::string& meant = kRuntimeFolderMeant;
    struct stat st {};
    if (err == EACCES) {
        if (Os().StatPath(runtime.c_str(), st, 0) != 0 || !S_ISDIR(st.st_mode) || st.st_uid == Os().UserId()) return {};
        return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names a folder of the user " + UserNamed(st.st_uid) +
                           ", which this user, " + UserNamed(Os().UserId()) + ", cannot look into: " + meant +
                           ", a folder of this user's own");
    }
    for (const std::string& part : OnTheWay(runtime)) {
        if (Os().StatPath(part.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) continue;
            if (part == runtime)
                return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names a folder that is missing: " + meant);
            return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names no folder: " + Quoted(part) +
                               " in its path is missing; " + meant);
        }
        // A link that leads to no file is there, and is what to change: said with where it leads.
        struct stat led {};
        if (S_ISLNK(st.st_mode) && Os().StatPath(part.c_str(), led, 0) != 0 && (errno == ENOENT || errno == ELOOP)) {
            const std::string what = LinkToNoFile(part, st, errno) + "; ";
            if (part == runtime) return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names " + what + meant);
            return Error::Said("XDG_RUNTIME_DIR=" + Quoted(named) + " names no folder: " + Quoted(part) +
                               " in its path is " + what + meant);
        }
    }
    return {};
}

}  // namespace

Error FolderRefused(const std::string& folder) {
    struct stat st {};
    if (Os().StatPath(folder.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err == ENOTDIR) return NoFolderOnTheWay(folder);
        if (err == ENOENT || err == EACCES || err == ELOOP)
            if (Error runtime = RuntimeFolderRefused(err)) return runtime;
        return err == ENOENT ? Error::Said("the folder " + Quoted(folder) + " is missing")
                             : Error::Of("cannot look at the folder", folder, err);
    }
    if (!S_ISDIR(st.st_mode)) return Error::Said(Quoted(folder) + " is " + WhatIsAt(folder, st) + ", not a folder");
    if (st.st_uid != Os().UserId())
        return Error::Said("the folder " + Quoted(folder) + " belongs to the user " + UserNamed(st.st_uid) +
                           ", not to this user, " + UserNamed(Os().UserId()));
    if ((st.st_mode & 077) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const char* who = (st.st_mode & 070) == 0   ? "others"
                      : (st.st_mode & 007) == 0 ? "its group"
                                                : "its group and others";
    return Error::Said("the folder " + Quoted(folder) + " has mode " + mode + ", which lets " + who +
                       " in: it must be closed to everybody but its user, as with mode 0700");
}

std::optional<std::string> FolderChosen() {
    if (RuntimeFolder()) return std::nullopt;
    const char* r = Os().Variable("XDG_RUNTIME_DIR");
    std::string text = r ? "XDG_RUNTIME_DIR=" + Quoted(r) + " is no absolute path" : "XDG_RUNTIME_DIR is unset";
    text += ", so " + Quoted(TaskMgrProcess::PipeFolder()) + " is used";
    if (const char* t = Os().Variable("TMPDIR"); t && *t) text += ", and TMPDIR is not";
    return text;
}

}  // namespace frontends::taskmgr

namespace frontends {

std::string TaskMgrProcess::PipeFolder() {
    if (const char* r = taskmgr::RuntimeFolder()) return kelvane::files::JoinPath(r, taskmgr::kPipeFolderName);
    // A fixed place, not the temporary folder: the task manager must find it whatever TMPDIR says.
    return "/tmp/pivralink-" + std::to_string(taskmgr::Os().UserId());
}

}  // namespace frontends
