// SHA-256, with the processor's SHA instructions where it has them.
#include <algorithm>
#include <cstring>

#include "Sha256Paths.h"
#include "kelvane/files/Digest.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kelvane::files {

namespace {
// Both block routines index this table by round, and the one with SHA instructions loads four
// neighbouring entries at once, so the order and the tight packing matter.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be from 1 to 31, because a shift by 32 is undefined; the callers pass constants from 2
// to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One block without the processor's SHA instructions.
void PortableBlock(uint32_t* state, const uint8_t* p) {
    uint32_t w[64];
    // The words are built by shifts, so the result does not depend on the processor's byte order:
    // the bytes 61 62 63 80 give 0x61626380. The casts come first because a byte would otherwise
    // be promoted to a signed int, which a shift by 24 can overflow.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               uint32_t(p[4 * i + 3]);
    // Each word needs words up to 16 places back and as near as 2, so the schedule has to be
    // filled upwards. The sums wrap modulo 2^32, as SHA-256 requires.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
             h = state[7];
    for (int i = 0; i < 64; ++i) {
        // t1 and t2 are taken from the old values before anything moves. The assignments then run
        // from h up to a, so that each variable takes its neighbour's value before that is
        // overwritten.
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
    // Adding to the state instead of replacing it chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// `p` must point to at least 64 * `count` bytes; a count of 0 leaves the state alone.
void PortableBlocks(uint32_t* state, const uint8_t* p, size_t count) {
    for (; count > 0; --count, p += 64) PortableBlock(state, p);
}

#if defined(__x86_64__)
// The processor's SHA extensions take a block in a few dozen instructions: the digest of a
// link file then costs a fraction of its reading.
bool HasShaInstructions() {
    unsigned a, b, c, d;
    // __get_cpuid_count returns 0 where the processor has no leaf 7, and the register values then
    // mean nothing. All three extensions are needed, since the routine below is built to use each
    // of them.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & (1u << 29))) return false;  // SHA
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 19)) && (c & (1u << 9));     // SSE4.1, SSSE3
}

// Only this function is built for the extensions, so it must be called only after
// HasShaInstructions has said yes; elsewhere its instructions would stop the process.
// ShaInstructionBlocks keeps to that.
__attribute__((target("sha,sse4.1,ssse3"))) void ShaInstructionBlocksOf(uint32_t* h, const uint8_t* p, size_t count) {
    // This mask reverses the bytes within each 32-bit word, since the message is big-endian and
    // the registers are little-endian.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);         // CDAB
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);  // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                                                    // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                                                         // CDGH
    for (; count > 0; --count, p += 64) {
        __m128i abef = state0, cdgh = state1;
        __m128i w[4];
        // Sixteen groups of four rounds; the message schedule runs three groups ahead.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            // The first four groups read the block's 64 bytes. From then on `w` is a ring of four
            // vectors, and w[i % 4] already holds the words computed for group i.
            if (i < 4) w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
            __m128i msg = _mm_add_epi32(w[i % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (i >= 3 && i < 15) {
                // Completes the words of the next group. At i = 3 that is w[0], for words 16 to
                // 19: the alignr picks words 9 to 12 out of w[3] and w[2], and msg2 adds the part
                // that depends on the newest words. At i = 15 no group follows, hence the bound.
                __m128i& next = w[(i + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[i % 4], w[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, w[i % 4]);
            }
            // Each rnds2 does two rounds with the lower two words of its message, so the upper two
            // are moved down for the second pair.
            state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0E));
            // Begins the words needed three groups later: i = 1 prepares w[0] for group 4, and i =
            // 12 prepares w[3] for group 15, the last. It must run before msg2 finishes the same
            // vector.
            if (i >= 1 && i < 13) w[(i + 3) % 4] = _mm_sha256msg1_epu32(w[(i + 3) % 4], w[i % 4]);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    tmp = _mm_shuffle_epi32(state0, 0x1B);                                                 // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);                                              // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(tmp, state1, 0xF0));   // DCBA
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(state1, tmp, 8));  // HGFE
}
#endif
}  // namespace

namespace detail {

Sha256Blocks ShaInstructionBlocks() {
#if defined(__x86_64__)
    // The processor is asked once; the initialization of a local static is thread-safe.
    static const bool has = HasShaInstructions();
    if (has) return ShaInstructionBlocksOf;
#endif
    // Null is a valid answer: the Sha256 constructor turns it into the portable routine.
    return nullptr;
}

Sha256Blocks PortableShaBlocks() { return PortableBlocks; }

std::string Sha256HexWith(Sha256Blocks blocks, std::string_view bytes) {
    Sha256 h(blocks);
    h.Update(bytes.data(), bytes.size());
    return h.HexDigest();
}

}  // namespace detail

Sha256::Sha256() : Sha256(detail::ShaInstructionBlocks()) {}

// Null: the portable way.
Sha256::Sha256(detail::Sha256Blocks blocks)
    : blocks_(blocks ? blocks : PortableBlocks), h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
        // The shortcut is open only while nothing is buffered, or bytes would be hashed out of
        // order. With 10 bytes buffered, 150 more are split so: 54 fill the buffer and are hashed,
        // 64 go straight from the input, and 32 stay buffered.
        if (used_ == 0 && size >= sizeof buffer_) {
            // Whole blocks straight from the input.
            size_t whole = size / sizeof buffer_;
            blocks_(h_, p, whole);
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
            blocks_(h_, buffer_, 1);
            used_ = 0;
        }
    }
}

std::string Sha256::HexDigest() {
    // Taken before the padding, because Update counts the padding bytes in length_ as well.
    uint64_t bits = length_ * 8;
    uint8_t pad = 0x80;
    // After 3 bytes of input, this byte and 52 zeros reach position 56, and the 8 length bytes end
    // the block. After 60 bytes, the zeros first finish that block and then fill 56 bytes of
    // another. The padding goes into the running state, so HexDigest is to be called once, after
    // the last Update.
    Update(&pad, 1);
    uint8_t zero = 0;
    while (used_ != 56) Update(&zero, 1);
    uint8_t len[8];
    // The length goes in most significant byte first: 3 bytes are 24 bits, so the last byte is
    // 0x18 and the others are 0.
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

}  // namespace kelvane::files
