#pragma once
// UTF-16 text. Ordering and equality go by code unit; nothing is normalised or case-folded.

#include <strake/export.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class STRAKE_API QvString {
public:
    static const QvString kEmpty;

    QvString() = default;
    // Copies the zero-terminated text; null gives the empty string.
    QvString(const char16_t* text);  // NOLINT(google-explicit-constructor)
    QvString(const char16_t* text, int32_t length);
    explicit QvString(std::u16string text) : m_text(std::move(text)) {}
    explicit QvString(std::u16string_view text) : m_text(text) {}
    // An 8-bit text taken byte by byte as the first 256 code points (the code page argument is
    // accepted for the callers that pass one; only single-byte text is used with it).
    QvString(const char* text, int32_t codePage);

    // UTF-8 conversions for programs and tests. Invalid input becomes U+FFFD.
    static QvString fromUtf8(std::string_view text);
    std::string toUtf8() const;

    int32_t length() const { return static_cast<int32_t>(m_text.size()); }
    bool isEmpty() const { return m_text.empty(); }
    const char16_t* c_str() const { return m_text.c_str(); }
    const char16_t* kwszPtr() const { return m_text.c_str(); }
    char16_t getAt(int32_t index) const;  // QvError_InvalidIndex past the end
    const std::u16string& str() const { return m_text; }
    std::u16string_view view() const { return m_text; }

    // Negative, zero or positive, by code unit.
    int compare(const QvString& other) const { return m_text.compare(other.m_text); }

    QvString& operator+=(const QvString& other) {
        m_text += other.m_text;
        return *this;
    }
    friend QvString operator+(QvString a, const QvString& b) { return a += b; }

    friend bool operator==(const QvString& a, const QvString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const QvString& a, const QvString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const QvString& a, const QvString& b) { return a.m_text < b.m_text; }
    friend bool operator>(const QvString& a, const QvString& b) { return b.m_text < a.m_text; }
    friend bool operator<=(const QvString& a, const QvString& b) { return !(b.m_text < a.m_text); }
    friend bool operator>=(const QvString& a, const QvString& b) { return !(a.m_text < b.m_text); }

private:
    std::u16string m_text;
};

// For test output.
STRAKE_API std::ostream& operator<<(std::ostream& out, const QvString& s);
