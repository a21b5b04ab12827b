// Every registered index called through its registered function: objects of its class for the
// object entries, an empty variant for the others. Each call writes or raises one of the errors
// the conversion and write rules name, and gives back every reference it took.
#include "quillset_module.h"
#include "quillset_writers_write2023.h"

#include <strake/formats.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::QvError_NoWriteBody;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;

namespace {

TEST(EntrySweep, EveryRegisteredIndexWritesOrRaisesANamedError) {
    QvSmartPtr<ClassesContainer> container = HostAppServices::container();
    testkit::RefAudit audit;  // the class container lives as long as its library
    // The queue keeps what it was handed (a blob property queues a new blob whatever its value):
    // it goes before the audit.
    auto queue = std::make_unique<testkit::RecordingOutQueue>();
    QvBmGenericObjectWriterContext ctx;
    ctx.outQueue = queue.get();
    ctx.classesContainer = container.get();
    ctx.listeners.append(QvSmartPtr<WritingListener>(testkit::RecordingWritingListener::create("L")));
    const int32_t bufferRefs = ctx.listeners.bufferRefs();

    std::map<std::string, int> outcomes;
    int objects = 0;
    for (uint32_t index = 12; index <= 4429; ++index) {
        if (index == 1245) continue;
        ASSERT_NE(container->writersFactory(index), nullptr) << index;
        QvLmClass* cls = container->find(index);
        QvRxObjectPtr object = cls ? cls->createInstance() : QvRxObjectPtr();
        if (cls) {
            ASSERT_TRUE(object) << index << " " << cls->name().toUtf8();
            ++objects;
        }
        const QvLmVariant value = object ? QvLmVariant(QvVariant(object)) : QvLmVariant();
        testkit::RecordingStream stream;
        std::string result = "written";
        try {
            container->writeObject(index, ctx, value, &stream);
        } catch (const QvError_NoWriteBody& e) {
            result = "not built";
            // A class without a body of its own names itself; one whose body stands names the class
            // it reached.
            const std::string message = e.what();
            if (object && message.find("class " + std::to_string(index) + " ") != std::string::npos) {
                EXPECT_NE(message.find(cls->name().toUtf8() + " "), std::string::npos) << index << ": " << message;
            }
        } catch (const QvError_NotThatKindOfClass&) {
            result = "NotThatKindOfClass";
            EXPECT_FALSE(object) << index << ": an object of the entry's own class";
        } catch (const QvError_InvalidIndex&) {
            result = "InvalidIndex";
        } catch (const QvError& e) {
            result = "QvError " + std::to_string(e.code());
            EXPECT_TRUE(e.code() == 295 || e.code() == 145) << index << ": " << e.what();
        }
        ++outcomes[result];
        EXPECT_EQ(ctx.listeners.bufferRefs(), bufferRefs) << index;
        if (object) {
            EXPECT_EQ(object->numRefs(), 2) << index << ": the object and the variant";
        }
    }
    EXPECT_EQ(objects, 3922);
    EXPECT_GT(outcomes["written"], 0);
    for (const auto& [what, n] : outcomes) std::cout << "  " << what << ": " << n << "\n";
    container.release();
    HostAppServices::cleanup();
    ctx.listeners = QvArray<QvSmartPtr<WritingListener>>();
    queue.reset();
    EXPECT_EQ(audit.leakedObjects(), 0);
}

}  // namespace
