// The JSON form of database content (FORMAT.md), shared by the store and the JSON view of
// element data.
#pragma once

#include "json/JsonWrite.h"
#include "kelvane/ElementData.h"
#include "kelvane/GeometryNodes.h"

namespace kelvane::dbjson {

// A geometry node's object, made from its plain data.
std::string NodeForm(const StrakeBmGNode& node);
// An element's data object, its keys in the order of files written before.
void WriteData(jsonwrite::Writer& w, const ElementData& data);
// {"data": ..., "id": ..., "type": ...}
void WriteElement(jsonwrite::Writer& w, const DatabaseElement& element);

}  // namespace kelvane::dbjson
