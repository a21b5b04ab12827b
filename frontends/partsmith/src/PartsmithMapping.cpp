/*
 * Reads an XML mapping from groups, parts and models to family entries, and picks the entry for a
 * requested part. Read walks the nested elements, has ReadXML fill one item per model, and files
 * the items in partsDictionary under keys built by PartKey. GetPartsMappingItem builds its keys
 * the same way and then chooses by property values. Elements that are unknown or lack a required
 * name are reported through the SettingsFile and skipped, while a value that cannot be converted
 * throws out of the nested callbacks. Lookups return pointers into partsDictionary, which the next
 * Read clears.
 */
#include <pugixml.hpp>

#include <algorithm>

#include "SettingsReading.h"
#include "frontends/NumberMeant.h"
#include "kelvane/Booleans.h"
#include "kelvane/RevitEnum.h"
#include "partsmith/PartsmithMapping.h"

namespace partsmith {

using kelvane::math::EnumName;
using namespace reading;

namespace {

// The numbers run from one edge through the center to the other, so the tens fall again on the far
// side: Left10 is 2, Right40 is 7, Right10 is 10. ReadXML casts the number straight to AlignmentX,
// so this table and that enum must keep the same numbering. The Y and Z tables follow the same
// pattern.
const std::vector<EnumName>& AlignXNames() {
    static const std::vector<EnumName> n{{"None", 0},    {"Left", 1},    {"Left10", 2},   {"Left20", 3},
                                         {"Left30", 4},  {"Left40", 5},  {"Center", 6},   {"Right40", 7},
                                         {"Right30", 8}, {"Right20", 9}, {"Right10", 10}, {"Right", 11}};
    return n;
}
const std::vector<EnumName>& AlignYNames() {
    static const std::vector<EnumName> n{{"None", 0},     {"Bottom", 1},   {"Bottom10", 2}, {"Bottom20", 3},
                                         {"Bottom30", 4}, {"Bottom40", 5}, {"Center", 6},   {"Top40", 7},
                                         {"Top30", 8},    {"Top20", 9},    {"Top10", 10},   {"Top", 11}};
    return n;
}
const std::vector<EnumName>& AlignZNames() {
    static const std::vector<EnumName> n{{"None", 0},    {"Lower", 1},   {"Lower10", 2},  {"Lower20", 3},
                                         {"Lower30", 4}, {"Lower40", 5}, {"Center", 6},   {"Upper40", 7},
                                         {"Upper30", 8}, {"Upper20", 9}, {"Upper10", 10}, {"Upper", 11}};
    return n;
}

kelvane::Result<int32_t> ToCategory(std::string_view text) {
    const auto& names = kelvane::RevitEnum::BuiltInCategory::Names();
    // The first try uses the full list, so INVALID is accepted when it is written out.
    kelvane::Result<int32_t> read = conv::ToEnum(text, names, true);
    if (read.HasValue()) return read;
    read.Failure().Drop();  // said again below, without INVALID
    // A refusal offers the categories: INVALID, taken as written, means none.
    static const std::vector<EnumName> categories = [&] {
        std::vector<EnumName> all;
        for (const EnumName& n : names)
            if (n.value != kelvane::RevitEnum::BuiltInCategory::INVALID) all.push_back(n);
        return all;
    }();
    // The text has already failed against the full list, so this call is made for its refusal,
    // which names the shorter list.
    return conv::ToEnum(text, categories, true);
}

// A number of the placement.
kelvane::Result<double> ToNumber(std::string_view text) {
    // A text that converts is returned here; what follows only extends the refusal. A suggested
    // number is added to the message and never used as the value, so the caller still gets an
    // error.
    kelvane::Result<double> read = conv::ToDouble(text);
    if (read.HasValue()) return read;
    // Given again with the number meant, where a decimal comma, or points between thousands, or
    // characters that look like a number's kept it from being read.
    auto taken = [](const std::string& n) {
        kelvane::Result<double> again = conv::ToDouble(n);
        if (again.HasValue()) return true;
        again.Failure().Drop();  // that is not all that is wrong: the refusal stands as it is
        return false;
    };
    std::string meant = frontends::WithTheNumberMeant(text, frontends::NumberWriting::InSettings, taken);
    // Look-alike characters are tried only when the first search found nothing, so at most one
    // suggestion follows the refusal.
    if (meant.empty()) meant = frontends::WithTheLookAlikesMeant(text, taken);
    if (meant.empty()) return read;
    return Error::Said(read.Failure().Text() + meant);
}

// The value that a text of the mapping gives; a text that the conversions refuse ends the run,
// the mapping being read so: it rises.
template <typename T>
T Raised(kelvane::Result<T> read) {
    if (!read.HasValue()) throw kelvane::RaisedError(read.Failure());
    return std::move(read).Value();
}

// The Name of a group, part or model, said where it holds what does not show (`selects`: what it
// then selects).
void SayName(const SettingsFile& file, const pugi::xml_node& element, std::string_view name, std::string_view selects) {
    SayUnseen(
        file,
        [&] { return file.PlaceOf(element, element.attribute("Name"), SettingsFile::AttributeText(element, "Name")); },
        "", name, selects, "not");
}

// A name as it looks (UnseenIn's plain form); most show as they are.
std::string AsItLooks(const SettingsFile& file, const std::string& name) {
    if (file.PlainlyShown(name)) return name;
    // Starts as a copy, so the name itself comes back if UnseenIn writes nothing to it.
    std::string plain = name;
    (void)kelvane::UnseenIn(name, &plain);
    return plain;
}

// Where each element that the mapping reads belongs.
const SettingsFile::Homes& MappingHomes() {
    // Parts and models have no entry of their own because Read accepts them under any element
    // name; "a model element" stands for the latter.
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

PartsmithMappingPartsItem PartsmithMappingPartsItem::Create(int32_t category) {
    PartsmithMappingPartsItem item;
    item.FamilyCategory = category;
    return item;
}

// Fills the item from one model element and returns false when FamilyName or TypeName is missing
// or empty. Values that fail to convert do not return false: they throw through Raised. Mirrored
// and Offset are not set here but by Read.
bool PartsmithMappingPartsItem::ReadXML(const pugi::xml_node& node, const frontends::SettingsFile& file) {
    // The entry stops at the first required value that is missing: the rest of its element
    // is not read.
    auto stop = [&](const char* missing, std::initializer_list<const char*> unread) {
        // The same reason is given for every attribute and child left unread, so the user sees
        // what the missing value cost. The caller lists only attributes not yet read: without
        // TypeName that is PropertyKeys alone, as FamilyName was already taken.
        std::string why = kelvane::NameSaid(node.name()) + " has no " + missing;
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
    // Splits pairs at "|" and each pair at its first ":". "A:1|B:2:3" gives A the value "1" and B
    // the value "2:3". A trailing "|" leaves an empty last piece, which is reported as having no
    // ":". An empty attribute adds no conditions, which makes the item a fallback in
    // GetPartsMappingItem.
    if (!keys.empty()) {
        size_t start = 0;
        for (;;) {
            size_t bar = keys.find('|', start);
            std::string piece = keys.substr(start, bar == std::string::npos ? bar : bar - start);
            size_t colon = piece.find(':');
            auto place = [&] {
                return file.PlaceOf(node, node.attribute("PropertyKeys"),
                                    SettingsFile::AttributeText(node, "PropertyKeys"));
            };
            if (colon != std::string::npos) {
                std::string key = piece.substr(0, colon), value = piece.substr(colon + 1);
                // Both notices come before the assignment below, which moves key and value away.
                // When a key is repeated, the later value replaces the earlier one.
                SayUnseen(file, place, "the key ", key, "it selects only an element whose parameter's key does too",
                          "not");
                SayUnseen(file, place, "the value ", value,
                          "it selects only an element whose parameter's value does too", "not");
                propertyKeys[std::move(key)] = std::move(value);
            } else {
                file.Say(place(), "the piece " + kelvane::QuotedValue(piece) + " is ignored: it has no \":\"");
            }
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    const std::initializer_list<std::string_view> kPlacement{"AlignmentZ", "AlignmentX", "AlignmentY", "AngleZ",
                                                             "AngleX",     "AngleY",     "OffsetZ",    "OffsetX",
                                                             "OffsetY",    "Reverse"};
    auto alignment = [&](const std::vector<EnumName>& names) {
        // Captures the table by reference, which holds because the tables are function statics
        // that outlive the call.
        return [&names](std::string_view text) { return conv::ToEnum(text, names, false); };
    };
    auto read = [&](const pugi::xml_node& p, auto convert) { return Raised(file.ReadText(p, convert)); };
    ForEachElement(node, [&](const pugi::xml_node& child) {
        if (Named(child, "PlacementSetting")) {
            file.OtherAttributes(child, {});
            ForEachElement(child, [&](const pugi::xml_node& p) {
                std::string_view name = p.name();
                // This check guards the chain below, whose last branch takes whatever is left as
                // Reverse. A name added to kPlacement without a branch of its own would be read as
                // a boolean into Reverse.
                if (std::find(kPlacement.begin(), kPlacement.end(), name) == kPlacement.end())
                    return file.Unknown(p, kPlacement);
                file.Leaf(p);
                if (name == "AlignmentZ") AlignZ = AlignmentZ(read(p, alignment(AlignZNames())));
                else if (name == "AlignmentX") AlignX = AlignmentX(read(p, alignment(AlignXNames())));
                else if (name == "AlignmentY") AlignY = AlignmentY(read(p, alignment(AlignYNames())));
                else if (name == "AngleZ") AngleZ = read(p, ToNumber);
                else if (name == "AngleX") AngleX = read(p, ToNumber);
                else if (name == "AngleY") AngleY = read(p, ToNumber);
                else if (name == "OffsetZ") OffsetZ = read(p, ToNumber);
                else if (name == "OffsetX") OffsetX = read(p, ToNumber);
                else if (name == "OffsetY") OffsetY = read(p, ToNumber);
                else Reverse = read(p, conv::ToBoolean);
            });
            return;
        }
        bool instance = Named(child, "InstanceParameter");
        if (!instance && !Named(child, "TypeParameter"))
            return file.Unknown(child, {"PlacementSetting", "InstanceParameter", "TypeParameter"});
        std::string name = Attr(child, "Name"), text = Text(child);
        // A parameter needs both a name and a text; one lacking either is reported and not added,
        // and reading goes on with the next child.
        if (name.empty()) return file.Lacks(child, "Name");
        if (text.empty()) return file.Ignored(child, "it has no value");
        file.Leaf(child, {"Name"});
        (instance ? instanceParameters : typeParameters).Add({name, text});
    });
    return true;
}

// Joins the names with backslashes and spells the flag as a word: group "G" and part "P", not
// mirrored, give G\P\False. Read and the lookup both depend on this exact form, so a change here
// must serve both.
std::string PartsmithMapping::PartKey(const std::string& group, const std::string& part, bool mirrored) {
    return group + "\\" + part + "\\" + (mirrored ? "True" : "False");
}

bool PartsmithMapping::OpenXMLFile(const std::string& fileName, const frontends::Notice& notice) {
    // Conversion errors are thrown from deep inside the callbacks of Read, so the call is wrapped
    // in KeepRaised and the outcome is kept in failure_.
    return failure_.KeepRaised([&] { return Read(fileName, notice); });
}

kelvane::Error PartsmithMapping::Read(const std::string& fileName, const frontends::Notice& notice) {
    // The dictionary and what was derived from it are emptied before loading, so a file that fails
    // to load leaves no entries of the previous one.
    partsDictionary.clear();
    looks_.clear();
    forms_.reset();
    skeletons_.reset();
    folded_.clear();
    SettingsFile file(fileName, notice, MappingHomes());
    if (kelvane::Error e = file.Load()) return e;
    file.OtherAttributes(file.Root(), {});
    ForEachElement(file.Root(), [&](const pugi::xml_node& mappings) {
        if (!Named(mappings, "PartsMappings")) return file.Unknown(mappings, {"PartsMappings"});
        file.OtherAttributes(mappings, {});
        ForEachElement(mappings, [&](const pugi::xml_node& child) {
            if (Named(child, "Settings")) {
                // The callback has no way to return an error to Read, so it is thrown to leave
                // both element loops at once.
                if (Error e = ReadFlag(file, child, "DamperNote", DamperNote)) throw kelvane::RaisedError(std::move(e));
                return;
            }
            if (!Named(child, "BunruiGroup")) return file.Unknown(child, {"Settings", "BunruiGroup"});
            std::string group = Attr(child, "Name");
            // A group without a name is skipped with everything in it, since its parts could not
            // be given a key.
            if (group.empty()) return file.Lacks(child, "Name");
            file.OtherAttributes(child, {"Name"});
            SayName(file, child, group, "it selects only a group whose name does too");
            const std::string groupLooks = AsItLooks(file, group);
            ForEachElement(child, [&](const pugi::xml_node& part) {
                std::string partName = Attr(part, "Name");
                if (partName.empty()) return file.Lacks(part, "Name");
                file.OtherAttributes(part, {"Name", "Mirrored"});
                SayName(file, part, partName, "it selects only a part whose name does too");
                // A missing or empty Mirrored counts as false and is not passed to the conversion;
                // other text must convert or the reading ends.
                bool mirrored =
                    !Attr(part, "Mirrored").empty() && Raised(file.ReadAttribute(part, "Mirrored", conv::ToBoolean));
                std::string partKey = PartKey(group, partName, mirrored);
                // Keyed by the names as they look, while the record holds them as written.
                // try_emplace keeps the first part for a key, so later parts that look the same do
                // not replace it.
                looks_.try_emplace(PartKey(groupLooks, AsItLooks(file, partName), mirrored),
                                   WrittenPart{group, partName, file.OffsetOf(part), mirrored});
                ForEachElement(part, [&](const pugi::xml_node& model) {
                    std::string modelName = Attr(model, "Name");
                    if (modelName.empty()) return file.Lacks(model, "Name");
                    if (Attr(model, "FamilyCategory").empty()) return file.Lacks(model, "FamilyCategory");
                    file.OtherAttributes(model, {"Name", "FamilyCategory", "FamilyName", "TypeName", "PropertyKeys"});
                    SayName(file, model, modelName, "it selects only a model whose name does too");
                    auto item = PartsmithMappingPartsItem::Create(
                        Raised(file.ReadAttribute(model, "FamilyCategory", ToCategory)));
                    item.ReadXML(model, file);
                    item.Mirrored = mirrored;
                    item.Offset = file.OffsetOf(model);
                    // "{default}" files the item under the part itself, other names one level
                    // deeper: G\P\False against G\P\False\M. The lookup falls back from the second
                    // form to the first.
                    std::string key = modelName == "{default}" ? partKey : partKey + "\\" + modelName;
                    // Several models may share a key. They stay in document order, and the lookup
                    // depends on that order.
                    partsDictionary[key].push_back(std::move(item));
                });
            });
        });
    });
    // Set only after the whole tree was read; an error thrown earlier leaves these members as they
    // were before the call.
    fileName_ = fileName;
    places_ = file.Places();
    bytes_ = file.TakeBytes();
    readings_ = {};
    return {};
}

// Looks for the model's own list first, then the part's. Returns null when neither key exists, or
// when the model's list gives no match and the part has no list.
const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(
    const std::string& bunruiGroupKey, const std::string& partsName, bool mirrored, const std::string& modelName,
    const std::map<std::string, std::string>& propertyKeys) const {
    std::string partKey = PartKey(bunruiGroupKey, partsName, mirrored);
    std::string fullKey = modelName.empty() ? partKey : partKey + "\\" + modelName;
    auto it = partsDictionary.find(fullKey);
    if (it == partsDictionary.end()) it = partsDictionary.find(partKey);
    if (it == partsDictionary.end()) return nullptr;
    const PartsmithMappingPartsItem* fallback = nullptr;
    for (const auto& item : it->second) {
        // An item without conditions is remembered but does not end the search, so a later item
        // whose conditions hold still wins. With several such items the last one stays. For a list
        // of a plain item and one requiring A:1, the properties A=1 give the second and A=2 the
        // first.
        if (item.propertyKeys.empty()) {
            fallback = &item;
            continue;
        }
        bool applies = true;
        for (const auto& [k, v] : item.propertyKeys) {
            auto p = propertyKeys.find(k);
            // Every condition must be met by an exactly equal value; a property the caller did not
            // supply counts as not met.
            if (p == propertyKeys.end() || p->second != v) {
                applies = false;
                break;
            }
        }
        if (applies) return &item;
    }
    // Reached when each item in the list had conditions and none held. The part's first item is
    // then taken without checking its own conditions.
    if (!fallback) {
        auto part = partsDictionary.find(partKey);
        if (part != partsDictionary.end() && !part->second.empty()) fallback = &part->second.front();
    }
    return fallback;
}

const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(const std::string& bunruiGroupKey,
                                                                       const std::string& partsName,
                                                                       bool mirrored) const {
    // With no model name the full key equals the part key, and with no properties an item that has
    // conditions cannot match. The result is the part's last item without conditions, or else its
    // first item.
    return GetPartsMappingItem(bunruiGroupKey, partsName, mirrored, "", {});
}

}  // namespace partsmith
