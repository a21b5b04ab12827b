#include "frontends/FileText.h"

namespace frontends {

std::string AttributeText(const pugi::xml_node& element, std::string_view name) {
    return "attribute " + std::string(name) + " of " + element.name();
}

}  // namespace frontends
