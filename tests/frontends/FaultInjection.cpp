// The fault injector of the tests' own builds of the programs (outfeed_faulty, partsmith_faulty):
// linked into nothing else, it puts itself in place of the file layer's system calls at start-up.
//
// KELVANE_TEST_FAULT="RULE[,RULE...]", each RULE "ACTION:OPERATION:WHICH", stops or fails
// operations of the file layer, so that tests can kill or fail a run at each of its steps.
// ACTION: "kill" (SIGKILL: the operation does not happen), "term" (SIGTERM, and the operation
// goes on), "stop" (SIGSTOP: the operation goes on once the process is continued), "fail" (the
// operation fails with EIO) or "deny" (it fails with EPERM, as on a file system that refuses it).
// OPERATION: "write" (a write to a file, or a file's sync), "rename" (a rename, a link, or the
// removal of a file that a commit or an undo takes away), "remove" (the removal of the file
// layer's own temporaries, backups, markers, folders and names tried in a staging folder), "link" (a hard link only),
// "read" (a file opened for reading), "sync" (a folder's sync), "stat" (a file's or folder's status, by name or
// descriptor), "attribute" (an extended attribute set, by its name, as system.posix_acl_access) or "any" (write,
// rename, remove or read). One more ACTION, "remount", changes nothing but the device number that the matching "stat"
// operations give, as when the file system comes back under another number.
// WHICH: the number of the operation of that kind, counting from 1, or the name it acts on (the
// file as opened for a write or a read, the new name of a rename or link, the name removed); a
// trailing "*" matches any end, and "*" alone every operation.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"
#include "kelvane/files/FileSystem.h"

namespace {

using fetest::ForwardingFileSystem;

struct Rule {
    std::string action, operation, which;
    int seen = 0;
};

class FaultInjector final : public ForwardingFileSystem {
public:
    explicit FaultInjector(std::vector<Rule> rules) : rules_(std::move(rules)) {}

    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        bool reads = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY);
        if (reads && Fault("read", LastPart(name))) return -1;
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(mutex_);
            opened_[fd] = {LastPart(name), (flags & O_DIRECTORY) != 0};
        }
        return fd;
    }
    int RenameAt(int fromDir, const char* from, int toDir, const char* to) override {
        return Fault("rename", to) ? -1 : ForwardingFileSystem::RenameAt(fromDir, from, toDir, to);
    }
    int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override {
        return Fault("rename", to) ? -1 : ForwardingFileSystem::RenameAt2(fromDir, from, toDir, to, flags);
    }
    int LinkAt(int fromDir, const char* from, int toDir, const char* to) override {
        return Fault("link", to) || Fault("rename", to) ? -1 : ForwardingFileSystem::LinkAt(fromDir, from, toDir, to);
    }
    int UnlinkAt(int dir, const char* name, int flags) override {
        bool own = IsOwn(name, flags) || IsTriedName(dir, name);
        return Fault(own ? "remove" : "rename", name) ? -1 : ForwardingFileSystem::UnlinkAt(dir, name, flags);
    }
    int StatAt(int dir, const char* name, struct stat& st, int flags) override {
        return StatFault(LastPart(name), ForwardingFileSystem::StatAt(dir, name, st, flags), st);
    }
    int Stat(int fd, struct stat& st) override {
        return StatFault(NameOf(fd).name, ForwardingFileSystem::Stat(fd, st), st);
    }
    int SetAttribute(int fd, const char* name, const void* value, size_t size) override {
        return Fault("attribute", name) ? -1 : ForwardingFileSystem::SetAttribute(fd, name, value, size);
    }
    ssize_t Write(int fd, const void* bytes, size_t size) override {
        return Fault("write", NameOf(fd).name) ? -1 : ForwardingFileSystem::Write(fd, bytes, size);
    }
    int Sync(int fd) override { return SyncFault(fd) ? -1 : ForwardingFileSystem::Sync(fd); }
    int DataSync(int fd) override { return SyncFault(fd) ? -1 : ForwardingFileSystem::DataSync(fd); }
    int Close(int fd) override {
        {
            std::lock_guard lock(mutex_);
            opened_.erase(fd);
        }
        return ForwardingFileSystem::Close(fd);
    }

private:
    struct Opened {
        std::string name;
        bool folder = false;
    };
    // A folder, or a name of the file layer's own making: temporaries ("file." in a staging
    // folder, "." and the target's name beside it), backups and markers.
    static bool IsOwn(const std::string& name, int flags) {
        return (flags & AT_REMOVEDIR) || name.starts_with("file.") || name.starts_with("backup.") ||
               name.starts_with(".");
    }
    // A name removed from a staging folder but its journal: one that the run made there to try
    // an output's name, before its work.
    bool IsTriedName(int dir, const std::string& name) {
        return name != "journal" && NameOf(dir).name == ".pivralink-pending";
    }
    static std::string LastPart(const std::string& path) {
        size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    Opened NameOf(int fd) {
        std::lock_guard lock(mutex_);
        auto it = opened_.find(fd);
        return it == opened_.end() ? Opened{} : it->second;
    }
    bool SyncFault(int fd) {
        Opened o = NameOf(fd);
        return Fault(o.folder ? "sync" : "write", o.name);
    }
    // The result of a status call that went through, or its fault.
    int StatFault(const std::string& name, int result, struct stat& st) {
        bool remounted = false;
        if (Fault("stat", name, &remounted)) return -1;
        if (result == 0 && remounted) st.st_dev += 1000;
        return result;
    }
    // True, with errno set, when the operation is to fail; a kill or a signal happens here, and
    // `remounted` is set when a "remount" rule matches.
    bool Fault(const char* operation, const std::string& name, bool* remounted = nullptr) {
        std::lock_guard lock(ruleMutex_);
        std::string op = operation;
        bool counted = op == "write" || op == "rename" || op == "remove" || op == "read";
        for (Rule& rule : rules_) {
            if (rule.operation != op && !(rule.operation == "any" && counted)) continue;
            const std::string& which = rule.which;
            bool number = !which.empty() && which.find_first_not_of("0123456789") == std::string::npos;
            bool hit = number                 ? ++rule.seen == std::atoi(which.c_str())
                       : which.ends_with("*") ? name.compare(0, which.size() - 1, which, 0, which.size() - 1) == 0
                                              : name == which;
            if (!hit) continue;
            if (rule.action == "kill") ::kill(::getpid(), SIGKILL);
            if (rule.action == "term") ::kill(::getpid(), SIGTERM);
            if (rule.action == "stop") ::raise(SIGSTOP);
            if (rule.action == "remount" && remounted) *remounted = true;
            if (rule.action == "fail" || rule.action == "deny") {
                errno = rule.action == "fail" ? EIO : EPERM;
                return true;
            }
        }
        return false;
    }
    std::vector<Rule> rules_;
    std::mutex ruleMutex_, mutex_;
    std::map<int, Opened> opened_;
};

std::vector<Rule> RulesFromEnvironment() {
    std::vector<Rule> rules;
    const char* text = std::getenv("KELVANE_TEST_FAULT");
    std::string all = text ? text : "";
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(',', start);
        std::string s = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? all.size() : end + 1;
        size_t a = s.find(':'), b = a == std::string::npos ? a : s.find(':', a + 1);
        if (b != std::string::npos) rules.push_back({s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1)});
    }
    return rules;
}

// In place before main: the programs' first file operation already goes through it.
struct Install {
    Install() {
        static FaultInjector injector(RulesFromEnvironment());
        kelvane::files::UseFileSystem(&injector);
    }
} install;

}  // namespace
