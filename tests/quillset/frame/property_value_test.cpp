// getPropertyValue and toInt32Count: the results a class writer relies on.
#include "write_support.h"

#include <strake/strake.h>

#include <gtest/gtest.h>

#include <functional>

using namespace QvBm::Format::version2023::Internals;

namespace {

// A class with one array property and one scalar property, and an object of it.
struct Fixture {
    // Members initialise in declaration order, so both classes exist before addProperty runs on
    // them, and impl is built last, when cls already holds its two properties.
    QvLmClass cls{u"PropertyValueTestClass", QvBmObject::desc()};
    QvLmClass other{u"PropertyValueOtherClass", QvBmObject::desc()};
    const QvLmProperty* items = cls.addProperty(u"Items", QvVariant::kVariantArray);
    const QvLmProperty* count = cls.addProperty(u"Count", QvVariant::kInt32);
    // Same name and type as items but on another class, so a lookup that went by name alone would
    // give a value where the tests expect 39.
    const QvLmProperty* foreign = other.addProperty(u"Items", QvVariant::kVariantArray);
    QvBmObjectImpl impl{&cls};

    Fixture() {
        QvArray<QvLmVariant> one;
        one.append(QvLmVariant(QvVariant(int32_t(42))));
        impl.storeValue(items, QvLmVariant(one));
        impl.storeValue(count, QvLmVariant(QvVariant(int32_t(7))));
    }
};

// A string, unlike the stored values, so a variant that still equals it shows the call wrote
// nothing to its output.
const QvLmVariant kUntouched(QvVariant(u"untouched"));

TEST(GetPropertyValue, ResultCodesAndValues) {
    Fixture f;
    struct Case {
        const char* what;
        const QvLmProperty* property;
        uint32_t index;
        int32_t result;
        QvLmVariant value;  // what the variant holds afterwards
    };
    QvArray<QvLmVariant> one;
    one.append(QvLmVariant(QvVariant(int32_t(42))));
    // A nonzero result leaves the output variant alone, hence kUntouched in each failing row. The
    // scalar is readable only as a whole: index 0 on it gives 39.
    const std::vector<Case> cases = {
        {"no property", nullptr, kWholeValue, 420, kUntouched},
        {"a property of another class", f.foreign, kWholeValue, 39, kUntouched},
        {"another class, element index", f.foreign, 0, 39, kUntouched},
        {"the whole array value", f.items, kWholeValue, 0, QvLmVariant(one)},
        {"the whole scalar value", f.count, kWholeValue, 0, QvLmVariant(QvVariant(int32_t(7)))},
        {"element 0 of a one-element array", f.items, 0, 0, QvLmVariant(QvVariant(int32_t(42)))},
        {"an element of a scalar property", f.count, 0, 39, kUntouched},
    };
    for (const Case& c : cases) {
        QvLmVariant value = kUntouched;
        EXPECT_EQ(getPropertyValue(&f.impl, c.property, value, c.index), c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(GetPropertyValue, AnElementPastTheEndRaisesAndLeavesTheValue) {
    Fixture f;
    QvLmVariant value = kUntouched;
    // The array holds one element, so 1 is the first index past the end. This failure is thrown,
    // not returned as a code.
    EXPECT_THROW(getPropertyValue(&f.impl, f.items, value, 1), QvError_InvalidIndex);
    EXPECT_EQ(value, kUntouched);
}

TEST(ToInt32Count, FitsUpTo0x7FFFFFFFInEitherWidth) {
    EXPECT_EQ(toInt32Count(uint32_t(0)), 0);
    EXPECT_EQ(toInt32Count(uint32_t(0x7FFFFFFF)), 2147483647);
    EXPECT_EQ(toInt32Count(uint64_t(0x7FFFFFFF)), 2147483647);
    // The last value would become 0 if it were cut to 32 bits before the range test.
    for (uint64_t tooMany : {uint64_t(0x80000000u), uint64_t(0xFFFFFFFFu), uint64_t(0x100000000u)}) {
        try {
            toInt32Count(tooMany);
            FAIL() << tooMany;
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), 145) << tooMany;
        }
    }
    EXPECT_THROW(toInt32Count(uint32_t(0x80000000u)), QvError);
}

// A write site's class and property name, as the generated bodies name them.
QvLmClass* siteClass() {
    // The static keeps one descriptor for all calls, so a property added later is seen by the next
    // lookup.
    static QvLmClass* const cls = new QvLmClass(u"SitePropertyTestClass", QvBmObject::desc());
    return cls;
}
const QvString kLateName(u"Late");

TEST(SiteProperty, AMissRaisesAtEveryCallUntilTheDescriptorHoldsTheProperty) {
    // Two rounds, because a miss remembered from the first call would show only in the second.
    for (int call = 0; call < 2; ++call) {
        try {
            siteProperty<&siteClass, kLateName>();
            FAIL() << "call " << call;
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), 420) << "call " << call;
        }
    }
    const QvLmProperty* late = siteClass()->addProperty(kLateName, QvVariant::kInt32);
    // This is the instantiation that missed in the loop above, so finding the property now shows
    // that the misses left nothing behind.
    const auto site = [] { return &siteProperty<&siteClass, kLateName>(); };
    EXPECT_EQ(site(), late);
    EXPECT_EQ(site(), late) << "kept once found";
}

}  // namespace
