// The JSON view of element data, for the tests: the data as the file form writes it, read back by
// the JSON library of the tests. It is slow, and the stand-in itself never reads its data so; its
// public headers name no JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "DatabaseJson.h"
#include "json/JsonWrite.h"
#include "kelvane/ElementData.h"

namespace kelvane {

inline nlohmann::json ElementJson(const ElementData& data) {
    std::string text;
    jsonwrite::Writer w(text);
    dbjson::WriteData(w, data);
    return nlohmann::json::parse(text);
}

}  // namespace kelvane
