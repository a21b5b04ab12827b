// Partsmith's family mapping file: the entry of a part, which gives its family's category.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/FileText.h"
#include "frontends/OtherReadings.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Place.h"

namespace pugi {
class xml_node;
}

namespace frontends {
class SettingsFile;
}  // namespace frontends

namespace partsmith {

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
    // Of its model element, in the text read: where a message says it stands.
    std::optional<size_t> Offset;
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

    // A part of the file whose names look like those of a part of the link file, each as it
    // looks (without what shows as nothing, nor the blanks at its ends, a letter that looks like
    // a Latin one taken for it), or else once brought to Unicode's compatibility form (NFKC), or
    // else of one skeleton in Unicode's confusables (an en dash for a hyphen): the group and the
    // part as the file writes them, and where.
    struct NearPart {
        std::string group, part;
        kelvane::Place place;
    };
    // The part of the file that looks like the one of `group` and `part` (as the link file names
    // them); none when no part of the file does. For a run to say why an entry does not map a
    // part that it was meant for: the names' exact comparison stays.
    std::optional<NearPart> NearPartOf(const std::string& group, const std::string& part, bool mirrored) const;
    // The part of the file whose names are a slip from `group` and `part` (as the link file names
    // them): the same but for their letter case, or a character added, dropped or changed or two
    // swapped in a name of five characters or more (kelvane::LooksMisspelt); else, in the group,
    // the one named as the MEP family is (`name`) in place of its full name. The nearest alone;
    // none where none is, or two are as near. Asked once nothing else is near.
    std::optional<NearPart> SlipPartOf(const std::string& group, const std::string& part, const std::string& name,
                                       bool mirrored) const;

    // The model of the file, under the part of `group` and `part` (as the link file names them and
    // the file writes them), whose name looks like `model` as NearPartOf's names do, or else is a
    // slip from it as SlipPartOf's are, where `model` has no entries of its own; none otherwise.
    // The model as the file writes it, and where.
    struct NearModel {
        std::string model;
        kelvane::Place place;
    };
    std::optional<NearModel> NearModelOf(const std::string& group, const std::string& part, bool mirrored,
                                         const std::string& model) const;

    // The part of the file that would be the one of `group` and `part` (as the link file names
    // them) if the file were read in the encoding that reads it far more plausibly than the one
    // its declaration names, which it is read in (or UTF-8 in the part of a file that mixes it
    // with the one declared), or else in another common encoding that reads it whole (`plausibly`
    // false: the names alone tell it, as GB18030 or KOI8-R, which the ranking does not know): that
    // part as read, and the reading; none for a file of no such encoding. Where no reading names
    // it as written, the part whose names so read are the link file's but for letter case
    // (`butForCase`), as names copied from a list in capitals are. Once a name selects nothing:
    // the file's bytes are looked at only then.
    struct MisreadPart {
        NearPart read;
        frontends::Misread misread;
        bool butForCase = false;
    };
    std::optional<MisreadPart> MisreadPartOf(const std::string& group, const std::string& part, bool mirrored) const;
    // The text read and its places, for a message that names another place of the file; none
    // before a load.
    const frontends::TextPlaces* TextRead() const { return places_.get(); }

    std::map<std::string, std::vector<PartsmithMappingPartsItem>> partsDictionary;
    bool DamperNote = true;

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);
    // The place of an offset of the text read, with the file.
    kelvane::Place PlaceAt(std::optional<size_t> offset) const;

    struct WrittenPart {
        std::string group, part;
        std::optional<size_t> offset;  // of its element in the file
        bool mirrored = false;
    };
    // The parts of the file by the part key of their names as they look, the first of each.
    std::map<std::string, WrittenPart> looks_;
    // The keys of looks_ by the names as they look brought to one form, made when a part of the
    // link file first has none of the first kind; and so by their skeletons, when it has none of
    // that kind either.
    mutable std::optional<std::map<std::string, std::string>> forms_, skeletons_;
    // The keys of looks_ by the names read in another encoding with their letters in one case,
    // by that encoding, made when a reading first names no part as written.
    mutable std::map<std::string, std::map<std::string, std::string>> folded_;
    std::string bytes_;                  // the file's bytes, where they are not the text read
    frontends::OtherReadings readings_;  // of bytes_, once a part of the link file is not mapped
    std::string fileName_;
    std::shared_ptr<const frontends::TextPlaces> places_;
    kelvane::LastFailure failure_;
};

}  // namespace partsmith
