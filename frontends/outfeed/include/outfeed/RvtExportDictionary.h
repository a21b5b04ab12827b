// What an export created, by key: parameters, materials, levels and direct shapes. Saved as the
// pause file when a run pauses, and loaded by the run that resumes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvane/Error.h"
#include "kelvane/Place.h"
#include "kelvane/files/PendingFile.h"
#include "kelvane/files/Reading.h"

namespace frontends {
class TextPlaces;
}  // namespace frontends
namespace pugi {
class xml_document;
}  // namespace pugi

namespace outfeed {

// A map that enumerates its keys in the order they were first added.
template <typename K>
class RecordMap {
public:
    bool Contains(const K& key) const { return index_.count(key) != 0; }
    uint64_t Get(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? 0 : entries_[it->second].second;
    }
    // Gives the key its id (a key added again keeps its place); where its entry stands in Entries().
    size_t Add(const K& key, uint64_t id) {
        auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added) entries_.emplace_back(key, id);
        else entries_[it->second].second = id;
        return it->second;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    const std::vector<std::pair<K, uint64_t>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<K, uint64_t>> entries_;
    std::unordered_map<K, size_t> index_;
};

class RvtExportDictionary {
public:
    bool ContainsParameter(const std::string& key) const { return parameterIdsOfPropertyKey.Contains(key); }
    bool ContainsMaterial(uint32_t color) const { return materialIdsOfColor.Contains(color); }
    bool ContainsLevel(int32_t floorId) const { return levelIdsOfFloorID.Contains(floorId); }
    bool ContainsElement(int32_t elementId) const { return elementIdsOfFileElemID.Contains(elementId); }
    uint64_t GetParameterId(const std::string& key) const { return parameterIdsOfPropertyKey.Get(key); }
    uint64_t GetMaterialId(uint32_t color) const { return materialIdsOfColor.Get(color); }
    uint64_t GetLevelId(int32_t floorId) const { return levelIdsOfFloorID.Get(floorId); }
    uint64_t GetElementId(int32_t elementId) const { return elementIdsOfFileElemID.Get(elementId); }
    void AddParameterId(const std::string& key, uint64_t id) { parameterIdsOfPropertyKey.Add(key, id); }
    void AddMaterialId(uint32_t color, uint64_t id) { materialIdsOfColor.Add(color, id); }
    void AddLevelId(int32_t floorId, uint64_t id) { levelIdsOfFloorID.Add(floorId, id); }
    void AddElementId(int32_t elementId, uint64_t id) { elementIdsOfFileElemID.Add(elementId, id); }

    void Clear();
    // What of a pause file a reason that it is not resumed names: its Origin, or the entry of a
    // key in one category.
    enum class Part { Origin, Parameter, Material, Level, Element };
    // Where a loaded pause file gives each part, kept by the load that read it, so that a reason
    // is placed without a second read: its Origin (the last), and of each entry of a category
    // (by its place in the category's Entries()) the id of the last that gives its key, the one
    // that the load keeps. The text of the file is kept with them.
    class Places {
    public:
        // No line where the file does not give the part (no Origin) or none was loaded.
        kelvane::Place Of(Part part, size_t entry = 0) const;

        static constexpr size_t kNone = static_cast<size_t>(-1);  // the offset of no place

    private:
        friend class RvtExportDictionary;
        std::shared_ptr<const frontends::TextPlaces> text_;
        size_t origin_ = kNone;
        std::vector<size_t> entries_[4];  // by category, the offset of each entry's id
    };
    // Adds the entries of a pause file; false on any failure, which Failure() says. With
    // `places`, where each part stands in it.
    bool Load(const std::string& fileName, Places* places = nullptr);
    // The same of a pause file read already (by its name in the held project folder), which
    // `fileName` names in a failure.
    bool Load(kelvane::files::FileBytes read, const std::string& fileName, Places* places = nullptr);
    // Writes the pause file into a file of the project's output folder and finishes it, for the
    // folder's commit to put in place with the project; why, when it cannot.
    kelvane::Error Save(kelvane::files::PendingFile& file) const;
    // Why the last Load failed; no error after one that went well.
    const kelvane::Error& Failure() const { return failure_.Get(); }
    // The pause file that Save writes.
    std::string Document() const;
    bool IsPauseLoaded() const { return isPauseLoaded; }

    // What a pause file belongs to: the digests of the link file, the settings file and the
    // project saved with it, as the pause file gives them. The link file's and the settings'
    // are SHA-256 (hexadecimal), as their readers take them; the project's is the file layer's
    // digest of what was written, taken as the project was saved (ProjectDigest), or in a pause
    // file of an earlier build its SHA-256. Empty in a pause file that does not say.
    struct Origin {
        std::string LinkFile, Settings, Project;
    };
    Origin origin;
    // The project's digest as the pause file gives it: its kind, "xxh3-128:", and the layer's
    // digest (kelvane::files::ContentDigestHex) of the project's bytes.
    static std::string ProjectDigest(const std::string& contentDigestHex);
    // Whether `project` holds the bytes of the project that the origin names, by the digest of
    // the kind the pause file gives (the layer's, or SHA-256: 64 hexadecimal digits alone).
    // `contentDigestHex`, where given, is the layer's digest of those bytes, taken as they were read.
    bool IsOriginProject(std::string_view project, const std::string& contentDigestHex = {}) const;

    RecordMap<std::string> parameterIdsOfPropertyKey;
    RecordMap<uint32_t> materialIdsOfColor;
    RecordMap<int32_t> levelIdsOfFloorID;
    RecordMap<int32_t> elementIdsOfFileElemID;
    bool isPauseLoaded = false;

private:
    // What the pause file parsed into `doc` (`parsed`, its error where it was not) records, added;
    // where each part of it stands in `text`, kept in `places` where given.
    bool Read(kelvane::Error parsed, const pugi::xml_document& doc, std::shared_ptr<const frontends::TextPlaces> text,
              Places* places);

    kelvane::LastFailure failure_;
};

}  // namespace outfeed
