// The writer module against values of every kind. The first two bytes of an input pick one of the
// class indices the module registered (little-endian, modulo their number); the rest builds the
// value handed to it, one node after another (an input that ends early reads as zeros):
//
//   node := kind byte (modulo the number of kinds), then what the kind reads:
//     0 empty            1 bool: 1 byte       2 int8: 1           3 uint8: 1
//     4 int16: 2         5 uint16: 2          6 int32: 4          7 uint32: 4
//     8 int64: 8         9 uint64: 8          10 double: 8        11 string: count n, n UTF-16 units
//     12 GUID: 16        13 id: a handle of 4 bytes (0: the null id; the top 256 stand for
//                           the first handles past 2^32)
//     14 untyped array: count n, n nodes
//     15 typed array: element kind byte (its top bit: two dimensions), count n, n nodes
//     16 map: count n, n [key node, value node] tuples
//     17, 18 an object of the entry's own class (of QvBmObject when it has none), counted, weak
//     19, 20 an object of a registered class, counted, weak
//     21 a blob object: tag byte (0: the tag of the value type whose type name follows, as count n
//        and n bytes; 1: a registered class; else none), size n, n bytes
//     22 a class descriptor: byte (0: the entry's own class, 1: a registered class, 2: a run-time
//        class of no object model, else null)
//     23 a property descriptor: a registered class, then a byte that picks one of the properties of
//        the first class on its chain of bases that has any (null when none has)
//     24, 25 a null pointer, weak, counted
//
// A registered class is picked by 2 bytes: the class of that class index, or where none is
// registered there, one of the registered classes by position.
//
// Counts are one byte; nesting and the number of nodes are bounded. The module is loaded through
// the platform's loader and the value written through the entry function registered in its
// container, with an output queue and a listener of the caller's. A write must end in one of the
// errors the modules raise; a value refused for its kind (the wrong-class error) leaves the stream
// and the queue empty and tells no listener; every object made is released and the listener's
// count is as it was.
#include <strake/strake.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "module_fuzz.h"

namespace {

class CountingListener : public WritingListener {
public:
    void onObjectWriting(const QvSmartPtr<QvBmObject>&) override { ++told; }
    int64_t told = 0;
};

struct Module {
    QvSmartPtr<QvBm::Format::ClassesContainer> container;
    std::vector<uint32_t> indices;
    std::vector<QvLmClass*> classes;
    QvRxClass* runtimeClass = nullptr;  // a class of the object system that no object model describes
};

const Module& module() {
    static const Module* m = [] {
        auto* made = new Module;
        made->container = fuzz::moduleContainer(u"quillset");
        for (uint32_t i = 0; i < 0x10000; ++i) {
            if (made->container->writersFactory(i)) made->indices.push_back(i);
            if (QvLmClass* cls = made->container->find(i)) made->classes.push_back(cls);
        }
        FUZZ_CHECK(!made->indices.empty() && !made->classes.empty(), "the module registered writers and classes");
        made->runtimeClass = newQvRxClass(u"FuzzRuntimeClass", QvRxObject::desc(), nullptr, 0, 0, 0, u"", u"", nullptr,
                                          0, nullptr, nullptr);
        return made;
    }();
    return *m;
}

// The tag of the value type of that type name. A tag lives as long as the process, so only so many
// names become tags; past them a name gives no tag.
QvLmClass* blobTag(const std::string& typeName) {
    static std::map<std::string, QvLmClass*> tags;
    auto found = tags.find(typeName);
    if (found != tags.end()) return found->second;
    if (tags.size() >= 256) return nullptr;
    return tags[typeName] = qvBlobClassFor(typeName.c_str());
}

class ValueBuilder {
public:
    ValueBuilder(const uint8_t* data, size_t size, QvLmClass* entryClass)
        : m_data(data), m_size(size), m_entryClass(entryClass) {}

    QvLmVariant node(int depth = 0) {
        if (++m_nodes > kMaxNodes) return QvLmVariant();
        const Module& m = module();
        switch (byte() % 26) {
        case 0:
            return QvLmVariant();
        case 1:
            return QvVariant(byte() != 0);
        case 2:
            return QvVariant(take<int8_t>());
        case 3:
            return QvVariant(take<uint8_t>());
        case 4:
            return QvVariant(take<int16_t>());
        case 5:
            return QvVariant(take<uint16_t>());
        case 6:
            return QvVariant(take<int32_t>());
        case 7:
            return QvVariant(take<uint32_t>());
        case 8:
            return QvVariant(take<int64_t>());
        case 9:
            return QvVariant(take<uint64_t>());
        case 10:
            return QvVariant(take<double>());
        case 11: {
            std::u16string units(byte(), u'\0');
            for (char16_t& u : units) u = take<char16_t>();
            return QvVariant(QvString(std::move(units)));
        }
        case 12:
            return QvLmVariant(take<QvGUID>());
        case 13: {
            // A stub of a handle past 2^32 lives as long as the process: only 256 such handles.
            const uint32_t h = take<uint32_t>();
            return QvLmVariant(
                QvDbStub::forHandle(QvDbHandle(h >= 0xFFFFFF00u ? (uint64_t(1) << 32) + (h & 0xFF) : h)));
        }
        case 14:
            return QvLmVariant(nodes(byte(), depth));
        case 15: {
            const uint8_t element = byte();
            const QvVariant::Type type = ((element & 0x80 ? 2 : 1) << 8) | (element & 0x7F) % 18;
            return QvLmVariant(type, nodes(byte(), depth));
        }
        case 16: {
            QvArray<QvLmVariant> entries;
            for (uint8_t n = byte(); n > 0 && depth < kMaxDepth; --n) entries.append(QvLmVariant(nodes(2, depth + 1)));
            return QvLmVariant(QvVariant::kMap, entries);
        }
        case 17:
            return object(m_entryClass ? m_entryClass : QvBmObject::desc(), false);
        case 18:
            return object(m_entryClass ? m_entryClass : QvBmObject::desc(), true);
        case 19:
            return object(registeredClass(), false);
        case 20:
            return object(registeredClass(), true);
        case 21:
            return blob();
        case 22:
            switch (byte()) {
            case 0:
                return QvLmVariant().setRxClassWeakPtr(m_entryClass);
            case 1:
                return QvLmVariant().setRxClassWeakPtr(registeredClass());
            case 2:
                return QvLmVariant().setRxClassWeakPtr(m.runtimeClass);
            default:
                return QvLmVariant().setRxClassWeakPtr(nullptr);
            }
        case 23: {
            QvLmClass* cls = registeredClass();
            while (cls && cls->ownPropertiesCount() == 0) cls = cls->lmParent();
            const uint8_t which = byte();
            return QvLmVariant().setLmPropertyWeakPtr(cls ? cls->ownPropertyAt(which % cls->ownPropertiesCount())
                                                          : nullptr);
        }
        case 24:
            return QvLmVariant().setRxObjectWeakPtr(nullptr);
        default:
            return QvVariant(QvRxObjectPtr());
        }
    }

    // The objects the value refers to weakly stay alive as long as the builder.
    void release() { m_kept.clear(); }

private:
    static constexpr int kMaxDepth = 5;
    static constexpr int kMaxNodes = 512;

    uint8_t byte() { return take<uint8_t>(); }
    template <class T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof value, m_size - m_at);
        std::memcpy(static_cast<void*>(&value), m_data + m_at, n);
        m_at += n;
        return value;
    }
    QvLmClass* registeredClass() {
        const Module& m = module();
        const uint16_t index = take<uint16_t>();
        QvLmClass* cls = m.container->find(index);
        return cls ? cls : m.classes[index % m.classes.size()];
    }
    QvArray<QvLmVariant> nodes(uint32_t count, int depth) {
        QvArray<QvLmVariant> items;
        for (; count > 0 && depth < kMaxDepth && m_nodes < kMaxNodes; --count) items.append(node(depth + 1));
        return items;
    }
    QvLmVariant object(QvLmClass* cls, bool weak) {
        QvRxObjectPtr made = cls->createInstance();
        if (!weak) return QvVariant(made);
        m_kept.push_back(made);
        return QvLmVariant().setRxObjectWeakPtr(made.get());
    }
    QvLmVariant blob() {
        QvLmClass* tag = nullptr;
        switch (byte()) {
        case 0: {
            std::string name(byte(), '\0');
            for (char& c : name) c = static_cast<char>(byte());
            tag = blobTag(name);
            break;
        }
        case 1:
            tag = registeredClass();
            break;
        default:
            break;
        }
        std::vector<uint8_t> bytes(byte());
        for (uint8_t& b : bytes) b = byte();
        QvSmartPtr<QvBmBlobObject> made = qvQueryX<QvBmBlobObject>(QvBmBlobObject::desc()->createInstance());
        FUZZ_CHECK(made, "a blob object can be made");
        made->blobImpl()->setData(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return QvVariant(QvRxObjectPtr(made));
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    QvLmClass* m_entryClass;
    int m_nodes = 0;
    std::vector<QvRxObjectPtr> m_kept;
};

// One write of the value the bytes build through the entry of `index`.
void writeOnce(uint32_t index, const uint8_t* bytes, size_t size) {
    const Module& m = module();
    QvBmOutQueue queue;
    QvBmGenericObjectWriterContext context;
    context.classesContainer = m.container.get();
    context.outQueue = &queue;
    QvSmartPtr<CountingListener> listener = QvRxObjectImpl<CountingListener>::createObject();
    context.listeners.append(QvSmartPtr<WritingListener>(listener));
    const int32_t listenerRefs = listener->numRefs();
    const int32_t listenersRefs = context.listeners.bufferRefs();
    ValueBuilder builder(bytes, size, m.container->find(index));
    {
        const QvLmVariant value = builder.node();
        QvMemoryStreamBuf stream;
        try {
            m.container->writeObject(index, context, value, &stream);
        } catch (const QvError_NotThatKindOfClass&) {
            FUZZ_CHECK(stream.length() == 0, "a value refused for its kind writes nothing");
            FUZZ_CHECK(queue.entries().empty() && queue.staticValues().empty(),
                       "a value refused for its kind queues nothing");
            FUZZ_CHECK(listener->told == 0, "a value refused for its kind tells no listener");
        } catch (const QvError&) {
            // A null nested object, a fixed array of another length, a class without a write body:
            // raised where the write rules meet them, after what came before was written.
        }
    }
    builder.release();
    FUZZ_CHECK(listener->numRefs() == listenerRefs, "the listener's count is as it was");
    FUZZ_CHECK(context.listeners.bufferRefs() == listenersRefs, "the listeners' count is as it was");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t index = fuzz::pickedIndex(module().indices, data);
    fuzz::checkObjectsReleased([&] { writeOnce(index, data + 2, size - 2); });
    return 0;
}
