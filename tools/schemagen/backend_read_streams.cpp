// Backend that emits the stream table of the read sweep of the tests: for every registered index
// of a read side, the stream its records describe, as the primitive values to write (kind and
// chosen value, in read order), and what reading it must give: the objects the listeners hear of,
// the composed objects they are told of, and the queue's entries. A read that reaches a reader
// this module does not hold gives instead the one word saying why and the reader it stops at,
// with the values written before it. Every value is chosen here from the records: a count of 1
// (0 where the item would reach a class already being read), numbers counted up from 1 so that
// no two values of a stream are equal, true for a bool.
#include "module.h"
#include "reader_tables.h"
#include "text.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace schemagen {

namespace {

struct Stream {
    std::vector<std::string> tokens;
    std::vector<std::string> queue;    // handle:N, static:N, data
    std::vector<std::string> getters;  // Name=value of the entry object's setters, as shown
    int created = 0;
    int read = 0;
    std::string outcome = "reads";  // or why the read stops: elsewhere, unavailable, notbuilt, cycle
    std::string blocker = "-";
    int next = 1;
    std::vector<int> classes;  // the class records being read, outermost first

    bool stopped() const { return outcome != "reads"; }
    void stop(const std::string& why, const std::string& at) {
        if (stopped()) return;
        outcome = why;
        blocker = at;
    }
    int value() { return next++; }
    void put(const std::string& kind, const std::string& v) {
        if (!stopped()) tokens.push_back(kind + ":" + v);
    }
    void number(const std::string& kind) { put(kind, std::to_string(value())); }
};

struct StreamPlanner {
    const Model& model;
    const ObjectModel& om;
    const Side& side;
    const ReaderTables& t;

    bool available(const Record& n) const {
        return model.platform().has(n.name, "named reader") || model.platform().has(n.name, "platform reader");
    }

    // The bytes of a value struct: its stated size (an opaque one without it: 8); 0 for a type
    // that is none, or one with members and no size.
    int structBytes(const std::string& type) const {
        if (!startsWith(type, "QvBm")) return 0;
        auto it = om.vals.find(type.substr(4));
        if (it == om.vals.end()) return 0;
        if (it->second.size) return it->second.size;
        return it->second.fields.empty() ? 8 : 0;
    }

    // Bytes in eight-byte words where they fit, then single bytes; shown as their hex.
    std::string bytes(int n, Stream& s) const {
        std::string shown;
        static const char kDigits[] = "0123456789abcdef";
        for (; n > 0;) {
            const int v = s.value();
            const int width = n >= 8 ? 8 : 1;
            const unsigned long long word = width == 8 || v <= 126 ? unsigned(v) : unsigned(v % 126 + 1);
            s.put(width == 8 ? "uint64" : "uint8", std::to_string(word));
            for (int i = 0; i < width; ++i) {
                const unsigned b = unsigned(word >> (8 * i)) & 255;
                shown += kDigits[b >> 4];
                shown += kDigits[b & 15];
            }
            n -= width;
        }
        return shown;
    }

    static std::string number(Stream& s, const std::string& kind) {
        const std::string v = std::to_string(s.value());
        s.put(kind, v);
        return v;
    }
    static std::string decimal(Stream& s, const std::string& kind) {
        const std::string v = std::to_string(s.value()) + ".5";
        s.put(kind, v);
        return v;
    }
    static std::string text(Stream& s) {
        const std::string v = "v" + std::to_string(s.value());
        s.put("string", v);
        return v;
    }

    // A value in the stand-in byte form of its type, as the named readers and the loader's
    // readers read it (strake/standin_values.h, the loader's readers), or with `members` as the
    // common readers' stand-in does (strake/common_reader_forms.h: a value struct with members
    // member by member); returns the value as the read sweep's probes show it
    // (tests/gleaner/support/sweep_probe.h), "?" where they show none.
    std::string value(const std::string& type, Stream& s, bool members = false) const {
        const std::string ty = canonType(type);
        if (s.stopped()) return "?";
        if (ty == "int32" || isEnumType(ty)) return number(s, "int32");
        if (ty == "uint32" || ty == "int16" || ty == "uint16" || ty == "int64" || ty == "uint64") return number(s, ty);
        if (ty == "uint8" || ty == "int8") {
            const int n = s.value();
            const std::string v = std::to_string(n <= 126 ? n : n % 126 + 1);
            s.put(ty, v);
            return v;
        }
        if (ty == "bool") {
            s.put("bool", "1");
            return "1";
        }
        if (ty == "double" || ty == "float") return decimal(s, ty);
        if (ty == "QvString" || ty == "QvBmVizudTypeId") return text(s);
        if (ty == "QvTimeStamp") return number(s, "int64");
        if (ty == "QvGUID") return bytes(16, s);
        if (ty == "QvBmDatabase*") {
            s.put("uint8", "1");
            return "null";  // the stand-in has no document to hand out
        }
        if (ty == "QvLmClass*") {
            text(s);
            return "ptr";
        }
        if (ty == "QvLmProperty*") {
            text(s);
            text(s);
            return "ptr";
        }
        if (ty == "QvLmVariant") {
            s.put("int32", "6");  // an int32 variant
            number(s, "int32");
            return "?";
        }
        if (const Catalogue::Entry* g = model.platform().geometry(ty)) {
            std::string shown;
            for (int i = 0; i < g->fewestBytes / 8; ++i) shown += (i ? "," : "") + decimal(s, "double");
            return shown;
        }
        // The ids that hold an element id, the platform's own among them: the handle.
        if (ty == "QvBmObjectId" || ty == "QvDbHandle" || model.platform().has(ty, "element id") ||
            (model.platform().has(ty, "platform type") && ty.size() > 2 && ty.compare(ty.size() - 2, 2, "Id") == 0))
            return "#" + number(s, "uint64");
        if (model.platform().has(ty, "number id")) return number(s, model.platform().valueType(ty, "number id"));
        std::string head;
        std::vector<std::string> args;
        if (splitTemplate(ty, head, args)) {
            if (head == "QvSmartPtr") {
                // A presence byte: a new object of the class, announced to the listeners.
                s.put("uint8", "1");
                ++s.created;
                return "obj";
            }
            if (head == "std::pair" && args.size() == 2) {
                const std::string a = value(args[0], s, members);
                return pairShown(a, value(args[1], s, members));
            }
            if (head == "std::array" && args.size() == 2) {
                // Its items, no count (a form of the common readers' stand-in only).
                std::vector<std::string> items;
                for (int i = 0, n = std::stoi(args[1]); i < n; ++i) items.push_back(value(args[0], s, members));
                return listShown(items);
            }
            if ((head == "QvArray" || head == "std::set") && !args.empty()) {
                s.put("int32", "1");
                return listShown({value(args[0], s, members)});
            }
            if (head == "std::map" && args.size() >= 2) {
                s.put("int32", "1");
                const std::string k = value(args[0], s, members);
                return listShown({pairShown(k, value(args[1], s, members))});
            }
        }
        if (members && startsWith(ty, "QvBm"))
            if (auto v = om.vals.find(ty.substr(4)); v != om.vals.end() && !v->second.fields.empty()) {
                for (const Field* f : v->second.fields) value(f->type, s, true);
                return "?";
            }
        if (const int n = structBytes(ty)) {
            // A value struct with members is read as its bytes but shown by no probe.
            const std::string shown = bytes(n, s);
            const auto v = om.vals.find(ty.substr(4));
            return v != om.vals.end() && !v->second.fields.empty() ? "?" : shown;
        }
        s.stop("unavailable", "form of " + ty);
        return "?";
    }

    static bool unknown(const std::string& v) { return v.find('?') != std::string::npos; }
    static std::string pairShown(const std::string& a, const std::string& b) {
        return unknown(a) || unknown(b) ? "?" : "(" + a + " " + b + ")";
    }
    static std::string listShown(const std::vector<std::string>& items) {
        std::string o = "[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (unknown(items[i])) return "?";
            o += (i ? " " : "") + items[i];
        }
        return o + "]";
    }

    // The value of a platform reader the loader holds: its value type's form, but for the readers
    // that read nothing and fill or make their object.
    std::string platformValue(const std::string& reader, const std::string& type, bool creates, Stream& s) const {
        if (reader == "TableData201220230Reader") {
            if (creates) ++s.created;
            return "obj";
        }
        return value(type, s);
    }

    // Whether reading form f can reach one of the classes being read.
    bool reaches(const Form& f, const Stream& s, std::set<int>& seen) const {
        if (f.kind == Form::Class && !f.common) {
            if (std::find(s.classes.begin(), s.classes.end(), f.index) != s.classes.end()) return true;
            if (!seen.insert(f.index).second) return false;
            if (const Record* r = side.find(f.index)) {
                if (r->basePart() >= 0) {
                    Form b;
                    b.kind = Form::Class;
                    b.index = r->basePart();
                    b.common = r->attrs.count("commonbase") != 0;
                    if (reaches(b, s, seen)) return true;
                }
                for (const Field& fl : r->fields)
                    if (reaches(fl.form, s, seen)) return true;
            }
            return false;
        }
        for (const Form& k : f.kids)
            if (reaches(k, s, seen)) return true;
        return false;
    }

    std::string handle(Stream& s) const {
        const int v = s.value();
        s.put("int16", std::to_string(v));
        if (!s.stopped()) s.queue.push_back("handle:" + std::to_string(v));
        return "?";
    }

    // Writes the values form f reads and returns the value it gives, as the probes show it.
    std::string form(const Form& f, const std::string& type, Stream& s) const {
        if (s.stopped()) return "?";
        switch (f.kind) {
        case Form::Prim: {
            const std::string t = model.platform().valueType(f.name, "reader");
            return value(t == "enum" ? "int32" : t, s);
        }
        case Form::Named: {
            const Record* n = side.named(f.name);
            if (!n || !available(*n)) {
                s.stop("unavailable", f.name);
                return "?";
            }
            return value(n->type, s);
        }
        case Form::Class:
            return classRead(f.index, f.common, true, false, s);
        case Form::Handle:
            return handle(s);
        case Form::Static: {
            const int v = s.value();
            s.put("uint32", std::to_string(v));
            if (!s.stopped()) s.queue.push_back("static:" + std::to_string(v));
            return "?";
        }
        case Form::Count: {
            std::set<int> seen;
            if (reaches(f.kids.at(0), s, seen)) {
                s.put("int32", "0");
                return "[]";
            }
            std::string elem, cont;
            elementType(type, elem, cont);
            s.put("int32", "1");
            return listShown({form(f.kids.at(0), elem, s)});
        }
        case Form::Fix: {
            std::set<int> seen;
            if (reaches(f.kids.at(0), s, seen)) {
                s.stop("cycle", f.text);
                return "?";
            }
            std::string elem, cont;
            elementType(type, elem, cont);
            std::vector<std::string> items;
            for (int i = 0; i < f.n; ++i) items.push_back(form(f.kids.at(0), elem, s));
            return listShown(items);
        }
        case Form::Colour:
            if (f.kids.at(0).kind == Form::Fix) {
                for (int i = 0; i < f.kids[0].n; ++i) form(f.kids[0].kids.at(0), "uint32", s);
                return "?";
            }
            form(f.kids.at(0), "uint32", s);
            return "?";
        case Form::Single:
            // Exactly one id, so that the setter receives it.
            s.put("int32", "1");
            return form(f.kids.at(0).kids.at(0), type, s);
        case Form::NonZero:
            form(f.kids.at(0), type, s);
            return "1";
        case Form::NewObj:
            form(f.kids.at(0), type, s);
            return "obj";
        case Form::As: {
            // A float widened, an id taken as another id: shown alike; a schedule field id's
            // number is not shown here.
            const std::string v = form(f.kids.at(0), type, s);
            return canonType(type) == "int32" ? "?" : v;
        }
        case Form::Resolve:
        case Form::Flag:
            return form(f.kids.at(0), type, s);
        case Form::Queue:
            if (f.name == "handles") form(f.kids.at(0), "QvArray<QvBmCondInt16>", s);
            else form(f.kids.at(0), type, s);
            if (!s.stopped() && f.name != "handles") s.queue.push_back("data");
            return "?";
        case Form::Poly:
        case Form::PolyArr:
        case Form::ObjPtrInit:
        case Form::AsFloat:
        case Form::NoCount:
        case Form::Optional:
        case Form::Blob:
        case Form::Convert:
        case Form::QueueClass:
            // Write forms: the validator lets none of them stand on the read side.
            break;
        }
        s.stop("unavailable", f.text);
        return "?";
    }

    // A class reader of index `index`: one that creates its object (`creates`) or the base part
    // of the object being read; `top`: the entry's own object, whose getters the sweep checks.
    std::string classRead(int index, bool common, bool creates, bool top, Stream& s) const {
        if (s.stopped()) return "?";
        const Record* r = side.find(index);
        if (common && r && r->head == 'X' && r->common()) {
            // The common readers' stand-in: an object is the target, or its presence byte.
            if (r->kind != "obj") return value(r->valueType(), s, true);
            if (!creates) return "obj";
            s.put("uint8", "1");
            ++s.created;
            return "obj";
        }
        if (common) r = nullptr;
        if (!r || r->head == 'X' || r->common()) {
            // Read elsewhere: the platform reader installed for an sdk row, else no body here.
            const ReaderTables::Entry* e = common ? nullptr : t.entry(index);
            if (e && e->sdkReader()) return platformValue(e->sdkReaderName(), e->valueType(), creates, s);
            s.stop("elsewhere", std::to_string(index));
            return "?";
        }
        return record(*r, creates, top, s);
    }

    // A setter's field: its value goes to set<getter>.
    static bool setter(const Field& f) {
        return !f.getter.empty() && f.prop.empty() && f.storage.empty() && f.dropped.empty();
    }

    std::string record(const Record& r, bool creates, bool top, Stream& s) const {
        if (r.kind == "pair") {
            std::vector<std::string> members;
            for (const Field& f : r.fields) members.push_back(form(f.form, f.type, s));
            return r.attrs.count("queued") || members.size() != 2 ? "?" : pairShown(members[0], members[1]);
        }
        if (std::find(s.classes.begin(), s.classes.end(), r.index) != s.classes.end()) {
            s.stop("cycle", std::to_string(r.index));
            return "?";
        }
        s.classes.push_back(r.index);
        if (r.kind == "obj" && creates) ++s.created;
        if (r.basePart() >= 0) classRead(r.basePart(), r.attrs.count("commonbase") != 0, false, top, s);
        for (const Field& f : r.fields) {
            const std::string v = form(f.form, f.type, s);
            if (top && r.kind == "obj" && setter(f) && !unknown(v)) s.getters.push_back(f.getter + "=" + v);
        }
        if (r.kind == "obj" && creates && r.attrs.count("compose") && !s.stopped()) ++s.read;
        s.classes.pop_back();
        return r.kind == "obj" ? "obj" : "?";
    }

    Stream plan(const ReaderTables::Entry& e) const {
        Stream s;
        const Record* r = side.find(e.index);
        if (!r) {
            auto [b, end] = side.namedByIndex.equal_range(e.index);
            for (auto it = b; it != end && !r; ++it) {
                const Record& n = side.records[it->second];
                if (!n.common() && cppType(n.type) == cppType(e.valueType())) r = &n;
            }
        }
        if (r && r->head == 'N') {
            if (!available(*r)) s.stop("unavailable", r->name);
            else value(r->type, s);
        } else if (r && r->head != 'X') {
            record(*r, true, true, s);
        } else if (e.sdkReader()) {
            platformValue(e.sdkReaderName(), e.valueType(), true, s);
        } else if (r) {
            s.stop("elsewhere", std::to_string(e.index));
        } else {
            s.stop("notbuilt", std::to_string(e.index));
        }
        return s;
    }
};

std::string joined(const std::vector<std::string>& items, const char* sep) {
    std::string o;
    for (const auto& i : items) o += (o.empty() ? "" : sep) + i;
    return o.empty() ? "-" : o;
}

}  // namespace

static bool hasProbe(const Record& r) { return r.head == 'C' && r.kind == "obj"; }

std::string readProbes(const ObjectModel& om, const Side& side, const std::vector<const Record*>& records,
                       std::set<std::string>& headers) {
    std::ostringstream o;
    std::set<int> declared;
    for (const Record* r : records) {
        if (!hasProbe(*r)) continue;
        headersOfType(om, r->valueType(), headers);
        const Record* base = r->basePart() >= 0 && !r->attrs.count("commonbase") ? side.find(r->basePart()) : nullptr;
        if (base && !hasProbe(*base)) base = nullptr;
        if (base && declared.insert(base->index).second)
            o << "void probe" << base->index << "(QvRxObject* object, Shown& shown);\n";
        declared.insert(r->index);
        const std::string c = "QvBm" + r->name;
        o << "void probe" << r->index << "(QvRxObject* object, Shown& shown) {\n";
        if (base) o << "  probe" << base->index << "(object, shown);\n";
        bool any = false;
        for (const Field& f : r->fields) any = any || StreamPlanner::setter(f);
        if (!any) {
            if (!base) o << "  (void)object;\n  (void)shown;\n";
            o << "}\n";
            continue;
        }
        o << "  " << c << "InternalImpl* impl = " << c << "InternalImpl::getInternalImpl(QvSmartPtr<" << c
          << ">(static_cast<" << c << "*>(object)));\n";
        for (const Field& f : r->fields)
            if (StreamPlanner::setter(f)) {
                o << "  shown.field(\"" << f.getter << "\", impl->get" << f.getter << "());\n";
                headersOfType(om, f.type, headers);
            }
        o << "}\n";
    }
    return o.str();
}

std::string readProbeTable(const Side& side) {
    std::ostringstream o, rows;
    o << "// Generated by schemagen from the " << side.name << " schema files; do not edit.\n"
      << "// The probes of the read sweep of the tests: per object class of the read records, by index.\n\n"
      << "#include \"sweep_probe.h\"\n\n#include <cstddef>\n\nnamespace gleaner::sweep {\n\n";
    std::map<int, const Record*> byIndex;
    for (const Record& r : side.records)
        if (hasProbe(r)) byIndex[r.index] = &r;
    for (const auto& [index, r] : byIndex) {
        o << "void probe" << index << "(QvRxObject* object, Shown& shown);\n";
        rows << "    {" << index << "u, &probe" << index << "},\n";
    }
    o << "\nnamespace {\n\n"
      << constTable("ProbeRow kProbes", rows.str(), byIndex.size())
      << "constexpr size_t kProbeCount = " << byIndex.size() << ";\n\n}  // namespace\n\n"
      << "const ProbeRow* probeRows(size_t& count) {\n  count = kProbeCount;\n  return kProbes;\n}\n\n}  // namespace "
         "gleaner::sweep\n";
    return o.str();
}

std::string readStreamTable(const Model& model, const ObjectModel& om, const Side& side) {
    const StreamPlanner p{model, om, side, side.readerTables};
    std::ostringstream o;
    o << "# Generated by schemagen from the " << side.name << " schema files and entries.tab; do not edit.\n"
      << "# The read sweep of the tests, one registered index per line:\n"
      << "#   index | outcome | blocker | values written | objects created | objects read | queue entries | getters\n"
      << "# outcome: reads, or why the read stops (elsewhere: a class read by another module; unavailable: a\n"
      << "# reader without a byte form here; notbuilt: no read body; cycle: a class that holds itself), and\n"
      << "# blocker the class or reader it stops at. Values as kind:value; queue entries handle:N, static:N, data;\n"
      << "# getters Name=value of the entry object's setters, as its probe shows them (sweep_probe.h of the tests).\n";
    for (const auto& e : side.readerTables.entries) {
        const Stream s = p.plan(e);
        o << e.index << " | " << s.outcome << " | " << s.blocker << " | " << joined(s.tokens, " ") << " | " << s.created
          << " | " << s.read << " | " << joined(s.queue, " ") << " | " << joined(s.getters, ";") << "\n";
    }
    return o.str();
}

}  // namespace schemagen
