// The backends of the writer entry tables: converter rules, entry functions, registration.
#pragma once

#include "model.h"

#include <string>
#include <vector>

namespace schemagen {

// The header of the converter rules of a write side (text).
std::string emitConverters(const Side& side);

// Writes into dir the converter-rule header, the entry functions (several sources), the
// registration table and the class table of the 2023 class container; returns the files.
std::vector<std::string> emitEntries(const Side& side, const std::string& dir);

// The names of the sources emitEntries writes for a side, from its entry table files alone (so
// that the build can list them before they exist).
std::vector<std::string> entrySourceNames(const Side& side);

}  // namespace schemagen

namespace schemagen {
// The class table of the 2023 class container: every object class of the entries by index.
std::string emitClassTable(const Side& side);
}  // namespace schemagen

namespace schemagen {
// Writes text to path unless the file already holds exactly that text.
}  // namespace schemagen
