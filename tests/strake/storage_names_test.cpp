// The extensible-storage schemas and fields that streams name live as long as the process: one
// load cannot make them without bound, and a process that loads many files is not refused for
// what the earlier loads made.
#include <strake/loader_readers.h>
#include <strake/strake.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QvString name(const std::string& stem, int i) { return QvString::fromUtf8(stem + std::to_string(i)); }

// The reading context of one load: its own unused-storage container.
QvBmExDynamicTypeReadingContext load() {
    QvBmExDynamicTypeReadingContext ctx;
    ctx.storagesContainer = std::make_shared<QvBmUnusedStoragesContainer>();
    return ctx;
}

// Reads one field name through the named reader, as a class reader does.
QvLmProperty* readField(const QvBmExDynamicTypeReadingContext& ctx, const QvString& schema, const QvString& field) {
    QvMemoryStreamBuf stream;
    QvStringWriter().write(schema, &stream);
    QvStringWriter().write(field, &stream);
    stream.seek(0);
    return ESField201220230Reader(ctx).read(&stream);
}

QvLmClass* readSchema(const QvBmExDynamicTypeReadingContext& ctx, const QvString& schema) {
    QvMemoryStreamBuf stream;
    QvStringWriter().write(schema, &stream);
    stream.seek(0);
    return ESSchema202120230Reader(ctx).read(&stream);
}

// Returns how many new names `make` took before it was refused with QvError 145.
template <class Make>
int namesUntilRefused(Make make) {
    for (int i = 0; i < 200000; ++i) {
        try {
            make(i);
        } catch (const QvError& e) {
            EXPECT_EQ(e.code(), eOutOfRange);
            return i;
        }
    }
    return -1;
}

TEST(StorageNames, NewFieldNamesOfOneLoadAreRefusedPastTheBoundAndKnownOnesStillFound) {
    const QvBmExDynamicTypeReadingContext ctx = load();
    QvLmProperty* first = readField(ctx, u"Bounded", u"first");
    const int made = namesUntilRefused([&](int i) { readField(ctx, u"Bounded", name("f", i)); });
    ASSERT_GT(made, 1000) << "ordinary streams name far fewer";
    EXPECT_LT(made, 100000);
    // The bound holds for the load: it is refused again, and what was made is still there.
    EXPECT_THROW(readField(ctx, u"Bounded", name("f", made)), QvError);
    EXPECT_EQ(readField(ctx, u"Bounded", u"first"), first);
    EXPECT_EQ(readField(ctx, u"Bounded", name("f", made - 1)),
              strake::loader::storageField(u"Bounded", name("f", made - 1)));
    // Another load is not refused for what this one made.
    EXPECT_NE(readField(load(), u"Bounded", name("f", made)), nullptr);
}

TEST(StorageNames, NewSchemaNamesOfOneLoadAreRefusedPastTheBound) {
    const QvBmExDynamicTypeReadingContext ctx = load();
    QvLmClass* first = readSchema(ctx, u"FirstSchema");
    const int made = namesUntilRefused([&](int i) { readSchema(ctx, name("S", i)); });
    ASSERT_GT(made, 100);
    EXPECT_LT(made, 100000);
    EXPECT_EQ(readSchema(ctx, u"FirstSchema"), first);
    EXPECT_NE(readSchema(load(), name("S", made)), nullptr);
}

// A host that loads file after file, each naming schemas and fields of its own, far more in all
// than one load may make: every file reads, and each name stays the one made first.
TEST(StorageNames, AProcessLoadsManyFilesEachNamingItsOwnFields) {
    constexpr int kFiles = 40, kSchemasPerFile = 100, kFieldsPerFile = 1000;
    for (int file = 0; file < kFiles; ++file) {
        SCOPED_TRACE(file);
        const QvBmExDynamicTypeReadingContext ctx = load();
        const std::string stem = "File" + std::to_string(file) + "_";
        for (int s = 0; s < kSchemasPerFile; ++s) ASSERT_NE(readSchema(ctx, name(stem + "S", s)), nullptr);
        for (int f = 0; f < kFieldsPerFile; ++f)
            ASSERT_NE(readField(ctx, name(stem + "S", f % kSchemasPerFile), name("f", f)), nullptr);
    }
    // What the first file made is found by a later load.
    EXPECT_EQ(readSchema(load(), u"File0_S0"), strake::loader::storageSchema(u"File0_S0"));
    EXPECT_EQ(readField(load(), u"File0_S3", u"f3"), strake::loader::storageField(u"File0_S3", u"f3"));
}

}  // namespace
