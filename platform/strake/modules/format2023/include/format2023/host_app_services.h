#pragma once
// The SDK's module of the 2023 classes (Lux_Format2023Classes): it owns the class container of the
// 2023 format, with every object class of the format registered under its class index.

#include <strake/container.h>
#include <strake/rxobject.h>

#include <cstddef>
#include <cstdint>

#define QV_FORMAT2023_API __attribute__((visibility("default")))

namespace QvBm::Format::version2023::Internals {

class QV_FORMAT2023_API HostAppServices {
 public:
  // A counted reference to the 2023 class container; the same container on every call.
  static QvSmartPtr<QvBm::Format::ClassesContainer> container();
};

}  // namespace QvBm::Format::version2023::Internals
