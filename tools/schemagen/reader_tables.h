// The reader tables of a read side: property names, reader factories, compose-for-load
// registrations, compose thunks and entry rows. Read by the table reader from
// schema/<side>/*.tab and propnames.txt, validated against the totals the side states.
#pragma once

#include "tables.h"

#include <string>
#include <vector>

namespace schemagen {

struct ReaderTables {
    struct Factory {
        int index = -1;
        std::string kind;  // obj, pair, map, value
        std::string type;  // value type of map and value rows, "-" otherwise
        int line = 0;
    };
    struct Compose {
        int index = -1;
        std::string cls;                  // "-" when the module holds no name
        std::vector<std::string> thunks;  // registration order
        int line = 0;
    };
    struct ThunkCall {
        std::string function;
        std::string cls;  // the class the object is passed as (QvBmX)
    };
    struct Thunk {
        std::string name;
        std::vector<ThunkCall> calls;
        int line = 0;
    };
    struct Entry {
        int index = -1;
        std::string kind;    // obj, pair, map, value
        std::string type;    // class (obj) or value type
        std::string read;    // own, pair, pair+queued, sdk:<Reader>
        std::string body;    // chunk range or "-"
        std::string result;  // result rule
        std::string built;   // "-", inline, a converter, inline,first=..., inline,second=...
        std::string remarks;
        int line = 0;
        // The value type the class reader returns.
        std::string valueType() const { return kind == "obj" ? "QvSmartPtr<" + type + ">" : type; }
        bool sdkReader() const { return read.rfind("sdk:", 0) == 0; }
        std::string sdkReaderName() const { return sdkReader() ? read.substr(4) : std::string(); }
    };

    bool present = false;
    // The side the tables belong to (its side.tab states the totals); the project's read side
    // when not known.
    std::string side = "read2022";
    std::vector<std::string> propNames;
    std::vector<Factory> factories;
    std::vector<Compose> compose;
    std::vector<Thunk> thunks;
    std::vector<Entry> entries;
    std::vector<std::string> files;

    const Thunk* thunk(const std::string& name) const;
    const Entry* entry(int index) const;
};

// True for the files parseReaderTableFile takes (a .tab file or propnames.txt).
bool isReaderTableFile(const std::string& path);
// Parses one table file by its name; messages "file:line: text".
bool parseReaderTableFile(const std::string& path, ReaderTables& tables, std::vector<std::string>& errors);
bool parseReaderTableStream(std::istream& in, const std::string& file, ReaderTables& tables,
                            std::vector<std::string>& errors);
// Checks the totals and the agreement of the tables; a failure names the index and the table.
bool validateReaderTables(const ReaderTables& tables, const SideDef& def, std::vector<std::string>& errors);
// The same against the totals of the side's definition in the project's schema folder.
bool validateReaderTables(const ReaderTables& tables, std::vector<std::string>& errors);

// A result rule of an entry row, parsed: obj, weak, handle, id, int32, double, string, asString,
// guid, var, blob:<Struct>:<bytes>, [A,B] (pair), [A] (one-element wrapping), t265[A], t266[A],
// t269[A] (typed arrays) and t271[[K,V]] (map).
struct ResultRule {
    enum Kind { Atom, Blob, Pair, One, Typed, Map };
    Kind kind = Atom;
    std::string atom;  // Atom: the name; Blob: the struct
    int bytes = 0;     // Blob
    int code = 0;      // Typed: 265, 266, 269; Map: 271
    std::vector<ResultRule> kids;
};
bool parseResultRule(const std::string& text, ResultRule& out, std::string& error);

// The value types a result rule stores as blobs, with their byte counts ("blob:S:N").
std::vector<std::pair<std::string, int>> blobStructs(const std::string& rule);

}  // namespace schemagen
