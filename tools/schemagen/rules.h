// Conversion rules of the writer entry tables and converter lists: parsed once, turned into the
// C++ expression that converts a variant to the value type.
#pragma once

#include <string>
#include <vector>

namespace schemagen {

struct Rule {
    enum Kind {
        Accessor,      // getInt32, ...
        CheckedFloat,  // checkedFloat
        WeakPointer,   // weakPointer
        TupleElement,  // tupleElement
        TimeStamp,     // timeStamp
        Blob,          // blob(N)
        Pair,          // pair(r0, r1)
        SmartPtr,      // variantToSmartPtr<X>
        PairConv,      // variantToPair<A, B>
        ArrayConv,     // variantToArray<E>
        MapConv,       // variantToMap<K, V>
        SetConv,       // variantToSet<K>
        BlobConv,      // variantToBlobValue<T>
        RangeToPtrs,   // variantRangeToSmartPtrs<X> (array element loops)
    };
    Kind kind = Accessor;
    std::string name;               // accessor or converter name
    std::vector<std::string> args;  // template arguments as written
    std::vector<Rule> kids;         // members of pair(r0, r1)
    int bytes = 0;                  // blob(N)

    // The rule with its types in canonical form: two spellings of one converter compare equal.
    std::string canonText() const;
    bool isConverter() const { return kind >= SmartPtr; }
};

bool parseRule(const std::string& text, Rule& out, std::string& error);

// The C++ expression converting the variant expression `src` by rule r to the value type `type`
// (spelled out in full). `depth` keeps nested lambda parameters apart.
std::string ruleExpr(const Rule& r, const std::string& type, const std::string& src, int depth = 0);

}  // namespace schemagen
