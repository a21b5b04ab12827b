// The generator's back half on a small schema of its own: the code each form becomes on either
// side, the entry functions beside their bodies, the stand-ins of classes without records, the
// files each part of the code goes to and includes, and a generator that fails loudly.
#include "backends.h"
#include "module.h"
#include "schemagen/schema_text.h"
#include "tables.h"
#include "text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using namespace schemagen;
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using schemagen::testing::TempDir;

// Schema text of both sides, parsed, completed and validated like the tool does.
struct Generated {
    Model model;
    std::vector<std::string> errors;
    ShardCounts counts;

    explicit Generated(const std::string& write, const std::string& read = "", size_t shards = 1) {
        for (const char* side : {"write2023", "read2022"}) counts.sides[side] = ShardCounts::Counts{shards, 1};
        for (const auto& [text, file] : {std::pair{write, "w.schema"}, std::pair{read, "r.schema"}}) {
            if (text.empty()) continue;
            std::istringstream in(text);
            parseStream(in, file, model, errors);
        }
        if (errors.empty()) completeFromTables(model, errors);
        if (errors.empty()) validate(model, errors);
    }

    // Every file one side's module writes, by name.
    std::map<std::string, std::string> module(const std::string& side) {
        TempDir dir;
        Output out(dir.path.string());
        std::vector<Unbuilt> unbuilt;
        emitModule(model, model.sides.at(side), counts, out, unbuilt);
        std::map<std::string, std::string> files;
        for (const auto& f : out.files()) files[fs::path(f).filename().string()] = slurp(f);
        return files;
    }
    std::map<std::string, std::string> objectModel() {
        TempDir dir;
        Output out(dir.path.string());
        emitObjectModel(model, out);
        std::map<std::string, std::string> files;
        for (const auto& f : out.files()) files[fs::relative(f, dir.path).string()] = slurp(f);
        return files;
    }
};

const char* const kWrite = R"(side write2023
chunk 0
N 20 ElementId0Writer <QvBmObjectId>
X 9 Target obj
C 1 Root obj
  .Name <QvString> QvStringWriter
C 2 Middle obj :1
P 5 <std::pair<QvBmObjectId, int32>>
  first <QvBmObjectId> ElementId0Writer
  second <int32> QvInt32Writer
C 4 Key val
  .Auid <int32> QvInt32Writer
)";

// One field of class 7 (or one pair record), in the base schema above.
struct FormCase {
    const char* field;
    const char* code;  // part of the body it becomes
};

TEST(WriteForms, EachFormBecomesItsCallInTheWriteBody) {
    const FormCase cases[] = {
        {"  .Kind <QvBm::Kind::Enum> QvInt32Writer",
         "QvInt32Writer().write(static_cast<int32_t>(impl->getKind()), stream);"},
        {"  .Id <QvBmObjectId> ElementId0Writer", "CustomDirectWriter<Id<20>, QvBmObjectId> w0(m_context);"},
        {"  .Sub <QvSmartPtr<QvBmTarget>> #9", "CustomDirectWriter<Id<9>, QvSmartPtr<QvBmTarget>> w0(m_context);"},
        {"  .Ids <QvArray<QvBmObjectId>> nocount[ElementId0Writer]",
         "qvbmElementContext<QvArray<QvBmObjectId>>(w0, false)"},
        {"  .Map <std::map<QvBmObjectId, int32>> count[#5]",
         "QvBmCollectionWriterOf<std::map<QvBmObjectId, int32_t>>::type w1(qvbmElementContext<std::map<QvBmObjectId, "
         "int32_t>>(w0, true));"},
        {"  .Map <std::map<int32, QvBmObjectId>> count[QvInt32Writer,ElementId0Writer]",
         "qvbmEntryContext<std::map<int32_t, QvBmObjectId>>(w0, w1, true)"},
        {"  .Fixed <QvArray<double>> fix3[doubleWriter]", "checkFixedLength(impl->getFixed(), 3);"},
        {"  .Fixed <std::array<double, 3>> fix3[doubleWriter]", "qvbmElementContext<std::array<double, 3>>(w0, false)"},
        {"  \"Table\" <QvLmVariant> handle",
         "writeHandle(m_context, siteProperty<&QvBmHolder::desc, PropertyNames::kTable>(), impl, stream);"},
        {"  \"Tables\" <QvLmVariant> count[handle]",
         "writeHandles(m_context, siteProperty<&QvBmHolder::desc, PropertyNames::kTables>()"},
        {"  \"Ends\" <QvLmVariant> fix2[handle]",
         "writeFixedHandles(m_context, siteProperty<&QvBmHolder::desc, PropertyNames::kEnds>(), impl, 2"},
        {"  \"Db\" <QvLmVariant> static",
         "writeStaticInteger(m_context, siteProperty<&QvBmHolder::desc, PropertyNames::kDb>()"},
        {"  .Box\"Outline\" <QvGeExtents3d> optional(QvGeExtents3d::kInvalid~tol):blob(QvGeExtents3d,48)",
         "writeOptionalBlob(m_context, p, v, v.isEqualTo(QvGeExtents3d::kInvalid, QvGeContext::gTol), 48, stream);"},
        {"  .At\"Origin\" <QvGePoint3d> optional(QvGePoint3d::kOrigin):point3dToBlobVariant",
         "const QvLmVariant b = point3dToBlobVariant(v);"},
        {"  .Trf\"Transform\" <QvGeMatrix3d> blob(QvGeMatrix3d,128)",
         "writeBlob(m_context, p, impl->getTrf(), 128, stream);"},
        {"  .Any <QvSmartPtr<QvBmTarget>> poly", "writePolymorphic(m_context, QvRxObjectPtr(impl->getAny()), stream);"},
        {"  .All <QvArray<QvSmartPtr<QvBmTarget>>> polyarr",
         "writePolymorphicArray(m_context, impl->getAll(), stream);"},
        {"  .Owner <QvSmartPtr<QvBmObject>> ObjectPtrInitWriter(#9)",
         "writeObjectPtrInit(m_context, 9, impl->getOwner(), stream);"},
        {"  .Colour <QvBmCmColor> colour:QvUInt32Writer",
         "QvUInt32Writer().write(colourCode(impl->getColour()), stream);"},
        {"  .Width <double> asfloat:floatWriter", "floatWriter().write(qvDoubleToFloat(impl->getWidth()), stream);"},
        {"  .Dir <std::array<double, 3>> asfloat:fix3[floatWriter]", "to[i] = qvDoubleToFloat(from[i]);"},
        {"  .Kind <QvBm::Kind::Enum> QvUInt32Writer",
         "QvUInt32Writer().write(static_cast<uint32_t>(static_cast<int32_t>(impl->getKind())), stream);"},
        {"  .Stripes <std::array<QvBmCmColor, 2>> colour:fix2[QvInt32Writer]",
         "to[i] = static_cast<int32_t>(colourCode(from[i]));"},
        {"  \"Elems\" <QvLmVariant> count[static]",
         "writeStaticIntegers(m_context, siteProperty<&QvBmHolder::desc, PropertyNames::kElems>()"},
    };
    for (const FormCase& c : cases) {
        Generated g(std::string(kWrite) + "C 7 Holder obj\n" + c.field + "\n");
        ASSERT_TRUE(g.errors.empty()) << c.field << "\n" << joined(g.errors);
        const std::string body = g.module("write2023").at("quillset_write2023_w_0.cpp");
        EXPECT_NE(body.find(c.code), std::string::npos) << c.field << "\n" << body;
    }
}

TEST(WriteForms, BasePartsAndPairMembersAndClassesWithoutRecords) {
    Generated g(kWrite);
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const std::string body = g.module("write2023").at("quillset_write2023_w_0.cpp");
    for (const char* code : {
             "base.write(castToBase<QvBmRoot>(object), stream);",
             "w0.write(value.first, stream);",
             "QvInt32Writer().write(value.second, stream);",
             "if (!value) throw QvError(eInvalidInput);\n  (void)value;\n  (void)stream;\n  throw "
             "QvError_NoWriteBody(\"class "
             "9 QvBmTarget has no write body in this module\");",
             "QvInt32Writer().write(value.getAuid(), stream);",
         })
        EXPECT_NE(body.find(code), std::string::npos) << code << "\n" << body;
}

const char* const kRead = R"(side read2022
chunk 0
N 6137 ElementId201120230Reader <QvBmObjectId> common
N 44 NotHeld201120230Reader <std::map<QvBmObjectId, QvLmVariant>>
X 37 Element obj
X 6757 GeomStep obj common
C 1 Root obj :37 compose
P 3 <std::pair<QvSmartPtr<QvBmRoot>, QvBmObjectId>> queued
  first <QvSmartPtr<QvBmRoot>> queue(obj):#1
  second <QvBmObjectId> queue(id):ElementId201120230Reader
P 4 <std::pair<QvBmObjectId, int32>>
  first <QvBmObjectId> ElementId201120230Reader
  second <int32> QvInt32Reader
)";

TEST(ReadForms, EachFormAndDestinationBecomesItsReaderAndStore) {
    const FormCase cases[] = {
        {"  .Kind <QvBm::Kind::Enum> QvInt32Reader", "impl->setKind(static_cast<QvBm::Kind::Enum>(r1.read(stream)));"},
        {"  .Id <QvBmObjectId> ElementId201120230Reader",
         "CustomDirectReader<gleaner::IdCommon<6137>, QvBmObjectId> r1(gleaner::noTarget(m_context));"},
        {"  .Sub <QvSmartPtr<QvBmRoot>> #1",
         "CustomDirectReader<gleaner::Id2022<1>, QvSmartPtr<QvBmRoot>> r1(gleaner::noTarget"},
        {"  .Step <QvSmartPtr<QvBmGeomStep>> #c6757",
         "CustomDirectReader<gleaner::IdCommon<6757>, QvSmartPtr<QvBmGeomStep>> r1("},
        {"  .Ids <QvArray<QvBmObjectId>> count[ElementId201120230Reader]",
         "QvBmCollectionReaderContext<QvBmObjectId>(r2, -1), 8);"},
        {"  .Ends <std::array<QvBmObjectId, 2>> fix2[ElementId201120230Reader]",
         "QvBmCollectionReaderContext<QvBmObjectId>(r2, 2), 8);"},
        {"  .Values <QvArray<double>> fix2[doubleReader]", "QvBmCollectionReaderContext<double>(r2, 2), 8);"},
        // A map's item dropped takes back what it queued, over the body's context; a queued record's
        // items keep theirs.
        {"  .Map <std::map<QvBmObjectId, int32>> count[#4]",
         "QvBmCollectionReaderContext<std::pair<QvBmObjectId, int32_t>>(r2, -1), 12, m_context);"},
        {"  \"Queued\" <std::map<QvSmartPtr<QvBmRoot>, QvBmObjectId>> resolve:count[#3]",
         "QvBmCollectionReaderContext<std::pair<QvSmartPtr<QvBmRoot>, QvBmObjectId>>(r2, -1), 8);"},
        {"  \"Table\" <QvBmCondInt16> handle",
         "QvBmCondInt16Reader r1(DQDependentReaderContext{m_context.queue, &disposition});"},
        {"  \"Tables\" <QvArray<QvBmCondInt16>> count[handle]",
         "QvBmCollectionReaderContext<QvBmCondInt16>(r2, -1), 2);"},
        {"  \"Db\" <int32> static", "StaticIntegerReader r1(DQDependentReaderContext{m_context.queue, &disposition});"},
        {"  \"Geom\" <int32> resolve:QvInt32Reader", "gleaner::queueOf(m_context)->resolveDispositions(disposition);"},
        {"  .Color <QvBmCmColor> colour:QvUInt32Reader", "impl->setColor(gleaner::colourFromCode(r1.read(stream)));"},
        {"  .Stripes <std::array<QvBmCmColor, 2>> colour:fix2[QvUInt32Reader]",
         "QvBmCollectionReader<std::array<uint32_t, 2>> r1(QvBmCollectionReaderContext<uint32_t>(r2, 2), 4);\n"
         "    impl->setStripes(gleaner::coloursFromCodes(r1.read(stream)));"},
        {"  .Width <double> as:floatReader", "impl->setWidth(gleaner::readAs<double>(r1.read(stream)));"},
        {"  -Skipped <int32> QvInt32Reader", "QvInt32Reader r1;\n    r1.read(stream);"},
    };
    for (const FormCase& c : cases) {
        Generated g("", std::string(kRead) + "C 7 Holder obj\n" + c.field + "\n");
        ASSERT_TRUE(g.errors.empty()) << c.field << "\n" << joined(g.errors);
        const std::string body = g.module("read2022").at("readers2022_r_0.cpp");
        EXPECT_NE(body.find(c.code), std::string::npos) << c.field << "\n" << body;
    }
}

TEST(ReadForms, StorageMembersQueuedPairsAndBaseParts) {
    Generated g("", std::string(kRead) + R"(C 8 Stored obj commonbase=6757 storage=12
  ~m_flag=var <bool> boolReader
  ~m_owner=stub <QvBmObjectId> ElementId201120230Reader
  ~m_ids=t269 <QvArray<QvBmObjectId>> count[ElementId201120230Reader]
  ~m_table <QvBmCondInt16> resolve:handle
  ~m_kept=var,unchecked <int32> QvInt32Reader
)");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const std::string body = g.module("read2022").at("readers2022_r_0.cpp");
    for (const char* code : {
             "gleaner::readBase<CustomDirectReader<gleaner::Id2022<37>, QvSmartPtr<QvBmElement>>>(m_context, result, "
             "stream);",
             "if (created) gleaner::notifyRead(m_context, QvSmartPtr<QvBmObject>(result));",
             "gleaner::readBase<CustomDirectReader<gleaner::IdCommon<6757>, QvSmartPtr<QvBmGeomStep>>>",
             "gleaner::fetchStorage(m_context, QvSmartPtr<QvBmObject>(result), 12);",
             "storage.object->setProperty(member, QvLmVariant(QvVariant(r1.read(stream))), -1);\n"
             "    if (rc != eOk) throw QvError(rc);",
             // A member whose set-property result is not looked at.
             "    storage.object->setProperty(member, QvLmVariant(QvVariant(r6.read(stream))), -1);\n  }",
             "QvLmVariant(r2.read(stream).stub())",
             "gleaner::objectIdsToVariant(r3.read(stream))",
             "gleaner::storageProperty(storage, \"m_table\")",
             "gleaner::queueData(m_context, disposition, QvLmVariant(QvVariant(QvRxObjectPtr(",
             "return gleaner::elsewhereRead<QvSmartPtr<QvBmElement>>(gleaner::IndexKind::k2022, 37, \"Element (2022 "
             "index 37)\"",
             // A named reader the platform does not hold raises naming it.
             "gleaner::readerNotAvailable(\"NotHeld201120230Reader\");",
         })
        EXPECT_NE(body.find(code), std::string::npos) << code << "\n" << body;
}

// The class readers look their properties up by the module's names, which its header declares:
// no reader source makes names of its own. A property that the module's list lacks is refused.
TEST(ReadForms, PropertiesAreLookedUpByTheModulesNames) {
    Generated g("", std::string(kRead) + "C 7 Holder obj\n  \"Table\" <QvBmCondInt16> handle\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    auto files = g.module("read2022");
    const std::string body = files.at("readers2022_r_0.cpp");
    EXPECT_NE(
        body.find("gleaner::propertyOf(QvBmHolder::desc(), QvBm::Format::version2022::Readers::PropertyNames::Table)"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find("#include \"reader_propnames.h\""), std::string::npos) << body;
    EXPECT_EQ(body.find("const QvString"), std::string::npos) << body;
    EXPECT_NE(files.at("reader_propnames.h").find("extern const QvString Table;"), std::string::npos);

    ReaderTables& t = g.model.sides.at("read2022").readerTables;
    t.present = true;
    t.propNames = {"Tables"};
    std::vector<std::string> errors;
    validateTables(g.model, errors);
    EXPECT_NE(joined(errors).find("class 7 field 1: property \"Table\" is not in propnames.txt"), std::string::npos)
        << joined(errors);
}

// The probes of the read sweep, which only the tests use, stand in a source of their own with the
// object model headers of what they show: none is in the module's shard.
TEST(ReadSweep, TheProbesStandInASourceOfTheirOwn) {
    Generated g("", std::string(kRead) + "C 7 Holder obj :1\n  .Count <int32> QvInt32Reader\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    auto files = g.module("read2022");
    EXPECT_EQ(files.at("readers2022_r_0.cpp").find("probe"), std::string::npos) << files.at("readers2022_r_0.cpp");
    const std::string sweep = files.at("readers2022_r_sweep.cpp");
    for (const char* code : {"#include <strake/qvbm/QvBmHolder.h>\n",
                             "void probe7(QvRxObject* object, Shown& shown) {\n  probe1(object, shown);\n",
                             "  shown.field(\"Count\", impl->getCount());\n"})
        EXPECT_NE(sweep.find(code), std::string::npos) << code << "\n" << sweep;
}

// The common class readers read through the platform's stand-in of the common readers module,
// which the object model holds: objects by the object form, pairs and value structs member by
// member.
TEST(CommonReaders, EachCommonClassReadsThroughTheStandInOfItsModule) {
    Generated g(kWrite, std::string(kRead) + R"(X 6901 Key val common
X 6902 <std::pair<QvBmObjectId, QvSmartPtr<QvBmRoot>>> common
C 7 Holder obj
  .Key <QvBmKey> #c6901
)");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const std::string standIn = g.objectModel().at("common_readers.cpp");
    for (const char* code : {
             "QvSmartPtr<QvBmGeomStep> read6757(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) "
             "{\n"
             "  return Forms(context, stream).object<QvBmGeomStep>();",
             "void readMembers(Forms& forms, QvBmKey& v) {\n  v.setAuid(forms.value<int32_t>());\n}",
             "  return Forms(context, stream).value<QvBmKey>();",
             "  return Forms(context, stream).value<std::pair<QvBmObjectId, QvSmartPtr<QvBmRoot>>>();",
         })
        EXPECT_NE(standIn.find(code), std::string::npos) << code << "\n" << standIn;
    const std::string body = g.module("read2022").at("readers2022_r_0.cpp");
    EXPECT_NE(
        body.find("return gleaner::commonRead<QvBmKey>(6901, m_context, stream, &strake::common_readers::read6901);"),
        std::string::npos)
        << body;
}

// The entry of each registered index goes where its class writer is, and a class that no
// record describes and no record names gets no C++ class: a row of the stand-in table instead.
// One row of an entry table of the tests' own.
EntryRow entryRow(int index, const char* kind, const char* type, const char* conversion, const char* writer) {
    return EntryRow{index, kind, type, conversion, writer, "entries/e.tab", 1};
}

TEST(EntryFunctions, StandBesideTheirBodiesAndStandInsHaveNoClass) {
    Generated g(std::string(kWrite) + "C 7 Holder obj\n  .Sub <std::pair<QvBmObjectId, int32>> #5\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    EntryTables& t = g.model.sides.at("write2023").tables;
    t.entryFiles = {"e.tab"};
    t.entries = {
        entryRow(1, "object", "QvSmartPtr<QvBmRoot>", "variantToSmartPtr<QvBmRoot>", "own-direct"),
        entryRow(5, "pair-converter", "std::pair<QvBmObjectId, int32>", "variantToPair<QvBmObjectId, int32>", "own"),
        entryRow(20, "accessor", "QvBmObjectId", "getDbStubPtr", "ElementId0Writer"),
        entryRow(30, "object", "QvSmartPtr<QvBmLonely>", "variantToSmartPtr<QvBmLonely>", "own")};
    ASSERT_TRUE(completeFromTables(g.model, g.errors)) << joined(g.errors);
    auto files = g.module("write2023");
    const std::string shard = files.at("quillset_write2023_w_0.cpp");
    EXPECT_NE(shard.find("writer.CustomDirectWriter<Id<1>, QvSmartPtr<QvBmRoot>>::write(converted, stream);"),
              std::string::npos);
    EXPECT_NE(shard.find("variantToPair<QvBmObjectId, int32_t>(value)"), std::string::npos);
    EXPECT_NE(shard.find("void writerEntry20("), std::string::npos) << "beside the named writer's record";
    const std::string pending = files.at("quillset_write2023_entries-e_0.cpp");
    EXPECT_NE(pending.find("writeStandIn(value, qvbmStandInClass(0), 30);"), std::string::npos) << pending;
    EXPECT_EQ(pending.find("CustomDirectWriter<Id<30>"), std::string::npos) << "no class writer of a stand-in";
    const std::string reg = files.at("quillset_write2023_registration.cpp");
    EXPECT_LT(reg.find("{1, &writerEntry1}"), reg.find("{30, &writerEntry30}"));
    EXPECT_EQ(reg.find("#include <strake/qvbm"), std::string::npos) << "the table names no class";

    auto om = g.objectModel();
    EXPECT_EQ(om.count("include/strake/qvbm/QvBmLonely.h"), 0u);
    EXPECT_NE(om.at("include/strake/qvbm_standins.h").find("struct QvBmLonely {"), std::string::npos);
    EXPECT_NE(om.at("qvbm_standins.cpp").find("{u\"QvBmLonely\", &QvBmObject::desc},"), std::string::npos);
    EXPECT_NE(om.at("qvbm_write2023_classes.cpp").find("{30, nullptr, 0},"), std::string::npos);
    EXPECT_NE(om.at("qvbm_write2023_classes.cpp").find("{1, &qvbmClass_Root, 0},"), std::string::npos);
    // A class the records only name in a type, or a base, is a class of its own.
    EXPECT_EQ(om.count("include/strake/qvbm/QvBmTarget.h"), 1u);
}

// The write sweep: each class's filler sets its fields (its base part by the base's filler, a
// property by name, a sub-object by its own filler, a collection of its own class left empty once
// it nests twice), each entry row hands its value in the form its conversion turns back, and
// the stream table lists what writing it gives, value by value, or why the row cannot take part.
// All of it stands in the sweep source of the record file, none in the module's shard.
TEST(WriteSweep, FillersSetEveryFieldAndTheTableSaysWhatTheyWrite) {
    Generated g(std::string(kWrite) + "C 7 Holder obj :1\n"
                                      "  .Count <int32> QvInt32Writer\n"
                                      "  .Ids <std::set<QvBmObjectId>> count[ElementId0Writer]\n"
                                      "  \"Table\" <QvLmVariant> handle\n"
                                      "  .Kids <QvArray<QvSmartPtr<QvBmHolder>>> count[#7]\n"
                                      "  .Pair <std::pair<QvBmObjectId, int32>> #5\n"
                                      "  .Width <double> asfloat:floatWriter\n"
                                      "  .Target <QvSmartPtr<QvBmTarget>> poly\n"
                                      "C 8 Index obj\n"
                                      "  .Map <std::map<QvBmObjectId, int32>> count[#5]\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    EntryTables& t = g.model.sides.at("write2023").tables;
    t.entryFiles = {"e.tab"};
    t.entries = {entryRow(7, "object", "QvSmartPtr<QvBmHolder>", "variantToSmartPtr<QvBmHolder>", "own"),
                 entryRow(5, "pair-inline", "std::pair<QvBmObjectId, int32>", "pair(getDbStubPtr, getInt32)", "own"),
                 entryRow(20, "accessor", "QvBmObjectId", "getDbStubPtr", "ElementId0Writer"),
                 entryRow(8, "object", "QvSmartPtr<QvBmIndex>", "variantToSmartPtr<QvBmIndex>", "own"),
                 entryRow(9, "object", "QvSmartPtr<QvBmTarget>", "variantToSmartPtr<QvBmTarget>", "own"),
                 entryRow(30, "object", "QvSmartPtr<QvBmLonely>", "variantToSmartPtr<QvBmLonely>", "own")};
    ASSERT_TRUE(completeFromTables(g.model, g.errors)) << joined(g.errors);
    auto files = g.module("write2023");
    EXPECT_EQ(files.at("quillset_write2023_w_0.cpp").find("sweep"), std::string::npos)
        << files.at("quillset_write2023_w_0.cpp");
    const std::string sweep = files.at("quillset_write2023_w_sweep.cpp");
    for (const char* code : {
             "  sweepFill1(castToBase<QvBmRoot>(object), &path);\n",
             "  impl->setCount(int32_t(7001));\n",
             "  impl->setIds(std::set<QvBmObjectId>{sweepId(7002ULL), sweepId(7003ULL)});\n",
             "  sweepSetProperty(object, QvBmHolder::desc(), PropertyNames::kTable, "
             "QvLmVariant(QvVariant(int32_t(7004))));\n",
             "  impl->setKids((sweepCut(&path, {7}, 2) ? QvArray<QvSmartPtr<QvBmHolder>>{} : "
             "QvArray<QvSmartPtr<QvBmHolder>>{sweepMake7(&path), sweepMake7(&path)}));\n",
             "  impl->setPair(sweepMake5(&path));\n",
             "  impl->setTarget(QvBmTarget::createObject());\n",
             "  value.first = sweepId(5001ULL);\n",
             // A pair record's filler makes its entries alike: the second takes the key moved up.
             "  impl->setMap(std::map<QvBmObjectId, int32_t>{sweepMake5(&path), sweepNextKey(sweepMake5(&path))});\n",
             "QvLmVariant sweepValue5() {\n  const auto value = sweepMake5(nullptr);\n"
             "  return sweepTuple({sweepStubVariant(value.first), sweepNumberVariant<int32_t>(value.second)});\n}\n",
             "QvLmVariant sweepValue7() {\n  return QvLmVariant(QvVariant(QvRxObjectPtr(sweepMake7(nullptr))));\n}\n",
         })
        EXPECT_NE(sweep.find(code), std::string::npos) << code << "\n" << sweep;
    const std::string table = files.at("quillset_write2023_streams.tab");
    const std::string holder = "string:s1.0001 int32:7001 int32:2 uint64:7002 uint64:7003 int16:";
    const std::string pair = " uint64:5001 int32:5002 float:7005.5 int16:";
    for (const std::string& line :
         {// The sub-holders nest once: theirs are left empty.
          "7 | writes | - | " + holder + "1 int32:2 " + holder + "2 int32:0" + pair + "3 " + holder + "4 int32:0" +
              pair + "5" + pair + "6 | 6 | 6\n",
          std::string("5 | writes | - | uint64:5001 int32:5002 | 0 | 0\n"),
          std::string("8 | writes | - | int32:2 uint64:5001 int32:5002 uint64:5501 int32:5002 | 1 | 0\n"),
          std::string("20 | writes | - | uint64:20001 | 0 | 0\n"), std::string("9 | notbuilt | 9 | - | 0 | 0\n"),
          std::string("30 | notbuilt | 30 | - | 0 | 0\n")})
        EXPECT_NE(table.find(line), std::string::npos) << line << "\n" << table;
    EXPECT_NE(files.at("quillset_write2023_values.cpp").find("{30u, &sweepValue30},"), std::string::npos);
}

TEST(ReaderEntries, WrapTheirValueOrRaiseForAClassWithoutARecord) {
    Generated g("", kRead);
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    ReaderTables& t = g.model.sides.at("read2022").readerTables;
    t.present = true;
    auto row = [](int index, const char* kind, const char* type, const char* read, const char* result,
                  const char* built) {
        return ReaderTables::Entry{index, kind, type, read, read[0] == 's' ? "-" : "0-1", result, built, "-", 1};
    };
    t.entries = {row(1, "obj", "QvBmRoot", "own", "obj", "-"),
                 row(4, "pair", "std::pair<QvBmObjectId, int32>", "pair", "[id,int32]", "pairToVariant"),
                 row(50, "obj", "QvBmLonely", "own", "obj", "-"),
                 row(60, "obj", "QvBmTableData", "sdk:TableData201220230Reader", "obj", "-")};
    auto files = g.module("read2022");
    const std::string shard = files.at("readers2022_r_0.cpp");
    EXPECT_NE(shard.find("return objectToVariant(value);"), std::string::npos);
    EXPECT_NE(shard.find("QvLmVariant wrap4(const std::pair<QvBmObjectId, int32_t>& value) {\n  return pairToVariant("),
              std::string::npos)
        << shard;
    const std::string rest = files.at("readers2022_reader-tables_0.cpp");
    EXPECT_NE(rest.find("throw QvError_NoReadBody(50, \"QvBmLonely\");"), std::string::npos) << rest;
    EXPECT_NE(files.at("readers2022_reader-tables_0.h").find(": public TableData201220230Reader {"), std::string::npos);
}

// Records are spread evenly over a file's sources, a new field moves no record to another
// source, and a source includes the headers of what it names, not of its whole file.
TEST(Layout, ShardsAreEvenStableAndIncludeWhatTheyName) {
    std::string text = "side write2023\nchunk 0\n";
    for (int i = 1; i <= 10; ++i)
        text += "C " + std::to_string(i) + " K" + std::to_string(i) + " obj\n  .A <int32> QvInt32Writer\n";
    Generated g(text, "", 4);
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const ShardPlan plan = planShards(g.model.sides.at("write2023"), g.counts);
    std::vector<size_t> sizes;
    for (const Shard& s : plan.shards) sizes.push_back(s.records.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 3, 2, 3}));

    Generated edited(text + "  .B <double> doubleWriter\n", "", 4);
    const ShardPlan after = planShards(edited.model.sides.at("write2023"), edited.counts);
    for (size_t k = 0; k < plan.shards.size(); ++k)
        EXPECT_EQ(plan.shards[k].records.size(), after.shards[k].records.size()) << "shard " << k;

    auto files = g.module("write2023");
    const std::string first = files.at("quillset_write2023_w_0.cpp");
    EXPECT_NE(first.find("#include <strake/qvbm/QvBmK1.h>"), std::string::npos) << first;
    EXPECT_EQ(first.find("#include <strake/qvbm/QvBmK10.h>"), std::string::npos) << first;
}

// Code that uses a few classes includes the header of each by index, which includes the shard
// that declares its writer, and that shard alone.
TEST(Layout, EachClassIndexHasAHeaderOfItsShard) {
    std::string text = "side write2023\nchunk 0\n";
    for (int i = 1; i <= 10; ++i)
        text += "C " + std::to_string(i) + " K" + std::to_string(i) + " obj\n  .A <int32> QvInt32Writer\n";
    Generated g(text, "", 4);
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    auto files = g.module("write2023");
    const int shardOf[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3};  // by class index, shards of 2, 3, 2 and 3
    for (int i = 1; i <= 10; ++i) {
        const std::string& h = files.at(std::to_string(i) + ".h");
        const std::string include = "#include \"quillset_write2023_w_" + std::to_string(shardOf[i]) + ".h\"";
        EXPECT_NE(h.find(include), std::string::npos) << "class " << i << ":\n" << h;
        EXPECT_EQ(h.find("#include"), h.rfind("#include")) << "class " << i << ":\n" << h;
    }
}

// A class with records on both sides has its home on the write side; the read side's fields add
// their getters to the same class.
TEST(Layout, AClassOfBothSidesHasOneHome) {
    Generated g("side write2023\nchunk 0\nC 1 Both obj\n  .A <int32> QvInt32Writer\n",
                "side read2022\nchunk 0\nC 2 Both obj\n  .B <double> doubleReader\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const ObjectModel om = collectObjectModel(g.model);
    EXPECT_EQ(om.homeOf("Both"), "write2023/w.schema");
    auto files = g.objectModel();
    const std::string header = files.at("include/strake/qvbm/QvBmBoth.h");
    EXPECT_NE(header.find("Generated by schemagen from write2023/w.schema;"), std::string::npos) << header;
    EXPECT_NE(header.find("void setA(const int32_t& v)"), std::string::npos);
    EXPECT_NE(header.find("void setB(const double& v)"), std::string::npos);
    EXPECT_NE(files.at("qvbm_write2023_w.cpp").find("QvBmBoth::desc()"), std::string::npos);
    EXPECT_EQ(files.at("qvbm_read2022_r.cpp").find("QvBmBoth::desc()"), std::string::npos);
}

// A class's header includes the headers of its base and of the value structs it holds, and only
// declares the classes it points to and its enumerations; a module's declaration header
// declares the classes it names and includes no class header; the list the build reads names
// every class header written.
TEST(Layout, AHeaderDefinesOneClassAndNeedsOnlyWhatItHolds) {
    Generated g(std::string(kWrite) + "C 7 Holder obj :1\n  .Key <QvBmKey> #4\n  .Ref <QvSmartPtr<QvBmTarget>> #9\n"
                                      "  .Mode <QvBm::Mode::Enum> QvInt32Writer\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    auto om = g.objectModel();
    const std::string holder = om.at("include/strake/qvbm/QvBmHolder.h");
    for (const char* text :
         {"#include <strake/qvbm/QvBmRoot.h>", "#include <strake/qvbm/QvBmKey.h>", "\nclass QvBmTarget;\n",
          "namespace QvBm::Mode {\nenum Enum : int32_t;\n}", "class STRAKE_API QvBmHolder : public QvBmRoot {"})
        EXPECT_NE(holder.find(text), std::string::npos) << text << "\n" << holder;
    EXPECT_EQ(holder.find("QvBmTarget.h"), std::string::npos) << holder;
    EXPECT_EQ(holder.find("class STRAKE_API QvBmRoot "), std::string::npos) << "one class per header";

    auto files = g.module("write2023");
    const std::string decl = files.at("quillset_write2023_w_0.h");
    EXPECT_NE(decl.find("\nclass QvBmHolder;\n"), std::string::npos) << decl;
    EXPECT_EQ(decl.find("strake/qvbm"), std::string::npos) << decl;
    EXPECT_NE(files.at("quillset_write2023_w_0.cpp").find("#include <strake/qvbm/QvBmHolder.h>"), std::string::npos);
}

// A value struct whose member points to a class that holds the struct: each keeps a header of
// its own, the struct's including the class's after the struct's definition.
TEST(Layout, AValueStructPointingToItsHolderIncludesItAfterItsDefinition) {
    Generated g(std::string(kWrite) +
                "C 7 Holder obj\n  .Link <QvBmLink> #8\nC 8 Link val\n  .Back <QvSmartPtr<QvBmHolder>> #7\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    auto om = g.objectModel();
    const std::string link = om.at("include/strake/qvbm/QvBmLink.h");
    const size_t defined = link.find("struct QvBmLink {"), included = link.find("#include <strake/qvbm/QvBmHolder.h>");
    ASSERT_NE(defined, std::string::npos) << link;
    ASSERT_NE(included, std::string::npos) << link;
    EXPECT_LT(defined, included) << link;
    EXPECT_NE(link.find("\nclass QvBmHolder;\n"), std::string::npos) << link;
    EXPECT_NE(om.at("include/strake/qvbm/QvBmHolder.h").find("#include <strake/qvbm/QvBmLink.h>"), std::string::npos);
}

// A getter that a base class has already is its member only: the derived class declares no
// second one that would hide it from the base part's reader or writer.
TEST(Layout, AFieldTheBaseHasIsNotDeclaredAgain) {
    Generated g("side write2023\nchunk 0\nC 1 Owner obj\n  .OwnerId <QvBmObjectId> ElementId0Writer\n"
                "N 20 ElementId0Writer <QvBmObjectId>\n",
                "side read2022\nchunk 0\nN 6137 ElementId201120230Reader <QvBmObjectId> common\n"
                "C 2 Owned obj :3\n  .OwnerId <QvBmObjectId> ElementId201120230Reader\n  .Mark <int32> QvInt32Reader\n"
                "C 3 Owner obj\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const ObjectModel om = collectObjectModel(g.model);
    ASSERT_EQ(om.objs.at("Owned").fields.size(), 1u);
    EXPECT_EQ(om.objs.at("Owned").fields[0]->getter, "Mark");
    EXPECT_EQ(om.objs.at("Owner").fields.size(), 1u);
}

// The holder of newobj(H.S):X may be the field's own class, which one side's record gives: it
// keeps that record's members and derives from nothing, so its header can define it.
TEST(Layout, ANewObjectHolderOfTheFieldsOwnClassHasNoBase) {
    Generated g("side write2023\nchunk 0\nC 1 SheetList obj\n  .Ids <QvArray<QvBmObjectId>> count[ElementId0Writer]\n"
                "N 20 ElementId0Writer <QvBmObjectId>\n",
                "side read2022\nchunk 0\nN 6137 ElementId201120230Reader <QvBmObjectId> common\n"
                "C 2 SheetSet obj\n"
                "  .List <QvSmartPtr<QvBmSheetList>> newobj(SheetList.Ids):count[ElementId201120230Reader]\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    const ObjectModel om = collectObjectModel(g.model);
    EXPECT_EQ(om.objs.at("SheetList").baseName, "");
    ASSERT_EQ(om.objs.at("SheetList").fields.size(), 1u);
    EXPECT_EQ(om.objs.at("SheetList").fields[0]->getter, "Ids");
    std::string all;
    for (const auto& [name, text] : g.objectModel()) all += text;
    EXPECT_NE(all.find("class STRAKE_API QvBmSheetList : public QvBmObject"), std::string::npos) << all;
}

// An id the catalogue names a number holds that number and orders by it.
TEST(Layout, TheCatalogueMakesNumberIds) {
    Generated g("side write2023\nchunk 0\nN 547 EpisodeId0Writer <QvBmEpisodeId>\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    std::string all;
    for (const auto& [name, text] : g.objectModel()) all += text;
    EXPECT_NE(all.find("struct QvBmEpisodeId {\n  using Value = int32_t;"), std::string::npos) << all;
    EXPECT_NE(all.find("constexpr explicit QvBmEpisodeId(int32_t value)"), std::string::npos);
    EXPECT_NE(all.find("return a.m_value < b.m_value;"), std::string::npos);
}

// An id of no fields that an entry row builds with an accessor takes the accessor's width from
// the catalogue: the object model sizes it so, and the sweep fills it with as many bytes of its
// number (70001 is 113, 17, 1). Widths no accessor has show that nothing else decides it.
TEST(Layout, AnIdBuiltByAnAccessorTakesTheCataloguesWidth) {
    Generated g(std::string(kWrite) +
                "N 40 SmallId0Writer <QvBmSmallId>\nC 70 Holder obj\n  .Small <QvBmSmallId> SmallId0Writer\n");
    ASSERT_TRUE(g.errors.empty()) << joined(g.errors);
    EntryTables& t = g.model.sides.at("write2023").tables;
    t.entryFiles = {"e.tab"};
    t.entries = {entryRow(70, "object", "QvSmartPtr<QvBmHolder>", "variantToSmartPtr<QvBmHolder>", "own"),
                 entryRow(40, "accessor", "QvBmSmallId", "getInt16", "SmallId0Writer")};
    ASSERT_TRUE(completeFromTables(g.model, g.errors)) << joined(g.errors);
    for (const auto& [width, bytes] : {std::pair{1, "{113}"}, std::pair{3, "{113, 17, 1}"}}) {
        g.model.catalogue = defaultCatalogue();
        for (auto& e : g.model.catalogue.entries)
            if (e.name == "getInt16" && e.kind == "accessor") e.fewestBytes = width;
        EXPECT_EQ(collectObjectModel(g.model).vals.at("SmallId").size, width);
        const std::string sweep = g.module("write2023").at("quillset_write2023_w_sweep.cpp");
        const std::string set = std::string("impl->setSmall(sweepBytes<QvBmSmallId>(") + bytes + "));";
        EXPECT_NE(sweep.find(set), std::string::npos) << set << "\n" << sweep;
    }
}

TEST(Output, AFileIsWrittenOnlyWhenItsTextChangesAndAMissingFolderFails) {
    TempDir dir;
    Output out(dir.path.string());
    out.write("sub/a.txt", "one");
    const auto first = fs::last_write_time(dir.path / "sub/a.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out.write("sub/a.txt", "one");
    EXPECT_EQ(fs::last_write_time(dir.path / "sub/a.txt"), first);
    out.write("sub/a.txt", "two");
    EXPECT_EQ(slurp(dir.path / "sub/a.txt"), "two");
    EXPECT_THROW(Output((dir.path / "missing").string()), std::runtime_error);
    EXPECT_EQ(depfileText("out/a.h", {"x.schema", "my dir/y.tab"}), "out/a.h: \\\n  x.schema \\\n  my\\ dir/y.tab\n");
}

// The list the build declares a run's outputs from: each file once, in the order first written,
// and per part its sources, headers and other files; a file cannot belong to two parts.
TEST(Output, TheFileListNamesEachFileOnceByPart) {
    TempDir dir;
    Output out(dir.path.string());
    out.write("a.h", "1");
    out.write("sub/a.cpp", "2");
    out.write("s.cpp", "3", "sweep");
    out.write("s.tab", "4", "sweep");
    out.write("a.h", "5");
    const std::string list = out.fileList("module w");
    EXPECT_NE(list.find("set(schemagen_files\n  \"a.h\"\n  \"sub/a.cpp\"\n  \"s.cpp\"\n  \"s.tab\")\n"
                        "set(schemagen_parts\n  \"classes\"\n  \"sweep\")\n"
                        "set(schemagen_classes_sources\n  \"sub/a.cpp\")\nset(schemagen_classes_headers\n  \"a.h\")\n"
                        "set(schemagen_classes_data)\n"
                        "set(schemagen_sweep_sources\n  \"s.cpp\")\nset(schemagen_sweep_headers)\n"
                        "set(schemagen_sweep_data\n  \"s.tab\")\n"),
              std::string::npos)
        << list;
    EXPECT_EQ(slurp(dir.path / "a.h"), "5");
    EXPECT_THROW(out.write("s.tab", "4", "classes"), std::runtime_error);
    EXPECT_THROW(out.write("b.h", "", "two words"), std::runtime_error);
    EXPECT_THROW(out.write("my file.h", ""), std::runtime_error);
}

// The tool as the build runs it: a folder that is not there fails the run with a message.
TEST(Output, TheToolFailsWhenItCannotWrite) {
    const std::string cmd = std::string(SCHEMAGEN_BINARY) + " module read2022 /nonexistent/mepb-out " +
                            SCHEMAGEN_SCHEMA_DIR + "/read2022/named.schema 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) output += buf;
    const int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("output folder /nonexistent/mepb-out does not exist"), std::string::npos) << output;
}

// A refused record head leaves no record: its message names its own class and its field lines
// go nowhere.
TEST(Parser, AMalformedHeadIsItsOwnClassAndTakesNoFields) {
    Generated g("side write2023\nC 1 A obj\n  .X <int32> QvInt32Writer\nC 2 B obj :x\n  .Y <int32> QvInt32Writer\n");
    ASSERT_EQ(g.errors.size(), 1u) << joined(g.errors);
    EXPECT_EQ(g.errors[0], "w.schema:4: class 2 bad base ':x'");
    EXPECT_EQ(g.model.sides.at("write2023").records.at(0).fields.size(), 1u);
}

// A field line that lost its indent is one message naming the class above it, and so are a head
// of no known kind and field lines after a line that ends the record: the field lines after any
// of them go nowhere, and the next record reads as usual.
TEST(Parser, ALineOfNoKnownKindIsOneMessage) {
    struct Case {
        const char* lines;  // after the record of class 1 and its first field
        const char* error;
    } cases[] = {
        {".Y <int32> QvInt32Writer\n  .Z <int32> QvInt32Writer\n  .W <int32> QvInt32Writer\n",
         "w.schema:4: class 1 field line .Y without its indent"},
        {"\"Y\" <QvLmVariant> count[handle]\n  .Z <int32> QvInt32Writer\n",
         "w.schema:4: class 1 field line \"Y\" without its indent"},
        {"c 3 C obj\n  .Z <int32> QvInt32Writer\n  .W <int32> QvInt32Writer\n", "w.schema:4: unknown line 'c'"},
        {"chunk 1\n  .Z <int32> QvInt32Writer\n  .W <int32> QvInt32Writer\n",
         "w.schema:5: field line outside a record"},
    };
    for (const Case& c : cases) {
        Generated g(std::string("side write2023\nC 1 A obj\n  .X <int32> QvInt32Writer\n") + c.lines +
                    "C 2 B obj\n  .V <int32> QvInt32Writer\n");
        EXPECT_EQ(joined(g.errors), std::string(c.error) + "\n") << c.lines;
        const auto& records = g.model.sides.at("write2023").records;
        ASSERT_EQ(records.size(), 2u) << c.lines;
        EXPECT_EQ(records[0].fields.size(), 1u) << c.lines;
        EXPECT_EQ(records[1].fields.size(), 1u) << c.lines;
    }
}

// One reader for every table: whole-line comments, blank lines, blanks around fields, optional
// trailing columns, "-" for none, and section heads that state their rows.
TEST(TableReader, OneSetOfLexicalRulesForEveryTable) {
    struct Case {
        const char* text;
        TableDef table;
        const char* rows;   // the rows read, "a/b;c/d"
        const char* error;  // part of the message, or nullptr
    } cases[] = {
        {"# head\n\n a | b \n", {{"x", "y"}, 0, false, false}, "a/b", nullptr},
        {"a | b |\n", {{"x", "y", "z"}, 1, false, false}, "a/b/", nullptr},
        {"a\n", {{"x", "y", "z"}, 1, false, false}, "", "t.tab:1: expected 2 to 3 columns, found 1"},
        {"a | - \n", {{"x", "y"}, 0, true, false}, "a/-", nullptr},
        {"a | \n", {{"x", "y"}, 0, true, false}, "", "t.tab:1: empty column (write - for none)"},
        {"# two (2)\na | b\n", {{"x", "y"}, 0, false, true}, "a/b", "t.tab:1: the section states 2 rows and holds 1"},
        {"  Name one  \n#x | y\n", {{}, 0, false, false}, "Name one", nullptr},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<TableRow> rows;
        std::vector<std::string> errors;
        readTable(in, "t.tab", c.table, rows, errors);
        std::string got;
        for (const auto& r : rows) {
            if (!got.empty()) got += ";";
            for (size_t i = 0; i < r.cols.size(); ++i) got += (i ? "/" : "") + r.cols[i];
        }
        EXPECT_EQ(got, c.rows) << c.text;
        if (c.error) EXPECT_NE(joined(errors).find(c.error), std::string::npos) << c.text << joined(errors);
        else EXPECT_TRUE(errors.empty()) << c.text << joined(errors);
    }
}

}  // namespace
