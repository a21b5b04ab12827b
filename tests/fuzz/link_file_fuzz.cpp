// The link file against hostile files, through the loader both programs call. A load answers with
// one of its results; only running out of memory is raised, and the fuzz run's memory limit
// reports that as a fault of its own. Every refusal, and every member passed over, is placed at
// a line and column that the input has. A file that loads is JSON, by a parser other than the
// loader's, without an object that names a member twice, and has every record that its text has.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "kelvane/LinkModel.h"

namespace {

using nlohmann::json;

// Reads a text through nlohmann's parser, which is strict, with each object's names looked over
// for one named twice.
struct StrictReading : json::json_sax_t {
    std::vector<std::set<std::string>> names;  // of the open objects
    bool namedTwice = false;
    size_t overflowEnd = 0;  // where a number past any double ends, when that stopped the parser
    std::string overflow;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        names.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        namedTwice = !names.back().insert(name).second;
        return !namedTwice;
    }
    bool end_object() override {
        names.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) override {
        if (e.id == 406) {  // "number overflow"
            overflowEnd = position;
            overflow = token;
        }
        return false;
    }
};

// The text, when it is JSON without an object that names a member twice, with every number past
// any double written 0: such a number is JSON, though nlohmann's parser stops at it.
std::optional<std::string> StrictJson(std::string_view text) {
    std::string read(text);
    for (;;) {
        StrictReading reading;
        if (json::sax_parse(read, &reading)) return read;
        if (reading.namedTwice || reading.overflow.empty()) return std::nullopt;
        const size_t begin = reading.overflowEnd - reading.overflow.size();
        FUZZ_CHECK(reading.overflowEnd >= reading.overflow.size() &&
                       read.compare(begin, reading.overflow.size(), reading.overflow) == 0,
                   "the number the parser cannot hold is where it says");
        read.replace(begin, reading.overflow.size(), "0");
    }
}

// The number of records of a kind that a block's text has.
size_t Records(const json& block, const char* kind) {
    auto it = block.find(kind);
    return it != block.end() && it->is_array() ? it->size() : 0;
}

// Whether `said` begins with "line L, column C" for a place inside the text: a line that it
// has (lines end at LF, CRLF or CR alone), and a column from 1 to one past the line's last
// character (a byte-order mark at the head counts for none).
bool PlacedInside(std::string_view said, std::string_view text) {
    unsigned long line = 0, column = 0;
    int used = 0;
    if (std::sscanf(std::string(said.substr(0, 64)).c_str(), "line %lu, column %lu:%n", &line, &column, &used) != 2 ||
        used == 0 || line == 0 || column == 0)
        return false;
    size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (unsigned long l = 1; l < line; ++l) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) return false;
        at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    unsigned long characters = 0;
    for (size_t i = at; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    return column <= characters + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("input.PivraLinkToRevit", data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelvane::link::RevitFile file(fuzz::privateFolder());
    const int loaded = file.Load(path, 2);
    FUZZ_CHECK(loaded == kelvane::link::RevitFile::Loaded || loaded == kelvane::link::RevitFile::Malformed,
               "a readable file loads or is malformed");
    if (loaded != kelvane::link::RevitFile::Loaded) {
        FUZZ_CHECK(file.Values().empty(), "a malformed file leaves no contents");
        const std::string error = file.Failure().Text();
        const size_t colon = error.find(": ");
        FUZZ_CHECK(colon != std::string::npos && PlacedInside(std::string_view(error).substr(colon + 2), text),
                   "a malformed file says why, at a place inside it");
        return 0;
    }
    for (const auto& line : file.IgnoredMembers())
        FUZZ_CHECK(line.starts_with(path + ", line ")
                       ? PlacedInside(std::string_view(line).substr(path.size() + 2), text)
                       : line.starts_with(path + ": and "),
                   "a member passed over is placed inside the file");
    FUZZ_CHECK(file.ContentHash().size() == 64, "a loaded file has its digest");
    const std::optional<std::string> strict = StrictJson(text);
    FUZZ_CHECK(strict, "a file that loads is JSON, and no object in it names a member twice");
    const json blocks = json::parse(*strict)["contents"];
    FUZZ_CHECK(blocks.is_array() && blocks.size() == file.Values().size(), "every block is read");
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& contents = *file.Values()[b];
        FUZZ_CHECK(contents.Levels().size() == Records(blocks[b], "levels") &&
                       contents.PartsCollection().size() == Records(blocks[b], "parts") &&
                       contents.MEPFamilies().size() == Records(blocks[b], "mepFamilies") &&
                       contents.Elements().size() == Records(blocks[b], "elements"),
                   "every record of a block is read");
    }
    for (const auto& contents : file.Values()) {
        FUZZ_CHECK(contents != nullptr, "every block is there");
        for (const auto& element : contents->Elements()) FUZZ_CHECK(element != nullptr, "every element is there");
        for (const auto& [id, parts] : contents->PartsCollection())
            FUZZ_CHECK(contents->Parts(id) == &parts, "parts by id");
        for (const auto& [id, family] : contents->MEPFamilies())
            FUZZ_CHECK(contents->MEPFamily(id) == &family, "families by id");
    }
    return 0;
}
