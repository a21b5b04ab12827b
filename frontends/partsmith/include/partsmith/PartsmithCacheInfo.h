// The description written beside every family file that Partsmith saves.
#pragma once

#include <string>
#include <vector>

#include "kelvane/Core.h"

namespace partsmith {

class PartsmithCacheInfo {
public:
    PartsmithCacheInfo(std::string composer, std::string manufacturer, int32_t familyCategory,
                       const std::vector<kelvane::StrakeParameterInfo>& parameterInfos);
    // Creates the folder when needed and replaces an existing file; false on any failure, which
    // `error` then says when it is given.
    bool Save(const std::string& fileName, std::string* error = nullptr) const;
    // The XML document that Save writes.
    std::string Document() const;

    std::string Composer;
    std::string Manufacturer;
    int32_t FamilyCategory;
    std::vector<kelvane::StrakeParameterInfo> parameterInfos;
};

}  // namespace partsmith
