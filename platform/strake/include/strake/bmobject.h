#pragma once
// The root of the schema object model: QvBmObject, a counted object that owns its internal
// implementation (QvBmObjectImpl). Generated classes derive from both.

#include <strake/export.h>
#include <strake/lmclass.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

class QvBmObject;

class STRAKE_API QvBmObjectImpl {
public:
    explicit QvBmObjectImpl(const QvLmClass* cls = nullptr) : m_class(cls) {}
    QvBmObjectImpl(const QvBmObjectImpl&);
    QvBmObjectImpl& operator=(const QvBmObjectImpl&);
    virtual ~QvBmObjectImpl();

    // The class of the object this implementation belongs to: the one set, else the run-time
    // class of the owning object.
    const QvLmClass* lmClass() const;
    void setLmClass(const QvLmClass* cls) { m_class = cls; }
    QvBmObject* owner() const { return m_owner; }

    // Reads the whole value of a property: 420 for a null property, 39 for a property of another
    // class; otherwise the property's getter, or the stored dynamic value (empty if never set).
    int32_t internalGetProperty(const QvLmProperty* property, QvLmVariant& value) const;
    // Stores a value: the whole value for index -1, else one element of an array value (39 when the
    // property is not an array type, QvError_InvalidIndex past the end).
    int32_t internalSetProperty(const QvLmProperty* property, const QvLmVariant& value, int32_t index = -1);

    // The stored dynamic values, used for properties without hooks.
    const QvLmVariant* storedValue(const QvLmProperty* property) const;
    void storeValue(const QvLmProperty* property, const QvLmVariant& value);

private:
    friend class QvBmObject;
    struct Stored;
    const QvLmClass* m_class;
    QvBmObject* m_owner = nullptr;
    // The owner's class, kept once the owner is built when it cannot change (an object made by
    // createInOneBlock answers isA() with its class's descriptor): a property read then costs no
    // virtual call. Null while the owner is being built, for any other owner, and in a copy,
    // which has no owner: the owner is asked then, as before.
    const QvLmClass* m_ownerClass = nullptr;
    Stored* m_stored = nullptr;
    // Made in its owner's block (QvBmObject::createInOneBlock): destroyed with the owner, never
    // deleted on its own. A copy is made apart.
    bool m_inOwnersBlock = false;
};

class STRAKE_API QvBmObject : public QvRxObject {
public:
    // The class descriptor of QvBmObject, registered while libstrake is loaded.
    static QvLmClass* desc();
    static QvRxObjectPtr pseudoConstructor();
    static QvSmartPtr<QvBmObject> createObject();

    // The object owns `impl` (deleted with the object); null makes a plain implementation. The
    // count starts at 0: hold a new object in a QvSmartPtr at once.
    explicit QvBmObject(QvBmObjectImpl* impl = nullptr);
    ~QvBmObject() override;

    // A new object of class Facade whose implementation, an Impl, lies in the same block: one
    // allocation per object instead of two. Facade's constructor takes the implementation.
    template <class Facade, class Impl>
    static QvSmartPtr<Facade> createInOneBlock();

    QvRxClass* isA() const override;
    // QvRxObject's test, without asking isA() when the implementation keeps the class.
    QvRxObject* queryX(const QvRxClass* cls) const override;
    // Final, and inline where the object's type is known to be an object of the model: a count
    // taken or dropped costs no call.
    void addReference() final { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void releaseReference() final {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }
    int32_t numRefs() const final { return m_refs.load(std::memory_order_acquire); }

    QvBmObjectImpl* impl() const { return m_pImpl; }
    // isA() as a class descriptor of the object model (null if it is a plain run-time class).
    const QvLmClass* lmIsA() const;
    // The whole value of a property through the implementation (see internalGetProperty).
    int32_t getProperty(const QvLmProperty* property, QvLmVariant& value) const;
    int32_t setProperty(const QvLmProperty* property, const QvLmVariant& value, int32_t index = -1);

protected:
    QvBmObjectImpl* m_pImpl;

private:
    // The last reference is gone.
    void destroy();
    std::atomic<int32_t> m_refs{0};
};

template <class Facade, class Impl>
QvSmartPtr<Facade> QvBmObject::createInOneBlock() {
    static_assert(alignof(Impl) <= alignof(std::max_align_t) && alignof(Facade) <= alignof(std::max_align_t));
    constexpr size_t implAt = (sizeof(Facade) + alignof(Impl) - 1) / alignof(Impl) * alignof(Impl);
    void* block = QvRxObject::operator new(implAt + sizeof(Impl));
    Impl* impl;
    try {
        impl = ::new (static_cast<char*>(block) + implAt) Impl();
    } catch (...) {
        QvRxObject::operator delete(block);
        throw;
    }
    impl->m_inOwnersBlock = true;
    // From here the facade's destruction destroys the implementation, and its operator delete
    // frees the block.
    Facade* facade;
    try {
        facade = ::new (block) Facade(impl);
    } catch (...) {
        // The facade's bases that were built destroyed the implementation on their way out; none
        // was built only when QvRxObject's own constructor failed, which it cannot.
        QvRxObject::operator delete(block);
        throw;
    }
    impl->m_ownerClass = facade->lmIsA();
    return QvSmartPtr<Facade>(facade);
}
