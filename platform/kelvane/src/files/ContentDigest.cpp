/*
 * Takes XXH3 128-bit digests of bytes in memory, of bytes given piece by piece and of whole files.
 * The ways all end in Canonical, so the same content has the same digest however it was read. For
 * a file, DigestOfFileAt opens and checks it, and DigestOfOpenFile streams it through a
 * ContentHash.
 */
#include "ContentDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <cerrno>
#include <new>
#include <vector>

#include "FolderOps.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files::detail {

namespace {
// The hash itself is a pair of 64-bit integers, whose bytes in memory differ between processors;
// the canonical form does not, so digests can be compared across machines.
ContentDigest Canonical(XXH128_hash_t hash) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    ContentDigest digest;
    static_assert(sizeof canonical.digest == std::tuple_size_v<ContentDigest>);
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = canonical.digest[i];
    return digest;
}
}  // namespace

// Defined here because the header only declares the state's type and does not include xxhash.h.
void ContentHash::Free::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

ContentHash::ContentHash() : state_(XXH3_createState()) {
    // XXH3_createState returns null when memory runs out. The reset must come before the first
    // Update, as a new state is not yet set up for hashing.
    if (!state_) throw std::bad_alloc();
    XXH3_128bits_reset(state_.get());
}

ContentHash::~ContentHash() = default;

void ContentHash::Update(std::string_view bytes) { XXH3_128bits_update(state_.get(), bytes.data(), bytes.size()); }

// Reading the digest leaves the state as it was, so more bytes may be added afterwards.
ContentDigest ContentHash::Digest() const { return Canonical(XXH3_128bits_digest(state_.get())); }

ContentDigest DigestOf(std::string_view bytes) { return Canonical(XXH3_128bits(bytes.data(), bytes.size())); }

std::string HexOf(const ContentDigest& digest) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        // The high half comes first and a leading zero is kept: 0x0a gives "0a".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

Result<ContentDigest> DigestOfFileAt(int dir, const std::string& name, const char* action, const std::string& object) {
    // Not blocking, so that a FIFO put under the name is refused rather than waited on.
    Fd fd(Os().OpenAt(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
    if (!fd) return Error::Of(action, object, errno);
    struct stat st {};
    if (Os().Stat(fd.Get(), st) != 0) return Error::Of(action, object, errno);
    // The check is made on the open descriptor, not on the name, so the file checked is the one
    // read even if the name is given to another meanwhile.
    if (!S_ISREG(st.st_mode)) return Error::Because(action, object, "it is not a regular file");
    return DigestOfOpenFile(fd.Get(), action, object);
}

Result<ContentDigest> DigestOfOpenFile(int fd, const char* action, const std::string& object,
                                       const std::function<bool()>& stop) {
    struct stat st {};
    if (Os().Stat(fd, st) != 0) return Error::Of(action, object, errno);
    ContentHash hash;
    // A negative size counts as 0, since the cast would otherwise make a huge number of it.
    const uint64_t seen = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (Error e = ReadAsSeen(
            fd, seen, [&](std::string_view bytes) { hash.Update(bytes); }, action, object, stop))
        return e;
    return hash.Digest();
}

}  // namespace kelvane::files::detail

namespace kelvane::files {

std::string ContentDigestHex(std::string_view bytes) { return detail::HexOf(detail::DigestOf(bytes)); }

}  // namespace kelvane::files
