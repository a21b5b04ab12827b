/*
 * Exercises QvVariant and the richer QvLmVariant that wraps it: which kind and value they report,
 * what their getters do with other kinds, and what copies, moves and assignments leave behind.
 * Most tests walk a table of samples and compare each result with the untouched original, while
 * reference counts show whether objects and array buffers are shared, handed over or released. The
 * tests of counted objects open a RefAudit outside an inner block and ask for its balance once the
 * block has destroyed the locals. KindSet supplies the copy and move tests with one variant of
 * each differing kind. The empty array buffer outlives a single test, so its count is compared
 * with a baseline and not with a fixed number.
 */
#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include "stub_checks.h"

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each row is checked bare, then wrapped in a QvLmVariant, then as a copy of the wrapper, so a
// kind or value lost at either step is reported under the row's name.
TEST(QvVariant, ScalarKindsKeepTypeAndValue) {
    // One sample: the kind it must report, and a predicate that reads it back through the getter
    // of that same kind.
    struct Case {
        const char* name;
        QvVariant v;
        QvVariant::Type type;
        std::function<bool(const QvVariant&)> check;
    };
    // Several samples would change if stored too narrowly or with the wrong sign: 250 would become
    // -6 as an int8, 65000 would become -536 as an int16, and -1 shifted left by 40 does not fit
    // in 32 bits.
    const Case cases[] = {
        {"bool", QvVariant(true), QvVariant::kBool, [](const QvVariant& v) { return v.getBool(); }},
        {"int8", QvVariant(int8_t(-5)), QvVariant::kInt8, [](const QvVariant& v) { return v.getInt8() == -5; }},
        {"uint8", QvVariant(uint8_t(250)), QvVariant::kUInt8, [](const QvVariant& v) { return v.getUInt8() == 250; }},
        {"int16", QvVariant(int16_t(-300)), QvVariant::kInt16, [](const QvVariant& v) { return v.getInt16() == -300; }},
        {"uint16", QvVariant(uint16_t(65000)), QvVariant::kUInt16,
         [](const QvVariant& v) { return v.getUInt16() == 65000; }},
        {"int32", QvVariant(int32_t(-70000)), QvVariant::kInt32,
         [](const QvVariant& v) { return v.getInt32() == -70000; }},
        {"uint32", QvVariant(uint32_t(4000000000u)), QvVariant::kUInt32,
         [](const QvVariant& v) { return v.getUInt32() == 4000000000u; }},
        {"int64", QvVariant(int64_t(-1) << 40), QvVariant::kInt64,
         [](const QvVariant& v) { return v.getInt64() == (int64_t(-1) << 40); }},
        {"uint64", QvVariant(std::numeric_limits<uint64_t>::max()), QvVariant::kUInt64,
         [](const QvVariant& v) { return v.getUInt64() == std::numeric_limits<uint64_t>::max(); }},
        {"double", QvVariant(2.5), QvVariant::kDouble, [](const QvVariant& v) { return v.getDouble() == 2.5; }},
        {"string", QvVariant(QvString(u"Wall")), QvVariant::kString,
         [](const QvVariant& v) { return v.getString() == QvString(u"Wall"); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.type(), c.type) << c.name;
        EXPECT_TRUE(c.check(c.v)) << c.name;
        QvLmVariant lm(c.v);  // the wrapping keeps kind and value
        EXPECT_EQ(lm.type(), c.type) << c.name;
        // The predicate takes a const QvVariant&, so the wrapper is read here through its base and
        // must answer exactly as the bare variant did.
        EXPECT_TRUE(c.check(lm)) << c.name;
        QvLmVariant copy = lm;
        EXPECT_EQ(copy, lm) << c.name;
    }
}

// Integer getters follow C++ conversion between widths and signs and do not check the range, so a
// caller that needs the exact value must look at type() first.
TEST(QvVariant, IntegerGettersConvertBetweenWidthsAndRejectOtherKinds) {
    QvVariant minusOne(int32_t(-1));
    // The conversion is modulo 2^32, so -1 becomes 2^32 - 1.
    EXPECT_EQ(minusOne.getUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(minusOne.getInt64(), -1);
    EXPECT_EQ(minusOne.getDouble(), -1.0);
    EXPECT_TRUE(minusOne.getBool());
    QvVariant big(uint64_t(0x1'0000'0005));
    // 0x100000005 is 2^32 + 5, and only the low 32 bits survive, which leaves 5.
    EXPECT_EQ(big.getInt32(), 5) << "truncated as C++ converts";

    // A double is refused although it is numeric, and so is a string that spells a number: nothing
    // is rounded or parsed.
    const QvVariant notIntegers[] = {QvVariant(), QvVariant(1.5), QvVariant(QvString(u"1"))};
    for (const QvVariant& v : notIntegers) {
        try {
            v.getInt32();
            ADD_FAILURE() << "type " << v.type();
        } catch (const QvError& e) {
            // The code is checked by hand because EXPECT_THROW would accept a QvError of any code.
            EXPECT_EQ(e.code(), eInvalidInput);
        }
    }
    // getString refuses an integer but gives the empty string for an empty variant, so no
    // exception does not prove that a string was stored.
    EXPECT_THROW(QvVariant(int32_t(1)).getString(), QvError);
    EXPECT_EQ(QvVariant().getString(), QvString::kEmpty);
}

TEST(QvLmVariant, ObjectsHoldACountedReferenceWeakOnesDoNot) {
    // Declared outside the inner block so that the object and the variants are destroyed before
    // the balance is asked for at the end.
    testkit::RefAudit audit;
    {
        QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
        {
            // The temporary pointer and QvVariant are gone once this declaration ends, so the
            // count of 2 is `object` plus `v`. A count of 3 would mean that the wrapping kept a
            // reference too many.
            QvLmVariant v{QvVariant(QvRxObjectPtr(object))};
            EXPECT_EQ(v.type(), QvVariant::kRxObject);
            EXPECT_EQ(object->numRefs(), 2);
            EXPECT_EQ(v.getRxObjectPtr().get(), object.get());
            EXPECT_EQ(v.getRxObjectWeakPtr(), object.get());
            QvLmVariant copy = v;
            EXPECT_EQ(object->numRefs(), 3);
        }
        EXPECT_EQ(object->numRefs(), 1);

        // The variant stores the address without a reference, so the object must be kept alive
        // elsewhere. Asking it for a counted pointer gives null and does not turn the weak pointer
        // into an owning one.
        QvLmVariant weak;
        weak.setRxObjectWeakPtr(object.get());
        EXPECT_EQ(weak.type(), QvVariant::kWeakRxObject);
        EXPECT_EQ(object->numRefs(), 1);
        EXPECT_EQ(weak.getRxObjectWeakPtr(), object.get());
        EXPECT_TRUE(weak.getRxObjectPtr().isNull());

        // A null object pointer still has the object kind, so isEmpty() is false. Code that wants
        // to know whether there is an object has to test the pointer.
        QvLmVariant nullObject{QvVariant(QvRxObjectPtr())};
        EXPECT_EQ(nullObject.type(), QvVariant::kRxObject);
        EXPECT_FALSE(nullObject.isEmpty());
        EXPECT_TRUE(nullObject.getRxObjectPtr().isNull());
    }
    EXPECT_TRUE(audit.balanced());
}

// A weak pointer hands its address back only as what it was made as: a descriptor is never taken
// for an object, nor one kind of descriptor for the other. Every kind's null is a null pointer.
TEST(QvLmVariant, WeakPointersKeepWhatTheyPointTo) {
    // The object and the class are declared before the table because its weak variants hold bare
    // addresses. Locals are destroyed in reverse order, so the variants go first.
    QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
    QvLmClass cls(u"WeakKinds", nullptr);
    QvLmProperty* field = cls.addProperty(u"Field", QvVariant::kInt32);
    // Builds a variant through whichever setter the row's lambda calls, which lets the table
    // initialise its values in place.
    auto weak = [](auto set) {
        QvLmVariant v;
        set(v);
        return v;
    };
    // The three pointers are what the three weak getters must return, and at most one of them is
    // set in a row. `null` is a separate column because null getters do not settle it: an int32
    // answers null to all three and yet is no null pointer, while an empty variant is one.
    struct Case {
        const char* what;
        QvLmVariant value;
        QvRxObject* object;
        QvRxClass* cls;
        QvLmProperty* property;
        bool null;
    };
    // The counted object also answers the weak object getter, so that getter suits a caller that
    // only looks at the object, whichever way the variant holds it.
    const Case cases[] = {
        {"weak object", weak([&](QvLmVariant& v) { v.setRxObjectWeakPtr(object.get()); }), object.get(), nullptr,
         nullptr, false},
        {"weak class", weak([&](QvLmVariant& v) { v.setRxClassWeakPtr(&cls); }), nullptr, &cls, nullptr, false},
        {"weak property", weak([&](QvLmVariant& v) { v.setLmPropertyWeakPtr(field); }), nullptr, nullptr, field, false},
        {"counted object", QvLmVariant(QvVariant(QvRxObjectPtr(object))), object.get(), nullptr, nullptr, false},
        {"null weak object", weak([](QvLmVariant& v) { v.setRxObjectWeakPtr(nullptr); }), nullptr, nullptr, nullptr,
         true},
        {"null weak class", weak([](QvLmVariant& v) { v.setRxClassWeakPtr(nullptr); }), nullptr, nullptr, nullptr,
         true},
        {"null weak property", weak([](QvLmVariant& v) { v.setLmPropertyWeakPtr(nullptr); }), nullptr, nullptr, nullptr,
         true},
        {"null counted object", QvLmVariant(QvVariant(QvRxObjectPtr())), nullptr, nullptr, nullptr, true},
        {"empty", QvLmVariant(), nullptr, nullptr, nullptr, true},
        {"int32", QvLmVariant(QvVariant(int32_t(1))), nullptr, nullptr, nullptr, false},
        {"string", QvLmVariant(QvVariant(u"WeakKinds")), nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // The copy goes through the same checks, since the kind of descriptor must travel with the
        // address.
        const QvLmVariant copy(c.value);
        for (const QvLmVariant* v : {&c.value, &copy}) {
            EXPECT_EQ(v->getRxObjectWeakPtr(), c.object) << c.what;
            EXPECT_EQ(v->getRxClassWeakPtr(), c.cls) << c.what;
            EXPECT_EQ(v->getLmPropertyWeakPtr(), c.property) << c.what;
            EXPECT_EQ(v->isNullPointer(), c.null) << c.what;
        }
    }
    // The cast only labels the address of `cls` as an object. Entry 1 holds that same address as a
    // class, so the two can differ by kind alone. The index relies on the order of the table.
    EXPECT_NE(cases[1].value, weak([&](QvLmVariant& v) { v.setRxObjectWeakPtr(reinterpret_cast<QvRxObject*>(&cls)); }))
        << "the same address as another kind is another value";
    // The two references are `object` itself and the "counted object" row. The copies made in the
    // loop are already gone.
    EXPECT_EQ(object->numRefs(), 2) << "only the counted variant holds a reference";
}

TEST(QvDbStub, OneStubPerHandleAcrossPagesAndThreads) {
    // The shared helper makes all the checks, and its per-handle callback has nothing to add here.
    expectOneStubPerHandleAcrossThreads([](uint64_t, QvDbStub*) {});
}

TEST(QvLmVariant, StubsAndGuids) {
    QvDbStub* stub = QvDbStub::forHandle(77);
    EXPECT_EQ(stub, QvDbStub::forHandle(77)) << "one stub per handle";
    // Handle 0 has no stub, so null stands for it and callers must be ready for a null result.
    EXPECT_EQ(QvDbStub::forHandle(0), nullptr);
    QvLmVariant id(stub);
    EXPECT_EQ(id.type(), QvVariant::kDbStub);
    EXPECT_EQ(id.getDbStubPtr(), stub);
    EXPECT_EQ(QvBmObjectId(id.getDbStubPtr()).handle(), QvDbHandle(77));
    // An empty variant gives a null stub while another kind throws. The GUID getter below has no
    // such null answer and throws on an empty variant too.
    EXPECT_EQ(QvLmVariant().getDbStubPtr(), nullptr);
    EXPECT_THROW(QvLmVariant(QvVariant(int32_t(7))).getDbStubPtr(), QvError);

    QvGUID g{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    QvLmVariant gv(g);
    EXPECT_EQ(gv.type(), QvVariant::kGUID);
    EXPECT_EQ(gv.getGUID(), g);
    EXPECT_THROW(QvLmVariant().getGUID(), QvError);
}

TEST(QvLmVariant, ArraysTuplesAndMaps) {
    QvArray<QvLmVariant> pair;
    pair.append(QvLmVariant(QvVariant(int32_t(1))));
    pair.append(QvLmVariant(QvVariant(QvString(u"one"))));
    // Built from an array without a type number, the variant takes the kind kVariantArray, and the
    // tuple and array getters both read the same elements.
    QvLmVariant tuple(pair);
    EXPECT_EQ(tuple.type(), QvVariant::kVariantArray);
    EXPECT_EQ(tuple.getVariantTuple().length(), 2);
    EXPECT_EQ(tuple.getVariantArray()[1].getString(), QvString(u"one"));
    EXPECT_EQ(tuple.getVariantArray().bufferId(), pair.bufferId()) << "the variant shares the array";

    QvArray<QvLmVariant> entries;
    entries.append(tuple);
    // The map is an array whose single entry is the tuple (1, "one"), so its first entry's first
    // item is 1.
    QvLmVariant map(271, entries);
    EXPECT_EQ(map.type(), 271);
    EXPECT_EQ(map.getVariantArray()[0].getVariantTuple()[0].getInt32(), 1);

    struct Typed {
        QvLmVariant::Type type;
        int32_t dims;
    };
    // In these rows the dimension equals the type number divided by 256, rounded down: 263 gives 1
    // and 519 gives 2. The scalar numbers below are all under 256 and give 0.
    const Typed typed[] = {{263, 1}, {265, 1}, {266, 1}, {269, 1}, {271, 1}, {272, 1}, {519, 2}};
    for (const Typed& t : typed) {
        QvLmVariant v(t.type, entries);
        EXPECT_EQ(v.type(), t.type);
        EXPECT_EQ(QvLmVariant::getDimsCount(t.type), t.dims) << t.type;
        EXPECT_TRUE(v.isArray());
        EXPECT_EQ(v.getVariantArray().length(), 1);
    }
    for (QvLmVariant::Type scalar : {0, 1, 6, 7, 9, 10, 13, 14, 17})
        EXPECT_EQ(QvLmVariant::getDimsCount(scalar), 0) << scalar;
    EXPECT_THROW(QvLmVariant(7, entries), QvError) << "a scalar type is no array type";

    // Passing through the base type does not lose the elements.
    const QvVariant& asBase = map;
    // Constructed from a reference to the base, so the elements must be reachable from the
    // QvVariant part. A plain slice that kept only the type would make this comparison fail.
    QvLmVariant again(asBase);
    EXPECT_EQ(again, map);

    // A variant that holds no array gives an empty one, so length checks fail instead of misreading.
    EXPECT_TRUE(QvLmVariant(QvVariant(int32_t(3))).getVariantArray().isEmpty());
    EXPECT_TRUE(QvLmVariant().getVariantTuple().isEmpty());
}

// One variant of each kind that holds something different: scalars, a heap string, a counted and
// a weak object, a stub, a GUID, an array whose elements hold strings and objects, and weak
// descriptors of both kinds.
struct KindSet {
    // The object and the class come before `kinds` because members are destroyed in reverse order:
    // the variants with weak pointers to them go first.
    QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
    QvLmClass cls{u"KindSetSchema", nullptr};
    std::vector<std::pair<const char*, QvLmVariant>> kinds;

    KindSet() {
        const QvString text(u"a text longer than any small-string buffer holds");
        QvLmVariant weak;
        weak.setRxObjectWeakPtr(object.get());
        QvLmVariant weakClass;
        weakClass.setRxClassWeakPtr(&cls);
        QvLmVariant weakProperty;
        weakProperty.setLmPropertyWeakPtr(cls.addProperty(u"Field", QvVariant::kInt32));
        QvArray<QvLmVariant> items{QvLmVariant(QvVariant(text)), QvLmVariant(QvVariant(QvRxObjectPtr(object))),
                                   QvLmVariant(QvVariant(int32_t(3)))};
        // The copy and move test reads the string as entry 3 and the array as entry 8, so a row
        // inserted ahead of them shifts those indexes.
        kinds = {{"empty", QvLmVariant()},
                 {"int32", QvLmVariant(QvVariant(int32_t(-7)))},
                 {"double", QvLmVariant(QvVariant(2.5))},
                 {"string", QvLmVariant(QvVariant(text))},
                 {"object", QvLmVariant(QvVariant(QvRxObjectPtr(object)))},
                 {"weak", weak},
                 {"stub", QvLmVariant(QvDbStub::forHandle(42))},
                 {"guid", QvLmVariant(QvGUID{7, 8, 9, {1, 2, 3, 4, 5, 6, 7, 8}})},
                 {"array", QvLmVariant(QvVariant::kVariantArray, items)},
                 {"weak class", weakClass},
                 {"weak property", weakProperty}};
    }
};

// Runs each kind against each kind as the previous content of the target, because an assignment
// has to release the old value properly as well as take the new one.
TEST(QvLmVariant, CopiesAndMovesAcrossKindsKeepValuesAndReferences) {
    testkit::RefAudit audit;
    {
        KindSet set;
        // Three references at this point: the set's own pointer, the "object" variant and the
        // element inside the array.
        const int32_t objectRefs = set.object->numRefs();
        for (const auto& [fromName, from] : set.kinds) {
            {
                // The inner block ends the lives of these variants before the reference count is
                // compared below. Without it `copied` and `moved` would still hold references.
                const QvLmVariant copied(from);
                EXPECT_EQ(copied, from) << fromName;
                QvLmVariant source(from);
                const QvLmVariant moved(std::move(source));
                EXPECT_EQ(moved, from) << fromName;
                // Reading a moved-from variant is intended here: a move leaves the source empty,
                // with an empty array, and not in some unspecified state.
                EXPECT_TRUE(source.isEmpty()) << fromName;
                EXPECT_TRUE(source.getVariantArray().isEmpty()) << fromName;
            }

            for (const auto& [toName, to] : set.kinds) {
                QvLmVariant target(to);
                target = from;
                EXPECT_EQ(target, from) << toName << " = " << fromName;
                EXPECT_EQ(target.type(), from.type()) << toName << " = " << fromName;

                QvLmVariant other(to);
                QvLmVariant taken(from);
                other = std::move(taken);
                EXPECT_EQ(other, from) << toName << " = moved " << fromName;
                EXPECT_TRUE(taken.isEmpty()) << toName << " = moved " << fromName;
                EXPECT_EQ(other.getRxObjectWeakPtr(), from.getRxObjectWeakPtr()) << toName << " = moved " << fromName;
            }
            // All temporaries of this source kind are destroyed by now, so a leaked or doubly
            // released reference shows up under the kind that caused it.
            EXPECT_EQ(set.object->numRefs(), objectRefs) << fromName;
        }
        // After all those copies and moves the originals must still hold their contents, including
        // the object inside the shared array.
        EXPECT_EQ(set.kinds[3].second.getString(), QvString(u"a text longer than any small-string buffer holds"));
        EXPECT_EQ(set.kinds[8].second.getVariantArray()[1].getRxObjectPtr().get(), set.object.get());
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvLmVariant, SelfAssignmentAndAssignmentFromItsOwnElementsKeepTheValue) {
    testkit::RefAudit audit;
    {
        KindSet set;
        for (const auto& [name, value] : set.kinds) {
            QvLmVariant v(value);
            QvLmVariant& alias = v;
            v = alias;
            EXPECT_EQ(v, value) << name;
            // A move normally empties its source, but here the source is the target. The
            // assignment has to notice this or it would wipe the value it should keep.
            v = std::move(alias);
            EXPECT_EQ(v, value) << name;
        }

        // The array is held by the variant alone, so replacing the variant frees the element being
        // copied or moved from unless it is taken first.
        const QvString text(u"an element that outlives the array it came from");
        QvLmVariant copiedOut(QvVariant::kVariantArray, QvArray<QvLmVariant>{QvLmVariant(QvVariant(text))});
        // The right side is a reference into the array that the left side owns, so the assignment
        // must secure the element before it lets go of the array.
        copiedOut = copiedOut.getVariantArray()[0];
        EXPECT_EQ(copiedOut.getString(), text);

        QvLmVariant movedOut(QvVariant::kVariantArray,
                             QvArray<QvLmVariant>{QvLmVariant(), QvLmVariant(QvVariant(QvRxObjectPtr(set.object)))});
        // The getter gives only const access, and std::move on a const element would pick the copy
        // assignment. The const_cast is what makes this a real move out of the array being
        // released.
        movedOut = std::move(const_cast<QvLmVariant&>(movedOut.getVariantArray()[1]));
        EXPECT_EQ(movedOut.getRxObjectPtr().get(), set.object.get());
        // The fourth reference is the set's own pointer. The array that held the moved element is
        // gone and contributes none.
        EXPECT_EQ(set.object->numRefs(), 4) << "the set's variant, its array's element and movedOut";
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvLmVariant, OnlyArraysCountReferencesOnArrayBuffers) {
    // The empty array that non-array variants give out is made, with its share, on first use.
    EXPECT_TRUE(QvLmVariant().getVariantArray().isEmpty());
    // Taken after the first use above, so that creating the buffer does not count as a change. The
    // later checks compare against this number.
    const int32_t emptyRefs = qvArrayEmptyBuffer()->refs.load();
    {
        KindSet set;
        set.kinds.pop_back();  // the array
        std::vector<QvLmVariant> copies;
        for (const auto& [name, value] : set.kinds) {
            // Each value is copied in, moved out, copied back, overwritten with the empty variant
            // and moved in again. None of these steps may take a share of the empty array buffer.
            copies.push_back(value);
            QvLmVariant moved(std::move(copies.back()));
            copies.back() = moved;
            copies.back() = QvLmVariant::empty();
            copies.back() = std::move(moved);
        }
        // Checked while the copies are alive and again after they are destroyed, so both a share
        // wrongly held and one released too often would show.
        EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);
    }
    EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);

    // An array variant shares its array; moving it hands that share over.
    QvArray<QvLmVariant> items{QvLmVariant(QvVariant(QvString(u"x"))), QvLmVariant(QvVariant(1.5))};
    {
        QvLmVariant first(QvVariant::kObjectIdArray, items);
        // One share belongs to `items` and one to `first`. The two moves that follow pass the
        // second share along, so the count stays at 2 until `fourth` is copied.
        EXPECT_EQ(items.bufferRefs(), 2);
        QvLmVariant second(std::move(first));
        QvLmVariant third;
        third = std::move(second);
        EXPECT_EQ(items.bufferRefs(), 2);
        EXPECT_EQ(third.getVariantArray().bufferId(), items.bufferId());
        EXPECT_TRUE(first.isEmpty());
        EXPECT_TRUE(second.getVariantArray().isEmpty());
        QvLmVariant fourth(third);
        EXPECT_EQ(items.bufferRefs(), 3);

        // Any other value put in its place lets go of the array.
        third.setInt32(5);
        EXPECT_EQ(third.type(), QvVariant::kInt32);
        EXPECT_TRUE(third.getVariantArray().isEmpty());
        // Assigning through a reference to the base must still release the array that `fourth`
        // holds. With `third` overwritten as well, only `items` keeps a share and the count is
        // back to 1.
        QvVariant& asBase = fourth;
        asBase = QvVariant(QvString(u"y"));
        EXPECT_EQ(fourth.getString(), QvString(u"y"));
        EXPECT_EQ(items.bufferRefs(), 1);
    }
    EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);

    // An empty array without room is made, copied and dropped without a share of the empty buffer,
    // and still reads as an empty array of its type; one with room of its own is held as any array.
    {
        const QvLmVariant map(QvVariant::kMap, QvArray<QvLmVariant>());
        QvLmVariant copy(map);
        const QvLmVariant moved(std::move(copy));
        EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);
        for (const QvLmVariant* v : {&map, &moved}) {
            EXPECT_EQ(v->type(), QvVariant::kMap);
            EXPECT_TRUE(v->isArray());
            EXPECT_TRUE(v->getVariantArray().isEmpty());
            // The getter hands out the common empty buffer although the variant holds no counted
            // share of it.
            EXPECT_TRUE(v->getVariantArray().usesSharedEmptyBuffer());
        }
        EXPECT_EQ(map, moved);
        // Both arrays are empty, so only the type can make these two differ.
        EXPECT_NE(map, QvLmVariant(QvVariant::kObjectIdArray, QvArray<QvLmVariant>()));

        const QvArray<QvLmVariant> room(4);
        const QvLmVariant reserved(QvVariant::kMap, room);
        EXPECT_EQ(reserved.getVariantArray().bufferId(), room.bufferId());
        // Equality looks at type and elements, not at the buffer: reserved room without elements
        // equals an array without any room.
        EXPECT_EQ(reserved, map);
    }
    EXPECT_EQ(qvArrayEmptyBuffer()->refs.load(), emptyRefs);
}

TEST(QvLmVariant, ArraysOfStringsAndObjectsGrowShiftAndCopyTheirElements) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<QvBmObject> object = QvBmObject::createObject();
        const auto textOf = [](int32_t i) { return QvString::fromUtf8("element text number " + std::to_string(i)); };
        QvArray<QvLmVariant> items;
        for (int32_t i = 0; i < 20; ++i) {  // past several reallocations
            items.append(QvLmVariant(QvVariant(textOf(i))));
            items.append(QvLmVariant(QvVariant(QvRxObjectPtr(object))));
        }
        // Twenty elements refer to the object, plus `object` itself. References left behind by a
        // reallocation would raise the count.
        EXPECT_EQ(object->numRefs(), 21);
        const QvLmVariant whole(QvVariant::kVariantArray, items);
        // Shares the buffer with `whole` until the first change, which gives `changed` elements of
        // its own.
        QvArray<QvLmVariant> changed = whole.getVariantArray();
        changed.removeAt(0);  // a private copy, shifted down by moves
        changed.insertAt(1, QvLmVariant(QvVariant(int32_t(9))));
        changed.setLogicalLength(changed.length() + 2);
        // The removed element was a string, so the private copy holds all 20 object references: 1
        // + 20 + 20 = 41.
        EXPECT_EQ(object->numRefs(), 41);

        EXPECT_EQ(whole.getVariantArray()[0].getString(), textOf(0)) << "the shared elements are untouched";
        EXPECT_EQ(changed[0].getRxObjectPtr().get(), object.get());
        EXPECT_EQ(changed[1].getInt32(), 9);
        EXPECT_EQ(changed[2].getString(), textOf(1));
        // The length is 40 - 1 + 1 + 2 = 42. The last two slots are the new empty ones, so index
        // 39 is the last original element, an object.
        EXPECT_EQ(changed[changed.length() - 3].getRxObjectPtr().get(), object.get());
        EXPECT_TRUE(changed[changed.length() - 1].isEmpty());
        EXPECT_NE(QvLmVariant(QvVariant::kVariantArray, changed), whole);
        items = QvArray<QvLmVariant>();
        changed = QvArray<QvLmVariant>();
        // With `items` and `changed` replaced, the 20 elements kept by `whole` and `object` itself
        // remain.
        EXPECT_EQ(object->numRefs(), 21) << "whole still holds its elements";
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvLmVariant, EmptyAndEquality) {
    EXPECT_TRUE(QvLmVariant::empty().isEmpty());
    // The same instance comes back on each call, so a reference to it can be kept.
    EXPECT_EQ(&QvLmVariant::empty(), &QvLmVariant::empty());
    EXPECT_TRUE(QvLmVariant().isEmpty());
    // Equality does not convert as the integer getters do: the same number in another kind is
    // another value.
    EXPECT_NE(QvLmVariant(QvVariant(int32_t(1))), QvLmVariant(QvVariant(uint32_t(1)))) << "kinds differ";
    EXPECT_NE(QvLmVariant(QvVariant(1.0)), QvLmVariant(QvVariant(2.0)));

    QvArray<QvLmVariant> a{QvLmVariant(QvVariant(int32_t(1)))};
    QvArray<QvLmVariant> b{QvLmVariant(QvVariant(int32_t(1)))};
    // The two arrays have separate buffers, so they can be equal only by comparing their elements.
    EXPECT_EQ(QvLmVariant(269, a), QvLmVariant(269, b)) << "deep";
    EXPECT_NE(QvLmVariant(269, a), QvLmVariant(265, b));

    QvLmVariant moved(QvVariant(QvString(u"x")));
    QvLmVariant target = std::move(moved);
    EXPECT_EQ(target.getString(), QvString(u"x"));
    EXPECT_TRUE(moved.isEmpty());
}

}  // namespace
