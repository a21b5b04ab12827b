// Backend that emits the stand-in object model (libstrake_objmodel): one header per class (QvBm<Class>
// with its descriptor and <Class>InternalImpl with get<Field>/set<Field>, or a value struct or opaque
// value struct), including only the headers of its base and of the value structs it holds; one
// source per home file with the out-of-line parts of its classes; the stand-in table of the
// classes without a C++ class; the class table of each side's class container; and the umbrella
// header of them all.
#include "backends.h"

#include "text.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace schemagen {

namespace {

// A member whose type holds a counted pointer: its accessors go out of line, so that the header
// needs no definition of the class pointed to.
bool outOfLine(const Field& f) { return f.type.find("QvSmartPtr<") != std::string::npos; }

// A variant has no comparison, so a value class holding one gets none; geometry values compare
// exactly but have no ordering, so a value class holding one gets operator== only.
bool incomparable(const std::string& t) { return t.find("QvLmVariant") != std::string::npos; }
bool unordered(const std::string& t) { return incomparable(t) || t.find("QvGe") != std::string::npos; }

// A value class holding a variant, string or container has the stand-in's size of that member,
// not the platform's: its stated size cannot be asserted.
bool standInSized(const ValClass& v) {
    for (const Field* f : v.fields)
        if (f->type.find("QvLmVariant") != std::string::npos || f->type.find("QvString") != std::string::npos ||
            f->type.find("QvArray") != std::string::npos || f->type.find("std::") != std::string::npos)
            return true;
    return false;
}

// The width (and alignment) the stand-in gives a member of a plain type; 0 for any other type.
int plainWidth(const std::string& t) {
    static const std::map<std::string, int> widths = {{"bool", 1},   {"int8", 1},   {"uint8", 1},  {"int16", 2},
                                                      {"uint16", 2}, {"int32", 4},  {"uint32", 4}, {"float", 4},
                                                      {"int64", 8},  {"uint64", 8}, {"double", 8}, {"QvBmObjectId", 8}};
    if (isEnumType(t)) return 4;
    auto it = widths.find(t);
    return it == widths.end() ? 0 : it->second;
}

// The bytes of a struct of plain members in the given order; 0 when a member is not plain.
int plainLayout(const std::vector<const Field*>& fields) {
    int size = 0, align = 1;
    for (const Field* f : fields) {
        const int w = plainWidth(f->type);
        if (w == 0) return 0;
        size = (size + w - 1) / w * w + w;
        align = std::max(align, w);
    }
    return (size + align - 1) / align * align;
}

// The order of a value struct's members. The platform's layout of a value is its own: the
// stand-in keeps the fields' order, unless a struct of plain members would then not have its
// stated size and the widest members first would.
std::vector<const Field*> memberOrder(const std::vector<const Field*>& fields, int size) {
    if (size == 0 || plainLayout(fields) == 0 || plainLayout(fields) == size) return fields;
    std::vector<const Field*> wide = fields;
    std::stable_sort(wide.begin(), wide.end(),
                     [](const Field* a, const Field* b) { return plainWidth(a->type) > plainWidth(b->type); });
    return plainLayout(wide) == size ? wide : fields;
}

std::string parentOf(const ObjClass& o) { return o.baseName.empty() ? "QvBmObject" : "QvBm" + o.baseName; }
std::string parentImplOf(const ObjClass& o) {
    return o.baseName.empty() ? "QvBmObjectImpl" : "QvBm" + o.baseName + "InternalImpl";
}

struct Emitter {
    const Model& model;
    const ObjectModel& om;
    // What needs() gives, made once: every header and source asks.
    std::map<std::string, std::vector<std::string>> needsOf;

    Emitter(const Model& m, const ObjectModel& o) : model(m), om(o) {
        for (const auto& n : om.valOrder) needsOf[n] = findNeeds(n);
        for (const auto& n : om.objOrder) needsOf[n] = findNeeds(n);
    }

    // The classes a class needs defined before its own definition: its base and the value
    // structs its members hold by value (a platform type or a stand-in needs none). Neither can
    // need the class back, so every class has a header of its own.
    const std::vector<std::string>& needs(const std::string& name) const { return needsOf.at(name); }
    std::vector<std::string> findNeeds(const std::string& name) const {
        std::vector<std::string> out;
        auto add = [&](const std::string& n) {
            if (!om.headerOf(n).empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
        };
        const std::vector<const Field*>* fields = nullptr;
        if (auto o = om.objs.find(name); o != om.objs.end()) {
            if (!o->second.baseName.empty()) add(o->second.baseName);
            fields = &o->second.fields;
        } else {
            fields = &om.vals.at(name).fields;
        }
        for (const Field* f : *fields)
            for (const NamedType& n : namedTypes(f->type))
                if (!n.pointed && om.vals.count(n.name)) add(n.name);
        return out;
    }

    // The classes a value struct's members point to: its inline accessors copy their pointers,
    // so they must be defined by the end of the code that includes it.
    std::vector<std::string> pointees(const std::string& name) const {
        std::vector<std::string> out;
        if (!om.vals.count(name)) return out;
        for (const Field* f : om.vals.at(name).fields)
            for (const NamedType& n : namedTypes(f->type))
                if (n.pointed && !om.headerOf(n.name).empty()) out.push_back(n.name);
        return out;
    }

    void value(const ValClass& v, std::ostream& h) const {
        const std::string n = v.name;
        const std::string number = model.platform().valueType("QvBm" + n, "number id");
        if (v.fields.empty() && !number.empty()) {
            // An id the platform keeps as a number, ordered as that number.
            const std::string t = cppType(number), c = "QvBm" + n;
            h << "struct " << c << " {\n  using Value = " << t << ";\n  " << t << " m_value = 0;\n"
              << "  constexpr " << c << "() = default;\n  constexpr explicit " << c << "(" << t
              << " value) : m_value(value) {}\n"
              << "  constexpr " << t << " value() const { return m_value; }\n"
              << "  friend bool operator==(const " << c << "& a, const " << c
              << "& b) { return a.m_value == b.m_value; }\n"
              << "  friend bool operator<(const " << c << "& a, const " << c
              << "& b) { return a.m_value < b.m_value; }\n};\n";
        } else if (v.fields.empty()) {
            const int size = v.size ? v.size : 8;
            // An opaque value aligns like the words it stands for, so that the values holding it
            // keep their stated sizes.
            h << "struct alignas("
              << (size % 4 == 0   ? 4
                  : size % 2 == 0 ? 2
                                  : 1)
              << ") QvBm" << n << " {\n"
              << "  uint8_t bytes[" << size << "] = {};\n"
              << "  friend bool operator==(const QvBm" << n << "& a, const QvBm" << n
              << "& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }\n"
              << "  friend bool operator<(const QvBm" << n << "& a, const QvBm" << n
              << "& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0; }\n};\n";
        } else {
            h << "struct QvBm" << n << " {\n";
            std::string tie;
            bool ordered = true, comparable = true;
            for (const Field* f : memberOrder(v.fields, v.size))
                h << "  " << cppType(f->type) << " m_" << f->getter << "{};\n";
            for (const Field* f : v.fields) {
                const std::string t = cppType(f->type);
                h << "  " << constRef(t) << " get" << f->getter << "() const { return m_" << f->getter << "; }\n"
                  << "  void set" << f->getter << "(" << constRef(t) << " v) { m_" << f->getter << " = v; }\n";
                tie += (tie.empty() ? "" : ", ") + std::string("x.m_") + f->getter;
                ordered = ordered && !unordered(f->type);
                comparable = comparable && !incomparable(f->type);
            }
            if (comparable)
                h << "  auto key() const { const auto& x = *this; return std::tie(" << tie << "); }\n"
                  << "  friend bool operator==(const QvBm" << n << "& a, const QvBm" << n
                  << "& b) { return a.key() == b.key(); }\n";
            if (ordered)
                h << "  friend bool operator<(const QvBm" << n << "& a, const QvBm" << n
                  << "& b) { return a.key() < b.key(); }\n";
            h << "};\n";
        }
        if (v.size && !standInSized(v)) h << "static_assert(sizeof(QvBm" << n << ") == " << v.size << ");\n";
    }

    void object(const ObjClass& o, std::ostream& h) const {
        const std::string n = o.name, cls = "QvBm" + n;
        h << "class STRAKE_API " << cls << " : public " << parentOf(o) << " {\n public:\n"
          << "  static QvLmClass* desc();\n  static QvRxObjectPtr pseudoConstructor();\n"
          << "  static QvSmartPtr<" << cls << "> createObject();\n"
          << "  explicit " << cls << "(QvBmObjectImpl* impl = nullptr);\n  ~" << cls << "() override;\n"
          << "  QvRxClass* isA() const override;\n};\n"
          << "class STRAKE_API " << cls << "InternalImpl : public " << parentImplOf(o) << " {\n public:\n"
          << "  " << cls << "InternalImpl();\n  ~" << cls << "InternalImpl() override;\n"
          << "  static " << cls << "InternalImpl* getInternalImpl(const QvSmartPtr<" << cls << ">& object);\n";
        if (o.facade)
            h << "  // A new object of the class as its database module makes it, without the descriptor.\n"
              << "  static QvSmartPtr<" << cls << "> createFacadeObject();\n";
        for (const Field* f : o.fields) {
            const std::string t = cppType(f->type);
            if (outOfLine(*f))
                h << "  " << constRef(t) << " get" << f->getter << "() const;\n"
                  << "  void set" << f->getter << "(" << constRef(t) << " v);\n";
            else
                h << "  " << constRef(t) << " get" << f->getter << "() const { return m_" << f->getter << "; }\n"
                  << "  void set" << f->getter << "(" << constRef(t) << " v) { m_" << f->getter << " = v; }\n";
        }
        if (!o.fields.empty()) h << "\n private:\n";
        // A member holding counted pointers is of a class type that its default constructor
        // empties; without an initializer here, only the out-of-line constructor and destructor
        // need the classes it points to.
        for (const Field* f : o.fields)
            h << "  " << cppType(f->type) << " m_" << f->getter << (outOfLine(*f) ? ";\n" : "{};\n");
        h << "};\n";
    }

    // The header of one class (or value struct): the headers of what it needs, declarations of
    // what its members only point to, its definition. A value struct's pointees come after it,
    // so that a class holding the struct and pointed to by it still has a header of its own.
    std::string classHeader(const std::string& name) const {
        const bool isValue = om.vals.count(name) != 0;
        Unit u;
        u.lead = {"Generated by schemagen from " + om.homeOf(name) + "; do not edit.",
                  isValue ? "The object model's value struct QvBm" + name + "."
                          : "The object model's class QvBm" + name + " and its implementation."};
        u.once = true;
        // The platform's headers of the members' types; a class built on another gets them
        // through its base's header.
        const bool root = isValue || om.headerOf(om.objs.at(name).baseName).empty();
        if (root)
            for (const char* h : {"strake/bmobject.h", "strake/element_values.h", "strake/geometry.h", "strake/ids.h",
                                  "strake/lmclass.h", "strake/qvarray.h", "strake/qvstring.h", "strake/rxobject.h",
                                  "strake/variant.h", "array", "cstdint", "cstring", "map", "set", "tuple", "utility"})
                u.system.insert(h);
        for (const auto& n : needs(name)) u.system.insert(om.headerOf(n));
        const std::vector<const Field*>& fields = isValue ? om.vals.at(name).fields : om.objs.at(name).fields;
        for (const Field* f : fields) declarationsOfType(om, f->type, u.declared);
        for (const auto& n : needs(name)) u.declared.erase("struct QvBm" + n + ";");
        u.declared.erase("class QvBm" + name + ";");
        u.declared.erase("struct QvBm" + name + ";");
        u.text << "\n";
        if (isValue) value(om.vals.at(name), u.text);
        else object(om.objs.at(name), u.text);
        std::set<std::string> after;
        for (const auto& p : pointees(name)) after.insert(om.headerOf(p));
        if (!after.empty()) u.text << "\n// The classes its members point to.\n";
        for (const auto& h : after) u.text << "#include <" << h << ">\n";
        return u.render();
    }

    std::string source(const std::string& home) const {
        std::ostringstream s, body;
        std::set<std::string> headers;
        for (const auto& n : om.valOrder)
            if (om.homeOf(n) == home) headers.insert(om.headerOf(n));
        for (const auto& n : om.objOrder) {
            const ObjClass& o = om.objs.at(n);
            if (o.home != home) continue;
            headers.insert(om.headerOf(n));
            for (const Field* f : o.fields) headersOfType(om, f->type, headers);
            const std::string cls = "QvBm" + n;
            body << "\nQvLmClass* " << cls << "::desc() {\n"
                 << "  static QvLmClass* const d = [] {\n"
                 << "    auto* c = new QvLmClass(u\"" << cls << "\", " << parentOf(o) << "::desc(), &" << cls
                 << "::pseudoConstructor);\n";
            for (const auto& [p, t] : o.props) body << "    c->addProperty(u\"" << p << "\", " << t << ");\n";
            body << "    return c;\n  }();\n  return d;\n}\n"
                 << "QvRxObjectPtr " << cls << "::pseudoConstructor() { return QvRxObjectPtr(createObject()); }\n"
                 << "QvSmartPtr<" << cls << "> " << cls << "::createObject() {\n  return QvBmObject::createInOneBlock<"
                 << cls << ", " << cls << "InternalImpl>();\n}\n"
                 << cls << "::" << cls << "(QvBmObjectImpl* impl) : " << parentOf(o) << "(impl ? impl : new " << cls
                 << "InternalImpl()) {}\n"
                 << cls << "::~" << cls << "() = default;\n"
                 << "QvRxClass* " << cls << "::isA() const { return desc(); }\n"
                 << cls << "InternalImpl::" << cls << "InternalImpl() = default;\n"
                 << cls << "InternalImpl::~" << cls << "InternalImpl() = default;\n"
                 << cls << "InternalImpl* " << cls << "InternalImpl::getInternalImpl(const QvSmartPtr<" << cls
                 << ">& object) {\n  return object ? static_cast<" << cls
                 << "InternalImpl*>(object->impl()) : nullptr;\n}\n";
            if (o.facade)
                body << "QvSmartPtr<" << cls << "> " << cls << "InternalImpl::createFacadeObject() { return " << cls
                     << "::createObject(); }\n";
            for (const Field* f : o.fields) {
                if (!outOfLine(*f)) continue;
                const std::string t = cppType(f->type);
                body << constRef(t) << " " << cls << "InternalImpl::get" << f->getter << "() const { return m_"
                     << f->getter << "; }\n"
                     << "void " << cls << "InternalImpl::set" << f->getter << "(" << constRef(t) << " v) { m_"
                     << f->getter << " = v; }\n";
            }
            // The descriptor by a plain function, for the class tables.
            body << "QvLmClass* qvbmClass_" << n << "() { return " << cls << "::desc(); }\n";
        }
        s << "// Generated by schemagen from " << home << "; do not edit.\n"
          << "// Descriptors, construction and implementation access of the classes whose home is that file,\n"
          << "// with the header of each of its classes and value structs.\n";
        for (const auto& h : headers) s << "#include <" << h << ">\n";
        s << body.str();
        return s.str();
    }

    std::string umbrella() const {
        std::ostringstream h;
        h << "// Generated by schemagen from the schema files; do not edit.\n"
          << "// The whole object model, for code that walks all of it; any other code includes the headers\n"
          << "// of the classes it names.\n#pragma once\n\n#include <strake/qvbm_standins.h>\n\n";
        for (const auto& n : om.valOrder) h << "#include <" << om.headerOf(n) << ">\n";
        for (const auto& n : om.objOrder) h << "#include <" << om.headerOf(n) << ">\n";
        return h.str();
    }

    std::string standInNames() const {
        std::ostringstream h;
        h << "// Generated by schemagen from the schema files; do not edit.\n"
          << "// The names of the classes without a C++ class of their own: each gives the descriptor of its\n"
          << "// row of the stand-in table.\n#pragma once\n\n#include <strake/standin.h>\n\n";
        for (size_t i = 0; i < om.standIns.size(); ++i)
            h << "struct QvBm" << om.standIns[i] << " {\n  static QvLmClass* desc() { return qvbmStandInClass(" << i
              << "); }\n};\n";
        return h.str();
    }

    std::string standInTable() const {
        std::ostringstream s;
        s << "// Generated by schemagen from the schema files; do not edit.\n"
          << "// The stand-in table: the classes that no record describes yet, by name.\n"
          << "#include <strake/bmobject.h>\n#include <strake/error.h>\n#include <strake/standin.h>\n\n";
        if (om.standIns.empty()) {
            s << "QvLmClass* qvbmStandInClass(uint32_t) { throw QvError_InvalidIndex(); }\n";
            return s.str();
        }
        s << "namespace {\n\nconst QvBmStandInRow kRows[] = {\n";
        for (const auto& n : om.standIns) s << "    {u\"QvBm" << n << "\", &QvBmObject::desc},\n";
        s << "};\n\n}  // namespace\n\n"
          << "// Kept for the process, like the descriptors it makes.\n"
          << "QvLmClass* qvbmStandInClass(uint32_t row) {\n"
          << "  static const QvBmStandInTable* const table = new QvBmStandInTable(kRows, sizeof kRows / sizeof "
             "kRows[0]);\n"
          << "  return table->desc(row);\n}\n";
        return s.str();
    }

    // The object classes of a side's class container by class index, registered when the
    // container is made.
    std::string classTable(const Side& side) const {
        std::vector<const EntryRow*> sorted;
        for (const EntryRow& e : side.tables.entries)
            if (e.kind == "object") sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(),
                  [](const EntryRow* a, const EntryRow* b) { return a->index < b->index; });
        std::ostringstream decl, rows;
        std::set<std::string> declared;
        for (const EntryRow* e : sorted) {
            const std::string ct = canonType(e->type);
            std::string head;
            std::vector<std::string> args;
            if (!splitTemplate(ct, head, args) || head != "QvSmartPtr" || !startsWith(args[0], "QvBm"))
                throw std::runtime_error(e->file + ": object entry of " + e->type);
            const std::string n = args[0].substr(4);
            if (model.platform().has(args[0], "platform type")) {
                rows << "    {" << e->index << ", &" << args[0] << "::desc, 0},\n";
            } else if (om.standIn(n)) {
                rows << "    {" << e->index << ", nullptr, " << om.standInRow.at(n) << "},\n";
            } else {
                if (declared.insert(n).second) decl << "QvLmClass* qvbmClass_" << n << "();\n";
                rows << "    {" << e->index << ", &qvbmClass_" << n << ", 0},\n";
            }
        }
        std::ostringstream o;
        o << "// Generated by schemagen from " << side.name << "/entries; do not edit.\n"
          << "// The object classes of the " << side.definition().get("format")
          << " class container by class index, registered when the container is made.\n"
          << "#include <strake/blob.h>\n#include <strake/bmobject.h>\n#include <strake/formats.h>\n"
          << "#include <strake/standin.h>\n\n#include <cstddef>\n#include <cstdint>\n\n"
          << decl.str() << "\nnamespace {\n\n"
          << "// A row without a descriptor function names its row of the stand-in table.\n"
          << "struct ClassRegistration {\n  uint32_t index;\n  QvLmClass* (*desc)();\n  uint32_t standIn;\n};\n\n"
          << constTable("ClassRegistration kClassRegistrations", rows.str(), sorted.size())
          << "constexpr size_t kClassCount = " << sorted.size() << ";\n\n"
          << "void registerClasses(QvBm::Format::ClassesContainer& container) {\n"
          << "  for (size_t i = 0; i < kClassCount; ++i) {\n"
          << "    const ClassRegistration& r = kClassRegistrations[i];\n"
          << "    container.registerClass(r.index, r.desc ? r.desc() : qvbmStandInClass(r.standIn));\n  }\n}\n\n"
          << "const bool kRegistered = (qvbmAddContainerInitializer(\"" << side.definition().get("container")
          << "\", &registerClasses), true);\n\n}  // namespace\n";
        return o.str();
    }

    // The platform's named-type writers of a write side: one class per writer, writing its value
    // in the stand-in encoding of strake/standin_values.h.
    void namedWriters(const Side& side, Output& out) const {
        std::ostringstream classes, s;
        const std::string ns = side.definition().get("namespace") + "::Writers";
        std::set<std::string> headers, declared;
        for (const Record& r : side.records) {
            if (r.head != 'N') continue;
            headersOfType(om, r.type, headers);
            declarationsOfType(om, r.type, declared);
            const std::string t = cppType(r.type);
            classes << "class STRAKE_API " << r.name << " : public QvBmContextualWriter<" << t
                    << ", QvBmGenericObjectWriterContext> {\n public:\n  using "
                       "QvBmContextualWriter::QvBmContextualWriter;\n"
                    << "  void write(" << constRef(t) << " value, QvStreamBuf* stream) const override;\n};\n";
            s << "void " << r.name << "::write(" << constRef(t) << " value, QvStreamBuf* stream) const {\n"
              << "  strake::standin::write(\"" << r.name << "\", value, stream);\n}\n";
        }
        std::ostringstream h;
        h << "// Generated by schemagen from the named-writer records of " << side.name << "; do not edit.\n"
          << "// The platform's named-type writers.\n#pragma once\n\n"
          << "#include <strake/element_values.h>\n#include <strake/geometry.h>\n#include <strake/ids.h>\n"
          << "#include <strake/qvarray.h>\n#include <strake/qvstring.h>\n"
          << "#include <strake/variant.h>\n#include <strake/writing.h>\n\n#include <map>\n#include <set>\n"
          << "#include <utility>\n\n";
        for (const auto& d : declared) h << d << "\n";
        h << "\nnamespace " << ns << " {\n\n" << classes.str() << "\n}  // namespace " << ns << "\n";
        std::ostringstream src;
        src << "// Generated by schemagen from the named-writer records of " << side.name << "; do not edit.\n"
            << "#include <strake/named_writers" << side.name << ".h>\n#include <strake/standin_values.h>\n";
        for (const auto& i : headers) src << "#include <" << i << ">\n";
        src << "\nnamespace " << ns << " {\n\n" << s.str() << "\n}  // namespace " << ns << "\n";
        out.write("include/strake/named_writers" + side.name + ".h", h.str());
        out.write("named_writers" + side.name + ".cpp", src.str());
    }
};

}  // namespace

void emitObjectModel(const Model& model, Output& out) {
    const ObjectModel om = collectObjectModel(model);
    const Emitter e(model, om);
    out.write("include/strake/qvbm_classes.h", e.umbrella());
    // The stand-ins of what the platform holds once for every class (this table, the class
    // containers' tables, the common readers module, the unused-storage registry) form a part of
    // their own.
    out.write("include/strake/qvbm_standins.h", e.standInNames(), "standins");
    out.write("qvbm_standins.cpp", e.standInTable(), "standins");
    for (const auto& home : om.homes) out.write(homeSource(home), e.source(home));
    for (const auto& n : om.valOrder) out.write("include/" + om.headerOf(n), e.classHeader(n));
    for (const auto& n : om.objOrder) out.write("include/" + om.headerOf(n), e.classHeader(n));
    for (const Side* side : sidesInOrder(model)) {
        if (!side->definition().get("container").empty() && !side->tables.entries.empty())
            out.write("qvbm_" + side->name + "_classes.cpp", e.classTable(*side), "standins");
        if (side->direction() == Direction::Write) e.namedWriters(*side, out);
    }
    emitCommonReaders(model, om, out);
    emitUnusedStorages(model, out);
}

}  // namespace schemagen
