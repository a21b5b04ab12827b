#include "ProgramRuns.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ProjectContent.h"
#include "kelvane/Math.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Reading.h"
#include "kelvane/files/WorkingFolders.h"
#include "outfeed/RvtExportDictionary.h"
#include "testkit/joined_thread.h"

namespace fetest {

json Mesh() {
    return {{"kind", "polygonMesh"},
            {"meshes",
             {{{"vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {"faces", {{0, 1, 2}}}, {"materialColor", 255}}}}};
}

json Extrusion(double height) {
    return {{"kind", "extrusion"},
            {"profile", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
            {"height", height},
            {"originalMesh", Mesh()}};
}

json PartsmithLink(double height, const std::string& build) {
    return {{"format", "pivralink"},
            {"version", 1},
            {"appVersionBuild", build},
            {"loadFileFormatVersion", 1028},
            {"contents",
             {{{"id", 0},
               {"parts",
                {{{"id", 1},
                  {"uniqueId", A},
                  {"geometries", {Extrusion(height), Mesh()}},
                  {"connectors", {{{"type", 1}, {"direction", {0, 0, 1}}}}}}}},
               {"mepFamilies", {{{"id", 5}, {"name", "Pump"}, {"categoryId", -2001140}}}},
               {"elements", {{{"id", 100}, {"type", "mepPartsInstance"}, {"partsId", 1}, {"mepFamilyId", 5}}}}}}}};
}

json OutfeedLink(int count, const std::string& className) {
    json elements = json::array();
    for (int i = 1; i <= count; ++i)
        elements.push_back({{"id", i},
                            {"categoryId", -2000151},
                            {"materialColor", i % 2 ? 0x808080 : 0x00ff00},
                            {"pivraGuid", "g" + std::to_string(i)},
                            {"pivraEntityId", 100 + i},
                            {"className", className},
                            {"parameters", {{{"group", "Parts"}, {"name", "Size"}, {"value", std::to_string(i)}}}},
                            {"geometries", {i % 2 ? Extrusion() : Mesh()}}});
    return {{"format", "pivralink"},
            {"version", 1},
            {"contents",
             {{{"id", 0}, {"levels", {{{"id", 1}, {"name", "1F"}, {"elevation", 0}}}}, {"elements", elements}}}}};
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: fs::relative would follow a link to what it names.
        std::string rel = it->path().lexically_relative(folder).string();
        if (it->is_symlink()) files[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) files[rel] = ReadFile(it->path());
        else if (it->is_directory()) files[rel + "/"] = "";
    }
    return files;
}

std::string DigestOrWhyNot(const std::string& path) {
    auto bytes = kelvane::files::ReadRegularFile(path);
    if (!bytes.HasValue()) return "(no digest: " + bytes.Failure().Text() + ")";
    return outfeed::RvtExportDictionary::ProjectDigest(kelvane::files::ContentDigestHex(bytes.Value()));
}

std::vector<std::string> UnderTheModes() {
    if (::geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
}

void Restore(const std::string& folder, const std::map<std::string, std::string>& files) {
    RemoveFolderOrItsContents(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        if (name.back() == '/') fs::create_directories(folder + "/" + name);
        else std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
}

std::vector<std::string> Debris(const std::map<std::string, std::string>& files) {
    std::vector<std::string> left;
    for (const auto& [name, bytes] : files)
        if ((name[0] == '.' && name != ".pivralink-lock") ||
            kelvane::math::GUID::TryParse(name.substr(0, name.find('/'))))
            left.push_back(name);
    return left;
}

std::map<std::string, std::string> WithoutDebris(std::map<std::string, std::string> files) {
    for (const auto& name : Debris(files)) files.erase(name);
    return files;
}

pid_t StoppedProcessOf(const std::string& binary) {
    // Only a child of this test's: the tests run side by side, and a run of the same program that
    // another test stopped is that test's to continue.
    const std::string parent = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        std::error_code ec;
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            fs::read_symlink(e.path() / "exe", ec) != binary)
            continue;
        // "pid (name) state ppid …": the name can hold anything, the fields are read after it.
        const std::string stat = ReadFile(e.path() / "stat");
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state, ppid;
        fields >> state >> ppid;
        if (state == "T" && ppid == parent) return std::stoi(name);
    }
    return 0;
}

void ContinueStopped(const std::string& binary) {
    if (const pid_t pid = StoppedProcessOf(binary)) ::kill(pid, SIGCONT);
}

void HoldAsTheNextRun(const std::string& folder) {
    kelvane::files::OutputFolder held;
    kelvane::files::Error e = held.Acquire(folder, {});
    EXPECT_FALSE(e) << e.Text();
    kelvane::files::RemoveAbandonedFolders(folder);
}

namespace {

// Puts `from` at `to` as a file that every user may read (and run, a program) and none but the
// user of the tests may change: a hard link where it is such a file of that user's already and on
// the same file system (a run reaches it by the link's path, the one its rights are checked
// along), else a copy. What kept it from being put there; empty once it is.
std::string Place(const fs::path& from, const fs::path& to, bool program) {
    const mode_t mode = program ? 0755 : 0644;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return "cannot look at " + from.string() + ": " + std::strerror(errno) + "\n";
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) == mode && ::link(from.c_str(), to.c_str()) == 0) return "";
    std::error_code ec;
    fs::copy_file(from, to, ec);
    if (!ec) fs::permissions(to, fs::perms(mode), ec);
    return ec ? "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message() + "\n" : "";
}

}  // namespace

std::string ProgramRuns::ProgramToRun(const std::string& program) {
    if (runUnder.empty()) return program;
    if (auto it = installed_.find(program); it != installed_.end()) return it->second;
    const fs::path root = dir / "installed", templates = root / "share/mepbridge/Templates";
    const fs::path to = root / "bin" / fs::path(program).filename();
    std::string failed;
    std::error_code ec;
    if (installed_.empty()) {
        // The test's folder lets every user pass, not read; the folders below it let them look.
        fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
        for (const fs::path& folder : {root, root / "bin", root / "share", root / "share/mepbridge", templates}) {
            fs::create_directory(folder, ec);
            if (!ec) fs::permissions(folder, fs::perms(0755), ec);
            if (ec) failed += "cannot make " + folder.string() + ": " + ec.message() + "\n";
        }
        // The templates that the build's programs find beside them.
        for (const auto& e : fs::directory_iterator(fs::path(program).parent_path() / "Templates", ec))
            failed += Place(e.path(), templates / e.path().filename(), false);
        if (ec) failed += "cannot list the templates beside " + program + ": " + ec.message() + "\n";
    }
    if (failed.empty()) failed = Place(program, to, true);
    // Asked of a run as the runs are made, which a folder above the test's may still keep out.
    if (failed.empty()) {
        std::vector<std::string> ask(runUnder.begin() + 1, runUnder.end());
        ask.insert(ask.end(), {"/usr/bin/test", "-x", to.string(), "-a", "-r", templates.string(), "-a", "-x",
                               templates.string()});
        if (testkit::RunProcess(runUnder[0], ask, testkit::RunOptions{}).exitCode != 0)
            failed = "a run through " + runUnder[0] + " cannot reach " + to.string() + " or " + templates.string() +
                     ": a folder above " + dir.path() + " keeps it out\n";
    }
    if (!failed.empty()) {
        ADD_FAILURE() << failed;
        return "";
    }
    return installed_[program] = to.string();
}

void ProgramRuns::MakeJob() {
    dir.Write("job/model.PivraLinkToRevit", PartsmithLink().dump());
    dir.Write("job/targets.xml", "<Targets><Family PartsGuid=\"" + A + "\"/></Targets>");
    dir.Write("job/job.PivraLinkToRevit", OutfeedLink(6).dump());
    dir.Write("job/job.xml", Settings());
}

testkit::RunOptions ProgramRuns::Options(testkit::RunOptions o) const {
    for (const std::string& e :
         {"XDG_RUNTIME_DIR=" + (sockets / "run"), "XDG_STATE_HOME=" + (dir / "state"),
          "XDG_CACHE_HOME=" + (dir / "cache"), "HOME=" + (dir / "home"), std::string("PIVRALINK_TASKMGR_TIMEOUT=20")}) {
        bool given = false;
        for (const auto& x : o.extraEnv) given = given || x.substr(0, x.find('=')) == e.substr(0, e.find('='));
        bool removed = false;
        for (const auto& x : o.removedEnv) removed = removed || x == e.substr(0, e.find('='));
        if (!given && !removed) o.extraEnv.push_back(e);
    }
    if (o.timeoutMs == 60000) o.timeoutMs = 30000;
    // A run that a rule stops stays stopped until the test continues it, whatever happens to the
    // group of the test's own process meanwhile.
    o.ownProcessGroup = true;
    return o;
}

int ProgramRuns::Run(const std::string& program, const std::vector<std::string>& args, const std::string& pipe,
                     std::vector<PeerRule> rules, testkit::RunOptions options) {
    const std::string path = ProgramToRun(program);
    if (path.empty()) return 127;
    TaskPeer peer(sockets / "run", pipe, std::move(rules));
    std::vector<std::string> all(runUnder.empty() ? runUnder.begin() : runUnder.begin() + 1, runUnder.end());
    if (!runUnder.empty()) all.push_back(path);
    all.insert(all.end(), args.begin(), args.end());
    auto t0 = std::chrono::steady_clock::now();
    auto r = testkit::RunProcess(runUnder.empty() ? path : runUnder[0], all, Options(options));
    elapsed = std::chrono::steady_clock::now() - t0;
    peer.Stop();
    lines = peer.Lines();
    timedOut = r.timedOut;
    return r.exitCode;
}

int ProgramRuns::Partsmith(std::vector<std::string> extra, std::vector<PeerRule> rules, testkit::RunOptions options,
                           const std::string& targets) {
    std::string t = targets.empty() ? dir / "job/targets.xml" : targets;
    std::vector<std::string> args{"-i", dir / "job/model.dwg", t, "All", "All"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string pipe = t == "All" ? "All" : fs::path(t).stem().string();
    const char* program = HasFault(options) ? PARTSMITH_FAULTY_BINARY : PARTSMITH_BINARY;
    return Run(program, args, pipe, std::move(rules), std::move(options));
}

int ProgramRuns::Outfeed(std::vector<std::string> extra, std::vector<PeerRule> rules, testkit::RunOptions options,
                         const std::string& settings) {
    std::string s = settings.empty() ? dir / "job/job.xml" : settings;
    std::vector<std::string> args{"-i", s};
    args.insert(args.end(), extra.begin(), extra.end());
    const char* program = HasFault(options) ? OUTFEED_FAULTY_BINARY : OUTFEED_BINARY;
    return Run(program, args, "PivraLinkStrakePipe_" + fs::path(s).stem().string(), std::move(rules),
               std::move(options));
}

ProgramRuns::Stopped ProgramRuns::OutfeedStoppedWhile(const std::function<void()>& meanwhile) {
    Stopped stopped;
    // Before the run's thread, which looks up the same copy.
    const std::string binary = ProgramToRun(OUTFEED_BINARY);
    std::atomic<bool> ended = false;
    // A throw out of the wait or out of `meanwhile` lets the run go on, whenever it stops, to the
    // end that the join waits for.
    testkit::JoinedThread run(
        [&] {
            stopped.code = Outfeed({"-log"}, {{"ProgressPerformStep", 1, "OK", false, false, SIGSTOP}});
            ended = true;
        },
        [&binary] { ContinueStopped(binary); });
    pid_t pid = 0;
    const bool seen = Eventually([&] { return (pid = StoppedProcessOf(binary)) != 0 || ended; });
    if (pid) {
        meanwhile();
        ::kill(pid, SIGCONT);
    }
    run.Join();
    if (!pid)
        stopped.why = seen ? "the run ended without stopping" : "the run had not stopped when the test's time ran out";
    return stopped;
}

void ProgramRuns::WriteAnew(const std::string& name, const std::string& bytes) const {
    fs::remove(Job(name));
    dir.Write("job/" + name, bytes);
}

std::vector<std::string> ProgramRuns::WorkingFolders() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "job"))
        if (e.is_directory() && kelvane::math::GUID::TryParse(e.path().filename().string()))
            left.push_back(e.path().filename().string());
    return left;
}

bool ProgramRuns::Eventually(const std::function<bool()>& seen) const {
    for (;;) {
        if (seen()) return true;
        if (std::chrono::steady_clock::now() >= Deadline()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::map<std::string, std::string> ProgramRuns::TheNextRunAfterAKill() {
    AfterAKill();
    if (HasFatalFailure()) return {};
    HoldAsTheNextRun(dir / "job");
    auto now = Snapshot(dir / "job");
    EXPECT_EQ(Debris(now), std::vector<std::string>{});
    return now;
}

// Kills each program at each of its file operations in turn, with the faults `also` as well.
void ProgramRuns::KillAtEveryOperation(const std::string& also) {
    // Outfeed: a complete export for reference, a pause at the third step, then a resumed run
    // killed at each of its file operations in turn, once while it pauses again and once while
    // it completes.
    ASSERT_EQ(Outfeed(), 0);
    const auto complete = ProjectContent(Job("job.rvt"));
    fs::remove(Job("job.rvt"));
    ASSERT_EQ(Outfeed({}, {{"ProgressPerformStep", 3, "Pause"}}), 0);
    ASSERT_EQ(Last(), "End|Pause");
    const auto paused = Snapshot(dir / "job");
    for (bool pausesAgain : {true, false}) {
        std::vector<PeerRule> rules;
        if (pausesAgain) rules = {{"ProgressPerformStep", 3, "Pause"}};
        for (int n = 1;; ++n) {
            SCOPED_TRACE("Outfeed " + std::string(pausesAgain ? "pausing" : "completing") + ", killed at operation " +
                         std::to_string(n));
            Restore(dir / "job", paused);
            if (Outfeed({}, rules, Fault(also + "kill:any:" + std::to_string(n))) == 0) {
                EXPECT_EQ(Last(), pausesAgain ? "End|Pause" : "End|OK");  // no such operation: it went through
                break;
            }
            ASSERT_LT(n, 100);
            auto now = TheNextRunAfterAKill();
            if (HasFatalFailure()) return;
            // What is left beside the outputs is said above: the outputs are old or new whole.
            if (WithoutDebris(now) == WithoutDebris(paused)) continue;
            // The new files, whole: a pause file that names its project, or a complete project
            // without one.
            if (pausesAgain) {
                outfeed::RvtExportDictionary d;
                ASSERT_TRUE(d.Load(Job("job.pause")));
                EXPECT_EQ(d.origin.Project, DigestOrWhyNot(Job("job.rvt")));
                EXPECT_NE(now["job.pause"], paused.at("job.pause"));
            } else {
                EXPECT_FALSE(fs::exists(Job("job.pause")));
                EXPECT_EQ(ProjectContent(Job("job.rvt")), complete);
            }
        }
        // And what the runs leave resumes into the complete project.
        ASSERT_EQ(Outfeed(), 0);
        EXPECT_EQ(Last(), "End|OK");
        EXPECT_EQ(ProjectContent(Job("job.rvt")), complete);
    }

    // Partsmith: a good run, then a run on changed parts (every file of the group changes)
    // killed at each of its file operations in turn: the group's files are all old or all new.
    ASSERT_EQ(Partsmith(), 0);
    dir.Write("fresh/model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    dir.Write("fresh/targets.xml", ReadFile(Job("targets.xml")));
    ASSERT_EQ(
        Run(PARTSMITH_BINARY, {"-i", dir / "fresh/model.dwg", dir / "fresh/targets.xml", "All", "All"}, "targets"), 0);
    ASSERT_EQ(Last(), "End|OK");
    auto outputs = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& f) { return !f.first.ends_with(".rfa") && !f.first.ends_with(".xml"); });
        files.erase("targets.xml");
        files.erase("job.xml");
        return files;
    };
    const auto fresh = outputs(Snapshot(dir / "fresh"));
    WriteAnew("model.PivraLinkToRevit", PartsmithLink(5, "9.3.0_1").dump());
    const auto good = Snapshot(dir / "job");
    ASSERT_NE(outputs(good), fresh);
    for (int n = 1;; ++n) {
        SCOPED_TRACE("Partsmith killed at operation " + std::to_string(n));
        Restore(dir / "job", good);
        if (Partsmith({}, {}, Fault(also + "kill:any:" + std::to_string(n))) == 0) {
            EXPECT_EQ(Last(), "End|OK");
            EXPECT_EQ(outputs(Snapshot(dir / "job")), fresh);
            break;
        }
        ASSERT_LT(n, 100);
        auto now = TheNextRunAfterAKill();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(outputs(now) == outputs(good) || outputs(now) == fresh);
        // The next real run goes through.
        ASSERT_EQ(Partsmith(), 0);
        EXPECT_EQ(Last(), "End|OK");
        EXPECT_EQ(outputs(Snapshot(dir / "job")), fresh);
    }
}

}  // namespace fetest
