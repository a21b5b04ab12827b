#pragma once
// Blob objects: a small value struct wrapped as an object, so that it can travel in a variant or
// be queued as a property. The implementation holds a class tag naming the value type and a copy
// of the value's bytes.

#include <strake/bmobject.h>
#include <strake/export.h>
#include <strake/lmclass.h>

#include <cstdint>
#include <typeinfo>
#include <vector>

class STRAKE_API QvBmBlobObjectImpl : public QvBmObjectImpl {
public:
    QvBmBlobObjectImpl();
    ~QvBmBlobObjectImpl() override;

    // Replaces tag and bytes.
    void setData(QvLmClass* tag, const void* bytes, uint32_t size);
    // The tag given to setData; null before.
    QvLmClass* isA() const { return m_tag; }
    const uint8_t* data() const { return m_bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
    QvLmClass* m_tag = nullptr;
    std::vector<uint8_t> m_bytes;
};

class STRAKE_API QvBmBlobObject : public QvBmObject {
public:
    static QvLmClass* desc();
    static QvRxObjectPtr pseudoConstructor();

    QvBmBlobObject();
    ~QvBmBlobObject() override;
    QvRxClass* isA() const override;
    QvBmBlobObjectImpl* blobImpl() const { return static_cast<QvBmBlobObjectImpl*>(m_pImpl); }
};

// The tag of a value type: one per type for the whole process (interned by the type's name, so
// every module gets the same tag).
STRAKE_API QvLmClass* qvBlobClassFor(const char* typeName);

template <class T>
struct QvBmClassForBlob {
    static QvLmClass* value() {
        static QvLmClass* const tag = qvBlobClassFor(typeid(T).name());
        return tag;
    }
};
