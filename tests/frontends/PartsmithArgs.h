// Partsmith's command line parsed into one record, as the tests compare it.
#pragma once

#include <string>
#include <vector>

#include "frontends/CommandLine.h"

namespace frontends {

struct PartsmithArgs {
    std::string inputPath, targetsPath, mappingPath, parameterSettingsPath;
    bool isIndependentProcess = false;
    bool isOutputLogFile = false;
    bool isNotSkipCreate = false;
};

inline bool GetArgs(const std::vector<std::string>& args, PartsmithArgs& out) {
    return GetArgs(args, out.inputPath, out.targetsPath, out.mappingPath, out.parameterSettingsPath,
                   out.isIndependentProcess, out.isOutputLogFile, out.isNotSkipCreate);
}

}  // namespace frontends
