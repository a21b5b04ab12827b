// What every XML file that the front ends read or write shares.
#pragma once

#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "kelvane/files/Reading.h"

namespace frontends {

// The default namespace of the root element, the same in both programs.
inline constexpr const char* kMakerNamespace = "urn:kelvane:pivralink";

// Parses a regular file (a FIFO or device is refused at once) that has a root element. The
// bytes read are kept in `bytes` when it is given; `error` says why a file does not load.
inline bool LoadXmlFile(pugi::xml_document& doc, const std::string& fileName,
                        unsigned options = pugi::parse_default, std::string* bytes = nullptr,
                        std::string* error = nullptr) {
    kelvane::files::Result<std::string> read = kelvane::files::ReadRegularFile(fileName);
    if (read.error) {
        if (error) *error = read.error.Text();
        return false;
    }
    std::string& text = read.value;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (bytes) *bytes = std::move(text);
    if (!parsed) {
        if (error) *error = std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    if (!doc.document_element()) {
        if (error) *error = "no root element";
        return false;
    }
    return true;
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
