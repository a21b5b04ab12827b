/*
 * Checks the foundations of the object system: counted pointers, the run-time class chain and
 * queries along it, protocol extensions, errors, ids, strings, and the allocator with its
 * requested failures. Three shared classes, two in a line and one beside them, are built on first
 * use and kept, while a class that a test makes with newQvRxClass is deleted by that test. Tests
 * that touch shared state, such as an extension on a shared class or a requested allocation
 * failure, have to undo it or use it up before they end.
 */
#include <strake/element_values.h>
#include <strake/strake.h>
#include <testkit/joined_thread.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

// Run-time classes for the tests: Base <- Derived, and Other beside them.
QvRxClass* baseClass() {
    // The third argument, null here, is the create operation. Without one, a Base cannot be
    // cloned, which the test of the defaults relies on.
    static QvRxClass* c = newQvRxClass(u"TestBase", QvRxObject::desc(), nullptr, 0, 0, 0, QvString::kEmpty,
                                       QvString::kEmpty, nullptr, 0, nullptr, nullptr);
    return c;
}
QvRxClass* derivedClass() {
    // Calling baseClass() here makes sure that the parent exists before the class that points to
    // it.
    static QvRxClass* c = newQvRxClass(u"TestDerived", baseClass(), nullptr, 0, 0, 0, QvString::kEmpty,
                                       QvString::kEmpty, nullptr, 0, nullptr, nullptr);
    return c;
}
QvRxClass* otherClass() {
    static QvRxClass* c = newQvRxClass(u"TestOther", QvRxObject::desc(), nullptr, 0, 0, 0, QvString::kEmpty,
                                       QvString::kEmpty, nullptr, 0, nullptr, nullptr);
    return c;
}

struct Base : QvRxObject {
    static QvRxClass* desc() { return baseClass(); }
    QvRxClass* isA() const override { return baseClass(); }
};
// desc answers for the type and isA for an object. A derived type has to replace both, or its
// objects would pass for a Base.
struct Derived : Base {
    static QvRxClass* desc() { return derivedClass(); }
    QvRxClass* isA() const override { return derivedClass(); }
};
struct Other : QvRxObject {
    static QvRxClass* desc() { return otherClass(); }
    QvRxClass* isA() const override { return otherClass(); }
};

TEST(QvSmartPtr, CopyAssignAndReleaseCountReferences) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<Base> a = QvRxObjectImpl<Base>::createObject();
        EXPECT_EQ(a->numRefs(), 1);
        QvSmartPtr<Base> b = a;
        EXPECT_EQ(a->numRefs(), 2);
        b = a;  // the same pointer: nothing changes
        EXPECT_EQ(a->numRefs(), 2);
        QvSmartPtr<Base> c = QvRxObjectImpl<Base>::createObject();
        // Before this, a and b share the first object with a count of 2. Afterwards a alone holds
        // it, and b and c share the second one.
        b = c;  // the old object loses one, the new one gains one
        EXPECT_EQ(a->numRefs(), 1);
        EXPECT_EQ(c->numRefs(), 2);
        b = b;
        EXPECT_EQ(c->numRefs(), 2);
        QvSmartPtr<QvRxObject> up = a;  // up-cast
        EXPECT_EQ(a->numRefs(), 2);
        // The reference passes from a to moved without a change of count: the 2 are now moved and
        // up.
        QvSmartPtr<Base> moved = std::move(a);
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(moved->numRefs(), 2);
        // detach gives up the pointer without releasing, so raw now stands for one reference. The
        // attach flag takes that one over; an ordinary construction would raise the count to 3 and
        // leave one never released.
        Base* raw = moved.detach();
        QvSmartPtr<Base> back(raw, kQvRxObjectAttach);
        EXPECT_EQ(back->numRefs(), 2);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvSmartPtr, CountsAreAtomicUnderThreads) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<Base> shared = QvRxObjectImpl<Base>::createObject();
        std::vector<testkit::JoinedThread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                // Each round takes and drops two references, one of them through the conversion to
                // the base type. Over 8 threads that makes 320000 pairs, and a single lost update
                // would leave a count other than 1.
                for (int i = 0; i < 20000; ++i) {
                    QvSmartPtr<Base> copy = shared;
                    QvSmartPtr<QvRxObject> up = copy;
                }
            });
        // The threads use shared by reference, so all must have ended before its count is read and
        // before it goes out of scope.
        for (auto& th : threads) th.Join();
        EXPECT_EQ(shared->numRefs(), 1);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvRxObject, QueryXWalksTheParentChain) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<Derived> d = QvRxObjectImpl<Derived>::createObject();
        struct Case {
            const QvRxClass* cls;
            bool found;
        };
        const Case cases[] = {{derivedClass(), true},
                              {baseClass(), true},
                              {QvRxObject::desc(), true},
                              {otherClass(), false},
                              {nullptr, false}};
        for (const Case& c : cases) {
            QvRxObject* q = d->queryX(c.cls);
            // The null case has no name to print, hence the choice in the message.
            EXPECT_EQ(q != nullptr, c.found) << (c.cls ? c.cls->name().toUtf8() : "null");
            if (q) {
                EXPECT_EQ(q, d.get());
                // A successful query adds a reference, which the test releases by hand so that the
                // next case starts from 1 again.
                EXPECT_EQ(d->numRefs(), 2);
                q->releaseReference();
            }
        }
        EXPECT_EQ(d->numRefs(), 1);
        EXPECT_TRUE(qvQueryX<Base>(d));
        EXPECT_FALSE(qvQueryX<Other>(d));
        EXPECT_TRUE(d->isKindOf(baseClass()));
        EXPECT_FALSE(QvRxObjectImpl<Base>::createObject()->isKindOf(derivedClass()));

        try {
            // Where queryX answers null for a class outside the chain, x throws, and the error
            // carries both the actual and the expected class.
            d->x(otherClass());
            FAIL();
        } catch (const QvError_NotThatKindOfClass& e) {
            EXPECT_EQ(e.actualClass(), derivedClass());
            EXPECT_EQ(e.expectedClass(), otherClass());
            EXPECT_EQ(e.code(), eNotThatKindOfClass);
        }
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvBmObject, ItsObjectModelClassIsTheDescriptorOrNullForAPlainRunTimeClass) {
    // The class an object's properties are looked up in: a plain run-time class has none.
    struct Of : QvBmObject {
        // Reports whatever class it is given, so one type can stand for each row of the table,
        // including an object whose class is null.
        explicit Of(QvRxClass* c) : cls(c) {}
        QvRxClass* isA() const override { return cls; }
        QvRxClass* cls;
    };
    QvLmClass described(u"QvBmDescribed", QvBmObject::desc());
    // Declared after its parent, so it is destroyed first and never points to a class that is
    // gone.
    QvLmClass below(u"QvBmBelow", &described);
    const std::pair<QvRxClass*, const QvLmClass*> cases[] = {{baseClass(), nullptr},
                                                             {&described, &described},
                                                             {&below, &below},
                                                             {QvBmObject::desc(), QvBmObject::desc()},
                                                             {nullptr, nullptr}};
    for (const auto& [cls, expected] : cases) {
        QvSmartPtr<QvBmObject> o(new Of(cls));
        EXPECT_EQ(o->lmIsA(), expected) << (cls ? cls->name().toUtf8() : "null");
        // The implementation must agree with its owner in each case, including those where there
        // is no object-model class.
        EXPECT_EQ(o->impl()->lmClass(), expected);
    }
}

TEST(QvRxObject, ProtocolExtensionsAnswerQueryX) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<Other> ext = QvRxObjectImpl<Other>::createObject();
        // This changes the shared base class, so the extension has to be removed below. Left in
        // place, it would make a Derived answer for Other in tests that expect it not to.
        EXPECT_TRUE(baseClass()->addX(otherClass(), ext.get()).isNull());
        QvSmartPtr<Derived> d = QvRxObjectImpl<Derived>::createObject();
        // Held by the base class, found for the derived object.
        QvSmartPtr<Other> viaExt = qvQueryX<Other>(d);
        // The query returns the extension object itself, not d: d is no Other, but the search up
        // its classes meets the extension held by baseClass().
        EXPECT_EQ(viaExt.get(), ext.get());
        EXPECT_EQ(baseClass()->getX(otherClass()).get(), ext.get());
        EXPECT_TRUE(derivedClass()->getX(otherClass()).isNull()) << "getX looks at its own class only";
        // Hands back the extension it removed; the temporary pointer then releases it at the end
        // of the line.
        EXPECT_EQ(baseClass()->delX(otherClass()).get(), ext.get());
        EXPECT_TRUE(qvQueryX<Other>(d).isNull());
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvRxClass, NewClassCarriesItsArgumentsAndCreates) {
    testkit::RefAudit audit;
    static int userData = 5;
    // The return type is spelled out because the create operation must return a QvRxObjectPtr,
    // while createObject gives a pointer to Base. With no capture, the lambda converts to a plain
    // function pointer.
    auto pseudo = []() -> QvRxObjectPtr { return QvRxObjectImpl<Base>::createObject(); };
    auto cb = [](const QvRxClass*, QvString&, int) {};
    // The numbers 1, 2, 3 and 4 all differ, so two arguments stored in each other's place would
    // show up below.
    QvRxClass* cls = newQvRxClass(u"Made", baseClass(), pseudo, 1, 2, 3, QvString(u"app"), QvString(u"dxf"), cb, 4,
                                  nullptr, &userData);
    EXPECT_EQ(cls->name(), QvString(u"Made"));
    EXPECT_EQ(cls->myParent(), baseClass());
    EXPECT_TRUE(cls->isDerivedFrom(QvRxObject::desc()));
    EXPECT_FALSE(baseClass()->isDerivedFrom(cls));
    EXPECT_EQ(cls->dwgVersion(), 1);
    EXPECT_EQ(cls->maintenanceVersion(), 2);
    EXPECT_EQ(cls->proxyFlags(), 3);
    EXPECT_EQ(cls->customFlags(), 4);
    EXPECT_EQ(cls->appName(), QvString(u"app"));
    EXPECT_EQ(cls->dxfName(), QvString(u"dxf"));
    EXPECT_EQ(cls->userData(), &userData);
    EXPECT_NE(cls->appNameCallback(), nullptr);
    // The created object lives only in this temporary and is released at once, before its class is
    // deleted.
    EXPECT_TRUE(cls->create());
    deleteQvRxClass(cls);

    QvRxClass* bare = newQvRxClass(u"Bare", nullptr, nullptr, 0, 0, 0, QvString::kEmpty, QvString::kEmpty, nullptr, 0,
                                   nullptr, nullptr);
    // Without a create operation the result is a null pointer, not an exception.
    EXPECT_TRUE(bare->create().isNull());
    deleteQvRxClass(bare);
    deleteQvRxClass(nullptr);
    EXPECT_TRUE(audit.balanced());
}

// A class is derived from itself and its bases only: not from a class beside it at the same
// depth, from one below it, or from another root.
TEST(QvRxClass, DerivedFromItsChainOnly) {
    // With no parent this class starts a chain of its own, so it is derived from itself alone and
    // not even from QvRxObject.
    QvRxClass* root = newQvRxClass(u"OwnRoot", nullptr, nullptr, 0, 0, 0, QvString::kEmpty, QvString::kEmpty, nullptr,
                                   0, nullptr, nullptr);
    // The longest chain here: Deep, TestDerived, TestBase, then the class of QvRxObject. The first
    // four rows test each link of it.
    QvRxClass* deep = newQvRxClass(u"Deep", derivedClass(), nullptr, 0, 0, 0, QvString::kEmpty, QvString::kEmpty,
                                   nullptr, 0, nullptr, nullptr);
    const struct {
        const QvRxClass* cls;
        const QvRxClass* other;
        bool derived;
    } cases[] = {
        {deep, deep, true},
        {deep, derivedClass(), true},
        {deep, baseClass(), true},
        {deep, QvRxObject::desc(), true},
        {derivedClass(), deep, false},
        {baseClass(), derivedClass(), false},
        {derivedClass(), otherClass(), false},
        {otherClass(), baseClass(), false},
        {root, QvRxObject::desc(), false},
        {QvRxObject::desc(), root, false},
        {deep, root, false},
        {root, root, true},
        {deep, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cls->isDerivedFrom(c.other), c.derived)
            << c.cls->name().toUtf8() << " from " << (c.other ? c.other->name().toUtf8() : "null");
    deleteQvRxClass(deep);
    deleteQvRxClass(root);
}

TEST(QvRxObject, DefaultsOfTheOptionalOperations) {
    QvSmartPtr<Base> a = QvRxObjectImpl<Base>::createObject();
    QvSmartPtr<Base> b = QvRxObjectImpl<Base>::createObject();
    // By default equality is identity: two separate objects of the same class are not equal, and
    // comparing them gives no order.
    EXPECT_TRUE(a->isEqualTo(a.get()));
    EXPECT_FALSE(a->isEqualTo(b.get()));
    EXPECT_EQ(a->comparedTo(a.get()), QvRx::kEqual);
    EXPECT_EQ(a->comparedTo(b.get()), QvRx::kNotOrderable);
    try {
        a->copyFrom(b.get());
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.code(), eNotApplicable);
    }
    // No create operation: clone cannot make a copy.
    EXPECT_THROW(a->clone(), QvError);
}

TEST(QvRxObject, CountedObjectsUseTheAllocator) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<Base> a = QvRxObjectImpl<Base>::createObject();
        // Read while the object is still alive, so these are the current differences since the
        // audit began: one object in exactly one block.
        EXPECT_EQ(audit.leakedObjects(), 1);
        EXPECT_EQ(audit.leakedBlocks(), 1);
    }
    EXPECT_TRUE(audit.balanced());
    // The single requested failure is used up by this creation. The exception must leave neither
    // an object nor a block behind.
    strake::testing::failNextAllocations(1);
    EXPECT_THROW(QvRxObjectImpl<Base>::createObject(), std::bad_alloc);
    EXPECT_TRUE(audit.balanced());
}

TEST(QvError, KindsAndCodes) {
    EXPECT_EQ(QvError(295).code(), 295);
    EXPECT_STREQ(QvError(9).what(), "QvError 9");
    QvError_InvalidIndex invalid;
    EXPECT_EQ(invalid.code(), eInvalidIndex);
    // Seen through a reference to the base, the error keeps its own type, so a handler for QvError
    // can still tell the kinds apart.
    const QvError& asBase = invalid;
    EXPECT_NE(dynamic_cast<const QvError_InvalidIndex*>(&asBase), nullptr);
    // The actual class may be null. The message is still built and names the expected class.
    QvError_NotThatKindOfClass kind(nullptr, baseClass());
    EXPECT_EQ(kind.actualClass(), nullptr);
    EXPECT_NE(std::string(kind.what()).find("TestBase"), std::string::npos);
}

// Ids order by handle wherever C++ compares them, also inside tuples and pairs (which compare
// through <=>), whatever the order in which their stubs were made; the colour, material and
// category ids that hold one order alike.
TEST(QvBmObjectId, OrdersByHandleAlsoInsideTuplesAndPairs) {
    // The declarators are initialised from left to right, so the stub of the larger handle is made
    // first. An order by creation would then give the opposite result.
    const QvBmObjectId later = QvBmObjectId::fromHandle(QvDbHandle(902)),
                       earlier = QvBmObjectId::fromHandle(QvDbHandle(901));
    EXPECT_TRUE(earlier < later);
    EXPECT_TRUE(std::tie(earlier) < std::tie(later));
    // The second members, 5 and 1, run against the expected order, so the result is true only if
    // the ids decide it.
    EXPECT_TRUE(std::make_pair(earlier, 5) < std::make_pair(later, 1));
    EXPECT_TRUE(std::make_tuple(QvBmCategoryId(earlier), 5) < std::make_tuple(QvBmCategoryId(later), 1));
    EXPECT_TRUE(std::make_tuple(QvBmColorId(earlier)) < std::make_tuple(QvBmColorId(later)));
    EXPECT_TRUE(std::make_tuple(QvBmObjectId()) < std::make_tuple(earlier));  // null first
    EXPECT_TRUE(QvBmParameterId(earlier) < QvBmParameterId(later));
}

TEST(QvString, OrdersByCodeUnitAndConvertsUtf8) {
    // U+10000 is stored as D800 DC00, which sorts before U+FF21 by code unit (not by code point).
    QvString astral = QvString::fromUtf8("\xF0\x90\x80\x80");
    QvString fullwidthA = QvString::fromUtf8("\xEF\xBC\xA1");
    EXPECT_EQ(astral.length(), 2);
    EXPECT_LT(astral, fullwidthA);
    // Case is not folded: B is 0x42 and a is 0x61, so the capital comes first.
    EXPECT_LT(QvString(u"B"), QvString(u"a"));
    EXPECT_LT(QvString(u"ab"), QvString(u"abc"));
    EXPECT_EQ(astral.toUtf8(), "\xF0\x90\x80\x80");

    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Wall", u"Wall"},
        {"\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    // Each pair is converted in both directions, so the table also shows that no text changes on
    // the way there and back.
    for (const Case& c : cases) {
        EXPECT_EQ(QvString::fromUtf8(c.utf8).str(), c.utf16) << c.utf8;
        EXPECT_EQ(QvString(c.utf16).toUtf8(), c.utf8);
    }
    // Broken input becomes replacement characters instead of being dropped or read past.
    EXPECT_EQ(QvString::fromUtf8("a\xC3").str(), u"a\uFFFD");
    EXPECT_EQ(QvString::fromUtf8("\xFF"
                                 "b")
                  .str(),
              u"\uFFFDb");
    EXPECT_EQ(QvString::fromUtf8("\xC0\xAF").str(), u"\uFFFD");  // over-long form
    // A high surrogate with no partner has no UTF-8 form, so it is written as U+FFFD, which is the
    // bytes EF BF BD.
    EXPECT_EQ(QvString(std::u16string(1, u'\xD800')).toUtf8(), "\xEF\xBF\xBD");
}

TEST(QvString, EmptyAndConstruction) {
    EXPECT_TRUE(QvString::kEmpty.isEmpty());
    // The cast is needed because the class can be built from narrow and from wide text, and a bare
    // nullptr would not say which is meant.
    EXPECT_EQ(QvString(static_cast<const char16_t*>(nullptr)), QvString::kEmpty);
    EXPECT_EQ(QvString(u"abcdef", 3), QvString(u"abc"));
    // The length is an upper limit: the text has 11 characters, so reading stops at its terminator
    // and not at 46.
    EXPECT_EQ(QvString("m_branchIds", 46), QvString(u"m_branchIds"));
    EXPECT_EQ(QvString(u"ab").getAt(1), u'b');
    // Valid positions are 0 and 1. Position 2, where a terminator would stand, is already refused.
    EXPECT_THROW(QvString(u"ab").getAt(2), QvError_InvalidIndex);
    EXPECT_EQ(QvString(u"ab") + QvString(u"cd"), QvString(u"abcd"));
}

}  // namespace

namespace {

TEST(Allocator, CountsLiveBlocksAndFailsOnRequest) {
    // Other code may hold blocks already, so the counts below are compared with this starting
    // value and not with zero.
    int64_t base = strake::testing::liveBlocks();
    void* a = qvrxAlloc(16);
    void* b = qvrxAlloc(0);  // a real block, freed like any other
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(strake::testing::liveBlocks(), base + 2);
    qvrxFree(a);
    qvrxFree(b);
    qvrxFree(nullptr);
    EXPECT_EQ(strake::testing::liveBlocks(), base);

    // Exactly two requests fail, and the third succeeds with no reset in between.
    strake::testing::failNextAllocations(2);
    EXPECT_EQ(qvrxAlloc(8), nullptr);
    EXPECT_EQ(qvrxAlloc(8), nullptr);
    void* ok = qvrxAlloc(8);
    EXPECT_NE(ok, nullptr);
    qvrxFree(ok);

    // Works the other way round: two requests pass, then each further one fails until the reset,
    // so the last two entries of got are null.
    strake::testing::failAfter(2);
    std::vector<void*> got;
    for (int i = 0; i < 4; ++i) got.push_back(qvrxAlloc(8));
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_EQ(got[3], nullptr) << "keeps failing until reset";
    strake::testing::resetAllocationFailures();
    void* again = qvrxAlloc(8);
    EXPECT_NE(again, nullptr);
    // Two of these pointers are null. Freeing null changes nothing, so they need no check, and the
    // final count still returns to the start.
    for (void* p : got) qvrxFree(p);
    qvrxFree(again);
    EXPECT_EQ(strake::testing::liveBlocks(), base);
}

}  // namespace
