// What every XML file that the front ends read or write shares.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "frontends/FileText.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/Place.h"
#include "kelvane/files/Reading.h"

namespace frontends {

// The default namespace of the root element, the same in both programs.
inline constexpr const char* kMakerNamespace = "urn:kelvane:pivralink";

// Parses a regular file (a FIFO or device is refused at once) that has a root element, in the
// encoding that its bytes or its XML declaration give. The bytes read are kept in `bytes` when it
// is given; `places`, where given, receives the text parsed and its places, from whose head each
// node's offset_debug() counts. An error says why a file does not load, and for a file that is
// not XML where and what is there: "not XML: line 3, column 1: element Family, opened at line 2,
// column 3, is not ended before "</Targets>" ...".
kelvane::Error LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options = pugi::parse_default,
                           std::string* bytes = nullptr, std::shared_ptr<const TextPlaces>* places = nullptr);
// The same of a file read already (one that a held output folder reads by its name), which
// `fileName` names in an error.
kelvane::Error LoadXmlFile(pugi::xml_document& doc, kelvane::files::FileBytes read, const std::string& fileName,
                           unsigned options = pugi::parse_default, std::shared_ptr<const TextPlaces>* places = nullptr);

// Why a name that is not one of `known` is passed over: the nearest of them where some are near
// ("did you mean A or B?"), else all of them ("not one of A, B, C", "only A is read there"); and
// what in the name does not show, the name called `what` ("did you mean ParameterPrefix? (the key
// ends in a no-break space, U+00A0)": kelvane::UnseenIn). One that is a known name written in
// other characters (a full-width letter; one that looks like it, as Unicode's confusables have
// it: an en dash for a hyphen) is told that name and the characters that differ.
std::string NotOneOf(std::string_view name, std::span<const std::string_view> known, std::string_view what = "name");
// The same where one of them is near, else empty.
std::string NearestOf(std::string_view name, std::span<const std::string_view> known, std::string_view what = "name");

// A settings file as a reader goes through it: its document, where each of its nodes stands,
// and the parts of it that the reader passes over, each said as one notice with its place.
// Attributes of XML's own (xmlns, xml:...) are never said to be ignored. A file in UTF-16 or
// UTF-32 (either byte order), or in any encoding that its XML declaration names and the C
// library knows, is read as the UTF-8 text of its characters, so that every place counts the
// characters of the file. What XML does not take is refused at its place, though the parser
// would take it: bytes that are no character of the encoding, control characters, a reference
// to an entity that XML does not define (or, in a standalone file, that it does not declare),
// declarations inside a DOCTYPE, a DOCTYPE not as XML writes one, a public identifier of
// characters it cannot hold, "--" inside a comment, a name that XML does not take past ASCII, a
// processing instruction's target not followed by a space, an attribute given twice, a second
// root element or a text outside it. A file read in an encoding of a byte a character whose bytes
// read whole as UTF-8 too, or that mixes UTF-8 with it, is said so once, as read. A place is found
// only when it is said.
class SettingsFile {
public:
    // Where each element name that the file's reader takes belongs (the name of its parent, or
    // a word for it), so that an element of a known name in another place can say where it
    // belongs.
    using Homes = std::vector<std::pair<std::string_view, std::string_view>>;
    using TextNames = frontends::TextNames;

    // Without a notice, what the reader passes over goes to the export log (LogNotice).
    SettingsFile(std::string fileName, Notice notice, Homes homes = {}, TextNames names = {});

    // Why the file does not load (LoadXmlFile), or where it holds what XML does not take.
    kelvane::Error Load(unsigned options = pugi::parse_default);
    pugi::xml_node Root() const { return doc_.document_element(); }
    // The file's bytes as read.
    const std::string& Bytes() const { return bytes_.empty() ? places_->Text() : bytes_; }
    // The file's bytes where they are not the text read (a file in another encoding than
    // UTF-8), taken out of it for a reader that keeps them; empty for another.
    std::string TakeBytes() { return std::move(bytes_); }
    // The places of the text read, for a reader that says a place after the file is gone.
    std::shared_ptr<const TextPlaces> Places() const { return places_; }
    // Whether a name of the file shows as it is, plainly, without a look at its characters: in
    // a file of ASCII alone, as most are, a name without a space at its ends (else UnseenIn says
    // what in it does not show).
    bool PlainlyShown(std::string_view name) const {
        auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        return ascii_ && (name.empty() || (!space(name.front()) && !space(name.back())));
    }

    // Of a text of the file that holds a control character of the C1 range, as the bytes of one
    // encoding read in another give ("Coût\u0080_", windows-1252's euro sign read in ISO-8859-1):
    // the text quoted, what in it does not show (each such character, kelvane::UnseenSaid), which
    // of those are controls, that a `called` ("name", "text") holds one only where its bytes are of
    // another encoding than the file declares, and the encodings of the verdict on the file
    // (FileVerdict) that read the text with characters that show, the text so read and the
    // declaration to write, as every notice of the file names them. In a file read in UTF-8,
    // UTF-16 or UTF-32, which holds the control as written, each control by its name, that the
    // file holds it so and that the `called` holds none: to take them out. Empty for any other
    // text; the file's bytes are looked at only for one that holds such a control.
    std::string ControlsIn(std::string_view text, std::string_view called) const;

    // Where an element (its "<") stands in that text; none for a node the parser did not read
    // from it.
    std::optional<size_t> OffsetOf(const pugi::xml_node& element) const;
    kelvane::Place At(std::optional<size_t> offset, std::string what = {}) const;

    // The place of an element, of a text and of an attribute, without the file: for a fault,
    // which the caller says with the file's name. A text stands at its first character that is
    // not a space or a line break (at its head when it has none); the text of an element is
    // its first text, or the element itself when it has none.
    kelvane::Place PlaceOf(const pugi::xml_node& element, std::string what = {}) const;
    kelvane::Place PlaceOfText(const pugi::xml_node& node, std::string what) const;
    kelvane::Place PlaceOf(const pugi::xml_node& element, const pugi::xml_attribute& attribute, std::string what) const;

    // The text converted (`convert` gives a kelvane::Result); of a text that the conversion
    // refuses, an error that says where it stands, `where()` giving the place: "line 12, column
    // 13: element AngleZ: not a number: "ninety"".
    template <typename Where, typename Convert>
    auto Read(Where&& where, std::string_view text, Convert&& convert) const {
        auto read = convert(text);
        if (!read.HasValue()) return decltype(read)(kelvane::Error::Said(where().Say(read.Failure().Text())));
        return read;
    }
    // The element's text, converted so.
    template <typename Convert>
    auto ReadText(const pugi::xml_node& element, Convert&& convert) const {
        return Read([&] { return PlaceOfText(element, ElementText(element)); }, element.text().get(),
                    std::forward<Convert>(convert));
    }
    // An attribute of the element, converted so.
    template <typename Convert>
    auto ReadAttribute(const pugi::xml_node& element, const char* name, Convert&& convert) const {
        pugi::xml_attribute attribute = element.attribute(name);
        return Read([&] { return PlaceOf(element, attribute, AttributeText(element, name)); }, attribute.value(),
                    std::forward<Convert>(convert));
    }

    // Says that the element, and all that it holds, is ignored, and why when `why` is given.
    void Ignored(const pugi::xml_node& element, std::string_view why = {}) const;
    // Says that the attribute of the element is ignored.
    void Ignored(const pugi::xml_node& element, const pugi::xml_attribute& attribute, std::string_view why = {}) const;
    // Says that the element is ignored as it has no attribute `name`, and the attribute it has
    // instead where one looks like that name misspelt or written in other characters.
    void Lacks(const pugi::xml_node& element, std::string_view name) const;
    // Says that the element, whose name is not one of `read` (the names read in its parent),
    // is ignored: where it belongs when its name is read elsewhere, else the names read there.
    void Unknown(const pugi::xml_node& element, std::initializer_list<std::string_view> read) const;
    // Says each attribute of the element that is not one of `read`, and the nearest of those to
    // it, where one is near; `why`, where it gives a reason for the attribute (of its name, in
    // the element), that.
    using AttributeWhy = std::string (*)(const pugi::xml_node& element, std::string_view name);
    void OtherAttributes(const pugi::xml_node& element, std::initializer_list<std::string_view> read,
                         AttributeWhy why = nullptr) const;
    // The same, and each element inside it: for an element whose text alone is read.
    void Leaf(const pugi::xml_node& element, std::initializer_list<std::string_view> read = {}) const;
    // Says the text at a place of the file, the file's name before it.
    void Say(kelvane::Place place, std::string_view text) const;

    static std::string AttributeText(const pugi::xml_node& element, std::string_view name) {
        return frontends::AttributeText(element, name);
    }

private:
    std::optional<size_t> OffsetOf(const char* at) const;
    // Says where a file read in an encoding of a byte a character reads whole as UTF-8 too, or
    // mixes UTF-8 with it.
    void SayUtf8Within() const;

    std::string fileName_;
    Notice notice_;
    Homes homes_;
    TextNames names_;
    pugi::xml_document doc_;
    std::string bytes_;  // the file's bytes, when they are not the text read
    std::shared_ptr<TextPlaces> places_ = std::make_shared<TextPlaces>();
    const char* base_ = nullptr;  // the parser's copy of the text, from which its nodes count
    bool ascii_ = false;
    // The encodings that the verdict on bytes_ names (FileVerdict), for ControlsIn.
    mutable std::optional<std::vector<std::string>> verdict_;
};

// Calls f(child) for each element right below the element, in document order.
template <typename F>
void ForEachElement(const pugi::xml_node& element, F&& f) {
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element) f(child);
}

// The same for an f that gives an Error: the first that it gives ends the walk, and is given.
template <typename F>
kelvane::Error ForEachElementUntilFailure(const pugi::xml_node& element, F&& f) {
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            if (kelvane::Error e = f(child)) return e;
    return {};
}

// The value read into `value`; or why it cannot be read, `value` then left as it is.
template <typename T, typename V>
kelvane::Error ReadInto(kelvane::Result<T> read, V& value) {
    if (!read.HasValue()) return read.Failure();
    value = V(std::move(read).Value());
    return {};
}

// Starts a document as the front ends write it: the standalone UTF-8 declaration and a root
// element in the makers' namespace, which is returned.
inline pugi::xml_node AppendDocumentRoot(pugi::xml_document& doc) {
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    decl.append_attribute("standalone") = "yes";
    auto root = doc.append_child("root");
    root.append_attribute("xmlns") = kMakerNamespace;
    return root;
}

// The document as the front ends write it: indented by two spaces, UTF-8.
inline std::string XmlText(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace frontends
