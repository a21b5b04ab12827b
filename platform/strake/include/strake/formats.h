#pragma once
// The format class modules: the class container of each format version, and the common readers
// module that adds its readers to a container. Each is a library of its own (linked by the
// modules that call it, and loadable through the loader as a module):
//   libLux_Format2023Classes.so    QvBm::Format::version2023::Internals::HostAppServices
//   libLux_Format2022Classes.so    QvBm::Format::version2022::Internals::HostAppServices
//   libLux_FormatCommonReaders.so  QvBm::Format::versionCommon::Readers::Internals::HostAppServices
// What a container holds comes from initializers registered in libstrake by key (the generated
// object model registers its classes and common readers that way); a container runs the
// initializers of its key when it is created.

#include <strake/container.h>
#include <strake/export.h>
#include <strake/rxobject.h>

#include <cstdint>
#include <map>

class QvLmClass;

using QvBmContainerInitializer = void (*)(QvBm::Format::ClassesContainer& container);

// Keys: "Format2023Classes", "Format2022Classes", "FormatCommonReaders". Initializers run in the
// order they were added; the uninitializer (may be null) runs when the common readers are taken
// out of a container again.
STRAKE_API void qvbmAddContainerInitializer(const char* key, QvBmContainerInitializer init,
                                            QvBmContainerInitializer uninit = nullptr);
STRAKE_API void qvbmRunContainerInitializers(const char* key, QvBm::Format::ClassesContainer& container);
STRAKE_API void qvbmRunContainerUninitializers(const char* key, QvBm::Format::ClassesContainer& container);

// The storage classes of the 2022 format's unused storages, by storage key. The object model
// registers one for every key the read records use; a class added for a key replaces the one it
// held, and a removed key is no longer held.
STRAKE_API void qvbmAddUnusedStorage(int32_t key, QvLmClass* storageClass);
STRAKE_API void qvbmRemoveUnusedStorage(int32_t key);
STRAKE_API const std::map<int32_t, QvLmClass*>& qvbmUnusedStorages();

namespace QvBm::Format {

namespace version2023::Internals {
class STRAKE_API HostAppServices {
public:
    // The 2023 class container (one while the library is loaded), with a counted reference.
    static QvSmartPtr<ClassesContainer> container();
};
}  // namespace version2023::Internals

namespace version2022 {
namespace UnusedStorages {
// Storage keys are numbers of the format; the enumeration is open.
enum Enum : int32_t {};
}  // namespace UnusedStorages
namespace Internals {
class STRAKE_API HostAppServices {
public:
    static QvSmartPtr<ClassesContainer> container();
    static const std::map<UnusedStorages::Enum, QvLmClass*>& unusedStorages();
};
}  // namespace Internals
}  // namespace version2022

namespace versionCommon::Readers::Internals {
class STRAKE_API HostAppServices {
public:
    // Adds (removes) the common readers to (from) the container.
    static void initContainer(QvSmartPtr<ClassesContainer>& container);
    static void uninitContainer(QvSmartPtr<ClassesContainer>& container);
};
}  // namespace versionCommon::Readers::Internals

}  // namespace QvBm::Format
