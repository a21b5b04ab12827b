/*
 * Turns a project into sorted lines of text, one per element, with ids in materials and parameter
 * keys replaced by type and name. The first pass over the elements gathers what each id stands for
 * and the second rewrites the references, so one may point to an element that comes later.
 */
#include "ProjectContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "database/ElementJson.h"
#include "kelvane/Database.h"

namespace fetest {

std::vector<std::string> ProjectContent(const std::string& path) {
    kelvane::StrakeBmProjectDatabase db;
    EXPECT_TRUE(db.LoadFile(path)) << path;
    std::map<std::string, std::string> names;
    for (const auto& e : db.Content().elements) {
        nlohmann::json d = kelvane::ElementJson(e.data);
        // The id as decimal text matches both a node's material number as dumped and a parameter's
        // key, a string in JSON.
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
