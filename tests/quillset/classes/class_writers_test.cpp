// Golden traces of the generated 2023 class writers: the exact token sequence of a class's
// fields, written by hand, for classes that between them cover the forms; and the failures of the
// common write body. Reference counts are checked after every call, also when it throws.
#include "writer_fixture.h"

#include <write2023/16.h>
#include <write2023/19.h>
#include <write2023/28.h>
#include <write2023/41.h>
#include <write2023/50.h>
#include <write2023/53.h>
#include <write2023/63.h>
#include <write2023/82.h>
#include <write2023/86.h>
#include <write2023/147.h>
#include <write2023/201.h>
#include <write2023/212.h>
#include <write2023/229.h>
#include <write2023/234.h>
#include <write2023/283.h>
#include <write2023/307.h>
#include <write2023/384.h>
#include <write2023/1435.h>
#include <write2023/3768.h>
#include <write2023/4348.h>
#include <write2023/4359.h>
#include <write2023/4386.h>
#include <write2023/4428.h>

#include <strake/qvbm/QvBmACDPtrWrapper.h>
#include <strake/qvbm/QvBmAProperties.h>
#include <strake/qvbm/QvBmAProperty.h>
#include <strake/qvbm/QvBmAPropertyDouble44.h>
#include <strake/qvbm/QvBmAPropertyFloat3.h>
#include <strake/qvbm/QvBmARasterImage.h>
#include <strake/qvbm/QvBmAUID.h>
#include <strake/qvbm/QvBmAUnits.h>
#include <strake/qvbm/QvBmAbbreviationItem.h>
#include <strake/qvbm/QvBmAdaptiveOwnerFamBaseCell.h>
#include <strake/qvbm/QvBmAdaptiveOwnerFamCell.h>
#include <strake/qvbm/QvBmAnalysisDisplayColorEntry.h>
#include <strake/qvbm/QvBmAnalysisDisplayColorSettings.h>
#include <strake/qvbm/QvBmAnalysisResultSchema.h>
#include <strake/qvbm/QvBmAnalyticalChainInfo.h>
#include <strake/qvbm/QvBmAnalyticalModelCell.h>
#include <strake/qvbm/QvBmAnalyticalModelFamilyInstance.h>
#include <strake/qvbm/QvBmAnalyticalOctreeIntern.h>
#include <strake/qvbm/QvBmDatabase.h>
#include <strake/qvbm/QvBmEnergyAnalysisAirLoop.h>
#include <strake/qvbm/QvBmNOBLE_PostedWarning.h>

#include <cmath>
#include <limits>

using namespace QvBm::Format::version2023::Writers;
using namespace QvBm::Format::version2023::Internals;
using namespace writers_test;

namespace {

// -- Golden traces ------------------------------------------------------------------------------

TEST_F(ClassWriterTest, DatabaseWritesTenPropertiesBeforeItsGettersAndFailsOnANullDevBranchInfo) {
    auto db = QvBmDatabase::createObject();
    auto* impl = QvBmDatabaseInternalImpl::getInternalImpl(db);
    impl->setOwnerFamilyId(id(7));
    impl->setOwnerFamilyContainingGroupId(id(8));
    setProp(db, u"AppInfoArr", arrayOf({1, 2}));
    setProp(db, u"RootDatabase", QvLmVariant(QvVariant(int32_t(5))));
    auto l = listen("A");
    EXPECT_THROW(
        {
            try {
                write<28>(db);
            } catch (const QvError& e) {
                EXPECT_EQ(e.code(), 295);
                throw;
            }
        },
        QvError);
    // Eight handles, the two counted handles of "AppInfoArr" and the static integer come first,
    // then the two ids; the null sub-object of class 29 stops the body.
    EXPECT_EQ(stream.trace(),
              "handle 1, int32 2, handle 2, handle 3, handle 4, uint32 5, handle 5, handle 6, handle 7, handle 8, "
              "handle 9, handle 10, ElementId0Writer 7, ElementId0Writer 8");
    ASSERT_EQ(queue.calls().size(), 11u);
    EXPECT_EQ(queue.calls()[0].name, "ElementTable");
    EXPECT_EQ(queue.calls()[1].name, "AppInfoArr");
    EXPECT_EQ(queue.calls()[2].name, "AppInfoArr");
    EXPECT_EQ(queue.calls()[2].value, QvLmVariant(QvVariant(int32_t(2))));
    EXPECT_EQ(queue.calls()[3].name, "ContentTable");
    EXPECT_EQ(queue.calls()[4].op, "static");
    EXPECT_EQ(queue.calls()[4].name, "RootDatabase");
    EXPECT_EQ(queue.calls()[10].name, "NobleSecondaryData");
    EXPECT_EQ(log.joined(), "A writing QvBmDatabase");
    EXPECT_EQ(db->numRefs(), 1);
}

TEST_F(ClassWriterTest, APropertyDouble44WritesTheBasePartThenSixteenDoublesWithoutACount) {
    auto p = QvBmAPropertyDouble44::createObject();
    std::array<double, 16> v;
    for (int i = 0; i < 16; ++i) v[i] = i + 0.5;
    QvBmAPropertyDouble44InternalImpl::getInternalImpl(p)->setValue(v);
    QvBmAPropertyInternalImpl::getInternalImpl(QvSmartPtr<QvBmAProperty>(p))->setName(u"Grid");
    setProp(p, u"AConnected", arrayOf({4}));
    auto l = listen("A");
    write<50>(p);
    EXPECT_EQ(stream.trace(),
              "string \"Grid\", handle 1, int32 1, handle 2, double 0.5, double 1.5, double 2.5, double 3.5, "
              "double 4.5, double 5.5, double 6.5, double 7.5, double 8.5, double 9.5, double 10.5, double 11.5, "
              "double 12.5, double 13.5, double 14.5, double 15.5");
    EXPECT_EQ(log.joined(), "A writing QvBmAPropertyDouble44, A writing QvBmAPropertyDouble44");
}

TEST_F(ClassWriterTest, APropertyFloat3WritesFloatsWithInfinityForAnOutOfRangeDouble) {
    auto p = QvBmAPropertyFloat3::createObject();
    QvBmAPropertyFloat3InternalImpl::getInternalImpl(p)->setValue({0.5, 1e39, -2.0});
    write<53>(p);
    EXPECT_EQ(stream.trace(), "string \"\", handle 1, int32 0, float 0.5, float inf, float -2");
}

TEST_F(ClassWriterTest, APropertiesWithNoElementsWritesTheBasePartAndACountOfZero) {
    auto p = QvBmAProperties::createObject();
    setProp(p, u"AProperties", QvLmVariant(QvArray<QvLmVariant>()));
    write<41>(p);
    EXPECT_EQ(stream.trace(), "string \"\", handle 1, int32 0, int32 0");
    ASSERT_EQ(queue.calls().size(), 1u);  // only "AChild"
    EXPECT_EQ(queue.calls()[0].name, "AChild");
}

TEST_F(ClassWriterTest, ARasterImageWritesItsFieldsInTableOrder) {
    auto r = QvBmARasterImage::createObject();
    auto* impl = QvBmARasterImageInternalImpl::getInternalImpl(r);
    impl->setDpiX(72);
    impl->setDpiY(96);
    impl->setWidthInFeet(1.25);
    impl->setHeightInFeet(2.5);
    impl->setWidth(640);
    impl->setHeight(480);
    write<63>(r);
    EXPECT_EQ(stream.trace(), "int32 0, double 72, double 96, double 1.25, double 2.5, int32 640, int32 480");
    stream.clearTokens();
    impl->setCompressedImage(QvArray<uint8_t>{1, 255});
    write<63>(r);
    EXPECT_EQ(stream.trace(),
              "int32 2, uint8 1, uint8 255, double 72, double 96, double 1.25, double 2.5, int32 640, int32 480");
}

TEST_F(ClassWriterTest, ACDPtrWrapperWritesOneStaticIntegerAsUnsigned) {
    auto w = QvBmACDPtrWrapper::createObject();
    queue.presetStaticInteger(-1);
    write<16>(w);
    EXPECT_EQ(stream.trace(), "uint32 4294967295");
    EXPECT_TRUE(queue.calls().size() == 1 && queue.calls()[0].op == "static");
}

TEST_F(ClassWriterTest, TwoLevelChainWritesTheBaseFieldsFirstAndTellsListenersPerLevel) {
    auto c = QvBmAdaptiveOwnerFamCell::createObject();
    auto* base = QvBmAdaptiveOwnerFamBaseCellInternalImpl::getInternalImpl(QvSmartPtr<QvBmAdaptiveOwnerFamBaseCell>(c));
    base->setElementIds(QvArray<QvBmObjectId>{id(3), id(4)});
    base->setOriginPointId(id(9));
    auto a = listen("A");
    ctx.listeners.append(QvSmartPtr<WritingListener>());  // a null entry is skipped
    auto b = listen("B");
    write<147>(c);
    EXPECT_EQ(stream.trace(), "int32 2, ElementId0Writer 3, ElementId0Writer 4, ElementId0Writer 9");
    EXPECT_EQ(log.joined(), "A writing QvBmAdaptiveOwnerFamCell, B writing QvBmAdaptiveOwnerFamCell, "
                            "A writing QvBmAdaptiveOwnerFamCell, B writing QvBmAdaptiveOwnerFamCell");
}

TEST_F(ClassWriterTest, FourLevelChainTellsEveryListenerOncePerLevelBeforeTheElementPart) {
    // 283 -> 284 -> 280 -> 37: every level tells the listener before anything is written, and the
    // element part (class 37) comes first in the stream: its four class-queued parameter maps.
    auto f = QvBmAnalyticalModelFamilyInstance::createObject();
    // The format holds two arrays of two projection ids.
    QvBmAnalyticalModelFamilyInstanceInternalImpl::getInternalImpl(f)->setProjection(
        {QvArray<QvBmObjectId>{QvBmObjectId(), QvBmObjectId()}, QvArray<QvBmObjectId>{QvBmObjectId(), QvBmObjectId()}});
    auto a = listen("A");
    write<283>(f);
    EXPECT_EQ(a->objects().size(), 4u);
    EXPECT_EQ(
        stream.trace().rfind("handle 1, handle 2, handle 3, handle 4, handle 5, handle 6, int32 0, handle 7, ", 0), 0u)
        << stream.trace();
    EXPECT_EQ(queue.calls().at(0).name, "ParamValueSetDouble");
    EXPECT_EQ(f->numRefs(), 1);
}

TEST_F(ClassWriterTest, OptionalBlobsQueueAnEmptyPropertyForTheDefaultAndABlobOtherwise) {
    auto info = QvBmAnalyticalChainInfo::createObject();
    auto* impl = QvBmAnalyticalChainInfoInternalImpl::getInternalImpl(info);
    impl->setOutline(QvGeExtents3d::kInvalid);
    write<229>(info);
    QvGeExtents3d box;
    box.minPoint = QvGePoint3d(0, 0, 0);
    box.maxPoint = QvGePoint3d(1, 2, 3);
    impl->setOutline(box);
    write<229>(info);
    // Each write: the outline's handle, then the empty neighbour array.
    EXPECT_EQ(stream.trace(), "handle 1, int32 0, handle 2, int32 0");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].op, "class");
    EXPECT_EQ(queue.calls()[0].name, "");
    EXPECT_TRUE(queue.calls()[0].value.isEmpty());
    EXPECT_EQ(queue.calls()[1].op, "property");
    EXPECT_EQ(queue.calls()[1].name, "Outline");
    auto blob = qvQueryX<QvBmBlobObject>(queue.calls()[1].value.getRxObjectPtr());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<QvGeExtents3d>::value());
    ASSERT_EQ(blob->blobImpl()->size(), 48u);
    EXPECT_EQ(std::memcmp(blob->blobImpl()->data(), &box, 48), 0);

    // The matrix of class 234: identity is the default; any other matrix is a 128-byte blob.
    auto cell = QvBmAnalyticalModelCell::createObject();
    auto* cimpl = QvBmAnalyticalModelCellInternalImpl::getInternalImpl(cell);
    cimpl->setTrf(QvGeMatrix3d::kIdentity);
    write<234>(cell);
    QvGeMatrix3d m = QvGeMatrix3d::kIdentity;
    m.entry[0][3] = 5;  // a translation
    cimpl->setTrf(m);
    write<234>(cell);
    ASSERT_EQ(queue.calls().size(), 4u);
    EXPECT_TRUE(queue.calls()[2].value.isEmpty());
    auto mblob = qvQueryX<QvBmBlobObject>(queue.calls()[3].value.getRxObjectPtr());
    ASSERT_TRUE(mblob);
    EXPECT_EQ(mblob->blobImpl()->isA(), QvBmClassForBlob<QvGeMatrix3d>::value());
    EXPECT_EQ(mblob->blobImpl()->size(), 128u);
}

TEST_F(ClassWriterTest, MapFieldIsWrittenInKeyOrderThroughItsPairRecord) {
    auto s = QvBmAnalysisResultSchema::createObject();
    auto* impl = QvBmAnalysisResultSchemaInternalImpl::getInternalImpl(s);
    impl->setUnitsStringRegistryIndex({{3, 0.3}, {-5, 0.5}, {1, 0.1}});
    impl->setUnitsNames2(QvArray<QvString>{QvString(u"ft")});
    write<212>(s);
    EXPECT_EQ(stream.trace(),
              "uint32 0, string \"\", string \"\", int32 0, int32 1, AStringWrapper0Writer \"ft\", int32 3, int32 -5, "
              "double 0.5, int32 1, double 0.1, int32 3, double 0.3, double 0, ElementId0Writer 0, int32 0, "
              "bool false, bool false");
}

TEST_F(ClassWriterTest, FixedHandlesWriteExactlyTheirLengthAndRejectAShortArray) {
    auto n = QvBmAnalyticalOctreeIntern::createObject();
    setProp(n, u"Octant", arrayOf({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    write<307>(n);
    // class 303's points, then eight handles; the ninth element is not written.
    EXPECT_EQ(queue.calls().size(), 8u);
    stream.clearTokens();
    setProp(n, u"Octant", arrayOf({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(write<307>(n), QvError_InvalidIndex);
    EXPECT_EQ(queue.calls().size(), 15u);  // seven more handles before the failure
}

// -- Pair records -------------------------------------------------------------------------------

TEST_F(ClassWriterTest, PairRecordTraces) {
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* trace;
    } cases[] = {
        {"4386 bool, bool", [&] { write<4386>(std::pair<bool, bool>(true, false)); }, "bool true, bool false"},
        {"4428 through class 224",
         [&] {
             write<4428>(std::pair<std::pair<int32_t, int32_t>, QvGePoint3d>({1, 2}, QvGePoint3d(3, 4, 5)));
         },
         "int32 1, int32 2, XYZ0Writer 3 4 5"},
        {"384 through class 385",
         [&] {
             write<384>(std::pair<int32_t, std::pair<QvString, int32_t>>(7, {QvString(u"x"), 8}));
         },
         "int32 7, string \"x\", int32 8"},
        {"4359 map in signed key order",
         [&] {
             write<4359>(std::pair<QvBmObjectId, std::map<int32_t, QvBmObjectId>>(
                 id(1), {{5, id(50)}, {-1, id(10)}, {3, id(30)}}));
         },
         "ElementId0Writer 1, int32 3, int32 -1, ElementId0Writer 10, int32 3, ElementId0Writer 30, int32 5, "
         "ElementId0Writer 50"},
        {"4359 empty map", [&] { write<4359>(std::pair<QvBmObjectId, std::map<int32_t, QvBmObjectId>>(id(2), {})); },
         "ElementId0Writer 2, int32 0"},
        {"19 as element id and int32", [&] { write<19>(std::pair<QvBmObjectId, int32_t>(id(4), 9)); },
         "ElementId0Writer 4, int32 9"},
        {"3768 three int32 through class 224",
         [&] {
             write<3768>(std::pair<int32_t, std::pair<int32_t, int32_t>>(1, {2, 3}));
         },
         "int32 1, int32 2, int32 3"},
    };
    for (auto& c : cases) {
        stream.clearTokens();
        c.run();
        EXPECT_EQ(stream.trace(), c.trace) << c.what;
    }
}

TEST_F(ClassWriterTest, PolymorphicPointerIsQueuedUnderTheContainersClassOfItsRuntimeClass) {
    container->registerClass(1433, QvBmEnergyAnalysisAirLoop::desc());
    auto loop = QvBmEnergyAnalysisAirLoop::createObject();
    write<1435>(std::pair<int32_t, QvSmartPtr<QvBmEnergyAnalysisAirLoop>>(3, loop));
    write<1435>(std::pair<int32_t, QvSmartPtr<QvBmEnergyAnalysisAirLoop>>(4, nullptr));
    EXPECT_EQ(stream.trace(), "int32 3, handle 1, int32 4, handle 2");
    ASSERT_EQ(queue.calls().size(), 2u);
    EXPECT_EQ(queue.calls()[0].op, "class");
    EXPECT_EQ(queue.calls()[0].name, "QvBmEnergyAnalysisAirLoop");
    EXPECT_EQ(queue.calls()[0].value.getRxObjectPtr().get(), loop.get());
    EXPECT_EQ(queue.calls()[1].name, "");  // a null pointer: null class, no error
}

TEST_F(ClassWriterTest, PolymorphicArrayQueuesEveryElementBeforeTheCount) {
    container->registerClass(2624, QvBmNOBLE_PostedWarning::desc());
    QvArray<QvSmartPtr<QvBmNOBLE_PostedWarning>> warnings{QvBmNOBLE_PostedWarning::createObject(), nullptr,
                                                          QvBmNOBLE_PostedWarning::createObject()};
    // The first member is class 2623, which has no write body in this module: check the second
    // alone.
    const QvArray<QvBmCondInt16> handles = queuePolymorphicArray(
        ctx, std::vector<const QvRxObject*>{warnings[0].get(), nullptr, warnings[2].get()}.data(), 3);
    writeHandleArray(handles, &stream);
    EXPECT_EQ(stream.trace(), "int32 3, handle 1, handle 2, handle 3");
    EXPECT_EQ(queue.calls()[0].name, "QvBmNOBLE_PostedWarning");
    EXPECT_EQ(queue.calls()[1].name, "");
}

TEST_F(ClassWriterTest, ObjectPtrInitMemberAsksTheContainerForClass1291EvenForNull) {
    write<4348>(std::pair<QvBmObjectId, QvSmartPtr<QvBmObject>>(id(6), nullptr));
    EXPECT_EQ(stream.trace(), "ElementId0Writer 6, handle 1");
    ASSERT_EQ(queue.calls().size(), 1u);
    EXPECT_EQ(queue.calls()[0].op, "class");
    EXPECT_EQ(queue.calls()[0].name, "");  // find(1291) found nothing: passed on untested
}

// -- Failures of the common body ----------------------------------------------------------------

TEST_F(ClassWriterTest, NullObjectRaises295BeforeAnyListenerOrByte) {
    auto a = listen("A");
    try {
        write<28>(QvSmartPtr<QvBmDatabase>());
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 295);
    }
    EXPECT_TRUE(a->objects().empty());
    EXPECT_EQ(stream.trace(), "");
    EXPECT_TRUE(queue.calls().empty());
}

TEST_F(ClassWriterTest, NullElementOfACollectionRaisesAfterTheCountAndTheElementsBeforeIt) {
    auto s = QvBmAnalysisDisplayColorSettings::createObject();
    auto entry = QvBmAnalysisDisplayColorEntry::createObject();
    QvBmAnalysisDisplayColorEntryInternalImpl::getInternalImpl(entry)->setValue(1.5);
    QvBmAnalysisDisplayColorSettingsInternalImpl::getInternalImpl(s)->setColorTable(
        QvArray<QvSmartPtr<QvBmAnalysisDisplayColorEntry>>{entry, nullptr});
    auto a = listen("A");
    EXPECT_THROW(write<201>(s), QvError);
    EXPECT_EQ(stream.trace(), "int32 2, double 1.5, int32 0, bool false");
    EXPECT_EQ(log.joined(), "A writing QvBmAnalysisDisplayColorSettings, A writing QvBmAnalysisDisplayColorEntry");
    EXPECT_EQ(entry->numRefs(), 2);  // the test's and the array's
}

// An object whose class refuses one cast, to reach the cast failures of the body.
template <class C>
class Refusing : public C {
public:
    explicit Refusing(const QvRxClass* refused) : m_refused(refused) {}
    QvRxObject* queryX(const QvRxClass* cls) const override { return cls == m_refused ? nullptr : C::queryX(cls); }

private:
    const QvRxClass* m_refused;
};

TEST_F(ClassWriterTest, CastFailuresRaiseNotThatKindOfClassWithBothClasses) {
    QvSmartPtr<QvBmAProperties> notObject(new Refusing<QvBmAProperties>(QvBmObject::desc()));
    // With no listener nothing is cast for the listener pass.
    QvSmartPtr<QvBmAProperties> notBase(new Refusing<QvBmAProperties>(QvBmAProperty::desc()));
    try {
        write<41>(notBase);
        FAIL();
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.expectedClass(), QvBmAProperty::desc());
        EXPECT_EQ(e.actualClass(), QvBmAProperties::desc());
    }
    write<41>(notObject);  // no listener: no cast, no error
    auto a = listen("A");
    try {
        write<41>(notObject);
        FAIL();
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.expectedClass(), QvBmObject::desc());
    }
    EXPECT_EQ(notObject->numRefs(), 1);
    EXPECT_EQ(notBase->numRefs(), 1);
}

TEST_F(ClassWriterTest, ListenerFailurePassesThroughAndEveryReferenceIsGivenBack) {
    auto p = QvBmAProperties::createObject();
    auto a = listen("A");
    a->throwOnCall = 2;  // the second level: class 42's body
    EXPECT_THROW(write<41>(p), QvError);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_EQ(p->numRefs(), 1);
    EXPECT_EQ(a->numRefs(), 2);  // the test's and the context's
}

TEST_F(ClassWriterTest, UnreadablePropertyStillWritesAHandleOfTheEmptyVariant) {
    auto item = QvBmAbbreviationItem::createObject();
    setProp(item, u"Setting", QvLmVariant(QvVariant(int32_t(1))));
    // An implementation that belongs to another class cannot read the property (code 39).
    QvBmAbbreviationItemInternalImpl::getInternalImpl(item)->setLmClass(QvBmAUnits::desc());
    write<86>(item);
    EXPECT_EQ(stream.trace(), "handle 1, handle 2, int32 0, int32 0");
    EXPECT_TRUE(queue.calls()[0].value.isEmpty());
}

TEST_F(ClassWriterTest, PropertyNameTheDescriptorDoesNotHoldRaises420) {
    try {
        lookupProperty(QvBmAUnits::desc(), QvString(u"ElementTable"));
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 420);
    }
}

TEST_F(ClassWriterTest, ValueClassWritesItsFieldWithoutListeners) {
    auto a = listen("A");
    QvBmAUID auid;
    auid.setAuid(-3);
    write<82>(auid);
    EXPECT_EQ(stream.trace(), "int32 -3");
    EXPECT_TRUE(a->objects().empty());
}

}  // namespace

namespace {

// createBlobObject when the blob class makes nothing, or makes an object of another class.
TEST_F(ClassWriterTest, CreateBlobObjectRejectsAMissingOrForeignInstance) {
    QvLmClass* cls = QvBmBlobObject::desc();
    const QvPseudoConstructor saved = cls->constructor();
    struct Restore {
        QvLmClass* cls;
        QvPseudoConstructor pc;
        ~Restore() { cls->setConstructor(pc); }
    } restore{cls, saved};

    cls->setConstructor(nullptr);
    try {
        createBlobObject();
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), 255);
    }
    cls->setConstructor([]() { return QvRxObjectPtr(QvBmObject::createObject()); });
    try {
        createBlobObject();
        FAIL();
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.actualClass(), QvBmObject::desc());
        EXPECT_EQ(e.expectedClass(), QvBmBlobObject::desc());
    }
    // An optional value that differs from its default needs a blob: the failure reaches the body
    // after the property lookup and before any handle is written.
    auto info = QvBmAnalyticalChainInfo::createObject();
    QvBmAnalyticalChainInfoInternalImpl::getInternalImpl(info)->setOutline(
        QvGeExtents3d(QvGePoint3d(0, 0, 0), QvGePoint3d(1, 1, 1)));
    EXPECT_THROW(write<229>(info), QvError_NotThatKindOfClass);
    EXPECT_EQ(stream.trace(), "");
    EXPECT_TRUE(queue.calls().empty());
}

TEST(FixedLength, QvArrayThatTheFormatFixesMustHoldExactlyThatMany) {
    EXPECT_NO_THROW(checkFixedLength(QvArray<int32_t>{1, 2}, 2));
    EXPECT_THROW(checkFixedLength(QvArray<int32_t>{1}, 2), QvError_InvalidIndex);
    EXPECT_THROW(checkFixedLength(QvArray<int32_t>{1, 2, 3}, 2), QvError_InvalidIndex);
}

}  // namespace
