// What reading one settings file gives a user, for tables of files and what each must say.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "frontends/RunFrame.h"
#include "kelvane/Math.h"

namespace fetest {

// What reading one file gives a user: the error that stops it, raised or returned, and one
// notice for each part of it that is passed over. The temporary folder is left out of the
// notices, which name the file.
struct Said {
    std::string error;  // empty: the file loads
    std::vector<std::string> notices;
};

template <typename Load>
Said Read(const std::string& xml, Load&& load) {
    TempDir dir;
    std::string file = dir.Write("f.xml", xml);
    Said said;
    auto notice = [&](const std::string& text) {
        std::string line = text;
        if (line.starts_with(dir.path() + "/")) line.erase(0, dir.path().size() + 1);
        said.notices.push_back(line);
    };
    try {
        if (!load(file, &said.error, notice) && said.error.empty()) said.error = "(no reason)";
    } catch (const kelvane::math::FormatError& e) {
        said.error = std::string("raised: ") + e.what();
    }
    return said;
}

struct SaidCase {
    const char* name;
    std::string xml;
    Said said;
};

void ExpectSaid(const std::vector<SaidCase>& cases, const auto& load) {
    for (const auto& c : cases) {
        Said said = Read(c.xml, load);
        EXPECT_EQ(said.error, c.said.error) << c.name;
        EXPECT_EQ(said.notices, c.said.notices) << c.name;
    }
}

}  // namespace fetest
