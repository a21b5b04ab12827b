#pragma once
// The root of the schema object model: QvBmObject, a counted object that owns its internal
// implementation (QvBmObjectImpl). Generated classes derive from both.

#include <strake/export.h>
#include <strake/lmclass.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <atomic>
#include <cstdint>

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
  Stored* m_stored = nullptr;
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

  QvRxClass* isA() const override;
  void addReference() override;
  void releaseReference() override;
  int32_t numRefs() const override;

  QvBmObjectImpl* impl() const { return m_pImpl; }
  // isA() as a class descriptor of the object model (null if it is a plain run-time class).
  const QvLmClass* lmIsA() const;
  // The whole value of a property through the implementation (see internalGetProperty).
  int32_t getProperty(const QvLmProperty* property, QvLmVariant& value) const;
  int32_t setProperty(const QvLmProperty* property, const QvLmVariant& value, int32_t index = -1);

 protected:
  QvBmObjectImpl* m_pImpl;

 private:
  std::atomic<int32_t> m_refs{0};
};
