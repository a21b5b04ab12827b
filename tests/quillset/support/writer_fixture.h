#pragma once
// What the class writer tests share: the writer of a class index, object set-up helpers, and a
// fixture with the writer context of a call (recording queue, container, listeners and stream)
// that checks every counted object is gone afterwards. A test includes the declarations of the
// class writers it uses, <write2023/N.h> for class N (the whole side's header is for the sweeps).

#include "write_support.h"

#include <strake/named_writerswrite2023.h>

#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace writers_test {

template <uint32_t N, class T>
using W = QvBm::Format::version2023::Writers::CustomDirectWriter<QvBm::Format::version2023::Writers::Id<N>, T>;

inline QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

template <class C>
void setProp(const QvSmartPtr<C>& object, const char16_t* name, const QvLmVariant& value) {
    const QvLmProperty* p = C::desc()->findProperty(QvString(name));
    ASSERT_NE(p, nullptr) << "no property";
    ASSERT_EQ(object->setProperty(p, value), 0);
}

inline QvLmVariant arrayOf(std::initializer_list<int32_t> items) {
    QvArray<QvLmVariant> a;
    for (int32_t i : items) a.append(QvLmVariant(QvVariant(i)));
    return QvLmVariant(a);
}

// The code of the QvError that f raises, 0 when it raises none.
inline int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QvError& e) {
        return e.code();
    }
    return 0;
}

// A queued value as text: ids by handle, integers, the empty value, arrays as [...] (a typed one
// with its type code in front).
inline std::string shown(const QvLmVariant& v) {
    if (v.type() == QvLmVariant::kDbStub) return "id " + std::to_string(QvDbStub::handleOf(v.getDbStubPtr()).value());
    if (v.type() == QvLmVariant::kEmpty) return "empty";
    if (v.type() & QvLmVariant::kArray) {
        std::string t = v.type() == QvLmVariant::kVariantArray ? "[" : "t" + std::to_string(v.type()) + "[";
        const QvArray<QvLmVariant>& items = v.getVariantArray();
        for (int32_t i = 0; i < items.length(); ++i) t += (i ? ", " : "") + shown(items[i]);
        return t + "]";
    }
    return "int " + std::to_string(v.getInt32());
}

// A queued optional value at its default: the empty value of no class.
inline void expectEmptyProperty(const testkit::RecordingOutQueue::Call& call) {
    EXPECT_EQ(call.op, "class");
    EXPECT_EQ(call.name, "");
    EXPECT_TRUE(call.value.isEmpty());
}

// A value queued under a property as a new blob of the class T holding `size` bytes, which read
// back give the value (compared by value: padding bytes are no part of it).
template <class T>
void expectBlob(const testkit::RecordingOutQueue::Call& call, const char* property, const T& value,
                size_t size = sizeof(T)) {
    EXPECT_EQ(call.op, "property");
    EXPECT_EQ(call.name, property);
    auto blob = qvQueryX<QvBmBlobObject>(call.value.getRxObjectPtr());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<T>::value());
    ASSERT_EQ(blob->blobImpl()->size(), size);
    ASSERT_EQ(size, sizeof(T));
    T got{};
    std::memcpy(static_cast<void*>(&got), blob->blobImpl()->data(), sizeof got);
    EXPECT_TRUE(got == value);
}

// A queued optional point: without a point the empty property of no class, else a new blob of
// the point's 24 bytes queued under the property.
inline void expectOptionalPoint(const testkit::RecordingOutQueue::Call& call, const char* property,
                                const QvGePoint3d* point) {
    if (!point) return expectEmptyProperty(call);
    expectBlob(call, property, *point, 24);
}

// Every counted object a test made is gone once the test and its fixture are: checked after the
// derived fixture's members are destroyed.
class AuditedTest : public ::testing::Test {
protected:
    ~AuditedTest() override { EXPECT_EQ(audit.leakedObjects(), 0); }
    testkit::RefAudit audit;
};

// The writer context of a call with its recording queue, container and listeners.
class ClassWriterTest : public AuditedTest {
protected:
    void SetUp() override {
        container = testkit::RecordingClassesContainer::create();
        ctx.outQueue = &queue;
        ctx.classesContainer = container.get();
    }
    void TearDown() override {
        // Everything the test built is gone: the context's listener buffer is back to its one owner.
        if (ctx.listeners.length() > 0) {
            EXPECT_EQ(ctx.listeners.bufferRefs(), 1);
        }
    }
    QvSmartPtr<testkit::RecordingWritingListener> listen(const char* name) {
        auto l = testkit::RecordingWritingListener::create(name, &log);
        ctx.listeners.append(l);
        return l;
    }
    template <uint32_t N, class T>
    void write(const T& value) {
        W<N, T> w(ctx);
        w.write(value, &stream);
    }
    // What the class writer of index N writes for a value, on a stream of its own: the form of a
    // platform named writer, which is the platform's and not the test's to state.
    template <uint32_t N, class T>
    std::string writtenBy(const T& value) {
        testkit::RecordingStream s;
        W<N, T>(ctx).write(value, &s);
        return s.trace();
    }

    // One case of a table test: a queue of its own in the context, the stream and the log emptied;
    // the fixture's queue is back in the context when the case ends.
    struct FreshCall {
        explicit FreshCall(ClassWriterTest& test) : t(test) {
            t.ctx.outQueue = &queue;
            t.stream.clearTokens();
            t.log.events.clear();
        }
        ~FreshCall() { t.ctx.outQueue = &t.queue; }
        FreshCall(const FreshCall&) = delete;
        FreshCall& operator=(const FreshCall&) = delete;
        ClassWriterTest& t;
        testkit::RecordingOutQueue queue;
    };

    testkit::EventLog log;
    testkit::RecordingOutQueue queue;
    QvSmartPtr<testkit::RecordingClassesContainer> container;
    QvBmGenericObjectWriterContext ctx;
    testkit::RecordingStream stream;
};

}  // namespace writers_test
