// Outfeed's export settings file.
#pragma once

#include <string>

namespace outfeed {

struct RvtExportSettings {
    std::string OutputRevitProjectFileName;
    std::string ParameterPrefix;
    bool IsGeometryConvertToForm = false;
    bool DebugSerialTask = false;
    bool DebugIndependentProcess = false;  // from the command line only
    std::string ContentHash;               // SHA-256 of the file loaded, hexadecimal

    // True when the file was read and both required keys were present; otherwise `error`,
    // when given, says why.
    bool Load(const std::string& fileName, std::string* error = nullptr);
};

}  // namespace outfeed
