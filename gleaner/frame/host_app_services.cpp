#include <gleaner/registration.h>

#include <strake/formats.h>

#include <stdexcept>

namespace QvBm::Format::version2022::Readers::Internals {

namespace {
std::list<HostAppServices::ContainerPtr> g_recorded;

void record(const HostAppServices::ContainerPtr& container) {
  if (g_recorded.size() >= g_recorded.max_size()) throw std::length_error("list too long");
  g_recorded.push_back(container);
}
}  // namespace

QvRxClass* HostAppServices::g_pDesc = nullptr;

HostAppServices::HostAppServices() = default;
HostAppServices::~HostAppServices() = default;

QvRxObject* HostAppServices::queryX(const QvRxClass* cls) const {
  if (!cls) return nullptr;
  // Without a descriptor there is nothing to ask but the base.
  if (!g_pDesc) return QvRxObject::queryX(cls);
  if (cls == g_pDesc) {
    const_cast<HostAppServices*>(this)->addReference();
    return const_cast<HostAppServices*>(this);
  }
  QvRxObjectPtr x = g_pDesc->getX(cls);
  if (!x) return QvRxObject::queryX(cls);
  return x.detach();
}

QvRxClass* HostAppServices::isA() const { return g_pDesc; }
QvRxClass* HostAppServices::desc() { return g_pDesc; }

HostAppServices::ContainerPtr HostAppServices::container() {
  ContainerPtr result = QvBm::Format::version2022::Internals::HostAppServices::container();
  initContainer(result);
  QvBm::Format::versionCommon::Readers::Internals::HostAppServices::initContainer(result);
  return result;
}

void HostAppServices::initContainer(ContainerPtr& container) {
  if (!container) throw QvError(eInvalidInput);
  record(container);
  registerReaders(container.get());
}

void HostAppServices::uninitContainer(ContainerPtr& container) {
  if (!container) throw QvError(eInvalidInput);
  unregisterReaders(container.get());
}

void HostAppServices::cleanup() {
  for (const ContainerPtr& entry : g_recorded) {
    ContainerPtr copy = entry;
    uninitContainer(copy);
  }
  g_recorded.clear();
}

const std::list<HostAppServices::ContainerPtr>& HostAppServices::recordedContainers() { return g_recorded; }

QvSmartPtr<HostAppServices> HostAppServices::cast(const QvRxObject* object) {
  if (!object) return QvSmartPtr<HostAppServices>();
  return QvSmartPtr<HostAppServices>(static_cast<HostAppServices*>(object->queryX(desc())), kQvRxObjectAttach);
}

QvSmartPtr<HostAppServices> HostAppServices::createObject() {
  if (!g_pDesc) throw QvError(eNotRegistered);
  QvRxObjectPtr created = g_pDesc->create();
  QvSmartPtr<HostAppServices> result;
  if (created) {
    QvRxObject* x = created->queryX(g_pDesc);
    if (!x) throw QvError_NotThatKindOfClass(created->isA(), desc());
    result.attach(static_cast<HostAppServices*>(x));
  }
  return result;
}

QvRxObjectPtr HostAppServices::pseudoConstructor() { return QvRxObjectPtr(); }

void HostAppServices::rxInit(QvRxAppNameChangeFn appNameChange) {
  if (g_pDesc) throw QvError(eAlreadyRegistered);
  g_pDesc = newQvRxClass(QvString(u"HostAppServices"), QvRxObject::desc(), nullptr, 0, 0, 0, QvString::kEmpty,
                         QvString::kEmpty, appNameChange, 0, nullptr, nullptr);
}

void HostAppServices::rxInit() { rxInit(nullptr); }

void HostAppServices::rxUninit() {
  if (!g_pDesc) throw QvError(eNotRegistered);
  deleteQvRxClass(g_pDesc);
  g_pDesc = nullptr;
}

}  // namespace QvBm::Format::version2022::Readers::Internals
