/*
 * Moves primitive values and strings to and from a little-endian byte form, over growable memory
 * or a stdio file. The base class builds both on putBytes and getBytes, which is all the file
 * stream supplies for them; the memory stream overrides the value and string calls too and works
 * on its buffer directly. In memory, writes advance only the cursor, while reads and seeks first
 * settle the end of the data from end(). A string is an int32 length followed by that many
 * two-byte units.
 */
#include <strake/error.h>
#include <strake/stream.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "the byte form is little-endian; add swapping for this host");

QvStreamBuf::~QvStreamBuf() = default;

// Tests a count read from a stream before memory is taken for it. Dividing the bytes left, rather
// than multiplying the count, cannot overflow: with 10 bytes left and items of at least 4, a count
// of 2 passes and 3 throws. A minItemBytes of 0 leaves only the sign test.
int32_t qvCheckCount(const QvStreamBuf* stream, int32_t count, uint64_t minItemBytes) {
    if (count < 0) throw QvError(eOutOfRange);
    if (minItemBytes > 0 && static_cast<uint64_t>(count) > stream->bytesLeft() / minItemBytes)
        throw QvError(eOutOfRange);
    return count;
}

void QvStreamBuf::writeValue(const char*, QvStreamKind kind, const void* elements, uint32_t count) {
    if (kind == QvStreamKind::kBool) {
        // One byte, 0 or 1, whatever the host's bool holds.
        const bool* b = static_cast<const bool*>(elements);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t byte = b[i] ? 1 : 0;
            putBytes(&byte, 1);
        }
        return;
    }
    putBytes(elements, static_cast<uint64_t>(qvStreamKindWidth(kind)) * count);
}

void QvStreamBuf::readValue(const char*, QvStreamKind kind, void* elements, uint32_t count) {
    if (kind == QvStreamKind::kBool) {
        // Tested for the whole run at once, so a short stream throws before a byte is consumed or
        // an element changed.
        if (bytesLeft() < count) throw QvError(eEndOfFile);
        bool* b = static_cast<bool*>(elements);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t byte = 0;
            getBytes(&byte, 1);
            b[i] = byte != 0;
        }
        return;
    }
    getBytes(elements, static_cast<uint64_t>(qvStreamKindWidth(kind)) * count);
}

void QvStreamBuf::writeString(const char*, const QvString& value) {
    int32_t n = value.length();
    putBytes(&n, 4);
    putBytes(value.c_str(), static_cast<uint64_t>(n) * 2);
}

QvString QvStreamBuf::readString(const char*) {
    int32_t n = 0;
    getBytes(&n, 4);
    // Must come before the allocation: a damaged length such as 5 with 8 bytes left throws here
    // instead of sizing the string.
    qvCheckCount(this, n, 2);
    std::u16string text(static_cast<size_t>(n), u'\0');
    if (n > 0) getBytes(text.data(), static_cast<uint64_t>(n) * 2);
    return QvString(std::move(text));
}

// ---------------------------------------------------------------------------------------------

namespace {
// Buffers from this size on are mapped memory: growing one remaps its pages instead of copying
// them, and fresh pages come zeroed by the system rather than by a fill.
constexpr uint64_t kMapBytes = uint64_t(1) << 20;
constexpr uint64_t kFirstBytes = 64;

// Rounds up to whole pages; with 4096-byte pages, 4096 stays and 4097 becomes 8192.
uint64_t pageRound(uint64_t n) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}
}  // namespace

QvMemoryStreamBuf::QvMemoryStreamBuf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    grow(bytes.size());
    std::memcpy(m_data, bytes.data(), bytes.size());
    // Only the end moves; the cursor stays at the start, ready to read the copied bytes.
    m_dataEnd = m_data + bytes.size();
}

QvMemoryStreamBuf::~QvMemoryStreamBuf() {
    if (m_mapped) munmap(m_data, m_capacity);
    else std::free(m_data);
}

// Positions are kept as offsets because the buffer may move, and members change only after the new
// memory is had, so a throw leaves the old buffer usable. The capacity must not fall below the
// present one: a mapped buffer asked to go under kMapBytes would be handed to realloc.
void QvMemoryStreamBuf::grow(uint64_t capacity) {
    const uint64_t at = tell(), filled = length();
    uint8_t* data = nullptr;
    if (capacity < kMapBytes) {
        data = static_cast<uint8_t*>(std::realloc(m_data, capacity));
        if (!data) throw std::bad_alloc();
    } else {
        capacity = pageRound(capacity);
        void* p = m_mapped ? mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                           : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data = static_cast<uint8_t*>(p);
        if (!m_mapped) {
            // The one copy: a buffer outgrowing the allocator's blocks moves into mapped memory.
            if (filled) std::memcpy(data, m_data, filled);
            std::free(m_data);
            m_mapped = true;
        }
    }
    m_data = data;
    m_capacity = capacity;
    m_cursor = m_data + at;
    m_dataEnd = m_data + filled;
    m_roomEnd = m_data + m_capacity;
}

void QvMemoryStreamBuf::makeRoom(uint64_t count) {
    const uint64_t at = tell();
    // Up to this need the doubling below ends without wrapping; past it no buffer can be had.
    constexpr uint64_t kMaxNeed = uint64_t(1) << 63;
    if (count > kMaxNeed - at) throw QvError(eOutOfMemory);
    const uint64_t need = at + count;
    if (need <= m_capacity) return;
    // Starting from at least kFirstBytes keeps the doubling from looping forever on a capacity of
    // 0. At offset 60 of a 64-byte buffer, 10 more bytes need 70 and the size becomes 128.
    uint64_t size = m_capacity < kFirstBytes ? kFirstBytes : m_capacity;
    while (size < need) size *= 2;
    grow(size);
}

void QvMemoryStreamBuf::reserve(uint64_t bytes) {
    // Takes the size asked for, without doubling; a smaller request does not shrink the buffer.
    if (bytes > m_capacity) grow(bytes);
}

void QvMemoryStreamBuf::put(const void* bytes, uint64_t count) {
    makeRoom(count);
    // memcpy may not be given null pointers even for zero bytes, hence the test.
    if (count) std::memcpy(m_cursor, bytes, count);
    m_cursor += count;
}

void QvMemoryStreamBuf::get(void* bytes, uint64_t count) {
    uint8_t* e = end();
    if (count > static_cast<uint64_t>(e - m_cursor)) throw QvError(eEndOfFile);
    m_dataEnd = e;
    if (count) std::memcpy(bytes, m_cursor, count);
    m_cursor += count;
}

void QvMemoryStreamBuf::putBytes(const void* bytes, uint64_t count) { put(bytes, count); }

void QvMemoryStreamBuf::getBytes(void* bytes, uint64_t count) { get(bytes, count); }

// The values that did not fit the window inline: the room is made, then the same copy.
void QvMemoryStreamBuf::writeValue(const char*, QvStreamKind kind, const void* elements, uint32_t count) {
    const uint64_t n = static_cast<uint64_t>(qvStreamKindWidth(kind)) * count;
    // Room comes first, as growing may move the buffer and with it m_cursor.
    makeRoom(n);
    if (kind == QvStreamKind::kBool) {
        const bool* b = static_cast<const bool*>(elements);
        for (uint32_t i = 0; i < count; ++i) m_cursor[i] = b[i] ? 1 : 0;
    } else if (n) {
        std::memcpy(m_cursor, elements, n);
    }
    m_cursor += n;
}

void QvMemoryStreamBuf::readValue(const char*, QvStreamKind kind, void* elements, uint32_t count) {
    const uint64_t n = static_cast<uint64_t>(qvStreamKindWidth(kind)) * count;
    uint8_t* e = end();
    if (n > static_cast<uint64_t>(e - m_cursor)) throw QvError(eEndOfFile);
    m_dataEnd = e;
    if (kind == QvStreamKind::kBool) {
        bool* b = static_cast<bool*>(elements);
        for (uint32_t i = 0; i < count; ++i) b[i] = m_cursor[i] != 0;
    } else if (n) {
        std::memcpy(elements, m_cursor, n);
    }
    m_cursor += n;
}

void QvMemoryStreamBuf::writeString(const char*, const QvString& value) {
    const int32_t n = value.length();
    put(&n, 4);
    if (n > 0) put(value.c_str(), static_cast<uint64_t>(n) * 2);
}

QvString QvMemoryStreamBuf::readString(const char*) {
    int32_t n = 0;
    get(&n, 4);
    qvCheckCount(this, n, 2);
    std::u16string text(static_cast<size_t>(n), u'\0');
    if (n > 0) get(text.data(), static_cast<uint64_t>(n) * 2);
    return QvString(std::move(text));
}

void QvMemoryStreamBuf::seek(uint64_t position) {
    uint8_t* e = end();
    if (position > static_cast<uint64_t>(e - m_data)) throw QvError(eEndOfFile);
    // Once the cursor goes back it no longer marks how far writing got, so the end is stored
    // first.
    m_dataEnd = e;
    m_cursor = m_data + position;
}

// ---------------------------------------------------------------------------------------------

QvFileStreamBuf::QvFileStreamBuf(const std::string& path, Mode mode) : m_mode(mode) {
    // kWrite empties an existing file. kReadWrite must keep its contents, so it tries r+b, which
    // does not create a file, and falls back to w+b, which does.
    const char* how = mode == kRead ? "rb" : mode == kWrite ? "wb" : "r+b";
    m_file = std::fopen(path.c_str(), how);
    if (!m_file && mode == kReadWrite) m_file = std::fopen(path.c_str(), "w+b");
    if (!m_file) throw QvError(eFileError);
}

QvFileStreamBuf::~QvFileStreamBuf() {
    // The result is dropped, as a destructor must not throw; call close() to learn of a failed
    // last write.
    if (m_file) std::fclose(m_file);
}

void QvFileStreamBuf::putBytes(const void* bytes, uint64_t count) {
    if (!m_file || m_mode == kRead) throw QvError(eFileError);
    if (count && std::fwrite(bytes, 1, count, m_file) != count) throw QvError(eFileError);
}

void QvFileStreamBuf::getBytes(void* bytes, uint64_t count) {
    if (!m_file || m_mode == kWrite) throw QvError(eFileError);
    if (count > bytesLeft()) throw QvError(eEndOfFile);
    // The bytes left were tested just above, so a short read here counts as a file error and not
    // as the end of the data.
    if (count && std::fread(bytes, 1, count, m_file) != count) throw QvError(eFileError);
}

uint64_t QvFileStreamBuf::tell() const {
    if (!m_file) return 0;
    long p = std::ftell(m_file);
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}

void QvFileStreamBuf::seek(uint64_t position) {
    if (!m_file) throw QvError(eFileError);
    if (position > length()) throw QvError(eEndOfFile);
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0) throw QvError(eFileError);
}

// Measures by seeking to the end and back, so the stream's position is moved for a moment even
// though the method is const. A closed file has length 0.
uint64_t QvFileStreamBuf::length() const {
    if (!m_file) return 0;
    long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    long end = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

void QvFileStreamBuf::flush() {
    if (m_file && std::fflush(m_file) != 0) throw QvError(eFileError);
}

void QvFileStreamBuf::close() {
    if (m_file) {
        int rc = std::fclose(m_file);
        // Cleared before the throw, so that the destructor does not close the same FILE twice.
        m_file = nullptr;
        if (rc != 0) throw QvError(eFileError);
    }
}
