// What the tests of both programs against hostile files, folders and peers share, one file a
// subject (hostile_*_e2e_test.cpp): their fixture, one class in all of them as GoogleTest asks
// of a suite, and Partsmith's link file of many parts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ProgramRuns.h"

namespace fetest {

class Hostile : public ProgramRuns {
protected:
    // The runs from now on as the user `user` (of the group of that id alone), whose log folder
    // is made: the options that keep their standard error in the test's file "stderr". Root only.
    testkit::RunOptions AsTheUser(uid_t user) {
        std::filesystem::create_directories(dir / "state");
        EXPECT_EQ(::chown((dir / "state").c_str(), user, user), 0);
        runUnder = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                    "--clear-groups", "--"};
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        return options;
    }
};

// Partsmith's link file of `parts` pumps, each a group of its own (GUIDs from PartGuid), whose
// three files (family, cache information, polymesh family) all change with `version`.
inline std::string PartGuid(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "aaaaaaaa-0000-0000-0000-%012d", i);
    return text;
}
inline json ManyPartsLink(int parts, int version) {
    json mesh = Mesh();
    mesh["meshes"][0]["vertices"][1][0] = version;
    json list = json::array(), elements = json::array();
    for (int i = 1; i <= parts; ++i) {
        list.push_back({{"id", i}, {"uniqueId", PartGuid(i)}, {"geometries", {Extrusion(1 + version), mesh}}});
        elements.push_back({{"id", 1000 + i}, {"type", "mepPartsInstance"}, {"partsId", i}, {"mepFamilyId", 5}});
    }
    return {{"format", "pivralink"},
            {"version", 1},
            {"appVersionBuild", std::to_string(version) + ".0_1"},
            {"loadFileFormatVersion", 1028},
            {"contents",
             {{{"id", 0}, {"parts", list}, {"mepFamilies", {{{"id", 5}, {"name", "Pump"}}}}, {"elements", elements}}}}};
}

}  // namespace fetest
