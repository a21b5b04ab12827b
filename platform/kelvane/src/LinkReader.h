// Reading the link file's blocks into the link model.
#pragma once

#include <memory>

#include "JsonRead.h"
#include "kelvane/LinkModel.h"

namespace kelvane::link {

// Builds one contents block from its JSON value; raises jsonread::Malformed on a malformed block.
class ContentsReader {
public:
    static std::unique_ptr<RevitContents> Read(jsonread::od::value block);
};

}  // namespace kelvane::link
