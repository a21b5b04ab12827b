#include <strake/bmobject.h>

#include <map>

struct QvBmObjectImpl::Stored {
    std::map<const QvLmProperty*, QvLmVariant> values;
};

QvBmObjectImpl::QvBmObjectImpl(const QvBmObjectImpl& other)
    : m_class(other.m_class), m_stored(other.m_stored ? new Stored(*other.m_stored) : nullptr) {}

QvBmObjectImpl& QvBmObjectImpl::operator=(const QvBmObjectImpl& other) {
    if (this != &other) {
        Stored* copy = other.m_stored ? new Stored(*other.m_stored) : nullptr;
        delete m_stored;
        m_stored = copy;
        m_class = other.m_class;
    }
    return *this;
}

QvBmObjectImpl::~QvBmObjectImpl() { delete m_stored; }

const QvLmClass* QvBmObjectImpl::lmClass() const {
    if (m_class) return m_class;
    if (m_ownerClass) return m_ownerClass;
    return m_owner ? m_owner->lmIsA() : nullptr;
}

int32_t QvBmObjectImpl::internalGetProperty(const QvLmProperty* property, QvLmVariant& value) const {
    if (!property) return ePropertyNotFound;
    const QvLmClass* cls = lmClass();
    if (!cls || !cls->hasProperty(property)) return eNotApplicable;
    if (property->getter()) return property->getter()(*this, value);
    // A value never set reads as the empty variant. An empty variant holds nothing counted, so a
    // new one costs a few stores, less than a call for the shared one.
    const QvLmVariant* stored = m_stored ? storedValue(property) : nullptr;
    if (stored) value = *stored;
    else value = QvLmVariant();
    return eOk;
}

int32_t QvBmObjectImpl::internalSetProperty(const QvLmProperty* property, const QvLmVariant& value, int32_t index) {
    if (!property) return ePropertyNotFound;
    const QvLmClass* cls = lmClass();
    if (!cls || !cls->hasProperty(property)) return eNotApplicable;
    if (index == -1 && !property->setter()) {
        // Stored straight from the caller's value: the map's assignment copies it once, safely
        // even when the value lives inside the one it replaces.
        storeValue(property, value);
        return eOk;
    }
    QvLmVariant whole;
    if (index == -1) {
        whole = value;
    } else {
        if (property->dimsCount() == 0) return eNotApplicable;
        int32_t rc = internalGetProperty(property, whole);
        if (rc != eOk) return rc;
        QvArray<QvLmVariant> items = whole.getVariantArray();
        if (index < 0 || index >= items.length()) throw QvError_InvalidIndex();
        items.setAt(index, value);
        whole = QvLmVariant(whole.type(), items);
    }
    if (property->setter()) return property->setter()(*this, whole);
    storeValue(property, whole);
    return eOk;
}

const QvLmVariant* QvBmObjectImpl::storedValue(const QvLmProperty* property) const {
    if (!m_stored) return nullptr;
    auto it = m_stored->values.find(property);
    return it == m_stored->values.end() ? nullptr : &it->second;
}

void QvBmObjectImpl::storeValue(const QvLmProperty* property, const QvLmVariant& value) {
    if (!m_stored) m_stored = new Stored;
    m_stored->values[property] = value;
}

// ---------------------------------------------------------------------------------------------

namespace {
QvLmClass& bmObjectClass() {
    static QvLmClass cls(u"QvBmObject", nullptr, &QvBmObject::pseudoConstructor);
    return cls;
}
}  // namespace

QvLmClass* QvBmObject::desc() { return &bmObjectClass(); }
QvRxObjectPtr QvBmObject::pseudoConstructor() { return QvRxObjectPtr(new QvBmObject); }
QvSmartPtr<QvBmObject> QvBmObject::createObject() { return QvSmartPtr<QvBmObject>(new QvBmObject); }

QvBmObject::QvBmObject(QvBmObjectImpl* impl) : m_pImpl(impl ? impl : new QvBmObjectImpl) { m_pImpl->m_owner = this; }
QvBmObject::~QvBmObject() {
    if (m_pImpl->m_inOwnersBlock) m_pImpl->~QvBmObjectImpl();
    else delete m_pImpl;
}

QvRxClass* QvBmObject::isA() const { return desc(); }

QvRxObject* QvBmObject::queryX(const QvRxClass* cls) const {
    const QvLmClass* mine = m_pImpl->m_ownerClass;
    if (mine && mine->isDerivedFrom(cls)) {
        auto* self = const_cast<QvBmObject*>(this);
        self->addReference();
        return self;
    }
    // Not kept, or not of that class: the class chain and its protocol extensions.
    return QvRxObject::queryX(cls);
}

void QvBmObject::destroy() { delete this; }

const QvLmClass* QvBmObject::lmIsA() const {
    const QvRxClass* cls = isA();
    return cls ? cls->asLmClass() : nullptr;
}

int32_t QvBmObject::getProperty(const QvLmProperty* property, QvLmVariant& value) const {
    return m_pImpl->internalGetProperty(property, value);
}
int32_t QvBmObject::setProperty(const QvLmProperty* property, const QvLmVariant& value, int32_t index) {
    return m_pImpl->internalSetProperty(property, value, index);
}
