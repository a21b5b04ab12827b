// Builds link-model blocks from JSON text for tests.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "kelvane/LinkModel.h"

namespace fetest {

inline std::unique_ptr<kelvane::link::RevitContents> Block(const std::string& json) {
    return kelvane::link::ReadContentsBlock(nlohmann::json::parse(json).dump()).Value();
}

template <typename T>
const T& ElementAs(const kelvane::link::RevitContents& c, int32_t id) {
    return dynamic_cast<const T&>(*c.Element(id));
}

}  // namespace fetest
