// The extensible-storage schemas and fields that streams name live as long as the process: a
// stream cannot make them without bound.
#include <strake/loader_readers.h>
#include <strake/strake.h>

#include <gtest/gtest.h>

#include <string>

namespace {

QvString name(const char* stem, int i) { return QvString::fromUtf8(std::string(stem) + std::to_string(i)); }

// Reads one field name through the named reader, as a class reader does.
QvLmProperty* readField(const QvString& schema, const QvString& field) {
  QvMemoryStreamBuf stream;
  QvStringWriter().write(schema, &stream);
  QvStringWriter().write(field, &stream);
  stream.seek(0);
  return ESField201220230Reader(QvBmExDynamicTypeReadingContext()).read(&stream);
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

TEST(StorageNames, NewFieldNamesAreRefusedPastTheBoundAndKnownOnesStillFound) {
  QvLmProperty* first = readField(u"Bounded", u"first");
  const int made = namesUntilRefused([](int i) { readField(u"Bounded", name("f", i)); });
  ASSERT_GT(made, 1000) << "ordinary streams name far fewer";
  EXPECT_LT(made, 100000);
  // The bound holds: the same stream is refused again, and what was made is still there.
  EXPECT_THROW(readField(u"Bounded", name("f", made)), QvError);
  EXPECT_EQ(readField(u"Bounded", u"first"), first);
  EXPECT_EQ(readField(u"Bounded", name("f", made - 1)), strake::loader::storageField(u"Bounded", name("f", made - 1)));
}

TEST(StorageNames, NewSchemaNamesAreRefusedPastTheBound) {
  QvLmClass* first = strake::loader::storageSchema(u"FirstSchema");
  const int made = namesUntilRefused([](int i) {
    QvMemoryStreamBuf stream;
    QvStringWriter().write(name("S", i), &stream);
    stream.seek(0);
    ESSchema202120230Reader(QvBmExDynamicTypeReadingContext()).read(&stream);
  });
  ASSERT_GT(made, 100);
  EXPECT_LT(made, 100000);
  EXPECT_EQ(strake::loader::storageSchema(u"FirstSchema"), first);
}

}  // namespace
