#include <strake/memory.h>
#include <strake/rxobject.h>

#include <map>
#include <mutex>
#include <new>

namespace {
std::atomic<int64_t> g_liveObjects{0};

QvRxClass& rootClass() {
    static QvRxClass cls(u"QvRxObject", nullptr);
    return cls;
}
}  // namespace

namespace strake::testing {
int64_t liveObjects() { return g_liveObjects.load(std::memory_order_relaxed); }
}  // namespace strake::testing

QvRxObject::QvRxObject() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
QvRxObject::QvRxObject(const QvRxObject&) { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
QvRxObject::~QvRxObject() { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }

QvRxClass* QvRxObject::desc() { return &rootClass(); }
QvRxClass* QvRxObject::isA() const { return desc(); }

QvRxObject* QvRxObject::queryX(const QvRxClass* cls) const {
    if (!cls) return nullptr;
    auto* self = const_cast<QvRxObject*>(this);
    QvRxClass* mine = isA();
    if (mine && mine->isDerivedFrom(cls)) {
        self->addReference();
        return self;
    }
    // A protocol extension held by this object's class or one of its bases.
    for (const QvRxClass* c = mine; c; c = c->myParent()) {
        QvRxObjectPtr ext = c->getX(cls);
        if (ext) return ext.detach();
    }
    return nullptr;
}

QvRxObject* QvRxObject::x(const QvRxClass* cls) const {
    QvRxObject* p = queryX(cls);
    if (!p) throw QvError_NotThatKindOfClass(isA(), cls);
    return p;
}

int32_t QvRxObject::numRefs() const { return 1; }

QvRxObjectPtr QvRxObject::clone() const {
    QvRxClass* cls = isA();
    QvRxObjectPtr copy = cls ? cls->create() : QvRxObjectPtr();
    if (!copy) throw QvError(eNotRegistered);
    copy->copyFrom(this);
    return copy;
}

void QvRxObject::copyFrom(const QvRxObject*) { throw QvError(eNotApplicable); }

QvRx::Ordering QvRxObject::comparedTo(const QvRxObject* other) const {
    return other == this ? QvRx::kEqual : QvRx::kNotOrderable;
}

bool QvRxObject::isEqualTo(const QvRxObject* other) const { return other == this; }

bool QvRxObject::isKindOf(const QvRxClass* cls) const {
    QvRxClass* mine = isA();
    return mine && cls && mine->isDerivedFrom(cls);
}

void* QvRxObject::operator new(size_t size) {
    void* p = qvrxAlloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void QvRxObject::operator delete(void* p) noexcept { qvrxFree(p); }

// ---------------------------------------------------------------------------------------------

struct QvRxClass::Extensions {
    std::mutex lock;
    std::map<const QvRxClass*, QvRxObjectPtr> byClass;
};

QvRxClass::QvRxClass(const QvString& name, QvRxClass* parent, QvPseudoConstructor pseudoConstructor)
    : m_name(name), m_parent(parent), m_pseudoConstructor(pseudoConstructor) {
    m_depth = parent ? parent->m_depth + 1 : 0;
    m_ancestors = new const QvRxClass*[static_cast<size_t>(m_depth) + 1];
    for (int32_t i = 0; i < m_depth; ++i) m_ancestors[i] = parent->m_ancestors[i];
    m_ancestors[m_depth] = this;
}

QvRxClass::~QvRxClass() {
    delete m_extensions;
    delete[] m_ancestors;
}

QvRxObjectPtr QvRxClass::create() const {
    if (m_pseudoConstructor) return m_pseudoConstructor();
    if (m_classConstructor) return m_classConstructor(this);
    return QvRxObjectPtr();
}

QvRxObjectPtr QvRxClass::getX(const QvRxClass* protocolClass) const {
    if (!m_extensions || !protocolClass) return QvRxObjectPtr();
    std::lock_guard<std::mutex> guard(m_extensions->lock);
    auto it = m_extensions->byClass.find(protocolClass);
    return it == m_extensions->byClass.end() ? QvRxObjectPtr() : it->second;
}

QvRxObjectPtr QvRxClass::addX(const QvRxClass* protocolClass, QvRxObject* extension) {
    if (!protocolClass) throw QvError(eInvalidInput);
    if (!m_extensions) m_extensions = new Extensions;
    std::lock_guard<std::mutex> guard(m_extensions->lock);
    QvRxObjectPtr& slot = m_extensions->byClass[protocolClass];
    QvRxObjectPtr old = slot;
    slot = extension;
    if (!extension) m_extensions->byClass.erase(protocolClass);
    return old;
}

QvRxObjectPtr QvRxClass::delX(const QvRxClass* protocolClass) { return addX(protocolClass, nullptr); }

QvRxClass* newQvRxClass(const QvString& name, QvRxClass* parent, QvPseudoConstructor pseudoConstructor, int dwgVersion,
                        int maintenanceVersion, int proxyFlags, const QvString& appName, const QvString& dxfName,
                        QvRxAppNameChangeFn appNameChange, int customFlags, QvRxMemberCollectionFn memberCollection,
                        void* userData) {
    auto* cls = new QvRxClass(name, parent, pseudoConstructor);
    cls->m_dwgVersion = dwgVersion;
    cls->m_maintVersion = maintenanceVersion;
    cls->m_proxyFlags = proxyFlags;
    cls->m_appName = appName;
    cls->m_dxfName = dxfName;
    cls->m_appNameChange = appNameChange;
    cls->m_customFlags = customFlags;
    cls->m_memberCollection = memberCollection;
    cls->m_userData = userData;
    return cls;
}

void deleteQvRxClass(QvRxClass* cls) { delete cls; }
