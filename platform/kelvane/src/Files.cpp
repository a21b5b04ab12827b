#include "kelvane/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace fs = std::filesystem;

namespace kelvane::files {

// ---------------------------------------------------------------- test hook

namespace {
#ifdef KELVANE_TEST_HOOKS
// Built into test builds only. KELVANE_TEST_FAULT="ACTION:OPERATION:WHICH" stops or fails one
// operation of this file layer, so that tests can kill or fail a run at each of its steps.
// ACTION is "kill" (SIGKILL), "term" (SIGTERM, and the operation goes on) or "fail" (the
// operation fails with EIO); OPERATION is "write" (a write or the flush of a pending file),
// "rename" (a rename, link or removal that puts files in place or back), "read" (a file's
// digest) or "any"; WHICH is the number of the operation, counting from 1, or the name of the
// file it writes, puts in place or reads.
struct TestFaultRule {
    std::string action, operation, which;
    std::atomic<int> seen{0};
};

TestFaultRule* TheTestFault() {
    static TestFaultRule* rule = []() -> TestFaultRule* {
        static TestFaultRule parsed;
        const char* text = std::getenv("KELVANE_TEST_FAULT");
        std::string s = text ? text : "";
        size_t a = s.find(':'), b = a == std::string::npos ? a : s.find(':', a + 1);
        if (b == std::string::npos) return nullptr;
        parsed.action = s.substr(0, a);
        parsed.operation = s.substr(a + 1, b - a - 1);
        parsed.which = s.substr(b + 1);
        return &parsed;
    }();
    return rule;
}

// 0 to go on, or the error number that the operation fails with.
int TestFault(const char* operation, const std::string& path) {
    TestFaultRule* rule = TheTestFault();
    if (!rule || (rule->operation != "any" && rule->operation != operation)) return 0;
    const std::string& which = rule->which;
    bool counted = !which.empty() && which.find_first_not_of("0123456789") == std::string::npos;
    if (counted ? ++rule->seen != std::atoi(which.c_str()) : fs::path(path).filename() != which) return 0;
    if (rule->action == "kill") ::kill(::getpid(), SIGKILL);
    if (rule->action == "term") ::kill(::getpid(), SIGTERM);
    return rule->action == "fail" ? EIO : 0;
}
#else
int TestFault(const char*, const std::string&) { return 0; }
#endif

// A rename, link or removal that puts files in place or back: -1 with errno set on a failure.
int Move(const std::string& from, const std::string& to) {
    if (int e = TestFault("rename", to)) return errno = e, -1;
    return ::rename(from.c_str(), to.c_str());
}
int Link(const std::string& from, const std::string& to) {
    if (int e = TestFault("rename", to)) return errno = e, -1;
    return ::link(from.c_str(), to.c_str());
}
int Remove(const std::string& path) {
    if (int e = TestFault("rename", path)) return errno = e, -1;
    return ::unlink(path.c_str());
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Calls `make` with the prefix followed by six random letters and digits until it makes
// something under a new name (failing with EEXIST otherwise); its result, -1 with errno set on
// any other failure.
template <typename Make>
int WithNewName(const std::string& prefix, std::string& path, Make make) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix;
        for (int i = 0; i < 6; ++i) path += kLetters[random() % 62];
        int r = make(path);
        if (r >= 0 || errno != EEXIST) return r;
    }
    return -1;
}
}  // namespace

// ---------------------------------------------------------------- SHA-256

namespace {
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__)
// The processor's SHA extensions take a block in a few dozen instructions: the digest of a
// link file then costs a fraction of its reading.
bool HasShaInstructions() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & (1u << 29))) return false;  // SHA
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 19)) && (c & (1u << 9));     // SSE4.1, SSSE3
}

__attribute__((target("sha,sse4.1,ssse3"))) void ShaInstructionBlocks(uint32_t* h, const uint8_t* p,
                                                                      size_t count) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);  // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);  // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);     // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);          // CDGH
    for (; count > 0; --count, p += 64) {
        __m128i abef = state0, cdgh = state1;
        __m128i w[4];
        // Sixteen groups of four rounds; the message schedule runs three groups ahead.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (i < 4) w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
            __m128i msg = _mm_add_epi32(w[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (i >= 3 && i < 15) {
                __m128i& next = w[(i + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[i % 4], w[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w[i % 4]);
            }
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
            if (i >= 1 && i < 13) w[(i + 3) % 4] = _mm_sha256msg1_epu32(w[(i + 3) % 4], w[i % 4]);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);                // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);             // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(tmp, state1, 0xF0));      // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(state1, tmp, 8));    // HGFE
}
#endif
}  // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
         0x5be0cd19} {}

void Sha256::Blocks(const uint8_t* p, size_t count) {
#if defined(__x86_64__)
    static const bool instructions = HasShaInstructions();
    if (instructions) return ShaInstructionBlocks(h_, p, count);
#endif
    for (; count > 0; --count, p += 64) Block(p);
}

void Sha256::Block(const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

void Sha256::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
        if (used_ == 0 && size >= sizeof buffer_) {
            // Whole blocks straight from the input.
            size_t whole = size / sizeof buffer_;
            Blocks(p, whole);
            p += whole * sizeof buffer_;
            size -= whole * sizeof buffer_;
            continue;
        }
        size_t n = std::min(size, sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, p, n);
        used_ += n;
        p += n;
        size -= n;
        if (used_ == sizeof buffer_) {
            Blocks(buffer_, 1);
            used_ = 0;
        }
    }
}

std::string Sha256::HexDigest() {
    uint64_t bits = length_ * 8;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    uint8_t zero = 0;
    while (used_ != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (56 - 8 * i));
    Update(len, 8);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint32_t v : h_)
        for (int shift = 28; shift >= 0; shift -= 4) out += hex[(v >> shift) & 15];
    return out;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 h;
    h.Update(bytes.data(), bytes.size());
    return h.HexDigest();
}

std::string CutUtf8(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

// ---------------------------------------------------------------- reading

int OpenRegularFile(const std::string& path, std::string& error) {
    // Not blocking, so that a FIFO does not wait for a writer before it can be refused.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return -1;
    }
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
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        take(buf, static_cast<size_t>(n));
    }
    ::close(fd);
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
    struct stat st {};
    size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    try {
        bytes.resize(expected + padding);
    } catch (...) {
        ::close(fd);
        throw;
    }
    size = 0;
    bool ok = true;
    for (;;) {
        if (bytes.size() - size < padding + 1) {
            try {
                bytes.resize(bytes.size() * 2 + 64 * 1024);  // the file grew while it was read
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - padding - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    int err = errno;
    ::close(fd);
    if (!ok) {
        error = std::strerror(err);
        return false;
    }
    bytes.resize(size + padding);
    std::memset(bytes.data() + size, 0, padding);
    return true;
}

std::string Sha256OfFile(const std::string& path) {
    std::string error;
    if (TestFault("read", path)) return "";
    int fd = OpenRegularFile(path, error);
    if (fd < 0) return "";
    Sha256 hash;
    return ReadChunks(fd, [&](const char* p, size_t n) { hash.Update(p, n); }) ? hash.HexDigest() : "";
}

HashingFileBuf::~HashingFileBuf() {
    if (fd_ >= 0) ::close(fd_);
}

HashingFileBuf::int_type HashingFileBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return traits_type::eof();
        hash_.Update(buffer_, static_cast<size_t>(n));
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

// ---------------------------------------------------------------- writing

PendingFile::~PendingFile() { Drop(); }

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_),
      committed_(other.committed_) {
    other.fd_ = -1;
    other.temp_.clear();
    other.committed_ = true;
}

void PendingFile::Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool PendingFile::Create(const std::string& target, std::string& error, const std::string& tempFolder) {
    Drop();
    committed_ = false;
    target_ = target;
    fs::path t(target);
    std::string folder = !tempFolder.empty() ? tempFolder : t.parent_path().empty() ? "." : t.parent_path().string();
    // Beside the target, "." + name + "." + six characters: the name is cut to fit.
    std::string prefix = folder + (!tempFolder.empty() ? "/file." : "/." + CutUtf8(t.filename().string(), NAME_MAX - 8) + ".");
    // Created with 0666 for the umask to take its part; a file that it replaces lends its mode.
    int fd = WithNewName(prefix, temp_, [](const std::string& path) {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    });
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        temp_.clear();
        return false;
    }
    fd_ = fd;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 07777) != 0) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        Drop();
        return false;
    }
    return true;
}

bool PendingFile::Reserve(const std::string& target, std::string& error, const std::string& tempFolder) {
    if (!Create(target, error, tempFolder)) return false;
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool PendingFile::Write(std::string_view bytes, std::string& error) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    if (int e = TestFault("write", target_)) {
        error = "cannot write " + target_ + ": " + std::strerror(e);
        return false;
    }
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write " + target_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool PendingFile::Finish(std::string& error) {
    int err = TestFault("write", target_);
    bool ok = err == 0 && ::fdatasync(fd_) == 0;
    if (!ok && err == 0) err = errno;
    if (::close(fd_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    fd_ = -1;
    if (!ok) error = "cannot write " + target_ + ": " + std::strerror(err);
    return ok;
}

bool PendingFile::Commit(std::string& error) {
    if (Move(temp_, target_) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool WriteFileAtomically(const std::string& target, std::string_view bytes, std::string& error) {
    PendingFile f;
    return f.Create(target, error) && f.Write(bytes, error) && f.Finish(error) && f.Commit(error);
}

// ---------------------------------------------------------------- folders

namespace {
bool CheckOwnFolder(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = "cannot use the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "refused the folder " + path + ": it is not a folder of this user's own";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0) {
        error = "refused the folder " + path + ": it is open to other users";
        return false;
    }
    return true;
}
}  // namespace

bool MakePrivateFolder(const std::string& root, const std::string& sub, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        fs::create_directories(root, ec);
        if (ec) {
            error = "cannot make the folder " + root + ": " + ec.message();
            return false;
        }
    }
    std::string path = root;
    size_t start = 0;
    while (start <= sub.size()) {
        size_t slash = sub.find('/', start);
        std::string part = sub.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? sub.size() + 1 : slash + 1;
        if (part.empty()) continue;
        path += "/" + part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!CheckOwnFolder(path, error)) return false;
    }
    return true;
}

UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf) {
    if (const char* x = std::getenv(xdgVariable); x && x[0] == '/')
        return {x, std::string("pivralink/") + leaf};
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        return {std::string(h) + "/" + homeFallback, std::string("pivralink/") + leaf};
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return {tmp.string(), "pivralink-" + std::to_string(::geteuid()) + "/" + leaf};
}

namespace {
// The marker file of a ScopedFolder, which its process holds locked while the folder lives.
constexpr const char* kInUse = ".pivralink-in-use";
}  // namespace

ScopedFolder::ScopedFolder(std::string path) : path_(std::move(path)) {
    if (::mkdir(path_.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the folder " + path_ + ": " + std::strerror(errno));
    // Open for writing, which a file system that locks by byte ranges needs for the lock.
    std::string marker = path_ + "/" + kInUse;
    marker_ = ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (marker_ < 0) {
        std::string why = std::strerror(errno);
        std::error_code ec;
        fs::remove_all(path_, ec);
        throw std::runtime_error("cannot make the folder " + path_ + ": " + why);
    }
    // Where it cannot be locked, the marker goes: a folder without one is never taken for abandoned.
    if (::flock(marker_, LOCK_EX | LOCK_NB) != 0) ::unlink(marker.c_str());
}

ScopedFolder::~ScopedFolder() {
    try {
        std::error_code ec;
        fs::remove_all(path_, ec);
    } catch (...) {
        // Out of memory while walking the folder: nothing more can be done here.
    }
    ::close(marker_);
}

void RemoveAbandonedFolders(const std::string& parent) {
    try {
        std::vector<fs::path> abandoned;
        std::error_code ec;
        for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!fs::is_directory(it->symlink_status(ec))) continue;
            // The marker that nobody holds locked any more: its process is gone.
            int fd = ::open((it->path() / kInUse).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fs::remove_all(it->path(), ec);
                ec.clear();
            }
            ::close(fd);
        }
    } catch (...) {
        // Out of memory: the folders stay for a later run.
    }
}

// ---------------------------------------------------------------- output folders

namespace {
constexpr const char* kLock = ".pivralink-lock";
constexpr const char* kStaging = ".pivralink-pending";
constexpr const char* kJournal = "journal";

std::string NameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Flushes a folder's entries (names made, renamed or removed) to the disk.
bool SyncFolder(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (!ok) error = "cannot write in " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok;
}
}  // namespace

OutputFolder::~OutputFolder() { Release(); }

bool OutputFolder::Acquire(const std::string& folder, const std::function<bool()>& giveUp, std::string& error) {
    Release();
    // Open for writing where it can be, which a file system that locks by byte ranges needs.
    const std::string lock = folder + "/" + kLock;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    if (fd < 0) {
        error = "cannot lock the folder " + folder + ": " +
                (errno == EINVAL ? std::string(kLock) + " is not a file" : std::strerror(errno));
        return false;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || (giveUp && giveUp())) {
            error = err != EWOULDBLOCK ? "cannot lock the folder " + folder + ": " + std::strerror(err)
                                       : "stopped while another run held the folder " + folder;
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    folder_ = folder;
    staging_ = folder + "/" + kStaging;
    if (Recover(error)) {
        if (::mkdir(staging_.c_str(), 0700) == 0) {
            lock_ = fd;
            return true;
        }
        error = "cannot make the folder " + staging_ + ": " + std::strerror(errno);
    }
    ::close(fd);
    folder_.clear();
    staging_.clear();
    return false;
}

void OutputFolder::Release() {
    if (lock_ < 0) return;
    try {
        std::string ignored;
        Recover(ignored);  // a commit that could not be undone is left to the next run
    } catch (...) {
        // Out of memory: what is left is the next run's to undo and remove.
    }
    ::close(lock_);
    lock_ = -1;
    folder_.clear();
    staging_.clear();
}

bool OutputFolder::Recover(std::string& error) {
    if (!Exists(staging_)) return true;
    std::error_code ec;
    if (!CheckOwnFolder(staging_, error) || !Undo(error)) return false;
    fs::remove_all(staging_, ec);
    if (!ec) return true;
    error = "cannot remove the folder " + staging_ + ": " + ec.message();
    return false;
}

// The commit puts a group of files in place so that a run killed at any point leaves either
// the files before it or the files after it, once the next run has held the folder:
//  1. every target that exists (and every file to remove) gets a hard link in the staging
//     folder, its backup;
//  2. the journal, naming each target with its temporary (none for a removal) and its backup
//     (none for a target that did not exist), goes into the staging folder whole;
//  3. the temporaries are renamed over their targets, the files to remove are removed;
//  4. the journal is removed, which completes the commit.
// While the journal exists the commit counts as not done: a failure in 3, or the next run
// after a kill, undoes it from the journal (Undo). Without a journal the staging folder holds
// only temporaries and backups, which go.
bool OutputFolder::Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed,
                          std::string& error) {
    if (lock_ < 0) {
        error = "cannot write: no output folder is held";
        return false;
    }
    std::string journalText;
    std::vector<std::string> backups;
    auto removeBackups = [&] {
        for (const auto& b : backups) ::unlink(b.c_str());
    };
    std::vector<std::string> removals;
    // Adds the journal's entry of a target (temp empty for a removal); false when the commit cannot go on.
    auto add = [&](const std::string& target, const std::string& temp) {
        std::string parent = fs::path(target).parent_path().string();
        if (!SameFile(parent.empty() ? "." : parent, folder_) ||
            (!temp.empty() && fs::path(temp).parent_path() != staging_)) {
            error = "cannot write " + target + ": it is not an output of " + folder_;
            return false;
        }
        std::string backup;
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode) && temp.empty()) return true;  // not a file to remove
            if (S_ISDIR(st.st_mode)) {
                error = "cannot write " + target + ": a folder stands in its place";
                return false;
            }
            auto link = [&](const std::string& b) { return Link(target, b); };
            if (WithNewName(staging_ + "/backup.", backup, link) < 0) {
                error = "cannot write " + target + ": " + std::strerror(errno);
                return false;
            }
            backups.push_back(backup);
        } else if (errno != ENOENT) {
            error = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        } else if (temp.empty()) {
            return true;  // nothing to remove
        }
        if (temp.empty()) removals.push_back(target);
        for (const std::string& name : {NameOf(target), temp.empty() ? "" : NameOf(temp),
                                         backup.empty() ? "" : NameOf(backup)}) {
            journalText += name;
            journalText += '\0';
        }
        return true;
    };
    for (PendingFile* f : files)
        if (!add(f->Target(), f->TempPath())) return removeBackups(), false;
    for (const auto& r : removed)
        if (!add(r, "")) return removeBackups(), false;

    PendingFile journal;
    if (!journal.Create(staging_ + "/" + kJournal, error) || !journal.Write(journalText, error) ||
        !journal.Finish(error) || !journal.Commit(error))
        return removeBackups(), false;
    bool ok = SyncFolder(staging_, error);
    for (size_t i = 0; ok && i < files.size(); ++i) ok = files[i]->Commit(error);
    for (size_t i = 0; ok && i < removals.size(); ++i)
        if (Remove(removals[i]) != 0) {
            error = "cannot remove " + removals[i] + ": " + std::strerror(errno);
            ok = false;
        }
    ok = ok && SyncFolder(folder_, error);
    if (ok && Remove(journal.Target()) != 0) {
        error = "cannot write in " + staging_ + ": " + std::strerror(errno);
        ok = false;
    }
    // Undone, the backups went back or are no longer needed; when not even that worked, they
    // stay for the next run's undo.
    std::string undoError;
    if (ok || Undo(undoError)) removeBackups();
    return ok;
}

bool OutputFolder::Undo(std::string& error) {
    const std::string journal = staging_ + "/" + kJournal;
    if (!Exists(journal)) return true;
    std::string text;
    if (!ReadRegularFile(journal, text, error)) return false;
    std::vector<std::string> names(1);
    for (char c : text) {
        if (c == '\0') names.emplace_back();
        else names.back() += c;
    }
    names.pop_back();
    // Newest first, so that a target named twice ends as it was before the first.
    for (size_t i = names.size() / 3; i-- > 0;) {
        std::string target = folder_ + "/" + names[3 * i], temp = names[3 * i + 1], backup = names[3 * i + 2];
        bool done = temp.empty() ? !Exists(target) : !Exists(staging_ + "/" + temp);
        if (!done) continue;
        int r = 0;
        if (backup.empty()) r = Remove(target) == 0 || errno == ENOENT ? 0 : -1;
        else if (Exists(staging_ + "/" + backup)) r = Move(staging_ + "/" + backup, target);
        if (r != 0) {
            error = "cannot put back " + target + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!SyncFolder(folder_, error)) return false;
    if (Remove(journal) == 0) return true;
    error = "cannot write in " + staging_ + ": " + std::strerror(errno);
    return false;
}

// ---------------------------------------------------------------- identity

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool FindOutputThatIsAnInput(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs, std::string& output,
                             std::string& input) {
    // Each path is looked at once, however many outputs there are.
    std::vector<std::pair<struct stat, const std::string*>> existing;
    for (const auto& i : inputs) {
        struct stat st {};
        if (::stat(i.c_str(), &st) == 0) existing.emplace_back(st, &i);
    }
    for (const auto& o : outputs) {
        struct stat st {};
        if (existing.empty() || ::stat(o.c_str(), &st) != 0) continue;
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
