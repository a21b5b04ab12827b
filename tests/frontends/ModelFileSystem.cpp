/*
 * Keeps a whole file system in memory and can rebuild it as a crash would leave it. Live listings
 * sit in entries_; what a disk holds is base_ plus log_, where each change of names waits until
 * the folder it belongs to is synced. File bytes and times likewise have a live and a synced copy.
 * Calls change the live state, Sync and DataSync move the durable one after it, and afterChange
 * runs after each step that matters to a crash. Capture copies the state, and Restart replays the
 * log over base_ into a new model.
 */
#include "ModelFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fetest {

namespace {
// Must not be 0: a failed lookup returns 0, and a Change with inode 0 removes its name.
constexpr uint64_t kRoot = 1;
}

ModelFileSystem::ModelFileSystem() {
    inodes_[kRoot].folder = true;
    inodes_[kRoot].mode = 0755;
    base_[kRoot];
    // Creates the empty listing; lookups use at(), which throws for a folder without one.
    entries_[kRoot];
}

int ModelFileSystem::Fail(int err) const {
    errno = err;
    return -1;
}

// There is no working folder, so AT_FDCWD means the root. On failure the comma expression sets
// errno and yields 0.
uint64_t ModelFileSystem::FolderOf(int dir) const {
    if (dir == AT_FDCWD) return kRoot;
    auto it = open_.find(dir);
    if (it == open_.end()) return errno = EBADF, 0;
    if (!inodes_.at(it->second.inode).folder) return errno = ENOTDIR, 0;
    return it->second.inode;
}

// Callers tell three results apart. Nonzero: the name exists. Zero with *parent set: only the last
// part is missing, so it can be created there. Zero with *parent 0: the path broke earlier, and
// errno says why. An absolute name ignores `dir`, even a bad descriptor.
uint64_t ModelFileSystem::Resolve(int dir, const std::string& name, uint64_t* parent, std::string* last) const {
    uint64_t at = !name.empty() && name[0] == '/' ? kRoot : FolderOf(dir);
    if (parent) *parent = 0;
    if (at == 0) return 0;
    std::vector<std::string> parts;
    // "/a//b" gives "", "a", "", "b", of which "a" and "b" stay. After the last part `start`
    // becomes size + 1, which ends the loop.
    for (size_t start = 0; start <= name.size();) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? name.size() + 1 : slash + 1;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    // "/", "." and "" name the starting folder itself: it is its own parent, with an empty last
    // name.
    if (parts.empty()) {
        if (parent) *parent = at;
        if (last) last->clear();
        return at;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto& in = entries_.at(at);
        auto it = in.find(parts[i]);
        if (it == in.end()) return errno = ENOENT, 0;
        if (!inodes_.at(it->second).folder) return errno = ENOTDIR, 0;
        at = it->second;
    }
    if (parent) *parent = at;
    if (last) *last = parts.back();
    const auto& in = entries_.at(at);
    auto it = in.find(parts.back());
    if (it == in.end()) return errno = ENOENT, 0;
    return it->second;
}

// Each inode gets a fresh tick of clock_, so two files made in turn differ in time. The synced
// bytes stay empty: a file whose name was synced but whose content was not comes back empty after
// a power loss.
uint64_t ModelFileSystem::NewInode(bool folder, mode_t mode) {
    uint64_t ino = nextInode_++;
    Inode& node = inodes_[ino];
    node.folder = folder;
    node.mode = mode & 07777;
    node.mtime = node.syncedMtime = clock_++;
    if (folder) entries_[ino];
    return ino;
}

void ModelFileSystem::Changed() {
    if (afterChange) afterChange();
}

// The changes of one call form one log entry, so a restart keeps them all or none. `durableWith`
// is the folder whose Sync makes the entry durable.
void ModelFileSystem::Apply(std::vector<Change> changes, uint64_t durableWith) {
    for (const auto& c : changes) {
        if (c.inode) entries_[c.folder][c.name] = c.inode;
        else entries_[c.folder].erase(c.name);
    }
    log_.push_back({std::move(changes), durableWith});
    Changed();
}

// Setup for tests: writes base_ and entries_ alike, with no log entry and no hook, so the folder
// is durable at once. Use it before logged changes to the same name, since Restart replays the log
// over base_.
void ModelFileSystem::MakeFolder(const std::string& path) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(AT_FDCWD, path, &parent, &last) != 0 || parent == 0) return;
    uint64_t ino = NewInode(true, 0755);
    base_[ino];
    base_[parent][last] = entries_[parent][last] = ino;
}

// An existing file keeps its inode, so its other links and open descriptors see the new bytes.
void ModelFileSystem::MakeFile(const std::string& path, const std::string& bytes, mode_t mode, gid_t group) {
    uint64_t parent = 0;
    std::string last;
    uint64_t ino = Resolve(AT_FDCWD, path, &parent, &last);
    if (parent == 0) return;
    if (ino == 0) ino = NewInode(false, mode);
    Inode& node = inodes_[ino];
    node.bytes = node.syncedBytes = bytes;
    node.mtime = node.syncedMtime = clock_++;  // written anew, in place when the file was there
    node.mode = mode;
    node.group = group;
    base_[parent][last] = entries_[parent][last] = ino;
}

// Only files directly in the folder; a missing folder gives the same empty map as an empty one.
std::map<std::string, std::string> ModelFileSystem::Files(const std::string& folder) const {
    std::map<std::string, std::string> files;
    uint64_t ino = Resolve(AT_FDCWD, folder);
    if (ino == 0 || !inodes_.at(ino).folder) return files;
    for (const auto& [name, child] : entries_.at(ino))
        if (!inodes_.at(child).folder) files[name] = inodes_.at(child).bytes;
    return files;
}

std::vector<std::string> ModelFileSystem::Names(const std::string& folder) const {
    std::vector<std::string> names;
    uint64_t ino = Resolve(AT_FDCWD, folder);
    if (ino == 0 || !inodes_.at(ino).folder) return names;
    for (const auto& entry : entries_.at(ino)) names.push_back(entry.first);
    return names;
}

// A missing path leaves the struct zeroed, so st_ino 0 means absent.
struct stat ModelFileSystem::StatOf(const std::string& path) const {
    struct stat st {};
    const_cast<ModelFileSystem*>(this)->StatAt(AT_FDCWD, path.c_str(), st, AT_SYMLINK_NOFOLLOW);
    return st;
}

// Descriptors and locks are left out, as they end with the process. The image is const, so one
// capture can be restarted with many choices of `kept`.
std::shared_ptr<const ModelFileSystem::Image> ModelFileSystem::Capture() const {
    return std::make_shared<const Image>(Image{inodes_, base_, log_, nextInode_, clock_});
}

size_t ModelFileSystem::Pending(const Image& image) {
    size_t n = 0;
    for (const auto& op : image.log) n += !op.durable;
    return n;
}

// kept[i] decides the i-th entry that is not yet durable, in log order; entries past its end are
// lost. With a log of A durable, B and C pending, {false, true} keeps A and C.
std::unique_ptr<ModelFileSystem> ModelFileSystem::AfterPowerLoss(const Image& image, const std::vector<bool>& kept) {
    return Restart(image, &kept);
}

// The null pointer is what marks a kill; an empty vector would lose every pending entry.
std::unique_ptr<ModelFileSystem> ModelFileSystem::AfterKill(const Image& image) { return Restart(image, nullptr); }

// Without `kept`, everything the process did and wrote; with it, what the disk held.
std::unique_ptr<ModelFileSystem> ModelFileSystem::Restart(const Image& image, const std::vector<bool>* kept) {
    auto m = std::make_unique<ModelFileSystem>();
    m->inodes_ = image.inodes;
    // Roll back first, then take the result as synced: what survived is on disk now. Mode and
    // group have no synced copy and carry over either way.
    for (auto& [ino, node] : m->inodes_) {
        if (kept) {
            node.bytes = node.syncedBytes;
            node.mtime = node.syncedMtime;
        }
        node.syncedBytes = node.bytes;
        node.syncedMtime = node.mtime;
    }
    Entries entries = image.base;
    size_t pending = 0;
    for (const auto& op : image.log) {
        bool keep = op.durable || !kept || (pending < kept->size() && (*kept)[pending]);
        // Counted after `keep` is worked out, so that `pending` is this entry's own index there;
        // durable entries use up none.
        pending += !op.durable;
        if (!keep) continue;
        for (const auto& c : op.changes) {
            if (c.inode) entries[c.folder][c.name] = c.inode;
            else entries[c.folder].erase(c.name);
        }
    }
    // A folder made by MkdirAt may have had nothing logged inside it, and needs its empty listing
    // here.
    for (const auto& [ino, node] : m->inodes_)
        if (node.folder) entries[ino];
    // The log starts empty, so a second crash starts from this state.
    m->base_ = m->entries_ = entries;
    m->nextInode_ = image.nextInode;
    m->clock_ = image.clock;
    return m;
}

// When Resolve leaves no parent, its errno stands. Descriptor numbers are not reused, so a closed
// one keeps failing with EBADF.
int ModelFileSystem::OpenAt(int dir, const char* name, int flags, mode_t mode) {
    uint64_t parent = 0;
    std::string last;
    uint64_t ino = Resolve(dir, name, &parent, &last);
    if (parent == 0) return -1;
    if (ino == 0) {
        if (!(flags & O_CREAT)) return Fail(ENOENT);
        if (flags & O_DIRECTORY) return Fail(EINVAL);
        ino = NewInode(false, mode);
        // The hook runs here, before the descriptor exists: a capture sees the new, empty file.
        Apply({{parent, last, ino}}, parent);
    } else {
        const Inode& node = inodes_.at(ino);
        if ((flags & O_CREAT) && (flags & O_EXCL)) return Fail(EEXIST);
        if ((flags & O_DIRECTORY) && !node.folder) return Fail(ENOTDIR);
        if (node.folder && (flags & O_ACCMODE) != O_RDONLY) return Fail(EISDIR);
    }
    int fd = nextFd_++;
    open_[fd] = {ino, flags};
    return fd;
}

int ModelFileSystem::MkdirAt(int dir, const char* name, mode_t mode) {
    uint64_t parent = 0;
    std::string last;
    if (Resolve(dir, name, &parent, &last) != 0) return Fail(EEXIST);
    if (parent == 0 || last.empty()) return -1;
    // The name becomes durable with the parent's Sync, not with one of the new folder.
    Apply({{parent, last, NewInode(true, mode)}}, parent);
    return 0;
}

int ModelFileSystem::RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    uint64_t fromParent = 0, toParent = 0;
    std::string fromName, toName;
    uint64_t ino = Resolve(fromDir, from, &fromParent, &fromName);
    if (ino == 0) return -1;
    uint64_t there = Resolve(toDir, to, &toParent, &toName);
    if (toParent == 0) return -1;
    // Two links to one file: as POSIX has it, the rename succeeds and both names stay.
    if (there == ino) return 0;
    if (there != 0) {
        if (inodes_.at(ino).folder && !inodes_.at(there).folder) return Fail(ENOTDIR);
        if (!inodes_.at(ino).folder && inodes_.at(there).folder) return Fail(EISDIR);
        if (inodes_.at(there).folder && !entries_.at(there).empty()) return Fail(ENOTEMPTY);
    }
    // One entry for both names, so no restart shows the file under neither or both. Across
    // folders, it is the target folder's Sync that counts.
    Apply({{fromParent, fromName, 0}, {toParent, toName, ino}}, toParent);
    return 0;
}

// A nonzero linkError stands for a disk without hard links and comes before any other check.
// Otherwise both names share one inode, and so its bytes.
int ModelFileSystem::LinkAt(int fromDir, const char* from, int toDir, const char* to) {
    if (linkError) return Fail(linkError);
    uint64_t toParent = 0;
    std::string toName;
    uint64_t ino = Resolve(fromDir, from);
    if (ino == 0) return -1;
    if (inodes_.at(ino).folder) return Fail(EPERM);
    if (Resolve(toDir, to, &toParent, &toName) != 0) return Fail(EEXIST);
    if (toParent == 0) return -1;
    Apply({{toParent, toName, ino}}, toParent);
    return 0;
}

// Only the name goes; the inode stays, so open descriptors and other links still reach the bytes.
int ModelFileSystem::UnlinkAt(int dir, const char* name, int flags) {
    uint64_t parent = 0;
    std::string last;
    uint64_t ino = Resolve(dir, name, &parent, &last);
    if (ino == 0) return -1;
    bool folder = inodes_.at(ino).folder;
    if ((flags & AT_REMOVEDIR) && !folder) return Fail(ENOTDIR);
    if ((flags & AT_REMOVEDIR) && !entries_.at(ino).empty()) return Fail(ENOTEMPTY);
    if (!(flags & AT_REMOVEDIR) && folder) return Fail(EISDIR);
    Apply({{parent, last, 0}}, parent);
    return 0;
}

void ModelFileSystem::Fill(uint64_t ino, struct stat& st) const {
    const Inode& node = inodes_.at(ino);
    st = {};
    st.st_dev = device;
    st.st_ino = ino;
    st.st_mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
    st.st_uid = ::geteuid();
    st.st_gid = node.group;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(node.bytes.size());
    // The time is in nanoseconds: 1500000000 becomes 1 s and 500000000 ns.
    st.st_mtim.tv_sec = node.mtime / 1000000000;
    st.st_mtim.tv_nsec = node.mtime % 1000000000;
}

// The flags are ignored: the model has no symbolic links to follow or not.
int ModelFileSystem::StatAt(int dir, const char* name, struct stat& st, int) {
    uint64_t ino = Resolve(dir, name);
    if (ino == 0) return -1;
    Fill(ino, st);
    return 0;
}

int ModelFileSystem::Stat(int fd, struct stat& st) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Fill(it->second.inode, st);
    return 0;
}

ssize_t ModelFileSystem::Read(int fd, void* buffer, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    const std::string& bytes = inodes_.at(it->second.inode).bytes;
    // The offset is tested first, as the unsigned subtraction would wrap past the end. With 10
    // bytes and offset 8, a read of 4 gives 2.
    size_t n = it->second.offset >= bytes.size() ? 0 : std::min(size, bytes.size() - it->second.offset);
    std::memcpy(buffer, bytes.data() + it->second.offset, n);
    it->second.offset += n;
    return static_cast<ssize_t>(n);
}

ssize_t ModelFileSystem::Write(int fd, const void* bytes, size_t size) {
    auto it = open_.find(fd);
    if (it == open_.end() || (it->second.flags & O_ACCMODE) == O_RDONLY) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    // Grows the file only when the write passes its end; a shorter write leaves the tail as it
    // was.
    if (node.bytes.size() < it->second.offset + size) node.bytes.resize(it->second.offset + size);
    std::memcpy(node.bytes.data() + it->second.offset, bytes, size);
    it->second.offset += size;
    node.mtime = clock_++;
    Changed();
    return static_cast<ssize_t>(size);
}

// Syncing a file saves its content but not its name, which needs its folder synced too.
int ModelFileSystem::Sync(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    if (node.folder) {
        // Marked in place rather than moved to base_, so that a restart replays durable and
        // pending entries in their original order.
        for (auto& op : log_)
            if (op.durableWith == it->second.inode) op.durable = true;
    } else {
        node.syncedBytes = node.bytes;
        node.syncedMtime = node.mtime;
    }
    Changed();
    return 0;
}

int ModelFileSystem::DataSync(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    Inode& node = inodes_.at(it->second.inode);
    // Sync runs the hook itself, so returning here keeps it to one call.
    if (node.folder) return Sync(fd);
    node.syncedBytes = node.bytes;  // not the modification time
    Changed();
    return 0;
}

int ModelFileSystem::Close(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    // Must come before the erase below, which ends `it`. Closing another descriptor of the same
    // file leaves the lock held.
    auto lock = locks_.find(it->second.inode);
    if (lock != locks_.end() && lock->second == fd) locks_.erase(lock);
    open_.erase(it);
    return 0;
}

// One holder per inode, shared or exclusive alike. A second descriptor of the file is refused at
// once, without waiting; the holder may lock again.
int ModelFileSystem::Lock(int fd, int operation) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    auto lock = locks_.find(it->second.inode);
    if (operation & LOCK_UN) {
        if (lock != locks_.end() && lock->second == fd) locks_.erase(lock);
        return 0;
    }
    if (lock != locks_.end() && lock->second != fd) return Fail(EWOULDBLOCK);
    locks_[it->second.inode] = fd;
    return 0;
}

int ModelFileSystem::ChangeMode(int fd, mode_t mode) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    inodes_.at(it->second.inode).mode = mode & 07777;
    return 0;
}

int ModelFileSystem::ChangeGroup(int fd, gid_t group) {
    auto it = open_.find(fd);
    if (it == open_.end()) return Fail(EBADF);
    // Tested after the descriptor, so a bad one still gives EBADF.
    if (groupError) return Fail(groupError);
    inodes_.at(it->second.inode).group = group;
    return 0;
}

int ModelFileSystem::SetBlocking(int fd) { return open_.count(fd) ? 0 : Fail(EBADF); }

// On failure `names` is left as it was.
int ModelFileSystem::List(int dir, std::vector<std::string>& names) {
    uint64_t folder = FolderOf(dir);
    if (folder == 0) return -1;
    names.clear();
    for (const auto& entry : entries_.at(folder)) names.push_back(entry.first);
    return 0;
}

}  // namespace fetest
