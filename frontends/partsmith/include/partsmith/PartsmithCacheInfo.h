// The description written beside every family file that Partsmith saves.
#pragma once

#include <string>
#include <vector>

#include "kelvane/Core.h"
#include "kelvane/Error.h"

namespace partsmith {

class PartsmithCacheInfo {
public:
    PartsmithCacheInfo(std::string composer, std::string manufacturer, int32_t familyCategory,
                       const std::vector<kelvane::StrakeParameterInfo>& parameterInfos);
    // Creates the folder when needed and replaces an existing file; false on any failure, which
    // Failure() then says.
    bool Save(const std::string& fileName) const;
    // Why the last Save that failed failed.
    const kelvane::Error& Failure() const { return failure_; }
    // The XML document that Save writes.
    std::string Document() const;

    std::string Composer;
    std::string Manufacturer;
    int32_t FamilyCategory;
    std::vector<kelvane::StrakeParameterInfo> parameterInfos;

private:
    // No part of what the file says: a Save that fails keeps it too.
    mutable kelvane::Error failure_;
};

}  // namespace partsmith
