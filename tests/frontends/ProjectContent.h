// A project file's content in a form that compares whole projects.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/ElementJson.h"
#include "kelvane/Database.h"

namespace fetest {

// The project's elements with every id replaced by what it names, sorted: two projects are the
// same when these agree, whatever ids and shape order they got.
inline std::vector<std::string> ProjectContent(const std::string& path) {
    kelvane::StrakeBmProjectDatabase db;
    EXPECT_TRUE(db.LoadFile(path)) << path;
    std::map<std::string, std::string> names;
    for (const auto& e : db.Content().elements) {
        nlohmann::json d = kelvane::ElementJson(e.data);
        names[std::to_string(e.id)] = e.type + ":" +
                                      (d.contains("name")    ? d["name"].dump()
                                       : d.contains("color") ? d["color"].dump()
                                                             : "");
    }
    std::vector<std::string> out;
    for (const auto& e : db.Content().elements) {
        nlohmann::json d = kelvane::ElementJson(e.data);
        if (d.contains("nodes"))
            for (auto& n : d["nodes"]) n["material"] = names[n["material"].dump()];
        if (d.contains("parameters")) {
            nlohmann::json p = nlohmann::json::object();
            for (auto& [k, v] : d["parameters"].items()) p[names[k]] = v;
            d["parameters"] = p;
        }
        out.push_back(e.type + " " + d.dump());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fetest
