// The named readers read back exactly what the named-type writers write: each value written in
// its stand-in form is read through the common class reader built on its named reader, equal to
// what was written, with the stream consumed exactly; every shorter stream fails without a leak.
#include "reader_fixture.h"

#include <cmath>

using namespace readers_test;

namespace {

template <int Index, class T>
using Common = CustomDirectReader<gleaner::IdCommon<Index>, T>;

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

template <class T>
T opaque(uint8_t first) {
  T v{};
  for (size_t i = 0; i < sizeof v.bytes; ++i) v.bytes[i] = uint8_t(first + i);
  return v;
}

bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

class NamedReaders : public ReaderTest {
 protected:
  // Writes `value` in its named-writer form, reads it through the common class reader of `Index`,
  // and compares with `same`. `strings` lists the byte ranges of string units (a cut there
  // leaves the string's count unfitting: QvError 145).
  template <int Index, class T, class Same>
  void roundTrip(const T& value, Same same, std::vector<std::pair<size_t, size_t>> counted = {}) {
    readExactlyAndTruncated(
        written(value),
        [&](Env& env, QvMemoryStreamBuf& s) {
          T got = Common<Index, T>(gleaner::noTarget(env.ctx)).read(&s);
          EXPECT_TRUE(same(got, value));
        },
        counted);
  }
  template <int Index, class T>
  void roundTrip(const T& value, std::vector<std::pair<size_t, size_t>> counted = {}) {
    roundTrip<Index>(value, [](const T& a, const T& b) { return a == b; }, counted);
  }
};

TEST_F(NamedReaders, EveryFormReadsBackWhatItsWriterWrote) {
  {
    SCOPED_TRACE("element id and handle: the top bit kept");
    roundTrip<6137>(QvBmObjectId::fromHandle(0x8000000000000007ull));
    roundTrip<6137>(QvDbHandle(0x8000000000000009ull));
  }
  {
    SCOPED_TRACE("GUID, by its 16 bytes");
    const QvGUID g = guidOf(0x10);
    roundTrip<6296>(g, [](const QvGUID& a, const QvGUID& b) { return sameBytes(&a, &b, 16); });
  }
  {
    SCOPED_TRACE("string and type id: a cut among the units fails the count check");
    roundTrip<5647>(QvString(u"W\u00e4nd"), {{4, 12}});
    roundTrip<5743>(QvBmVizudTypeId(QvString(u"spec:length-2")), {{4, 30}});
  }
  {
    SCOPED_TRACE("point, vector and transform by their doubles");
    roundTrip<6630>(QvGePoint3d(1.5, -2.25, 1e300),
                    [](const QvGePoint3d& a, const QvGePoint3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; });
    roundTrip<6630>(QvGeVector3d(-0.0, 3, -4),
                    [](const QvGeVector3d& a, const QvGeVector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; });
    QvGeMatrix3d m;
    double* cells = reinterpret_cast<double*>(&m);
    for (int i = 0; i < 16; ++i) cells[i] = i * 0.5 - 3;
    roundTrip<5870>(m, [](const QvGeMatrix3d& a, const QvGeMatrix3d& b) { return sameBytes(&a, &b, sizeof a); });
  }
  {
    SCOPED_TRACE("collections: a cut after the count fails the count check");
    QvArray<QvBmObjectId> ids;
    for (uint64_t h : {9, 3, 9}) ids.append(QvBmObjectId::fromHandle(h));
    roundTrip<6949>(ids,
                    [](const QvArray<QvBmObjectId>& a, const QvArray<QvBmObjectId>& b) {
                      if (a.length() != b.length()) return false;
                      for (int32_t i = 0; i < a.length(); ++i)
                        if (a[i] != b[i]) return false;
                      return true;
                    },
                    {{4, 28}});
    roundTrip<6657>(std::pair<QvBmObjectId, int32_t>(QvBmObjectId::fromHandle(5), -7));
    roundTrip<5837>(std::set<QvBmObjectId>{QvBmObjectId::fromHandle(4), QvBmObjectId::fromHandle(2)}, {{4, 20}});
    roundTrip<5239>(std::map<QvBmObjectId, int32_t>{{QvBmObjectId::fromHandle(4), -1}, {QvBmObjectId::fromHandle(2), 8}},
                    {{4, 28}});
  }
  {
    SCOPED_TRACE("opaque ids by their bytes");
    roundTrip<5458>(opaque<QvBmWitnessRefId>(1));
    roundTrip<6299>(opaque<QvBmFailureDefinitionId>(2));
    roundTrip<5717>(opaque<QvBmScheduleFieldId>(3));
  }
}

TEST_F(NamedReaders, DocumentAccessesTakeTheirByteAndGiveNoDocument) {
  for (uint8_t set : {0, 1, 7}) {
    const std::vector<uint8_t> bytes{set};
    readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
      using Reader = Common<6537, QvBmDatabase*>;
      EXPECT_EQ(Reader(gleaner::noTarget(env.ctx)).read(&s), nullptr);
    });
    readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) {
      using Reader = Common<5786, QvBmDatabase*>;
      EXPECT_EQ(Reader(gleaner::noTarget(env.ctx)).read(&s), nullptr);
    });
  }
}

TEST_F(NamedReaders, TypeIdsThatShareALongPrefixStayDistinctMapKeys) {
  // A type id is its whole text: ids alike in their first units differ as keys, in text order.
  QvMemoryStreamBuf s;
  for (const char16_t* text : {u"spec.aec:length-2.0.0", u"spec.aec:length-1.0.0", u"spec.aec:length-2.0.0"})
    strake::standin::write("writer", QvBmVizudTypeId(QvString(text)), &s);
  s.seek(0);
  Env env;
  std::map<QvBmVizudTypeId, int> keys;
  for (int i = 0; i < 3; ++i) keys.emplace(Common<5743, QvBmVizudTypeId>(gleaner::noTarget(env.ctx)).read(&s), i);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.begin()->first.asString(), QvString(u"spec.aec:length-1.0.0"));
  EXPECT_EQ(keys.begin()->second, 1);
  EXPECT_EQ(keys.rbegin()->second, 0);
}

}  // namespace
