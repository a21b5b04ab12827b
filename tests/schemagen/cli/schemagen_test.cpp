// The generator's front half: parsing the notation, the canonical listing, and the validator
// rejecting broken schemas with the class and the field named.
#include "backends.h"
#include "schemagen/schema_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace schemagen;
using namespace schemagen::testing;

namespace {

// A small schema in the notation: a three-level chain, a value class, a pair record used by a
// map field, a named writer and a class that is referenced but has no record.
const char* const kBase = R"(side write2023
chunk 0
group "support" 2
N 20 ElementId0Writer <QvBmObjectId>
X 9 Elsewhere obj
group "small" 5
C 1 Root obj
  .Name <QvString> QvStringWriter
  "Table" <QvLmVariant> handle
C 2 Middle obj :1
  .Ids <QvArray<QvBmObjectId>> count[ElementId0Writer]
C 3 Leaf obj :2   # no fields of its own
C 4 Key val
  .Auid <int32> QvInt32Writer
P 5 <std::pair<QvBmObjectId, int32>>
  first <QvBmObjectId> ElementId0Writer
  second <int32> QvInt32Writer
)";

// Classes 1 to 5 come from kBase and 6 and 7 from the appended text. The N and X lines yield no
// rows of their own, yet they count toward their group: "holder" states 3 and holds one N and two
// C records. The X 9 line is what lets .Sub refer to #9 without a record for it.
TEST(SchemagenList, PrintsTheCanonicalFormOfEveryClass) {
    Loaded l = load(std::string(kBase) + R"(group "holder" 3
N 21 Table0Writer <QvSmartPtr<QvBmTable>>
C 6 Holder obj
  .Map <std::map<QvBmObjectId, int32>> count[#5]
  .Fixed <std::array<double, 2>> fix2[doubleWriter]
  .Box"Outline" <QvGeExtents3d> optional(QvGeExtents3d::kInvalid~tol):blob(QvGeExtents3d,48)
  .Sub <QvSmartPtr<QvBmElsewhere>> #9
C 7 TableHolder obj namedbase=Table0Writer
  .Rows <int32> QvInt32Writer
)");
    // Asserted, not expected, because the at() below throws when the side was never filled in. The
    // collected errors are printed to show what the schema text got wrong.
    ASSERT_TRUE(l.ok) << joined(l.errors);
    std::ostringstream out;
    emitList(l.model.sides.at("write2023"), out);
    // The columns are class number, class name, field position, source and form. A base takes a
    // row of its own, marked base, ahead of the fields, and Leaf, which has a base but no fields,
    // still gets a closing row with position 0. A getter loses its dot, a property alone keeps its
    // quotes, and Box, which has both, is listed by its getter. The comparison is exact, so row
    // order and the last newline count too.
    EXPECT_EQ(out.str(), "1\tRoot\t1\tName\tQvStringWriter\n"
                         "1\tRoot\t2\t\"Table\"\thandle\n"
                         "2\tMiddle\tbase\t-\t#1\n"
                         "2\tMiddle\t1\tIds\tcount[ElementId0Writer]\n"
                         "3\tLeaf\tbase\t-\t#2\n"
                         "3\tLeaf\t0\t-\t-\n"
                         "4\tKey\t1\tAuid\tQvInt32Writer\n"
                         "5\tstd::pair<QvBmObjectId, int32>\t1\tfirst\tElementId0Writer\n"
                         "5\tstd::pair<QvBmObjectId, int32>\t2\tsecond\tQvInt32Writer\n"
                         "6\tHolder\t1\tMap\tcount[#5]\n"
                         "6\tHolder\t2\tFixed\tfix2[doubleWriter]\n"
                         "6\tHolder\t3\tBox\toptional(QvGeExtents3d::kInvalid~tol):blob(QvGeExtents3d,48)\n"
                         "6\tHolder\t4\tSub\t#9\n"
                         "7\tTableHolder\tbase\t-\tTable0Writer\n"
                         "7\tTableHolder\t1\tRows\tQvInt32Writer\n");
}

// Forms are parsed here without a model, so #224 and count[#33] succeed although no such class
// exists. Whether a reference leads anywhere is settled only when a whole schema is loaded, as the
// case with class 77 further down shows.
TEST(SchemagenForm, ParsesNestedForms) {
    struct Case {
        const char* text;
        // The kind of the outermost form only; what it wraps is checked just by the number of
        // children.
        Form::Kind kind;
        // The number belonging to the outermost form itself: 16 for fix16[doubleWriter], but 0 for
        // asfloat:fix3[floatWriter], where the 3 belongs to the child. A class reference leaves it
        // at 0, so #224 does not put 224 here.
        int n;
        // Direct children only. The doubly nested nocount has 1, count with two comma-separated
        // items has 2, and the default in the parentheses of optional is not a child, nor is the
        // class named inside ObjectPtrInitWriter(#1291).
        size_t kids;
    } cases[] = {
        {"QvInt32Writer", Form::Prim, 0, 0},
        {"QvGePoint3dWriter<double>", Form::Prim, 0, 0},
        {"ElementId0Writer", Form::Named, 0, 0},
        {"#224", Form::Class, 0, 0},
        {"count[#33]", Form::Count, 0, 1},
        {"count[QvInt32Writer,#200]", Form::Count, 0, 2},
        {"fix16[doubleWriter]", Form::Fix, 16, 1},
        {"nocount[nocount[ElementId0Writer]]", Form::NoCount, 0, 1},
        {"asfloat:fix3[floatWriter]", Form::AsFloat, 0, 1},
        {"colour:QvUInt32Writer", Form::Colour, 0, 1},
        {"optional(QvGeMatrix3d::kIdentity):blob(QvGeMatrix3d,128)", Form::Optional, 0, 1},
        {"optional(QvGePoint3d::kOrigin~tol):point3dToBlobVariant", Form::Optional, 0, 1},
        {"ObjectPtrInitWriter(#1291)", Form::ObjPtrInit, 0, 0},
        {"poly", Form::Poly, 0, 0},
        {"polyarr", Form::PolyArr, 0, 0},
        {"as:ScheduleFieldId0Writer", Form::As, 0, 1},
        {"queueclass(ParamValueSetDouble):paramMapToVariant", Form::QueueClass, 0, 1},
        {"optional(empty):objectIdsToVariant", Form::Optional, 0, 1},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that no child, number or message from one case can be
        // mistaken for a result of the next.
        Form f;
        std::string err;
        // A failed parse ends the whole test here, since the checks below would read a form that
        // was never filled in.
        ASSERT_TRUE(parseForm(c.text, f, err)) << c.text << ": " << err;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.n, c.n) << c.text;
        EXPECT_EQ(f.kids.size(), c.kids) << c.text;
        // The form keeps its complete source text, wrapped parts included, not just the word that
        // decided its kind.
        EXPECT_EQ(f.text, c.text);
    }
    Form f;
    std::string err;
    // The ~tol suffix must end up as a flag and be cut from the default's name. The byte size
    // belongs to the wrapped blob, so 48 is looked up in the child and not in the optional form.
    ASSERT_TRUE(parseForm("optional(QvGeExtents3d::kInvalid~tol):blob(QvGeExtents3d,48)", f, err));
    EXPECT_TRUE(f.tol);
    EXPECT_EQ(f.name, "QvGeExtents3d::kInvalid");
    EXPECT_EQ(f.kids.at(0).n, 48);
    // In turn: a bracket left open, a fix without its length, an unknown word, a class reference
    // without a number, text left over after a complete form, and a blob without its size. Only
    // the return value matters here, so the form and the message are reused.
    for (const char* bad : {"count[", "fix[doubleWriter]", "frobnicate", "#", "count[#1]x", "blob(T)"})
        EXPECT_FALSE(parseForm(bad, f, err)) << bad;
}

// Each broken schema must fail and name what is broken.
TEST(SchemagenValidate, RejectsBrokenSchemasNamingClassAndField) {
    struct Case {
        // A label for failure output; it plays no part in the check.
        const char* what;
        const char* extra;   // appended to the base schema
        const char* expect;  // part of the message
    } cases[] = {
        {"unknown class reference", "C 7 A obj\n  .Sub <QvSmartPtr<QvBmB>> #77\n",
         "class 7 A field 1 .Sub: class 77 is not in the schema"},
        {"unknown base", "C 7 A obj :88\n", "class 7 A: base class 88 is not in the schema"},
        {"base loop", "C 7 A obj :8\nC 8 B obj :7\n", "base chain loops"},
        {"base that is a pair record", "C 7 A obj :5\n", "base class 5 is no object class"},
        {"named base by an unknown writer", "C 7 A obj namedbase=Table7Writer\n",
         "class 7 A: namedbase=Table7Writer is no named writer of an object class"},
        {"named base by a writer of a value", "C 7 A obj namedbase=ElementId0Writer\n",
         "namedbase=ElementId0Writer is no named writer of an object class"},
        {"named base beside a base", "N 21 T0Writer <QvSmartPtr<QvBmT>>\nC 7 A obj :1 namedbase=T0Writer\n",
         "namedbase= gives the one base part of an object class"},
        {"unknown named writer", "C 7 A obj\n  .Id <QvBmObjectId> ElementId7Writer\n",
         "class 7 A field 1 .Id: unknown named writer ElementId7Writer"},
        {"named writer of another type", "C 7 A obj\n  .Id <QvGUID> ElementId0Writer\n",
         "ElementId0Writer writes QvBmObjectId, not QvGUID"},
        {"id writer on a type that is no element id", "C 7 A obj\n  .Id <QvBmMaterialId> ElementId0Writer\n",
         "ElementId0Writer writes QvBmObjectId, not QvBmMaterialId"},
        {"map through a pair record of another type", "C 7 A obj\n  .M <std::map<QvBmObjectId, double>> count[#5]\n",
         "class 5 writes std::pair<QvBmObjectId, int32>, not std::pair<QvBmObjectId, double>"},
        {"map through a class that is no pair record", "C 7 A obj\n  .M <std::map<int32, int32>> count[#4]\n",
         "class 4 is no pair record"},
        {"pair member of the wrong type",
         "P 7 <std::pair<int32, bool>>\n  first <int32> QvInt32Writer\n  second <bool> QvInt32Writer\n",
         "class 7 field 2 second: QvInt32Writer does not write a bool"},
        {"pair record without second", "P 7 <std::pair<int32, bool>>\n  first <int32> QvInt32Writer\n",
         "a pair record has the fields first and second"},
        {"fixed length against the array type", "C 7 A obj\n  .V <std::array<double, 3>> fix2[doubleWriter]\n",
         "lengths differ"},
        {"property form on a getter", "C 7 A obj\n  .V <QvLmVariant> handle\n", "handle needs a property source"},
        {"getter form on a property", "C 7 A obj\n  \"P\" <QvLmVariant> QvInt32Writer\n",
         "a property source needs a property form"},
        {"duplicate class", "C 4 Again obj\n", "class 4 already given at test.schema:"},
        {"blob of another type",
         "C 7 A obj\n  .T\"Trf\" <QvGeMatrix3d> optional(QvGeMatrix3d::kIdentity):blob(QvGeExtents3d,48)\n",
         "blob of QvGeExtents3d on a QvGeMatrix3d"},
        {"converter of another type",
         "C 7 A obj\n  .N\"Normal\" <QvGeVector3d> optional(QvGeVector3d::kIdentity):point3dToBlobVariant\n",
         "point3dToBlobVariant converts a QvGePoint3d, not QvGeVector3d"},
        {"converter outside optional", "C 7 A obj\n  .P <QvGePoint3d> point3dToBlobVariant\n",
         "a converter is the value form of optional(D):F or queueclass(C):F only"},
        {"as: without that conversion", "C 7 A obj\n  .F <int32> as:QvInt32Writer\n",
         "as:QvInt32Writer: no conversion from int32 to int32"},
        {"as: as an element", "C 7 A obj\n  .F <QvArray<bool>> count[as:QvInt32Writer]\n", "as: cannot be an element"},
        {"class the common classes module lacks",
         "C 7 A obj\n  .M <std::map<QvBmObjectId, QvLmVariant>> queueclass(ParamValueSetBool):paramMapToVariant\n",
         "unknown common class ParamValueSetBool"},
        {"class-queued value with a property",
         "C 7 A obj\n  .M\"M\" <std::map<QvBmObjectId, QvLmVariant>> queueclass(ParamValueSetInt):paramMapToVariant\n",
         "queueclass needs a .Getter source without a property"},
        {"class-queued value of another type",
         "C 7 A obj\n  .M <std::map<QvBmObjectId, double>> queueclass(ParamValueSetInt):paramMapToVariant\n",
         "paramMapToVariant converts a std::map<QvBmObjectId, QvLmVariant>, not std::map<QvBmObjectId, double>"},
        {"empty default of a value that is no collection",
         "C 7 A obj\n  .G\"G\" <QvGUID> optional(empty):guidToVariant\n",
         "optional(empty) on a QvGUID, which is no QvArray, std::set or std::map"},
        {"empty default within a tolerance",
         "C 7 A obj\n  .I\"I\" <QvArray<QvBmObjectId>> optional(empty~tol):objectIdsToVariant\n",
         "optional(empty) takes no tolerance"},
        {"group count", "group \"two\" 2\nC 7 A obj\n", "group \"two\" states 2 classes, holds 1"},
        {"array of colours of another length",
         "C 7 A obj\n  .C <std::array<QvBmCmColor, 3>> colour:fix2[QvUInt32Writer]\n",
         "colour:fix2[QvUInt32Writer] on a std::array<QvBmCmColor, 3>"},
        {"array of colours as an element",
         "C 7 A obj\n  .C <QvArray<std::array<QvBmCmColor, 2>>> count[colour:fix2[QvUInt32Writer]]\n",
         "cannot be an element"},
        {"enumeration by a writer of another width", "C 7 A obj\n  .E <QvBm::E::Enum> QvInt16Writer\n",
         "QvInt16Writer does not write a QvBm::E::Enum"},
        {"static integers without a count", "C 7 A obj\n  \"P\" <QvLmVariant> nocount[static]\n",
         "a property takes count[handle], fixN[handle], count[static] or fixN[static]"},
        {"group count over its sections",
         "group \"two\" 2\nC 7 A obj\ngroup \"other\" 1\nC 8 B obj\ngroup \"two\" continued\n",
         "group \"two\" states 2 classes, holds 1"},
        {"group continued that nothing opens", "group \"late\" continued\nC 7 A obj\n",
         "group \"late\" continued, but no numbered line opens it"},
        {"group opened twice", "group \"small\" 1\nC 7 A obj\n", "group \"small\" already opened at test.schema:6"},
        {"group continued with a count", "group \"small\" continued 1\n",
         "group needs \"label\" N or \"label\" continued"},
        {"named writer without an index", "N - Frame0Writer <QvBmObjectId>\n",
         "named writer Frame0Writer: only a common named reader may go without an index"},
    };
    for (const auto& c : cases) {
        Loaded l = load(std::string(kBase) + c.extra);
        EXPECT_FALSE(l.ok) << c.what;
        // The text is searched for anywhere in the joined errors, because a case may raise more
        // than one: a class appended without a group line of its own joins "small", which states 5
        // and already holds 5. This search, rather than the failure alone, ties a case to its
        // fault.
        EXPECT_NE(joined(l.errors).find(c.expect), std::string::npos) << c.what << ":\n" << joined(l.errors);
    }
}

// A group given in sections, in one file and across the files of a side, counts every section;
// the other group between its sections keeps its own count.
TEST(SchemagenValidate, AGroupGivenInSectionsCountsThemAll) {
    // One model and one error list serve both streams, which is how the second file's sections
    // join the group the first one opened.
    Model model;
    std::vector<std::string> errors;
    std::istringstream first(std::string(kBase) + "group \"split\" 3\nC 31 A obj\ngroup \"between\" 1\nC 32 B obj\n"
                                                  "group \"split\" continued\nC 33 C obj\n");
    std::istringstream second("side write2023\nchunk 1\ngroup \"split\" continued\nC 34 D obj\nC 35 E obj\n");
    // Parsing succeeds although "split" holds 2 of its stated 3 at this point. The count is left
    // to validate, which can judge it only after every file of the side has been read.
    ASSERT_TRUE(parseStream(first, "a.schema", model, errors)) << joined(errors);
    ASSERT_TRUE(parseStream(second, "b.schema", model, errors)) << joined(errors);
    EXPECT_FALSE(validate(model, errors));
    // Classes 31, 33, 34 and 35 make 4. Exact equality also proves that this is the only
    // complaint, so "between" is still counted as 1, and that the message points to the opening
    // line in a.schema and not to a continued section.
    EXPECT_EQ(joined(errors), "a.schema:18: group \"split\" states 3 classes, holds 4\n");
    // Groups stand in the order they were opened, support, small, split, between, so index 2 is
    // "split". Opening another group in the base moves this index.
    model.sides.at("write2023").groups.at(2).stated = 4;
    // Emptied so that a failure of the second run prints only its own messages.
    errors.clear();
    EXPECT_TRUE(validate(model, errors)) << joined(errors);
}

// Both sides hold record files of the same names: a message names the file by its path from the
// schema folder, its line, the class and the field, and the token that is no form, in full.
TEST(SchemagenValidate, NamesTheFileFromTheSchemaFolderAndTheTokenItCannotRead) {
    struct Case {
        const char* side;
        // A message quotes the input from the point where reading stopped to the end of the form,
        // which is why the nested cases expect the closing bracket inside the quotes.
        const char* form;
        const char* expect;
    } cases[] = {
        {"write2023", "QvInt32Writr", "write2023/chunk9.schema:4: class 1 field .X: unknown form at 'QvInt32Writr'"},
        {"write2023", "count[QvInt32Writr]",
         "write2023/chunk9.schema:4: class 1 field .X: unknown form at 'QvInt32Writr]'"},
        {"read2022", "QvInt32Readr", "read2022/chunk9.schema:4: class 1 field .X: unknown form at 'QvInt32Readr'"},
        {"read2022", "count[]", "read2022/chunk9.schema:4: class 1 field .X: unknown form at ']'"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The stream below creates the file but not its folder, so the side's folder has to exist
        // first.
        std::filesystem::create_directories(dir.path / c.side);
        const std::string path = (dir.path / c.side / "chunk9.schema").string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before parseFile opens it. The field with the bad form is the fourth line, as the
        // expected messages say.
        std::ofstream(path) << "side " << c.side << "\nchunk 9\nC 1 A obj\n  .X <int32> " << c.form << "\n";
        Model model;
        std::vector<std::string> errors;
        EXPECT_FALSE(parseFile(path, model, errors)) << c.form;
        // The path handed in is the full one in the temporary folder, yet the message must start
        // at the side's folder. Equality rather than a search makes sure that no prefix and no
        // second error slips in.
        EXPECT_EQ(joined(errors), std::string(c.expect) + "\n") << c.form;
    }
}

TEST(SchemagenValidate, ReportsParseErrorsWithTheirLine) {
    Loaded l = load("side write2023\nC 1 A obj\n  .X <int32>\n");
    ASSERT_FALSE(l.ok);
    EXPECT_NE(joined(l.errors).find("test.schema:3: class 1 "), std::string::npos) << joined(l.errors);
    // A record before any side line belongs to no side, so loading has to fail; the message is
    // left open.
    l = load("C 1 A obj\n");
    EXPECT_FALSE(l.ok);
}

}  // namespace
