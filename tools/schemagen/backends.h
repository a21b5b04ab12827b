// The backends: each turns the validated model into one kind of output.
#pragma once

#include "layout.h"
#include "model.h"
#include "output.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace schemagen {

// A registered index of a read side whose read cannot complete, and the reader its read reaches
// (its own, its base part's or a member's) that has no body here.
struct Unbuilt {
    int index = -1;
    std::string blocker;
};

// A constant table `decl[]` of n rows (`rows`, one per line); a table without rows has one empty
// row, since C++ has no arrays of none, and the code walks it by its count.
std::string constTable(const std::string& decl, const std::string& rows, size_t n);

// The canonical listing of a side: one tab-separated line per field of every class.
void emitList(const Side& side, std::ostream& out);

// The stand-in object model of every class of every side, with the stand-in table, the class
// tables of the class containers and the named-type writers of the write sides (libstrake_objmodel).
void emitObjectModel(const Model& model, Output& out);

// The stand-in of the common readers module, part of the object model: one read per common class
// reader the read records call (their `X ... common` records).
std::vector<const Record*> commonReaderRecords(const Model& model);
void emitCommonReaders(const Model& model, const ObjectModel& om, Output& out);
// The stand-in of the 2022 classes module's unused-storage registry, part of the object model:
// one storage class per unused-storage key of the read records, with the members they store.
void emitUnusedStorages(const Model& model, Output& out);

// The generated part of a side's module: per record file, spread over its shards, headers declaring
// its class writers or readers and sources holding their bodies and the entry functions of their
// indices;
// the tables of every index (registration, sweep) and the headers that gather them all.
// `unbuilt` receives, for a read side, every registered index whose read cannot complete, with
// the reader its read reaches that has no body here.
void emitModule(const Model& model, const Side& side, const ShardCounts& shards, Output& out,
                std::vector<Unbuilt>& unbuilt);

}  // namespace schemagen
