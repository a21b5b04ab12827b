// Class readers of the stairs, structural, table and symbol classes read from hand-written streams:
// fixed arrays of ids, flags and handles, a map property resolved at once, enumerations read as
// unsigned, colours, a map keeping the first of equal keys, and the symbol part that classes of
// other chunks build on. Each test checks what is consumed, what the setters got, what reached the
// queue and the listeners in which order, and that every shorter stream fails without leaving
// anything behind.
#include "reader_fixture.h"

#include <read2022/106.h>
#include <read2022/255.h>
#include <read2022/3763.h>
#include <read2022/3765.h>
#include <read2022/3775.h>
#include <read2022/3813.h>
#include <read2022/3922.h>

#include <strake/qvbm/QvBmAnalyticalLinkType.h>
#include <strake/qvbm/QvBmGNode.h>
#include <strake/qvbm/QvBmSteelTaskSecondaryData.h>
#include <strake/qvbm/QvBmStretchableSymMgr.h>
#include <strake/qvbm/QvBmStructColumnUserData.h>
#include <strake/qvbm/QvBmStructFramUserData.h>
#include <strake/qvbm/QvBmStructuralFramingAnalyticalModelGStep.h>
#include <strake/qvbm/QvBmSymbol.h>
#include <strake/qvbm/QvBmTableCellStyle.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

// Stand-in of the common pair reader of [id, graph node]: the key, then a new node (a marker).
std::pair<QvBmObjectId, QvSmartPtr<QvBmGNode>> idNodePair(const Ctx& ctx, QvStreamBuf* s) {
    // The key is consumed before the node because the stream holds it first. Its 8 bytes and the
    // node's 4-byte marker make up the 12 bytes that each map entry takes in steelTask().
    QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, elsewhereObject<QvBmGNode, 6248>(ctx, s)};
}

// Stand-in of the common pair reader of [id, flag].
std::pair<QvBmObjectId, bool> idFlagPair(const Ctx& ctx, QvStreamBuf* s) {
    // Key first, then one byte of flag, so an entry takes 9 bytes and has no padding after the
    // flag.
    QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, boolReader().read(s)};
}

// Fixture that registers the two common pair readers, index 6248 for [id, graph node] and index
// 6852 for [id, flag], around each test. The steel task map and the verification map of
// StretchableSymMgr hold such pairs.
class StructureAndSymbolReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        // The type given here has to be the exact return type of the function registered, so a
        // change to either pair reader has to be made here too.
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, QvSmartPtr<QvBmGNode>>>(IndexKind::kCommon, 6248,
                                                                                    &idNodePair);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, bool>>(IndexKind::kCommon, 6852, &idFlagPair);
        // The common set-up runs only once both pair readers are in place, and TearDown goes
        // through the same steps in reverse.
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        using gleaner::IndexKind;
        // A null function withdraws a registration. An index added in SetUp needs an entry here as
        // well, or its reader stays registered after the test that wanted it.
        for (auto [kind, index] : {std::pair{IndexKind::kCommon, 6248}, {IndexKind::kCommon, 6852}})
            gleaner::setElsewhereReaderFunction(kind, index, nullptr);
    }
};

// ---- StructColumnUserData: a handle first, then fixed arrays of ids and flags ---------------------

std::vector<uint8_t> columnUserData() {
    StreamBuilder s;
    // Offsets matter to the truncation test below: the handle takes bytes 0 to 2, the double 2 to
    // 10, the pair of ids 10 to 26 and the single id 26 to 34.
    s.handle(1).d(2.5).id(11).id(12).id(13);
    // Nine consecutive integers with different values, at bytes 34 to 70, so that a field read out
    // of turn shows up as a wrong number.
    for (int32_t k = 1; k <= 9; ++k) s.i32(k);
    // Neither the pair of ids nor the two pairs of flags has a count in front of it; the integer 4
    // between them is a field of its own.
    s.id(21).id(22).i32(4).b(true).b(false).b(false).b(true);
    return s.bytes();
}

using ColumnUserDataPtr = QvSmartPtr<QvBmStructColumnUserData>;

TEST_F(StructureAndSymbolReaders, StructColumnUserDataReadsItsPairsWithoutCounts) {
    Env env;
    QvMemoryStreamBuf s(columnUserData());
    ColumnUserDataPtr o = readWith<3775, ColumnUserDataPtr>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    // 2 + 8 + 24 + 36 + 16 + 4 + 4 bytes. A count written before any of the pairs would add to
    // this sum, so the length pins down the layout without counts.
    EXPECT_EQ(s.length(), 94u);
    auto* impl = QvBmStructColumnUserDataInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getCopingDistance(), 2.5);
    EXPECT_EQ(impl->getUserSelectedGrids()[1].handle().value(), 12u);
    EXPECT_EQ(impl->getAnalyticalModelId().handle().value(), 13u);
    // First, sixth and ninth of the nine integers, which carry their own position as value; a
    // field skipped or read twice before them would shift the numbers.
    EXPECT_EQ(impl->getTagGroup(), 1);
    EXPECT_EQ(impl->getTag3DSnapTopPt(), 6);
    EXPECT_EQ(impl->getVersion(), 9);
    EXPECT_EQ(impl->getConnectionType()[0].handle().value(), 21u);
    EXPECT_EQ(impl->getAnalyzesAs(), 4);
    // The last four flags are true, false, false, true and split two by two. The values differ
    // within each pair, so exchanged elements would be noticed.
    EXPECT_EQ(impl->getAttachToGrid(), (std::array<bool, 2>{true, false}));
    EXPECT_EQ(impl->getExtended(), (std::array<bool, 2>{false, true}));
    EXPECT_EQ(events(), (Strings{"A created QvBmStructColumnUserData", "B created QvBmStructColumnUserData",
                                 "handle AttData 1"}));
    EXPECT_EQ(env.queue.lastObject, o.get());
}

// With a target given, the reader fills and returns that very object. A target of an unrelated
// class is refused with eNotThatKindOfClass before the stream is touched.
TEST_F(StructureAndSymbolReaders, StructColumnUserDataFillsItsTargetAndRefusesAnother) {
    {
        Env env;
        ColumnUserDataPtr target = QvBmStructColumnUserData::createObject();
        QvMemoryStreamBuf s(columnUserData());
        EXPECT_EQ((readWith<3775, ColumnUserDataPtr>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s).get()),
                  target.get());
        EXPECT_EQ(QvBmStructColumnUserDataInternalImpl::getInternalImpl(target)->getVersion(), 9);
        // No "created" lines here: the target existed already, so only the handle is reported.
        EXPECT_EQ(events(), (Strings{"handle AttData 1"}));
        EXPECT_EQ(env.queue.lastObject, target.get());
    }
    {
        Env env;
        QvMemoryStreamBuf s(columnUserData());
        try {
            readWith<3775, ColumnUserDataPtr>(
                env.withTarget(QvSmartPtr<QvBmObject>(QvBmStructFramUserData::createObject())), s);
            ADD_FAILURE() << "a target of another class was taken";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eNotThatKindOfClass);
        }
        // The position is still 0, which shows that the class of the target is checked before the
        // first byte is read; nothing is announced either.
        EXPECT_EQ(s.tell(), 0u);
        EXPECT_TRUE(events().empty());
    }
}

// ---- StructuralFramingAnalyticalModelGStep: handles counted and fixed, points fixed ---------------

std::vector<uint8_t> framingGStep(int32_t middles) {
    StreamBuilder s;
    // The leading 6757 is the marker of the part read elsewhere, and the event text repeats it
    // after the reader's index. Then come four single handles and the count of the middle ones,
    // which ends at byte 16.
    s.i32(6757).handle(1).handle(2).handle(3).handle(4).i32(middles);
    // Middle handles are numbered from 5, so two of them give 5 and 6 and run up to the 7 that
    // follows. More than two would repeat numbers used below and blur the expected events.
    for (int16_t k = 0; k < middles; ++k) s.handle(int16_t(5 + k));
    // 7, 8 and 9 belong to single properties, while 10 and 11 are the two picks, which have no
    // count.
    s.handle(7).handle(8).handle(9).handle(10).handle(11);
    // The points go through the library's own point writer into a second buffer and are then
    // spliced in between the handles and the tail. They take 2 * 24 = 48 bytes, again without a
    // count.
    QvMemoryStreamBuf points;
    QvGePoint3dWriter<double>().write(QvGePoint3d(1, 2, 3), &points);
    QvGePoint3dWriter<double>().write(QvGePoint3d(4, 5, 6), &points);
    std::vector<uint8_t> bytes = s.bytes();
    bytes.insert(bytes.end(), points.data(), points.data() + points.length());
    std::vector<uint8_t> tail = StreamBuilder().i32(3).b(true).b(false).bytes();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

using FramingGStepPtr = QvSmartPtr<QvBmStructuralFramingAnalyticalModelGStep>;

TEST_F(StructureAndSymbolReaders, FramingGStepReadsExactlyTwoPicksAndTwoOffsets) {
    // Zero middles checks that an empty counted array leaves the fixed arrays after it in place;
    // two checks the loop itself. The handles after the middles keep the same numbers in both
    // cases.
    for (int32_t middles : {0, 2}) {
        Env env;
        QvMemoryStreamBuf s(framingGStep(middles));
        FramingGStepPtr o = readWith<3813, FramingGStepPtr>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length()) << middles;
        auto* impl = QvBmStructuralFramingAnalyticalModelGStepInternalImpl::getInternalImpl(o);
        ASSERT_EQ(impl->getAnalyticalOffset().length(), 2);
        EXPECT_EQ(impl->getAnalyticalOffset()[1].z, 6.0);
        EXPECT_EQ(impl->getAnalyticalShapeTag(), 3);
        EXPECT_TRUE(impl->getHasAnalyticalCurve());
        EXPECT_FALSE(impl->getIsNoLongerTransient());
        Strings expected{"A created QvBmStructuralFramingAnalyticalModelGStep",
                         "B created QvBmStructuralFramingAnalyticalModelGStep",
                         "elsewhere 6757 into QvBmStructuralFramingAnalyticalModelGStep 6757",
                         "handle TessLoop 1",
                         "handle AnalyticalCurve 2",
                         "handle RigidLinkHead 3",
                         "handle RigidLinkTail 4"};
        for (int32_t k = 0; k < middles; ++k) expected.push_back("handle RigidLinkMiddles " + std::to_string(5 + k));
        for (const char* e : {"handle SegmentedCurveStart 7", "handle SegmentedCurveMid 8",
                              "handle SegmentedCurveEnd 9", "handle AnalyticalPick 10", "handle AnalyticalPick 11"})
            expected.push_back(e);
        // The comparison covers the order as well: the part read elsewhere comes before every
        // handle, and both picks are reported under the one property name.
        EXPECT_EQ(events(), expected);
    }
}

// ---- SteelTaskSecondaryData: a map read by name, dropped and resolved at once --------------------

// The base part (a stand-in marker), ChangesData, "GeomInfo" with the entries given (key, node
// marker), "GeometryHistory" with one handle.
std::vector<uint8_t> steelTask(std::vector<std::pair<uint64_t, int32_t>> entries) {
    StreamBuilder s;
    s.i32(0).i32(0).i32(0);  // the secondary-data part: no primary ids, no warnings, failure mode 0
    // The three counted bytes stand at 16 to 19, after the 12 bytes of the base part and the 4 of
    // the count. The count of map entries follows at once.
    s.i32(3).u8(1).u8(2).u8(255).i32(int32_t(entries.size()));
    for (auto [key, marker] : entries) s.id(key).i32(marker);
    s.i32(1).handle(4);
    return s.bytes();
}

using SteelTaskPtr = QvSmartPtr<QvBmSteelTaskSecondaryData>;

TEST_F(StructureAndSymbolReaders, SteelTaskSecondaryDataResolvesItsGeometryMapAtOnce) {
    struct Case {
        std::vector<std::pair<uint64_t, int32_t>> entries;
        Strings nodeEvents;
    } cases[] = {
        {{}, {}},
        // Both entries of the one key are read and announced; the map itself is dropped.
        {{{7, 61}, {7, 62}},
         {"A created QvBmGNode", "B created QvBmGNode", "elsewhere 6248 new QvBmGNode 61", "A created QvBmGNode",
          "B created QvBmGNode", "elsewhere 6248 new QvBmGNode 62"}},
    };
    // The empty map and the map with a repeated key both have to end in one "resolve GeomInfo",
    // placed after all node events and before the handle of the history.
    for (const Case& c : cases) {
        Env env;
        SteelTaskPtr o = readWhole<3763, SteelTaskPtr>(env, steelTask(c.entries));
        const auto& changes = QvBmSteelTaskSecondaryDataInternalImpl::getInternalImpl(o)->getChangesData();
        ASSERT_EQ(changes.length(), 3);
        // 255 has to come back as 255; a byte taken as signed would give -1.
        EXPECT_EQ(changes[2], 255);
        Strings expected{"A created QvBmSteelTaskSecondaryData", "B created QvBmSteelTaskSecondaryData"};
        expected.insert(expected.end(), c.nodeEvents.begin(), c.nodeEvents.end());
        expected.push_back("resolve GeomInfo");
        expected.push_back("handle GeometryHistory 4");
        EXPECT_EQ(events(), expected);
    }
}

TEST_F(StructureAndSymbolReaders, SteelTaskSecondaryDataDoesNotResolveAMapThatFailed) {
    // The full stream has 53 bytes and the cut leaves 45: base part 12, counted bytes 7, map count
    // 4, first entry 12, second key 8, and 2 of the 4 bytes of the second marker.
    std::vector<uint8_t> bytes = steelTask({{7, 61}, {8, 62}});
    Env env;
    // Cut inside the second entry's node.
    QvMemoryStreamBuf s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12 + 7 + 4 + 12 + 8 + 2));
    EXPECT_THROW((readWith<3763, SteelTaskPtr>(env.ctx, s)), QvError);
    // The first entry was complete, so events of its node are allowed; only the resolve notice is
    // ruled out, since it may come only after the last entry has been read.
    for (const std::string& e : events()) EXPECT_NE(e, "resolve GeomInfo");
}

// ---- The symbol part, under a class of another chunk ---------------------------------------------

// The symbol part, then the six integers of the link type.
std::vector<uint8_t> analyticalLinkType() {
    StreamBuilder s;
    // The symbol part comes first because the base chain is read before the class's own fields.
    // Those are six integers, 24 bytes, numbered in reading order.
    return symbolPart(s).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).bytes();
}

using LinkTypePtr = QvSmartPtr<QvBmAnalyticalLinkType>;

TEST_F(StructureAndSymbolReaders, AnalyticalLinkTypeReadsTheSymbolPartIntoItself) {
    Env env;
    LinkTypePtr o = readWhole<255, LinkTypePtr>(env, analyticalLinkType());
    auto* impl = QvBmAnalyticalLinkTypeInternalImpl::getInternalImpl(o);
    // 41 and 42 are written by symbolPart(), so these two checks follow the shared fixture and
    // change with it.
    EXPECT_EQ(impl->getRenderStyleId().handle().value(), 41u);
    EXPECT_EQ(impl->getPreviewElemId().handle().value(), 42u);
    // First and last of the six integers; both being right means that the symbol part consumed
    // exactly its own bytes.
    EXPECT_EQ(impl->getRotationX(), 1);
    EXPECT_EQ(impl->getTranslationZ(), 6);
    // Symbol and Element are composed too, but as base parts they give no notice.
    Strings expected{"A created QvBmAnalyticalLinkType", "B created QvBmAnalyticalLinkType"};
    for (const auto& e : symbolPartEvents()) expected.push_back(e);
    expected.push_back("A read QvBmAnalyticalLinkType");
    expected.push_back("B read QvBmAnalyticalLinkType");
    EXPECT_EQ(events(), expected);
    const auto& entries = env.queue.entries();
    ASSERT_FALSE(entries.empty());
    // The six integers queue nothing, so the last entry still comes from the symbol part. It names
    // the derived object as its owner but the property of QvBmSymbol, the class that declares it.
    EXPECT_EQ(entries.back().disposition.object, o.get());
    EXPECT_EQ(entries.back().disposition.property, QvBmSymbol::desc()->findProperty(u"SymbolInfo"));
}

// Read on its own, the symbol gives the read notices under its own name, which it does not do as
// the base part of the link type above.
TEST_F(StructureAndSymbolReaders, SymbolAloneCompletesAndRefusesATargetOfAnotherClass) {
    StreamBuilder b;
    const std::vector<uint8_t> bytes = symbolPart(b).bytes();
    {
        Env env;
        auto o = readWhole<106, QvSmartPtr<QvBmSymbol>>(env, bytes);
        Strings expected{"A created QvBmSymbol", "B created QvBmSymbol"};
        for (const auto& e : symbolPartEvents()) expected.push_back(e);
        expected.push_back("A read QvBmSymbol");
        expected.push_back("B read QvBmSymbol");
        EXPECT_EQ(events(), expected);
    }
    {
        Env env;
        QvMemoryStreamBuf s(bytes);
        EXPECT_THROW((readWith<106, QvSmartPtr<QvBmSymbol>>(
                         env.withTarget(QvSmartPtr<QvBmObject>(QvBmStructColumnUserData::createObject())), s)),
                     QvError);
        // As with the column data, the refusal comes before any byte is consumed.
        EXPECT_EQ(s.tell(), 0u);
    }
}

// ---- StretchableSymMgr: a map keeping the first of equal keys ------------------------------------

std::vector<uint8_t> stretchableSymMgr() {
    // Key 5 occurs twice, first with true and then with false, with key 2 in between. The leading
    // 7 is the number reported by the "static Database" event.
    return StreamBuilder().u32(7).i32(3).id(5).b(true).id(2).b(false).id(5).b(false).bytes();
}

TEST_F(StructureAndSymbolReaders, StretchableSymMgrKeepsTheFirstValueOfARepeatedKey) {
    Env env;
    auto o = readWhole<3765, QvSmartPtr<QvBmStretchableSymMgr>>(env, stretchableSymMgr());
    // Copied into plain pairs in the order in which the map iterates, which is why 2 is expected
    // before 5 although the stream has 5 first.
    std::vector<std::pair<uint64_t, bool>> map;
    for (const auto& [k, v] : QvBmStretchableSymMgrInternalImpl::getInternalImpl(o)->getVerificationMap())
        map.emplace_back(k.handle().value(), v);
    // If the later value won, key 5 would be false here. The repeated entry is dropped but still
    // consumed, as its 9 bytes are the end of the stream.
    EXPECT_EQ(map, (std::vector<std::pair<uint64_t, bool>>{{2, false}, {5, true}}));
    EXPECT_EQ(events(),
              (Strings{"A created QvBmStretchableSymMgr", "B created QvBmStretchableSymMgr", "static Database 7"}));
}

// ---- TableCellStyle: enumerations read as unsigned, colours -------------------------------------

std::vector<uint8_t> tableCellStyle() {
    StreamBuilder s;
    // The name takes 4 bytes of count and 5 units of 2 bytes, hence bytes 4 to 14 in the
    // truncation test. The colour after the double has only bit 24 set.
    s.str(u"Arial").handle(3).d(0.25).u32(0x01000000u).id(31).id(32).id(33).id(34).i32(7);
    // The same 32 bits appear twice on purpose: first as the horizontal alignment, then as the
    // sheet background colour, so the two decodings can be told apart.
    s.u32(0xFFFFFFFFu).u32(0xFFFFFFFFu).u32(0xFE123456u).i32(-3).u32(2);
    return s.bytes();
}

using CellStylePtr = QvSmartPtr<QvBmTableCellStyle>;

TEST_F(StructureAndSymbolReaders, TableCellStylePassesUnsignedAlignmentsAndDecodesItsColours) {
    Env env;
    QvMemoryStreamBuf s(tableCellStyle());
    CellStylePtr o = readWith<3922, CellStylePtr>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    // 14 for the name, 2 + 8 + 4 for handle, size and colour, 32 for four ids, 4 for the flag and
    // 20 for the five values at the end.
    EXPECT_EQ(s.length(), 84u);
    auto* impl = QvBmTableCellStyleInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getFontName(), QvString(u"Arial"));
    EXPECT_EQ(impl->getTextSize(), 0.25);
    EXPECT_EQ(gleaner::colorMethodOf(impl->getBackgroundColor()), 200);
    EXPECT_EQ(gleaner::rgbOf(impl->getBackgroundColor()), 0u);
    EXPECT_EQ(impl->getBorderTopLineStyle().handle().value(), 34u);
    EXPECT_EQ(impl->getFlag(), 7);
    // The 32 bits of the unsigned value reach the enumeration as they are.
    EXPECT_EQ(int32_t(impl->getHorizontalAlignment()), -1);
    // In 0xFFFFFFFF bit 24 is set, which selects method 200. In the text colour 0xFE123456 it is
    // clear, as 0xFE is even, so the low three bytes count and 0x123456 becomes 0x563412.
    EXPECT_EQ(gleaner::colorMethodOf(impl->getSheetBackgroundColor()), 200);
    EXPECT_EQ(gleaner::colorMethodOf(impl->getTextColor()), 0);
    EXPECT_EQ(gleaner::rgbOf(impl->getTextColor()), 0x00563412u) << "bits above 24 select no channel";
    EXPECT_EQ(impl->getTextOrientation(), -3);
    EXPECT_EQ(int32_t(impl->getVerticalAlignment()), 2);
    EXPECT_EQ(events(), (Strings{"A created QvBmTableCellStyle", "B created QvBmTableCellStyle", "handle Helper 3"}));
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(StructureAndSymbolReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    // The ranges are byte offsets into the full stream and have to be worked out again when a
    // builder changes. For the framing step, the count ends at 16 and two handles reach 20; three
    // single handles lead to 26, from where two picks (4 bytes) and two points (48) reach 78. For
    // the steel task, the history's count ends at 16 + 3 + 4 + 2 * 12 + 4 = 51 and its handle at
    // 53.
    readExactlyAndTruncated({
        {"StructColumnUserData",
         columnUserData(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3775, ColumnUserDataPtr>(env.ctx, s); },
         {{10, 26}, {70, 86}, {90, 94}}},  // each fixed pair of ids or flags
        {"StructuralFramingAnalyticalModelGStep",
         framingGStep(2),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3813, FramingGStepPtr>(env.ctx, s); },
         {{16, 20}, {26, 78}}},  // the counted handles, then the fixed picks and offsets
        {"SteelTaskSecondaryData",
         steelTask({{7, 61}, {8, 62}}),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3763, SteelTaskPtr>(env.ctx, s); },
         {{16, 19}, {51, 53}}},  // the changes' bytes, the history's handle
        {"AnalyticalLinkType",
         analyticalLinkType(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<255, LinkTypePtr>(env.ctx, s); },
         {elementPartChecked()}},
        {"TableCellStyle",
         tableCellStyle(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3922, CellStylePtr>(env.ctx, s); },
         {{4, 14}}},  // the font name's units
        {"StretchableSymMgr",
         stretchableSymMgr(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<3765, QvSmartPtr<QvBmStretchableSymMgr>>(env.ctx, s); },
         {}},
    });
}

}  // namespace
