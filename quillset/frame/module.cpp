#include "quillset_module.h"

#include <dlfcn.h>

namespace {
QvBmQuillsetModuleObject* g_module = nullptr;
}  // namespace

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;

QvBmQuillsetModule::QvBmQuillsetModule() = default;
QvBmQuillsetModule::~QvBmQuillsetModule() = default;

void QvBmQuillsetModule::initApp() {
  QvBmModule::initApp();
  const QvString classes(u"Lux_Format2023Classes");
  loadDependency(classes);
}

void QvBmQuillsetModule::uninitApp() {
  HostAppServices::cleanup();
  QvBmModule::uninitApp();
}

QvSmartPtr<ClassesContainer> QvBmQuillsetModule::container() { return HostAppServices::container(); }

void QvBmQuillsetModule::initContainer(QvSmartPtr<ClassesContainer>& container) {
  HostAppServices::initContainer(container);
}

QvString quillsetModuleFileName(const std::string& utf8Path) {
  QvString name = QvString::fromUtf8(utf8Path);
  constexpr int32_t kRoom = 260;
  if (name.length() >= kRoom) name = QvString(std::u16string(name.view().substr(0, kRoom - 1)));
  return name;
}

template <>
void QvRxWin32Module<QvBmQuillsetModule, QvBmQuillsetModule>::deleteModuleObject() {
  g_module = nullptr;
  delete this;
}

template <>
QvString QvRxWin32Module<QvBmQuillsetModule, QvBmQuillsetModule>::moduleFileName() const {
  // The loader knows the file of an address inside this module.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qvrxCreateModuleObject), &info) == 0 || !info.dli_fname) return QvString();
  return quillsetModuleFileName(info.dli_fname);
}

extern "C" void qvrxGetAPIVersion(int32_t* major, int32_t* minor, int32_t* build, int32_t* revision) {
  *major = 24;
  *minor = 7;
  *build = 0;
  *revision = 0;
}

extern "C" QvRxModule* qvrxCreateModuleObject(void** holder) {
  if (g_module) return g_module;
  auto* object = new QvBmQuillsetModuleObject(*holder);
  g_module = object;
  *holder = nullptr;
  return object;
}
