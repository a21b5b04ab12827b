#include "frontends/XmlFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "XmlDocumentCheck.h"
#include "XmlEncoding.h"
#include "XmlFaults.h"
#include "XmlFileKinds.h"
#include "XmlMixedPiece.h"
#include "XmlReadingNotices.h"
#include "XmlReadings.h"
#include "XmlText.h"
#include "XmlTwoEncodings.h"
#include "XmlUtf8Scan.h"
#include "frontends/OtherReadings.h"
#include "frontends/RunFrame.h"
#include "kelvane/Characters.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"
#include "kelvane/Joined.h"
#include "kelvane/LookAlike.h"
#include "kelvane/OneForm.h"
#include "kelvane/Shown.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Reading.h"

namespace frontends {

namespace {

using xmltext::Fault;
using xmltext::IsXmlSpace;
using xmltext::Said;

// The options with which a settings file is parsed, on top of its reader's: so that the nodes
// the check looks at (DOCTYPE, declaration, a text outside the root, comments, instructions) are
// kept.
constexpr unsigned kChecked =
    pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment | pugi::parse_comments | pugi::parse_pi;

// A file to parse into `doc`, and where the parse puts what it gives its caller.
struct Parsing {
    pugi::xml_document& doc;
    const std::string& fileName;
    unsigned options;
    // Given: the file's bytes where they are not the UTF-8 text of its characters (else empty),
    // that text and its places, and where the parser's copy of it begins (the document owns it).
    std::string& raw;
    std::shared_ptr<TextPlaces>& places;
    const char*& base;
    // A settings file's: what XML does not take is refused, though the parser would take it.
    const SettingsFile::TextNames* names = nullptr;
    bool* ascii = nullptr;         // of a settings file: whether its text holds ASCII alone
    std::string* given = nullptr;  // the file's bytes, read already, else read by its name
};

// The parse of a file, in stages. Where a file holds several faults, the first stage that finds
// one says it, and no later stage runs; so a fault wins over those below it:
//  1. the file does not read (no regular file, a read that fails);
//  2. its first bytes tell a file of no text at all (an image, an archive, a program): no
//     encoding or declaration would make it XML, and a fault of its bytes would mislead;
//  3. a fault of its head: its declaration, or the encoding that it or the bytes give, in which
//     nothing after it would be read as written;
//  4. its text is of another form (INI, JSON), which the parser would fault at its first line;
//  5. of the faults in the text, the first in the file: the decoding's first byte that is no
//     character; in a settings file, a character or a node that XML does not take before it;
//     where the parser stops before those, the parser's. At one place, a fault found wins over
//     the parser's; a file cut inside a character is told its cut wherever the parser stops, as
//     it stops on what the cut leaves open; a fault that the parser gives no place for is said
//     in its words, whatever else the text holds;
//  6. no root element.
class Parser {
public:
    explicit Parser(const Parsing& p) : p_(p) {}

    kelvane::Error Run() {
        if (kelvane::Error failed = Read()) return failed;
        if (std::optional<Fault> fault = Unparsed()) return Said(*fault, *p_.places);
        ParseText();
        if (p_.names) CheckSettings();
        return Verdict();
    }

private:
    // Stage 1, and the text of the file's characters decoded, with the first fault of the decoding.
    kelvane::Error Read() {
        kelvane::Result<std::string> read = p_.given ? kelvane::Result<std::string>(std::move(*p_.given))
                                                     : kelvane::files::ReadRegularFile(p_.fileName);
        if (!read.HasValue()) return read.Failure();
        std::string bytes = std::move(read).Value();
        decoded_ = xmltext::Decode(bytes);
        p_.raw.clear();
        if (decoded_.converted) {
            p_.raw = std::move(bytes);
            p_.places = std::make_shared<TextPlaces>(std::move(decoded_.text));
        } else {
            p_.places = std::make_shared<TextPlaces>(std::move(bytes));
        }
        fault_ = std::move(decoded_.fault);
        return {};
    }

    // Stages 2 to 4: the fault that keeps the text from the parser.
    std::optional<Fault> Unparsed() {
        if (std::optional<Fault> kind = xmltext::NoText(Bytes())) return kind;
        // A file cut short inside a character is not told another encoding: its own may be right,
        // and another would garble its text and leave it cut.
        if (fault_ && fault_->undecoded && !fault_->cut)
            fault_->hinted = Hinted([this](const xmltext::Declared& declared, const xmltext::MixedPiece* piece,
                                           const xmltext::MixedPieceSaid& mixed, std::string_view value) {
                return xmltext::OtherEncodings(Bytes(), declared, piece, mixed, value);
            });
        if (fault_ && fault_->head) return std::move(fault_);
        return xmltext::OtherForm(Text());
    }

    // Parsed in a copy that the document owns, so that every offset the parser gives is one of the
    // text whose places are counted; with a NUL after it, as the parser's own copy has, or a text
    // at the end of the file would lose its last character.
    void ParseText() {
        const std::string& text = Text();
        char* copy = static_cast<char*>(pugi::get_memory_allocation_function()(text.size() + 1));
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        p_.base = copy;
        parsed_ = p_.doc.load_buffer_inplace_own(copy, text.size() + 1, p_.options | (p_.names ? kChecked : 0),
                                                 pugi::encoding_utf8);
        limit_ = fault_ ? fault_->offset : text.size();
        if (!parsed_ && parsed_.offset >= 0) limit_ = std::min(limit_, static_cast<size_t>(parsed_.offset));
    }

    // Stage 5 of a settings file: what XML does not take before the fault found or where the
    // parser stopped.
    void CheckSettings() {
        const std::string& text = Text();
        // A character that stops the parser is the fault it meets; the byte of a fault found
        // already is that fault.
        const size_t to = fault_ && fault_->offset <= limit_ ? fault_->offset : limit_ + 1;
        if (auto bad = xmltext::FirstBadCharacter(text, to, p_.ascii)) {
            // A file that declares UTF-8 may be written in another encoding all the same.
            if (bad->undecoded) {
                if (!decoded_.converted) bad->byte = bad->offset;
                bad->hinted = Hinted([this](const xmltext::Declared& declared, const xmltext::MixedPiece* piece,
                                            const xmltext::MixedPieceSaid& mixed, std::string_view value) {
                    return decoded_.encoding.empty() ? xmltext::NameAnEncoding(Text(), declared, piece, mixed, value)
                                                     : xmltext::OtherEncodings(Text(), declared, piece, mixed, value);
                });
            }
            limit_ = bad->offset;
            fault_ = std::move(bad);
        } else if (!parsed_ && !decoded_.converted && !fault_) {
            // A file cut inside a character: the parser stops on what the cut leaves open.
            fault_ = xmltext::EndsInsideACharacter(text);
        }
        xmltext::CheckDocument(p_.doc, text, p_.base, *p_.names, fault_, limit_, !p_.ascii || *p_.ascii,
                               decoded_.standalone);
    }

    // Stages 5 and 6: the parser's fault or the one found, else a document without a root.
    kelvane::Error Verdict() {
        if (!parsed_ &&
            (!fault_ || parsed_.offset < 0 || (static_cast<size_t>(parsed_.offset) < fault_->offset && !fault_->cut))) {
            if (parsed_.offset < 0) return kelvane::Error::Because("not XML", "", parsed_.description());
            return Said(xmltext::ParserFault(parsed_, Text(), *p_.places), *p_.places);
        }
        if (fault_) return Said(*fault_, *p_.places);
        if (!p_.doc.document_element()) return Said(xmltext::NoRoot(Bytes(), Text()), *p_.places);
        return {};
    }

    // The hint of a fault of bytes that are no character of the file's encoding (EncodingHint), said
    // once the value it stands in is known: the parse that finds it finds that later.
    template <typename Whole>
    std::function<std::string(const Fault&)> Hinted(Whole whole) const {
        return [this, whole](const Fault& fault) { return EncodingHint(fault, whole); };
    }

    // The bytes of the value that a fault of bytes stands in, as the file writes them, which its
    // refusal quotes. Empty where it quotes none, or they cannot be told.
    std::string_view ValueBytes(const Fault& fault) const {
        const std::string_view bytes = Bytes();
        if (!fault.byte || !fault.value || *fault.byte > bytes.size()) return {};
        // Before the fault, the text is the bytes as the declared encoding read them, and writes them.
        const std::string& text = Text();
        const std::string_view before = std::string_view(text).substr(fault.valueAt, fault.offset - fault.valueAt);
        std::optional<std::string> written(before);
        if (decoded_.converted) written = xmltext::Written(before, decoded_.encoding);
        if (!written || written->size() > *fault.byte) return {};
        const size_t from = *fault.byte - written->size();
        // Opened and closed by the characters of ASCII that mark it (a quote, ">", "<"), in the
        // bytes as in the text.
        if (fault.valueAt > 0 && (from == 0 || bytes[from - 1] != text[fault.valueAt - 1])) return {};
        const size_t end = fault.valueAt + fault.value->size();
        const size_t to = end < text.size() ? std::min(bytes.find(text[end], *fault.byte), bytes.size()) : bytes.size();
        return bytes.substr(from, to - from);
    }

    // What follows a fault of bytes that are no character of the file's encoding: where the file
    // mixes UTF-8 with another encoding, that, with where the first of each stands and the word
    // there as the file's bytes write it; where it begins with the mark of UTF-8, that the mark
    // must go for another encoding to be read, and what its bytes after the mark read whole as;
    // else what `whole` says. Of a file with a value that mixes the two within itself, `whole`
    // names no encoding whose reading garbles its part of UTF-8, and where that leaves none, the
    // value is said (PieceSaid).
    template <typename Whole>
    std::string EncodingHint(const Fault& fault, const Whole& whole) const {
        if (const std::optional<xmltext::TwoEncodings> two = xmltext::MixesTwoEncodings(Bytes()))
            return MixSaid(fault, two->utf8, two->notUtf8);
        const bool mark = Bytes().starts_with(xmltext::kUtf8Mark);
        // The mark has the file read as UTF-8 whatever its declaration names, which is read only
        // once the mark is gone.
        const std::string_view rest = Bytes().substr(mark ? xmltext::kUtf8Mark.size() : 0);
        const xmltext::Declared declared = xmltext::DeclaredIn(rest);
        std::optional<xmltext::MixedPiece> piece = xmltext::MixesWithinAPiece(rest, declared);
        if (piece && mark) piece->utf8 += xmltext::kUtf8Mark.size(), piece->notUtf8 += xmltext::kUtf8Mark.size();
        const xmltext::MixedPieceSaid said = [&](bool clearly) { return PieceSaid(fault, *piece, clearly); };
        const xmltext::MixedPiece* mixed = piece ? &*piece : nullptr;
        const std::string_view value = ValueBytes(fault);
        if (!mark) return whole(declared, mixed, said, value);
        return "; the file begins with the byte-order mark of UTF-8, by which it is read as UTF-8 whatever its XML "
               "declaration names, and a file in another encoding is saved without it" +
               (declared.name.empty() ? xmltext::NameAnEncoding(rest, declared, mixed, said, value)
                                      : xmltext::OtherEncodings(rest, declared, mixed, said, value));
    }

    // Where a byte of the file stands in the text read.
    size_t OffsetOf(size_t byte) const { return decoded_.converted ? OffsetOfByte(Text(), byte) : byte; }
    // Where a byte of the file stands, and the word there as the file's bytes write it.
    std::string WhereByte(size_t byte) const {
        return LineAndColumn(*p_.places, OffsetOf(byte)) + " (" + xmltext::QuotedValue(WordAround(Bytes(), byte)) + ")";
    }
    // "here" where that byte is the one of the fault, else where it stands.
    std::string FirstHereOrAt(const Fault& fault, size_t byte) const {
        return OffsetOf(byte) == fault.offset ? std::string("here") : "at " + WhereByte(byte);
    }
    // That the file mixes two encodings, the first character of more than one byte of UTF-8 at
    // `utf8`, and the first byte that no UTF-8 reads at `notUtf8`.
    std::string MixSaid(const Fault& fault, size_t utf8, size_t notUtf8) const {
        return "; " + xmltext::MixedSaid("characters of UTF-8 of more than one byte, the first at " + WhereByte(utf8),
                                         "bytes that no UTF-8 reads, the first " + FirstHereOrAt(fault, notUtf8));
    }
    // What is said of a value that mixes UTF-8 with another encoding within itself, where each
    // encoding that reads the file whole garbles its part of UTF-8: a mix where the counts tell it
    // (`clearly`), else what the value holds, and no encoding to declare.
    std::string PieceSaid(const Fault& fault, const xmltext::MixedPiece& piece, bool clearly) const {
        if (clearly) return MixSaid(fault, piece.utf8, piece.notUtf8);
        return "; a text holds characters of UTF-8 of more than one byte, the first at " + WhereByte(piece.utf8) +
               ", beside bytes that no UTF-8 reads, the first " + FirstHereOrAt(fault, piece.notUtf8) +
               ", as a text edited in two editors may: each encoding that reads the file whole would read those "
               "characters as others, and none is named to declare; " +
               std::string(xmltext::kSaveInOneEncoding);
    }

    const std::string& Text() const { return p_.places->Text(); }
    // The file's bytes as read.
    std::string_view Bytes() const { return p_.raw.empty() ? std::string_view(Text()) : p_.raw; }

    const Parsing& p_;
    xmltext::Decoded decoded_;
    std::optional<Fault> fault_;  // the first fault found so far
    pugi::xml_parse_result parsed_;
    size_t limit_ = 0;  // where the text is looked at up to: the fault found, or where the parser stopped
};

kelvane::Error Parse(const Parsing& parsing) { return Parser(parsing).Run(); }

// Attributes that belong to XML itself, not to the file kind.
bool XmlsOwn(std::string_view name) {
    return name == "xmlns" || name.starts_with("xmlns:") || name.starts_with("xml:");
}

std::string ParentText(const pugi::xml_node& element) {
    pugi::xml_node parent = element.parent();
    return parent.type() == pugi::node_element ? " in " + kelvane::NameSaid(parent.name()) : "";
}

}  // namespace

namespace {

// A known name that `name` is written in other characters, however far its bytes are: one in
// Unicode's compatibility form, or of one skeleton in its confusables.
struct Alike {
    const std::string_view* name = nullptr;
    bool confusable = false;
};

// "did you mean A?" of the known names nearest to `name`: the one that it is in other characters
// (`alike`), else the nearest slips; empty where none is near.
std::string Nearest(std::string_view name, std::span<const std::string_view> known, Alike& alike) {
    alike = {};
    for (const std::string_view& k : known)
        if (!alike.name && kelvane::OneInForm(name, k)) alike = {&k, false};
    for (const std::string_view& k : known)
        if (!alike.name && kelvane::LookAlike(name, k)) alike = {&k, true};
    if (alike.name) return kelvane::DidYouMeanSaid({alike.name, 1});
    return kelvane::DidYouMean(name, known);
}

// What in the name, called `what`, does not show, and how it is written otherwise than `alike`.
std::string Notes(std::string_view name, const Alike& alike, std::string_view what) {
    std::string notes, plain;
    if (std::string unseen = kelvane::UnseenIn(name, &plain); !unseen.empty())
        notes += " (the " + std::string(what) + " " + unseen + ")";
    // Past what the note on what does not show says already.
    if (alike.name && alike.confusable) {
        if (kelvane::LookAlike(plain, *alike.name))
            notes += " (the " + std::string(what) + " " +
                     kelvane::WrittenOtherwise(plain, *alike.name, kelvane::NameSaid(*alike.name)) +
                     ": they look alike, as Unicode's confusables have it, but names are compared as written)";
    } else if (alike.name) {
        const kelvane::Apart apart = kelvane::WhereApart(name, *alike.name);
        notes += " (the " + std::string(what) + " writes " + apart.first + " where " + kelvane::NameSaid(*alike.name) +
                 " writes " + apart.second +
                 ": the same in Unicode's compatibility form, NFKC, but names are compared as written)";
    }
    return notes;
}

// A character as a message of a file read as written names it: a control of the C1 range by its
// name as well as its number ("U+0085 NEXT LINE (NEL)"), as it is that control.
std::string NamedAsWritten(char32_t u) {
    return u >= 0x80 && u <= 0x9f ? kelvane::C1ControlName(u) : kelvane::CharacterName(u);
}

// The controls of the C1 range among what does not show in a text (`unseen`), each once, as a
// message says what they are ("a control character", "control characters", or, beside others
// that are none, "of which U+0085 is a control character"), and whether the text holds one alone.
struct Controls {
    std::string are;
    bool one = true;
};
Controls ControlsOf(std::span<const kelvane::Unseen> unseen, std::string (*named)(char32_t)) {
    std::vector<std::string> controls;
    size_t times = 0;
    bool others = false;
    for (const kelvane::Unseen& c : unseen) {
        if (c.u < 0x80 || c.u > 0x9f) {
            others = true;
            continue;
        }
        times += c.times;
        if (std::string name = named(c.u); std::find(controls.begin(), controls.end(), name) == controls.end())
            controls.push_back(std::move(name));
    }
    const bool one = times <= 1;
    if (!others) return {one ? "a control character" : "control characters", one};
    return {"of which " + kelvane::Joined(controls) +
                (controls.size() == 1 ? " is a control character" : " are control characters"),
            one};
}

}  // namespace

std::string NearestOf(std::string_view name, std::span<const std::string_view> known, std::string_view what) {
    Alike alike;
    std::string why = Nearest(name, known, alike);
    return why.empty() ? why : why + Notes(name, alike, what);
}

std::string NotOneOf(std::string_view name, std::span<const std::string_view> known, std::string_view what) {
    if (std::string near = NearestOf(name, known, what); !near.empty()) return near;
    const std::string names = kelvane::Listed(known);
    return (known.size() == 1 ? "only " + names + " is read there" : "not one of " + names) +
           Notes(name, Alike{}, what);
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, const std::string& fileName, unsigned options, std::string* bytes,
                           std::shared_ptr<const TextPlaces>* placesOut) {
    std::string raw;
    std::shared_ptr<TextPlaces> places;
    const char* base = nullptr;
    kelvane::Error failed =
        Parse({.doc = doc, .fileName = fileName, .options = options, .raw = raw, .places = places, .base = base});
    if (bytes) *bytes = raw.empty() && places ? places->Text() : std::move(raw);
    if (placesOut) *placesOut = std::move(places);
    return failed;
}

kelvane::Error LoadXmlFile(pugi::xml_document& doc, kelvane::files::FileBytes read, const std::string& fileName,
                           unsigned options, std::shared_ptr<const TextPlaces>* places) {
    std::string raw;
    std::shared_ptr<TextPlaces> parsed;
    const char* base = nullptr;
    read.bytes.resize(read.size);
    kelvane::Error failed = Parse({.doc = doc,
                                   .fileName = fileName,
                                   .options = options,
                                   .raw = raw,
                                   .places = parsed,
                                   .base = base,
                                   .given = &read.bytes});
    if (places) *places = std::move(parsed);
    return failed;
}

SettingsFile::SettingsFile(std::string fileName, Notice notice, Homes homes, TextNames names)
    : fileName_(std::move(fileName)), notice_(notice ? std::move(notice) : Notice(LogNotice)), homes_(std::move(homes)),
      names_(std::move(names)) {}

kelvane::Error SettingsFile::Load(unsigned options) {
    base_ = nullptr;
    kelvane::Error failed = Parse({.doc = doc_,
                                   .fileName = fileName_,
                                   .options = options,
                                   .raw = bytes_,
                                   .places = places_,
                                   .base = base_,
                                   .names = &names_,
                                   .ascii = &ascii_});
    // Looked at again only where the text read is not the file's bytes, nor as long as they are:
    // a file of another encoding, which in one of a byte a character holds more than ASCII.
    if (!failed && !bytes_.empty() && bytes_.size() != places_->Text().size()) SayUtf8Within();
    return failed;
}

void SettingsFile::SayUtf8Within() const {
    const std::string& text = places_->Text();
    // What stands at a byte of the file: up to it each byte is a character of the text read (of a
    // file that reads whole as UTF-8, each is of ASCII). The value (or word) there is said as the
    // text reads it and as the file's bytes write it, from the byte of its first character to the
    // character of ASCII that ends it in both.
    auto said = [&](size_t byte, auto&& say) {
        const size_t at = OffsetOfByte(text, byte);
        const Fault standing = xmltext::StandingIn(doc_, text, base_, names_, at);
        const std::string_view read = standing.value ? std::string_view(*standing.value) : WordAround(text, at);
        const size_t begins = standing.value ? standing.valueAt : static_cast<size_t>(read.data() - text.data());
        const size_t end = begins + read.size();
        const size_t from = ByteOfOffset(text, begins);
        const size_t to = end < text.size() ? std::min(bytes_.find(text[end], byte), bytes_.size()) : bytes_.size();
        const std::string what = say(read, std::string_view(bytes_).substr(from, to - from));
        if (!what.empty()) Say(places_->At(at, {}, standing.what), what);
    };
    if (const std::optional<xmltext::SavedAsUtf8> saved = xmltext::ReadWholeAsUtf8(bytes_, &text))
        return said(saved->at, [&](std::string_view read, std::string_view written) {
            return xmltext::SavedAsUtf8Said(*saved, read, written);
        });
    const std::optional<xmltext::TwoEncodings> two = xmltext::MixesTwoEncodings(bytes_);
    if (!two) return;
    const std::string& where = places_->WhereByteStands(two->notUtf8);
    said(two->utf8, [&](std::string_view read, std::string_view) {
        return two->Said(xmltext::EightBitDeclared(bytes_), read, where);
    });
}

std::string SettingsFile::ControlsIn(std::string_view text, std::string_view called) const {
    if (PlainlyShown(text) || !xmltext::HoldsC1Control(text)) return {};
    const std::string declared = bytes_.empty() ? std::string() : xmltext::EightBitDeclared(bytes_);
    const std::vector<kelvane::Unseen> unseen = kelvane::UnseenCharacters(text);
    // A file read in UTF-8, or in the UTF-16 or UTF-32 that its bytes are written in, holds the
    // control as written: no bytes of another encoding make it, and it is to be taken out.
    if (declared.empty()) {
        const Controls controls = ControlsOf(unseen, NamedAsWritten);
        return kelvane::QuotedValue(text) + " " + kelvane::UnseenSaid(unseen, NamedAsWritten) + ", " + controls.are +
               ", which the file holds as written (it is read in " +
               (bytes_.empty() ? "UTF-8" : "the UTF-16 or UTF-32 that its bytes are written in") +
               (controls.one ? ", and that is the control itself" : ", and those are the controls themselves") +
               ", not bytes of another encoding): a " + std::string(called) + " holds no control, so take " +
               (controls.one ? "it" : "them") + " out";
    }
    const std::string said = kelvane::QuotedValue(text) + " " + kelvane::UnseenSaid(unseen) + ", " +
                             ControlsOf(unseen, kelvane::CharacterName).are + ", which a " + std::string(called) +
                             " holds only where its bytes are of another encoding than the file declares";
    if (!verdict_) {
        std::optional<Verdict> verdict = FileVerdict(bytes_);
        verdict_ = verdict ? std::move(verdict->names) : std::vector<std::string>();
    }
    return said + xmltext::ControlsShown(text, declared, *verdict_);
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

void SettingsFile::Say(kelvane::Place place, std::string_view text) const {
    place.file = fileName_;
    notice_(place.Say(text));
}

void SettingsFile::Ignored(const pugi::xml_node& element, std::string_view why) const {
    std::string text = ElementText(element) + ParentText(element) + " is ignored";
    if (!why.empty()) text += ": " + std::string(why);
    Say(PlaceOf(element), text);
}

void SettingsFile::Ignored(const pugi::xml_node& element, const pugi::xml_attribute& attribute,
                           std::string_view why) const {
    std::string text = AttributeText(element, attribute.name()) + " is ignored";
    if (!why.empty()) text += ": " + std::string(why);
    Say(PlaceOf(element, attribute, {}), text);
}

void SettingsFile::Lacks(const pugi::xml_node& element, std::string_view name) const {
    std::string why = "it has no " + std::string(name);
    for (pugi::xml_attribute attribute : element.attributes()) {
        const std::string_view written = attribute.name();
        if (written == name || (!kelvane::LooksMisspelt(written, name) && !kelvane::OneInForm(written, name) &&
                                !kelvane::LookAlike(written, name)))
            continue;
        why += ", but an attribute " + kelvane::NameSaid(written) + ": " + NotOneOf(written, {&name, 1});
        break;
    }
    Ignored(element, why);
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
                said = NearestOf(name, {read.begin(), read.size()});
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
