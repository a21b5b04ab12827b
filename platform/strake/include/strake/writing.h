#pragma once
// What a writer of the object model works with: the writer context, the writing listeners, the
// output queue and the handle of a queued property.

#include <strake/bmobject.h>
#include <strake/container.h>
#include <strake/export.h>
#include <strake/lmclass.h>
#include <strake/primitives.h>
#include <strake/qvarray.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <cstdint>
#include <vector>

// The 16-bit handle of a property queued by name.
struct QvBmCondInt16 {
    int16_t value = 0;
    constexpr QvBmCondInt16() = default;
    constexpr explicit QvBmCondInt16(int16_t v) : value(v) {}
    friend constexpr bool operator==(QvBmCondInt16 a, QvBmCondInt16 b) { return a.value == b.value; }
};

// Writes the handle as tag "handle", two bytes.
class STRAKE_API QvBmCondInt16Writer : public QvBmWriter<QvBmCondInt16> {
public:
    void write(const QvBmCondInt16& value, QvStreamBuf* stream) const override {
        stream->putValue("handle", QvStreamKind::kInt16, &value.value, 1);
    }

private:
    // Defined in libstrake only: the virtual table lives there (see primitives.h).
    virtual void anchor() const;
};

// Told about every object level that is written. Counted like every QvRxObject.
class STRAKE_API WritingListener : public QvRxObject {
public:
    ~WritingListener() override;
    virtual void onObjectWriting(const QvSmartPtr<QvBmObject>& object) = 0;
};

// Takes property values to be written later and hands back a handle for each. The handles count
// up from 1 in the order of the calls; the queue holds at most 32767 entries (QvError 145 past
// that).
class STRAKE_API QvBmOutQueue {
public:
    struct Entry {
        // Made in its place in the queue, its value copied once.
        Entry(const QvLmProperty* p, QvLmClass* c, const QvLmVariant& v, QvBmCondInt16 h)
            : property(p), cls(c), value(v), handle(h) {}
        const QvLmProperty* property;  // null for an entry queued by class
        QvLmClass* cls;
        QvLmVariant value;
        QvBmCondInt16 handle;
    };

    QvBmOutQueue();
    virtual ~QvBmOutQueue();

    virtual QvBmCondInt16 addDynamicProperty(const QvLmProperty& property, const QvLmVariant& value);
    virtual QvBmCondInt16 addDynamicProperty(QvLmClass* cls, const QvLmVariant& value);
    // The integer that stands for the value of a static property: the value itself when it holds
    // an integer, else the position of the value among the static values queued so far.
    virtual int32_t getStaticInteger(const QvLmProperty& property, const QvLmVariant& value);

    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<QvLmVariant>& staticValues() const { return m_statics; }

private:
    std::vector<Entry> m_entries;
    std::vector<QvLmVariant> m_statics;
};

// Handed by the saver to every writer entry function; copied into every writer.
struct QvBmGenericObjectWriterContext {
    QvArray<QvSmartPtr<WritingListener>> listeners;
    uint64_t opaqueValue = 0;
    QvBm::Format::ClassesContainer* classesContainer = nullptr;
    uint8_t opaqueFlag = 0;
    QvBmOutQueue* outQueue = nullptr;
};
