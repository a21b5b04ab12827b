#pragma once
// Byte streams. The byte form of every value is written down in platform/strake/FORMAT.md.
// Every value passes through
// writeValue/readValue (or the string pair) with a tag naming its kind, so that a stream can
// record what it carries; the bytes themselves go through putBytes/getBytes.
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
enum class QvStreamKind : uint8_t { kInt8, kUInt8, kInt16, kUInt16, kInt32, kUInt32, kInt64, kUInt64, kFloat, kDouble, kBool };

STRAKE_API uint32_t qvStreamKindWidth(QvStreamKind kind);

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
};

// A count read from a stream, checked before anything is reserved for it: QvError 145 when it is
// negative or when `count` items of at least `minItemBytes` bytes each cannot fit in the bytes
// left. Returns the count.
STRAKE_API int32_t qvCheckCount(const QvStreamBuf* stream, int32_t count, uint64_t minItemBytes);

// A stream over a growing byte buffer in memory.
class STRAKE_API QvMemoryStreamBuf final : public QvStreamBuf {
 public:
  QvMemoryStreamBuf() = default;
  explicit QvMemoryStreamBuf(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)), m_end(m_bytes.size()) {}
  ~QvMemoryStreamBuf() override;

  void putBytes(const void* bytes, uint64_t count) override;
  void getBytes(void* bytes, uint64_t count) override;
  uint64_t tell() const override { return m_pos; }
  // Past the end raises QvError 81.
  void seek(uint64_t position) override;
  uint64_t length() const override { return m_end; }
  // The same bytes as QvStreamBuf's, each value in one step on the buffer.
  void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) override;
  void readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) override;
  void writeString(const char* tag, const QvString& value) override;
  QvString readString(const char* tag) override;
  void reserve(uint64_t bytes) { m_bytes.reserve(bytes); }

  // The bytes written, exactly length() of them.
  const std::vector<uint8_t>& bytes() const {
    if (m_bytes.size() != m_end) m_bytes.resize(m_end);
    return m_bytes;
  }
  void clear() {
    m_bytes.clear();
    m_pos = 0;
    m_end = 0;
  }

 private:
  // Room for `count` more bytes at the position, the buffer at least doubled when it grows.
  void makeRoom(uint64_t count);
  void put(const void* bytes, uint64_t count) {
    if (m_bytes.size() - m_pos < count) makeRoom(count);
    if (count) std::memcpy(m_bytes.data() + m_pos, bytes, count);
    m_pos += count;
    if (m_pos > m_end) m_end = m_pos;
  }
  void get(void* bytes, uint64_t count) {
    if (count > m_end - m_pos) throw QvError(eEndOfFile);
    if (count) std::memcpy(bytes, m_bytes.data() + m_pos, count);
    m_pos += count;
  }

  // The buffer holds the bytes written, up to m_end, and after them room for more: appending
  // copies into the room without a call, and the room is made once per doubling. bytes() gives
  // the room back to the buffer's size.
  mutable std::vector<uint8_t> m_bytes;
  uint64_t m_pos = 0;
  uint64_t m_end = 0;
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
