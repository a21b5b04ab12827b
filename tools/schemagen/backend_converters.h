// The converter rules of a write side, from its entry tables and converter lists.
#pragma once

#include "layout.h"
#include "model.h"
#include "rules.h"

#include <map>
#include <string>
#include <utility>

namespace schemagen {

struct ConverterRules {
    std::string header;  // the specialisations the converter templates of convert.h use
    std::string source;  // the rules' functions, defined once
};

// The rules the converters apply, by canonical type: the plain rule of a value type (pair members,
// elements), the bytes a blob of it copies, the element rule of each array converter, and the key
// and value rules of each map ("K|V") and set ("K") converter.
struct ConversionRules {
    std::map<std::string, int> blobBytes;
    std::map<std::string, Rule> plain;
    std::map<std::string, Rule> element;
    std::map<std::string, std::pair<Rule, Rule>> entry;
};
ConversionRules conversionRules(const Side& side);

// `header` names the header, so that the source includes it.
ConverterRules emitConverters(const Side& side, const ObjectModel& om, const std::string& header);

}  // namespace schemagen
