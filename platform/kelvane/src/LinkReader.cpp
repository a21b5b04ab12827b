// The link file's blocks read from their JSON form straight into the link model's structs.
#include "LinkReader.h"

#include <algorithm>
#include <array>
#include <map>

#include "kelvane/Math.h"

namespace kelvane::link {

using namespace jsonread;

namespace {

// Each nested geometry adds several stack frames through ForEachField and its callbacks, so the
// limit also bounds how much stack a file can make the reader use.
constexpr int kMaxGeometryDepth = 32;

std::vector<Point> ReadPoints(od::value v) {
    std::vector<Point> points;
    ForEachItem(v, [&](od::value p) { points.push_back(ReadPoint(p)); });
    return points;
}

// Returns null rather than an empty object when there are no faces, so users of a mesh must test
// Faces before following it.
std::shared_ptr<const MeshFaces> ReadFaces(od::value v) {
    auto faces = std::make_shared<MeshFaces>();
    // One buffer serves all the faces and is emptied at the start of each, which spares an
    // allocation per face. Add therefore must not hold on to it.
    std::vector<int32_t> face;
    ForEachItem(v, [&](od::value f) {
        face.clear();
        ForEachIndexed(Expect(f, f.get_array(), "a face: an array of vertex indices"), [&](size_t, od::value i) {
            face.push_back(Integer<int32_t>(i));
            return true;
        });
        faces->Add(face);
    });
    if (faces->Count() == 0) return nullptr;
    return faces;
}

// Fields are taken in the order in which the text has them. Keys that are not named here are
// passed over, and fields whose key does not come keep their initial values.
RevitMesh ReadMesh(od::value v) {
    RevitMesh m;
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "vertices") m.Vertices = ReadPoints(x);
        else if (key == "faces") m.Faces = ReadFaces(x);
        else if (key == "materialColor") m.MaterialColor = OptionalInteger<uint32_t>(x, 0);
    });
    return m;
}

GeometryKind KindOf(std::string_view s) {
    // This list decides which kinds a file may name; a kind that is missing here is refused even
    // if GeometryKindName knows it.
    static constexpr GeometryKind kKinds[] = {
        GeometryKind::Solid, GeometryKind::Solids,      GeometryKind::Extrusion,  GeometryKind::Blend,
        GeometryKind::Revolution, GeometryKind::Sweep, GeometryKind::SweptBlend, GeometryKind::PolygonMesh,
        GeometryKind::Curve, GeometryKind::Loop,        GeometryKind::PolyLine};
    // The names measured once: every geometry of a link file is looked up here.
    static const auto kNames = [] {
        // Position i of the names belongs to position i of kKinds, which the search below relies
        // on. The views are kept for the rest of the run, so the texts that GeometryKindName gives
        // must last as long.
        std::array<std::string_view, std::size(kKinds)> names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = GeometryKindName(kKinds[i]);
        return names;
    }();
    for (size_t i = 0; i < kNames.size(); ++i)
        if (s == kNames[i]) return kKinds[i];
    throw Malformed("unknown geometry kind \"" + std::string(s) + "\" (one of " + math::Listed(kNames) + ")");
}

// Needed ahead of its body, as the list reader below calls it and is called by it.
RevitGeometryPtr ReadGeometry(od::value v, int depth);

RevitGeometries ReadGeometries(od::value v, int depth) {
    RevitGeometries list;
    ForEachItem(v, [&](od::value g) { list.Add(ReadGeometry(g, depth)); });
    return list;
}

// The point lists, points and numbers of a geometry, by key.
template <typename T>
using GeometryFields = std::pair<std::string_view, T RevitGeometry::*>;
// The tables pair a key with a pointer to the member it fills, so that a new point list, point or
// number needs only a new row and no further branch in ReadGeometry.
constexpr GeometryFields<std::vector<math::Point>> kPointLists[] = {
    {"profile", &RevitGeometry::Profile}, {"profile2", &RevitGeometry::Profile2},
    {"path", &RevitGeometry::Path}, {"points", &RevitGeometry::Points}};
constexpr GeometryFields<math::Point> kPoints[] = {{"axisOrigin", &RevitGeometry::AxisOrigin},
                                                   {"axisDirection", &RevitGeometry::AxisDirection}};
constexpr GeometryFields<double> kNumbers[] = {{"height", &RevitGeometry::Height}, {"angle", &RevitGeometry::Angle}};

// The member a key names among the fields of a table, or none.
template <typename T, size_t N>
T RevitGeometry::* const* Field(const GeometryFields<T> (&table)[N], std::string_view key) {
    // The binding has to be a reference: the address returned is that of the entry in the table,
    // which outlives the call, whereas a copy would be gone on return. A null result means the key
    // is not in this table, so the caller can try the next one.
    for (const auto& [name, member] : table)
        if (key == name) return &member;
    return nullptr;
}

// Reads one geometry and, through the same function, those nested in it. Since "kind" may come
// after any other key, nothing in the loop may depend on it; the checks that do wait until the
// object has been read to its end.
RevitGeometryPtr ReadGeometry(od::value v, int depth) {
    if (depth > kMaxGeometryDepth) throw Malformed("geometry nested too deeply");
    auto g = std::make_shared<RevitGeometry>();
    bool hasKind = false;
    // Held apart until the kind of the owner is known.
    RevitGeometryPtr original;
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "kind") {
            g->Kind = KindOf(Text(x));
            hasKind = true;
        } else if (key == "materialColor") {
            g->MaterialColor = OptionalInteger<uint32_t>(x, 0);
        } else if (key == "visibility") {
            // Leaves only this callback, not ReadGeometry: Visibility is left as it was and the
            // next field follows.
            if (IsNull(x)) return;
            RevitVisibility vis;
            ForEachField(x, [&](std::string_view k, od::value b) {
                if (k == "coarse") vis.IsShownInCoarse = OptionalBoolean(b, true);
                else if (k == "medium") vis.IsShownInMedium = OptionalBoolean(b, true);
                else if (k == "fine") vis.IsShownInFine = OptionalBoolean(b, true);
            });
            g->Visibility = vis;
        } else if (auto* list = Field(kPointLists, key)) {
            (*g).*(*list) = ReadPoints(x);
        } else if (auto* point = Field(kPoints, key)) {
            (*g).*(*point) = ReadPoint(x);
        } else if (auto* number = Field(kNumbers, key)) {
            (*g).*(*number) = OptionalNumber(x, 0);
        } else if (key == "meshes") {
            // Should the key come twice, the later list replaces the earlier one instead of being
            // added to it.
            g->Meshes.clear();
            ForEachItem(x, [&](od::value m) { g->Meshes.push_back(ReadMesh(m)); });
        } else if (key == "originalMesh") {
            original = IsNull(x) ? nullptr : ReadGeometry(x, depth + 1);
        } else if (key == "solids") {
            g->Solids = ReadGeometries(x, depth + 1);
        } else if (key == "voids") {
            g->Voids = ReadGeometries(x, depth + 1);
        }
    });
    // Kind has a value even when the file names none, so only the flag can tell that the key was
    // missing.
    if (!hasKind) throw Malformed("missing \"kind\"");
    // For a box with "originalMesh" first and "kind": "solid" last, the mesh is read at once and
    // accepted here; with "kind": "curve" the same text is refused.
    if (original) {
        if (!g->IsSolid()) throw Malformed("only solids carry an original mesh");
        if (original->Kind != GeometryKind::PolygonMesh) throw Malformed("an original mesh is a polygon mesh");
        g->OriginalMesh = std::move(original);
    }
    return g;
}

// The name is required, even if it is empty text; group and value may be left out.
RevitParameter ReadParameter(od::value v) {
    RevitParameter p;
    bool hasName = false;
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "group") {
            p.Group = OptionalText(x);
        } else if (key == "name") {
            p.Name = Text(x);
            hasName = true;
        } else if (key == "value") {
            p.Value = OptionalText(x);
        }
    });
    if (!hasName) throw Malformed("missing \"name\"");
    // Built after the loop because group and name may come in either order. The exact size is
    // reserved first: "Dim" and "Width" take 3 + 1 + 5 = 9 characters.
    p.ParameterKey.reserve(p.Group.size() + 1 + p.Name.size());
    p.ParameterKey.append(p.Group).append(1, '.').append(p.Name);
    return p;
}

std::vector<RevitParameter> ReadParameters(od::value v) {
    std::vector<RevitParameter> list;
    ForEachItem(v, [&](od::value p) { list.push_back(ReadParameter(p)); });
    return list;
}

std::map<int32_t, std::string> ReadIdTexts(od::value v) {
    std::map<int32_t, std::string> m;
    // A null stands for no texts and gives an empty map.
    if (IsNull(v)) return m;
    ForEachField(v, [&](std::string_view key, od::value text) {
        // Set in the try block only; the handler always throws, so the assignment below never sees
        // it without a value.
        int32_t id;
        try {
            id = math::StringConvert::ToInt32(key);
        } catch (const math::FormatError&) {
            throw Malformed("a key that is no id: \"" + std::string(key) + "\"");
        }
        m[id] = Text(text);
    });
    return m;
}

RevitConnector ReadConnector(od::value v) {
    RevitConnector c;
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "type") c.Type = OptionalInteger<int32_t>(x, 0);
        else if (key == "origin") c.Origin = ReadPoint(x);
        else if (key == "direction") c.Direction = ReadPoint(x);
    });
    return c;
}

// Required integer fields: present, and not null.
template <typename T>
struct Required {
    // Used both as the key to report and as the only member that has to be given at construction,
    // as in id{"id"}.
    const char* name;
    T value{};
    // Zero is a valid value, so presence is recorded apart from it.
    bool present = false;
    void Set(od::value v) {
        value = Integer<T>(v);
        present = true;
    }
    // To be called after the object has been read to its end; before that, a key still to come
    // would be reported as missing.
    T Get() const {
        if (!present) throw Malformed(std::string("missing \"") + name + "\"");
        return value;
    }
};

// A record of a block with its required "id"; `field` takes each of its other fields.
template <typename T, typename Field>
T ReadRecord(od::value v, Field field) {
    // The id is stored only after the last field, so `field` must not use record.ID: it still has
    // its initial value then. The callback sees every key but "id" and may ignore those it does
    // not know.
    T record;
    Required<int32_t> id{"id"};
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "id") id.Set(x);
        else field(record, key, x);
    });
    record.ID = id.Get();
    return record;
}

RevitLevel ReadLevel(od::value v) {
    return ReadRecord<RevitLevel>(v, [](RevitLevel& level, std::string_view key, od::value x) {
        if (key == "name") level.Name = OptionalText(x);
        else if (key == "elevation") level.Elevation = OptionalNumber(x, 0);
    });
}

// The geometries start again at depth 0 here, as they do under an element. Repeated connectors
// replace the earlier ones.
RevitParts ReadParts(od::value v) {
    return ReadRecord<RevitParts>(v, [](RevitParts& parts, std::string_view key, od::value x) {
        if (key == "name") parts.Name = OptionalText(x);
        else if (key == "familyName") parts.FamilyName = OptionalText(x);
        else if (key == "uniqueId") parts.UniqueID = OptionalText(x);
        else if (key == "geometries") parts.Geometries = ReadGeometries(x, 0);
        else if (key == "connectors") {
            parts.Connectors.clear();
            ForEachItem(x, [&](od::value c) { parts.Connectors.push_back(ReadConnector(c)); });
        }
    });
}

RevitMEPFamily ReadMEPFamily(od::value v) {
    // The texts of the family, by key.
    static constexpr std::pair<std::string_view, std::string RevitMEPFamily::*> kTexts[] = {
        {"name", &RevitMEPFamily::Name},
        {"fullName", &RevitMEPFamily::FullName},
        {"partType", &RevitMEPFamily::PartType},
        {"bunruiGroupKey", &RevitMEPFamily::BunruiGroupKey}};
    // The lambda captures nothing; it can use kTexts because the table is static. The return
    // inside the loop ends the handling of this field, so the tests after it run only for keys
    // that are no texts.
    return ReadRecord<RevitMEPFamily>(v, [](RevitMEPFamily& f, std::string_view key, od::value x) {
        for (const auto& [name, text] : kTexts)
            if (key == name) {
                f.*text = OptionalText(x);
                return;
            }
        // The fallback of -1 is passed only when the key is there; without the key, the member
        // keeps the initial value of its struct.
        if (key == "categoryId") f.CategoryID = OptionalInteger<int32_t>(x, -1);
        else if (key == "parameters") f.Parameters = ReadParameters(x);
        else if (key == "typeNames") f.TypeNames = ReadIdTexts(x);
        else if (key == "partTypes") f.PartTypes = ReadIdTexts(x);
    });
}

// An element's fields may come in any order, its type among them: they are read into the
// richest kind of element and moved into the kind the type names at the end.
std::shared_ptr<RevitElement> ReadElement(od::value v) {
    // For example, "mepTypeId" 5, "partsId" 3, "id" 7 and then "type" "partsInstance" give a
    // RevitPartsInstance with ID 7 and PartsID 3; the 5 is dropped with the rest of e.
    RevitMEPPartsInstance e;
    std::string type = "element";
    // These are read whatever the type turns out to be, so a bad number is refused even where the
    // type has no use for it. Whether one is missing is asked only below, for the types that need
    // it.
    Required<int32_t> id{"id"}, partsId{"partsId"}, mepFamilyId{"mepFamilyId"};
    ForEachField(v, [&](std::string_view key, od::value x) {
        if (key == "id") id.Set(x);
        else if (key == "type") type = IsNull(x) ? "element" : std::string(Text(x));
        else if (key == "categoryId") e.CategoryID = OptionalInteger<int32_t>(x, -1);
        else if (key == "materialColor") e.MaterialColor = OptionalInteger<uint32_t>(x, 0);
        else if (key == "pivraGuid") e.PivraGuid = OptionalText(x);
        else if (key == "pivraEntityId") e.PivraEntityID = OptionalInteger<uint32_t>(x, 0);
        else if (key == "pivraExternalId") e.PivraExternalID = OptionalInteger<uint32_t>(x, 0);
        else if (key == "className") e.ElementClassName = OptionalText(x);
        else if (key == "parameters") e.Parameters = ReadParameters(x);
        else if (key == "geometries") e.Geometries = ReadGeometries(x, 0);
        else if (key == "partsId") partsId.Set(x);
        else if (key == "point") e.Point_ = ReadPoint(x);
        else if (key == "normal") e.Normal = ReadPoint(x);
        else if (key == "vector") e.Vector = ReadPoint(x);
        else if (key == "mepFamilyId") mepFamilyId.Set(x);
        else if (key == "mepTypeId") e.MEPTypeID = OptionalInteger<int32_t>(x, 0);
        else if (key == "mirrored") e.Mirrored = OptionalBoolean(x, false);
    });
    e.ID = id.Get();
    // The cast picks the base part of e, and only that part is moved into the new object; the
    // instance fields are left behind.
    if (type == "element") return std::make_shared<RevitElement>(std::move(static_cast<RevitElement&>(e)));
    if (type != "partsInstance" && type != "mepPartsInstance")
        throw Malformed("unknown element type \"" + type + "\" (one of element, partsInstance, mepPartsInstance)");
    e.PartsID = partsId.Get();
    if (type == "partsInstance") {
        // Set before the move, so that the new object takes the right Type along with its other
        // base fields.
        e.Type = ElementType::PartsInstance;
        return std::make_shared<RevitPartsInstance>(std::move(static_cast<RevitPartsInstance&>(e)));
    }
    e.Type = ElementType::MEPPartsInstance;
    e.MEPFamilyID = mepFamilyId.Get();
    return std::make_shared<RevitMEPPartsInstance>(std::move(e));
}

}  // namespace

// Fills a block in one pass over its fields, in the order in which they come. Any failure throws,
// and the half-filled block is then freed with its unique_ptr, so a caller gets a whole block or
// none.
std::unique_ptr<RevitContents> ContentsReader::Read(od::value block) {
    auto c = std::make_unique<RevitContents>();
    ForEachField(block, [&](std::string_view key, od::value x) {
        if (key == "id") {
            c->ContentsID = OptionalInteger<int32_t>(x, 0);
        } else if (key == "levels") {
            c->levels_.clear();
            ForEachItem(x, [&](od::value l) {
                RevitLevel level = ReadLevel(l);
                // The last level with a given id wins; unlike parts and families, a repeat is no
                // error.
                c->levels_[level.ID] = std::move(level);
            });
        } else if (key == "parts") {
            c->parts_.clear();
            ForEachItem(x, [&](od::value p) {
                RevitParts parts = ReadParts(p);
                // Copied first, since the record may already have been moved from when the message
                // needs its id.
                int32_t id = parts.ID;
                if (!c->parts_.emplace(id, std::move(parts)).second)
                    throw Malformed("two parts with the id " + std::to_string(id));
            });
        } else if (key == "mepFamilies") {
            c->mepFamilies_.clear();
            ForEachItem(x, [&](od::value f) {
                RevitMEPFamily family = ReadMEPFamily(f);
                int32_t id = family.ID;
                if (!c->mepFamilies_.emplace(id, std::move(family)).second)
                    throw Malformed("two MEP families with the id " + std::to_string(id));
            });
        } else if (key == "parameterOrders") {
            if (IsNull(x)) {
                // Undoes an earlier "parameterOrders" in the same block, just as emplace below
                // starts a fresh map for a later one.
                c->parameterOrders_.reset();
                return;
            }
            auto& orders = c->parameterOrders_.emplace();
            ForEachField(x, [&](std::string_view k, od::value o) { orders[std::string(k)] = Integer<int32_t>(o); });
        } else if (key == "elements") {
            c->elements_.clear();
            ForEachItem(x, [&](od::value e) { c->elements_.push_back(ReadElement(e)); });
        }
    });
    // The index waits until the loop is over, because a second "elements" key would clear the list
    // and leave addresses of freed elements in it.
    c->elementIndex_.reserve(c->elements_.size());
    for (const auto& e : c->elements_) c->elementIndex_.emplace_back(e->ID, e.get());
    // Sorting brings equal ids together, so one look at neighbours finds any repeat: 7, 3, 7
    // becomes 3, 7, 7 and is refused with id 7. The index stays in ascending order of id, while
    // elements_ keeps the order of the file.
    std::sort(c->elementIndex_.begin(), c->elementIndex_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto same = std::adjacent_find(c->elementIndex_.begin(), c->elementIndex_.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; });
    if (same != c->elementIndex_.end()) throw Malformed("two elements with the id " + std::to_string(same->first));
    return c;
}

}  // namespace kelvane::link
