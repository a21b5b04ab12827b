/*
 * Gives names for the integer values of three enumerations, each with its own table of name and
 * value pairs. Every Name call searches its table from the start, and a value in no table comes
 * back as its decimal digits, so that a caller still has text to show.
 */
#include "kelvane/RevitEnum.h"

namespace kelvane::RevitEnum {

static std::string NameIn(const std::vector<math::EnumName>& names, int32_t value) {
    for (const auto& n : names)
        if (n.value == value) return std::string(n.name);
    return std::to_string(value);
}

namespace BuiltInCategory {
const std::vector<math::EnumName>& Names() {
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid.
    static const std::vector<math::EnumName> names{
        {"INVALID", INVALID},
        {"BIC_MechanicalEquipment", MechanicalEquipment},
        {"BIC_ElectricalEquipment", ElectricalEquipment},
        {"BIC_GenericModel", GenericModel},
    };
    return names;
}
std::string Name(int32_t category) { return NameIn(Names(), category); }
}  // namespace BuiltInCategory

namespace BuiltInParameterGroup {
const std::vector<math::EnumName>& Names() {
    static const std::vector<math::EnumName> names{{"None", None}};
    return names;
}
std::string Name(int32_t group) { return NameIn(Names(), group); }
}  // namespace BuiltInParameterGroup

namespace ParameterType {
const std::vector<math::EnumName>& Names() {
    static const std::vector<math::EnumName> names{{"Text", Text}, {"URL", URL}};
    return names;
}
std::string Name(int32_t type) { return NameIn(Names(), type); }
}  // namespace ParameterType

}  // namespace kelvane::RevitEnum
