// The description written beside every family file that Partsmith saves.
#pragma once

#include <string>
#include <vector>

#include "kelvane/Core.h"

namespace partsmith {

// The default namespace of every XML file the front ends write.
inline constexpr const char* kMakerNamespace = "urn:kelvane:pivralink";

class PartsmithCacheInfo {
public:
    PartsmithCacheInfo(std::string composer, std::string manufacturer, int32_t familyCategory,
                       const std::vector<kelvane::StrakeParameterInfo>& parameterInfos);
    // Creates the folder when needed and replaces an existing file; false on any failure.
    bool Save(const std::string& fileName) const;

    std::string Composer;
    std::string Manufacturer;
    int32_t FamilyCategory;
    std::vector<kelvane::StrakeParameterInfo> parameterInfos;
};

}  // namespace partsmith
