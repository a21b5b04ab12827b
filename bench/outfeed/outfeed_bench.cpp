// Exports generated link files with 1 and with 4 geometry workers, without a task manager, and
// prints for each the time of the whole export and of its stages (reading the link file; the
// parameters, materials and levels; the direct shapes; the save), the processor time taken (on a
// busy machine the time beside it shows how much of it was had), the peak memory, and the peak
// against the link file and the project file together. Each export, and the making of each link
// file, runs in a process of its own, so that the peak is that of the export alone (a process
// starts with the peak of the one that starts it); the figures are the medians of the runs.
//
//   outfeed_bench [--repeat N] [--workers 1,4] [--variants plain,names,levels]
//                 [--program PATH] [--over-existing | --pause | --resume | --over-unpaused MIB]
//                 [element counts...]
//
// Variants of the link file: "plain" (placed parts sharing eight parts, one parameter name),
// "names" (every element with a parameter name of its own) and "levels" (20,000 levels).
// With --program, the program at PATH (an outfeed binary, say of another build) exports each
// file instead, with its own number of workers: only the time and the peak are known then.
// With --over-existing, each export replaces the project of the one before (a first export that
// is not measured makes it), as a user's second export does; without, each goes into an empty
// folder. With --pause, each export runs under a task manager that pauses it as the save
// section begins: its save is the pause save, the project with the pause file. With --resume,
// each export resumes such a paused export (made once, not measured) to its end. With
// --over-unpaused MIB, each export goes over a project of MIB mebibytes that no export made, beside
// the pause file of a paused export (made once, not measured) that it does not belong to: the
// export looks at both, starts afresh and replaces the project, as after a user put another project
// under its name; its peak is to be that of an export into an empty folder, whatever the size.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TaskPeer.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "outfeed/RvtExportFile.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kLevels = 20000;

// Placed parts whose meshes the workers clone, rotate, move and turn into nodes.
std::string LinkFile(int count, const std::string& variant) {
    const int grid = 4;  // 4 x 4 vertices, 18 triangles per part mesh
    std::ostringstream vertices, faces;
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x)
            vertices << (x || y ? "," : "") << "[" << x * 0.1 << "," << y * 0.1 << "," << (x * y) % 7 * 0.01 << "]";
    for (int y = 0; y + 1 < grid; ++y)
        for (int x = 0; x + 1 < grid; ++x) {
            int i = y * grid + x;
            faces << (x || y ? "," : "") << "[" << i << "," << i + 1 << "," << i + grid << "],[" << i + 1 << ","
                  << i + grid + 1 << "," << i + grid << "]";
        }
    std::string out = R"({"format":"pivralink","version":1,"contents":[{"id":0,"levels":[)";
    int levels = variant == "levels" ? kLevels : 1;
    for (int l = 1; l <= levels; ++l)
        out += (l > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(l) + R"(,"name":"L)" + std::to_string(l) +
               R"(","elevation":)" + std::to_string(l * 3) + "}";
    out += R"(],"parts":[)";
    for (int p = 1; p <= 8; ++p)
        out += (p > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(p) +
               R"(,"geometries":[{"kind":"extrusion","profile":[[0,0,0],[1,0,0],[1,1,0]],"height":)" +
               std::to_string(p) + R"(,"originalMesh":{"kind":"polygonMesh","meshes":[{"vertices":[)" + vertices.str() +
               R"(],"faces":[)" + faces.str() + R"(],"materialColor":)" + std::to_string(p) + "}]}}]}";
    out += R"(],"elements":[)";
    for (int i = 1; i <= count; ++i) {
        std::string name = variant == "names" ? "Size" + std::to_string(i) : "Size";
        out += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
               R"(,"type":"partsInstance","partsId":)" + std::to_string(1 + i % 8) + R"(,"categoryId":)" +
               (i % 2 ? "-2000151" : "-2001140") + R"(,"materialColor":)" + std::to_string(100 + i % 5) +
               R"(,"point":[)" + std::to_string(i % 100) + "," + std::to_string(i / 100) +
               R"(,0],"normal":[0,0,1],"vector":[1,0,0],"parameters":[{"group":"Parts","name":")" + name +
               R"(","value":")" + std::to_string(i) + R"("}]})";
    }
    out += "]}]}";
    return out;
}

const char* kSettings = "<Settings><Value Key=\"OutputRevitProjectFileName\">bench.rvt</Value>"
                        "<Value Key=\"ParameterPrefix\">P_</Value>"
                        "<Value Key=\"IsGeometryConvertToForm\">false</Value></Settings>";

enum class Mode { Plain, Pause, Resume, OverUnpaused };
constexpr const char* kPipeName = "PivraLinkStrakePipe_bench";

// The export of the child process; prints the stage times. Paused or resumed, it runs under a
// task manager of its own, which costs the progress lines it is sent (in the stages, not the save).
int Child(const fs::path& folder, int workers, Mode mode) {
    fs::path exe = fs::canonical("/proc/self/exe").parent_path();
    kelvane::StrakeSetting::ProjectTemplatesFolder = (exe / "Templates").string() + "/";
    outfeed::RvtExportSettings settings;
    settings.OutputRevitProjectFileName = "bench.rvt";
    settings.ParameterPrefix = "P_";
    settings.IsGeometryConvertToForm = false;  // every solid goes as its mesh
    std::unique_ptr<testkit::TaskPeer> peer;
    if (mode == Mode::Plain || mode == Mode::OverUnpaused) {
        frontends::TaskMgrProcess::Initialize();
    } else {
        std::vector<testkit::PeerRule> rules;
        if (mode == Mode::Pause) rules.push_back({"SetProgressSection|3", 1, "Pause"});
        peer = std::make_unique<testkit::TaskPeer>((folder / "run").string(), kPipeName, rules);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        if (!frontends::TaskMgrProcess::Initialize(kPipeName)) {
            std::fprintf(stderr, "cannot reach the task manager\n");
            return 1;
        }
    }
    kelvane::StrakeCore::Initialize();
    auto t0 = std::chrono::steady_clock::now();
    outfeed::RvtExportFile run(settings);
    run.SetWorkerCount(workers);
    auto r = run.RvtSave(outfeed::ExportFilesOf((folder / "bench.xml").string()));
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != (mode == Mode::Pause ? frontends::TaskMgrResult::Pause : frontends::TaskMgrResult::OK)) {
        // The run has no log here: what failed is said with its result.
        const std::string why = run.Failure() ? ": " + run.Failure().Text() : "";
        std::fprintf(stderr, "export failed: %s%s\n", frontends::ToString(r), why.c_str());
        return 1;
    }
    const auto& s = run.LastStageTimes();
    std::printf("%f %f %f %f %f\n", total, s.LinkFile, s.Sections, s.Shapes, s.Save);
    return 0;
}

struct Run {
    double total = 0, read = -1, sections = -1, shapes = -1, save = -1;
    double peakMB = 0, cpu = 0;
};

// Runs argv as a child process; its standard output, its peak memory and its processor time.
bool Spawn(const std::vector<std::string>& args, std::string& out, double& peakMB, double& seconds,
           double* cpu = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    auto t0 = std::chrono::steady_clock::now();
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (err != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    auto time = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    if (cpu) *cpu = time(usage.ru_utime) + time(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* ModeName(Mode mode) {
    return mode == Mode::Pause ? "pause" : mode == Mode::Resume ? "resume" : mode == Mode::OverUnpaused ? "unpaused" : "plain";
}

bool Export(const fs::path& folder, int workers, const std::string& program, bool overExisting, Run& run,
            Mode mode = Mode::Plain) {
    if (mode == Mode::Resume) {
        // The paused export again, as it was left.
        for (const char* name : {"bench.rvt", "bench.pause"})
            fs::copy_file(folder / (std::string(name) + ".paused"), folder / name,
                          fs::copy_options::overwrite_existing);
    } else if (mode == Mode::OverUnpaused) {
        // The big project that is not the paused one, and the pause file.
        fs::copy_file(folder / "bench.rvt.big", folder / "bench.rvt", fs::copy_options::overwrite_existing);
        fs::copy_file(folder / "bench.pause.paused", folder / "bench.pause", fs::copy_options::overwrite_existing);
    } else {
        if (!overExisting) fs::remove(folder / "bench.rvt");
        fs::remove(folder / "bench.pause");
    }
    std::string out;
    double seconds = 0;
    if (!program.empty()) {
        if (!Spawn({program, "-i", (folder / "bench.xml").string(), "-ip"}, out, run.peakMB, seconds, &run.cpu))
            return false;
        run.total = seconds;
        return fs::exists(folder / "bench.rvt");
    }
    std::string self = fs::canonical("/proc/self/exe").string();
    if (!Spawn({self, "--child", folder.string(), std::to_string(workers), ModeName(mode)}, out, run.peakMB, seconds,
               &run.cpu))
        return false;
    return std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &run.total, &run.read, &run.sections, &run.shapes,
                       &run.save) == 5;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string p; std::getline(in, p, ',');)
        if (!p.empty()) parts.push_back(p);
    return parts;
}

// A stage's time, or "-" when it is not known.
std::string Seconds(double s) {
    char buf[32];
    if (s < 0) std::snprintf(buf, sizeof buf, "%8s", "-");
    else std::snprintf(buf, sizeof buf, "%8.3f", s);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(argv[2], std::atoi(argv[3]),
                     std::strcmp(argv[4], "pause") == 0    ? Mode::Pause
                     : std::strcmp(argv[4], "resume") == 0   ? Mode::Resume
                     : std::strcmp(argv[4], "unpaused") == 0 ? Mode::OverUnpaused
                                                             : Mode::Plain);
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        std::ofstream(argv[2]) << LinkFile(std::atoi(argv[3]), argv[4]);
        return 0;
    }
    std::vector<int> counts, workerCounts{1, 4};
    std::vector<std::string> variants{"plain", "names", "levels"};
    int repeat = 3;
    std::string program;
    bool overExisting = false;
    Mode mode = Mode::Plain;
    long unpausedMiB = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--workers" && i + 1 < argc) {
            workerCounts.clear();
            for (const auto& w : Split(argv[++i])) workerCounts.push_back(std::atoi(w.c_str()));
        } else if (a == "--variants" && i + 1 < argc) variants = Split(argv[++i]);
        else if (a == "--program" && i + 1 < argc) program = fs::absolute(argv[++i]).string();
        else if (a == "--over-existing") overExisting = true;
        else if (a == "--pause") mode = Mode::Pause;
        else if (a == "--resume") mode = Mode::Resume;
        else if (a == "--over-unpaused" && i + 1 < argc) {
            mode = Mode::OverUnpaused;
            unpausedMiB = std::max(1L, std::atol(argv[++i]));
        }
        else counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) counts = {10000, 50000, 200000};
    if (!program.empty()) workerCounts = {0};  // the program's own
    if (!program.empty() && mode != Mode::Plain) {
        std::fprintf(stderr, "--pause, --resume and --over-unpaused need the benchmark's own export, not --program\n");
        return 2;
    }
    fs::path folder = fs::temp_directory_path() / ("outfeed-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "bench.xml") << kSettings;
    if (mode == Mode::OverUnpaused) {
        // Bytes of no project, the same at each run.
        std::ofstream big(folder / "bench.rvt.big", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (long m = 0; m < unpausedMiB; ++m) {
            for (size_t b = 0; b < block.size(); ++b) block[b] = char((b * 131 + size_t(m) * 7) & 0xff);
            big.write(block.data(), std::streamsize(block.size()));
        }
    }
    std::printf("%-7s %9s %7s %8s %8s %8s %8s %8s %8s %8s %7s %8s %6s\n", "variant", "elements", "workers", "total s",
                "read s", "sect. s", "shapes s", "save s", "cpu s", "peak MB", "link MB", "proj. MB", "peak/f");
    int failures = 0;
    for (const auto& variant : variants)
        for (int n : counts) {
            std::string ignored;
            double peak = 0, seconds = 0;
            if (!Spawn({fs::canonical("/proc/self/exe").string(), "--write",
                        (folder / "bench.PivraLinkToRevit").string(), std::to_string(n), variant},
                       ignored, peak, seconds)) {
                std::fprintf(stderr, "cannot make the link file of %s %d\n", variant.c_str(), n);
                return 1;
            }
            double linkMB = static_cast<double>(fs::file_size(folder / "bench.PivraLinkToRevit")) / (1 << 20);
            std::vector<double> totals;
            fs::remove(folder / "bench.rvt");
            for (int workers : workerCounts) {
                std::vector<Run> runs;
                Run first;
                if (overExisting && !fs::exists(folder / "bench.rvt") &&
                    !Export(folder, workers, program, false, first)) {
                    std::fprintf(stderr, "%s %d with %d workers: the first export failed\n", variant.c_str(), n,
                                 workers);
                    ++failures;
                    continue;
                }
                if (mode == Mode::Resume || mode == Mode::OverUnpaused) {
                    if (!Export(folder, workers, program, false, first, Mode::Pause)) {
                        std::fprintf(stderr, "%s %d with %d workers: the paused export failed\n", variant.c_str(), n,
                                     workers);
                        ++failures;
                        continue;
                    }
                    for (const char* name : {"bench.rvt", "bench.pause"})
                        fs::copy_file(folder / name, folder / (std::string(name) + ".paused"),
                                      fs::copy_options::overwrite_existing);
                }
                for (int r = 0; r < repeat; ++r) {
                    Run run;
                    if (!Export(folder, workers, program, overExisting, run, mode)) {
                        std::fprintf(stderr, "%s %d with %d workers: the export failed\n", variant.c_str(), n, workers);
                        ++failures;
                        continue;
                    }
                    runs.push_back(run);
                }
                if (runs.empty()) continue;
                auto median = [&](double Run::*field) {
                    std::vector<double> v;
                    for (const auto& r : runs) v.push_back(r.*field);
                    return Median(v);
                };
                double projectMB = static_cast<double>(fs::file_size(folder / "bench.rvt")) / (1 << 20);
                double peak = median(&Run::peakMB), total = median(&Run::total);
                totals.push_back(total);
                std::printf("%-7s %9d %7s %8.3f %s %s %s %s %8.3f %8.1f %7.1f %8.1f %6.2f\n", variant.c_str(), n,
                            workers ? std::to_string(workers).c_str() : "own", total,
                            Seconds(median(&Run::read)).c_str(), Seconds(median(&Run::sections)).c_str(),
                            Seconds(median(&Run::shapes)).c_str(), Seconds(median(&Run::save)).c_str(),
                            median(&Run::cpu), peak, linkMB, projectMB, peak / (linkMB + projectMB));
            }
            if (totals.size() == 2)
                std::printf("%-7s %9d   %d workers against %d: %.2f times as fast\n", variant.c_str(), n,
                            workerCounts[1], workerCounts[0], totals[0] / totals[1]);
            std::fflush(stdout);
        }
    fs::remove_all(folder);
    return failures ? 1 : 0;
}
