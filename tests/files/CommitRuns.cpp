/*
 * Runs commits of an output folder on a model file system and checks what a kill after each change
 * would leave. CommitPoints captures an image per change; KillAnywhere takes each image up again,
 * lets a next run hold the folder, and accepts the files before or those after, but no mix. The
 * other functions make the starting files, write and commit the new ones, and search the model for
 * given bytes. The afterChange hook is set around the commit alone, so the set-up and the checks
 * add no images.
 */
#include "CommitRuns.h"

#include <gtest/gtest.h>

#include "kelvane/Error.h"

#include <string>
#include <vector>

namespace fetest {

using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// A file system through its shim, for as long as it lives.
class Through {
public:
    // With an empty shim, shim_ stays null and the model is used directly. shim_ must be declared
    // before use_: it is built first, as use_ refers to it, and destroyed last.
    Through(ModelFileSystem& m, const Shim& shim) : shim_(shim ? shim(m) : nullptr), use_(shim_ ? *shim_ : m) {}

private:
    std::unique_ptr<kelvane::files::FileSystem> shim_;
    UsingFileSystem use_;
};

std::string Listed(const FileMap& files) {
    std::string found;
    for (const auto& [name, bytes] : files) found += " " + name + "=" + bytes.substr(0, 40);
    return found;
}

}  // namespace

// Stops at the first step that fails and returns its error. A null folder gives an error too and
// is not dereferenced.
Error WriteOutput(PendingFile& f, const std::string& name, const std::string& bytes, const OutputFolder* out) {
    if (!out) return Error::Because("cannot write", name, "it is not an output of a held folder");
    if (Error e = MadeBy(*out, name, f)) return e;
    if (Error e = f.Write(bytes)) return e;
    return f.Finish();
}

void MakeOldFiles(ModelFileSystem& m) {
    m.MakeFolder("/out");
    m.MakeFile("/out/A", "old A");
    m.MakeFile("/out/R", "old R");
}

// The ASSERT macros return from this function only, so committed is how a caller learns of a
// failure. It must come in false, as an early return leaves it untouched. With twice, A is written
// as "first A" and then as "new A", and both pending files go to the commit, the later one last.
void CommitNewFiles(const std::string& folder, bool twice, bool& committed, std::vector<std::string>* log,
                    const std::function<void()>& meanwhile) {
    OutputFolder out;
    Error e = out.Acquire(folder, {}, [&](const std::string& line) {
        if (log) log->push_back(line);
    });
    ASSERT_FALSE(e) << e.Text();
    PendingFile a, b, again;
    std::vector<PendingFile*> files{&a, &b};
    e = WriteOutput(a, "A", twice ? "first A" : "new A", &out);
    if (!e) e = WriteOutput(b, "B", "new B", &out);
    ASSERT_FALSE(e) << e.Text();
    if (twice) {
        e = WriteOutput(again, "A", "new A", &out);
        ASSERT_FALSE(e) << e.Text();
        files.push_back(&again);
    }
    // Runs when the new files are written and finished but not yet committed.
    if (meanwhile) meanwhile();
    e = out.Commit(files, {"R"});
    committed = !e;
    ASSERT_TRUE(committed) << e.Text();
}

void CommitTheNewFiles(bool& committed) { CommitNewFiles("/out", false, committed); }

std::shared_ptr<const ModelFileSystem::Image> KilledAfterTheRenames(const FileSystemKind& kind) {
    ModelFileSystem m(kind);
    MakeOldFiles(m);
    std::vector<std::shared_ptr<const ModelFileSystem::Image>> images;
    m.afterChange = [&] { images.push_back(m.Capture()); };
    bool committed = false;
    {
        UsingFileSystem use(m);
        CommitNewFiles("/out", false, committed);
    }
    m.afterChange = nullptr;
    std::shared_ptr<const ModelFileSystem::Image> killed;
    // Later matches overwrite earlier ones: if images 4 to 9 leave a journal after a kill, image 9
    // is returned. With no match the result is null.
    for (const auto& image : images)
        if (ModelFileSystem::AfterKill(*image)->Files("/out/.pivralink-pending").count("journal")) killed = image;
    return killed;
}

// Leaves out the lock file, which is no output. A link is entered as "-> " and its text, so it
// does not compare equal to a file holding just that text.
FileMap Contents(const ModelFileSystem& m, const std::string& folder) {
    FileMap files = m.Files(folder);
    files.erase(".pivralink-lock");
    for (const auto& [name, text] : m.Links(folder)) files[name] = "-> " + text;
    return files;
}

// Writes and commits nothing: what changes in the folder comes from Acquire and from the
// destruction of next at the return. An empty error means that the folder was held.
NextRun HoldAndLetGo() {
    NextRun r;
    OutputFolder next;
    Error e = next.Acquire(
        "/out", {}, [&](const std::string& l) { r.log.push_back(l); },
        [&](const std::string& l) { r.alerts.push_back(l); });
    if (e) r.error = e.Text();
    return r;
}

std::vector<std::pair<Image, bool>> CommitPoints(ModelFileSystem& m, const Commit& commit, const Shim& shim) {
    std::vector<std::pair<Image, bool>> points;
    bool committed = false;
    // The flag is read at each change. It is still false during Commit, so an image paired with
    // true comes from a later change, such as one made while the output folder is destroyed.
    m.afterChange = [&] { points.push_back({m.Capture(), committed}); };
    {
        Through use(m, shim);
        commit(committed);
    }
    // The hook refers to points and committed, which end with this function, while the model lives
    // on.
    m.afterChange = nullptr;
    // An empty list tells the caller that the commit failed; images of a partial run are not
    // handed out.
    if (!committed) points.clear();
    return points;
}

Image WithTheJournalLast(const std::vector<std::pair<Image, bool>>& points) {
    Image killed;
    for (const auto& [image, committed] : points)
        if (ModelFileSystem::AfterKill(*image)->Files("/out/.pivralink-pending").count("journal")) killed = image;
    return killed;
}

// Returns an empty string when every point passes, else the first failure with its place counted
// from 1, as in "killed after change 3 of 12: ".
std::string KillAnywhere(ModelFileSystem& m, const FileMap& before, const FileMap& after, const Commit& commit,
                         const Shim& shim, const Meanwhile& meanwhile) {
    const std::vector<std::pair<Image, bool>> points = CommitPoints(m, commit, shim);
    if (points.empty()) return "the commit did not go through";
    for (size_t i = 0; i < points.size(); ++i) {
        auto k = ModelFileSystem::AfterKill(*points[i].first);
        // Changes the folder between the kill and the next run, so before and after must allow for
        // what it does.
        if (meanwhile) meanwhile(*k);
        NextRun r;
        {
            Through use(*k, shim);
            r = HoldAndLetGo();
        }
        const std::string cut =
            "killed after change " + std::to_string(i + 1) + " of " + std::to_string(points.size()) + ": ";
        if (!r.error.empty()) return cut + "the next run cannot hold the folder: " + r.error;
        for (const auto& line : r.log)
            if (line.find("refused") != std::string::npos) return cut + "it refused its own journal: " + line;
        const FileMap now = Contents(*k, "/out");
        if (now != before && now != after) return cut + "a mix of the files before and after:" + Listed(now);
        // Once the commit has reported success, only the new files will do; until then either set
        // is right.
        if (points[i].second && now != after)
            return cut + "the files before after the commit said it was done:" + Listed(now);
        // Contents lists files and links, not folders, so the names are checked as well: a
        // .pivralink-pending still there fails the point.
        for (const auto& name : k->Names("/out"))
            if (name.starts_with(".pivralink-") && name != ".pivralink-lock") return cut + "it left " + name;
    }
    return "";
}

// Looks at the files directly in the folder for exactly these bytes and gives the first match, or
// an empty string.
std::string StagedWith(const ModelFileSystem& m, const std::string& folder, const std::string& bytes) {
    for (const auto& [name, b] : m.Files(folder))
        if (b == bytes) return folder + "/" + name;
    return "";
}

std::string KeptFolder(const ModelFileSystem& m) {
    for (const auto& name : m.Names("/out"))
        if (name.starts_with(".pivralink-kept.")) return "/out/" + name;
    return "";
}

const std::vector<FileSystemKind> KindsThatKeepAndThatMakeUpInodeNumbers() {
    std::vector<FileSystemKind> kinds;
    for (const auto& kind : FileSystemKinds())
        if (kind.name == "ext4" || kind.name == "exfat_fuse") kinds.push_back(kind);
    return kinds;
}

FileMap Shown(const ModelFileSystem& m) {
    FileMap files = Contents(m, "/out");
    // FUSE and NFS keep a file that is removed while open under such a name; it is no output and
    // would upset a comparison.
    std::erase_if(files,
                  [](const auto& f) { return f.first.starts_with(".fuse_hidden") || f.first.starts_with(".nfs"); });
    return files;
}

// A name with no file contents is taken for a folder and searched in turn. All matches are
// returned, so a caller can tell lost bytes (no path) from doubled ones (two).
std::vector<std::string> PathsHolding(const ModelFileSystem& m, const std::string& folder, const std::string& bytes) {
    std::vector<std::string> paths;
    const FileMap files = m.Files(folder);
    for (const auto& name : m.Names(folder)) {
        if (files.count(name)) {
            if (files.at(name) == bytes) paths.push_back(folder + "/" + name);
        } else {
            for (const auto& p : PathsHolding(m, folder + "/" + name, bytes)) paths.push_back(p);
        }
    }
    return paths;
}

// Each non-empty text must be at exactly one path. At the target it needs no alert; elsewhere it
// must be in a kept folder and named by an alert. For target /out/A, earlier bytes at
// /out/.pivralink-kept.1/A need one that starts with the words for the earlier file of "/out/A"
// and ends with that kept path in quotes.
std::string SaveAndEarlierKept(const ModelFileSystem& m, const std::vector<std::string>& alerts,
                               const std::string& target, const std::string& saved, const std::string& earlier) {
    for (const auto& [bytes, said] : {std::pair{saved, "a file saved under " + Quoted(target) + " while"},
                                      std::pair{earlier, "the earlier file of " + Quoted(target) + ","}}) {
        if (bytes.empty()) continue;
        const std::vector<std::string> paths = PathsHolding(m, "/out", bytes);
        if (paths.size() != 1) return bytes + " is at " + testing::PrintToString(paths);
        if (paths[0] == target) continue;
        const std::string line = said.substr(0, said.size());
        bool named = false;
        for (const auto& alert : alerts)
            named = named || (alert.starts_with(said) && alert.ends_with(" is kept as " + Quoted(paths[0])));
        if (!named) return bytes + " is kept as " + paths[0] + " unsaid: " + testing::PrintToString(alerts);
        if (!paths[0].starts_with("/out/.pivralink-kept.")) return bytes + " is left at " + paths[0];
    }
    return "";
}

}  // namespace fetest
