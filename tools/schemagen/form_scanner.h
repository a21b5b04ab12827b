// The scanner under both form parsers: one form token, read left to right.
#pragma once

#include <cctype>
#include <string>

namespace schemagen {

struct FormScanner {
    const std::string& s;
    size_t i = 0;
    std::string err;

    bool eat(const std::string& lit) {
        if (s.compare(i, lit.size(), lit) == 0) { i += lit.size(); return true; }
        return false;
    }
    int number() {
        size_t b = i;
        while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        return b == i ? -1 : std::stoi(s.substr(b, i - b));
    }
    // The first fault wins; the rest of the token is shown with it.
    bool fail(const std::string& m) {
        if (err.empty()) err = m + " at '" + s.substr(i) + "'";
        return false;
    }
};

}  // namespace schemagen
