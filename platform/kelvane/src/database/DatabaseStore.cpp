// The JSON database store: files read with the on-demand parser straight into database content,
// and written as a stream, one element at a time, in the form of FORMAT.md.
#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>

#include "DatabaseJson.h"
#include "OrderedBlocks.h"
#include "json/JsonRead.h"
#include "kelvane/DatabaseStore.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"

namespace kelvane {

namespace {

using jsonwrite::Writer;

const char* KindName(DatabaseKind k) { return k == DatabaseKind::Family ? "family" : "project"; }

// ---------------------------------------------------------------- writing

// The fields of one object, written in the order given (the order of the keys), with the
// element's parameter values slotted in where the key "parameters" falls among them.
class Fields {
public:
    Fields(Writer& w, const ElementData::ParameterValues* parameters = nullptr)
        : w_(w), parameters_(parameters && !parameters->empty() ? parameters : nullptr) {
        w_.BeginObject();
    }
    Writer& Key(std::string_view key) {
        if (parameters_ && key > "parameters") WriteParameters();
        w_.Key(key);
        return w_;
    }
    void End() {
        if (parameters_) WriteParameters();
        w_.EndObject();
    }

private:
    void WriteParameters() {
        std::vector<std::pair<std::string, const std::string*>> entries;
        entries.reserve(parameters_->size());
        for (const auto& [id, value] : *parameters_) entries.emplace_back(std::to_string(id), &value);
        std::sort(entries.begin(), entries.end());
        w_.Key("parameters");
        w_.BeginObject();
        for (const auto& [id, value] : entries) {
            w_.Key(id);
            w_.String(*value);
        }
        w_.EndObject();
        parameters_ = nullptr;
    }
    Writer& w_;
    const ElementData::ParameterValues* parameters_;
};

void WritePoints(Writer& w, const std::vector<math::Point>& points) {
    w.BeginArray();
    for (const auto& p : points) w.Point(p);
    w.EndArray();
}

void WriteFaces(Writer& w, const link::MeshFaces* faces) {
    w.BeginArray();
    if (faces)
        for (size_t i = 0; i < faces->Count(); ++i) {
            w.BeginArray();
            for (int32_t index : faces->Face(i)) w.Int(index);
            w.EndArray();
        }
    w.EndArray();
}

void WriteIds(Writer& w, const std::vector<int64_t>& ids) {
    w.BeginArray();
    for (int64_t id : ids) w.Int(id);
    w.EndArray();
}

bool IsZero(const math::Point& p) { return p.X == 0 && p.Y == 0 && p.Z == 0; }

// A link file's geometry with the fields the link model holds; those at their default are
// left out, as a link file may leave them out.
void WriteGeometry(Writer& w, const link::RevitGeometry& g) {
    Fields f(w);
    if (g.Angle != 0) f.Key("angle").Double(g.Angle);
    if (!IsZero(g.AxisDirection)) f.Key("axisDirection").Point(g.AxisDirection);
    if (!IsZero(g.AxisOrigin)) f.Key("axisOrigin").Point(g.AxisOrigin);
    if (g.Height != 0) f.Key("height").Double(g.Height);
    f.Key("kind").String(link::GeometryKindName(g.Kind));
    if (g.MaterialColor != 0) f.Key("materialColor").UInt(g.MaterialColor);
    if (!g.Meshes.empty()) {
        f.Key("meshes").BeginArray();
        for (const auto& m : g.Meshes) {
            Fields mesh(w);
            WriteFaces(mesh.Key("faces"), m.Faces.get());
            if (m.MaterialColor != 0) mesh.Key("materialColor").UInt(m.MaterialColor);
            WritePoints(mesh.Key("vertices"), m.Vertices);
            mesh.End();
        }
        w.EndArray();
    }
    if (g.OriginalMesh) WriteGeometry(f.Key("originalMesh"), *g.OriginalMesh);
    if (!g.Path.empty()) WritePoints(f.Key("path"), g.Path);
    if (!g.Points.empty()) WritePoints(f.Key("points"), g.Points);
    if (!g.Profile.empty()) WritePoints(f.Key("profile"), g.Profile);
    if (!g.Profile2.empty()) WritePoints(f.Key("profile2"), g.Profile2);
    auto list = [&](const char* key, const link::RevitGeometries& members) {
        if (members.Count() == 0) return;
        f.Key(key).BeginArray();
        for (const auto& m : members) WriteGeometry(w, *m);
        w.EndArray();
    };
    list("solids", g.Solids);
    if (const auto* v = g.GetVisibility()) {
        Fields vis(f.Key("visibility"));
        vis.Key("coarse").Bool(v->IsShownInCoarse);
        vis.Key("fine").Bool(v->IsShownInFine);
        vis.Key("medium").Bool(v->IsShownInMedium);
        vis.End();
    }
    list("voids", g.Voids);
    f.End();
}

void WriteNodeData(Writer& w, const StrakeBmGNode& n) {
    using K = StrakeBmGNode::NodeKind;
    Fields node(w);
    Fields data(node.Key("data"));
    switch (n.Type()) {
    case K::Extrusion:
        data.Key("height").Double(n.Height());
        WritePoints(data.Key("profile"), n.Profile());
        break;
    case K::Blend:
        data.Key("height").Double(n.Height());
        WritePoints(data.Key("profile"), n.Profile());
        WritePoints(data.Key("profile2"), n.Profile2());
        break;
    case K::Revolution:
        data.Key("angle").Double(n.Angle());
        data.Key("axisDirection").Point(n.AxisDirection());
        data.Key("axisOrigin").Point(n.AxisOrigin());
        WritePoints(data.Key("profile"), n.Profile());
        break;
    case K::PolyMesh:
        WriteFaces(data.Key("faces"), &n.Faces());
        WritePoints(data.Key("vertices"), n.Vertices());
        break;
    }
    data.End();
    node.Key("kind").String(n.Kind());
    node.Key("material").Int(n.MaterialId());
    node.End();
}

void WriteNode(Writer& w, const StrakeBmGNode& n) {
    if (n.Form().empty()) WriteNodeData(w, n);
    else w.Raw(n.Form());
}

void WriteDocument(Writer& w, const DatabaseContent& c);

template <typename T>
void WriteBody(Writer& w, const T& b, const ElementData::ParameterValues& params) {
    Fields f(w, &params);
    if constexpr (std::is_same_v<T, SolidData>) {
        WriteGeometry(f.Key("geometry"), *b.geometry);
        f.Key("solid").Bool(b.solid);
    } else if constexpr (std::is_same_v<T, CurveData>) {
        WriteGeometry(f.Key("geometry"), *b.geometry);
    } else if constexpr (std::is_same_v<T, LineData>) {
        f.Key("end").Point(b.end);
        f.Key("start").Point(b.start);
    } else if constexpr (std::is_same_v<T, GeomCombinationData>) {
        WriteIds(f.Key("solids"), b.solids);
        WriteIds(f.Key("voids"), b.voids);
    } else if constexpr (std::is_same_v<T, MeshShapeData>) {
        f.Key("category").Int(b.category);
        f.Key("compatible").Bool(b.compatible);
        WriteGeometry(f.Key("geometry"), *b.geometry);
    } else if constexpr (std::is_same_v<T, NodeShapeData>) {
        f.Key("category").Int(b.category);
        f.Key("nodes").BeginArray();
        for (const auto& n : b.nodes) WriteNode(w, n);
        w.EndArray();
    } else if constexpr (std::is_same_v<T, FamilyData>) {
        WriteDocument(f.Key("content"), *b.content);
        f.Key("name").String(b.name);
    } else if constexpr (std::is_same_v<T, FamilyInstanceData>) {
        f.Key("family").Int(b.family);
        f.Key("matrix").BeginArray();
        for (double v : b.matrix.m) w.Double(v);
        w.EndArray();
        f.Key("point").Point(b.point);
    } else if constexpr (std::is_same_v<T, ConnectorData>) {
        Fields c(f.Key("connector"));
        c.Key("direction").Point(b.connector.Direction);
        c.Key("origin").Point(b.connector.Origin);
        c.Key("type").Int(b.connector.Type);
        c.End();
        f.Key("type").Int(b.connector.Type);
    } else if constexpr (std::is_same_v<T, FamilyParameterData>) {
        f.Key("description").String(b.description);
        f.Key("group").Int(b.group);
        f.Key("guid").String(b.guid.ToString());
        f.Key("name").String(b.name);
        f.Key("type").Int(b.type);
    } else if constexpr (std::is_same_v<T, ProjectParameterData>) {
        f.Key("categories").BeginArray();
        for (int32_t c : b.categories) w.Int(c);
        w.EndArray();
        f.Key("description").String(b.description);
        f.Key("group").Int(b.group);
        if (b.guid) f.Key("guid").String(b.guid->ToString());
        else f.Key("guid").Null();
        f.Key("instance").Bool(b.instance);
        f.Key("name").String(b.name);
        f.Key("type").Int(b.type);
    } else if constexpr (std::is_same_v<T, MaterialData>) {
        f.Key("color").UInt(b.color);
    } else if constexpr (std::is_same_v<T, LevelData>) {
        f.Key("elevation").Double(b.elevation);
        f.Key("name").String(b.name);
    }
    f.End();
}

// The nested form of a whole document (a family's content), its keys in order.
void WriteDocument(Writer& w, const DatabaseContent& c) {
    Fields f(w);
    f.Key("category").Int(c.category);
    f.Key("elements").BeginArray();
    for (const auto& e : c.elements) dbjson::WriteElement(w, e);
    w.EndArray();
    f.Key("format").String("kelvane-database");
    f.Key("kind").String(KindName(c.kind));
    f.Key("nextId").Int(c.nextId);
    f.Key("version").Int(1);
    f.End();
}

}  // namespace

std::string dbjson::NodeForm(const StrakeBmGNode& node) {
    // Written into a buffer of the thread's that has long grown to size, then copied once:
    // a form kept for every node takes its length, not the room a growing string leaves.
    thread_local std::string text;
    text.clear();
    Writer w(text);
    WriteNodeData(w, node);
    return std::string(text);
}

void dbjson::WriteData(Writer& w, const ElementData& data) {
    std::visit(
        [&](const auto& body) {
            if constexpr (std::is_same_v<std::decay_t<decltype(body)>, StoredData>) w.Raw(body.json);
            else WriteBody(w, body, data.Parameters());
        },
        data.Get());
}

void dbjson::WriteElement(Writer& w, const DatabaseElement& e) {
    Fields f(w);
    WriteData(f.Key("data"), e.data);
    f.Key("id").Int(e.id);
    f.Key("type").String(e.type);
    f.End();
}

namespace {

// One element to a line, so that files stay readable and diff well. The text goes to the file
// in blocks of elements, so that a project is never held twice in memory; a few threads turn
// the blocks into text while the blocks before them are written.
Error SaveContent(files::PendingFile& file, const DatabaseContent& c) {
    constexpr size_t kElementsPerBlock = 512;
    constexpr size_t kThreads = 4;
    Error failed;
    auto wrote = [&](Error e) {
        failed = std::move(e);
        return !failed;
    };
    std::string head;
    Writer w(head);
    head += "{\n \"format\": \"kelvane-database\",\n \"version\": 1,\n \"kind\": ";
    w.String(KindName(c.kind));
    head += ",\n \"category\": " + std::to_string(c.category);
    head += ",\n \"nextId\": " + std::to_string(c.nextId);
    head += ",\n \"elements\": [";
    if (!wrote(file.Write(head))) return failed;
    size_t blocks = (c.elements.size() + kElementsPerBlock - 1) / kElementsPerBlock;
    size_t threads = std::min<size_t>(kThreads, std::thread::hardware_concurrency());
    auto make = [&](size_t b, std::string& out) {
        size_t end = std::min(c.elements.size(), (b + 1) * kElementsPerBlock);
        for (size_t i = b * kElementsPerBlock; i < end; ++i) {
            out += i ? ",\n  " : "\n  ";
            Writer element(out);
            dbjson::WriteElement(element, c.elements[i]);
        }
    };
    try {
        if (!ForEachBlockInOrder(blocks, threads, make,
                                 [&](const std::string& text) { return wrote(file.Write(text)); }))
            return failed;
    } catch (const jsonwrite::BadText& e) {
        return Error::Because("cannot write", file.Target(), e.what());
    }
    if (!wrote(file.Write(c.elements.empty() ? "]\n}\n" : "\n ]\n}\n"))) return failed;
    return file.Finish();
}

// ---------------------------------------------------------------- reading

using namespace jsonread;

// The element's data, checked and kept as it stands, and its name when it has one. The normal
// of a reference plane is a point; as the element's type may come after its data, a normal that
// is none is left in `badNormal` for the caller to refuse when the element is a reference plane.
StoredData ReadStoredData(od::value v, std::optional<Malformed>& badNormal) {
    auto object = Expect(v, v.get_object(), "an object");
    std::string_view raw = Take(object.raw_json());
    StoredData data;
    try {
        data.json = jsonwrite::Compact(raw);
    } catch (const jsonwrite::BadText& e) {
        throw Malformed(e.what(), raw.data());
    }
    Check(object.reset().error());
    bool named = false;
    ForEachField(object, [&](std::string_view key, od::value x) {
        if (key == "name" && !named) {
            named = true;
            if (x.type() == od::json_type::string) data.name = Text(x);
        } else if (key == "normal" && !badNormal) {
            try {
                ReadPoint(x);
            } catch (Malformed& e) {
                badNormal = std::move(e);
                badNormal->Within("normal", nullptr);
                badNormal->Within("data", nullptr);
            }
        }
    });
    return data;
}

constexpr std::string_view kHeadMembers[] = {"format", "version", "kind", "category", "nextId", "elements"};
constexpr std::string_view kElementMembers[] = {"id", "type", "data"};

void ReadContent(od::document& doc, DatabaseKind kind, DatabaseContent& c) {
    FileHead head("kelvane-database", "not a database file of version 1", kHeadMembers);
    std::string kindText;
    bool hasKind = false, hasElements = false;
    od::value kindValue;  // its place is asked only of a file of another kind
    od::object root = Root(doc);
    ForEachField(root, [&](std::string_view key, od::value x) {
        if (head.Take(key, x)) return;
        if (key == "kind") {
            kindValue = x;
            kindText = Text(x);
            hasKind = true;
        } else if (key == "category") {
            c.category = Integer<int32_t>(x);
        } else if (key == "nextId") {
            c.nextId = Integer<int64_t>(x);
        } else if (key == "elements") {
            hasElements = true;
            c.elements.clear();
            ForEachItem(x, [&](od::value e) {
                DatabaseElement el;
                bool hasId = false, hasType = false, hasData = false;
                std::optional<Malformed> badNormal;
                auto element = Expect(e, e.get_object(), "an object");
                ForEachField(element, [&](std::string_view k, od::value y) {
                    if (k == "id") {
                        el.id = Integer<int64_t>(y);
                        hasId = true;
                    } else if (k == "type") {
                        el.type = Text(y);
                        el.kind = ElementKindOf(el.type);
                        hasType = true;
                    } else if (k == "data") {
                        el.data = ElementData(ReadStoredData(y, badNormal));
                        hasData = true;
                    }
                });
                if (!hasId) RefuseMissing(element, "id", kElementMembers);
                if (!hasType) RefuseMissing(element, "type", kElementMembers);
                if (badNormal && el.kind == ElementKind::ReferencePlane) throw *badNormal;
                if (!hasData) el.data = ElementData(StoredData{"{}", ""});
                c.elements.push_back(std::move(el));
            });
        }
    });
    End(doc);
    head.Check(root);
    if (!hasKind) RefuseMissing(root, "kind", kHeadMembers);
    if (kindText != KindName(kind))
        RefuseMember("kind", kindValue, std::string("not a ") + KindName(kind) + " database");
    if (!hasElements) RefuseMissing(root, "elements", kHeadMembers);
}

static_assert(kDatabaseReadPadding >= simdjson::SIMDJSON_PADDING);

class JsonDatabaseStore final : public DatabaseStore {
public:
    Error Load(files::Fd file, const std::string& path, DatabaseKind kind, DatabaseContent& out) override {
        Result<files::FileBytes> read = files::ReadOpenFile(std::move(file), path, kDatabaseReadPadding);
        if (!read.HasValue()) return read.Failure();
        return Load(read.Value(), path, kind, out);
    }

    Error Load(const files::FileBytes& file, const std::string& path, DatabaseKind kind,
               DatabaseContent& out) override {
        if (file.bytes.size() < file.size + simdjson::SIMDJSON_PADDING) {
            files::FileBytes padded{std::string(file.bytes, 0, file.size), file.size};
            padded.bytes.resize(file.size + simdjson::SIMDJSON_PADDING);
            return Load(padded, path, kind, out);
        }
        const std::string& bytes = file.bytes;
        size_t size = file.size;
        DatabaseContent c;
        c.kind = kind;
        std::string_view text(bytes.data(), size);
        try {
            od::parser parser;
            od::document doc = Take(parser.iterate(Unmarked(bytes.data(), size, bytes.size())));
            ReadDocument(doc, text, [&](od::document& d) { ReadContent(d, kind, c); });
        } catch (const Malformed& e) {
            // A file of another kind is said to be so, not to be malformed.
            Refusal refused = Refused(e, text);
            if (refused.notJson) return Error::Because("not JSON", "", refused.said);
            if (e.Reason().starts_with("not a ")) return Error::Said(refused.said);
            return Error::Because("malformed database file", "", refused.said);
        }
        // Ids are checked whole and in range before anything counts with them.
        auto refuse = [&](std::string member, const std::string& why) {
            Place place = LineIndex(text).At(jsonscan::Find(text, member), {}, "member " + member);
            return Error::Because("malformed database file", "", place.Say(why));
        };
        if (c.nextId < 1) return refuse("/nextId", "expected a whole number from 1");
        for (size_t i = 0; i < c.elements.size(); ++i) {
            int64_t id = c.elements[i].id;
            std::string member = "/elements/" + std::to_string(i) + "/id";
            if (id <= 0 || id >= c.nextId)
                return refuse(member, "expected an id from 1 to nextId - 1 (" + std::to_string(c.nextId - 1) + ")");
            if (i > 0 && id <= c.elements[i - 1].id) return refuse(member, "expected an id above the one before it");
        }
        out = std::move(c);
        return {};
    }

    Error Save(files::PendingFile& file, const DatabaseContent& content) override { return SaveContent(file, content); }
};

}  // namespace

std::shared_ptr<DatabaseStore> MakeJsonDatabaseStore() { return std::make_shared<JsonDatabaseStore>(); }

}  // namespace kelvane
