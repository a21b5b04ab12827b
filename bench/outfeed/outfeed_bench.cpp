// Exports generated link files of 10,000 and 50,000 elements with 1 and with 4 geometry
// workers, without a task manager, and prints the times and the ratio.
//   outfeed_bench [element counts...]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "outfeed/RvtExportFile.h"

namespace fs = std::filesystem;

namespace {

// Placed parts whose meshes the workers clone, rotate, move and turn into nodes.
std::string LinkFile(int count) {
    using nlohmann::json;
    const int grid = 4;  // 4 x 4 vertices, 18 triangles per part mesh
    json vertices = json::array(), faces = json::array();
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) vertices.push_back({x * 0.1, y * 0.1, (x * y) % 7 * 0.01});
    for (int y = 0; y + 1 < grid; ++y)
        for (int x = 0; x + 1 < grid; ++x) {
            int i = y * grid + x;
            faces.push_back({i, i + 1, i + grid});
            faces.push_back({i + 1, i + grid + 1, i + grid});
        }
    json parts = json::array();
    for (int p = 1; p <= 8; ++p)
        parts.push_back({{"id", p},
                         {"geometries",
                          {{{"kind", "extrusion"},
                            {"profile", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
                            {"height", p},
                            {"originalMesh",
                             {{"kind", "polygonMesh"},
                              {"meshes", {{{"vertices", vertices}, {"faces", faces}, {"materialColor", p}}}}}}}}}});
    json elements = json::array();
    for (int i = 1; i <= count; ++i)
        elements.push_back({{"id", i}, {"type", "partsInstance"}, {"partsId", 1 + i % 8},
                            {"categoryId", i % 2 ? -2000151 : -2001140}, {"materialColor", 100 + i % 5},
                            {"point", {i % 100, i / 100, 0}}, {"normal", {0, 0, 1}}, {"vector", {1, 0, 0}},
                            {"parameters", {{{"group", "Parts"}, {"name", "Size"}, {"value", std::to_string(i)}}}}});
    json link = {{"format", "pivralink"}, {"version", 1},
                 {"contents", {{{"id", 0}, {"levels", {{{"id", 1}, {"name", "1F"}, {"elevation", 0}}}},
                                {"parts", parts}, {"elements", elements}}}}};
    return link.dump();
}

double Export(const fs::path& folder, int workers) {
    outfeed::RvtExportSettings settings;
    settings.OutputRevitProjectFileName = "bench.rvt";
    settings.ParameterPrefix = "P_";
    settings.IsGeometryConvertToForm = false;  // every solid goes as its mesh
    frontends::TaskMgrProcess::Initialize();
    fs::remove(folder / "bench.rvt");
    auto t0 = std::chrono::steady_clock::now();
    outfeed::RvtExportFile run(settings);
    run.SetWorkerCount(workers);
    auto r = run.RvtSave((folder / "bench.PivraLinkToRevit").string(), (folder / "bench.rvt").string());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != frontends::TaskMgrResult::OK) std::fprintf(stderr, "export failed: %s\n", frontends::ToString(r));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 50000};
    fs::path exe = fs::canonical("/proc/self/exe").parent_path();
    kelvane::StrakeSetting::ProjectTemplatesFolder = (exe / "Templates").string() + "/";
    fs::path folder = fs::temp_directory_path() / ("outfeed-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::printf("%10s %12s %12s %8s\n", "elements", "1 worker s", "4 workers s", "ratio");
    for (int n : counts) {
        std::ofstream(folder / "bench.PivraLinkToRevit") << LinkFile(n);
        double one = Export(folder, 1);
        double four = Export(folder, 4);
        std::printf("%10d %12.3f %12.3f %8.2f\n", n, one, four, one / four);
    }
    fs::remove_all(folder);
    return 0;
}
