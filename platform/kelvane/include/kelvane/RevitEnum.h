// The numbering of categories, parameter groups and parameter types that the core library
// and the settings files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/Math.h"

namespace kelvane::RevitEnum {

namespace BuiltInCategory {
inline constexpr int32_t INVALID = -1;
inline constexpr int32_t MechanicalEquipment = -2001140;
inline constexpr int32_t ElectricalEquipment = -2001040;
inline constexpr int32_t GenericModel = -2000151;
// Enumerator names carry the four-character prefix "BIC_".
const std::vector<math::EnumName>& Names();
// The enumerator name, or the decimal number for a value without one.
std::string Name(int32_t category);
}  // namespace BuiltInCategory

namespace BuiltInParameterGroup {
inline constexpr int32_t None = 0;
const std::vector<math::EnumName>& Names();
std::string Name(int32_t group);
}  // namespace BuiltInParameterGroup

namespace ParameterType {
inline constexpr int32_t Text = 1;
inline constexpr int32_t URL = 8;
const std::vector<math::EnumName>& Names();
std::string Name(int32_t type);
}  // namespace ParameterType

}  // namespace kelvane::RevitEnum
