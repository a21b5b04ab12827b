// The link file's blocks read from their JSON form straight into the link model's structs.
#include "LinkReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_set>

#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"

namespace kelvane::link {

using namespace jsonread;

namespace {

// Bounds the recursion of ReadGeometry, and with it the stack a file can use up. Outermost
// geometries have depth 0, so depth 32 is still read and 33 is refused.
constexpr int kMaxGeometryDepth = 32;

// Where the reading on this thread passes over the members it does not read.
thread_local MembersPassedOver* tPassed = nullptr;

// The members that each kind of record reads.
using Members = std::span<const std::string_view>;
// These tables serve the messages only: what is read is decided by the comparisons in the
// functions below. A new member has to be added in both places, or a message will leave out a name
// that is in fact read.
constexpr std::string_view kMeshMembers[] = {"vertices", "faces", "materialColor"};
constexpr std::string_view kVisibilityMembers[] = {"coarse", "medium", "fine"};
constexpr std::string_view kGeometryMembers[] = {"kind",  "materialColor", "visibility",   "profile",       "profile2",
                                                 "path",  "points",        "axisOrigin",   "axisDirection", "height",
                                                 "angle", "meshes",        "originalMesh", "solids",        "voids"};
constexpr std::string_view kParameterMembers[] = {"group", "name", "value"};
constexpr std::string_view kConnectorMembers[] = {"type", "origin", "direction"};
constexpr std::string_view kLevelMembers[] = {"id", "name", "elevation"};
constexpr std::string_view kPartsMembers[] = {"id", "name", "familyName", "uniqueId", "geometries", "connectors"};
constexpr std::string_view kMEPFamilyMembers[] = {
    "id", "name", "fullName", "categoryId", "partType", "bunruiGroupKey", "parameters", "typeNames", "partTypes"};
constexpr std::string_view kElementMembers[] = {
    "id",          "type",       "categoryId", "materialColor", "pivraGuid", "pivraEntityId", "pivraExternalId",
    "className",   "parameters", "geometries", "partsId",       "point",     "normal",        "vector",
    "mepFamilyId", "mepTypeId",  "mirrored"};
constexpr std::string_view kBlockMembers[] = {"id", "levels", "parts", "mepFamilies", "parameterOrders", "elements"};

// Whether `key` is `name`, compared in line: the chains of names that pick a member are long,
// and run for every member read.
template <size_t N>
[[gnu::always_inline]] inline bool Is(std::string_view key, const char (&name)[N]) {
    // N counts the closing zero of the literal: for "id" it is 3, and two characters are compared.
    // The length test comes first, so memcmp never reads past the key.
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// A member that the record does not read: checked, noted, and passed over.
[[gnu::cold, gnu::noinline]] void Pass(const char* kind, std::string_view key, const char* at, od::value value,
                                       Members known) {
    // Works only under ContentsReader::Read, which points tPassed at the collector before any
    // record is read.
    tPassed->Pass(kind, key, at, value, known);
}

std::vector<Point> ReadPoints(od::value v) {
    std::vector<Point> points;
    ForEachItem(v, [&](od::value p) { points.push_back(ReadPoint(p)); });
    return points;
}

// Gives null, not an empty MeshFaces, for an array without faces, so whoever uses the result has
// to test for null.
std::shared_ptr<const MeshFaces> ReadFaces(od::value v) {
    auto faces = std::make_shared<MeshFaces>();
    // One buffer serves all the faces; Add copies the indices out of it, so it can be cleared for
    // the next face.
    std::vector<int32_t> face;
    ForEachItem(v, [&](od::value f) {
        face.clear();
        ForEachIndexed(Expect(f, f.get_array(), "a face: an array of vertex indices"), [&](size_t, od::value i) {
            face.push_back(Integer<int32_t>(i));
            return true;
        });
        // The face goes in whole, because Add also records its end and its size.
        faces->Add(face);
    });
    if (faces->Count() == 0) return nullptr;
    return faces;
}

RevitMesh ReadMesh(od::value v) {
    RevitMesh m;
    ForEachField(v, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "vertices")) m.Vertices = ReadPoints(x);
        else if (Is(key, "faces")) m.Faces = ReadFaces(x);
        else if (Is(key, "materialColor")) m.MaterialColor = Integer<uint32_t>(x);
        else Pass("a mesh", key, at, x, kMeshMembers);
    });
    return m;
}

// Looks the word up among the names that GeometryKindName gives, so the two cannot drift apart. A
// kind added to the enum has to be listed in kKinds as well, or its word is refused as unknown.
GeometryKind KindOf(od::value& v) {
    std::string_view s = Text(v);
    static constexpr GeometryKind kKinds[] = {
        GeometryKind::Solid,      GeometryKind::Solids, GeometryKind::Extrusion,  GeometryKind::Blend,
        GeometryKind::Revolution, GeometryKind::Sweep,  GeometryKind::SweptBlend, GeometryKind::PolygonMesh,
        GeometryKind::Curve,      GeometryKind::Loop,   GeometryKind::PolyLine};
    // The names measured once: every geometry of a link file is looked up here.
    static const auto kNames = [] {
        // Filled on the first call only. Entry i belongs to kKinds[i], which is what lets the
        // search below return a kind by its index.
        std::array<std::string_view, std::size(kKinds)> names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = GeometryKindName(kKinds[i]);
        return names;
    }();
    for (size_t i = 0; i < kNames.size(); ++i)
        if (s == kNames[i]) return kKinds[i];
    // The token of the value is passed along so that the message can say where in the file the
    // word stands.
    throw Malformed("unknown geometry kind " + QuotedValue(s) + " (one of " + Listed(kNames) + ")",
                    v.raw_json_token().data());
}

// Declared ahead because ReadGeometries and ReadGeometry call each other.
RevitGeometryPtr ReadGeometry(od::value v, int depth);

// Hands the depth on unchanged; it is ReadGeometry that adds one when it goes down to solids,
// voids or an original mesh.
RevitGeometries ReadGeometries(od::value v, int depth) {
    RevitGeometries list;
    ForEachItem(v, [&](od::value g) { list.Add(ReadGeometry(g, depth)); });
    return list;
}

// The point lists, points and numbers of a geometry, by key.
template <typename T>
using GeometryFields = std::pair<std::string_view, T RevitGeometry::*>;
// Each entry ties a key to a member of RevitGeometry, so that "path" leads to Path without a
// comparison of its own in ReadGeometry. A further field of one of these types needs only an entry
// here and its name in kGeometryMembers.
constexpr GeometryFields<std::vector<math::Point>> kPointLists[] = {{"profile", &RevitGeometry::Profile},
                                                                    {"profile2", &RevitGeometry::Profile2},
                                                                    {"path", &RevitGeometry::Path},
                                                                    {"points", &RevitGeometry::Points}};
constexpr GeometryFields<math::Point> kPoints[] = {{"axisOrigin", &RevitGeometry::AxisOrigin},
                                                   {"axisDirection", &RevitGeometry::AxisDirection}};
constexpr GeometryFields<double> kNumbers[] = {{"height", &RevitGeometry::Height}, {"angle", &RevitGeometry::Angle}};

// The member a key names among the fields of a table, or none.
template <typename T, size_t N>
T RevitGeometry::*const* Field(const GeometryFields<T> (&table)[N], std::string_view key) {
    // The binding is a reference into the table, so the address returned stays valid after the
    // call.
    for (const auto& [name, member] : table)
        if (key == name) return &member;
    return nullptr;
}

// Members may come in any order, so whatever depends on two of them is checked after the walk.
// `depth` is the number of geometries around this one.
RevitGeometryPtr ReadGeometry(od::value v, int depth) {
    if (depth > kMaxGeometryDepth)
        throw Malformed("geometries nested deeper than " + std::to_string(kMaxGeometryDepth) +
                        " levels (solids and voids within solids, and their original meshes)");
    auto g = std::make_shared<RevitGeometry>();
    bool hasKind = false;
    // Kept aside until the walk is over: whether an original mesh is allowed depends on the kind,
    // which may stand after it.
    RevitGeometryPtr original;
    auto object = Expect(v, v.get_object(), "an object");
    ForEachField(object, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "kind")) {
            g->Kind = KindOf(x);
            hasKind = true;
        } else if (Is(key, "materialColor")) {
            g->MaterialColor = Integer<uint32_t>(x);
        } else if (Is(key, "visibility")) {
            // Starts from the defaults of RevitVisibility, so a level of detail that the file
            // leaves out keeps its default.
            RevitVisibility vis;
            ForEachField(x, [&](std::string_view k, od::value b, const char* kAt) {
                if (Is(k, "coarse")) vis.IsShownInCoarse = Boolean(b);
                else if (Is(k, "medium")) vis.IsShownInMedium = Boolean(b);
                else if (Is(k, "fine")) vis.IsShownInFine = Boolean(b);
                else Pass("a visibility", k, kAt, b, kVisibilityMembers);
            });
            g->Visibility = vis;
        } else if (auto* list = Field(kPointLists, key)) {
            (*g).*(*list) = ReadPoints(x);
        } else if (auto* point = Field(kPoints, key)) {
            (*g).*(*point) = ReadPoint(x);
        } else if (auto* number = Field(kNumbers, key)) {
            (*g).*(*number) = Number(x);
        } else if (Is(key, "meshes")) {
            // Emptied first, so that the key met a second time would replace the meshes, as
            // assignment does for the other members.
            g->Meshes.clear();
            ForEachItem(x, [&](od::value m) { g->Meshes.push_back(ReadMesh(m)); });
        } else if (Is(key, "originalMesh")) {
            original = ReadGeometry(x, depth + 1);
        } else if (Is(key, "solids")) {
            g->Solids = ReadGeometries(x, depth + 1);
        } else if (Is(key, "voids")) {
            g->Voids = ReadGeometries(x, depth + 1);
        } else {
            Pass("a geometry", key, at, x, kGeometryMembers);
        }
    });
    // Without this check a geometry that names no kind would pass as whatever kind a new
    // RevitGeometry starts with.
    if (!hasKind) RefuseMissing(object, "kind", kGeometryMembers);
    if (original) {
        // A "curve" with an original mesh is refused here, while an "extrusion" goes on to the
        // next test, which accepts nothing but a polygon mesh as the original.
        if (!g->IsSolid()) throw Malformed("only solids carry an original mesh");
        if (original->Kind != GeometryKind::PolygonMesh) throw Malformed("an original mesh is a polygon mesh");
        g->OriginalMesh = std::move(original);
    }
    return g;
}

// Only the name is required. The key is built after the walk, since group and name may come in
// either order.
RevitParameter ReadParameter(od::value v) {
    RevitParameter p;
    bool hasName = false;
    auto object = Expect(v, v.get_object(), "an object");
    ForEachField(object, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "group")) {
            p.Group = Text(x);
        } else if (Is(key, "name")) {
            p.Name = Text(x);
            hasName = true;
        } else if (Is(key, "value")) {
            p.Value = Text(x);
        } else {
            Pass("a parameter", key, at, x, kParameterMembers);
        }
    });
    if (!hasName) RefuseMissing(object, "name", kParameterMembers);
    // Room for both texts and the dot: group "Size" and name "Width" make "Size.Width", 4 + 1 + 5
    // = 10 characters. With an empty group the key begins with the dot.
    p.ParameterKey.reserve(p.Group.size() + 1 + p.Name.size());
    p.ParameterKey.append(p.Group).append(1, '.').append(p.Name);
    return p;
}

std::vector<RevitParameter> ReadParameters(od::value v) {
    std::vector<RevitParameter> list;
    ForEachItem(v, [&](od::value p) { list.push_back(ReadParameter(p)); });
    return list;
}

// Reads an object such as {"12": "Pump"} into a map from 12 to "Pump". JSON keys are texts, so
// each one is converted, and one that is no 32-bit integer is refused.
std::map<int32_t, std::string> ReadIdTexts(od::value v) {
    std::map<int32_t, std::string> m;
    ForEachField(v, [&](std::string_view key, od::value text) {
        Result<int32_t> read = math::StringConvert::ToInt32(key);
        if (!read.HasValue()) {
            read.Failure().Drop();  // the key is said whole
            throw Malformed("a key that is no id: " + QuotedValue(key));
        }
        const int32_t id = read.Value();
        // Ids are compared as numbers after the conversion. emplace leaves the first entry alone
        // and reports the second, which is then refused rather than dropped.
        if (!m.emplace(id, Text(text)).second)
            throw Malformed("the id " + std::to_string(id) + " is named a second time");
    });
    return m;
}

// No member is required: one that is absent keeps the value a new RevitConnector has.
RevitConnector ReadConnector(od::value v) {
    RevitConnector c;
    ForEachField(v, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "type")) c.Type = Integer<int32_t>(x);
        else if (Is(key, "origin")) c.Origin = ReadPoint(x);
        else if (Is(key, "direction")) c.Direction = ReadPoint(x);
        else Pass("a connector", key, at, x, kConnectorMembers);
    });
    return c;
}

// Required integer fields: present, and not null.
template <typename T>
struct Required {
    // The key as the file spells it, for the message about a missing member.
    const char* name;
    T value{};
    // A flag of its own, because the value starts at 0 and a 0 in the file could not be told from
    // a missing member.
    bool present = false;
    void Set(od::value v) {
        // Comes before the flag: a value that Integer refuses throws, and the field never counts
        // as present.
        value = Integer<T>(v);
        present = true;
    }
    // The value; missing, the object that lacks it is refused.
    T Get(od::object& object, Members known) const {
        // To be called only after the walk through the object, as the member may be its last.
        if (!present) RefuseMissing(object, name, known);
        return value;
    }
};

// A record of a block with its required "id"; `field` takes each of its other fields and
// returns false for one that it does not read.
template <typename T, typename Field>
T ReadRecord(od::value v, const char* kind, Members known, Field field) {
    T record;
    Required<int32_t> id{"id"};
    auto object = Expect(v, v.get_object(), "an object");
    ForEachField(object, [&](std::string_view key, od::value x, const char* at) {
        // The id is handled here, so `field` is never asked about it. False from `field` means
        // that it has not touched the value, which then goes to Pass.
        if (Is(key, "id")) id.Set(x);
        else if (!field(record, key, x)) Pass(kind, key, at, x, known);
    });
    record.ID = id.Get(object, known);
    return record;
}

// Name and elevation may be missing; only the id is demanded, by ReadRecord.
RevitLevel ReadLevel(od::value v) {
    return ReadRecord<RevitLevel>(v, "a level", kLevelMembers,
                                  [](RevitLevel& level, std::string_view key, od::value x) {
                                      if (Is(key, "name")) level.Name = Text(x);
                                      else if (Is(key, "elevation")) level.Elevation = Number(x);
                                      else return false;
                                      // True tells ReadRecord that the value has been used up;
                                      // without it the member would be reported as ignored as
                                      // well.
                                      return true;
                                  });
}

// Geometries start at depth 0 here, as they do for an element, so both may nest equally deep.
RevitParts ReadParts(od::value v) {
    return ReadRecord<RevitParts>(v, "a part", kPartsMembers, [](RevitParts& parts, std::string_view key, od::value x) {
        if (Is(key, "name")) parts.Name = Text(x);
        else if (Is(key, "familyName")) parts.FamilyName = Text(x);
        else if (Is(key, "uniqueId")) parts.UniqueID = Text(x);
        else if (Is(key, "geometries")) parts.Geometries = ReadGeometries(x, 0);
        else if (Is(key, "connectors")) {
            // Emptied first for the same reason as the meshes of a geometry: a repeated key would
            // replace the list, not lengthen it.
            parts.Connectors.clear();
            ForEachItem(x, [&](od::value c) { parts.Connectors.push_back(ReadConnector(c)); });
        } else {
            return false;
        }
        return true;
    });
}

// The plain texts go through a table and the rest through comparisons. The table is static, which
// lets the lambda use it without capturing anything.
RevitMEPFamily ReadMEPFamily(od::value v) {
    // The texts of the family, by key.
    static constexpr std::pair<std::string_view, std::string RevitMEPFamily::*> kTexts[] = {
        {"name", &RevitMEPFamily::Name},
        {"fullName", &RevitMEPFamily::FullName},
        {"partType", &RevitMEPFamily::PartType},
        {"bunruiGroupKey", &RevitMEPFamily::BunruiGroupKey}};
    return ReadRecord<RevitMEPFamily>(v, "an MEP family", kMEPFamilyMembers,
                                      [](RevitMEPFamily& f, std::string_view key, od::value x) {
                                          for (const auto& [name, text] : kTexts)
                                              if (key == name) {
                                                  f.*text = Text(x);
                                                  return true;
                                              }
                                          // The two maps at the end of this chain are keyed by id,
                                          // and ReadIdTexts refuses an id that is named twice in
                                          // one of them.
                                          if (Is(key, "categoryId")) f.CategoryID = Integer<int32_t>(x);
                                          else if (Is(key, "parameters")) f.Parameters = ReadParameters(x);
                                          else if (Is(key, "typeNames")) f.TypeNames = ReadIdTexts(x);
                                          else if (Is(key, "partTypes")) f.PartTypes = ReadIdTexts(x);
                                          else return false;
                                          return true;
                                      });
}

// An element's fields may come in any order, its type among them: they are read into the
// richest kind of element and moved into the kind the type names at the end.
std::shared_ptr<RevitElement> ReadElement(od::value v) {
    // The most derived kind has a place for every member, so nothing has to wait until the type is
    // known.
    RevitMEPPartsInstance e;
    // Stands when the file gives no type.
    std::string type = "element";
    od::value typeValue;  // its place is asked only of a type that is refused
    // Which of these must be present depends on the type: "id" for every element, "partsId" for
    // both kinds of instance, "mepFamilyId" for "mepPartsInstance" alone. They are therefore asked
    // for after the walk.
    Required<int32_t> id{"id"}, partsId{"partsId"}, mepFamilyId{"mepFamilyId"};
    auto object = Expect(v, v.get_object(), "an object");
    ForEachField(object, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "id")) id.Set(x);
        else if (Is(key, "type")) {
            typeValue = x;
            type = Text(x);
        } else if (Is(key, "categoryId")) e.CategoryID = Integer<int32_t>(x);
        else if (Is(key, "materialColor")) e.MaterialColor = Integer<uint32_t>(x);
        else if (Is(key, "pivraGuid")) e.PivraGuid = Text(x);
        else if (Is(key, "pivraEntityId")) e.PivraEntityID = Integer<uint32_t>(x);
        else if (Is(key, "pivraExternalId")) e.PivraExternalID = Integer<uint32_t>(x);
        else if (Is(key, "className")) e.ElementClassName = Text(x);
        else if (Is(key, "parameters")) e.Parameters = ReadParameters(x);
        else if (Is(key, "geometries")) e.Geometries = ReadGeometries(x, 0);
        else if (Is(key, "partsId")) partsId.Set(x);
        else if (Is(key, "point")) e.Point_ = ReadPoint(x);
        else if (Is(key, "normal")) e.Normal = ReadPoint(x);
        else if (Is(key, "vector")) e.Vector = ReadPoint(x);
        else if (Is(key, "mepFamilyId")) mepFamilyId.Set(x);
        else if (Is(key, "mepTypeId")) e.MEPTypeID = Integer<int32_t>(x);
        else if (Is(key, "mirrored")) e.Mirrored = Boolean(x);
        else Pass("an element", key, at, x, kElementMembers);
    });
    e.ID = id.Get(object, kElementMembers);
    // The cast moves only the RevitElement part into the new object. Members of the richer kinds,
    // such as "partsId", have been read and so must be well formed, but are dropped here without a
    // message.
    if (type == "element") return std::make_shared<RevitElement>(std::move(static_cast<RevitElement&>(e)));
    // Past this test the type is one of the two instances, and both need the id of their part.
    if (type != "partsInstance" && type != "mepPartsInstance")
        RefuseMember(
            "type", typeValue,
            "unknown element type " + QuotedValue(type) + " (one of element, partsInstance, mepPartsInstance)");
    e.PartsID = partsId.Get(object, kElementMembers);
    if (type == "partsInstance") {
        e.Type = ElementType::PartsInstance;
        // Moves the part up to RevitPartsInstance; an MEP family or type id that the file gave is
        // left behind.
        return std::make_shared<RevitPartsInstance>(std::move(static_cast<RevitPartsInstance&>(e)));
    }
    e.Type = ElementType::MEPPartsInstance;
    e.MEPFamilyID = mepFamilyId.Get(object, kElementMembers);
    return std::make_shared<RevitMEPPartsInstance>(std::move(e));
}

// The element of a block that repeats the id of one before it, found once the block is read.
[[noreturn, gnu::cold, gnu::noinline]] void RefuseRepeatedId(const RevitContents& c) {
    // Goes through the elements in file order, since the sorted index no longer tells which came
    // later. For ids 4, 7, 4 the insert fails at i = 2, and that element is named. The caller must
    // know that a repeat exists, as the loop would otherwise end past the last element.
    std::unordered_set<int32_t> ids;
    size_t i = 0;
    while (i < c.Elements().size() && ids.insert(c.Elements()[i]->ID).second) ++i;
    Malformed fault = Malformed::AtMember("two elements with the id " + std::to_string(c.Elements()[i]->ID));
    // The place is built from the inside out: first the index, then the member that holds the
    // array.
    fault.Within(i, nullptr);
    fault.Within("elements", nullptr);
    throw fault;
}

}  // namespace

// Checks the value, then notes its name once for each kind of record. The check comes first, so a
// broken value is refused even where the name has been noted already.
void MembersPassedOver::Pass(const char* kind, std::string_view key, const char* at, od::value& value, Members known) {
    const char* from = value.raw_json_token().data();
    // The parser does not fully check a value that nobody reads, so the text is scanned here. The
    // offset is held to the length of the text, since the buffer goes on beyond it.
    if (auto fault =
            jsonscan::MemberValueFault(text_, std::min(static_cast<size_t>(from - text_.data()), text_.size())))
        throw Malformed(std::move(fault->reason), text_.data() + fault->offset);
    // The zero character keeps kind and key apart, so that two different pairs cannot join into
    // the same text.
    std::string name = std::string(kind) + '\0' + std::string(key);
    if (!seen_.insert(std::move(name)).second) return;
    // Once the limit is reached further names are only counted. They are already in seen_, so each
    // pair raises the count once.
    if (noted_.size() == kMostNames) {
        ++more_;
        return;
    }
    std::string text = "member " + NameSaid(key) + " of " + kind + " is ignored: ";
    std::string nearest = DidYouMean(key, known);
    // A near match is suggested alone; the full list of names appears only when there is none.
    text += nearest.empty() ? "not one of " + Listed(known) : nearest;
    // `at` points into the text, from which Lines works out the place later, so the text must live
    // until then.
    noted_.push_back({at, std::move(text)});
}

std::vector<std::string> MembersPassedOver::Lines(const std::string& file) const {
    // Notes are not always in file order: RevitFile::Read walks the whole head before the blocks,
    // so a member after "contents" is noted ahead of those inside it. Sorting pointers leaves
    // noted_ as it is.
    std::vector<const Noted*> order;
    for (const auto& n : noted_) order.push_back(&n);
    // The places found in one walk through the text.
    std::sort(order.begin(), order.end(), [](const Noted* a, const Noted* b) { return a->at < b->at; });
    LineIndex lines(text_);
    std::vector<std::string> said;
    for (const Noted* n : order) said.push_back(lines.At(static_cast<size_t>(n->at - text_.data()), file).Say(n->text));
    // The count belongs to no single spot, so this line names the file with zeros for its place.
    if (more_ > 0)
        said.push_back(
            Place{file, 0, 0, {}}.Say("and " + std::to_string(more_) + " more names of members that are ignored"));
    return said;
}

// Builds one block and hands it to the caller, which owns it. Members may come in any order; the
// index of elements is made at the end, and if anything throws, the half-built block is freed.
std::unique_ptr<RevitContents> ContentsReader::Read(od::value block, MembersPassedOver& passed) {
    // Passed over for the reading of this block, on this thread.
    struct Passing {
        // Put back by the destructor, on an exception too, so that tPassed does not go on pointing
        // at this collector after the call.
        MembersPassedOver* before;
        explicit Passing(MembersPassedOver& passed) : before(tPassed) { tPassed = &passed; }
        ~Passing() { tPassed = before; }
    } passing(passed);
    auto c = std::make_unique<RevitContents>();
    ForEachField(block, [&](std::string_view key, od::value x, const char* at) {
        if (Is(key, "id")) {
            c->ContentsID = Integer<int32_t>(x);
        } else if (Is(key, "levels")) {
            c->levels_.clear();
            ForEachItem(x, [&](od::value l) {
                RevitLevel level = ReadLevel(l);
                // Taken before the move, because the message below may need it once `level` has
                // been moved from.
                int32_t id = level.ID;
                // emplace does not overwrite: a second level with the same id reports false, and
                // the file is refused instead of losing one of the two. Parts and families work
                // the same way.
                if (!c->levels_.emplace(id, std::move(level)).second)
                    throw Malformed("two levels with the id " + std::to_string(id));
            });
        } else if (Is(key, "parts")) {
            c->parts_.clear();
            ForEachItem(x, [&](od::value p) {
                RevitParts parts = ReadParts(p);
                int32_t id = parts.ID;
                if (!c->parts_.emplace(id, std::move(parts)).second)
                    throw Malformed("two parts with the id " + std::to_string(id));
            });
        } else if (Is(key, "mepFamilies")) {
            c->mepFamilies_.clear();
            ForEachItem(x, [&](od::value f) {
                RevitMEPFamily family = ReadMEPFamily(f);
                int32_t id = family.ID;
                if (!c->mepFamilies_.emplace(id, std::move(family)).second)
                    throw Malformed("two MEP families with the id " + std::to_string(id));
            });
        } else if (Is(key, "parameterOrders")) {
            // The one member that may be null: no orders, as when it is absent.
            if (IsNull(x)) {
                c->parameterOrders_.reset();
                return;
            }
            // An empty object still gives a map, with nothing in it, which differs from the null
            // case above, where there is none.
            auto& orders = c->parameterOrders_.emplace();
            // A name given twice keeps its last number.
            ForEachField(x, [&](std::string_view k, od::value o) { orders[std::string(k)] = Integer<int32_t>(o); });
        } else if (Is(key, "elements")) {
            c->elements_.clear();
            // Repeated ids are not looked for here; that waits for the sorted index below.
            ForEachItem(x, [&](od::value e) { c->elements_.push_back(ReadElement(e)); });
        } else {
            Pass("a block", key, at, x, kBlockMembers);
        }
    });
    // Holds plain pointers to elements that elements_ owns, so the index is only good while those
    // elements live and has to be made anew if the list changes.
    c->elementIndex_.reserve(c->elements_.size());
    for (const auto& e : c->elements_) c->elementIndex_.emplace_back(e->ID, e.get());
    // Element() needs this order for its binary search and for taking the first entry as the
    // smallest id. Only the index is sorted; elements_ keeps the order of the file.
    std::sort(c->elementIndex_.begin(), c->elementIndex_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // After sorting, equal ids are neighbours: 4, 7, 4 has become 4, 4, 7, so one pass finds a
    // repeat.
    auto same = std::adjacent_find(c->elementIndex_.begin(), c->elementIndex_.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; });
    // Throws, so a block that is returned has each id once, as Element() expects.
    if (same != c->elementIndex_.end()) RefuseRepeatedId(*c);
    return c;
}

}  // namespace kelvane::link
