// The named readers read back exactly what the named-type writers write: each value written in
// its stand-in form is read by its named reader, equal to what was written, with the stream
// consumed exactly; every shorter stream fails without a leak. The common class readers built
// on the named readers are those readers.
#include "reader_fixture.h"

#include <read2022/1237.h>
#include <read2022/2880.h>
#include <read2022/4641.h>
#include <read2022/4683.h>
#include <read2022/4715.h>
#include <read2022/5743.h>
#include <read2022/6137.h>
#include <read2022/6537.h>

#include <strake/loader_readers.h>
#include <strake/qvbm/QvBmCalculatedParamId.h>
#include <strake/qvbm/QvBmCircuitId.h>
#include <strake/qvbm/QvBmDatabase.h>
#include <strake/qvbm/QvBmEpisodeId.h>
#include <strake/qvbm/QvBmExternalResourceTypeId.h>
#include <strake/qvbm/QvBmFailureDefinitionId.h>
#include <strake/qvbm/QvBmFontId.h>
#include <strake/qvbm/QvBmNOBLE_DocumentId.h>
#include <strake/qvbm/QvBmNamedParam.h>
#include <strake/qvbm/QvBmPartitionId.h>
#include <strake/qvbm/QvBmScheduleFieldId.h>
#include <strake/qvbm/QvBmTVPVolatileElementIds.h>
#include <strake/qvbm/QvBmWitnessRefId.h>

#include <type_traits>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

template <int Index, class T>
using Common = CustomDirectReader<gleaner::IdCommon<Index>, T>;

static_assert(std::is_base_of_v<ElementId201120231Reader, Common<6137, QvDbHandle>>);
static_assert(std::is_base_of_v<ControlledDocAccess201120230Reader, Common<6537, QvBmDatabase*>>);
static_assert(std::is_base_of_v<VizudTypeId202120230Reader, Common<5743, QvBmVizudTypeId>>);
static_assert(std::is_base_of_v<ATime201120230Reader, Common<4641, QvTimeStamp>>);
static_assert(std::is_base_of_v<ParamStorage201120230Reader, Common<4715, QvLmVariant>>);
static_assert(std::is_base_of_v<ParamVector201120230Reader, Common<4683, ParamValueMap>>);
static_assert(std::is_base_of_v<ParamSet201120230Reader, CustomDirectReader<gleaner::Id2022<2880>, ParamValueMap>>);
static_assert(std::is_base_of_v<ESSchema202120230Reader, CustomDirectReader<gleaner::Id2022<1237>, QvLmClass*>>);

template <class T>
std::vector<uint8_t> written(const T& value) {
    QvMemoryStreamBuf s;
    strake::standin::write("writer", value, &s);
    return s.bytes();
}

QvGUID guidOf(uint8_t first) {
    QvGUID g;
    g.data1 = 0x01020304u + first;
    g.data2 = 0x0506;
    g.data3 = 0x0708;
    for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(first + i);
    return g;
}

// A value of an id type other than the default: its bytes counted up from `first`, or the
// element id of that handle where the id type holds one.
template <class T>
T opaque(uint8_t first) {
    T v{};
    if constexpr (requires { v.bytes[0]; }) {
        for (size_t i = 0; i < sizeof v.bytes; ++i) v.bytes[i] = uint8_t(first + i);
    } else {
        static_cast<QvBmObjectId&>(v) = QvBmObjectId::fromHandle(first);
    }
    return v;
}

bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
template <class T>
bool sameBytesOf(const T& a, const T& b) {
    return sameBytes(&a, &b, sizeof a);
}

std::string text(const QvLmVariant& v) {
    switch (v.type()) {
    case QvVariant::kEmpty:
        return "empty";
    case QvVariant::kInt32:
        return "int " + std::to_string(v.getInt32());
    case QvVariant::kDouble:
        return "double " + std::to_string(v.getDouble());
    case QvVariant::kString:
        return "string " + v.getString().toUtf8();
    case QvVariant::kDbStub:
        return "id " + std::to_string(uint64_t(QvDbStub::handleOf(v.getDbStubPtr())));
    default:
        return "type " + std::to_string(v.type());
    }
}

class NamedReaders : public ReaderTest {
protected:
    // Writes `value` in its named-writer form, reads it with `Reader`, and compares with `same`.
    // `counted`: the byte ranges where a cut leaves a count or a string's units unfitting
    // (QvError 145).
    template <class Reader, class T, class Same>
    void roundTrip(const T& value, Same same, std::vector<std::pair<size_t, size_t>> counted = {}) {
        readExactlyAndTruncated(
            written(value),
            [&](Env& env, QvMemoryStreamBuf& s) {
                T got = Reader(gleaner::noTarget(env.ctx)).read(&s);
                EXPECT_TRUE(same(got, value));
            },
            counted);
    }
    template <class Reader, class T>
    void roundTrip(const T& value, std::vector<std::pair<size_t, size_t>> counted = {}) {
        roundTrip<Reader>(
            value, [](const T& a, const T& b) { return a == b; }, counted);
    }
};

TEST_F(NamedReaders, EveryFormReadsBackWhatItsWriterWrote) {
    {
        SCOPED_TRACE("ids and handles: the top bit kept");
        roundTrip<ElementId201120230Reader>(QvBmObjectId::fromHandle(0x8000000000000007ull));
        roundTrip<ElementId201120231Reader>(QvDbHandle(0x8000000000000009ull));
        roundTrip<EpisodeId201120230Reader>(QvBmEpisodeId(-2));
        roundTrip<CalculatedParamId201720230Reader>(QvBmCalculatedParamId(0xFFFFFFF0u));
        QvTimeStamp t;
        t.setPackedValue(-0x123456789ll);
        roundTrip<ATime201120230Reader>(t);
        roundTrip<FamElemVisibility201120230Reader>(int32_t(-6));
    }
    {
        SCOPED_TRACE("GUIDs by their 16 bytes");
        roundTrip<GUIDvalue201120230Reader>(guidOf(0x10), sameBytesOf<QvGUID>);
        roundTrip<ContentKey201220230Reader>(guidOf(0x20), sameBytesOf<QvGUID>);
        roundTrip<ModelIdentity201320230Reader>(guidOf(0x30), sameBytesOf<QvGUID>);
        roundTrip<ProjectIdentity201520230Reader>(guidOf(0x40), sameBytesOf<QvGUID>);
        roundTrip<PartitionGUID201120230Reader>(guidOf(0x50), sameBytesOf<QvGUID>);
    }
    {
        SCOPED_TRACE("string and type id: a cut among the units fails the count check");
        roundTrip<AStringWrapper201120230Reader>(QvString(u"W\u00e4nd"), {{4, 12}});
        roundTrip<VizudTypeId202120230Reader>(QvBmVizudTypeId(QvString(u"unit:length-2")), {{4, 30}});
    }
    {
        SCOPED_TRACE("geometry by its doubles");
        roundTrip<XYZ201120230Reader>(QvGePoint3d(1.5, -2.25, 1e300), sameBytesOf<QvGePoint3d>);
        roundTrip<XYZ201120231Reader>(QvGeVector3d(-0.0, 3, -4), sameBytesOf<QvGeVector3d>);
        roundTrip<UV201120230Reader>(QvGePoint2d(-1, 0.5), sameBytesOf<QvGePoint2d>);
        roundTrip<Envelope201120230Reader>(QvGeExtents2d(QvGePoint2d(-1, -2), QvGePoint2d(3, 4)),
                                           sameBytesOf<QvGeExtents2d>);
        roundTrip<Outline201120230Reader>(QvGeExtents3d(QvGePoint3d(-1, -2, -3), QvGePoint3d(4, 5, 6)),
                                          sameBytesOf<QvGeExtents3d>);
        QvGeMatrix3d m;
        double* cells = reinterpret_cast<double*>(&m);
        for (int i = 0; i < 16; ++i) cells[i] = i * 0.5 - 3;
        roundTrip<Trf201120230Reader>(m, sameBytesOf<QvGeMatrix3d>);
    }
    {
        SCOPED_TRACE("collections: a cut after the count fails the count check");
        QvArray<QvBmObjectId> ids;
        for (uint64_t h : {9, 3, 9}) ids.append(QvBmObjectId::fromHandle(h));
        roundTrip<ElementIdArrWrapper201120230Reader>(
            ids,
            [](const QvArray<QvBmObjectId>& a, const QvArray<QvBmObjectId>& b) {
                if (a.length() != b.length()) return false;
                for (int32_t i = 0; i < a.length(); ++i)
                    if (a[i] != b[i]) return false;
                return true;
            },
            {{4, 28}});
        roundTrip<ElementIdIntPair201120230Reader>(ElementIdIntPair(QvBmObjectId::fromHandle(5), -7));
        roundTrip<ElementIdSetWrapperClass201120230Reader>(
            std::set<QvBmObjectId>{QvBmObjectId::fromHandle(4), QvBmObjectId::fromHandle(2)}, {{4, 20}});
        roundTrip<ElementIdIndexPairSet201120230Reader>(
            ElementIdIndexMap{{QvBmObjectId::fromHandle(4), -1}, {QvBmObjectId::fromHandle(2), 8}}, {{4, 28}});
        roundTrip<ElementTrackingDataItem201120230Reader>(
            ElementTrackingItem(QvBmCategoryId(QvBmObjectId::fromHandle(7)), {QvBmObjectId::fromHandle(1)}),
            {{12, 20}});
    }
    {
        SCOPED_TRACE("opaque ids by their bytes");
        roundTrip<WitnessRefId201820230Reader>(opaque<QvBmWitnessRefId>(1));
        roundTrip<FailureDefinitionId201120230Reader>(opaque<QvBmFailureDefinitionId>(2));
        roundTrip<ScheduleFieldId201320230Reader>(opaque<QvBmScheduleFieldId>(3));
        roundTrip<PartitionId201120230Reader>(opaque<QvBmPartitionId>(4));
        roundTrip<FontId201120230Reader>(opaque<QvBmFontId>(5));
        roundTrip<MaterialId201120230Reader>(opaque<QvBmMaterialId>(6));
        roundTrip<ColorId201120230Reader>(opaque<QvBmColorId>(7));
        roundTrip<CircuitId201120230Reader>(opaque<QvBmCircuitId>(8));
        roundTrip<NOBLE_DocumentId201620230Reader>(opaque<QvBmNOBLE_DocumentId>(9));
        roundTrip<ExternalResourceType201520230Reader>(opaque<QvBmExternalResourceTypeId>(10));
    }
}

TEST_F(NamedReaders, DocumentAccessesTakeTheirByteAndGiveNoDocument) {
    for (uint8_t set : {0, 1, 7}) {
        const std::vector<uint8_t> bytes{set};
        readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
            EXPECT_EQ(ControlledDocAccess201120230Reader(gleaner::noTarget(env.ctx)).read(&s), nullptr);
        });
        readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
            EXPECT_EQ(ControlledConstDocAccess201120230Reader(gleaner::noTarget(env.ctx)).read(&s), nullptr);
        });
    }
}

TEST_F(NamedReaders, VariantsCarryTheirTypeCodeAndValue) {
    // int32, double, id, string, empty: each read back; a cut inside the string's units fails
    // the count check.
    const std::vector<uint8_t> bytes =
        StreamBuilder().i32(6).i32(-3).i32(7).d(2.5).i32(13).id(44).i32(14).str(u"ab").i32(0).bytes();
    readExactlyAndTruncated(
        bytes,
        [](Env& env, QvMemoryStreamBuf& s) {
            Strings got;
            for (int i = 0; i < 5; ++i)
                got.push_back(text(ParamStorage201120230Reader(gleaner::noTarget(env.ctx)).read(&s)));
            EXPECT_EQ(got, (Strings{"int -3", "double 2.500000", "id 44", "string ab", "empty"}));
        },
        {{40, 44}});

    Env env;
    for (int32_t code : {1, 10, 263, -1}) {
        QvMemoryStreamBuf s(StreamBuilder().i32(code).i32(0).bytes());
        try {
            ParamStorage201120230Reader(gleaner::noTarget(env.ctx)).read(&s);
            ADD_FAILURE() << "type code " << code << " read";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eInvalidInput) << "type code " << code;
        }
    }
}

TEST_F(NamedReaders, ParameterMapsKeepTheFirstValueOfAnId) {
    // The three forms of an id-to-variant map: count, then id and variant per entry.
    const std::vector<uint8_t> bytes =
        StreamBuilder().i32(3).id(9).i32(6).i32(1).id(2).i32(14).str(u"x").id(9).i32(6).i32(2).bytes();
    const auto check = [](const ParamValueMap& map) {
        Strings got;
        for (const auto& [id, value] : map) got.push_back(std::to_string(uint64_t(id.handle())) + " " + text(value));
        EXPECT_EQ(got, (Strings{"2 string x", "9 int 1"}));
    };
    readExactlyAndTruncated(
        bytes,
        [&](Env& env, QvMemoryStreamBuf& s) { check(ParamVector201120230Reader(gleaner::noTarget(env.ctx)).read(&s)); },
        {{4, 40}});
    readExactlyAndTruncated(bytes,
                            [&](Env& env, QvMemoryStreamBuf& s) {
                                check(ParameterIdValueMapWrapper201120230Reader(gleaner::noTarget(env.ctx)).read(&s));
                            },
                            {{4, 40}});
    readExactlyAndTruncated(
        bytes,
        [&](Env& env, QvMemoryStreamBuf& s) { check(ParamSet201120230Reader(gleaner::noTarget(env.ctx)).read(&s)); },
        {{4, 40}});

    // A table row: its cells.
    readExactlyAndTruncated(StreamBuilder().i32(2).i32(7).d(0.5).i32(0).bytes(),
                            [](Env& env, QvMemoryStreamBuf& s) {
                                QvArray<QvLmVariant> row =
                                    FamilySizeTableRow201420230Reader(gleaner::noTarget(env.ctx)).read(&s);
                                ASSERT_EQ(row.length(), 2);
                                EXPECT_EQ(text(row[0]), "double 0.500000");
                                EXPECT_EQ(text(row[1]), "empty");
                            },
                            {{4, 12}});
}

TEST_F(NamedReaders, ObjectsAreNewAndAnnouncedWhenPresent) {
    readExactlyAndTruncated(StreamBuilder().u8(1).u8(0).bytes(), [](Env& env, QvMemoryStreamBuf& s) {
        events().clear();
        QvSmartPtr<QvBmNamedParam> present = NamedParam201120230Reader(gleaner::noTarget(env.ctx)).read(&s);
        QvSmartPtr<QvBmNamedParam> absent = NamedParam201120230Reader(gleaner::noTarget(env.ctx)).read(&s);
        ASSERT_TRUE(present);
        EXPECT_EQ(present->numRefs(), 1);
        EXPECT_FALSE(absent);
        EXPECT_EQ(events(), (Strings{"A created QvBmNamedParam", "B created QvBmNamedParam"}));
    });
    readExactlyAndTruncated(StreamBuilder().i32(3).u8(0).u8(1).u8(1).bytes(),
                            [](Env& env, QvMemoryStreamBuf& s) {
                                events().clear();
                                VolatileElementIdsArray objects =
                                    ArrOfTVPVolatileElementIds201620230Reader(gleaner::noTarget(env.ctx)).read(&s);
                                ASSERT_EQ(objects.length(), 3);
                                EXPECT_FALSE(objects[0]);
                                EXPECT_TRUE(objects[1] && objects[2] && objects[1] != objects[2]);
                                EXPECT_EQ(events().size(), 4u);
                            },
                            {{4, 7}});
}

TEST_F(NamedReaders, IdKeysKeepTheirOrders) {
    // Type ids alike in their first units stay distinct keys, in text order.
    std::map<QvBmVizudTypeId, int> types;
    QvMemoryStreamBuf s;
    for (const char16_t* t : {u"unit.aec:length-2.0.0", u"unit.aec:length-1.0.0", u"unit.aec:length-2.0.0"})
        strake::standin::write("writer", QvBmVizudTypeId(QvString(t)), &s);
    s.seek(0);
    Env env;
    for (int i = 0; i < 3; ++i) types.emplace(VizudTypeId202120230Reader(gleaner::noTarget(env.ctx)).read(&s), i);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types.begin()->first.asString(), QvString(u"unit.aec:length-1.0.0"));
    EXPECT_EQ(types.rbegin()->second, 0);

    // Episode ids as signed numbers: -1 first, 256 after 1.
    std::vector<int32_t> episodes;
    for (const auto& [id, n] :
         std::map<QvBmEpisodeId, int>{{QvBmEpisodeId(256), 0}, {QvBmEpisodeId(1), 0}, {QvBmEpisodeId(-1), 0}})
        episodes.push_back(id.value());
    EXPECT_EQ(episodes, (std::vector<int32_t>{-1, 1, 256}));
}

}  // namespace
