// Backend that emits the write module of a write side: per record file one header declaring its
// class writers (CustomDirectWriter specialisations) and sources holding their write bodies, the
// entry functions of their indices and the sweep functions of the tests; the registration table,
// the sweep table, the property-name strings, the converter rules and the header of them all.
#include "backend_converters.h"
#include "module.h"
#include "rules.h"
#include "text.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace schemagen {

namespace {

const char* kEntrySignature =
    "(const QvBmGenericObjectWriterContext& context, const QvLmVariant& value, QvStreamBuf* stream)";

std::string writerClass(int index, const std::string& type) {
    return "CustomDirectWriter<Id<" + std::to_string(index) + ">, " + cppType(type) + ">";
}

struct WriteModule {
    const Model& model;
    const ObjectModel& om;
    const Side& side;
    const ShardPlan& plan;
    std::string ns;
    std::map<const Record*, const EntryRow*> entryOf;
    std::vector<std::string> props;

    WriteModule(const Model& m, const ObjectModel& o, const Side& s, const ShardPlan& p)
        : model(m), om(o), side(s), plan(p), ns(s.definition().get("namespace")) {
        for (const EntryRow& e : side.tables.entries) {
            const Record* r = e.ownWriter() ? side.find(e.index) : side.named(e.writer);
            if (r) entryOf[r] = &e;
        }
        std::set<std::string> names;
        for (const Record& r : side.records)
            for (const Field& f : r.fields)
                if (!f.prop.empty()) names.insert(f.prop);
        // The module-wide list, when given, holds every name the class writers look up (checked).
        if (!side.tables.propertyNames.empty()) names = {side.tables.propertyNames.begin(), side.tables.propertyNames.end()};
        props.assign(names.begin(), names.end());
        findNesting();
    }

    // The object bodies that can reach their own class again through the class writers their
    // forms and pair members call: only these can nest without a bound, so only they count the
    // nesting depth. Found as the strongly connected components of the call graph.
    std::set<const Record*> nesting;
    void findNesting() {
        std::map<const Record*, std::vector<const Record*>> calls;
        std::function<void(const Record*, const Form&)> walk = [&](const Record* from, const Form& f) {
            if (f.kind == Form::Class)
                if (const Record* to = recordOfForm(side, f); to && to->head != 'N') calls[from].push_back(to);
            for (const Form& k : f.kids) walk(from, k);
        };
        for (const Record& r : side.records) {
            // A base part's body runs inside the body of the class built on it.
            if (r.base >= 0)
                if (const Record* b = side.find(r.base)) calls[&r].push_back(b);
            for (const Field& f : r.fields) walk(&r, f.form);
        }
        std::map<const Record*, int> low, order;
        std::vector<const Record*> stack;
        std::set<const Record*> onStack;
        std::function<void(const Record*)> visit = [&](const Record* r) {
            order[r] = low[r] = static_cast<int>(order.size());
            stack.push_back(r);
            onStack.insert(r);
            for (const Record* to : calls[r]) {
                if (!order.count(to)) {
                    visit(to);
                    low[r] = std::min(low[r], low[to]);
                } else if (onStack.count(to)) {
                    low[r] = std::min(low[r], order[to]);
                }
            }
            if (low[r] != order[r]) return;
            std::vector<const Record*> component;
            do {
                component.push_back(stack.back());
                onStack.erase(stack.back());
                stack.pop_back();
            } while (component.back() != r);
            const bool cycle = component.size() > 1 ||
                               std::count(calls[r].begin(), calls[r].end(), r) > 0;
            if (cycle)
                for (const Record* c : component)
                    if (c->kind == "obj") nesting.insert(c);
        };
        for (const Record& r : side.records)
            if (!order.count(&r)) visit(&r);
    }

    // A record of a class without a C++ class: its entry stands for its writer.
    bool standIn(const Record& r) const { return r.head == 'X' && r.kind == "obj" && om.standIn(r.name); }
    std::string stem() const { return side.definition().get("stem"); }
    std::string get(const char* key) const { return side.definition().get(key); }

    // ---- declarations -------------------------------------------------------------------------

    void declare(const Record& r, std::ostream& h) const {
        const std::string t = cppType(r.valueType());
        const std::string wc = writerClass(r.index, r.valueType());
        if (r.head == 'N') {
            h << "template <>\nclass " << wc << " : public " << r.name << " {\n public:\n  using " << r.name << "::" << r.name
              << ";\n};\n";
            return;
        }
        h << "template <>\nclass " << wc << " : public QvBmContextualWriter<" << t
          << ", QvBmGenericObjectWriterContext> {\n public:\n  using QvBmContextualWriter::QvBmContextualWriter;\n"
          << "  void write(" << constRef(t) << " value, QvStreamBuf* stream) const override;\n};\n";
    }

    std::string declarations(const Shard& sh) const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/" + sh.file + "; do not edit.",
                  "The class writers of part " + std::to_string(sh.k + 1) + " of " + std::to_string(sh.count) +
                      " of the records of that file."};
        u.once = true;
        u.local.insert("class_writer.h");
        u.system.insert("strake/writing.h");
        platformHeaders(u);
        u.text << "\nnamespace " << ns << "::Writers {\n\n";
        for (const Record* r : sh.records) {
            if (standIn(*r)) continue;
            if (r->head == 'N') u.system.insert("strake/named_writers" + side.name + ".h");
            declare(*r, u.text);
        }
        u.text << "\n}  // namespace " << ns << "::Writers\n";
        return u.render();
    }

    // ---- write bodies -------------------------------------------------------------------------

    struct Body {
        const WriteModule& m;
        std::ostream& o;
        const Record* rec = nullptr;
        int counter = 0;

        [[noreturn]] void fail(const std::string& msg) const {
            throw std::runtime_error(rec->file + ": class " + std::to_string(rec->index) + ": " + msg);
        }

        // Declares a writer object that writes values of `type` by form f; returns its name.
        std::string element(const Form& f, const std::string& type, const std::string& ind) {
            auto next = [this] { return std::string("w").append(std::to_string(counter++)); };
            std::string w;
            switch (f.kind) {
            case Form::Prim:
                w = next();
                o << ind << f.name << " " << w << ";\n";
                return w;
            case Form::Named: {
                const Record* n = m.side.named(f.name);
                w = next();
                o << ind << writerClass(n->index, n->type) << " " << w << "(m_context);\n";
                return w;
            }
            case Form::Class: {
                const Record* r = recordOfForm(m.side, f);
                w = next();
                o << ind << writerClass(f.index, r->head == 'N' ? r->type : r->valueType()) << " " << w << "(m_context);\n";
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
                    const std::string kw = element(f.kids[0], args[0], ind);
                    const std::string vw = element(f.kids[1], args[1], ind);
                    w = next();
                    o << ind << "QvBmCollectionWriterOf<" << ct << ">::type " << w << "(qvbmEntryContext<" << ct << ">(" << kw
                      << ", " << vw << ", " << (count ? "true" : "false") << "));\n";
                    return w;
                }
                const std::string ew = element(f.kids.at(0), elem, ind);
                w = next();
                o << ind << "QvBmCollectionWriterOf<" << ct << ">::type " << w << "(qvbmElementContext<" << ct << ">(" << ew
                  << ", " << (count ? "true" : "false") << "));\n";
                return w;
            }
            default:
                fail("form " + f.text + " cannot write an element");
            }
        }

        // Whether form f on type t fixes the length of a QvArray at some level.
        static bool fixesAnArray(const Form& f, const std::string& t) {
            std::string elem, cont;
            if ((f.kind != Form::Count && f.kind != Form::Fix && f.kind != Form::NoCount) || f.kids.size() != 1 ||
                !elementType(t, elem, cont) || cont == "std::map")
                return false;
            return (f.kind == Form::Fix && cont == "QvArray") || fixesAnArray(f.kids[0], elem);
        }

        // The length test of every QvArray level that form f fixes, outer level first, each inner
        // array in order: all before the first value of the field is written.
        void fixedLengths(const Form& f, const std::string& t, const std::string& a, int depth, const std::string& ind) {
            if (!fixesAnArray(f, t)) return;
            std::string elem, cont;
            elementType(t, elem, cont);
            if (f.kind == Form::Fix && cont == "QvArray") o << ind << "checkFixedLength(" << a << ", " << f.n << ");\n";
            if (!fixesAnArray(f.kids[0], elem)) return;
            const std::string item = "a" + std::to_string(depth + 1);
            o << ind << "for (const auto& " << item << " : " << a << ") {\n";
            fixedLengths(f.kids[0], elem, item, depth + 1, ind + "  ");
            o << ind << "}\n";
        }

        // The type a primitive writer takes, as the schema spells it.
        std::string writtenType(const std::string& writer) const { return m.model.platform().valueType(writer, "writer"); }
        // A 32-bit code of C++ type `from` (a colour's, an enumeration's as int32), as the writer's
        // own integer type.
        std::string codeOf(const std::string& writer, const std::string& code, const std::string& from) const {
            const std::string t = cppType(writtenType(writer));
            return t == from ? code : "static_cast<" + t + ">(" + code + ")";
        }
        // Every element of the std::array `expr` converted first, then the converted array written
        // whole by the fixed form k.
        void convertedArray(const Form& k, const std::string& expr, const std::string& elem,
                            const std::function<std::string(const std::string&)>& convert) {
            const std::string at = "std::array<" + elem + ", " + std::to_string(k.n) + ">";
            o << "    const auto& from = " << expr << ";\n    " << cppType(at) << " to;\n"
              << "    for (size_t i = 0; i < to.size(); ++i) to[i] = " << convert("from[i]") << ";\n";
            const std::string w = element(k, at, "    ");
            o << "    " << w << ".write(to, stream);\n";
        }

        void field(const Field& f, const std::string& expr) {
            const Form& fm = f.form;
            // The field's property: an object's is looked up once per site; a value or pair has no
            // descriptor, so its lookup raises 420 at every call.
            const std::string prop = rec->kind == "obj"
                                         ? "siteProperty<&QvBm" + rec->name + "::desc, PropertyNames::k" + f.prop + ">()"
                                         : "lookupProperty(nullptr, PropertyNames::k" + f.prop + ")";
            o << "  {  // " << f.source << " " << fm.text << "\n";
            switch (fm.kind) {
            case Form::Handle:
                o << "    writeHandle(m_context, " << prop << ", impl, stream);\n";
                break;
            case Form::Static:
                o << "    writeStaticInteger(m_context, " << prop << ", impl, stream);\n";
                break;
            case Form::Count:
            case Form::Fix:
            case Form::NoCount:
                if (fm.kind == Form::Fix && !fm.kids.empty() && fm.kids[0].kind == Form::Static) {
                    o << "    writeFixedStaticIntegers(m_context, " << prop << ", impl, " << fm.n << ", stream);\n";
                    break;
                }
                if (!fm.kids.empty() && fm.kids[0].kind == Form::Static) {
                    o << "    writeStaticIntegers(m_context, " << prop << ", impl, stream);\n";
                    break;
                }
                if (!fm.kids.empty() && fm.kids[0].kind == Form::Handle) {
                    if (fm.kind == Form::Count)
                        o << "    writeHandles(m_context, " << prop << ", impl, stream);\n";
                    else
                        o << "    writeFixedHandles(m_context, " << prop << ", impl, " << fm.n << ", stream);\n";
                    break;
                }
                fixedLengths(fm, f.type, expr, 0, "    ");
                {
                    const std::string w = element(fm, f.type, "    ");
                    o << "    " << w << ".write(" << expr << ", stream);\n";
                }
                break;
            case Form::Optional: {
                const Form& value = fm.kids.at(0);
                // `empty`: a collection that holds nothing.
                const std::string isDefault = fm.name == "empty" ? "v.empty()"
                                              : fm.tol          ? "v.isEqualTo(" + fm.name + ", QvGeContext::gTol)"
                                                                : "v == " + fm.name;
                o << "    const QvLmProperty& p = " << prop << ";\n"
                  << "    " << constRef(cppType(f.type)) << " v = " << expr << ";\n";
                if (value.kind == Form::Convert) {
                    // The converter builds the variant; the default queues the empty property.
                    o << "    if (" << isDefault << ") {\n"
                      << "      writeQueuedBlob(m_context, p, nullptr, stream);\n"
                      << "    } else {\n"
                      << "      const QvLmVariant b = " << value.name << "(v);\n"
                      << "      writeQueuedBlob(m_context, p, &b, stream);\n"
                      << "    }\n";
                    break;
                }
                o << "    writeOptionalBlob(m_context, p, v, " << isDefault << ", " << value.n << ", stream);\n";
                break;
            }
            case Form::QueueClass:
                // Converted afresh for every field, and queued under the common class whatever it holds.
                o << "    const QvLmVariant v = " << fm.kids.at(0).name << "(" << expr << ");\n"
                  << "    writeQueuedClass(m_context, QvBm::Format::versionCommon::classes::" << fm.name << "(), v, stream);\n";
                break;
            case Form::As: {
                const Form& k = fm.kids.at(0);
                const std::string to =
                    k.kind == Form::Prim ? m.model.platform().valueType(k.name, "writer") : m.side.named(k.name)->type;
                const std::string w = element(k, to, "    ");
                o << "    " << w << ".write(writeAs<" << cppType(to) << ">(" << expr << "), stream);\n";
                break;
            }
            case Form::Blob:
                o << "    const QvLmProperty& p = " << prop << ";\n"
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
            case Form::Colour: {
                const Form& k = fm.kids.at(0);
                if (k.kind == Form::Prim) {
                    o << "    " << k.name << "().write(" << codeOf(k.name, "colourCode(" + expr + ")", "uint32_t") << ", stream);\n";
                } else {
                    const std::string code = k.kids.at(0).name;
                    convertedArray(k, expr, writtenType(code), [&](const std::string& c) { return codeOf(code, "colourCode(" + c + ")", "uint32_t"); });
                }
                break;
            }
            case Form::AsFloat: {
                const Form& k = fm.kids.at(0);
                if (k.kind == Form::Prim)
                    o << "    floatWriter().write(doubleToFloat(" << expr << "), stream);\n";
                else
                    convertedArray(k, expr, "float", [](const std::string& d) { return "doubleToFloat(" + d + ")"; });
                break;
            }
            case Form::Prim:
                // An enumeration's 32 bits, as the writer's own integer type.
                if (isEnumType(f.type)) o << "    " << fm.name << "().write(" << codeOf(fm.name, "static_cast<int32_t>(" + expr + ")", "int32_t") << ", stream);\n";
                // A signed byte goes to the unsigned writer as the same eight bits.
                else if (f.type == "int8") o << "    " << fm.name << "().write(static_cast<uint8_t>(" << expr << "), stream);\n";
                else o << "    " << fm.name << "().write(" << expr << ", stream);\n";
                break;
            case Form::Named:
            case Form::Class: {
                const std::string w = element(fm, f.type, "    ");
                o << "    " << w << ".write(" << expr << ", stream);\n";
                break;
            }
            default:
                fail("form " + fm.text + " is no write form");  // the validator rejects it before
            }
            o << "  }\n";
        }

        void body(const Record& r) {
            rec = &r;
            counter = 0;
            const std::string t = cppType(r.valueType());
            o << "void " << writerClass(r.index, r.valueType()) << "::write(" << constRef(t)
              << " value, QvStreamBuf* stream) const {\n";
            if (r.head == 'X') {
                // Every object body begins with the null test; keep it while the record is missing.
                if (r.kind == "obj") o << "  if (!value) throw QvError(eInvalidInput);\n";
                o << "  (void)value;\n  (void)stream;\n  throw QvError_NoWriteBody(\"class " << r.index << " "
                  << (r.kind == "pair" ? r.type : "QvBm" + r.name) << " has no write body in this module\");\n}\n\n";
                return;
            }
            if (r.kind == "obj") {
                const std::string c = "QvBm" + r.name;
                o << "  const QvSmartPtr<" << c << "> object(value);\n"
                  << "  if (!object) throw QvError(eInvalidInput);\n";
                if (m.nesting.count(&r)) o << "  const WriteDepthGuard depth;\n";
                o
                  << "  notifyListeners(m_context, object.get());\n"
                  << "  " << c << "InternalImpl* impl = " << c << "InternalImpl::getInternalImpl(object);\n";
                if (r.base >= 0) {
                    const Record* b = m.side.find(r.base);
                    o << "  {  // base part\n    " << writerClass(r.base, b->valueType()) << " base(m_context);\n"
                      << "    base.write(castToBase<QvBm" << b->name << ">(object), stream);\n  }\n";
                } else if (const Record* n = m.side.namedBase(r)) {
                    o << "  {  // base part, by the platform's named writer\n    " << writerClass(n->index, n->type)
                      << " base(m_context);\n    base.write(castToBase<QvBm" << namedTypes(n->type).at(0).name
                      << ">(object), stream);\n  }\n";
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

    // The headers a record's write body needs: its class, its base chain, its fields' types and
    // the writers its forms call.
    void bodyNeeds(const Record& r, Unit& u) const {
        headersOfType(om, r.valueType(), u.system);
        std::set<int> seen;
        for (const Record* b = &r; b && b->base >= 0 && seen.insert(b->index).second;) {
            b = side.find(b->base);
            if (!b) break;
            u.local.insert(plan.declHeaderOf.at(b));
            headersOfType(om, b->valueType(), u.system);
        }
        if (const Record* n = side.namedBase(r)) {
            u.local.insert(plan.declHeaderOf.at(n));
            headersOfType(om, n->type, u.system);
        }
        for (const Field& f : r.fields) {
            headersOfType(om, f.type, u.system);
            formNeeds(side, plan, om, f.form, u);
            if (!f.prop.empty()) u.local.insert(get("property names header"));
        }
    }

    // ---- entry functions ----------------------------------------------------------------------

    // The value type of the writer the entry of e builds.
    std::string entryValueType(const Record& r) const { return cppType(r.head == 'N' ? r.type : r.valueType()); }

    void entry(const Record& r, const EntryRow& e, Unit& u) const {
        std::ostream& s = u.text;
        if (standIn(r)) {
            u.system.insert("strake/standin.h");
            s << "void writerEntry" << e.index
              << "(const QvBmGenericObjectWriterContext&, const QvLmVariant& value, QvStreamBuf*) {\n"
              << "  writeStandIn(value, qvbmStandInClass(" << om.standInRow.at(r.name) << "), " << e.index << ");\n}\n\n";
            return;
        }
        Rule rule;
        std::string error;
        if (!parseRule(e.conversion, rule, error)) throw std::runtime_error(e.file + ": " + error);
        headersOfType(om, e.type, u.system);
        headersOfType(om, e.conversion, u.system);
        headersOfType(om, r.head == 'N' ? r.type : r.valueType(), u.system);
        const std::string T = entryValueType(r);
        const std::string W = "CustomDirectWriter<Id<" + std::to_string(e.index) + ">, " + T + ">";
        s << "void writerEntry" << e.index << kEntrySignature << " {\n"
          << "  const " << W << " writer(context);\n"
          << "  " << (T.back() == '*' ? T + " const" : "const " + T) << " converted = " << ruleExpr(rule, e.type, "value")
          << ";\n";
        if (e.writer == "own-direct") s << "  writer." << W << "::write(converted, stream);\n";
        else s << "  static_cast<const QvBmWriter<" << T << ">&>(writer).write(converted, stream);\n";
        s << "}\n\n";
    }

    // ---- the sweep of the tests ---------------------------------------------------------------

    // The records the class-writer sweep covers: the stand-ins the entry tables add are swept
    // through the entry functions instead.
    static bool swept(const Record& r) { return r.head != 'N' && r.chunk != "entries"; }
    std::string sweepName(const Record& r) const {
        return "sweep" + std::to_string(r.index) + "_" + std::to_string(&r - side.records.data());
    }
    void sweep(const Record& r, std::ostream& s) const {
        const std::string make = r.kind == "obj" ? "QvBm" + r.name + "::createObject()" : cppType(r.valueType()) + "{}";
        s << "void " << sweepName(r) << "(const QvBmGenericObjectWriterContext& c, QvStreamBuf* s) { "
          << writerClass(r.index, r.valueType()) << "(c).write(" << make << ", s); }\n";
    }

    // ---- one shard ----------------------------------------------------------------------------

    std::string shard(const Shard& sh) const {
        Unit u;
        std::ostringstream bodies, entries, sweeps;
        u.local.insert("write_support.h");
        u.local.insert(declHeader(side, sh));
        Body b{*this, bodies};
        size_t from = 0, to = 0;
        if (!sh.records.empty()) {
            for (const Record& r : side.records) {
                if (r.file != sh.file) continue;
                ++to;
                if (&r == sh.records.front()) from = to;
            }
        }
        for (const Record* r : sh.records) {
            if (r->head != 'N' && !standIn(*r)) {
                bodyNeeds(*r, u);
                b.body(*r);
            }
            if (auto e = entryOf.find(r); e != entryOf.end()) {
                u.local.insert("convert.h");
                u.local.insert(get("converters header"));
                Unit eu;
                entry(*r, *e->second, eu);
                entries << eu.text.str();
                u.system.insert(eu.system.begin(), eu.system.end());
            }
            if (swept(*r)) sweep(*r, sweeps);
        }
        u.lead = {"Generated by schemagen from " + side.name + "/" + sh.file + "; do not edit.",
                  sh.records.empty() ? std::string("Part " + std::to_string(sh.k + 1) + " of " + std::to_string(sh.count) +
                                                   " of that file's records: the file holds too few for it.")
                                     : "The class writers of records " + std::to_string(from) + " to " +
                                           std::to_string(from + sh.records.size() - 1) +
                                           " of that file, and the entry functions of their indices."};
        u.text << "\nnamespace " << ns << "::Writers {\n\nusing namespace " << ns << "::Internals;\n\n"
               << bodies.str();
        if (!sweeps.str().empty())
            u.text << "// The sweep of the tests: each class writer given a default value.\n" << sweeps.str() << "\n";
        u.text << "}  // namespace " << ns << "::Writers\n";
        if (!entries.str().empty())
            u.text << "\nnamespace " << ns << "::Writers::Entries {\n\nusing namespace " << ns << "::Converters;\n\n"
                   << entries.str() << "}  // namespace " << ns << "::Writers::Entries\n";
        return u.render();
    }

    // ---- the tables and headers of the whole side ---------------------------------------------

    std::string propertyNamesHeader() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/" + side.tables.propertyFile + "; do not edit.",
                  "The property names the class writers look properties up by."};
        u.once = true;
        u.system.insert("strake/qvstring.h");
        u.text << "\nnamespace " << ns << "::Internals::PropertyNames {\n";
        for (const auto& p : props) u.text << "extern const QvString k" << p << ";\n";
        u.text << "}  // namespace " << ns << "::Internals::PropertyNames\n";
        return u.render();
    }

    std::string propertyNamesSource() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/" + side.tables.propertyFile + "; do not edit.",
                  "The property-name strings, built when the module is loaded."};
        u.local.insert(get("property names header"));
        u.text << "\nnamespace " << ns << "::Internals::PropertyNames {\n";
        for (const auto& p : props) u.text << "const QvString k" << p << "(u\"" << p << "\");\n";
        u.text << "}  // namespace " << ns << "::Internals::PropertyNames\n";
        return u.render();
    }

    std::vector<const EntryRow*> sortedEntries() const {
        std::vector<const EntryRow*> sorted;
        for (const EntryRow& e : side.tables.entries) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](const EntryRow* a, const EntryRow* b) { return a->index < b->index; });
        return sorted;
    }

    std::string entriesHeader() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/entries; do not edit.",
                  "The table of the writer entry functions, one per registered class index."};
        u.once = true;
        for (const char* h : {"strake/writing.h", "cstddef", "cstdint"}) u.system.insert(h);
        u.text << "\nnamespace " << ns << "::Writers::Entries {\n\n"
               << "using EntryFunction = void (*)" << kEntrySignature << ";\n"
               << "struct EntryRegistration {\n  uint32_t index;\n  EntryFunction function;\n};\n"
               << "// Every registered index, ascending.\nextern const EntryRegistration kRegistrations[];\n"
               << "inline constexpr size_t kRegistrationCount = " << side.tables.entries.size() << ";\n\n"
               << "}  // namespace " << ns << "::Writers::Entries\n";
        return u.render();
    }

    std::string registration() const {
        Unit u;
        u.lead = {"Generated by schemagen from " + side.name + "/entries; do not edit.",
                  "The registration table: every class index with its entry function, ascending."};
        u.local.insert(get("entries header"));
        const auto sorted = sortedEntries();
        u.text << "\nnamespace " << ns << "::Writers::Entries {\n\n";
        for (const EntryRow* e : sorted) u.text << "void writerEntry" << e->index << kEntrySignature << ";\n";
        std::ostringstream rows;
        for (const EntryRow* e : sorted) rows << "    {" << e->index << ", &writerEntry" << e->index << "},\n";
        u.text << "\n" << constTable("EntryRegistration kRegistrations", rows.str(), sorted.size());
        if (!sorted.empty()) u.text << "static_assert(sizeof kRegistrations / sizeof kRegistrations[0] == kRegistrationCount);\n";
        u.text << "\n}  // namespace " << ns << "::Writers::Entries\n";
        return u.render();
    }

    // What writing a default value of a class gives, in write order (its base part first, then
    // its fields): the first field that cannot take its default decides. A sub-object or member
    // object is null (295), a fixed-length array or property is empty (the invalid-index error), a class on
    // the way has no write body (the not-built error naming it); anything else writes. The
    // generated SweepOutcome has the enumerators of Kind, named by kKindNames in the same order.
    enum class Kind { Writes, NotBuilt, NullMember, ShortFixedArray };
    static constexpr const char* kKindNames[] = {"Writes", "NotBuilt", "NullMember", "ShortFixedArray"};
    static_assert(sizeof kKindNames / sizeof kKindNames[0] == static_cast<size_t>(Kind::ShortFixedArray) + 1);
    static const char* name(Kind k) { return kKindNames[static_cast<int>(k)]; }
    struct Outcome {
        Kind kind = Kind::Writes;
        int blocker = -1;  // the class without a write body
        bool writes() const { return kind == Kind::Writes; }
    };
    Outcome outcome(const Record& r) const {
        if (!r.transcribed()) return {Kind::NotBuilt, r.index};
        if (r.base >= 0) {
            const Record* b = side.find(r.base);
            if (!b) return {Kind::NotBuilt, r.base};
            const Outcome o = outcome(*b);
            if (!o.writes()) return o;
        }
        for (const Field& f : r.fields) {
            const Outcome o = outcome(f.form, f.type);
            if (!o.writes()) return o;
        }
        return {};
    }
    Outcome outcome(const Form& f, const std::string& type) const {
        switch (f.kind) {
        case Form::Class: {
            const Record* r = recordOfForm(side, f);
            if (!r || r->head == 'N') return {};
            if (r->kind == "obj") return {Kind::NullMember};
            return outcome(*r);
        }
        case Form::Fix: {
            // A property holding an array is empty by default, like a QvArray.
            if (normType(type) == "QvLmVariant") return f.n > 0 ? Outcome{Kind::ShortFixedArray} : Outcome{};
            std::string elem, cont;
            if (!elementType(type, elem, cont)) return {};
            if (cont == "QvArray") return f.n > 0 ? Outcome{Kind::ShortFixedArray} : Outcome{};
            return f.kids.empty() ? Outcome{} : outcome(f.kids[0], elem);
        }
        default:
            return {};
        }
    }

    // The sweep's table: per class its writer of a default value and what that must give.
    std::string sweepHeader() const {
        Unit u;
        u.lead = {"Generated by schemagen from the " + side.name + " schema files; do not edit.",
                  "The sweep of the tests: each class writer given a default value, and what it must give."};
        u.once = true;
        for (const char* h : {"strake/writing.h", "cstddef", "cstdint"}) u.system.insert(h);
        std::string kinds;
        for (const char* k : kKindNames) kinds += (kinds.empty() ? "" : ", ") + std::string(k);
        u.text << "\nnamespace " << ns << "::Writers {\n\n"
               << "// Writes: the body completes. NotBuilt: the not-built error naming `blocker`. NullMember: 295 at a\n"
               << "// null sub-object or member object. ShortFixedArray: the invalid-index error at an empty fixed-length array.\n"
               << "enum class SweepOutcome { " << kinds << " };\n\n"
               << "struct SweepEntry {\n  uint32_t index;\n  const char* name;\n  SweepOutcome expected;\n"
               << "  int32_t blocker;\n"
               << "  // Levels of the class with a write body that tell the listeners (0 for values and pairs).\n"
               << "  int levels;\n  void (*write)(const QvBmGenericObjectWriterContext&, QvStreamBuf*);\n};\n\n"
               << "const SweepEntry* sweepEntries(size_t& count);\n\n}  // namespace " << ns << "::Writers\n";
        return u.render();
    }

    std::string sweepTable() const {
        Unit u;
        u.lead = {"Generated by schemagen from the " + side.name + " schema files; do not edit.",
                  "One entry per class: writes a default value of the class through its class writer."};
        u.local.insert(stem() + "_sweep.h");
        std::ostringstream decl, rows;
        size_t count = 0;
        for (const Record& r : side.records) {
            if (!swept(r)) continue;
            ++count;
            int levels = 0;
            if (r.kind == "obj")
                for (const Record* b = &r; b && b->transcribed(); b = b->base >= 0 ? side.find(b->base) : nullptr) ++levels;
            const Outcome o = outcome(r);
            decl << "void " << sweepName(r) << "(const QvBmGenericObjectWriterContext& c, QvStreamBuf* s);\n";
            rows << "    {" << r.index << ", \"" << (r.kind == "pair" ? r.type : r.name) << "\", SweepOutcome::" << name(o.kind)
                 << ", " << o.blocker << ", " << levels << ", &" << sweepName(r) << "},\n";
        }
        u.text << "\nnamespace " << ns << "::Writers {\n\n" << decl.str() << "\nnamespace {\n\n"
               << constTable("SweepEntry kRows", rows.str(), count) << "constexpr size_t kRowCount = " << count
               << ";\n\n}  // namespace\n\n"
               << "const SweepEntry* sweepEntries(size_t& count) {\n  count = kRowCount;\n"
               << "  return kRowCount ? kRows : nullptr;\n}\n\n}  // namespace " << ns << "::Writers\n";
        return u.render();
    }

    std::string umbrella() const {
        Unit u;
        u.lead = {"Generated by schemagen from the " + side.name + " schema files; do not edit.",
                  "Every class writer of the side, the property names and the object model, for code that uses",
                  "many of them; generated code includes the headers of what it names instead."};
        u.once = true;
        u.local.insert("write_support.h");
        u.local.insert(get("property names header"));
        for (const Shard& s : plan.shards) u.local.insert(declHeader(side, s));
        u.system.insert("strake/named_writers" + side.name + ".h");
        u.system.insert("strake/qvbm_classes.h");
        return u.render();
    }
};

}  // namespace

void emitWriteModule(const Model& model, const ObjectModel& om, const Side& side, const ShardCounts& shards, Output& out) {
    const ShardPlan plan = planShards(side, shards);
    const WriteModule m(model, om, side, plan);
    for (const Shard& s : plan.shards) {
        out.write(declHeader(side, s), m.declarations(s));
        out.write(shardSource(side, s), m.shard(s));
    }
    const std::string stem = m.stem();
    out.write(m.get("property names header"), m.propertyNamesHeader());
    out.write(stem + "_propnames.cpp", m.propertyNamesSource());
    out.write(m.get("entries header"), m.entriesHeader());
    out.write(stem + "_registration.cpp", m.registration());
    out.write(stem + "_sweep.h", m.sweepHeader());
    out.write(stem + "_sweep.cpp", m.sweepTable());
    out.write(m.get("umbrella header"), m.umbrella());
    const ConverterRules rules = emitConverters(side, om, m.get("converters header"));
    out.write(m.get("converters header"), rules.header);
    out.write(stem + "_converters.cpp", rules.source);
}

}  // namespace schemagen
