#include "outfeed/RvtExportDictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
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
using Part = RvtExportDictionary::Part;
constexpr size_t kNone = RvtExportDictionary::Places::kNone;

// The categories of a pause file: the ID of each, the name of its entries and of their key.
struct Form {
    Part part;
    const char* id;
    const char* entry;
    const char* key;
};
constexpr Form kForms[] = {{Part::Parameter, "Parameters", "Parameter", "PropertyKey"},
                           {Part::Material, "Materials", "Material", "Color"},
                           {Part::Level, "Levels", "Level", "FloorID"},
                           {Part::Element, "Elements", "Element", "FileElementID"}};
const Form& FormOf(Part part) { return kForms[static_cast<int>(part) - static_cast<int>(Part::Parameter)]; }

// Goes through a pause file as a load reads it: origin(element) for each Origin, entry(part,
// element, key attribute) for each entry of a category whose key is not empty; the first error
// that entry gives ends the walk, and is given.
template <typename Origin, typename Entry>
kelvane::Error Walk(const pugi::xml_document& doc, Origin&& origin, Entry&& entry) {
    for (auto category : doc.document_element().children()) {
        if (category.type() != pugi::node_element) continue;
        if (std::strcmp(category.name(), "Origin") == 0) {
            origin(category);
            continue;
        }
        const char* id = category.attribute("ID").value();
        const Form* form = nullptr;
        for (const Form& f : kForms)
            if (std::strcmp(id, f.id) == 0) form = &f;
        if (!form) continue;
        for (auto e : category.children()) {
            if (e.type() != pugi::node_element || std::strcmp(e.name(), form->entry) != 0) continue;
            pugi::xml_attribute key = e.attribute(form->key);
            if (!*key.value()) continue;
            if (kelvane::Error why = entry(form->part, e, key)) return why;
        }
    }
    return {};
}

// Where a node's name or text begins in the text parsed, as the parser counts; none where it
// does not.
std::optional<size_t> OffsetOf(const pugi::xml_node& node) {
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return std::nullopt;
    return static_cast<size_t>(offset);
}

kelvane::Place At(const frontends::TextPlaces* places, std::optional<size_t> offset, std::string what) {
    if (!places || !offset) return {{}, 0, 0, std::move(what)};
    return places->At(*offset, {}, std::move(what));
}

// The place of an element (its "<").
kelvane::Place PlaceOf(const frontends::TextPlaces* places, const pugi::xml_node& element, std::string what) {
    std::optional<size_t> at = OffsetOf(element);
    if (at && *at > 0) --*at;
    return At(places, at, std::move(what));
}

// The place of an element's text, at its first character that is not a space; of the element
// where it has none.
kelvane::Place PlaceOfText(const frontends::TextPlaces* places, const pugi::xml_node& element, std::string what) {
    pugi::xml_node text = element.first_child();
    if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
        return PlaceOf(places, element, std::move(what));
    std::optional<size_t> at = OffsetOf(text);
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const std::string_view value = text.value();
    if (at && places && !std::all_of(value.begin(), value.end(), space))
        for (const std::string& all = places->Text(); *at < all.size() && space(all[*at]);) ++*at;
    return At(places, at, std::move(what));
}

kelvane::Place PlaceOfAttribute(const frontends::TextPlaces* places, const pugi::xml_node& element,
                                const pugi::xml_attribute& attribute) {
    std::optional<size_t> at = OffsetOf(element);
    // The parser's names stand in the text it parsed, so their distance is that in the text.
    if (at) *at += static_cast<size_t>(attribute.name() - element.name());
    return At(places, at, frontends::SettingsFile::AttributeText(element, attribute.name()));
}

kelvane::Error Placed(const kelvane::Error& why, const kelvane::Place& place) {
    return kelvane::Error::Said(place.Say(why.Text()));
}

// Where the parts of a pause file stand in the text that the parser read, found as a load goes
// through it by where the parser's names and values stand in its copy of the text, which
// begins at `base` and holds `size` bytes.
struct Offsets {
    const char* base;
    size_t size;

    // Where a name or value of the parser's stands; kNone for one outside the text.
    size_t Of(const char* at) const {
        const auto from = reinterpret_cast<uintptr_t>(base), to = reinterpret_cast<uintptr_t>(at);
        return base && at && to >= from && to - from <= size ? static_cast<size_t>(to - from) : kNone;
    }
    // Where an element stands: its "<", a byte before its name.
    size_t OfElement(const pugi::xml_node& element) const {
        const size_t at = Of(element.name());
        return at == kNone || at == 0 ? at : at - 1;
    }
    // Keeps where the id of an entry stands in `ids`, at the entry's place in its map: at the head
    // of the text that the load read it from (Places::Of passes the spaces before the number).
    void Keep(std::vector<size_t>& ids, size_t entry, const char* id) const {
        if (entry == ids.size()) return ids.push_back(Of(id));
        if (entry > ids.size()) ids.resize(entry + 1, kNone);  // entries added before the load
        ids[entry] = Of(id);
    }
};

// Records one entry; the id before its key: of an entry whose both are refused, the id is said.
// Where its id stands goes to `ids`, where given.
template <typename K, typename Convert>
kelvane::Error Add(RecordMap<K>& map, const pugi::xml_node& e, const pugi::xml_attribute& key, Convert convert,
                   const frontends::TextPlaces* places, const Offsets& offsets, std::vector<size_t>* ids) {
    const char* text = e.text().get();
    kelvane::Result<uint64_t> id = conv::ToUInt64(text);
    if (!id.HasValue()) return Placed(id.Failure(), PlaceOfText(places, e, frontends::ElementText(e)));
    kelvane::Result<K> read = convert(key.value());
    if (!read.HasValue()) return Placed(read.Failure(), PlaceOfAttribute(places, e, key));
    const size_t entry = map.Add(read.Value(), id.Value());
    if (ids) offsets.Keep(*ids, entry, text);
    return {};
}

kelvane::Result<std::string> Same(std::string_view key) { return std::string(key); }

template <typename K, typename Text>
void SaveCategory(pugi::xml_node& root, Part part, const RecordMap<K>& map, Text text) {
    const Form& form = FormOf(part);
    auto category = root.append_child("Category");
    category.append_attribute("ID") = form.id;
    for (const auto& [key, value] : map.Entries()) {
        auto e = category.append_child(form.entry);
        e.append_attribute(form.key) = text(key).c_str();
        e.text() = std::to_string(value).c_str();
    }
}

}  // namespace

bool RvtExportDictionary::Load(const std::string& fileName, Places* places) {
    pugi::xml_document doc;
    std::shared_ptr<const frontends::TextPlaces> text;
    kelvane::Error parsed = frontends::LoadXmlFile(doc, fileName, pugi::parse_default, nullptr, &text);
    return Read(std::move(parsed), doc, std::move(text), places);
}

bool RvtExportDictionary::Load(kelvane::files::FileBytes read, const std::string& fileName, Places* places) {
    pugi::xml_document doc;
    std::shared_ptr<const frontends::TextPlaces> text;
    kelvane::Error parsed = frontends::LoadXmlFile(doc, std::move(read), fileName, pugi::parse_default, &text);
    return Read(std::move(parsed), doc, std::move(text), places);
}

bool RvtExportDictionary::Read(kelvane::Error parsed, const pugi::xml_document& doc,
                               std::shared_ptr<const frontends::TextPlaces> text, Places* places) {
    if (places) *places = {};
    if (parsed) return failure_.Keep(std::move(parsed));
    // The parser's copy of the text, from which its nodes count.
    const pugi::xml_node root = doc.document_element();
    const ptrdiff_t rootAt = root.offset_debug();
    const Offsets offsets{rootAt >= 0 ? root.name() - rootAt : nullptr, text ? text->Text().size() : 0};
    const frontends::TextPlaces* in = text.get();
    kelvane::Error refused = Walk(
        doc,
        [&](const pugi::xml_node& found) {
            origin = {found.attribute("LinkFile").value(), found.attribute("Settings").value(),
                      found.attribute("Project").value()};
            if (places) places->origin_ = offsets.OfElement(found);
        },
        [&](Part part, const pugi::xml_node& e, const pugi::xml_attribute& key) {
            std::vector<size_t>* ids =
                places ? &places->entries_[static_cast<int>(part) - static_cast<int>(Part::Parameter)] : nullptr;
            switch (part) {
            case Part::Parameter:
                return Add(parameterIdsOfPropertyKey, e, key, Same, in, offsets, ids);
            case Part::Material:
                return Add(materialIdsOfColor, e, key, conv::ToUInt32, in, offsets, ids);
            case Part::Level:
                return Add(levelIdsOfFloorID, e, key, conv::ToInt32, in, offsets, ids);
            default:
                return Add(elementIdsOfFileElemID, e, key, conv::ToInt32, in, offsets, ids);
            }
        });
    if (refused) {
        if (places) *places = {};
        return failure_.Keep(std::move(refused));
    }
    isPauseLoaded = true;
    if (places) places->text_ = std::move(text);
    return failure_.Keep({});
}

kelvane::Place RvtExportDictionary::Places::Of(Part part, size_t entry) const {
    const std::vector<size_t>* offsets =
        part == Part::Origin ? nullptr : &entries_[static_cast<int>(part) - static_cast<int>(Part::Parameter)];
    size_t at = !offsets ? origin_ : entry < offsets->size() ? (*offsets)[entry] : kNone;
    if (!text_ || at == kNone) return {};
    // Past the spaces that open the text of an id (an element's place opens with its "<").
    const std::string& all = text_->Text();
    while (at < all.size() && (all[at] == ' ' || all[at] == '\t' || all[at] == '\r' || all[at] == '\n')) ++at;
    return text_->At(at);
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
    SaveCategory(root, Part::Parameter, parameterIdsOfPropertyKey, same);
    SaveCategory(root, Part::Material, materialIdsOfColor, number);
    SaveCategory(root, Part::Level, levelIdsOfFloorID, number);
    SaveCategory(root, Part::Element, elementIdsOfFileElemID, number);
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

bool RvtExportDictionary::IsOriginProject(std::string_view project, const std::string& contentDigestHex) const {
    const std::string& digest = origin.Project;
    if (digest.starts_with(kContentDigestKind))
        return digest ==
               ProjectDigest(contentDigestHex.empty() ? kelvane::files::ContentDigestHex(project) : contentDigestHex);
    // The earlier form: SHA-256 alone, which only such a digest can equal.
    return digest.size() == 64 && digest == kelvane::files::Sha256Hex(project);
}

}  // namespace outfeed
