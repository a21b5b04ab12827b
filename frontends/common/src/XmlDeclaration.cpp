// The XML declaration at the head of a file, read as XML writes it: the encoding that it names,
// whether the file stands alone, and what in it is not so, a name that is no encoding known told
// the common names nearest to it.
#include "XmlDeclaration.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/DidYouMean.h"
#include "kelvane/Error.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// The encodings that settings files are written in, as a declaration names them: those that a
// name that is not known may be a slip of.
constexpr std::string_view kCommonEncodings[] = {
    "UTF-8",        "UTF-16",       "UTF-32",       "UTF-7",        "US-ASCII",     "ISO-8859-1",
    "ISO-8859-2",   "ISO-8859-5",   "ISO-8859-7",   "ISO-8859-9",   "ISO-8859-15",  "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
    "windows-1257", "windows-1258", "Shift_JIS",    "EUC-JP",       "ISO-2022-JP",  "EUC-KR",
    "GB2312",       "GBK",          "GB18030",      "Big5",         "KOI8-R"};

// Letters and digits alone, in lower case: what is left of a name once its letter case, spaces and
// punctuation are left out.
std::string Squashed(std::string_view name) {
    std::string out;
    for (char c : name)
        if (IsAsciiLetter(c) || IsDigit(c)) out += static_cast<char>(c | 0x20);
    return out;
}

// A name that a program or a user gives an encoding, squashed, and the common names it means.
struct Meant {
    std::string form;
    std::vector<std::string_view> names;
    std::string_view why;  // said after them, where the name is no slip of theirs
};

// The common names, and the names that programs give them where this system knows none such: the
// code pages by their numbers, what Windows calls ANSI, UTF-8 with its mark named.
const std::vector<Meant>& MeantNames() {
    static const std::vector<Meant> meant = [] {
        std::vector<Meant> all;
        for (std::string_view known : kCommonEncodings) {
            all.push_back({Squashed(known), {known}, {}});
            // windows-1252: cp1252, win1252.
            if (known.starts_with("windows-")) {
                all.push_back({"cp" + Squashed(known.substr(8)), {known}, {}});
                all.push_back({"win" + Squashed(known.substr(8)), {known}, {}});
            }
        }
        for (std::string_view form : {"cp932", "ms932", "windows31j", "mskanji", "sjis"})
            all.push_back({std::string(form), {"Shift_JIS"}, {}});
        all.push_back({"cp936", {"GBK"}, {}});
        all.push_back({"cp949", {"EUC-KR"}, {}});
        all.push_back({"cp950", {"Big5"}, {}});
        all.push_back({"latin1", {"ISO-8859-1"}, {}});
        all.push_back({"latin2", {"ISO-8859-2"}, {}});
        all.push_back({"latin9", {"ISO-8859-15"}, {}});
        all.push_back({"ansi",
                       {"windows-1252", "Shift_JIS"},
                       "ANSI is what Windows calls the code page of its language: windows-1252 in Western Europe "
                       "and the Americas, Shift_JIS in Japan"});
        for (std::string_view form : {"utf8sig", "utf8bom"})
            all.push_back({std::string(form),
                           {"UTF-8"},
                           "a file in UTF-8 is read with a byte-order mark or without: the mark is not named"});
        return all;
    }();
    return meant;
}

// What follows a name that is no encoding known: the common names nearest to it (the same but for
// letter case, spaces and punctuation, or a letter or two from it, and so for the names that
// programs give them), else where the names known are listed. A file whose characters are of bytes
// is not told UTF-16 or UTF-32, which it would not be read in.
std::string NearEncodings(std::string_view name, bool ofBytes) {
    const std::vector<Meant>& meant = MeantNames();
    std::vector<std::string_view> forms;
    for (const Meant& m : meant) forms.push_back(m.form);
    std::vector<std::string_view> nearest, whys;
    for (std::string_view form : kelvane::NearestNames(Squashed(name), forms)) {
        const Meant& m = meant[static_cast<size_t>(std::find(forms.begin(), forms.end(), form) - forms.begin())];
        for (std::string_view known : m.names)
            if (std::find(nearest.begin(), nearest.end(), known) == nearest.end() &&
                !(ofBytes && (known == "UTF-16" || known == "UTF-32")))
                nearest.push_back(known);
        if (!m.why.empty() && std::find(whys.begin(), whys.end(), m.why) == whys.end()) whys.push_back(m.why);
    }
    if (nearest.empty()) return " (iconv -l lists the names that this system knows)";
    std::string said = ": did you mean " + kelvane::OneOf(nearest) + "?";
    for (std::string_view why : whys) said += " (" + std::string(why) + ")";
    return said;
}

void SkipSpaces(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
}

// Whether the text holds a declaration at `at`: "<?xml", in any letter case, and a space or "?>"
// ("<?xml-stylesheet" is another instruction).
bool OpensADeclaration(std::string_view text, size_t at) {
    return SameLetters(text.substr(at, 5), "<?xml") && at + 5 < text.size() &&
           (IsXmlSpace(text[at + 5]) || text[at + 5] == '?');
}

// A fault of the declaration: nothing after it is read.
Fault DeclarationFault(size_t at, std::string what, std::string why) {
    return Fault{.offset = at, .what = std::move(what), .text = std::move(why), .notXml = true, .head = true};
}

// The declaration's form, where it is not kept.
Fault NotItsForm(size_t at) {
    static const std::string kForm =
        "not <?xml version=\"1.0\" encoding=\"NAME\" standalone=\"yes\"?> (encoding and standalone may be left out)";
    return DeclarationFault(at, "the XML declaration", kForm);
}

// The names of the declaration's pseudo-attributes, in their order.
constexpr std::string_view kPseudoNames[] = {"version", "encoding", "standalone"};

// One of them as the declaration writes it, NAME="value" or NAME='value'.
struct Pseudo {
    std::string_view name, value;
    size_t valueAt = 0;
};

// The pseudo-attribute at `pos`, past the spaces before it, into `p` and `pos` past it: one of
// kPseudoNames from the `next`-th on, the version first, `next` then past it. Its fault where it is
// none.
std::optional<Fault> ReadPseudo(std::string_view text, size_t& pos, size_t& next, Pseudo& p) {
    const size_t nameAt = pos;
    while (pos < text.size() && IsAsciiLetter(text[pos])) ++pos;
    p.name = text.substr(nameAt, pos - nameAt);
    const auto* known = std::find(std::begin(kPseudoNames) + next, std::end(kPseudoNames), p.name);
    if (known == std::end(kPseudoNames) || (next == 0 && known != std::begin(kPseudoNames))) return NotItsForm(nameAt);
    next = static_cast<size_t>(known - std::begin(kPseudoNames)) + 1;
    SkipSpaces(text, pos);
    if (pos == text.size() || text[pos] != '=') return NotItsForm(pos);
    SkipSpaces(text, ++pos);
    if (pos == text.size() || (text[pos] != '"' && text[pos] != '\'')) return NotItsForm(pos);
    p.valueAt = pos + 1;
    const size_t close = text.find(text[pos], p.valueAt);
    if (close == std::string_view::npos) return NotItsForm(pos);
    p.value = text.substr(p.valueAt, close - p.valueAt);
    pos = close + 1;
    return std::nullopt;
}

// Every 1.x is read as 1.0, as XML 1.0 says.
bool IsXml1(std::string_view version) {
    return version.starts_with("1.") && version.size() > 2 && std::all_of(version.begin() + 2, version.end(), IsDigit);
}

// XML's EncName: which also keeps out what the C library would take as more than a name
// ("UTF-8//IGNORE", "" for the locale's).
bool IsEncodingName(std::string_view name) {
    return !name.empty() && IsAsciiLetter(name.front()) && std::all_of(name.begin(), name.end(), [](char c) {
        return IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-';
    });
}

// The value of a pseudo-attribute taken into the declaration; its fault where it is no value of it.
std::optional<Fault> TakeValue(const Pseudo& p, Declaration& d) {
    const std::string what = std::string(p.name) + " of the XML declaration";
    const std::string quoted = QuotedValue(p.value);
    if (p.name == "version") {
        if (!IsXml1(p.value)) return DeclarationFault(p.valueAt, what, "not a version of XML 1: " + quoted);
    } else if (p.name == "encoding") {
        if (!IsEncodingName(p.value)) {
            Fault fault = DeclarationFault(p.valueAt, what, "not the name of an encoding: " + quoted);
            fault.hint = NearEncodings(p.value, d.ofBytes);
            return fault;
        }
        d.encoding = p.value;
        d.encodingAt = p.valueAt;
    } else if (p.value != "yes" && p.value != "no") {
        return DeclarationFault(p.valueAt, what, "not yes or no: " + quoted);
    } else {
        d.standalone = p.value == "yes";
    }
    return std::nullopt;
}

}  // namespace

Declaration ReadDeclaration(std::string_view text, bool ofBytes) {
    Declaration d;
    d.ofBytes = ofBytes;
    const size_t at = text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    if (!OpensADeclaration(text, at)) return d;
    auto failed = [&](Fault fault) {
        d.fault = std::move(fault);
        return d;
    };
    if (text.substr(at, 5) != "<?xml")
        return failed(DeclarationFault(at, "the XML declaration", "<?xml is written in lower case"));
    size_t pos = at + 5, next = 0;  // `next`: the index of the first of kPseudoNames that may follow
    for (;;) {
        const size_t spaceAt = pos;
        SkipSpaces(text, pos);
        if (text.substr(pos, 2) == "?>") {
            if (next == 0) return failed(NotItsForm(pos));
            d.end = pos + 2;
            return d;
        }
        if (pos == spaceAt) return failed(NotItsForm(pos));
        Pseudo p;
        if (std::optional<Fault> fault = ReadPseudo(text, pos, next, p)) return failed(std::move(*fault));
        if (std::optional<Fault> fault = TakeValue(p, d)) return failed(std::move(*fault));
    }
}

Fault UnknownEncoding(const Declaration& declaration) {
    return Fault{.offset = declaration.encodingAt,
                 .what = "encoding of the XML declaration",
                 .text = "not an encoding that this system knows: " + QuotedValue(declaration.encoding),
                 .hint = NearEncodings(declaration.encoding, declaration.ofBytes),
                 .head = true};
}

}  // namespace frontends::xmltext
