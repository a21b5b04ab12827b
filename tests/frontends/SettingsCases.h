// What the tests of what every settings file shares (the XML, the encodings) read their cases
// with: the load of the targets file, the simplest of them.
#pragma once

#include "FileNotices.h"
#include "partsmith/PartsmithTargets.h"

namespace fetest {

inline const auto LoadTargets = LoadWith<partsmith::PartsmithTargets>;

}  // namespace fetest
