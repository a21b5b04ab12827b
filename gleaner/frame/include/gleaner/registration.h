#pragma once
// The reader module's services class: it registers the module's reader entry functions and
// compose-for-load callbacks in the 2022 class container, records every container it registered
// into, and removes the registrations again at clean-up. It is also a run-time class of its own.

#include <strake/container.h>
#include <strake/reading.h>
#include <strake/rxobject.h>

#include <list>

#define GLEANER_API __attribute__((visibility("default")))

namespace QvBm::Format::version2022::Readers::Internals {

class GLEANER_API HostAppServices : public QvRxObject {
 public:
  using ContainerPtr = QvSmartPtr<QvBm::Format::ClassesContainer>;

  // The class descriptor: null until rxInit.
  static QvRxClass* g_pDesc;

  HostAppServices();
  ~HostAppServices() override;
  QvRxObject* queryX(const QvRxClass* cls) const override;
  QvRxClass* isA() const override;

  // The 2022 class container with this module's and the common readers' registrations made.
  static ContainerPtr container();
  // Records the container, then registers the compose-for-load callbacks and the reader
  // factories. A null container is refused (QvError 295) before anything is recorded.
  static void initContainer(ContainerPtr& container);
  // Removes every registration initContainer made in the container; QvError 295 for null.
  static void uninitContainer(ContainerPtr& container);
  // uninitContainer on every recorded container, then the list is emptied.
  static void cleanup();

  static QvRxClass* desc();
  static QvSmartPtr<HostAppServices> cast(const QvRxObject* object);
  static QvSmartPtr<HostAppServices> createObject();
  static QvRxObjectPtr pseudoConstructor();
  static void rxInit();
  static void rxInit(QvRxAppNameChangeFn appNameChange);
  static void rxUninit();

  // The recorded containers, in the order initContainer ran.
  static const std::list<ContainerPtr>& recordedContainers();
};

// The generated registration: every compose-for-load callback in table order, then every reader
// factory by ascending index; and the removal of the same sets.
void registerReaders(QvBm::Format::ClassesContainer* container);
void unregisterReaders(QvBm::Format::ClassesContainer* container);

}  // namespace QvBm::Format::version2022::Readers::Internals
