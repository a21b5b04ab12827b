#include <strake/bmobject.h>
#include <strake/lmclass.h>

#include <map>
#include <memory>
#include <vector>

QvLmProperty::QvLmProperty(const QvString& name, int32_t index, QvLmClass* owner, QvLmVariant::Type type,
                           QvLmPropertyGetter getter, QvLmPropertySetter setter)
    : m_name(name), m_index(index), m_owner(owner), m_type(type), m_getter(getter), m_setter(setter) {}

QvLmPropertyCollection::~QvLmPropertyCollection() = default;

const QvLmProperty* QvLmPropertyCollection::find(const QvString& name) const {
    return m_class ? m_class->findProperty(name) : nullptr;
}

struct QvLmClass::Properties {
    std::vector<std::unique_ptr<QvLmProperty>> ordered;
    std::map<QvString, QvLmProperty*> byName;
};

QvLmClass::QvLmClass(const QvString& name, QvLmClass* parent, QvPseudoConstructor pseudoConstructor)
    : QvRxClass(name, parent ? static_cast<QvRxClass*>(parent) : QvRxObject::desc(), pseudoConstructor),
      m_lmParent(parent), m_properties(new Properties) {
    m_lmClass = this;
}

QvLmClass::~QvLmClass() { delete m_properties; }

QvLmProperty* QvLmClass::addProperty(const QvString& name, QvLmVariant::Type type, QvLmPropertyGetter getter,
                                     QvLmPropertySetter setter) {
    if (m_properties->byName.count(name)) throw QvError(eAlreadyRegistered);
    auto index = static_cast<int32_t>(m_properties->ordered.size());
    std::unique_ptr<QvLmProperty> p(new QvLmProperty(name, index, this, type, getter, setter));
    QvLmProperty* raw = p.get();
    m_properties->ordered.push_back(std::move(p));
    m_properties->byName.emplace(name, raw);
    return raw;
}

int32_t QvLmClass::ownPropertiesCount() const { return static_cast<int32_t>(m_properties->ordered.size()); }

const QvLmProperty* QvLmClass::ownPropertyAt(int32_t index) const {
    if (index < 0 || index >= ownPropertiesCount()) throw QvError_InvalidIndex();
    return m_properties->ordered[static_cast<size_t>(index)].get();
}

const QvLmProperty* QvLmClass::findProperty(const QvString& name) const {
    for (const QvLmClass* c = this; c; c = c->m_lmParent) {
        auto it = c->m_properties->byName.find(name);
        if (it != c->m_properties->byName.end()) return it->second;
    }
    return nullptr;
}

QvSmartPtr<QvLmPropertyCollection> QvLmClass::properties() const {
    return QvRxObjectImpl<QvLmPropertyCollection>::createObject(this);
}
