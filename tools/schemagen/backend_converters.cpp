// Backend that emits the converter rules of a write side: a header declaring the byte counts of
// the blob values, the member order of each pair converter, the element rules of the array, map
// and set converters, and the rule of each value type converted by a plain rule (accessor, blob,
// tuple element), all taken from the entry tables and the converter lists; and one source that
// defines the rules, so that the header needs no class definitions.
#include "backend_converters.h"

#include "entry_tables.h"
#include "rules.h"
#include "text.h"

#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace schemagen {

namespace {

[[noreturn]] void fail(const ConverterRow& row, const std::string& m) {
    throw std::runtime_error(row.file + ":" + std::to_string(row.line) + ": " + m);
}

Rule parsed(const std::string& text, const std::string& where) {
    Rule r;
    std::string error;
    if (!parseRule(text, r, error)) throw std::runtime_error(where + ": " + text + ": " + error);
    return r;
}

const std::vector<ConverterRow>& list(const EntryTables& t, const char* name) {
    static const std::vector<ConverterRow> none;
    auto it = t.converters.find(name);
    return it == t.converters.end() ? none : it->second;
}

struct Rules {
    std::map<std::string, int> blobBytes;      // canon type -> bytes
    std::map<std::string, std::string> plain;  // canon type -> rule text (canon)
    std::map<std::string, Rule> plainRule;
    std::map<std::string, std::string> where;

    void blob(const std::string& type, int bytes, const std::string& at) {
        const std::string t = canonType(type);
        auto [it, fresh] = blobBytes.emplace(t, bytes);
        if (!fresh && it->second != bytes)
            throw std::runtime_error(at + ": " + t + " copies " + std::to_string(bytes) + " bytes, elsewhere " +
                                     std::to_string(it->second));
    }
    // A plain rule for a value type: what a pair converter's member of that type uses.
    void add(const Rule& r, const std::string& type, const std::string& at) {
        if (r.kind == Rule::Pair) {
            std::string head;
            std::vector<std::string> args;
            if (splitTemplate(canonType(type), head, args) && args.size() == 2)
                for (int k = 0; k < 2; ++k) add(r.kids[k], args[k], at);
            return;
        }
        if (r.isConverter()) return;
        Rule use = r;
        if (r.kind == Rule::Blob) {
            blob(type, r.bytes, at);
            use = parsed("variantToBlobValue<" + canonType(type) + ">", at);
        }
        const std::string t = canonType(type);
        auto [it, fresh] = plain.emplace(t, use.canonText());
        if (fresh) {
            plainRule[t] = use;
            where[t] = at;
        } else if (it->second != use.canonText()) {
            throw std::runtime_error(at + ": " + t + " converted by " + use.canonText() + ", at " + where[t] + " by " +
                                     it->second);
        }
    }
};

}  // namespace

namespace {

Rules collectRules(const Side& side) {
    const EntryTables& t = side.tables;
    Rules rules;
    for (const auto& row : list(t, "blobs")) {
        rules.blob(row.cols[0], std::atoi(row.cols[1].c_str()), row.file + ":" + std::to_string(row.line));
        const Rule r = parsed("variantToBlobValue<" + row.cols[0] + ">", row.file);
        const std::string ct = canonType(row.cols[0]);
        rules.plain[ct] = r.canonText();
        rules.plainRule[ct] = r;
        rules.where[ct] = row.file + ":" + std::to_string(row.line);
    }
    for (const EntryRow& e : t.entries) {
        const std::string at = e.file + ":" + std::to_string(e.line);
        Rule r = parsed(e.conversion, at);
        if (r.kind == Rule::Blob) {
            rules.blob(e.type, r.bytes, at);
            continue;
        }
        if (r.kind == Rule::Pair || r.kind == Rule::Accessor || r.kind == Rule::TupleElement) rules.add(r, e.type, at);
    }
    for (const auto& row : list(t, "arrays"))
        rules.add(parsed(row.cols[1], row.file), row.cols[0], row.file + ":" + std::to_string(row.line));
    for (const auto& row : list(t, "maps")) {
        Rule conv = parsed(row.cols[0], row.file);
        const std::string at = row.file + ":" + std::to_string(row.line);
        rules.add(parsed(row.cols[1], at), conv.args[0], at);
        if (conv.kind == Rule::MapConv) rules.add(parsed(row.cols[2], at), conv.args[1], at);
    }
    return rules;
}

}  // namespace

ConversionRules conversionRules(const Side& side) {
    const Rules rules = collectRules(side);
    ConversionRules out;
    out.blobBytes = rules.blobBytes;
    out.plain = rules.plainRule;
    for (const auto& row : list(side.tables, "arrays"))
        out.element[canonType(row.cols[0])] = parsed(row.cols[1], row.file);
    for (const auto& row : list(side.tables, "element-loops")) {
        const std::string e = canonType("QvSmartPtr<" + row.cols.at(0) + ">");
        if (!out.element.count(e)) out.element[e] = parsed("variantToSmartPtr<" + row.cols[0] + ">", row.file);
    }
    for (const auto& row : list(side.tables, "maps")) {
        Rule conv = parsed(row.cols[0], row.file);
        const std::string key =
            canonType(conv.args[0]) + (conv.kind == Rule::MapConv ? "|" + canonType(conv.args[1]) : "");
        out.entry[key] = {parsed(row.cols[1], row.file),
                          conv.kind == Rule::MapConv ? parsed(row.cols[2], row.file) : Rule()};
    }
    return out;
}

ConverterRules emitConverters(const Side& side, const ObjectModel& om, const std::string& header) {
    const EntryTables& t = side.tables;
    const std::string ns = side.definition().get("namespace") + "::Converters";
    Rules rules = collectRules(side);

    // Declarations in the header, definitions in the source: the header declares the classes its
    // rules name, the source includes their headers.
    std::ostringstream h, s;
    std::set<std::string> headers, declared;
    auto named = [&](const std::string& type) { declarationsOfType(om, type, declared); };
    auto uses = [&](const std::string& type) {
        headersOfType(om, type, headers);
        named(type);
    };
    h << "// Bytes copied from a blob's buffer.\n";
    for (const auto& [type, bytes] : rules.blobBytes) {
        named(type);
        h << "template <>\nstruct QvConvertBlobSize<" << cppValueType(type)
          << "> {\n  static constexpr uint32_t value = " << bytes << ";\n};\n";
    }
    h << "\n// Value types converted by a plain rule wherever they stand (pair members, elements).\n";
    auto plain = [&](const std::string& type, const std::string& expr) {
        const std::string T = cppValueType(type);
        uses(type);
        h << "template <>\nstruct QvConvertRule<" << T << "> {\n  static " << T
          << " convert(const QvLmVariant& v);\n};\n";
        s << T << " QvConvertRule<" << T << ">::convert(const QvLmVariant& v) { return " << expr << "; }\n";
    };
    for (const auto& [type, rule] : rules.plainRule)
        if (rule.kind != Rule::BlobConv) plain(type, ruleExpr(rule, type, "v"));
    for (const auto& [type, bytes] : rules.blobBytes) plain(type, "variantToBlobValue<" + cppValueType(type) + ">(v)");
    h << "\n// The member each pair converter tests and converts first.\n";
    for (const auto& row : list(t, "pairs")) {
        named(row.cols[0]);
        h << "template <>\nstruct QvConvertPairOrder<" << cppValueType(row.cols[0])
          << "> {\n  static constexpr bool secondFirst = " << (row.cols[1] == "second" ? "true" : "false") << ";\n};\n";
    }
    h << "\n// Element rules of the array converters.\n";
    std::set<std::string> arrayRules;
    auto element = [&](const std::string& type, const std::string& e, const std::string& expr) {
        uses(type);
        arrayRules.insert(e);
        h << "template <>\nstruct QvConvertArrayRule<" << e << "> {\n  static " << e
          << " element(const QvLmVariant& v);\n};\n";
        s << e << " QvConvertArrayRule<" << e << ">::element(const QvLmVariant& v) { return " << expr << "; }\n";
    };
    for (const auto& row : list(t, "arrays")) {
        const std::string at = row.file + ":" + std::to_string(row.line);
        element(row.cols[0], cppValueType(row.cols[0]), ruleExpr(parsed(row.cols[1], at), row.cols[0], "v"));
    }
    for (const auto& row : list(t, "element-loops")) {
        const std::string e = "QvSmartPtr<" + cppValueType(row.cols.at(0)) + ">";
        if (arrayRules.count(e)) continue;  // an array converter of its own already loops over them
        element(e, e, "variantToSmartPtr<" + cppValueType(row.cols[0]) + ">(v)");
    }
    h << "\n// Key and value rules of the map and set converters.\n";
    for (const auto& row : list(t, "maps")) {
        const std::string at = row.file + ":" + std::to_string(row.line);
        Rule conv = parsed(row.cols[0], at);
        const std::string k = cppValueType(conv.args[0]);
        uses(row.cols[0]);
        if (conv.kind == Rule::MapConv) {
            const std::string v = cppValueType(conv.args[1]);
            const std::string rule = "QvConvertMapRule<" + k + ", " + v + ">";
            h << "template <>\nstruct " << rule << " {\n  static " << k << " key(const QvLmVariant& v);\n  static " << v
              << " value(const QvLmVariant& v);\n};\n";
            s << k << " " << rule << "::key(const QvLmVariant& v) { return "
              << ruleExpr(parsed(row.cols[1], at), conv.args[0], "v") << "; }\n"
              << v << " " << rule << "::value(const QvLmVariant& v) { return "
              << ruleExpr(parsed(row.cols[2], at), conv.args[1], "v") << "; }\n";
        } else if (conv.kind == Rule::SetConv) {
            h << "template <>\nstruct QvConvertSetRule<" << k << "> {\n  static " << k
              << " key(const QvLmVariant& v);\n};\n";
            s << k << " QvConvertSetRule<" << k << ">::key(const QvLmVariant& v) { return "
              << ruleExpr(parsed(row.cols[1], at), conv.args[0], "v") << "; }\n";
        } else {
            fail(row, "a map or set converter");
        }
    }
    std::ostringstream head;
    head << "// Generated by schemagen from " << side.name << "/entries and " << side.name
         << "/converters; do not edit.\n"
         << "// The rules of the value converters: blob byte counts, pair member order, element rules.\n"
         << "#pragma once\n\n#include \"convert.h\"\n\n"
         << "#include <strake/element_values.h>\n#include <strake/geometry.h>\n#include <strake/ids.h>\n"
         << "#include <strake/qvarray.h>\n#include <strake/qvstring.h>\n"
         << "#include <strake/variant.h>\n\n#include <map>\n#include <set>\n#include <utility>\n\n";
    for (const auto& d : declared) head << d << "\n";
    head << "\nnamespace " << ns << " {\n\n" << h.str() << "\n}  // namespace " << ns << "\n";
    std::ostringstream src;
    src << "// Generated by schemagen from " << side.name << "/entries and " << side.name
        << "/converters; do not edit.\n"
        << "// The rules of the value converters, defined once for every entry function that converts.\n"
        << "#include \"" << header << "\"\n\n";
    for (const auto& i : headers) src << "#include <" << i << ">\n";
    src << "\nnamespace " << ns << " {\n\n" << s.str() << "\n}  // namespace " << ns << "\n";
    return ConverterRules{head.str(), src.str()};
}

}  // namespace schemagen
