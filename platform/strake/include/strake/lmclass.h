#pragma once
// Class descriptors of the object model: a QvLmClass is a run-time class that also knows its
// properties by name. A property reads and writes its value through hooks that the object model
// registers (a getter and a setter per property); without hooks the value lives in the object's
// implementation as a stored dynamic value.

#include <strake/export.h>
#include <strake/qvstring.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <cstdint>

class QvBmObjectImpl;
class QvLmClass;

// Reads the whole value of the property from the implementation into `value`; returns a result
// code (0 on success).
using QvLmPropertyGetter = int32_t (*)(const QvBmObjectImpl& impl, QvLmVariant& value);
// Stores the whole value; returns a result code (0 on success).
using QvLmPropertySetter = int32_t (*)(QvBmObjectImpl& impl, const QvLmVariant& value);

class STRAKE_API QvLmProperty {
public:
    QvLmProperty(const QvLmProperty&) = delete;
    QvLmProperty& operator=(const QvLmProperty&) = delete;

    const QvString& name() const { return m_name; }
    // Position among the properties of its own class.
    int32_t index() const { return m_index; }
    QvLmClass* owner() const { return m_owner; }
    QvLmVariant::Type type() const { return m_type; }
    int32_t dimsCount() const { return QvLmVariant::getDimsCount(m_type); }
    QvLmPropertyGetter getter() const { return m_getter; }
    QvLmPropertySetter setter() const { return m_setter; }
    void setHooks(QvLmPropertyGetter getter, QvLmPropertySetter setter) {
        m_getter = getter;
        m_setter = setter;
    }

private:
    friend class QvLmClass;
    QvLmProperty(const QvString& name, int32_t index, QvLmClass* owner, QvLmVariant::Type type,
                 QvLmPropertyGetter getter, QvLmPropertySetter setter);

    QvString m_name;
    int32_t m_index;
    QvLmClass* m_owner;
    QvLmVariant::Type m_type;
    QvLmPropertyGetter m_getter;
    QvLmPropertySetter m_setter;
};

// The property collection of a class, as a counted object (the lookup the SDK's descriptors
// hand out).
class STRAKE_API QvLmPropertyCollection : public QvRxObject {
public:
    explicit QvLmPropertyCollection(const QvLmClass* cls) : m_class(cls) {}
    ~QvLmPropertyCollection() override;
    // The property of that name in the class or its bases (the class's own first); null if none.
    const QvLmProperty* find(const QvString& name) const;
    const QvLmClass* lmClass() const { return m_class; }

private:
    const QvLmClass* m_class;
};

class STRAKE_API QvLmClass : public QvRxClass {
public:
    QvLmClass(const QvString& name, QvLmClass* parent, QvPseudoConstructor pseudoConstructor = nullptr);
    ~QvLmClass() override;

    QvLmClass* lmParent() const { return m_lmParent; }

    // Adds a property of this class. A second property of the same name raises QvError 314.
    QvLmProperty* addProperty(const QvString& name, QvLmVariant::Type type, QvLmPropertyGetter getter = nullptr,
                              QvLmPropertySetter setter = nullptr);
    // This class's own properties, in the order they were added.
    int32_t ownPropertiesCount() const;
    const QvLmProperty* ownPropertyAt(int32_t index) const;
    // By name: this class first, then its bases; null if none.
    const QvLmProperty* findProperty(const QvString& name) const;
    // True when the property belongs to this class or one of its bases.
    bool hasProperty(const QvLmProperty* property) const { return property && isDerivedFrom(property->owner()); }
    // The counted lookup object.
    QvSmartPtr<QvLmPropertyCollection> properties() const;

    // A new instance (the create operation); null when the class has no pseudo-constructor.
    QvRxObjectPtr createInstance() const { return create(); }

private:
    struct Properties;
    QvLmClass* m_lmParent;
    Properties* m_properties;
};
