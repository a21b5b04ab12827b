// The write side's form checks: each form against the type of the value it writes.
#include "text.h"
#include "validate.h"

#include <set>
#include <utility>

namespace schemagen {

namespace {

// Walks a form tree beside the type of the value it writes. check switches on the form's kind,
// reports each mismatch through err, and calls itself with top false for the element forms of a
// collection. Forms bound to where the value comes from also consult propertySource() and field,
// so field must stand for the field being checked when check runs. Converters are compared in
// checkConverter instead, for the two forms that hold them.
struct WriteChecker : Checker {
    using Checker::Checker;

    // Id types that are element ids: a writer of QvBmObjectId takes them unchanged.
    bool isElementIdType(const std::string& t) const { return platform.valueType(t, "element id") == "QvBmObjectId"; }

    // The one converter of form f, which must take a value of type t.
    void checkConverter(const Form& f, const std::string& t, const std::string& what) {
        if (f.kids.size() != 1 || f.kids[0].kind != Form::Convert) {
            err(what + " takes a converter");
            return;
        }
        // The match is exact: an id type that a QvBmObjectId writer would take still fails a
        // converter of QvBmObjectId.
        const std::string takes = platform.valueType(f.kids[0].name, "converter");
        if (takes != t) err(f.kids[0].name + " converts a " + takes + ", not " + t);
    }

    void check(const Form& f, const std::string& t, bool top) override {
        // Elements never count as property sources, even inside a property field, since top is
        // false for them.
        const bool propSource = top && propertySource();
        // There is no default label, so a kind without a case would pass with no error; a new form
        // kind needs its case here.
        switch (f.kind) {
        case Form::Prim:
            if (!platform.accepts(f.name, "writer", t)) err(f.name + " does not write a " + t);
            break;
        case Form::Named: {
            const Record* n = namedRecord(f, "named writer");
            if (!n) break;
            // The leniency runs one way: a QvBmObjectId writer takes another element id type, but
            // a writer of that other type does not take a QvBmObjectId.
            if (n->type != t && !(n->type == "QvBmObjectId" && isElementIdType(t)))
                err(f.name + " writes " + n->type + ", not " + t);
            break;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            if (!r) {
                // An index that find does not know may still belong to named writers. None is an
                // unknown class, exactly one is compared by its type, and several are ambiguous
                // even when one of them would fit t.
                auto nm = side.namedByIndex.equal_range(f.index);
                if (nm.first == nm.second) {
                    err("class " + std::to_string(f.index) + " is not in the schema");
                    break;
                }
                // The range is known not to be empty here, so stepping once from its start is
                // valid, and reaching the end means a single writer.
                if (std::next(nm.first) != nm.second)
                    err("class " + std::to_string(f.index) + " has several named writers: name the writer");
                else if (side.records[nm.first->second].type != t)
                    err("class " + std::to_string(f.index) + " writes " + side.records[nm.first->second].type +
                        ", not " + t);
                break;
            }
            if (r->valueType() != t)
                err("class " + std::to_string(f.index) + " writes " + r->valueType() + ", not " + t);
            break;
        }
        case Form::Poly:
            if (!startsWith(t, "QvSmartPtr<")) err("polymorphic pointer on a " + t);
            break;
        case Form::PolyArr:
            if (!startsWith(t, "QvArray<QvSmartPtr<")) err("polyarr on a " + t);
            break;
        case Form::ObjPtrInit:
            // The index only has to exist, as a record or as a named writer; its type is not
            // compared, because the value is a QvBmObject pointer whatever class is expected.
            if (!side.find(f.index) && side.namedByIndex.count(f.index) == 0)
                err("expected class " + std::to_string(f.index) + " is not in the schema");
            if (t != "QvSmartPtr<QvBmObject>") err("ObjectPtrInitWriter on a " + t);
            break;
        case Form::Colour: {
            // Either signedness serves for a single colour and for an array, while the read side's
            // array form takes QvUInt32Reader alone.
            auto codeWriter = [](const Form& w) {
                return w.kind == Form::Prim && (w.name == "QvUInt32Writer" || w.name == "QvInt32Writer");
            };
            const Form* k = f.kids.size() == 1 ? &f.kids[0] : nullptr;
            if (k && k->kind == Form::Fix && k->kids.size() == 1 && codeWriter(k->kids[0])) {
                // An array of colours: every colour packed first, then the codes written whole.
                if (!top) err("colour:" + k->text + " cannot be an element");
                // The type is compared as text, including the space after the comma: a fixed
                // length of 4 needs exactly std::array<QvBmCmColor, 4>.
                if (t != "std::array<QvBmCmColor, " + std::to_string(k->n) + ">")
                    err("colour:" + k->text + " on a " + t);
                break;
            }
            if (t != "QvBmCmColor") err("colour on a " + t);
            if (!k || !codeWriter(*k)) err("colour is written by QvUInt32Writer or QvInt32Writer");
            break;
        }
        case Form::AsFloat: {
            const Form& k = f.kids.at(0);
            if (k.kind == Form::Prim && k.name == "floatWriter") {
                if (t != "double") err("asfloat on a " + t);
            } else if (k.kind == Form::Fix && k.kids.at(0).kind == Form::Prim && k.kids[0].name == "floatWriter") {
                // The stored elements are doubles although floatWriter writes them:
                // fix3[floatWriter] needs std::array<double, 3>.
                if (t != "std::array<double, " + std::to_string(k.n) + ">") err("asfloat:" + k.text + " on a " + t);
            } else {
                err("asfloat takes floatWriter or fixN[floatWriter]");
            }
            break;
        }
        case Form::Count:
        case Form::Fix:
        case Form::NoCount: {
            // A property's array arrives as one variant, so its item form is judged here and the
            // collection checks below are left out. A nocount form matches neither handles nor
            // statics and is reported.
            if (propSource) {
                const bool handles = f.kind != Form::NoCount && f.kids.size() == 1 && f.kids[0].kind == Form::Handle;
                const bool statics = (f.kind == Form::Count || f.kind == Form::Fix) && f.kids.size() == 1 &&
                                     f.kids[0].kind == Form::Static;
                if (!handles && !statics)
                    err("a property takes count[handle], fixN[handle], count[static] or fixN[static]");
                if (t != "QvLmVariant") err("an array-valued property holds a QvLmVariant");
                break;
            }
            std::string elem, cont;
            if (!elementType(t, elem, cont)) {
                err(f.text + " on a " + t + ", which is no collection");
                break;
            }
            if (f.kind == Form::Fix) {
                checkFixedLength(f, t, cont, "");
            } else if (f.kind == Form::NoCount && cont != "QvArray") {
                err("nocount on a " + t);
            }
            if (cont == "std::map") {
                if (f.kids.size() == 1) {
                    if (f.kids[0].kind != Form::Class) {
                        err("a map's entries go through a pair record #K or key,value");
                        break;
                    }
                    // A null p is not reported here; the check that follows handles the index as a
                    // class form and reports it if it is unknown.
                    const Record* p = side.find(f.kids[0].index);
                    if (p && p->kind != "pair") err("class " + std::to_string(f.kids[0].index) + " is no pair record");
                    check(f.kids[0], elem, false);
                } else {
                    std::string head;
                    std::vector<std::string> args;
                    // With separate key and value forms, a std::map<int32, double> has its first
                    // form checked against int32 and its second against double.
                    splitTemplate(t, head, args);
                    check(f.kids[0], args[0], false);
                    check(f.kids[1], args[1], false);
                }
            } else {
                if (f.kids.size() != 1) {
                    err(f.text + ": one element form expected");
                    break;
                }
                check(f.kids[0], elem, false);
            }
            break;
        }
        case Form::Handle:
        case Form::Static:
            if (!propSource) err(f.text + " needs a property source");
            else if (t != "QvLmVariant") err("a property holds a QvLmVariant, not " + t);
            // An element is no property source either, so a static element draws this message as
            // well as the one above.
            if (!top && f.kind == Form::Static) err("static cannot be an element");
            break;
        case Form::Resolve:
        case Form::Queue:
        case Form::Flag:
        case Form::NonZero:
        case Form::Single:
        case Form::NewObj:
            err(f.text + " is a read form");
            break;
        case Form::As: {
            // The conversions a write body makes of the getter's value for the writer: a bool as
            // the int32 0 or 1, an int32 as the schedule field id holding it, an element id placed
            // in a colour or material id, and the element id a parameter id holds.
            static const std::set<std::pair<std::string, std::string>> conversions = {
                {"bool", "int32"},
                {"int32", "QvBmScheduleFieldId"},
                {"QvBmObjectId", "QvBmColorId"},
                {"QvBmObjectId", "QvBmMaterialId"},
                {"QvBmParameterId", "QvBmObjectId"}};
            if (!top) err("as: cannot be an element");
            const Form* k = f.kids.size() == 1 ? &f.kids[0] : nullptr;
            std::string to;
            if (k && k->kind == Form::Prim) {
                to = platform.valueType(k->name, "writer");
            } else if (k && k->kind == Form::Named) {
                const Record* n = namedRecord(*k, "named writer");
                // namedRecord has already reported the missing writer, so there is no type to look
                // up a conversion for.
                if (!n) break;
                to = n->type;
            } else {
                err(f.text + ": as: takes a primitive or named writer");
                break;
            }
            // Pairs run from the getter's type to the writer's: a bool passes to an int32 writer,
            // but an int32 does not pass to a bool writer. Equal types are not in the table, so
            // as: on a value the writer takes unchanged is reported.
            if (!conversions.count({t, to})) err(f.text + ": no conversion from " + t + " to " + to);
            break;
        }
        case Form::QueueClass: {
            // The source must be a getter with no property, whereas optional below demands both.
            if (!top || !field || field->getter.empty() || !field->prop.empty())
                err("queueclass needs a .Getter source without a property");
            if (!platform.has(f.name, "common class")) err("unknown common class " + f.name);
            checkConverter(f, t, "queueclass(C)");
            break;
        }
        case Form::Optional: {
            if (!top || !field || field->getter.empty() || field->prop.empty())
                err("optional needs a .Getter\"Prop\" source");
            if (f.name == "empty") {
                // A collection that holds nothing is the default; there is no tolerance to it.
                std::string elem, cont;
                // A std::array is turned away too: its length is fixed, so being empty cannot mark
                // a default.
                if (!elementType(t, elem, cont) || (cont != "QvArray" && cont != "std::set" && cont != "std::map"))
                    err("optional(empty) on a " + t + ", which is no QvArray, std::set or std::map");
                if (f.tol) err("optional(empty) takes no tolerance");
            }
            if (f.kids.size() == 1 && f.kids[0].kind == Form::Convert) {
                checkConverter(f, t, "optional(D)");
                break;
            }
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Blob) {
                err("optional(D) takes a blob or a converter");
                break;
            }
            // The blob's type is compared here because the Blob case compares it only at the top,
            // and this blob sits inside another form.
            if (f.kids[0].name != t) err("blob of " + f.kids[0].name + " on a " + t);
            break;
        }
        case Form::Convert:
            // optional and queueclass check their converter without calling check, so a converter
            // seen here at the top was written on its own.
            if (top) err("a converter is the value form of optional(D):F or queueclass(C):F only");
            break;
        case Form::Blob:
            if (top && (!field || field->getter.empty() || field->prop.empty()))
                err("blob needs a .Getter\"Prop\" source");
            if (top && f.name != t) err("blob of " + f.name + " on a " + t);
            break;
        }
    }
};

}  // namespace

// The checker keeps references to all three arguments, so they must outlive it, and its errors
// land in the caller's vector. Its rec and field start out null.
std::unique_ptr<Checker> writeChecker(const Side& side, const Catalogue& platform, std::vector<std::string>& errors) {
    return std::make_unique<WriteChecker>(side, platform, errors);
}

}  // namespace schemagen
