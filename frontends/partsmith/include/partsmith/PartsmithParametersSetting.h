// Partsmith's parameter settings file: which parameters of a part become family parameters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/FileText.h"
#include "frontends/OtherReadings.h"
#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"
#include "kelvane/Place.h"

namespace pugi {
class xml_node;
}

namespace frontends {
class SettingsFile;
}  // namespace frontends

namespace partsmith {

// The group of the keys that make family parameters.
inline constexpr std::string_view kFamilyGroup = "Parts";

struct ParameterSettingItem {
    int32_t Group = 0;
    kelvane::math::GUID Guid;
    // Of its ParameterSetting element, in the text read: where a message says it stands.
    std::optional<size_t> Offset;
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
    // The place of a setting's element, with the file; found when it is asked for.
    kelvane::Place PlaceOf(const ParameterSettingItem& item) const;
    // The keys outside the group that may be keys of it written otherwise, its group misspelt or in
    // another letter case ("parts.Flow") or characters that look like those of such a key
    // ("Parts．Flow"): the load leaves them to be said once the link file's keys of the group are
    // known, as a key to suggest must be one of those. Each once, with the place where it is first
    // given, in the order of the file.
    bool LeavesKeysToTheLinkFile() const { return !keysLikeFamilyKeys_.empty(); }
    // Whether `key` is one of those.
    bool LeftToTheLinkFile(const std::string& key) const { return leftToTheLinkFile_.count(key) > 0; }
    // Says each of those keys ignored, with the one of `known` (the link file's keys of the group)
    // that it is once so mended, else those it is nearest to, else none. Without a notice, into
    // the log.
    void SayKeysLikeFamilyKeys(std::span<const std::string_view> known, const frontends::Notice& notice = {}) const;
    // The key that `key` (one of the file's) would be were the file read in another encoding than
    // the one it declares, which it is read in: one that reads it far more plausibly, or another
    // common encoding that reads it whole, in which it is one of `known` (sorted), and the reading.
    // None for a key that no such reading makes one of them. Once a key names nothing: the file's
    // bytes are looked at only then.
    struct MisreadKey {
        std::string key;
        frontends::Misread misread;
    };
    std::optional<MisreadKey> MisreadKeyOf(const std::string& key, std::span<const std::string_view> known) const;
    // The text read and its places, for a message that names another place of the file; none
    // before a load.
    const frontends::TextPlaces* TextRead() const { return places_.get(); }

    bool Prefix = true;
    std::map<std::string, ParameterSettingItem> parameterSettings;

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    std::string fileName_;
    std::shared_ptr<const frontends::TextPlaces> places_;
    std::vector<std::pair<std::string, std::optional<size_t>>> keysLikeFamilyKeys_;  // with their offsets
    std::set<std::string> leftToTheLinkFile_;  // their keys
    std::string bytes_;                  // the file's bytes, where they are not the text read
    frontends::OtherReadings readings_;  // of bytes_, once a key names nothing
    kelvane::LastFailure failure_;
};

}  // namespace partsmith
