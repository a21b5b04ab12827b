#include <strake/error.h>
#include <strake/stream.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the byte form is little-endian; add swapping for this host");

namespace {
// A kind's width, known here only. The memory stream asks it once for every value, in place:
// the exported qvStreamKindWidth is a call through the symbol table.
uint32_t elementBytes(QvStreamKind kind) {
  switch (kind) {
    case QvStreamKind::kInt8: case QvStreamKind::kUInt8: case QvStreamKind::kBool: return 1;
    case QvStreamKind::kInt16: case QvStreamKind::kUInt16: return 2;
    case QvStreamKind::kInt32: case QvStreamKind::kUInt32: case QvStreamKind::kFloat: return 4;
    case QvStreamKind::kInt64: case QvStreamKind::kUInt64: case QvStreamKind::kDouble: return 8;
  }
  return 0;
}

// Most values are one element of 2, 4 or 8 bytes: those copy without a call.
void copyValue(void* to, const void* from, uint64_t n) {
  switch (n) {
    case 2: std::memcpy(to, from, 2); break;
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    default:
      if (n) std::memcpy(to, from, n);
  }
}
}  // namespace

uint32_t qvStreamKindWidth(QvStreamKind kind) {
  return elementBytes(kind);
}

QvStreamBuf::~QvStreamBuf() = default;

int32_t qvCheckCount(const QvStreamBuf* stream, int32_t count, uint64_t minItemBytes) {
  if (count < 0) throw QvError(eOutOfRange);
  if (minItemBytes > 0 && static_cast<uint64_t>(count) > stream->bytesLeft() / minItemBytes) throw QvError(eOutOfRange);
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
  qvCheckCount(this, n, 2);
  std::u16string text(static_cast<size_t>(n), u'\0');
  if (n > 0) getBytes(text.data(), static_cast<uint64_t>(n) * 2);
  return QvString(std::move(text));
}

// ---------------------------------------------------------------------------------------------

QvMemoryStreamBuf::~QvMemoryStreamBuf() = default;

void QvMemoryStreamBuf::makeRoom(uint64_t count) {
  const uint64_t need = m_pos + count;
  if (need < m_pos) throw QvError(eOutOfRange);
  uint64_t size = m_bytes.size() < 64 ? 64 : m_bytes.size();
  while (size < need) size *= 2;
  // Growing by doubling: the room is zero-filled once here, not for every value.
  if (size > m_bytes.capacity()) m_bytes.reserve(size);
  m_bytes.resize(size);
}

void QvMemoryStreamBuf::putBytes(const void* bytes, uint64_t count) { put(bytes, count); }

void QvMemoryStreamBuf::getBytes(void* bytes, uint64_t count) { get(bytes, count); }

void QvMemoryStreamBuf::writeValue(const char*, QvStreamKind kind, const void* elements, uint32_t count) {
  if (kind == QvStreamKind::kBool) {
    const bool* b = static_cast<const bool*>(elements);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t byte = b[i] ? 1 : 0;
      put(&byte, 1);
    }
    return;
  }
  const uint64_t n = static_cast<uint64_t>(elementBytes(kind)) * count;
  if (m_bytes.size() - m_pos < n) makeRoom(n);
  copyValue(m_bytes.data() + m_pos, elements, n);
  m_pos += n;
  if (m_pos > m_end) m_end = m_pos;
}

void QvMemoryStreamBuf::readValue(const char*, QvStreamKind kind, void* elements, uint32_t count) {
  if (kind == QvStreamKind::kBool) {
    if (m_end - m_pos < count) throw QvError(eEndOfFile);
    bool* b = static_cast<bool*>(elements);
    for (uint32_t i = 0; i < count; ++i) b[i] = m_bytes[m_pos++] != 0;
    return;
  }
  const uint64_t n = static_cast<uint64_t>(elementBytes(kind)) * count;
  if (n > m_end - m_pos) throw QvError(eEndOfFile);
  copyValue(elements, m_bytes.data() + m_pos, n);
  m_pos += n;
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
  if (position > m_end) throw QvError(eEndOfFile);
  m_pos = position;
}

// ---------------------------------------------------------------------------------------------

QvFileStreamBuf::QvFileStreamBuf(const std::string& path, Mode mode) : m_mode(mode) {
  const char* how = mode == kRead ? "rb" : mode == kWrite ? "wb" : "r+b";
  m_file = std::fopen(path.c_str(), how);
  if (!m_file && mode == kReadWrite) m_file = std::fopen(path.c_str(), "w+b");
  if (!m_file) throw QvError(eFileError);
}

QvFileStreamBuf::~QvFileStreamBuf() {
  if (m_file) std::fclose(m_file);
}

void QvFileStreamBuf::putBytes(const void* bytes, uint64_t count) {
  if (!m_file || m_mode == kRead) throw QvError(eFileError);
  if (count && std::fwrite(bytes, 1, count, m_file) != count) throw QvError(eFileError);
}

void QvFileStreamBuf::getBytes(void* bytes, uint64_t count) {
  if (!m_file || m_mode == kWrite) throw QvError(eFileError);
  if (count > bytesLeft()) throw QvError(eEndOfFile);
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
    m_file = nullptr;
    if (rc != 0) throw QvError(eFileError);
  }
}
