// The common class readers read the forms of the platform's common readers module: objects fill
// the target or come from a presence byte, pairs and value structs member by member, each read
// exactly and every shorter stream failing without a leak.
#include "reader_fixture.h"

#include <read2022/4522.h>
#include <read2022/4541.h>
#include <read2022/4964.h>
#include <read2022/5643.h>
#include <read2022/6145.h>

#include <strake/qvbm/QvBmBdryCurveInfo.h>
#include <strake/qvbm/QvBmBrowserFilter.h>
#include <strake/qvbm/QvBmNamedParam.h>
#include <strake/qvbm/QvBmRoomBoundingItem.h>
#include <strake/qvbm/QvBmWorkPlaneRecord.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

template <int Index, class T>
T readCommon(const Ctx& ctx, QvMemoryStreamBuf& s) {
    return CustomDirectReader<gleaner::IdCommon<Index>, T>(ctx).read(&s);
}

using BdryCurve = QvSmartPtr<QvBmBdryCurveInfo>;
BdryCurve readBdryCurve(const Ctx& ctx, QvMemoryStreamBuf& s) { return readCommon<4522, BdryCurve>(ctx, s); }

class CommonReaders : public ReaderTest {};

TEST_F(CommonReaders, ObjectsFillTheTargetOrComeFromTheirPresenceByte) {
    readExactlyAndTruncated(StreamBuilder().u8(1).u8(0).bytes(), [](Env& env, QvMemoryStreamBuf& s) {
        const BdryCurve present = readBdryCurve(gleaner::noTarget(env.ctx), s);
        const BdryCurve absent = readBdryCurve(gleaner::noTarget(env.ctx), s);
        ASSERT_TRUE(present);
        EXPECT_EQ(present->numRefs(), 1);
        EXPECT_FALSE(absent);
        EXPECT_EQ(events(), (Strings{"A created QvBmBdryCurveInfo", "B created QvBmBdryCurveInfo"}));
    });

    // A base part: the target itself, nothing read, nobody told.
    Env env;
    const BdryCurve target = QvBmBdryCurveInfo::createObject();
    QvMemoryStreamBuf empty(std::vector<uint8_t>{});
    EXPECT_EQ(readBdryCurve(env.withTarget(QvSmartPtr<QvBmObject>(target)), empty), target);
    EXPECT_TRUE(events().empty());

    // A target of another class is refused.
    const QvSmartPtr<QvBmNamedParam> other = QvBmNamedParam::createObject();
    EXPECT_THROW(readBdryCurve(env.withTarget(QvSmartPtr<QvBmObject>(other)), empty), QvError_NotThatKindOfClass);
}

TEST_F(CommonReaders, PairsAndValueStructsReadMemberByMember) {
    using IdRecord = std::pair<QvBmObjectId, QvSmartPtr<QvBmWorkPlaneRecord>>;
    using IdSet = std::pair<int32_t, std::set<QvBmObjectId>>;
    readExactlyAndTruncated({
        {"an id and an object",
         StreamBuilder().id(5).u8(1).bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             const IdRecord p = readCommon<4541, IdRecord>(gleaner::noTarget(env.ctx), s);
             EXPECT_EQ(p.first, QvBmObjectId::fromHandle(5));
             EXPECT_TRUE(p.second);
             EXPECT_EQ(events(), (Strings{"A created QvBmWorkPlaneRecord", "B created QvBmWorkPlaneRecord"}));
         },
         {}},
        {"an integer and a set: the first of equal ids stays; a cut after the count fails its check",
         StreamBuilder().i32(-7).i32(3).id(4).id(2).id(4).bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             const IdSet p = readCommon<6145, IdSet>(gleaner::noTarget(env.ctx), s);
             EXPECT_EQ(p.first, -7);
             EXPECT_EQ(p.second, (std::set<QvBmObjectId>{QvBmObjectId::fromHandle(2), QvBmObjectId::fromHandle(4)}));
         },
         {{8, 32}}},
        {"a value struct holding another",
         StreamBuilder().id(8).i32(-4).bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             const QvBmRoomBoundingItem item = readCommon<4964, QvBmRoomBoundingItem>(gleaner::noTarget(env.ctx), s);
             EXPECT_EQ(item.getLinkInstOrHostId(), QvBmObjectId::fromHandle(8));
             EXPECT_EQ(item.getLinkRef().getId(), -4);
         },
         {}},
        {"a value struct holding a variant: its type code and value",
         StreamBuilder().id(3).i32(2).i32(14).str(u"ab").bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             const QvBmBrowserFilter f = readCommon<5643, QvBmBrowserFilter>(gleaner::noTarget(env.ctx), s);
             EXPECT_EQ(f.getParamId(), QvBmObjectId::fromHandle(3));
             EXPECT_EQ(f.getRelation(), 2);
             ASSERT_EQ(f.getValue().type(), QvVariant::kString);
             EXPECT_EQ(f.getValue().getString(), QvString(u"ab"));
         },
         {{20, 24}}},
    });
}

}  // namespace
