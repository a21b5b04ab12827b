#pragma once
// The 2022 format classes module: the class container of the 2022 format and the registry of the
// unused-storage classes that the 2022 class readers keep dropped members in.

#include <strake/container.h>
#include <strake/lmclass.h>
#include <strake/qvstring.h>

#include <cstdint>

#define LUX_FORMAT2022_API __attribute__((visibility("default")))

namespace QvBm::Format::version2022 {

namespace UnusedStorages {
enum Enum : int32_t {};
}  // namespace UnusedStorages

// The storage classes by key: one class per key, made on first use. Its objects keep each member
// as a stored value under a property of the member's name.
class LUX_FORMAT2022_API UnusedStoragesRegistry {
 public:
  QvLmClass* storageClass(UnusedStorages::Enum key) const;
  // The property of a member of the storage class, added on first use.
  const QvLmProperty* member(UnusedStorages::Enum key, const QvString& name) const;
};

namespace Internals {

class LUX_FORMAT2022_API HostAppServices {
 public:
  // The module's one 2022 class container, as a counted reference.
  static QvSmartPtr<QvBm::Format::ClassesContainer> container();
  static const UnusedStoragesRegistry& unusedStorages();
};

}  // namespace Internals
}  // namespace QvBm::Format::version2022
