#include "XmlFileKinds.h"

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {
// What a JSON parser is told of the first value of a text: nothing kept, only whether it reads.
struct JsonValue {
    using json = nlohmann::json;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// Whether a JSON parser reads the value at the head of the text as JSON, whatever follows it.
bool FirstValueIsJson(std::string_view text) {
    JsonValue value;
    return nlohmann::json::sax_parse(text.begin(), text.end(), &value, nlohmann::json::input_format_t::json, false);
}

// The line of the text at `at`, without its line break.
std::string_view LineAt(std::string_view text, size_t at) {
    return text.substr(at, text.find_first_of("\r\n", at) - at);
}

// The line at `at` when it is an INI file's section line: "[" and a name of no quote, "]", and
// nothing after it but blanks or a comment.
std::optional<std::string_view> SectionLine(std::string_view text, size_t at) {
    const std::string_view line = LineAt(text, at);
    const size_t close = line.find(']');
    if (line.empty() || line.front() != '[' || close == std::string_view::npos || close == 1 ||
        line.substr(1, close - 1).find_first_of("\"'[{") != std::string_view::npos)
        return std::nullopt;
    const size_t after = line.find_first_not_of(" \t", close + 1);
    if (after != std::string_view::npos && line[after] != ';' && line[after] != '#') return std::nullopt;
    return line.substr(0, close + 1);
}

// Whether a line is an INI file's key=value, its key no markup or value of JSON.
bool KeyLine(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = kelvane::math::Trim(line.substr(0, equals));
    return !key.empty() && std::string_view("[{\"<").find(key.front()) == std::string_view::npos;
}

// The first section line of an INI file, past the blank lines and the comments (";", "#") before
// it, from `at`; and whether the first line after it that says something is a key=value or a
// section line of its own.
struct Section {
    size_t at;
    std::string_view line;
    bool keys;
};
std::optional<Section> IniSection(std::string_view text, size_t at) {
    // The first character of each line that says something, from `at` on.
    auto said = [&](size_t from) {
        for (;;) {
            from = text.find_first_not_of(" \t\r\n", from);
            if (from == std::string_view::npos || (text[from] != ';' && text[from] != '#')) return from;
            from = text.find_first_of("\r\n", from);
        }
    };
    const size_t head = said(at);
    if (head == std::string_view::npos) return std::nullopt;
    const std::optional<std::string_view> section = SectionLine(text, head);
    if (!section) return std::nullopt;
    const size_t next = said(head + LineAt(text, head).size());
    const bool keys =
        next != std::string_view::npos && (KeyLine(LineAt(text, next)) || SectionLine(text, next).has_value());
    return Section{head, *section, keys};
}
}  // namespace

std::optional<Fault> OtherForm(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t\r\n", text.starts_with(kUtf8Mark) ? 3 : 0);
    if (at == std::string_view::npos || std::string_view("{[;#").find(text[at]) == std::string_view::npos)
        return std::nullopt;
    // An INI file by its section and the keys after it, whatever comments stand before it; JSON
    // only where a parser reads its first value (a section line alone, "[1, 2]", may be either).
    const std::optional<Section> section = IniSection(text, at);
    const bool bracket = text[at] == '{' || text[at] == '[';
    if (section && (section->keys || !bracket || !FirstValueIsJson(text.substr(at))))
        return Fault{.offset = section->at,
                     .text = "the file is in INI form, not XML: " + QuotedValue(section->line) +
                             " is a line that opens a section of an INI file",
                     .notXml = true};
    if (!bracket) return std::nullopt;
    if (!section && !FirstValueIsJson(text.substr(at)))
        return Fault{.offset = at,
                     .text = "the file is no XML: it begins with " + kelvane::Quoted(text.substr(at, 1)) +
                             ", where an XML file begins with \"<\"",
                     .notXml = true};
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

std::optional<Fault> NoText(std::string_view bytes) {
    struct Kind {
        std::string_view head, kind;
    };
    static constexpr Kind kKinds[] = {
        {"\x89PNG\r\n\x1a\n", "a PNG image"},
        {"\xff\xd8\xff", "a JPEG image"},
        {"GIF87a", "a GIF image"},
        {"GIF89a", "a GIF image"},
        {"%PDF-", "a PDF document"},
        {"PK\x03\x04", "a ZIP archive (as a .docx, .xlsx or .zip file is)"},
        {"PK\x05\x06", "a ZIP archive (as a .docx, .xlsx or .zip file is)"},
        {"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", "a compound file of an Office program (as a .doc or .xls file is)"},
        {"\x1f\x8b", "a file compressed with gzip"},
        {"7z\xbc\xaf\x27\x1c", "a 7z archive"},
        {"Rar!\x1a\x07", "a RAR archive"},
        {"\177ELF", "a program or a library (ELF)"},
        {std::string_view("L\0\0\0\x01\x14\x02\0", 8), "a Windows shortcut (.lnk)"},
    };
    for (const Kind& k : kKinds)
        if (bytes.starts_with(k.head))
            return Fault{.offset = 0, .text = "the file is " + std::string(k.kind) + ", not XML", .notXml = true};
    return std::nullopt;
}

}  // namespace frontends::xmltext
