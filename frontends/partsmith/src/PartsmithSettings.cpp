/*
 * Reads three kinds of XML settings into memory: a list of target GUIDs, a mapping from parts to
 * families and types, and settings for parameters by key. Each reading builds a SettingsFile,
 * stops if that cannot load, then walks the elements with nested callbacks that tell it of
 * whatever is not used. A text that cannot be converted travels back in one of two ways: the
 * parameter settings return an Error from callback to callback, while the mapping throws a
 * RaisedError out of its callbacks. The mapping is searched afterwards with the same composed
 * string keys it was stored under, so reading and lookup must build them alike.
 */
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include "frontends/XmlFiles.h"
#include "kelvane/Error.h"
#include "kelvane/RevitEnum.h"
#include "partsmith/PartsmithSettings.h"

namespace partsmith {

namespace conv = kelvane::math::StringConvert;
using kelvane::math::EnumName;

namespace {

using frontends::ForEachElement;
using frontends::ForEachElementUntilFailure;
using frontends::ReadInto;
using frontends::SettingsFile;
using kelvane::Error;

// The node type is tested as well as the name, and the comparison is exact, letter case included.
bool Named(const pugi::xml_node& n, const char* name) {
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

std::string Text(const pugi::xml_node& n) { return n.text().get(); }
// pugixml gives an empty string for an attribute that is not there, so the callers' empty() tests
// catch a missing attribute and an empty one alike.
std::string Attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

// The numbers are cast straight to AlignmentX when a placement is read, so they must agree with
// that enumeration. They run from one side through Center to the other, and opposite names add up
// to 12: Left10 is 2 and Right10 is 10.
const std::vector<EnumName>& AlignXNames() {
    static const std::vector<EnumName> n{{"None", 0},    {"Left", 1},    {"Left10", 2},   {"Left20", 3},
                                         {"Left30", 4},  {"Left40", 5},  {"Center", 6},   {"Right40", 7},
                                         {"Right30", 8}, {"Right20", 9}, {"Right10", 10}, {"Right", 11}};
    return n;
}
// Numbered as the X names are, from Bottom at 1 through Center at 6 to Top at 11; the number is
// cast to AlignmentY.
const std::vector<EnumName>& AlignYNames() {
    static const std::vector<EnumName> n{{"None", 0},     {"Bottom", 1},   {"Bottom10", 2}, {"Bottom20", 3},
                                         {"Bottom30", 4}, {"Bottom40", 5}, {"Center", 6},   {"Top40", 7},
                                         {"Top30", 8},    {"Top20", 9},    {"Top10", 10},   {"Top", 11}};
    return n;
}
// The same numbering again, from Lower at 1 to Upper at 11, cast to AlignmentZ.
const std::vector<EnumName>& AlignZNames() {
    static const std::vector<EnumName> n{{"None", 0},    {"Lower", 1},   {"Lower10", 2},  {"Lower20", 3},
                                         {"Lower30", 4}, {"Lower40", 5}, {"Center", 6},   {"Upper40", 7},
                                         {"Upper30", 8}, {"Upper20", 9}, {"Upper10", 10}, {"Upper", 11}};
    return n;
}

kelvane::Result<int32_t> ToCategory(std::string_view text) {
    return conv::ToEnum(text, kelvane::RevitEnum::BuiltInCategory::Names(), true);
}

// A group whose one element `name` holds a boolean; an empty one leaves the flag as it is. The
// first text that is no boolean ends the reading.
Error ReadFlag(const SettingsFile& file, const pugi::xml_node& group, const char* name, bool& flag) {
    file.OtherAttributes(group, {});
    return ForEachElementUntilFailure(group, [&](const pugi::xml_node& element) {
        // The comma expression tells the file of the element and then yields an empty Error, which
        // counts as no failure, so the loop goes on to the next element.
        if (!Named(element, name)) return file.Unknown(element, {name}), Error();
        if (Text(element).empty()) return file.Ignored(element, "it is empty"), Error();
        file.Leaf(element);
        // Only here can the callback return a real failure, which ends the loop and becomes the
        // result of ReadFlag.
        return ReadInto(file.ReadText(element, conv::ToBoolean), flag);
    });
}

// The value that a text of the mapping gives; a text that the conversions refuse ends the run,
// the mapping being read so: it rises.
template <typename T>
T Raised(kelvane::Result<T> read) {
    // The mapping's callbacks return nothing, so a refused text cannot be handed back through
    // them; throwing leaves all the nested loops at once.
    if (!read.HasValue()) throw kelvane::RaisedError(read.Failure());
    return std::move(read).Value();
}

// The group of the keys that make family parameters.
constexpr std::string_view kFamilyGroup = "Parts";

// Without a "." find gives npos and substr takes the whole key, so "Flow" is its own group. Only
// the first "." counts: "Parts.A.B" gives "Parts".
std::string GroupPart(const std::string& key) { return key.substr(0, key.find('.')); }

// A key names a group and a parameter of it, GROUP.NAME: a "." with nothing before or after it
// names neither, and the group that makes family parameters without a "." names no parameter.
kelvane::Result<std::string> CheckedKey(std::string_view key) {
    const size_t dot = key.find('.');
    // The conditional covers two cases. Without a ".", only the bare "Parts" is refused and a key
    // such as "Flow" passes. With one, the first "." may be neither first nor last: ".Flow" has
    // dot 0, and "Parts." has dot 5 with size 6, so both are refused.
    if (dot == std::string_view::npos ? key == kFamilyGroup : dot == 0 || dot + 1 == key.size())
        return Error::Said("names no group or no parameter (a key is GROUP.NAME): " + kelvane::Quoted(key));
    return std::string(key);
}

// Where each element that the mapping reads belongs.
const SettingsFile::Homes& MappingHomes() {
    // Built once, at the first call. An element added to the mapping's reading needs its home
    // added here too.
    static const SettingsFile::Homes homes{
        {"PartsMappings", "the root"},           {"Settings", "PartsMappings"},
        {"BunruiGroup", "PartsMappings"},        {"DamperNote", "Settings"},
        {"PlacementSetting", "a model element"}, {"InstanceParameter", "a model element"},
        {"TypeParameter", "a model element"},    {"AlignmentZ", "PlacementSetting"},
        {"AlignmentX", "PlacementSetting"},      {"AlignmentY", "PlacementSetting"},
        {"AngleZ", "PlacementSetting"},          {"AngleX", "PlacementSetting"},
        {"AngleY", "PlacementSetting"},          {"OffsetZ", "PlacementSetting"},
        {"OffsetX", "PlacementSetting"},         {"OffsetY", "PlacementSetting"},
        {"Reverse", "PlacementSetting"}};
    return homes;
}

}  // namespace

// ---- targets ----

bool PartsmithTargets::Load(const std::string& fileName, const frontends::Notice& notice) {
    // The caller gets only a bool; the Error itself stays in failure_.
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error PartsmithTargets::Read(const std::string& fileName, const frontends::Notice& notice) {
    SettingsFile file(fileName, notice, {{"Family", "the root"}});
    if (kelvane::Error e = file.Load()) return e;
    file.OtherAttributes(file.Root(), {});
    ForEachElement(file.Root(), [&](const pugi::xml_node& child) {
        if (!Named(child, "Family")) return file.Unknown(child, {"Family"});
        file.Leaf(child, {"PartsGuid"});
        std::string guid = Attr(child, "PartsGuid");
        // insert reports whether the GUID is new, so a repeated one is skipped and the first
        // element that names it gives the place.
        if (!guids_.insert(guid).second) return;
        // Its place is found only when it is said: most targets never are.
        listed_.push_back({guid, file.OffsetOf(child)});
    });
    // The name and the places are stored only after a successful load. PlaceOf needs them to turn
    // an offset into a place once the local SettingsFile is gone.
    fileName_ = fileName;
    places_ = file.Places();
    return {};
}

kelvane::Place PartsmithTargets::PlaceOf(const Target& target) const {
    // Without an offset or a table of places, only the file name can be told, with zeros for the
    // numbers.
    if (!target.offset || !places_) return {fileName_, 0, 0, {}};
    return places_->At(*target.offset, fileName_);
}

// ---- mapping ----

PartsmithMappingPartsItem PartsmithMappingPartsItem::Create(int32_t category) {
    PartsmithMappingPartsItem item;
    // Only the category is set here; ReadXML fills in the names, the property keys and the
    // placement.
    item.FamilyCategory = category;
    return item;
}

// Fills the item from one model element and returns false when FamilyName or TypeName is missing.
// What was read before the stop stays in the item, and a text that cannot be converted throws
// through Raised.
bool PartsmithMappingPartsItem::ReadXML(const pugi::xml_node& node, const frontends::SettingsFile& file) {
    // The entry stops at the first required value that is missing: the rest of its element
    // is not read.
    auto stop = [&](const char* missing, std::initializer_list<const char*> unread) {
        std::string why = std::string(node.name()) + " has no " + missing;
        // The list holds the attributes that would have been read after the missing one; one that
        // the element does not have tests false and is passed over.
        for (const char* name : unread)
            if (auto attribute = node.attribute(name)) file.Ignored(node, attribute, why);
        ForEachElement(node, [&](const pugi::xml_node& child) { file.Ignored(child, why); });
        return false;
    };
    FamilyName = Attr(node, "FamilyName");
    if (FamilyName.empty()) return stop("FamilyName", {"TypeName", "PropertyKeys"});
    TypeName = Attr(node, "TypeName");
    if (TypeName.empty()) return stop("TypeName", {"PropertyKeys"});
    std::string keys = Attr(node, "PropertyKeys");
    if (!keys.empty()) {
        size_t start = 0;
        // Splits at each "|". For "A:1|B:2" the first bar is at 3, giving the piece "A:1"; start
        // becomes 4, no further bar is found, and "B:2" is the last piece.
        for (;;) {
            size_t bar = keys.find('|', start);
            // Without a further bar the count is npos, which substr takes as the rest of the text;
            // otherwise it is the length up to the bar.
            std::string piece = keys.substr(start, bar == std::string::npos ? bar : bar - start);
            size_t colon = piece.find(':');
            // The first ":" divides name from value, so "A:1:2" gives A the value "1:2". A name
            // that comes again overwrites its earlier value. An empty piece, as after a trailing
            // "|", has no ":" and is told of as ignored.
            if (colon != std::string::npos) propertyKeys[piece.substr(0, colon)] = piece.substr(colon + 1);
            else
                file.Say(file.PlaceOf(node, node.attribute("PropertyKeys"),
                                      SettingsFile::AttributeText(node, "PropertyKeys")),
                         "the piece \"" + piece + "\" is ignored: it has no \":\"");
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    // This list must match the chain of comparisons below: the last else takes any name that
    // passed the check and was not compared as Reverse.
    const std::initializer_list<std::string_view> kPlacement{"AlignmentZ", "AlignmentX", "AlignmentY", "AngleZ",
                                                             "AngleX",     "AngleY",     "OffsetZ",    "OffsetX",
                                                             "OffsetY",    "Reverse"};
    auto alignment = [&](const std::vector<EnumName>& names) {
        // The inner lambda holds the table by reference, which is sound because the tables are
        // function statics that outlive the reading.
        return [&names](std::string_view text) { return conv::ToEnum(text, names, false); };
    };
    auto read = [&](const pugi::xml_node& p, auto convert) { return Raised(file.ReadText(p, convert)); };
    ForEachElement(node, [&](const pugi::xml_node& child) {
        if (Named(child, "PlacementSetting")) {
            file.OtherAttributes(child, {});
            ForEachElement(child, [&](const pugi::xml_node& p) {
                std::string_view name = p.name();
                if (std::find(kPlacement.begin(), kPlacement.end(), name) == kPlacement.end())
                    return file.Unknown(p, kPlacement);
                file.Leaf(p);
                if (name == "AlignmentZ") AlignZ = AlignmentZ(read(p, alignment(AlignZNames())));
                else if (name == "AlignmentX") AlignX = AlignmentX(read(p, alignment(AlignXNames())));
                else if (name == "AlignmentY") AlignY = AlignmentY(read(p, alignment(AlignYNames())));
                else if (name == "AngleZ") AngleZ = read(p, conv::ToDouble);
                else if (name == "AngleX") AngleX = read(p, conv::ToDouble);
                else if (name == "AngleY") AngleY = read(p, conv::ToDouble);
                else if (name == "OffsetZ") OffsetZ = read(p, conv::ToDouble);
                else if (name == "OffsetX") OffsetX = read(p, conv::ToDouble);
                else if (name == "OffsetY") OffsetY = read(p, conv::ToDouble);
                else Reverse = read(p, conv::ToBoolean);
            });
            return;
        }
        bool instance = Named(child, "InstanceParameter");
        if (!instance && !Named(child, "TypeParameter"))
            return file.Unknown(child, {"PlacementSetting", "InstanceParameter", "TypeParameter"});
        // Both the name and the text are required; an element lacking either is ignored and the
        // rest of the entry is still read.
        std::string name = Attr(child, "Name"), text = Text(child);
        if (name.empty()) return file.Ignored(child, "it has no Name");
        if (text.empty()) return file.Ignored(child, "it has no value");
        file.Leaf(child, {"Name"});
        (instance ? instanceParameters : typeParameters).Add({name, text});
    });
    return true;
}

std::string PartsmithMapping::PartKey(const std::string& group, const std::string& part, bool mirrored) {
    // For group G and part P, mirrored, the key is "G\P\True". Storing and lookup both go through
    // here, so a change of the form applies to both.
    return group + "\\" + part + "\\" + (mirrored ? "True" : "False");
}

bool PartsmithMapping::OpenXMLFile(const std::string& fileName, const frontends::Notice& notice) {
    // Read can fail by returning an Error, when the file does not load, or by throwing a
    // RaisedError from a callback, hence KeepRaised rather than Keep.
    return failure_.KeepRaised([&] { return Read(fileName, notice); });
}

kelvane::Error PartsmithMapping::Read(const std::string& fileName, const frontends::Notice& notice) {
    // Cleared before the file is opened, so entries of an earlier reading do not outlive a failed
    // one. A text refused half way leaves the entries stored up to then.
    partsDictionary.clear();
    SettingsFile file(fileName, notice, MappingHomes());
    if (kelvane::Error e = file.Load()) return e;
    file.OtherAttributes(file.Root(), {});
    ForEachElement(file.Root(), [&](const pugi::xml_node& mappings) {
        if (!Named(mappings, "PartsMappings")) return file.Unknown(mappings, {"PartsMappings"});
        file.OtherAttributes(mappings, {});
        ForEachElement(mappings, [&](const pugi::xml_node& child) {
            if (Named(child, "Settings")) {
                // ReadFlag returns its failure, but this callback has no way to return one, so it
                // is thrown as Raised would do.
                if (Error e = ReadFlag(file, child, "DamperNote", DamperNote)) throw kelvane::RaisedError(std::move(e));
                return;
            }
            if (!Named(child, "BunruiGroup")) return file.Unknown(child, {"Settings", "BunruiGroup"});
            std::string group = Attr(child, "Name");
            if (group.empty()) return file.Ignored(child, "it has no Name");
            file.OtherAttributes(child, {"Name"});
            ForEachElement(child, [&](const pugi::xml_node& part) {
                // Neither the part elements nor the model elements below are checked by element
                // name; their Name attribute is what identifies them.
                std::string partName = Attr(part, "Name");
                if (partName.empty()) return file.Ignored(part, "it has no Name");
                file.OtherAttributes(part, {"Name", "Mirrored"});
                // The test for empty comes first so that a missing Mirrored means false and is not
                // handed to the conversion, whose refusal would end the reading.
                bool mirrored =
                    !Attr(part, "Mirrored").empty() && Raised(file.ReadAttribute(part, "Mirrored", conv::ToBoolean));
                std::string partKey = PartKey(group, partName, mirrored);
                ForEachElement(part, [&](const pugi::xml_node& model) {
                    std::string modelName = Attr(model, "Name");
                    if (modelName.empty()) return file.Ignored(model, "it has no Name");
                    // Tested before the conversion for the same reason: a missing category costs
                    // only this entry, while one that cannot be converted ends the reading.
                    if (Attr(model, "FamilyCategory").empty()) return file.Ignored(model, "it has no FamilyCategory");
                    file.OtherAttributes(model, {"Name", "FamilyCategory", "FamilyName", "TypeName", "PropertyKeys"});
                    auto item = PartsmithMappingPartsItem::Create(
                        Raised(file.ReadAttribute(model, "FamilyCategory", ToCategory)));
                    item.ReadXML(model, file);
                    item.Mirrored = mirrored;
                    // "{default}" is stored under the part's own key, where a lookup falls back
                    // when it finds no entry for the model. For group G and part P, not mirrored,
                    // model M goes under "G\P\False\M" and "{default}" under "G\P\False".
                    std::string key = modelName == "{default}" ? partKey : partKey + "\\" + modelName;
                    // Entries with the same key are kept in file order, and the lookup depends on
                    // that order.
                    partsDictionary[key].push_back(std::move(item));
                });
            });
        });
    });
    return {};
}

// Looks first for the entries of the model, then for those of the part, and chooses among them by
// property keys. The pointer returned refers into partsDictionary, so it must not be used after
// the mapping is read again; it is null when neither key is found.
const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(
    const std::string& bunruiGroupKey, const std::string& partsName, bool mirrored, const std::string& modelName,
    const std::map<std::string, std::string>& propertyKeys) const {
    std::string partKey = PartKey(bunruiGroupKey, partsName, mirrored);
    std::string fullKey = modelName.empty() ? partKey : partKey + "\\" + modelName;
    auto it = partsDictionary.find(fullKey);
    // The part's entries are tried only when the model has none at all, not when the model's
    // entries fail to match on properties.
    if (it == partsDictionary.end()) it = partsDictionary.find(partKey);
    if (it == partsDictionary.end()) return nullptr;
    const PartsmithMappingPartsItem* fallback = nullptr;
    for (const auto& item : it->second) {
        if (item.propertyKeys.empty()) {
            // An entry without property keys fits any part, so it is only remembered while the
            // search for a closer match goes on. With several such entries the last one stays.
            fallback = &item;
            continue;
        }
        // All the pairs of the entry must be among the caller's with equal values; further pairs
        // of the caller do not matter. An entry asking A=1 and B=2 fails if the caller gives only
        // A=1. The first entry that applies wins.
        bool applies = true;
        for (const auto& [k, v] : item.propertyKeys) {
            auto p = propertyKeys.find(k);
            if (p == propertyKeys.end() || p->second != v) {
                applies = false;
                break;
            }
        }
        if (applies) return &item;
    }
    // With no match and no entry free of property keys, the first entry of the part is taken
    // whatever property keys it has. If the model's entries were searched above, this is where the
    // part's come in.
    if (!fallback) {
        auto part = partsDictionary.find(partKey);
        if (part != partsDictionary.end() && !part->second.empty()) fallback = &part->second.front();
    }
    return fallback;
}

const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(const std::string& bunruiGroupKey,
                                                                       const std::string& partsName,
                                                                       bool mirrored) const {
    // An empty model name makes the lookup use the part's key alone, and with no properties given,
    // no entry that has property keys can apply by them.
    return GetPartsMappingItem(bunruiGroupKey, partsName, mirrored, "", {});
}

// ---- parameter settings ----

bool ParameterSettingItem::Load(const pugi::xml_node& parameterElement, const frontends::SettingsFile& file) {
    // Group and Guid are both optional here: an absent or empty one leaves its field as it was.
    // The first text that cannot be converted ends the loop, and the caller picks the failure up
    // through Failure().
    return failure_.Keep(ForEachElementUntilFailure(parameterElement, [&](const pugi::xml_node& child) {
        bool group = Named(child, "Group");
        if (!group && !Named(child, "Guid")) return file.Unknown(child, {"Group", "Guid"}), Error();
        if (Text(child).empty()) return file.Ignored(child, "it is empty"), Error();
        file.Leaf(child);
        if (group)
            return ReadInto(file.ReadText(child,
                                          [](std::string_view text) {
                                              // The lambda brings ToEnum, which also needs the
                                              // table of names, to the one-argument form that
                                              // ReadText is given.
                                              return conv::ToEnum(
                                                  text, kelvane::RevitEnum::BuiltInParameterGroup::Names(), true);
                                          }),
                            Group);
        return ReadInto(file.ReadText(child, kelvane::math::GUID::Parse), Guid);
    }));
}

bool PartsmithParametersSetting::Load(const std::string& fileName, const frontends::Notice& notice) {
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error PartsmithParametersSetting::Read(const std::string& fileName, const frontends::Notice& notice) {
    SettingsFile file(fileName, notice,
                      {{"Header", "the root"},
                       {"ParameterSettings", "the root"},
                       {"Prefix", "Header"},
                       {"ParameterSetting", "ParameterSettings"},
                       {"Group", "ParameterSetting"},
                       {"Guid", "ParameterSetting"}});
    if (Error e = file.Load()) return e;
    file.OtherAttributes(file.Root(), {});
    std::set<std::string> outside;  // the keys outside the group said so far
    // The first text that the conversions refuse ends the reading.
    return ForEachElementUntilFailure(file.Root(), [&](const pugi::xml_node& child) {
        if (Named(child, "Header")) return ReadFlag(file, child, "Prefix", Prefix);
        if (!Named(child, "ParameterSettings")) return file.Unknown(child, {"Header", "ParameterSettings"}), Error();
        file.OtherAttributes(child, {});
        return ForEachElementUntilFailure(child, [&](const pugi::xml_node& s) {
            if (!Named(s, "ParameterSetting")) return file.Unknown(s, {"ParameterSetting"}), Error();
            std::string key = Attr(s, "Key");
            // An empty key is passed over here, before CheckedKey, which would let it through: it
            // has no "." and is not the family group.
            if (key.empty()) return file.Ignored(s, "it has no Key"), Error();
            file.OtherAttributes(s, {"Key"});
            // A malformed key is a failure and ends the whole reading, unlike a missing one, which
            // costs only its element.
            if (Error e = ReadInto(file.ReadAttribute(s, "Key", CheckedKey), key)) return e;
            // Stored all the same, as the file says it; only the run's use of it is
            // limited to the group that makes family parameters.
            if (!IsFamilyParameter(key) && outside.insert(key).second) {
                // The correction keeps everything after the group. If "Prats" counts as misspelt,
                // "Prats.Flow" has a group of 5 characters, the rest is ".Flow", and the text asks
                // "did you mean Parts.Flow?".
                const std::string group = GroupPart(key);
                file.Say(file.PlaceOf(s),
                         "key " + kelvane::Quoted(key) + " is ignored: " +
                             (kelvane::math::LooksMisspelt(group, kFamilyGroup)
                                  ? "did you mean " + std::string(kFamilyGroup) + key.substr(group.size()) + "?"
                                  : "only a key of the group Parts makes a family parameter"));
            }
            // A new item for each element, so nothing carries over from the one before.
            ParameterSettingItem item;
            if (!item.Load(s, file)) return item.Failure();
            // A key that comes again replaces the earlier item as a whole; Group and Guid of the
            // two are not merged. An item that failed to load has already returned and is not
            // stored.
            parameterSettings[key] = item;
            return Error();
        });
    });
}

// Returns null for a key that was not read. Keys outside the family group are found too, so a
// caller that wants only family parameters has to ask IsFamilyParameter.
const ParameterSettingItem* PartsmithParametersSetting::ParameterSetting(const std::string& key) const {
    auto it = parameterSettings.find(key);
    return it == parameterSettings.end() ? nullptr : &it->second;
}

// The comparison is exact, so "parts.Flow" is no family parameter.
bool PartsmithParametersSetting::IsFamilyParameter(const std::string& key) { return GroupPart(key) == kFamilyGroup; }

int32_t PartsmithParametersSetting::ParameterSettingType(const std::string& key) {
    // Only the group decides: "HyperLink.X" gives URL, and any other key, "hyperlink.X" included,
    // gives Text.
    return GroupPart(key) == "HyperLink" ? kelvane::RevitEnum::ParameterType::URL
                                         : kelvane::RevitEnum::ParameterType::Text;
}

}  // namespace partsmith
