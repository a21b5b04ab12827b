// The MEP family and the part of a part instance, which the link file must hold: one that it
// lacks is a failure that ends the run.
#pragma once

#include <string>

#include "kelvane/Error.h"
#include "kelvane/LinkModel.h"

namespace partsmith {

using kelvane::link::RevitContents;
using kelvane::link::RevitMEPPartsInstance;
using kelvane::link::RevitParts;
using kelvane::link::RevitPartsInstance;

inline const kelvane::link::RevitMEPFamily& MEPFamilyOf(const RevitContents& contents,
                                                        const RevitMEPPartsInstance& instance) {
    const auto* family = contents.MEPFamily(instance.MEPFamilyID);
    if (!family)
        throw kelvane::RaisedError(kelvane::Error::Said("MEP family " + std::to_string(instance.MEPFamilyID) +
                                                        " of element " + std::to_string(instance.ID) +
                                                        " is missing from the link file"));
    return *family;
}

inline const RevitParts& PartsOf(const RevitContents& contents, const RevitPartsInstance& instance) {
    const auto* parts = contents.Parts(instance.PartsID);
    if (!parts)
        throw kelvane::RaisedError(kelvane::Error::Said("part " + std::to_string(instance.PartsID) + " of element " +
                                                        std::to_string(instance.ID) +
                                                        " is missing from the link file"));
    return *parts;
}

}  // namespace partsmith
