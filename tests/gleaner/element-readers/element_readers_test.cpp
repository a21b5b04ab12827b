// Class readers of the element base part and of classes read through it or beside it, from
// hand-written streams: the twenty values of the element part (its "Database" closed at once),
// a base chain that crosses into an earlier chunk and back, a disposition with a flag byte, an
// unused-storage member resolved at once, a map that keeps the first of equal keys, a fixed
// array of three owned objects with no count, and a value read by value inside an object. Each
// test checks what is consumed, what the setters got, what reached the queue and the listeners
// in which order, and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/37.h>
#include <read2022/161.h>
#include <read2022/1093.h>
#include <read2022/1117.h>
#include <read2022/1122.h>
#include <read2022/1220.h>
#include <read2022/1322.h>
#include <read2022/1359.h>

#include <strake/qvbm/QvBmAreaPlanTopologiesInterface.h>
#include <strake/qvbm/QvBmCenterLine.h>
#include <strake/qvbm/QvBmDimSegInfo.h>
#include <strake/qvbm/QvBmDimSegInfoBase.h>
#include <strake/qvbm/QvBmDimSegInfoId.h>
#include <strake/qvbm/QvBmDimSegInfoLazy.h>
#include <strake/qvbm/QvBmDimSegOwnedByDimension.h>
#include <strake/qvbm/QvBmDimSegValue.h>
#include <strake/qvbm/QvBmDirectContext3DHandleOverrides.h>
#include <strake/qvbm/QvBmDirectContext3DHandleSettings.h>
#include <strake/qvbm/QvBmDirectShape.h>
#include <strake/qvbm/QvBmDirectShapeOptions.h>
#include <strake/qvbm/QvBmDuctFittingCenterLine.h>
#include <strake/qvbm/QvBmElement.h>
#include <strake/qvbm/QvBmElementGroup.h>
#include <strake/qvbm/QvBmElementTrackingData.h>
#include <strake/qvbm/QvBmEndInfo.h>

#include <reader_entries.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// Builds the expected id from the same number that was written to the stream, so getters can be
// compared directly. In the stream functions below, b.id is the builder's own method and not this
// one.
QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(h); }

// A stream and the byte ranges in which a cut leaves a collection read there too few bytes for
// its items (QvError 145 instead of the end of the stream).
struct Stream {
    StreamBuilder b;
    // The ranges are half open. A cut at the start leaves no byte for the items, while a cut at
    // the end leaves just enough for the count check to pass.
    std::vector<std::pair<size_t, size_t>> checked;
    // A collection of n items of at least itemBytes each is read from here on.
    Stream& items(int32_t n, size_t itemBytes) {
        // The range starts at the current size, so this must be called before the first item is
        // written. Two handles of two bytes starting at offset 100 give the range 100 to 104. With
        // no items, or with an item size of 0, nothing is recorded, because no cut can then fail
        // the count check.
        if (n > 0 && itemBytes > 0) checked.push_back({b.size(), b.size() + size_t(n) * itemBytes});
        return *this;
    }
    // The result is the Stream, but going on through its b member leads to the plain builder,
    // which records no ranges. Each further collection therefore has to start from the Stream
    // again.
    Stream& count(int32_t n, size_t itemBytes) {
        b.i32(n);
        return items(n, itemBytes);
    }
    std::vector<uint8_t> bytes() const { return b.bytes(); }
    // This also declares Built in the surrounding namespace. The function returns it by value, so
    // its definition has to wait until Built is complete.
    struct Built done() const;
};

// What a Stream built, kept (a stream builder cannot be copied).
struct Built {
    std::vector<uint8_t> data;
    std::vector<std::pair<size_t, size_t>> checked;
    std::vector<uint8_t> bytes() const { return data; }
};
Built Stream::done() const { return {b.bytes(), checked}; }

Stream& elementPart(Stream& s, int32_t constrInfo = 2) {
    // The range is computed from the offset at which the element part begins, so it has to be
    // recorded before the part is written. The same constrInfo goes to both calls, as the range
    // depends on it.
    s.checked.push_back(elementPartChecked(s.b.size(), constrInfo));
    readers_test::elementPart(s.b, constrInfo);
    return s;
}

Strings elementEvents(int32_t constrInfo = 2) { return elementPartEvents(constrInfo); }

// These are the values the shared element part writes: ids 101 to 108 in stream order, then three
// flags. Distinct ids and differing neighbouring flags reveal fields read in the wrong order.
// Taking the base impl lets the tests of derived classes use the same check.
void expectElementValues(QvBmElementInternalImpl* e) {
    EXPECT_EQ(e->getObjectId(), id(101));
    EXPECT_EQ(e->getAssocLevelId(), id(102));
    EXPECT_EQ(e->getFamId(), id(103));
    EXPECT_EQ(e->getUnplacedOwnerId(), id(104));
    EXPECT_EQ(e->getOwnerDBViewId(), id(105));
    EXPECT_EQ(e->getCreatedPhaseId(), id(106));
    EXPECT_EQ(e->getDemolishedPhaseId(), id(107));
    EXPECT_EQ(e->getBaseDesignOptionId(), id(108));
    EXPECT_TRUE(e->getLocked());
    EXPECT_FALSE(e->getMoribund());
    EXPECT_TRUE(e->getDummy());
}

// The unused-storage class of key 1107, with the member the handle settings resolve at once.
struct HandleSettingsStorageLayout {
    static constexpr const char16_t* kName = u"TestHandleSettingsStorage";
    // The member name is what ties this class to the reader, and it is also the name that appears
    // in the event log for the handle and its resolution.
    static constexpr StorageMember kMembers[] = {{u"m_oOverrideGraphicsSettings", QvVariant::kInt32}};
};
using HandleSettingsStorage = TestStorage<HandleSettingsStorageLayout>;

// Stand-in of the common pair reader of [int32, int32]: two int32 values.
std::pair<int32_t, int32_t> intPair(const Ctx&, QvStreamBuf* s) {
    // The key is read in a statement of its own, so it is taken from the stream before the value.
    int32_t key = QvInt32Reader().read(s);
    return {key, QvInt32Reader().read(s)};
}

class ElementReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        // The class readers under test call these readers by index. The two object readers each
        // take one int32 and log it in an "elsewhere" line, which lets a test see the moment of
        // the call. The pair reader logs nothing and serves the index-to-tag entries of the
        // element group.
        gleaner::setElsewhereReader<QvSmartPtr<QvBmDimSegInfoId>>(IndexKind::kCommon, 4728,
                                                                  &elsewhereObject<QvBmDimSegInfoId, 4728>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmDimSegOwnedByDimension>>(
            IndexKind::kCommon, 5162, &elsewhereObject<QvBmDimSegOwnedByDimension, 5162>);
        gleaner::setElsewhereReader<std::pair<int32_t, int32_t>>(IndexKind::kCommon, 5773, &intPair);
        qvbmAddUnusedStorage(1107, HandleSettingsStorage::desc());
        qvbmAddUnusedStorage(166, RoomsStorage::desc());
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        // The functions are cleared only after the base fixture has been torn down, so they remain
        // registered for as long as it may need them.
        for (auto [kind, index] :
             {std::pair{IndexKind::kCommon, 4728}, {IndexKind::kCommon, 5162}, {IndexKind::kCommon, 5773}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

using ElementPtr = QvSmartPtr<QvBmElement>;

Built element(int32_t constrInfo = 2) {
    Stream s;
    elementPart(s, constrInfo);
    return s.done();
}

// ---- Element: the base part of every element class ---------------------------------------------

TEST_F(ElementReaders, ElementReadsItsTwentyValuesAndClosesTheDatabaseAtOnce) {
    // Both rounds pass the same number to the stream and to the expected events, as it changes the
    // bytes written as well as the lines logged.
    for (int32_t constrInfo : {2, 0}) {
        SCOPED_TRACE(constrInfo);
        Env env;
        ElementPtr e = readWhole<37, ElementPtr>(env, element(constrInfo).bytes());
        EXPECT_EQ(events(), concat({{"A created QvBmElement", "B created QvBmElement"},
                                    elementEvents(constrInfo),
                                    {"A read QvBmElement", "B read QvBmElement"}}));
        expectElementValues(QvBmElementInternalImpl::getInternalImpl(e));
        // The four "Parameters" are four entries of the queue; every disposition is for the object
        // read and carries no flag.
        int parameters = 0;
        for (const auto& entry : env.queue.entries()) {
            EXPECT_EQ(entry.disposition.object, e.get());
            EXPECT_EQ(entry.disposition.flag, 0);
            parameters += LoggingQueue::propName(entry.disposition) == "Parameters";
        }
        EXPECT_EQ(parameters, 4);
    }
}

TEST_F(ElementReaders, ElementResolvesTheDatabaseBeforeItReadsTheIds) {
    Env env;
    std::vector<uint8_t> bytes = element().bytes();
    // The element part ends with eight ids of eight bytes and three one-byte flags, 67 bytes in
    // all. Removing them makes the read fail at the first id, directly after the database has been
    // resolved.
    bytes.resize(bytes.size() - 8 * 8 - 3);  // cut right after the database access
    QvMemoryStreamBuf s(bytes);
    try {
        readWith<37, ElementPtr>(env.ctx, s);
        ADD_FAILURE() << "no error";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eEndOfFile);
    }
    // A reader that put off the resolution until all the fields were in would fail at the first id
    // without logging this line.
    EXPECT_EQ(events().back(), "resolve Database");
}

TEST_F(ElementReaders, ElementRefusesATargetOfAnotherClassBeforeReading) {
    Env env;
    // QvBmEndInfo is not an element class, so the reader cannot fill it. The stream is complete,
    // which rules out a lack of bytes as the cause of the error.
    QvSmartPtr<QvBmEndInfo> other = QvBmEndInfo::createObject();
    QvMemoryStreamBuf s(element().bytes());
    auto read = [&] { readWith<37, ElementPtr>(env.withTarget(QvSmartPtr<QvBmObject>(other)), s); };
    EXPECT_THROW(read(), QvError_NotThatKindOfClass);
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_TRUE(events().empty());
}

// ---- DuctFittingCenterLine: a chain through the centre line of an earlier chunk ----------------

Built ductFittingCenterLine() {
    Stream s;
    elementPart(s);
    // One curve handle of two bytes follows its count, then comes the owner id. The element part
    // before it keeps its own range, so this stream has two ranges in which a cut raises 145.
    s.count(1, 2).b.handle(31).id(201);
    return s.done();
}

TEST_F(ElementReaders, DuctFittingCenterLineReadsTheCenterLineAndElementPartsIntoOneObject) {
    using Ptr = QvSmartPtr<QvBmDuctFittingCenterLine>;
    {
        Env env;
        Ptr line = readWhole<1220, Ptr>(env, ductFittingCenterLine().bytes());
        // One creation and one read notice: the base parts fill the object they are given.
        EXPECT_EQ(events(), concat({{"A created QvBmDuctFittingCenterLine", "B created QvBmDuctFittingCenterLine"},
                                    elementEvents(),
                                    {"handle CenterCurves 31", "A read QvBmDuctFittingCenterLine",
                                     "B read QvBmDuctFittingCenterLine"}}));
        // One object is checked at two levels of its chain: the element values through the
        // element's impl, and the owner id through the centre line's.
        expectElementValues(QvBmElementInternalImpl::getInternalImpl(line));
        EXPECT_EQ(QvBmCenterLineInternalImpl::getInternalImpl(line)->getOwnerId(), id(201));
        EXPECT_EQ(env.queue.lastObject, line.get());
    }
    {
        Env env;
        // With a target supplied, the notices for the most derived class disappear as well. What
        // remains is the work of the two base parts, the element's first.
        Ptr target = QvBmDuctFittingCenterLine::createObject();
        QvMemoryStreamBuf s(ductFittingCenterLine().bytes());
        Ptr line = readWith<1220, Ptr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(line.get(), target.get());
        EXPECT_EQ(events(), concat({elementEvents(), {"handle CenterCurves 31"}}));
    }
}

// ---- ElementGroup: the one disposition with a flag byte -----------------------------------------

Built elementGroup() {
    Stream s;
    elementPart(s);
    // The three handles go to LastUpdatedAttachedParentTrf, DrawOrderIds and PlacementHelper. All
    // are written alike: the flag that the test sees on handle 12 is not in the stream but is
    // added by the reader.
    s.b.d(1.5).id(201).id(202).b(true).b(false).handle(11).handle(12).handle(13);
    s.count(2, 2).b.handle(14).handle(15).handle(16);
    // The index lists hold one, zero and two int32 items in the order deleted, removed, excluded.
    // Their differing lengths reveal a list stored through the wrong setter.
    s.count(1, 4).b.i32(7);
    s.count(0, 4).count(2, 4).b.i32(3).i32(4);
    // The item size is given as 0 because these entries come from the separately registered pair
    // reader. The count is then not compared with a minimum size, and a cut among the pairs ends
    // as a plain end of stream.
    s.count(2, 0).b.i32(1).i32(10).i32(1).i32(20);  // the second entry of key 1 is dropped
    s.count(1, 8).b.id(301);
    return s.done();
}

TEST_F(ElementReaders, ElementGroupFlagsOnlyItsDrawOrderDisposition) {
    Env env;
    auto group = readWhole<1322, QvSmartPtr<QvBmElementGroup>>(env, elementGroup().bytes());
    // Values such as the offset, the ids and the lists add no lines, so the six handles follow
    // each other directly although fields lie between them in the stream.
    EXPECT_EQ(events(),
              concat({{"A created QvBmElementGroup", "B created QvBmElementGroup"},
                      elementEvents(),
                      {"handle LastUpdatedAttachedParentTrf 11", "handle DrawOrderIds 12 flag1",
                       "handle PlacementHelper 13", "handle RefFaces 14", "handle RefFaces 15",
                       "handle GroupViewSpecificData 16", "A read QvBmElementGroup", "B read QvBmElementGroup"}}));
    auto* impl = QvBmElementGroupInternalImpl::getInternalImpl(group);
    EXPECT_EQ(impl->getOffsetFromLevel(), 1.5);
    EXPECT_EQ(impl->getInitialDBViewId(), id(201));
    EXPECT_EQ(impl->getAttachedParentId(), id(202));
    EXPECT_TRUE(impl->getIsUserChangedElev());
    EXPECT_FALSE(impl->getIsDetailPresentationType());
    ASSERT_EQ(impl->getDeletedIndices().length(), 1);
    EXPECT_EQ(impl->getDeletedIndices()[0], 7);
    EXPECT_EQ(impl->getRemovedIndices().length(), 0);
    ASSERT_EQ(impl->getExcludedIndices().length(), 2);
    EXPECT_EQ(impl->getExcludedIndices()[1], 4);
    // The stream holds the pairs (1, 10) and (1, 20). Both are consumed, but the second finds key
    // 1 taken and does not replace the 10.
    EXPECT_EQ(impl->getMemberIndexToTagMap(), (std::map<int32_t, int32_t>{{1, 10}}));
    ASSERT_EQ(impl->getInstRefIds().length(), 1);
    EXPECT_EQ(impl->getInstRefIds()[0], id(301));
}

// ---- DirectContext3D handle overrides: a map of settings resolved into their storage ------------

Built handleOverrides() {
    Stream s;
    // An entry takes at least 11 bytes: an id of eight, a handle of two and a flag of one. Both
    // entries use id 5 with opposite flags, so the flag tells which of them was kept.
    s.count(2, 8 + 2 + 1).b.id(5).handle(21).b(true).id(5).handle(22).b(false);
    return s.done();
}

TEST_F(ElementReaders, HandleSettingsResolveTheirStorageMemberAtOnceAndTheMapKeepsTheFirst) {
    Env env;
    auto overrides = readWhole<1117, QvSmartPtr<QvBmDirectContext3DHandleOverrides>>(env, handleOverrides().bytes());
    const Strings settings = {"A created QvBmDirectContext3DHandleSettings",
                              "B created QvBmDirectContext3DHandleSettings"};
    // The second settings object is created, read and resolved in full before the map turns it
    // away, so the log shows it although the result does not contain it.
    EXPECT_EQ(events(),
              concat({{"A created QvBmDirectContext3DHandleOverrides", "B created QvBmDirectContext3DHandleOverrides"},
                      settings,
                      {"handle m_oOverrideGraphicsSettings 21", "resolve m_oOverrideGraphicsSettings"},
                      settings,
                      {"handle m_oOverrideGraphicsSettings 22", "resolve m_oOverrideGraphicsSettings"}}));
    const auto& map = QvBmDirectContext3DHandleOverridesInternalImpl::getInternalImpl(overrides)->getOverridesMap();
    ASSERT_EQ(map.size(), 1u);
    const auto& first = map.at(id(5));
    // True is the flag of the first entry. Had the second one replaced it, this would be false.
    EXPECT_TRUE(QvBmDirectContext3DHandleSettingsInternalImpl::getInternalImpl(first)->getVisibility());
    // The handle's disposition names the storage object of those settings, not the settings.
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(HandleSettingsStorage::desc(), first.get());
    ASSERT_TRUE(storage);
    bool found = false;
    // Two things are checked over the whole queue: no entry names the kept settings object, and at
    // least one entry names its storage object and also carries handle 21.
    for (const auto& entry : env.queue.entries()) {
        EXPECT_NE(entry.disposition.object, first.get());
        found |= entry.disposition.object == storage.get() && entry.handle.value == 21;
    }
    EXPECT_TRUE(found);
}

// ---- ElementTrackingData: maps whose entries a named reader reads, statics around them --------

Built elementTracking() {
    Stream s;
    // This value is read as a static and ends up in the log, not in the queue. It shifts the map
    // to offset 4, and the recorded ranges follow by themselves because they start from the
    // current size.
    s.b.u32(7);  // the app info part's static "Database"
    // Each entry: the category, then its counted ids; the second entry of 11 is dropped.
    s.count(2, 8 + 4).b.id(11).i32(2);
    // The ids of an entry form a collection of their own, so their range is recorded once the
    // entry's count has been written. It overlaps that of the map, which covers 24 bytes from
    // offset 8 while the first ids lie at 20 to 36.
    s.items(2, 8).b.id(1).id(2).id(11).i32(1);
    s.items(1, 8).b.id(3);
    // The second map is empty, so its count is all there is of it and no range is recorded. The
    // static value behind it would be misread if the reader took an entry anyway.
    s.count(0, 8 + 4).b.u32(9);
    return s.done();
}

TEST_F(ElementReaders, ElementTrackingDataKeepsTheFirstEntryOfEachCategory) {
    Env env;
    auto data = readWhole<1359, QvSmartPtr<QvBmElementTrackingData>>(env, elementTracking().bytes());
    EXPECT_EQ(events(), (Strings{"A created QvBmElementTrackingData", "B created QvBmElementTrackingData",
                                 "static Database 7", "static Database1 9"}));
    auto* impl = QvBmElementTrackingDataInternalImpl::getInternalImpl(data);
    ASSERT_EQ(impl->getSymbols().size(), 1u);
    // The size was asserted to be 1 just before, so taking the first entry is valid. Its ids are 1
    // and 2 only: the 3 of the dropped entry must not be merged into them.
    const auto& [category, ids] = *impl->getSymbols().begin();
    EXPECT_EQ(gleaner::objectIdOf(category), id(11));
    EXPECT_EQ(ids, (std::set<QvBmObjectId>{id(1), id(2)}));
    EXPECT_TRUE(impl->getElements().empty());
}

// ---- DimSegInfo: three owned values with no count; DimSegInfoLazy: two doubles with no count ---

Built dimSegInfo() {
    Stream s;
    // After the two handles come the locked value, origin, offset, equality number, parameter id
    // and flags. The 61 is consumed by reader 4728 for an owned object, and the last 1 is the
    // leader visibility.
    s.b.handle(41).handle(42).d(2.5).pt3(1, 2, 3).pt2(4, 5).i32(3).id(501).i32(8).i32(61).i32(1);
    // Each value writes 16 bytes but counts as 12 in the check: a double and two handles. The
    // range therefore covers 36 of the 48 bytes, and a cut behind it gives an ordinary end of
    // stream.
    s.items(3, 8 + 2 + 2);  // a value's own bytes; its owned part may take none
    for (int i = 0; i < 3; ++i)
        s.b.d(10.0 * (i + 1)).handle(int16_t(43 + 2 * i)).handle(int16_t(44 + 2 * i)).i32(71 + i);
    // One more int32 for reader 5162 follows the array. It fills the owning dimension of the whole
    // object, and a fourth value read by mistake would swallow it.
    s.b.i32(74);
    return s.done();
}

TEST_F(ElementReaders, DimSegInfoReadsExactlyThreeNewValuesWithoutACount) {
    Env env;
    auto info = readWhole<161, QvSmartPtr<QvBmDimSegInfo>>(env, dimSegInfo().bytes());
    Strings expected = {"A created QvBmDimSegInfo",
                        "B created QvBmDimSegInfo",
                        "handle DimSegInfoBase 41",
                        "handle Offset2 42",
                        "A created QvBmDimSegInfoId",
                        "B created QvBmDimSegInfoId",
                        "elsewhere 4728 new QvBmDimSegInfoId 61"};
    const Strings owned = {"A created QvBmDimSegOwnedByDimension", "B created QvBmDimSegOwnedByDimension"};
    // Each round adds what one value logs: its own creation, its two handles, then the creation
    // and reading of its owned part. For i = 2 the handles are 47 and 48 and the owned value is
    // 73.
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), {"A created QvBmDimSegValue", "B created QvBmDimSegValue",
                                         "handle TextFields " + std::to_string(43 + 2 * i),
                                         "handle DimSegValueBase " + std::to_string(44 + 2 * i)});
        expected.insert(expected.end(), owned.begin(), owned.end());
        expected.push_back("elsewhere 5162 new QvBmDimSegOwnedByDimension " + std::to_string(71 + i));
    }
    expected.insert(expected.end(), owned.begin(), owned.end());
    expected.push_back("elsewhere 5162 new QvBmDimSegOwnedByDimension 74");
    EXPECT_EQ(events(), expected);
    auto* impl = QvBmDimSegInfoInternalImpl::getInternalImpl(info);
    EXPECT_EQ(impl->getLockedValue(), 2.5);
    EXPECT_EQ(impl->getOrigin(), QvGePoint3d(1, 2, 3));
    EXPECT_EQ(impl->getOffset(), QvGePoint2d(4, 5));
    EXPECT_EQ(impl->getEqualitySegNumber(), 3);
    EXPECT_EQ(impl->getParamId(), id(501));
    EXPECT_EQ(impl->getFlags(), 8);
    EXPECT_EQ(impl->getLeaderVisibility(), 1);
    const auto& values = impl->getValues();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(values[i]);
        EXPECT_EQ(QvBmDimSegValueInternalImpl::getInternalImpl(values[i])->getValue(), 10.0 * (i + 1));
        // The array must hold the only reference, so the reader may not keep one after storing the
        // value.
        EXPECT_EQ(values[i]->numRefs(), 1);
    }
    EXPECT_TRUE(impl->getOwningDimension());
}

Built dimSegInfoLazy() {
    Stream s;
    s.b.i32(81).handle(51).d(1);
    // The pair of doubles has no count in the stream, yet its 16 bytes are checked before the
    // first one is read. A cut that leaves only 0.25 therefore raises 145.
    s.items(2, 8).b.d(0.25).d(0.75).i32(2).i32(1).id(601);
    return s.done();
}

TEST_F(ElementReaders, DimSegInfoLazyReadsItsBasePartIntoItselfAndTwoDoublesWithoutACount) {
    Env env;
    auto info = readWhole<1093, QvSmartPtr<QvBmDimSegInfoLazy>>(env, dimSegInfoLazy().bytes());
    EXPECT_EQ(events(), (Strings{"A created QvBmDimSegInfoLazy", "B created QvBmDimSegInfoLazy",
                                 "A created QvBmDimSegOwnedByDimension", "B created QvBmDimSegOwnedByDimension",
                                 "elsewhere 5162 new QvBmDimSegOwnedByDimension 81", "handle Offset2 51"}));
    auto* impl = QvBmDimSegInfoLazyInternalImpl::getInternalImpl(info);
    // The owned dimension is reached through the base impl of the same object. The log names no
    // separate base object, which shows that the base part was read into the lazy one.
    EXPECT_TRUE(QvBmDimSegInfoBaseInternalImpl::getInternalImpl(info)->getOwningDimension());
    EXPECT_EQ(impl->getLockedValue(), 1.0);
    EXPECT_EQ(impl->getOffset(), (std::array<double, 2>{0.25, 0.75}));
    EXPECT_EQ(impl->getFlags(), 2);
    EXPECT_EQ(impl->getLeaderVisibility(), 1);
    EXPECT_EQ(impl->getParamId(), id(601));
}

// ---- DirectShape: an options value read by value inside the object -----------------------------

Built directShape() {
    Stream s;
    elementPart(s);
    // The first handle belongs to the options' geometry, followed by three int32 choices and five
    // flags. Nothing in the stream marks where the options end, so one field too few or too many
    // would shift everything after them.
    s.b.handle(61).i32(1).i32(2).i32(0).b(true).b(false).b(true).b(true).b(false);  // the options
    s.b.handle(62).handle(63).handle(64).trf(QvGeMatrix3d()).i32(3).id(701);
    return s.done();
}

TEST_F(ElementReaders, DirectShapeTakesItsOptionsByValueWithoutNotices) {
    Env env;
    auto shape = readWhole<1122, QvSmartPtr<QvBmDirectShape>>(env, directShape().bytes());
    // The options are no object of their own, so no creation is logged for them. Their geometry
    // handle still reaches the queue, ahead of the shape's own three.
    EXPECT_EQ(events(), concat({{"A created QvBmDirectShape", "B created QvBmDirectShape"},
                                elementEvents(),
                                {"handle GeometryData 61", "handle PlanViewGeometryData 62", "handle RefsData 63",
                                 "handle ShapeData 64", "A read QvBmDirectShape", "B read QvBmDirectShape"}}));
    auto* impl = QvBmDirectShapeInternalImpl::getInternalImpl(shape);
    // This is a reference into the shape's data, so it is valid only while the shape lives.
    const QvBmDirectShapeOptions& o = impl->getOptions();
    EXPECT_EQ(o.getPresentationType(), 1);
    EXPECT_EQ(o.getReferencingOption(), QvBm::DirectShapeReferencingOption::Enum(2));
    EXPECT_EQ(o.getRoomBoundingOption(), QvBm::DirectShapeRoomBoundingOption::Enum(0));
    EXPECT_TRUE(o.getAllowsChangeTypeId());
    EXPECT_FALSE(o.getAllowsCopy());
    EXPECT_TRUE(o.getAllowsLock());
    EXPECT_TRUE(o.getAllowsMove());
    EXPECT_FALSE(o.getAllowsTagAlongCurve());
    EXPECT_EQ(impl->getCanCreatePartsStatus(), 3);
    EXPECT_EQ(impl->getTypeId(), id(701));
}

// ---- AreaPlanTopologiesInterface: an earlier chunk's element class, end to end ------------------

TEST_F(ElementReaders, AreaPlanTopologiesReadsARealElementPartThroughItsEntry) {
    Env env;
    Stream st;
    elementPart(st);
    // Three ids and the handle logged as "Set" are followed by five zero integers. The position
    // check below shows that all of them are consumed.
    st.b.id(21).id(22).id(23).handle(24).i32(0).i32(0).i32(0).i32(0).i32(0);
    QvMemoryStreamBuf s(st.bytes());
    // This read goes through the numbered entry, which returns the object inside a variant instead
    // of a typed pointer. That is why the type is asserted before the object is taken out and
    // cast.
    QvLmVariant v = QvBm::Format::version2022::Readers::Entries::entry178(env.ctx, &s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(events(),
              concat({{"A created QvBmAreaPlanTopologiesInterface", "B created QvBmAreaPlanTopologiesInterface"},
                      elementEvents(),
                      {"handle Set 24", "A read QvBmAreaPlanTopologiesInterface",
                       "B read QvBmAreaPlanTopologiesInterface"}}));
    ASSERT_EQ(v.type(), QvVariant::kRxObject);
    QvRxObjectPtr object = v.getRxObjectPtr();
    auto* topologies = dynamic_cast<QvBmAreaPlanTopologiesInterface*>(object.get());
    ASSERT_NE(topologies, nullptr);
    expectElementValues(QvBmElementInternalImpl::getInternalImpl(QvSmartPtr<QvBmElement>(topologies)));
    // The storage object must exist even though the stream gives only zeros after the handle. It
    // is registered under key 166 in SetUp and is found here by its class and the object it
    // belongs to.
    EXPECT_TRUE(env.ctx.storagesContainer->find(RoomsStorage::desc(), topologies));
}

// ---- every shorter stream fails, leaving nothing behind ----------------------------------------

template <int N, class T>
TruncationCase truncation(const char* what, const Built& s) {
    // The reader number and result type are template arguments, so the lambda captures nothing and
    // can be kept after this call. The bytes and ranges are taken from the same Built value, which
    // keeps them in step.
    return {what, s.bytes(), [](Env& env, QvMemoryStreamBuf& m) { readWith<N, T>(env.ctx, m); }, s.checked};
}

TEST_F(ElementReaders, EveryShorterStreamFailsWithoutALeak) {
    // The cases reuse the streams of the tests above, so a changed stream is cut at its new
    // lengths without further editing. Inside a recorded range a cut must raise 145, and elsewhere
    // the end-of-stream error.
    readExactlyAndTruncated({
        truncation<37, ElementPtr>("Element", element()),
        truncation<1220, QvSmartPtr<QvBmDuctFittingCenterLine>>("DuctFittingCenterLine", ductFittingCenterLine()),
        truncation<1322, QvSmartPtr<QvBmElementGroup>>("ElementGroup", elementGroup()),
        truncation<1117, QvSmartPtr<QvBmDirectContext3DHandleOverrides>>("DirectContext3DHandleOverrides",
                                                                         handleOverrides()),
        truncation<1359, QvSmartPtr<QvBmElementTrackingData>>("ElementTrackingData", elementTracking()),
        truncation<161, QvSmartPtr<QvBmDimSegInfo>>("DimSegInfo", dimSegInfo()),
        truncation<1093, QvSmartPtr<QvBmDimSegInfoLazy>>("DimSegInfoLazy", dimSegInfoLazy()),
        truncation<1122, QvSmartPtr<QvBmDirectShape>>("DirectShape", directShape()),
    });
}

}  // namespace
