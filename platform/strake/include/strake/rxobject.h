#pragma once
// The object system: counted objects (QvRxObject), their run-time classes (QvRxClass) and the
// counted pointer (QvSmartPtr).

#include <strake/error.h>
#include <strake/export.h>
#include <strake/qvstring.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class QvLmClass;
class QvRxClass;
class QvRxObject;
class QvRxMemberCollectionBuilder;

// Tag: the smart pointer takes over the reference the raw pointer carries instead of adding one.
enum QvRxObjectAttach_t { kQvRxObjectAttach };

template <class T>
class QvSmartPtr {
public:
    using element_type = T;

    QvSmartPtr() noexcept = default;
    QvSmartPtr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
    // Adds a reference.
    QvSmartPtr(T* p) noexcept : m_p(p) {  // NOLINT(google-explicit-constructor)
        if (m_p) m_p->addReference();
    }
    // Takes over the reference that p carries.
    QvSmartPtr(T* p, QvRxObjectAttach_t) noexcept : m_p(p) {}
    QvSmartPtr(const QvSmartPtr& other) noexcept : m_p(other.m_p) {
        if (m_p) m_p->addReference();
    }
    QvSmartPtr(QvSmartPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    // Up-cast from a pointer to a derived class; adds a reference.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QvSmartPtr(const QvSmartPtr<U>& other) noexcept : m_p(other.get()) {  // NOLINT
        if (m_p) m_p->addReference();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QvSmartPtr(QvSmartPtr<U>&& other) noexcept : m_p(other.detach()) {}  // NOLINT
    ~QvSmartPtr() { release(); }

    // The same pointer: nothing happens. Otherwise the old object is released and the new one
    // gains a reference.
    QvSmartPtr& operator=(const QvSmartPtr& other) noexcept {
        if (m_p != other.m_p) {
            T* old = m_p;
            m_p = other.m_p;
            if (m_p) m_p->addReference();
            if (old) old->releaseReference();
        }
        return *this;
    }
    QvSmartPtr& operator=(QvSmartPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old) old->releaseReference();
        }
        return *this;
    }
    QvSmartPtr& operator=(T* p) noexcept { return *this = QvSmartPtr(p); }
    QvSmartPtr& operator=(std::nullptr_t) noexcept {
        release();
        return *this;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool isNull() const noexcept { return m_p == nullptr; }

    void release() noexcept {
        if (m_p) {
            T* old = m_p;
            m_p = nullptr;
            old->releaseReference();
        }
    }
    // Gives up the pointer without releasing its reference.
    T* detach() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Stores p, taking over its reference.
    void attach(T* p) noexcept {
        release();
        m_p = p;
    }

    template <class U>
    friend bool operator==(const QvSmartPtr& a, const QvSmartPtr<U>& b) noexcept {
        return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
    }
    friend bool operator==(const QvSmartPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }
    friend bool operator<(const QvSmartPtr& a, const QvSmartPtr& b) noexcept { return std::less<T*>()(a.m_p, b.m_p); }

private:
    T* m_p = nullptr;
};

using QvRxObjectPtr = QvSmartPtr<QvRxObject>;

namespace QvRx {
enum Ordering : int32_t { kLessThan = -1, kEqual = 0, kGreaterThan = 1, kNotOrderable = 2 };
}

// Base of every counted object. Objects of the object system are allocated with qvrxAlloc (the
// class's operator new), so the allocator's live-block count covers them too.
class STRAKE_API QvRxObject {
public:
    static QvRxClass* desc();

    QvRxObject();
    QvRxObject(const QvRxObject&);
    QvRxObject& operator=(const QvRxObject&) { return *this; }

    // Virtual operations in the order of the SDK's table.
    virtual ~QvRxObject();
    // The object (or a protocol extension of its class) as `cls`, with one more reference the caller
    // takes over; null when the object is not of that class. Null `cls` gives null.
    virtual QvRxObject* queryX(const QvRxClass* cls) const;
    // Like queryX, but raises QvError_NotThatKindOfClass instead of giving null.
    virtual QvRxObject* x(const QvRxClass* cls) const;
    virtual QvRxClass* isA() const;
    virtual void addReference() = 0;
    virtual void releaseReference() = 0;
    virtual int32_t numRefs() const;
    // A new object of the same class, made by the class's create operation and copyFrom.
    virtual QvRxObjectPtr clone() const;
    // Raises QvError 39 unless a class supports copying.
    virtual void copyFrom(const QvRxObject* other);
    virtual QvRx::Ordering comparedTo(const QvRxObject* other) const;
    // Identity unless a class says otherwise.
    virtual bool isEqualTo(const QvRxObject* other) const;

    bool isKindOf(const QvRxClass* cls) const;

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// The pseudo-constructor of a class: creates a new object, returned with its reference.
using QvPseudoConstructor = QvRxObjectPtr (*)();
// A create operation that is told the class to make: one function serves a family of classes
// (the object model's stand-in classes). Used when the class has no pseudo-constructor.
using QvRxClassConstructor = QvRxObjectPtr (*)(const QvRxClass* cls);
using QvRxAppNameChangeFn = void (*)(const QvRxClass*, QvString&, int);
using QvRxMemberCollectionFn = void (*)(QvRxMemberCollectionBuilder&, void*);

// A run-time class: name, parent, create operation and protocol extensions.
class STRAKE_API QvRxClass {
public:
    QvRxClass(const QvString& name, QvRxClass* parent, QvPseudoConstructor pseudoConstructor = nullptr);
    QvRxClass(const QvRxClass&) = delete;
    QvRxClass& operator=(const QvRxClass&) = delete;
    virtual ~QvRxClass();

    const QvString& name() const { return m_name; }
    QvRxClass* myParent() const { return m_parent; }
    QvRxClass* parent() const { return m_parent; }
    // True for the class itself and every class derived from it. In constant time: a class knows
    // its bases by their depth.
    bool isDerivedFrom(const QvRxClass* other) const {
        return other && other->m_depth <= m_depth && m_ancestors[other->m_depth] == other;
    }

    // A new object made by the pseudo-constructor, else by the class constructor; null when the
    // class has neither.
    QvRxObjectPtr create() const;
    QvPseudoConstructor constructor() const { return m_pseudoConstructor; }
    void setConstructor(QvPseudoConstructor pc) { m_pseudoConstructor = pc; }
    void setClassConstructor(QvRxClassConstructor cc) { m_classConstructor = cc; }

    // Protocol extensions: an object that the class holds for another class. getX looks at this
    // class only and gives a counted pointer or null.
    QvRxObjectPtr getX(const QvRxClass* protocolClass) const;
    // Returns the extension held before (or null).
    QvRxObjectPtr addX(const QvRxClass* protocolClass, QvRxObject* extension);
    QvRxObjectPtr delX(const QvRxClass* protocolClass);

    // What newQvRxClass was given; carried, not interpreted.
    int32_t dwgVersion() const { return m_dwgVersion; }
    int32_t maintenanceVersion() const { return m_maintVersion; }
    int32_t proxyFlags() const { return m_proxyFlags; }
    int32_t customFlags() const { return m_customFlags; }
    const QvString& appName() const { return m_appName; }
    const QvString& dxfName() const { return m_dxfName; }
    QvRxAppNameChangeFn appNameCallback() const { return m_appNameChange; }
    QvRxMemberCollectionFn memberCollectionConstructor() const { return m_memberCollection; }
    void* userData() const { return m_userData; }

    // The same class as a descriptor of the object model; null for a plain run-time class. What a
    // dynamic_cast would give, without one on every property access.
    QvLmClass* asLmClass() const { return m_lmClass; }

private:
    friend class QvLmClass;
    friend STRAKE_API QvRxClass* newQvRxClass(const QvString&, QvRxClass*, QvPseudoConstructor, int, int, int,
                                              const QvString&, const QvString&, QvRxAppNameChangeFn, int,
                                              QvRxMemberCollectionFn, void*);
    struct Extensions;

    QvString m_name;
    QvRxClass* m_parent;
    QvPseudoConstructor m_pseudoConstructor;
    QvRxClassConstructor m_classConstructor = nullptr;
    Extensions* m_extensions = nullptr;
    int32_t m_dwgVersion = 0;
    int32_t m_maintVersion = 0;
    int32_t m_proxyFlags = 0;
    int32_t m_customFlags = 0;
    QvString m_appName;
    QvString m_dxfName;
    QvRxAppNameChangeFn m_appNameChange = nullptr;
    QvRxMemberCollectionFn m_memberCollection = nullptr;
    void* m_userData = nullptr;
    QvLmClass* m_lmClass = nullptr;  // set by QvLmClass's constructor
    // The chain of bases from the root down to this class: m_ancestors[m_depth] is this class.
    int32_t m_depth = 0;
    const QvRxClass** m_ancestors = nullptr;
};

// Registers a run-time class and returns its descriptor; the caller keeps it until
// deleteQvRxClass. The integers and strings are carried as given.
STRAKE_API QvRxClass* newQvRxClass(const QvString& name, QvRxClass* parent, QvPseudoConstructor pseudoConstructor,
                                   int dwgVersion, int maintenanceVersion, int proxyFlags, const QvString& appName,
                                   const QvString& dxfName, QvRxAppNameChangeFn appNameChange, int customFlags,
                                   QvRxMemberCollectionFn memberCollection, void* userData);
// Accepts null.
STRAKE_API void deleteQvRxClass(QvRxClass* cls);

// The object as T (through queryX with T::desc()), or null.
template <class T>
QvSmartPtr<T> qvQueryX(const QvRxObject* object) {
    if (!object) return QvSmartPtr<T>();
    return QvSmartPtr<T>(static_cast<T*>(object->queryX(T::desc())), kQvRxObjectAttach);
}
template <class T, class U>
QvSmartPtr<T> qvQueryX(const QvSmartPtr<U>& object) {
    return qvQueryX<T>(static_cast<const QvRxObject*>(object.get()));
}

// A counted object of class T: the count starts at 1, owned by the pointer that createObject
// returns, and the object is destroyed when the count reaches 0.
template <class T>
class QvRxObjectImpl : public T {
public:
    template <class... Args>
    explicit QvRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}

    template <class... Args>
    static QvSmartPtr<T> createObject(Args&&... args) {
        return QvSmartPtr<T>(new QvRxObjectImpl(std::forward<Args>(args)...), kQvRxObjectAttach);
    }

    void addReference() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void releaseReference() override {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t numRefs() const override { return m_refs.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_refs{1};
};

namespace strake::testing {
// Objects of the object system that exist now (constructed and not yet destroyed).
STRAKE_API int64_t liveObjects();
}  // namespace strake::testing
