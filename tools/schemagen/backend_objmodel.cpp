// Backend that emits the stand-in object model: for every class of every side, QvBm<Class> with
// its descriptor (properties by name) and <Class>InternalImpl with get<Field>/set<Field>; value
// structs for value classes and for the value types the records name but nobody else defines.
#include "backends.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace schemagen {

namespace {

// Types the platform library itself defines; the object model never generates them.
const std::set<std::string> kPlatformTypes = {
    "QvBmObject", "QvBmObjectId", "QvBmObjectImpl", "QvBmCondInt16", "QvBmBlobObject", "QvBmBlobObjectImpl",
    "QvBmGenericObjectWriterContext", "QvBmOutQueue",
    "QvBmCmColor", "QvBmCategoryId",  // strake/element_values.h
};

std::string cppType(const std::string& t) {
    static const std::regex ints(R"(\b(u?int(8|16|32|64))\b)");
    return std::regex_replace(t, ints, "$1_t");
}

struct ObjClass {
    std::string name;    // without QvBm
    int base = -1;       // index of the base record
    std::string baseName;
    std::vector<const Field*> fields;  // getters, in first-seen order
    std::vector<std::pair<std::string, std::string>> props;  // name, variant type
    std::string file;
};

struct ValClass {
    std::string name;
    std::vector<const Field*> fields;
    int size = 0;
    std::string file;
};

struct Collected {
    std::map<std::string, ObjClass> objs;
    std::map<std::string, ValClass> vals;
    std::set<std::string> enums;      // QvBm::X::Enum
    std::vector<std::string> objOrder;
    std::vector<std::string> files;
};

void scanType(const std::string& t, Collected& c, const std::string& file) {
    static const std::regex ptr(R"(QvSmartPtr<QvBm(\w+)>)");
    static const std::regex bare(R"(\bQvBm(\w+)\b(?!::))");
    static const std::regex en(R"(QvBm::(\w+)::Enum)");
    for (std::sregex_iterator it(t.begin(), t.end(), en), e; it != e; ++it) c.enums.insert((*it)[1]);
    std::set<std::string> pointed;
    for (std::sregex_iterator it(t.begin(), t.end(), ptr), e; it != e; ++it) {
        std::string n = (*it)[1];
        pointed.insert(n);
        if (kPlatformTypes.count("QvBm" + n) || c.objs.count(n) || c.vals.count(n)) continue;
        ObjClass o;
        o.name = n;
        o.file = file;
        c.objs.emplace(n, o);
    }
    for (std::sregex_iterator it(t.begin(), t.end(), bare), e; it != e; ++it) {
        std::string n = (*it)[1];
        if (pointed.count(n) || kPlatformTypes.count("QvBm" + n) || c.objs.count(n) || c.vals.count(n)) continue;
        ValClass v;
        v.name = n;
        v.file = file;
        c.vals.emplace(n, v);
    }
}

const char* propType(const Form& f) {
    if ((f.kind == Form::Count || f.kind == Form::Fix) && !f.kids.empty() && f.kids[0].kind == Form::Handle)
        return "QvVariant::kVariantArray";
    return "QvVariant::kRxObject";
}

Collected collect(const Model& model) {
    Collected c;
    std::map<std::string, int> baseOf;
    // Records first, so that a class's own record decides what it is.
    for (const auto& [sn, side] : model.sides) {
        for (const Record& r : side.records) {
            const std::string where = sn + "/" + r.file;
            if (std::find(c.files.begin(), c.files.end(), where) == c.files.end()) c.files.push_back(where);
            if (r.kind == "obj") {
                ObjClass& o = c.objs[r.name];
                if (o.name.empty()) { o.name = r.name; o.file = where; }
                if (r.base >= 0) {
                    const Record* b = side.find(r.base);
                    if (b) { o.base = r.base; o.baseName = b->name; }
                } else if (r.attrs.count("commonbase") && o.baseName.empty()) {
                    // A read record whose base part is read by a common class reader.
                    const Record* b = side.find(std::stoi(r.attrs.at("commonbase")));
                    if (b) { o.base = b->index; o.baseName = b->name; }
                }
                for (const Field& f : r.fields) {
                    if (!f.getter.empty()) {
                        bool have = false;
                        for (const Field* g : o.fields) have = have || g->getter == f.getter;
                        if (!have) o.fields.push_back(&f);
                    }
                    if (!f.prop.empty()) {
                        bool have = false;
                        for (auto& p : o.props) have = have || p.first == f.prop;
                        if (!have) o.props.emplace_back(f.prop, propType(f.form));
                    }
                }
            } else if (r.kind == "val") {
                ValClass& v = c.vals[r.name];
                if (v.name.empty()) { v.name = r.name; v.file = where; }
                if (r.size) v.size = r.size;
                // Both sides may give the same value class: one member per accessor.
                for (const Field& f : r.fields) {
                    bool have = false;
                    for (const Field* g : v.fields) have = have || g->getter == f.getter;
                    if (!have) v.fields.push_back(&f);
                }
            }
        }
    }
    // Then every type a record names.
    for (const auto& [sn, side] : model.sides)
        for (const Record& r : side.records) {
            if (!r.type.empty()) scanType(r.type, c, sn + "/" + r.file);
            for (const Field& f : r.fields) scanType(f.type, c, sn + "/" + r.file);
        }
    // Then every class and value struct the reader tables name, so that each registered index
    // has at least a stub class; value structs take the byte counts their blob rules give.
    if (model.readTables.present) {
        const std::string where = "read2022/reader-tables";
        c.files.push_back(where);
        const ReaderTables& rt = model.readTables;
        for (const auto& e : rt.entries) {
            scanType(e.kind == "obj" ? "QvSmartPtr<" + e.type + ">" : e.type, c, where);
            for (const auto& [name, bytes] : blobStructs(e.result))
                if (name.rfind("QvBm", 0) == 0 && c.vals.count(name.substr(4)) && !c.vals[name.substr(4)].size &&
                    c.vals[name.substr(4)].fields.empty())
                    c.vals[name.substr(4)].size = bytes;
        }
        for (const auto& row : rt.compose)
            if (row.cls != "-") scanType("QvSmartPtr<" + row.cls + ">", c, where);
        for (const auto& th : rt.thunks)
            for (const auto& call : th.calls) scanType("QvSmartPtr<" + call.cls + ">", c, where);
    }
    // Bases before derived classes.
    std::set<std::string> done;
    std::function<void(const std::string&)> visit = [&](const std::string& n) {
        if (done.count(n)) return;
        done.insert(n);
        const ObjClass& o = c.objs.at(n);
        if (!o.baseName.empty() && c.objs.count(o.baseName)) visit(o.baseName);
        c.objOrder.push_back(n);
    };
    for (const auto& [n, o] : c.objs) visit(n);
    return c;
}

// A const reference to a value of type t: "QvBmDatabase* const&" for a pointer.
std::string cref(const std::string& t) { return t.back() == '*' ? t + " const&" : "const " + t + "&"; }

// Members of these types have no ordering, so a value class holding one gets no comparisons.
// A value class holding a variant, string or container has the stand-in's size of that member,
// not the platform's: its stated size cannot be asserted.
bool standInSized(const ValClass& v) {
    static const std::regex re(R"(\bQvLmVariant\b|\bQvString\b|\bQvArray\b|\bstd::)");
    for (const Field* f : v.fields)
        if (std::regex_search(f->type, re)) return true;
    return false;
}

bool unordered(const std::string& t) {
    static const std::regex re(R"(\bQvGe\w+|\bQvLmVariant\b)");
    return std::regex_search(t, re);
}

// Value classes with the classes their members hold first.
std::vector<std::string> valueOrder(const Collected& c) {
    static const std::regex bare(R"(\bQvBm(\w+)\b(?!::))");
    std::vector<std::string> order;
    std::set<std::string> done;
    std::function<void(const std::string&)> visit = [&](const std::string& n) {
        if (!done.insert(n).second) return;
        for (const Field* f : c.vals.at(n).fields)
            for (std::sregex_iterator it(f->type.begin(), f->type.end(), bare), e; it != e; ++it)
                if (c.vals.count((*it)[1])) visit((*it)[1]);
        order.push_back(n);
    };
    for (const auto& [n, v] : c.vals) visit(n);
    return order;
}

std::string parentOf(const ObjClass& o) { return o.baseName.empty() ? "QvBmObject" : "QvBm" + o.baseName; }
std::string parentImplOf(const ObjClass& o) {
    return o.baseName.empty() ? "QvBmObjectImpl" : "QvBm" + o.baseName + "InternalImpl";
}

void emitHeader(const Collected& c, std::ostream& h) {
    h << "// Generated by schemagen from the schema files; do not edit.\n"
         "// The stand-in object model: schema classes, their implementations and descriptors.\n"
         "#pragma once\n\n"
         "#include <strake/bmobject.h>\n#include <strake/element_values.h>\n#include <strake/geometry.h>\n"
         "#include <strake/ids.h>\n"
         "#include <strake/lmclass.h>\n#include <strake/qvarray.h>\n#include <strake/qvstring.h>\n"
         "#include <strake/rxobject.h>\n#include <strake/variant.h>\n\n"
         "#include <array>\n#include <cstdint>\n#include <cstring>\n#include <map>\n#include <set>\n"
         "#include <tuple>\n#include <utility>\n\n";
    for (const auto& e : c.enums)
        h << "namespace QvBm::" << e << " {\nenum Enum : int32_t {};\n}\n";
    h << "\n";
    for (const auto& [n, o] : c.objs) h << "class QvBm" << n << ";\nclass QvBm" << n << "InternalImpl;\n";
    h << "\n// Value classes. A value class without a table is an opaque value of its stated size.\n";
    for (const auto& n : valueOrder(c)) {
        const ValClass& v = c.vals.at(n);
        if (v.fields.empty()) {
            int size = v.size ? v.size : 8;
            // An opaque value aligns like the words it stands for, so that the values holding it
            // keep their stated sizes.
            h << "struct alignas(" << (size % 4 == 0 ? 4 : size % 2 == 0 ? 2 : 1) << ") QvBm" << n << " {\n";
            h << "  uint8_t bytes[" << size << "] = {};\n";
            h << "  friend bool operator==(const QvBm" << n << "& a, const QvBm" << n
              << "& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }\n";
            h << "  friend bool operator<(const QvBm" << n << "& a, const QvBm" << n
              << "& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0; }\n";
        } else {
            h << "struct QvBm" << n << " {\n";
            std::string tie;
            bool ordered = true;
            for (const Field* f : v.fields) {
                std::string t = cppType(f->type);
                h << "  " << t << " m_" << f->getter << "{};\n";
                h << "  " << cref(t) << " get" << f->getter << "() const { return m_" << f->getter << "; }\n";
                h << "  void set" << f->getter << "(" << cref(t) << " v) { m_" << f->getter << " = v; }\n";
                tie += (tie.empty() ? "" : ", ") + std::string("x.m_") + f->getter;
                ordered = ordered && !unordered(f->type);
            }
            if (!ordered) {
                h << "};\n";
                if (v.size && !standInSized(v)) h << "static_assert(sizeof(QvBm" << n << ") == " << v.size << ");\n";
                continue;
            }
            h << "  auto key() const { const auto& x = *this; return std::tie(" << tie << "); }\n";
            h << "  friend bool operator==(const QvBm" << n << "& a, const QvBm" << n << "& b) { return a.key() == b.key(); }\n";
            h << "  friend bool operator<(const QvBm" << n << "& a, const QvBm" << n << "& b) { return a.key() < b.key(); }\n";
        }
        h << "};\n";
        if (v.size && !standInSized(v)) h << "static_assert(sizeof(QvBm" << n << ") == " << v.size << ");\n";
    }
    h << "\n// Object classes: the class and its implementation, bases first.\n";
    for (const auto& n : c.objOrder) {
        const ObjClass& o = c.objs.at(n);
        h << "class STRAKE_API QvBm" << n << " : public " << parentOf(o) << " {\n public:\n"
          << "  static QvLmClass* desc();\n  static QvRxObjectPtr pseudoConstructor();\n"
          << "  static QvSmartPtr<QvBm" << n << "> createObject();\n"
          << "  explicit QvBm" << n << "(QvBmObjectImpl* impl = nullptr);\n  ~QvBm" << n << "() override;\n"
          << "  QvRxClass* isA() const override;\n};\n";
    }
    for (const auto& n : c.objOrder) {
        const ObjClass& o = c.objs.at(n);
        h << "class STRAKE_API QvBm" << n << "InternalImpl : public " << parentImplOf(o) << " {\n public:\n"
          << "  QvBm" << n << "InternalImpl();\n  ~QvBm" << n << "InternalImpl() override;\n"
          << "  static QvBm" << n << "InternalImpl* getInternalImpl(const QvSmartPtr<QvBm" << n << ">& object);\n";
        for (const Field* f : o.fields) {
            std::string t = cppType(f->type);
            h << "  " << cref(t) << " get" << f->getter << "() const { return m_" << f->getter << "; }\n"
              << "  void set" << f->getter << "(" << cref(t) << " v) { m_" << f->getter << " = v; }\n";
        }
        if (!o.fields.empty()) h << "\n private:\n";
        for (const Field* f : o.fields) h << "  " << cppType(f->type) << " m_" << f->getter << "{};\n";
        h << "};\n";
    }
}

void emitSource(const Collected& c, const std::string& file, std::ostream& s) {
    s << "// Generated by schemagen from " << file << "; do not edit.\n"
      << "// Descriptors, construction and implementation access of the classes first named there.\n"
      << "#include <strake/qvbm_classes.h>\n\n";
    for (const auto& n : c.objOrder) {
        const ObjClass& o = c.objs.at(n);
        if (o.file != file) continue;
        const std::string cls = "QvBm" + n;
        s << "QvLmClass* " << cls << "::desc() {\n"
          << "  static QvLmClass* const d = [] {\n"
          << "    auto* c = new QvLmClass(u\"" << cls << "\", " << parentOf(o) << "::desc(), &" << cls
          << "::pseudoConstructor);\n";
        for (const auto& [p, t] : o.props) s << "    c->addProperty(u\"" << p << "\", " << t << ");\n";
        s << "    return c;\n  }();\n  return d;\n}\n"
          << "QvRxObjectPtr " << cls << "::pseudoConstructor() { return QvRxObjectPtr(createObject()); }\n"
          << "QvSmartPtr<" << cls << "> " << cls << "::createObject() { return QvSmartPtr<" << cls << ">(new "
          << cls << "()); }\n"
          << cls << "::" << cls << "(QvBmObjectImpl* impl) : " << parentOf(o) << "(impl ? impl : new " << cls
          << "InternalImpl()) {}\n"
          << cls << "::~" << cls << "() = default;\n"
          << "QvRxClass* " << cls << "::isA() const { return desc(); }\n"
          << cls << "InternalImpl::" << cls << "InternalImpl() = default;\n"
          << cls << "InternalImpl::~" << cls << "InternalImpl() = default;\n"
          << cls << "InternalImpl* " << cls << "InternalImpl::getInternalImpl(const QvSmartPtr<" << cls
          << ">& object) {\n  return object ? static_cast<" << cls << "InternalImpl*>(object->impl()) : nullptr;\n}\n\n";
    }
}

std::string stem(const std::string& file) {
    auto d = file.rfind('.');
    return d == std::string::npos ? file : file.substr(0, d);
}

}  // namespace

std::vector<std::string> emitObjectModel(const Model& model, const std::string& dir) {
    Collected c = collect(model);
    std::vector<std::string> out;
    std::ostringstream h;
    emitHeader(c, h);
    writeIfChanged(dir + "/include/strake/qvbm_classes.h", h.str());
    out.push_back(dir + "/include/strake/qvbm_classes.h");
    for (const auto& [sn, side] : model.sides)
        if (sn.rfind("write", 0) == 0)
            for (auto& f : emitNamedWriters(side, dir)) out.push_back(f);
    for (const auto& f : c.files) {
        std::ostringstream s;
        emitSource(c, f, s);
        std::string name = stem(f);
        for (char& ch : name) if (ch == '/') ch = '_';
        std::string path = dir + "/qvbm_" + name + ".cpp";
        writeIfChanged(path, s.str());
        out.push_back(path);
    }
    return out;
}

}  // namespace schemagen
