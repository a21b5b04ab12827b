// The digest by which the file layer knows a file by what it holds, whatever its inode number
// and times say: XXH3's 128 bits, fast enough to take of every output as it is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane/files/Error.h"

struct XXH3_state_s;

namespace kelvane::files::detail {

// In XXH3's canonical byte order (most significant byte first).
using ContentDigest = std::array<uint8_t, 16>;

class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything given so far.
    ContentDigest Digest() const;

private:
    struct Free {
        void operator()(XXH3_state_s* state) const;
    };
    std::unique_ptr<XXH3_state_s, Free> state_;
};

ContentDigest DigestOf(std::string_view bytes);
// As 32 lower-case hexadecimal digits, most significant first (ContentDigestHex).
std::string HexOf(const ContentDigest& digest);
// The digest of the file `name` in the folder `dir` (links not followed), when it is a regular
// file; a failure is said as "<action> <object>".
Result<ContentDigest> DigestOfFileAt(int dir, const std::string& name, const char* action, const std::string& object);
// The digest of what the open regular file `fd` holds from where it stands (its start, opened
// anew), no further than the size that it shows now (ReadAsSeen: one that grows while it is read is refused, and so is
// a read that `stop`, where given, stops).
Result<ContentDigest> DigestOfOpenFile(int fd, const char* action, const std::string& object,
                                       const std::function<bool()>& stop = {});

}  // namespace kelvane::files::detail
