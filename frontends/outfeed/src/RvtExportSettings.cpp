#include "outfeed/RvtExportSettings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <pugixml.hpp>

#include "frontends/XmlFiles.h"
#include "kelvane/files/Digest.h"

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

constexpr std::string_view kKeys[] = {"OutputRevitProjectFileName", "ParameterPrefix", "IsGeometryConvertToForm",
                                      "DebugSerialTask"};

// The settings are read before the log, which they name, can open: what they ignore is said on
// the standard error too, where a user who runs the program without a log sees it.
void LogAndSay(const std::string& text) {
    frontends::LogNotice(text);
    frontends::SayOnStandardError(text);
}
}  // namespace

bool RvtExportSettings::Load(const std::string& fileName, std::string* error, const frontends::Notice& notice) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    try {
        frontends::SettingsFile file(fileName, notice ? notice : frontends::Notice(LogAndSay));
        if (!file.Load(error, pugi::parse_default | pugi::parse_ws_pcdata)) return false;
        ContentHash = kelvane::files::Sha256Hex(file.Bytes());
        auto root = file.Root();
        file.OtherAttributes(root, {});
        struct Entry {
            std::string text;
            pugi::xml_node element;
        };
        std::map<std::string, Entry> values;
        for (auto child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::strcmp(child.name(), "Value") != 0) {
                file.Unknown(child, {"Value"});
                continue;
            }
            std::string key = child.attribute("Key").value();
            if (key.empty()) {
                file.Ignored(child, "it has no Key");
                continue;
            }
            file.OtherAttributes(child, {"Key"});
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
                file.Say(file.PlaceOf(child), "key " + key + " is ignored: not one of " + kelvane::math::Listed(kKeys));
            Entry entry{{}, child};
            AppendText(child, entry.text);
            values[key] = std::move(entry);
        }
        auto output = values.find("OutputRevitProjectFileName");
        if (output == values.end()) return fail("no Value of the Key OutputRevitProjectFileName");
        OutputRevitProjectFileName = output->second.text;
        auto prefix = values.find("ParameterPrefix");
        if (prefix == values.end()) return fail("no Value of the Key ParameterPrefix");
        ParameterPrefix = prefix->second.text;
        auto flag = [&](const char* key) {
            auto it = values.find(key);
            if (it == values.end()) return false;
            return file.Read([&] { return file.PlaceOfText(it->second.element, std::string("key ") + key); },
                             it->second.text, kelvane::math::StringConvert::ToBoolean);
        };
        IsGeometryConvertToForm = flag("IsGeometryConvertToForm");
        DebugSerialTask = flag("DebugSerialTask");
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace outfeed
