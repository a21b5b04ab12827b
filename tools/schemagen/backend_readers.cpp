// Backend that emits the 2022 class readers of a read side: one header declaring every class
// reader the records name, and one source per schema file with the read bodies (one per chunk,
// the pair records, and the readers of classes whose records live elsewhere).
#include "backends.h"

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace schemagen {

namespace {

std::string cppType(const std::string& t) {
    static const std::regex ints(R"(\b(u?int(8|16|32|64))\b)");
    return std::regex_replace(t, ints, "$1_t");
}

std::string stem(const std::string& file) {
    auto d = file.rfind('.');
    return d == std::string::npos ? file : file.substr(0, d);
}

// Named readers whose stand-in byte form the module holds (named_readers.h); the others raise.
const std::set<std::string> kNamedReaders = {
    "ElementId201120230Reader", "GUIDvalue201120230Reader", "AStringWrapper201120230Reader",
    "XYZ201120230Reader", "Trf201120230Reader", "ElementIdArrWrapper201120230Reader",
    "ElementIdIntPair201120230Reader", "XYZ201120231Reader", "ElementIdSetWrapperClass201120230Reader",
    "ElementIdIndexPairSet201120230Reader", "WitnessRefId201820230Reader", "FailureDefinitionId201120230Reader",
    "ScheduleFieldId201320230Reader", "ControlledConstDocAccess201120230Reader",
};

// The fewest bytes a primitive or named reader takes from the stream.
const std::map<std::string, unsigned> kFixedBytes = {
    {"QvStringReader", 4}, {"boolReader", 1}, {"doubleReader", 8}, {"floatReader", 4},
    {"QvInt16Reader", 2}, {"QvInt32Reader", 4}, {"QvUInt8Reader", 1}, {"QvUInt32Reader", 4},
    {"QvGePoint2dReader<double>", 16}, {"QvGePoint3dReader<double>", 24},
    {"QvGeVector2dReader<double>", 16}, {"QvGeVector3dReader<double>", 24},
    {"QvGeExtents3dReader<double>", 48},
    {"ElementId201120230Reader", 8}, {"GUIDvalue201120230Reader", 16}, {"AStringWrapper201120230Reader", 4},
    {"XYZ201120230Reader", 24}, {"Trf201120230Reader", 128}, {"ElementIdArrWrapper201120230Reader", 4},
    {"ElementIdIntPair201120230Reader", 12}, {"XYZ201120231Reader", 24},
    {"ElementIdSetWrapperClass201120230Reader", 4}, {"ElementIdIndexPairSet201120230Reader", 4},
    {"ControlledConstDocAccess201120230Reader", 1},
};

std::string idOf(int index, bool common) {
    return std::string(common ? "gleaner::IdCommon<" : "gleaner::Id2022<") + std::to_string(index) + ">";
}

std::string readerType(const Record& r) {
    bool common = r.attrs.count("common") != 0;
    return "CustomDirectReader<" + idOf(r.index, common) + ", " + cppType(r.valueType()) + ">";
}

struct Gen {
    const Side& side;
    std::map<int, unsigned> minMemo;
    std::set<int> visiting;
    int counter = 0;

    [[noreturn]] void fail(const Record& r, const Field* f, const std::string& m) {
        std::ostringstream o;
        o << r.file << ":" << (f ? f->line : r.line) << ": class " << r.index << ": " << m;
        throw std::runtime_error(o.str());
    }

    unsigned minBytes(const Record& r) {
        if (!r.transcribed()) return 0;
        auto it = minMemo.find(r.index);
        if (it != minMemo.end()) return it->second;
        if (!visiting.insert(r.index).second) return 0;
        unsigned n = 0;
        if (r.base >= 0)
            if (const Record* b = side.find(r.base)) n += minBytes(*b);
        for (const Field& f : r.fields) n += minBytes(f.form);
        visiting.erase(r.index);
        minMemo[r.index] = n;
        return n;
    }

    // The fewest bytes the form takes; 0 when it may take none or nobody knows.
    unsigned minBytes(const Form& f) {
        switch (f.kind) {
        case Form::Prim:
        case Form::Named: {
            auto it = kFixedBytes.find(f.name);
            return it == kFixedBytes.end() ? 0 : it->second;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            return r && !f.common ? minBytes(*r) : 0;
        }
        case Form::Count:
            return 4;
        case Form::Fix:
            return unsigned(f.n) * minBytes(f.kids.at(0));
        case Form::Handle:
            return 2;
        case Form::Static:
            return 4;
        case Form::Resolve:
        case Form::Queue:
        case Form::Colour:
        case Form::As:
            return f.kids.empty() ? 0 : minBytes(f.kids[0]);
        default:
            return 0;
        }
    }

    // Declares on the stack the reader of form f for a value of type t and returns its name.
    // `disposition` names the disposition that handle readers are built over.
    std::string reader(const Record& rec, const Field& fld, const Form& f, const std::string& t,
                       const std::string& disposition, std::ostream& o, const std::string& ind) {
        std::string name = "r" + std::to_string(++counter);
        switch (f.kind) {
        case Form::Prim:
            o << ind << f.name << " " << name << ";\n";
            return name;
        case Form::Named: {
            const Record* n = side.named(f.name);
            if (!n) fail(rec, &fld, "unknown named reader " + f.name);
            o << ind << "CustomDirectReader<" << idOf(n->index, n->attrs.count("common") != 0) << ", "
              << cppType(n->type) << "> " << name << "(gleaner::noTarget(m_context));\n";
            return name;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            if (!r) fail(rec, &fld, "class " + std::to_string(f.index) + " is not in the schema");
            o << ind << readerType(*r) << " " << name << "(gleaner::noTarget(m_context));\n";
            return name;
        }
        case Form::Handle:
            o << ind << "QvBmCondInt16Reader " << name << "(DQDependentReaderContext{m_context.queue, &" << disposition
              << "});\n";
            return name;
        case Form::Static:
            o << ind << "StaticIntegerReader " << name << "(DQDependentReaderContext{m_context.queue, &" << disposition
              << "});\n";
            return name;
        case Form::Count:
        case Form::Fix: {
            std::string elem, cont;
            if (!elementType(t, elem, cont)) fail(rec, &fld, f.text + " on a " + t);
            std::string item = reader(rec, fld, f.kids.at(0), elem, disposition, o, ind);
            int preset = f.kind == Form::Fix ? f.n : -1;
            o << ind << "QvBmCollectionReader<" << cppType(t) << "> " << name << "(QvBmCollectionReaderContext<"
              << cppType(elem) << ">(" << item << ", " << preset << "), " << minBytes(f.kids[0]) << ");\n";
            return name;
        }
        case Form::Resolve:
        case Form::Queue:
        case Form::Colour:
        case Form::As:
            return reader(rec, fld, f.kids.at(0), t, disposition, o, ind);
        default:
            fail(rec, &fld, "no reader is generated for the form " + f.text);
        }
    }

    static std::string storageVariant(const std::string& conv, const std::string& v) {
        if (conv == "var") return "QvLmVariant(QvVariant(" + v + "))";
        if (conv == "stub") return "QvLmVariant(" + v + ".stub())";
        if (conv == "t271") return "gleaner::mapToVariant(" + v + ")";
        return "gleaner::objectIdsToVariant(" + v + ")";
    }

    static std::string queuedVariant(const std::string& var, const std::string& v) {
        if (var == "obj") return "QvLmVariant(QvVariant(QvRxObjectPtr(" + v + ")))";
        if (var == "double") return "QvLmVariant(QvVariant(" + v + "))";
        if (var == "id") return "QvLmVariant(" + v + ".stub())";
        if (var == "idint") return "gleaner::idAndIntegerToVariant(" + v + ")";
        return "gleaner::objectIdsToVariant(" + v + ")";
    }

    void field(const Record& r, const Field& f, std::ostream& o) {
        const std::string ind = "    ";
        o << "  {  // " << f.source << "\n";
        if (!f.prop.empty()) {
            o << ind << "QvBm::Loader::ValueDisposition disposition(result.get(), gleaner::propertyOf(QvBm" << r.name
              << "::desc(), kProperty_" << f.prop << "));\n";
            std::string rd = reader(r, f, f.form, f.type, "disposition", o, ind);
            if (f.form.kind == Form::Resolve) {
                o << ind << rd << ".read(stream);\n";
                o << ind << "gleaner::queueOf(m_context)->resolveDispositions(disposition);\n";
            } else {
                o << ind << rd << ".read(stream);\n";
            }
        } else if (!f.storage.empty()) {
            if (f.form.kind == Form::Handle) {
                o << ind << "QvBm::Loader::ValueDisposition disposition(storage.object.get(), gleaner::storageProperty(storage, \""
                  << f.storage << "\"));\n";
                std::string rd = reader(r, f, f.form, f.type, "disposition", o, ind);
                o << ind << rd << ".read(stream);\n";
                o << ind << "gleaner::queueOf(m_context)->resolveDispositions(disposition);\n";
            } else {
                o << ind << "const QvLmProperty* member = gleaner::storageProperty(storage, \"" << f.storage << "\");\n";
                std::string rd = reader(r, f, f.form, f.type, "", o, ind);
                o << ind << "int32_t rc = storage.object->setProperty(member, "
                  << storageVariant(f.conv, rd + ".read(stream)") << ", -1);\n";
                o << ind << "if (rc != eOk) throw QvError(rc);\n";
            }
        } else if (!f.dropped.empty()) {
            std::string rd = reader(r, f, f.form, f.type, "", o, ind);
            o << ind << rd << ".read(stream);\n";
        } else {
            std::string rd = reader(r, f, f.form, f.type, "", o, ind);
            std::string value = rd + ".read(stream)";
            // Enumerations are read as int32 and stored as they are, without a range test.
            if (f.type.size() > 6 && f.type.compare(f.type.size() - 6, 6, "::Enum") == 0)
                value = "static_cast<" + f.type + ">(" + value + ")";
            if (f.form.kind == Form::Colour) value = "gleaner::colourFromCode(" + value + ")";
            if (f.form.kind == Form::As) value = "gleaner::readAs<" + cppType(f.type) + ">(" + value + ")";
            if (r.kind == "val") o << ind << "result.set" << f.getter << "(" << value << ");\n";
            else o << ind << "impl->set" << f.getter << "(" << value << ");\n";
        }
        o << "  }\n";
    }

    void objectBody(const Record& r, std::ostream& o) {
        const std::string cls = "QvBm" + r.name;
        o << cls_ptr(r) << " " << readerType(r) << "::read(QvStreamBuf* stream) const {\n"
          << "  gleaner::DepthGuard depth(m_context);\n"
          << "  bool created = false;\n"
          << "  QvSmartPtr<" << cls << "> result = gleaner::takeOrCreate<" << cls << ">(m_context, created);\n"
          << "  " << cls << "InternalImpl* impl = " << cls << "InternalImpl::getInternalImpl(result);\n"
          << "  (void)impl;\n";
        if (r.attrs.count("storage"))
            o << "  const gleaner::UnusedStorage storage = gleaner::fetchStorage(m_context, QvSmartPtr<QvBmObject>(result), "
              << r.attrs.at("storage") << ");\n";
        if (r.base >= 0 || r.attrs.count("commonbase")) {
            int b = r.base >= 0 ? r.base : std::stoi(r.attrs.at("commonbase"));
            const Record* br = side.find(b);
            if (!br) fail(r, nullptr, "base class " + std::to_string(b) + " is not in the schema");
            o << "  gleaner::readBase<" << readerType(*br) << ">(m_context, result, stream);\n";
        }
        for (const Field& f : r.fields) field(r, f, o);
        if (r.attrs.count("compose")) o << "  if (created) gleaner::notifyRead(m_context, QvSmartPtr<QvBmObject>(result));\n";
        o << "  return result;\n}\n\n";
    }

    static std::string cls_ptr(const Record& r) { return cppType(r.valueType()); }

    void valueBody(const Record& r, std::ostream& o) {
        o << cls_ptr(r) << " " << readerType(r) << "::read(QvStreamBuf* stream) const {\n"
          << "  gleaner::DepthGuard depth;\n"
          << "  " << cls_ptr(r) << " result{};\n";
        for (const Field& f : r.fields) field(r, f, o);
        o << "  return result;\n}\n\n";
    }

    void pairBody(const Record& r, std::ostream& o) {
        const std::string ind = "    ";
        o << cls_ptr(r) << " " << readerType(r) << "::read(QvStreamBuf* stream) const {\n"
          << "  gleaner::DepthGuard depth;\n"
          << "  " << cls_ptr(r) << " result{};\n";
        for (int k = 0; k < 2; ++k) {
            const Field& f = r.fields.at(k);
            o << "  {  // " << f.member << "\n";
            if (f.form.kind != Form::Queue) {
                std::string rd = reader(r, f, f.form, f.type, "", o, ind);
                o << ind << "result." << f.member << " = " << rd << ".read(stream);\n";
            } else if (f.form.name == "handles") {
                // Read as property handles: they reach the queue one by one, no addData.
                o << ind << "QvBm::Loader::ValueDisposition disposition(nullptr, nullptr, " << k << ", 0, 0);\n";
                std::string rd = reader(r, f, f.form.kids.at(0), "QvArray<QvBmCondInt16>", "disposition", o, ind);
                o << ind << rd << ".read(stream);\n";
            } else {
                o << ind << "QvBm::Loader::ValueDisposition disposition(nullptr, nullptr, " << k << ");\n";
                std::string rd = reader(r, f, f.form, f.type, "", o, ind);
                o << ind << "gleaner::queueData(m_context, disposition, " << queuedVariant(f.form.name, rd + ".read(stream)")
                  << ");\n";
            }
            o << "  }\n";
        }
        o << "  return result;\n}\n\n";
    }

    void missingBody(const Record& r, std::ostream& o) {
        std::string what = r.listName() + " (" + (r.attrs.count("common") ? "common" : "2022") + " index " +
                           std::to_string(r.index) + ")";
        o << cls_ptr(r) << " " << readerType(r) << "::read(QvStreamBuf* stream) const {\n";
        o << "  return gleaner::elsewhereRead<" << cls_ptr(r) << ">(gleaner::IndexKind::"
          << (r.attrs.count("common") ? "kCommon" : "k2022") << ", " << r.index << ", \"" << what
          << "\", m_context, stream);\n";
        o << "}\n\n";
    }

    // A named reader whose byte form the module does not hold.
    void unavailableNamedBody(const Record& r, std::ostream& o) {
        if (kNamedReaders.count(r.name)) return;
        o << cppType(r.type) << " CustomDirectReader<" << idOf(r.index, r.attrs.count("common") != 0) << ", "
          << cppType(r.type) << ">::read(QvStreamBuf*) const {\n  gleaner::readerNotAvailable(\"" << r.name
          << "\");\n}\n\n";
    }

    void declare(const Record& r, std::ostream& h) {
        std::string t = cls_ptr(r);
        if (r.head == 'N' && kNamedReaders.count(r.name)) {
            h << "template <>\nclass CustomDirectReader<" << idOf(r.index, r.attrs.count("common") != 0) << ", " << t
              << "> : public " << r.name << " {\n public:\n  using " << r.name << "::" << r.name << ";\n};\n";
            return;
        }
        if (r.head == 'N') {
            h << "template <>\nclass CustomDirectReader<" << idOf(r.index, r.attrs.count("common") != 0) << ", " << t
              << "> : public QvBmContextualReader<" << t << ", QvBmExDynamicTypeReadingContext> {\n public:\n"
              << "  using QvBmContextualReader::QvBmContextualReader;\n  " << t
              << " read(QvStreamBuf* stream) const override;\n};\n";
            return;
        }
        h << "template <>\nclass " << readerType(r) << " : public QvBmContextualReader<" << t
          << ", QvBmExDynamicTypeReadingContext> {\n public:\n  using QvBmContextualReader::QvBmContextualReader;\n  " << t
          << " read(QvStreamBuf* stream) const override;\n};\n";
    }
};

}  // namespace

std::vector<std::string> emitReaders(const Side& side, const std::string& dir) {
    Gen g{side, {}, {}, 0};
    std::vector<std::string> out;
    std::ostringstream h;
    h << "// Generated by schemagen from the " << side.name << " schema files; do not edit.\n"
      << "// The class readers of the 2022 format that the read records name.\n"
      << "#pragma once\n\n#include <gleaner/classes/framework.h>\n#include <gleaner/classes/named_readers.h>\n"
      << "#include <gleaner/classes/read_conversions.h>\n"
      << "#include <strake/qvbm_classes.h>\n\n";
    for (const Record& r : side.records) g.declare(r, h);
    writeIfChanged(dir + "/readers2022.h", h.str());
    out.push_back(dir + "/readers2022.h");

    for (const std::string& file : side.files) {
        std::ostringstream s;
        s << "// Generated by schemagen from " << side.name << "/" << file << "; do not edit.\n"
          << "#include \"readers2022.h\"\n\nnamespace {\n";
        std::set<std::string> props;
        for (const Record& r : side.records)
            if (r.file == file)
                for (const Field& f : r.fields)
                    if (!f.prop.empty() && props.insert(f.prop).second)
                        s << "const QvString kProperty_" << f.prop << "(u\"" << f.prop << "\");\n";
        s << "}  // namespace\n\n";
        for (const Record& r : side.records) {
            if (r.file != file) continue;
            if (r.head == 'N') g.unavailableNamedBody(r, s);
            else if (r.head == 'X') g.missingBody(r, s);
            else if (r.kind == "pair") g.pairBody(r, s);
            else if (r.kind == "val") g.valueBody(r, s);
            else g.objectBody(r, s);
        }
        std::string path = dir + "/readers2022_" + stem(file) + ".cpp";
        writeIfChanged(path, s.str());
        out.push_back(path);
    }
    return out;
}

}  // namespace schemagen
