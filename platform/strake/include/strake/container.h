#pragma once
// The class container of a format version: class descriptors by class index, and the writer,
// reader and compose-for-load functions that modules register by class index. It is a counted
// object; the operations modules call are virtual so that tests can watch them.

#include <strake/export.h>
#include <strake/rxobject.h>
#include <strake/variant.h>

#include <cstdint>
#include <functional>
#include <vector>

class QvBmObject;
class QvLmClass;
class QvStreamBuf;
struct QvBmGenericObjectWriterContext;
class QvBmExDynamicTypeReadingContext;

namespace QvBm::Format {

class STRAKE_API ClassesContainer : public QvRxObject {
public:
    using WritersFactory = std::function<void(const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*)>;
    using ReadersFactory = std::function<QvLmVariant(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*)>;
    using ComposeForLoad = std::function<void(QvBmObject*, const QvBmExDynamicTypeReadingContext&)>;

    static QvSmartPtr<ClassesContainer> createObject();

    ClassesContainer();
    ~ClassesContainer() override;

    void addReference() override;
    void releaseReference() override;
    int32_t numRefs() const override;

    // A second factory for an index replaces the first. Removing an index that holds none does
    // nothing.
    virtual void addWritersFactory(uint32_t index, WritersFactory factory);
    virtual void removeWritersFactory(uint32_t index);
    virtual void addReadersFactory(uint32_t index, ReadersFactory factory);
    virtual void removeReadersFactory(uint32_t index);
    // Callbacks of an index run in the order they were added; removal takes all of them.
    virtual void addComposeForLoad(uint32_t index, ComposeForLoad callback);
    virtual void removeComposeForLoad(uint32_t index);

    // The container's class of an index; null if none.
    virtual QvLmClass* find(uint32_t index) const;
    // The container's class for a run-time class: registered for that class or, failing that, for
    // its nearest base; null if none (and for null).
    virtual QvLmClass* find(const QvRxClass* runtimeClass) const;
    // The index a class was registered under; false if none.
    bool indexOf(const QvRxClass* runtimeClass, uint32_t& index) const;

    // Class registration. The run-time class defaults to the class itself. An index registered
    // twice raises QvError 314.
    void registerClass(uint32_t index, QvLmClass* cls);
    void registerClass(uint32_t index, QvLmClass* cls, const QvRxClass* runtimeClass);
    void unregisterClass(uint32_t index);

    // What is registered (null when nothing).
    const WritersFactory* writersFactory(uint32_t index) const;
    const ReadersFactory* readersFactory(uint32_t index) const;
    std::vector<ComposeForLoad> composeForLoad(uint32_t index) const;
    size_t writersCount() const;
    size_t readersCount() const;
    size_t composeForLoadCount() const;  // callbacks, all indices

    // What the saver and the loader do with a registration: QvError 255 when the index has none.
    void writeObject(uint32_t index, const QvBmGenericObjectWriterContext& context, const QvLmVariant& value,
                     QvStreamBuf* stream) const;
    QvLmVariant readObject(uint32_t index, const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) const;
    void composeObject(uint32_t index, QvBmObject* object, const QvBmExDynamicTypeReadingContext& context) const;

private:
    struct Tables;
    Tables* m_tables;
    std::atomic<int32_t> m_refs{0};
};

}  // namespace QvBm::Format
