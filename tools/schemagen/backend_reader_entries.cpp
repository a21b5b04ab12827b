// Backend that emits the reader entry functions: one function per registered class index that
// reads one value through the class reader of its index and wraps it by the row's result rule;
// the class readers that inherit a platform reader's read; and, for the indices whose read body
// is not generated yet, a read that raises the error naming the class.
#include "backends.h"
#include "reader_tables.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace schemagen {

namespace {

void writeIfChanged(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::stringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == text) return;
    std::ofstream(path) << text;
}

const char* kNs = "QvBm::Format::version2022::Readers";

// The SDK's long is 32 bits.
std::string cppType(const std::string& t) {
    static const std::regex ulong(R"(\bunsigned long( int)?\b)");
    static const std::regex slong(R"(\blong( int)?\b)");
    static const std::regex ints(R"(\b(u?int(8|16|32|64))\b)");
    std::string r = std::regex_replace(t, ulong, "uint32_t");
    r = std::regex_replace(r, slong, "int32_t");
    return std::regex_replace(r, ints, "$1_t");
}

// An expression that encodes `v` (a value of the rule's type) as a QvLmVariant.
std::string encode(const ResultRule& r, const std::string& v, int depth = 0) {
    const std::string e = "e" + std::to_string(depth);
    switch (r.kind) {
        case ResultRule::Atom:
            if (r.atom == "obj") return "objectToVariant(" + v + ")";
            if (r.atom == "weak") return "weakToVariant(" + v + ")";
            if (r.atom == "handle") return "handleToVariant(" + v + ")";
            if (r.atom == "id") return "idToVariant(" + v + ")";
            if (r.atom == "int32") return "int32ToVariant(" + v + ")";
            if (r.atom == "double") return "doubleToVariant(" + v + ")";
            if (r.atom == "string") return "stringToVariant(" + v + ")";
            if (r.atom == "asString") return "typeIdToVariant(" + v + ")";
            if (r.atom == "guid") return "guidToVariant(" + v + ")";
            return "QvLmVariant(" + v + ")";  // var
        case ResultRule::Blob:
            return "blobValueToVariant<" + r.atom + ", " + std::to_string(r.bytes) + ">(" + v + ")";
        case ResultRule::Pair:
            return "pairToVariant(" + v + ", [](const auto& " + e + ") { return " + encode(r.kids[0], e, depth + 1) +
                   "; }, [](const auto& " + e + ") { return " + encode(r.kids[1], e, depth + 1) + "; })";
        case ResultRule::One:
            return "variantToTupleVariant(" + encode(r.kids[0], v, depth + 1) + ")";
        case ResultRule::Typed:
            return "arrayToVariant(" + std::to_string(r.code) + ", " + v + ", [](const auto& " + e + ") { return " +
                   encode(r.kids[0], e, depth + 1) + "; })";
        case ResultRule::Map:
            return "mapToVariant(" + v + ", [](const auto& " + e + ") { return " + encode(r.kids[0], e, depth + 1) +
                   "; }, [](const auto& " + e + ") { return " + encode(r.kids[1], e, depth + 1) + "; })";
    }
    return "QvLmVariant()";
}

std::string readerType(const ReaderTables::Entry& e) {
    return "CustomDirectReader<gleaner::Id2022<" + std::to_string(e.index) + ">, " + cppType(e.valueType()) + ">";
}

// The parameter type of a wrap function: T const&, also for pointer types.
std::string constRef(const std::string& t) { return t + " const&"; }

std::string className(const ReaderTables::Entry& e) {
    return e.kind == "obj" || e.kind == "value" ? e.type : e.type;
}

}  // namespace

std::vector<std::string> emitReaderEntries(const Model& model, const std::string& dir, int& notBuilt) {
    const ReaderTables& t = model.readTables;
    std::vector<std::string> out;
    // The class readers generator declares the class reader of every index the read side has a
    // record for (C, P, X for a reader that lives elsewhere, N for a named reader with a 2022
    // index); every other registered index gets
    // its class reader here: the platform reader's for the sdk rows, else a read that names the
    // class. An sdk row that the read side names as living elsewhere gets the platform reader
    // installed as its elsewhere reader.
    std::set<int> declared, built, named;
    auto isBuilt = [&](int index) { return built.count(index) != 0; };
    auto side = model.sides.find("read2022");
    if (side != model.sides.end())
        for (const Record& r : side->second.records)
            if (r.head == 'C' || r.head == 'P' || r.head == 'X' || (r.head == 'N' && !r.attrs.count("common"))) {
                declared.insert(r.index);
                if (r.head == 'C' || r.head == 'P') built.insert(r.index);
                if (r.head == 'N') named.insert(r.index);
            }
    notBuilt = 0;

    // Declarations of the entry functions, and the class readers that inherit a platform reader.
    {
        std::ostringstream h;
        h << "// Generated by schemagen from read2022/entries.tab; do not edit.\n"
             "// The reader entry functions, and the class readers whose read is a platform reader's.\n"
             "#pragma once\n\n#include <gleaner/reader.h>\n#include <strake/loader_readers.h>\n#include <strake/qvbm_classes.h>\n\n"
             "#include \"readers2022.h\"\n\n";
        for (const auto& e : t.entries) {
            if (declared.count(e.index)) continue;
            const std::string vt = cppType(e.valueType());
            if (e.sdkReader()) {
                const std::string base = e.sdkReaderName();
                h << "template <>\nclass " << readerType(e) << " : public " << base << " {\n public:\n  using " << base
                  << "::" << base << ";\n};\n";
            } else {
                h << "template <>\nclass " << readerType(e) << " : public QvBmContextualReader<" << vt
                  << ", QvBmExDynamicTypeReadingContext> {\n public:\n  using QvBmContextualReader::QvBmContextualReader;\n  "
                  << vt << " read(QvStreamBuf* stream) const override;\n};\n";
            }
        }
        h << "\nnamespace " << kNs << "::Entries {\n\n";
        for (const auto& e : t.entries)
            h << "QvLmVariant entry" << e.index << "(const QvBmExDynamicTypeReadingContext&, QvStreamBuf*);\n";
        h << "\n// The result variant of each index whose value is not an object.\n";
        for (const auto& e : t.entries)
            if (e.kind != "obj") h << "QvLmVariant wrap" << e.index << "(" << constRef(cppType(e.valueType())) << " value);\n";
        h << "\n}  // namespace " << kNs << "::Entries\n";
        writeIfChanged(dir + "/reader_entries.h", h.str());
        out.push_back(dir + "/reader_entries.h");
    }

    // The entry functions, kEntriesPerFile rows per source in index order.
    const size_t files = (t.entries.size() + kReaderEntriesPerFile - 1) / kReaderEntriesPerFile;
    for (size_t f = 0; f < files; ++f) {
        std::ostringstream s;
        char name[64];
        std::snprintf(name, sizeof name, "reader_entries_%02zu.cpp", f);
        s << "// Generated by schemagen from read2022/entries.tab; do not edit.\n"
             "#include <gleaner/results.h>\n#include <strake/qvbm_classes.h>\n\n#include \"reader_entries.h\"\n\n"
          << "using namespace " << kNs << ";\n\n";
        const size_t first = f * kReaderEntriesPerFile;
        const size_t last = std::min(t.entries.size(), first + kReaderEntriesPerFile);
        for (size_t i = first; i < last; ++i) {
            const auto& e = t.entries[i];
            const std::string vt = cppType(e.valueType());
            if (!declared.count(e.index)) {
                if (e.sdkReader()) continue;
                ++notBuilt;
                s << vt << " " << readerType(e) << "::read(QvStreamBuf*) const {\n  throw QvError_NoReadBody(" << e.index
                  << ", \"" << className(e) << "\");\n}\n";
            } else if (e.sdkReader() && !named.count(e.index)) {
                const std::string fn = "platformRead" + std::to_string(e.index);
                s << "namespace {\n" << vt << " " << fn << "(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) {\n"
                  << "  return " << e.sdkReaderName() << "(context).read(stream);\n}\n"
                  << "const bool kInstalled" << e.index << " = (gleaner::setElsewhereReader<" << vt
                  << ">(gleaner::IndexKind::k2022, " << e.index << ", &" << fn << "), true);\n}  // namespace\n";
            } else if (!isBuilt(e.index)) {
                ++notBuilt;
            }
        }
        s << "\nnamespace " << kNs << "::Entries {\n\n";
        for (size_t i = first; i < last; ++i) {
            const auto& e = t.entries[i];
            ResultRule rule;
            std::string why;
            parseResultRule(e.result, rule, why);
            const std::string vt = cppType(e.valueType());
            if (e.kind != "obj")
                s << "QvLmVariant wrap" << e.index << "(" << constRef(vt) << " value) {\n  return " << encode(rule, "value")
                  << ";\n}\n";
            s << "QvLmVariant entry" << e.index << "(const QvBmExDynamicTypeReadingContext& context, QvStreamBuf* stream) {\n"
              << "  const " << readerType(e) << " reader(context);\n"
              << "  " << vt << " const value = reader.read(stream);\n"
              << "  return " << (e.kind == "obj" ? encode(rule, "value") : "wrap" + std::to_string(e.index) + "(value)")
              << ";\n}\n";
        }
        s << "\n}  // namespace " << kNs << "::Entries\n";
        writeIfChanged(dir + "/" + name, s.str());
        out.push_back(dir + "/" + name);
    }
    return out;
}

}  // namespace schemagen
