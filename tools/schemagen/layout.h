// What the backends share about where generated code goes: the classes of the object model with
// their home files and headers, the classes that have no C++ class of their own (the stand-in
// table), the record files of each side with their shards, and the headers and declarations a
// generated file needs because it names a class.
#pragma once

#include "model.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace schemagen {

// ---- the object model -------------------------------------------------------------------------

struct ObjClass {
    std::string name;  // without QvBm
    std::string baseName;
    std::vector<const Field*> fields;                        // getters, in first-seen order
    std::vector<std::pair<std::string, std::string>> props;  // name, variant type
    std::string home;                                        // "<side>/<file>"
    bool facade = false;  // its implementation has the static factory createFacadeObject()
};

struct ValClass {
    std::string name;
    std::vector<const Field*> fields;
    int size = 0;
    std::string home;
};

struct ObjectModel {
    std::map<std::string, ObjClass> objs;  // every object class, stand-ins included
    std::map<std::string, ValClass> vals;
    std::set<std::string> enums;        // QvBm::X::Enum
    std::vector<std::string> objOrder;  // generated object classes, bases first
    std::vector<std::string> valOrder;  // value classes, the classes their members hold first
    std::vector<std::string> homes;     // every record file of every side, "<side>/<file>"
    // Object classes without a C++ class of their own, by row of the stand-in table.
    std::vector<std::string> standIns;
    std::map<std::string, size_t> standInRow;
    // The members that no record lists but a form gives a class (the holder of newobj(H.S):X).
    std::deque<Field> formFields;

    bool standIn(const std::string& name) const { return standInRow.count(name) != 0; }
    // The home of a generated class or value struct; empty for a platform type or a stand-in.
    std::string homeOf(const std::string& name) const;
    // The header that defines a generated class or value struct, one per class
    // (strake/qvbm/QvBm<name>.h); empty for the others.
    std::string headerOf(const std::string& name) const;
};

ObjectModel collectObjectModel(const Model& model);

// The sides in the order their files are homes: write sides first, then read sides.
std::vector<const Side*> sidesInOrder(const Model& model);
// The record files of a side: its schema files, then the files of the records its tables make
// ("entries-<table>.tab" on the write side, "reader-tables" for the read side's rows without a
// record).
std::vector<std::string> recordFiles(const Side& side);
// True for the record files that come from tables rather than from schema files.
bool tableRecordFile(const std::string& file);
inline const char* kReaderTablesFile = "reader-tables";

// "<side>_<stem>": the part of a generated file name that says which record file it stands for.
std::string fileTag(const std::string& side, const std::string& file);
// The object model source of a home ("<side>/<file>"): qvbm_<tag>.cpp.
std::string homeSource(const std::string& home);

// The object model headers that define every class and value struct a type names (enumerations
// and the platform's types need none).
void headersOfType(const ObjectModel& om, const std::string& t, std::set<std::string>& out);
// The declarations of the generated classes, value structs and enumerations a type names, one
// line each ("class QvBmX;"): enough for a header that only names them.
void declarationsOfType(const ObjectModel& om, const std::string& t, std::set<std::string>& out);

// ---- shards -----------------------------------------------------------------------------------

// How many sources (and headers) each record file of a side is spread over: every command is
// given the counts of every side, so that each names the same files.
struct ShardCounts {
    struct Counts {
        size_t schemaFile = 1;  // a schema file's records
        size_t tableFile = 1;   // the records or rows a table file gives
    };
    std::map<std::string, Counts> sides;
    size_t of(const std::string& side, const std::string& file) const {
        auto it = sides.find(side);
        if (it == sides.end()) return 1;
        return tableRecordFile(file) ? it->second.tableFile : it->second.schemaFile;
    }
};

// Shard k of n items: items [k*n/count, (k+1)*n/count), so that the sources of a file are even
// and a field edit moves no item to another source.
std::pair<size_t, size_t> shardRange(size_t items, size_t count, size_t k);

}  // namespace schemagen
