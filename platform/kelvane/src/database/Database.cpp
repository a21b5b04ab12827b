/*
 * Holds the elements of a database in memory, loads and saves them through StrakeCore::Store(),
 * and adds new ones while a transaction is open. The Create methods turn their input into an
 * element body and hand it to Add, which gives the id and enters the element in the name index and
 * the directory. Those two are derived from content_, so they must be refilled whenever it is
 * replaced, as Take does. Change notes an element's old parameters in the journal before they are
 * altered. The public methods that can say why they failed pass their Error through failure_.Keep,
 * which gives the bool they return.
 */
#include "kelvane/Database.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "GeometryChecks.h"
#include "kelvane/Core.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"

namespace fs = std::filesystem;

namespace kelvane {

using namespace geomcheck;

namespace {

// Copies the geometry, so that an element keeps its shape whatever the caller does with its own
// afterwards.
link::RevitGeometryPtr Shared(const link::RevitGeometry& g) { return std::make_shared<const link::RevitGeometry>(g); }

}  // namespace

bool StrakeBmDatabase::LoadFile(const std::string& path) {
    files::Result<files::Fd> fd = files::OpenRegularFile(path);
    return failure_.Keep(fd.HasValue() ? Load(std::move(fd).Value(), path) : fd.Failure());
}

// Loads into a local content first: when the store reports an error, the elements, names and
// journal held so far stay as they were. The kind of this database goes along as the kind to load.
Error StrakeBmDatabase::Load(files::Fd file, const std::string& path) {
    DatabaseContent c;
    if (Error e = StrakeCore::Store().Load(std::move(file), path, content_.kind, c)) return e;
    Take(std::move(c));
    return {};
}

// Reads the bytes without touching the state of the database; the LoadFile that takes such bytes
// does the rest. They are read with kDatabaseReadPadding, which a caller bringing bytes of its own
// should keep to.
Result<files::FileBytes> StrakeBmDatabase::ReadFile(const std::string& path) {
    files::Result<files::Fd> fd = files::OpenRegularFile(path);
    if (!fd.HasValue()) return fd.Failure();
    return files::ReadOpenFile(std::move(fd).Value(), path, kDatabaseReadPadding);
}

bool StrakeBmDatabase::LoadFile(const files::FileBytes& file, const std::string& path) {
    DatabaseContent c;
    Error e = StrakeCore::Store().Load(file, path, content_.kind, c);
    // Must come before the Keep below, which moves the error away.
    if (!e) Take(std::move(c));
    return failure_.Keep(std::move(e));
}

// Replaces the whole content and brings all that hangs on it in line. The journal goes, as its ids
// and saved parameters belong to the old elements; names and directory are made anew from the new
// ones, so they must follow the move.
void StrakeBmDatabase::Take(DatabaseContent&& c) {
    content_ = std::move(c);
    journal_.reset();
    RebuildNames();
    directory_.Clear();
    for (const auto& e : content_.elements) directory_.Append(e.id, e.kind);
}

// Refused inside a transaction, because Add puts elements straight into content_: a save then
// would write some that a rollback may still take away.
bool StrakeBmDatabase::SaveFile(files::PendingFile& file) {
    return failure_.Keep(InTransaction() ? Error::Said("a transaction is still open")
                                         : StrakeCore::Store().Save(file, content_));
}

// Appends an element under the next free id. Outside a transaction it returns an error and leaves
// id untouched; when the ids have run out it throws instead, so that failure does not pass through
// the caller's Keep.
Error StrakeBmDatabase::Add(ElementKind kind, ElementData::Body body, int64_t& id) {
    if (!InTransaction()) return Error::Said("no open transaction");
    // The greatest int64_t is never given out, since counting nextId past it would overflow; the
    // last id given is one less.
    if (content_.nextId == std::numeric_limits<int64_t>::max())
        throw RaisedError(Error::Because(std::string("cannot add the ") + ElementKindName(kind), "",
                                         "the database has no element id left"));
    content_.elements.push_back({content_.nextId, ElementKindName(kind), ElementData(std::move(body)), kind});
    id = content_.nextId++;
    IndexName(content_.elements.back());
    directory_.Append(id, kind);
    return {};
}

// Call it before altering an element, as it saves the parameters as they stand at the call. False
// means that no transaction is open and the element must be left alone.
bool StrakeBmDatabase::Change(DatabaseElement& element) {
    if (!InTransaction()) return false;
    // Elements made inside the transaction go as a whole when it rolls back.
    if (element.id < journal_->nextId) {
        // Only the state before the first change counts: when element 7 is set to "a" and then to
        // "b", the second call finds 7 here and keeps what was saved before "a".
        for (const auto& old : journal_->changed)
            if (old.first == element.id) return true;
        journal_->changed.emplace_back(element.id, element.data.SaveParameters());
    }
    return true;
}

// Ids grow with every element, so the elements stay sorted by id; those made here are
// consecutive, so that an element made here is where its distance from the last one says.
const DatabaseElement* StrakeBmDatabase::Find(int64_t id) const {
    const auto& all = content_.elements;
    if (all.empty()) return nullptr;
    int64_t last = all.back().id;
    // With ids 3, 10, 11 and 12, a search for 11 is 1 from the last, so index 4 - 1 - 1 = 2 holds
    // it. A search for 9 is 3 away and lands on id 3, which does not match, so the binary search
    // decides.
    if (id <= last && static_cast<uint64_t>(last - id) < all.size()) {
        const auto& e = all[all.size() - 1 - static_cast<size_t>(last - id)];
        if (e.id == id) return &e;
    }
    // Handles ids before a gap, and relies on the elements being sorted by id.
    auto it =
        std::lower_bound(all.begin(), all.end(), id, [](const DatabaseElement& e, int64_t v) { return e.id < v; });
    return it != all.end() && it->id == id ? &*it : nullptr;
}

DatabaseElement* StrakeBmDatabase::Find(int64_t id) {
    // Casting const away is sound, as this object is not const here. Without as_const the call
    // would pick this same overload and never end.
    return const_cast<DatabaseElement*>(std::as_const(*this).Find(id));
}

const DatabaseElement* StrakeBmDatabase::GetElement(int64_t id) const { return Find(id); }

std::optional<StrakeBmElement> StrakeBmDatabase::GetElementForChange(int64_t id) {
    // The pointer is only tested, not kept: the StrakeBmElement carries the id, and AddParameter
    // looks the element up again, so elements added in between do it no harm.
    if (!Find(id)) return std::nullopt;
    return StrakeBmElement(*this, id);
}

std::optional<StrakeBmObjectHandle> StrakeBmDatabase::GetObjectId(int64_t id) const {
    // Answered from the directory alone, which Add and Take keep in step with the elements.
    auto kind = directory_.Find(id);
    if (!kind) return std::nullopt;
    return StrakeBmObjectHandle{id, *kind};
}

bool StrakeBmElement::AddParameter(const StrakeBmObjectHandle& parameter, const std::string& value) {
    const DatabaseElement* p = db_.Find(parameter.id);
    // The kind is read from the stored element, not from the handle, so a handle to anything but a
    // parameter is refused whatever kind it claims.
    if (!p || (p->kind != ElementKind::ProjectParameter && p->kind != ElementKind::FamilyParameter)) return false;
    DatabaseElement* e = db_.Find(id_);
    // Change has to succeed before SetParameter runs, or the journal would miss the old value.
    if (!e || !db_.Change(*e)) return false;
    e->data.SetParameter(parameter.id, value);
    return true;
}

bool StrakeBmDatabase::CreateDirectShapeElement(const StrakeBmGNodes& nodes, int32_t category, int64_t& id) {
    // The explicit copy is a temporary, which selects the overload that moves; passing nodes
    // itself would call this one again.
    return CreateDirectShapeElement(StrakeBmGNodes(nodes), category, id);
}

bool StrakeBmDatabase::CreateDirectShapeElement(StrakeBmGNodes&& nodes, int32_t category, int64_t& id) {
    return failure_.Keep(Add(ElementKind::DirectShape, NodeShapeData{category, std::move(nodes)}, id));
}

bool StrakeBmDatabase::LoadFamily(const std::string& path, int64_t& familyId) {
    // Names the family after the file, without folder and last extension: "parts/Pump.v2.rfa"
    // gives "Pump.v2".
    return LoadFamily(path, fs::path(path).stem().string(), familyId);
}

bool StrakeBmDatabase::LoadFamily(const std::string& path, const std::string& name, int64_t& familyId) {
    // Add would refuse too, but only after the whole family had been read.
    if (!InTransaction()) return failure_.Keep(Error::Said("no open transaction"));
    files::Result<files::Fd> fd = files::OpenRegularFile(path);
    return failure_.Keep(fd.HasValue() ? LoadFamily(std::move(fd).Value(), path, name, familyId) : fd.Failure());
}

bool StrakeBmDatabase::LoadFamily(const files::PendingFile& file, const std::string& name, int64_t& familyId) {
    if (!InTransaction()) return failure_.Keep(Error::Said("no open transaction"));
    // Reads the family back from a file still pending; its target serves as the path given to
    // Load.
    files::Result<files::Fd> fd = file.OpenForReading();
    return failure_.Keep(fd.HasValue() ? LoadFamily(std::move(fd).Value(), file.Target(), name, familyId)
                                       : fd.Failure());
}

// The family is loaded as a content of its own and kept whole, shared and const, inside one
// element. Its elements do not join those of this database, so their ids cannot clash with the ids
// here.
Error StrakeBmDatabase::LoadFamily(files::Fd file, const std::string& path, const std::string& name,
                                   int64_t& familyId) {
    DatabaseContent family;
    if (Error e = StrakeCore::Store().Load(std::move(file), path, DatabaseKind::Family, family)) return e;
    return Add(ElementKind::Family, FamilyData{name, std::make_shared<const DatabaseContent>(std::move(family))},
               familyId);
}

bool StrakeBmDatabase::CreateFamilyInstance(int64_t familyId, const math::Point& point, const math::Matrix& matrix,
                                            int64_t& id) {
    const DatabaseElement* family = GetElement(familyId);
    // An id of some other element is refused as well, so that an instance always refers to a
    // family.
    if (!family || family->kind != ElementKind::Family)
        return failure_.Keep(Error::Said("no family has the id " + std::to_string(familyId)));
    if (!Finite(point)) return failure_.Keep(Error::Said("the point of the instance is not finite"));
    return failure_.Keep(Add(ElementKind::FamilyInstance, FamilyInstanceData{familyId, point, matrix}, id));
}

// Both ways to make a shape from a mesh come through here and differ only in the compatible flag
// stored with it. The mesh is checked before it is copied.
Error StrakeBmDatabase::DirectShape(const link::RevitGeometry& mesh, int32_t category, bool compatible, int64_t& id) {
    if (!ValidMesh(mesh))
        return Error::Said("every mesh needs three finite vertices or more and faces of three of them or more");
    return Add(ElementKind::DirectShape, MeshShapeData{category, compatible, Shared(mesh)}, id);
}

bool StrakeBmDatabase::CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category, int64_t& id) {
    return failure_.Keep(DirectShape(mesh, category, false, id));
}

bool StrakeBmDatabase::CreateDirectShapeElementForCompatiblePivraLinkFile(const link::RevitGeometry& mesh,
                                                                          int32_t category, int64_t& id) {
    return failure_.Keep(DirectShape(mesh, category, true, id));
}

bool StrakeBmDatabase::CreateMatrialElement(uint32_t color, int64_t& id) {
    return failure_.Keep(Add(ElementKind::Material, MaterialData{color}, id));
}

bool StrakeBmDatabase::CreateLevel(const std::string& name, double elevation, int64_t& id) {
    if (name.empty()) return failure_.Keep(Error::Said("a level needs a name"));
    if (!std::isfinite(elevation)) return failure_.Keep(Error::Said("the elevation is not finite"));
    // The name is looked up together with the kind. This check comes before the one for a
    // transaction, which is left to Add, so a taken name is reported first even when none is open.
    if (NameTaken(ElementKind::Level, name)) return failure_.Keep(Error::Said("a level of the name is there already"));
    return failure_.Keep(Add(ElementKind::Level, LevelData{name, elevation}, id));
}

bool StrakeBmFamilyDatabase::CreateExtrusionElement(const link::RevitGeometry& g, bool solid, int64_t& id) {
    // One geometry type serves all shapes, so Kind must match the method called. A negative height
    // passes, while NaN, which is not equal to 0, is caught by isfinite.
    if (g.Kind != link::GeometryKind::Extrusion || !Profile(g.Profile) || g.Height == 0 || !std::isfinite(g.Height))
        return failure_.Keep(Error::Said(
            "an extrusion needs a profile of three finite points or more and a finite height other than 0"));
    return failure_.Keep(Add(ElementKind::Extrusion, SolidData{solid, Shared(g)}, id));
}

bool StrakeBmFamilyDatabase::CreateBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id) {
    if (g.Kind != link::GeometryKind::Blend || !Profile(g.Profile) || !Profile(g.Profile2) || g.Height == 0 ||
        !std::isfinite(g.Height))
        return failure_.Keep(
            Error::Said("a blend needs two profiles of three finite points or more and a finite height other than 0"));
    return failure_.Keep(Add(ElementKind::Blend, SolidData{solid, Shared(g)}, id));
}

bool StrakeBmFamilyDatabase::CreateRevolutionElement(const link::RevitGeometry& g, bool solid, int64_t& id) {
    // The axis need not have length 1, only be finite and not zero, since a zero direction gives
    // nothing to turn about. A negative angle passes.
    if (g.Kind != link::GeometryKind::Revolution || !Profile(g.Profile) || IsZero(g.AxisDirection) ||
        !Finite(g.AxisDirection) || !Finite(g.AxisOrigin) || g.Angle == 0 || !std::isfinite(g.Angle))
        return failure_.Keep(
            Error::Said("a revolution needs a profile of three finite points or more, a finite axis and a finite "
                        "angle other than 0"));
    return failure_.Keep(Add(ElementKind::Revolution, SolidData{solid, Shared(g)}, id));
}

bool StrakeBmFamilyDatabase::CreateSweepElement(const link::RevitGeometry& g, bool solid, int64_t& id) {
    if (g.Kind != link::GeometryKind::Sweep || !Profile(g.Profile) || g.Path.size() < 2 || !AllFinite(g.Path))
        return failure_.Keep(
            Error::Said("a sweep needs a profile of three finite points or more and a path of two or more"));
    return failure_.Keep(Add(ElementKind::Sweep, SolidData{solid, Shared(g)}, id));
}

bool StrakeBmFamilyDatabase::CreateSweptBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id) {
    if (g.Kind != link::GeometryKind::SweptBlend || !Profile(g.Profile) || !Profile(g.Profile2) || g.Path.size() < 2 ||
        !AllFinite(g.Path))
        return failure_.Keep(
            Error::Said("a swept blend needs two profiles of three finite points or more and a path of two or more"));
    return failure_.Keep(Add(ElementKind::SweptBlend, SolidData{solid, Shared(g)}, id));
}

bool StrakeBmFamilyDatabase::CreateCurveElement(const link::RevitGeometry& g, int64_t& id) {
    // A curve whose first and last points are equal is refused, even with other points between
    // them.
    if (g.Kind != link::GeometryKind::Curve || g.Points.size() < 2 || !AllFinite(g.Points) ||
        g.Points.front() == g.Points.back())
        return failure_.Keep(Error::Said("a curve needs two finite points or more, its ends apart"));
    return failure_.Keep(Add(ElementKind::Curve, CurveData{Shared(g)}, id));
}

// Adds a line between each two neighbours, and one from the last point back to the first when
// closed. Four points give 3 lines open and 4 closed, the fourth ending at (3 + 1) % 4 = 0. The
// ids are appended to what the caller's list already holds.
Error StrakeBmFamilyDatabase::Lines(const std::vector<math::Point>& points, bool closed, std::vector<int64_t>& ids) {
    // Adding 1 to i, rather than taking 1 from size(), keeps an empty list from wrapping round to
    // a huge count.
    for (size_t i = 0; i + (closed ? 0 : 1) < points.size(); ++i) {
        int64_t id;
        if (Error e = Add(ElementKind::Line, LineData{points[i], points[(i + 1) % points.size()]}, id)) return e;
        ids.push_back(id);
    }
    return {};
}

bool StrakeBmFamilyDatabase::CreatePolylineElements(const link::RevitGeometry& g, std::vector<int64_t>& ids) {
    if (!InTransaction()) return failure_.Keep(Error::Said("no open transaction"));
    if (g.Kind != link::GeometryKind::PolyLine || g.Points.size() < 2 || !AllFinite(g.Points))
        return failure_.Keep(Error::Said("a polyline needs two finite points or more"));
    return failure_.Keep(Lines(g.Points, false, ids));
}

bool StrakeBmFamilyDatabase::CreateLoopElements(const link::RevitGeometry& g, std::vector<int64_t>& ids) {
    if (!InTransaction()) return failure_.Keep(Error::Said("no open transaction"));
    // Two points would give one line and the same line back again, so a loop starts at three.
    if (g.Kind != link::GeometryKind::Loop || g.Points.size() < 3 || !AllFinite(g.Points))
        return failure_.Keep(Error::Said("a loop needs three finite points or more"));
    return failure_.Keep(Lines(g.Points, true, ids));
}

bool StrakeBmFamilyDatabase::CreateFamilyGeomCombination(const std::vector<int64_t>& solids,
                                                         const std::vector<int64_t>& voids, int64_t& id) {
    // Both lists must hold something, and each id in them must be found before the element that
    // refers to them is added.
    if (solids.empty() || voids.empty()) return failure_.Keep(Error::Said("a combination needs solids and voids"));
    for (auto list : {&solids, &voids})
        for (auto e : *list)
            if (!GetElement(e)) return failure_.Keep(Error::Said("no element has the id " + std::to_string(e)));
    return failure_.Keep(Add(ElementKind::GeomCombination, GeomCombinationData{solids, voids}, id));
}

bool StrakeBmFamilyDatabase::CreateConnectorElement(const link::RevitConnector& connector, int64_t& id) {
    if (IsZero(connector.Direction) || !Finite(connector.Direction) || !Finite(connector.Origin))
        return failure_.Keep(Error::Said("a connector needs a finite origin and a finite direction other than 0"));
    return failure_.Keep(Add(ElementKind::Connector, ConnectorData{connector}, id));
}

bool StrakeBmFamilyDatabase::CreateFamilyParameter(const std::string& name, const std::string& description,
                                                   int32_t type, int32_t group, const math::GUID& guid, int64_t& id) {
    if (name.empty()) return failure_.Keep(Error::Said("a parameter needs a name"));
    if (NameTaken(ElementKind::FamilyParameter, name))
        return failure_.Keep(Error::Said("a parameter of the name is there already"));
    return failure_.Keep(
        Add(ElementKind::FamilyParameter, FamilyParameterData{name, description, type, group, guid}, id));
}

bool StrakeBmProjectDatabase::CreateProjectParameter(const std::string& name, const std::string& description,
                                                     int32_t type, int32_t group,
                                                     const std::vector<int32_t>& categories, bool instance,
                                                     const std::optional<math::GUID>& guid, int64_t& id) {
    if (name.empty()) return failure_.Keep(Error::Said("a parameter needs a name"));
    if (NameTaken(ElementKind::ProjectParameter, name))
        return failure_.Keep(Error::Said("a parameter of the name is there already"));
    // The guid is optional here, unlike that of a family parameter, and is handed on as it came,
    // present or not.
    return failure_.Keep(Add(ElementKind::ProjectParameter,
                             ProjectParameterData{name, description, type, group, categories, instance, guid}, id));
}

}  // namespace kelvane
