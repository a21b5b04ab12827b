#pragma once
// The host services of a plug-in module: the class (HostAppServices in the module's namespace)
// that holds the module's registrations in the SDK's class containers. Every module's class has
// the same run-time class members, exported for the SDK (g_pDesc, desc, isA, cast, queryX,
// createObject, pseudoConstructor, rxInit, rxUninit), and the same recorded container list: every
// container its registrations were made in, each entry with a reference of its own, emptied by
// cleanup. A module writes
//
//   class QV_MODULE_EXPORT HostAppServices : public QvRxObject {
//     QV_HOST_SERVICES_MEMBERS(HostAppServices)
//     static QvSmartPtr<QvBm::Format::ClassesContainer> container();
//     static void initContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
//     static void uninitContainer(QvSmartPtr<QvBm::Format::ClassesContainer>& container);
//   };
//
// with QV_HOST_SERVICES_DEFINE(HostAppServices) in one source, and supplies only its
// registration: container(), initContainer (which begins with QvBmHostServices<...>::record)
// and uninitContainer (which begins with QvBmHostServices<...>::checked).

#include <strake/container.h>
#include <strake/error.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>

#include <list>
#include <stdexcept>

template <class Services>
class QvBmHostServices {
public:
    using ContainerPtr = QvSmartPtr<QvBm::Format::ClassesContainer>;

    // A container to register in or to remove registrations from: QvError 295 for a null one.
    static QvBm::Format::ClassesContainer& checked(const ContainerPtr& container) {
        if (!container) throw QvError(eInvalidInput);
        return *container;
    }

    // The first step of initContainer: the container goes to the end of the recorded list with a
    // reference of its own. A null container is refused (295) and a full list raises "list too
    // long", both before anything is recorded.
    static QvBm::Format::ClassesContainer& record(const ContainerPtr& container) {
        QvBm::Format::ClassesContainer& c = checked(container);
        if (s_recorded.size() >= s_recorded.max_size()) throw std::length_error("list too long");
        s_recorded.push_back(container);
        return c;
    }

    // uninitContainer on a counted copy of every recorded entry, first recorded first (a container
    // recorded twice twice), then the list is emptied. What uninitContainer raises passes on, and
    // the list then keeps all its entries.
    static void cleanup() {
        for (const ContainerPtr& entry : s_recorded) {
            ContainerPtr copy = entry;
            Services::uninitContainer(copy);
        }
        s_recorded.clear();
    }

    static const std::list<ContainerPtr>& recorded() { return s_recorded; }

    static QvRxObject* queryX(const Services* self, const QvRxClass* cls) {
        if (!cls) return nullptr;
        // Without a descriptor there is nothing to ask but the base.
        if (QvRxClass* own = Services::g_pDesc) {
            if (cls == own) {
                auto* me = const_cast<Services*>(self);
                me->addReference();
                return me;
            }
            if (QvRxObjectPtr x = own->getX(cls)) return x.detach();
        }
        return self->QvRxObject::queryX(cls);
    }

    // Null for null and for an object of another class; the result takes over the reference that
    // queryX gave.
    static QvSmartPtr<Services> cast(const QvRxObject* object) {
        if (!object) return QvSmartPtr<Services>();
        return QvSmartPtr<Services>(static_cast<Services*>(object->queryX(Services::g_pDesc)), kQvRxObjectAttach);
    }

    // QvError 255 unless registered; QvError_NotThatKindOfClass when the class creates an object of
    // another class; null when it creates nothing. The created object's own reference is released
    // in every case.
    static QvSmartPtr<Services> createObject() {
        QvRxClass* own = Services::g_pDesc;
        if (!own) throw QvError(eNotRegistered);
        QvRxObjectPtr created = own->create();
        QvSmartPtr<Services> result;
        if (created) {
            QvRxObject* q = created->queryX(own);
            if (!q) throw QvError_NotThatKindOfClass(created->isA(), own);
            result.attach(static_cast<Services*>(q));
        }
        return result;
    }

    // QvError 314 when registered already, with the descriptor unchanged. The class has no
    // pseudo-constructor; every other argument is zero or empty.
    static void rxInit(const char16_t* name, QvRxAppNameChangeFn callback) {
        if (Services::g_pDesc) throw QvError(eAlreadyRegistered);
        Services::g_pDesc = newQvRxClass(QvString(name), QvRxObject::desc(), nullptr, 0, 0, 0, QvString::kEmpty,
                                         QvString::kEmpty, callback, 0, nullptr, nullptr);
    }

    // QvError 255 when not registered.
    static void rxUninit() {
        if (!Services::g_pDesc) throw QvError(eNotRegistered);
        deleteQvRxClass(Services::g_pDesc);
        Services::g_pDesc = nullptr;
    }

private:
    // Made at the module's static initialisation, before any exported function can run. At unload
    // it releases what it still holds without removing any registration.
    static inline std::list<ContainerPtr> s_recorded;
};

// The shared members, declared inside the module's class.
#define QV_HOST_SERVICES_MEMBERS(Class)                      \
public:                                                      \
    static QvRxClass* g_pDesc;                               \
    Class();                                                 \
    ~Class() override;                                       \
    static QvRxClass* desc();                                \
    QvRxClass* isA() const override;                         \
    static QvSmartPtr<Class> cast(const QvRxObject* object); \
    QvRxObject* queryX(const QvRxClass* cls) const override; \
    static QvSmartPtr<Class> createObject();                 \
    static QvRxObjectPtr pseudoConstructor();                \
    static void rxInit();                                    \
    static void rxInit(QvRxAppNameChangeFn callback);        \
    static void rxUninit();                                  \
    static void cleanup();

// Their definitions, in the module's namespace in one of its sources.
#define QV_HOST_SERVICES_DEFINE(Class)                                                                           \
    QvRxClass* Class::g_pDesc = nullptr;                                                                         \
    Class::Class() = default;                                                                                    \
    Class::~Class() = default;                                                                                   \
    QvRxClass* Class::desc() { return g_pDesc; }                                                                 \
    QvRxClass* Class::isA() const { return g_pDesc; }                                                            \
    QvSmartPtr<Class> Class::cast(const QvRxObject* object) { return QvBmHostServices<Class>::cast(object); }    \
    QvRxObject* Class::queryX(const QvRxClass* cls) const { return QvBmHostServices<Class>::queryX(this, cls); } \
    QvSmartPtr<Class> Class::createObject() { return QvBmHostServices<Class>::createObject(); }                  \
    QvRxObjectPtr Class::pseudoConstructor() { return QvRxObjectPtr(); }                                         \
    void Class::rxInit() { rxInit(nullptr); }                                                                    \
    void Class::rxInit(QvRxAppNameChangeFn callback) { QvBmHostServices<Class>::rxInit(u"" #Class, callback); }  \
    void Class::rxUninit() { QvBmHostServices<Class>::rxUninit(); }                                              \
    void Class::cleanup() { QvBmHostServices<Class>::cleanup(); }
