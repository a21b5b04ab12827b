// The parameter-definition readers: the base part every parameter definition reads first, the
// subclasses that read values of their own after it, and every subclass that reads nothing else,
// listed from the read records so that a class added later is swept too. Each read is checked for
// what it consumes, what the setters got, which listeners heard of the object, and that every
// shorter stream fails without leaving anything behind.
#include "reader_fixture.h"

#include <read2022/611.h>
#include <read2022/2642.h>
#include <read2022/2648.h>
#include <read2022/2841.h>
#include <read2022/2855.h>
#include "model.h"

#include <gleaner/registration.h>
#include <strake/qvbm/QvBmCableTraySizeParamDefCombo.h>
#include <strake/qvbm/QvBmComboChoiceList.h>
#include <strake/qvbm/QvBmParamDef.h>
#include <strake/qvbm/QvBmParamDefAnalyticalLoopCombo.h>
#include <strake/qvbm/QvBmParamDefAngle.h>
#include <strake/qvbm/QvBmParamDefCombo.h>
#include <strake/qvbm/QvBmParamDefComboStatic.h>
#include <strake/qvbm/QvBmParamDefSubcategory.h>
#include <strake/qvbm/QvBmParamDefSubcategoryForMassSurfaceData.h>
#include <strake/qvbm/QvBmParamDefValue.h>
#include <strake/qvbm/QvBmParamDefValueInRange.h>
#include <strake/standin_values.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace readers_test;
using Strings = std::vector<std::string>;

namespace {

constexpr int kParamDef = 301;

// A stream built value by value, which notes where a cut leaves a count (a string's, an
// array's) that the bytes left can no longer hold: a cut there raises 145 instead of 81.
struct Bytes {
    std::shared_ptr<QvMemoryStreamBuf> s = std::make_shared<QvMemoryStreamBuf>();
    std::vector<std::pair<size_t, size_t>> counted;

    Bytes& i32(int32_t v) {
        QvInt32Writer().write(v, s.get());
        return *this;
    }
    Bytes& b(bool v) {
        boolWriter().write(v, s.get());
        return *this;
    }
    Bytes& d(double v) {
        doubleWriter().write(v, s.get());
        return *this;
    }
    Bytes& text(const char16_t* t) {
        return countedFrom(size() + 4, [&] { QvStringWriter().write(QvString(t), s.get()); });
    }
    Bytes& typeId(const char16_t* t) {
        return countedFrom(size() + 4,
                           [&] { strake::standin::write("VizudTypeId", QvBmVizudTypeId(QvString(t)), s.get()); });
    }
    Bytes& handle(uint64_t h) {
        strake::standin::write("ElementId", QvDbHandle(h), s.get());
        return *this;
    }
    Bytes& id(uint64_t h) {
        strake::standin::write("ElementId", QvBmObjectId::fromHandle(QvDbHandle(h)), s.get());
        return *this;
    }
    // The items written by `items` follow a count that bounds them.
    template <class Items>
    Bytes& countedFrom(size_t from, Items items) {
        items();
        if (size() > from) counted.push_back({from, size()});
        return *this;
    }
    size_t size() const { return s->length(); }
    std::vector<uint8_t> bytes() const { return s->bytes(); }
};

// The seven values of the base part, in stream order.
struct BaseValues {
    const char16_t* caption;
    const char16_t* typeId;
    uint64_t group, param;
    bool varies, readOnly, visible;
};

const BaseValues kBase{u"Cap", u"unit:angle", 11, 12, true, false, true};

Bytes baseThen(const std::function<void(Bytes&)>& own) {
    Bytes b;
    b.text(kBase.caption).typeId(kBase.typeId).handle(kBase.group).handle(kBase.param);
    b.b(kBase.varies).b(kBase.readOnly).b(kBase.visible);
    if (own) own(b);
    return b;
}

void expectBase(const QvSmartPtr<QvBmObject>& object, const BaseValues& v) {
    ASSERT_TRUE(object && object->isKindOf(QvBmParamDef::desc())) << nameOf(object.get());
    QvBmParamDefInternalImpl* impl =
        QvBmParamDefInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDef>(static_cast<QvBmParamDef*>(object.get())));
    EXPECT_EQ(impl->getCaption(), QvString(v.caption));
    EXPECT_EQ(impl->getTypeId().asString(), QvString(v.typeId));
    EXPECT_EQ(impl->getGroupElemId().value(), v.group);
    EXPECT_EQ(impl->getParamElemId().value(), v.param);
    EXPECT_EQ(impl->getIsAllowVaryBetweenGroups(), v.varies);
    EXPECT_EQ(impl->getIsReadOnly(), v.readOnly);
    EXPECT_EQ(impl->getIsUserVisible(), v.visible);
}

// A parameter definition class of the read records: its index, its class, and whether it
// tells the listeners it was read.
struct ParamDefClass {
    int index;
    std::string cls;
    bool composed;
};

// The read records of the project whose base chain reaches the parameter definition without a
// value of its own on the way: they read the base part and nothing else.
std::vector<ParamDefClass> baseOnlyParamDefs() {
    schemagen::Model model;
    std::vector<std::string> errors;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(MEPB_READ2022_SCHEMA_DIR))
        if (e.path().extension() == ".schema") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) schemagen::parseFile(f, model, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    schemagen::Side& side = model.sides.at("read2022");
    side.buildIndex();
    std::vector<ParamDefClass> out;
    for (const schemagen::Record& r : side.records) {
        if (r.head != 'C' || r.index == kParamDef) continue;
        const schemagen::Record* at = &r;
        while (at && at->index != kParamDef && at->fields.empty()) at = at->base >= 0 ? side.find(at->base) : nullptr;
        if (at && at->index == kParamDef) out.push_back({r.index, "QvBm" + r.name, r.attrs.count("compose") != 0});
    }
    return out;
}

// Stand-ins of the common pair readers of the combo texts: [int32 key, string] and [id, string].
std::pair<int32_t, QvString> intText(const Ctx&, QvStreamBuf* s) {
    const int32_t key = QvInt32Reader().read(s);
    return {key, QvStringReader().read(s)};
}
std::pair<QvBmObjectId, QvString> idText(const Ctx& ctx, QvStreamBuf* s) {
    const QvBmObjectId key = ElementId201120230Reader(ctx).read(s);
    return {key, QvStringReader().read(s)};
}

QvBmObjectId id(uint64_t handle) { return QvBmObjectId::fromHandle(QvDbHandle(handle)); }

class ParamDefReaders : public ReaderTest {
protected:
    void SetUp() override {
        using gleaner::IndexKind;
        gleaner::setElsewhereReader<QvSmartPtr<QvBmComboChoiceList>>(IndexKind::kCommon, 4814,
                                                                     &elsewhereObject<QvBmComboChoiceList, 4814>);
        gleaner::setElsewhereReader<std::pair<int32_t, QvString>>(IndexKind::kCommon, 4543, &intText);
        gleaner::setElsewhereReader<std::pair<QvBmObjectId, QvString>>(IndexKind::kCommon, 6654, &idText);
        ReaderTest::SetUp();
        m_container = QvBm::Format::ClassesContainer::createObject();
        QvBm::Format::version2022::Readers::Internals::registerReaders(m_container.get());
    }
    void TearDown() override {
        QvBm::Format::version2022::Readers::Internals::unregisterReaders(m_container.get());
        m_container = nullptr;
        ReaderTest::TearDown();
        for (int index : {4814, 4543, 6654})
            gleaner::setElsewhereReaderFunction(gleaner::IndexKind::kCommon, index, nullptr);
    }
    QvSmartPtr<QvBmObject> readIndex(int index, const Ctx& ctx, QvStreamBuf& s) const {
        const QvLmVariant v = m_container->readObject(uint32_t(index), ctx, &s);
        return QvSmartPtr<QvBmObject>(static_cast<QvBmObject*>(v.getRxObjectPtr().get()));
    }
    QvSmartPtr<QvBm::Format::ClassesContainer> m_container;
};

// Every subclass that adds nothing creates its own class, tells the listeners once, lets the
// base part fill that same object, and consumes the seven base values exactly.
TEST_F(ParamDefReaders, EverySubclassWithoutValuesOfItsOwnReadsTheBasePartIntoItsOwnObject) {
    const std::vector<ParamDefClass> classes = baseOnlyParamDefs();
    ASSERT_GE(classes.size(), 200u) << "the base-only subclasses of the read records";
    const Bytes base = baseThen(nullptr);
    const std::vector<uint8_t> bytes = base.bytes();
    for (const ParamDefClass& c : classes) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.cls);
        {
            Env env;
            QvMemoryStreamBuf s(bytes);
            QvSmartPtr<QvBmObject> object = readIndex(c.index, env.ctx, s);
            EXPECT_EQ(s.tell(), s.length());
            EXPECT_EQ(nameOf(object.get()), c.cls);
            expectBase(object, kBase);
            Strings expected{"A created " + c.cls, "B created " + c.cls};
            if (c.composed) expected.insert(expected.end(), {"A read " + c.cls, "B read " + c.cls});
            EXPECT_EQ(events(), expected);
        }
        readExactlyAndTruncated(
            bytes, [&](Env& env, QvMemoryStreamBuf& s) { readIndex(c.index, env.ctx, s); }, base.counted);
    }
}

// The base part alone, and the subclasses whose own values follow it: the values land in the
// one object the subclass created, after the seven base values.
TEST_F(ParamDefReaders, OwnValuesFollowTheBasePartInTheSameObject) {
    // A lower bound above the upper one is kept as it is.
    const Bytes angle = baseThen([](Bytes& b) { b.i32(30).i32(-5).b(true); });
    const Bytes base = baseThen(nullptr);
    const Bytes loop = baseThen([](Bytes& b) { b.i32(3).i32(4); });
    {
        Env env;
        auto object = readWhole<2648, QvSmartPtr<QvBmParamDefAngle>>(env, angle.bytes());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        QvBmParamDefAngleInternalImpl* impl = QvBmParamDefAngleInternalImpl::getInternalImpl(object);
        EXPECT_EQ(impl->getLowBound(), 30);
        EXPECT_EQ(impl->getUpBound(), -5);
        EXPECT_TRUE(impl->getForceMinutes());
        EXPECT_EQ(events(), (Strings{"A created QvBmParamDefAngle", "B created QvBmParamDefAngle"}));
    }
    {
        Env env;
        auto object = readWhole<kParamDef, QvSmartPtr<QvBmParamDef>>(env, base.bytes());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        EXPECT_EQ(events(), (Strings{"A created QvBmParamDef", "B created QvBmParamDef"}));
    }
    {
        Env env;
        auto object = readWhole<2642, QvSmartPtr<QvBmParamDefAnalyticalLoopCombo>>(env, loop.bytes());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        auto* impl = QvBmParamDefAnalyticalLoopComboInternalImpl::getInternalImpl(object);
        EXPECT_EQ(impl->getDomainType(), 3);
        EXPECT_EQ(impl->getWaterLoopType(), 4);
    }
    readExactlyAndTruncated({
        {"2648 ParamDefAngle", angle.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2648, QvSmartPtr<QvBmParamDefAngle>>(env.ctx, s); },
         angle.counted},
        {"301 ParamDef", base.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<kParamDef, QvSmartPtr<QvBmParamDef>>(env.ctx, s); },
         base.counted},
        {"2642 ParamDefAnalyticalLoopCombo", loop.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             readWith<2642, QvSmartPtr<QvBmParamDefAnalyticalLoopCombo>>(env.ctx, s);
         },
         loop.counted},
    });
}

// Read into a target: a target of the class is filled and nobody is told; a target of another
// parameter definition class is refused before anything is read.
TEST_F(ParamDefReaders, ATargetIsFilledSilentlyOrRefusedWhenOfAnotherClass) {
    const std::vector<uint8_t> angle = baseThen([](Bytes& b) { b.i32(1).i32(2).b(false); }).bytes();
    {
        Env env;
        QvSmartPtr<QvBmParamDefAngle> target = QvBmParamDefAngle::createObject();
        QvMemoryStreamBuf s(angle);
        auto object = readWith<2648, QvSmartPtr<QvBmParamDefAngle>>(env.withTarget(QvSmartPtr<QvBmObject>(target)), s);
        EXPECT_EQ(object.get(), target.get());
        EXPECT_EQ(s.tell(), s.length());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        EXPECT_TRUE(events().empty());
    }
    {
        Env env;
        QvSmartPtr<QvBmParamDefCombo> other = QvBmParamDefCombo::createObject();
        QvMemoryStreamBuf s(angle);
        EXPECT_THROW((readWith<2648, QvSmartPtr<QvBmParamDefAngle>>(env.withTarget(QvSmartPtr<QvBmObject>(other)), s)),
                     QvError_NotThatKindOfClass);
        EXPECT_EQ(s.tell(), 0u);
        EXPECT_TRUE(events().empty());
    }
}

// A class that adds nothing reads its base class's values: an owned object of the common
// readers and two text maps, through a base part that itself has a base part. Of equal keys the
// first stays; integer keys are ordered as signed numbers.
Bytes comboStatic(int32_t intCount) {
    return baseThen([intCount](Bytes& b) {
        b.i32(5);  // the choice list's stand-in marker
        b.i32(intCount);
        for (const auto& [k, t] : {std::pair<int32_t, const char16_t*>{7, u"a"}, {7, u"b"}, {-1, u"c"}})
            b.i32(k).text(t);
        b.i32(2);
        for (const char16_t* t : {u"x", u"y"}) b.id(9).text(t);
    });
}

TEST_F(ParamDefReaders, ASubclassReadsTheCommonObjectAndTextMapsOfItsBaseClass) {
    const Bytes combo = comboStatic(3);
    for (const auto& [index, cls] :
         {std::pair<int, std::string>{2682, "QvBmParamDefComboFunction"}, {2816, "QvBmParamDefReferenceName"}}) {
        SCOPED_TRACE(cls);
        Env env;
        QvMemoryStreamBuf s(combo.bytes());
        QvSmartPtr<QvBmObject> object = readIndex(index, env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
        expectBase(object, kBase);
        QvBmParamDefComboStaticInternalImpl* impl = QvBmParamDefComboStaticInternalImpl::getInternalImpl(
            QvSmartPtr<QvBmParamDefComboStatic>(static_cast<QvBmParamDefComboStatic*>(object.get())));
        ASSERT_TRUE(impl->getChoiceList());
        EXPECT_EQ(impl->getChoiceList()->numRefs(), 1) << "the setter holds the only reference";
        EXPECT_EQ(impl->getTextMapInt(), (std::map<int32_t, QvString>{{-1, QvString(u"c")}, {7, QvString(u"a")}}));
        EXPECT_EQ(impl->getTextMapElementId(), (std::map<QvBmObjectId, QvString>{{id(9), QvString(u"x")}}));
        EXPECT_EQ(events(), (Strings{"A created " + cls, "B created " + cls, "A created QvBmComboChoiceList",
                                     "B created QvBmComboChoiceList", "elsewhere 4814 new QvBmComboChoiceList 5"}));
    }
    readExactlyAndTruncated(
        combo.bytes(), [&](Env& env, QvMemoryStreamBuf& s) { readIndex(2682, env.ctx, s); }, combo.counted);
    // A negative count is refused before any item is read.
    Env env;
    QvMemoryStreamBuf s(comboStatic(-1).bytes());
    try {
        readIndex(2682, env.ctx, s);
        ADD_FAILURE() << "a negative count was read";
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eOutOfRange);
    }
}

// Values of two levels below the parameter definition, and base chains that cross chunks: the
// id array keeps stream order and duplicates; a class of chunk 4 reads through chunk 25's base.
TEST_F(ParamDefReaders, ValuesOfEveryLevelOfTheChainLandInTheOneObject) {
    const Bytes subcategory = baseThen([](Bytes& b) {
        for (int32_t v : {1, 2, 3, 4, 5}) b.i32(v);
        b.b(false).b(true).i32(3);
        b.countedFrom(b.size(), [&] { b.id(9).id(4).id(9); });
    });
    const Bytes valueInRange = baseThen([](Bytes& b) { b.typeId(u"unit:length").i32(3).b(true).d(-0.5).d(12.25); });
    const Bytes cableTraySize = baseThen([](Bytes& b) { b.typeId(u"unit:size").i32(0).b(false); });
    {
        Env env;
        QvMemoryStreamBuf s(subcategory.bytes());
        QvSmartPtr<QvBmObject> object = readIndex(2841, env.ctx, s);
        EXPECT_EQ(s.tell(), s.length());
        expectBase(object, kBase);
        auto* impl = QvBmParamDefSubcategoryInternalImpl::getInternalImpl(
            QvSmartPtr<QvBmParamDefSubcategory>(static_cast<QvBmParamDefSubcategory*>(object.get())));
        EXPECT_EQ(impl->getSccValueType(), 5);
        EXPECT_TRUE(impl->getAddNotSilhouette());
        EXPECT_EQ(impl->getToExcludeSorted(), (QvArray<QvBmObjectId>{id(9), id(4), id(9)}));
        EXPECT_EQ(events(), (Strings{"A created QvBmParamDefSubcategoryForMassSurfaceData",
                                     "B created QvBmParamDefSubcategoryForMassSurfaceData"}));
    }
    {
        Env env;
        auto object = readWhole<2855, QvSmartPtr<QvBmParamDefValueInRange>>(env, valueInRange.bytes());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        auto* value = QvBmParamDefValueInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDefValue>(object));
        EXPECT_EQ(value->getSpecTypeId().asString(), QvString(u"unit:length"));
        EXPECT_EQ(value->getRestriction(), 3);
        EXPECT_TRUE(value->getBoundless());
        EXPECT_EQ(QvBmParamDefValueInRangeInternalImpl::getInternalImpl(object)->getUpBound(), 12.25);
    }
    {
        Env env;
        auto object = readWhole<611, QvSmartPtr<QvBmCableTraySizeParamDefCombo>>(env, cableTraySize.bytes());
        expectBase(QvSmartPtr<QvBmObject>(object), kBase);
        auto* value = QvBmParamDefValueInternalImpl::getInternalImpl(QvSmartPtr<QvBmParamDefValue>(object));
        EXPECT_EQ(value->getSpecTypeId().asString(), QvString(u"unit:size"));
        EXPECT_EQ(events(),
                  (Strings{"A created QvBmCableTraySizeParamDefCombo", "B created QvBmCableTraySizeParamDefCombo"}));
    }
    readExactlyAndTruncated({
        {"2841 ParamDefSubcategoryForMassSurfaceData", subcategory.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) {
             readWith<2841, QvSmartPtr<QvBmParamDefSubcategoryForMassSurfaceData>>(env.ctx, s);
         },
         subcategory.counted},
        {"2855 ParamDefValueInRange", valueInRange.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<2855, QvSmartPtr<QvBmParamDefValueInRange>>(env.ctx, s); },
         valueInRange.counted},
        {"611 CableTraySizeParamDefCombo", cableTraySize.bytes(),
         [](Env& env, QvMemoryStreamBuf& s) { readWith<611, QvSmartPtr<QvBmCableTraySizeParamDefCombo>>(env.ctx, s); },
         cableTraySize.counted},
    });
}

}  // namespace
