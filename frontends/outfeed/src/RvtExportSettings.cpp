#include "outfeed/RvtExportSettings.h"

#include <cstring>
#include <map>
#include <pugixml.hpp>

#include "frontends/XmlFiles.h"
#include "kelvane/files/Digest.h"
#include "kelvane/Math.h"

namespace outfeed {

namespace {
// The text of an element and everything below it, as written, in document order. A walk of its
// own, not a recursion: a file can nest elements deeper than the stack goes.
void AppendText(const pugi::xml_node& node, std::string& out) {
    pugi::xml_node at = node.first_child();
    while (at && at != node) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata) out += at.value();
        if (at.type() == pugi::node_element && at.first_child()) {
            at = at.first_child();
            continue;
        }
        while (at != node && !at.next_sibling()) at = at.parent();
        if (at != node) at = at.next_sibling();
    }
}
}  // namespace

bool RvtExportSettings::Load(const std::string& fileName, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    try {
        pugi::xml_document doc;
        std::string bytes;
        if (!frontends::LoadXmlFile(doc, fileName, pugi::parse_default | pugi::parse_ws_pcdata, &bytes, error))
            return false;
        ContentHash = kelvane::files::Sha256Hex(bytes);
        auto root = doc.document_element();
        std::map<std::string, std::string> values;
        for (auto child : root.children()) {
            if (child.type() != pugi::node_element || std::strcmp(child.name(), "Value") != 0) continue;
            std::string key = child.attribute("Key").value();
            if (key.empty()) continue;
            std::string text;
            AppendText(child, text);
            values[key] = text;
        }
        auto output = values.find("OutputRevitProjectFileName");
        if (output == values.end()) return fail("no Value of the Key OutputRevitProjectFileName");
        OutputRevitProjectFileName = output->second;
        auto prefix = values.find("ParameterPrefix");
        if (prefix == values.end()) return fail("no Value of the Key ParameterPrefix");
        ParameterPrefix = prefix->second;
        auto flag = [&](const char* key) {
            auto it = values.find(key);
            return it == values.end() ? false : kelvane::math::StringConvert::ToBoolean(it->second);
        };
        IsGeometryConvertToForm = flag("IsGeometryConvertToForm");
        DebugSerialTask = flag("DebugSerialTask");
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace outfeed
