#include "kelvane/Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kelvane/Core.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace kelvane {

namespace {

const char* KindName(DatabaseKind k) { return k == DatabaseKind::Family ? "family" : "project"; }

json PointJson(const math::Point& p) { return json::array({p.X, p.Y, p.Z}); }

json ContentToJson(const DatabaseContent& c) {
    json elements = json::array();
    for (const auto& e : c.elements)
        elements.push_back({{"id", e.id}, {"type", e.type}, {"data", e.data}});
    return {{"format", "kelvane-database"}, {"version", 1},     {"kind", KindName(c.kind)},
            {"category", c.category},       {"nextId", c.nextId}, {"elements", elements}};
}

bool ContentFromJson(const json& j, DatabaseKind kind, DatabaseContent& out, std::string& error) {
    try {
        if (!j.is_object() || j.value("format", "") != "kelvane-database" ||
            j.value("version", 0) != 1) {
            error = "not a database file of version 1";
            return false;
        }
        if (j.at("kind").get<std::string>() != KindName(kind)) {
            error = std::string("not a ") + KindName(kind) + " database";
            return false;
        }
        DatabaseContent c;
        c.kind = kind;
        c.category = j.value("category", -1);
        c.nextId = j.value("nextId", int64_t{1});
        for (const auto& e : j.at("elements")) {
            DatabaseElement el{e.at("id").get<int64_t>(), e.at("type").get<std::string>(),
                               e.value("data", json::object())};
            if (el.id <= 0 || el.id >= c.nextId) {
                error = "element id out of range";
                return false;
            }
            c.elements.push_back(std::move(el));
        }
        out = std::move(c);
        return true;
    } catch (const std::exception& e) {
        error = std::string("malformed database file: ") + e.what();
        return false;
    }
}

// One element to a line, so that files stay readable and diff well.
std::string DumpContent(const DatabaseContent& c) {
    json head = ContentToJson(c);
    std::string out = "{\n";
    for (const char* key : {"format", "version", "kind", "category", "nextId"})
        out += " \"" + std::string(key) + "\": " + head[key].dump() + ",\n";
    out += " \"elements\": [";
    for (size_t i = 0; i < c.elements.size(); ++i) {
        const auto& e = c.elements[i];
        out += (i ? ",\n  " : "\n  ");
        out += json{{"id", e.id}, {"type", e.type}, {"data", e.data}}.dump();
    }
    out += c.elements.empty() ? "]\n}\n" : "\n ]\n}\n";
    return out;
}

class JsonDatabaseStore final : public DatabaseStore {
public:
    bool Load(const std::string& path, DatabaseKind kind, DatabaseContent& out,
              std::string& error) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot open " + path;
            return false;
        }
        json j;
        try {
            j = json::parse(in);
        } catch (const std::exception& e) {
            error = std::string("not JSON: ") + e.what();
            return false;
        }
        return ContentFromJson(j, kind, out, error);
    }

    // Written to a temporary file beside the target and renamed over it, so that a failed
    // save never leaves half a file behind.
    bool Save(const std::string& path, const DatabaseContent& content,
              std::string& error) override {
        std::string text = DumpContent(content);
        fs::path target(path);
        fs::path folder = target.parent_path();
        if (folder.empty()) folder = ".";
        std::string tmpl = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error = "cannot write in " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        const char* p = text.data();
        size_t left = text.size();
        bool ok = true;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        if (::fchmod(fd, 0644) != 0) ok = false;
        if (::close(fd) != 0) ok = false;
        if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
        if (!ok) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            ::unlink(name.data());
        }
        return ok;
    }
};

bool Finite(const math::Point& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}
bool AllFinite(const std::vector<math::Point>& pts) {
    for (const auto& p : pts)
        if (!Finite(p)) return false;
    return true;
}
bool IsZero(const math::Point& p) { return p.X == 0 && p.Y == 0 && p.Z == 0; }
bool Profile(const std::vector<math::Point>& pts) { return pts.size() >= 3 && AllFinite(pts); }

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

std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore() { return std::make_shared<JsonDatabaseStore>(); }

bool StrakeBmDatabase::LoadFile(const std::string& path) {
    DatabaseContent c;
    if (!StrakeCore::Store().Load(path, content_.kind, c, lastError_)) return false;
    content_ = std::move(c);
    snapshot_.reset();
    return true;
}

bool StrakeBmDatabase::SaveFile(const std::string& path) {
    if (InTransaction()) {
        lastError_ = "a transaction is still open";
        return false;
    }
    return StrakeCore::Store().Save(path, content_, lastError_);
}

bool StrakeBmDatabase::Add(std::string type, json data, int64_t& id) {
    if (!InTransaction()) {
        lastError_ = "no open transaction";
        return false;
    }
    id = content_.nextId++;
    content_.elements.push_back({id, std::move(type), std::move(data)});
    return true;
}

const DatabaseElement* StrakeBmDatabase::GetElement(int64_t id) const {
    for (const auto& e : content_.elements)
        if (e.id == id) return &e;
    return nullptr;
}

bool StrakeBmDatabase::LoadFamily(const std::string& path, int64_t& familyId) {
    if (!InTransaction()) return false;
    DatabaseContent family;
    if (!StrakeCore::Store().Load(path, DatabaseKind::Family, family, lastError_)) return false;
    return Add("family",
               {{"name", fs::path(path).stem().string()}, {"content", ContentToJson(family)}},
               familyId);
}

bool StrakeBmDatabase::CreateFamilyInstance(int64_t familyId, const math::Point& point,
                                            const math::Matrix& matrix, int64_t& id) {
    const DatabaseElement* family = GetElement(familyId);
    if (!family || family->type != "family" || !Finite(point)) return false;
    return Add("familyInstance",
               {{"family", familyId}, {"point", PointJson(point)}, {"matrix", matrix.m}}, id);
}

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

bool StrakeBmDatabase::CreateMatrialElement(uint32_t color, int64_t& id) {
    return Add("material", {{"color", color}}, id);
}

bool StrakeBmDatabase::CreateLevel(const std::string& name, double elevation, int64_t& id) {
    if (name.empty() || !std::isfinite(elevation)) return false;
    for (const auto& e : content_.elements)
        if (e.type == "level" && e.data.value("name", "") == name) return false;
    return Add("level", {{"name", name}, {"elevation", elevation}}, id);
}

static json SolidData(const link::RevitGeometry& g, bool solid) {
    return {{"solid", solid}, {"geometry", g.Source}};
}

bool StrakeBmFamilyDatabase::CreateExtrusionElement(const link::RevitGeometry& g, bool solid,
                                                    int64_t& id) {
    if (g.Kind != link::GeometryKind::Extrusion || !Profile(g.Profile) || g.Height == 0 ||
        !std::isfinite(g.Height))
        return false;
    return Add("extrusion", SolidData(g, solid), id);
}

bool StrakeBmFamilyDatabase::CreateBlendElement(const link::RevitGeometry& g, bool solid,
                                                int64_t& id) {
    if (g.Kind != link::GeometryKind::Blend || !Profile(g.Profile) || !Profile(g.Profile2) ||
        g.Height == 0 || !std::isfinite(g.Height))
        return false;
    return Add("blend", SolidData(g, solid), id);
}

bool StrakeBmFamilyDatabase::CreateRevolutionElement(const link::RevitGeometry& g, bool solid,
                                                     int64_t& id) {
    if (g.Kind != link::GeometryKind::Revolution || !Profile(g.Profile) ||
        IsZero(g.AxisDirection) || !Finite(g.AxisDirection) || !Finite(g.AxisOrigin) ||
        g.Angle == 0 || !std::isfinite(g.Angle))
        return false;
    return Add("revolution", SolidData(g, solid), id);
}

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

bool StrakeBmFamilyDatabase::CreateCurveElement(const link::RevitGeometry& g, int64_t& id) {
    if (g.Kind != link::GeometryKind::Curve || g.Points.size() < 2 || !AllFinite(g.Points) ||
        g.Points.front() == g.Points.back())
        return false;
    return Add("curve", {{"geometry", g.Source}}, id);
}

bool StrakeBmFamilyDatabase::CreatePolylineElements(const link::RevitGeometry& g,
                                                    std::vector<int64_t>& ids) {
    if (g.Kind != link::GeometryKind::PolyLine || g.Points.size() < 2 || !AllFinite(g.Points) ||
        !InTransaction())
        return false;
    for (size_t i = 0; i + 1 < g.Points.size(); ++i) {
        int64_t id;
        Add("line", {{"start", PointJson(g.Points[i])}, {"end", PointJson(g.Points[i + 1])}}, id);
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
        const auto& next = g.Points[(i + 1) % g.Points.size()];
        Add("line", {{"start", PointJson(g.Points[i])}, {"end", PointJson(next)}}, id);
        ids.push_back(id);
    }
    return true;
}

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
    json data{{"name", name},         {"description", description}, {"type", type},
              {"group", group},       {"categories", categories},   {"instance", instance},
              {"guid", guid ? json(guid->ToString()) : json(nullptr)}};
    return Add("projectParameter", std::move(data), id);
}

StrakeBmTransaction::~StrakeBmTransaction() {
    if (started_) RollBack();
}

bool StrakeBmTransaction::Start() {
    if (started_ || db_.snapshot_) return false;
    db_.snapshot_ = db_.content_;
    started_ = true;
    return true;
}

bool StrakeBmTransaction::Commit() {
    if (!started_) return false;
    db_.snapshot_.reset();
    started_ = false;
    return true;
}

bool StrakeBmTransaction::RollBack() {
    if (!started_) return false;
    db_.content_ = std::move(*db_.snapshot_);
    db_.snapshot_.reset();
    started_ = false;
    return true;
}

}  // namespace kelvane
