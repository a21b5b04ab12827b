// The export run: the project opened (from the template, or the paused project to resume), the
// link file read, the stages in their order, the project saved.
#include "ExportStages.h"

#include <chrono>
#include <climits>
#include <optional>
#include <type_traits>
#include <unordered_set>

#include "frontends/CommandLine.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/DatabaseStore.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace outfeed {

using frontends::TaskMgrProcess;
using kelvane::Error;
using kelvane::ExportLogger;
using kelvane::StrakeBmProjectDatabase;

ExportFiles ExportFilesOf(const std::string& settingsPath) {
    using kelvane::files::JoinPath;
    const std::string jobName = kelvane::files::FileNameWithoutExtension(settingsPath);
    ExportFiles files;
    files.settings = settingsPath;
    files.folder = kelvane::files::SplitPath(settingsPath).first;
    files.linkFile = JoinPath(files.folder, jobName + ".PivraLinkToRevit");
    files.projectTemplate = JoinPath(kelvane::StrakeSetting::ProjectTemplatesFolder, "DefaultTemplate.rvt");
    files.projectName = jobName + ".rvt";
    files.pauseName = jobName + ".pause";
    files.project = JoinPath(files.folder, files.projectName);
    files.pauseFile = JoinPath(files.folder, files.pauseName);
    files.inputs = {files.settings, files.linkFile, files.projectTemplate};
    return files;
}

namespace {
using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

Error OpenTemplate(StrakeBmProjectDatabase& db, const std::string& file) {
    if (db.LoadFile(file)) return {};
    return Error::Because("cannot open the project template", file, db.Failure().Text());
}

// Says the failure that ends the run with Error in the log and on the standard error, and gives it.
Error Fail(Error why) {
    frontends::SayFailure(why.Text());
    return why;
}

// Says why the pause file is not resumed, naming it, and what becomes of it: the fresh export
// removes it with the save of its project, or replaces it when it pauses.
void LogFreshExport(const ExportFiles& files, const std::string& why) {
    ExportLogger::WriteLine("The pause file " + frontends::Quoted(files.pauseFile) +
                            " is not resumed, a fresh export starts: " + why +
                            " (the pause file stays until the export saves the project, which removes it, or pauses, "
                            "which replaces it)");
}

// An entry of the loaded pause file that names no object of its kind in the project opened
// beside it: the entry (by its part and its place in the part's entries), and why it does not fit.
struct Mismatch {
    RvtExportDictionary::Part part;
    size_t entry;
    std::string why;
};
std::optional<Mismatch> PauseFileMismatch(const RvtExportDictionary& d, const StrakeBmProjectDatabase& db);

// The project, read by its name in the folder held, and the layer's digest of the bytes read.
kelvane::Result<kelvane::files::FileBytes> ReadProject(const kelvane::files::OutputFolder& folder,
                                                       const ExportFiles& files, std::string& digest) {
    return folder.Read(files.projectName, kelvane::kDatabaseReadPadding, &digest);
}
}  // namespace

RvtExportFile::RvtExportFile(const RvtExportSettings& settings) : exportSettings(settings) {}
RvtExportFile::~RvtExportFile() = default;

TaskMgrResult RvtExportFile::RvtSave(const ExportFiles& files) {
    return failure_.KeepRaised([&] { return Stages(*this).Run(files); }, TaskMgrResult::Error);
}

void RvtExportFile::AttachLinkFile(std::unique_ptr<kelvane::link::RevitFile> file) {
    revitFile = std::move(file);
    revitContents = revitFile ? revitFile->Contents(0) : nullptr;
}

kelvane::Result<TaskMgrResult> RvtExportFile::Stages::Run(const ExportFiles& files) {
    // One run at a time writes into the project's folder; what a killed run left there is
    // undone before the pause file and the project are looked at.
    if (auto r =
            frontends::HoldOutputFolder(outputFolder, files.folder, {files.projectName, files.pauseName}, files.inputs);
        !r.HasValue() || r.Value() != TaskMgrResult::OK)
        return r;
    StrakeBmProjectDatabase db;
    kelvane::Result<bool> resumed = Resume(db, files);
    if (!resumed.HasValue()) return Fail(resumed.Failure());
    if (!resumed.Value())
        if (Error e = OpenTemplate(db, files.projectTemplate)) return Fail(std::move(e));

    kelvane::Result<TaskMgrResult> result = RvtSaveCore(db, files);
    if (result.HasValue() && result.Value() == TaskMgrResult::Pause)
        if (Error e =
                SavePaused(outputFolder, db, files, run.exportDictionary,
                           {run.revitFile ? run.revitFile->ContentHash() : "", run.exportSettings.ContentHash, ""}))
            return Fail(std::move(e));
    return result;
}

kelvane::Result<TaskMgrResult> RvtExportFile::Stages::RvtSaveCore(StrakeBmProjectDatabase& db,
                                                                  const ExportFiles& files) {
    run.stageTimes = {};
    // The replies to the registration and to section 0's announcement are not examined: one other
    // than OK has cancelled the shared source, with which the direct shapes' stage ends the run.
    (void)TaskMgrProcess::RegisterSectionInfos(ExportSections());
    frontends::LinkFileLoad load = frontends::LoadLinkFile(
        files.linkFile, [this](int p) { return OnUpdateProgress(p); },
        [] { (void)TaskMgrProcess::SetProgressSection(0, 100); });
    run.stageTimes.LinkFile = load.seconds;
    if (!load.result.HasValue() || load.result.Value() != TaskMgrResult::OK) return std::move(load.result);
    run.AttachLinkFile(std::move(load.file));

    if (run.exportDictionary.IsPauseLoaded()) {
        std::string why;
        if (run.revitFile->ContentHash() != run.exportDictionary.origin.LinkFile)
            why = "the link file " + frontends::Quoted(files.linkFile) + " is not the one the export was paused on";
        else if (run.exportSettings.ContentHash != run.exportDictionary.origin.Settings)
            why = "the settings " + frontends::Quoted(files.settings) + " are not those the export was paused with";
        if (!why.empty()) {
            LogFreshExport(files, why);
            run.exportDictionary.Clear();
            if (Error e = OpenTemplate(db, files.projectTemplate)) return Fail(std::move(e));
        }
    }

    if (auto r = RvtSave_AddElements(db, GetExportElements()); r != TaskMgrResult::OK) return r;
    if (auto r = TaskMgrProcess::SetProgressSection(2, 100); r != TaskMgrResult::OK) return r;
    auto t0 = Clock::now();
    Error failed = SaveProject(outputFolder, db, files);
    run.stageTimes.Save = SecondsSince(t0);
    if (failed) return Fail(std::move(failed));  // no success without the file, nor without its commit's end
    if (auto r = TaskMgrProcess::SetProgressSection(3, 100); r != TaskMgrResult::OK) return r;
    return TaskMgrResult::OK;
}

bool RvtExportFile::Stages::OnUpdateProgress(int position) {
    return TaskMgrProcess::SetProgressValue(position) != TaskMgrResult::OK;
}

std::vector<int32_t> RvtExportFile::Stages::GetExportElements() const {
    std::vector<int32_t> ids;
    if (!run.revitContents) return ids;
    std::unordered_set<int32_t> seen;
    for (const auto& e : run.revitContents->Elements())
        if (seen.insert(e->ID).second) ids.push_back(e->ID);
    return ids;
}

TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements(StrakeBmProjectDatabase& db,
                                                         const std::vector<int32_t>& elementIds) {
    auto t0 = Clock::now();
    const kelvane::link::RevitContents* contents = run.revitContents;
    auto items = RvtSave_AddElements_GetCreateProjectParameterItems(contents, elementIds);
    auto colors = RvtSave_AddElements_GetCreateMaterialColors(contents, elementIds);
    auto levels = RvtSave_AddElements_GetCreateLevels(contents);
    std::vector<CreateBrepGeometryTaskArg> args;
    if (contents)
        for (int32_t id : elementIds)
            if (contents->Element(id)) args.push_back({contents->ContentsID, id});
    // Not examined, as the replies to the registration and to section 0 are not (RvtSaveCore).
    (void)TaskMgrProcess::SetProgressSection(
        1, static_cast<int>(1 + items.size() + colors.size() + args.size() + levels.size()));
    if (run.exportDictionary.IsPauseLoaded())
        if (auto r = RvtSave_AddElements_GetContinue(run.exportDictionary, items, colors, levels, args);
            r != TaskMgrResult::OK)
            return r;
    RvtSave_AddElements_RegisterGUIDParameter(db, elementIds);
    if (auto r = RvtSave_AddElements_Parameters(db, items); r != TaskMgrResult::OK) return r;
    if (auto r = RvtSave_AddElements_Materials(db, colors); r != TaskMgrResult::OK) return r;
    if (auto r = RvtSave_AddElements_Levels(db, levels); r != TaskMgrResult::OK) return r;
    run.stageTimes.Sections = SecondsSince(t0);
    t0 = Clock::now();
    auto r = RvtSave_AddElements_DirectShapes(db, args);
    run.stageTimes.Shapes = SecondsSince(t0);
    return r;
}

// ---------------------------------------------------------------- resume

namespace {
std::optional<Mismatch> PauseFileMismatch(const RvtExportDictionary& d, const StrakeBmProjectDatabase& db) {
    // Id 0 stands for a creation that failed; every other id must name an object of its kind.
    using kelvane::ElementKind;
    using Part = RvtExportDictionary::Part;
    std::optional<Mismatch> found;
    // Each entry of a category, in its order; the key's text is made only for the entry said.
    auto fit = [&](Part part, const auto& map, const char* what, ElementKind kind, const char* typeText) {
        const auto& entries = map.Entries();
        for (size_t entry = 0; entry < entries.size(); ++entry) {
            const auto& [key, id] = entries[entry];
            if (id == 0) continue;
            const auto* e = id <= static_cast<uint64_t>(INT64_MAX) ? db.GetElement(static_cast<int64_t>(id)) : nullptr;
            if (e && e->kind == kind) continue;
            std::string text;
            if constexpr (std::is_same_v<std::decay_t<decltype(key)>, std::string>) text = key;
            else text = std::to_string(key);
            found = Mismatch{part, entry,
                             std::string("it gives the ") + what + " " + text + " the id " + std::to_string(id) +
                                 ", which is no " + typeText + " of the project"};
            return false;
        }
        return true;
    };
    if (fit(Part::Parameter, d.parameterIdsOfPropertyKey, "parameter", ElementKind::ProjectParameter,
            "project parameter") &&
        fit(Part::Material, d.materialIdsOfColor, "material", ElementKind::Material, "material") &&
        fit(Part::Level, d.levelIdsOfFloorID, "level", ElementKind::Level, "level"))
        fit(Part::Element, d.elementIdsOfFileElemID, "element", ElementKind::DirectShape, "direct shape");
    return found;
}

// Why the pause file does not resume the export, read into `d` and the project beside it into
// `db`; empty where it does. It must belong to the project beside it and name only what that
// holds; the link file and the settings are compared once the link file is read.
std::string WhyNotResumed(const kelvane::files::OutputFolder& folder, RvtExportDictionary& d,
                          StrakeBmProjectDatabase& db, const ExportFiles& files) {
    using Part = RvtExportDictionary::Part;
    kelvane::Result<kelvane::files::FileBytes> pause = folder.Read(files.pauseName);
    if (!pause.HasValue()) return "it does not open: " + pause.Failure().Text();
    // Where the pause file gives what a reason names, kept as it is read.
    RvtExportDictionary::Places places;
    if (!d.Load(std::move(pause).Value(), files.pauseFile, &places)) return "it does not load: " + d.Failure().Text();
    if (d.origin.Project.empty()) return places.Of(Part::Origin).Say("it does not say which files it belongs to");
    // A project that is not the one paused (another put under its name, of any size) is known by
    // its digest, taken as a stream, without holding it whole.
    if (d.origin.Project.starts_with(RvtExportDictionary::ProjectDigest(""))) {
        kelvane::Result<std::string> streamed = folder.Digest(files.projectName);
        if (!streamed.HasValue()) return streamed.Failure().Text();
        if (d.origin.Project != RvtExportDictionary::ProjectDigest(streamed.Value()))
            return "the project beside it is not the one it was saved with";
    }
    // The project is read once: its digest and its load are of the same bytes.
    std::string digest;
    auto project = ReadProject(folder, files, digest);
    if (!project.HasValue()) return project.Failure().Text();
    if (!d.IsOriginProject(std::string_view(project.Value().bytes).substr(0, project.Value().size), digest))
        return "the project beside it is not the one it was saved with";
    if (!db.LoadFile(project.Value(), files.project)) return "the project does not open: " + db.Failure().Text();
    if (std::optional<Mismatch> mismatch = PauseFileMismatch(d, db))
        return places.Of(mismatch->part, mismatch->entry).Say(mismatch->why);
    return {};
}
}  // namespace

kelvane::Result<bool> RvtExportFile::Stages::Resume(StrakeBmProjectDatabase& db, const ExportFiles& files) {
    // A pause file or project that cannot be looked at is no reason for a fresh export, which
    // would replace the project and remove the pause file: the run ends with the cause. Both are
    // read by their names in the folder held, as they are written.
    kelvane::Result<bool> paused = outputFolder.Exists(files.pauseName);
    if (paused.HasValue() && paused.Value()) {
        paused = outputFolder.Exists(files.projectName);
        // Removed since the pause, or never saved there: nothing to resume, and the log says why.
        if (paused.HasValue() && !paused.Value())
            LogFreshExport(files,
                           "the project it was paused with, " + frontends::Quoted(files.project) + ", is not there");
    }
    if (!paused.HasValue() || !paused.Value()) return paused;
    const std::string why = WhyNotResumed(outputFolder, run.exportDictionary, db, files);
    if (why.empty()) return true;
    // Stopped while it read them: nothing is known of them, and no fresh export is said to start;
    // the stop ends the run at its first report.
    if (frontends::TaskMgrProcess::Interrupted()) return false;
    LogFreshExport(files, why);
    run.exportDictionary.Clear();
    return false;
}

TaskMgrResult RvtExportFile::Stages::RvtSave_AddElements_GetContinue(const RvtExportDictionary& dictionary,
                                                                     std::vector<CreateProjectParameterItem>& items,
                                                                     std::vector<uint32_t>& colors,
                                                                     std::vector<int32_t>& levelIds,
                                                                     std::vector<CreateBrepGeometryTaskArg>& args) {
    size_t before = items.size() + colors.size() + levelIds.size() + args.size();
    std::erase_if(items, [&](const auto& i) { return dictionary.ContainsParameter(i.parameterKeys.front()); });
    std::erase_if(colors, [&](uint32_t c) { return dictionary.ContainsMaterial(c); });
    std::erase_if(levelIds, [&](int32_t l) { return dictionary.ContainsLevel(l); });
    std::erase_if(args, [&](const auto& a) { return dictionary.ContainsElement(a.ElementID); });
    size_t removed = before - (items.size() + colors.size() + levelIds.size() + args.size());
    return TaskMgrProcess::SetProgressValue(static_cast<int64_t>(removed));
}

}  // namespace outfeed
