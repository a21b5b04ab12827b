// Reading inputs, which must be regular files, and telling files apart.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "FileOps.h"
#include "kelvane/Files.h"

namespace kelvane::files {

using detail::ErrorText;

int OpenRegularFile(const std::string& path, std::string& error) {
    // Not blocking, so that a FIFO does not wait for a writer before it can be refused.
    int fd = Os().OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        error = "cannot open " + path + ": " + ErrorText(errno);
        return -1;
    }
    struct stat st {};
    if (Os().Stat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
        Os().Close(fd);
        error = path + " is not a regular file";
        return -1;
    }
    // Blocking again for the reads; a descriptor that is not the system's own is left as it is.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

namespace {
// Hands every chunk of the file to `take`; false on a read error. Closes the file.
template <typename Take>
bool ReadChunks(int fd, Take take) {
    char buf[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = Os().Read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        take(buf, static_cast<size_t>(n));
    }
    Os().Close(fd);
    return ok;
}
}  // namespace

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error) {
    int fd = OpenRegularFile(path, error);
    if (fd < 0) return false;
    size_t size = 0;
    if (!ReadOpenFile(fd, bytes, size, 0, error)) {
        error = "cannot read " + path + ": " + error;
        return false;
    }
    return true;
}

bool ReadOpenFile(int fd, std::string& bytes, size_t& size, size_t padding, std::string& error) {
    detail::Fd file(fd);
    struct stat st {};
    size_t expected = Os().Stat(fd, st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    bytes.resize(expected + padding);
    size = 0;
    bool ok = true;
    for (;;) {
        if (bytes.size() - size < padding + 1) bytes.resize(bytes.size() * 2 + 64 * 1024);  // the file grew
        ssize_t n = Os().Read(fd, bytes.data() + size, bytes.size() - padding - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    int err = errno;
    file.Reset();
    if (!ok) {
        error = ErrorText(err);
        return false;
    }
    bytes.resize(size + padding);
    std::memset(bytes.data() + size, 0, padding);
    return true;
}

std::string Sha256OfFile(const std::string& path) {
    std::string error;
    int fd = OpenRegularFile(path, error);
    if (fd < 0) return "";
    Sha256 hash;
    return ReadChunks(fd, [&](const char* p, size_t n) { hash.Update(p, n); }) ? hash.HexDigest() : "";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return Os().StatAt(AT_FDCWD, a.c_str(), sa, 0) == 0 && Os().StatAt(AT_FDCWD, b.c_str(), sb, 0) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FindOutputThatIsAnInput(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs, std::string& output,
                             std::string& input) {
    // Each path is looked at once, however many outputs there are.
    std::vector<std::pair<struct stat, const std::string*>> existing;
    for (const auto& i : inputs) {
        struct stat st {};
        if (Os().StatAt(AT_FDCWD, i.c_str(), st, 0) == 0) existing.emplace_back(st, &i);
    }
    for (const auto& o : outputs) {
        struct stat st {};
        if (existing.empty() || Os().StatAt(AT_FDCWD, o.c_str(), st, 0) != 0) continue;
        for (const auto& [in, name] : existing)
            if (in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
                output = o;
                input = *name;
                return true;
            }
    }
    return false;
}

}  // namespace kelvane::files
