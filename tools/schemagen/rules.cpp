// Conversion rules: grammar of schema/README.md ("Writer entry tables") and their C++ form.
#include "rules.h"

#include "text.h"

#include <set>
#include <stdexcept>

namespace schemagen {

namespace {

const std::set<std::string> kAccessors = {"getInt32", "getInt16",  "getUInt8",  "getInt64", "getUInt64",   "getUInt32",
                                          "getBool",  "getDouble", "getString", "getGUID",  "getDbStubPtr"};

// The member rules of pair(r0, r1), each in the spelling of its types.
std::vector<std::string> memberRules(const std::string& s) {
    std::vector<std::string> out;
    for (const auto& m : splitTop(s)) out.push_back(normType(m));
    return out;
}

std::string pointee(const std::string& t) {
    std::string n = normType(t);
    if (!n.empty() && n.back() == '*') n.pop_back();
    return normType(n);
}

}  // namespace

bool parseRule(const std::string& text, Rule& out, std::string& error) {
    const std::string t = normType(text);
    out = Rule();
    if (kAccessors.count(t)) {
        out.kind = Rule::Accessor;
        out.name = t;
        return true;
    }
    if (t == "checkedFloat") {
        out.kind = Rule::CheckedFloat;
        return true;
    }
    if (t == "weakPointer") {
        out.kind = Rule::WeakPointer;
        return true;
    }
    if (t == "tupleElement") {
        out.kind = Rule::TupleElement;
        return true;
    }
    if (t == "timeStamp") {
        out.kind = Rule::TimeStamp;
        return true;
    }
    if (t.rfind("blob(", 0) == 0 && t.back() == ')') {
        out.kind = Rule::Blob;
        try {
            out.bytes = std::stoi(t.substr(5, t.size() - 6));
        } catch (...) {
            error = "blob needs a byte count";
            return false;
        }
        if (out.bytes <= 0) {
            error = "blob needs a byte count";
            return false;
        }
        return true;
    }
    if (t.rfind("pair(", 0) == 0 && t.back() == ')') {
        out.kind = Rule::Pair;
        auto members = memberRules(t.substr(5, t.size() - 6));
        if (members.size() != 2) {
            error = "pair takes two member rules";
            return false;
        }
        for (const auto& m : members) {
            Rule k;
            if (!parseRule(m, k, error)) return false;
            out.kids.push_back(k);
        }
        return true;
    }
    struct Conv {
        const char* name;
        Rule::Kind kind;
        size_t args;
    };
    static const Conv convs[] = {
        {"variantToSmartPtr", Rule::SmartPtr, 1},
        {"variantToPair", Rule::PairConv, 2},
        {"variantToArray", Rule::ArrayConv, 1},
        {"variantToMap", Rule::MapConv, 2},
        {"variantToSet", Rule::SetConv, 1},
        {"variantToBlobValue", Rule::BlobConv, 1},
        {"variantRangeToSmartPtrs", Rule::RangeToPtrs, 1},
    };
    std::string head;
    std::vector<std::string> args;
    if (splitTemplate(t, head, args))
        for (const Conv& c : convs)
            if (head == c.name) {
                if (args.size() != c.args) {
                    error = head + " takes " + std::to_string(c.args) + " type arguments";
                    return false;
                }
                out.kind = c.kind;
                out.name = head;
                out.args = args;
                return true;
            }
    error = "unknown rule";
    return false;
}

std::string Rule::canonText() const {
    switch (kind) {
    case Pair:
        return "pair(" + kids[0].canonText() + ", " + kids[1].canonText() + ")";
    case Blob:
        return "blob(" + std::to_string(bytes) + ")";
    case Accessor:
        return name;
    case CheckedFloat:
        return "checkedFloat";
    case WeakPointer:
        return "weakPointer";
    case TupleElement:
        return "tupleElement";
    case TimeStamp:
        return "timeStamp";
    case SmartPtr:
    case PairConv:
    case ArrayConv:
    case MapConv:
    case SetConv:
    case BlobConv:
    case RangeToPtrs:
        break;
    }
    std::string o = name + "<";
    for (size_t i = 0; i < args.size(); ++i) o += (i ? ", " : "") + canonType(args[i]);
    return o + ">";
}

std::string ruleExpr(const Rule& r, const std::string& type, const std::string& src, int depth) {
    const std::string T = cppValueType(type);
    auto targs = [&] {
        std::string o;
        for (size_t i = 0; i < r.args.size(); ++i) o += (i ? ", " : "") + cppValueType(r.args[i]);
        return o;
    };
    switch (r.kind) {
    case Rule::Accessor:
        return "fromAccessor<" + T + ">(" + src + "." + r.name + "())";
    case Rule::CheckedFloat:
        return "checkedFloat(" + src + ")";
    case Rule::WeakPointer:
        return "weakPointer<" + cppValueType(pointee(type)) + ">(" + src + ")";
    case Rule::TupleElement:
        return "tupleElement(" + src + ")";
    case Rule::TimeStamp:
        return "timeStamp(" + src + ")";
    case Rule::Blob:
        return "inlineBlob<" + T + ", " + std::to_string(r.bytes) + ">(" + src + ")";
    case Rule::Pair: {
        std::string head;
        std::vector<std::string> args;
        if (!splitTemplate(canonType(type), head, args) || head != "std::pair" || args.size() != 2)
            throw std::runtime_error("pair rule for the type " + type);
        const std::string e = "e" + std::to_string(depth);
        std::string o = "inlinePair<" + cppValueType(args[0]) + ", " + cppValueType(args[1]) + ">(" + src;
        for (int k = 0; k < 2; ++k)
            o += ", [](const QvLmVariant& " + e + ") { return " + ruleExpr(r.kids[k], args[k], e, depth + 1) + "; }";
        return o + ")";
    }
    case Rule::RangeToPtrs:
        return "variantToSmartPtr<" + targs() + ">(" + src + ")";
    case Rule::SmartPtr:
    case Rule::PairConv:
    case Rule::ArrayConv:
    case Rule::MapConv:
    case Rule::SetConv:
    case Rule::BlobConv:
        break;
    }
    return r.name + "<" + targs() + ">(" + src + ")";
}

}  // namespace schemagen
