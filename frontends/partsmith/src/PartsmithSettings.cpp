#include <pugixml.hpp>

#include <cstring>

#include "frontends/XmlFiles.h"
#include "kelvane/RevitEnum.h"
#include "partsmith/PartsmithSettings.h"

namespace partsmith {

namespace conv = kelvane::math::StringConvert;
using kelvane::math::EnumName;

namespace {

bool LoadDocument(pugi::xml_document& doc, const std::string& fileName, std::string* error) {
    return frontends::LoadXmlFile(doc, fileName, pugi::parse_default, nullptr, error);
}

bool Named(const pugi::xml_node& n, const char* name) {
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

std::string Text(const pugi::xml_node& n) { return n.text().get(); }
std::string Attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

const std::vector<EnumName>& AlignXNames() {
    static const std::vector<EnumName> n{{"None", 0},    {"Left", 1},     {"Left10", 2},
                                         {"Left20", 3},  {"Left30", 4},   {"Left40", 5},
                                         {"Center", 6},  {"Right40", 7},  {"Right30", 8},
                                         {"Right20", 9}, {"Right10", 10}, {"Right", 11}};
    return n;
}
const std::vector<EnumName>& AlignYNames() {
    static const std::vector<EnumName> n{{"None", 0},   {"Bottom", 1},  {"Bottom10", 2},
                                         {"Bottom20", 3}, {"Bottom30", 4}, {"Bottom40", 5},
                                         {"Center", 6}, {"Top40", 7},   {"Top30", 8},
                                         {"Top20", 9},  {"Top10", 10},  {"Top", 11}};
    return n;
}
const std::vector<EnumName>& AlignZNames() {
    static const std::vector<EnumName> n{{"None", 0},     {"Lower", 1},    {"Lower10", 2},
                                         {"Lower20", 3},  {"Lower30", 4},  {"Lower40", 5},
                                         {"Center", 6},   {"Upper40", 7},  {"Upper30", 8},
                                         {"Upper20", 9},  {"Upper10", 10}, {"Upper", 11}};
    return n;
}

int32_t ToCategory(const std::string& text) {
    return conv::ToEnum(text, kelvane::RevitEnum::BuiltInCategory::Names(), true);
}

}  // namespace

// ---- targets ----

bool PartsmithTargets::Load(const std::string& fileName, std::string* error) {
    pugi::xml_document doc;
    if (!LoadDocument(doc, fileName, error)) return false;
    for (auto child : doc.document_element().children())
        if (Named(child, "Family")) guids_.insert(Attr(child, "PartsGuid"));
    return true;
}

// ---- mapping ----

PartsmithMappingPartsItem PartsmithMappingPartsItem::Create(int32_t category) {
    PartsmithMappingPartsItem item;
    item.FamilyCategory = category;
    return item;
}

bool PartsmithMappingPartsItem::ReadXML(const pugi::xml_node& node) {
    FamilyName = Attr(node, "FamilyName");
    if (FamilyName.empty()) return false;
    TypeName = Attr(node, "TypeName");
    if (TypeName.empty()) return false;
    std::string keys = Attr(node, "PropertyKeys");
    if (!keys.empty()) {
        size_t start = 0;
        for (;;) {
            size_t bar = keys.find('|', start);
            std::string piece = keys.substr(start, bar == std::string::npos ? bar : bar - start);
            size_t colon = piece.find(':');
            if (colon != std::string::npos)
                propertyKeys[piece.substr(0, colon)] = piece.substr(colon + 1);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (Named(child, "PlacementSetting")) {
            for (auto p : child.children()) {
                if (p.type() != pugi::node_element) continue;
                std::string name = p.name(), text = Text(p);
                if (name == "AlignmentZ") AlignZ = AlignmentZ(conv::ToEnum(text, AlignZNames(), false));
                else if (name == "AlignmentX") AlignX = AlignmentX(conv::ToEnum(text, AlignXNames(), false));
                else if (name == "AlignmentY") AlignY = AlignmentY(conv::ToEnum(text, AlignYNames(), false));
                else if (name == "AngleZ") AngleZ = conv::ToDouble(text);
                else if (name == "AngleX") AngleX = conv::ToDouble(text);
                else if (name == "AngleY") AngleY = conv::ToDouble(text);
                else if (name == "OffsetZ") OffsetZ = conv::ToDouble(text);
                else if (name == "OffsetX") OffsetX = conv::ToDouble(text);
                else if (name == "OffsetY") OffsetY = conv::ToDouble(text);
                else if (name == "Reverse") Reverse = conv::ToBoolean(text);
            }
            continue;
        }
        std::string name = Attr(child, "Name"), text = Text(child);
        if (name.empty() || text.empty()) continue;
        if (Named(child, "InstanceParameter")) instanceParameters.Add({name, text});
        else if (Named(child, "TypeParameter")) typeParameters.Add({name, text});
    }
    return true;
}

std::string PartsmithMapping::PartKey(const std::string& group, const std::string& part,
                                      bool mirrored) {
    return group + "\\" + part + "\\" + (mirrored ? "True" : "False");
}

bool PartsmithMapping::OpenXMLFile(const std::string& fileName, std::string* error) {
    partsDictionary.clear();
    pugi::xml_document doc;
    if (!LoadDocument(doc, fileName, error)) return false;
    for (auto mappings : doc.document_element().children()) {
        if (!Named(mappings, "PartsMappings")) continue;
        for (auto child : mappings.children()) {
            if (Named(child, "Settings")) {
                for (auto s : child.children())
                    if (Named(s, "DamperNote") && !Text(s).empty())
                        DamperNote = conv::ToBoolean(Text(s));
            } else if (Named(child, "BunruiGroup")) {
                std::string group = Attr(child, "Name");
                if (group.empty()) continue;
                for (auto part : child.children()) {
                    if (part.type() != pugi::node_element) continue;
                    std::string partName = Attr(part, "Name");
                    if (partName.empty()) continue;
                    std::string m = Attr(part, "Mirrored");
                    bool mirrored = m.empty() ? false : conv::ToBoolean(m);
                    std::string partKey = PartKey(group, partName, mirrored);
                    for (auto model : part.children()) {
                        if (model.type() != pugi::node_element) continue;
                        std::string modelName = Attr(model, "Name");
                        std::string category = Attr(model, "FamilyCategory");
                        if (modelName.empty() || category.empty()) continue;
                        auto item = PartsmithMappingPartsItem::Create(ToCategory(category));
                        item.ReadXML(model);
                        item.Mirrored = mirrored;
                        std::string key =
                            modelName == "{default}" ? partKey : partKey + "\\" + modelName;
                        partsDictionary[key].push_back(std::move(item));
                    }
                }
            }
        }
    }
    return true;
}

const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(
    const std::string& bunruiGroupKey, const std::string& partsName, bool mirrored,
    const std::string& modelName, const std::map<std::string, std::string>& propertyKeys) const {
    std::string partKey = PartKey(bunruiGroupKey, partsName, mirrored);
    std::string fullKey = modelName.empty() ? partKey : partKey + "\\" + modelName;
    auto it = partsDictionary.find(fullKey);
    if (it == partsDictionary.end()) it = partsDictionary.find(partKey);
    if (it == partsDictionary.end()) return nullptr;
    const PartsmithMappingPartsItem* fallback = nullptr;
    for (const auto& item : it->second) {
        if (item.propertyKeys.empty()) {
            fallback = &item;
            continue;
        }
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
    if (!fallback) {
        auto part = partsDictionary.find(partKey);
        if (part != partsDictionary.end() && !part->second.empty()) fallback = &part->second.front();
    }
    return fallback;
}

const PartsmithMappingPartsItem* PartsmithMapping::GetPartsMappingItem(
    const std::string& bunruiGroupKey, const std::string& partsName, bool mirrored) const {
    return GetPartsMappingItem(bunruiGroupKey, partsName, mirrored, "", {});
}

// ---- parameter settings ----

bool ParameterSettingItem::Load(const pugi::xml_node& parameterElement) {
    for (auto child : parameterElement.children()) {
        std::string text = Text(child);
        if (child.type() != pugi::node_element || text.empty()) continue;
        if (Named(child, "Group"))
            Group = conv::ToEnum(text, kelvane::RevitEnum::BuiltInParameterGroup::Names(), true);
        else if (Named(child, "Guid"))
            Guid = kelvane::math::GUID::Parse(text);
    }
    return true;
}

bool PartsmithParametersSetting::Load(const std::string& fileName, std::string* error) {
    try {
        pugi::xml_document doc;
        if (!LoadDocument(doc, fileName, error)) return false;
        for (auto child : doc.document_element().children()) {
            if (Named(child, "Header")) {
                for (auto h : child.children())
                    if (Named(h, "Prefix") && !Text(h).empty()) Prefix = conv::ToBoolean(Text(h));
            } else if (Named(child, "ParameterSettings")) {
                for (auto s : child.children()) {
                    if (!Named(s, "ParameterSetting")) continue;
                    std::string key = Attr(s, "Key");
                    if (key.empty()) continue;
                    ParameterSettingItem item;
                    item.Load(s);
                    parameterSettings[key] = item;
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

const ParameterSettingItem* PartsmithParametersSetting::ParameterSetting(const std::string& key) const {
    auto it = parameterSettings.find(key);
    return it == parameterSettings.end() ? nullptr : &it->second;
}

static std::string GroupPart(const std::string& key) { return key.substr(0, key.find('.')); }

bool PartsmithParametersSetting::IsFamilyParameter(const std::string& key) {
    return GroupPart(key) == "Parts";
}

int32_t PartsmithParametersSetting::ParameterSettingType(const std::string& key) {
    return GroupPart(key) == "HyperLink" ? kelvane::RevitEnum::ParameterType::URL
                                         : kelvane::RevitEnum::ParameterType::Text;
}

}  // namespace partsmith
