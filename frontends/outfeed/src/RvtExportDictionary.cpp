#include "outfeed/RvtExportDictionary.h"

#include <cstring>
#include <pugixml.hpp>

#include "frontends/XmlFiles.h"
#include "kelvane/Math.h"
#include "kelvane/files/Digest.h"

namespace outfeed {

namespace conv = kelvane::math::StringConvert;

void RvtExportDictionary::Clear() {
    parameterIdsOfPropertyKey.Clear();
    materialIdsOfColor.Clear();
    levelIdsOfFloorID.Clear();
    elementIdsOfFileElemID.Clear();
    origin = {};
    isPauseLoaded = false;
}

namespace {
// The entries of a category; the first key or id that the conversions refuse ends the load.
template <typename K, typename Convert>
kelvane::Error LoadCategory(const pugi::xml_node& category, const char* entry, const char* keyAttr, RecordMap<K>& map,
                            Convert convert) {
    for (auto e : category.children()) {
        if (e.type() != pugi::node_element || std::strcmp(e.name(), entry) != 0) continue;
        std::string key = e.attribute(keyAttr).value();
        if (key.empty()) continue;
        // The id before its key: of an entry whose both are refused, the id is said.
        kelvane::Result<uint64_t> id = conv::ToUInt64(e.text().get());
        if (!id.HasValue()) return id.Failure();
        kelvane::Result<K> read = convert(key);
        if (!read.HasValue()) return read.Failure();
        map.Add(read.Value(), id.Value());
    }
    return {};
}

template <typename K, typename Text>
void SaveCategory(pugi::xml_node& root, const char* id, const char* entry, const char* keyAttr, const RecordMap<K>& map,
                  Text text) {
    auto category = root.append_child("Category");
    category.append_attribute("ID") = id;
    for (const auto& [key, value] : map.Entries()) {
        auto e = category.append_child(entry);
        e.append_attribute(keyAttr) = text(key).c_str();
        e.text() = std::to_string(value).c_str();
    }
}
}  // namespace

namespace {
// What the pause file parsed into `doc` records, added to `d`; why it cannot be, when it was not
// parsed (`parsed`) or an entry is refused.
kelvane::Error Read(kelvane::Error parsed, const pugi::xml_document& doc, RvtExportDictionary& d) {
    if (parsed) return parsed;
    auto root = doc.document_element();
    for (auto category : root.children()) {
        if (category.type() != pugi::node_element) continue;
        if (std::strcmp(category.name(), "Origin") == 0) {
            d.origin = {category.attribute("LinkFile").value(), category.attribute("Settings").value(),
                        category.attribute("Project").value()};
            continue;
        }
        std::string id = category.attribute("ID").value();
        kelvane::Error refused;
        if (id == "Parameters")
            refused = LoadCategory(category, "Parameter", "PropertyKey", d.parameterIdsOfPropertyKey,
                                   [](const std::string& k) { return kelvane::Result<std::string>(k); });
        else if (id == "Materials")
            refused = LoadCategory(category, "Material", "Color", d.materialIdsOfColor, conv::ToUInt32);
        else if (id == "Levels")
            refused = LoadCategory(category, "Level", "FloorID", d.levelIdsOfFloorID, conv::ToInt32);
        else if (id == "Elements")
            refused = LoadCategory(category, "Element", "FileElementID", d.elementIdsOfFileElemID, conv::ToInt32);
        if (refused) return refused;
    }
    d.isPauseLoaded = true;
    return {};
}
}  // namespace

bool RvtExportDictionary::Load(const std::string& fileName) {
    pugi::xml_document doc;
    return failure_.Keep(Read(frontends::LoadXmlFile(doc, fileName), doc, *this));
}

bool RvtExportDictionary::Load(kelvane::files::Fd file, const std::string& fileName) {
    pugi::xml_document doc;
    return failure_.Keep(Read(frontends::LoadXmlFile(doc, std::move(file), fileName), doc, *this));
}

std::string RvtExportDictionary::Document() const {
    pugi::xml_document doc;
    auto root = frontends::AppendDocumentRoot(doc);
    auto from = root.append_child("Origin");
    from.append_attribute("LinkFile") = origin.LinkFile.c_str();
    from.append_attribute("Settings") = origin.Settings.c_str();
    from.append_attribute("Project") = origin.Project.c_str();
    auto same = [](const std::string& k) { return k; };
    auto number = [](auto k) { return std::to_string(k); };
    SaveCategory(root, "Parameters", "Parameter", "PropertyKey", parameterIdsOfPropertyKey, same);
    SaveCategory(root, "Materials", "Material", "Color", materialIdsOfColor, number);
    SaveCategory(root, "Levels", "Level", "FloorID", levelIdsOfFloorID, number);
    SaveCategory(root, "Elements", "Element", "FileElementID", elementIdsOfFileElemID, number);
    return frontends::XmlText(doc);
}

kelvane::Error RvtExportDictionary::Save(kelvane::files::PendingFile& file) const {
    if (kelvane::Error e = file.Write(Document())) return e;
    return file.Finish();
}

namespace {
constexpr std::string_view kContentDigestKind = "xxh3-128:";
}  // namespace

std::string RvtExportDictionary::ProjectDigest(const std::string& contentDigestHex) {
    return std::string(kContentDigestKind) + contentDigestHex;
}

bool RvtExportDictionary::IsOriginProject(std::string_view project) const {
    const std::string& digest = origin.Project;
    if (digest.starts_with(kContentDigestKind))
        return digest == ProjectDigest(kelvane::files::ContentDigestHex(project));
    // The earlier form: SHA-256 alone, which only such a digest can equal.
    return digest.size() == 64 && digest == kelvane::files::Sha256Hex(project);
}

}  // namespace outfeed
