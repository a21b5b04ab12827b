// The code the generator writes for write forms that no class of the project uses yet, run: a
// map written through a key and a value writer, a QvArray that the format fixes to three
// elements, classes whose bases stand in each other's files, an enumeration written unsigned, an
// array of colours, counted static integers, values converted into one variant (queued under a
// common class, or optional), values handed to a writer of another type, a class that holds its
// own class, a base part written by a named writer, and static integers of a fixed array.
#include "quillset_write2023_forms_a_0.h"
#include "quillset_write2023_forms_b_0.h"

#include <strake/qvbm/QvBmFormsBaseA.h>
#include <strake/qvbm/QvBmFormsBaseB.h>
#include <strake/qvbm/QvBmFormsCodes.h>
#include <strake/qvbm/QvBmFormsConverted.h>
#include <strake/qvbm/QvBmFormsEdge.h>
#include <strake/qvbm/QvBmFormsElsewhere.h>
#include <strake/qvbm/QvBmFormsHolder.h>
#include <strake/qvbm/QvBmFormsHoldsElsewhere.h>
#include <strake/qvbm/QvBmFormsLeaf.h>
#include <strake/qvbm/QvBmFormsMiddle.h>
#include <strake/qvbm/QvBmFormsNest.h>
#include <strake/qvbm/QvBmFormsQueued.h>
#include <strake/qvbm/QvBmFormsTable.h>
#include <strake/qvbm/QvBmFormsTableData.h>
#include <strake/qvbm/QvBmTagPair.h>
#include <testkit/recording_fakes.h>
#include <testkit/recording_stream.h>

#include <gtest/gtest.h>

using namespace QvBm::Format::version2023::Writers;
using testkit::RecordingStream;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

struct WriteContext {
    testkit::RecordingOutQueue queue;
    QvSmartPtr<testkit::RecordingClassesContainer> container = testkit::RecordingClassesContainer::create();
    QvBmGenericObjectWriterContext ctx;
    WriteContext() {
        ctx.outQueue = &queue;
        ctx.classesContainer = container.get();
    }
};

TEST(GeneratedForms, AMapThroughAKeyAndAValueWriterAndAnArrayOfFixedLength) {
    WriteContext w;
    auto holder = QvBmFormsHolder::createObject();
    QvBmFormsHolderInternalImpl* impl = QvBmFormsHolderInternalImpl::getInternalImpl(holder);
    impl->setMap({{2, id(8)}, {1, id(7)}});
    impl->setFixed(QvArray<double>{0.5, 1.5, 2.5});
    impl->setPairs({{id(9), -4}});
    impl->setGrid(QvArray<QvArray<int32_t>>{QvArray<int32_t>{1, 2}, QvArray<int32_t>{3, 4}});
    impl->setRows(QvArray<QvArray<double>>{QvArray<double>{0.25, 0.75}});
    RecordingStream s;
    CustomDirectWriter<Id<9012>, QvSmartPtr<QvBmFormsHolder>>(w.ctx).write(holder, &s);
    // The count, then each entry's key and value; three elements without a count; the count, then
    // each entry through the pair record; two arrays of two without counts; a count, then arrays of
    // two without counts.
    EXPECT_EQ(
        s.trace(),
        "int32 2, int32 1, FormsId0Writer 7, int32 2, FormsId0Writer 8, double 0.5, double 1.5, double 2.5, "
        "int32 1, FormsId0Writer 9, int32 -4, int32 1, int32 2, int32 3, int32 4, int32 1, double 0.25, double 0.75");
}

TEST(GeneratedForms, AnArrayOfAnotherLengthThanTheFormatFixesIsRefusedBeforeItIsWritten) {
    for (const QvArray<double>& fixed : {QvArray<double>{1.0, 2.0}, QvArray<double>{1.0, 2.0, 3.0, 4.0}}) {
        WriteContext w;
        auto holder = QvBmFormsHolder::createObject();
        QvBmFormsHolderInternalImpl::getInternalImpl(holder)->setFixed(fixed);
        RecordingStream s;
        EXPECT_THROW((CustomDirectWriter<Id<9012>, QvSmartPtr<QvBmFormsHolder>>(w.ctx).write(holder, &s)),
                     QvError_InvalidIndex);
        EXPECT_EQ(s.trace(), "int32 0") << "the empty map before it, nothing of the array";
    }
}

TEST(GeneratedForms, AnInnerArrayOfAnotherLengthIsRefusedBeforeAnyValueOfTheFieldIsWritten) {
    using Grid = QvArray<QvArray<int32_t>>;
    struct Case {
        const char* what;
        Grid grid;
        QvArray<QvArray<double>> rows;
    } cases[] = {
        {"the second inner array too long", Grid{QvArray<int32_t>{1, 2}, QvArray<int32_t>{3, 4, 5}}, {}},
        {"the first inner array too short", Grid{QvArray<int32_t>{1}, QvArray<int32_t>{3, 4}}, {}},
        {"an inner array under a count", Grid{QvArray<int32_t>{1, 2}, QvArray<int32_t>{3, 4}},
         QvArray<QvArray<double>>{QvArray<double>{0.5, 1}, QvArray<double>{2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteContext w;
        auto holder = QvBmFormsHolder::createObject();
        auto* impl = QvBmFormsHolderInternalImpl::getInternalImpl(holder);
        impl->setFixed(QvArray<double>{1, 2, 3});
        impl->setGrid(c.grid);
        impl->setRows(c.rows);
        RecordingStream s;
        EXPECT_THROW((CustomDirectWriter<Id<9012>, QvSmartPtr<QvBmFormsHolder>>(w.ctx).write(holder, &s)),
                     QvError_InvalidIndex);
        const std::string before = "int32 0, double 1, double 2, double 3, int32 0";
        EXPECT_EQ(s.trace(), c.rows.isEmpty() ? before : before + ", int32 1, int32 2, int32 3, int32 4");
    }
}

TEST(GeneratedForms, BasesInEachOthersFilesWriteEveryLevel) {
    WriteContext w;
    auto leaf = QvBmFormsLeaf::createObject();
    QvBmFormsBaseAInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsBaseA>(leaf))->setCount(3);
    QvBmFormsBaseBInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsBaseB>(leaf))->setLabel(QvString(u"L"));
    QvBmFormsMiddleInternalImpl::getInternalImpl(QvSmartPtr<QvBmFormsMiddle>(leaf))->setFlag(true);
    RecordingStream s;
    CustomDirectWriter<Id<9021>, QvSmartPtr<QvBmFormsLeaf>>(w.ctx).write(leaf, &s);
    EXPECT_EQ(s.trace(), "int32 3, string \"L\", bool true");
    EXPECT_TRUE(leaf->isKindOf(QvBmFormsBaseA::desc()));
}

TEST(GeneratedForms, ValuesConvertedIntoOneVariantAreQueuedUnderAClassOrAsOptionalValues) {
    auto queued = QvBmFormsQueued::createObject();
    QvBmFormsQueuedInternalImpl* impl = QvBmFormsQueuedInternalImpl::getInternalImpl(queued);
    QvBmTagPair tag{};
    for (uint8_t i = 0; i < 8; ++i) tag.bytes[i] = uint8_t(i + 1);
    QvGUID key{};
    key.data1 = 77;
    struct Case {
        const char* what;
        std::map<QvBmObjectId, QvLmVariant> params, paramSet;
        QvArray<QvBmObjectId> ids;
        QvGUID key;
        std::map<QvBmTagPair, QvBmObjectId> geom;
        const char* queue;
    } cases[] = {
        {"every value empty or null: the class-queued map is converted all the same",
         {},
         {},
         {},
         QvGUID::kNull,
         {},
         "class ParamValueSetDouble: t271[]; class ParamValueSetElementId: t271[]; class : empty; class : empty; "
         "class : empty; class : empty"},
        {"every value set: each map entry [id, [value]] in key order",
         {{id(9), QvVariant(2.5)}, {id(3), QvLmVariant()}},
         {{id(4), QvLmVariant(id(8).stub())}},
         QvArray<QvBmObjectId>{id(7), QvBmObjectId(), id(6)},
         key,
         {{tag, id(5)}},
         "class ParamValueSetDouble: t271[[id 3, [empty]], [id 9, [double 2.5]]]; "
         "class ParamValueSetElementId: t271[[id 3, [empty]], [id 9, [double 2.5]]]; "
         "property ParamSet: t271[[id 4, [id 8]]]; property Ids: t269[id 7, id 0, id 6]; property Key: guid 77; "
         "property Geom: t271[[blob 1 2 3 4 5 6 7 8, id 5]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteContext w;
        impl->setParams(c.params);
        impl->setParamSet(c.paramSet);
        impl->setIds(c.ids);
        impl->setKey(c.key);
        impl->setGeom(c.geom);
        RecordingStream s;
        CustomDirectWriter<Id<9015>, QvSmartPtr<QvBmFormsQueued>>(w.ctx).write(queued, &s);
        // One handle per field in either case.
        EXPECT_EQ(s.trace(), "handle 1, handle 2, handle 3, handle 4, handle 5, handle 6");
        EXPECT_EQ(testkit::describe(w.queue), c.queue);
    }
}

TEST(GeneratedForms, ValuesHandedToAWriterOfAnotherTypeOrAsTheSameBits) {
    WriteContext w;
    auto converted = QvBmFormsConverted::createObject();
    QvBmFormsConvertedInternalImpl* impl = QvBmFormsConvertedInternalImpl::getInternalImpl(converted);
    impl->setFieldId(-1);
    impl->setIdx(id(7));
    impl->setParameter(QvBmParameterId(id(9)));
    impl->setFlags(-1);
    for (const bool utility : {false, true}) {
        impl->setUtility(utility);
        RecordingStream s;
        CustomDirectWriter<Id<9016>, QvSmartPtr<QvBmFormsConverted>>(w.ctx).write(converted, &s);
        // A bool as the int32 0 or 1, an int32 in the first four bytes of a schedule field id, the
        // element id in a colour id, the element id a parameter id holds; a signed byte as its eight
        // bits.
        EXPECT_EQ(s.trace(),
                  std::string(utility ? "int32 1" : "int32 0") +
                      ", FormsScheduleFieldId0Writer 255 255 255 255 0 0 0 0, FormsColorId0Writer 7, FormsId0Writer 9, "
                      "uint8 255");
    }
}

TEST(GeneratedForms, ASubObjectOfAClassWithoutAWriteBodyRaisesNamingTheClass) {
    WriteContext w;
    auto holder = QvBmFormsHoldsElsewhere::createObject();
    auto* impl = QvBmFormsHoldsElsewhereInternalImpl::getInternalImpl(holder);
    impl->setLabel(u"I");
    impl->setPart(QvBmFormsElsewhere::createObject());
    RecordingStream s;
    try {
        CustomDirectWriter<Id<9018>, QvSmartPtr<QvBmFormsHoldsElsewhere>>(w.ctx).write(holder, &s);
        FAIL() << "no exception";
    } catch (const QvError& e) {
        EXPECT_NE(std::string(e.what()).find("class 9017 QvBmFormsElsewhere"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.trace(), "string \"I\"");  // everything before the sub-object
}

TEST(GeneratedForms, AnEnumerationUnsignedAnArrayOfColoursAndCountedStaticIntegers) {
    WriteContext w;
    auto codes = QvBmFormsCodes::createObject();
    QvBmFormsCodesInternalImpl* impl = QvBmFormsCodesInternalImpl::getInternalImpl(codes);
    impl->setAlign(static_cast<QvBm::FormsAlign::Enum>(-1));
    // Method 200 packs to 0x01000000 whatever its red, green and blue; otherwise red is the low byte.
    impl->setStripes({QvBmCmColor(200, 1, 2, 3), QvBmCmColor(0, 0x11, 0x22, 0x33)});
    QvArray<QvLmVariant> elems;
    for (int32_t v : {7, -2}) elems.append(QvLmVariant(QvVariant(v)));
    const QvLmProperty* p = QvBmFormsCodes::desc()->findProperty(QvString(u"Elems"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(codes->setProperty(p, QvLmVariant(elems)), 0);
    RecordingStream s;
    CustomDirectWriter<Id<9013>, QvSmartPtr<QvBmFormsCodes>>(w.ctx).write(codes, &s);
    // The enumerator's 32 bits unsigned; both colour codes with no count; the element count, then
    // each element's static integer unsigned, nothing queued.
    EXPECT_EQ(s.trace(), "uint32 4294967295, uint32 16777216, uint32 3351057, int32 2, uint32 7, uint32 4294967294");
    ASSERT_EQ(w.queue.calls().size(), 2u);
    for (const auto& call : w.queue.calls()) EXPECT_EQ(call.op, "static");
}

// A chain of n nested objects, the innermost first written with depth 1.
QvSmartPtr<QvBmFormsNest> nestChain(int n) {
    QvSmartPtr<QvBmFormsNest> inner;
    for (int depth = 1; depth <= n; ++depth) {
        auto outer = QvBmFormsNest::createObject();
        auto* impl = QvBmFormsNestInternalImpl::getInternalImpl(outer);
        impl->setDepth(depth);
        if (inner) impl->setChildren({{depth, inner}});
        inner = outer;
    }
    return inner;
}

TEST(GeneratedForms, NestingThroughOwnClassIsBoundedAndTheBoundUnwindsCleanly) {
    testkit::RefAudit audit;
    {
        WriteContext w;
        testkit::EventLog log;
        w.ctx.listeners.append(testkit::RecordingWritingListener::create("L", &log));
        {
            // 256 levels are written in full, depth first.
            RecordingStream s;
            CustomDirectWriter<Id<9022>, QvSmartPtr<QvBmFormsNest>>(w.ctx).write(nestChain(256), &s);
            EXPECT_EQ(s.tokens().size(), 3u * 255 + 2);
            EXPECT_EQ(s.tokens().front(), "int32 1");
            EXPECT_EQ(s.tokens().back(), "int32 256");
        }
        {
            // A 257th level raises 145 before anything of it is written; the guard is undone on the way
            // out, so the next write starts at depth 0 again.
            RecordingStream s;
            EXPECT_THROW((CustomDirectWriter<Id<9022>, QvSmartPtr<QvBmFormsNest>>(w.ctx).write(nestChain(257), &s)),
                         QvError);
            EXPECT_EQ(s.tokens().size(), 2u * 256) << "256 levels' counts and keys, no token of the 257th";
            RecordingStream again;
            CustomDirectWriter<Id<9022>, QvSmartPtr<QvBmFormsNest>>(w.ctx).write(nestChain(256), &again);
            EXPECT_EQ(again.tokens().size(), 3u * 255 + 2);
        }
        {
            // An object that holds itself.
            auto loop = QvBmFormsNest::createObject();
            auto* impl = QvBmFormsNestInternalImpl::getInternalImpl(loop);
            impl->setChildren({{0, loop}});
            RecordingStream s;
            try {
                CustomDirectWriter<Id<9022>, QvSmartPtr<QvBmFormsNest>>(w.ctx).write(loop, &s);
                ADD_FAILURE() << "no error";
            } catch (const QvError& e) {
                EXPECT_EQ(e.code(), 145);
            }
            impl->setChildren({});  // breaks the cycle of counted pointers
        }
        EXPECT_EQ(w.ctx.listeners.bufferRefs(), 1);
    }
    EXPECT_EQ(audit.leakedObjects(), 0);
}

TEST(GeneratedForms, ABasePartByANamedWriterIsWrittenByItAfterOneListenerCall) {
    testkit::RefAudit audit;
    {
        WriteContext w;
        testkit::EventLog log;
        auto listener = testkit::RecordingWritingListener::create("L", &log);
        w.ctx.listeners.append(listener);
        auto data = QvBmFormsTableData::createObject();
        QvBmFormsTableDataInternalImpl::getInternalImpl(data)->setRows(5);
        EXPECT_TRUE(data->isKindOf(QvBmFormsTable::desc()));
        RecordingStream s;
        CustomDirectWriter<Id<9023>, QvSmartPtr<QvBmFormsTableData>>(w.ctx).write(data, &s);
        // The named writer's record of the base part (set: 1) before the own field; the named writer
        // tells no listener, so the object is told once.
        EXPECT_EQ(s.trace(), "FormsTable0Writer 1, int32 5");
        EXPECT_EQ(listener->objects().size(), 1u);
    }
    EXPECT_EQ(audit.leakedObjects(), 0);
}

TEST(GeneratedForms, AFixedArrayOfStaticIntegersWritesItsFirstElementsOrFailsAtAMissingOne) {
    struct Case {
        const char* what;
        std::vector<int32_t> items;
        const char* trace;
        bool fails;
    } cases[] = {
        {"two", {7, -1}, "uint32 7, uint32 4294967295", false},
        {"more than two: the rest is not written", {1, 2, 3}, "uint32 1, uint32 2", false},
        {"one: written, then the missing one fails", {5}, "uint32 5", true},
        {"none", {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteContext w;
        auto edge = QvBmFormsEdge::createObject();
        QvArray<QvLmVariant> items;
        for (int32_t i : c.items) items.append(QvLmVariant(QvVariant(i)));
        ASSERT_EQ(edge->setProperty(QvBmFormsEdge::desc()->findProperty(QvString(u"Ends")), QvLmVariant(items)), 0);
        RecordingStream s;
        auto write = [&] { CustomDirectWriter<Id<9024>, QvSmartPtr<QvBmFormsEdge>>(w.ctx).write(edge, &s); };
        if (c.fails) EXPECT_THROW(write(), QvError_InvalidIndex);
        else write();
        EXPECT_EQ(s.trace(), c.trace);
        for (const auto& call : w.queue.calls()) EXPECT_EQ(call.op, "static") << "nothing is queued";
    }
}

}  // namespace
