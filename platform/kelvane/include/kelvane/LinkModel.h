// CAD export model stand-in: the objects of a link file, read from the JSON form described in
// FORMAT.md straight into plain structs. Everything here is read-only once Load has returned, so
// several threads may read it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/StringUtils.h"

namespace kelvane::link {

using math::Point;

enum class GeometryKind {
    Solid,  // a bare solid that only carries its original mesh
    Solids,
    Extrusion,
    Blend,
    Revolution,
    Sweep,
    SweptBlend,
    PolygonMesh,
    Curve,
    Loop,
    PolyLine,
};

// The name of a kind in the link file ("polygonMesh", ...).
const char* GeometryKindName(GeometryKind kind);

struct RevitVisibility {
    bool IsShownInCoarse = true;
    bool IsShownInMedium = true;
    bool IsShownInFine = true;
};

// The faces of a mesh, each a run of vertex indices, with their extremes kept at reading so that
// a mesh is checked without walking its faces again.
struct MeshFaces {
    std::vector<int32_t> Indices;  // every face's indices, face after face
    std::vector<uint32_t> Ends;    // for each face, the end of its run in Indices
    int32_t Smallest = 0;          // the least index (0 without indices)
    int32_t Largest = -1;          // the greatest index (-1 without indices)
    uint32_t FewestPerFace = 0;    // the fewest indices of any face (0 without faces)

    size_t Count() const { return Ends.size(); }
    std::span<const int32_t> Face(size_t i) const {
        uint32_t begin = i == 0 ? 0 : Ends[i - 1];
        return {Indices.data() + begin, Ends[i] - begin};
    }
    // Appends a face; the extremes follow.
    void Add(std::span<const int32_t> face);
};

struct RevitMesh {
    std::vector<Point> Vertices;
    // Shared by the copies of a mesh: moving or rotating a mesh leaves its faces as they are.
    // None for a mesh without faces.
    std::shared_ptr<const MeshFaces> Faces;
    uint32_t MaterialColor = 0;

    size_t FaceCount() const { return Faces ? Faces->Count() : 0; }
};

struct RevitGeometry;
using RevitGeometryPtr = std::shared_ptr<const RevitGeometry>;

class RevitGeometries {
public:
    void Add(RevitGeometryPtr g) { items_.push_back(std::move(g)); }
    size_t Count() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const RevitGeometryPtr& operator[](size_t i) const { return items_[i]; }

private:
    friend struct RevitGeometry;
    std::vector<RevitGeometryPtr> items_;
};

// One geometry of any kind; the fields a kind does not use stay empty.
struct RevitGeometry {
    GeometryKind Kind = GeometryKind::Solid;
    uint32_t MaterialColor = 0;  // 0 = none
    std::optional<RevitVisibility> Visibility;

    std::vector<Point> Profile;       // extrusion, blend bottom, revolution, sweep, swept-blend start
    std::vector<Point> Profile2;      // blend top, swept-blend end
    std::vector<Point> Path;          // sweep and swept-blend path
    std::vector<Point> Points;        // curve, polyline, loop
    double Height = 0;                // extrusion, blend
    Point AxisOrigin, AxisDirection;  // revolution
    double Angle = 0;                 // revolution, radians
    std::vector<RevitMesh> Meshes;    // polygon mesh
    RevitGeometryPtr OriginalMesh;    // solids: the mesh the solid was made from, or none
    RevitGeometries Solids, Voids;    // compound of solids

    bool IsSolid() const;  // RevitSolid or one of the kinds derived from it
    const RevitVisibility* GetVisibility() const { return Visibility ? &*Visibility : nullptr; }
    // A deep copy: the original mesh and the members of a compound are copied too, so that
    // moving the copy leaves the original untouched.
    std::shared_ptr<RevitGeometry> Clone() const;
    // Transform every point in place (directions are only rotated). Children that another
    // geometry shares are replaced by transformed copies; those of a clone are changed in place.
    void Rotate(const math::Matrix& matrix);
    void Move(const Point& offset);
};

struct RevitConnector {
    int32_t Type = 0;
    Point Origin;
    Point Direction;
};

struct RevitParameter {
    std::string ParameterKey;  // group, ".", name
    std::string Name;
    std::string Value;
    std::string Group;
};

struct RevitLevel {
    int32_t ID = 0;
    std::string Name;
    double Elevation = 0;
};

struct RevitParts {
    int32_t ID = 0;
    std::string Name;
    std::string FamilyName;
    std::string UniqueID;
    RevitGeometries Geometries;
    std::vector<RevitConnector> Connectors;
};

struct RevitMEPFamily {
    int32_t ID = 0;
    std::string Name;
    std::string FullName;
    int32_t CategoryID = -1;
    std::string PartType;
    std::string BunruiGroupKey;
    std::vector<RevitParameter> Parameters;
    std::map<int32_t, std::string> TypeNames;
    std::map<int32_t, std::string> PartTypes;
};

enum class ElementType { Element = 0, PartsInstance = 1, MEPPartsInstance = 2 };

class RevitElement {
public:
    RevitElement() = default;
    RevitElement(const RevitElement&) = default;
    RevitElement(RevitElement&&) = default;
    RevitElement& operator=(const RevitElement&) = default;
    RevitElement& operator=(RevitElement&&) = default;
    virtual ~RevitElement() = default;

    int32_t ID = 0;
    int32_t CategoryID = -1;
    uint32_t MaterialColor = 0;
    std::string PivraGuid;
    uint32_t PivraEntityID = 0;
    uint32_t PivraExternalID = 0;  // 0 = none
    ElementType Type = ElementType::Element;
    std::string ElementClassName;
    std::vector<RevitParameter> Parameters;
    RevitGeometries Geometries;
};

class RevitPartsInstance : public RevitElement {
public:
    int32_t PartsID = 0;
    Point Point_, Normal, Vector;
};

class RevitMEPPartsInstance : public RevitPartsInstance {
public:
    int32_t MEPFamilyID = 0;
    int32_t MEPTypeID = 0;
    bool Mirrored = false;
};

class RevitContents {
public:
    int32_t ContentsID = 0;
    const std::vector<std::shared_ptr<const RevitElement>>& Elements() const { return elements_; }
    const RevitElement* Element(int32_t id) const;
    const std::map<int32_t, RevitLevel>& Levels() const { return levels_; }
    const RevitParts* Parts(int32_t id) const;
    const std::map<int32_t, RevitParts>& PartsCollection() const { return parts_; }
    const std::map<int32_t, RevitMEPFamily>& MEPFamilies() const { return mepFamilies_; }
    const RevitMEPFamily* MEPFamily(int32_t id) const;
    const std::map<std::string, int32_t>* ParameterOrders() const {
        return parameterOrders_ ? &*parameterOrders_ : nullptr;
    }

private:
    friend class ContentsReader;
    std::vector<std::shared_ptr<const RevitElement>> elements_;
    // The elements by id, sorted by id.
    std::vector<std::pair<int32_t, const RevitElement*>> elementIndex_;
    std::map<int32_t, RevitLevel> levels_;
    std::map<int32_t, RevitParts> parts_;
    std::map<int32_t, RevitMEPFamily> mepFamilies_;
    std::optional<std::map<std::string, int32_t>> parameterOrders_;
};

class MembersPassedOver;

class RevitFile {
public:
    // Load results.
    static constexpr int Loaded = 0;
    static constexpr int Stopped = 1;     // a progress handler asked to stop
    static constexpr int Unreadable = 2;  // missing or unreadable file
    static constexpr int Malformed = 3;   // not a link file of a known version
    static constexpr int BadKind = 4;     // a file kind other than 2

    // Made on the working folder that the CAD export model's loader works in. This loader reads
    // the link file alone and keeps nothing there.
    explicit RevitFile(std::string workingFolder) : workingFolder_(std::move(workingFolder)) {}

    // Handlers get the percentage read so far and return true to stop the loader.
    std::vector<std::function<bool(int)>> UpdateProgress;

    // Only a regular file is read: a FIFO or device is Unreadable at once. Running out of
    // memory raises std::bad_alloc instead of calling the file malformed.
    int Load(const std::string& path, int kind);
    // Why the last load failed: no error after one that loaded or that a handler stopped.
    const Error& Failure() const { return failure_.Get(); }
    // What the last load passed over, a line for each name of a member that it does not read,
    // with the file and the place of the first such member; Load writes them in the export log.
    const std::vector<std::string>& IgnoredMembers() const { return ignoredMembers_; }

    // Key 0 is the exported (first) block; any other key is a block's ContentsID.
    const RevitContents* Contents(int32_t key) const;
    const std::vector<std::unique_ptr<RevitContents>>& Values() const { return contents_; }
    const std::string& AppVersionBuild() const { return appVersionBuild_; }
    uint32_t LoadFileFormatVersion() const { return loadFileFormatVersion_; }
    // The SHA-256 of the bytes loaded, as hexadecimal digits; empty until a load has read
    // the whole file.
    const std::string& ContentHash() const { return contentHash_; }

private:
    // Load: the Error of the load, and its result in `code`.
    Error Read(const std::string& path, int kind, int& code);
    bool Report(int percent);
    // Reads the document in `bytes` (padded for the parser); false when the handler stopped it.
    bool Read(std::string& bytes, size_t size, MembersPassedOver& ignored);
    std::string workingFolder_;
    LastFailure failure_;
    std::string appVersionBuild_;
    std::string contentHash_;
    std::vector<std::string> ignoredMembers_;
    uint32_t loadFileFormatVersion_ = 0;
    std::vector<std::unique_ptr<RevitContents>> contents_;
};

}  // namespace kelvane::link
