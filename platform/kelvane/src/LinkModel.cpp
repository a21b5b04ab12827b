/*
 * Turns a JSON link file into an in-memory model of content blocks and gives the model its
 * lookups, deep copies and transforms. Load drops the previous state, opens and parses the file,
 * checks its header and passes each entry of "contents" to ReadContentsBlock, which builds the
 * block through the Read helpers. These helpers report bad input by throwing; Load turns that into
 * Malformed with a text in lastError_ and empties contents_, while std::bad_alloc passes on to the
 * caller. Lookups hand out pointers borrowed from the model, null when nothing matches.
 */
#include "kelvane/LinkModel.h"

#include <unistd.h>

#include <cstring>
#include <istream>
#include <new>
#include <type_traits>

#include "JsonInteger.h"
#include "kelvane/Files.h"

namespace kelvane::link {

using nlohmann::json;

// Decides by Kind alone, whatever the other fields hold. PolygonMesh, Curve, Loop and PolyLine
// fall to the default, as would a new kind until it is listed here. ReadGeometry uses the answer
// to refuse an original mesh on anything else.
bool RevitGeometry::IsSolid() const {
    switch (Kind) {
    case GeometryKind::Solid:
    case GeometryKind::Solids:
    case GeometryKind::Extrusion:
    case GeometryKind::Blend:
    case GeometryKind::Revolution:
    case GeometryKind::Sweep:
    case GeometryKind::SweptBlend:
        return true;
    default:
        return false;
    }
}

// The copy constructor duplicates only the pointers to the children, so the original mesh, solids
// and voids are cloned one by one, recursively. The result can then be changed without touching
// geometry that others still hold.
std::shared_ptr<RevitGeometry> RevitGeometry::Clone() const {
    auto copy = std::make_shared<RevitGeometry>(*this);
    if (OriginalMesh) copy->OriginalMesh = OriginalMesh->Clone();
    RevitGeometries solids, voids;
    for (const auto& g : Solids) solids.Add(g->Clone());
    for (const auto& g : Voids) voids.Add(g->Clone());
    copy->Solids = std::move(solids);
    copy->Voids = std::move(voids);
    return copy;
}

namespace {
// Multiplies by the upper three rows of a row-major matrix, with the translation in a[3], a[7] and
// a[11]. With translate false those three are multiplied by 0, so only the 3x3 part acts and the
// origin stays where it is.
Point Apply(const math::Matrix& m, const Point& p, bool translate) {
    const auto& a = m.m;
    double t = translate ? 1 : 0;
    return {a[0] * p.X + a[1] * p.Y + a[2] * p.Z + a[3] * t,
            a[4] * p.X + a[5] * p.Y + a[6] * p.Z + a[7] * t,
            a[8] * p.X + a[9] * p.Y + a[10] * p.Z + a[11] * t};
}

// Calls f on the coordinates this geometry holds itself; children are left to TransformChildren.
// The second argument tells positions (true) from the axis direction (false), and
// includeDirections decides whether the direction is visited at all. A new point field must be
// added here, or Rotate and Move will leave it behind.
template <typename F>
void ForEachPoint(RevitGeometry& g, F f, bool includeDirections) {
    for (auto* list : {&g.Profile, &g.Profile2, &g.Path, &g.Points})
        for (auto& p : *list) f(p, true);
    f(g.AxisOrigin, true);
    if (includeDirections) f(g.AxisDirection, false);
    for (auto& m : g.Meshes)
        for (auto& v : m.Vertices) f(v, true);
}

// Children are shared const objects: replace them by transformed copies.
template <typename F>
void TransformChildren(RevitGeometry& g, F transform) {
    // The transform passed in is the caller's own Rotate or Move, which calls this function again
    // on the clone, so the whole tree below is reached.
    if (g.OriginalMesh) {
        auto c = g.OriginalMesh->Clone();
        transform(*c);
        g.OriginalMesh = c;
    }
    // The new list is filled aside and then takes the old one's place, so other holders of the old
    // children see no change and the order is kept.
    for (auto* list : {&g.Solids, &g.Voids}) {
        RevitGeometries out;
        for (const auto& child : *list) {
            auto c = child->Clone();
            transform(*c);
            out.Add(c);
        }
        *list = std::move(out);
    }
}
}  // namespace

// Turns about the origin: the matrix's translation column is not applied, to points or to the
// direction. With rows (0,-1,0), (1,0,0), (0,0,1) the point (1,0,0) becomes (0,1,0).
void RevitGeometry::Rotate(const math::Matrix& matrix) {
    ForEachPoint(*this, [&](Point& p, bool isPoint) { p = Apply(matrix, p, false); (void)isPoint; },
                 true);
    TransformChildren(*this, [&](RevitGeometry& c) { c.Rotate(matrix); });
}

// Shifts positions only. The axis direction is left out, because adding an offset to a direction
// would change where it points: by (0,0,5) an axis origin (1,2,3) moves to (1,2,8), while a
// direction (0,0,1) stays as it is.
void RevitGeometry::Move(const Point& offset) {
    ForEachPoint(*this, [&](Point& p, bool) { p = {p.X + offset.X, p.Y + offset.Y, p.Z + offset.Z}; },
                 false);
    TransformChildren(*this, [&](RevitGeometry& c) { c.Move(offset); });
}

// The element stays owned by elements_; the index holds only a plain pointer to it, so the result
// must not outlive this block.
const RevitElement* RevitContents::Element(int32_t id) const {
    auto it = elementIndex_.find(id);
    return it == elementIndex_.end() ? nullptr : it->second;
}

const RevitParts* RevitContents::Parts(int32_t id) const {
    auto it = parts_.find(id);
    return it == parts_.end() ? nullptr : &it->second;
}

const RevitMEPFamily* RevitContents::MEPFamily(int32_t id) const {
    auto it = mepFamilies_.find(id);
    return it == mepFamilies_.end() ? nullptr : &it->second;
}

// Key 0 means the first block, whatever its own ContentsID is. For other keys the first match in
// file order wins, as Load does not refuse two blocks with one id. The next Load empties
// contents_, so a pointer from here should not be kept across it.
const RevitContents* RevitFile::Contents(int32_t key) const {
    if (key == 0) return contents_.empty() ? nullptr : contents_.front().get();
    for (const auto& c : contents_)
        if (c->ContentsID == key) return c.get();
    return nullptr;
}

namespace {

// Raised while a document is turned into objects; Load maps it to Malformed.
struct MalformedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Geometries directly under an element or a part are at depth 0, and each step into
// "originalMesh", "solids" or "voids" adds one. Depth 32 is still read and 33 is refused, which
// bounds the recursion of ReadGeometry.
constexpr int kMaxGeometryDepth = 32;

// Integers are range-checked: a number that does not fit is malformed like a string would be.
template <typename T>
T As(const json& v) {
    // bool counts as an integral type in C++, so it is excluded by hand and goes through the JSON
    // library's own conversion, which throws on a wrong type.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        try {
            return JsonInteger<T>(v);
        } catch (const BadInteger& e) {
            throw MalformedError(e.what());
        }
    } else {
        return v.get<T>();
    }
}

// An absent key and an explicit null both give the fallback; a value of the wrong type throws
// instead of being replaced by it.
template <typename T>
T Get(const json& j, const char* key, T fallback) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    return As<T>(*it);
}

// Unlike Get, only an absent key is handled here: a null is passed to As like any other value and
// gets no default.
template <typename T>
T Require(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) throw MalformedError(std::string("missing \"") + key + "\"");
    return As<T>(*it);
}

Point ReadPoint(const json& j) {
    if (!j.is_array() || j.size() != 3) throw MalformedError("a point is an array of three numbers");
    return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}

// An absent key gives an empty list, but a null is refused, since it is no array.
std::vector<Point> ReadPoints(const json& j, const char* key) {
    std::vector<Point> pts;
    auto it = j.find(key);
    if (it == j.end()) return pts;
    if (!it->is_array()) throw MalformedError(std::string("\"") + key + "\" is not an array");
    for (const auto& p : *it) pts.push_back(ReadPoint(p));
    return pts;
}

// The default point stands in only for an absent key; a null reaches ReadPoint and throws.
Point OptionalPoint(const json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? Point{} : ReadPoint(*it);
}

RevitMesh ReadMesh(const json& j) {
    RevitMesh m;
    m.Vertices = ReadPoints(j, "vertices");
    if (auto it = j.find("faces"); it != j.end())
        for (const auto& f : *it) {
            if (!f.is_array()) throw MalformedError("a face is an array of vertex indices");
            auto& face = m.Faces.emplace_back();
            for (const auto& i : f) face.push_back(As<int32_t>(i));
        }
    m.MaterialColor = Get<uint32_t>(j, "materialColor", 0);
    return m;
}

GeometryKind KindOf(const std::string& s) {
    static const std::map<std::string, GeometryKind> kinds{
        {"solid", GeometryKind::Solid},          {"solids", GeometryKind::Solids},
        {"extrusion", GeometryKind::Extrusion},  {"blend", GeometryKind::Blend},
        {"revolution", GeometryKind::Revolution},{"sweep", GeometryKind::Sweep},
        {"sweptBlend", GeometryKind::SweptBlend},{"polygonMesh", GeometryKind::PolygonMesh},
        {"curve", GeometryKind::Curve},          {"loop", GeometryKind::Loop},
        {"polyLine", GeometryKind::PolyLine},
    };
    auto it = kinds.find(s);
    if (it == kinds.end()) throw MalformedError("unknown geometry kind \"" + s + "\"");
    return it->second;
}

// Declared ahead because ReadGeometries and ReadGeometry call each other.
RevitGeometryPtr ReadGeometry(const json& j, int depth);

RevitGeometries ReadGeometries(const json& j, const char* key, int depth) {
    RevitGeometries list;
    auto it = j.find(key);
    if (it == j.end()) return list;
    if (!it->is_array()) throw MalformedError(std::string("\"") + key + "\" is not an array");
    for (const auto& g : *it) list.Add(ReadGeometry(g, depth));
    return list;
}

RevitGeometryPtr ReadGeometry(const json& j, int depth) {
    if (depth > kMaxGeometryDepth) throw MalformedError("geometry nested too deeply");
    if (!j.is_object()) throw MalformedError("a geometry is an object");
    auto g = std::make_shared<RevitGeometry>();
    g->Kind = KindOf(Require<std::string>(j, "kind"));
    g->MaterialColor = Get<uint32_t>(j, "materialColor", 0);
    // Visibility stays unset when the key is absent. Once the key is there, each flag that it
    // leaves out counts as shown.
    if (auto it = j.find("visibility"); it != j.end()) {
        RevitVisibility v;
        v.IsShownInCoarse = Get<bool>(*it, "coarse", true);
        v.IsShownInMedium = Get<bool>(*it, "medium", true);
        v.IsShownInFine = Get<bool>(*it, "fine", true);
        g->Visibility = v;
    }
    g->Profile = ReadPoints(j, "profile");
    g->Profile2 = ReadPoints(j, "profile2");
    g->Path = ReadPoints(j, "path");
    g->Points = ReadPoints(j, "points");
    g->Height = Get<double>(j, "height", 0);
    g->AxisOrigin = OptionalPoint(j, "axisOrigin");
    g->AxisDirection = OptionalPoint(j, "axisDirection");
    g->Angle = Get<double>(j, "angle", 0);
    if (auto it = j.find("meshes"); it != j.end())
        for (const auto& m : *it) g->Meshes.push_back(ReadMesh(m));
    // Needs Kind to be read already, since IsSolid looks at it. As a polygon mesh is no solid, an
    // original mesh cannot carry an original mesh of its own.
    if (auto it = j.find("originalMesh"); it != j.end() && !it->is_null()) {
        if (!g->IsSolid()) throw MalformedError("only solids carry an original mesh");
        auto mesh = ReadGeometry(*it, depth + 1);
        if (mesh->Kind != GeometryKind::PolygonMesh)
            throw MalformedError("an original mesh is a polygon mesh");
        g->OriginalMesh = mesh;
    }
    g->Solids = ReadGeometries(j, "solids", depth + 1);
    g->Voids = ReadGeometries(j, "voids", depth + 1);
    g->Source = j;
    return g;
}

RevitParameter ReadParameter(const json& j) {
    RevitParameter p;
    p.Group = Get<std::string>(j, "group", "");
    p.Name = Require<std::string>(j, "name");
    p.Value = Get<std::string>(j, "value", "");
    // The dot is there even without a group: group "Dim" and name "Width" give "Dim.Width", no
    // group gives ".Width".
    p.ParameterKey = p.Group + "." + p.Name;
    return p;
}

std::vector<RevitParameter> ReadParameters(const json& j) {
    std::vector<RevitParameter> list;
    if (auto it = j.find("parameters"); it != j.end())
        for (const auto& p : *it) list.push_back(ReadParameter(p));
    return list;
}

std::map<int32_t, std::string> ReadIdTexts(const json& j, const char* key) {
    std::map<int32_t, std::string> m;
    auto it = j.find(key);
    if (it == j.end()) return m;
    if (!it->is_object()) throw MalformedError(std::string("\"") + key + "\" is not an object");
    for (auto e = it->begin(); e != it->end(); ++e) {
        try {
            // JSON keys are texts, so the id is parsed out of the key. Should two keys parse to
            // the same id, the one visited later replaces the other.
            m[math::StringConvert::ToInt32(e.key())] = e.value().get<std::string>();
        } catch (const math::FormatError&) {
            throw MalformedError(std::string("\"") + key + "\" has a key that is no id");
        }
    }
    return m;
}

std::shared_ptr<RevitElement> ReadElement(const json& j) {
    // The type decides which class is built and which ids are required: "partsId" for both kinds
    // of instance, "mepFamilyId" for the MEP one only. The fields common to all elements are
    // filled in at the end through the base pointer.
    std::string type = Get<std::string>(j, "type", "element");
    std::shared_ptr<RevitElement> e;
    if (type == "element") {
        e = std::make_shared<RevitElement>();
    } else if (type == "partsInstance" || type == "mepPartsInstance") {
        std::shared_ptr<RevitPartsInstance> p;
        if (type == "mepPartsInstance") {
            auto m = std::make_shared<RevitMEPPartsInstance>();
            m->Type = ElementType::MEPPartsInstance;
            m->MEPFamilyID = Require<int32_t>(j, "mepFamilyId");
            m->MEPTypeID = Get<int32_t>(j, "mepTypeId", 0);
            m->Mirrored = Get<bool>(j, "mirrored", false);
            p = m;
        } else {
            p = std::make_shared<RevitPartsInstance>();
            p->Type = ElementType::PartsInstance;
        }
        p->PartsID = Require<int32_t>(j, "partsId");
        p->Point_ = OptionalPoint(j, "point");
        p->Normal = OptionalPoint(j, "normal");
        p->Vector = OptionalPoint(j, "vector");
        e = p;
    } else {
        throw MalformedError("unknown element type \"" + type + "\"");
    }
    e->ID = Require<int32_t>(j, "id");
    e->CategoryID = Get<int32_t>(j, "categoryId", -1);
    e->MaterialColor = Get<uint32_t>(j, "materialColor", 0);
    e->PivraGuid = Get<std::string>(j, "pivraGuid", "");
    e->PivraEntityID = Get<uint32_t>(j, "pivraEntityId", 0);
    e->PivraExternalID = Get<uint32_t>(j, "pivraExternalId", 0);
    e->ElementClassName = Get<std::string>(j, "className", "");
    e->Parameters = ReadParameters(j);
    e->Geometries = ReadGeometries(j, "geometries", 0);
    return e;
}

}  // namespace

std::unique_ptr<RevitContents> ReadContentsBlock(const json& j) {
    auto c = std::make_unique<RevitContents>();
    c->ContentsID = Get<int32_t>(j, "id", 0);
    if (auto it = j.find("levels"); it != j.end())
        for (const auto& l : *it) {
            RevitLevel level{Require<int32_t>(l, "id"), Get<std::string>(l, "name", ""),
                             Get<double>(l, "elevation", 0)};
            // A level whose id came before replaces the earlier one, whereas repeated ids of
            // parts, MEP families and elements are refused below.
            c->levels_[level.ID] = level;
        }
    if (auto it = j.find("parts"); it != j.end())
        for (const auto& p : *it) {
            RevitParts parts;
            parts.ID = Require<int32_t>(p, "id");
            parts.Name = Get<std::string>(p, "name", "");
            parts.FamilyName = Get<std::string>(p, "familyName", "");
            parts.UniqueID = Get<std::string>(p, "uniqueId", "");
            parts.Geometries = ReadGeometries(p, "geometries", 0);
            if (auto ct = p.find("connectors"); ct != p.end())
                for (const auto& cj : *ct) {
                    RevitConnector con;
                    con.Type = Get<int32_t>(cj, "type", 0);
                    con.Origin = OptionalPoint(cj, "origin");
                    con.Direction = OptionalPoint(cj, "direction");
                    con.Source = cj;
                    parts.Connectors.push_back(std::move(con));
                }
            if (!c->parts_.emplace(parts.ID, std::move(parts)).second)
                throw MalformedError("two parts with one id");
        }
    if (auto it = j.find("mepFamilies"); it != j.end())
        for (const auto& f : *it) {
            RevitMEPFamily fam;
            fam.ID = Require<int32_t>(f, "id");
            fam.Name = Get<std::string>(f, "name", "");
            fam.FullName = Get<std::string>(f, "fullName", "");
            fam.CategoryID = Get<int32_t>(f, "categoryId", -1);
            fam.PartType = Get<std::string>(f, "partType", "");
            fam.BunruiGroupKey = Get<std::string>(f, "bunruiGroupKey", "");
            fam.Parameters = ReadParameters(f);
            fam.TypeNames = ReadIdTexts(f, "typeNames");
            fam.PartTypes = ReadIdTexts(f, "partTypes");
            if (!c->mepFamilies_.emplace(fam.ID, std::move(fam)).second)
                throw MalformedError("two MEP families with one id");
        }
    if (auto it = j.find("parameterOrders"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw MalformedError("\"parameterOrders\" is not an object");
        // The map is created even for an empty object, so callers can tell "no orders given"
        // (absent or null) from "given but empty".
        auto& orders = c->parameterOrders_.emplace();
        for (auto o = it->begin(); o != it->end(); ++o) orders[o.key()] = As<int32_t>(o.value());
    }
    if (auto it = j.find("elements"); it != j.end())
        for (const auto& e : *it) {
            auto element = ReadElement(e);
            // The index keeps the raw address, which stays valid when the shared pointer is moved
            // into elements_ two lines on, because the element itself does not move.
            if (!c->elementIndex_.emplace(element->ID, element.get()).second)
                throw MalformedError("two elements with one id");
            c->elements_.push_back(std::move(element));
        }
    return c;
}

// Returns true when a handler asks to stop. The loop goes on after such an answer, so the
// remaining handlers still hear of this step; empty handlers are skipped, and with none the load
// goes on.
bool RevitFile::Report(int percent) {
    bool stop = false;
    for (auto& h : UpdateProgress)
        if (h && h(percent)) stop = true;
    return stop;
}

int RevitFile::Load(const std::string& path, int kind) {
    // Cleared before the first check, so that a load that fails early leaves nothing of the
    // previous file behind.
    contents_.clear();
    lastError_.clear();
    appVersionBuild_.clear();
    contentHash_.clear();
    loadFileFormatVersion_ = 0;
    if (kind != 2) {
        lastError_ = "unsupported file kind " + std::to_string(kind);
        return BadKind;
    }
    std::string error;
    int fd = files::OpenRegularFile(path, error);
    if (fd < 0) {
        lastError_ = "cannot open the link file: " + error;
        return Unreadable;
    }
    // No buffer holds the descriptor yet, so this early return has to close it.
    if (Report(0)) {
        ::close(fd);
        return Stopped;
    }
    json doc;
    {
        files::HashingFileBuf buf(fd);
        std::istream in(&buf);
        try {
            // Parsing reads through to the end of the input and refuses text after the document,
            // which is why the digest is taken only afterwards. When parsing fails, contentHash_
            // stays empty.
            doc = json::parse(in);
        } catch (const std::bad_alloc&) {
            throw;  // out of memory ends the run, it is no fault of the file
        } catch (const std::exception& e) {
            lastError_ = std::string("link file is not valid JSON: ") + e.what();
            return Malformed;
        }
        contentHash_ = buf.HexDigest();
    }
    try {
        // The header is checked before any block is read. A missing format or version takes a
        // fallback that cannot match, so it fails like a wrong one.
        if (!doc.is_object() || Get<std::string>(doc, "format", "") != "pivralink" ||
            Get<int>(doc, "version", 0) != 1)
            throw MalformedError("not a link file of version 1");
        appVersionBuild_ = Get<std::string>(doc, "appVersionBuild", "");
        loadFileFormatVersion_ = Get<uint32_t>(doc, "loadFileFormatVersion", 0);
        // at() throws when the key is missing, and the handler below reports that as Malformed.
        const json& blocks = doc.at("contents");
        if (!blocks.is_array()) throw MalformedError("\"contents\" is not an array");
        size_t n = blocks.size();
        for (size_t i = 0; i < n; ++i) {
            contents_.push_back(ReadContentsBlock(blocks[i]));
            // Three blocks report 33, 66 and 100. An empty array never enters the loop, so there
            // is no division by zero and no report of 100. A stop asked for after the last block
            // still discards everything, and lastError_ stays empty.
            if (Report(static_cast<int>((i + 1) * 100 / n))) {
                contents_.clear();
                return Stopped;
            }
        }
    } catch (const std::bad_alloc&) {
        // This handler must stand before the general one, since std::bad_alloc is a std::exception
        // too and would otherwise be reported as a malformed file.
        contents_.clear();
        throw;
    } catch (const std::exception& e) {
        contents_.clear();
        lastError_ = std::string("malformed link file: ") + e.what();
        return Malformed;
    }
    return Loaded;
}

namespace StringUtils {

// Replaces byte by byte, so the length stays the same: "a/b:c" becomes "a_b_c" with the file name
// set. Different names can end up equal, as "a/b" and "a:b" do, so the result is no unique key.
static std::string Replace(const std::string& name, const char* reserved) {
    std::string out = name;
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
    // control characters; UTF-8 letters pass unchanged. A zero byte is caught by the first test,
    // before strchr could match it with the end of the list.
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || std::strchr(reserved, c)) c = '_';
    return out;
}

std::string NormalizationFileName(const std::string& name) {
    return Replace(name, "\\/:*?\"<>|");
}

// This set differs from the one for file names: slash, asterisk and double quote stay, while
// braces, brackets, semicolon, backquote and tilde are replaced.
std::string NormalizationRevitName(const std::string& name) {
    return Replace(name, "\\:{}[]|;<>?`~");
}

}  // namespace StringUtils
}  // namespace kelvane::link
