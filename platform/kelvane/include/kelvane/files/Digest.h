// Digests of bytes: SHA-256, and the layer's own (XXH3's 128 bits, ContentDigestHex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::files {

namespace detail {
// Runs SHA-256 over `count` blocks of 64 bytes, on the eight words of its state.
using Sha256Blocks = void (*)(uint32_t* state, const uint8_t* blocks, size_t count);
std::string Sha256HexWith(Sha256Blocks blocks, std::string_view bytes);
}  // namespace detail

// SHA-256 of a byte stream, with the processor's SHA instructions where it has them.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string HexDigest();

private:
    friend std::string detail::Sha256HexWith(detail::Sha256Blocks blocks, std::string_view bytes);
    explicit Sha256(detail::Sha256Blocks blocks);
    detail::Sha256Blocks blocks_;
    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);
// The digest by which the layer knows a file by what it holds, XXH3's 128 bits, as 32 lower-case
// hexadecimal digits in its canonical byte order: what PendingFile::WrittenDigestHex gives of
// what was written.
std::string ContentDigestHex(std::string_view bytes);

}  // namespace kelvane::files
