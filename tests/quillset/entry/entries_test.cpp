// Writer entry functions through the functions the module registers: golden traces of classes
// whose write bodies stand, and the inline rules end to end.
#include "quillset_module.h"
#include "quillset_writers_write2023.h"

#include <strake/formats.h>
#include <strake/qvbm/QvBmACDPtrWrapper.h>
#include <strake/qvbm/QvBmAPropertyFloat3.h>
#include <strake/qvbm/QvBmDatabase.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

#include "saver_values.h"

#include <functional>
#include <limits>

using QvBm::Format::ClassesContainer;
using QvBm::Format::version2023::Writers::Internals::HostAppServices;
using namespace saver_values;

namespace {

// The registered functions of a container the writers were registered in, called as the saver
// calls them, with one listener in the context.
class EntryTest : public ::testing::Test {
protected:
    // The context receives plain addresses of the queue and the container, so both must outlive
    // every write. The listener reports into log under the name L, the prefix seen in the expected
    // texts.
    void SetUp() override {
        container = HostAppServices::container();
        ctx.outQueue = &queue;
        ctx.classesContainer = container.get();
        listener = testkit::RecordingWritingListener::create("L", &log);
        ctx.listeners.append(QvSmartPtr<WritingListener>(listener));
    }
    void TearDown() override {
        // A count of 1 means no write kept a share of the listener array after it finished. The
        // container is let go before cleanup(), and since ctx still holds its plain address,
        // nothing may be written after this point.
        EXPECT_EQ(ctx.listeners.bufferRefs(), 1);
        container.release();
        HostAppServices::cleanup();
    }
    // Writes through the registered function; returns what it raised ("" for nothing).
    std::string write(uint32_t index, const QvLmVariant& value) {
        // Taken before the call and compared after it, also when the write raised, because
        // outcome() turns the exception into text and control comes back here. An entry therefore
        // has to give up its share of the listener array on its error path too.
        const int32_t refs = ctx.listeners.bufferRefs();
        std::string r = outcome([&] { container->writeObject(index, ctx, value, &stream); });
        EXPECT_EQ(ctx.listeners.bufferRefs(), refs) << index;
        return r;
    }

    // This pointer keeps the container alive; the context holds only its address.
    QvSmartPtr<ClassesContainer> container;
    // Declared before the listener that writes to it. Members are destroyed in reverse order, so
    // the context and the listener go first and the log outlasts them.
    testkit::EventLog log;
    testkit::RecordingOutQueue queue;
    testkit::RecordingStream stream;
    QvSmartPtr<testkit::RecordingWritingListener> listener;
    QvBmGenericObjectWriterContext ctx;
};

TEST_F(EntryTest, ObjectEntriesWriteTheGoldenTraceOfTheirClass) {
    auto w = QvBmACDPtrWrapper::createObject();
    // The preset -1 appears in the trace as an unsigned 32-bit number: 2^32 - 1 = 4294967295.
    queue.presetStaticInteger(-1);
    EXPECT_EQ(write(16, obj(QvRxObjectPtr(w))), "");
    EXPECT_EQ(stream.trace(), "uint32 4294967295");
    EXPECT_EQ(log.joined(), "L writing QvBmACDPtrWrapper");
    // Back to the one reference of w, so neither the variant nor the entry kept the object.
    EXPECT_EQ(w->numRefs(), 1);

    // Tokens pile up from one write to the next, so the stream is emptied before the second class
    // is traced.
    stream.clearTokens();
    auto p = QvBmAPropertyFloat3::createObject();
    // 1e39 lies above the largest float, about 3.4e38. This class narrows it without a check and
    // the trace shows inf, whereas the checked float of entry 4342 raises an error for such a
    // value.
    QvBmAPropertyFloat3InternalImpl::getInternalImpl(p)->setValue({0.5, 1e39, -2.0});
    EXPECT_EQ(write(53, obj(QvRxObjectPtr(p))), "");
    EXPECT_EQ(stream.trace(), "string \"\", handle 1, int32 0, float 0.5, float inf, float -2");
    EXPECT_EQ(p->numRefs(), 1);
}

TEST_F(EntryTest, ObjectEntryFailures) {
    // An empty variant becomes a null pointer, which the write body refuses.
    EXPECT_EQ(write(16, QvLmVariant()), "QvError 295");
    // An object of the wrong class is refused while the variant is being converted, so this error
    // differs from that of the null pointer above.
    EXPECT_EQ(write(16, obj(QvRxObjectPtr(QvBmObject::createObject()))), "NotThatKindOfClass");
    // Checked after both failures, so neither may have put a token in the stream or reached the
    // listener.
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(log.joined(), "") << "nothing converted, nobody told";
}

TEST_F(EntryTest, InlineRulesEndToEnd) {
    const double max = 3.4028234663852886e38;
    // Left unset on purpose: a variant with nothing in it must reach the writer as a null pointer,
    // traced as 0.
    QvLmVariant emptyWeak;
    auto db = QvBmDatabase::createObject();
    QvLmVariant dbWeak;
    // A weak variant takes no reference, so db and plain must stay in scope until the loop has
    // finished.
    dbWeak.setRxObjectWeakPtr(db.get());
    QvLmVariant wrongWeak;
    auto plain = QvBmObject::createObject();
    wrongWeak.setRxObjectWeakPtr(plain.get());
    // Two points of three doubles, 6 * 8 = 48 bytes. The case that passes 24 bytes hands over just
    // the first point.
    const QvGeExtents3d box{{1, 2, 3}, {4, 5, 6}};
    auto makeBlob = [](QvLmClass* tag, const void* bytes, uint32_t size) {
        QvSmartPtr<QvBmBlobObject> b = qvQueryX<QvBmBlobObject>(QvBmBlobObject::desc()->createInstance());
        b->blobImpl()->setData(tag, bytes, size);
        return obj(QvRxObjectPtr(b));
    };
    struct Case {
        const char* what;
        uint32_t index;
        QvLmVariant value;
        const char* raised;
        const char* trace;
    };
    // A failing case expects an empty trace even when its first element is good: with "a" and NaN,
    // the string is not written either. Both members are thus converted before the first token
    // goes out, and a refused value leaves no half-written pair in the stream.
    const Case cases[] = {
        {"checked float at the largest float", 4342, tuple({v(QvVariant(u"a")), v(QvVariant(max))}), "",
         "string \"a\", float 3.4028235e+38"},
        {"checked float at the next double", 4342,
         tuple({v(QvVariant(u"a")), v(QvVariant(std::nextafter(max, std::numeric_limits<double>::infinity())))}),
         "QvError 145", ""},
        {"checked float of NaN", 4342, tuple({v(QvVariant(u"a")), v(QvVariant(std::nan("")))}), "QvError 145", ""},
        {"one-element tuple", 4342, tuple({v(QvVariant(u"a"))}), "InvalidIndex", ""},
        {"three-element tuple", 4342, tuple({v(QvVariant(u"b")), v(QvVariant(1.5)), v(QvVariant(u"c"))}), "",
         "string \"b\", float 1.5"},
        {"tuple element of an empty tuple", 602, tuple({}), "InvalidIndex", ""},
        {"tuple element of two", 602, tuple({v(QvVariant(int32_t(7))), v(QvVariant(u"x"))}), "",
         "ParamStorage0Writer 6"},
        {"inline blob", 316, makeBlob(QvBmClassForBlob<QvGeExtents3d>::value(), &box, 48), "",
         "Outline0Writer 1 2 3 4 5 6"},
        {"inline blob of another tag", 316, makeBlob(QvBmClassForBlob<QvGePoint3d>::value(), &box, 48), "QvError 295",
         ""},
        {"inline blob too short", 316, makeBlob(QvBmClassForBlob<QvGeExtents3d>::value(), &box, 24), "QvError 295", ""},
        {"inline blob of no object", 316, QvLmVariant(), "QvError 295", ""},
        {"weak pointer from an empty variant", 38, emptyWeak, "", "ControlledDocAccess0Writer 0"},
        {"weak pointer to a database", 38, dbWeak, "", "ControlledDocAccess0Writer 1"},
        {"weak pointer to an object of another class", 38, wrongWeak, "NotThatKindOfClass", ""},
        // An id built from a GUID keeps all of its 16 bytes.
        {"GUID id", 34, QvLmVariant(QvGUID{0x04030201u, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}}), "",
         "AddInId0Writer 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"},
    };
    // The stream is cleared for each case, because a successful one leaves tokens that would spoil
    // the next comparison.
    for (const Case& c : cases) {
        stream.clearTokens();
        EXPECT_EQ(write(c.index, c.value), c.raised) << c.what;
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
    // Neither the weak variant nor the writes left a reference behind, so db is still the only
    // owner.
    EXPECT_EQ(db->numRefs(), 1);
}

// The four entries of a descriptor write the class or property descriptor they are handed, as a
// reader's result variant carries it (its address, weak); an empty variant is the null one.
TEST_F(EntryTest, DescriptorEntriesWriteTheDescriptorTheyAreHanded) {
    // The variants below carry the addresses of this local and of its property, so it has to
    // outlive the loop.
    QvLmClass schema(u"EntrySchema", QvBmObject::desc());
    QvLmProperty* field = schema.addProperty(u"EntryField", QvVariant::kVariant);
    // The fields are chosen so that the bytes count up from 1: stored low byte first, 0x04030201
    // gives 1 2 3 4, 0x0605 gives 5 6 and 0x0807 gives 7 8, followed by 9 to 16.
    const QvGUID guid{0x04030201u, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
    struct Case {
        uint32_t index;
        QvLmVariant value;
        const char* trace;
    };
    // The trace shows the descriptor's name, which proves that the right address arrived. Entry
    // 1297 takes a pair and writes the GUID before the class. A null descriptor is written as an
    // empty name and is no error.
    const Case cases[] = {
        {722, descriptor(&schema), "ClassDefinitionRef0Writer \"EntrySchema\""},
        {1294, descriptor(field), "ESField0Writer \"EntryField\""},
        {1295, descriptor(&schema), "ESSchema0Writer \"EntrySchema\""},
        {1297, tuple({QvLmVariant(guid), descriptor(&schema)}),
         "GUIDvalue0Writer 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16, ESSchema0Writer \"EntrySchema\""},
        {1294, QvLmVariant(), "ESField0Writer \"\""},
        {1295, QvLmVariant(), "ESSchema0Writer \"\""},
    };
    for (const Case& c : cases) {
        stream.clearTokens();
        EXPECT_EQ(write(c.index, c.value), "") << c.index;
        EXPECT_EQ(stream.trace(), c.trace) << c.index;
    }
}

// Every entry that takes a weak pointer, handed a value of every kind: its own kind and null are
// written; any other kind is refused before anything is written, whatever address it carries.
TEST_F(EntryTest, WeakPointerEntriesWriteTheirOwnKindAndRefuseEveryOther) {
    // The names matter: the expected traces below spell out WeakSchema and WeakField.
    QvLmClass schema(u"WeakSchema", QvBmObject::desc());
    QvLmProperty* field = schema.addProperty(u"WeakField", QvVariant::kVariant);
    QvRxClass* runtime =
        newQvRxClass(u"WeakRuntimeClass", QvRxObject::desc(), nullptr, 0, 0, 0, u"", u"", nullptr, 0, nullptr, nullptr);
    auto db = QvBmDatabase::createObject();
    auto other = QvBmObject::createObject();
    const QvGUID guid{0x04030201u, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}};
    // The kind decides the expected result. kNull is taken by every entry, kOther matches no
    // entry's takes and is always refused, and the rest are accepted just where they equal it.
    enum Kind { kNull, kDatabase, kClass, kProperty, kOther };
    struct Value {
        const char* what;
        QvLmVariant value;
        Kind kind;
    };
    // Null counts as null whatever type it was stored as, so a null property is accepted even by a
    // class entry. The number holding the address of schema must be refused, since the type of the
    // variant decides and not its bits. Arrays and maps that contain a fitting pointer are refused
    // too, because entries do not look inside them.
    const Value values[] = {
        {"empty", QvLmVariant(), kNull},
        {"null weak object", weak(nullptr), kNull},
        {"null class", descriptor(static_cast<const QvRxClass*>(nullptr)), kNull},
        {"null property", descriptor(static_cast<const QvLmProperty*>(nullptr)), kNull},
        {"null counted object", obj(QvRxObjectPtr()), kNull},
        {"weak database", weak(db.get()), kDatabase},
        {"counted database", obj(QvRxObjectPtr(db)), kDatabase},
        {"class", descriptor(&schema), kClass},
        {"property", descriptor(field), kProperty},
        {"weak object of another class", weak(other.get()), kOther},
        {"counted object of another class", obj(QvRxObjectPtr(other)), kOther},
        {"run-time class of no object model", descriptor(runtime), kOther},
        {"bool", v(QvVariant(true)), kOther},
        {"int32", v(QvVariant(int32_t(7))), kOther},
        {"address as a number", v(QvVariant(uint64_t(reinterpret_cast<uintptr_t>(&schema)))), kOther},
        {"double", v(QvVariant(2.5)), kOther},
        {"string", v(QvVariant(u"WeakSchema")), kOther},
        {"GUID", QvLmVariant(guid), kOther},
        {"id", QvLmVariant(QvDbStub::forHandle(QvDbHandle(5))), kOther},
        {"untyped array", tuple({descriptor(&schema)}), kOther},
        {"typed array of objects", QvLmVariant(QvVariant::kObjectArray, QvArray<QvLmVariant>{obj(QvRxObjectPtr(db))}),
         kOther},
        {"map", QvLmVariant(QvVariant::kMap, QvArray<QvLmVariant>{tuple({descriptor(&schema), descriptor(field)})}),
         kOther},
    };
    struct Entry {
        uint32_t index;
        Kind takes;
        const char* writer;
        bool inPair;  // the pointer is element 1 of a [GUID, pointer] tuple
    };
    // Different entries can share a kind: 722, 1295 and 1297 take a class, 38 and 454 a database.
    // A new entry for a weak pointer needs a row here to be covered.
    const Entry entries[] = {
        {722, kClass, "ClassDefinitionRef0Writer", false},
        {1295, kClass, "ESSchema0Writer", false},
        {1297, kClass, "ESSchema0Writer", true},
        {1294, kProperty, "ESField0Writer", false},
        {38, kDatabase, "ControlledDocAccess0Writer", false},
        {454, kDatabase, "ControlledConstDocAccess0Writer", false},
    };
    // Six entries times 22 values make 132 writes. Each class or property entry accepts the five
    // nulls and one value, and each database entry the five nulls and two values, the weak and the
    // counted database.
    for (const Entry& e : entries) {
        for (const Value& value : values) {
            const std::string what = std::to_string(e.index) + " given " + value.what;
            const bool taken = value.kind == kNull || value.kind == e.takes;
            // Stays empty for a refused value, which makes the trace check below demand that
            // nothing was written. For entry 1297 this covers the GUID as well, although that
            // element is valid.
            std::string written;
            if (taken) {
                const bool set = value.kind != kNull;
                written = e.inPair ? "GUIDvalue0Writer 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16, " : "";
                written += std::string(e.writer) + " ";
                // A database shows up as 1 or 0 for set or null; a descriptor shows its quoted
                // name, empty when null.
                if (e.takes == kDatabase) written += set ? "1" : "0";
                else written += !set ? "\"\"" : e.takes == kClass ? "\"WeakSchema\"" : "\"WeakField\"";
            }
            stream.clearTokens();
            // For entry 1297 the value is wrapped behind a valid GUID, so a refusal can only be
            // due to the second element.
            EXPECT_EQ(write(e.index, e.inPair ? tuple({QvLmVariant(guid), value.value}) : value.value),
                      taken ? "" : "NotThatKindOfClass")
                << what;
            EXPECT_EQ(stream.trace(), written) << what;
        }
    }
    // The two variants are the counted database and the typed array that holds it. The weak one
    // adds none, and values is still in scope, so 3 also shows that no write kept a reference.
    EXPECT_EQ(db->numRefs(), 3) << "the database and its two variants";
    // Has to come after the loop, as values still holds the address of this class. The
    // expectations above do not return early, so the release is reached even when one fails.
    deleteQvRxClass(runtime);
}

}  // namespace
