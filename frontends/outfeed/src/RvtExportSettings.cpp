#include "outfeed/RvtExportSettings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "frontends/XmlFiles.h"
#include "kelvane/Booleans.h"
#include "kelvane/files/Digest.h"

namespace outfeed {

namespace {
// The text of an element and everything below it, as written, in document order; the node where
// that text begins to say something: its first text that is more than spaces and line breaks,
// else its first text, else none. An element inside is said, once per name in the file: only its
// text counts. A walk of its own, not a recursion: a file can nest elements deeper than the
// stack goes.
pugi::xml_node AppendText(const frontends::SettingsFile& file, const pugi::xml_node& node, std::set<std::string>& said,
                          std::string& out) {
    pugi::xml_node first, saying;
    pugi::xml_node at = node.first_child();
    while (at && at != node) {
        if (at.type() == pugi::node_pcdata || at.type() == pugi::node_cdata) {
            const std::string_view text = at.value();
            out += text;
            if (!first) first = at;
            if (!saying && !kelvane::math::Trim(text).empty()) saying = at;
        }
        if (at.type() == pugi::node_element) {
            if (said.insert(at.name()).second) file.Ignored(at, "only its text is read, as part of the value");
            if (at.first_child()) {
                at = at.first_child();
                continue;
            }
        }
        while (at != node && !at.next_sibling()) at = at.parent();
        if (at != node) at = at.next_sibling();
    }
    return saying ? saying : first;
}

// Why a Value's attribute Value is not read: where the value goes instead, its key and value said
// as a name is, cut.
std::string ValueInText(const pugi::xml_node& element) {
    return "the value of a key is the element's text, <Value Key=\"" +
           kelvane::NameSaid(element.attribute("Key").value()) + "\">" +
           kelvane::NameSaid(element.attribute("Value").value()) + "</Value>";
}

constexpr std::string_view kKeys[] = {"OutputRevitProjectFileName", "ParameterPrefix", "IsGeometryConvertToForm",
                                      "DebugSerialTask"};
}  // namespace

bool RvtExportSettings::Load(const std::string& fileName, const frontends::Notice& notice) {
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error RvtExportSettings::Read(const std::string& fileName, const frontends::Notice& notice) {
    // A text inside a Value is said as the value of its key.
    auto names = [](const pugi::xml_node& element) {
        pugi::xml_node value = element;
        while (value.parent().parent() && value.parent().parent().type() != pugi::node_document) value = value.parent();
        if (value.parent().type() == pugi::node_element && std::strcmp(value.name(), "Value") == 0 &&
            *value.attribute("Key").value())
            return "key " + kelvane::QuotedValue(value.attribute("Key").value());
        return frontends::ElementText(element);
    };
    // Read before the log, which they name, can open.
    frontends::SettingsFile file(fileName, notice ? notice : frontends::Notice(frontends::LogAndSay), {}, names);
    if (kelvane::Error e = file.Load(pugi::parse_default | pugi::parse_ws_pcdata)) return e;
    ContentHash = kelvane::files::Sha256Hex(file.Bytes());
    auto root = file.Root();
    file.OtherAttributes(root, {});
    struct Entry {
        std::string text;
        pugi::xml_node at;  // where the text stands: its first text, or its element
        pugi::xml_node element;
    };
    std::map<std::string, Entry> values;
    std::set<std::string> inner;  // the names of the elements inside values said so far
    for (auto child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "Value") != 0) {
            file.Unknown(child, {"Value"});
            continue;
        }
        std::string key = child.attribute("Key").value();
        if (key.empty()) {
            file.Lacks(child, "Key");
            continue;
        }
        file.OtherAttributes(child, {"Key"}, [](const pugi::xml_node& element, std::string_view name) {
            return name == "Value" ? ValueInText(element) : std::string();
        });
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
            file.Say(file.PlaceOf(child),
                     "key " + kelvane::QuotedValue(key) + " is ignored: " + frontends::NotOneOf(key, kKeys, "key"));
        Entry entry{{}, child, child};
        if (pugi::xml_node text = AppendText(file, child, inner, entry.text)) entry.at = text;
        if (std::string controls = file.ControlsIn(entry.text, "text"); !controls.empty())
            file.Say(file.PlaceOfText(entry.at, "key " + kelvane::QuotedValue(key)),
                     controls + ": it is taken as written");
        values[key] = std::move(entry);
    }
    // A key that is missing would go in the root.
    auto required = [&](const char* key, std::string& value) {
        auto it = values.find(key);
        if (it == values.end())
            return kelvane::Error::Said(
                file.PlaceOf(root, frontends::ElementText(root)).Say(std::string("no Value of the Key ") + key));
        value = it->second.text;
        return kelvane::Error();
    };
    if (kelvane::Error e = required("OutputRevitProjectFileName", OutputRevitProjectFileName)) return e;
    if (kelvane::Error e = required("ParameterPrefix", ParameterPrefix)) return e;
    // A flag that is not given is false; the first that is no boolean ends the load.
    auto flag = [&](const char* key) -> kelvane::Result<bool> {
        auto it = values.find(key);
        if (it == values.end()) return false;
        kelvane::Result<bool> read =
            file.Read([&] { return file.PlaceOfText(it->second.at, "key " + kelvane::Quoted(key)); }, it->second.text,
                      kelvane::math::StringConvert::ToBoolean);
        // An empty text whose value stands in an attribute: the refusal says where a value goes, in
        // its parentheses, which say the words taken.
        if (!read.HasValue() && it->second.text.empty() && it->second.element.attribute("Value")) {
            std::string said = read.Failure().Text();
            said = said.ends_with(')') ? said.substr(0, said.size() - 1) + "; " : said + " (";
            return kelvane::Error::Said(said + ValueInText(it->second.element) + ")");
        }
        return read;
    };
    if (kelvane::Error e = frontends::ReadInto(flag("IsGeometryConvertToForm"), IsGeometryConvertToForm)) return e;
    return frontends::ReadInto(flag("DebugSerialTask"), DebugSerialTask);
}

}  // namespace outfeed
