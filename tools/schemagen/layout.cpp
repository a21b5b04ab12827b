// The object model's classes, their homes and the stand-in table; record files and shards.
#include "layout.h"

#include "rules.h"
#include "text.h"

#include <algorithm>
#include <functional>

namespace schemagen {

std::string ObjectModel::homeOf(const std::string& name) const {
    if (standIn(name)) return {};
    if (auto o = objs.find(name); o != objs.end()) return o->second.home;
    if (auto v = vals.find(name); v != vals.end()) return v->second.home;
    return {};
}

std::string ObjectModel::headerOf(const std::string& name) const {
    return homeOf(name).empty() ? std::string() : "strake/qvbm/QvBm" + name + ".h";
}

std::vector<const Side*> sidesInOrder(const Model& model) {
    std::vector<const Side*> out;
    for (const Direction d : {Direction::Write, Direction::Read})
        for (const auto& [name, side] : model.sides)
            if (side.direction() == d) out.push_back(&side);
    return out;
}

bool tableRecordFile(const std::string& file) { return startsWith(file, "entries-") || file == kReaderTablesFile; }

std::vector<std::string> recordFiles(const Side& side) {
    std::vector<std::string> out = side.files;
    for (const auto& t : side.tables.entryFiles) out.push_back(pendingFileFor(t));
    if (side.readerTables.present) out.push_back(kReaderTablesFile);
    return out;
}

std::string fileTag(const std::string& side, const std::string& file) { return side + "_" + stemOf(file); }

std::string homeSource(const std::string& home) {
    const auto slash = home.find('/');
    return "qvbm_" + fileTag(home.substr(0, slash), home.substr(slash + 1)) + ".cpp";
}

void headersOfType(const ObjectModel& om, const std::string& t, std::set<std::string>& out) {
    for (const NamedType& n : namedTypes(t)) {
        const std::string header = om.headerOf(n.name);
        if (!header.empty()) out.insert(header);
    }
}

void declarationsOfType(const ObjectModel& om, const std::string& t, std::set<std::string>& out) {
    for (const NamedType& n : namedTypes(t)) {
        if (om.headerOf(n.name).empty()) continue;
        out.insert((om.vals.count(n.name) ? "struct QvBm" : "class QvBm") + n.name + ";");
    }
    for (const auto& e : namedEnums(t)) out.insert("namespace QvBm::" + e + " {\nenum Enum : int32_t;\n}");
}

std::pair<size_t, size_t> shardRange(size_t items, size_t count, size_t k) {
    return {k * items / count, (k + 1) * items / count};
}

namespace {

const char* propType(const Form& f) {
    if ((f.kind == Form::Count || f.kind == Form::Fix) && !f.kids.empty() &&
        (f.kids[0].kind == Form::Handle || f.kids[0].kind == Form::Static))
        return "QvVariant::kVariantArray";
    return "QvVariant::kRxObject";
}

struct Collector {
    const Model& model;
    const Catalogue& platform;
    ObjectModel om;

    bool platformType(const std::string& n) const { return platform.has("QvBm" + n, "platform type"); }

    // Every class and value struct a type names: behind a QvSmartPtr an object class, otherwise a
    // value struct, unless the name is known already.
    void scanType(const std::string& t) {
        for (const auto& e : namedEnums(t)) om.enums.insert(e);
        const std::vector<NamedType> names = namedTypes(t);
        std::set<std::string> pointed;
        for (const NamedType& n : names) {
            if (!n.pointed) continue;
            pointed.insert(n.name);
            if (platformType(n.name) || om.objs.count(n.name) || om.vals.count(n.name)) continue;
            om.objs[n.name].name = n.name;
        }
        for (const NamedType& n : names) {
            if (n.pointed || pointed.count(n.name) || platformType(n.name) || om.objs.count(n.name) ||
                om.vals.count(n.name))
                continue;
            om.vals[n.name].name = n.name;
        }
    }

    // The records first, so that a class's own record decides what it is.
    void records() {
        for (const auto& [sn, side] : model.sides)
            for (const Record& r : side.records) {
                if (r.kind == "obj") {
                    ObjClass& o = om.objs[r.name];
                    o.name = r.name;
                    if (r.attrs.count("facade")) o.facade = true;
                    if (r.base >= 0) {
                        if (const Record* b = side.find(r.base)) o.baseName = b->name;
                    } else if (const Record* n = side.namedBase(r)) {
                        // The named writer's class is the base part's class.
                        o.baseName = namedTypes(n->type).at(0).name;
                    } else if (r.attrs.count("commonbase") && o.baseName.empty()) {
                        // A read record whose base part is read by a common class reader.
                        if (const Record* b = side.find(r.basePart())) o.baseName = b->name;
                    }
                    for (const Field& f : r.fields) {
                        if (!f.getter.empty() && std::none_of(o.fields.begin(), o.fields.end(),
                                                              [&](const Field* g) { return g->getter == f.getter; }))
                            o.fields.push_back(&f);
                        if (!f.prop.empty() && std::none_of(o.props.begin(), o.props.end(),
                                                            [&](const auto& p) { return p.first == f.prop; }))
                            o.props.emplace_back(f.prop, propType(f.form));
                    }
                } else if (r.kind == "val") {
                    ValClass& v = om.vals[r.name];
                    v.name = r.name;
                    if (r.size) v.size = r.size;
                    // Both sides may give the same value class: one member per accessor.
                    for (const Field& f : r.fields)
                        if (std::none_of(v.fields.begin(), v.fields.end(),
                                         [&](const Field* g) { return g->getter == f.getter; }))
                            v.fields.push_back(&f);
                }
            }
        for (const auto& [sn, side] : model.sides)
            for (const Record& r : side.records) {
                if (!r.type.empty()) scanType(r.type);
                for (const Field& f : r.fields) scanType(f.type);
            }
        holders();
    }

    // The holder class of each newobj(H.S):X: an object class deriving from the field's class
    // (unless a record gives it a base), with the setter S of the value X reads.
    void holders() {
        for (const auto& [sn, side] : model.sides)
            for (const Record& r : side.records)
                for (const Field& f : r.fields) {
                    if (f.form.kind != Form::NewObj || f.form.kids.empty()) continue;
                    // References, not a structured binding: not every compiler lets the lambda below
                    // capture one.
                    const auto named = newObjectHolder(f.form);
                    const std::string& holder = named.first;
                    const std::string& setter = named.second;
                    ObjClass& o = om.objs[holder];
                    o.name = holder;
                    // A holder of the field's own class derives from nothing more.
                    if (o.baseName.empty() && startsWith(f.type, "QvSmartPtr<QvBm") && f.type.size() > 16 &&
                        f.type.substr(15, f.type.size() - 16) != holder)
                        o.baseName = f.type.substr(15, f.type.size() - 16);
                    if (std::any_of(o.fields.begin(), o.fields.end(),
                                    [&](const Field* g) { return g->getter == setter; }))
                        continue;
                    Field member;
                    member.getter = setter;
                    member.type = readValueType(side, model.platform(), f.form.kids[0]);
                    member.source = "." + setter;
                    om.formFields.push_back(member);
                    o.fields.push_back(&om.formFields.back());
                    scanType(member.type);
                }
    }

    // A getter that a class's base chain has already is the base's member: a second member in
    // the derived class would hide it, so that the base part's reader and the derived class's
    // writer would use different members.
    void inheritedFields() {
        for (auto& [n, o] : om.objs) {
            std::set<std::string> inherited;
            std::set<std::string> seen{n};
            for (auto b = om.objs.find(o.baseName); b != om.objs.end() && seen.insert(b->first).second;
                 b = om.objs.find(b->second.baseName))
                for (const Field* f : b->second.fields) inherited.insert(f->getter);
            o.fields.erase(std::remove_if(o.fields.begin(), o.fields.end(),
                                          [&](const Field* f) { return inherited.count(f->getter) != 0; }),
                           o.fields.end());
        }
    }

    // Every class and value struct the reader tables name, so that each registered index has at
    // least a stub class; value structs take the byte counts their blob rules give.
    void readerTables() {
        for (const auto& [sn, side] : model.sides) {
            const ReaderTables& rt = side.readerTables;
            if (!rt.present) continue;
            for (const auto& e : rt.entries) {
                scanType(e.kind == "obj" ? "QvSmartPtr<" + e.type + ">" : e.type);
                for (const auto& [name, bytes] : blobStructs(e.result)) {
                    if (!startsWith(name, "QvBm")) continue;
                    auto v = om.vals.find(name.substr(4));
                    if (v != om.vals.end() && !v->second.size && v->second.fields.empty()) v->second.size = bytes;
                }
            }
            for (const auto& row : rt.compose)
                if (row.cls != "-") scanType("QvSmartPtr<" + row.cls + ">");
            for (const auto& th : rt.thunks)
                for (const auto& call : th.calls) scanType("QvSmartPtr<" + call.cls + ">");
        }
    }

    // An opaque value struct that an entry row builds from an accessor's number or GUID stands
    // for that value: it takes the accessor's width instead of the default, so that the value
    // structs holding it have their stated sizes.
    void entryAccessors() {
        for (const auto& [sn, side] : model.sides)
            for (const EntryRow& e : side.tables.entries) {
                Rule rule;
                std::string error;
                if (!parseRule(e.conversion, rule, error) || rule.kind != Rule::Accessor) continue;
                const int width = model.platform().accessorWidth(rule.name);
                const std::string t = canonType(e.type);
                if (!width || !startsWith(t, "QvBm")) continue;
                auto v = om.vals.find(t.substr(4));
                if (v != om.vals.end() && !v->second.size && v->second.fields.empty()) v->second.size = width;
            }
    }

    void order() {
        std::set<std::string> done;
        std::function<void(const std::string&)> visit = [&](const std::string& n) {
            if (!done.insert(n).second) return;
            const ObjClass& o = om.objs.at(n);
            if (!o.baseName.empty() && om.objs.count(o.baseName)) visit(o.baseName);
            if (!om.standIn(n)) om.objOrder.push_back(n);
        };
        for (const auto& [n, o] : om.objs) visit(n);
        std::set<std::string> vdone;
        std::function<void(const std::string&)> vvisit = [&](const std::string& n) {
            if (!vdone.insert(n).second) return;
            for (const Field* f : om.vals.at(n).fields)
                for (const NamedType& t : namedTypes(f->type))
                    if (!t.pointed && om.vals.count(t.name)) vvisit(t.name);
            om.valOrder.push_back(n);
        };
        for (const auto& [n, v] : om.vals) vvisit(n);
    }

    // A class's home: the file of its record with fields on the write side, else on the read
    // side; else of its record that names a class without a record of its own (write side first); else the
    // first record file whose records name it; else the reader tables that name it.
    void homes() {
        const auto sides = sidesInOrder(model);
        for (const Side* side : sides)
            for (const auto& f : recordFiles(*side)) om.homes.push_back(side->name + "/" + f);
        auto place = [&](const std::string& name, const std::string& home) {
            if (auto o = om.objs.find(name); o != om.objs.end() && o->second.home.empty()) o->second.home = home;
            if (auto v = om.vals.find(name); v != om.vals.end() && v->second.home.empty()) v->second.home = home;
        };
        for (const char head : {'C', 'X'})
            for (const Side* side : sides)
                for (const Record& r : side->records)
                    if (r.head == head && (r.kind == "obj" || r.kind == "val"))
                        place(r.name, side->name + "/" + r.file);
        for (const Side* side : sides)
            for (const Record& r : side->records) {
                std::vector<NamedType> names = namedTypes(r.type);
                for (const Field& f : r.fields) {
                    for (const NamedType& n : namedTypes(f.type)) names.push_back(n);
                    if (f.form.kind == Form::NewObj) place(newObjectHolder(f.form).first, side->name + "/" + r.file);
                }
                for (const NamedType& n : names) place(n.name, side->name + "/" + r.file);
            }
        for (const Side* side : sides) {
            if (!side->readerTables.present) continue;
            const std::string home = side->name + "/" + kReaderTablesFile;
            for (auto& [n, o] : om.objs) place(n, home);
            for (auto& [n, v] : om.vals) place(n, home);
        }
    }

    // The object classes that nothing names by type, that have no record with fields, no record
    // of a schema file and are no base, get no C++ class: the stand-in table holds them.
    void standIns() {
        std::set<std::string> real;
        auto named = [&](const std::string& t) {
            for (const NamedType& n : namedTypes(t)) real.insert(n.name);
        };
        for (const auto& [sn, side] : model.sides) {
            for (const Record& r : side.records) {
                if (r.kind == "obj" && (r.head == 'C' || !tableRecordFile(r.file))) real.insert(r.name);
                named(r.type);
                for (const Field& f : r.fields) {
                    named(f.type);
                    if (f.form.kind == Form::NewObj) real.insert(newObjectHolder(f.form).first);
                }
            }
            for (const EntryRow& e : side.tables.entries)
                if (e.kind != "object") {
                    named(e.type);
                    named(e.conversion);
                }
            for (const auto& [list, rows] : side.tables.converters)
                if (list != "smart-ptr")
                    for (const ConverterRow& row : rows) named(row.cols[0]);
            const ReaderTables& rt = side.readerTables;
            for (const auto& e : rt.entries)
                if (e.kind != "obj" || e.sdkReader()) named(e.type);
            for (const auto& th : rt.thunks)
                for (const auto& call : th.calls) named(call.cls);
        }
        for (const auto& [n, o] : om.objs)
            if (!o.baseName.empty()) real.insert(o.baseName);
        for (const auto& [n, o] : om.objs)
            if (!real.count(n)) {
                om.standInRow[n] = om.standIns.size();
                om.standIns.push_back(n);
            }
    }
};

}  // namespace

ObjectModel collectObjectModel(const Model& model) {
    Collector c{model, model.platform(), {}};
    c.records();
    c.inheritedFields();
    c.readerTables();
    c.entryAccessors();
    c.standIns();
    c.order();
    c.homes();
    return std::move(c.om);
}

}  // namespace schemagen
