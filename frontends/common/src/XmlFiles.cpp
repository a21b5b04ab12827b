#include "frontends/XmlFiles.h"

#include <algorithm>

#include "frontends/RunFrame.h"
#include "kelvane/files/Reading.h"

namespace frontends {

namespace {

// Parses the file into `doc`, keeping its bytes; true when the parser's offsets are those of
// the bytes (the file is UTF-8), in `sameOffsets`.
bool Parse(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string& bytes,
           std::string* error, bool& sameOffsets) {
    kelvane::files::Result<std::string> read = kelvane::files::ReadRegularFile(fileName);
    if (!read.HasValue()) {
        if (error) *error = read.Failure().Text();
        return false;
    }
    bytes = std::move(read).Value();
    pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    sameOffsets = parsed.encoding == pugi::encoding_utf8;
    if (!parsed) {
        kelvane::Place place;
        if (sameOffsets && parsed.offset >= 0)
            place = kelvane::LineIndex(bytes).At(static_cast<size_t>(parsed.offset));
        if (error) *error = "not XML: " + place.Say(parsed.description());
        return false;
    }
    if (!doc.document_element()) {
        if (error) *error = "no root element";
        return false;
    }
    return true;
}

// Attributes that belong to XML itself, not to the file kind.
bool XmlsOwn(std::string_view name) {
    return name == "xmlns" || name.starts_with("xmlns:") || name.starts_with("xml:");
}

std::string ParentText(const pugi::xml_node& element) {
    pugi::xml_node parent = element.parent();
    return parent.type() == pugi::node_element ? " in " + std::string(parent.name()) : "";
}

}  // namespace

bool LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string* bytes,
                 std::string* error) {
    std::string text;
    bool sameOffsets = false;
    bool loaded = Parse(doc, fileName, options, text, error, sameOffsets);
    if (bytes) *bytes = std::move(text);
    return loaded;
}

SettingsFile::SettingsFile(std::string fileName, Notice notice, Homes homes)
    : fileName_(std::move(fileName)),
      notice_(notice ? std::move(notice) : Notice(LogNotice)),
      homes_(std::move(homes)) {}

bool SettingsFile::Load(std::string* error, unsigned options) {
    lines_.reset();
    return Parse(doc_, fileName_, options, bytes_, error, offsetsKnown_);
}

std::optional<size_t> SettingsFile::OffsetOf(const char* at) const {
    // The parser keeps names and texts in its copy of the bytes, where the offsets of elements
    // and texts count from: an attribute's offset is found from its name the same way.
    pugi::xml_node root = Root();
    ptrdiff_t rootOffset = root.offset_debug();
    if (!offsetsKnown_ || !at || rootOffset < 0) return std::nullopt;
    const char* base = root.name() - rootOffset;
    if (at < base || at > base + bytes_.size()) return std::nullopt;
    return static_cast<size_t>(at - base);
}

kelvane::Place SettingsFile::At(std::optional<size_t> offset, std::string what) const {
    if (!offset) return {{}, 0, 0, std::move(what)};
    if (!lines_) lines_.emplace(bytes_);
    return lines_->At(*offset, {}, std::move(what));
}

kelvane::Place SettingsFile::PlaceOf(const pugi::xml_node& element, std::string what) const {
    auto offset = OffsetOf(element.name());
    // An element's place is its "<", one byte before its name.
    if (offset && *offset > 0) --*offset;
    return At(offset, std::move(what));
}

kelvane::Place SettingsFile::PlaceOfText(const pugi::xml_node& element, std::string what) const {
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return At(OffsetOf(child.value()), std::move(what));
    return PlaceOf(element, std::move(what));
}

kelvane::Place SettingsFile::PlaceOf(const pugi::xml_node& element, const pugi::xml_attribute& attribute,
                                     std::string what) const {
    if (!attribute) return PlaceOf(element, std::move(what));
    return At(OffsetOf(attribute.name()), std::move(what));
}

std::string SettingsFile::AttributeText(const pugi::xml_node& element, std::string_view name) {
    return "attribute " + std::string(name) + " of " + element.name();
}

void SettingsFile::Say(kelvane::Place place, std::string_view text) const {
    place.file = fileName_;
    notice_(place.Say(text));
}

void SettingsFile::Ignored(const pugi::xml_node& element, std::string_view why) const {
    std::string text = "element " + std::string(element.name()) + ParentText(element) + " is ignored";
    if (!why.empty()) text += ": " + std::string(why);
    Say(PlaceOf(element), text);
}

void SettingsFile::Ignored(const pugi::xml_node& element, const pugi::xml_attribute& attribute,
                           std::string_view why) const {
    std::string text = AttributeText(element, attribute.name()) + " is ignored";
    if (!why.empty()) text += ": " + std::string(why);
    Say(PlaceOf(element, attribute, {}), text);
}

void SettingsFile::Unknown(const pugi::xml_node& element, std::initializer_list<std::string_view> read) const {
    std::string_view name = element.name();
    for (const auto& [known, home] : homes_)
        if (known == name) return Ignored(element, "it belongs in " + std::string(home));
    if (read.size() == 0) return Ignored(element);
    const std::string names = kelvane::math::Listed({read.begin(), read.size()});
    Ignored(element, read.size() == 1 ? "only " + names + " is read there" : "not one of " + names);
}

void SettingsFile::OtherAttributes(const pugi::xml_node& element, std::initializer_list<std::string_view> read) const {
    for (pugi::xml_attribute attribute : element.attributes()) {
        std::string_view name = attribute.name();
        if (!XmlsOwn(name) && std::find(read.begin(), read.end(), name) == read.end()) Ignored(element, attribute);
    }
}

void SettingsFile::Leaf(const pugi::xml_node& element, std::initializer_list<std::string_view> read) const {
    OtherAttributes(element, read);
    ForEachElement(element, [&](const pugi::xml_node& inner) { Ignored(inner); });
}

}  // namespace frontends
