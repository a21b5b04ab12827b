// Validation of the model: references, base chains, named writers, pair records against the
// map fields that use them, form-against-type agreement and the stated group counts.
#include "model.h"

#include <functional>
#include <set>
#include <sstream>

namespace schemagen {

std::string errorPlace(const Record* rec, const Field* field) {
    std::ostringstream o;
    if (rec) {
        o << rec->file << ":" << (field ? field->line : rec->line) << ": class " << rec->index;
        if (!rec->name.empty() && rec->kind != "pair") o << " " << rec->name;
        if (field) o << " field " << field->pos << " " << field->source;
        o << ": ";
    }
    return o.str();
}

std::string baseChainError(const Side& side, const Record& r, const std::function<bool(const Record&)>& acceptable,
                           const std::string& notAcceptable) {
    std::set<int> chain{r.index};
    for (const Record* b = &r; b && b->base >= 0;) {
        const Record* p = side.find(b->base);
        if (!p) return "base class " + std::to_string(b->base) + " is not in the schema";
        if (!acceptable(*p)) return "base class " + std::to_string(b->base) + " " + notAcceptable;
        if (!chain.insert(p->index).second) return "base chain loops at class " + std::to_string(p->index);
        b = p;
    }
    return {};
}

std::string pairShapeError(const Record& r, std::vector<std::string>& args) {
    std::string head;
    if (!splitTemplate(r.type, head, args) || head != "std::pair" || args.size() != 2) return "pair record of " + r.type;
    if (r.fields.size() != 2 || r.fields[0].member != "first" || r.fields[1].member != "second")
        return "a pair record has the fields first and second";
    return {};
}

namespace {

struct Checker {
    Side& side;
    std::vector<std::string>& errors;
    const Record* rec = nullptr;
    const Field* field = nullptr;

    void err(const std::string& m) { errors.push_back(errorPlace(rec, field) + m); }

    // Id types that are element ids: a writer of QvBmObjectId takes them unchanged.
    static bool isElementIdType(const std::string& t) { return t == "QvBmCategoryId"; }

    // The value types a primitive writer takes (an enumeration counts as int32).
    bool primAccepts(const std::string& w, const std::string& t) {
        static const std::map<std::string, std::set<std::string>> accepts = {
            {"QvInt32Writer", {"int32"}},
            {"QvUInt32Writer", {"uint32"}},
            {"QvInt16Writer", {"int16"}},
            {"QvUInt16Writer", {"uint16"}},
            {"QvUInt8Writer", {"uint8"}},
            {"boolWriter", {"bool"}},
            {"doubleWriter", {"double"}},
            {"floatWriter", {"float"}},
            {"QvStringWriter", {"QvString"}},
            {"QvGePoint2dWriter<double>", {"QvGePoint2d"}},
            {"QvGePoint3dWriter<double>", {"QvGePoint3d"}},
            {"QvGePoint3dWriter<float>", {"QvGePoint3d"}},
            {"QvGeVector2dWriter<double>", {"QvGeVector2d"}},
            {"QvGeVector3dWriter<double>", {"QvGeVector3d"}},
            {"QvGeVector3dWriter<float>", {"QvGeVector3d"}},
            {"QvGeExtents3dWriter<double>", {"QvGeExtents3d"}},
            {"QvBmCondInt16Writer", {"QvBmCondInt16"}},
        };
        auto it = accepts.find(w);
        if (it == accepts.end()) return false;
        if (it->second.count(t)) return true;
        bool isEnum = t.size() > 6 && t.compare(t.size() - 6, 6, "::Enum") == 0;
        return w == "QvInt32Writer" && isEnum;
    }

    // Checks form f as the writer of a value of type t (an element when nested).
    void check(const Form& f, const std::string& t, bool top) {
        bool propSource = top && field && !field->prop.empty() && field->getter.empty();
        switch (f.kind) {
        case Form::Prim:
            if (!primAccepts(f.name, t)) err(f.name + " does not write a " + t);
            break;
        case Form::Named: {
            const Record* n = side.named(f.name);
            if (!n) { err("unknown named writer " + f.name); break; }
            if (n->type != t && !(n->type == "QvBmObjectId" && isElementIdType(t)))
                err(f.name + " writes " + n->type + ", not " + t);
            break;
        }
        case Form::Class: {
            const Record* r = side.find(f.index);
            if (!r) {
                auto nm = side.namedByIndex.equal_range(f.index);
                if (nm.first == nm.second) { err("class " + std::to_string(f.index) + " is not in the schema"); break; }
                if (std::next(nm.first) != nm.second)
                    err("class " + std::to_string(f.index) + " has several named writers: name the writer");
                else if (side.records[nm.first->second].type != t)
                    err("class " + std::to_string(f.index) + " writes " + side.records[nm.first->second].type + ", not " + t);
                break;
            }
            if (r->valueType() != t) err("class " + std::to_string(f.index) + " writes " + r->valueType() + ", not " + t);
            break;
        }
        case Form::Poly:
            if (t.rfind("QvSmartPtr<", 0) != 0) err("polymorphic pointer on a " + t);
            break;
        case Form::PolyArr:
            if (t.rfind("QvArray<QvSmartPtr<", 0) != 0) err("polyarr on a " + t);
            break;
        case Form::ObjPtrInit:
            if (!side.find(f.index) && side.namedByIndex.count(f.index) == 0)
                err("expected class " + std::to_string(f.index) + " is not in the schema");
            if (t != "QvSmartPtr<QvBmObject>") err("ObjectPtrInitWriter on a " + t);
            break;
        case Form::Colour:
            if (t != "QvBmCmColor") err("colour on a " + t);
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Prim ||
                (f.kids[0].name != "QvUInt32Writer" && f.kids[0].name != "QvInt32Writer"))
                err("colour is written by QvUInt32Writer or QvInt32Writer");
            break;
        case Form::AsFloat: {
            const Form& k = f.kids.at(0);
            if (k.kind == Form::Prim && k.name == "floatWriter") {
                if (t != "double") err("asfloat on a " + t);
            } else if (k.kind == Form::Fix && k.kids.at(0).kind == Form::Prim && k.kids[0].name == "floatWriter") {
                if (t != "std::array<double, " + std::to_string(k.n) + ">") err("asfloat:" + k.text + " on a " + t);
            } else {
                err("asfloat takes floatWriter or fixN[floatWriter]");
            }
            break;
        }
        case Form::Count:
        case Form::Fix:
        case Form::NoCount: {
            if (propSource) {
                if (f.kind == Form::NoCount || f.kids.size() != 1 || f.kids[0].kind != Form::Handle)
                    err("a property takes count[handle] or fixN[handle]");
                if (t != "QvLmVariant") err("an array-valued property holds a QvLmVariant");
                break;
            }
            std::string elem, cont;
            if (!elementType(t, elem, cont)) { err(f.text + " on a " + t + ", which is no collection"); break; }
            if (f.kind == Form::Fix) {
                if (cont == "std::array") {
                    std::string head;
                    std::vector<std::string> args;
                    splitTemplate(t, head, args);
                    if (args.size() != 2 || args[1] != std::to_string(f.n))
                        err(f.text + " on a " + t + ": lengths differ");
                } else if (cont != "QvArray") {
                    err(f.text + " on a " + t);
                }
            } else if (f.kind == Form::NoCount && cont != "QvArray") {
                err("nocount on a " + t);
            }
            if (cont == "std::map") {
                if (f.kids.size() == 1) {
                    if (f.kids[0].kind != Form::Class) { err("a map's entries go through a pair record #K or key,value"); break; }
                    const Record* p = side.find(f.kids[0].index);
                    if (p && p->kind != "pair") err("class " + std::to_string(f.kids[0].index) + " is no pair record");
                    check(f.kids[0], elem, false);
                } else {
                    std::string head;
                    std::vector<std::string> args;
                    splitTemplate(t, head, args);
                    check(f.kids[0], args[0], false);
                    check(f.kids[1], args[1], false);
                }
            } else {
                if (f.kids.size() != 1) { err(f.text + ": one element form expected"); break; }
                check(f.kids[0], elem, false);
            }
            break;
        }
        case Form::Handle:
        case Form::Static:
            if (!propSource) err(f.text + " needs a property source");
            else if (t != "QvLmVariant") err("a property holds a QvLmVariant, not " + t);
            if (!top && f.kind == Form::Static) err("static cannot be an element");
            break;
        case Form::Resolve:
        case Form::Queue:
        case Form::As:
            err(f.text + " is a read form");
            break;
        case Form::Optional:
            if (!top || !field || field->getter.empty() || field->prop.empty())
                err("optional needs a .Getter\"Prop\" source");
            if (f.kids.size() == 1 && f.kids[0].kind == Form::Convert) {
                if (converterTakes(f.kids[0].name) != t)
                    err(f.kids[0].name + " converts a " + converterTakes(f.kids[0].name) + ", not " + t);
                break;
            }
            if (f.kids.size() != 1 || f.kids[0].kind != Form::Blob) { err("optional(D) takes a blob or a converter"); break; }
            if (f.kids[0].name != t) err("blob of " + f.kids[0].name + " on a " + t);
            break;
        case Form::Convert:
            if (top) err("a converter is the value form of optional(D):F only");
            break;
        case Form::Blob:
            if (top && (!field || field->getter.empty() || field->prop.empty()))
                err("blob needs a .Getter\"Prop\" source");
            if (top && f.name != t) err("blob of " + f.name + " on a " + t);
            break;
        }
        if (top && field && !field->prop.empty() && field->getter.empty()) {
            bool propForm = f.kind == Form::Handle || f.kind == Form::Static ||
                            ((f.kind == Form::Count || f.kind == Form::Fix) && !f.kids.empty() && f.kids[0].kind == Form::Handle);
            if (!propForm) err("a property source needs a property form, not " + f.text);
        }
    }
};

}  // namespace

bool validate(Model& model, std::vector<std::string>& errors) {
    size_t before = errors.size();
    for (auto& [name, side] : model.sides) {
        if (isReadSide(name)) { validateRead(side, errors); continue; }
        Checker ck{side, errors};
        // Duplicates.
        std::map<int, const Record*> seen;
        std::map<std::string, const Record*> writers;
        for (const Record& r : side.records) {
            if (r.head == 'N') {
                if (!writers.emplace(r.name, &r).second)
                    errors.push_back(r.file + ":" + std::to_string(r.line) + ": named writer " + r.name + " given twice");
                continue;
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
            // Base chain.
            if (r.base >= 0) {
                if (r.kind != "obj") ck.err("only object classes have a base part");
                const std::string chainError = baseChainError(
                    side, r, [](const Record& p) { return p.kind == "obj"; }, "is no object class");
                if (!chainError.empty()) ck.err(chainError);
            }
            if (r.kind == "pair") {
                std::vector<std::string> args;
                const std::string shapeError = pairShapeError(r, args);
                if (!shapeError.empty()) {
                    ck.err(shapeError);
                    continue;
                }
                for (int k = 0; k < 2; ++k) {
                    ck.field = &r.fields[k];
                    if (r.fields[k].type != args[k]) ck.err("member type " + r.fields[k].type + " differs from " + args[k]);
                    ck.check(r.fields[k].form, r.fields[k].type, true);
                }
                continue;
            }
            for (const Field& f : r.fields) {
                ck.field = &f;
                if (!f.member.empty()) { ck.err("first/second belong to pair records"); continue; }
                ck.check(f.form, f.type, true);
            }
        }
        ck.rec = nullptr;
        ck.field = nullptr;
        for (const Group& g : side.groups)
            if (int(g.records.size()) != g.stated)
                errors.push_back(g.file + ":" + std::to_string(g.line) + ": group \"" + g.label + "\" states " +
                                 std::to_string(g.stated) + " classes, holds " + std::to_string(g.records.size()));
    }
    return errors.size() == before;
}

}  // namespace schemagen
