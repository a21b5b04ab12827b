#pragma once
// The generated table of the object classes of the 2023 format by class index.

#include <cstddef>
#include <cstdint>

class QvLmClass;

namespace QvBm::Format::version2023::Internals {

struct ClassRegistration {
  uint32_t index;
  QvLmClass* (*desc)();
};
extern const ClassRegistration kClassRegistrations[];
extern const size_t kClassRegistrationCount;

}  // namespace QvBm::Format::version2023::Internals
