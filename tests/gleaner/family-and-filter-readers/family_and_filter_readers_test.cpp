// Class readers of the family classes and their neighbours, read from hand-written streams: a map
// of queued pairs resolved once after its last entry, maps keyed by an id and an integer and a map
// whose entries a named reader reads, maps keyed by strings whose tables are read whole, a base
// chain into the app info part with entries the loader's reader reads, a three-level chain that is
// announced once, fixed arrays of every kind with no count, the family symbol with a nested
// manager whose queued map is resolved on that manager, one chain that ends in a static integer or
// in an owned document, keys of application ids, and a packed colour after four levels of base
// parts. Each test checks what is consumed, what the setters got, what reached the queue and the
// listeners in which order, and that every shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/716.h>
#include <read2022/1695.h>
#include <read2022/1708.h>
#include <read2022/1738.h>
#include <read2022/1741.h>
#include <read2022/1772.h>
#include <read2022/1773.h>
#include <read2022/1818.h>
#include <read2022/1829.h>
#include <read2022/1862.h>
#include <read2022/1907.h>
#include <read2022/1910.h>

#include <gleaner/registration.h>
#include <strake/qvbm/QvBmAUID.h>
#include <strake/qvbm/QvBmAdaptiveGeomData.h>
#include <strake/qvbm/QvBmAppInfo.h>
#include <strake/qvbm/QvBmArrMembHistTable.h>
#include <strake/qvbm/QvBmCurveDriver.h>
#include <strake/qvbm/QvBmDimValueExprOwner.h>
#include <strake/qvbm/QvBmFamDimConstrMgr.h>
#include <strake/qvbm/QvBmFamDimConstrMgrImplem.h>
#include <strake/qvbm/QvBmFamGeomRefHandles.h>
#include <strake/qvbm/QvBmFamInstCurveDriver.h>
#include <strake/qvbm/QvBmFamInstStructuralAttachment.h>
#include <strake/qvbm/QvBmFamSymHandleData.h>
#include <strake/qvbm/QvBmFamSymHandleMgr.h>
#include <strake/qvbm/QvBmFamSymParExecData.h>
#include <strake/qvbm/QvBmFamSymParExecDataImplem.h>
#include <strake/qvbm/QvBmFamSymParExecDataMP.h>
#include <strake/qvbm/QvBmFamSymParExecDataMultiDoc.h>
#include <strake/qvbm/QvBmFamSymParExecDataSP.h>
#include <strake/qvbm/QvBmFamily.h>
#include <strake/qvbm/QvBmFamilyBase.h>
#include <strake/qvbm/QvBmFamilyDocument.h>
#include <strake/qvbm/QvBmFamilyMgr.h>
#include <strake/qvbm/QvBmFamilyMgrBase.h>
#include <strake/qvbm/QvBmFamilyParams.h>
#include <strake/qvbm/QvBmFamilySizeTable.h>
#include <strake/qvbm/QvBmFamilySizeTableColumn.h>
#include <strake/qvbm/QvBmFamilySizeTableManager.h>
#include <strake/qvbm/QvBmFamilySymbol.h>
#include <strake/qvbm/QvBmFilledRegionAttributes.h>
#include <strake/qvbm/QvBmFlexGeomSymbFamRef.h>
#include <strake/qvbm/QvBmFlexGeomSymbFamRefBase.h>
#include <strake/qvbm/QvBmForeignElemRef.h>
#include <strake/qvbm/QvBmGLine.h>
#include <strake/qvbm/QvBmGeomRef.h>
#include <strake/qvbm/QvBmGrefAndDir.h>
#include <strake/qvbm/QvBmLineAndTextAttribute.h>
#include <strake/qvbm/QvBmParamExpr.h>
#include <strake/qvbm/QvBmPick.h>
#include <strake/qvbm/QvBmStructCurveDriverBase.h>

#include <algorithm>
#include <map>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(h); }

using Stream = CheckedStream;

// A geometry reference as its own reader reads it: no intermediate tags, "NextRef" `k`, its
// element id, the foreign reference (a stand-in int32), GeomTag `k`, SubTag, Flags, the view id
// and the lazy flag. By its forms it takes at least the count, the handle, two ids, three int32
// and the flag: the foreign reference's reader lives elsewhere and promises nothing.
constexpr size_t kGeomRefFewest = 4 + 2 + 8 + 3 * 4 + 8 + 1;
Stream& geomRef(Stream& s, int16_t k) {
    return s.i32(0).handle(k).id(uint64_t(100 + k)).i32(0).i32(k).i32(0).i32(0).id(0).b(false);
}
Strings geomRefEvents(int16_t k) {
    return {"A created QvBmGeomRef", "B created QvBmGeomRef", "handle NextRef " + std::to_string(k)};
}

// Stand-in of the common reader of a foreign element reference: one int32, its Id.
QvBmForeignElemRef foreignRef(const Ctx&, QvStreamBuf* s) {
    QvBmForeignElemRef v;
    v.setId(QvInt32Reader().read(s));
    return v;
}

using IdIntKey = std::pair<QvBmObjectId, int32_t>;

// The objects the pair stand-ins made, by marker, to tell which of two entries a map kept.
std::map<int32_t, const QvBmObject*>& made() {
    static std::map<int32_t, const QvBmObject*> objects;
    return objects;
}

// Stand-ins of the common pair readers keyed by an id and an integer: the key as the named reader
// reads it, then a new object (its marker).
template <class T, int Index>
std::pair<IdIntKey, QvSmartPtr<T>> idIntPair(const Ctx& ctx, QvStreamBuf* s) {
    IdIntKey key = ElementIdIntPair201120230Reader(ctx).read(s);
    QvSmartPtr<T> value = elsewhereObject<T, Index>(ctx, s);
    const std::string& logged = events().back();  // "elsewhere <index> new <class> <marker>"
    made()[std::stoi(logged.substr(logged.rfind(' ') + 1))] = value.get();
    return {key, value};
}

// Stand-ins of the common pair readers keyed by an application id (one int32): a matrix that
// moves by `t` along x (one double), or a new adaptive geometry object (its marker).
QvBmAUID auid(int32_t a) {
    QvBmAUID k;
    k.setAuid(a);
    return k;
}
QvGeMatrix3d shiftX(double t) {
    QvGeMatrix3d m;
    m(0, 3) = t;
    return m;
}
std::pair<QvBmAUID, QvGeMatrix3d> auidMatrix(const Ctx&, QvStreamBuf* s) {
    const int32_t a = QvInt32Reader().read(s);
    return {auid(a), shiftX(doubleReader().read(s))};
}
std::pair<QvBmAUID, QvSmartPtr<QvBmAdaptiveGeomData>> auidGeomData(const Ctx& ctx, QvStreamBuf* s) {
    const int32_t a = QvInt32Reader().read(s);
    return {auid(a), elsewhereObject<QvBmAdaptiveGeomData, 4587>(ctx, s)};
}

class FamilyAndFilterReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        made().clear();
        gleaner::setElsewhereReader<QvBmForeignElemRef>(IndexKind::kCommon, 6887, &foreignRef);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmFamDimConstrMgr>>(IndexKind::kCommon, 5975,
                                                                     &elsewhereObject<QvBmFamDimConstrMgr, 5975>);
        gleaner::setElsewhereReader<std::pair<IdIntKey, QvSmartPtr<QvBmParamExpr>>>(IndexKind::kCommon, 5107,
                                                                                    &idIntPair<QvBmParamExpr, 5107>);
        gleaner::setElsewhereReader<std::pair<IdIntKey, QvSmartPtr<QvBmDimValueExprOwner>>>(
            IndexKind::kCommon, 6690, &idIntPair<QvBmDimValueExprOwner, 6690>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmLineAndTextAttribute>>(
            IndexKind::kCommon, 5945, &elsewhereObject<QvBmLineAndTextAttribute, 5945>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmFamInstStructuralAttachment>>(
            IndexKind::kCommon, 4782, &elsewhereObject<QvBmFamInstStructuralAttachment, 4782>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmFamSymParExecData>>(IndexKind::kCommon, 5438,
                                                                       &elsewhereObject<QvBmFamSymParExecData, 5438>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmArrMembHistTable>>(IndexKind::kCommon, 5956,
                                                                      &elsewhereObject<QvBmArrMembHistTable, 5956>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmGLine>>(IndexKind::kCommon, 6927, &elsewhereObject<QvBmGLine, 6927>);
        gleaner::setElsewhereReader<QvSmartPtr<QvBmFamSymHandleData>>(IndexKind::kCommon, 4523,
                                                                      &elsewhereObject<QvBmFamSymHandleData, 4523>);
        gleaner::setElsewhereReader<std::pair<QvBmAUID, QvGeMatrix3d>>(IndexKind::kCommon, 4826, &auidMatrix);
        gleaner::setElsewhereReader<std::pair<QvBmAUID, QvSmartPtr<QvBmAdaptiveGeomData>>>(IndexKind::kCommon, 4587,
                                                                                           &auidGeomData);
        ReaderTest::SetUp();
    }
    void TearDown() override {
        ReaderTest::TearDown();
        made().clear();
        for (int index : {6887, 5975, 5107, 6690, 5945, 4782, 5438, 5956, 6927, 4523, 4826, 4587})
            gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, index, nullptr);
    }
};

// Also keeps every disposition it is asked to resolve.
struct ResolvingQueue : LoggingQueue {
    void resolveDispositions(const QvBm::Loader::ValueDisposition& d) override {
        resolved.push_back(d);
        LoggingQueue::resolveDispositions(d);
    }
    std::vector<QvBm::Loader::ValueDisposition> resolved;
};

// The dispositions the queue holds for `property`.
std::vector<QvBm::Loader::ValueDisposition> queuedFor(const QvBmDynamicQueue& queue, const QvLmProperty* property) {
    std::vector<QvBm::Loader::ValueDisposition> out;
    for (const auto& e : queue.entries())
        if (e.disposition.property == property) out.push_back(e.disposition);
    return out;
}

// Reads the whole stream with the class reader of index N, checking that it is consumed exactly.
template <int N, class T>
T readAll(const Ctx& ctx, const Stream& stream) {
    QvMemoryStreamBuf s(stream.bytes());
    T object = readWith<N, T>(ctx, s);
    EXPECT_EQ(s.tell(), s.length()) << "stream not consumed exactly";
    return object;
}

// ---- FamGeomRefHandles: a map of queued pairs, resolved once after the last entry --------------

// Each entry: a geometry reference, then a double; at least kGeomRefFewest + 8 bytes.
Stream geomRefHandles(int16_t entries) {
    Stream s;
    s.count(entries, kGeomRefFewest + 8);
    for (int16_t k = 1; k <= entries; ++k) geomRef(s, k).d(k - 0.5);
    return s;
}

using HandlesPtr = QvSmartPtr<QvBmFamGeomRefHandles>;

TEST_F(FamilyAndFilterReaders, GeomRefHandlesQueuesBothMembersOfEveryEntryAndResolvesTheMapOnce) {
    for (int16_t entries : {2, 0}) {
        SCOPED_TRACE(entries);
        Env env;
        ResolvingQueue queue;
        env.ctx.queue = &queue;
        HandlesPtr o = readAll<716, HandlesPtr>(env.ctx, geomRefHandles(entries));
        Strings expected = {"A created QvBmFamGeomRefHandles", "B created QvBmFamGeomRefHandles"};
        for (int16_t k = 1; k <= entries; ++k)
            expected = concat(
                {expected,
                 geomRefEvents(k),
                 {"data - item0 kind-1 obj:QvBmGeomRef", "data - item1 kind-1 double:" + std::to_string(k - 0.5)}});
        expected.push_back("resolve OffsetGeomMap");
        EXPECT_EQ(events(), expected);
        // The members' dispositions name neither object nor property, only the member; the map's
        // names the object and the property and no member.
        const auto members = queuedFor(queue, nullptr);
        ASSERT_EQ(members.size(), size_t(2 * entries));
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].object, nullptr);
            EXPECT_EQ(members[i].itemIndex, std::optional<int32_t>(int32_t(i % 2)));
        }
        ASSERT_EQ(queue.resolved.size(), 1u);
        EXPECT_EQ(queue.resolved[0].object, o.get());
        EXPECT_EQ(queue.resolved[0].property, QvBmFamGeomRefHandles::desc()->findProperty(u"OffsetGeomMap"));
        EXPECT_FALSE(queue.resolved[0].itemIndex.has_value());
    }
    // A cut inside the last entry: the map is never resolved.
    Env env;
    std::vector<uint8_t> bytes = geomRefHandles(2).bytes();
    bytes.pop_back();
    QvMemoryStreamBuf s(bytes);
    EXPECT_THROW((readWith<716, HandlesPtr>(env.ctx, s)), QvError);
    EXPECT_EQ(std::count(events().begin(), events().end(), "resolve OffsetGeomMap"), 0);
}

// ---- FamDimConstrMgrImplem: keys of an id and an integer; a named reader reads map entries -----

// A pair read by the reader of the id and integer key and a geometry reference with a direction:
// at least 12 + kGeomRefFewest + 24 + 8 + 4 bytes.
constexpr size_t kFixedRefFewest = 12 + kGeomRefFewest + 24 + 8 + 4;

Stream dimConstrMgr() {
    Stream s;
    s.i32(5975);
    // ParamExprs: (7,2), (7,-1), (3,5), then (7,2) again, which is dropped. The common pair
    // reader promises no size.
    s.i32(4).id(7).i32(2).i32(1).id(7).i32(-1).i32(2).id(3).i32(5).i32(3).id(7).i32(2).i32(4);
    s.i32(1).id(1).i32(0).i32(5);  // DrivenDimSegs
    s.i32(0).i32(0);               // IgnoredDimValueExprs, OverconstrDimSegs
    s.count(1, kFixedRefFewest).id(9).i32(0);
    geomRef(s, 6).vec3(0, 0, 1).id(60).i32(-1);             // FixedRefs: the reference with its direction
    s.i32(0);                                               // RedundantConstrs
    s.count(3, 12).id(8).i32(1).id(2).i32(2).id(8).i32(3);  // PropagatedDrivers: the second 8 is dropped
    s.i32(0).i32(0).i32(0);                                 // DimSegDataMap, AdditionalParamExprs, AdditionalFixedRefs
    return s;
}

using DimConstrPtr = QvSmartPtr<QvBmFamDimConstrMgrImplem>;

TEST_F(FamilyAndFilterReaders, DimConstraintManagerOrdersIdIntegerKeysAndKeepsTheFirstOfEqualKeys) {
    Env env;
    DimConstrPtr o = readAll<1695, DimConstrPtr>(env.ctx, dimConstrMgr());
    Strings expected = {"A created QvBmFamDimConstrMgrImplem", "B created QvBmFamDimConstrMgrImplem",
                        "elsewhere 5975 into QvBmFamDimConstrMgrImplem 5975"};
    for (int m = 1; m <= 4; ++m)
        expected = concat({expected,
                           {"A created QvBmParamExpr", "B created QvBmParamExpr",
                            "elsewhere 5107 new QvBmParamExpr " + std::to_string(m)}});
    expected =
        concat({expected,
                {"A created QvBmDimValueExprOwner", "B created QvBmDimValueExprOwner",
                 "elsewhere 6690 new QvBmDimValueExprOwner 5", "A created QvBmGrefAndDir", "B created QvBmGrefAndDir"},
                geomRefEvents(6)});
    EXPECT_EQ(events(), expected);

    auto* impl = QvBmFamDimConstrMgrImplemInternalImpl::getInternalImpl(o);
    std::vector<IdIntKey> keys;
    for (const auto& [key, value] : impl->getParamExprs()) {
        keys.push_back(key);
        EXPECT_EQ(value->numRefs(), 1) << "the map holds the only reference";
    }
    EXPECT_EQ(keys, (std::vector<IdIntKey>{{id(3), 5}, {id(7), -1}, {id(7), 2}}));
    EXPECT_EQ(impl->getParamExprs().at({id(7), 2}).get(), made().at(1)) << "the first of two equal keys stays";
    ASSERT_EQ(impl->getDrivenDimSegs().size(), 1u);
    EXPECT_EQ(impl->getDrivenDimSegs().begin()->first, (IdIntKey{id(1), 0}));
    ASSERT_EQ(impl->getFixedRefs().size(), 1u);
    auto* fixed = QvBmGrefAndDirInternalImpl::getInternalImpl(impl->getFixedRefs().at({id(9), 0}));
    EXPECT_EQ(fixed->getGroupId(), id(60));
    EXPECT_EQ(fixed->getRefFlip(), -1);
    EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(fixed->getGref())->getGeomTag(), 6);
    EXPECT_EQ(impl->getPropagatedDrivers(), (std::map<QvBmObjectId, int32_t>{{id(2), 2}, {id(8), 1}}));
    EXPECT_TRUE(impl->getIgnoredDimValueExprs().empty());
    EXPECT_TRUE(impl->getDimSegDataMap().empty());
    EXPECT_TRUE(impl->getAdditionalFixedRefs().empty());
}

// ---- FamilySizeTableManager: tables keyed by name, each table's rows resolved before its columns --

// A size table: `rows` rows of two values (an integer and a string; a row is its count and each
// value's type code at least), then `columns` columns of a name and two type ids.
Stream& sizeTable(Stream& s, int32_t rows, int32_t columns) {
    s.count(rows, 4);
    for (int32_t r = 0; r < rows; ++r) s.count(2, 4).i32(QvVariant::kInt32).i32(5).i32(QvVariant::kString).str(u"x");
    s.count(columns, 3 * 4);
    for (int32_t c = 0; c < columns; ++c) s.str(u"W").str(u"kind:length").str(u"unit:m");
    return s;
}

// Four entries: a name, then a table (at least its two counts).
Stream sizeTableManager() {
    Stream s;
    s.count(4, 4 + 2 * 4);
    sizeTable(s.str(u"b"), 0, 0);
    sizeTable(s.str(u"B"), 1, 1);
    sizeTable(s.str(u"Ba"), 0, 0);
    sizeTable(s.str(u"B"), 2, 0);  // read whole, then dropped: the first "B" stays
    return s;
}

using ManagerPtr = QvSmartPtr<QvBmFamilySizeTableManager>;

TEST_F(FamilyAndFilterReaders, SizeTableManagerKeepsTheFirstTableOfEachNameInCodeUnitOrder) {
    Env env;
    ResolvingQueue queue;
    env.ctx.queue = &queue;
    ManagerPtr o = readAll<1818, ManagerPtr>(env.ctx, sizeTableManager());
    const Strings table = {"A created QvBmFamilySizeTable", "B created QvBmFamilySizeTable", "resolve CellValues"};
    EXPECT_EQ(events(), concat({{"A created QvBmFamilySizeTableManager", "B created QvBmFamilySizeTableManager"},
                                table,
                                table,
                                {"A created QvBmFamilySizeTableColumn", "B created QvBmFamilySizeTableColumn"},
                                table,
                                table}));
    const auto& tables = QvBmFamilySizeTableManagerInternalImpl::getInternalImpl(o)->getSizeTables();
    std::vector<std::u16string> names;
    for (const auto& [name, t] : tables) names.push_back(name.str());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"Ba", u"b"}));
    auto* first = QvBmFamilySizeTableInternalImpl::getInternalImpl(tables.at(QvString(u"B")));
    ASSERT_EQ(first->getColumns().length(), 1) << "the first table named B stays";
    EXPECT_EQ(first->getCellValues().length(), 0) << "the rows go nowhere";
    auto* column = QvBmFamilySizeTableColumnInternalImpl::getInternalImpl(first->getColumns()[0]);
    EXPECT_EQ(column->getName(), QvString(u"W"));
    EXPECT_EQ(column->getSpecTypeId().asString(), QvString(u"kind:length"));
    EXPECT_EQ(column->getUnitTypeId().asString(), QvString(u"unit:m"));
    // Each table's "CellValues" is resolved on that table, in stream order.
    ASSERT_EQ(queue.resolved.size(), 4u);
    const QvBmObject* inStreamOrder[] = {tables.at(QvString(u"b")).get(), tables.at(QvString(u"B")).get(),
                                         tables.at(QvString(u"Ba")).get()};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(queue.resolved[i].object, inStreamOrder[i]);
        EXPECT_EQ(queue.resolved[i].property, QvBmFamilySizeTable::desc()->findProperty(u"CellValues"));
    }
}

// A string key sorts by its code units as unsigned numbers: a prefix first, upper case before
// lower case, and units above 0x7FFF after every ASCII unit.
TEST_F(FamilyAndFilterReaders, SizeTableNamesSortByUnsignedCodeUnits) {
    const std::vector<const char16_t*> written = {u"\u00e9", u"a", u"\uffff", u"ab", u"A", u""};
    Stream s;
    s.count(int32_t(written.size()), 4 + 2 * 4);
    for (const char16_t* name : written) sizeTable(s.str(name), 0, 0);
    Env env;
    ManagerPtr o = readAll<1818, ManagerPtr>(env.ctx, s);
    std::vector<std::u16string> names;
    for (const auto& [name, t] : QvBmFamilySizeTableManagerInternalImpl::getInternalImpl(o)->getSizeTables())
        names.push_back(name.str());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"A", u"a", u"ab", u"\u00e9", u"\uffff"}));
}

// ---- FamilyMgr: a base chain into the app info part, entries by the loader's reader ------------

// The app info part's static integer, then three entries: an id, a counted array of GUIDs. The
// loader's entry reader promises no size to the map's count; each GUID array's count is bounded.
Stream familyMgr() {
    Stream s;
    s.u32(9);
    s.i32(3).id(6).count(1, 16).guid(0x11).id(2).i32(0).id(6).count(2, 16).guid(0x22).guid(0x33);
    return s;
}

// Read through the registered entry functions, which install the loader's reader of the entries.
class FamilyMgrReaders : public FamilyAndFilterReaders {
protected:
    void SetUp() override {
        FamilyAndFilterReaders::SetUp();
        m_container = QvBm::Format::ClassesContainer::createObject();
        QvBm::Format::version2022::Readers::Internals::registerReaders(m_container.get());
    }
    void TearDown() override {
        QvBm::Format::version2022::Readers::Internals::unregisterReaders(m_container.get());
        m_container = nullptr;
        FamilyAndFilterReaders::TearDown();
    }
    QvSmartPtr<QvBmObject> readIndex(int index, const Ctx& ctx, QvStreamBuf& s) const {
        const QvLmVariant v = m_container->readObject(uint32_t(index), ctx, &s);
        return QvSmartPtr<QvBmObject>(static_cast<QvBmObject*>(v.getRxObjectPtr().get()));
    }
    QvSmartPtr<QvBm::Format::ClassesContainer> m_container;
};

TEST_F(FamilyMgrReaders, FamilyMgrReadsTheAppInfoPartThenTheLoadedFamilies) {
    for (int index : {1803, 1804}) {
        SCOPED_TRACE(index);
        const std::string cls = index == 1803 ? "QvBmFamilyMgr" : "QvBmFamilyMgrBase";
        Env env;
        QvMemoryStreamBuf s(familyMgr().bytes());
        QvSmartPtr<QvBmObject> o = readIndex(index, env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
        EXPECT_EQ(nameOf(o.get()), cls);
        EXPECT_EQ(events(), (Strings{"A created " + cls, "B created " + cls, "static Database 9"}));
        ASSERT_EQ(env.queue.entries().size(), 1u);
        EXPECT_EQ(env.queue.entries()[0].disposition.object, o.get());
        EXPECT_EQ(env.queue.entries()[0].disposition.property, QvBmAppInfo::desc()->findProperty(u"Database"));
        auto* impl = QvBmFamilyMgrBaseInternalImpl::getInternalImpl(
            QvSmartPtr<QvBmFamilyMgrBase>(static_cast<QvBmFamilyMgrBase*>(o.get())));
        const auto& families = impl->getLoadedFamilies();
        ASSERT_EQ(families.size(), 2u);
        EXPECT_EQ(families.at(id(2)).length(), 0);
        ASSERT_EQ(families.at(id(6)).length(), 1) << "the first entry of 6 stays";
        EXPECT_EQ(families.at(id(6))[0].data4[0], 0x11);
    }
    // Into a target of its own class: the same values, no listener told.
    {
        Env env;
        QvSmartPtr<QvBmObject> target(QvBmFamilyMgr::createObject());
        QvMemoryStreamBuf s(familyMgr().bytes());
        QvSmartPtr<QvBmObject> o = readIndex(1803, env.withTarget(target), s);
        EXPECT_EQ(o.get(), target.get());
        EXPECT_EQ(s.tell(), s.length());
        EXPECT_EQ(events(), (Strings{"static Database 9"}));
    }
    const Stream bytes = familyMgr();
    readExactlyAndTruncated(
        bytes.bytes(), [this](Env& env, QvMemoryStreamBuf& s) { readIndex(1803, env.ctx, s); }, bytes.checked);
}

// ---- Family: three levels announced once, five strings without a count, a static integer -------

// The family base part after the element part: 87 values.
Stream& familyBasePart(Stream& s) {
    s.handle(31);                                                          // "FamilyParams"
    s.count(3, 8).id(5).id(3).id(5);                                       // TrivialParamIds: the second 5 is dropped
    s.str(u"Fam").str(u"P");                                               // Name, Path
    s.items(5, 4).str(u"k0").str(u"k1").str(u"k2").str(u"k3").str(u"k4");  // FamilyCatalogKeys, no count
    s.handle(32).u32(7).handle(33);              // "FamilyTypes", "Database2", "FamilyDocument"
    s.count(1, 8).id(10).i32(0).i32(0);          // DeletableElements and two empty id arrays
    s.handle(34).handle(35);                     // "FamilyIds", "HostFaceGeomRef"
    s.count(2, 2).handle(36).handle(37).i32(0);  // "DBViewInfos", "FamilySymbolDependentObjects"
    s.str(u"D").str(u"O").str(u"S").str(u"N").str(u"C").str(u"K");
    s.d(0.5).guid(0xAB).id(20).id(21).u32(0xFFFFFFFFu).id(22).id(23);
    s.u32(1).u32(2).u32(3).u32(4).u32(5);  // PredefinedLimitIdx to SymbolicRepType
    s.i32(1).u32(6).i32(2).u32(7).u32(8).u32(9).i32(3).i32(4).u32(10).i32(5).i32(6).u32(11);
    for (int k = 0; k < 42; ++k) s.b(k % 3 == 1);  // FromADPx to RotateTagTextWithComponent
    return s;
}
const Strings kFamilyBaseEvents = {"handle FamilyParams 31",   "handle FamilyTypes 32", "static Database2 7",
                                   "handle FamilyDocument 33", "handle FamilyIds 34",   "handle HostFaceGeomRef 35",
                                   "handle DBViewInfos 36",    "handle DBViewInfos 37"};

// The family's own 18 values after the base part.
Stream& familyPart(Stream& s) {
    s.handle(38).count(1, 2).handle(39);           // "FamDimConstrMgr", "References"
    s.count(2, 4).i32(-5).i32(7).handle(40);       // ReferenceTypeIds, "DefaultStretchLine"
    s.i32(0).count(1, 8).id(30);                   // OutOfFamilyRefs, OutOfFamilyHostIds
    geomRef(s.count(1, kGeomRefFewest), 41);       // OutOfFamilyHostGrefs
    s.handle(42).d(1).d(2).d(3).d(4).d(5).id(31);  // "FamilyReferenceIdxMgr", five doubles, SurrogateId
    return s.b(true).b(false).b(true).b(true);     // ElevationFixed to BHasAnyDummyRefs
}
const Strings kFamilyEvents =
    concat({{"handle FamDimConstrMgr 38", "handle References 39", "handle DefaultStretchLine 40"},
            geomRefEvents(41),
            {"handle FamilyReferenceIdxMgr 42"}});

Stream family() {
    Stream s;
    return familyPart(familyBasePart(elementPart(s)));
}
Stream familyBase() {
    Stream s;
    return familyBasePart(elementPart(s));
}

using FamilyPtr = QvSmartPtr<QvBmFamily>;
using FamilyBasePtr = QvSmartPtr<QvBmFamilyBase>;

TEST_F(FamilyAndFilterReaders, FamilyReadsThreePartsAndIsAnnouncedOnceBeforeAndOnceAfterThem) {
    Env env;
    FamilyPtr o = readAll<1772, FamilyPtr>(env.ctx, family());
    EXPECT_EQ(events(), concat({{"A created QvBmFamily", "B created QvBmFamily"},
                                elementPartEvents(),
                                kFamilyBaseEvents,
                                kFamilyEvents,
                                {"A read QvBmFamily", "B read QvBmFamily"}}));
    // The base part's properties are those of the family base class, on the family itself.
    const auto params = queuedFor(env.queue, QvBmFamilyBase::desc()->findProperty(u"FamilyParams"));
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].object, o.get());
    EXPECT_EQ(queuedFor(env.queue, QvBmFamily::desc()->findProperty(u"References")).size(), 1u);

    auto* base = QvBmFamilyBaseInternalImpl::getInternalImpl(FamilyBasePtr(o));
    EXPECT_EQ(base->getTrivialParamIds(), (std::set<QvBmObjectId>{id(3), id(5)}));
    EXPECT_EQ(base->getName(), QvString(u"Fam"));
    EXPECT_EQ(base->getPath(), QvString(u"P"));
    EXPECT_EQ(base->getFamilyCatalogKeys(), (std::array<QvString, 5>{QvString(u"k0"), QvString(u"k1"), QvString(u"k2"),
                                                                     QvString(u"k3"), QvString(u"k4")}));
    EXPECT_EQ(base->getDeletableElements().length(), 1);
    EXPECT_EQ(base->getOldCurveElemsWithBadSketchAndSP().length(), 0);
    EXPECT_EQ(base->getDumpSymName(), QvString(u"D"));
    EXPECT_EQ(base->getProtectionAccessKey(), QvString(u"K"));
    EXPECT_EQ(base->getFamilyDocGUID().data4[7], 0xAB);
    EXPECT_EQ(base->getNextAbsorbedIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(base->getRegeneratingGroupId(), id(23));
    EXPECT_EQ(base->getSymbolicRepType(), 5u);
    EXPECT_EQ(base->getStructConnectionApplyTo(), QvBm::StructConnectionApplyTo::Enum(1));
    EXPECT_EQ(base->getBraceRepType(), 6u);
    EXPECT_EQ(base->getProfileFamDefinition(), QvBm::ProfileFamilyDefinition::Enum(4));
    EXPECT_EQ(base->getRoundConnDimType(), QvBm::RoundConnectorDimType::Enum(6));
    EXPECT_EQ(base->getPanelConfig(), 11u);
    EXPECT_FALSE(base->getFromADPx());  // flag 0
    EXPECT_TRUE(base->getInPlace());
    EXPECT_FALSE(base->getIsCurtainPanel());
    EXPECT_TRUE(base->getStretchingDisallowed());         // flag 31
    EXPECT_TRUE(base->getIsSelfOrienting());              // flag 40
    EXPECT_FALSE(base->getRotateTagTextWithComponent());  // flag 41

    auto* impl = QvBmFamilyInternalImpl::getInternalImpl(o);
    EXPECT_EQ(impl->getReferenceTypeIds().length(), 2);
    EXPECT_EQ(impl->getReferenceTypeIds()[0], -5);
    EXPECT_EQ(impl->getOutOfFamilyRefs().length(), 0);
    ASSERT_EQ(impl->getOutOfFamilyHostIds().length(), 1);
    EXPECT_EQ(impl->getOutOfFamilyHostIds()[0], id(30));
    ASSERT_EQ(impl->getOutOfFamilyHostGrefs().length(), 1);
    EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(impl->getOutOfFamilyHostGrefs()[0])->getGeomTag(), 41);
    EXPECT_EQ(impl->getInplaceFamElevation(), 5);
    EXPECT_EQ(impl->getSurrogateId(), id(31));
    EXPECT_FALSE(impl->getIsUserCreated());
    EXPECT_TRUE(impl->getBHasAnyDummyRefs());
}

TEST_F(FamilyAndFilterReaders, FamilyBaseAloneIsAnnouncedAfterItsFlagsAndAFilledTargetIsNotAnnounced) {
    {
        Env env;
        FamilyBasePtr o = readAll<1773, FamilyBasePtr>(env.ctx, familyBase());
        EXPECT_EQ(nameOf(o.get()), "QvBmFamilyBase");
        EXPECT_EQ(events(), concat({{"A created QvBmFamilyBase", "B created QvBmFamilyBase"},
                                    elementPartEvents(),
                                    kFamilyBaseEvents,
                                    {"A read QvBmFamilyBase", "B read QvBmFamilyBase"}}));
    }
    {
        Env env;
        QvSmartPtr<QvBmObject> target(QvBmFamily::createObject());
        FamilyPtr o = readAll<1772, FamilyPtr>(env.withTarget(target), family());
        EXPECT_EQ(o.get(), target.get());
        EXPECT_EQ(events(), concat({elementPartEvents(), kFamilyBaseEvents, kFamilyEvents}));
        EXPECT_EQ(QvBmFamilyBaseInternalImpl::getInternalImpl(FamilyBasePtr(o))->getName(), QvString(u"Fam"));
    }
    {
        // A family base is not a family: nothing is read into it.
        Env env;
        QvSmartPtr<QvBmObject> target(QvBmFamilyBase::createObject());
        QvMemoryStreamBuf s(family().bytes());
        EXPECT_THROW((readWith<1772, FamilyPtr>(env.withTarget(target), s)), QvError_NotThatKindOfClass);
        EXPECT_EQ(s.tell(), 0u);
        EXPECT_TRUE(events().empty());
    }
}

// ---- FlexGeomSymbFamRef: keys of application ids; a queued map over a common pair reader --------

// LocationMap: three entries (an id and a shift), the id 5 twice; then the queued map of two
// adaptive geometry objects. The common pair readers promise no size.
Stream flexGeomSymbFamRef(int32_t queued) {
    Stream s;
    s.i32(3).i32(5).d(1).i32(-1).d(2).i32(5).d(3);
    s.i32(queued);
    for (int32_t k = 1; k <= queued; ++k) s.i32(4).i32(k);
    return s;
}

TEST_F(FamilyAndFilterReaders, FlexGeomSymbFamRefKeepsTheFirstMatrixOfAnIdAndLeavesTheGeometryToTheQueue) {
    struct Case {
        int index;
        std::string cls;
    } cases[] = {{1907, "QvBmFlexGeomSymbFamRefBase"}, {1910, "QvBmFlexGeomSymbFamRef"}};
    for (const Case& c : cases) {
        for (int32_t queued : {2, 0}) {
            SCOPED_TRACE(c.cls + " " + std::to_string(queued));
            Env env;
            const Stream s = flexGeomSymbFamRef(queued);
            QvSmartPtr<QvBmFlexGeomSymbFamRefBase> o =
                c.index == 1907 ? readAll<1907, QvSmartPtr<QvBmFlexGeomSymbFamRefBase>>(env.ctx, s)
                                : QvSmartPtr<QvBmFlexGeomSymbFamRefBase>(
                                      readAll<1910, QvSmartPtr<QvBmFlexGeomSymbFamRef>>(env.ctx, s));
            EXPECT_EQ(nameOf(o.get()), c.cls);
            Strings expected = {"A created " + c.cls, "B created " + c.cls};
            for (int32_t k = 1; k <= queued; ++k)
                expected = concat({expected,
                                   {"A created QvBmAdaptiveGeomData", "B created QvBmAdaptiveGeomData",
                                    "elsewhere 4587 new QvBmAdaptiveGeomData " + std::to_string(k)}});
            expected.push_back("resolve GeomDataMapAdaptiveCurveProto");
            EXPECT_EQ(events(), expected);
            const auto& locations = QvBmFlexGeomSymbFamRefBaseInternalImpl::getInternalImpl(o)->getLocationMap();
            std::vector<std::pair<int32_t, double>> got;
            for (const auto& [key, m] : locations) got.push_back({key.getAuid(), m(0, 3)});
            EXPECT_EQ(got, (std::vector<std::pair<int32_t, double>>{{-1, 2}, {5, 1}}));
        }
    }
}

// ---- FamInstCurveDriver: after the base chain and one object, fixed arrays and no count --------

// The curve driver part ("ControlData", "Curve", no side joins, control joins or mid params,
// NextMidParamId, Flip, no side alignments), then the structural curve driver's Rotation and its
// two curves.
Stream& structCurveDriverPart(Stream& s) {
    s.handle(51).handle(52).i32(0).i32(0).i32(0).i32(3).b(true).i32(0);
    return s.d(0.25).handle(53).handle(54);
}
const Strings kStructCurveDriverEvents = {"handle ControlData 51", "handle Curve 52", "handle InsertionCurve 53",
                                          "handle LocationCurve 54"};

// A pick: no element picks, its view id; at least 4 + 8 bytes.
Stream& pick(Stream& s, uint64_t view) { return s.i32(0).id(view); }

Stream curveDriver() {
    Stream s;
    structCurveDriverPart(s).i32(4782);                           // AttachmentData: its own object
    s.items(2, 8).d(1).d(2).items(2, 8).d(3).d(4);                // Setbacks, StickSetbacks
    s.d(5).d(6).d(7).d(8);                                        // InsertionZ to RefLevelElev
    s.items(2, 4).i32(-1).i32(9);                                 // Support
    s.items(4, 8).id(11).id(12).id(13).id(14).id(15);             // StructRefs, RefLevelId
    s.items(2, 8).id(16).id(17);                                  // EndRefTypeId
    s.i32(20).i32(21).i32(22).i32(23);                            // Version to Orientation
    s.items(2, 1).b(true).b(false).items(2, 1).b(false).b(true);  // AddCutback, NoJoinAtEnd
    s.items(2, 4 + 8);
    pick(pick(s, 31), 32);  // EndRefPicks
    return s;
}

using CurveDriverPtr = QvSmartPtr<QvBmFamInstCurveDriver>;

TEST_F(FamilyAndFilterReaders, CurveDriverReadsFixedArraysOfEveryKindWithoutACount) {
    Env env;
    CurveDriverPtr o = readAll<1708, CurveDriverPtr>(env.ctx, curveDriver());
    EXPECT_EQ(events(),
              concat({{"A created QvBmFamInstCurveDriver", "B created QvBmFamInstCurveDriver"},
                      kStructCurveDriverEvents,
                      {"A created QvBmFamInstStructuralAttachment", "B created QvBmFamInstStructuralAttachment",
                       "elsewhere 4782 new QvBmFamInstStructuralAttachment 4782", "A created QvBmPick",
                       "B created QvBmPick", "A created QvBmPick", "B created QvBmPick"}}));
    EXPECT_EQ(
        QvBmStructCurveDriverBaseInternalImpl::getInternalImpl(QvSmartPtr<QvBmStructCurveDriverBase>(o))->getRotation(),
        0.25);
    EXPECT_EQ(QvBmCurveDriverInternalImpl::getInternalImpl(QvSmartPtr<QvBmCurveDriver>(o))->getNextMidParamId(), 3);
    auto* impl = QvBmFamInstCurveDriverInternalImpl::getInternalImpl(o);
    EXPECT_TRUE(impl->getAttachmentData());
    EXPECT_EQ(impl->getSetbacks(), (std::array<double, 2>{1, 2}));
    EXPECT_EQ(impl->getStickSetbacks(), (std::array<double, 2>{3, 4}));
    EXPECT_EQ(impl->getInsertionZ(), 5);
    EXPECT_EQ(impl->getRefLevelElev(), 8);
    EXPECT_EQ(impl->getSupport(), (std::array<int32_t, 2>{-1, 9}));
    EXPECT_EQ(impl->getStructRefs(), (std::array<QvBmObjectId, 4>{id(11), id(12), id(13), id(14)}));
    EXPECT_EQ(impl->getRefLevelId(), id(15));
    EXPECT_EQ(impl->getEndRefTypeId(), (std::array<QvBmObjectId, 2>{id(16), id(17)}));
    EXPECT_EQ(impl->getVersion(), 20);
    EXPECT_EQ(impl->getOrientation(), 23);
    EXPECT_EQ(impl->getAddCutback(), (std::array<bool, 2>{true, false}));
    EXPECT_EQ(impl->getNoJoinAtEnd(), (std::array<bool, 2>{false, true}));
    const auto& picks = impl->getEndRefPicks();
    ASSERT_TRUE(picks[0] && picks[1]);
    EXPECT_EQ(QvBmPickInternalImpl::getInternalImpl(picks[0])->getOwnerDBViewId(), id(31));
    EXPECT_EQ(QvBmPickInternalImpl::getInternalImpl(picks[1])->getOwnerDBViewId(), id(32));
    EXPECT_EQ(picks[1]->numRefs(), 1) << "the array holds the only reference";
}

// ---- FamilySymbol: its base chain, a nested manager with a queued map, fixed pairs of integers ---

// The symbol part, then the insertable object's "CutLoops" (one handle), one cut direction and
// no cut indices.
Stream& insertablePart(Stream& s) {
    elementPart(s).handle(20).id(41).id(42);
    return s.count(1, 2).handle(21).count(1, 24).vec3(0, 0, 1).i32(0);
}

// The handle manager: no handles, no handle dimensions, "HandleMap" with one entry (a geometry
// reference and the handle data's own object).
Stream& handleMgr(Stream& s) {
    s.i32(0).i32(0).count(1, kGeomRefFewest);
    return geomRef(s, 80).i32(4523);
}

Stream familySymbol(int32_t faceTags) {
    Stream s;
    insertablePart(s);
    s.handle(81).count(1, 2).handle(82).count(2, 4).i32(7).i32(-7);  // "Params", "ControlIcons", tags
    s.i32(0).i32(0).i32(0).count(1, 2).handle(83);                   // three empty arrays, "RefFaces"
    handleMgr(s);
    s.handle(84).i32(0).i32(0).i32(0).handle(85);  // "MoveRestrictions" to "OArrMembHistTable"
    s.named("Outline201120230Reader", QvGeExtents3d(QvGePoint3d(0, 0, 0), QvGePoint3d(1, 1, 1)));
    s.put([](StreamBuilder& o) { o.pt3(1, 2, 3).pt3(4, 5, 6); });
    s.items(2, 8).d(2.5).d(3.5);                       // CutPlaneHeights, no count
    for (uint64_t i = 40; i <= 45; ++i) s.id(i);       // FamilyId to StretchPrototypeId
    s.i32(1).i32(2).i32(3).i32(4).i32(5);              // StretchCount to FaceBasedHostNormal
    for (int k = 0; k < 10; ++k) s.b(k % 2 == 0);      // Mirrored to CantBeStretched
    s.count(1, 8).id(50).i32(0).i32(0).i32(0).i32(0);  // LabelParamTagInfo, then empty arrays
    s.count(faceTags, 2 * 4);                          // DummyHostInsertionFaceTags
    for (int32_t k = 1; k <= 2 * faceTags; ++k) s.i32(k);
    geomRef(s.count(1, kGeomRefFewest), 86);                       // StrongRefs
    for (int k = 0; k < 7; ++k) s.i32(0);                          // SetOfInPlaceTotalParentIds to PretaggingGNodes
    s.count(1, 24).put([](StreamBuilder& o) { o.pt3(0, 0, 1); });  // PretaggingTranslations
    s.i32(0).i32(0).i32(0).i32(0);                                 // ArrConnectorData to SubInstData
    s.count(1, 128).put([](StreamBuilder& o) { o.trf(QvGeMatrix3d()); });  // ImposterLightTrfs
    return s.handle(87).i32(0);                                            // "OFamMoveRestrictions", GeomTag2MaterialId
}

using SymbolPtr = QvSmartPtr<QvBmFamilySymbol>;

TEST_F(FamilyAndFilterReaders, FamilySymbolAnnouncesItsNestedObjectsInStreamOrderBetweenItsOwnTwoCalls) {
    for (int32_t faceTags : {3, 0}) {
        SCOPED_TRACE(faceTags);
        Env env;
        ResolvingQueue queue;
        env.ctx.queue = &queue;
        SymbolPtr o = readAll<1829, SymbolPtr>(env.ctx, familySymbol(faceTags));
        EXPECT_EQ(events(),
                  concat({{"A created QvBmFamilySymbol", "B created QvBmFamilySymbol"},
                          symbolPartEvents(),
                          {"handle CutLoops 21", "handle Params 81", "handle ControlIcons 82", "handle RefFaces 83",
                           "A created QvBmFamSymHandleMgr", "B created QvBmFamSymHandleMgr"},
                          geomRefEvents(80),
                          {"data - item0 kind-1 obj:QvBmGeomRef", "A created QvBmFamSymHandleData",
                           "B created QvBmFamSymHandleData", "elsewhere 4523 new QvBmFamSymHandleData 4523",
                           "data - item1 kind-1 obj:QvBmFamSymHandleData", "resolve HandleMap",
                           "handle MoveRestrictions 84", "handle OArrMembHistTable 85"},
                          geomRefEvents(86),
                          {"handle OFamMoveRestrictions 87", "A read QvBmFamilySymbol", "B read QvBmFamilySymbol"}}));
        auto* impl = QvBmFamilySymbolInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getControlIconTags().length(), 2);
        EXPECT_EQ(impl->getControlIconTags()[1], -7);
        ASSERT_TRUE(impl->getHandleMgr());
        EXPECT_EQ(QvBmFamSymHandleMgrInternalImpl::getInternalImpl(impl->getHandleMgr())->getHandleArr().length(), 0);
        // "Database" of the element part on the symbol, then "HandleMap" on the manager.
        ASSERT_EQ(queue.resolved.size(), 2u);
        EXPECT_EQ(queue.resolved[0].object, o.get());
        EXPECT_EQ(queue.resolved[1].object, impl->getHandleMgr().get());
        EXPECT_EQ(impl->getOutline().maxPoint.x, 1);
        EXPECT_EQ(impl->getRotCenter().z, 6);
        EXPECT_EQ(impl->getCutPlaneHeights(), (std::array<double, 2>{2.5, 3.5}));
        EXPECT_EQ(impl->getFamilyId(), id(40));
        EXPECT_EQ(impl->getStretchPrototypeId(), id(45));
        EXPECT_EQ(impl->getFaceBasedHostNormal(), 5);
        EXPECT_TRUE(impl->getMirrored());
        EXPECT_FALSE(impl->getCantBeStretched());  // flag 9
        ASSERT_EQ(impl->getLabelParamTagInfo().length(), 1);
        const auto& tags = impl->getDummyHostInsertionFaceTags();
        ASSERT_EQ(tags.length(), faceTags);
        for (int32_t k = 0; k < faceTags; ++k) {
            ASSERT_EQ(tags[k].length(), 2);
            EXPECT_EQ(tags[k][0], 2 * k + 1);
            EXPECT_EQ(tags[k][1], 2 * k + 2);
        }
        ASSERT_EQ(impl->getStrongRefs().length(), 1);
        EXPECT_EQ(QvBmGeomRefInternalImpl::getInternalImpl(impl->getStrongRefs()[0])->getGeomTag(), 86);
        ASSERT_EQ(impl->getPretaggingTranslations().length(), 1);
        ASSERT_EQ(impl->getImposterLightTrfs().length(), 1);
        EXPECT_TRUE(impl->getSubInstData().empty());
        EXPECT_TRUE(impl->getGeomTag2MaterialId().empty());
    }
}

// ---- FamSymParExecDataSP and MP: one chain, a static integer or an owned document at its end ---

// The common base, the 16 values of the implementation, then the multi-document part: "BigADoc",
// "ElemXCopyCores" and new family parameters (one named parameter, no handles in the map).
Stream& parExecDataPart(Stream& s) {
    s.i32(5438).str(u"dbg").i32(5956).handle(61).handle(62).handle(63).i32(6927);
    for (int k = 0; k < 10; ++k) s.b(k % 2 == 0);
    s.u32(11).count(1, 2).handle(64);
    return s.count(1, 1).u8(1).count(0, kGeomRefFewest + 8);  // FamParams: Params, GeomRefHandles
}
const Strings kParExecDataEvents = {"A created QvBmArrMembHistTable",
                                    "B created QvBmArrMembHistTable",
                                    "elsewhere 5956 new QvBmArrMembHistTable 5956",
                                    "handle HiData 61",
                                    "handle ReplayItemsHolder 62",
                                    "handle FamSymProxy 63",
                                    "A created QvBmGLine",
                                    "B created QvBmGLine",
                                    "elsewhere 6927 new QvBmGLine 6927",
                                    "static BigADoc 11",
                                    "handle ElemXCopyCores 64",
                                    "A created QvBmFamilyParams",
                                    "B created QvBmFamilyParams",
                                    "A created QvBmNamedParam",
                                    "B created QvBmNamedParam",
                                    "A created QvBmFamGeomRefHandles",
                                    "B created QvBmFamGeomRefHandles",
                                    "resolve OffsetGeomMap"};

Stream parExecDataSP() {
    Stream s;
    return parExecDataPart(s).u32(12);
}
// The family document: its GUID, no foreign references, two core ids.
Stream parExecDataMP() {
    Stream s;
    return parExecDataPart(s).guid(0x5A).i32(0).count(2, 8).id(71).id(72);
}

using SPPtr = QvSmartPtr<QvBmFamSymParExecDataSP>;
using MPPtr = QvSmartPtr<QvBmFamSymParExecDataMP>;

TEST_F(FamilyAndFilterReaders, ParExecDataSPReadsAStaticIntegerWhereMPReadsAnOwnedDocument) {
    const auto multiDoc = [](const QvSmartPtr<QvBmFamSymParExecDataMultiDoc>& o) {
        auto* impl = QvBmFamSymParExecDataMultiDocInternalImpl::getInternalImpl(o);
        auto* params = QvBmFamilyParamsInternalImpl::getInternalImpl(impl->getFamParams());
        ASSERT_EQ(params->getParams().length(), 1);
        EXPECT_TRUE(params->getParams()[0]);
        EXPECT_TRUE(params->getGeomRefHandles());
        auto* data =
            QvBmFamSymParExecDataImplemInternalImpl::getInternalImpl(QvSmartPtr<QvBmFamSymParExecDataImplem>(o));
        EXPECT_EQ(data->getDbgString(), QvString(u"dbg"));
        EXPECT_TRUE(data->getMembHistTable() && data->getStretchLine());
        EXPECT_TRUE(data->getBuildingReplayListOnly());
        EXPECT_FALSE(data->getMayBeStretchable());
        EXPECT_FALSE(data->getIsASlave());  // flag 9
    };
    {
        Env env;
        SPPtr o = readAll<1741, SPPtr>(env.ctx, parExecDataSP());
        EXPECT_EQ(events(), concat({{"A created QvBmFamSymParExecDataSP", "B created QvBmFamSymParExecDataSP",
                                     "elsewhere 5438 into QvBmFamSymParExecDataSP 5438"},
                                    kParExecDataEvents,
                                    {"static FamDoc 12"}}));
        const auto famDoc = queuedFor(env.queue, QvBmFamSymParExecDataSP::desc()->findProperty(u"FamDoc"));
        ASSERT_EQ(famDoc.size(), 1u);
        EXPECT_EQ(famDoc[0].object, o.get());
        multiDoc(QvSmartPtr<QvBmFamSymParExecDataMultiDoc>(o));
    }
    {
        Env env;
        MPPtr o = readAll<1738, MPPtr>(env.ctx, parExecDataMP());
        EXPECT_EQ(events(), concat({{"A created QvBmFamSymParExecDataMP", "B created QvBmFamSymParExecDataMP",
                                     "elsewhere 5438 into QvBmFamSymParExecDataMP 5438"},
                                    kParExecDataEvents,
                                    {"A created QvBmFamilyDocument", "B created QvBmFamilyDocument"}}));
        multiDoc(QvSmartPtr<QvBmFamSymParExecDataMultiDoc>(o));
        auto* doc = QvBmFamilyDocumentInternalImpl::getInternalImpl(
            QvBmFamSymParExecDataMPInternalImpl::getInternalImpl(o)->getFamDoc());
        EXPECT_EQ(doc->getContentDocGUID().data1, 0x5A5A5A5Au);
        EXPECT_TRUE(doc->getBig2SmallMap2().empty());
        ASSERT_EQ(doc->getCoreIds().length(), 2);
        EXPECT_EQ(doc->getCoreIds()[1], id(72));
    }
}

// ---- FilledRegionAttributes: a packed colour after four levels of base parts -------------------

Stream filledRegion(uint32_t colour) {
    Stream s;
    elementPart(s).handle(21).id(22).id(23);  // the element and symbol parts
    s.i32(5945);                              // the line and text attribute symbol's own object
    s.id(1).id(2).u32(colour).i32(3).b(true);
    return s;
}

using FilledRegionPtr = QvSmartPtr<QvBmFilledRegionAttributes>;

TEST_F(FamilyAndFilterReaders, FilledRegionReadsItsColourAfterFourPartsAndIsAnnouncedOnce) {
    struct Case {
        uint32_t word;
        QvBmCmColor colour;
    } cases[] = {
        {0x01000000u, QvBmCmColor(200, 0, 0, 0)},
        {0x01FFFFFFu, QvBmCmColor(200, 0, 0, 0)},  // bit 24: the method alone, the other bits unused
        {0xFF000000u, QvBmCmColor(200, 0, 0, 0)},
        {0x00123456u, QvBmCmColor(0, 0x56, 0x34, 0x12)},  // red in the low byte
        {0x02123456u, QvBmCmColor(0, 0x56, 0x34, 0x12)},  // bit 25 alone does not choose the method
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Env env;
        FilledRegionPtr o = readAll<1862, FilledRegionPtr>(env.ctx, filledRegion(c.word));
        EXPECT_EQ(events(),
                  concat({{"A created QvBmFilledRegionAttributes", "B created QvBmFilledRegionAttributes"},
                          elementPartEvents(),
                          {"handle SymbolInfo 21", "A created QvBmLineAndTextAttribute",
                           "B created QvBmLineAndTextAttribute", "elsewhere 5945 new QvBmLineAndTextAttribute 5945",
                           "A read QvBmFilledRegionAttributes", "B read QvBmFilledRegionAttributes"}}));
        auto* impl = QvBmFilledRegionAttributesInternalImpl::getInternalImpl(o);
        EXPECT_EQ(impl->getBackgroundPatternColor(), c.colour);
        EXPECT_EQ(impl->getFillPatternElemId(), id(1));
        EXPECT_EQ(impl->getBackgroundPatternElemId(), id(2));
        EXPECT_EQ(impl->getBackground(), 3);
        EXPECT_TRUE(impl->getAnnotation());
        EXPECT_EQ(impl->getPreviewElemId(), id(23));
        EXPECT_TRUE(impl->getLineAndTextAttribute());
    }
}

// ---- Every class above, cut short ----------------------------------------------------------------

template <int N, class T>
TruncationCase cut(const char* what, const Stream& s) {
    return {what, s.bytes(), [](Env& env, QvMemoryStreamBuf& b) { readWith<N, T>(env.ctx, b); }, s.checked};
}

TEST_F(FamilyAndFilterReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    readExactlyAndTruncated({
        cut<716, HandlesPtr>("FamGeomRefHandles", geomRefHandles(2)),
        cut<1695, DimConstrPtr>("FamDimConstrMgrImplem", dimConstrMgr()),
        cut<1708, CurveDriverPtr>("FamInstCurveDriver", curveDriver()),
        cut<1829, SymbolPtr>("FamilySymbol", familySymbol(3)),
        cut<1741, SPPtr>("FamSymParExecDataSP", parExecDataSP()),
        cut<1738, MPPtr>("FamSymParExecDataMP", parExecDataMP()),
        cut<1818, ManagerPtr>("FamilySizeTableManager", sizeTableManager()),
        cut<1772, FamilyPtr>("Family", family()),
        cut<1910, QvSmartPtr<QvBmFlexGeomSymbFamRef>>("FlexGeomSymbFamRef", flexGeomSymbFamRef(2)),
        cut<1862, FilledRegionPtr>("FilledRegionAttributes", filledRegion(0x00123456u)),
    });
}

}  // namespace
