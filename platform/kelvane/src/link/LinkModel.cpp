/*
 * Holds the model of a link file in memory: loads it, looks up its blocks and elements, and
 * copies, turns and shifts its geometry. RevitFile::Load calls an outer Read, which resets the
 * object, opens the file and turns failures into a code and an Error; an inner Read parses the
 * JSON and has ContentsReader build each block. A second thread hashes the same bytes meanwhile,
 * so the buffer must outlive both. Element lookups rely on the sorted index that ContentsReader
 * leaves, and transforms clone a geometry child that has another holder before changing it.
 */
#include "kelvane/LinkModel.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <thread>

#include "LinkReader.h"
#include "kelvane/Core.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Reading.h"

namespace kelvane::link {

// These words are also what the reader matches "kind" against, so changing one changes which files
// are accepted.
const char* GeometryKindName(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Solid:
        return "solid";
    case GeometryKind::Solids:
        return "solids";
    case GeometryKind::Extrusion:
        return "extrusion";
    case GeometryKind::Blend:
        return "blend";
    case GeometryKind::Revolution:
        return "revolution";
    case GeometryKind::Sweep:
        return "sweep";
    case GeometryKind::SweptBlend:
        return "sweptBlend";
    case GeometryKind::PolygonMesh:
        return "polygonMesh";
    case GeometryKind::Curve:
        return "curve";
    case GeometryKind::Loop:
        return "loop";
    case GeometryKind::PolyLine:
        return "polyLine";
    }
    // Reached only by a value that none of the cases names.
    return "solid";
}

// Faces lie end to end in Indices, and Ends holds where each one stops. Adding {0,1,2} and then
// {2,1,3,4} gives Ends 3 and 7, Smallest 0, Largest 4 and FewestPerFace 3.
void MeshFaces::Add(std::span<const int32_t> face) {
    for (int32_t i : face) {
        // The very first index sets both bounds, whatever they held before; this works only
        // because both tests come before the push_back.
        if (Indices.empty() || i < Smallest) Smallest = Indices.empty() ? i : std::min(Smallest, i);
        if (Indices.empty() || i > Largest) Largest = Indices.empty() ? i : std::max(Largest, i);
        Indices.push_back(i);
    }
    auto size = static_cast<uint32_t>(face.size());
    // An empty face counts too: it brings the minimum down to 0 and repeats the previous end.
    FewestPerFace = Ends.empty() ? size : std::min(FewestPerFace, size);
    Ends.push_back(static_cast<uint32_t>(Indices.size()));
}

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

// The member-wise copy still points at the same children, so each is replaced by its own clone.
// Afterwards the copy is the only holder of its whole tree, and Rotate or Move can change it in
// place.
std::shared_ptr<RevitGeometry> RevitGeometry::Clone() const {
    auto copy = std::make_shared<RevitGeometry>(*this);
    if (OriginalMesh) copy->OriginalMesh = OriginalMesh->Clone();
    for (auto* list : {&copy->Solids, &copy->Voids})
        for (auto& child : list->items_) child = child->Clone();
    return copy;
}

namespace {
// Takes the matrix as three rows of four, the fourth number of a row being its offset. With a row
// 1, 0, 0, 5 and X = 2 the result is 7 with `translate` and 2 without.
Point Apply(const math::Matrix& m, const Point& p, bool translate) {
    const auto& a = m.m;
    double t = translate ? 1 : 0;
    return {a[0] * p.X + a[1] * p.Y + a[2] * p.Z + a[3] * t, a[4] * p.X + a[5] * p.Y + a[6] * p.Z + a[7] * t,
            a[8] * p.X + a[9] * p.Y + a[10] * p.Z + a[11] * t};
}

// Visits only the points that the geometry holds itself; the original mesh, solids and voids are
// left to the caller, which has to recurse into them.
template <typename F>
void ForEachPoint(RevitGeometry& g, F f, bool includeDirections) {
    for (auto* list : {&g.Profile, &g.Profile2, &g.Path, &g.Points})
        for (auto& p : *list) f(p);
    f(g.AxisOrigin);
    if (includeDirections) f(g.AxisDirection);
    for (auto& m : g.Meshes)
        for (auto& v : m.Vertices) f(v);
}

// A child that only this geometry holds (as after Clone) is changed in place; one that another
// geometry shares is replaced by a transformed copy, so that the other stays untouched.
template <typename F>
void TransformChild(RevitGeometryPtr& child, F transform) {
    if (child.use_count() == 1) {
        transform(const_cast<RevitGeometry&>(*child));  // made non-const, and held here alone
        return;
    }
    // The clone holds its own children alone, so the transform changes those in place and clones
    // nothing a second time further down.
    auto copy = child->Clone();
    transform(*copy);
    child = std::move(copy);
}
}  // namespace

// Turns about the origin of the coordinates, as the offsets of the matrix are left out. Children
// store their points in the same coordinates, so each gets the same matrix.
void RevitGeometry::Rotate(const math::Matrix& matrix) {
    ForEachPoint(
        *this, [&](Point& p) { p = Apply(matrix, p, false); }, true);
    auto rotate = [&](RevitGeometry& c) { c.Rotate(matrix); };
    if (OriginalMesh) TransformChild(OriginalMesh, rotate);
    for (auto* list : {&Solids, &Voids})
        for (auto& child : list->items_) TransformChild(child, rotate);
}

// Shifts positions only: the axis direction is passed over, since a shift would change where it
// points. With an offset of (0, 0, 3) an axis through (1, 1, 0) along (0, 0, 1) then runs through
// (1, 1, 3) along the same direction.
void RevitGeometry::Move(const Point& offset) {
    ForEachPoint(
        *this,
        [&](Point& p) {
            p = {p.X + offset.X, p.Y + offset.Y, p.Z + offset.Z};
        },
        false);
    auto move = [&](RevitGeometry& c) { c.Move(offset); };
    if (OriginalMesh) TransformChild(OriginalMesh, move);
    for (auto* list : {&Solids, &Voids})
        for (auto& child : list->items_) TransformChild(child, move);
}

// Needs elementIndex_ sorted by id and free of repeats. The distance is taken in 64 bits because
// the difference of two 32-bit ids may not fit in 32.
const RevitElement* RevitContents::Element(int32_t id) const {
    if (elementIndex_.empty()) return nullptr;
    // Link files number their elements one after the other: the entry is then where the
    // distance from the first one says.
    int64_t at = int64_t{id} - elementIndex_.front().first;
    // With ids 100, 101, 102 the id 102 is found at place 2 directly. With 100, 102, 103 place 2
    // holds 103, so the comparison fails and the binary search below finds 102.
    if (at >= 0 && at < static_cast<int64_t>(elementIndex_.size()) &&
        elementIndex_[static_cast<size_t>(at)].first == id)
        return elementIndex_[static_cast<size_t>(at)].second;
    auto it = std::lower_bound(elementIndex_.begin(), elementIndex_.end(), id,
                               [](const auto& entry, int32_t v) { return entry.first < v; });
    // The search stops at the first id that is not smaller, which may be a larger one, hence the
    // comparison.
    return it != elementIndex_.end() && it->first == id ? it->second : nullptr;
}

// The pointer leads into the map of this object and must not be used after the object is gone.
const RevitParts* RevitContents::Parts(int32_t id) const {
    auto it = parts_.find(id);
    return it == parts_.end() ? nullptr : &it->second;
}

const RevitMEPFamily* RevitContents::MEPFamily(int32_t id) const {
    auto it = mepFamilies_.find(id);
    return it == mepFamilies_.end() ? nullptr : &it->second;
}

// Key 0 stands for the first block in file order, whatever its own id. For another key the
// earliest block with that id is returned, or null.
const RevitContents* RevitFile::Contents(int32_t key) const {
    if (key == 0) return contents_.empty() ? nullptr : contents_.front().get();
    for (const auto& c : contents_)
        if (c->ContentsID == key) return c.get();
    return nullptr;
}

namespace {
using namespace jsonread;

// The members of the head of a link file.
constexpr std::string_view kFileMembers[] = {"format", "version", "appVersionBuild", "loadFileFormatVersion",
                                             "contents"};

// The SHA-256 of the bytes, worked out beside the reading on a thread of its own when one
// can be had; the digest is ready once the object goes or Digest is called.
class BackgroundHash {
public:
    // Keeps a reference to the bytes, which must neither change nor go away before the thread is
    // joined.
    BackgroundHash(const std::string& bytes, size_t size) : bytes_(bytes), size_(size) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Without a thread the hash is worked out right here; thread_ then stays unjoinable
            // and Digest returns at once.
            Run();
        }
    }
    ~BackgroundHash() {
        // Destroying a joinable std::thread ends the program, so this join is needed when the
        // parsing throws before Digest is called.
        if (thread_.joinable()) thread_.join();
    }
    std::string Digest() {
        // Only after the join may failed_ and digest_ be read, as the other thread writes them.
        if (thread_.joinable()) thread_.join();
        if (failed_) throw std::bad_alloc();
        return digest_;
    }

private:
    // An exception that left a thread's function would end the program; it is kept as a flag,
    // which Digest turns into bad_alloc on the caller's thread.
    void Run() noexcept {
        try {
            files::Sha256 hash;
            hash.Update(bytes_.data(), size_);
            digest_ = hash.HexDigest();
        } catch (...) {
            failed_ = true;
        }
    }
    const std::string& bytes_;
    size_t size_;
    std::string digest_;
    bool failed_ = false;
    std::thread thread_;
};
}  // namespace

// What kind of file a text that is no JSON from its first character on looks like, when it is
// one that a user may hand in its place, a settings file, which is XML; `at` the offset of that
// character. Empty for any other text.
[[gnu::cold]] static std::string LooksLike(std::string_view text, size_t& at) {
    size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // Returns with `at` untouched, so the caller may use it only when the text returned is not
    // empty.
    if (i == text.size() || text[i] != '<') return {};
    at = i;
    // The root element: the first tag that starts with a letter, past the declaration, comments
    // and a document type.
    for (size_t tag = text.find('<', i); tag != std::string_view::npos; tag = text.find('<', tag + 1)) {
        // In `<?xml version="1.0"?><Settings a="1">` the first tag is skipped for its question
        // mark, and the second gives the name Settings. The cast is needed because isalpha takes
        // no negative values.
        if (tag + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[tag + 1]))) {
            size_t end = text.find_first_of(" \t\r\n/>", tag + 1);
            std::string_view name =
                text.substr(tag + 1, (end == std::string_view::npos ? text.size() : end) - tag - 1);
            return "the file is XML (its root element is <" + NameSaid(name) +
                   ">), as a settings file is, not the JSON of a link file";
        }
    }
    return "the file is XML, as a settings file is, not the JSON of a link file";
}

// One handler that returns true is enough to stop, but the rest are still called, so each of them
// hears of every step.
bool RevitFile::Report(int percent) {
    bool stop = false;
    for (auto& h : UpdateProgress)
        if (h && h(percent)) stop = true;
    return stop;
}

// Walks the root twice: once to check the head and note unread members, once for the blocks.
// Returns false when a progress handler asked to stop; contents_ then holds only the blocks read
// so far, and the caller clears it.
bool RevitFile::Read(std::string& bytes, size_t size, MembersPassedOver& ignored) {
    od::parser parser;
    od::document doc = Take(parser.iterate(Unmarked(bytes.data(), size, bytes.size())));
    return ReadDocument(doc, {bytes.data(), size}, [&](od::document& doc) {
        // The header first, wherever it stands, so that nothing of a file of another kind is read.
        FileHead head("pivralink", "not a link file of version 1", kFileMembers);
        bool hasContents = false;
        od::object root = Root(doc);
        ForEachField(root, [&](std::string_view key, od::value x, const char* at) {
            if (head.Take(key, x)) return;
            if (key == "appVersionBuild") {
                appVersionBuild_ = Text(x);
            } else if (key == "loadFileFormatVersion") {
                loadFileFormatVersion_ = Integer<uint32_t>(x);
            } else if (key == "contents") {
                // Only noted here; the blocks wait until the head, which may come after them, has
                // been checked.
                hasContents = true;
            } else {
                ignored.Pass("the link file", key, at, x, kFileMembers);
            }
        });
        End(doc);
        head.Check(root);
        if (!hasContents) RefuseMissing(root, "contents", kFileMembers);
        // The parser moves forward only, and the first walk has used the document up.
        doc.rewind();
        od::value contents = Take(doc.find_field_unordered("contents"));
        bool stopped = false;
        try {
            auto blocks = Expect(contents, contents.get_array(), "an array");
            size_t n = Take(blocks.count_elements());
            ForEachIndexed(blocks, [&](size_t i, od::value block) {
                contents_.push_back(ContentsReader::Read(block, ignored));
                // Four blocks report 25, 50, 75 and 100. An empty array never gets here, so n is
                // not 0 in the division.
                stopped = Report(static_cast<int>((i + 1) * 100 / n));
                return !stopped;
            });
        } catch (jsonread::Malformed& e) {
            e.Within("contents", nullptr);
            throw;
        }
        return !stopped;
    });
}

int RevitFile::Load(const std::string& path, int kind) {
    int code = Loaded;
    // A statement of its own, because Read sets `code`, which has to be final before it is handed
    // to Keep.
    Error why = Read(path, kind, code);
    return failure_.Keep(code, std::move(why));
}

Error RevitFile::Read(const std::string& path, int kind, int& code) {
    // Everything from an earlier load goes first, so that a load that fails, even for its kind,
    // leaves none of it behind.
    contents_.clear();
    appVersionBuild_.clear();
    contentHash_.clear();
    ignoredMembers_.clear();
    loadFileFormatVersion_ = 0;
    if (kind != 2) {
        code = BadKind;
        return Error::Said("unsupported file kind " + std::to_string(kind));
    }
    files::Result<files::Fd> fd = files::OpenRegularFile(path);
    if (!fd.HasValue()) {
        code = Unreadable;
        return Error::Because("cannot open the link file", "", fd.Failure().Text());
    }
    if (Report(0)) {
        code = Stopped;
        return {};
    }
    // The parser may read a little past the end of the text, so the buffer is asked for with
    // padding; `size` below counts the text alone.
    files::Result<files::FileBytes> file = files::ReadOpenFile(std::move(fd).Value(), path, simdjson::SIMDJSON_PADDING);
    if (!file.HasValue()) {
        code = Unreadable;
        return Error::Because("cannot read the link file", "", file.Failure().Text());
    }
    std::string& bytes = file.Value().bytes;
    size_t size = file.Value().size;
    std::string_view text(bytes.data(), size);
    MembersPassedOver ignored(text);
    try {
        // Declared inside the try block so that, when the parsing throws, the thread is joined
        // before a handler runs and while `bytes` still exists.
        BackgroundHash hash(bytes, size);
        bool read = Read(bytes, size, ignored);
        contentHash_ = hash.Digest();
        if (!read) {
            // A stopped load shows no blocks rather than the first few.
            contents_.clear();
            code = Stopped;
            return {};
        }
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, which would otherwise take
        // bad_alloc for a malformed file.
        contents_.clear();
        throw;  // out of memory ends the run, it is no fault of the file
    } catch (const jsonread::Malformed& e) {
        contents_.clear();
        jsonread::Refusal refused = jsonread::Refused(e, text);
        size_t at = 0;
        // For a text that is not JSON and starts like XML, the parser's message is replaced by one
        // that says so, placed at the first `<`.
        if (std::string kind = LooksLike(text, at); !kind.empty() && refused.notJson)
            refused.said = LineIndex(text).At(at).Say(kind);
        code = Malformed;
        return Error::Because(refused.notJson ? "link file is not valid JSON" : "malformed link file", "",
                              refused.said);
    } catch (const std::exception& e) {
        contents_.clear();
        code = Malformed;
        return Error::Because("malformed link file", "", e.what());
    }
    // Reached only by a load that succeeded: ignored members are logged and kept, but do not make
    // it fail.
    ignoredMembers_ = ignored.Lines(path);
    for (const auto& line : ignoredMembers_) ExportLogger::WriteLine(line);
    return {};
}

}  // namespace kelvane::link
