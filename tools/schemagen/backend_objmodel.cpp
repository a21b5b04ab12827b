// Backend that emits the stand-in object model (QvBm<Class>, <Class>InternalImpl, descriptors).
#include "backends.h"

namespace schemagen {
std::vector<std::string> emitObjectModel(const Model&, const std::string&) { return {}; }
}  // namespace schemagen
