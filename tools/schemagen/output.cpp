// Output of the backends: generated files written only when their text changes.
#include "backends.h"

#include <fstream>
#include <sstream>

namespace schemagen {

void writeIfChanged(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::stringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == text) return;
    std::ofstream(path) << text;
}

}  // namespace schemagen
