// Partsmith's settings files: targets, family mapping and parameter settings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/Place.h"

namespace pugi {
class xml_node;
}

namespace frontends {
class SettingsFile;
class TextPlaces;
}  // namespace frontends

namespace partsmith {

// The part GUIDs to build families for.
class PartsmithTargets {
public:
    struct Target {
        std::string partsGuid;
        std::optional<size_t> offset;  // of its Family element, in the text read (PlaceOf)
    };

    // False, with Failure() saying why, when the file does not load; a value of the wrong form
    // says where it stands. What the file holds that is ignored goes to `notice`, by default to
    // the log. So for the other settings files below, whose Failure() is likewise the reason of
    // the last load alone.
    bool Load(const std::string& fileName, const frontends::Notice& notice = {});
    const kelvane::Error& Failure() const { return failure_.Get(); }
    // Exact comparison: no normalisation of letter case, braces or hyphens.
    bool Contains(const std::string& partsGuid) const { return guids_.count(partsGuid) != 0; }
    const std::set<std::string>& Guids() const { return guids_; }
    // Each GUID once, in the order of the file.
    const std::vector<Target>& Listed() const { return listed_; }
    // The place of a target's Family element, with the file; found when it is asked for.
    kelvane::Place PlaceOf(const Target& target) const;
    // The places of the file's text: what finding them has cost (TextPlaces::Counted).
    const frontends::TextPlaces* Places() const { return places_.get(); }

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    std::set<std::string> guids_;
    std::vector<Target> listed_;
    std::string fileName_;
    std::shared_ptr<const frontends::TextPlaces> places_;
    kelvane::LastFailure failure_;
};

enum class AlignmentX { None, Left, Left10, Left20, Left30, Left40, Center, Right40, Right30, Right20, Right10, Right };
enum class AlignmentY { None, Bottom, Bottom10, Bottom20, Bottom30, Bottom40, Center, Top40, Top30, Top20, Top10, Top };
enum class AlignmentZ {
    None,
    Lower,
    Lower10,
    Lower20,
    Lower30,
    Lower40,
    Center,
    Upper40,
    Upper30,
    Upper20,
    Upper10,
    Upper
};

struct ImportMappingPartsItemParameter {
    std::string Name;
    std::string Value;
};

class ImportMappingPartsItemParameters {
public:
    // Replaces a parameter of the same name.
    void Add(const ImportMappingPartsItemParameter& p) { items_[p.Name] = p; }
    size_t Count() const { return items_.size(); }
    const ImportMappingPartsItemParameter* Find(const std::string& name) const {
        auto it = items_.find(name);
        return it == items_.end() ? nullptr : &it->second;
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::map<std::string, ImportMappingPartsItemParameter> items_;
};

class PartsmithMappingPartsItem {
public:
    static PartsmithMappingPartsItem Create(int32_t category);
    // Fills the entry from a model element of the file; false at the first missing required
    // value.
    bool ReadXML(const pugi::xml_node& node, const frontends::SettingsFile& file);

    const std::map<std::string, std::string>& PropertyKeys() const { return propertyKeys; }
    const ImportMappingPartsItemParameters& TypeParameters() const { return typeParameters; }
    const ImportMappingPartsItemParameters& InstanceParameters() const { return instanceParameters; }

    std::map<std::string, std::string> propertyKeys;
    ImportMappingPartsItemParameters typeParameters;
    ImportMappingPartsItemParameters instanceParameters;
    int32_t FamilyCategory = -1;
    std::string FamilyName, TypeName;
    bool Mirrored = false;
    AlignmentZ AlignZ = AlignmentZ::None;
    AlignmentX AlignX = AlignmentX::None;
    AlignmentY AlignY = AlignmentY::None;
    double AngleZ = 0, AngleX = 0, AngleY = 0, OffsetZ = 0, OffsetX = 0, OffsetY = 0;
    bool Reverse = false;
};

class PartsmithMapping {
public:
    // A text of the file that the conversions refuse is raised as a RaisedError, not returned as
    // false; Failure() then says it too.
    bool OpenXMLFile(const std::string& fileName, const frontends::Notice& notice = {});
    const kelvane::Error& Failure() const { return failure_.Get(); }
    const PartsmithMappingPartsItem* GetPartsMappingItem(const std::string& bunruiGroupKey,
                                                         const std::string& partsName, bool mirrored,
                                                         const std::string& modelName,
                                                         const std::map<std::string, std::string>& propertyKeys) const;
    const PartsmithMappingPartsItem* GetPartsMappingItem(const std::string& bunruiGroupKey,
                                                         const std::string& partsName, bool mirrored) const;

    static std::string PartKey(const std::string& group, const std::string& part, bool mirrored);

    std::map<std::string, std::vector<PartsmithMappingPartsItem>> partsDictionary;
    bool DamperNote = true;

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    kelvane::LastFailure failure_;
};

struct ParameterSettingItem {
    int32_t Group = 0;
    kelvane::math::GUID Guid;
    // True once the element is read; false, with Failure() saying why and where, at the first
    // text that the conversions refuse, which ends the load of the file.
    bool Load(const pugi::xml_node& parameterElement, const frontends::SettingsFile& file);
    const kelvane::Error& Failure() const { return failure_.Get(); }

private:
    kelvane::LastFailure failure_;
};

class PartsmithParametersSetting {
public:
    bool Load(const std::string& fileName, const frontends::Notice& notice = {});
    const kelvane::Error& Failure() const { return failure_.Get(); }
    const ParameterSettingItem* ParameterSetting(const std::string& key) const;
    const std::map<std::string, ParameterSettingItem>& ParameterSettings() const { return parameterSettings; }
    // The group part of a key is the text before its first "."; a key without "." has the
    // whole key as its group part.
    static bool IsFamilyParameter(const std::string& key);
    static int32_t ParameterSettingType(const std::string& key);

    bool Prefix = true;
    std::map<std::string, ParameterSettingItem> parameterSettings;

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    kelvane::LastFailure failure_;
};

}  // namespace partsmith
