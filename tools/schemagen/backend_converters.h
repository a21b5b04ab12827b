// The converter rules of a write side, from its entry tables and converter lists.
#pragma once

#include "layout.h"
#include "model.h"

#include <string>

namespace schemagen {

struct ConverterRules {
    std::string header;  // the specialisations the converter templates of convert.h use
    std::string source;  // the rules' functions, defined once
};

// `header` names the header, so that the source includes it.
ConverterRules emitConverters(const Side& side, const ObjectModel& om, const std::string& header);

}  // namespace schemagen
