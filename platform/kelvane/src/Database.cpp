/*
 * Keeps a database of typed elements in memory, changes it under a transaction and stores it as
 * JSON. The Create methods check their input and hand a JSON description to Add, which gives out
 * the next id and appends the element. A transaction notes the element count and the next id at
 * its start, and Change adds a copy of each older element before it is altered, so that RollBack
 * can restore them all. Files go through the store that StrakeCore holds, and the functions of
 * StrakeBmGUtils build geometry nodes that enter a database only through CreateDirectShapeElement.
 * Start must come before any addition or change, and Commit before SaveFile.
 */
#include "kelvane/Database.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "JsonInteger.h"
#include "kelvane/Core.h"
#include "kelvane/Files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace kelvane {

namespace {

// These words are written into files and compared when one is loaded, so changing one makes
// existing files unreadable.
const char* KindName(DatabaseKind k) { return k == DatabaseKind::Family ? "family" : "project"; }

json PointJson(const math::Point& p) { return json::array({p.X, p.Y, p.Z}); }

// Serves both for the head of a saved file and for a family embedded whole in a project by
// LoadFamily. ContentFromJson reads the same keys, so the two must change together.
json ContentToJson(const DatabaseContent& c) {
    // Made an array outright, so that a database without elements writes [] and not null.
    json elements = json::array();
    for (const auto& e : c.elements)
        elements.push_back({{"id", e.id}, {"type", e.type}, {"data", e.data}});
    return {{"format", "kelvane-database"}, {"version", 1},     {"kind", KindName(c.kind)},
            {"category", c.category},       {"nextId", c.nextId}, {"elements", elements}};
}

// Builds the content in a local and moves it to `out` at the very end, so a refused file leaves
// `out` as it was. Missing keys and values of the wrong type surface as exceptions of the JSON
// library, which the handler below turns into the error text.
bool ContentFromJson(const json& j, DatabaseKind kind, DatabaseContent& out, std::string& error) {
    try {
        // The test for an object must come first, since value() throws on anything else and the
        // file would be called malformed instead of not a database.
        if (!j.is_object() || j.value("format", "") != "kelvane-database" ||
            !j.contains("version") || JsonInteger<int>(j["version"]) != 1) {
            error = "not a database file of version 1";
            return false;
        }
        if (j.at("kind").get<std::string>() != KindName(kind)) {
            error = std::string("not a ") + KindName(kind) + " database";
            return false;
        }
        DatabaseContent c;
        c.kind = kind;
        // A file without a category gets -1, and one without nextId gets 1. As each id must lie
        // below nextId, the latter can only be a file with no elements.
        c.category = j.contains("category") ? JsonInteger<int32_t>(j["category"]) : -1;
        // Ids are checked whole and in range before anything counts with them.
        c.nextId = j.contains("nextId") ? JsonInteger<int64_t>(j["nextId"]) : 1;
        if (c.nextId < 1) {
            error = "element ids out of range or order";
            return false;
        }
        for (const auto& e : j.at("elements")) {
            DatabaseElement el{JsonInteger<int64_t>(e.at("id")), e.at("type").get<std::string>(),
                               e.value("data", json::object())};
            // Ids must be positive, below nextId and strictly rising. With nextId 5 the ids 1, 3,
            // 4 pass, while 3, 3 or 4, 2 or a 5 are refused. Find's binary search relies on the
            // order, and Add on nextId being unused.
            if (el.id <= 0 || el.id >= c.nextId ||
                (!c.elements.empty() && el.id <= c.elements.back().id)) {
                error = "element ids out of range or order";
                return false;
            }
            c.elements.push_back(std::move(el));
        }
        out = std::move(c);
        return true;
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so it is passed on and not reported
        // as a malformed one.
        throw;
    } catch (const std::exception& e) {
        error = std::string("malformed database file: ") + e.what();
        return false;
    }
}

// One element to a line, so that files stay readable and diff well.
std::string DumpContent(const DatabaseContent& c) {
    json head = ContentToJson(c);
    std::string out = "{\n";
    // The keys are named here to fix their order: the library's own objects sort theirs, which
    // would put "category" ahead of "format".
    for (const char* key : {"format", "version", "kind", "category", "nextId"})
        out += " \"" + std::string(key) + "\": " + head[key].dump() + ",\n";
    out += " \"elements\": [";
    for (size_t i = 0; i < c.elements.size(); ++i) {
        const auto& e = c.elements[i];
        out += (i ? ",\n  " : "\n  ");
        out += json{{"id", e.id}, {"type", e.type}, {"data", e.data}}.dump();
    }
    // An empty list closes on the line that opened it, as "elements": [], and any other on a line
    // of its own after the last element.
    out += c.elements.empty() ? "]\n}\n" : "\n ]\n}\n";
    return out;
}

// Holds no state, so each call depends only on its arguments and the file.
class JsonDatabaseStore final : public DatabaseStore {
public:
    // Three stages can fail, each with its own error: reading the file, parsing it as JSON, and
    // checking that the JSON is a database of the kind asked for. `out` changes only when all
    // three succeed.
    bool Load(const std::string& path, DatabaseKind kind, DatabaseContent& out,
              std::string& error) override {
        std::string text;
        if (!files::ReadRegularFile(path, text, error)) return false;
        json j;
        try {
            j = json::parse(text);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            error = std::string("not JSON: ") + e.what();
            return false;
        }
        return ContentFromJson(j, kind, out, error);
    }

    // Written to a file of its own beside the target and renamed over it, so that a failed
    // save never leaves half a file behind and a link under the target's name is replaced.
    bool Save(const std::string& path, const DatabaseContent& content,
              std::string& error) override {
        return files::WriteFileAtomically(path, DumpContent(content), error);
    }
};

// Infinities and NaN have no form in JSON, and the library would write them as null, so
// coordinates are tested before they are stored.
bool Finite(const math::Point& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}
bool AllFinite(const std::vector<math::Point>& pts) {
    for (const auto& p : pts)
        if (!Finite(p)) return false;
    return true;
}
// An exact comparison: a direction however short still passes, and only one with no direction at
// all is caught.
bool IsZero(const math::Point& p) { return p.X == 0 && p.Y == 0 && p.Z == 0; }
// Three points are the fewest that can bound an area. Whether they lie in one plane or cross one
// another is not looked at.
bool Profile(const std::vector<math::Point>& pts) { return pts.size() >= 3 && AllFinite(pts); }

// One bad mesh refuses the whole geometry. Face entries are zero-based indices into the vertices
// of their own mesh: with 4 vertices, 0 to 3 pass and 4 does not. The test for a negative index
// precedes the cast, which would turn it into a huge unsigned number.
bool ValidMesh(const link::RevitGeometry& g) {
    if (g.Kind != link::GeometryKind::PolygonMesh || g.Meshes.empty()) return false;
    for (const auto& m : g.Meshes) {
        if (m.Vertices.size() < 3 || m.Faces.empty() || !AllFinite(m.Vertices)) return false;
        for (const auto& f : m.Faces) {
            if (f.size() < 3) return false;
            for (auto i : f)
                if (i < 0 || static_cast<size_t>(i) >= m.Vertices.size()) return false;
        }
    }
    return true;
}

}  // namespace

// StrakeCore::Store calls this on first use when no other store has been set.
std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore() { return std::make_shared<JsonDatabaseStore>(); }

// The store fills a local, so a failed load keeps the present content. The mutex is taken only for
// the exchange, and other threads do not wait for the disk. Pointers got from GetElement before a
// successful load are no longer valid after it.
bool StrakeBmDatabase::LoadFile(const std::string& path) {
    DatabaseContent c;
    if (!StrakeCore::Store().Load(path, content_.kind, c, lastError_)) return false;
    std::lock_guard lock(mutex_);
    content_ = std::move(c);
    journal_.reset();
    return true;
}

// With a transaction open the file would hold elements that a rollback may yet remove, so the save
// is refused until it ends.
bool StrakeBmDatabase::SaveFile(const std::string& path) {
    if (InTransaction()) {
        lastError_ = "a transaction is still open";
        return false;
    }
    return StrakeCore::Store().Save(path, content_, lastError_);
}

// Every new element of the database comes through here. `id` is set only on success. Appending may
// move the elements in memory, so a pointer from Find or GetElement must not be used after an Add.
bool StrakeBmDatabase::Add(std::string type, json data, int64_t& id) {
    if (!InTransaction()) {
        lastError_ = "no open transaction";
        return false;
    }
    std::lock_guard lock(mutex_);
    // The largest value is never given out as an id, because the increment after it would
    // overflow.
    if (content_.nextId == std::numeric_limits<int64_t>::max()) {
        lastError_ = "no element id is left";
        return false;
    }
    id = content_.nextId++;
    content_.elements.push_back({id, std::move(type), std::move(data)});
    return true;
}

// Must be called before the element is altered, as it copies the element as it stands, and the
// reference must point into content_.elements, since its index comes from its address. With a
// count of 10 at the start, the element at index 12 is new and needs no copy, because RollBack
// cuts it off. The one at index 3 is copied the first time only, so that the journal keeps its
// state from before the transaction.
bool StrakeBmDatabase::Change(DatabaseElement& element) {
    if (!InTransaction()) return false;
    size_t index = static_cast<size_t>(&element - content_.elements.data());
    if (index < journal_->count) {
        for (const auto& old : journal_->changed)
            if (old.id == element.id) return true;
        journal_->changed.push_back(element);
    }
    return true;
}

// Ids grow with every element, so the elements stay sorted by id.
const DatabaseElement* StrakeBmDatabase::Find(int64_t id) const {
    // The search stops at the first id not below the one sought, so the id must still be compared:
    // among 1, 3, 4 a search for 2 stops at 3 and gives nullptr. No lock is taken here, which lets
    // methods that already hold the mutex call it.
    auto it = std::lower_bound(content_.elements.begin(), content_.elements.end(), id,
                               [](const DatabaseElement& e, int64_t v) { return e.id < v; });
    return it != content_.elements.end() && it->id == id ? &*it : nullptr;
}

DatabaseElement* StrakeBmDatabase::Find(int64_t id) {
    // The cast is sound because this overload runs only on a database that is not const.
    return const_cast<DatabaseElement*>(std::as_const(*this).Find(id));
}

// The pointer leads into the database's own storage and lasts until elements are next added,
// rolled back or loaded.
const DatabaseElement* StrakeBmDatabase::GetElement(int64_t id) const { return Find(id); }

// What is handed out carries the id and not a pointer, so it stays usable when later additions
// move the elements. AddParameter looks the element up afresh.
std::optional<StrakeBmElement> StrakeBmDatabase::GetElementForChange(int64_t id) {
    if (!Find(id)) return std::nullopt;
    return StrakeBmElement(*this, id);
}

// Copies the id and type while holding the mutex, so the result does not depend on where the
// element lies afterwards.
std::optional<StrakeBmObjectHandle> StrakeBmDatabase::GetObjectId(int64_t id) const {
    std::lock_guard lock(mutex_);
    const DatabaseElement* e = Find(id);
    if (!e) return std::nullopt;
    return StrakeBmObjectHandle{e->id, e->type};
}

// Sets a value on this element for a parameter that is itself an element of the same database.
// Values are keyed by the parameter's id in decimal: parameter 7 is stored under "parameters" as
// "7", and a second call for it replaces the first value.
bool StrakeBmElement::AddParameter(const StrakeBmObjectHandle& parameter, const std::string& value) {
    const DatabaseElement* p = db_.Find(parameter.id);
    if (!p || (p->type != "projectParameter" && p->type != "familyParameter")) return false;
    std::lock_guard lock(db_.mutex_);
    DatabaseElement* e = db_.Find(id_);
    // Change comes before the write, or the journal would keep the new value as the old one. It
    // also refuses when no transaction is open.
    if (!e || !db_.Change(*e)) return false;
    e->data["parameters"][std::to_string(parameter.id)] = value;
    return true;
}

json StrakeBmGNode::ToJson() const {
    return {{"kind", kind_}, {"material", materialId_}, {"data", data_}};
}

// The nodes are taken as they are, since the functions of StrakeBmGUtils check geometry when they
// make them. An empty list gives an element with an empty array of nodes.
bool StrakeBmDatabase::CreateDirectShapeElement(const StrakeBmGNodes& nodes, int32_t category,
                                                int64_t& id) {
    json list = json::array();
    for (const auto& n : nodes) list.push_back(n.ToJson());
    return Add("directShape", {{"category", category}, {"nodes", std::move(list)}}, id);
}

// The family is named after the file without folder and extension: "parts/Door.json" gives "Door".
bool StrakeBmDatabase::LoadFamily(const std::string& path, int64_t& familyId) {
    return LoadFamily(path, fs::path(path).stem().string(), familyId);
}

// The transaction is tested first, so that no file is read for an addition that Add would refuse.
// The family's content goes whole into one element, and its inner ids keep their own numbering,
// apart from those of this database.
bool StrakeBmDatabase::LoadFamily(const std::string& path, const std::string& name,
                                  int64_t& familyId) {
    if (!InTransaction()) return false;
    DatabaseContent family;
    if (!StrakeCore::Store().Load(path, DatabaseKind::Family, family, lastError_)) return false;
    return Add("family", {{"name", name}, {"content", ContentToJson(family)}}, familyId);
}

// The family must already be an element here, as LoadFamily makes it. The instance stores only its
// id, together with the placement.
bool StrakeBmDatabase::CreateFamilyInstance(int64_t familyId, const math::Point& point,
                                            const math::Matrix& matrix, int64_t& id) {
    const DatabaseElement* family = GetElement(familyId);
    if (!family || family->type != "family" || !Finite(point)) return false;
    return Add("familyInstance",
               {{"family", familyId}, {"point", PointJson(point)}, {"matrix", matrix.m}}, id);
}

// The checks read the meshes, while what is stored is Source, so both must describe the same
// geometry. The two public forms differ only in the `compatible` flag.
bool StrakeBmDatabase::DirectShape(const link::RevitGeometry& mesh, int32_t category,
                                   bool compatible, int64_t& id) {
    if (!ValidMesh(mesh)) return false;
    return Add("directShape",
               {{"category", category}, {"compatible", compatible}, {"geometry", mesh.Source}}, id);
}

bool StrakeBmDatabase::CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category,
                                                int64_t& id) {
    return DirectShape(mesh, category, false, id);
}

bool StrakeBmDatabase::CreateDirectShapeElementForCompatiblePivraLinkFile(
    const link::RevitGeometry& mesh, int32_t category, int64_t& id) {
    return DirectShape(mesh, category, true, id);
}

// Colours are not compared with those already present: the same one twice gives two materials with
// different ids.
bool StrakeBmDatabase::CreateMatrialElement(uint32_t color, int64_t& id) {
    return Add("material", {{"color", color}}, id);
}

// Level names are unique within the database, compared exactly, so "Level 1" and "level 1" can
// both exist.
bool StrakeBmDatabase::CreateLevel(const std::string& name, double elevation, int64_t& id) {
    if (name.empty() || !std::isfinite(elevation)) return false;
    for (const auto& e : content_.elements)
        if (e.type == "level" && e.data.value("name", "") == name) return false;
    return Add("level", {{"name", name}, {"elevation", elevation}}, id);
}

// The data shared by the five solid forms below. As with the direct shapes, the checked members
// stay out of it and Source is stored.
static json SolidData(const link::RevitGeometry& g, bool solid) {
    return {{"solid", solid}, {"geometry", g.Source}};
}

// The height may be negative, but not zero. NaN compares unequal to zero, so it takes the isfinite
// test to refuse it. CreateExtrusionGeometry applies the same conditions and should change along
// with this.
bool StrakeBmFamilyDatabase::CreateExtrusionElement(const link::RevitGeometry& g, bool solid,
                                                    int64_t& id) {
    if (g.Kind != link::GeometryKind::Extrusion || !Profile(g.Profile) || g.Height == 0 ||
        !std::isfinite(g.Height))
        return false;
    return Add("extrusion", SolidData(g, solid), id);
}

// Each profile is checked alone, so the two may have different numbers of points.
bool StrakeBmFamilyDatabase::CreateBlendElement(const link::RevitGeometry& g, bool solid,
                                                int64_t& id) {
    if (g.Kind != link::GeometryKind::Blend || !Profile(g.Profile) || !Profile(g.Profile2) ||
        g.Height == 0 || !std::isfinite(g.Height))
        return false;
    return Add("blend", SolidData(g, solid), id);
}

// The axis needs a direction that is not zero, while its origin may be any finite point. The angle
// may have either sign and has no upper bound.
bool StrakeBmFamilyDatabase::CreateRevolutionElement(const link::RevitGeometry& g, bool solid,
                                                     int64_t& id) {
    if (g.Kind != link::GeometryKind::Revolution || !Profile(g.Profile) ||
        IsZero(g.AxisDirection) || !Finite(g.AxisDirection) || !Finite(g.AxisOrigin) ||
        g.Angle == 0 || !std::isfinite(g.Angle))
        return false;
    return Add("revolution", SolidData(g, solid), id);
}

// A path needs two points to have a length to sweep along.
bool StrakeBmFamilyDatabase::CreateSweepElement(const link::RevitGeometry& g, bool solid,
                                                int64_t& id) {
    if (g.Kind != link::GeometryKind::Sweep || !Profile(g.Profile) || g.Path.size() < 2 ||
        !AllFinite(g.Path))
        return false;
    return Add("sweep", SolidData(g, solid), id);
}

bool StrakeBmFamilyDatabase::CreateSweptBlendElement(const link::RevitGeometry& g, bool solid,
                                                     int64_t& id) {
    if (g.Kind != link::GeometryKind::SweptBlend || !Profile(g.Profile) ||
        !Profile(g.Profile2) || g.Path.size() < 2 || !AllFinite(g.Path))
        return false;
    return Add("sweptBlend", SolidData(g, solid), id);
}

// A curve whose first and last points are equal is refused, which also rules out two equal points.
bool StrakeBmFamilyDatabase::CreateCurveElement(const link::RevitGeometry& g, int64_t& id) {
    if (g.Kind != link::GeometryKind::Curve || g.Points.size() < 2 || !AllFinite(g.Points) ||
        g.Points.front() == g.Points.back())
        return false;
    return Add("curve", {{"geometry", g.Source}}, id);
}

// Each pair of neighbouring points becomes an element, so 4 points give 3 lines. Ids are appended
// to what `ids` already holds. Should an Add fail midway, the lines before it stay until the
// transaction is rolled back.
bool StrakeBmFamilyDatabase::CreatePolylineElements(const link::RevitGeometry& g,
                                                    std::vector<int64_t>& ids) {
    if (g.Kind != link::GeometryKind::PolyLine || g.Points.size() < 2 || !AllFinite(g.Points) ||
        !InTransaction())
        return false;
    for (size_t i = 0; i + 1 < g.Points.size(); ++i) {
        int64_t id;
        if (!Add("line", {{"start", PointJson(g.Points[i])}, {"end", PointJson(g.Points[i + 1])}}, id))
            return false;
        ids.push_back(id);
    }
    return true;
}

bool StrakeBmFamilyDatabase::CreateLoopElements(const link::RevitGeometry& g,
                                                std::vector<int64_t>& ids) {
    if (g.Kind != link::GeometryKind::Loop || g.Points.size() < 3 || !AllFinite(g.Points) ||
        !InTransaction())
        return false;
    for (size_t i = 0; i < g.Points.size(); ++i) {
        int64_t id;
        // The remainder leads the last point back to the first: of 4 points, index 3 joins (3 + 1)
        // % 4 = 0, giving 4 lines. The points should therefore not repeat the first at the end, or
        // the closing line would have no length.
        const auto& next = g.Points[(i + 1) % g.Points.size()];
        if (!Add("line", {{"start", PointJson(g.Points[i])}, {"end", PointJson(next)}}, id)) return false;
        ids.push_back(id);
    }
    return true;
}

// Needs at least one solid and one void, and every id must exist here already, so the parts are
// created before their combination.
bool StrakeBmFamilyDatabase::CreateFamilyGeomCombination(const std::vector<int64_t>& solids,
                                                         const std::vector<int64_t>& voids,
                                                         int64_t& id) {
    if (solids.empty() || voids.empty()) return false;
    for (auto list : {&solids, &voids})
        for (auto e : *list)
            if (!GetElement(e)) return false;
    return Add("geomCombination", {{"solids", solids}, {"voids", voids}}, id);
}

bool StrakeBmFamilyDatabase::CreateConnectorElement(const link::RevitConnector& connector,
                                                    int64_t& id) {
    if (IsZero(connector.Direction) || !Finite(connector.Direction) || !Finite(connector.Origin))
        return false;
    return Add("connector", {{"type", connector.Type}, {"connector", connector.Source}}, id);
}

// Names are unique among family parameters only; an element of another type may bear the same one.
bool StrakeBmFamilyDatabase::CreateFamilyParameter(const std::string& name,
                                                   const std::string& description, int32_t type,
                                                   int32_t group, const math::GUID& guid,
                                                   int64_t& id) {
    if (name.empty()) return false;
    for (const auto& e : content_.elements)
        if (e.type == "familyParameter" && e.data.value("name", "") == name) return false;
    return Add("familyParameter",
               {{"name", name},
                {"description", description},
                {"type", type},
                {"group", group},
                {"guid", guid.ToString()}},
               id);
}

bool StrakeBmProjectDatabase::CreateProjectParameter(const std::string& name,
                                                     const std::string& description, int32_t type,
                                                     int32_t group,
                                                     const std::vector<int32_t>& categories,
                                                     bool instance,
                                                     const std::optional<math::GUID>& guid,
                                                     int64_t& id) {
    if (name.empty()) return false;
    for (const auto& e : content_.elements)
        if (e.type == "projectParameter" && e.data.value("name", "") == name) return false;
    // The "guid" key is written even without a GUID, as null, so a reader can tell a parameter
    // that has none from data that lacks the key.
    json data{{"name", name},         {"description", description}, {"type", type},
              {"group", group},       {"categories", categories},   {"instance", instance},
              {"guid", guid ? json(guid->ToString()) : json(nullptr)}};
    return Add("projectParameter", std::move(data), id);
}

// A transaction that goes out of scope without Commit is undone, so an early return or an
// exception leaves no half-made changes.
StrakeBmTransaction::~StrakeBmTransaction() {
    if (started_) RollBack();
}

// One transaction at a time for a database: a second Start is refused, whether on this object or
// another. The count and next id noted here are all that is needed to undo additions, as these
// only ever go at the end.
bool StrakeBmTransaction::Start() {
    if (started_ || db_.journal_) return false;
    db_.journal_ = StrakeBmDatabase::Journal{db_.content_.elements.size(), db_.content_.nextId, {}};
    started_ = true;
    return true;
}

// Changes were made in place, so keeping them takes no more than dropping the journal. Nothing is
// written to disk until SaveFile.
bool StrakeBmTransaction::Commit() {
    if (!started_) return false;
    db_.journal_.reset();
    started_ = false;
    return true;
}

// If a transaction began with 10 elements and nextId 11, and two additions took 11 and 12, this
// cuts the list back to 10 and the next addition gets 11 again. Ids got during the transaction
// must therefore be forgotten. Changed elements all lie within the first 10, so they are still
// found and restored, and the journal is dropped last because `j` refers into it.
bool StrakeBmTransaction::RollBack() {
    if (!started_) return false;
    std::lock_guard lock(db_.mutex_);
    auto& j = *db_.journal_;
    db_.content_.elements.resize(j.count);
    db_.content_.nextId = j.nextId;
    for (auto& old : j.changed)
        if (auto* e = db_.Find(old.id)) *e = std::move(old);
    db_.journal_.reset();
    started_ = false;
    return true;
}

namespace StrakeBmGUtils {

static json Points(const std::vector<math::Point>& pts) {
    json a = json::array();
    for (const auto& p : pts) a.push_back(PointJson(p));
    return a;
}

// A null material leaves the node with the material it was constructed with.
static StrakeBmGNode Node(const char* kind, json data, const StrakeBmObjectHandle* material) {
    StrakeBmGNode n(kind, std::move(data));
    if (material) n.SetMaterialId(*material);
    return n;
}

// Works without a database or a transaction. Unlike CreateExtrusionElement it writes out the
// profile and height themselves, so the node does not carry Source.
std::optional<StrakeBmGNode> CreateExtrusionGeometry(const link::RevitGeometry& g,
                                                     const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Extrusion || !Profile(g.Profile) || g.Height == 0 ||
        !std::isfinite(g.Height))
        return std::nullopt;
    return Node("extrusion", {{"profile", Points(g.Profile)}, {"height", g.Height}}, material);
}

std::optional<StrakeBmGNode> CreateBlendGeometry(const link::RevitGeometry& g,
                                                 const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Blend || !Profile(g.Profile) || !Profile(g.Profile2) ||
        g.Height == 0 || !std::isfinite(g.Height))
        return std::nullopt;
    return Node("blend",
                {{"profile", Points(g.Profile)}, {"profile2", Points(g.Profile2)}, {"height", g.Height}},
                material);
}

// The conditions are those of CreateRevolutionElement, to be kept in step with it.
std::optional<StrakeBmGNode> CreateRevolutionGeometry(const link::RevitGeometry& g,
                                                      const StrakeBmObjectHandle* material) {
    if (g.Kind != link::GeometryKind::Revolution || !Profile(g.Profile) ||
        IsZero(g.AxisDirection) || !Finite(g.AxisDirection) || !Finite(g.AxisOrigin) ||
        g.Angle == 0 || !std::isfinite(g.Angle))
        return std::nullopt;
    return Node("revolution",
                {{"profile", Points(g.Profile)}, {"axisOrigin", PointJson(g.AxisOrigin)},
                 {"axisDirection", PointJson(g.AxisDirection)}, {"angle", g.Angle}},
                material);
}

// Takes one mesh, under the rules that ValidMesh applies to each of its own, and gives it no
// material.
std::optional<StrakeBmGPolyMesh> CreatePolyMeshUseFacedTopology8(const link::RevitMesh& m) {
    if (m.Vertices.size() < 3 || m.Faces.empty() || !AllFinite(m.Vertices)) return std::nullopt;
    for (const auto& f : m.Faces) {
        if (f.size() < 3) return std::nullopt;
        for (auto i : f)
            if (i < 0 || static_cast<size_t>(i) >= m.Vertices.size()) return std::nullopt;
    }
    return Node("polyMesh", {{"vertices", Points(m.Vertices)}, {"faces", m.Faces}}, nullptr);
}

}  // namespace StrakeBmGUtils

}  // namespace kelvane
