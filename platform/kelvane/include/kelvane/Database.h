// Core library stand-in: family and project databases, and their elements opened for changes.
// A database is an ordered set of elements in memory, each holding plain data of its kind; every
// change happens inside a transaction that is committed or rolled back as a whole. Opening and
// saving go through a DatabaseStore, so that the on-disk form can change without touching the
// callers. The kinds of element, the geometry nodes, the elements' data, the store and the
// transaction have headers of their own; this one brings them all, as every caller of a
// database needs them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvane/DatabaseStore.h"
#include "kelvane/ElementData.h"
#include "kelvane/ElementKind.h"
#include "kelvane/Error.h"
#include "kelvane/GeometryNodes.h"
#include "kelvane/LinkModel.h"
#include "kelvane/Math.h"
#include "kelvane/ObjectDirectory.h"
#include "kelvane/Transaction.h"
#include "kelvane/files/Fd.h"

namespace kelvane {

namespace files {
class PendingFile;
}

class StrakeBmDatabase;

// An element of a database opened for changes inside a transaction.
class StrakeBmElement {
public:
    StrakeBmElement(StrakeBmDatabase& db, int64_t id) : db_(db), id_(id) {}
    // Sets the value of a project parameter on the element; false outside a transaction or
    // for a handle that is no parameter.
    bool AddParameter(const StrakeBmObjectHandle& parameter, const std::string& value);
    int64_t Id() const { return id_; }

private:
    StrakeBmDatabase& db_;
    int64_t id_;
};

class StrakeBmDatabase {
public:
    virtual ~StrakeBmDatabase() = default;
    StrakeBmDatabase(const StrakeBmDatabase&) = delete;
    StrakeBmDatabase& operator=(const StrakeBmDatabase&) = delete;

    bool LoadFile(const std::string& path);
    // The whole of the file at `path`, read once, for a caller that looks at its bytes (a
    // digest) before it loads them with the LoadFile below.
    static Result<files::FileBytes> ReadFile(const std::string& path);
    // From the bytes ReadFile gave of the file at `path` (which it names in a failure), as
    // LoadFile(path) opens that file.
    bool LoadFile(const files::FileBytes& file, const std::string& path);
    // Into a file that its output folder puts in place, so that a failed save never leaves half
    // a file behind and a link under the file's name is replaced.
    bool SaveFile(files::PendingFile& file);
    // Why the last of the calls above and below that give a bool failed: what the file layer or
    // the store said, or what the database refuses ("a level needs a name"); no error after one
    // that went well.
    const Error& Failure() const { return failure_.Get(); }

    // Loads a family file into a `family` element named after the file (without extension),
    // or named `name`.
    bool LoadFamily(const std::string& path, int64_t& familyId);
    bool LoadFamily(const std::string& path, const std::string& name, int64_t& familyId);
    // From a family file saved and not yet put in place.
    bool LoadFamily(const files::PendingFile& file, const std::string& name, int64_t& familyId);
    bool CreateFamilyInstance(int64_t familyId, const math::Point& point, const math::Matrix& matrix, int64_t& id);
    bool CreateDirectShapeElement(const link::RevitGeometry& mesh, int32_t category, int64_t& id);
    // The same for link files of format versions below 1028.
    bool CreateDirectShapeElementForCompatiblePivraLinkFile(const link::RevitGeometry& mesh, int32_t category,
                                                            int64_t& id);
    // A direct shape made of geometry nodes; an empty list makes a shape without geometry.
    // Given the list to keep, the shape takes its nodes over instead of copying them.
    bool CreateDirectShapeElement(const StrakeBmGNodes& nodes, int32_t category, int64_t& id);
    bool CreateDirectShapeElement(StrakeBmGNodes&& nodes, int32_t category, int64_t& id);
    bool CreateMatrialElement(uint32_t color, int64_t& id);
    bool CreateLevel(const std::string& name, double elevation, int64_t& id);
    // The element of that id, or none.
    const DatabaseElement* GetElement(int64_t id) const;
    std::optional<StrakeBmElement> GetElementForChange(int64_t id);
    // A handle of the object of that id, or none; may be called from other threads while
    // the owning thread changes the database.
    std::optional<StrakeBmObjectHandle> GetObjectId(int64_t id) const;

    const DatabaseContent& Content() const { return content_; }
    bool InTransaction() const { return journal_.has_value(); }

protected:
    explicit StrakeBmDatabase(DatabaseKind kind) { content_.kind = kind; }
    // Appends an element inside the open transaction; refused without one. Ids that have run
    // out are no fault of the element: that raises a RaisedError.
    Error Add(ElementKind kind, ElementData::Body body, int64_t& id);
    Error DirectShape(const link::RevitGeometry& mesh, int32_t category, bool compatible, int64_t& id);
    Error LoadFamily(files::Fd file, const std::string& path, const std::string& name, int64_t& familyId);
    Error Load(files::Fd file, const std::string& path);
    DatabaseElement* Find(int64_t id);
    const DatabaseElement* Find(int64_t id) const;
    // The content of a file loaded, in place of what the database held.
    void Take(DatabaseContent&& content);
    // Whether an element of that kind already has the name (levels and parameters, whose
    // names are unique within a database).
    bool NameTaken(ElementKind kind, const std::string& name) const;

    DatabaseContent content_;
    // Each call that gives a bool ends through failure_.Keep.
    LastFailure failure_;

private:
    friend class StrakeBmTransaction;
    friend class StrakeBmElement;
    // What a roll-back needs: changes only append elements or set parameters of existing
    // ones, so that only the parameters of those are kept, not their geometry.
    struct Journal {
        size_t count = 0;
        int64_t nextId = 1;
        std::vector<std::pair<int64_t, ElementData::ParameterState>> changed;  // id, old state
    };
    // Records the old state of an element before a change inside a transaction.
    bool Change(DatabaseElement& element);
    // The names of the levels and parameters, by kind, with the id of the element that has it.
    using NameIndex = std::unordered_map<std::string, int64_t>;
    NameIndex* NamesOf(ElementKind kind);
    const NameIndex* NamesOf(ElementKind kind) const;
    void IndexName(const DatabaseElement& element);
    void UnindexName(const DatabaseElement& element);
    void RebuildNames();

    std::optional<Journal> journal_;
    NameIndex levelNames_, familyParameterNames_, projectParameterNames_;
    // What other threads read (GetObjectId); content_ itself is the owning thread's alone.
    ObjectDirectory<ElementKind> directory_;
};

class StrakeBmFamilyDatabase : public StrakeBmDatabase {
public:
    StrakeBmFamilyDatabase() : StrakeBmDatabase(DatabaseKind::Family) {}

    bool CreateExtrusionElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateRevolutionElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateSweepElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateSweptBlendElement(const link::RevitGeometry& g, bool solid, int64_t& id);
    bool CreateCurveElement(const link::RevitGeometry& g, int64_t& id);
    // One line element per segment; the new ids are appended to ids.
    bool CreatePolylineElements(const link::RevitGeometry& g, std::vector<int64_t>& ids);
    bool CreateLoopElements(const link::RevitGeometry& g, std::vector<int64_t>& ids);
    bool CreateFamilyGeomCombination(const std::vector<int64_t>& solids, const std::vector<int64_t>& voids,
                                     int64_t& id);
    bool CreateConnectorElement(const link::RevitConnector& connector, int64_t& id);
    bool CreateFamilyParameter(const std::string& name, const std::string& description, int32_t type, int32_t group,
                               const math::GUID& guid, int64_t& id);

private:
    // A line element from each point to the next, and with `closed` from the last to the first.
    Error Lines(const std::vector<math::Point>& points, bool closed, std::vector<int64_t>& ids);
};

class StrakeBmProjectDatabase : public StrakeBmDatabase {
public:
    StrakeBmProjectDatabase() : StrakeBmDatabase(DatabaseKind::Project) {}
    bool CreateProjectParameter(const std::string& name, const std::string& description, int32_t type, int32_t group,
                                const std::vector<int32_t>& categories, bool instance,
                                const std::optional<math::GUID>& guid, int64_t& id);
};

}  // namespace kelvane
