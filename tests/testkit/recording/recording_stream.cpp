/*
 * Wraps a stream buffer so that each value passing through it also leaves a readable text token. A
 * write or read goes to QvStreamBuf first, and the data is then formatted and appended to
 * m_written or m_read, in call order. The static pair join and parse turns a token list into one
 * comma-separated trace and back, so a trace can be kept as plain text.
 */
#include <testkit/recording_stream.h>

#include <charconv>
#include <cstring>

namespace testkit {

namespace {
template <class T>
void appendNumber(std::string& out, T value) {
    // The longest results, a 20-character 64-bit integer and a 24-character shortest-form double,
    // fit with room to spare. to_chars writes no terminating null, so the text ends at res.ptr.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// Appends one element as text. The bytes are copied into a local of the right type, so p needs no
// particular alignment.
void appendElement(std::string& out, QvStreamKind kind, const uint8_t* p) {
    switch (kind) {
    case QvStreamKind::kInt8: {
        int8_t v;
        std::memcpy(&v, p, 1);
        appendNumber(out, static_cast<int>(v));
        break;
    }
    case QvStreamKind::kUInt8: {
        uint8_t v;
        std::memcpy(&v, p, 1);
        appendNumber(out, static_cast<unsigned>(v));
        break;
    }
    case QvStreamKind::kInt16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kUInt16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kInt32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kUInt32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kInt64: {
        int64_t v;
        std::memcpy(&v, p, 8);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kUInt64: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        appendNumber(out, v);
        break;
    }
    case QvStreamKind::kFloat: {
        float v;
        std::memcpy(&v, p, 4);
        // Only a NaN differs from itself. Each NaN becomes the same "nan", whatever its sign or
        // payload.
        if (v != v) out += "nan";
        else if (v == 1.0f / 0.0f) out += "inf";
        else if (v == -1.0f / 0.0f) out += "-inf";
        else appendNumber(out, v);
        break;
    }
    case QvStreamKind::kDouble: {
        double v;
        std::memcpy(&v, p, 8);
        if (v != v) out += "nan";
        else if (v == 1.0 / 0.0) out += "inf";
        else if (v == -1.0 / 0.0) out += "-inf";
        else appendNumber(out, v);
        break;
    }
    case QvStreamKind::kBool:
        out += (*reinterpret_cast<const bool*>(p) ? "true" : "false");
        break;
    }
}

std::string stringToken(const char* tag, const QvString& value) {
    return std::string(tag) + " \"" + value.toUtf8() + "\"";
}
}  // namespace

// Builds the tag followed by each element after a space: tag "pos" with int16 values 1, 2, 3 gives
// "pos 1 2 3", the third read at byte offset 4. A count of zero gives the bare tag.
std::string RecordingStream::token(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) {
    std::string t = tag;
    uint32_t width = kind == QvStreamKind::kBool ? sizeof(bool) : qvStreamKindWidth(kind);
    const auto* p = static_cast<const uint8_t*>(elements);
    for (uint32_t i = 0; i < count; ++i) {
        t += ' ';
        appendElement(t, kind, p + static_cast<size_t>(i) * width);
    }
    return t;
}

void RecordingStream::writeValue(const char* tag, QvStreamKind kind, const void* elements, uint32_t count) {
    QvStreamBuf::writeValue(tag, kind, elements, count);
    m_written.push_back(token(tag, kind, elements, count));
}

void RecordingStream::readValue(const char* tag, QvStreamKind kind, void* elements, uint32_t count) {
    QvStreamBuf::readValue(tag, kind, elements, count);
    // Made after the base call, so the token shows what the read left in elements.
    m_read.push_back(token(tag, kind, elements, count));
}

void RecordingStream::writeString(const char* tag, const QvString& value) {
    QvStreamBuf::writeString(tag, value);
    m_written.push_back(stringToken(tag, value));
}

QvString RecordingStream::readString(const char* tag) {
    QvString s = QvStreamBuf::readString(tag);
    m_read.push_back(stringToken(tag, s));
    return s;
}

std::string RecordingStream::join(const std::vector<std::string>& tokens) {
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ", ";
        out += tokens[i];
    }
    return out;
}

// Splits only at a comma followed by a space outside quotes: a 1, b "x, y" gives two tokens. The
// quotes stay in the token.
std::vector<std::string> RecordingStream::parse(std::string_view trace) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < trace.size(); ++i) {
        char c = trace[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ',' && i + 1 < trace.size() && trace[i + 1] == ' ') {
            out.push_back(current);
            current.clear();
            ++i;
            continue;
        }
        current += c;
    }
    // An empty trace gives no tokens, while a trailing separator gives a last empty one.
    if (!current.empty() || !out.empty()) out.push_back(current);
    return out;
}

}  // namespace testkit
