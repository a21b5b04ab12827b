#pragma once
// A stream that keeps the bytes like a memory stream and records one typed token per value:
// "int32 3", "handle 1", "point3d 1 2 3", "string \"Wall\"". Golden traces are written by hand as
// one string, "int32 3, handle 1, id 7", and compared with trace().

#include <strake/stream.h>

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class RecordingStream : public QvStreamBuf {
public:
    RecordingStream() = default;
    // A stream to read from.
    explicit RecordingStream(std::vector<uint8_t> bytes) : m_memory(std::move(bytes)) {}

    void putBytes(const void* bytes, uint64_t count) override { m_memory.putBytes(bytes, count); }
    void getBytes(void* bytes, uint64_t count) override { m_memory.getBytes(bytes, count); }
    uint64_t tell() const override { return m_memory.tell(); }
    void seek(uint64_t position) override { m_memory.seek(position); }
    uint64_t length() const override { return m_memory.length(); }

    void writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) override;
    void readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) override;
    void writeString(const char* tag, const QvString& value) override;
    QvString readString(const char* tag) override;

    // Tokens of the values written, and of the values read, in order.
    const std::vector<std::string>& tokens() const { return m_written; }
    const std::vector<std::string>& readTokens() const { return m_read; }
    // The written tokens joined with ", ".
    std::string trace() const { return join(m_written); }
    std::string readTrace() const { return join(m_read); }
    void clearTokens() {
        m_written.clear();
        m_read.clear();
    }

    std::vector<uint8_t> bytes() const { return m_memory.bytes(); }
    // Back to the start for reading what was written.
    void rewind() { m_memory.seek(0); }

    static std::string join(const std::vector<std::string>& tokens);
    // "int32 3, handle 1" -> {"int32 3", "handle 1"}; splits on ", " outside quotes.
    static std::vector<std::string> parse(std::string_view trace);
    // The token of one value, as recorded.
    static std::string token(const char* tag, QvStreamKind kind, const void* elements, uint32_t count);

private:
    QvMemoryStreamBuf m_memory;
    std::vector<std::string> m_written;
    std::vector<std::string> m_read;
};

}  // namespace testkit
