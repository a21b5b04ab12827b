// SHA-256 digests of bytes and of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files {

// SHA-256 of a byte stream.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Blocks(const uint8_t* p, size_t count);
    void Block(const uint8_t* p);  // without the processor's SHA instructions
    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);
// The digest of the bytes of an open file (`name` says which, in an error), which it closes.
Result<std::string> Sha256Of(Fd file, const std::string& name);
// The digest of a regular file's bytes.
Result<std::string> Sha256OfFile(const std::string& path);

}  // namespace kelvane::files
