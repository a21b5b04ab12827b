// The settings files of both programs against hostile files, through the loaders the programs
// call. The first byte of an input picks the file (modulo 4: targets, family mapping, parameter
// settings, export settings), the rest is the file. A loader answers with its result; only the
// family mapping raises, and only the conversion error of a text. Every refusal says where in
// the file it stands, and every file taken is XML in a known encoding, as checked here apart
// from the readers.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "kelvane/Math.h"
#include "outfeed/RvtExportSettings.h"
#include "partsmith/PartsmithSettings.h"

namespace {

// The file as written, to check a refusal's place against.
std::string input;

// The encoding of the file: a byte-order mark or "<" in UTF-16 or UTF-32 at its head, else the
// one its XML declaration names, else UTF-8. What a Windows program saves as Shift_JIS is its code
// page 932, as the readers take it.
std::string encodingOf(const std::string& file) {
    const auto b = [&](size_t k) { return k < file.size() ? static_cast<unsigned char>(file[k]) : 0x100u; };
    if (file.size() >= 4) {
        if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) return "UTF-32BE";
        if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) return "UTF-32LE";
        if (b(0) == 0xFE && b(1) == 0xFF) return "UTF-16BE";
        if (b(0) == 0xFF && b(1) == 0xFE) return "UTF-16LE";
        if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return "UTF-8";
        if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == '<') return "UTF-32BE";
        if (b(0) == '<' && b(1) == 0 && b(2) == 0 && b(3) == 0) return "UTF-32LE";
        if (b(0) == 0 && b(1) == '<') return "UTF-16BE";
        if (b(0) == '<' && b(1) == 0) return "UTF-16LE";
    }
    static const std::regex declared(
        "^<\\?xml[ \t\r\n][^>]*?encoding[ \t\r\n]*=[ \t\r\n]*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1");
    std::smatch m;
    const std::string head = file.substr(0, 256);
    if (!std::regex_search(head, m, declared)) return "UTF-8";
    std::string name = m[2];
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* sjis : {"SHIFT_JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS", "X-SJIS", "WINDOWS-31J"})
        if (upper == sjis) return "CP932";
    return name;
}

// The bytes converted by iconv, all of them, or nothing; the code points, for the check of the
// characters.
bool convert(const std::string& from, const char* to, const std::string& bytes, std::string& out) {
    iconv_t cd = iconv_open(to, from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size(), room = out.size();
    char* put = out.data();
    const bool whole = iconv(cd, &in, &left, &put, &room) != static_cast<size_t>(-1) && left == 0 &&
                       iconv(cd, nullptr, nullptr, &put, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(static_cast<size_t>(put - out.data()));
    return whole;
}

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Every "&" of a value as written begins one of XML's five entities or a reference to a character.
bool referencesAreXmls(const char* value) {
    for (const char* at = value; (at = std::strchr(at, '&')) != nullptr; ++at) {
        const char* end = std::strchr(at, ';');
        if (!end) return false;
        const std::string name(at + 1, end);
        if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") continue;
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
                return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
            }))
            return false;
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        if (digits.size() > 8 || !isXmlChar(static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10))))
            return false;
    }
    return true;
}

struct Values : pugi::xml_tree_walker {
    bool fine = true;
    bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_pcdata) fine = fine && referencesAreXmls(node.value());
        if (node.type() == pugi::node_element) {
            std::set<std::string> names;
            for (pugi::xml_attribute a : node.attributes())
                fine = fine && names.insert(a.name()).second && referencesAreXmls(a.value()) &&
                       std::strchr(a.value(), '<') == nullptr;
        }
        return fine;
    }
};

// A DOCTYPE's text without its quoted literals: an identifier can hold any text, "<!ENTITY" too,
// and declares nothing by it.
std::string outsideLiterals(const std::string& doctype) {
    std::string outside;
    char quote = 0;
    for (char c : doctype) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            outside += c;
        }
    }
    return outside;
}

// A file that a loader took is well-formed XML in a known encoding: its bytes convert from it,
// to characters that XML takes, and the parser takes the text with one root element and nothing
// but spaces beside it, no DOCTYPE that declares entities, and every reference one of XML's own.
void checkTaken() {
    const std::string encoding = encodingOf(input);
    std::string utf8, utf32;
    FUZZ_CHECK(convert(encoding, "UTF-8", input, utf8), "a file taken converts from its encoding");
    FUZZ_CHECK(convert("UTF-8", "UTF-32LE", utf8, utf32), "a file taken converts to code points");
    for (size_t k = 0; k + 4 <= utf32.size(); k += 4) {
        uint32_t c = 0;
        for (size_t j = 0; j < 4; ++j) c |= uint32_t{static_cast<unsigned char>(utf32[k + j])} << (8 * j);
        FUZZ_CHECK(isXmlChar(c), "a file taken holds only characters that XML takes");
    }
    pugi::xml_document doc;
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment | pugi::parse_doctype |
                             pugi::parse_declaration;
    FUZZ_CHECK(doc.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8), "a file taken parses");
    size_t elements = 0;
    bool first = true;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_element) ++elements;
        if (node.type() == pugi::node_declaration) FUZZ_CHECK(first, "a file taken has its declaration at its head");
        if (node.type() == pugi::node_doctype)
            FUZZ_CHECK(outsideLiterals(node.value()).find("<!ENTITY") == std::string::npos,
                       "a file taken declares no entity");
        FUZZ_CHECK(node.type() != pugi::node_cdata, "a file taken has no text outside its root");
        if (node.type() == pugi::node_pcdata)
            FUZZ_CHECK(std::string(node.value()).find_first_not_of(" \t\r\n") == std::string::npos,
                       "a file taken has no text outside its root");
        first = false;
    }
    FUZZ_CHECK(elements == 1, "a file taken has one root element");
    Values values;
    doc.traverse(values);
    FUZZ_CHECK(values.fine, "a file taken has its attributes once, and only XML's own references");
}

// The refusal names a line and a column that the file can hold, whatever its encoding: no more
// lines than it has line ends (bytes, or characters as far as the file converts), no column past
// its size.
void checkPlaced(const std::string& refusal) {
    static const std::regex place("line ([0-9]+), column ([0-9]+)");
    std::smatch m;
    FUZZ_CHECK(std::regex_search(refusal, m, place), "a refusal names a line and a column");
    size_t lineEnds = static_cast<size_t>(std::count(input.begin(), input.end(), '\n') +
                                          std::count(input.begin(), input.end(), '\r'));
    // An encoding can write a line end in other bytes: as far as the file converts, its characters count.
    std::string utf8;
    (void)convert(encodingOf(input), "UTF-8", input, utf8);
    lineEnds = std::max(lineEnds, static_cast<size_t>(std::count(utf8.begin(), utf8.end(), '\n') +
                                                      std::count(utf8.begin(), utf8.end(), '\r')));
    const std::string line = m[1], column = m[2];
    FUZZ_CHECK(line.size() < 12 && column.size() < 12, "a place is a small number");
    FUZZ_CHECK(std::stoull(line) >= 1 && std::stoull(line) <= lineEnds + 1, "a refusal's line is in the file");
    FUZZ_CHECK(std::stoull(column) >= 1 && std::stoull(column) <= input.size() + 1,
               "a refusal's column is in the file");
}

void targets(const std::string& path) {
    partsmith::PartsmithTargets t;
    if (t.Load(path, [](const std::string&) {})) {
        (void)t.Contains("{00000000-0000-0000-0000-000000000000}");
        checkTaken();
    } else {
        checkPlaced(t.Failure().Text());
    }
}

void mapping(const std::string& path) {
    partsmith::PartsmithMapping m;
    try {
        if (!m.OpenXMLFile(path, [](const std::string&) {})) return checkPlaced(m.Failure().Text());
    } catch (const kelvane::RaisedError& e) {
        return checkPlaced(e.what());
    }
    checkTaken();
    // Every key it stored can be looked up, with and without properties and models.
    const std::map<std::string, std::string> properties{{"a", "1"}, {"b", "2"}};
    for (const auto& [key, items] : m.partsDictionary) {
        FUZZ_CHECK(!items.empty(), "a stored key has entries");
        (void)m.GetPartsMappingItem(key, "", false);
        (void)m.GetPartsMappingItem("G", "P", true, key, properties);
    }
}

void parameters(const std::string& path) {
    partsmith::PartsmithParametersSetting p;
    if (p.Load(path, [](const std::string&) {})) checkTaken();
    else checkPlaced(p.Failure().Text());
    for (const auto& [key, item] : p.ParameterSettings()) {
        FUZZ_CHECK(p.ParameterSetting(key) == &item, "a stored setting is found by its key");
        (void)partsmith::PartsmithParametersSetting::IsFamilyParameter(key);
        (void)partsmith::PartsmithParametersSetting::ParameterSettingType(key);
    }
}

void exportSettings(const std::string& path) {
    outfeed::RvtExportSettings s;
    if (!s.Load(path, [](const std::string&) {})) return checkPlaced(s.Failure().Text());
    FUZZ_CHECK(s.ContentHash.size() == 64, "a loaded file has its digest");
    checkTaken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    input.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = fuzz::writeInput("settings.xml", data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        targets(path);
        break;
    case 1:
        mapping(path);
        break;
    case 2:
        parameters(path);
        break;
    default:
        exportSettings(path);
        break;
    }
    return 0;
}
