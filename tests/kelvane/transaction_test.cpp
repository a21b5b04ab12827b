// Transactions of a database: changes inside one alone, and its roll-back whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Databases.h"
#include "Looked.h"
#include "database/ElementJson.h"
#include "kelvane/Database.h"

using namespace kelvane;
using fetest::Databases;
using fetest::Geometry;

namespace {

TEST_F(Databases, ChangesNeedATransactionAndRollBackWhole) {
    int64_t id;
    auto curve = Geometry(R"({"kind":"curve","points":[[0,0,0],[1,0,0]]})");
    EXPECT_FALSE(fetest::ResultAlone(db.CreateCurveElement(*curve, id), db));
    {
        StrakeBmTransaction t(db);
        ASSERT_TRUE(t.Start());
        EXPECT_FALSE(StrakeBmTransaction(db).Start());  // one at a time
        ASSERT_TRUE(db.CreateCurveElement(*curve, id));
        EXPECT_EQ(id, 2);
        ASSERT_TRUE(t.Commit());
    }
    {
        StrakeBmTransaction t(db);
        t.Start();
        std::vector<int64_t> ids;
        ASSERT_TRUE(
            db.CreatePolylineElements(*Geometry(R"({"kind":"polyLine","points":[[0,0,0],[1,0,0],[1,1,0]]})"), ids));
        EXPECT_EQ(ids, (std::vector<int64_t>{3, 4}));
        t.RollBack();
    }
    {
        StrakeBmTransaction t(db);  // released while open: rolled back
        t.Start();
        db.CreateMatrialElement(7, id);
    }
    ASSERT_EQ(db.Content().elements.size(), 2u);
    EXPECT_EQ(db.Content().elements[1].type, "curve");
    EXPECT_EQ(db.Content().nextId, 3);
    EXPECT_FALSE(db.InTransaction());
}

// A roll-back puts back the parameter values of elements made before it, of elements read from
// the file as well as of those made here, and leaves their geometry as it was.
TEST_F(Databases, RollBackRestoresParameterValues) {
    StrakeBmProjectDatabase project;
    ASSERT_TRUE(project.LoadFile(dir.Write("p.rvt", R"({"format":"kelvane-database","version":1,"kind":"project",
        "category":-1,"nextId":2,"elements":[{"id":1,"type":"level","data":{"name":"1F","elevation":0}}]})")));
    int64_t a = 0, b = 0, shape = 0;
    auto mesh =
        Geometry(R"({"kind":"polygonMesh","meshes":[{"vertices":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]})");
    auto set = [&](int64_t element, int64_t parameter, const std::string& value) {
        return project.GetElementForChange(element)->AddParameter(*project.GetObjectId(parameter), value);
    };
    {
        StrakeBmTransaction t(project);
        t.Start();
        ASSERT_TRUE(project.CreateProjectParameter("A", "", 1, 0, {-1}, true, std::nullopt, a));
        ASSERT_TRUE(project.CreateProjectParameter("B", "", 1, 0, {-1}, true, std::nullopt, b));
        ASSERT_TRUE(project.CreateDirectShapeElement(*mesh, -2000151, shape));
        ASSERT_TRUE(set(shape, a, "kept"));
        ASSERT_TRUE(set(1, a, "kept"));
        t.Commit();
    }
    auto before = [&](int64_t id) { return ElementJson(project.GetElement(id)->data); };
    nlohmann::json shapeBefore = before(shape), levelBefore = before(1);
    {
        StrakeBmTransaction t(project);
        t.Start();
        for (int64_t element : {shape, int64_t{1}}) {
            ASSERT_TRUE(set(element, a, "changed"));
            ASSERT_TRUE(set(element, b, "added"));
            ASSERT_TRUE(set(element, a, "changed twice"));
        }
        EXPECT_NE(before(shape), shapeBefore);
        EXPECT_NE(before(1), levelBefore);
        t.RollBack();
    }
    EXPECT_EQ(before(shape), shapeBefore);
    EXPECT_EQ(before(1), levelBefore);
    EXPECT_EQ(shapeBefore["parameters"][std::to_string(a)], "kept");
    EXPECT_EQ(levelBefore["parameters"][std::to_string(a)], "kept");
}

}  // namespace
