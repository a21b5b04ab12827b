// What the write and read module backends share: the shards of a record file, and which headers
// name a record's writer or reader.
#pragma once

#include "backends.h"

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace schemagen {

// One shard of a record file: the records whose bodies it holds.
struct Shard {
    std::string file;
    size_t k = 0, count = 1;
    std::vector<const Record*> records;
};

// The shards of every record file of a side, records split evenly by count, and the declaration
// header of the shard that holds each record.
struct ShardPlan {
    std::vector<Shard> shards;
    std::map<const Record*, std::string> declHeaderOf;
};
ShardPlan planShards(const Side& side, const ShardCounts& counts);

// The generated file names of a module: "<stem>_<file stem>_<k>" for shard k of a record file.
std::string moduleTag(const Side& side, const std::string& file);
std::string declHeader(const Side& side, const Shard& s);
std::string shardSource(const Side& side, const Shard& s);
// The header of one class index, which includes the declaration headers of the shards that hold
// its records: "<side>/<index>.h". Code that uses a few classes includes theirs, without knowing
// how the records are sharded.
std::string classHeader(const Side& side, int index);
// The same with `index` as it stands, for a text that names the form ("<index>").
std::string classHeader(const Side& side, const std::string& index);
void emitClassHeaders(const Side& side, const ShardPlan& plan, Output& out);
// The source of what only the tests' sweep builds from a record file's records.
std::string sweepSource(const Side& side, const std::string& file);

// The platform's headers of the types that declarations of writers and readers name: every
// declaration header of a module includes them, and declares the object model's classes it names.
void platformHeaders(Unit& u);

// The record of a class form #N (or #cN) or of a named writer or reader, for the headers that
// declare its writer or reader; null when the side has none.
const Record* recordOfForm(const Side& side, const Form& f);

// Adds the declaration headers of the writers and readers a form calls and the object model
// headers of the values they take.
void formNeeds(const Side& side, const ShardPlan& plan, const ObjectModel& om, const Form& f, Unit& u);

// The records of a side that can reach themselves again through the class writers or readers
// their forms and pair members call and their base parts.
std::set<const Record*> recursingRecords(const Side& side);

// The module backends of the two directions.
void emitWriteModule(const Model& model, const ObjectModel& om, const Side& side, const ShardCounts& shards,
                     Output& out);
void emitReadModule(const Model& model, const ObjectModel& om, const Side& side, const ShardCounts& shards, Output& out,
                    std::vector<Unbuilt>& unbuilt);
// The stream table of the read sweep of the tests: per registered index the values its records
// read, in order, and what reading them gives.
std::string readStreamTable(const Model& model, const ObjectModel& om, const Side& side);
// The probes of the sweep (tests/gleaner/support/sweep_probe.h) of the object classes among records,
// with the object model headers they need, and the table of every probe of the side.
std::string readProbes(const ObjectModel& om, const Side& side, const std::vector<const Record*>& records,
                       std::set<std::string>& headers);
std::string readProbeTable(const Side& side);

// The write sweep of the tests: per write shard the fillers of its records' classes and the value
// each of its entry rows hands to its entry function, the table of those values by index, and
// the stream table of what each registered index must write.
class WriteSweep {
public:
    WriteSweep(const Model& model, const ObjectModel& om, const Side& side);
    ~WriteSweep();
    WriteSweep(const WriteSweep&) = delete;
    WriteSweep& operator=(const WriteSweep&) = delete;

    // One row of the stream table, with the C++ expression of the object handed to the entry
    // (empty for a row that hands none yet).
    struct Row {
        std::string outcome = "writes";
        std::string blocker = "-";
        std::vector<std::string> tokens;
        int objects = 0;
        int handles = 0;
        std::string value;
    };
    // An entry row with the record of its writer (null when there is none).
    using Entries = std::vector<std::pair<const EntryRow*, const Record*>>;
    Row row(const EntryRow& e, const Record* r) const;
    std::string fillers(const std::vector<const Record*>& records, const Entries& entries, Unit& u) const;
    std::string streamTable(const Entries& entries) const;
    std::string valueTable(const std::string& ns, const std::string& header, const Entries& entries) const;
    static std::string sweepValueName(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace schemagen
