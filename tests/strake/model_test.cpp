/*
 * Checks the object-model layer on a two-class model built here: descriptors with inherited
 * properties, property access through hooks or stored values, blobs, small value types, and the
 * container that maps indices to readers, writers and classes. The two descriptors are built on
 * first use, base before derived, and shared by the tests, which compare them by address. Tests
 * that count references keep their objects in an inner block and ask the RefAudit for balance
 * after it closes, when the smart pointers have let go.
 */
#include <strake/strake.h>
#include <testkit/recording_fakes.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A small object model: Wall <- CurtainWall, with a property read through a hook.
struct WallImpl : QvBmObjectImpl {
    // The value behind the Height property. Tests also touch it directly, to show that a read or
    // write really went through the hooks.
    int32_t height = 0;
};

// Declared ahead because the two need each other: the object types return these descriptors, and
// the descriptors are built with the types' create functions.
QvLmClass* wallClass();
QvLmClass* curtainClass();

struct Wall : QvBmObject {
    static QvLmClass* desc() { return wallClass(); }
    static QvRxObjectPtr create() { return QvRxObjectPtr(new Wall); }
    // The base keeps this pointer as m_pImpl. The unchecked cast in wallImpl relies on it being a
    // WallImpl.
    Wall() : QvBmObject(new WallImpl) {}
    QvRxClass* isA() const override { return wallClass(); }
    WallImpl* wallImpl() const { return static_cast<WallImpl*>(m_pImpl); }
};
// Adds a class but no storage of its own: it keeps the WallImpl made by Wall, so the Height hooks
// work on it unchanged.
struct CurtainWall : Wall {
    static QvLmClass* desc() { return curtainClass(); }
    static QvRxObjectPtr create() { return QvRxObjectPtr(new CurtainWall); }
    QvRxClass* isA() const override { return curtainClass(); }
};

// The cast is unchecked. It holds because Height belongs to the wall class, and the objects of
// that class and its derived class are built here with a WallImpl.
int32_t getHeight(const QvBmObjectImpl& impl, QvLmVariant& v) {
    v = QvVariant(static_cast<const WallImpl&>(impl).height);
    return eOk;
}
int32_t setHeight(QvBmObjectImpl& impl, const QvLmVariant& v) {
    static_cast<WallImpl&>(impl).height = v.getInt32();
    return eOk;
}

// The static is initialised once, on the first call, and later calls return the same pointer. The
// order of the addProperty calls matters: it gives Height index 0 and Curves index 1, which the
// lookup test expects.
QvLmClass* wallClass() {
    static QvLmClass* c = [] {
        auto* cls = new QvLmClass(u"QvBmWall", QvBmObject::desc(), &Wall::create);
        cls->addProperty(u"Height", QvVariant::kInt32, &getHeight, &setHeight);
        cls->addProperty(u"Curves", QvVariant::kObjectArray);
        return cls;
    }();
    return c;
}
QvLmClass* curtainClass() {
    static QvLmClass* c = [] {
        // Calling wallClass() here builds the base descriptor first if nobody has asked for it
        // yet, so either function may be called first.
        auto* cls = new QvLmClass(u"QvBmCurtainWall", wallClass(), &CurtainWall::create);
        cls->addProperty(u"Grid", QvVariant::kRxObject);
        return cls;
    }();
    return c;
}

TEST(QvLmClass, PropertiesByNameIncludingTheBases) {
    const QvLmProperty* grid = curtainClass()->findProperty(u"Grid");
    const QvLmProperty* height = curtainClass()->findProperty(u"Height");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(height, nullptr);
    // A property found through a derived class still belongs to the class that added it, and its
    // index counts within that owner.
    EXPECT_EQ(height->owner(), wallClass());
    EXPECT_EQ(height->index(), 0);
    EXPECT_EQ(wallClass()->findProperty(u"Curves")->index(), 1);
    EXPECT_EQ(wallClass()->findProperty(u"Grid"), nullptr) << "a base does not see derived properties";
    EXPECT_EQ(curtainClass()->findProperty(u"grid"), nullptr) << "names are case-sensitive";
    EXPECT_TRUE(curtainClass()->hasProperty(height));
    EXPECT_FALSE(wallClass()->hasProperty(grid));
    EXPECT_FALSE(wallClass()->hasProperty(nullptr));
    // Own properties leave out the inherited ones: Height and Curves can be found through this
    // class, yet the count is 1 and the only valid index is 0.
    EXPECT_EQ(curtainClass()->ownPropertiesCount(), 1);
    EXPECT_THROW(curtainClass()->ownPropertyAt(1), QvError_InvalidIndex);
    // A name the class already has is refused with an exception, not with a null property.
    EXPECT_THROW(wallClass()->addProperty(u"Height", QvVariant::kInt32), QvError);

    testkit::RefAudit audit;
    {
        // The collection also covers inherited properties. The caller holds its only reference, so
        // it goes away at the end of this block, before the audit is read.
        QvSmartPtr<QvLmPropertyCollection> props = curtainClass()->properties();
        EXPECT_EQ(props->find(u"Height"), height);
        EXPECT_EQ(props->numRefs(), 1);
    }
    EXPECT_TRUE(audit.balanced());
    EXPECT_TRUE(curtainClass()->isDerivedFrom(QvBmObject::desc()));
    EXPECT_EQ(QvBmObject::desc()->myParent(), QvRxObject::desc());
}

TEST(QvLmClass, CreatesInstances) {
    testkit::RefAudit audit;
    {
        QvRxObjectPtr made = curtainClass()->createInstance();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->isA(), curtainClass());
        // The create function wraps a fresh object without adding a reference, so the count is 1
        // and not 2.
        EXPECT_EQ(made->numRefs(), 1);
        QvSmartPtr<Wall> asWall = qvQueryX<Wall>(made);
        EXPECT_TRUE(asWall);
        QvRxObjectPtr plain = QvBmObject::desc()->createInstance();
        EXPECT_EQ(plain->isA(), QvBmObject::desc());
        // A class built without a create function yields a null pointer instead of throwing.
        EXPECT_TRUE(QvLmClass(u"NoCtor", nullptr).createInstance().isNull());
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvBmObjectImpl, PropertyReadsAndWritesWithTheirResultCodes) {
    QvSmartPtr<CurtainWall> wall(new CurtainWall);
    QvBmObjectImpl* impl = wall->impl();
    EXPECT_EQ(impl->lmClass(), curtainClass()) << "from the owner's run-time class";
    const QvLmProperty* height = curtainClass()->findProperty(u"Height");
    const QvLmProperty* curves = curtainClass()->findProperty(u"Curves");
    // A real property of a class outside the wall's chain. It separates "not a property of this
    // object" from "no property given", which have different result codes.
    static QvLmClass otherClass(u"QvBmOther", nullptr);
    static const QvLmProperty* foreign = otherClass.addProperty(u"Other", QvVariant::kInt32);

    // Set in the field and not through a property call, so the 42 read further down can only have
    // come from the getter hook.
    wall->wallImpl()->height = 42;
    // The -1 is a marker: the failing reads below must return their code without touching the
    // output value.
    QvLmVariant v(QvVariant(int32_t(-1)));
    struct Case {
        const char* name;
        const QvLmProperty* property;
        int32_t code;
    };
    const Case failures[] = {{"null property", nullptr, ePropertyNotFound},
                             {"foreign property", foreign, eNotApplicable}};
    for (const Case& c : failures) {
        EXPECT_EQ(impl->internalGetProperty(c.property, v), c.code) << c.name;
        EXPECT_EQ(v.getInt32(), -1) << c.name << ": the value stays as it was";
        EXPECT_EQ(impl->internalSetProperty(c.property, v), c.code) << c.name;
    }

    EXPECT_EQ(impl->internalGetProperty(height, v), eOk);
    EXPECT_EQ(v.getInt32(), 42) << "through the getter hook";
    // Goes through the object, where the other calls go through its implementation. The field
    // changing from 42 to 7 shows that the setter ran.
    EXPECT_EQ(wall->setProperty(height, QvLmVariant(QvVariant(int32_t(7)))), eOk);
    EXPECT_EQ(wall->wallImpl()->height, 7) << "through the setter hook";

    // Without hooks the value is kept as a stored value.
    EXPECT_EQ(impl->internalGetProperty(curves, v), eOk);
    // Reading a stored property that was never set succeeds and clears v, which still held 42 from
    // the Height read.
    EXPECT_TRUE(v.isEmpty());
    QvArray<QvLmVariant> two{QvLmVariant(QvVariant(int32_t(1))), QvLmVariant(QvVariant(int32_t(2)))};
    EXPECT_EQ(impl->internalSetProperty(curves, QvLmVariant(265, two)), eOk);
    // The last argument picks one element of the stored array: {1, 2} becomes {1, 9}, and the rest
    // of the array and its type stay.
    EXPECT_EQ(impl->internalSetProperty(curves, QvLmVariant(QvVariant(int32_t(9))), 1), eOk);
    EXPECT_EQ(impl->internalGetProperty(curves, v), eOk);
    EXPECT_EQ(v.type(), 265);
    EXPECT_EQ(v.getVariantArray()[1].getInt32(), 9);
    EXPECT_EQ(v.getVariantArray()[0].getInt32(), 1);
    // The array has two elements, so 2 is the first index past the end. This throws, while an
    // index on a property that is no array gives a result code.
    EXPECT_THROW(impl->internalSetProperty(curves, v, 2), QvError_InvalidIndex);
    EXPECT_EQ(impl->internalSetProperty(height, v, 0), eNotApplicable) << "an element of a non-array property";
}

// Made in one block with its implementation; its base's constructor notes the class that the
// implementation finds while the object is still being built.
struct OneBlockWall : QvBmObject {
    // While this body runs the derived part does not exist yet, so the virtual isA answers
    // wallClass() even inside a OneBlockCurtainWall. The implementation must already know its
    // owner at this point for lmClass() to answer at all.
    explicit OneBlockWall(QvBmObjectImpl* impl) : QvBmObject(impl) { classWhileBuilt = impl->lmClass(); }
    QvRxClass* isA() const override { return wallClass(); }
    const QvLmClass* classWhileBuilt = nullptr;
};
struct OneBlockCurtainWall : OneBlockWall {
    using OneBlockWall::OneBlockWall;
    QvRxClass* isA() const override { return curtainClass(); }
};

TEST(QvBmObjectImpl, ClassIsTheOwnersAsItIsBuiltAndNoneForACopy) {
    testkit::RefAudit audit;
    {
        QvSmartPtr<OneBlockCurtainWall> wall = QvBmObject::createInOneBlock<OneBlockCurtainWall, WallImpl>();
        EXPECT_EQ(wall->classWhileBuilt, wallClass()) << "while its base is built the object is of the base's class";
        const QvBmObjectImpl* impl = wall->impl();
        // The same implementation said wallClass() during construction, so the class has to follow
        // the owner and must not be fixed by the first lookup.
        EXPECT_EQ(impl->lmClass(), curtainClass());
        const QvLmProperty* grid = curtainClass()->findProperty(u"Grid");
        QvLmVariant v;
        EXPECT_EQ(impl->internalGetProperty(grid, v), eOk);
        // queryX returns a raw pointer that already carries a reference. The attach flag makes the
        // smart pointer take that one over; adding another would leave the audit unbalanced.
        const QvRxObjectPtr asWall(wall->queryX(wallClass()), kQvRxObjectAttach);
        EXPECT_EQ(asWall.get(), wall.get());
        QvLmClass unrelated(u"QvBmUnrelated", nullptr);
        EXPECT_EQ(wall->queryX(&unrelated), nullptr);
        EXPECT_EQ(wall->queryX(nullptr), nullptr);

        // A copy has no owner, so no class, and reads nothing.
        const WallImpl copy(*static_cast<const WallImpl*>(impl));
        EXPECT_EQ(copy.lmClass(), nullptr);
        EXPECT_EQ(copy.internalGetProperty(grid, v), eNotApplicable);
        // Assigned the copy, an implementation keeps its own owner's class.
        QvSmartPtr<Wall> plain(new Wall);
        *plain->wallImpl() = copy;
        EXPECT_EQ(plain->impl()->lmClass(), wallClass());
        // Grid belongs to the curtain wall class and this owner is a plain wall. Assigning from a
        // copy of a curtain wall's implementation does not bring that class along.
        EXPECT_EQ(plain->impl()->internalGetProperty(grid, v), eNotApplicable);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(QvBmBlobObject, HoldsTagAndBytes) {
    testkit::RefAudit audit;
    {
        QvRxObjectPtr made = QvBmBlobObject::desc()->createInstance();
        // The query gives a second reference to the same object, not a new blob.
        QvSmartPtr<QvBmBlobObject> blob = qvQueryX<QvBmBlobObject>(made);
        ASSERT_TRUE(blob);
        EXPECT_TRUE(qvQueryX<QvBmObject>(made));
        QvGePoint3d p(1, 2, 3);
        // Takes the type tag, the address and the byte count. The tag given here is what the
        // implementation's isA returns afterwards.
        blob->blobImpl()->setData(QvBmClassForBlob<QvGePoint3d>::value(), &p, sizeof p);
        EXPECT_EQ(blob->blobImpl()->isA(), QvBmClassForBlob<QvGePoint3d>::value());
        EXPECT_NE(QvBmClassForBlob<QvGePoint3d>::value(), QvBmClassForBlob<QvGePoint2d>::value());
        // The trait and the lookup by type name give the same descriptor, so a tag can be compared
        // by address whichever way it was obtained.
        EXPECT_EQ(QvBmClassForBlob<QvGePoint3d>::value(), qvBlobClassFor(typeid(QvGePoint3d).name()));
        // Three coordinates of 8 bytes each. Asserted, because the memcpy calls below read 24
        // bytes from the blob.
        ASSERT_EQ(blob->blobImpl()->size(), 24u);
        QvGePoint3d back;
        std::memcpy(&back, blob->blobImpl()->data(), 24);
        EXPECT_EQ(back, p);
        p.x = 5;  // the blob holds a copy
        std::memcpy(&back, blob->blobImpl()->data(), 24);
        EXPECT_EQ(back.x, 1);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(ValueTypes, SizesAndComparisons) {
    // The two distances lie on either side of the tolerance: 1e-11 from the origin counts as
    // equal, 1e-9 with the default tolerance does not.
    EXPECT_TRUE(QvGePoint3d(0, 0, 1e-11).isEqualTo(QvGePoint3d::kOrigin, QvGeContext::gTol));
    EXPECT_FALSE(QvGePoint3d(0, 0, 1e-9).isEqualTo(QvGePoint3d::kOrigin));
    EXPECT_TRUE(QvGePoint2d::kOrigin.isEqualTo(QvGePoint2d(0, 0)));
    EXPECT_TRUE(QvGeExtents3d().isEqualTo(QvGeExtents3d::kInvalid, QvGeContext::gTol));
    EXPECT_FALSE(QvGeExtents3d::kInvalid.isValidExtents());
    QvGeMatrix3d m;
    EXPECT_TRUE(m == QvGeMatrix3d::kIdentity);
    // Not zero as a double, yet far below the tolerance, so this single element tells the exact
    // comparison from the tolerant one.
    m(0, 3) = 1e-300;
    EXPECT_FALSE(m == QvGeMatrix3d::kIdentity) << "operator== is exact";
    EXPECT_TRUE(m.isEqualTo(QvGeMatrix3d::kIdentity));

    QvBmObjectId a = QvBmObjectId::fromHandle(5), b = QvBmObjectId::fromHandle(9), none;
    // A default id is null and sorts before ids with a handle.
    EXPECT_LT(none, a);
    EXPECT_LT(a, b);
    EXPECT_EQ(a, QvBmObjectId(QvDbStub::forHandle(5)));
    EXPECT_TRUE(none.isNull());
    // The two agree in everything but the last of the eight bytes, 0 against 1, so the comparison
    // has to reach the end to order them.
    QvGUID g1{1, 0, 0, {}}, g2{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_LT(g1, g2);
    EXPECT_TRUE(QvGUID().isNull());
    QvTimeStamp t;
    t.setPackedValue(-5);
    EXPECT_EQ(t.packedValue(), -5);
}

TEST(ClassesContainer, RegistrationsByIndex) {
    testkit::RefAudit audit;
    {
        auto c = QvBm::Format::ClassesContainer::createObject();
        EXPECT_EQ(c->numRefs(), 1);
        // The factories append to this by reference, so its entries show which of them ran and in
        // what order.
        std::vector<std::string> ran;
        c->addWritersFactory(12, [&](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
            ran.push_back("first 12");
        });
        c->addWritersFactory(12, [&](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
            ran.push_back("second 12");
        });
        QvBmGenericObjectWriterContext wctx;
        QvMemoryStreamBuf s;
        c->writeObject(12, wctx, QvLmVariant(), &s);
        EXPECT_EQ(ran, (std::vector<std::string>{"second 12"})) << "a second factory replaces the first";
        EXPECT_EQ(c->writersCount(), 1u);
        // An index far past the format's: registered, found and removed alike.
        c->addWritersFactory(0x80000000u, [&](const QvBmGenericObjectWriterContext&, const QvLmVariant&, QvStreamBuf*) {
            ran.push_back("far");
        });
        EXPECT_EQ(c->writersCount(), 2u);
        c->writeObject(0x80000000u, wctx, QvLmVariant(), &s);
        EXPECT_EQ(ran.back(), "far");
        // 13 lies beside a registered index and 100000 between the two registered ones. Both must
        // give null and not a neighbour's factory.
        EXPECT_EQ(c->writersFactory(13), nullptr);
        EXPECT_EQ(c->writersFactory(100000), nullptr);
        c->removeWritersFactory(0x80000000u);
        EXPECT_EQ(c->writersFactory(0x80000000u), nullptr);
        c->removeWritersFactory(12);
        c->removeWritersFactory(12);  // nothing there: no error
        EXPECT_EQ(c->writersCount(), 0u);
        // Written as try and catch because the error code is checked too. If nothing is thrown,
        // FAIL ends the test.
        try {
            c->writeObject(12, wctx, QvLmVariant(), &s);
            FAIL();
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eNotRegistered);
        }

        c->addReadersFactory(26, [](const QvBmExDynamicTypeReadingContext&, QvStreamBuf*) {
            return QvLmVariant(QvVariant(int32_t(26)));
        });
        QvBmExDynamicTypeReadingContext rctx;
        EXPECT_EQ(c->readObject(26, rctx, &s).getInt32(), 26);
        EXPECT_EQ(c->readersCount(), 1u);
        c->removeReadersFactory(26);
        EXPECT_THROW(c->readObject(26, rctx, &s), QvError);

        // Drops the entries left by the writer factories, so that the comparison below sees the
        // compose calls alone.
        ran.clear();
        c->addComposeForLoad(602,
                             [&](QvBmObject*, const QvBmExDynamicTypeReadingContext&) { ran.push_back("special"); });
        // Unlike writer factories, compose functions add up: both stay under 602 and run in the
        // order they were added. The count is of functions, not of indices.
        c->addComposeForLoad(602,
                             [&](QvBmObject*, const QvBmExDynamicTypeReadingContext&) { ran.push_back("element"); });
        EXPECT_EQ(c->composeForLoadCount(), 2u);
        // The object may be null here because neither function looks at it.
        c->composeObject(602, nullptr, rctx);
        EXPECT_EQ(ran, (std::vector<std::string>{"special", "element"}));
        // Removes everything under the index at once, taking the count from 2 to 0.
        c->removeComposeForLoad(602);
        EXPECT_EQ(c->composeForLoadCount(), 0u);
    }
    EXPECT_TRUE(audit.balanced());
}

TEST(ClassesContainer, FindsClassesByIndexAndByRunTimeClass) {
    auto c = QvBm::Format::ClassesContainer::createObject();
    c->registerClass(1291, QvBmObject::desc());
    c->registerClass(4000, wallClass());
    // The argument type selects the lookup: an unsigned index finds an exact match, a class
    // pointer searches from that class up through its parents.
    EXPECT_EQ(c->find(uint32_t(4000)), wallClass());
    EXPECT_EQ(c->find(uint32_t(4001)), nullptr);
    EXPECT_EQ(c->find(wallClass()), wallClass());
    EXPECT_EQ(c->find(curtainClass()), wallClass()) << "the nearest registered base";
    EXPECT_EQ(c->find(QvBmBlobObject::desc()), QvBmObject::desc());
    // The search only goes upwards, and this class lies above both registered ones, so nothing is
    // found.
    EXPECT_EQ(c->find(QvRxObject::desc()), nullptr);
    EXPECT_EQ(c->find(static_cast<const QvRxClass*>(nullptr)), nullptr);
    EXPECT_THROW(c->registerClass(4000, curtainClass()), QvError) << "an index registered twice";
    c->unregisterClass(4000);
    // With the wall class gone, the same query climbs one step further, to the next registered
    // base.
    EXPECT_EQ(c->find(curtainClass()), QvBmObject::desc());
}

TEST(RecordingClassesContainer, RecordsCallsAndCanFail) {
    auto c = testkit::RecordingClassesContainer::create();
    c->addWritersFactory(12, nullptr);
    c->addComposeForLoad(602, nullptr);
    c->removeWritersFactory(12);
    using Call = testkit::RecordingClassesContainer::Call;
    EXPECT_EQ(c->calls(),
              (std::vector<Call>{{"addWritersFactory", 12}, {"addComposeForLoad", 602}, {"removeWritersFactory", 12}}));
    EXPECT_EQ(c->indices("addWritersFactory"), (std::vector<uint32_t>{12}));
    // The position counts from zero. Three calls have been made, 0 to 2, so the add at index 1 is
    // call 3 and passes, and the add at index 2 is call 4 and throws.
    c->failAtCall(4, 314);
    c->addReadersFactory(1, nullptr);
    EXPECT_THROW(c->addReadersFactory(2, nullptr), QvError);
    EXPECT_EQ(c->readersFactory(2), nullptr) << "a failed call registers nothing";
    // Not null although an empty factory was added, so a null result means that nothing is
    // registered.
    EXPECT_NE(c->readersFactory(1), nullptr);
}

}  // namespace
