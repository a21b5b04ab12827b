// The description written beside every family file that Partsmith saves.
#pragma once

#include <string>
#include <vector>

#include "kelvane/Core.h"
#include "kelvane/Error.h"
#include "kelvane/files/PendingFile.h"

namespace partsmith {

class PartsmithCacheInfo {
public:
    PartsmithCacheInfo(std::string composer, std::string manufacturer, int32_t familyCategory,
                       const std::vector<kelvane::StrakeParameterInfo>& parameterInfos);
    // Writes the document into a file of the family cache's output folder and finishes it, for
    // the folder's commit to put in place with the family file; why it cannot, on any failure.
    kelvane::Error Save(kelvane::files::PendingFile& file) const;
    // The XML document that Save writes.
    std::string Document() const;

    std::string Composer;
    std::string Manufacturer;
    int32_t FamilyCategory;
    std::vector<kelvane::StrakeParameterInfo> parameterInfos;
};

}  // namespace partsmith
