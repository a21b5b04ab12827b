// Outfeed's export settings file.
#pragma once

#include <string>

#include "frontends/RunFrame.h"
#include "kelvane/Error.h"

namespace outfeed {

struct RvtExportSettings {
    std::string OutputRevitProjectFileName;
    std::string ParameterPrefix;
    bool IsGeometryConvertToForm = false;
    bool DebugSerialTask = false;
    bool DebugIndependentProcess = false;  // from the command line only
    std::string ContentHash;               // SHA-256 of the file loaded, hexadecimal

    // True when the file was read and both required keys were present; otherwise Failure()
    // says why, and where in the file for a value of the wrong form. What the file holds that
    // is ignored goes to `notice`: without one, to the log and the standard error.
    bool Load(const std::string& fileName, const frontends::Notice& notice = {});
    // Why the last load failed; no error after one that loaded.
    const kelvane::Error& Failure() const { return failure_.Get(); }

private:
    kelvane::Error Read(const std::string& fileName, const frontends::Notice& notice);

    kelvane::LastFailure failure_;
};

}  // namespace outfeed
