#include "quillset_module.h"

#include <quillset_entries_write2023.h>
#include <strake/formats.h>

#include <list>
#include <stdexcept>

namespace QvBm::Format::version2023::Writers::Internals {

namespace {
// Every container the writers were registered in, in the order recorded; each entry holds one
// reference.
std::list<QvSmartPtr<ClassesContainer>> g_recorded;
}  // namespace

QvRxClass* HostAppServices::g_pDesc = nullptr;

HostAppServices::HostAppServices() = default;
HostAppServices::~HostAppServices() = default;

QvRxClass* HostAppServices::desc() { return g_pDesc; }
QvRxClass* HostAppServices::isA() const { return g_pDesc; }

QvSmartPtr<HostAppServices> HostAppServices::cast(const QvRxObject* object) {
  if (!object) return QvSmartPtr<HostAppServices>();
  return QvSmartPtr<HostAppServices>(static_cast<HostAppServices*>(object->queryX(g_pDesc)), kQvRxObjectAttach);
}

QvRxObject* HostAppServices::queryX(const QvRxClass* cls) const {
  if (!cls) return nullptr;
  if (cls == g_pDesc) {
    auto* self = const_cast<HostAppServices*>(this);
    self->addReference();
    return self;
  }
  if (g_pDesc) {
    QvRxObjectPtr x = g_pDesc->getX(cls);
    if (x) return x.detach();
  }
  return QvRxObject::queryX(cls);
}

QvSmartPtr<HostAppServices> HostAppServices::createObject() {
  if (!g_pDesc) throw QvError(eNotRegistered);
  QvRxObjectPtr created = g_pDesc->create();
  QvSmartPtr<HostAppServices> result;
  if (created) {
    QvRxObject* q = created->queryX(g_pDesc);
    if (!q) throw QvError_NotThatKindOfClass(created->isA(), HostAppServices::desc());
    result = QvSmartPtr<HostAppServices>(static_cast<HostAppServices*>(q), kQvRxObjectAttach);
  }
  return result;
}

QvRxObjectPtr HostAppServices::pseudoConstructor() { return QvRxObjectPtr(); }

void HostAppServices::rxInit() { rxInit(nullptr); }

void HostAppServices::rxInit(QvRxAppNameChangeFn callback) {
  if (g_pDesc) throw QvError(eAlreadyRegistered);
  const QvString name(u"HostAppServices");
  g_pDesc = newQvRxClass(name, QvRxObject::desc(), nullptr, 0, 0, 0, QvString::kEmpty, QvString::kEmpty, callback, 0,
                         nullptr, nullptr);
}

void HostAppServices::rxUninit() {
  if (!g_pDesc) throw QvError(eNotRegistered);
  deleteQvRxClass(g_pDesc);
  g_pDesc = nullptr;
}

QvSmartPtr<ClassesContainer> HostAppServices::container() {
  QvSmartPtr<ClassesContainer> c = QvBm::Format::version2023::Internals::HostAppServices::container();
  initContainer(c);
  return c;
}

void HostAppServices::cleanup() {
  for (const QvSmartPtr<ClassesContainer>& entry : g_recorded) {
    QvSmartPtr<ClassesContainer> copy = entry;
    uninitContainer(copy);
  }
  g_recorded.clear();
}

void HostAppServices::initContainer(QvSmartPtr<ClassesContainer>& container) {
  ClassesContainer* c = container.get();
  if (g_recorded.size() >= g_recorded.max_size()) throw std::length_error("list too long");
  g_recorded.push_back(container);
  for (size_t i = 0; i < Entries::kRegistrationCount; ++i) {
    const Entries::EntryRegistration& r = Entries::kRegistrations[i];
    c->addWritersFactory(r.index, ClassesContainer::WritersFactory(r.function));
  }
}

void HostAppServices::uninitContainer(QvSmartPtr<ClassesContainer>& container) {
  ClassesContainer* c = container.get();
  for (size_t i = 0; i < Entries::kRegistrationCount; ++i) c->removeWritersFactory(Entries::kRegistrations[i].index);
}

}  // namespace QvBm::Format::version2023::Writers::Internals
