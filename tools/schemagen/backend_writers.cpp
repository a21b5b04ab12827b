// Backend that emits the class writers of a write side: one header declaring every class writer
// (CustomDirectWriter specialisations) and the property-name strings, and one source file per
// schema file with the write bodies of its records.
#include "backends.h"

#include <algorithm>
#include <fstream>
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
std::string constRef(const std::string& t) { return t.back() == '*' ? t + " const&" : "const " + t + "&"; }

std::string stem(const std::string& file) {
    auto d = file.rfind('.');
    return d == std::string::npos ? file : file.substr(0, d);
}

bool isEnum(const std::string& t) { return t.size() > 6 && t.compare(t.size() - 6, 6, "::Enum") == 0; }

struct Gen {
    const Side& side;
    std::ostream& o;
    const Record* rec = nullptr;
    int counter = 0;

    [[noreturn]] void fail(const std::string& m) {
        throw std::runtime_error(rec->file + ": class " + std::to_string(rec->index) + ": " + m);
    }

    std::string writerClass(int index, const std::string& type) {
        return "CustomDirectWriter<Id<" + std::to_string(index) + ">, " + cppType(type) + ">";
    }

    // Declares a writer object that writes values of `type` by form f; returns its name.
    std::string element(const Form& f, const std::string& type, const std::string& ind) {
        auto next = [this] { return "w" + std::to_string(counter++); };
        std::string w;
        switch (f.kind) {
        case Form::Prim:
            w = next();
            o << ind << f.name << " " << w << ";\n";
            return w;
        case Form::Named: {
            const Record* n = side.named(f.name);
            w = next();
            o << ind << writerClass(n->index, n->type) << " " << w << "(m_context);\n";
            return w;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            std::string t = r ? r->valueType() : type;
            if (!r) {
                auto it = side.namedByIndex.find(f.index);
                t = side.records[it->second].type;
            }
            w = next();
            o << ind << writerClass(f.index, t) << " " << w << "(m_context);\n";
            return w;
        }
        case Form::Count:
        case Form::Fix:
        case Form::NoCount: {
            std::string elem, cont;
            elementType(type, elem, cont);
            const bool count = f.kind == Form::Count;
            const std::string ct = cppType(type);
            if (cont == "std::map" && f.kids.size() == 2) {
                std::string head;
                std::vector<std::string> args;
                splitTemplate(type, head, args);
                std::string kw = element(f.kids[0], args[0], ind);
                std::string vw = element(f.kids[1], args[1], ind);
                w = next();
                o << ind << "QvBmCollectionWriterOf<" << ct << ">::type " << w << "(qvbmEntryContext<" << ct << ">(" << kw
                  << ", " << vw << ", " << (count ? "true" : "false") << "));\n";
                return w;
            }
            std::string ew = element(f.kids.at(0), elem, ind);
            w = next();
            o << ind << "QvBmCollectionWriterOf<" << ct << ">::type " << w << "(qvbmElementContext<" << ct << ">(" << ew
              << ", " << (count ? "true" : "false") << "));\n";
            return w;
        }
        default:
            fail("form " + f.text + " cannot write an element");
        }
    }

    void field(const Field& f, const std::string& expr) {
        const Form& fm = f.form;
        const std::string cls = rec->kind == "obj" ? "QvBm" + rec->name + "::desc()" : "nullptr";
        const std::string prop = "PropertyNames::k" + f.prop;
        o << "  {  // " << f.source << " " << fm.text << "\n";
        switch (fm.kind) {
        case Form::Handle:
            o << "    writeHandle(m_context, " << cls << ", " << prop << ", impl, stream);\n";
            break;
        case Form::Static:
            o << "    writeStaticInteger(m_context, " << cls << ", " << prop << ", impl, stream);\n";
            break;
        case Form::Count:
        case Form::Fix:
        case Form::NoCount:
            if (!fm.kids.empty() && fm.kids[0].kind == Form::Handle) {
                if (fm.kind == Form::Count)
                    o << "    writeHandles(m_context, " << cls << ", " << prop << ", impl, stream);\n";
                else
                    o << "    writeFixedHandles(m_context, " << cls << ", " << prop << ", impl, " << fm.n << ", stream);\n";
                break;
            }
            if (fm.kind == Form::Fix && f.type.rfind("QvArray<", 0) == 0)
                o << "    checkFixedLength(" << expr << ", " << fm.n << ");\n";
            {
                std::string w = element(fm, f.type, "    ");
                o << "    " << w << ".write(" << expr << ", stream);\n";
            }
            break;
        case Form::Optional: {
            const Form& blob = fm.kids.at(0);
            const std::string isDefault = fm.tol ? "v.isEqualTo(" + fm.name + ", QvGeContext::gTol)" : "v == " + fm.name;
            o << "    const QvLmProperty& p = lookupProperty(" << cls << ", " << prop << ");\n"
              << "    " << constRef(cppType(f.type)) << " v = " << expr << ";\n";
            if (blob.kind == Form::Convert) {
                // The converter builds the variant; the default queues the empty property.
                o << "    if (" << isDefault << ") {\n"
                  << "      writeQueuedBlob(m_context, p, nullptr, stream);\n"
                  << "    } else {\n"
                  << "      const QvLmVariant b = " << blob.name << "(v);\n"
                  << "      writeQueuedBlob(m_context, p, &b, stream);\n"
                  << "    }\n";
                break;
            }
            o << "    writeOptionalBlob(m_context, p, v, " << isDefault << ", " << blob.n << ", stream);\n";
            break;
        }
        case Form::Blob:
            o << "    const QvLmProperty& p = lookupProperty(" << cls << ", " << prop << ");\n"
              << "    writeBlob(m_context, p, " << expr << ", " << fm.n << ", stream);\n";
            break;
        case Form::Poly:
            o << "    writePolymorphic(m_context, QvRxObjectPtr(" << expr << "), stream);\n";
            break;
        case Form::PolyArr:
            o << "    writePolymorphicArray(m_context, " << expr << ", stream);\n";
            break;
        case Form::ObjPtrInit:
            o << "    writeObjectPtrInit(m_context, " << fm.index << ", " << expr << ", stream);\n";
            break;
        case Form::Colour:
            o << "    " << fm.kids.at(0).name << "().write(colourCode(" << expr << "), stream);\n";
            break;
        case Form::AsFloat: {
            const Form& k = fm.kids.at(0);
            if (k.kind == Form::Prim) {
                o << "    floatWriter().write(doubleToFloat(" << expr << "), stream);\n";
            } else {
                o << "    const auto& d = " << expr << ";\n    std::array<float, " << k.n << "> f;\n"
                  << "    for (size_t i = 0; i < f.size(); ++i) f[i] = doubleToFloat(d[i]);\n";
                std::string w = element(k, "std::array<float, " + std::to_string(k.n) + ">", "    ");
                o << "    " << w << ".write(f, stream);\n";
            }
            break;
        }
        case Form::Prim:
            if (isEnum(f.type))
                o << "    " << fm.name << "().write(static_cast<int32_t>(" << expr << "), stream);\n";
            else
                o << "    " << fm.name << "().write(" << expr << ", stream);\n";
            break;
        case Form::Named:
        case Form::Class: {
            std::string w = element(fm, f.type, "    ");
            o << "    " << w << ".write(" << expr << ", stream);\n";
            break;
        }
        case Form::Convert:
            fail("a converter stands only in optional(D):F");  // the validator rejects it before
        }
        o << "  }\n";
    }

    void body(const Record& r) {
        rec = &r;
        counter = 0;
        const std::string t = cppType(r.valueType());
        const std::string wc = writerClass(r.index, r.valueType());
        o << "void " << wc << "::write(" << constRef(t) << " value, QvStreamBuf* stream) const {\n";
        if (r.head == 'X') {
            // Every object body begins with the null test; keep it while the record is missing.
            if (r.kind == "obj") o << "  if (!value) throw QvError(eInvalidInput);\n";
            o << "  (void)value;\n  (void)stream;\n  throw QvError_NoWriteBody(\"no write body for class " << r.index
              << " " << (r.kind == "pair" ? r.type : "QvBm" + r.name) << " yet\");\n}\n\n";
            return;
        }
        if (r.kind == "obj") {
            const std::string c = "QvBm" + r.name;
            o << "  const QvSmartPtr<" << c << "> object(value);\n"
              << "  if (!object) throw QvError(eInvalidInput);\n"
              << "  notifyListeners(m_context, object.get());\n"
              << "  " << c << "InternalImpl* impl = " << c << "InternalImpl::getInternalImpl(QvSmartPtr<" << c
              << ">(object));\n";
            if (r.base >= 0) {
                const Record* b = side.find(r.base);
                o << "  {  // base part\n    " << writerClass(r.base, b->valueType()) << " base(m_context);\n"
                  << "    base.write(castToBase<QvBm" << b->name << ">(object), stream);\n  }\n";
            }
            if (r.fields.empty()) o << "  (void)impl;\n";
            for (const Field& f : r.fields) field(f, "impl->get" + f.getter + "()");
        } else if (r.kind == "val") {
            o << "  const QvBmObjectImpl* impl = nullptr;\n  (void)impl;\n";
            for (const Field& f : r.fields) field(f, "value.get" + f.getter + "()");
        } else {
            o << "  const QvBmObjectImpl* impl = nullptr;\n  (void)impl;\n";
            for (const Field& f : r.fields) field(f, "value." + f.member);
        }
        o << "}\n\n";
    }
};

}  // namespace

std::vector<std::string> emitWriters(const Side& side, const std::string& dir, size_t partSize) {
    std::vector<std::string> out;
    const std::string header = "quillset_writers_" + side.name + ".h";
    // The header: property names and every class writer.
    std::ostringstream h;
    h << "// Generated by schemagen from the " << side.name << " schema files; do not edit.\n"
      << "// Declarations of every class writer of the side and the property-name strings.\n#pragma once\n\n"
      << "#include \"write_support.h\"\n\n#include <strake/named_writers" << side.name
      << ".h>\n#include <strake/qvbm_classes.h>\n\n"
      << "namespace QvBm::Format::version2023::Internals::PropertyNames {\n";
    std::set<std::string> props;
    for (const Record& r : side.records)
        for (const Field& f : r.fields)
            if (!f.prop.empty()) props.insert(f.prop);
    // The module-wide list, when given, holds every name the class writers look up (checked).
    if (!side.tables.propertyNames.empty()) props = {side.tables.propertyNames.begin(), side.tables.propertyNames.end()};
    for (const auto& p : props) h << "extern const QvString k" << p << ";\n";
    h << "}  // namespace QvBm::Format::version2023::Internals::PropertyNames\n\n"
      << "namespace QvBm::Format::version2023::Writers {\n\n";
    for (const Record& r : side.records) {
        const std::string t = cppType(r.valueType());
        const std::string wc = "CustomDirectWriter<Id<" + std::to_string(r.index) + ">, " + t + ">";
        if (r.head == 'N') {
            h << "template <>\nclass " << wc << " : public " << r.name << " {\n public:\n  using " << r.name
              << "::" << r.name << ";\n};\n";
            continue;
        }
        h << "template <>\nclass " << wc << " : public QvBmContextualWriter<" << t
          << ", QvBmGenericObjectWriterContext> {\n public:\n  using QvBmContextualWriter::QvBmContextualWriter;\n"
          << "  void write(" << constRef(t) << " value, QvStreamBuf* stream) const override;\n};\n";
    }
    h << "\n}  // namespace QvBm::Format::version2023::Writers\n";
    writeIfChanged(dir + "/" + header, h.str());
    out.push_back(dir + "/" + header);

    std::ostringstream pn;
    pn << "// Generated by schemagen from the " << side.name << " schema files; do not edit.\n"
       << "// The property-name strings, built when the module is loaded.\n#include \"" << header << "\"\n\n"
       << "namespace QvBm::Format::version2023::Internals::PropertyNames {\n";
    for (const auto& p : props) pn << "const QvString k" << p << "(u\"" << p << "\");\n";
    pn << "}  // namespace QvBm::Format::version2023::Internals::PropertyNames\n";
    writeIfChanged(dir + "/quillset_" + side.name + "_propnames.cpp", pn.str());
    out.push_back(dir + "/quillset_" + side.name + "_propnames.cpp");

    std::vector<std::string> files;
    for (const Record& r : side.records)
        if (r.head != 'N' && std::find(files.begin(), files.end(), r.file) == files.end()) files.push_back(r.file);
    for (const auto& file : files) {
        std::vector<const Record*> recs;
        for (const Record& r : side.records)
            if (r.file == file && r.head != 'N') recs.push_back(&r);
        // Sources of at most partSize records each, so that the bodies compile in parallel.
        for (size_t part = 0; part * partSize < recs.size(); ++part) {
            std::ostringstream s;
            s << "// Generated by schemagen from " << side.name << "/" << file << "; do not edit.\n"
              << "// The class writers of records " << part * partSize + 1 << " to "
              << std::min(recs.size(), (part + 1) * partSize) << " of that file.\n#include \"" << header << "\"\n\n"
              << "namespace QvBm::Format::version2023::Writers {\n\nusing namespace QvBm::Format::version2023::Internals;\n\n";
            Gen g{side, s};
            for (size_t i = part * partSize; i < recs.size() && i < (part + 1) * partSize; ++i) g.body(*recs[i]);
            s << "}  // namespace QvBm::Format::version2023::Writers\n";
            const std::string path =
                dir + "/quillset_" + side.name + "_" + stem(file) + "_" + std::to_string(part) + ".cpp";
            writeIfChanged(path, s.str());
            out.push_back(path);
        }
    }
    // The sweep table for the tests: every class of the side, written from a default value.
    std::ostringstream sw;
    sw << "// Generated by schemagen from the " << side.name << " schema files; do not edit.\n"
       << "// One entry per class: writes a default value of the class through its class writer.\n"
       << "#include \"" << header << "\"\n\n#include <functional>\n#include <vector>\n\n"
       << "namespace QvBm::Format::version2023::Writers {\n\n"
       << "struct SweepEntry {\n  uint32_t index;\n  const char* name;\n  bool transcribed;\n"
       << "  // Levels of the class with a write body that tell the listeners (0 for values and pairs).\n"
       << "  int levels;\n  std::function<void(const QvBmGenericObjectWriterContext&, QvStreamBuf*)> write;\n};\n\n"
       << "namespace {\n\n";
    // One plain function per class and a constant table of them: a single function holding
    // every entry is slow to compile.
    std::ostringstream table;
    table << "struct SweepRow {\n  uint32_t index;\n  const char* name;\n  bool transcribed;\n  int levels;\n"
          << "  void (*write)(const QvBmGenericObjectWriterContext&, QvStreamBuf*);\n};\n\n"
          << "const SweepRow kRows[] = {\n";
    for (const Record& r : side.records) {
        if (r.head == 'N') continue;
        // The stand-ins the entry tables add are swept through the entry functions instead.
        if (r.chunk == "entries") continue;
        const std::string t = cppType(r.valueType());
        const std::string wc = "CustomDirectWriter<Id<" + std::to_string(r.index) + ">, " + t + ">";
        int levels = 0;
        if (r.kind == "obj")
            for (const Record* b = &r; b && b->transcribed(); b = b->base >= 0 ? side.find(b->base) : nullptr) ++levels;
        const std::string make = r.kind == "obj" ? "QvBm" + r.name + "::createObject()" : t + "{}";
        const std::string fn = "sweep" + std::to_string(r.index) + "_" + std::to_string(&r - side.records.data());
        sw << "void " << fn << "(const QvBmGenericObjectWriterContext& c, QvStreamBuf* s) { " << wc
           << "(c).write(" << make << ", s); }\n";
        table << "    {" << r.index << ", \"" << (r.kind == "pair" ? r.type : r.name) << "\", "
              << (r.transcribed() ? "true" : "false") << ", " << levels << ", &" << fn << "},\n";
    }
    table << "};\n\n";
    sw << "\n" << table.str() << "}  // namespace\n\n"
       << "std::vector<SweepEntry> sweepEntries() {\n  std::vector<SweepEntry> e;\n"
       << "  for (const SweepRow& r : kRows) e.push_back({r.index, r.name, r.transcribed, r.levels, r.write});\n"
       << "  return e;\n}\n\n}  // namespace QvBm::Format::version2023::Writers\n";
    writeIfChanged(dir + "/quillset_" + side.name + "_sweep.cpp", sw.str());
    out.push_back(dir + "/quillset_" + side.name + "_sweep.cpp");
    return out;
}

}  // namespace schemagen
