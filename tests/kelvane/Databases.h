// The databases' tests' fixture: a family database opened from a template of one reference
// plane, in a folder of its own, and geometry made from the JSON of a link file's block.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "LinkJson.h"
#include "TempDir.h"
#include "kelvane/Database.h"

namespace fetest {

inline kelvane::link::RevitGeometryPtr Geometry(const std::string& json) {
    auto block = fetest::Block(R"({"parts":[{"id":1,"geometries":[)" + json + "]}]}");
    return block->Parts(1)->Geometries[0];
}

class Databases : public ::testing::Test {
protected:
    void SetUp() override {
        templ = dir.Write("t.rfa", R"({"format":"kelvane-database","version":1,"kind":"family",
            "category":-2001140,"nextId":2,"elements":[{"id":1,"type":"referencePlane","data":{}}]})");
        ASSERT_TRUE(db.LoadFile(templ));
    }
    TempDir dir;
    std::string templ;
    kelvane::StrakeBmFamilyDatabase db;
};

}  // namespace fetest
