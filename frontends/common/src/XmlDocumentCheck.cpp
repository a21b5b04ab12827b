#include "XmlDocumentCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// The walk of CheckDocument, through the document in the order of the file.
class DocumentCheck {
public:
    // `ascii`: the text holds ASCII alone, whose names the parser has seen to; `standalone`: its
    // declaration says standalone="yes".
    DocumentCheck(std::string_view text, const char* base, const TextNames& texts, std::optional<Fault>& found,
                  size_t limit, bool ascii, bool standalone)
        : text_(text), base_(base), texts_(texts), found_(found), limit_(limit), ascii_(ascii),
          standalone_(standalone) {}

    // False where the walk ends at a fault.
    bool Run(const pugi::xml_document& doc) {
        const size_t head = text_.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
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
                    return Found(Offset(node.name()) - 1, ElementText(node), "a second root element (a file has one)");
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
        if (auto fault = FirstBadReference(text_, from, std::min(to, text_.size()), attribute);
            fault && fault->offset < limit_) {
            if (!fault->entity.empty() && !dtd_.empty())
                fault = standalone_ ? NotDeclaredInAStandaloneFile(*fault, dtd_) : DeclaredOutside(*fault, dtd_);
            return Found(fault->offset, what(), std::move(fault->text), Written(from, to), fault->notXml);
        }
        // A text that runs to the end of a file cut inside a character holds the cut, which left
        // no character of it, whatever the parser stopped on before the end.
        const bool cutHere = !attribute && found_ && found_->cut && to == kNone && from <= found_->offset;
        if (found_ && found_->what.empty() &&
            (cutHere || (found_->offset == limit_ && from <= limit_ && limit_ < to))) {
            found_->what = what();
            found_->value = Written(from, to);
            found_->valueAt = from;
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
        if (kelvane::IsAscii(written)) return true;
        const size_t at = Offset(name);
        if (at == kNone) return true;
        if (auto bad = BadName(written, at)) return Found(bad->offset, what(), std::move(bad->text));
        return true;
    }

    // A processing instruction: its target a name, and not the XML declaration's.
    bool Instruction(const pugi::xml_node& node) {
        return ascii_ ||
               Name(node.name(), [&] { return "the target of a processing instruction, " + QuotedValue(node.name()); });
    }

    // A DOCTYPE before the root element, as XML writes one: its root element's name, the DTD's
    // identifiers (SYSTEM "uri", or PUBLIC "id" "uri") and its end; declarations of its own ("[")
    // are not read.
    bool Doctype(const pugi::xml_node& node, bool afterRoot, const pugi::xml_node& root) {
        const size_t at = Offset(node.value());
        if (afterRoot) return Found(at, {}, "a DOCTYPE after the root element");
        const size_t start = at == kNone ? kNone : text_.rfind("<!DOCTYPE", at);
        if (start == kNone) return true;
        const std::string_view value = node.value();
        DoctypeText d{text_, start + 9, std::min(at + value.size(), text_.size())};
        static constexpr const char* kNamed = "\"<!DOCTYPE\" is followed by a space and the name of the root element";
        if (!d.Spaces() || d.i == d.end) return DoctypeFault(d.i, kNamed);
        const size_t nameAt = d.i;
        d.i = NameEnd(text_, d.i, d.end);
        const std::string_view name = text_.substr(nameAt, d.i - nameAt);
        if (name.empty()) return DoctypeFault(nameAt, kNamed);
        if (auto bad = BadName(name, nameAt))
            return Found(bad->offset, "the name of the DOCTYPE, " + QuotedValue(name), std::move(bad->text));
        const bool spaced = d.Spaces();
        const std::string_view keyword = text_.substr(d.i, 6);
        const bool identified = spaced && (keyword == "SYSTEM" || keyword == "PUBLIC");
        if (identified && !Identifiers(d, keyword)) return false;
        if (d.i < d.end && text_[d.i] == '[') return Declarations(d.i);
        if (d.i >= d.end) return true;
        if (identified) return DoctypeFault(d.i, d.Found(d.i) + " where \"[\" or \">\" is expected");
        return DoctypeFault(d.i, "after its name, " + kelvane::NameSaid(name) + ", " + d.Found(d.i) +
                                     " where a space and SYSTEM \"uri\", PUBLIC \"id\" \"uri\", \"[\" or \">\" is "
                                     "expected" +
                                     AfterNameHint(d.i, name, value, root));
    }

    // The text of a DOCTYPE from `i` up to its ">" (`end`).
    struct DoctypeText {
        std::string_view text;
        size_t i, end;

        // Past the spaces at `i`: whether there were any.
        bool Spaces() {
            const size_t from = i;
            while (i < end && IsXmlSpace(text[i])) ++i;
            return i > from;
        }
        // A literal in quotes after a space, its text from `from` on and `i` past its end; false
        // where there is none.
        bool Literal(size_t& from) {
            if (!Spaces() || i >= end || (text[i] != '"' && text[i] != '\'')) return false;
            from = i + 1;
            const size_t close = text.find(text[i], from);
            if (close == kNone || close >= end) return false;
            i = close + 1;
            return true;
        }
        // What stands at `where`, as a message names it.
        std::string Found(size_t where) const {
            if (where >= end) return std::string("\">\"");
            return text[where] == '"' || text[where] == '\'' ? std::string("a quote")
                                                             : kelvane::Quoted(text.substr(where, 1));
        }
    };

    bool DoctypeFault(size_t where, std::string why) { return Found(where, "the DOCTYPE", std::move(why)); }

    // The DTD's identifiers, from the keyword at d.i: SYSTEM "uri", or PUBLIC "id" "uri", a public
    // identifier of letters, digits, spaces and -'()+,./:=?;!*#@$_% alone. The DTD's uri is kept,
    // for an entity that only it would declare. False, to end the walk.
    bool Identifiers(DoctypeText& d, std::string_view keyword) {
        d.i += 6;
        size_t from = 0;
        if (keyword == "PUBLIC") {
            if (!d.Literal(from))
                return DoctypeFault(d.i, "PUBLIC is followed by a space and the public identifier in quotes");
            for (size_t k = from; k + 1 < d.i; ++k) {
                const char c = text_[k];
                if (!(IsXmlSpace(c) && c != '\t') && !IsAsciiLetterOrDigit(c) &&
                    std::strchr("-'()+,./:=?;!*#@$_%", c) == nullptr)
                    return Found(k, {},
                                 "a public identifier of a DOCTYPE holds letters, digits, spaces and "
                                 "-'()+,./:=?;!*#@$_% alone",
                                 std::string(text_.substr(from, d.i - 1 - from)));
            }
            if (!d.Literal(from))
                return DoctypeFault(d.i,
                                    "the public identifier is followed by a space and the uri of the DTD in quotes");
        } else if (!d.Literal(from)) {
            return DoctypeFault(d.i, "SYSTEM is followed by a space and the uri of the DTD in quotes");
        }
        dtd_ = std::string(text_.substr(from, d.i - 1 - from));
        d.Spaces();
        return true;
    }

    // Declarations of the DOCTYPE's own, at their "[": not read. False, to end the walk.
    bool Declarations(size_t at) {
        if (at < limit_)
            found_ = Fault{.offset = at,
                           .text = "a DOCTYPE with declarations of its own ([...]) is not read: a settings "
                                   "file names each character itself, or by its number (&#160;)"};
        limit_ = std::min(limit_, at);
        return false;
    }

    // What a DOCTYPE that holds something else after its name (at `at`) is most likely meant to be.
    std::string AfterNameHint(size_t at, std::string_view name, std::string_view value,
                              const pugi::xml_node& root) const {
        std::string hint;
        if (SameLetters(text_.substr(at, 6), "SYSTEM") || SameLetters(text_.substr(at, 6), "PUBLIC"))
            hint = " (SYSTEM and PUBLIC are written in capitals)";
        // SYSTEM "x.dtd" without the root element's name before it.
        if ((name == "SYSTEM" || name == "PUBLIC") && root)
            hint = " (a DOCTYPE names the root element first: <!DOCTYPE " + kelvane::NameSaid(root.name()) + " " +
                   kelvane::NameSaid(kelvane::math::Trim(value)) + ">)";
        return hint;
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
                        return texts_ ? texts_(element) : ElementText(element);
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
        if (!ascii_ && !Name(element.name(), [&] { return "element name " + QuotedValue(element.name()); }))
            return false;
        // The names so far, in a set of this element's own once they are many.
        names_.clear();
        std::unordered_set<std::string_view> many;
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            auto what = [&] { return AttributeText(element, name); };
            if (!ascii_ && !Name(attribute.name(), [&] {
                    return "attribute name " + QuotedValue(name) + " of " + kelvane::NameSaid(element.name());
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
    const TextNames& texts_;
    std::optional<Fault>& found_;
    size_t limit_;
    std::vector<std::string_view> names_;  // of the attributes of an element so far
    std::string dtd_;                      // the uri of the DTD that a DOCTYPE names
    bool ascii_, standalone_;
};

}  // namespace

void CheckDocument(const pugi::xml_document& doc, std::string_view text, const char* base, const TextNames& texts,
                   std::optional<Fault>& found, size_t limit, bool ascii, bool standalone) {
    DocumentCheck(text, base, texts, found, limit, ascii, standalone).Run(doc);
}

Fault StandingIn(const pugi::xml_document& doc, std::string_view text, const char* base, const TextNames& texts,
                 size_t offset) {
    // The walk fills the fault at its limit and ends there; through the one walk that every file
    // takes, which stays inlined there.
    std::optional<Fault> found = Fault{.offset = offset};
    CheckDocument(doc, text, base, texts, found, offset, true, false);
    return found ? std::move(*found) : Fault{.offset = offset};
}

}  // namespace frontends::xmltext
