// Builds link-model blocks from JSON text for tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kelvane/LinkModel.h"

namespace fetest {

// Builds one contents block from its JSON text, as the link file's reader reads a block of the
// file; an error for a malformed block.
kelvane::Result<std::unique_ptr<kelvane::link::RevitContents>> ReadContentsBlock(std::string_view block);

// The block of a JSON text that a test writes, which must read.
std::unique_ptr<kelvane::link::RevitContents> Block(const std::string& json);

// Loads the link file of JSON text `json`, written in `folder` (which holds the loader's working
// folder too): the load's result, and in `error` why it did not load.
int LoadLinkText(const std::string& folder, const std::string& json, std::string& error);

template <typename T>
const T& ElementAs(const kelvane::link::RevitContents& c, int32_t id) {
    return dynamic_cast<const T&>(*c.Element(id));
}

}  // namespace fetest
