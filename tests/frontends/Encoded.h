// The bytes of a file that an editor saved in an encoding, for the tests of what is said of it.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace fetest {

// A text of UTF-8 as the C library's converter writes it in the encoding that `name` names, as an
// editor saves a file in it; none where it cannot hold the text or names no encoding it knows.
inline std::optional<std::string> WrittenIn(const std::string& utf8, const char* name) {
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(4 * utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t left = utf8.size(), room = out.size();
    const bool written = iconv(cd, &in, &left, &to, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!written) return std::nullopt;
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

// The same, a failure of the test where it cannot hold the text.
inline std::string Encoded(const std::string& utf8, const char* name) {
    const std::optional<std::string> written = WrittenIn(utf8, name);
    EXPECT_TRUE(written) << name << " cannot hold " << utf8;
    return written ? *written : utf8;
}

// Bytes as the C library's converter reads them in the encoding that `name` names, as UTF-8; none
// where they are no text of it whole.
inline std::optional<std::string> Decoded(const std::string& bytes, const char* name) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(4 * bytes.size() + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* to = out.data();
    size_t left = bytes.size(), room = out.size();
    const bool read = iconv(cd, &in, &left, &to, &room) != static_cast<size_t>(-1) &&
                      iconv(cd, nullptr, nullptr, &to, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!read) return std::nullopt;
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

}  // namespace fetest
