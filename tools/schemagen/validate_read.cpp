// Validation of a read side: every reader a record names exists and reads the field's type, base
// chains resolve, pair records agree with the maps and queues that use them, the unused-storage
// members have a storage key, and the stated group counts hold.
#include "model.h"

#include <map>
#include <set>
#include <sstream>

namespace schemagen {

namespace {

struct ReadChecker {
    Side& side;
    std::vector<std::string>& errors;
    const Record* rec = nullptr;
    const Field* field = nullptr;

    void err(const std::string& m) { errors.push_back(errorPlace(rec, field) + m); }

    static const std::map<std::string, std::string>& primTypes() {
        static const std::map<std::string, std::string> reads = {
            {"QvStringReader", "QvString"}, {"boolReader", "bool"}, {"doubleReader", "double"},
            {"floatReader", "float"}, {"QvInt16Reader", "int16"}, {"QvInt32Reader", "int32"},
            {"QvUInt8Reader", "uint8"}, {"QvUInt32Reader", "uint32"},
            {"QvGePoint2dReader<double>", "QvGePoint2d"}, {"QvGePoint3dReader<double>", "QvGePoint3d"},
            {"QvGeVector2dReader<double>", "QvGeVector2d"}, {"QvGeVector3dReader<double>", "QvGeVector3d"},
            {"QvGeExtents3dReader<double>", "QvGeExtents3d"},
        };
        return reads;
    }

    bool primReads(const std::string& r, const std::string& t) {
        const auto& reads = primTypes();
        auto it = reads.find(r);
        if (it == reads.end()) return false;
        if (it->second == t) return true;
        bool isEnum = t.size() > 6 && t.compare(t.size() - 6, 6, "::Enum") == 0;
        return r == "QvInt32Reader" && isEnum;
    }

    bool propertySource() const { return field && !field->prop.empty(); }

    void check(const Form& f, const std::string& t, bool top) {
        switch (f.kind) {
        case Form::Prim:
            if (!primReads(f.name, t)) err(f.name + " does not read a " + t);
            break;
        case Form::Named: {
            const Record* n = side.named(f.name);
            if (!n) { err("unknown named reader " + f.name); break; }
            if (n->type != t) err(f.name + " reads " + n->type + ", not " + t);
            break;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            std::string which = (f.common ? "common class " : "class ") + std::to_string(f.index);
            if (!r) { err(which + " is not in the schema"); break; }
            if (r->attrs.count("common") != (f.common ? 1u : 0u))
                err(which + (f.common ? " is no common class" : " is a common class: write #c" + std::to_string(f.index)));
            if (r->valueType() != t) err(which + " reads " + r->valueType() + ", not " + t);
            break;
        }
        case Form::Count:
        case Form::Fix: {
            std::string elem, cont;
            if (!elementType(t, elem, cont)) { err(f.text + " on a " + t + ", which is no collection"); break; }
            if (f.kids.size() != 1) { err(f.text + ": one item form expected"); break; }
            if (f.kind == Form::Fix) {
                if (f.n <= 0) err(f.text + ": a fixed length is positive");
                if (cont == "std::array") {
                    std::string head;
                    std::vector<std::string> args;
                    splitTemplate(t, head, args);
                    if (args.size() != 2 || args[1] != std::to_string(f.n)) err(f.text + " on a " + t + ": lengths differ");
                } else if (cont != "QvArray") {
                    err(f.text + " on a " + t + ": only arrays have a preset count");
                }
            } else if (cont == "std::array") {
                err("a std::array has no count in the stream: write fixN");
            }
            const Form& k = f.kids[0];
            if (k.kind == Form::Handle) {
                if (!top || !propertySource()) err(f.text + " needs a property source");
                if (elem != "QvBmCondInt16") err("handles are read into QvBmCondInt16, not " + elem);
                break;
            }
            if (cont == "std::map") {
                if (k.kind != Form::Class) { err("a map's entries are read by a pair reader #K or #cK"); break; }
                const Record* p = side.find(k.index);
                if (p && p->kind != "pair") err("class " + std::to_string(k.index) + " is no pair record");
            }
            if (k.kind == Form::Static || k.kind == Form::Resolve || k.kind == Form::Queue)
                err(k.text + " cannot read an item");
            check(k, elem, false);
            break;
        }
        case Form::Handle:
            if (!top || (!propertySource() && (!field || field->storage.empty()))) err("handle needs a property source");
            if (t != "QvBmCondInt16") err("a handle is a QvBmCondInt16, not " + t);
            break;
        case Form::Static:
            if (!top || !propertySource()) err("static needs a property source");
            if (t != "int32") err("a static integer is an int32, not " + t);
            break;
        case Form::Colour:
            if (t != "QvBmCmColor") err("colour on a " + t);
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Prim || f.kids[0].name != "QvUInt32Reader")
                err("a colour is read by QvUInt32Reader");
            break;
        case Form::As: {
            // The conversions a setter makes of what the reader gives: a float widened exactly, an
            // element id taken as a category id, a schedule field id as its integer value.
            static const std::set<std::pair<std::string, std::string>> conversions = {
                {"float", "double"}, {"QvBmObjectId", "QvBmCategoryId"}, {"QvBmScheduleFieldId", "int32"}};
            if (f.kids.size() != 1) { err(f.text + ": one reader expected"); break; }
            const Form& k = f.kids[0];
            std::string from;
            if (k.kind == Form::Prim) {
                auto it = primTypes().find(k.name);
                if (it != primTypes().end()) from = it->second;
            } else if (k.kind == Form::Named) {
                if (const Record* n = side.named(k.name)) from = n->type;
                else { err("unknown named reader " + k.name); break; }
            } else {
                err(f.text + ": as: takes a primitive or named reader");
                break;
            }
            if (!conversions.count({from, t})) err(f.text + ": no conversion from " + from + " to " + t);
            break;
        }
        case Form::Resolve:
            if (!top || !propertySource()) err("resolve needs a property source");
            if (!f.kids.empty()) check(f.kids[0], t, false);
            break;
        case Form::Queue: {
            static const std::set<std::string> vars = {"obj", "double", "id", "idint", "t269", "handles"};
            if (!top || !field || field->member.empty()) err("queue belongs to the members of a pair record");
            if (!vars.count(f.name)) err("unknown queued variant " + f.name);
            if (f.kids.empty()) break;
            if (f.name == "handles") {
                const Form& k = f.kids[0];
                if (k.kind != Form::Count || k.kids.size() != 1 || k.kids[0].kind != Form::Handle)
                    err("queued handles are read as count[handle]");
                if (t.rfind("QvArray<", 0) != 0) err("queued handles stand for a QvArray, not " + t);
                break;
            }
            check(f.kids[0], t, false);
            break;
        }
        default:
            err(f.text + " is no read form");
        }
        if (top && field && propertySource()) {
            bool propForm = f.kind == Form::Handle || f.kind == Form::Static || f.kind == Form::Resolve ||
                            ((f.kind == Form::Count || f.kind == Form::Fix) && !f.kids.empty() && f.kids[0].kind == Form::Handle);
            if (!propForm) err("a property source needs a property form, not " + f.text);
        }
    }
};

}  // namespace

void validateRead(Side& side, std::vector<std::string>& errors) {
    ReadChecker ck{side, errors};
    std::map<int, const Record*> seen;
    std::map<int, const Record*> namedAt;  // named readers may share an index (one per value type)
    std::set<std::string> readers;
    for (const Record& r : side.records) {
        if (r.head == 'N' && !readers.insert(r.name).second)
            errors.push_back(r.file + ":" + std::to_string(r.line) + ": named reader " + r.name + " given twice");
        if (r.head == 'N') {
            auto [at, first] = namedAt.emplace(r.index, &r);
            if (!first) {
                if (at->second->type == r.type)
                    errors.push_back(r.file + ":" + std::to_string(r.line) + ": named readers " + at->second->name +
                                     " and " + r.name + " of class " + std::to_string(r.index) + " read the same type");
                continue;
            }
        }
        auto [it, fresh] = seen.emplace(r.index, &r);
        if (!fresh)
            errors.push_back(r.file + ":" + std::to_string(r.line) + ": class " + std::to_string(r.index) +
                             " already given at " + it->second->file + ":" + std::to_string(it->second->line));
    }
    side.buildIndex();
    for (const Record& r : side.records) {
        ck.rec = &r;
        ck.field = nullptr;
        if (r.head == 'N' || r.head == 'X') continue;
        if (r.base >= 0 || r.attrs.count("commonbase")) {
            if (r.kind != "obj") ck.err("only object classes have a base part");
            if (r.base >= 0 && r.attrs.count("commonbase")) ck.err("a class has one base part");
        }
        if (r.attrs.count("commonbase")) {
            const Record* b = side.find(std::atoi(r.attrs.at("commonbase").c_str()));
            if (!b || !b->attrs.count("common") || b->kind != "obj")
                ck.err("common base class " + r.attrs.at("commonbase") + " is no common object class of the schema");
        }
        const std::string chainError = baseChainError(
            side, r, [](const Record& p) { return p.kind == "obj" && !p.attrs.count("common"); },
            "is no 2022 object class");
        if (!chainError.empty()) ck.err(chainError);
        bool storageMembers = false;
        if (r.kind == "pair") {
            std::vector<std::string> args;
            const std::string shapeError = pairShapeError(r, args);
            if (!shapeError.empty()) {
                ck.err(shapeError);
                continue;
            }
            int queued = 0;
            for (int k = 0; k < 2; ++k) {
                ck.field = &r.fields[k];
                if (r.fields[k].type != args[k]) ck.err("member type " + r.fields[k].type + " differs from " + args[k]);
                queued += r.fields[k].form.kind == Form::Queue;
                ck.check(r.fields[k].form, r.fields[k].type, true);
            }
            ck.field = nullptr;
            if (queued == 1) ck.err("a queued pair record queues both members");
            if ((queued == 2) != (r.attrs.count("queued") == 1)) ck.err("mark a pair record queued exactly when both members are queued");
            continue;
        }
        for (const Field& f : r.fields) {
            ck.field = &f;
            if (!f.member.empty()) { ck.err("first/second belong to pair records"); continue; }
            if (!f.storage.empty()) {
                storageMembers = true;
                static const std::set<std::string> convs = {"var", "stub", "t269", "t271"};
                if (!convs.count(f.conv)) ck.err("unknown storage conversion " + f.conv);
                if (f.conv == "t271" && f.type.rfind("std::map<", 0) != 0) ck.err("t271 converts a map, not " + f.type);
            }
            if (!f.getter.empty() && !f.prop.empty()) ck.err("a read field goes to a setter or to a property, not both");
            ck.check(f.form, f.type, true);
        }
        ck.field = nullptr;
        if (storageMembers != (r.attrs.count("storage") == 1))
            ck.err(storageMembers ? "unused-storage members need storage=<Key>" : "storage=<Key> without unused-storage members");
    }
    ck.rec = nullptr;
    for (const Group& g : side.groups)
        if (int(g.records.size()) != g.stated)
            errors.push_back(g.file + ":" + std::to_string(g.line) + ": group \"" + g.label + "\" states " +
                             std::to_string(g.stated) + " classes, holds " + std::to_string(g.records.size()));
}

}  // namespace schemagen
