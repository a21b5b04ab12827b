/*
 * Makes link-model data from JSON text, either one block parsed in memory or a whole file written
 * to disk and loaded through RevitFile.
 */
#include "LinkJson.h"

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "link/LinkReader.h"

namespace fetest {

using namespace kelvane;
using namespace kelvane::link;
using namespace kelvane::jsonread;

Result<std::unique_ptr<RevitContents>> ReadContentsBlock(std::string_view block) {
    std::string text(block);
    size_t size = text.size();
    // simdjson may read past the end of its input, so the copy grows by the padding, while `size`
    // still marks where the JSON ends.
    text.resize(size + simdjson::SIMDJSON_PADDING);
    try {
        od::parser parser;
        od::document doc = Take(parser.iterate(simdjson::padded_string_view(text.data(), size, text.size())));
        od::value value = Take(doc.get_value());
        MembersPassedOver passed({text.data(), size});
        return ContentsReader::Read(value, passed);
    } catch (const Malformed& e) {
        return Error::Because("malformed contents block", "", e.what());
    }
}

std::unique_ptr<RevitContents> Block(const std::string& json) {
    // The round trip drops whitespace and sorts object keys, so member order in the test's text
    // does not reach the reader.
    return ReadContentsBlock(nlohmann::json::parse(json).dump()).Value();
}

int LoadLinkText(const std::string& folder, const std::string& json, std::string& error) {
    const std::string path = folder + "/n.PivraLinkToRevit";
    {
        // The inner scope closes the stream, flushing the text before Load reads it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << json;
    }
    RevitFile file(folder);
    const int loaded = file.Load(path, 2);
    error = file.Failure().Text();
    return loaded;
}

}  // namespace fetest
