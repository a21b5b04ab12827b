// What the readers of Partsmith's three settings files (the targets, the mapping and the parameter
// settings) share: the elements and attributes of a file, and a group that holds one flag.
#pragma once

#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "frontends/XmlFiles.h"
#include "kelvane/Error.h"

namespace partsmith {

namespace conv = kelvane::math::StringConvert;

namespace reading {

using frontends::ForEachElement;
using frontends::ForEachElementUntilFailure;
using frontends::ReadInto;
using frontends::SettingsFile;
using kelvane::Error;

inline bool Named(const pugi::xml_node& n, const char* name) {
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

inline std::string Text(const pugi::xml_node& n) { return n.text().get(); }
inline std::string Attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

// A group whose one element `name` holds a boolean; an empty one leaves the flag as it is. The
// first text that is no boolean ends the reading.
inline Error ReadFlag(const SettingsFile& file, const pugi::xml_node& group, const char* name, bool& flag) {
    file.OtherAttributes(group, {});
    return ForEachElementUntilFailure(group, [&](const pugi::xml_node& element) {
        if (!Named(element, name)) return file.Unknown(element, {name}), Error();
        if (Text(element).empty()) return file.Ignored(element, "it is empty"), Error();
        file.Leaf(element);
        return ReadInto(file.ReadText(element, conv::ToBoolean), flag);
    });
}

}  // namespace reading

}  // namespace partsmith
