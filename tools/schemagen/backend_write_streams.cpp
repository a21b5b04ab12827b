// Backend that emits the write sweep of the tests: per write shard a filler of each class its
// records describe (every field set to a value other than its default, chosen here from the
// record: numbers from the class index and a slot counted up per value, strings unique per class
// and slot, ids that name real stubs, two elements per collection, sub-objects made one level down
// by their own filler, base parts by the base's filler) and the value each entry row hands to its
// entry function; the table of those values by index; and the stream table: for every registered
// index the values the write must put on the stream, in order, as kind:value, with the objects
// the listeners hear of and the handles the queue gives, or the one word why the row cannot take
// part and the class or form it stops at.
#include "backend_converters.h"
#include "module.h"
#include "rules.h"
#include "text.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

namespace schemagen {

namespace {

// A value the filler builds: its C++ expression and what it holds, for the tokens a form writes
// of it. A value the sweep cannot build has kind None and says why.
struct V {
    enum Kind { None, Int, Real, Str, Seq, Obj, Rec, Var, Null };
    Kind kind = None;
    std::string expr;
    long long i = 0;              // Int; Var: the int32 it holds
    double d = 0;                 // Real
    std::string s;                // Str; None: why
    std::vector<V> items;         // Seq: elements (doubles of a point, bytes, entries as Seq pairs); Rec: fields
    const Record* rec = nullptr;  // Rec: the record whose body writes it
    bool built = true;            // Rec: its fields were walked (false when only the call is known)
    bool stub = false;            // Int: an id kept as the bytes of the stub pointer of handle i
};

V none(const std::string& why) {
    V v;
    v.s = why;
    return v;
}

std::string realText(double d, bool single) {
    char buf[64];
    auto r =
        single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d)) : std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// What the write of a row must give.
struct Stream {
    std::vector<std::string> tokens;
    int objects = 0;
    int handles = 0;
    std::string outcome = "writes";
    std::string blocker = "-";

    bool stopped() const { return outcome != "writes"; }
    void stop(const std::string& why, const std::string& at) {
        if (stopped()) return;
        outcome = why;
        blocker = at;
    }
    void put(const std::string& kind, const std::string& v) {
        if (!stopped()) tokens.push_back(kind + ":" + v);
    }
    void handle() {
        if (stopped()) return;
        put("int16", std::to_string(++handles));
    }
};

// The runtime path of the fillers: the records being filled, innermost first. A collection whose
// elements can reach a class that recurses is left empty once such a class is already this many
// times on the path, so that recursive classes nest a bounded number of levels.
constexpr int kRepeat = 2;

struct Path {
    std::vector<int> records;
    int times(int index) const { return int(std::count(records.begin(), records.end(), index)); }
};

struct Planner {
    const Model& model;
    const ObjectModel& om;
    const Side& side;
    std::set<int> cyclic;                    // records that can reach themselves
    std::map<int, std::set<int>> reachMemo;  // cyclic records each record can reach
    ConversionRules conv;

    Planner(const Model& m, const ObjectModel& o, const Side& s) : model(m), om(o), side(s), conv(conversionRules(s)) {
        findCycles();
    }

    // ---- the variant an entry is handed -------------------------------------------------------

    // The C++ expression of a variant that rule r turns into the value `e` of type `type`: the
    // inverse of the conversion. Empty, with `why`, where there is none.
    std::string inverse(const Rule& r, const std::string& type, const std::string& e, int depth,
                        std::string& why) const {
        const std::string t = canonType(type);
        std::string head;
        std::vector<std::string> args;
        splitTemplate(t, head, args);
        switch (r.kind) {
        case Rule::Accessor: {
            static const std::map<std::string, std::string> numbers = {
                {"getInt32", "int32_t"},   {"getInt16", "int16_t"},   {"getUInt8", "uint8_t"}, {"getInt64", "int64_t"},
                {"getUInt64", "uint64_t"}, {"getUInt32", "uint32_t"}, {"getBool", "bool"},     {"getDouble", "double"}};
            if (auto n = numbers.find(r.name); n != numbers.end())
                return "sweepNumberVariant<" + n->second + ">(" + e + ")";
            if (r.name == "getDbStubPtr") return "sweepStubVariant(" + e + ")";
            if (r.name == "getGUID") return "sweepGuidVariant(" + e + ")";
            if (r.name == "getString") {
                if (t == "QvString") return "QvLmVariant(QvVariant(" + e + "))";
                if (t == "QvBmVizudTypeId") return "QvLmVariant(QvVariant(" + e + ".asString()))";
            }
            why = r.name + " of " + t;
            return {};
        }
        case Rule::CheckedFloat:
            return "QvLmVariant(QvVariant(double(" + e + ")))";
        case Rule::WeakPointer:
            // Only null: the stand-in has no document, and classes and properties are no objects.
            return "sweepNullVariant(" + e + ")";
        case Rule::TupleElement:
            return "sweepTuple({" + e + "})";
        case Rule::TimeStamp:
            return "QvLmVariant(QvVariant(uint64_t(" + e + ".packedValue())))";
        case Rule::Blob:
        case Rule::BlobConv:
            if (!trivial(t)) {
                why = t;
                return {};
            }
            return "blobValueToVariant(" + e + ")";
        case Rule::Pair: {
            if (args.size() != 2) break;
            const std::string a = inverse(r.kids.at(0), args[0], e + ".first", depth + 1, why);
            const std::string b = inverse(r.kids.at(1), args[1], e + ".second", depth + 1, why);
            if (a.empty() || b.empty()) return {};
            return "sweepTuple({" + a + ", " + b + "})";
        }
        case Rule::SmartPtr:
        case Rule::PairConv:
        case Rule::ArrayConv:
        case Rule::MapConv:
        case Rule::SetConv:
        case Rule::RangeToPtrs:
            return member(t, e, depth, why);
        }
        why = "rule " + r.canonText();
        return {};
    }

    // The value as the entry's conversion hands it to the writer: a weak pointer comes through as
    // null only (see inverse()), wherever the rule takes one.
    void converted(const Rule& r, const std::string& type, V& v) const {
        const std::string t = canonType(type);
        std::string head;
        std::vector<std::string> args;
        splitTemplate(t, head, args);
        auto members = [&](auto each) {
            if (v.items.size() == 2 && args.size() == 2)
                for (int k = 0; k < 2; ++k) each(k, v.items[k]);
        };
        switch (r.kind) {
        case Rule::WeakPointer:
            v.kind = V::Null;
            v.s.clear();
            return;
        case Rule::Pair:
            members([&](int k, V& m) { converted(r.kids.at(k), args[k], m); });
            return;
        case Rule::PairConv:
            members([&](int k, V& m) { convertedMember(args[k], m); });
            return;
        case Rule::ArrayConv:
        case Rule::MapConv:
        case Rule::SetConv:
            convertedMember(t, v);
            return;
        case Rule::Accessor:
        case Rule::CheckedFloat:
        case Rule::TupleElement:
        case Rule::TimeStamp:
        case Rule::Blob:
        case Rule::BlobConv:
        case Rule::SmartPtr:
        case Rule::RangeToPtrs:
            return;  // the value as it stands
        }
    }
    void convertedMember(const std::string& type, V& v) const {
        const std::string t = canonType(type);
        std::string head;
        std::vector<std::string> args;
        splitTemplate(t, head, args);
        if (head == "std::pair" && args.size() == 2 && v.items.size() == 2) {
            for (int k = 0; k < 2; ++k) convertedMember(args[k], v.items[k]);
        } else if (head == "QvArray" && !args.empty()) {
            if (auto rule = conv.element.find(canonType(args[0])); rule != conv.element.end())
                for (V& x : v.items) converted(rule->second, args[0], x);
        } else if ((head == "std::map" || head == "std::set") && !args.empty()) {
            const std::string key = canonType(args[0]) + (head == "std::map" ? "|" + canonType(args.at(1)) : "");
            if (auto rule = conv.entry.find(key); rule != conv.entry.end())
                for (V& x : v.items) {
                    if (head == "std::set") {
                        converted(rule->second.first, args[0], x);
                    } else if (x.items.size() == 2) {
                        converted(rule->second.first, args[0], x.items[0]);
                        converted(rule->second.second, args[1], x.items[1]);
                    }
                }
        } else if (auto plain = conv.plain.find(t); plain != conv.plain.end()) {
            converted(plain->second, t, v);
        }
    }

    // Whether a value struct is its bytes: none of its members holds a string, a variant, a
    // container or a pointer that counts.
    bool trivial(const std::string& type) const {
        const std::string t = canonType(type);
        std::string head;
        std::vector<std::string> args;
        if (splitTemplate(t, head, args)) return head == "std::array" && args.size() == 2 && trivial(args[0]);
        if (t == "QvString" || t == "QvLmVariant" || t == "QvBmVizudTypeId") return false;
        if (!startsWith(t, "QvBm")) return true;
        auto it = om.vals.find(t.substr(4));
        if (it == om.vals.end()) return true;
        for (const Field* f : it->second.fields)
            if (!trivial(f->type)) return false;
        return true;
    }

    // A member or element converted by its type: smart pointers, pairs and collections by their
    // converters, the others by their plain rule.
    std::string member(const std::string& type, const std::string& e, int depth, std::string& why) const {
        const std::string t = canonType(type);
        const std::string x = "x" + std::to_string(depth), y = "y" + std::to_string(depth);
        std::string head;
        std::vector<std::string> args;
        splitTemplate(t, head, args);
        auto lambda = [&](const std::string& v, const std::string& body) {
            return "[&](const auto& " + v + ") { return " + body + "; }";
        };
        if (head == "QvSmartPtr") return "QvLmVariant(QvVariant(QvRxObjectPtr(" + e + ")))";
        if (head == "std::pair" && args.size() == 2) {
            const std::string a = member(args[0], e + ".first", depth + 1, why),
                              b = member(args[1], e + ".second", depth + 1, why);
            if (a.empty() || b.empty()) return {};
            return "sweepTuple({" + a + ", " + b + "})";
        }
        if (head == "QvArray" && !args.empty()) {
            auto rule = conv.element.find(canonType(args[0]));
            if (rule == conv.element.end()) {
                why = "element rule of " + t;
                return {};
            }
            const std::string inner = inverse(rule->second, args[0], x, depth + 1, why);
            return inner.empty() ? std::string() : "sweepListVariant(" + e + ", " + lambda(x, inner) + ")";
        }
        if ((head == "std::map" || head == "std::set") && !args.empty()) {
            const std::string key = canonType(args[0]) + (head == "std::map" ? "|" + canonType(args.at(1)) : "");
            auto rule = conv.entry.find(key);
            if (rule == conv.entry.end()) {
                why = "rules of " + t;
                return {};
            }
            const std::string k = inverse(rule->second.first, args[0], x, depth + 1, why);
            if (k.empty()) return {};
            if (head == "std::set") return "sweepListVariant(" + e + ", " + lambda(x, k) + ")";
            const std::string v = inverse(rule->second.second, args[1], y, depth + 1, why);
            return v.empty() ? std::string() : "sweepMapVariant(" + e + ", " + lambda(x, k) + ", " + lambda(y, v) + ")";
        }
        auto plain = conv.plain.find(t);
        if (plain == conv.plain.end()) {
            why = "plain rule of " + t;
            return {};
        }
        return inverse(plain->second, t, e, depth, why);
    }

    // ---- recursion ----------------------------------------------------------------------------

    std::vector<int> callees(const Record& r) const {
        std::vector<int> out;
        std::function<void(const Form&)> walk = [&](const Form& f) {
            if (f.kind == Form::Class)
                if (const Record* to = side.find(f.index); to && to->transcribed()) out.push_back(to->index);
            for (const Form& k : f.kids) walk(k);
        };
        if (r.base >= 0)
            if (const Record* b = side.find(r.base); b && b->transcribed()) out.push_back(b->index);
        for (const Field& f : r.fields) walk(f.form);
        return out;
    }

    void findCycles() {
        for (const Record* r : recursingRecords(side)) cyclic.insert(r->index);
    }

    const std::set<int>& reach(int index) {
        if (auto it = reachMemo.find(index); it != reachMemo.end()) return it->second;
        std::set<int>& out = reachMemo[index];
        std::set<int> seen{index};
        std::vector<int> todo{index};
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            if (cyclic.count(at)) out.insert(at);
            if (const Record* r = side.find(at))
                for (int to : callees(*r))
                    if (seen.insert(to).second) todo.push_back(to);
        }
        return out;
    }
    // The recursing classes a form can reach.
    std::set<int> reachOfForm(const Form& f) {
        std::set<int> out;
        if (f.kind == Form::Class)
            if (const Record* r = side.find(f.index); r && r->transcribed()) {
                const auto& s = reach(r->index);
                out.insert(s.begin(), s.end());
            }
        for (const Form& k : f.kids) {
            const auto s = reachOfForm(k);
            out.insert(s.begin(), s.end());
        }
        return out;
    }

    // ---- values -------------------------------------------------------------------------------

    // One walk over the fields of a record: `s` null while the filler's text is written (a record
    // reached is only called), else the stream is planned with the path of the records filled.
    struct Walk {
        int cls = 0;
        int slot = 0;
        Stream* s = nullptr;
        Path* path = nullptr;
        int next() { return ++slot; }
        long long number() { return cls * 1000LL + next(); }
    };

    bool isElementId(const std::string& t) const {
        return t == "QvBmObjectId" || model.platform().has(t, "element id");
    }

    // An object of class `name` (without QvBm) made by its descriptor's factory, for the forms
    // that write an object without its fields (a handle, a presence byte).
    V object(const std::string& name) const {
        V v;
        v.kind = V::Obj;
        if (name == "Object") {
            v.expr = "QvBmObject::createObject()";
            return v;
        }
        auto it = om.objs.find(name);
        if (it == om.objs.end() || om.standIn(name)) return none("object of " + name);
        v.expr = "QvBm" + name + "::createObject()";
        return v;
    }

    V integer(const std::string& kind, long long n) const {
        V v;
        v.kind = V::Int;
        v.i = n;
        v.expr = kind == "bool" ? "true"
                                : cppType(kind) + "(" + std::to_string(n) +
                                      (kind == "uint64" || kind == "int64" ? "LL" : "") + ")";
        if (kind == "uint64") v.expr = "uint64_t(" + std::to_string(n) + "ULL)";
        return v;
    }
    static V real(const std::string& type, double d) {
        V v;
        v.kind = V::Real;
        v.d = d;
        const bool single = type == "float";
        v.expr = realText(d, single);
        if (v.expr.find_first_of(".e") == std::string::npos) v.expr += ".0";
        if (single) v.expr += "f";
        return v;
    }
    V doubles(const std::string& ctor, int n, Walk& w) const {
        V v;
        v.kind = V::Seq;
        std::string args;
        for (int k = 0; k < n; ++k) {
            v.items.push_back(real("double", double(w.number()) + 0.5));
            args += (k ? ", " : "") + v.items.back().expr;
        }
        v.expr = ctor + "(" + args + ")";
        return v;
    }
    V bytesOf(const std::string& helper, int n, Walk& w) const {
        V v;
        v.kind = V::Seq;
        const int k = w.next();
        std::string args;
        for (int b = 0; b < n; ++b) {
            v.items.push_back(integer("uint8", (k * 7 + b) % 250 + 1));
            args += (b ? ", " : "") + std::to_string(v.items.back().i);
        }
        v.expr = helper + "({" + args + "})";
        return v;
    }

    // The byte count of an opaque value struct (no members); 0 for another type.
    int opaqueBytes(const std::string& type) const {
        if (!startsWith(type, "QvBm")) return 0;
        auto it = om.vals.find(type.substr(4));
        if (it == om.vals.end() || !it->second.fields.empty()) return 0;
        return it->second.size ? it->second.size : 8;
    }

    // Whether the keys of a set or map of this type come out in the order they are made.
    bool orderedKey(const std::string& key) const {
        const std::string k = canonType(key);
        static const std::set<std::string> plain = {
            "int32",  "uint32", "int16",    "uint16", "int64",        "uint64",     "uint8",
            "double", "float",  "QvString", "QvGUID", "QvBmObjectId", "QvDbHandle", "QvBmVizudTypeId"};
        return plain.count(k) || isEnumType(k) || isElementId(k) || model.platform().has(k, "number id");
    }

    // The keys sweepNextKey() moves up (by 500, a string by one more letter), keeping them apart
    // from the key they come from and after it.
    bool movableKey(const std::string& key) const {
        const std::string k = canonType(key);
        return orderedKey(k) && k != "uint8";
    }
    void moveKey(const std::string& key, V& v) const {
        const std::string k = canonType(key);
        if (v.kind == V::Int) v.i += 500;
        else if (v.kind == V::Real) v.d += 500;
        else if (v.kind == V::Str) v.s += "b";
        else if (k == "QvGUID" && v.items.size() == 16) {
            // data1, its first four bytes in memory order
            uint32_t data1 = 0;
            for (int b = 0; b < 4; ++b) data1 |= uint32_t(v.items[b].i) << (8 * b);
            data1 += 500;
            for (int b = 0; b < 4; ++b) v.items[b].i = (data1 >> (8 * b)) & 255;
        }
    }

    // A value of `type` that is not its default; `f` is the form that writes it (null: a value
    // written in the platform's byte form), which picks the record of a sub-object or pair.
    V make(const std::string& type, const Form* f, Walk& w) {
        const std::string t = canonType(type);
        if (f && f->kind == Form::Class) {
            const Record* r = recordOfForm(side, *f);
            if (r && r->head != 'N') return recordValue(*r, w);
        }
        if (t == "bool") return integer("bool", 1);
        if (t == "int32" || t == "uint32" || t == "int64" || t == "uint64") return integer(t, w.number());
        if (t == "int16" || t == "uint16") return integer(t, 100 + w.next());
        if (t == "uint8") return integer(t, w.next() % 200 + 1);
        if (t == "int8") return integer(t, -(w.next() % 100 + 1));
        if (isEnumType(t)) {
            V v = integer("int32", w.number());
            v.expr = "static_cast<" + t + ">(" + std::to_string(v.i) + ")";
            return v;
        }
        if (t == "double") return real(t, double(w.number()) + 0.5);
        if (t == "float") return real(t, double((w.cls % 1000) * 100 + w.next()) + 0.5);
        if (t == "QvString" || t == "QvBmVizudTypeId") {
            V v;
            v.kind = V::Str;
            char num[12];  // any int32
            std::snprintf(num, sizeof num, "%04d", w.next());
            v.s = "s" + std::to_string(w.cls) + "." + num;
            v.expr = "QvString(u\"" + v.s + "\")";
            if (t != "QvString") v.expr = t + "(" + v.expr + ")";
            return v;
        }
        if (t == "QvBmObjectId" || t == "QvDbHandle" || isElementId(t)) {
            V v = integer("uint64", w.number());
            v.expr = t == "QvDbHandle" ? "QvDbHandle(" + std::to_string(v.i) + "ULL)"
                                       : "sweepId(" + std::to_string(v.i) + "ULL)";
            if (t != "QvBmObjectId" && t != "QvDbHandle") v.expr = t + "(" + v.expr + ")";
            return v;
        }
        if (t == "QvBmParameterId") {
            V v = integer("uint64", w.number());
            v.expr = "QvBmParameterId(sweepId(" + std::to_string(v.i) + "ULL))";
            return v;
        }
        if (model.platform().has(t, "number id")) {
            const std::string vt = model.platform().valueType(t, "number id");
            V v = integer(vt, w.number());
            v.expr = t + "(" + v.expr + ")";
            return v;
        }
        if (t == "QvGUID") return bytesOf("sweepGuid", 16, w);
        if (t == "QvTimeStamp") {
            V v = integer("int64", w.number());
            v.expr = "sweepTimeStamp(" + std::to_string(v.i) + "LL)";
            return v;
        }
        if (const Catalogue::Entry* g = model.platform().geometry(t)) {
            const int n = g->fewestBytes / 8;
            if (const Catalogue::Entry* corner = model.platform().geometry(g->valueType)) {
                // Extents: the min corner, then the max corner.
                V lo = doubles(corner->name, n / 2, w), hi = doubles(corner->name, n / 2, w);
                V v;
                v.kind = V::Seq;
                v.items = lo.items;
                v.items.insert(v.items.end(), hi.items.begin(), hi.items.end());
                v.expr = t + "(" + lo.expr + ", " + hi.expr + ")";
                return v;
            }
            if (t != "QvGeMatrix3d") return doubles(t, n, w);
            // A matrix has no constructor of its doubles: the sweep's helper takes them as a list.
            V v = doubles("sweepMatrix", n, w);
            v.expr = "sweepMatrix({" + v.expr.substr(std::string("sweepMatrix(").size(), v.expr.size() - 13) + "})";
            return v;
        }
        if (t == "QvBmCmColor") {
            const int k = w.next();
            const int r = k % 200 + 1, g = (k * 3) % 200 + 1, b = (k * 7) % 200 + 1;
            V v = integer("uint32", r + g * 256LL + b * 65536LL);
            v.expr = "QvBmCmColor(0, " + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
            return v;
        }
        if (t == "QvLmVariant") {
            V v;
            v.kind = V::Var;
            v.i = w.number();
            v.expr = "QvLmVariant(QvVariant(int32_t(" + std::to_string(v.i) + ")))";
            return v;
        }
        if (t == "QvLmClass*") {
            V v;
            v.kind = V::Str;
            v.s = "QvBmObject";
            v.expr = "QvBmObject::desc()";
            return v;
        }
        if (t == "QvLmProperty*") {
            // A property is no object that a variant can point to: only null converts.
            V v;
            v.kind = V::Null;
            v.expr = "static_cast<QvLmProperty*>(nullptr)";
            return v;
        }
        if (t == "QvBmDatabase*") {
            // The stand-in has no document to point to: the pointer stays null.
            V v;
            v.kind = V::Null;
            v.expr = "static_cast<QvBmDatabase*>(nullptr)";
            return v;
        }
        if (const int n = opaqueBytes(t)) {
            // An id the converters build from a number holds it in its first bytes, the rest zero;
            // one built from a GUID (wider than the sweep's 64-bit numbers) holds any bytes.
            auto rule = conv.plain.find(t);
            const int width = rule == conv.plain.end() || rule->second.kind != Rule::Accessor
                                  ? 0
                                  : model.platform().accessorWidth(rule->second.name);
            if (rule != conv.plain.end() && rule->second.kind == Rule::Accessor &&
                rule->second.name == "getDbStubPtr") {
                // The bytes of the stub pointer of a real id: known only when the test runs.
                V v = integer("uint64", w.number());
                v.stub = true;
                v.expr = "sweepStubBytes<" + t + ">(" + std::to_string(v.i) + "ULL)";
                return v;
            }
            if (!width || width > 8) return bytesOf("sweepBytes<" + t + ">", n, w);
            const unsigned long long number = static_cast<unsigned long long>(w.number());
            V v;
            v.kind = V::Seq;
            std::string list;
            for (int b = 0; b < n; ++b) {
                v.items.push_back(integer("uint8", b < width ? (number >> (8 * b)) & 255 : 0));
                list += (b ? ", " : "") + std::to_string(v.items.back().i);
            }
            v.expr = "sweepBytes<" + t + ">({" + list + "})";
            return v;
        }
        // Containers as the type spells them, allocators included.
        const std::string full = normType(type);
        std::string head;
        std::vector<std::string> args;
        if (splitTemplate(full, head, args)) {
            if (head == "QvSmartPtr" && args.size() == 1 && startsWith(args[0], "QvBm")) {
                V v = object(args[0].substr(4));
                if (v.kind != V::None && cppType(args[0]) != "QvBmObject" && v.expr.rfind("QvBmObject::", 0) == 0)
                    v.expr = cppType(t) + "(" + v.expr + ")";
                return v;
            }
            const Form* kid = f && !f->kids.empty() ? &f->kids[0] : nullptr;
            if (head == "std::pair" && args.size() == 2) {
                V a = make(args[0], nullptr, w), b = make(args[1], nullptr, w);
                if (a.kind == V::None) return a;
                if (b.kind == V::None) return b;
                V v;
                v.kind = V::Seq;
                v.expr = cppType(full) + "(" + a.expr + ", " + b.expr + ")";
                v.items = {a, b};
                return v;
            }
            if (head == "std::array" && args.size() == 2) return collection(full, f, kid, std::stoi(args[1]), w);
            if (head == "QvArray" || head == "std::set" || head == "std::map") {
                int n = f && f->kind == Form::Fix ? f->n : 2;
                // Keys come out in the order they are made, so two of them keep their order; a map's
                // entries that a pair record's filler makes alike take its key and that key moved up
                // (sweepNextKey). Keys of another order (pointers, value structs), and set elements a
                // filler makes alike, are one.
                const bool record = kid && kid->kind == Form::Class;
                if (head == "std::set" && (!orderedKey(args[0]) || record)) n = 1;
                if (head == "std::map" && (!orderedKey(args[0]) || (record && !movableKey(args[0])))) n = 1;
                return collection(full, f, kid, n, w);
            }
        }
        if (startsWith(t, "QvBm")) {
            // A value struct with members that its own record fills.
            for (const Record& r : side.records)
                if (r.kind == "val" && r.name == t.substr(4) && r.transcribed()) return recordValue(r, w);
        }
        return none("value of " + t);
    }

    // n elements of a collection type t written by the collection form f (element form kid); a
    // collection whose elements reach a recursing class already on the path is left empty.
    V collection(const std::string& t, const Form* f, const Form* kid, int n, Walk& w) {
        std::string head, elem, cont;
        std::vector<std::string> args;
        splitTemplate(t, head, args);
        elementType(t, elem, cont);
        std::set<int> reaches = f ? reachOfForm(*f) : std::set<int>();
        const bool fixed = head == "std::array" || (f && f->kind == Form::Fix);
        V v;
        v.kind = V::Seq;
        bool cut = false;
        if (w.s && !fixed)
            for (int r : reaches) cut = cut || w.path->times(r) >= kRepeat;
        // Left empty here, its elements are still made (their slots counted as in the filler's
        // text), without planning what they would write.
        Stream* planned = w.s;
        if (cut) w.s = nullptr;
        std::vector<V> items;
        for (int k = 0; k < n; ++k) {
            V item;
            if (head == "std::map") {
                const Form* kf = f && f->kids.size() == 2 ? &f->kids[0] : nullptr;
                const Form* vf = f && f->kids.size() == 2 ? &f->kids[1] : nullptr;
                if (f && f->kids.size() == 1 && k > 0 && !items.empty()) {
                    item = items[0];  // the pair record's entry again, its key moved up
                    item.expr = "sweepNextKey(" + item.expr + ")";
                    if ((item.kind == V::Rec || item.kind == V::Seq) && !item.items.empty())
                        moveKey(args[0], item.items[0]);
                } else if (f && f->kids.size() == 1) {
                    item = make(elem, kid, w);  // a pair record
                } else {
                    V a = make(args[0], kf, w), b = make(args[1], vf, w);
                    item = a.kind == V::None ? a : b;
                    if (a.kind != V::None && b.kind != V::None) {
                        item = V();
                        item.kind = V::Seq;
                        item.items = {a, b};
                        item.expr = "{" + a.expr + ", " + b.expr + "}";
                    }
                }
            } else {
                item = make(elem, kid, w);
            }
            if (item.kind == V::None) {
                w.s = planned;
                return item;
            }
            items.push_back(item);
        }
        w.s = planned;
        std::string list;
        for (const V& i : items) list += (list.empty() ? "" : ", ") + i.expr;
        const std::string ct = cppType(t);
        const std::string full = head == "std::array" ? ct + "{{" + list + "}}" : ct + "{" + list + "}";
        if (reaches.empty() || fixed) {
            v.items = items;
            v.expr = full;
            return v;
        }
        std::string set;
        for (int r : reaches) set += (set.empty() ? "" : ", ") + std::to_string(r);
        v.expr = "(sweepCut(&path, {" + set + "}, " + std::to_string(kRepeat) + ") ? " + ct + "{} : " + full + ")";
        if (!cut) v.items = items;
        return v;
    }

    // The value of a record's class, made by its filler: in a planned stream its fields are walked
    // with a fresh slot count of their own.
    V recordValue(const Record& r, Walk& w) {
        V v;
        v.kind = V::Rec;
        v.rec = &r;
        if (r.head == 'X') {
            // No body to fill; the write stops at it.
            if (r.kind == "obj") {
                V o = object(r.name);
                if (o.kind == V::None) return o;
                v.expr = o.expr;
            } else {
                v.expr = cppType(r.valueType()) + "{}";
            }
            v.built = false;
            return v;
        }
        v.expr = "sweepMake" + std::to_string(r.index) + "(&path)";
        v.built = false;
        if (!w.s) return v;
        if (cyclic.count(r.index) && w.path->times(r.index) >= kRepeat + 1) {
            // A class that holds itself through a member of its own: no finite object has it.
            w.s->stop("cycle", std::to_string(r.index));
            return v;
        }
        Walk inner;
        inner.cls = r.index;
        inner.s = w.s;
        inner.path = w.path;
        fields(r, inner, v.items);
        v.built = true;
        return v;
    }

    // The values of a record's base part and fields, in order; in text mode without descending.
    void fields(const Record& r, Walk& w, std::vector<V>& out) {
        w.path->records.push_back(r.index);
        if (r.base >= 0) {
            if (const Record* b = side.find(r.base)) {
                V bv;
                bv.kind = V::Rec;
                bv.rec = b;
                if (b->transcribed() && w.s) {
                    Walk inner;
                    inner.cls = b->index;
                    inner.s = w.s;
                    inner.path = w.path;
                    fields(*b, inner, bv.items);
                }
                out.push_back(bv);
            }
        }
        for (const Field& f : r.fields) out.push_back(fieldValue(f, w));
        w.path->records.pop_back();
    }

    V fieldValue(const Field& f, Walk& w) {
        const Form& fm = f.form;
        // Properties read by name: a variant of the form's shape.
        if (f.getter.empty() && !f.prop.empty()) {
            if (fm.kind == Form::Handle || fm.kind == Form::Static) return make("QvLmVariant", nullptr, w);
            if ((fm.kind == Form::Count || fm.kind == Form::Fix) && !fm.kids.empty() &&
                (fm.kids[0].kind == Form::Handle || fm.kids[0].kind == Form::Static)) {
                V v;
                v.kind = V::Seq;
                const int n = fm.kind == Form::Fix ? fm.n : 2;
                std::string list;
                for (int k = 0; k < n; ++k) {
                    v.items.push_back(make("QvLmVariant", nullptr, w));
                    list += (k ? ", " : "") + v.items.back().expr;
                }
                v.expr = "QvLmVariant(QvArray<QvLmVariant>{" + list + "})";
                return v;
            }
            return none("property form " + fm.text);
        }
        switch (fm.kind) {
        case Form::Optional:
        case Form::Blob:
        case Form::QueueClass:
        case Form::Poly:
        case Form::PolyArr:
        case Form::ObjPtrInit:
            return make(f.type, nullptr, w);
        case Form::Colour:
        case Form::AsFloat:
        case Form::As:
            return make(f.type, fm.kids.empty() || fm.kids[0].kind == Form::Prim ? nullptr : &fm.kids[0], w);
        case Form::Prim:
        case Form::Named:
        case Form::Class:
        case Form::Count:
        case Form::Fix:
        case Form::NoCount:
        case Form::Handle:
        case Form::Static:
        case Form::Convert:
        case Form::Resolve:
        case Form::Queue:
        case Form::Flag:
        case Form::NonZero:
        case Form::Single:
        case Form::NewObj:
            break;
        }
        return make(f.type, &fm, w);
    }

    // ---- tokens -------------------------------------------------------------------------------

    static void number(Stream& s, const std::string& kind, long long n) {
        long long x = n;
        if (kind == "uint8") x = static_cast<uint8_t>(n);
        else if (kind == "int16") x = static_cast<int16_t>(n);
        else if (kind == "uint16") x = static_cast<uint16_t>(n);
        else if (kind == "int32") x = static_cast<int32_t>(n);
        else if (kind == "uint32") x = static_cast<uint32_t>(n);
        s.put(kind, std::to_string(x));
    }

    // The tokens of v written by the primitive writer w.
    void primitive(const std::string& writer, const V& v, Stream& s) const {
        static const std::map<std::string, std::string> ints = {
            {"QvInt32Writer", "int32"},   {"QvUInt32Writer", "uint32"}, {"QvInt16Writer", "int16"},
            {"QvUInt16Writer", "uint16"}, {"QvUInt8Writer", "uint8"},   {"QvBmCondInt16Writer", "int16"}};
        if (auto it = ints.find(writer); it != ints.end()) return number(s, it->second, v.i);
        if (writer == "boolWriter") return s.put("bool", v.i ? "1" : "0");
        if (writer == "doubleWriter") return s.put("double", realText(v.d, false));
        if (writer == "floatWriter") return s.put("float", realText(v.d, true));
        if (writer == "QvStringWriter") return s.put("string", v.s);
        const bool single = endsWith(writer, "<float>");
        for (const V& x : v.items) s.put(single ? "float" : "double", realText(x.d, single));
    }

    // The tokens of v in the platform's byte form of type t (the named writers').
    void standin(const std::string& type, const V& v, Stream& s) {
        const std::string t = canonType(type);
        if (v.kind == V::None) return s.stop("pending", v.s);
        if (t == "bool") return s.put("bool", v.i ? "1" : "0");
        if (t == "int32" || isEnumType(t)) return number(s, "int32", v.i);
        if (t == "uint32" || t == "int16" || t == "uint16" || t == "int64" || t == "uint64" || t == "uint8")
            return number(s, t, v.i);
        if (t == "double") return s.put("double", realText(v.d, false));
        if (t == "QvString" || t == "QvBmVizudTypeId") return s.put("string", v.s);
        if (t == "QvBmObjectId" || t == "QvDbHandle" || isElementId(t)) return number(s, "uint64", v.i);
        if (model.platform().has(t, "number id")) return number(s, model.platform().valueType(t, "number id"), v.i);
        if (t == "QvTimeStamp") return number(s, "int64", v.i);
        if (t == "QvLmVariant") return number(s, "int32", 6);  // its type code: an int32 variant
        if (t == "QvBmDatabase*") return s.put("uint8", "0");
        if (t == "QvLmClass*" || t == "QvLmProperty*") return s.put("string", v.kind == V::Null ? "" : v.s);
        if (v.stub) {
            if (opaqueBytes(t) != 8) return s.stop("pending", "stub bytes of " + t);
            return s.put("stub", std::to_string(v.i));
        }
        if (t == "QvGUID" || opaqueBytes(t)) {
            for (const V& b : v.items) number(s, "uint8", b.i);
            return;
        }
        if (v.kind == V::Seq && model.platform().geometry(t)) {
            for (const V& x : v.items) s.put("double", realText(x.d, false));
            return;
        }
        std::string head;
        std::vector<std::string> args;
        if (splitTemplate(t, head, args)) {
            if (head == "QvSmartPtr") return s.put("uint8", v.kind == V::Null ? "0" : "1");
            if (head == "std::pair" && args.size() == 2) {
                standin(args[0], v.items.at(0), s);
                standin(args[1], v.items.at(1), s);
                return;
            }
            std::string elem, cont;
            if (elementType(t, elem, cont)) {
                if (head != "std::array") number(s, "int32", int(v.items.size()));
                for (const V& x : v.items) {
                    if (head == "std::map") {
                        standin(args[0], x.items.at(0), s);
                        standin(args[1], x.items.at(1), s);
                    } else {
                        standin(elem, x, s);
                    }
                }
                return;
            }
        }
        if (v.kind == V::Rec && v.rec && v.rec->kind == "val") {
            // Member by member, as its key() gives them: the record's fields.
            for (size_t k = 0; k < v.rec->fields.size() && k < v.items.size(); ++k)
                standin(v.rec->fields[k].type, v.items[k], s);
            return;
        }
        s.stop("pending", "byte form of " + t);
    }

    // The tokens of a record's body writing v.
    void body(const Record& r, const V& v, Stream& s) {
        if (s.stopped()) return;
        if (r.head == 'X') return s.stop("notbuilt", std::to_string(r.index));
        if (!v.built) return s.stop("pending", "unbuilt " + std::to_string(r.index));
        if (r.kind == "obj") ++s.objects;
        size_t at = 0;
        if (r.base >= 0) {
            const Record* b = side.find(r.base);
            if (!b || !b->transcribed()) return s.stop("notbuilt", std::to_string(r.base));
            body(*b, v.items.at(at++), s);
        } else if (const Record* n = side.namedBase(r)) {
            standin(n->type, object("Object"), s);  // the object itself, as its base part's presence
        }
        for (const Field& f : r.fields) write(f, v.items.at(at++), s);
    }

    void write(const Field& f, const V& v, Stream& s) {
        const Form& fm = f.form;
        if (s.stopped()) return;
        if (v.kind == V::None) return s.stop("pending", v.s);
        switch (fm.kind) {
        case Form::Handle:
        case Form::Optional:
        case Form::Blob:
        case Form::QueueClass:
        case Form::Poly:
        case Form::ObjPtrInit:
            return s.handle();
        case Form::Static:
            return number(s, "uint32", v.i);
        case Form::PolyArr:
            number(s, "int32", int(v.items.size()));
            for (size_t k = 0; k < v.items.size(); ++k) s.handle();
            return;
        case Form::Colour:
            if (fm.kids.at(0).kind == Form::Prim) return primitive(fm.kids[0].name, v, s);
            for (const V& c : v.items) primitive(fm.kids[0].kids.at(0).name, c, s);
            return;
        case Form::AsFloat:
            if (fm.kids.at(0).kind == Form::Prim) return s.put("float", realText(v.d, true));
            for (const V& d : v.items) s.put("float", realText(d.d, true));
            return;
        case Form::As: {
            const Form& k = fm.kids.at(0);
            const std::string to =
                k.kind == Form::Prim ? model.platform().valueType(k.name, "writer") : side.named(k.name)->type;
            const std::string ct = canonType(to);
            if (canonType(f.type) == "bool") return number(s, "int32", v.i ? 1 : 0);
            if (canonType(f.type) == "int32") {
                // The schedule field id holding it: its first four bytes, the rest zero.
                const int n = opaqueBytes(ct);
                if (!n) return s.stop("pending", "as " + ct);
                for (int b = 0; b < n; ++b)
                    number(s, "uint8", b < 4 ? (static_cast<uint32_t>(v.i) >> (8 * b)) & 255 : 0);
                return;
            }
            return standin(to, v, s);
        }
        case Form::Prim:
        case Form::Named:
        case Form::Class:
        case Form::Count:
        case Form::Fix:
        case Form::NoCount:
        case Form::Convert:
        case Form::Resolve:
        case Form::Queue:
        case Form::Flag:
        case Form::NonZero:
        case Form::Single:
        case Form::NewObj:
            if (!f.prop.empty() && f.getter.empty()) {
                // count[handle], fixN[handle], count[static], fixN[static]
                if (fm.kind == Form::Count) number(s, "int32", int(v.items.size()));
                for (const V& e : v.items) {
                    if (fm.kids.at(0).kind == Form::Handle) s.handle();
                    else number(s, "uint32", e.i);
                }
                return;
            }
            return form(fm, f.type, v, s);
        }
    }

    // The tokens of v, of type t, written by the element or collection form f.
    void form(const Form& f, const std::string& type, const V& v, Stream& s) {
        if (s.stopped()) return;
        if (v.kind == V::None) return s.stop("pending", v.s);
        switch (f.kind) {
        case Form::Prim:
            return primitive(f.name, v, s);
        case Form::Named:
            return standin(side.named(f.name)->type, v, s);
        case Form::Class: {
            const Record* r = recordOfForm(side, f);
            if (!r) return s.stop("notbuilt", std::to_string(f.index));
            if (r->head == 'N') return standin(r->type, v, s);
            return body(*r, v, s);
        }
        case Form::Count:
        case Form::Fix:
        case Form::NoCount: {
            std::string head, elem, cont;
            std::vector<std::string> args;
            splitTemplate(canonType(type), head, args);
            elementType(canonType(type), elem, cont);
            if (f.kind == Form::Count) number(s, "int32", int(v.items.size()));
            for (const V& x : v.items) {
                if (cont == "std::map" && f.kids.size() == 2) {
                    form(f.kids[0], args.at(0), x.items.at(0), s);
                    form(f.kids[1], args.at(1), x.items.at(1), s);
                } else {
                    form(f.kids.at(0), elem, x, s);
                }
            }
            return;
        }
        case Form::Poly:
        case Form::PolyArr:
        case Form::ObjPtrInit:
        case Form::Colour:
        case Form::AsFloat:
        case Form::Handle:
        case Form::Static:
        case Form::Optional:
        case Form::Blob:
        case Form::Convert:
        case Form::Resolve:
        case Form::Queue:
        case Form::As:
        case Form::QueueClass:
        case Form::Flag:
        case Form::NonZero:
        case Form::Single:
        case Form::NewObj:
            return s.stop("pending", "form " + f.text);
        }
    }
};

}  // namespace

// ---- the text of the fillers ----------------------------------------------------------------------

namespace {

struct FillerText {
    Planner& p;
    std::set<int> called;  // the fillers whose declarations the text needs

    // Collects the fillers an expression calls.
    void calls(const std::string& expr) {
        for (size_t at = expr.find("sweepMake"); at != std::string::npos; at = expr.find("sweepMake", at + 1)) {
            size_t e = at + 9;
            while (e < expr.size() && std::isdigit(static_cast<unsigned char>(expr[e]))) ++e;
            if (e > at + 9) called.insert(std::stoi(expr.substr(at + 9, e - at - 9)));
        }
    }

    // A value as the object model's member takes it: a class of both sides has one member per
    // getter, whose type the other side's record may give (an enumeration for an int32).
    std::string asMember(const Record& r, const Field& f, const std::string& expr) const {
        auto c = p.om.objs.find(r.name);
        if (c == p.om.objs.end()) return expr;
        for (const Field* m : c->second.fields)
            if (m->getter == f.getter && canonType(m->type) != canonType(f.type))
                return "static_cast<" + cppType(m->type) + ">(" + expr + ")";
        return expr;
    }

    // The statements that set every field of record r on `object` (an object record) or `value`.
    std::string body(const Record& r) {
        std::ostringstream o;
        Planner::Walk w;
        w.cls = r.index;
        Path path;
        w.path = &path;
        std::vector<V> values;
        p.fields(r, w, values);
        size_t at = 0;
        const std::string c = "QvBm" + r.name;
        if (r.base >= 0) {
            const Record* b = p.side.find(r.base);
            ++at;
            if (b && b->transcribed() && b->kind == "obj") {
                o << "  sweepFill" << b->index << "(castToBase<QvBm" << b->name << ">(object), &path);\n";
                called.insert(-b->index);
            }
        }
        bool impl = false;
        for (const Field& f : r.fields) {
            const V& v = values.at(at++);
            if (v.kind == V::None) {
                o << "  // " << f.source << ": " << v.s << " (left as it is)\n";
                continue;
            }
            calls(v.expr);
            if (r.kind == "obj") {
                if (f.getter.empty()) {
                    o << "  sweepSetProperty(object, " << c << "::desc(), PropertyNames::k" << f.prop << ", " << v.expr
                      << ");\n";
                } else {
                    if (!impl)
                        o << "  " << c << "InternalImpl* impl = " << c << "InternalImpl::getInternalImpl(object);\n";
                    impl = true;
                    o << "  impl->set" << f.getter << "(" << asMember(r, f, v.expr) << ");\n";
                }
            } else if (r.kind == "val") {
                o << "  value.set" << f.getter << "(" << v.expr << ");\n";
            } else {
                o << "  value." << f.member << " = " << v.expr << ";\n";
            }
        }
        return o.str();
    }

    std::string filler(const Record& r) {
        std::ostringstream o;
        const std::string n = std::to_string(r.index);
        const std::string t = cppType(r.valueType());
        const std::string text = body(r);
        const bool usesPath = text.find("&path") != std::string::npos;
        const std::string pathLine = usesPath ? "  const SweepPath path{" + n + ", up};\n" : "  (void)up;\n";
        if (r.kind == "obj") {
            const std::string c = "QvBm" + r.name;
            o << "void sweepFill" << n << "(const QvSmartPtr<" << c << ">& object, const SweepPath* up) {\n"
              << pathLine;
            if (text.empty()) o << "  (void)object;\n";
            o << text << "}\n"
              << t << " sweepMake" << n << "(const SweepPath* up) {\n  " << t << " object = " << c
              << "::createObject();\n  sweepFill" << n << "(object, up);\n  return object;\n}\n";
        } else {
            o << t << " sweepMake" << n << "(const SweepPath* up) {\n"
              << pathLine << "  " << t << " value{};\n"
              << text << "  return value;\n}\n";
        }
        return o.str();
    }
};

bool hasFiller(const Record& r, const ObjectModel& om) {
    return r.head == 'C' ? !(r.kind == "obj" && om.standIn(r.name)) : r.head == 'P';
}

}  // namespace

struct WriteSweep::Impl {
    Planner planner;
    Impl(const Model& m, const ObjectModel& o, const Side& s) : planner(m, o, s) {}
};

WriteSweep::WriteSweep(const Model& model, const ObjectModel& om, const Side& side) : impl(new Impl(model, om, side)) {}
WriteSweep::~WriteSweep() = default;

std::string WriteSweep::sweepValueName(int index) { return "sweepValue" + std::to_string(index); }

WriteSweep::Row WriteSweep::row(const EntryRow& e, const Record* r) const {
    Planner& p = impl->planner;
    Row out;
    Stream s;
    Path path;
    Planner::Walk w;
    w.cls = e.index;
    w.s = &s;
    w.path = &path;
    Rule rule;
    std::string error;
    if (!parseRule(e.conversion, rule, error)) throw std::runtime_error(e.file + ": " + error);
    const std::string T = cppType(e.type);
    // The value the writer takes, made as its filler makes it, and what writing it gives.
    std::string value;
    if (!r) {
        s.stop("notbuilt", std::to_string(e.index));
    } else if (r->head == 'N') {
        V v = p.make(e.type, nullptr, w);
        if (rule.kind == Rule::WeakPointer) {
            // Only a null pointer converts here (see inverse()).
            v = V();
            v.kind = V::Null;
            v.expr = "static_cast<" + T + ">(nullptr)";
        }
        if (v.kind == V::None) s.stop("pending", v.s);
        value = v.expr;
        p.standin(r->type, v, s);
    } else if (r->head == 'X') {
        s.stop("notbuilt", std::to_string(r->index));
        if (r->kind == "obj")
            value = p.om.standIn(r->name)
                        ? "qvbmStandInClass(" + std::to_string(p.om.standInRow.at(r->name)) + ")->createInstance()"
                        : p.object(r->name).expr;
        else value = T + "{}";
    } else {
        V v = p.recordValue(*r, w);
        p.converted(rule, e.type, v);
        p.body(*r, v, s);
        value = "sweepMake" + std::to_string(r->index) + "(nullptr)";
    }
    if (!value.empty()) {
        if (rule.kind == Rule::SmartPtr) {
            out.value = "  return QvLmVariant(QvVariant(QvRxObjectPtr(" + value + ")));\n";
        } else {
            std::string why;
            const std::string inv = p.inverse(rule, e.type, "value", 0, why);
            if (inv.empty() && (rule.kind == Rule::Blob || rule.kind == Rule::BlobConv)) {
                // A value holding a string, variant or container has no byte form here: its blob
                // is refused (295) before the writer runs.
                s = Stream();
                s.stop("nobyteform", why);
                out.value = "  return blobValueToVariant(" + value + ");\n";
            } else if (inv.empty()) {
                s.stop("pending", why);
            } else out.value = "  const auto value = " + value + ";\n  return " + inv + ";\n";
        }
    }
    if (s.outcome == "pending") out.value.clear();
    out.outcome = s.outcome;
    out.blocker = s.blocker;
    out.tokens = s.tokens;
    out.objects = s.objects;
    out.handles = s.handles;
    return out;
}

std::string WriteSweep::fillers(const std::vector<const Record*>& records,
                                const std::vector<std::pair<const EntryRow*, const Record*>>& entries, Unit& u) const {
    Planner& p = impl->planner;
    FillerText ft{p, {}};
    std::ostringstream defs, vals;
    for (const Record* r : records) {
        if (!hasFiller(*r, p.om)) continue;
        defs << ft.filler(*r);
    }
    for (const auto& [e, r] : entries) {
        const Row row = this->row(*e, r);
        if (row.value.empty()) continue;
        ft.calls(row.value);
        // A record made for the value starts a path of its own.
        const bool path = row.value.find("&path") != std::string::npos;
        vals << "QvLmVariant " << sweepValueName(e->index) << "() {\n"
             << (path ? "  const SweepPath path{-1, nullptr};\n" : "") << row.value << "}\n";
        if (row.value.find("qvbmStandInClass") != std::string::npos) u.system.insert("strake/standin.h");
    }
    if (defs.str().empty() && vals.str().empty()) return {};
    std::ostringstream o;
    o << "// The write sweep of the tests: every field of each class set to a value other than its default.\n";
    // Every filler called is declared first: those of this source are defined in record order.
    for (int c : ft.called) {
        const Record* r = p.side.find(c < 0 ? -c : c);
        if (!r) continue;
        if (c < 0) {
            o << "void sweepFill" << r->index << "(const QvSmartPtr<QvBm" << r->name
              << ">& object, const SweepPath* up);\n";
        } else {
            o << cppType(r->valueType()) << " sweepMake" << r->index << "(const SweepPath* up);\n";
            headersOfType(p.om, r->valueType(), u.system);
        }
    }
    o << defs.str() << vals.str();
    u.local.insert("write_sweep.h");
    return o.str();
}

std::string WriteSweep::streamTable(const std::vector<std::pair<const EntryRow*, const Record*>>& entries) const {
    std::ostringstream o;
    o << "# Generated by schemagen from the " << impl->planner.side.name
      << " schema files and entry tables; do not edit.\n"
      << "# The write sweep of the tests, one registered index per line:\n"
      << "#   index | outcome | blocker | values written | objects written | handles queued\n"
      << "# outcome: writes, or why the row cannot take part (notbuilt: a class on the way has no write body;\n"
      << "# cycle: a class that holds itself through a member; pending: not planned yet), and blocker the class\n"
      << "# or form it stops at. Values as kind:value, in write order.\n";
    std::vector<std::pair<const EntryRow*, const Record*>> sorted = entries;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first->index < b.first->index; });
    for (const auto& [e, r] : sorted) {
        const Row row = this->row(*e, r);
        std::string values;
        for (const auto& t : row.tokens) values += (values.empty() ? "" : " ") + t;
        o << e->index << " | " << row.outcome << " | " << row.blocker << " | " << (values.empty() ? "-" : values)
          << " | " << row.objects << " | " << row.handles << "\n";
    }
    return o.str();
}

std::string WriteSweep::valueTable(const std::string& ns, const std::string& header,
                                   const std::vector<std::pair<const EntryRow*, const Record*>>& entries) const {
    std::ostringstream o, rows;
    o << "// Generated by schemagen from the " << impl->planner.side.name << " schema files; do not edit.\n"
      << "// The values of the write sweep of the tests, by index: what each entry function is handed.\n\n"
      << "#include \"" << header << "\"\n\nnamespace " << ns << "::Writers {\n\n";
    std::map<int, bool> byIndex;
    for (const auto& [e, r] : entries) byIndex[e->index] = !this->row(*e, r).value.empty();
    size_t n = 0;
    for (const auto& [index, has] : byIndex) {
        if (!has) continue;
        o << "QvLmVariant " << sweepValueName(index) << "();\n";
        rows << "    {" << index << "u, &" << sweepValueName(index) << "},\n";
        ++n;
    }
    o << "\nnamespace {\n\n"
      << constTable("SweepValueRow kValueRows", rows.str(), n) << "constexpr size_t kValueCount = " << n
      << ";\n\n}  // namespace\n\nconst SweepValueRow* sweepValues(size_t& count) {\n  count = kValueCount;\n  return "
         "kValueRows;\n}\n\n}  // namespace "
      << ns << "::Writers\n";
    return o.str();
}

}  // namespace schemagen
