// Pair record readers: returned pairs, queued pairs, the maps read through them, and the bound on
// nesting through recursive pair records.
#include "reader_fixture.h"

#include <read2022/864.h>
#include <read2022/1403.h>
#include <read2022/2341.h>
#include <read2022/2451.h>

#include <strake/qvbm/QvBmAnalysisElementSecondaryData.h>
#include <strake/qvbm/QvBmLinkLoadResult.h>
#include <strake/qvbm/QvBmPick.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

class PairReaders : public ReaderTest {};

using SecondaryDataPair = std::pair<QvBmObjectId, QvSmartPtr<QvBmAnalysisElementSecondaryData>>;
using SecondaryDataMap = std::map<QvBmObjectId, QvSmartPtr<QvBmAnalysisElementSecondaryData>>;

// Two entries with the same key: both are read (both objects created and announced), the map
// keeps the first and releases the second.
std::vector<uint8_t> duplicateKeyStream() {
    StreamBuilder s;
    s.i32(2);
    s.id(5).d(1).d(2).d(3).d(4).d(5);
    s.id(5).d(10).d(20).d(30).d(40).d(50);
    return s.bytes();
}

SecondaryDataMap readSecondaryDataMap(const Ctx& ctx, QvStreamBuf& s) {
    CustomDirectReader<gleaner::Id2022<1403>, SecondaryDataPair> pairReader(gleaner::noTarget(ctx));
    QvBmCollectionReader<SecondaryDataMap> mapReader(QvBmCollectionReaderContext<SecondaryDataPair>(pairReader, -1));
    return mapReader.read(&s);
}

TEST_F(PairReaders, MapWithADuplicateKeyKeepsTheFirstAndConsumesBoth) {
    Env env;
    QvMemoryStreamBuf s(duplicateKeyStream());
    SecondaryDataMap map = readSecondaryDataMap(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    ASSERT_EQ(map.size(), 1u);
    const auto& value = map.begin()->second;
    EXPECT_EQ(map.begin()->first.handle().value(), 5u);
    EXPECT_EQ(QvBmAnalysisElementSecondaryDataInternalImpl::getInternalImpl(value)->getCoolingAirFlow(), 1);
    EXPECT_EQ(QvBmAnalysisElementSecondaryDataInternalImpl::getInternalImpl(value)->getPeakLatentCoolingLoad(), 5);
    EXPECT_EQ(value->numRefs(), 1);
    EXPECT_EQ(events(),
              (Strings{"A created QvBmAnalysisElementSecondaryData", "B created QvBmAnalysisElementSecondaryData",
                       "A created QvBmAnalysisElementSecondaryData", "B created QvBmAnalysisElementSecondaryData"}));
    readExactlyAndTruncated(duplicateKeyStream(),
                            [](Env& env, QvMemoryStreamBuf& s) { readSecondaryDataMap(env.ctx, s); });
}

// A pair reader whose context carries a target still creates a new object for its members.
TEST_F(PairReaders, ReturnedPairCreatesItsMembersWhateverTheTarget) {
    Env env;
    QvSmartPtr<QvBmAnalysisElementSecondaryData> target = QvBmAnalysisElementSecondaryData::createObject();
    QvMemoryStreamBuf s(StreamBuilder().id(8).d(1).d(2).d(3).d(4).d(5).bytes());
    SecondaryDataPair pair = readWith<1403, SecondaryDataPair>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(pair.first.handle().value(), 8u);
    ASSERT_TRUE(pair.second);
    EXPECT_NE(pair.second.get(), target.get());
    EXPECT_EQ(QvBmAnalysisElementSecondaryDataInternalImpl::getInternalImpl(target)->getCoolingAirFlow(), 0);
    EXPECT_EQ(target->numRefs(), 1);
}

// Queued pairs hand each member to the queue as soon as it is read, item 0 before item 1, with a
// disposition that names no object and no property, and return the initial pair.
TEST_F(PairReaders, QueuedPairHandsBothMembersToTheQueue) {
    using PickIdPair = std::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>;
    // The pick: no element picks, its owner view; then the id.
    const std::vector<uint8_t> bytes = StreamBuilder().i32(0).id(5).id(9).bytes();
    Env env;
    QvMemoryStreamBuf s(bytes);
    PickIdPair pair = readWith<2451, PickIdPair>(env.ctx, s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_FALSE(pair.first);
    EXPECT_TRUE(pair.second.isNull());
    EXPECT_EQ(events(), (Strings{"A created QvBmPick", "B created QvBmPick", "data - item0 kind-1 obj:QvBmPick",
                                 "data - item1 kind-1 id:9"}));
    readExactlyAndTruncated(bytes, [](Env& env, QvMemoryStreamBuf& s) { readWith<2451, PickIdPair>(env.ctx, s); });
}

// A map of queued pairs: every entry reaches the queue in stream order, while the map itself
// holds one entry at most (every key is the initial null pointer).
TEST_F(PairReaders, MapOfQueuedPairsQueuesEveryEntryInStreamOrder) {
    using PickIdPair = std::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>;
    using PickIdMap = std::map<QvSmartPtr<QvBmPick>, QvBmObjectId>;
    Env env;
    QvMemoryStreamBuf s(StreamBuilder().i32(2).i32(0).id(5).id(11).i32(0).id(6).id(12).bytes());
    CustomDirectReader<gleaner::Id2022<2451>, PickIdPair> pairReader(gleaner::noTarget(env.ctx));
    QvBmCollectionReader<PickIdMap> mapReader(QvBmCollectionReaderContext<PickIdPair>(pairReader, -1));
    PickIdMap map = mapReader.read(&s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(map.size(), 1u);
    Strings data;
    for (const std::string& e : events())
        if (e.rfind("data", 0) == 0) data.push_back(e);
    EXPECT_EQ(data, (Strings{"data - item0 kind-1 obj:QvBmPick", "data - item1 kind-1 id:11",
                             "data - item0 kind-1 obj:QvBmPick", "data - item1 kind-1 id:12"}));
}

TEST_F(PairReaders, QueuedIdArrayIsATyped269VariantEvenWhenEmpty) {
    using PickIdsPair = std::pair<QvSmartPtr<QvBmPick>, QvArray<QvBmObjectId>>;
    struct Case {
        std::vector<uint64_t> ids;
        std::string item1;
    };
    for (const Case& c :
         {Case{{}, "data - item1 kind-1 type269[]"}, Case{{3, 4}, "data - item1 kind-1 type269[id:3,id:4]"}}) {
        StreamBuilder b;
        b.i32(0).id(5).i32(int32_t(c.ids.size()));
        for (uint64_t id : c.ids) b.id(id);
        Env env;
        PickIdsPair pair = readWhole<864, PickIdsPair>(env, b.bytes());
        EXPECT_TRUE(pair.second.isEmpty());
        ASSERT_EQ(events().size(), 4u);
        EXPECT_EQ(events()[3], c.item1);
    }
}

// Link load results nest through their map of 2341 pairs: each pair is a level, and so is the
// result it holds. A stream of `depth` results each holding the next under one key, then a leaf.
using LinkPair = std::pair<QvString, QvSmartPtr<QvBmLinkLoadResult>>;

std::vector<uint8_t> nestedLinks(int depth) {
    auto modelPath = [](StreamBuilder& s) { s.str(u"").str(u"").str(u"").i32(0); };
    StreamBuilder s;
    for (int i = 0; i <= depth; ++i) {
        s.str(u"n");
        modelPath(s);
        s.handle(1);
        modelPath(s);
        s.i32(i < depth ? 1 : 0);
    }
    for (int i = 0; i <= depth; ++i) {
        modelPath(s);
        s.id(1).i32(0).b(false).b(true).b(false);
    }
    return s.bytes();
}

TEST_F(PairReaders, NestingThroughPairRecordsIsBounded) {
    {
        Env env;
        LinkPair pair = readWhole<2341, LinkPair>(env, nestedLinks(3));
        EXPECT_TRUE(pair.second);
    }
    // The limit is 256 levels: 127 pairs read, the deepest result's model paths at level 255;
    // one pair more, or a hundred thousand, raises 145 instead of overflowing the stack.
    {
        Env env;
        QvMemoryStreamBuf s(nestedLinks(126));
        readWith<2341, LinkPair>(env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
    }
    for (int depth : {127, 100000}) {
        Env env;
        QvMemoryStreamBuf s(nestedLinks(depth));
        try {
            readWith<2341, LinkPair>(env.ctx, s);
            ADD_FAILURE() << "a stream nested " << depth << " deep must not be read";
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eOutOfRange) << depth;
        }
    }
}

}  // namespace
