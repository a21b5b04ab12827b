// The value converters and the inline rules, called with the variants a saver may hand over.
#include "quillset_converters_write2023.h"
#include "quillset_writers_write2023.h"

#include <strake/qvbm/QvBmAStringSetWrapper.h>
#include <strake/qvbm/QvBmAbsorbedTags.h>
#include <strake/qvbm/QvBmDatabase.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include "saver_values.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace QvBm::Format::version2023::Converters;
using namespace saver_values;

namespace {

// Starts from the same handle as id(), so an id converted out of stub(3) can be compared with
// id(3) and no database is needed.
QvLmVariant stub(uint64_t h) { return QvLmVariant(QvDbStub::forHandle(QvDbHandle(h))); }
QvBmObjectId id(uint64_t h) { return QvBmObjectId::fromHandle(QvDbHandle(h)); }

// Tag, bytes and size are passed separately and nothing here checks that they agree, which lets a
// case give a right size with a wrong tag or the reverse. A null pointer goes with size 0.
QvLmVariant blob(QvLmClass* tag, const void* bytes, uint32_t size) {
    QvSmartPtr<QvBmBlobObject> b = qvQueryX<QvBmBlobObject>(QvBmBlobObject::desc()->createInstance());
    b->blobImpl()->setData(tag, bytes, size);
    return obj(QvRxObjectPtr(b));
}

class ConverterTest : public ::testing::Test {
protected:
    // Runs after the test body has returned and its local pointers are gone, so a count other than
    // 0 means a reference was kept too long. The audit member is still alive while a destructor
    // body runs.
    ~ConverterTest() override { EXPECT_EQ(audit.leakedObjects(), 0); }
    testkit::RefAudit audit;
};

TEST_F(ConverterTest, CheckedFloatAcceptsExactlyTheFloatRange) {
    // This is the largest finite float written as a double. The next double above it would round
    // back to the same float in a plain cast, so expecting an error there shows that the range is
    // tested on the double, before narrowing.
    const double max = 3.4028234663852886e38;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* raised;
    };
    // An empty raised string marks an accepted value. 0.1 has no exact float, yet it passes: lost
    // precision is allowed, and what is refused is a value outside the range, an infinity or NaN.
    const Case cases[] = {
        {max, ""},
        {-max, ""},
        {std::nextafter(max, inf), "QvError 145"},
        {-std::nextafter(max, inf), "QvError 145"},
        {inf, "QvError 145"},
        {-inf, "QvError 145"},
        {std::numeric_limits<double>::quiet_NaN(), "QvError 145"},
        {0.1, ""},
    };
    for (const Case& c : cases) {
        float f = 0;
        EXPECT_EQ(outcome([&] { f = checkedFloat(v(QvVariant(c.value))); }), c.raised) << c.value;
        if (!*c.raised) {
            EXPECT_EQ(f, static_cast<float>(c.value)) << c.value;
        }
    }
    EXPECT_EQ(checkedFloat(v(QvVariant(max))), std::numeric_limits<float>::max());
}

TEST_F(ConverterTest, SmartPointerRule) {
    auto tags = QvBmAbsorbedTags::createObject();
    QvSmartPtr<QvBmAbsorbedTags> p = variantToSmartPtr<QvBmAbsorbedTags>(obj(QvRxObjectPtr(tags)));
    EXPECT_EQ(p.get(), tags.get());
    // One reference is held by tags and one by p. The temporary variant that carried the object
    // ended with its statement and no longer counts.
    EXPECT_EQ(tags->numRefs(), 2);
    // Both forms of nothing, an empty variant and a variant holding a null object pointer, give a
    // null smart pointer and raise no error.
    EXPECT_FALSE(variantToSmartPtr<QvBmAbsorbedTags>(QvLmVariant()));
    EXPECT_FALSE(variantToSmartPtr<QvBmAbsorbedTags>(obj(QvRxObjectPtr())));
    // Caught by hand because outcome() reduces an exception to text, while this test also needs
    // the two classes the error carries.
    try {
        variantToSmartPtr<QvBmAbsorbedTags>(obj(QvRxObjectPtr(QvBmObject::createObject())));
        FAIL();
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.actualClass(), QvBmObject::desc());
        EXPECT_EQ(e.expectedClass(), QvBmAbsorbedTags::desc());
    }
}

TEST_F(ConverterTest, PairConvertersTestAndConvertTheirOwnFirstMember) {
    // Both members faulty: which error comes out shows which member went first.
    const QvLmVariant bad = tuple({v(QvVariant(u"not a number")), obj(QvRxObjectPtr(QvBmObject::createObject()))});
    // The integer pair reports the unreadable text of element 0, so it converts that first. The id
    // pair below reports the wrong class of element 1, so it starts from the other end.
    EXPECT_EQ(outcome([&] { variantToPair<int32_t, QvSmartPtr<QvBmAbsorbedTags>>(bad); }), "QvError 295");
    EXPECT_EQ(outcome([&] { variantToPair<QvBmObjectId, QvSmartPtr<QvBmAStringSetWrapper>>(bad); }),
              "NotThatKindOfClass");
    // A short tuple.
    EXPECT_EQ(outcome([&] { variantToPair<int32_t, QvSmartPtr<QvBmAbsorbedTags>>(tuple({v(QvVariant(int32_t(1)))})); }),
              "InvalidIndex");
    // Element 0 is a good id here, so the error can come only from the absent element 1.
    EXPECT_EQ(outcome([&] { variantToPair<QvBmObjectId, QvSmartPtr<QvBmAStringSetWrapper>>(tuple({stub(4)})); }),
              "InvalidIndex");
    auto tags = QvBmAbsorbedTags::createObject();
    // The third element is surplus: a tuple longer than two is accepted and the rest is left
    // unread.
    auto p = variantToPair<int32_t, QvSmartPtr<QvBmAbsorbedTags>>(
        tuple({v(QvVariant(int32_t(-3))), obj(QvRxObjectPtr(tags)), v(QvVariant(int32_t(9)))}));
    EXPECT_EQ(p.first, -3);
    EXPECT_EQ(p.second.get(), tags.get());
}

TEST_F(ConverterTest, InlinePairRule) {
    // inlinePair is handed one conversion per member, so this pair combines a plain string read
    // with the range check of checkedFloat.
    auto pair = [](const QvLmVariant& x) {
        return inlinePair<QvString, float>(
            x, [](const QvLmVariant& e) { return QvString(e.getString()); },
            [](const QvLmVariant& e) { return checkedFloat(e); });
    };
    // Zero and one element both fail on the index. The single string is valid by itself, but no
    // pair is made from it.
    EXPECT_EQ(outcome([&] { pair(tuple({})); }), "InvalidIndex");
    EXPECT_EQ(outcome([&] { pair(tuple({v(QvVariant(u"a"))})); }), "InvalidIndex");
    auto p = pair(tuple({v(QvVariant(u"a")), v(QvVariant(2.5)), v(QvVariant(u"ignored"))}));
    EXPECT_EQ(p.first, QvString(u"a"));
    // 2.5 is exact in both double and float, so comparing with == is sound.
    EXPECT_EQ(p.second, 2.5f);
}

TEST_F(ConverterTest, ArraysMapsAndSets) {
    // The handles are deliberately unsorted: 3, 1, 2 must come out as 3, 1, 2, because an array
    // keeps the order of the tuple. An empty variant gives an array of length 0.
    const auto ids = variantToArray<QvBmObjectId>(tuple({stub(3), stub(1), stub(2)}));
    ASSERT_EQ(ids.length(), 3);
    EXPECT_TRUE(ids[0] == id(3) && ids[1] == id(1) && ids[2] == id(2));
    EXPECT_EQ(variantToArray<QvBmObjectId>(QvLmVariant()).length(), 0);

    // Equal keys: the first in array order stays; keys in signed order.
    const auto m = variantToMap<int32_t, QvBmObjectId>(
        tuple({tuple({v(QvVariant(int32_t(5))), stub(50)}), tuple({v(QvVariant(int32_t(-1))), stub(10)}),
               tuple({v(QvVariant(int32_t(5))), stub(51)})}));
    // Three pairs with keys 5, -1, 5 leave two entries. Key 5 keeps 50 and drops 51, and -1 comes
    // first; compared as unsigned it would be 4294967295 and come last.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->first, -1);
    EXPECT_EQ(m.at(5), id(50));
    EXPECT_EQ(outcome([&] { variantToMap<int32_t, QvBmObjectId>(tuple({tuple({v(QvVariant(int32_t(5)))})})); }),
              "InvalidIndex");

    // Handles 9, 2, 9 become 2, 9: the duplicate is dropped and the set iterates in ascending
    // order, unlike the array above.
    const auto s = variantToSet<QvBmObjectId>(tuple({stub(9), stub(2), stub(9)}));
    EXPECT_EQ(std::vector<QvBmObjectId>(s.begin(), s.end()), (std::vector<QvBmObjectId>{id(2), id(9)}));
}

TEST_F(ConverterTest, BlobRules) {
    const QvGeVector3d vec{1, 2, 3};
    QvLmClass* tag = QvBmClassForBlob<QvGeVector3d>::value();
    QvLmClass* otherTag = QvBmClassForBlob<QvGePoint3d>::value();
    struct Case {
        const char* what;
        QvLmVariant value;
        const char* raised;
    };
    // Each bad blob breaks one rule at a time where it can: 20 bytes under the right tag tests the
    // size, and 24 bytes under another tag tests the tag. The full size is three doubles of 8
    // bytes. An empty variant is an error here, not a zero vector.
    const Case cases[] = {
        {"the value's own tag and size", blob(tag, &vec, 24), ""},
        {"a shorter buffer", blob(tag, &vec, 20), "QvError 295"},
        {"another tag", blob(otherTag, &vec, 24), "QvError 295"},
        {"an empty buffer", blob(tag, nullptr, 0), "QvError 295"},
        {"no object", QvLmVariant(), "QvError 295"},
        {"an object that is no blob", obj(QvRxObjectPtr(QvBmObject::createObject())), "NotThatKindOfClass"},
    };
    for (const Case& c : cases) {
        QvGeVector3d out{};
        EXPECT_EQ(outcome([&] { out = variantToBlobValue<QvGeVector3d>(c.value); }), c.raised) << c.what;
        if (!*c.raised) {
            EXPECT_EQ(std::memcmp(&out, &vec, 24), 0);
        }
    }
}

TEST_F(ConverterTest, WeakPointerChecksTheClassOfAnObject) {
    auto db = QvBmDatabase::createObject();
    EXPECT_EQ(weakPointer<QvBmDatabase>(weak(db.get())), db.get());
    EXPECT_EQ(weakPointer<QvBmDatabase>(obj(QvRxObjectPtr(db))), db.get());
    // The counted variant made for the call above is already destroyed, and the returned plain
    // pointer adds nothing, so db remains the sole owner.
    EXPECT_EQ(db->numRefs(), 1) << "no reference taken";
    EXPECT_EQ(weakPointer<QvBmDatabase>(QvLmVariant()), nullptr);
    auto other = QvBmObject::createObject();
    try {
        // The variant holds just an address, so other has to stay alive through the call for its
        // class to be read.
        weakPointer<QvBmDatabase>(weak(other.get()));
        ADD_FAILURE() << "an object of another class taken";
    } catch (const QvError_NotThatKindOfClass& e) {
        EXPECT_EQ(e.actualClass(), other->isA());
        EXPECT_EQ(e.expectedClass(), QvBmDatabase::desc());
    }
}

// A descriptor comes back as it went in, for a pointer of its own kind only; a descriptor is never
// asked for a class. A run-time class that is no class of the object model is not one either.
TEST_F(ConverterTest, WeakPointerTakesADescriptorOfItsOwnKindOnly) {
    QvLmClass cls(u"WeakPointerSchema", QvBmObject::desc());
    QvLmProperty* field = cls.addProperty(u"Field", QvVariant::kVariant);
    // Made by newQvRxClass, so it must be given back with deleteQvRxClass at the end. The checks
    // in between are EXPECT ones, which carry on after a failure, so the release is still reached.
    QvRxClass* runtime = newQvRxClass(u"WeakPointerRuntime", QvRxObject::desc(), nullptr, 0, 0, 0, u"", u"", nullptr, 0,
                                      nullptr, nullptr);
    EXPECT_EQ(weakPointer<QvLmClass>(descriptor(&cls)), &cls);
    EXPECT_EQ(weakPointer<QvLmProperty>(descriptor(field)), field);
    EXPECT_EQ(weakPointer<QvLmClass>(QvLmVariant()), nullptr);
    EXPECT_EQ(weakPointer<QvLmProperty>(QvLmVariant()), nullptr);
    // Class and property descriptors are not interchangeable in either direction, and a pointer to
    // a database object accepts neither.
    EXPECT_EQ(outcome([&] { weakPointer<QvLmClass>(descriptor(field)); }), "NotThatKindOfClass");
    EXPECT_EQ(outcome([&] { weakPointer<QvLmProperty>(descriptor(&cls)); }), "NotThatKindOfClass");
    EXPECT_EQ(outcome([&] { weakPointer<QvBmDatabase>(descriptor(&cls)); }), "NotThatKindOfClass");
    EXPECT_EQ(outcome([&] { weakPointer<QvLmClass>(descriptor(runtime)); }), "NotThatKindOfClass");
    deleteQvRxClass(runtime);
}

TEST_F(ConverterTest, TupleElementAndTimeStamp) {
    EXPECT_EQ(outcome([&] { tupleElement(tuple({})); }), "InvalidIndex");
    // The first element is returned and the string after it is ignored; only an empty tuple is an
    // error.
    EXPECT_EQ(tupleElement(tuple({v(QvVariant(int32_t(4))), v(QvVariant(u"x"))})), v(QvVariant(int32_t(4))));
    // The value needs more than 32 bits, so a conversion that cut it to 32 would give 0x23456789
    // and fail.
    EXPECT_EQ(timeStamp(v(QvVariant(uint64_t(0x123456789)))).packedValue(), 0x123456789);
}

}  // namespace
