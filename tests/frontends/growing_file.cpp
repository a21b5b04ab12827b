// A FUSE file system of one file that grows as it is read, as a sync client or a daemon that
// appends to a file while a program reads it: mounted on a regular file, it shows the bytes of
// another file, then, as each read reaches its end, as many more as were asked for, its size that
// of all it has served so far; or, given a size, one file of that size, of those bytes and then
// more, as a disk of a very large file. It speaks the kernel's FUSE protocol itself (no libfuse),
// and runs in the foreground until it is unmounted.
//
//   growing_file SOURCE MOUNTPOINT SERVED [SIZE]
//
// SOURCE gives its first bytes; MOUNTPOINT is a regular file that it is mounted on; SERVED is a
// file into which it writes, after each read, how many bytes it has served in all. Root only.
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int fuse = -1;
std::string source;
uint64_t size = 0;  // what it shows: the source's bytes, and all it has served past them
uint64_t served = 0;
std::string servedFile;
bool grows = true;

void Reply(const fuse_in_header& in, int error, const void* body = nullptr, size_t length = 0) {
    fuse_out_header out{};
    out.unique = in.unique;
    out.error = -error;
    out.len = uint32_t(sizeof out + (error ? 0 : length));
    std::vector<char> bytes(out.len);
    std::memcpy(bytes.data(), &out, sizeof out);
    if (!error && length) std::memcpy(bytes.data() + sizeof out, body, length);
    (void)!::write(fuse, bytes.data(), bytes.size());
}

fuse_attr Attributes() {
    fuse_attr a{};
    a.ino = FUSE_ROOT_ID;
    a.size = size;
    a.blocks = (size + 511) / 512;
    a.mode = S_IFREG | 0644;
    a.nlink = 1;
    a.blksize = 4096;
    return a;
}

void Read(const fuse_in_header& in, const fuse_read_in& read) {
    std::string bytes;
    for (uint64_t at = read.offset; bytes.size() < read.size && (grows || at < size); ++at)
        bytes += at < source.size() ? source[at] : char('a' + at % 26);
    served += bytes.size();
    size = std::max<uint64_t>(size, read.offset + bytes.size());
    // Put in place whole, for a reader who looks at any moment.
    std::ofstream(servedFile + ".new", std::ios::trunc) << served;
    std::rename((servedFile + ".new").c_str(), servedFile.c_str());
    Reply(in, 0, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: growing_file SOURCE MOUNTPOINT SERVED [SIZE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    source.assign(std::istreambuf_iterator<char>(in), {});
    size = argc == 5 ? std::stoull(argv[4]) : source.size();
    grows = argc == 4;
    servedFile = argv[3];
    fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return std::perror("/dev/fuse"), 1;
    const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=100644,user_id=0,group_id=0,allow_other";
    if (::mount("growing_file", argv[2], "fuse.growing_file", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::perror("mount"), 1;
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    for (;;) {
        const ssize_t n = ::read(fuse, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == ENOENT)) continue;
        if (n < 0) return errno == ENODEV ? 0 : (std::perror("read"), 1);  // ENODEV: unmounted
        fuse_in_header header;
        std::memcpy(&header, buffer.data(), sizeof header);
        const char* body = buffer.data() + sizeof header;
        switch (header.opcode) {
        case FUSE_INIT: {
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_write = 1 << 20;
            out.max_readahead = 0;
            Reply(header, 0, &out, sizeof out);
            break;
        }
        case FUSE_GETATTR: {
            // Shown anew at every look: no attribute is kept by the kernel.
            fuse_attr_out out{};
            out.attr = Attributes();
            Reply(header, 0, &out, sizeof out);
            break;
        }
        case FUSE_OPEN: {
            // Read through to the daemon, whatever size the kernel last saw.
            fuse_open_out out{};
            out.open_flags = FOPEN_DIRECT_IO;
            Reply(header, 0, &out, sizeof out);
            break;
        }
        case FUSE_READ: {
            fuse_read_in read;
            std::memcpy(&read, body, sizeof read);
            Read(header, read);
            break;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
            Reply(header, 0);
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
            break;
        case FUSE_DESTROY:
            Reply(header, 0);
            return 0;
        default:
            Reply(header, ENOSYS);
        }
    }
}
