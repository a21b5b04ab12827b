// The reader module against hostile streams. The first two bytes of an input pick one of the class
// indices the module registered (little-endian, modulo their number), the rest is the stream. The
// module is loaded through the platform's loader and every read goes through the entry function
// registered in its container, with a reading context, a queue and an unused-storage container of
// the caller's. A read must end in one of the errors the modules raise, release every object it
// made, and, when it fails, leave the caller's queue, storages and counts as they were.
#include <strake/strake.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "module_fuzz.h"

namespace {

// Tells nothing on, keeps nothing: the objects must go when the read is over.
class CountingListener : public ReadingListener {
public:
    void onObjectCreated(const QvSmartPtr<QvBmObject>&) override { ++created; }
    void onObjectRead(const QvSmartPtr<QvBmObject>&) override {}
    int64_t created = 0;
};

struct Module {
    QvSmartPtr<QvBm::Format::ClassesContainer> container;
    std::vector<uint32_t> indices;
};

const Module& module() {
    static const Module* m = [] {
        auto* made = new Module;
        made->container = fuzz::moduleContainer(u"gleaner");
        for (uint32_t i = 0; i < 0x10000; ++i)
            if (made->container->readersFactory(i)) made->indices.push_back(i);
        FUZZ_CHECK(!made->indices.empty(), "the module registered readers");
        return made;
    }();
    return *m;
}

// One read of `bytes` as the stream of class `index`; true when it succeeded.
bool readOnce(uint32_t index, const uint8_t* bytes, size_t size) {
    QvBmDynamicQueue queue;
    QvBmExDynamicTypeReadingContext context;
    context.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
    context.queue = &queue;
    QvSmartPtr<CountingListener> listener = QvRxObjectImpl<CountingListener>::createObject();
    context.listeners.append(QvSmartPtr<ReadingListener>(listener));
    const int32_t listenerRefs = listener->numRefs();
    QvMemoryStreamBuf stream(std::vector<uint8_t>(bytes, bytes + size));
    bool failed = true;
    try {
        QvLmVariant value = module().container->readObject(index, context, &stream);
        failed = false;
    } catch (const QvError&) {
    } catch (const std::length_error&) {
    } catch (const std::out_of_range&) {
    } catch (const std::bad_function_call&) {
    }
    FUZZ_CHECK(listener->numRefs() == listenerRefs, "the listener's count is as it was");
    if (failed) {
        FUZZ_CHECK(queue.entries().empty(), "a failed read queues nothing");
        FUZZ_CHECK(context.storagesContainer->size() == 0, "a failed read keeps no unused storage");
    }
    return !failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t index = fuzz::pickedIndex(module().indices, data);
    fuzz::checkObjectsReleased([&] { readOnce(index, data + 2, size - 2); });
    return 0;
}
