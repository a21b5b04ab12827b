// schemagen: reads the schema, validates it and runs a backend.
//   schemagen check FILES...                      validate only
//   schemagen list SIDE FILES...                  canonical listing of one side
//   schemagen objmodel OUTDIR FILES...            stand-in object model
//   schemagen writers SIDE OUTDIR FILES...        class writers of a write side
//   schemagen gleaner OUTDIR FILES...             reader registration and entry functions
//   schemagen readers SIDE OUTDIR FILES...        class readers of a read side
//   schemagen entries SIDE OUTDIR FILES...        entry functions, registration, converter rules
//   schemagen classtable SIDE OUTFILE FILES...    class table of the side's class container
// Entry tables, converter lists, reader tables and property-name lists may stand among the FILES.
#include "backends.h"
#include "backends_entries.h"

#include <iostream>
#include <set>

using namespace schemagen;

namespace {

int usage() {
    std::cerr << "usage: schemagen check FILES... | list SIDE FILES... | objmodel OUTDIR FILES... | "
                 "writers SIDE OUTDIR FILES... | readers SIDE OUTDIR FILES... | gleaner OUTDIR FILES... | "
                 "entries SIDE OUTDIR FILES... | classtable SIDE OUTFILE FILES...\n";
    return 2;
}

bool load(int argc, char** argv, int first, Model& model) {
    std::vector<std::string> errors;
    for (int i = first; i < argc; ++i) {
        if (isReaderTableFile(argv[i])) parseReaderTableFile(argv[i], model.readTables, errors);
        else if (isTableFile(argv[i])) parseTableFile(argv[i], model, errors);
        else parseFile(argv[i], model, errors);
    }
    if (errors.empty()) completeFromTables(model, errors);
    if (errors.empty()) validate(model, errors);
    if (errors.empty()) validateTables(model, errors);
    if (errors.empty() && model.readTables.present) validateReaderTables(model.readTables, errors);
    for (const auto& e : errors) std::cerr << "schemagen: " << e << "\n";
    return errors.empty();
}

// Classes that the transcribed records call but whose records are not transcribed yet.
void reportRemaining(const Model& model) {
    for (const auto& [name, side] : model.sides) {
        size_t done = 0, pending = 0;
        for (const Record& r : side.records) {
            if (r.transcribed()) ++done;
            else if (r.head == 'X') ++pending;
        }
        std::cerr << "schemagen: " << name << ": " << done << " classes with records, " << pending
                  << " referenced classes not transcribed yet\n";
    }
}

}  // namespace

// The entry-table commands.
int runEntries(const std::string& cmd, int argc, char** argv) {
    Model model;
    if (argc < 5 || !load(argc, argv, 4, model)) return argc < 5 ? usage() : 1;
    auto it = model.sides.find(argv[2]);
    if (it == model.sides.end() || it->second.tables.entries.empty()) {
        std::cerr << "schemagen: no entry tables for side " << argv[2] << "\n";
        return 1;
    }
    try {
        if (cmd == "entries") emitEntries(it->second, argv[3]);
        else writeIfChanged(argv[3], emitClassTable(it->second));
    } catch (const std::exception& e) {
        std::cerr << "schemagen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    Model model;
    if (cmd == "check") {
        if (!load(argc, argv, 2, model)) return 1;
        reportRemaining(model);
        return 0;
    }
    if (cmd == "list") {
        if (argc < 4 || !load(argc, argv, 3, model)) return argc < 4 ? usage() : 1;
        auto it = model.sides.find(argv[2]);
        if (it == model.sides.end()) { std::cerr << "schemagen: no side " << argv[2] << "\n"; return 1; }
        emitList(it->second, std::cout);
        return 0;
    }
    if (cmd == "objmodel") {
        if (argc < 4 || !load(argc, argv, 3, model)) return argc < 4 ? usage() : 1;
        const auto written = emitObjectModel(model, argv[2]);
        ensurePendingOutputs(model, "qvbm_", argv[2], 0, written);
        return 0;
    }
    if (cmd == "writers") {
        if (argc < 5 || !load(argc, argv, 4, model)) return argc < 5 ? usage() : 1;
        auto it = model.sides.find(argv[2]);
        if (it == model.sides.end()) { std::cerr << "schemagen: no side " << argv[2] << "\n"; return 1; }
        const auto written = emitWriters(it->second, argv[3]);
        ensurePendingOutputs(model, "quillset_", argv[3], kWriterPartSize, written);
        reportRemaining(model);
        return 0;
    }
    if (cmd == "gleaner") {
        if (argc < 4 || !load(argc, argv, 3, model)) return argc < 4 ? usage() : 1;
        if (!model.readTables.present) { std::cerr << "schemagen: no reader tables given\n"; return 1; }
        emitReaderRegistration(model, argv[2]);
        int notBuilt = 0;
        emitReaderEntries(model, argv[2], notBuilt);
        std::cerr << "schemagen: read2022: " << notBuilt << " of " << model.readTables.entries.size()
                  << " registered indices have no read body yet\n";
        return 0;
    }
    if (cmd == "readers") {
        if (argc < 5 || !load(argc, argv, 4, model)) return argc < 5 ? usage() : 1;
        auto it = model.sides.find(argv[2]);
        if (it == model.sides.end()) { std::cerr << "schemagen: no side " << argv[2] << "\n"; return 1; }
        try {
            emitReaders(it->second, argv[3]);
        } catch (const std::exception& e) {
            std::cerr << "schemagen: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "entries" || cmd == "classtable") return runEntries(cmd, argc, argv);
    return usage();
}
