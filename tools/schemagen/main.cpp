// schemagen: reads the schema, validates it and runs a backend. Every command reads the whole
// schema (both sides' records and tables, the side definitions and the platform's catalogue), so
// that what one side generates agrees with the other.
//   schemagen check FILES...                                 validate only
//   schemagen list SIDE FILES...                             canonical listing of one side
//   schemagen objmodel OUTDIR [--list L] [--depfile F] FILES...
//                                                            the object model (libstrake_objmodel)
//   schemagen module SIDE OUTDIR [--shards SIDE:N:M]... [--list L] [--depfile F] [--require-bodies] FILES...
//                                                            the generated part of a side's module
// On side SIDE a schema file's records are spread over N sources, the records or rows of a table
// file over M. With --require-bodies a module that
// would leave a registered class without a body (a write that raises the not-built error, a read
// that cannot complete) is an error, which stops the build.
// --list writes L, a CMake file naming every file the run wrote, by part (Output::fileList): the
// build declares what a run writes from that file alone. The dependency file names L as the
// target, since the build declares L first.
// The catalogue and a side's side.tab stand among the FILES; one not given is taken from the
// project's schema folder. An argument @F stands for the lines of the file F, one argument each:
// the build passes the schema's files so, which would make a command line of kilobytes.
#include "backends.h"

#include "text.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

using namespace schemagen;

namespace {

int usage() {
    std::cerr
        << "usage: schemagen check FILES... | list SIDE FILES... |\n"
           "       objmodel OUTDIR [--list L] [--depfile F] FILES... |\n"
           "       module SIDE OUTDIR [--shards SIDE:N:M]... [--list L] [--depfile F] [--require-bodies] FILES...\n";
    return 2;
}

struct Args {
    std::vector<std::string> words;  // the command and its positional arguments, then the files
    std::string depfile;
    std::string list;
    ShardCounts shards;
    bool requireBodies = false;
};

// The arguments with each @F replaced by the lines of F; false, with a message, when F cannot be read.
bool expandArgs(int argc, char** argv, std::vector<std::string>& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w.size() < 2 || w[0] != '@') {
            out.push_back(w);
            continue;
        }
        std::ifstream in(w.substr(1));
        if (!in) {
            std::cerr << "schemagen: cannot read the arguments in " << w.substr(1) << "\n";
            return false;
        }
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
    }
    return true;
}

bool parseArgs(const std::vector<std::string>& args, Args& a) {
    const size_t argc = args.size();
    for (size_t i = 0; i < argc; ++i) {
        const std::string& w = args[i];
        if (w == "--require-bodies") {
            a.requireBodies = true;
            continue;
        }
        if (w == "--depfile" || w == "--list" || w == "--shards") {
            if (i + 1 >= argc) return false;
            const std::string v = args[++i];
            if (w == "--depfile" || w == "--list") {
                (w == "--depfile" ? a.depfile : a.list) = v;
                continue;
            }
            const auto p = split(v, ':');
            int n = 0, m = 0;
            if (p.size() != 3 || p[0].empty() || !toInt(p[1], n) || !toInt(p[2], m) || n < 1 || m < 1) return false;
            a.shards.sides[p[0]] = ShardCounts::Counts{size_t(n), size_t(m)};
            continue;
        }
        a.words.push_back(w);
    }
    return !a.words.empty();
}

// The catalogue and the side definitions first: the records' forms are read by their names.
int rank(const std::string& path) {
    const std::string b = baseName(path);
    return b == "catalogue.tab" ? 0 : b == "side.tab" ? 1 : 2;
}

bool load(const std::vector<std::string>& files, Model& model) {
    std::vector<std::string> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return rank(a) < rank(b); });
    std::vector<std::string> errors;
    if (sorted.empty()) errors.push_back("no schema files given");
    for (const auto& f : sorted) parseAnyFile(f, model, errors);
    if (errors.empty()) completeFromTables(model, errors);
    if (errors.empty()) validate(model, errors);
    if (errors.empty()) validateTables(model, errors);
    for (const auto& e : errors) std::cerr << "schemagen: " << e << "\n";
    return errors.empty();
}

// How many classes have records, and how many the records call that have none and no reader
// behind them: not a common class reader (the platform's stand-in of the common readers module
// reads those), nor the class of a read side's sdk row (its platform reader is installed for it).
void reportRemaining(const Model& model) {
    for (const auto& [name, side] : model.sides) {
        std::set<int> sdkRows;
        for (const auto& e : side.readerTables.entries)
            if (e.sdkReader()) sdkRows.insert(e.index);
        size_t done = 0, pending = 0;
        for (const Record& r : side.records) {
            if (r.transcribed()) ++done;
            else if (r.head == 'X' && !(side.direction() == Direction::Read && (r.common() || sdkRows.count(r.index))))
                ++pending;
        }
        std::cerr << "schemagen: " << name << ": " << done << " classes with records, " << pending
                  << " referenced classes with neither a record nor a reader\n";
    }
}

// How many registered indices of a read side cannot read, and, per reader without a body, the
// indices whose read reaches it.
void reportUnbuilt(const Side& side, const std::vector<Unbuilt>& unbuilt) {
    std::map<std::string, std::vector<int>> byBlocker;
    for (const Unbuilt& u : unbuilt) byBlocker[u.blocker].push_back(u.index);
    std::cerr << "schemagen: " << side.name << ": " << unbuilt.size() << " of " << side.readerTables.entries.size()
              << " registered indices cannot read yet, through " << byBlocker.size() << " readers without a body\n";
    for (const auto& [blocker, indices] : byBlocker) {
        std::cerr << "schemagen:   " << blocker << ":";
        for (int i : indices) std::cerr << " " << i;
        std::cerr << "\n";
    }
}

const Side* sideNamed(const Model& model, const std::string& name) {
    auto it = model.sides.find(name);
    if (it == model.sides.end()) std::cerr << "schemagen: no side " << name << "\n";
    return it == model.sides.end() ? nullptr : &it->second;
}

// The list of what the run wrote, then the dependency file: the list, which the build declares
// first, depends on every file the run read.
void writeListAndDepfile(const Args& a, const Output& out, const std::vector<std::string>& inputs) {
    const std::string run = a.words[0] + (a.words[0] == "module" ? " " + a.words[1] : "");
    if (!a.list.empty()) writeIfChanged(a.list, out.fileList(run));
    if (a.depfile.empty()) return;
    if (a.list.empty() && out.files().empty()) throw std::runtime_error("no output to name in " + a.depfile);
    writeIfChanged(a.depfile, depfileText(a.list.empty() ? out.files().front() : a.list, inputs));
}

int run(const Args& a) {
    const std::string& cmd = a.words[0];
    Model model;
    if (cmd == "check") {
        if (!load({a.words.begin() + 1, a.words.end()}, model)) return 1;
        reportRemaining(model);
        return 0;
    }
    if (cmd == "list") {
        if (a.words.size() < 3) return usage();
        if (!load({a.words.begin() + 2, a.words.end()}, model)) return 1;
        const Side* side = sideNamed(model, a.words[1]);
        if (!side) return 1;
        emitList(*side, std::cout);
        return std::cout.flush() ? 0 : 1;
    }
    if (cmd == "objmodel") {
        if (a.words.size() < 3) return usage();
        const std::vector<std::string> files(a.words.begin() + 2, a.words.end());
        Output out(a.words[1]);
        if (!load(files, model)) return 1;
        emitObjectModel(model, out);
        writeListAndDepfile(a, out, files);
        return 0;
    }
    if (cmd == "module") {
        if (a.words.size() < 4) return usage();
        const std::vector<std::string> files(a.words.begin() + 3, a.words.end());
        Output out(a.words[2]);
        if (!load(files, model)) return 1;
        const Side* side = sideNamed(model, a.words[1]);
        if (!side) return 1;
        std::vector<Unbuilt> unbuilt;
        emitModule(model, *side, a.shards, out, unbuilt);
        writeListAndDepfile(a, out, files);
        size_t left = unbuilt.size();
        if (side->direction() == Direction::Read) {
            reportUnbuilt(*side, unbuilt);
        } else {
            reportRemaining(model);
            left = size_t(std::count_if(side->records.begin(), side->records.end(),
                                        [](const Record& r) { return r.head == 'X'; }));
        }
        if (a.requireBodies && left > 0) {
            std::cerr << "schemagen: " << side->name << ": " << left
                      << " registered classes would have no body; every class must have one\n";
            return 1;
        }
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    if (!expandArgs(argc, argv, args)) return 2;
    Args a;
    if (!parseArgs(args, a)) return usage();
    try {
        return run(a);
    } catch (const std::exception& e) {
        std::cerr << "schemagen: " << e.what() << "\n";
        return 1;
    }
}
