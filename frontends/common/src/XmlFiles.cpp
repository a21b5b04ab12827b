#include "frontends/XmlFiles.h"

#include <algorithm>
#include <cstdint>

#include "frontends/RunFrame.h"
#include "kelvane/files/Reading.h"

namespace frontends {

namespace {

// The UTF-8 text of a file in another encoding that the parser takes, character for character:
// the code units that make no character are dropped, as the parser drops a half of a UTF-16
// pair that stands alone.
std::string ToUtf8(std::string_view bytes, pugi::xml_encoding encoding) {
    std::string out;
    out.reserve(bytes.size());
    auto put = [&out](uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            return;
        }
        const int more = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        static constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(kLead[more] | (c >> (6 * more)));
        for (int k = more - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    };
    const bool big = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
    auto unit = [&](size_t at, size_t width) {
        uint32_t u = 0;
        for (size_t k = 0; k < width; ++k)
            u |= uint32_t{static_cast<unsigned char>(bytes[at + k])} << (8 * (big ? width - 1 - k : k));
        return u;
    };
    switch (encoding) {
    case pugi::encoding_latin1:
        for (char c : bytes) put(static_cast<unsigned char>(c));
        break;
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
        for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
            const uint32_t u = unit(at, 2);
            if (u < 0xD800 || u >= 0xE000) {
                put(u);
            } else if (u < 0xDC00 && at + 4 <= bytes.size()) {
                const uint32_t next = unit(at + 2, 2);
                if (next >= 0xDC00 && next < 0xE000) {
                    put(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                    at += 2;
                }
            }
        }
        break;
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            const uint32_t c = unit(at, 4);
            if (c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF)) put(c);
        }
        break;
    default:
        out = bytes;
        break;
    }
    return out;
}

// Parses the file into `doc` from the UTF-8 text of its characters, which `places` receives;
// `raw` receives the file's bytes when they are not that text.
bool Parse(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string& raw,
           std::shared_ptr<TextPlaces>& places, std::string* error) {
    kelvane::files::Result<std::string> read = kelvane::files::ReadRegularFile(fileName);
    if (!read.HasValue()) {
        if (error) *error = read.Failure().Text();
        return false;
    }
    std::string bytes = std::move(read).Value(), text;
    pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    raw.clear();
    if (parsed.encoding != pugi::encoding_utf8) {
        // Parsed again from the converted text, so that every offset the parser gives is one of
        // the text whose places are counted.
        text = ToUtf8(bytes, parsed.encoding);
        raw = std::move(bytes);
        parsed = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    } else {
        text = std::move(bytes);
    }
    places = std::make_shared<TextPlaces>(std::move(text));
    if (!parsed) {
        kelvane::Place place;
        if (parsed.offset >= 0) place = places->At(static_cast<size_t>(parsed.offset));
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

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string* bytes,
                 std::string* error) {
    std::string raw;
    std::shared_ptr<TextPlaces> places;
    bool loaded = Parse(doc, fileName, options, raw, places, error);
    if (bytes) *bytes = raw.empty() && places ? places->Text() : std::move(raw);
    return loaded;
}

SettingsFile::SettingsFile(std::string fileName, Notice notice, Homes homes)
    : fileName_(std::move(fileName)),
      notice_(notice ? std::move(notice) : Notice(LogNotice)),
      homes_(std::move(homes)) {}

bool SettingsFile::Load(std::string* error, unsigned options) {
    base_ = nullptr;
    const bool loaded = Parse(doc_, fileName_, options, bytes_, places_, error);
    // The parser keeps names and texts in its copy of the text, where the offsets of elements
    // count from: the offset of any name or text is found from it.
    pugi::xml_node root = Root();
    if (ptrdiff_t rootOffset = root.offset_debug(); loaded && rootOffset >= 0) base_ = root.name() - rootOffset;
    return loaded;
}

std::optional<size_t> SettingsFile::OffsetOf(const char* at) const {
    const auto from = reinterpret_cast<uintptr_t>(base_), to = reinterpret_cast<uintptr_t>(at);
    if (!base_ || !at || to < from || to - from > places_->Text().size()) return std::nullopt;
    return static_cast<size_t>(to - from);
}

std::optional<size_t> SettingsFile::OffsetOf(const pugi::xml_node& element) const {
    auto offset = OffsetOf(element.name());
    // An element's place is its "<", one byte before its name.
    if (offset && *offset > 0) --*offset;
    return offset;
}

kelvane::Place SettingsFile::At(std::optional<size_t> offset, std::string what) const {
    if (!offset) return {{}, 0, 0, std::move(what)};
    return places_->At(*offset, {}, std::move(what));
}

kelvane::Place SettingsFile::PlaceOf(const pugi::xml_node& element, std::string what) const {
    return At(OffsetOf(element), std::move(what));
}

kelvane::Place SettingsFile::PlaceOfText(const pugi::xml_node& node, std::string what) const {
    pugi::xml_node text = node;
    if (node.type() == pugi::node_element) {
        text = {};
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                text = child;
                break;
            }
        if (!text) return PlaceOf(node, std::move(what));
    }
    auto offset = OffsetOf(text.value());
    // Past the spaces and line breaks that open the text, when something follows them: the
    // file holds them as the parser gave them, or a reference in place of the first other one.
    const std::string_view value = text.value();
    if (offset && !std::all_of(value.begin(), value.end(), IsXmlSpace)) {
        const std::string& all = places_->Text();
        while (*offset < all.size() && IsXmlSpace(all[*offset])) ++*offset;
    }
    return At(offset, std::move(what));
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
