// The databases' creating calls, what they refuse and say, and the store their saves go through.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Databases.h"
#include "Looked.h"
#include "MadeOutput.h"
#include "kelvane/Core.h"
#include "kelvane/Database.h"
#include "kelvane/files/PendingFile.h"

using namespace kelvane;
using fetest::Databases;
using fetest::Geometry;

namespace {

TEST_F(Databases, CreatingCallsRefuseWhatCannotBeBuilt) {
    struct Case {
        const char* json;
        bool ok;
    };
    const char* tri = "[[0,0,0],[1,0,0],[0,1,0]]";
    auto g = [&](std::string s) {
        for (size_t p; (p = s.find("TRI")) != std::string::npos;) s.replace(p, 3, tri);
        return Geometry(s);
    };
    StrakeBmTransaction t(db);
    t.Start();
    int64_t id;
    std::vector<int64_t> ids;
    EXPECT_TRUE(db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":TRI,"height":2})"), true, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":TRI})"), true, id), db));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateExtrusionElement(*g(R"({"kind":"extrusion","profile":[[0,0,0],[1,0,0]],"height":1})"), true, id), db));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateExtrusionElement(*g(R"({"kind":"blend","profile":TRI,"height":2})"), true, id), db));
    EXPECT_TRUE(db.CreateBlendElement(*g(R"({"kind":"blend","profile":TRI,"profile2":TRI,"height":1})"), false, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateBlendElement(*g(R"({"kind":"blend","profile":TRI,"height":1})"), false, id), db));
    EXPECT_TRUE(db.CreateRevolutionElement(
        *g(R"({"kind":"revolution","profile":TRI,"axisDirection":[0,0,1],"angle":1})"), true, id));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateRevolutionElement(*g(R"({"kind":"revolution","profile":TRI,"angle":1})"), true, id), db));
    EXPECT_TRUE(db.CreateSweepElement(*g(R"({"kind":"sweep","profile":TRI,"path":[[0,0,0],[0,0,1]]})"), true, id));
    EXPECT_FALSE(fetest::ResultAlone(
        db.CreateSweepElement(*g(R"({"kind":"sweep","profile":TRI,"path":[[0,0,0]]})"), true, id), db));
    EXPECT_TRUE(db.CreateSweptBlendElement(
        *g(R"({"kind":"sweptBlend","profile":TRI,"profile2":TRI,"path":[[0,0,0],[0,0,1]]})"), true, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateCurveElement(*g(R"({"kind":"curve","points":[[0,0,0],[0,0,0]]})"), id), db));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateLoopElements(*g(R"({"kind":"loop","points":[[0,0,0],[1,0,0]]})"), ids), db));
    EXPECT_TRUE(db.CreateLoopElements(*g(R"({"kind":"loop","points":TRI})"), ids));
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(db.CreateDirectShapeElement(
        *g(R"({"kind":"polygonMesh","meshes":[{"vertices":TRI,"faces":[[0,1,2]]}]})"), 0, id));
    EXPECT_FALSE(
        fetest::ResultAlone(db.CreateDirectShapeElement(
                                *g(R"({"kind":"polygonMesh","meshes":[{"vertices":TRI,"faces":[[0,1,3]]}]})"), 0, id),
                            db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateDirectShapeElement(*g(R"({"kind":"polygonMesh"})"), 0, id), db));
    link::RevitConnector c;
    EXPECT_FALSE(fetest::ResultAlone(db.CreateConnectorElement(c, id), db));
    c.Direction = {0, 0, 1};
    EXPECT_TRUE(db.CreateConnectorElement(c, id));
    EXPECT_TRUE(db.CreateFamilyParameter("A", "", 1, 0, {}, id));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyParameter("A", "", 1, 0, {}, id), db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyParameter("", "", 1, 0, {}, id), db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyGeomCombination({2}, {}, id), db));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyGeomCombination({2}, {999}, id), db));
    EXPECT_TRUE(db.CreateFamilyGeomCombination({2}, {3}, id));
    EXPECT_FALSE(fetest::ResultAlone(db.CreateFamilyInstance(2, math::Point::Empty, math::Matrix::Identity, id), db));
    t.Commit();
}

// The database's Failure() is the reason of its last call alone: no error after a call that went
// well, inside a transaction or outside, and a call that fails says its own reason, whatever the
// call before it said.
TEST_F(Databases, FailureIsTheReasonOfTheLastCallAlone) {
    int64_t id;
    auto curve = Geometry(R"({"kind":"curve","points":[[0,0,0],[1,0,0]]})");
    struct Step {
        const char* call;
        std::function<bool()> make;
        std::string failure;  // empty: it goes well, with no error
    };
    std::optional<StrakeBmTransaction> t;
    const std::vector<Step> steps{
        {"a curve outside a transaction", [&] { return db.CreateCurveElement(*curve, id); }, "no open transaction"},
        {"the template loaded again", [&] { return db.LoadFile(templ); }, ""},
        {"a transaction started", [&] { return t.emplace(db).Start(); }, ""},
        {"a level without a name", [&] { return db.CreateLevel("", 0, id); }, "a level needs a name"},
        {"a level", [&] { return db.CreateLevel("1F", 0, id); }, ""},
        {"the same level again", [&] { return db.CreateLevel("1F", 1, id); }, "a level of the name is there already"},
        {"a combination of nothing", [&] { return db.CreateFamilyGeomCombination({}, {}, id); },
         "a combination needs solids and voids"},
        {"a material", [&] { return db.CreateMatrialElement(1, id); }, ""},
        {"a curve", [&] { return db.CreateCurveElement(*curve, id); }, ""},
        {"the transaction committed", [&] { return t->Commit(); }, ""},
        {"a material outside a transaction", [&] { return db.CreateMatrialElement(2, id); }, "no open transaction"},
        {"a save", [&] { return fetest::Saved(db, dir / "f.rfa"); }, ""},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.make(), step.failure.empty()) << step.call;
        EXPECT_EQ(db.Failure() ? db.Failure().Text() : "", step.failure) << step.call;
    }
}

// Saving goes through one replaceable store.
TEST_F(Databases, SavingGoesThroughTheStore) {
    struct Recording : DatabaseStore {
        std::vector<std::string> saved;
        Error Load(files::Fd, const std::string&, DatabaseKind, DatabaseContent&) override {
            return Error::Said("the store only saves");
        }
        Error Load(const files::FileBytes&, const std::string&, DatabaseKind, DatabaseContent&) override {
            return Error::Said("the store only saves");
        }
        Error Save(files::PendingFile& file, const DatabaseContent& c) override {
            saved.push_back(file.Target() + ":" + std::to_string(c.elements.size()));
            return file.Finish();
        }
    };
    auto store = std::make_shared<Recording>();
    StrakeCore::SetStore(store);
    EXPECT_TRUE(fetest::Saved(db, dir / "f.rfa"));
    StrakeBmFamilyDatabase refused;
    EXPECT_FALSE(fetest::ResultAlone(refused.LoadFile(templ), refused));
    StrakeCore::SetStore(nullptr);
    EXPECT_EQ(store->saved, (std::vector<std::string>{dir / "f.rfa:1"}));
    EXPECT_TRUE(StrakeBmFamilyDatabase().LoadFile(templ));
}

}  // namespace
