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
    std::vector<std::string> queue;  // handle:N, static:N, data
    int created = 0;
    int read = 0;
    std::string outcome = "reads";  // or why the read stops: elsewhere, unavailable, notbuilt, cycle, storage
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

    void bytes(int n, Stream& s) const {
        // In eight-byte words where they fit, then single bytes: the same bytes either way.
        for (; n >= 8; n -= 8) s.number("uint64");
        for (; n > 0; --n) s.put("uint8", std::to_string(s.value() % 126 + 1));
    }

    // A value in the stand-in byte form of its type, as the named readers and the loader's
    // readers read it (strake/standin_values.h, the loader's readers).
    void value(const std::string& type, Stream& s) const {
        const std::string ty = canonType(type);
        if (s.stopped()) return;
        if (ty == "int32" || isEnumType(ty)) return s.number("int32");
        if (ty == "uint32") return s.number("uint32");
        if (ty == "int16") return s.number("int16");
        if (ty == "uint16") return s.number("uint16");
        if (ty == "uint8" || ty == "int8") return s.put(ty, std::to_string(s.value() % 126 + 1));
        if (ty == "int64") return s.number("int64");
        if (ty == "uint64") return s.number("uint64");
        if (ty == "bool") return s.put("bool", "1");
        if (ty == "double" || ty == "float") return s.put(ty, std::to_string(s.value()) + ".5");
        if (ty == "QvString" || ty == "QvBmVizudTypeId") return s.put("string", "v" + std::to_string(s.value()));
        if (ty == "QvTimeStamp") return s.number("int64");
        if (ty == "QvGUID") return bytes(16, s);
        if (ty == "QvBmDatabase*") return s.put("uint8", "1");
        if (ty == "QvLmClass*") return s.put("string", "v" + std::to_string(s.value()));
        if (ty == "QvLmProperty*") {
            s.put("string", "v" + std::to_string(s.value()));
            return s.put("string", "v" + std::to_string(s.value()));
        }
        if (ty == "QvLmVariant") {
            s.put("int32", "6");  // an int32 variant
            return s.number("int32");
        }
        static const std::map<std::string, int> doubles = {{"QvGePoint2d", 2},   {"QvGeVector2d", 2},  {"QvGePoint3d", 3},
                                                           {"QvGeVector3d", 3},  {"QvGeExtents2d", 4}, {"QvGeExtents3d", 6},
                                                           {"QvGeMatrix3d", 16}};
        if (auto d = doubles.find(ty); d != doubles.end()) {
            for (int i = 0; i < d->second; ++i) s.put("double", std::to_string(s.value()) + ".5");
            return;
        }
        // The ids that hold an element id, the platform's own among them: the handle.
        if (ty == "QvBmObjectId" || ty == "QvDbHandle" || model.platform().has(ty, "element id") ||
            (model.platform().has(ty, "platform type") && ty.size() > 2 && ty.compare(ty.size() - 2, 2, "Id") == 0))
            return s.number("uint64");
        if (model.platform().has(ty, "number id")) return s.number(model.platform().valueType(ty, "number id"));
        std::string head;
        std::vector<std::string> args;
        if (splitTemplate(ty, head, args)) {
            if (head == "QvSmartPtr") {
                // A presence byte: a new object of the class, announced to the listeners.
                s.put("uint8", "1");
                ++s.created;
                return;
            }
            if (head == "std::pair" && args.size() == 2) {
                value(args[0], s);
                return value(args[1], s);
            }
            if ((head == "QvArray" || head == "std::set") && !args.empty()) {
                s.put("int32", "1");
                return value(args[0], s);
            }
            if (head == "std::map" && args.size() >= 2) {
                s.put("int32", "1");
                value(args[0], s);
                return value(args[1], s);
            }
        }
        if (const int n = structBytes(ty)) return bytes(n, s);
        s.stop("unavailable", "form of " + ty);
    }

    // The value of a platform reader the loader holds: its value type's form, but for the readers
    // that read nothing and fill or make their object.
    void platformValue(const std::string& reader, const std::string& type, bool creates, Stream& s) const {
        if (reader == "TableData201220230Reader") {
            if (creates) ++s.created;
            return;
        }
        value(type, s);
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

    void handle(Stream& s) const {
        const int v = s.value();
        s.put("int16", std::to_string(v));
        if (!s.stopped()) s.queue.push_back("handle:" + std::to_string(v));
    }

    void form(const Form& f, const std::string& type, Stream& s) const {
        if (s.stopped()) return;
        switch (f.kind) {
        case Form::Prim:
            return value(model.platform().valueType(f.name, "reader") == "enum" ? "int32" : model.platform().valueType(f.name, "reader"), s);
        case Form::Named: {
            const Record* n = side.named(f.name);
            if (!n || !available(*n)) return s.stop("unavailable", f.name);
            return value(n->type, s);
        }
        case Form::Class:
            return classRead(f.index, f.common, true, s);
        case Form::Handle:
            return handle(s);
        case Form::Static: {
            const int v = s.value();
            s.put("uint32", std::to_string(v));
            if (!s.stopped()) s.queue.push_back("static:" + std::to_string(v));
            return;
        }
        case Form::Count: {
            std::set<int> seen;
            if (reaches(f.kids.at(0), s, seen)) return s.put("int32", "0");
            std::string elem, cont;
            elementType(type, elem, cont);
            s.put("int32", "1");
            return form(f.kids.at(0), elem, s);
        }
        case Form::Fix: {
            std::set<int> seen;
            if (reaches(f.kids.at(0), s, seen)) return s.stop("cycle", f.text);
            std::string elem, cont;
            elementType(type, elem, cont);
            for (int i = 0; i < f.n; ++i) form(f.kids.at(0), elem, s);
            return;
        }
        case Form::Colour:
            if (f.kids.at(0).kind == Form::Fix) {
                for (int i = 0; i < f.kids[0].n; ++i) form(f.kids[0].kids.at(0), "uint32", s);
                return;
            }
            return form(f.kids.at(0), "uint32", s);
        case Form::Single:
            // Exactly one id, so that the setter receives it.
            s.put("int32", "1");
            return form(f.kids.at(0).kids.at(0), type, s);
        case Form::Resolve:
        case Form::Flag:
        case Form::As:
        case Form::NonZero:
        case Form::NewObj:
            return form(f.kids.at(0), type, s);
        case Form::Queue:
            if (f.name == "handles") return form(f.kids.at(0), "QvArray<QvBmCondInt16>", s);
            form(f.kids.at(0), type, s);
            if (!s.stopped()) s.queue.push_back("data");
            return;
        default:
            return s.stop("unavailable", f.text);
        }
    }

    // A class reader of index `index`: one that creates its object (`creates`) or the base part
    // of the object being read.
    void classRead(int index, bool common, bool creates, Stream& s) const {
        if (s.stopped()) return;
        const Record* r = common ? nullptr : side.find(index);
        if (!r || r->head == 'X' || r->common()) {
            // Read elsewhere: the platform reader installed for an sdk row, else no body here.
            const ReaderTables::Entry* e = common ? nullptr : t.entry(index);
            if (e && e->sdkReader()) return platformValue(e->sdkReaderName(), e->valueType(), creates, s);
            return s.stop("elsewhere", std::to_string(index));
        }
        record(*r, creates, s);
    }

    void record(const Record& r, bool creates, Stream& s) const {
        if (r.kind == "pair") {
            for (const Field& f : r.fields) form(f.form, f.type, s);
            return;
        }
        if (std::find(s.classes.begin(), s.classes.end(), r.index) != s.classes.end()) return s.stop("cycle", std::to_string(r.index));
        s.classes.push_back(r.index);
        if (r.kind == "obj" && creates) ++s.created;
        // The unused-storage classes are the host's: none is registered where the sweep runs.
        if (r.attrs.count("storage")) s.stop("storage", r.attrs.at("storage"));
        if (r.basePart() >= 0) classRead(r.basePart(), r.attrs.count("commonbase") != 0, false, s);
        for (const Field& f : r.fields) form(f.form, f.type, s);
        if (r.kind == "obj" && creates && r.attrs.count("compose") && !s.stopped()) ++s.read;
        s.classes.pop_back();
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
            record(*r, true, s);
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

std::string readStreamTable(const Model& model, const ObjectModel& om, const Side& side) {
    const StreamPlanner p{model, om, side, side.readerTables};
    std::ostringstream o;
    o << "# Generated by schemagen from the " << side.name << " schema files and entries.tab; do not edit.\n"
      << "# The read sweep of the tests, one registered index per line:\n"
      << "#   index | outcome | blocker | values written | objects created | objects read | queue entries\n"
      << "# outcome: reads, or why the read stops (elsewhere: a class read by another module; unavailable: a\n"
      << "# reader without a byte form here; notbuilt: no read body; cycle: a class that holds itself;\n"
      << "# storage: a class with unused-storage members, whose storage class the host registers), and\n"
      << "# blocker the class or reader it stops at. Values as kind:value; queue entries handle:N, static:N, data.\n";
    for (const auto& e : side.readerTables.entries) {
        const Stream s = p.plan(e);
        o << e.index << " | " << s.outcome << " | " << s.blocker << " | " << joined(s.tokens, " ") << " | " << s.created
          << " | " << s.read << " | " << joined(s.queue, " ") << "\n";
    }
    return o.str();
}

}  // namespace schemagen
