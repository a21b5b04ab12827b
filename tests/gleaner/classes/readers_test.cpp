// Class readers of chunks 0 and 1 read from hand-written streams: what each consumes, what it
// stores through the setters, what reaches the queue and the listeners, and in which order.
#include "reader_fixture.h"

#include <read2022/28.h>
#include <read2022/36.h>
#include <read2022/63.h>
#include <read2022/64.h>
#include <read2022/75.h>
#include <read2022/79.h>
#include <read2022/212.h>
#include <read2022/219.h>

#include <strake/qvbm/QvBmAPIVSTAMacroElem.h>
#include <strake/qvbm/QvBmARasterImage.h>
#include <strake/qvbm/QvBmASECJpeg.h>
#include <strake/qvbm/QvBmATFRevitObjectId.h>
#include <strake/qvbm/QvBmATFRevitObjectOverride.h>
#include <strake/qvbm/QvBmATFRevitObjectPath.h>
#include <strake/qvbm/QvBmATFRevitObjectTransformOverride.h>
#include <strake/qvbm/QvBmATFRevitObjectVisibilityOverride.h>
#include <strake/qvbm/QvBmAnalyticalAdjustmentGStep.h>
#include <strake/qvbm/QvBmAnalyticalBusData.h>
#include <strake/qvbm/QvBmDatabase.h>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

int32_t errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const QvError& e) {
        return e.code();
    }
    return -1;
}

class ClassReaders : public ReaderTest {};

// The document root: queued handles, a handle array, a static integer, named readers (ids, GUIDs,
// strings) and a common class reader, in this order.
std::vector<uint8_t> databaseStream() {
    // The truncation test at the end of the file names byte ranges of this stream. A handle takes
    // two bytes and an id eight, so the AppInfoArr count ends at 6, its two handles at 10, the
    // GUID count at 55 and the GUIDs at 87. Inserting or resizing a field shifts every range
    // behind it.
    StreamBuilder s;
    s.handle(1);                   // ElementTable
    s.i32(2).handle(2).handle(3);  // AppInfoArr
    s.handle(4);                   // ContentTable
    s.u32(7);                      // RootDatabase, a static integer
    // These six handles go, in this order, to AppInfoManager, StyleSettings, History,
    // SteelModelInfo, PartitionTable and NobleSecondaryData. Each has its own number, so two
    // fields read in the wrong order show up in the event log.
    for (int16_t h = 5; h <= 10; ++h) s.handle(h);
    s.id(100).id(101);  // owner family and its group
    s.i32(55);          // the development branch object (common reader stand-in)
    s.b(true).b(false).b(true);
    // A GUID is filled with one repeated byte, which is why 0x11 comes back as data1 0x11111111
    // whatever the byte order.
    s.i32(2).guid(0x11).guid(0x22);  // executed upgrades
    s.i32(2).str(u"a").str(u"bc");   // software build
    s.handle(11);                    // ExServicesUsed
    return s.bytes();
}

TEST_F(ClassReaders, DatabaseReadsItsFieldsInStreamOrder) {
    Env env;
    // Both counts are sampled after the environment is built and before the read. A context copy
    // that outlives the read would leave one of them higher at the end.
    const int32_t listenerRefs = env.a->numRefs();
    const long storageUses = env.ctx.storagesContainer.use_count();
    QvSmartPtr<QvBmDatabase> db = readWhole<28, QvSmartPtr<QvBmDatabase>>(env, databaseStream());

    // An array logs one line per handle under the same name, and QvBmDevBranchInfo is announced as
    // created before its own reader fills it. Ids, flags, GUIDs and strings leave no line here, so
    // the getters below check them.
    EXPECT_EQ(
        events(),
        (Strings{"A created QvBmDatabase", "B created QvBmDatabase", "handle ElementTable 1", "handle AppInfoArr 2",
                 "handle AppInfoArr 3", "handle ContentTable 4", "static RootDatabase 7", "handle AppInfoManager 5",
                 "handle StyleSettings 6", "handle History 7", "handle SteelModelInfo 8", "handle PartitionTable 9",
                 "handle NobleSecondaryData 10", "A created QvBmDevBranchInfo", "B created QvBmDevBranchInfo",
                 "elsewhere 6579 new QvBmDevBranchInfo 55", "handle ExServicesUsed 11"}));
    EXPECT_EQ(env.queue.lastObject, db.get()) << "the dispositions name the database being read";

    auto* impl = QvBmDatabaseInternalImpl::getInternalImpl(db);
    EXPECT_EQ(impl->getOwnerFamilyId().handle().value(), 100u);
    EXPECT_EQ(impl->getOwnerFamilyContainingGroupId().handle().value(), 101u);
    ASSERT_TRUE(impl->getDevBranchInfo());
    EXPECT_EQ(impl->getDevBranchInfo()->numRefs(), 1) << "the setter holds the only reference";
    EXPECT_TRUE(impl->getIsGroupFile());
    EXPECT_FALSE(impl->getCorruptDocument());
    EXPECT_TRUE(impl->getIsCoreDocument());
    ASSERT_EQ(impl->getExecutedUpgrades().length(), 2);
    EXPECT_EQ(impl->getExecutedUpgrades()[0].data1, 0x11111111u);
    EXPECT_EQ(impl->getExecutedUpgrades()[1].data1, 0x22222222u);
    ASSERT_EQ(impl->getSoftwareBuild().length(), 2);
    EXPECT_EQ(impl->getSoftwareBuild()[1], QvString(u"bc"));
    EXPECT_EQ(db->numRefs(), 1);
    EXPECT_EQ(env.a->numRefs(), listenerRefs) << "every context copy gave its listener references back";
    EXPECT_EQ(env.ctx.storagesContainer.use_count(), storageUses);
}

TEST_F(ClassReaders, DatabaseWithAnEmptyHandleArrayReadsOnlyTheCount) {
    StreamBuilder s;
    s.handle(1).i32(0).handle(4).u32(0);
    for (int16_t h = 5; h <= 10; ++h) s.handle(h);
    // The zero after the two ids is the value the QvBmDevBranchInfo reader takes. The two zeros
    // after the flags are the counts of upgrades and build strings, so those collections have no
    // items either.
    s.id(0).id(0).i32(0).b(false).b(false).b(false).i32(0).i32(0).handle(11);
    Env env;
    QvMemoryStreamBuf stream(s.bytes());
    readWith<28, QvSmartPtr<QvBmDatabase>>(env.ctx, stream);
    EXPECT_EQ(stream.tell(), stream.length());
    // Index 3 comes after the two creation notices and ElementTable. If the reader took even one
    // array item, an AppInfoArr line would stand here.
    EXPECT_EQ(events().at(3), "handle ContentTable 4") << "no AppInfoArr handle";
}

// byteCount is what the stream claims and bytesWritten is what it holds. Keeping them apart lets a
// test claim more image bytes than there are. Four doubles and two int32 values follow, 40 bytes
// that a wrong count could run into.
std::vector<uint8_t> rasterStream(int32_t byteCount, int32_t bytesWritten) {
    StreamBuilder s;
    s.i32(byteCount);
    for (int32_t i = 0; i < bytesWritten; ++i) s.u8(uint8_t(i + 1));
    s.d(1.5).d(2.5).d(3.5).d(4.5).i32(640).i32(480);
    return s.bytes();
}

TEST_F(ClassReaders, RasterImageStoresEveryField) {
    Env env;
    QvSmartPtr<QvBmARasterImage> image = readWhole<63, QvSmartPtr<QvBmARasterImage>>(env, rasterStream(3, 3));
    EXPECT_EQ(events(), (Strings{"A created QvBmARasterImage", "B created QvBmARasterImage"}));
    auto* impl = QvBmARasterImageInternalImpl::getInternalImpl(image);
    ASSERT_EQ(impl->getCompressedImage().length(), 3);
    EXPECT_EQ(impl->getCompressedImage()[2], 3);
    EXPECT_EQ(impl->getDpiX(), 1.5);
    EXPECT_EQ(impl->getDpiY(), 2.5);
    EXPECT_EQ(impl->getWidthInFeet(), 3.5);
    EXPECT_EQ(impl->getHeightInFeet(), 4.5);
    EXPECT_EQ(impl->getWidth(), 640);
    EXPECT_EQ(impl->getHeight(), 480);
}

// A count from the stream that is negative or cannot fit in the bytes left stops the read with
// 145 before anything is reserved.
TEST_F(ClassReaders, CountsThatCannotBeRightRaise145) {
    struct Case {
        int32_t count;
        int32_t written;
    };
    // A negative count is no length, and the other two exceed what follows. For 50, the three
    // image bytes and the 40 bytes of fixed fields leave only 43, so the comparison with the bytes
    // left must fail even though the stream is far from empty.
    for (Case c : {Case{-1, 0}, Case{INT32_MIN, 0}, Case{0x7fffffff, 3}, Case{50, 3}}) {
        Env env;
        QvMemoryStreamBuf s(rasterStream(c.count, c.written));
        // Sampled after the environment and the stream exist, so their own blocks are already
        // counted. errorCode has let go of the exception by the time of the second sample, so a
        // difference can only come from the read.
        int64_t blocks = strake::testing::liveBlocks();
        EXPECT_EQ(errorCode([&] { readWith<63, QvSmartPtr<QvBmARasterImage>>(env.ctx, s); }), eOutOfRange)
            << "count " << c.count;
        EXPECT_EQ(s.tell(), 4u) << "nothing but the count is consumed";
        EXPECT_EQ(strake::testing::liveBlocks(), blocks) << "nothing is left reserved";
    }
}

std::vector<uint8_t> macroStream() {
    StreamBuilder s;
    // Behind the element part lie a count of 2 with its bytes, two int32 values and a string of
    // nine two-byte units. Counted from the end of that part, the project bytes sit at 4 to 6 and
    // the string units at 18 to 36, which the truncation test relies on.
    return elementPart(s).i32(2).u8(0xAB).u8(0xCD).i32(20220101).i32(16).str(u"macro.zip").bytes();
}

TEST_F(ClassReaders, MacroElementReadsItsBasePartFirstAndTellsTheListenersOnlyWhenItCreates) {
    {
        Env env;
        QvSmartPtr<QvBmAPIVSTAMacroElem> elem = readWhole<36, QvSmartPtr<QvBmAPIVSTAMacroElem>>(env, macroStream());
        // Without a target the reader makes the object itself. The creation notices come before
        // the base part is read, and the read notices come after the last field, when the object
        // is complete.
        EXPECT_EQ(events(), concat({{"A created QvBmAPIVSTAMacroElem", "B created QvBmAPIVSTAMacroElem"},
                                    elementPartEvents(),
                                    {"A read QvBmAPIVSTAMacroElem", "B read QvBmAPIVSTAMacroElem"}}));
        auto* impl = QvBmAPIVSTAMacroElemInternalImpl::getInternalImpl(elem);
        ASSERT_EQ(impl->getVSTAMacroProjZip().length(), 2);
        EXPECT_EQ(impl->getVSTAMacroProjZip()[1], 0xCD);
        EXPECT_EQ(impl->getElemProjDate(), 20220101);
        EXPECT_EQ(impl->getSoftwareVSTAVersion(), 16);
        EXPECT_EQ(impl->getFileName(), QvString(u"macro.zip"));
    }
    {
        Env env;
        // The same bytes are read into an object the caller made. Both the creation and the read
        // notices are then absent, which leaves only the events of the base part. The separate
        // variable allows the checks on identity and reference count.
        QvSmartPtr<QvBmAPIVSTAMacroElem> target = QvBmAPIVSTAMacroElem::createObject();
        QvMemoryStreamBuf s(macroStream());
        QvSmartPtr<QvBmAPIVSTAMacroElem> elem =
            readWith<36, QvSmartPtr<QvBmAPIVSTAMacroElem>>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(elem.get(), target.get());
        EXPECT_EQ(events(), elementPartEvents());
        EXPECT_EQ(QvBmAPIVSTAMacroElemInternalImpl::getInternalImpl(target)->getFileName(), QvString(u"macro.zip"));
        // The result is a second reference to the target, so it has to go before the count can be
        // expected to be 1.
        elem = nullptr;
        EXPECT_EQ(target->numRefs(), 1) << "the read gave back every reference it took";
    }
}

TEST_F(ClassReaders, ClassWithoutFieldsConsumesNothing) {
    Env env;
    QvMemoryStreamBuf s;
    // The stream is empty, so an attempt to read even one byte would end in an error instead of an
    // object.
    QvSmartPtr<QvBmASECJpeg> jpeg = readWith<64, QvSmartPtr<QvBmASECJpeg>>(env.ctx, s);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(events(), (Strings{"A created QvBmASECJpeg", "B created QvBmASECJpeg"}));
}

// The visibility override keeps its flag in the unused storage of key 67, attached to the object.
std::vector<uint8_t> visibilityStream() { return StreamBuilder().i32(1).str(u"p1").b(true).bytes(); }

TEST_F(ClassReaders, UnusedStorageMemberLandsInTheStorageObject) {
    Env env;
    // The override is supplied from outside, so the log below names only the objects made for it:
    // the path and its single id.
    QvSmartPtr<QvBmATFRevitObjectVisibilityOverride> target = QvBmATFRevitObjectVisibilityOverride::createObject();
    QvMemoryStreamBuf s(visibilityStream());
    readWith<79, QvSmartPtr<QvBmATFRevitObjectVisibilityOverride>>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
    EXPECT_EQ(s.tell(), s.length());
    EXPECT_EQ(events(), (Strings{"A created QvBmATFRevitObjectPath", "B created QvBmATFRevitObjectPath",
                                 "A created QvBmATFRevitObjectId", "B created QvBmATFRevitObjectId"}));

    // A storage object is looked up by its class and the object it belongs to, so the pointer
    // passed here must be the very object that was filled.
    QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(VisibilityStorage::desc(), target.get());
    ASSERT_TRUE(storage);
    QvLmVariant visible;
    EXPECT_EQ(storage->getProperty(VisibilityStorage::desc()->findProperty(u"m_bVisible"), visible), eOk);
    EXPECT_TRUE(visible.getBool());

    // The path is a member of the base override class, so it is fetched through that class's impl
    // although the target is of the visibility class.
    const auto& path = QvBmATFRevitObjectOverrideInternalImpl::getInternalImpl(target)->getPath();
    ASSERT_TRUE(path);
    const auto& ids = QvBmATFRevitObjectPathInternalImpl::getInternalImpl(path)->getObjIds();
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(QvBmATFRevitObjectIdInternalImpl::getInternalImpl(ids[0])->getId(), QvString(u"p1"));
}

// Where nothing says the storage object's answer is not looked at, a member it refuses raises the
// code it answered.
TEST_F(ClassReaders, AStorageMemberRefusedRaisesTheCodeTheStorageAnswered) {
    using RefusingVisibility = TestStorage<VisibilityStorageLayout, &refuseEveryValue>;
    // This puts a class with the same members but a refusing setter under key 67. It has to happen
    // before the read, because the reader finds the storage class by that key.
    qvbmAddUnusedStorage(67, RefusingVisibility::desc());
    Env env;
    QvSmartPtr<QvBmATFRevitObjectVisibilityOverride> target = QvBmATFRevitObjectVisibilityOverride::createObject();
    QvMemoryStreamBuf s(visibilityStream());
    try {
        readWith<79, QvSmartPtr<QvBmATFRevitObjectVisibilityOverride>>(env.withTarget(QvSmartPtr<QvBmObject>(target)),
                                                                       s);
        ADD_FAILURE() << "no error";
    } catch (const QvError& e) {
        // The code has to arrive unchanged from the storage object. A general read error would
        // also throw QvError, so checking the type alone would not be enough.
        EXPECT_EQ(e.code(), eNotApplicable);
    }
    EXPECT_EQ(s.tell(), s.length()) << "the member was read before it was refused";
}

// The platform holds a storage class for the bus data's key (207), whose object keeps each
// member read; without it nothing is read.
TEST_F(ClassReaders, StorageMembersGoToTheStorageClassOfTheirKey) {
    // A missing key gives null instead of the end iterator, so the assertion below can stop the
    // test before cls is used.
    const auto storageClass = [] {
        const auto& held = QvBm::Format::version2022::Internals::HostAppServices::unusedStorages();
        auto it = held.find(static_cast<QvBm::Format::version2022::UnusedStorages::Enum>(207));
        return it == held.end() ? nullptr : it->second;
    };
    QvLmClass* cls = storageClass();
    ASSERT_NE(cls, nullptr);
    // In stream order these are two branch ids (3 and 4), an empty list of downstream nodes, the
    // panel id 1 and the upstream node id 2. The empty list checks that a zero count still stores
    // a value.
    const std::vector<uint8_t> bytes = StreamBuilder().i32(2).id(3).id(4).i32(0).id(1).id(2).bytes();
    {
        Env env;
        const QvSmartPtr<QvBmAnalyticalBusData> bus = readWhole<219, QvSmartPtr<QvBmAnalyticalBusData>>(env, bytes);
        const QvSmartPtr<QvBmObject> storage = env.ctx.storagesContainer->find(cls, bus.get());
        ASSERT_TRUE(storage);
        // A failed lookup is reported under the member's name, and the variant is returned as it
        // stands. The type and length assertions on the branches therefore come before an item is
        // accessed.
        const auto member = [&](const char16_t* name) {
            QvLmVariant v;
            EXPECT_EQ(storage->getProperty(cls->findProperty(QvString(name)), v), eOk) << QvString(name).toUtf8();
            return v;
        };
        const QvLmVariant branches = member(u"m_branchIds");
        ASSERT_EQ(branches.type(), QvVariant::kObjectIdArray);
        ASSERT_EQ(branches.getVariantArray().length(), 2);
        EXPECT_EQ(QvDbStub::handleOf(branches.getVariantArray()[1].getDbStubPtr()), QvDbHandle(4));
        EXPECT_EQ(member(u"m_downstreamNodeIds").getVariantArray().length(), 0);
        EXPECT_EQ(QvDbStub::handleOf(member(u"m_panelId").getDbStubPtr()), QvDbHandle(1));
        EXPECT_EQ(QvDbStub::handleOf(member(u"m_upstreamNodeId").getDbStubPtr()), QvDbHandle(2));
    }

    // The table of storage classes is changed in place, so the class is put back at the end. The
    // checks in between use EXPECT, which carries on after a failure. An ASSERT there would leave
    // the function before the class is restored.
    qvbmRemoveUnusedStorage(207);
    Env env;
    QvMemoryStreamBuf s(bytes);
    // The missing key surfaces as std::out_of_range, not as a QvError. The position of 0 shows
    // that the class is looked up before the first field is read.
    EXPECT_THROW((readWith<219, QvSmartPtr<QvBmAnalyticalBusData>>(env.ctx, s)), std::out_of_range);
    EXPECT_EQ(s.tell(), 0u);
    qvbmAddUnusedStorage(207, cls);
}

// Fixed-length collections carry no count: exactly N items each.
std::vector<uint8_t> adjustmentStream() {
    // Only Curves carries a count, here 1. The base value, two handles and that count fill bytes 0
    // to 12. From there to the end at 95 every byte belongs to a collection, which is why the
    // truncation test needs just one range.
    StreamBuilder s;
    s.i32(3);                         // the common base part (stand-in)
    s.handle(1).handle(2);            // SurfGeom, TessLoop
    s.i32(1).handle(3);               // Curves
    s.handle(4).handle(5).handle(6);  // Pick, three handles
    s.d(0.25).d(0.75);                // OffsetParam
    s.vec3(1, 2, 3).vec3(4, 5, 6);    // Offset
    s.i32(-1).i32(7);                 // EndTag
    s.b(true).b(false).b(true);       // Lock
    return s.bytes();
}

TEST_F(ClassReaders, FixedLengthCollectionsReadExactlyTheirLength) {
    Env env;
    auto step = readWhole<212, QvSmartPtr<QvBmAnalyticalAdjustmentGStep>>(env, adjustmentStream());
    EXPECT_EQ(events(),
              (Strings{"A created QvBmAnalyticalAdjustmentGStep", "B created QvBmAnalyticalAdjustmentGStep",
                       "elsewhere 6757 into QvBmAnalyticalAdjustmentGStep 3", "handle SurfGeom 1", "handle TessLoop 2",
                       "handle Curves 3", "handle Pick 4", "handle Pick 5", "handle Pick 6"}));
    // Pick is covered by its three handle events. The collections of plain values log nothing, so
    // their items are checked here, such as the z of 6 that ends the second Offset vector.
    auto* impl = QvBmAnalyticalAdjustmentGStepInternalImpl::getInternalImpl(step);
    EXPECT_EQ(impl->getOffsetParam()[1], 0.75);
    EXPECT_EQ(impl->getOffset()[1].z, 6);
    EXPECT_EQ(impl->getEndTag()[0], -1);
    EXPECT_EQ(impl->getEndTag()[1], 7);
    EXPECT_EQ(impl->getLock(), (std::array<bool, 3>{true, false, true}));
}

// The target decides: of the class or a derived one it is filled in place and nobody is told;
// of another class the read stops before anything is consumed.
TEST_F(ClassReaders, TargetOfTheClassOfADerivedClassAndOfAnUnrelatedClass) {
    const std::vector<uint8_t> bytes = StreamBuilder().i32(0).bytes();  // an object path with no ids
    struct Case {
        const char* what;
        // A factory gives each case a new target, so its reference count starts afresh and can be
        // compared with 1 at the end of the round.
        std::function<QvSmartPtr<QvBmObject>()> make;
        bool accepted;
    };
    const Case cases[] = {
        {"same class", [] { return QvSmartPtr<QvBmObject>(QvBmATFRevitObjectOverride::createObject()); }, true},
        {"derived class", [] { return QvSmartPtr<QvBmObject>(QvBmATFRevitObjectTransformOverride::createObject()); },
         true},
        {"unrelated class", [] { return QvSmartPtr<QvBmObject>(QvBmASECJpeg::createObject()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        QvSmartPtr<QvBmObject> target = c.make();
        QvMemoryStreamBuf s(bytes);
        if (c.accepted) {
            auto result = readWith<75, QvSmartPtr<QvBmATFRevitObjectOverride>>(env.withTarget(target), s);
            EXPECT_EQ(static_cast<QvBmObject*>(result.get()), target.get());
            // The override is not announced because it already existed. Its path is a new object
            // in either accepted case, so that one is announced.
            EXPECT_EQ(events(), (Strings{"A created QvBmATFRevitObjectPath", "B created QvBmATFRevitObjectPath"}));
            EXPECT_TRUE(QvBmATFRevitObjectOverrideInternalImpl::getInternalImpl(result)->getPath());
            EXPECT_EQ(s.tell(), s.length());
            result = nullptr;
        } else {
            EXPECT_THROW((readWith<75, QvSmartPtr<QvBmATFRevitObjectOverride>>(env.withTarget(target), s)),
                         QvError_NotThatKindOfClass);
            // The unmoved position and the empty log together show that the class of the target is
            // checked before the stream is touched or a listener is called.
            EXPECT_EQ(s.tell(), 0u);
            EXPECT_TRUE(events().empty());
        }
        EXPECT_EQ(target->numRefs(), 1);
    }
}

// ---- Every class above, cut short ----------------------------------------------------------------

TEST_F(ClassReaders, EveryTruncatedStreamRaisesTheEndOfStreamError) {
    // Each range gives the cut lengths, end excluded, at which error 145 is expected instead of
    // the end of the stream. Cutting the database stream at 8 leaves two of the four bytes its two
    // handles need, so the count check fails. Cutting at 5 falls inside the count itself and gives
    // the end-of-stream error.
    readExactlyAndTruncated({
        // The AppInfoArr handles, the executed upgrades, the build strings while both cannot fit,
        // the second string's units.
        {"Database",
         databaseStream(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<28, QvSmartPtr<QvBmDatabase>>(env.ctx, s); },
         {{6, 10}, {55, 87}, {91, 99}, {101, 105}}},
        {"ARasterImage",
         rasterStream(3, 3),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<63, QvSmartPtr<QvBmARasterImage>>(env.ctx, s); },
         {{4, 7}}},  // the image bytes
        {"APIVSTAMacroElem",
         macroStream(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<36, QvSmartPtr<QvBmAPIVSTAMacroElem>>(env.ctx, s); },
         // The element part's handles, the project bytes, the file name's units.
         {elementPartChecked(),
          {kElementPartBytes + 4, kElementPartBytes + 6},
          {kElementPartBytes + 18, kElementPartBytes + 36}}},
        {"ATFRevitObjectVisibilityOverride",
         visibilityStream(),
         [](Env& env, QvMemoryStreamBuf& s) {
             readWith<79, QvSmartPtr<QvBmATFRevitObjectVisibilityOverride>>(env.ctx, s);
         },
         {{4, 12}}},  // the one object id, then its text's units
        {"AnalyticalAdjustmentGStep",
         adjustmentStream(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<212, QvSmartPtr<QvBmAnalyticalAdjustmentGStep>>(env.ctx, s); },
         {{12, 95}}},  // the fixed-length collections, each checked whole before its first item
    });
}

}  // namespace
