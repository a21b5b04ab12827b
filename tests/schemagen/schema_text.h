// Schema text parsed and validated in memory, for the tests of the generator.
#pragma once

#include "model.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace schemagen::testing {

struct Loaded {
    Model model;
    std::vector<std::string> errors;
    bool ok = false;
};

inline Loaded load(const std::string& text) {
    Loaded l;
    std::istringstream in(text);
    l.ok = parseStream(in, "test.schema", l.model, l.errors);
    if (l.ok) l.ok = validate(l.model, l.errors);
    return l;
}

// A folder of its own for one test's files, removed afterwards: made anew by mkdtemp, so that two
// runs of the same test side by side (two builds' suites on one machine) never share it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            (std::filesystem::temp_directory_path() / (std::string("mepb-schemagen-") + info->name() + "-XXXXXX"))
                .string();
        if (!::mkdtemp(name.data()))
            throw std::filesystem::filesystem_error("mkdtemp", name, std::error_code(errno, std::generic_category()));
        path = name;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

inline std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

}  // namespace schemagen::testing
