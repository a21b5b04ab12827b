#include "frontends/XmlFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include "XmlText.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Reading.h"

namespace frontends {

namespace {

using xmltext::Fault;
using xmltext::IsXmlSpace;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What a file that the parser takes holds though XML does not, found in one walk through the
// document in the order of the file, up to the first fault found before it (`found`): the XML
// declaration or a DOCTYPE out of place, declarations inside a DOCTYPE, a public identifier of
// characters that it cannot hold, a second root element or a text outside it (a reference to a
// space is none), "--" inside a comment, an attribute given twice, and a value that
// xmltext::FirstBadReference refuses. On the way, a fault found before that stands in a value is
// given the value's name and text.
class DocumentCheck {
public:
    DocumentCheck(std::string_view text, const char* base, const SettingsFile::TextNames& texts,
                  std::optional<Fault>& found, size_t limit)
        : text_(text), base_(base), texts_(texts), found_(found), limit_(limit) {}

    // False where the walk ends at a fault.
    bool Run(const pugi::xml_document& doc) {
        const size_t head = text_.starts_with(xmltext::kUtf8Mark) ? xmltext::kUtf8Mark.size() : 0;
        bool root = false, first = true;
        for (pugi::xml_node node : doc.children()) {
            switch (node.type()) {
            case pugi::node_declaration:
                // Its "<?" stands before its name.
                if (const size_t at = Offset(node.name()) - 2; !first || at != head)
                    return Found(at, "the XML declaration", "it stands at the head of the file, before all else");
                break;
            case pugi::node_doctype:
                if (!Doctype(node, root)) return false;
                break;
            case pugi::node_element:
                if (root)
                    return Found(Offset(node.name()) - 1, "element " + std::string(node.name()),
                                 "a second root element (a file has one)");
                root = true;
                if (!Elements(node)) return false;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                // Only spaces as the file writes them: a reference to a space (&#32;) is a text.
                const size_t from = Offset(node.value());
                const size_t to = from == kNone ? kNone : text_.find('<', from);
                const std::string_view written =
                    from == kNone ? std::string_view(node.value()) : text_.substr(from, to - from);
                if (node.type() == pugi::node_cdata || !std::all_of(written.begin(), written.end(), IsXmlSpace)) {
                    // Placed where it begins to say something, as a value is.
                    const size_t at = node.type() == pugi::node_cdata ? from : text_.find_first_not_of(" \t\r\n", from);
                    return Found(at, {}, "a text outside the root element",
                                 node.type() == pugi::node_cdata ? node.value() : std::string(written));
                }
                break;
            }
            case pugi::node_comment:
                if (!Comment(node)) return false;
                break;
            default:
                break;
            }
            first = false;
        }
        return true;
    }

private:
    static constexpr size_t kNone = std::string_view::npos;

    size_t Offset(const char* at) const {
        const auto from = reinterpret_cast<uintptr_t>(base_), to = reinterpret_cast<uintptr_t>(at);
        return at && to >= from && to - from <= text_.size() ? static_cast<size_t>(to - from) : kNone;
    }

    // Takes a fault before the one found so far; false, to end the walk.
    bool Found(size_t at, std::string what, std::string text, std::optional<std::string> value = {},
               bool notXml = true) {
        if (at < limit_) {
            found_ = Fault{.offset = at,
                           .what = std::move(what),
                           .text = std::move(text),
                           .value = std::move(value),
                           .notXml = notXml};
            limit_ = at;
        }
        return false;
    }

    // The value as the file writes it: what a user finds there.
    std::string Written(size_t from, size_t to) const { return std::string(text_.substr(from, to - from)); }

    // A value as the file writes it, from `from` to `to`, that `what` names; false, to end the walk.
    template <typename What>
    bool Value(size_t from, size_t to, bool attribute, const What& what) {
        if (from == kNone) return true;
        if (from > limit_) return false;
        if (auto fault = xmltext::FirstBadReference(text_, from, std::min(to, text_.size()), attribute);
            fault && fault->offset < limit_) {
            if (!fault->entity.empty() && !dtd_.empty()) fault = xmltext::DeclaredOutside(*fault, dtd_);
            return Found(fault->offset, what(), std::move(fault->text), Written(from, to), fault->notXml);
        }
        if (found_ && found_->offset == limit_ && found_->what.empty() && from <= limit_ && limit_ < to) {
            found_->what = what();
            found_->value = Written(from, to);
        }
        return true;
    }

    // A comment ends at its first "--", which must be its "-->" (so that it does not end in "-").
    bool Comment(const pugi::xml_node& node) {
        const size_t from = Offset(node.value());
        if (from == kNone) return true;
        if (from > limit_) return false;
        const size_t end = text_.find("-->", from), dashes = text_.find("--", from);
        if (dashes < end)
            return Found(dashes, {},
                         "\"--\" inside a comment (a comment holds no two dashes in a row, nor ends in a dash: "
                         "its first \"--\" is its end, \"-->\")");
        return true;
    }

    bool Doctype(const pugi::xml_node& node, bool afterRoot) {
        const size_t at = Offset(node.value());
        if (afterRoot) return Found(at, {}, "a DOCTYPE after the root element");
        const std::string_view value = node.value();
        if (at != kNone && !ExternalId(value, at)) return false;
        // Its declarations open with a "[" outside the quotes of its identifiers.
        char quote = 0;
        for (size_t i = 0; i < value.size(); ++i) {
            if (quote) {
                if (value[i] == quote) quote = 0;
            } else if (value[i] == '"' || value[i] == '\'') {
                quote = value[i];
            } else if (value[i] == '[') {
                if (at + i < limit_)
                    found_ = Fault{.offset = at + i,
                                   .text = "a DOCTYPE with declarations of its own ([...]) is not read: a settings "
                                           "file names each character itself, or by its number (&#160;)"};
                limit_ = std::min(limit_, at + i);
                return false;
            }
        }
        return true;
    }

    // The identifiers of the DTD that a DOCTYPE names (its value, at `at` of the text: its root
    // element's name, then SYSTEM "uri" or PUBLIC "id" "uri"): a public identifier holds letters,
    // digits, spaces and -'()+,./:=?;!*#@$_% alone. The DTD's uri is kept, for an entity that only
    // it would declare.
    bool ExternalId(std::string_view value, size_t at) {
        size_t i = 0;
        auto skip = [&](auto&& take) {
            while (i < value.size() && take(value[i])) ++i;
        };
        auto literal = [&](size_t& from) {
            skip(IsXmlSpace);
            if (i == value.size() || (value[i] != '"' && value[i] != '\'')) return false;
            from = i + 1;
            i = value.find(value[i], from);
            if (i == std::string_view::npos) return false;
            ++i;
            return true;
        };
        skip([](char c) { return !IsXmlSpace(c) && c != '['; });
        skip(IsXmlSpace);
        const std::string_view keyword = value.substr(i, 6);
        if (keyword != "SYSTEM" && keyword != "PUBLIC") return true;
        i += 6;
        size_t from = 0;
        if (keyword == "PUBLIC") {
            if (!literal(from)) return true;
            for (size_t k = from; k + 1 < i; ++k) {
                const char c = value[k];
                if (!(IsXmlSpace(c) && c != '\t') && !IsAsciiLetterOrDigit(c) &&
                    std::strchr("-'()+,./:=?;!*#@$_%", c) == nullptr)
                    return Found(at + k, {},
                                 "a public identifier of a DOCTYPE holds letters, digits, spaces and "
                                 "-'()+,./:=?;!*#@$_% alone",
                                 std::string(value.substr(from, i - 1 - from)));
            }
        }
        if (literal(from)) dtd_ = std::string(value.substr(from, i - 1 - from));
        return true;
    }

    // The root element and all below it, in the order of the file.
    bool Elements(const pugi::xml_node& root) {
        // Each node's type asked once, and its parent only for a fault: a walk of every node.
        for (pugi::xml_node node = root; node;) {
            const pugi::xml_node_type type = node.type();
            if (type == pugi::node_element) {
                if (!Attributes(node)) return false;
            } else if (type == pugi::node_pcdata) {
                // A text runs to the "<" after it.
                const size_t from = Offset(node.value());
                const size_t to = from == kNone ? kNone : text_.find('<', from);
                if (!Value(from, to, false, [&] {
                        pugi::xml_node element = node.parent();
                        return texts_ ? texts_(element) : "element " + std::string(element.name());
                    }))
                    return false;
            } else if (type == pugi::node_comment) {
                if (!Comment(node)) return false;
            }
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
            while (node != root && !node.next_sibling()) node = node.parent();
            if (node == root) break;
            node = node.next_sibling();
        }
        return true;
    }

    bool Attributes(const pugi::xml_node& element) {
        if (Offset(element.name()) - 1 > limit_) return false;
        // The names so far, in a set of this element's own once they are many.
        names_.clear();
        std::unordered_set<std::string_view> many;
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            auto what = [&] { return SettingsFile::AttributeText(element, name); };
            bool twice;
            if (names_.size() < 8) {
                twice = std::find(names_.begin(), names_.end(), name) != names_.end();
                names_.push_back(name);
            } else {
                if (many.empty()) many.insert(names_.begin(), names_.end());
                twice = !many.insert(name).second;
            }
            // A value runs to the quote that opened it.
            const size_t from = Offset(attribute.value());
            const size_t to = from == kNone || from == 0 ? kNone : text_.find(text_[from - 1], from);
            if (twice)
                return Found(Offset(attribute.name()), what(),
                             "given a second time (an attribute stands once in an element)",
                             from == kNone ? std::string() : Written(from, to));
            if (!Value(from, to, true, what)) return false;
        }
        return true;
    }

    std::string_view text_;
    const char* base_;
    const SettingsFile::TextNames& texts_;
    std::optional<Fault>& found_;
    size_t limit_;
    std::vector<std::string_view> names_;  // of the attributes of an element so far
    std::string dtd_;                      // the uri of the DTD that a DOCTYPE names
};

// What stops a file from loading, as a reader's error says it.
kelvane::Error Said(const Fault& fault, const TextPlaces& places) {
    std::string text = fault.text;
    if (fault.value) {
        // A long value is cut: the place says where in it the fault stands.
        constexpr size_t kMost = 200;
        const std::string value = kelvane::CutUtf8(*fault.value, kMost);
        text += ": " + kelvane::Quoted(value);
        if (value.size() < fault.value->size())
            text += " (and " + std::to_string(fault.value->size() - value.size()) + " bytes more)";
    }
    text += fault.hint;
    const std::string placed = places.At(fault.offset, {}, fault.what).Say(text);
    return fault.notXml ? kelvane::Error::Because("not XML", "", placed) : kelvane::Error::Said(placed);
}

// The options with which a settings file is parsed, on top of its reader's: so that the nodes
// the check looks at (DOCTYPE, declaration, a text outside the root, comments) are kept.
constexpr unsigned kChecked =
    pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment | pugi::parse_comments;

// The whole of a file opened already, as ReadRegularFile reads one by its name.
kelvane::Result<std::string> ReadOpen(kelvane::files::Fd file, const std::string& fileName) {
    kelvane::Result<kelvane::files::FileBytes> read = kelvane::files::ReadOpenFile(std::move(file), fileName);
    if (!read.HasValue()) return read.Failure();
    return std::move(read).Value().bytes;
}

// Parses the file into `doc` from the UTF-8 text of its characters, which `places` receives;
// `raw` receives the file's bytes when they are not that text, `base` where the parser's copy
// of the text begins (the document owns it). With `names`, a settings file: what XML does not
// take is refused, though the parser would take it.
kelvane::Error Parse(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string& raw,
                     std::shared_ptr<TextPlaces>& places, const char*& base, const SettingsFile::TextNames* names,
                     kelvane::files::Fd* file = nullptr) {
    kelvane::Result<std::string> read =
        file ? ReadOpen(std::move(*file), fileName) : kelvane::files::ReadRegularFile(fileName);
    if (!read.HasValue()) return read.Failure();
    std::string bytes = std::move(read).Value();
    xmltext::Decoded decoded = xmltext::Decode(bytes);
    raw.clear();
    if (decoded.converted) {
        raw = std::move(bytes);
        places = std::make_shared<TextPlaces>(std::move(decoded.text));
    } else {
        places = std::make_shared<TextPlaces>(std::move(bytes));
    }
    const std::string& text = places->Text();
    std::optional<Fault> fault = std::move(decoded.fault);
    if (fault && fault->head) return Said(*fault, *places);
    // Parsed in a copy that the document owns, so that every offset the parser gives is one of the
    // text whose places are counted; with a NUL after it, as the parser's own copy has, or a text
    // at the end of the file would lose its last character.
    char* copy = static_cast<char*>(pugi::get_memory_allocation_function()(text.size() + 1));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    base = copy;
    pugi::xml_parse_result parsed =
        doc.load_buffer_inplace_own(copy, text.size() + 1, options | (names ? kChecked : 0), pugi::encoding_utf8);
    size_t limit = fault ? fault->offset : text.size();
    if (!parsed && parsed.offset >= 0) limit = std::min(limit, static_cast<size_t>(parsed.offset));
    if (names) {
        // A character that stops the parser is the fault it meets; the byte of a fault found
        // already is that fault.
        const size_t to = fault && fault->offset <= limit ? fault->offset : limit + 1;
        if (auto bad = xmltext::FirstBadCharacter(text, to, decoded.hint)) {
            // A file that declares UTF-8 may be written in another encoding all the same.
            if (bad->undecoded && !decoded.encoding.empty()) bad->hint = xmltext::OtherEncodings(text);
            limit = bad->offset;
            fault = std::move(bad);
        }
        DocumentCheck(text, base, *names, fault, limit).Run(doc);
    }
    if (!parsed && (!fault || parsed.offset < 0 || static_cast<size_t>(parsed.offset) < fault->offset)) {
        kelvane::Place place;
        if (parsed.offset >= 0) place = places->At(static_cast<size_t>(parsed.offset));
        return kelvane::Error::Because("not XML", "", place.Say(parsed.description()));
    }
    if (fault) return Said(*fault, *places);
    if (!doc.document_element())
        return Said(Fault{.offset = text.size(), .text = "no root element", .notXml = true}, *places);
    return {};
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

std::string NotOneOf(std::string_view name, std::span<const std::string_view> known) {
    if (std::string nearest = kelvane::math::DidYouMean(name, known); !nearest.empty()) return nearest;
    const std::string names = kelvane::math::Listed(known);
    return known.size() == 1 ? "only " + names + " is read there" : "not one of " + names;
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string* bytes) {
    std::string raw;
    std::shared_ptr<TextPlaces> places;
    const char* base = nullptr;
    kelvane::Error failed = Parse(doc, fileName, options, raw, places, base, nullptr);
    if (bytes) *bytes = raw.empty() && places ? places->Text() : std::move(raw);
    return failed;
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, kelvane::files::Fd file, const std::string& fileName,
                           unsigned options) {
    std::string raw;
    std::shared_ptr<TextPlaces> places;
    const char* base = nullptr;
    return Parse(doc, fileName, options, raw, places, base, nullptr, &file);
}

SettingsFile::SettingsFile(std::string fileName, Notice notice, Homes homes, TextNames names)
    : fileName_(std::move(fileName)), notice_(notice ? std::move(notice) : Notice(LogNotice)), homes_(std::move(homes)),
      names_(std::move(names)) {}

kelvane::Error SettingsFile::Load(unsigned options) {
    base_ = nullptr;
    return Parse(doc_, fileName_, options, bytes_, places_, base_, &names_);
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
    Ignored(element, NotOneOf(name, {read.begin(), read.size()}));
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
