// The read side of the notation: the listing of read records, and the validator rejecting read
// records whose readers, destinations or pair records do not fit, naming the class and field.
#include "backends.h"
#include "schemagen/schema_text.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace schemagen;
using namespace schemagen::testing;

namespace {

// A read schema that loads without errors, used unchanged by the listing test and as the text that
// the rejection cases edit. Some declarations look idle because no field refers to them: the
// GUIDvalue and TriangulationFixedVert readers and pair class 6391 are here for cases that alter
// them or point a field at them. Spacing and line ends matter too, since the cases find their
// place by exact text, such as the line break and two spaces before "Order". After changing a
// line, check the search texts in the cases and the expected listing.
const char* const kBase = R"(side read2022
chunk 0
N 6137 ElementId201120230Reader <QvBmObjectId> common
N - GUIDvalue201120230Reader <QvGUID> common
N 4004 TriangulationFixedVert201120230Reader <QvGePoint3d>
X 37 Element obj
X 6757 GeomStep obj common
X 6391 <std::pair<QvBmAddInId, QvString>> common
X 264 Pick obj
C 1 Root obj :37 compose
  "Table" <QvBmCondInt16> handle
  "Tables" <QvArray<QvBmCondInt16>> count[handle]
  "Db" <int32> static
  .Ids <QvArray<QvBmObjectId>> count[ElementId201120230Reader]
  "Order" <QvBmCondInt16> flag(1):handle
C 2 Step obj commonbase=6757 storage=7
  ~m_flag=var <bool> boolReader
  ~m_ids=t269,unchecked <QvArray<QvBmObjectId>> count[ElementId201120230Reader]
  .Ends <std::array<QvBmObjectId, 3>> fix3[ElementId201120230Reader]
  ~m_held <QvBmCondInt16> resolve:handle
P 3 <std::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>> queued
  first <QvSmartPtr<QvBmPick>> queue(obj):#264
  second <QvBmObjectId> queue(id):ElementId201120230Reader
)";

// Starts from a schema that loads, makes one textual replacement per case and loads the result,
// which must fail with the expected message among its errors. Because everything else in the
// schema stays valid, a case shows that its own edit causes the rejection.
TEST(ReadSchema, BrokenRecordsAreRejectedNamingClassAndField) {
    const std::string good = kBase;
    // The control for all the cases: if the unedited text failed to load, a failure after an edit
    // would prove nothing, so the test stops here and prints the errors.
    ASSERT_TRUE(load(good).ok) << joined(load(good).errors);
    struct Case {
        const char* what;
        std::string from, to, message;
    };
    // Each row gives a label, the text to find, its replacement and a part of the expected error.
    // An empty replacement deletes the text, as with " storage=7". Replacing a whole field keeps
    // its position: "Db" is the third field of Root, so the first row expects "class 1 Root field
    // 3" together with the new destination .Value. Many rows replace the entire "Order" field,
    // because they need a destination and a type of their own to reach the rule they test.
    const Case cases[] = {
        {"reader of another type", "\"Db\" <int32> static", ".Value <double> QvInt32Reader",
         "class 1 Root field 3 .Value: QvInt32Reader does not read a double"},
        {"unknown named reader", "count[ElementId201120230Reader]\n  \"Order\"", "count[ElementIdReader]\n  \"Order\"",
         "class 1 Root field 4 .Ids: unknown named reader ElementIdReader"},
        {"map entry not read by a pair record", ".Ids <QvArray<QvBmObjectId>> count[ElementId201120230Reader]",
         ".Ids <std::map<QvBmObjectId, int32>> count[#37]", "class 37 is no pair record"},
        {"map through a pair record of other types", ".Ids <QvArray<QvBmObjectId>> count[ElementId201120230Reader]",
         ".Names <std::map<QvBmAddInId, int32>> count[#c6391]",
         "common class 6391 reads std::pair<QvBmAddInId, QvString>, not std::pair<QvBmAddInId, int32>"},
        {"a count on a fixed array", "fix3[ElementId201120230Reader]", "count[ElementId201120230Reader]",
         "a std::array has no count in the stream"},
        {"fixed length that differs", "fix3[ElementId201120230Reader]", "fix2[ElementId201120230Reader]",
         "lengths differ"},
        {"common class named as a 2022 class", "commonbase=6757", ":6757", "base class 6757 is no 2022 object class"},
        {"2022 class named as common", "queue(obj):#264", "queue(obj):#c264", "common class 264 is no common class"},
        {"storage member without key", " storage=7", "", "unused-storage members need storage=<Key>"},
        {"unknown storage conversion", "~m_flag=var", "~m_flag=text", "unknown storage conversion text"},
        {"points kept from another type", "~m_flag=var", "~m_flag=t519",
         "t519 converts an array of double arrays, not bool"},
        {"blob of another type kept", "~m_flag=var", "~m_flag=blob(QvGeMatrix3d,128)",
         "blob(QvGeMatrix3d,128) on a bool"},
        {"handle on a setter", "\"Table\" <QvBmCondInt16> handle", ".Table <QvBmCondInt16> handle",
         "handle needs a property source"},
        {"property read by a plain reader", "\"Db\" <int32> static", "\"Db\" <int32> QvInt32Reader",
         "a property source needs a property form"},
        {"queued pair with one plain member", "queue(id):ElementId201120230Reader", "ElementId201120230Reader",
         "a queued pair record queues both members"},
        {"queued members without the mark", " queued\n", "\n", "mark a pair record queued exactly when"},
        {"unknown queued variant", "queue(id)", "queue(text)", "unknown queued variant text"},
        {"array of colours of another length", "\"Db\" <int32> static",
         ".C <std::array<QvBmCmColor, 3>> colour:fix2[QvUInt32Reader]",
         "colour:fix2[QvUInt32Reader] on a std::array<QvBmCmColor, 3>"},
        {"array of colour codes read signed", "\"Db\" <int32> static",
         ".C <std::array<QvBmCmColor, 2>> colour:fix2[QvInt32Reader]", "a colour is read by QvUInt32Reader"},
        {"named reader without an index that is not common", "N - GUIDvalue201120230Reader <QvGUID> common",
         "N - GUIDvalue201120230Reader <QvGUID>", "only a common named reader may go without an index"},
        {"platform reader of another type", "TriangulationFixedVert201120230Reader <QvGePoint3d>",
         "TriangulationFixedVert201120230Reader <QvGeVector3d>",
         "platform reader TriangulationFixedVert201120230Reader reads QvGePoint3d, not QvGeVector3d"},
        {"flag on a setter", "\"Order\" <QvBmCondInt16>", ".Order <QvBmCondInt16>", "flag needs a property source"},
        {"flag byte 0 restates the default", "flag(1)", "flag(0)", "the flag byte is 1 to 255"},
        {"flag over a plain reader", "\"Db\" <int32> static", "\"Db\" <int32> flag(2):QvInt32Reader",
         "a property source needs a property form"},
        {"storage member without =V read plainly", "~m_flag=var", "~m_flag", "is resolved at once: resolve:handle"},
        {"unchecked without a conversion", "~m_flag=var", "~m_flag=,unchecked",
         "bad field source '~m_flag=,unchecked'"},
        {"unchecked on a member resolved at once", "~m_held <QvBmCondInt16>", "~m_held,unchecked <QvBmCondInt16>",
         "bad field source '~m_held,unchecked'"},
        {"storage member resolved through a plain reader", "~m_held <QvBmCondInt16> resolve:handle",
         "~m_held <bool> resolve:boolReader", "resolved as handle or count[handle], not boolReader"},
        {"handle on a stored member", "~m_held <QvBmCondInt16> resolve:handle", "~m_held=var <QvBmCondInt16> handle",
         "handle needs a property source"},
        {"nonzero on another type", "\"Order\" <QvBmCondInt16> flag(1):handle", ".On <int32> nonzero:QvInt32Reader",
         "nonzero:QvInt32Reader stores a bool, not int32"},
        {"nonzero over a reader of no integer", "\"Order\" <QvBmCondInt16> flag(1):handle",
         ".On <bool> nonzero:doubleReader", "nonzero: takes a primitive reader of an integer"},
        {"single of another type", "\"Order\" <QvBmCondInt16> flag(1):handle",
         ".One <int32> single:count[QvInt32Reader]", "stores one QvBmObjectId, not int32"},
        {"single over a fixed array", "\"Order\" <QvBmCondInt16> flag(1):handle",
         ".One <QvBmObjectId> single:fix1[ElementId201120230Reader]", "single: takes a count[X]"},
        {"newobj on a value", "\"Order\" <QvBmCondInt16> flag(1):handle",
         ".Held <int32> newobj(Holder.Items):count[QvInt32Reader]", "stores an object, not int32"},
        {"newobj without a setter name", "\"Order\" <QvBmCondInt16> flag(1):handle",
         ".Held <QvSmartPtr<QvBmPick>> newobj(Holder):count[QvInt32Reader]", "expected newobj(Class.Setter):X"},
        {"facade on a pair record", "P 3 <std::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>> queued",
         "P 3 <std::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>> queued facade", "facade belongs to the object classes"},
        {"map entries by a named reader of another type", ".Ids <QvArray<QvBmObjectId>>",
         ".Ids <std::map<QvBmObjectId, int32>>",
         "ElementId201120230Reader reads QvBmObjectId, not std::pair<QvBmObjectId, int32>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for every case, so that edits never add up and the order of the rows
        // doesn't matter.
        std::string text = good;
        // Only the first occurrence is replaced, so the search text must be long enough to hit the
        // intended place. The reader name ElementId201120230Reader alone would match its N
        // declaration, while "queue(id):ElementId201120230Reader" reaches the second member of the
        // pair record.
        auto at = text.find(c.from);
        // Catches a row whose search text no longer occurs in the base schema. It has to come
        // before the replacement, which would throw std::out_of_range at npos. As an ASSERT it
        // ends the whole test, so the rows after it don't run.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        Loaded l = load(text);
        EXPECT_FALSE(l.ok);
        // A substring search over the joined errors: a row may quote just the telling part of a
        // message, and further errors caused by the same edit do no harm. The full error text is
        // printed on a mismatch.
        EXPECT_NE(joined(l.errors).find(c.message), std::string::npos) << joined(l.errors);
    }
}

// Pins the listing format: tab-separated record number, type, field position counted from 1 or
// "base", destination and form. A setter loses its leading dot (.Ids becomes Ids), while property
// quotes and the ~ of storage members stay. Base 37 is shown as #37 and the common base 6757 as
// #c6757; the pair record has no base row.
TEST(ReadSchema, ListingShowsBasePartsDestinationsAndForms) {
    Loaded l = load(kBase);
    ASSERT_TRUE(l.ok) << joined(l.errors);
    std::ostringstream out;
    // The key is the name given on the schema's "side" line.
    emitList(l.model.sides.at("read2022"), out);
    // Compares the entire output, so row order, tabs and the final line break count. The N and X
    // declarations yield no rows, nor do record options such as compose, storage=7 and queued
    // appear.
    EXPECT_EQ(out.str(),
              "1\tRoot\tbase\t-\t#37\n"
              "1\tRoot\t1\t\"Table\"\thandle\n"
              "1\tRoot\t2\t\"Tables\"\tcount[handle]\n"
              "1\tRoot\t3\t\"Db\"\tstatic\n"
              "1\tRoot\t4\tIds\tcount[ElementId201120230Reader]\n"
              "1\tRoot\t5\t\"Order\"\tflag(1):handle\n"
              "2\tStep\tbase\t-\t#c6757\n"
              "2\tStep\t1\t~m_flag=var\tboolReader\n"
              "2\tStep\t2\t~m_ids=t269,unchecked\tcount[ElementId201120230Reader]\n"
              "2\tStep\t3\tEnds\tfix3[ElementId201120230Reader]\n"
              "2\tStep\t4\t~m_held\tresolve:handle\n"
              "3\tstd::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>\t1\tfirst\tqueue(obj):#264\n"
              "3\tstd::pair<QvSmartPtr<QvBmPick>, QvBmObjectId>\t2\tsecond\tqueue(id):ElementId201120230Reader\n");
}

}  // namespace
