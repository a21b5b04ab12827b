// Partsmith's parameter settings file: which parameters of a part become family parameters.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"
#include "kelvane/Math.h"

namespace pugi {
class xml_node;
}

namespace frontends {
class SettingsFile;
}  // namespace frontends

namespace partsmith {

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
