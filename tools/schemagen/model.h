// The in-memory model of the schema: one parser builds it, the validator checks it, and every
// backend turns it into text. Both sides are one model; a side has a direction (write or read).
#pragma once

#include "entry_tables.h"
#include "reader_tables.h"
#include "tables.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace schemagen {

// One *written as* or *read as* form, parsed from its token (forms.cpp).
struct Form {
    enum Kind {
        Prim,        // primitive writer or reader by name
        Named,       // named writer or reader by name
        Class,       // #N (read side also #cN)
        Poly,        // polymorphic pointer
        PolyArr,     // array of polymorphic pointers, all queued first
        ObjPtrInit,  // ObjectPtrInitWriter(#N)
        Colour,      // colour:W
        AsFloat,     // asfloat:F
        Count,       // count[X] / count[X,Y]
        Fix,         // fixN[X]
        NoCount,     // nocount[X]
        Handle,      // property queued, handle written or read
        Static,      // property's static integer
        Optional,    // optional(D):F
        Blob,        // blob(T,N)
        Convert,     // a value converter of the writer module, by name (optional(D):F)
        Resolve,     // resolve:X, the property read and closed at once
        Queue,       // queue(V):X, a pair member handed to the dynamic queue as variant V
        As,          // as:X, the value converted between the field's type and the type X takes
        QueueClass,  // queueclass(C):F, the converted value queued under a common class
        Flag,        // flag(N):P, property form P whose disposition carries the flag byte N
        NonZero,     // nonzero:X, an integer read by X stored as a bool
        Single,      // single:count[X], the one element of a counted array (else the null id)
        NewObj,      // newobj(H.S):X, the value read by X set on a new object of class H
    };
    Kind kind = Prim;
    std::string name;  // writer or reader name, default value, blob type, queued variant or class
    int index = -1;    // class index of #N and ObjectPtrInitWriter(#N)
    int n = 0;         // fixed length or blob byte count
    bool tol = false;  // optional default compared within the global tolerance
    std::vector<Form> kids;
    std::string text;     // the form as written in the schema
    bool common = false;  // read side: #cN, a reader of the common class index N
};

struct Field {
    int pos = 0;
    std::string source;  // as written: .Name, "Prop", .Name"Prop", first, second, ~M=conv, -Name
    std::string getter;  // Name of getName / setName, empty for a property or pair member
    std::string prop;    // property name, empty if none
    std::string member;  // first / second
    std::string type;    // C++ type, spelled out in full
    Form form;
    int line = 0;
    std::string storage;            // read side: ~Member=conv, the unused-storage member
    std::string conv;               //   and how its value becomes a variant (empty: ~Member, resolved at once)
    bool storageUnchecked = false;  //   ~Member=conv,unchecked: the result of setting it is not looked at
    std::string dropped;            // read side: -Name, read and not used
};

struct Record {
    char head = 'C';  // C, P, N, X
    int index = -1;
    std::string name;  // class name without QvBm (C, X obj/val), writer or reader name (N)
    std::string kind;  // obj, val, pair, named
    int base = -1;
    std::string type;  // pair type, named writer or reader value type
    int size = 0;      // value struct byte size, 0 when not stated
    std::map<std::string, std::string> attrs;
    std::vector<Field> fields;
    std::string file;  // record file name (without folders)
    std::string path;  // the file as messages name it: its path from the schema folder
    std::string chunk;
    int line = 0;

    // The C++ value type of the class: QvSmartPtr<QvBmX>, QvBmX or the pair type.
    std::string valueType() const;
    // Name printed by the listing: class without QvBm, or the pair type.
    std::string listName() const;
    bool transcribed() const { return head == 'C' || head == 'P'; }
    bool common() const { return attrs.count("common") != 0; }
    // The base part's class index (a :N base or a read side's commonbase=K), -1 when none.
    int basePart() const;
};

struct Group {
    std::string label;
    int stated = 0;
    std::vector<int> records;  // positions in Side::records
    std::string path;          // as Record::path
    int line = 0;
    bool continued = false;  // a further section of the numbered group of the same label
};

struct Side {
    std::string name;
    SideDef def;                  // what the side is (side.tab); the default one when not given
    std::vector<Record> records;  // file order
    std::vector<Group> groups;
    std::vector<std::string> files;  // schema files in the order given
    EntryTables tables;              // write side: entry tables, converter lists, property names
    ReaderTables readerTables;       // read side: the reader tables

    Direction direction() const { return definition().direction(); }
    const SideDef& definition() const { return def.present ? def : defaultSideDef(name); }

    // Lookups built by buildIndex(): class records by index (C, P, X) and named writers or
    // readers by name and index.
    std::map<int, size_t> byIndex;
    std::map<std::string, size_t> namedByWriter;
    std::multimap<int, size_t> namedByIndex;
    void buildIndex();
    const Record* find(int index) const;
    const Record* named(const std::string& writer) const;
    // The named writer whose class writer writes a record's base part (namedbase=W), or null.
    const Record* namedBase(const Record& r) const;
};

struct Model {
    std::map<std::string, Side> sides;
    Catalogue catalogue;  // the platform's catalogue; the default one when not given

    const Catalogue& platform() const { return catalogue.present ? catalogue : defaultCatalogue(); }
    Side& side(const std::string& name);
};

// Parsing and checking; both collect messages "file:line: class N field P: text".
bool parseFile(const std::string& path, Model& model, std::vector<std::string>& errors);
// `path` is the file as messages name it (its path from the schema folder); the records hold its
// name without folders.
bool parseStream(std::istream& in, const std::string& path, Model& model, std::vector<std::string>& errors);
// A form token of the given direction, with the platform's names of the catalogue.
bool parseForm(const std::string& text, Direction dir, const Catalogue& catalogue, Form& out, std::string& error);
// A write form with the default catalogue.
bool parseForm(const std::string& text, Form& out, std::string& error);
// The value type a read form X gives, as newobj(H.S):X hands it to the holder's setter: that of
// a primitive or named reader, of a class reader, or a QvArray of what count[X] reads; empty
// when the form does not tell.
std::string readValueType(const Side& side, const Catalogue& catalogue, const Form& f);
// The holder class (without QvBm) and its setter (without set) of newobj(H.S):X.
std::pair<std::string, std::string> newObjectHolder(const Form& f);
bool validate(Model& model, std::vector<std::string>& errors);

// Any data file of the schema by its name: records, tables of either side, side definitions,
// the catalogue.
bool parseAnyFile(const std::string& path, Model& model, std::vector<std::string>& errors);

// Type helpers shared by the validator and the backends.
std::string normType(const std::string& t);
bool splitTemplate(const std::string& t, std::string& head, std::vector<std::string>& args);
bool elementType(const std::string& t, std::string& elem, std::string& container);

// Where a validation error stands: "file:line: class N Name field K source: ".
std::string errorPlace(const Record* rec, const Field* field);

}  // namespace schemagen
