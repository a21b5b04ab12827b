#pragma once
// Byte streams. The byte form of every value is written down in platform/strake/FORMAT.md.
// Every value passes through
// writeValue/readValue (or the string pair) with a tag naming its kind, so that a stream can
// record what it carries; the bytes themselves go through putBytes/getBytes. The writers and
// readers reach them through putValue/getValue, which copy a value in place when the stream is
// a memory stream with room for it.
// Reading past the end raises QvError 81 (eEndOfFile).

#include <strake/error.h>
#include <strake/export.h>
#include <strake/qvstring.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// How a value's elements are encoded.
enum class QvStreamKind : uint8_t {
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kFloat,
    kDouble,
    kBool
};

// Bytes per element of a kind.
constexpr uint32_t qvStreamKindWidth(QvStreamKind kind) {
    switch (kind) {
    case QvStreamKind::kInt8:
    case QvStreamKind::kUInt8:
    case QvStreamKind::kBool:
        return 1;
    case QvStreamKind::kInt16:
    case QvStreamKind::kUInt16:
        return 2;
    case QvStreamKind::kInt32:
    case QvStreamKind::kUInt32:
    case QvStreamKind::kFloat:
        return 4;
    case QvStreamKind::kInt64:
    case QvStreamKind::kUInt64:
    case QvStreamKind::kDouble:
        return 8;
    }
    return 0;
}

class STRAKE_API QvStreamBuf {
public:
    QvStreamBuf() = default;
    QvStreamBuf(const QvStreamBuf&) = delete;
    QvStreamBuf& operator=(const QvStreamBuf&) = delete;
    virtual ~QvStreamBuf();

    // Raw bytes.
    virtual void putBytes(const void* bytes, uint64_t count) = 0;
    // Raises QvError 81 when fewer than `count` bytes are left (nothing is consumed then).
    virtual void getBytes(void* bytes, uint64_t count) = 0;
    virtual uint64_t tell() const = 0;
    virtual void seek(uint64_t position) = 0;
    virtual uint64_t length() const = 0;
    uint64_t bytesLeft() const {
        uint64_t l = length(), t = tell();
        return t < l ? l - t : 0;
    }
    bool isEof() const { return bytesLeft() == 0; }

    // One value of `count` elements of `kind`, named by `tag` ("int32", "point3d", "id", ...);
    // `tag` must be a string that lives as long as the program (a literal).
    virtual void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count);
    virtual void readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count);
    // A string: int32 count of UTF-16 units, then the units. A negative count, or one whose units
    // cannot fit in the bytes left, raises QvError 145 before anything is allocated.
    virtual void writeString(const char* tag, const QvString& value);
    virtual QvString readString(const char* tag);

    // The same four as above, as the writers and readers call them: a value that fits in the
    // stream's window (see below) is copied in place without a call, every other value goes to the
    // virtual function. A stream that opens no window sees every value.
    void putValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) {
        const uint64_t n = uint64_t(qvStreamKindWidth(kind)) * count;
        if (fitsRoom(n)) {
            if (kind == QvStreamKind::kBool) {
                // One byte, 0 or 1, whatever the host's bool holds.
                for (uint32_t i = 0; i < count; ++i) m_cursor[i] = static_cast<const bool*>(elements)[i] ? 1 : 0;
            } else {
                std::memcpy(m_cursor, elements, n);
            }
            m_cursor += n;
            return;
        }
        writeValue(tag, kind, elements, count);
    }
    void getValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) {
        const uint64_t n = uint64_t(qvStreamKindWidth(kind)) * count;
        if (fitsData(n)) {
            if (kind == QvStreamKind::kBool) {
                for (uint32_t i = 0; i < count; ++i) static_cast<bool*>(elements)[i] = m_cursor[i] != 0;
            } else {
                std::memcpy(elements, m_cursor, n);
            }
            m_cursor += n;
            return;
        }
        readValue(tag, kind, elements, count);
    }
    void putString(const char* tag, const QvString& value) {
        const int32_t n = value.length();
        const uint64_t units = uint64_t(n) * 2;
        if (fitsRoom(4 + units)) {
            std::memcpy(m_cursor, &n, 4);
            if (n > 0) std::memcpy(m_cursor + 4, value.c_str(), units);
            m_cursor += 4 + units;
            return;
        }
        writeString(tag, value);
    }
    QvString getString(const char* tag) {
        if (fitsData(4)) {
            int32_t n = 0;
            std::memcpy(&n, m_cursor, 4);
            if (n >= 0 && fitsData(4 + uint64_t(n) * 2)) {
                std::u16string text(static_cast<size_t>(n), u'\0');
                if (n > 0) std::memcpy(text.data(), m_cursor + 4, uint64_t(n) * 2);
                m_cursor += 4 + uint64_t(n) * 2;
                return QvString(std::move(text));
            }
        }
        // A count the bytes left cannot hold, or too few bytes: the virtual read raises its error.
        return readString(tag);
    }

protected:
    // The window a stream may open on its bytes: from the cursor up to m_roomEnd the inline writes
    // copy into place, up to m_dataEnd the inline reads copy out; both move the cursor and nothing
    // else. A window the size of the value or smaller goes to the virtual call, so a value is never
    // taken in place by a stream whose window is closed (all three null). A stream that opens one
    // keeps in mind that writes in place may have moved the cursor past m_dataEnd.
    bool fitsRoom(uint64_t n) const { return static_cast<int64_t>(n) < m_roomEnd - m_cursor; }
    bool fitsData(uint64_t n) const { return static_cast<int64_t>(n) < m_dataEnd - m_cursor; }
    uint8_t* m_cursor = nullptr;
    uint8_t* m_roomEnd = nullptr;
    uint8_t* m_dataEnd = nullptr;
};

// A count read from a stream, checked before anything is reserved for it: QvError 145 when it is
// negative or when `count` items of at least `minItemBytes` bytes each cannot fit in the bytes
// left. Returns the count.
STRAKE_API int32_t qvCheckCount(const QvStreamBuf* stream, int32_t count, uint64_t minItemBytes);

// A stream over a growing byte buffer in memory. Its window is the whole buffer: values are
// written and read in place, and the buffer grows (by doubling) without being zero-filled; past a
// megabyte it is mapped memory that grows by remapping, so the bytes it holds are not copied.
class STRAKE_API QvMemoryStreamBuf final : public QvStreamBuf {
public:
    QvMemoryStreamBuf() = default;
    // A stream to read: a copy of the bytes, the position at the start.
    explicit QvMemoryStreamBuf(const std::vector<uint8_t>& bytes);
    ~QvMemoryStreamBuf() override;

    void putBytes(const void* bytes, uint64_t count) override;
    void getBytes(void* bytes, uint64_t count) override;
    uint64_t tell() const override { return static_cast<uint64_t>(m_cursor - m_data); }
    // Past the end raises QvError 81.
    void seek(uint64_t position) override;
    uint64_t length() const override { return static_cast<uint64_t>(end() - m_data); }
    void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) override;
    void readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) override;
    void writeString(const char* tag, const QvString& value) override;
    QvString readString(const char* tag) override;
    // Room for `bytes` bytes in all, had at once.
    void reserve(uint64_t bytes);

    // The bytes written, exactly length() of them, in place.
    const uint8_t* data() const { return m_data; }
    // A copy of them.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(m_data, end()); }
    void clear() {
        m_cursor = m_data;
        m_dataEnd = m_data;
    }

private:
    // The end of the bytes written: writes in place move only the cursor.
    uint8_t* end() const { return m_cursor > m_dataEnd ? m_cursor : m_dataEnd; }
    // Room for `count` more bytes at the cursor.
    void makeRoom(uint64_t count);
    void grow(uint64_t capacity);
    void put(const void* bytes, uint64_t count);
    void get(void* bytes, uint64_t count);

    uint8_t* m_data = nullptr;
    uint64_t m_capacity = 0;
    bool m_mapped = false;
};

// A stream over a file. Opening fails with QvError 82.
class STRAKE_API QvFileStreamBuf : public QvStreamBuf {
public:
    enum Mode { kRead, kWrite, kReadWrite };
    QvFileStreamBuf(const std::string& path, Mode mode);
    ~QvFileStreamBuf() override;

    void putBytes(const void* bytes, uint64_t count) override;
    void getBytes(void* bytes, uint64_t count) override;
    uint64_t tell() const override;
    void seek(uint64_t position) override;
    uint64_t length() const override;
    // Writes what is buffered; QvError 82 on failure.
    void flush();
    void close();

private:
    std::FILE* m_file = nullptr;
    Mode m_mode;
};
