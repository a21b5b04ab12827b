#include "frontends/XmlFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "XmlEncoding.h"
#include "XmlText.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Reading.h"

namespace frontends {

namespace {

using xmltext::Fault;
using xmltext::IsXmlSpace;

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What a file that the parser takes holds though XML does not, found in one walk through the
// document in the order of the file, up to the first fault found before it (`found`): the XML
// declaration or a DOCTYPE out of place, a DOCTYPE not as XML writes one or with declarations of
// its own, a public identifier of characters that it cannot hold, a second root element or a text
// outside it (a reference to a space is none), "--" inside a comment, a name that XML does not
// take past ASCII, an attribute given twice, and a value that xmltext::FirstBadReference refuses.
// On the way, a fault found before that stands in a value is given the value's name and text.
class DocumentCheck {
public:
    // `ascii`: the text holds ASCII alone, whose names the parser has seen to; `standalone`: its
    // declaration says standalone="yes".
    DocumentCheck(std::string_view text, const char* base, const SettingsFile::TextNames& texts,
                  std::optional<Fault>& found, size_t limit, bool ascii, bool standalone)
        : text_(text), base_(base), texts_(texts), found_(found), limit_(limit), ascii_(ascii),
          standalone_(standalone) {}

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
                if (!Doctype(node, root, doc.document_element())) return false;
                break;
            case pugi::node_pi:
                if (!Instruction(node)) return false;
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
            if (!fault->entity.empty() && !dtd_.empty())
                fault = standalone_ ? xmltext::NotDeclaredInAStandaloneFile(*fault, dtd_)
                                    : xmltext::DeclaredOutside(*fault, dtd_);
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

    // A name of the file, at its offset, checked past ASCII, which the parser has seen to (so
    // that a file of ASCII alone need not be asked).
    template <typename What>
    bool Name(const char* name, const What& what) {
        const std::string_view written = name;
        if (std::all_of(written.begin(), written.end(), [](char c) { return (c & 0x80) == 0; })) return true;
        const size_t at = Offset(name);
        if (at == kNone) return true;
        if (auto bad = xmltext::BadName(written, at)) return Found(bad->offset, what(), std::move(bad->text));
        return true;
    }

    // A processing instruction: its target a name, and not the XML declaration's.
    bool Instruction(const pugi::xml_node& node) {
        return ascii_ || Name(node.name(), [&] {
                   return "the target of a processing instruction, " + kelvane::Quoted(node.name());
               });
    }

    // A DOCTYPE before the root element, as XML writes one: its root element's name, the DTD's
    // identifiers (SYSTEM "uri", or PUBLIC "id" "uri", a public identifier of letters, digits,
    // spaces and -'()+,./:=?;!*#@$_% alone) and its end; declarations of its own ("[") are not
    // read. The DTD's uri is kept, for an entity that only it would declare.
    bool Doctype(const pugi::xml_node& node, bool afterRoot, const pugi::xml_node& root) {
        const size_t at = Offset(node.value());
        if (afterRoot) return Found(at, {}, "a DOCTYPE after the root element");
        const size_t start = at == kNone ? kNone : text_.rfind("<!DOCTYPE", at);
        if (start == kNone) return true;
        const std::string_view value = node.value();
        const size_t end = std::min(at + value.size(), text_.size());  // at its ">"
        size_t i = start + 9;
        auto spaces = [&] {
            const size_t from = i;
            while (i < end && IsXmlSpace(text_[i])) ++i;
            return i > from;
        };
        auto fault = [&](size_t where, std::string why) { return Found(where, "the DOCTYPE", std::move(why)); };
        auto found = [&](size_t where) {
            if (where >= end) return std::string("\">\"");
            return text_[where] == '"' || text_[where] == '\'' ? std::string("a quote")
                                                               : kelvane::Quoted(text_.substr(where, 1));
        };
        if (!spaces() || i == end)
            return fault(i, "\"<!DOCTYPE\" is followed by a space and the name of the root element");
        const size_t nameAt = i;
        while (i < end && (IsAsciiLetterOrDigit(text_[i]) || std::strchr("_:.-", text_[i]) || (text_[i] & 0x80))) ++i;
        const std::string_view name = text_.substr(nameAt, i - nameAt);
        if (auto bad = xmltext::BadName(name, nameAt); bad || name.empty())
            return name.empty()
                       ? fault(nameAt, "\"<!DOCTYPE\" is followed by a space and the name of the root element")
                       : Found(bad->offset, "the name of the DOCTYPE, " + kelvane::Quoted(name), std::move(bad->text));
        bool spaced = spaces();
        const std::string_view keyword = text_.substr(i, 6);
        const bool identified = spaced && (keyword == "SYSTEM" || keyword == "PUBLIC");
        if (identified) {
            i += 6;
            // A literal in quotes after a space; its text, or none.
            auto literal = [&](size_t& from) {
                if (!spaces() || i >= end || (text_[i] != '"' && text_[i] != '\'')) return false;
                from = i + 1;
                const size_t close = text_.find(text_[i], from);
                if (close == kNone || close >= end) return false;
                i = close + 1;
                return true;
            };
            size_t from = 0;
            if (keyword == "PUBLIC") {
                if (!literal(from))
                    return fault(i, "PUBLIC is followed by a space and the public identifier in quotes");
                for (size_t k = from; k + 1 < i; ++k) {
                    const char c = text_[k];
                    if (!(IsXmlSpace(c) && c != '\t') && !IsAsciiLetterOrDigit(c) &&
                        std::strchr("-'()+,./:=?;!*#@$_%", c) == nullptr)
                        return Found(k, {},
                                     "a public identifier of a DOCTYPE holds letters, digits, spaces and "
                                     "-'()+,./:=?;!*#@$_% alone",
                                     std::string(text_.substr(from, i - 1 - from)));
                }
                if (!literal(from))
                    return fault(i, "the public identifier is followed by a space and the uri of the DTD in quotes");
            } else if (!literal(from)) {
                return fault(i, "SYSTEM is followed by a space and the uri of the DTD in quotes");
            }
            dtd_ = std::string(text_.substr(from, i - 1 - from));
            spaced = spaces();
        }
        if (i < end && text_[i] == '[') {
            if (i < limit_)
                found_ = Fault{.offset = i,
                               .text = "a DOCTYPE with declarations of its own ([...]) is not read: a settings "
                                       "file names each character itself, or by its number (&#160;)"};
            limit_ = std::min(limit_, i);
            return false;
        }
        if (i >= end) return true;
        if (identified) return fault(i, found(i) + " where \"[\" or \">\" is expected");
        std::string hint;
        if (xmltext::SameLetters(text_.substr(i, 6), "SYSTEM") || xmltext::SameLetters(text_.substr(i, 6), "PUBLIC"))
            hint = " (SYSTEM and PUBLIC are written in capitals)";
        // SYSTEM "x.dtd" without the root element's name before it.
        if ((name == "SYSTEM" || name == "PUBLIC") && root)
            hint = " (a DOCTYPE names the root element first: <!DOCTYPE " + std::string(root.name()) + " " +
                   std::string(kelvane::math::Trim(value)) + ">)";
        return fault(i, "after its name, " + std::string(name) + ", " + found(i) +
                            " where a space and SYSTEM \"uri\", PUBLIC \"id\" \"uri\", \"[\" or \">\" is expected" +
                            hint);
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
            } else if (type == pugi::node_pi) {
                if (!Instruction(node)) return false;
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
        if (!ascii_ && !Name(element.name(), [&] { return "element name " + kelvane::Quoted(element.name()); }))
            return false;
        // The names so far, in a set of this element's own once they are many.
        names_.clear();
        std::unordered_set<std::string_view> many;
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            auto what = [&] { return SettingsFile::AttributeText(element, name); };
            if (!ascii_ && !Name(attribute.name(), [&] {
                    return "attribute name " + kelvane::Quoted(name) + " of " + std::string(element.name());
                }))
                return false;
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
    bool ascii_, standalone_;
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

// "line 2, column 3": where the byte at `offset` stands, for a message that names a second place.
std::string LineAndColumn(const TextPlaces& places, size_t offset) {
    const kelvane::Place place = places.At(offset);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

// A file of JSON, as a link file and a project are, said as what it looks like, at its "{".
std::optional<Fault> Json(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t\r\n", text.starts_with(xmltext::kUtf8Mark) ? 3 : 0);
    if (at == std::string_view::npos || (text[at] != '{' && text[at] != '[')) return std::nullopt;
    Fault json{.offset = at, .text = "the file is JSON, not XML", .notXml = true};
    // Its "format", where it is among the first members.
    const std::string_view head = text.substr(at, 4096);
    struct Kind {
        std::string_view format, kind;
    };
    for (const Kind& k : {Kind{"pivralink", "a link file"}, Kind{"kelvane-database", "a project or family file"}}) {
        const size_t member = head.find("\"format\"");
        if (member == std::string_view::npos) break;
        size_t value = head.find_first_not_of(" \t\r\n", member + 8);
        if (value == std::string_view::npos || head[value] != ':') break;
        value = head.find_first_not_of(" \t\r\n", value + 1);
        if (value != std::string_view::npos && head.substr(value).starts_with("\"" + std::string(k.format) + "\""))
            json.text += ": it looks like " + std::string(k.kind) + " (\"format\": \"" + std::string(k.format) +
                         "\"), not a settings file";
    }
    return json;
}

// Where the parser stopped, said as what is there: an element that is not ended (where it opens),
// a comment or a CDATA section that is not closed (at its start); else in the parser's words.
Fault ParserFault(const pugi::xml_parse_result& parsed, std::string_view text, const TextPlaces& places) {
    const size_t at = std::min(static_cast<size_t>(parsed.offset), text.size());
    Fault fault{.offset = at, .text = parsed.description(), .notXml = true};
    auto unclosed = [&](std::string_view open, std::string_view close, const char* what) {
        const size_t start = text.rfind(open, at);
        if (start == std::string_view::npos || text.find(close, start + open.size()) != std::string_view::npos) return;
        fault = Fault{.offset = start,
                      .text = std::string(what) + " that is not closed: no \"" + std::string(close) +
                              "\" follows its \"" + std::string(open) + "\"",
                      .notXml = true};
    };
    if (parsed.status == pugi::status_bad_pi) {
        // A target is a name followed by a space or by "?>", and not the XML declaration's.
        const size_t start = text.rfind("<?", at);
        if (start == std::string_view::npos) return fault;
        size_t after = start + 2;
        while (after < text.size() &&
               (IsAsciiLetterOrDigit(text[after]) || std::strchr("_:.-", text[after]) || (text[after] & 0x80)))
            ++after;
        const std::string_view target = text.substr(start + 2, after - start - 2);
        const std::string what = "the target of a processing instruction, " + kelvane::Quoted(target);
        auto xml = [&](std::string_view name) {
            return name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
        };
        if (target.size() == 3 && xml(target))
            return Fault{.offset = start + 2,
                         .what = what,
                         .text = "it is kept for the XML declaration, at the head of the file",
                         .notXml = true};
        if (after < text.size() && !target.empty() && !IsXmlSpace(text[after]) && text.substr(after, 2) != "?>")
            return Fault{.offset = after,
                         .text = what + ", is followed by " + kelvane::Quoted(text.substr(after, 1)) +
                                 " where a space or \"?>\" is expected" +
                                 (xml(target) ? " (the XML declaration is written <?xml version=\"1.0\"?>)" : ""),
                         .notXml = true};
        unclosed("<?", "?>", "a processing instruction");
        return fault;
    }
    if (parsed.status == pugi::status_bad_comment) unclosed("<!--", "-->", "a comment");
    if (parsed.status == pugi::status_bad_cdata) unclosed("<![CDATA[", "]]>", "a CDATA section");
    if (parsed.status != pugi::status_end_element_mismatch) return fault;
    // The element open there: the text before it is as the parser took it, so the tags are found
    // by their "<" alone, past comments, CDATA sections, instructions, a DOCTYPE and the quotes of
    // attributes.
    std::vector<std::pair<std::string_view, size_t>> open;  // names and places of the elements open
    const bool endTag = at >= 2 && text.substr(at - 2, 2) == "</";
    const size_t upTo = endTag ? at - 2 : at;
    for (size_t i = text.find('<'); i < upTo; i = text.find('<', i)) {
        auto past = [&](std::string_view end) {
            const size_t e = text.find(end, i);
            return e == std::string_view::npos ? text.size() : e + end.size();
        };
        if (text.substr(i, 4) == "<!--") i = past("-->");
        else if (text.substr(i, 9) == "<![CDATA[") i = past("]]>");
        else if (text.substr(i, 2) == "<?") i = past("?>");
        else if (text.substr(i, 2) == "<!") i = past(text.find('[', i) < text.find('>', i) ? "]>" : ">");
        else if (text.substr(i, 2) == "</") {
            if (!open.empty()) open.pop_back();
            i = past(">");
        } else {
            const size_t name = i + 1, end = text.find_first_of(" \t\r\n/>", name);
            // A tag that nothing ends before the text does names no element: the elements open
            // are those before it.
            if (end == std::string_view::npos) break;
            open.emplace_back(text.substr(name, end - name), i);
            char quote = 0;
            for (i = end; i < text.size() && (quote || text[i] != '>'); ++i)
                if (quote ? text[i] == quote : text[i] == '"' || text[i] == '\'') quote = quote ? 0 : text[i];
            if (i > 0 && text[i - 1] == '/') open.pop_back();
            ++i;
        }
    }
    const std::string tag = endTag ? std::string(text.substr(upTo, text.find('>', upTo) + 1 - upTo)) : std::string();
    if (open.empty()) {
        if (endTag)
            fault = Fault{.offset = upTo, .text = kelvane::Quoted(tag) + " where no element is open", .notXml = true};
        return fault;
    }
    const std::string name(open.back().first);
    const std::string where = "element " + name + ", opened at " + LineAndColumn(places, open.back().second);
    const std::string ends = " (an element ends with its end tag, </" + name + ">, or is written <" + name + "/>)";
    if (endTag)
        fault = Fault{
            .offset = upTo, .text = where + ", is not ended before " + kelvane::Quoted(tag) + ends, .notXml = true};
    else fault = Fault{.offset = at, .text = "the file ends inside " + where + ends, .notXml = true};
    return fault;
}

// Why a file that the parser takes has no root element: what it holds instead, where it holds
// nothing but a byte-order mark, or spaces.
Fault NoRoot(std::string_view bytes, std::string_view text) {
    Fault fault{.offset = text.size(), .text = "no root element", .notXml = true};
    struct Mark {
        std::string_view bytes, encoding;
    };
    static constexpr Mark kMarks[] = {{"\xef\xbb\xbf", "UTF-8"},
                                      {"\xff\xfe", "UTF-16"},
                                      {"\xfe\xff", "UTF-16"},
                                      {std::string_view("\xff\xfe\0\0", 4), "UTF-32"},
                                      {std::string_view("\0\0\xfe\xff", 4), "UTF-32"}};
    if (bytes.empty()) {
        fault.text += ": the file is empty";
    } else if (const auto* mark =
                   std::find_if(std::begin(kMarks), std::end(kMarks), [&](const Mark& m) { return m.bytes == bytes; });
               mark != std::end(kMarks)) {
        fault.offset = 0;
        fault.text += ": the file holds only a byte-order mark, of " + std::string(mark->encoding);
    } else if (const std::string_view rest = text.substr(text.starts_with(xmltext::kUtf8Mark) ? 3 : 0);
               std::all_of(rest.begin(), rest.end(), IsXmlSpace)) {
        fault.text += ": the file holds only spaces and line breaks";
    }
    return fault;
}

// The options with which a settings file is parsed, on top of its reader's: so that the nodes
// the check looks at (DOCTYPE, declaration, a text outside the root, comments, instructions) are
// kept.
constexpr unsigned kChecked =
    pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment | pugi::parse_comments | pugi::parse_pi;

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
                     bool* ascii = nullptr, kelvane::files::Fd* file = nullptr) {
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
    if (std::optional<Fault> json = Json(text)) return Said(*json, *places);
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
        if (auto bad = xmltext::FirstBadCharacter(text, to, ascii)) {
            // A file that declares UTF-8 may be written in another encoding all the same.
            if (bad->undecoded)
                bad->hint = decoded.encoding.empty() ? xmltext::NameAnEncoding(text) : xmltext::OtherEncodings(text);
            limit = bad->offset;
            fault = std::move(bad);
        }
        DocumentCheck(text, base, *names, fault, limit, !ascii || *ascii, decoded.standalone).Run(doc);
    }
    if (!parsed && (!fault || parsed.offset < 0 || static_cast<size_t>(parsed.offset) < fault->offset)) {
        if (parsed.offset < 0) return kelvane::Error::Because("not XML", "", parsed.description());
        return Said(ParserFault(parsed, text, *places), *places);
    }
    if (fault) return Said(*fault, *places);
    if (!doc.document_element()) return Said(NoRoot(raw.empty() ? std::string_view(text) : raw, text), *places);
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

std::string NotOneOf(std::string_view name, std::span<const std::string_view> known, std::string_view what) {
    std::string why = kelvane::math::DidYouMean(name, known);
    if (why.empty()) {
        const std::string names = kelvane::math::Listed(known);
        why = known.size() == 1 ? "only " + names + " is read there" : "not one of " + names;
    }
    if (std::string unseen = UnseenIn(name); !unseen.empty()) why += " (the " + std::string(what) + " " + unseen + ")";
    return why;
}

namespace {
// A character as a message names it: "a no-break space, U+00A0"; "U+2800" for one without a name
// of its own.
std::string CharacterName(char32_t u) {
    struct Named {
        char32_t u;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {' ', "a space"},
        {'\t', "a tab"},
        {'\n', "a line break"},
        {'\r', "a carriage return"},
        {0xa0, "a no-break space"},
        {0xad, "a soft hyphen"},
        {0x200b, "a zero-width space"},
        {0x200c, "a zero-width non-joiner"},
        {0x200d, "a zero-width joiner"},
        {0x2060, "a word joiner"},
        {0x3000, "an ideographic space"},
        {0xfeff, "a byte-order mark"},
    };
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
    if (u < 0x20 || u == ' ') code[0] = '\0';
    std::string name;
    for (const Named& n : kNames)
        if (n.u == u) name = n.name;
    if (name.empty() && u >= 0xfe00 && u <= 0xfe0f) name = "a variation selector";
    if (name.empty() && ((u >= 0x2000 && u <= 0x200a) || u == 0x202f || u == 0x205f || u == 0x1680))
        name = "a space of another width";
    if (name.empty()) return code;
    return *code ? name + ", " + code : name;
}

std::string Utf8Of(char32_t u) {
    std::string out;
    if (u < 0x80) return std::string(1, static_cast<char>(u));
    if (u < 0x800) return out = {static_cast<char>(0xc0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3f))};
    return out = {static_cast<char>(0xe0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3f)),
                  static_cast<char>(0x80 | (u & 0x3f))};
}

const char* ScriptName(kelvane::Script script) {
    return script == kelvane::Script::Latin ? "Latin" : script == kelvane::Script::Greek ? "Greek" : "Cyrillic";
}
}  // namespace

std::string UnseenIn(std::string_view name, std::string* plain) {
    // A name of ASCII without a space at its ends, as most are, shows as it is.
    if (name.empty() || (!IsXmlSpace(name.front()) && !IsXmlSpace(name.back()) &&
                         std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; }))) {
        if (plain) *plain = name;
        return {};
    }
    struct Character {
        size_t at, size;
        char32_t u;
    };
    std::vector<Character> characters;
    for (size_t i = 0; i < name.size();) {
        const size_t n = kelvane::Utf8Length(name.substr(i));
        if (n == 0) return {};  // bytes that are no character are said as such
        characters.push_back({i, n, kelvane::Utf8CodePoint(name.substr(i), n)});
        i += n;
    }
    auto blank = [](char32_t u) {
        return IsXmlSpace(static_cast<char>(u < 0x80 ? u : 0)) || u == 0x3000 || kelvane::ShowsAsBlank(u);
    };
    size_t first = 0, last = characters.size();
    while (first < last && blank(characters[first].u)) ++first;
    while (last > first && blank(characters[last - 1].u)) --last;
    std::string said, kept;
    kelvane::Word word;
    for (size_t k = 0; k < characters.size(); ++k) {
        const Character& c = characters[k];
        std::string why;
        if (k < first) {
            why = "begins with " + CharacterName(c.u);
        } else if (k >= last) {
            why = "ends in " + CharacterName(c.u);
        } else if (kelvane::ShowsAsBlank(c.u)) {
            const bool space =
                c.u == 0xa0 || c.u == 0x1680 || (c.u >= 0x2000 && c.u <= 0x200a) || c.u == 0x202f || c.u == 0x205f;
            why = "holds " + CharacterName(c.u) + (space ? ", which shows as a space" : ", which does not show");
        } else {
            if (c.at >= word.end) word = kelvane::WordAt(name, c.at);
            if (kelvane::LooksLikeAnother(c.u, word)) {
                const char32_t like = kelvane::LookAlikeIn(c.u, word.most);
                why = "holds " + CharacterName(c.u) + ", a " + ScriptName(kelvane::ScriptOf(c.u)) +
                      " letter that looks like the " + ScriptName(word.most) + " " + Utf8Of(like);
                kept += Utf8Of(like);
            } else {
                kept += name.substr(c.at, c.size);
            }
        }
        if (said.empty()) said = why;
    }
    if (plain) *plain = kept;
    return said;
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string* bytes,
                           std::shared_ptr<const TextPlaces>* placesOut) {
    std::string raw;
    std::shared_ptr<TextPlaces> places;
    const char* base = nullptr;
    kelvane::Error failed = Parse(doc, fileName, options, raw, places, base, nullptr);
    if (bytes) *bytes = raw.empty() && places ? places->Text() : std::move(raw);
    if (placesOut) *placesOut = std::move(places);
    return failed;
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, kelvane::files::Fd file, const std::string& fileName,
                           unsigned options, std::shared_ptr<const TextPlaces>* places) {
    std::string raw;
    std::shared_ptr<TextPlaces> parsed;
    const char* base = nullptr;
    kelvane::Error failed = Parse(doc, fileName, options, raw, parsed, base, nullptr, nullptr, &file);
    if (places) *places = std::move(parsed);
    return failed;
}

SettingsFile::SettingsFile(std::string fileName, Notice notice, Homes homes, TextNames names)
    : fileName_(std::move(fileName)), notice_(notice ? std::move(notice) : Notice(LogNotice)), homes_(std::move(homes)),
      names_(std::move(names)) {}

kelvane::Error SettingsFile::Load(unsigned options) {
    base_ = nullptr;
    return Parse(doc_, fileName_, options, bytes_, places_, base_, &names_, &ascii_);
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

void SettingsFile::OtherAttributes(const pugi::xml_node& element, std::initializer_list<std::string_view> read,
                                   AttributeWhy why) const {
    for (pugi::xml_attribute attribute : element.attributes()) {
        std::string_view name = attribute.name();
        if (std::find(read.begin(), read.end(), name) != read.end() || XmlsOwn(name)) continue;
        // Ignored, and why, out of the way of the attributes that are read.
        [&]() __attribute__((noinline)) {
            std::string said = why ? why(element, name) : std::string();
            if (said.empty() && read.size() != 0) {
                said = kelvane::math::DidYouMean(name, {read.begin(), read.size()});
                if (std::string unseen = UnseenIn(name); !said.empty() && !unseen.empty())
                    said += " (the name " + unseen + ")";
            }
            Ignored(element, attribute, said);
        }
        ();
    }
}

void SettingsFile::Leaf(const pugi::xml_node& element, std::initializer_list<std::string_view> read) const {
    OtherAttributes(element, read);
    ForEachElement(element, [&](const pugi::xml_node& inner) { Ignored(inner); });
}

}  // namespace frontends
