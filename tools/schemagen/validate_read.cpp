// The read side's form checks: each form against the type of the value it reads and where the
// value goes.
#include "text.h"
#include "validate.h"

#include <set>

namespace schemagen {

namespace {

struct ReadChecker : Checker {
    using Checker::Checker;

    bool primReads(const std::string& r, const std::string& t) const { return platform.accepts(r, "reader", t); }

    bool resolving = false;  // checking the kid of resolve:
    // Handles are read at the top of a property field, or under resolve: of a property field or
    // of an unused-storage member resolved at once.
    bool handlePlace(bool top) const {
        return top ? propertySource() : resolving && (propertySource() || resolvedMember());
    }

    void check(const Form& f, const std::string& t, bool top) override {
        switch (f.kind) {
        case Form::Prim:
            if (!primReads(f.name, t)) err(f.name + " does not read a " + t);
            break;
        case Form::Named: {
            const Record* n = namedRecord(f, "named reader");
            if (!n) break;
            if (n->type != t) err(f.name + " reads " + n->type + ", not " + t);
            break;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            const std::string which = (f.common ? "common class " : "class ") + std::to_string(f.index);
            if (!r) {
                err(which + " is not in the schema");
                break;
            }
            if (r->common() != f.common)
                err(which +
                    (f.common ? " is no common class" : " is a common class: write #c" + std::to_string(f.index)));
            if (r->valueType() != t) err(which + " reads " + r->valueType() + ", not " + t);
            break;
        }
        case Form::Count:
        case Form::Fix: {
            std::string elem, cont;
            if (!elementType(t, elem, cont)) {
                err(f.text + " on a " + t + ", which is no collection");
                break;
            }
            if (f.kids.size() != 1) {
                err(f.text + ": one item form expected");
                break;
            }
            if (f.kind == Form::Fix) {
                if (f.n <= 0) err(f.text + ": a fixed length is positive");
                checkFixedLength(f, t, cont, ": only arrays have a preset count");
            } else if (cont == "std::array") {
                err("a std::array has no count in the stream: write fixN");
            }
            const Form& k = f.kids[0];
            if (k.kind == Form::Handle) {
                if (!handlePlace(top)) err(f.text + " needs a property source");
                if (elem != "QvBmCondInt16") err("handles are read into QvBmCondInt16, not " + elem);
                break;
            }
            if (cont == "std::map") {
                // The entries are read whole: by a pair record, or by a named reader of the entry pair
                // (whose type the Named case checks against the entry).
                if (k.kind != Form::Class && k.kind != Form::Named) {
                    err("a map's entries are read by a pair reader #K or #cK, or a named reader of the entry");
                    break;
                }
                const Record* p = k.kind == Form::Class ? side.find(k.index) : nullptr;
                if (p && p->kind != "pair") err("class " + std::to_string(k.index) + " is no pair record");
            }
            if (k.kind == Form::Static || k.kind == Form::Resolve || k.kind == Form::Queue || k.kind == Form::Flag ||
                k.kind == Form::NonZero || k.kind == Form::Single || k.kind == Form::NewObj)
                err(k.text + " cannot read an item");
            check(k, elem, false);
            break;
        }
        case Form::Handle:
            if (!handlePlace(top)) err("handle needs a property source");
            if (t != "QvBmCondInt16") err("a handle is a QvBmCondInt16, not " + t);
            break;
        case Form::Static:
            if (!top || !propertySource()) err("static needs a property source");
            if (t != "int32") err("a static integer is an int32, not " + t);
            break;
        case Form::Colour: {
            auto codeReader = [](const Form& r) { return r.kind == Form::Prim && r.name == "QvUInt32Reader"; };
            const Form* k = f.kids.size() == 1 ? &f.kids[0] : nullptr;
            if (k && k->kind == Form::Fix && k->kids.size() == 1 && codeReader(k->kids[0])) {
                // An array of colours: the codes read whole, then each made into a colour.
                if (!top) err("colour:" + k->text + " cannot read an item");
                if (t != "std::array<QvBmCmColor, " + std::to_string(k->n) + ">")
                    err("colour:" + k->text + " on a " + t);
                break;
            }
            if (t != "QvBmCmColor") err("colour on a " + t);
            // The 32 bits of the code, as the row reads them: unsigned, or signed where a row says so.
            if (!k || !(codeReader(*k) || (k->kind == Form::Prim && k->name == "QvInt32Reader")))
                err("a colour is read by QvUInt32Reader or QvInt32Reader");
            break;
        }
        case Form::As: {
            // The conversions a setter makes of what the reader gives: a float widened exactly, an
            // element id taken as a category id, a material or colour id as the element id it
            // holds, a schedule field id as its integer value.
            static const std::set<std::pair<std::string, std::string>> conversions = {
                {"float", "double"},
                {"QvBmObjectId", "QvBmCategoryId"},
                {"QvBmMaterialId", "QvBmObjectId"},
                {"QvBmColorId", "QvBmObjectId"},
                {"QvBmScheduleFieldId", "int32"}};
            if (f.kids.size() != 1) {
                err(f.text + ": one reader expected");
                break;
            }
            const Form& k = f.kids[0];
            std::string from;
            if (k.kind == Form::Prim) {
                from = platform.valueType(k.name, "reader");
            } else if (k.kind == Form::Named) {
                const Record* n = namedRecord(k, "named reader");
                if (!n) break;
                from = n->type;
            } else {
                err(f.text + ": as: takes a primitive or named reader");
                break;
            }
            if (!conversions.count({from, t})) err(f.text + ": no conversion from " + from + " to " + t);
            break;
        }
        case Form::Resolve:
            if (!top || !(propertySource() || resolvedMember()))
                err("resolve needs a property source or an unused-storage member");
            if (f.kids.empty()) break;
            if (resolvedMember()) {
                const Form& k = f.kids[0];
                const bool handles = k.kind == Form::Handle ||
                                     (k.kind == Form::Count && k.kids.size() == 1 && k.kids[0].kind == Form::Handle);
                if (!handles) err("an unused-storage member is resolved as handle or count[handle], not " + k.text);
            }
            resolving = true;
            check(f.kids[0], t, false);
            resolving = false;
            break;
        case Form::NonZero: {
            // A test of the integer read, not a conversion of it: only integer readers qualify.
            static const std::set<std::string> integers = {"int32", "uint32", "int16", "uint16", "uint8"};
            if (!top || field == nullptr || field->getter.empty()) err(f.text + " needs a setter");
            if (t != "bool") err(f.text + " stores a bool, not " + t);
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Prim ||
                !integers.count(platform.valueType(f.kids[0].name, "reader")))
                err(f.text + ": nonzero: takes a primitive reader of an integer");
            break;
        }
        case Form::Single:
            // The null value stands for "not exactly one": only ids have one the tables name.
            if (!top || field == nullptr || field->getter.empty()) err(f.text + " needs a setter");
            if (t != "QvBmObjectId") err(f.text + " stores one QvBmObjectId, not " + t);
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Count) {
                err(f.text + ": single: takes a count[X]");
                break;
            }
            check(f.kids[0], "QvArray<" + t + ">", false);
            break;
        case Form::NewObj: {
            // The value read goes to a new holder object, which the field's setter takes as its
            // own class: the holder is made to derive from it.
            if (!top || field == nullptr || field->getter.empty()) err(f.text + " needs a setter");
            if (!startsWith(t, "QvSmartPtr<QvBm") || t.size() < 17) {
                err(f.text + " stores an object, not " + t);
                break;
            }
            if (f.kids.size() != 1) break;
            const std::string held = readValueType(side, platform, f.kids[0]);
            if (held.empty()) {
                err(f.text + ": the value of " + f.kids[0].text + " is not known");
                break;
            }
            check(f.kids[0], held, false);
            const std::string holder = newObjectHolder(f).first;
            const std::string parent = t.substr(15, t.size() - 16);
            for (const Record& r : side.records)
                if (r.name == holder && r.kind == "obj" && r.base >= 0)
                    if (const Record* b = side.find(r.base); b && b->name != parent)
                        err(f.text + ": class " + holder + " has the base " + b->name + ", not " + parent);
            break;
        }
        case Form::Flag:
            // The byte is 0 unless a row states another, so flag(0) would only restate the default.
            if (!top || !propertySource()) err("flag needs a property source");
            if (f.n < 1 || f.n > 255) err(f.text + ": the flag byte is 1 to 255");
            if (f.kids.size() != 1) break;
            if (f.kids[0].kind == Form::Flag) err(f.text + ": one flag byte per disposition");
            else check(f.kids[0], t, true);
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
                if (!startsWith(t, "QvArray<")) err("queued handles stand for a QvArray, not " + t);
                break;
            }
            check(f.kids[0], t, false);
            break;
        }
        case Form::Poly:
        case Form::PolyArr:
        case Form::ObjPtrInit:
        case Form::AsFloat:
        case Form::NoCount:
        case Form::Optional:
        case Form::Blob:
        case Form::Convert:
        case Form::QueueClass:
            err(f.text + " is no read form");
            break;
        }
    }
};

}  // namespace

std::unique_ptr<Checker> readChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors) {
    return std::make_unique<ReadChecker>(side, platform, errors);
}

}  // namespace schemagen
