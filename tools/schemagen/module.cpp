// The shared part of the module backends: files being built, shards, the headers a form needs,
// and the one command that emits a side's module whatever its direction.
#include "module.h"

#include "text.h"

#include <algorithm>
#include <functional>

namespace schemagen {

void platformHeaders(Unit& u) {
    for (const char* h : {"strake/element_values.h", "strake/geometry.h", "strake/ids.h", "strake/qvarray.h",
                          "strake/qvstring.h", "strake/variant.h", "array", "cstdint", "map", "set", "utility"})
        u.system.insert(h);
}

ShardPlan planShards(const Side& side, const ShardCounts& counts) {
    ShardPlan plan;
    for (const auto& file : recordFiles(side)) {
        std::vector<const Record*> recs;
        for (const Record& r : side.records)
            if (r.file == file) recs.push_back(&r);
        const size_t n = counts.of(side.name, file);
        for (size_t k = 0; k < n; ++k) {
            Shard s{file, k, n, {}};
            const auto [b, e] = shardRange(recs.size(), n, k);
            s.records.assign(recs.begin() + long(b), recs.begin() + long(e));
            for (const Record* r : s.records) plan.declHeaderOf[r] = declHeader(side, s);
            plan.shards.push_back(std::move(s));
        }
    }
    return plan;
}

std::string moduleTag(const Side& side, const std::string& file) {
    return side.definition().get("stem") + "_" + stemOf(file);
}

std::string declHeader(const Side& side, const Shard& s) {
    return moduleTag(side, s.file) + "_" + std::to_string(s.k) + ".h";
}

std::string shardSource(const Side& side, const Shard& s) {
    return moduleTag(side, s.file) + "_" + std::to_string(s.k) + ".cpp";
}

std::string sweepSource(const Side& side, const std::string& file) { return moduleTag(side, file) + "_sweep.cpp"; }

const Record* recordOfForm(const Side& side, const Form& f) {
    if (f.kind == Form::Named) return side.named(f.name);
    if (f.kind != Form::Class) return nullptr;
    if (const Record* r = side.find(f.index)) return r;
    auto it = side.namedByIndex.find(f.index);
    return it == side.namedByIndex.end() ? nullptr : &side.records[it->second];
}

void formNeeds(const Side& side, const ShardPlan& plan, const ObjectModel& om, const Form& f, Unit& u) {
    if (const Record* r = recordOfForm(side, f)) {
        u.local.insert(plan.declHeaderOf.at(r));
        headersOfType(om, r->valueType(), u.system);
    }
    for (const Form& k : f.kids) formNeeds(side, plan, om, k, u);
}

std::set<const Record*> recursingRecords(const Side& side) {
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
    // The strongly connected components of the call graph that hold a cycle.
    std::set<const Record*> out;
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
        if (component.size() > 1 || std::count(calls[r].begin(), calls[r].end(), r) > 0)
            out.insert(component.begin(), component.end());
    };
    for (const Record& r : side.records)
        if (!order.count(&r)) visit(&r);
    return out;
}

std::string constTable(const std::string& decl, const std::string& rows, size_t n) {
    if (n == 0) return "const " + decl + "[1] = {};  // no rows\n";
    return "const " + decl + "[] = {\n" + rows + "};\n";
}

void emitModule(const Model& model, const Side& side, const ShardCounts& shards, Output& out,
                std::vector<Unbuilt>& unbuilt) {
    const ObjectModel om = collectObjectModel(model);
    unbuilt.clear();
    if (side.direction() == Direction::Write) emitWriteModule(model, om, side, shards, out);
    else emitReadModule(model, om, side, shards, out, unbuilt);
}

}  // namespace schemagen
