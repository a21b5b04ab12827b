#pragma once
// The module object of the 2023 writer module and the host services that hold its writer
// registrations and the list of the containers they were made in.

#include <strake/container.h>
#include <strake/module.h>
#include <strake/rxobject.h>

#include <atomic>
#include <cstdint>
#include <string>

#define QV_QUILLSET_API __attribute__((visibility("default")))

class QV_QUILLSET_API QvBmQuillsetModule : public QvBmFormatIOModule {
 public:
  QvBmQuillsetModule();
  ~QvBmQuillsetModule() override;
  // Makes the SDK's module of the 2023 classes a dependency.
  void initApp() override;
  // Removes every registration made and forgets the containers, then shuts the base down.
  void uninitApp() override;
  // The 2023 class container with the writers registered; registers again on every call.
  QvSmartPtr<QvBm::Format::ClassesContainer> container() override;
  void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container) override;
};

// The concrete module object: a reference count that never destroys and the module handle.
template <class T, class Base>
class QV_QUILLSET_API QvRxWin32Module : public Base {
 public:
  explicit QvRxWin32Module(void* handle) : m_handle(handle) {}
  ~QvRxWin32Module() override = default;

  void addReference() override { m_refs.fetch_add(1, std::memory_order_acq_rel); }
  // The object lives until deleteModuleObject, whatever the count.
  void releaseReference() override { m_refs.fetch_sub(1, std::memory_order_acq_rel); }
  int32_t numRefs() const override { return m_refs.load(std::memory_order_acquire); }
  void* moduleHandle() const override { return m_handle; }
  void deleteModuleObject() override;
  QvString moduleFileName() const override;

 private:
  std::atomic<int32_t> m_refs{0};
  void* m_handle;
};

using QvBmQuillsetModuleObject = QvRxWin32Module<QvBmQuillsetModule, QvBmQuillsetModule>;

// A module file name as the module reports it: cut to its first 259 UTF-16 units when it holds
// 260 or more (the room the name had on the platform the format comes from).
QvString quillsetModuleFileName(const std::string& utf8Path);

extern "C" {
QV_QUILLSET_API void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision);
QV_QUILLSET_API QvRxModule* qvrxCreateModuleObject(void** holder);
}

namespace QvBm::Format::version2023::Writers::Internals {

class QV_QUILLSET_API HostAppServices : public QvRxObject {
 public:
  // The run-time class: null until rxInit, again after rxUninit.
  static QvRxClass* g_pDesc;

  HostAppServices();
  ~HostAppServices() override;

  static QvRxClass* desc();
  QvRxClass* isA() const override;
  static QvSmartPtr<HostAppServices> cast(const QvRxObject* object);
  QvRxObject* queryX(const QvRxClass* cls) const override;
  // QvError 255 unless registered; QvError_NotThatKindOfClass when the class creates something
  // else; null when it creates nothing.
  static QvSmartPtr<HostAppServices> createObject();
  static QvRxObjectPtr pseudoConstructor();
  // QvError 314 when registered already.
  static void rxInit();
  static void rxInit(QvRxAppNameChangeFn callback);
  // QvError 255 when not registered.
  static void rxUninit();

  // The SDK's 2023 class container, recorded, with every writer registered in it.
  static QvSmartPtr<QvBm::Format::ClassesContainer> container();
  // Removes the registrations from every recorded container, first recorded first, then empties
  // the list.
  static void cleanup();
  // Records the container, then registers the writer entry function of every index, ascending.
  static void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
  // Removes the writers of every registered index from the container, ascending.
  static void uninitContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
};

}  // namespace QvBm::Format::version2023::Writers::Internals
