// The in-memory model of the schema: one parser builds it, the validator checks it, and every
// backend turns it into text.
#pragma once

#include "reader_tables.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entry_tables.h"

namespace schemagen {

// One *written as* form, parsed from its token.
struct Form {
    enum Kind {
        Prim,        // primitive writer by name
        Named,       // named writer by name
        Class,       // #N
        Poly,        // polymorphic pointer
        PolyArr,     // array of polymorphic pointers, all queued first
        ObjPtrInit,  // ObjectPtrInitWriter(#N)
        Colour,      // colour:W
        AsFloat,     // asfloat:F
        Count,       // count[X] / count[X,Y]
        Fix,         // fixN[X]
        NoCount,     // nocount[X]
        Handle,      // property queued, handle written
        Static,      // property's static integer
        Optional,    // optional(D):F
        Blob,        // blob(T,N)
        Convert,     // a value converter of the writer module, by name (optional(D):F)
        // Read side (read_forms.cpp).
        Resolve,     // resolve:X, the property read and closed at once
        Queue,       // queue(V):X, a pair member handed to the dynamic queue as variant V
        As,          // as:X, the value read by X converted to the type the setter takes
    };
    Kind kind = Prim;
    std::string name;  // writer name, default value or blob type
    int index = -1;    // class index of #N and ObjectPtrInitWriter(#N)
    int n = 0;         // fixed length or blob byte count
    bool tol = false;  // optional default compared within the global tolerance
    std::vector<Form> kids;
    std::string text;  // the form as written in the schema
    bool common = false;  // read side: #cN, a reader of the common class index N
};

struct Field {
    int pos = 0;
    std::string source;  // as written: .Name, "Prop", .Name"Prop", first, second
    std::string getter;  // Name of getName, empty for a property or pair member
    std::string prop;    // property name, empty if none
    std::string member;  // first / second
    std::string type;    // C++ type as the table gives it
    Form form;
    int line = 0;
    std::string storage;  // read side: ~Member=conv, the unused-storage member
    std::string conv;     //   and how its value becomes a variant
    std::string dropped;  // read side: -Name, read and not used
};

struct Record {
    char head = 'C';          // C, P, N, X
    int index = -1;
    std::string name;         // class name without QvBm (C, X obj/val), writer name (N)
    std::string kind;         // obj, val, pair, named
    int base = -1;
    std::string type;         // pair type, named writer value type
    int size = 0;             // value struct byte size, 0 when not stated
    std::map<std::string, std::string> attrs;
    std::vector<Field> fields;
    std::string file;         // schema file name (without folders)
    std::string chunk;
    int line = 0;

    // The C++ value type of the class: QvSmartPtr<QvBmX>, QvBmX or the pair type.
    std::string valueType() const;
    // Name printed by the listing: class without QvBm, or the pair type.
    std::string listName() const;
    bool transcribed() const { return head == 'C' || head == 'P'; }
};

struct Group {
    std::string label;
    int stated = 0;
    std::vector<int> records;  // positions in Side::records
    std::string file;
    int line = 0;
};

struct Side {
    std::string name;
    std::vector<Record> records;  // file order
    std::vector<Group> groups;
    std::vector<std::string> files;
    EntryTables tables;  // entry tables, converter lists, property names (write sides)

    // Lookups built by index(): class records by index (C, P, X) and named writers by name.
    std::map<int, size_t> byIndex;
    std::map<std::string, size_t> namedByWriter;
    std::multimap<int, size_t> namedByIndex;
    void buildIndex();
    const Record* find(int index) const;
    const Record* named(const std::string& writer) const;
};

struct Model {
    std::map<std::string, Side> sides;
    ReaderTables readTables;  // the reader tables of the read side, when given
};

// Parsing and checking; both collect messages "file:line: class N field P: text".
bool parseFile(const std::string& path, Model& model, std::vector<std::string>& errors);
bool parseStream(std::istream& in, const std::string& file, Model& model, std::vector<std::string>& errors);
bool parseForm(const std::string& text, Form& out, std::string& error);
bool validate(Model& model, std::vector<std::string>& errors);

// The read side (read_forms.cpp, validate_read.cpp).
bool isReadSide(const std::string& side);
bool parseReadForm(const std::string& text, Form& out, std::string& error);
bool parseReadSource(const std::string& src, Field& f);
void validateRead(Side& side, std::vector<std::string>& errors);

// Type helpers shared by the validator and the backends.
std::string normType(const std::string& t);
// Splits "A<x, y>" into "A" and {"x", "y"}; false when t has no template arguments.
bool splitTemplate(const std::string& t, std::string& head, std::vector<std::string>& args);
// The element type a collection form hands to its element writer: E of QvArray/std::set/
// std::array, std::pair<K, V> of std::map.
bool elementType(const std::string& t, std::string& elem, std::string& container);

bool isPrimitiveWriter(const std::string& name);
// The value type that a converter of the writer module takes; empty for an unknown name.
std::string converterTakes(const std::string& name);
bool isPrimitiveReader(const std::string& name);

// Where a validation error stands: "file:line: class N Name field K source: ".
std::string errorPlace(const Record* rec, const Field* field);

// The first fault of a record's base chain: a base not in the side, one the side does not accept
// as a base (the text says why), or a loop; empty when the chain is sound.
std::string baseChainError(const Side& side, const Record& r, const std::function<bool(const Record&)>& acceptable,
                           const std::string& notAcceptable);
// The fault of a pair record's type or members, with the pair's two types in args; empty when sound.
std::string pairShapeError(const Record& r, std::vector<std::string>& args);

}  // namespace schemagen
