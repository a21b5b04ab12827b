// What the readers of Partsmith's three settings files (the targets, the mapping and the parameter
// settings) share: the elements and attributes of a file, and a group that holds one flag.
#pragma once

#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "frontends/XmlFiles.h"
#include "kelvane/Booleans.h"
#include "kelvane/Error.h"
#include "kelvane/Shown.h"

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

// A name that selects, said where it holds what does not show (a no-break space at its end, a soft
// hyphen, a letter of another script that looks like a Latin one), as it selects only what holds
// it too: "\"Pump\u00a0\" ends in a no-break space, U+00A0: it selects only a part whose name does
// too, not \"Pump\"". `what` is said before the name, `selects` after what it holds, then `unlike`
// with the name as it looks; `place()` gives where it stands, found only when it is said.
template <typename Place>
void SayUnseen(const SettingsFile& file, Place&& place, std::string_view what, std::string_view name,
               std::string_view selects, std::string_view unlike) {
    // Most names are plainly shown: the rest is not for them.
    if (file.PlainlyShown(name)) return;
    [&]() __attribute__((noinline)) {
        std::string plain;
        const std::string unseen = kelvane::UnseenIn(name, &plain);
        if (unseen.empty()) return;
        // A control of the C1 range is no character that anyone writes, but a byte of another
        // encoding read in the one declared: the name without it is none that was meant.
        if (std::string controls = file.ControlsIn(name, "name"); !controls.empty())
            return file.Say(place(), std::string(what) + controls + ": " + std::string(selects));
        // Each quote of a long name cut: the words say what it holds, at its end too.
        file.Say(place(), std::string(what) + kelvane::QuotedValue(name) + " " + unseen + ": " + std::string(selects) +
                              ", " + std::string(unlike) + " " + kelvane::QuotedValue(plain));
    }
    ();
}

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
