/*
 * Exports the elements of a link file into a project as direct shapes, together with the
 * parameters, materials and levels they need, and can stop on a pause and go on in a later run.
 * RvtSave takes hold of the output folder, decides whether a pause file can be resumed and gives
 * RvtSaveCore a database holding either the paused project or the template. RvtSaveCore reads the
 * link file, has the objects created stage by stage and saves the project. exportDictionary joins
 * the stages: it maps the keys of the link file to project ids, lets later stages find what
 * earlier ones made, and is what a pause file stores. The shapes come last, with workers building
 * geometry while the calling thread changes the database.
 */
#include "outfeed/RvtExportFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string_view>
#include <unordered_map>

#include "frontends/CommandLine.h"
#include "frontends/LanguageText.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"
#include "kelvane/Core.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Reading.h"
#include "outfeed/ParallelTaskQueueEngine.h"

namespace outfeed {

using frontends::Quoted;
using frontends::TaskMgrProcess;
using kelvane::ExportLogger;
using kelvane::StrakeBmProjectDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::link::GeometryKind;
using kelvane::link::RevitElement;
using kelvane::link::RevitGeometry;
namespace math = kelvane::math;

// Passed at each creation of the PivraGUID parameter, so that it has the same identity in
// different projects; the parameters taken from the elements are created with no GUID.
const math::GUID RvtExportFile::ParameterGUIDOfPivraGUID =
    math::GUID::Parse("ab30e356-772b-4614-b206-b608fe0f05ca");

namespace {
// Both the name of the project parameter and its key in exportDictionary. It holds no dot, so it
// cannot meet a key collected from the elements, since those without a dot are left out.
constexpr const char* kGuidParameterKey = "PivraGUID";
constexpr int32_t kGuidParameterGroup = -5000100;

const char* ElementTypeName(kelvane::link::ElementType t) {
    switch (t) {
    case kelvane::link::ElementType::PartsInstance:
        return "PartsInstance";
    case kelvane::link::ElementType::MEPPartsInstance:
        return "MEPPartsInstance";
    default:
        return "Element";
    }
}

// An entity 12 with the external ID 7 reads "ID=#12:7"; an external ID of 0 is left out, giving
// "ID=#12".
std::string EntityText(const RevitElement& e) {
    std::string s = "ID=#" + std::to_string(e.PivraEntityID);
    if (e.PivraExternalID != 0) s += ":" + std::to_string(e.PivraExternalID);
    return s;
}

// A solid or mesh of the element that gave the shape fewer nodes than it holds: the shape lacks
// what the log names, and the log says why. Geometry of other kinds adds nothing by design.
void LogPassedOver(const RevitElement& element, size_t number, const RevitGeometry& g, bool tryForm, size_t made) {
    bool mesh = g.Kind == GeometryKind::PolygonMesh;
    size_t meshes = g.Meshes.size();
    // A solid is complete with one node, a mesh geometry with one node for each of its meshes: 2
    // nodes of 3 meshes are logged. The floor of 1 makes a mesh geometry that holds no mesh count
    // as incomplete, since 0 made is then less than 1.
    if (!ExportLogger::IsOpen() || (mesh ? made >= std::max<size_t>(meshes, 1) : !g.IsSolid() || made > 0)) return;
    std::string what = EntityText(element) + ": geometry " + std::to_string(number) + " (" +
                       kelvane::link::GeometryKindName(g.Kind) + ")";
    // Building is named as a cause only where it was tried: with tryForm the reason reads "it
    // cannot be built and it has no mesh", without it just "it has no mesh".
    if (!mesh)
        frontends::LogSkipped(what, std::string(tryForm ? "it cannot be built and " : "") +
                                        (g.OriginalMesh ? "its mesh yields no face" : "it has no mesh"));
    else if (made > 0)
        frontends::LogSkipped(what + " but for " + std::to_string(made) + " of its " + std::to_string(meshes) + " meshes",
                              "the others yield no face");
    else
        frontends::LogSkipped(what, meshes == 0 ? "it holds no mesh" : meshes == 1 ? "its mesh yields no face"
                                                                               : "none of its meshes yields a face");
}
}  // namespace

// The position in this list is the number given to SetProgressSection: 0 while the link file
// loads, 1 for the elements, 2 for the save and 3 after it. A section put in or moved here needs
// those calls changed with it.
std::vector<frontends::TaskMgrSectionInfo> ExportSections() {
    using T = frontends::LanguageText::RvtExportFile;
    return {{T::TaskMessage01(), T::TaskExtension01(), 0, false, true},
            {T::TaskMessage02(), T::TaskExtension02(), 1000, true, true},
            {T::TaskMessage03(), T::TaskExtension03(), 0, false, false},
            {T::TaskMessage04(), T::TaskExtension03(), 0, false, false}};
}

// ---------------------------------------------------------------- the run

namespace {
// Turns an error into a success flag, true where there is none, so that steps can be chained with
// &&. The text is written only on failure, so a chain that stops leaves the message of the step
// that stopped it.
bool Told(const kelvane::files::Error& e, std::string& error) {
    if (e) error = e.Text();
    return !e;
}
}  // namespace

// Leaves the project under its temporary name; it takes its place only through Commit. RvtSave
// must have taken hold of outputFolder before, as the temporary is created through it.
bool RvtExportFile::SaveTemporary(StrakeBmProjectDatabase& db, kelvane::files::PendingFile& project,
                                  const std::string& outputPath, std::string& error) {
    if (!Told(project.Create(outputPath, &outputFolder), error)) return false;
    if (db.SaveFile(project)) return true;
    error = db.LastError();
    return false;
}

bool RvtExportFile::Commit(const std::vector<kelvane::files::PendingFile*>& files,
                           const std::vector<std::string>& removed, std::string& error) {
    return Told(outputFolder.Commit(files, removed), error);
}

// The pause file is handed over as a file to remove in the same commit that places the project: a
// finished export has nothing left to resume.
bool RvtExportFile::SaveProject(StrakeBmProjectDatabase& db, const std::string& outputPath, std::string& error) {
    kelvane::files::PendingFile project;
    return SaveTemporary(db, project, outputPath, error) && Commit({&project}, {pauseFilePath}, error);
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
bool RvtExportFile::SavePaused(StrakeBmProjectDatabase& db, const std::string& outputPath, std::string& error) {
    kelvane::files::PendingFile project, pause;
    if (!SaveTemporary(db, project, outputPath, error)) return false;
    // A pause file that names no project could never resume: the project is read back for its digest.
    kelvane::files::Result<kelvane::files::Fd> saved = project.OpenForReading();
    // The error is looked at before the value is taken from the result, here and for the digest
    // below.
    if (!Told(saved.Failure(), error)) return false;
    kelvane::files::Result<std::string> digest = kelvane::files::Sha256Of(std::move(saved).Value(), outputPath);
    if (!Told(digest.Failure(), error)) return false;
    // Must be set before Document() is called, which writes the origin into the pause file. On
    // resuming, RvtSave compares the project digest and RvtSaveCore the hashes of the link file
    // and the settings.
    exportDictionary.origin = {revitFile ? revitFile->ContentHash() : "", exportSettings.ContentHash, digest.Value()};
    // The chain stops at its first failure, so the commit is reached only with both files fully
    // written.
    return Told(pause.Create(pauseFilePath, &outputFolder), error) && Told(pause.Write(exportDictionary.Document()), error) &&
           Told(pause.Finish(), error) && Commit({&project, &pause}, {}, error);
}

// Called for a fresh run, and again by RvtSaveCore when a paused project already opened turns out
// not to fit. Nothing is put between folder and file name, so the folder setting must end with its
// separator.
bool RvtExportFile::OpenTemplate(StrakeBmProjectDatabase& db) {
    std::string file = kelvane::StrakeSetting::ProjectTemplatesFolder + "DefaultTemplate.rvt";
    if (db.LoadFile(file)) return true;
    ExportLogger::WriteLine("cannot open the project template " + Quoted(file) + ": " + db.LastError());
    return false;
}

namespace {
using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so a change of the system time during a run does not distort the
// stage times.
double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void LogFreshExport(const std::string& why) {
    ExportLogger::WriteLine("The pause file is not resumed, a fresh export starts: " + why);
}
}  // namespace

// Gives an empty text when the loaded dictionary fits the project, otherwise the reason for the
// first entry that does not. It needs the dictionary loaded and the project opened in `db`; it
// changes neither.
std::string RvtExportFile::PauseFileMismatch(const StrakeBmProjectDatabase& db) const {
    // Id 0 stands for a creation that failed; every other id must name an object of its kind.
    using kelvane::ElementKind;
    auto check = [&](const char* what, const std::string& key, uint64_t id, ElementKind kind,
                     const char* typeText) -> std::string {
        if (id == 0) return "";
        // The dictionary holds unsigned ids, the database takes signed ones. An id such as
        // 9223372036854775808 would turn negative in the cast, so it counts as not found instead
        // of being looked up.
        const auto* e = id <= static_cast<uint64_t>(INT64_MAX) ? db.GetElement(static_cast<int64_t>(id)) : nullptr;
        if (e && e->kind == kind) return "";
        return std::string("it gives the ") + what + " " + key + " the id " + std::to_string(id) +
               ", which is no " + typeText + " of the project";
    };
    const auto& d = exportDictionary;
    for (const auto& [key, id] : d.parameterIdsOfPropertyKey.Entries())
        if (auto why = check("parameter", key, id, ElementKind::ProjectParameter, "project parameter"); !why.empty()) return why;
    for (const auto& [key, id] : d.materialIdsOfColor.Entries())
        if (auto why = check("material", std::to_string(key), id, ElementKind::Material, "material"); !why.empty()) return why;
    for (const auto& [key, id] : d.levelIdsOfFloorID.Entries())
        if (auto why = check("level", std::to_string(key), id, ElementKind::Level, "level"); !why.empty()) return why;
    for (const auto& [key, id] : d.elementIdsOfFileElemID.Entries())
        if (auto why = check("element", std::to_string(key), id, ElementKind::DirectShape, "direct shape"); !why.empty()) return why;
    return "";
}

TaskMgrResult RvtExportFile::RvtSave(const std::string& linkFilePath, const std::string& outputPath,
                                     const std::vector<std::string>& inputs) {
    // The pause file is named after the link file and lies beside it: "in/tower.x" gives
    // "in/tower.pause", whatever the project is called.
    pauseFilePath = frontends::FolderOf(linkFilePath) + "/" +
                    frontends::FileNameWithoutExtension(linkFilePath) + ".pause";
    // One run at a time writes into the project's folder; what a killed run left there is
    // undone before the pause file and the project are looked at.
    if (auto r = frontends::HoldOutputFolder(outputFolder, frontends::FolderOf(outputPath), {outputPath, pauseFilePath},
                                             inputs);
        r != TaskMgrResult::OK)
        return r;
    StrakeBmProjectDatabase db;
    bool resumed = false;
    // With either file absent there is nothing to resume, and the run starts from the template
    // without a word in the log.
    if (kelvane::files::Exists(pauseFilePath) && kelvane::files::Exists(outputPath)) {
        // The pause file must belong to the project beside it and name only what it holds;
        // the link file and the settings are compared once the link file is read.
        std::string why;
        // Each test relies on those before it: the origin is known only after the load, the
        // project is opened only once its digest agrees, and PauseFileMismatch needs the opened
        // project. The first that fails gives the reason.
        if (!exportDictionary.Load(pauseFilePath))
            why = "it does not load";
        else if (exportDictionary.origin.Project.empty())
            why = "it does not say which files it belongs to";
        else if (auto project = kelvane::files::Sha256OfFile(outputPath); !project.HasValue())
            why = project.Failure().Text();
        else if (project.Value() != exportDictionary.origin.Project)
            why = "the project beside it is not the one it was saved with";
        else if (!db.LoadFile(outputPath))
            why = "the project does not open";
        else
            why = PauseFileMismatch(db);
        resumed = why.empty();
        if (!resumed) {
            LogFreshExport(why);
            // A load that failed part way may have left entries, and one that succeeded has set
            // isPauseLoaded. Without this the later stages would take objects for made that the
            // fresh project does not have.
            exportDictionary.Clear();
        }
    }
    if (!resumed && !OpenTemplate(db)) return TaskMgrResult::Error;

    TaskMgrResult result = RvtSaveCore(db, linkFilePath, outputPath);
    // Other results leave the paused state unsaved. If saving it fails, the caller gets Error
    // rather than Pause, because there would be nothing reliable to resume from.
    if (result == TaskMgrResult::Pause) {
        if (std::string error; !SavePaused(db, outputPath, error)) {
            ExportLogger::WriteLine("cannot save the paused export: " + error);
            result = TaskMgrResult::Error;
        }
    }
    return result;
}

TaskMgrResult RvtExportFile::RvtSaveCore(StrakeBmProjectDatabase& db, const std::string& linkFilePath,
                                         const std::string& outputPath) {
    stageTimes = {};
    // Registered before the load, whose start already switches to section 0.
    TaskMgrProcess::RegisterSectionInfos(ExportSections());
    frontends::LinkFileLoad load = frontends::LoadLinkFile(
        linkFilePath, [this](int p) { return OnUpdateProgress(p); },
        [] { TaskMgrProcess::SetProgressSection(0, 100); });
    stageTimes.LinkFile = load.seconds;
    // Returned before the file is attached, so revitFile and revitContents stay as they were.
    if (load.result != TaskMgrResult::OK) return load.result;
    AttachLinkFile(std::move(load.file));

    // Only now is the hash of the link file known. The database already holds the paused project
    // at this point, so a refusal has to load the template as well as empty the dictionary;
    // otherwise the new objects would be added to the old ones.
    if (exportDictionary.IsPauseLoaded()) {
        std::string why;
        if (revitFile->ContentHash() != exportDictionary.origin.LinkFile)
            why = "the link file is not the one the export was paused on";
        else if (exportSettings.ContentHash != exportDictionary.origin.Settings)
            why = "the settings are not those the export was paused with";
        if (!why.empty()) {
            LogFreshExport(why);
            exportDictionary.Clear();
            if (!OpenTemplate(db)) return TaskMgrResult::Error;
        }
    }

    if (auto r = RvtSave_AddElements(db, GetExportElements()); r != TaskMgrResult::OK) return r;
    // A stop here comes before the project is saved. On Pause, RvtSave stores it with the shapes
    // already recorded, and the resumed run passes over those.
    if (auto r = TaskMgrProcess::SetProgressSection(2, 100); r != TaskMgrResult::OK) return r;
    auto t0 = Clock::now();
    std::string error;
    bool saved = SaveProject(db, outputPath, error);
    stageTimes.Save = SecondsSince(t0);
    if (!saved) {  // no success without the file
        ExportLogger::WriteLine("cannot save the project: " + error);
        return TaskMgrResult::Error;
    }
    // The project is in place by now, yet a stop is still returned. On Pause, RvtSave then saves
    // the project once more, this time with a pause file beside it.
    if (auto r = TaskMgrProcess::SetProgressSection(3, 100); r != TaskMgrResult::OK) return r;
    return TaskMgrResult::OK;
}

// revitContents points into the file that revitFile owns, so the two must change together:
// replacing the file destroys the old one. With no file both are null, and the methods that
// collect elements, parameters, colours and levels give empty lists.
void RvtExportFile::AttachLinkFile(std::unique_ptr<kelvane::link::RevitFile> file) {
    revitFile = std::move(file);
    revitContents = revitFile ? revitFile->Contents(0) : nullptr;
}

// True means that the reply was anything but OK, the reverse of the success flags given by
// SaveTemporary and Commit.
bool RvtExportFile::OnUpdateProgress(int position) {
    return TaskMgrProcess::SetProgressValue(position) != TaskMgrResult::OK;
}

// Keeps the order of the contents and only the first of elements that share an ID: 5, 3, 5 gives
// 5, 3. A repeated ID would otherwise become two tasks and two shapes for one element.
std::vector<int32_t> RvtExportFile::GetExportElements() const {
    std::vector<int32_t> ids;
    if (!revitContents) return ids;
    std::unordered_set<int32_t> seen;
    for (const auto& e : revitContents->Elements())
        if (seen.insert(e->ID).second) ids.push_back(e->ID);
    return ids;
}

TaskMgrResult RvtExportFile::RvtSave_AddElements(StrakeBmProjectDatabase& db,
                                                 const std::vector<int32_t>& elementIds) {
    auto t0 = Clock::now();
    auto items = RvtSave_AddElements_GetCreateProjectParameterItems(elementIds);
    auto colors = RvtSave_AddElements_GetCreateMaterialColors(elementIds);
    auto levels = RvtSave_AddElements_GetCreateLevels();
    // IDs that the contents do not resolve are dropped here, before the tasks are counted for the
    // progress.
    std::vector<CreateBrepGeometryTaskArg> args;
    if (revitContents)
        for (int32_t id : elementIds)
            if (revitContents->Element(id)) args.push_back({revitContents->ContentsID, id});
    // The total is taken before a resumed run drops what is done: 2 parameters, 3 colours, 10
    // shapes and 1 level give 17. RvtSave_AddElements_GetContinue then moves the progress forward
    // by the number dropped, so the bar goes on where it stood.
    TaskMgrProcess::SetProgressSection(
        1, static_cast<int>(1 + items.size() + colors.size() + args.size() + levels.size()));
    if (exportDictionary.IsPauseLoaded())
        if (auto r = RvtSave_AddElements_GetContinue(items, colors, levels, args); r != TaskMgrResult::OK)
            return r;
    // Parameters and materials must be recorded before the shapes are made. The shapes stage looks
    // up parameter ids to attach the values, and its workers look up material ids; an id of 0
    // leaves the value or the material off without an error.
    RvtSave_AddElements_RegisterGUIDParameter(db, elementIds);
    if (auto r = RvtSave_AddElements_Parameters(db, items); r != TaskMgrResult::OK) return r;
    if (auto r = RvtSave_AddElements_Materials(db, colors); r != TaskMgrResult::OK) return r;
    if (auto r = RvtSave_AddElements_Levels(db, levels); r != TaskMgrResult::OK) return r;
    // Covers the collecting as well as the creation of parameters, materials and levels. A stop in
    // one of them returns earlier and leaves the time as RvtSaveCore reset it.
    stageTimes.Sections = SecondsSince(t0);
    t0 = Clock::now();
    auto r = RvtSave_AddElements_DirectShapes(db, args);
    stageTimes.Shapes = SecondsSince(t0);
    return r;
}

// ---------------------------------------------------------------- project parameters

int32_t CreateProjectParameterItemComparer::OrderOf(const CreateProjectParameterItem& item) const {
    // The first key of the item found in the order table decides, even if a later key has a
    // smaller order. An item with no key in the table counts as 0 and so comes before those with
    // positive orders.
    for (const auto& key : item.ParameterKeys())
        if (auto it = parameterOrders.find(key); it != parameterOrders.end()) return it->second;
    return 0;
}

// Compares instead of subtracting, as the difference of two int32_t values far apart could
// overflow and turn the order round.
int CreateProjectParameterItemComparer::Compare(const CreateProjectParameterItem& x,
                                                const CreateProjectParameterItem& y) const {
    int32_t a = OrderOf(x), b = OrderOf(y);
    return a < b ? -1 : a > b ? 1 : 0;
}

namespace {
// Every lookup of the collection by an index, so that it takes as long per parameter however
// many items there are. A key is mostly its own group and name ("Parts.Size"): one entry then
// serves as the key's item and as the first item of that group and name.
class ItemIndex {
public:
    // The largest size_t, which no position in the list of items reaches, so position 0 stays
    // usable.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    // The two fields can belong to different items' lookups. The key "Parts.X1" with the name
    // "Size" sets ofKey under "Parts.X1" but ofGroupAndName under "Parts.Size"; if the key
    // "Parts.Size" named "Size" comes later, it finds that item there and joins it.
    struct Entry {
        size_t ofKey = kNone;           // the item the key belongs to
        size_t ofGroupAndName = kNone;  // the first item whose first key has this group and name
    };

    // The count only sizes the tables ahead to spare rehashing; they still grow if a parameter
    // needs an entry for its key and another for its group and name.
    explicit ItemIndex(size_t parameters) {
        entries_.reserve(parameters);
        names_.reserve(parameters);
    }
    // Inserts an empty entry for a text not seen yet. References to entries stay valid when others
    // are inserted, even across a rehash of the unordered_map, and the collecting loop relies on
    // this by holding two at once.
    Entry& operator[](const std::string& text) { return entries_[text]; }
    // Makes the name unique among the names taken, and takes it.
    std::string TakeName(const std::string& base) {
        // The first "Size" keeps its name, the next becomes "Size (2)" and the one after it "Size
        // (3)". A name already taken in that form is passed over too.
        std::string name = base;
        for (int n = 2; names_.count(name); ++n) name = base + " (" + std::to_string(n) + ")";
        names_.insert(name);
        return name;
    }
    // Adds the category to the item's list unless it is there: a short list is looked through,
    // a long one has an index.
    void AddCategory(size_t item, std::vector<int32_t>& categories, int32_t category) {
        constexpr size_t kShort = 8;
        // The item goes into the upper 32 bits, the category into the lower. The cast to uint32_t
        // keeps a negative category from spreading its sign into the item's half: item 1 with
        // category -1 gives 0x00000001FFFFFFFF.
        auto key = [&](int32_t c) { return uint64_t{item} << 32 | static_cast<uint32_t>(c); };
        if (categories.size() < kShort) {
            if (std::find(categories.begin(), categories.end(), category) == categories.end())
                categories.push_back(category);
            // Reached when the eighth category has just been added; from then on the set alone
            // decides. Without copying the first eight into it, each of them would be taken for
            // new and added a second time.
            if (categories.size() == kShort)
                for (int32_t c : categories) categories_.insert(key(c));
        } else if (categories_.insert(key(category)).second) {
            categories.push_back(category);
        }
    }

private:
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_set<std::string> names_;
    std::unordered_set<uint64_t> categories_;  // item and category, of the long lists
};
}  // namespace

// Collects the project parameters to create. Keys of the same group and name share one item, other
// groups get their own: "Parts.A" and "Parts.B", both named "Size", become one item, while
// "Custom.Size" becomes a second, called "Size (2)" after the prefix. Each item gathers the
// categories of the elements that use it.
std::vector<CreateProjectParameterItem> RvtExportFile::RvtSave_AddElements_GetCreateProjectParameterItems(
    const std::vector<int32_t>& elementIds) const {
    std::vector<CreateProjectParameterItem> items;
    if (!revitContents) return items;
    size_t parameters = 0;
    for (int32_t id : elementIds)
        if (const RevitElement* element = revitContents->Element(id)) parameters += element->Parameters.size();
    ItemIndex index(parameters);
    std::string groupAndName;
    for (int32_t id : elementIds) {
        const RevitElement* element = revitContents->Element(id);
        if (!element) continue;
        for (const auto& p : element->Parameters) {
            const std::string& key = p.ParameterKey;
            auto dot = key.find('.');
            // A key without a dot has no group and gets no project parameter.
            if (dot == std::string::npos) continue;
            // A view into the key, so that testing the group makes no string for each parameter of
            // each element.
            std::string_view group(key.data(), dot);
            if (group != "Parts" && group != "Custom" && group != "Route" && key != "Common.LayerName")
                continue;
            ItemIndex::Entry& ofKey = index[key];
            size_t at = ofKey.ofKey;
            if (at == ItemIndex::kNone) {
                // The first item of this name whose first key is of the same group, or a new one.
                bool same = key.size() == dot + 1 + p.Name.size() && key.compare(dot + 1, std::string::npos, p.Name) == 0;
                // In the usual case the key already is group, dot and name: "Parts.Size" has 10
                // characters, 5 + 1 + 4, and ends in "Size". The combined text is built only where
                // they differ, in a string whose memory is used again.
                if (!same) groupAndName.assign(group).append(1, '.').append(p.Name);
                // With `same` this is the very entry that ofKey refers to; otherwise the lookup
                // may insert one, which leaves ofKey valid.
                ItemIndex::Entry& first = same ? ofKey : index[groupAndName];
                if (first.ofGroupAndName == ItemIndex::kNone) {
                    // Taken before the push_back, so it is the position the new item is about to
                    // get. Positions are kept rather than pointers because the list moves its
                    // items when it grows.
                    first.ofGroupAndName = items.size();
                    CreateProjectParameterItem item;
                    item.Name = index.TakeName(exportSettings.ParameterPrefix + p.Name);
                    item.OriginalName = p.Name;
                    items.push_back(std::move(item));
                }
                at = first.ofGroupAndName;
                // Runs once for each distinct key, as ofKey is set right after; repeats of the key
                // go straight to the categories.
                items[at].parameterKeys.push_back(key);
                ofKey.ofKey = at;
            }
            // Done for repeated keys as well, since a later element may bring in a category that
            // the item does not have yet.
            index.AddCategory(at, items[at].categories, element->CategoryID);
        }
    }
    const auto& blocks = revitFile->Values();
    // Only the order table of the first block is used; without one the items stay in the order in
    // which they were found.
    if (!blocks.empty() && blocks.front()->ParameterOrders()) {
        // Each item's order is worked out once, not at every comparison.
        CreateProjectParameterItemComparer comparer(*blocks.front()->ParameterOrders());
        // Sorts pairs of order and position instead of the items themselves. Orders 3, 0, 3 give
        // the positions 1, 0, 2: the stable sort keeps equal orders as they were found.
        std::vector<std::pair<int32_t, size_t>> order(items.size());
        for (size_t i = 0; i < items.size(); ++i) order[i] = {comparer.OrderOf(items[i]), i};
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<CreateProjectParameterItem> sorted;
        sorted.reserve(items.size());
        // Each position occurs once in `order`, so no item is moved from twice. The positions held
        // by `index` no longer fit after this, and it is not used again.
        for (const auto& [o, i] : order) sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    }
    return items;
}

void RvtExportFile::RvtSave_AddElements_RegisterGUIDParameter(StrakeBmProjectDatabase& db,
                                                              const std::vector<int32_t>& elementIds) {
    // A resumed project already has the parameter, and creating it again would add a second one;
    // the shapes stage only needs its id.
    if (exportDictionary.ContainsParameter(kGuidParameterKey)) {
        pivraGuidParameterId = exportDictionary.GetParameterId(kGuidParameterKey);
        return;
    }
    std::vector<int32_t> categories;
    std::unordered_set<int32_t> seen;
    for (int32_t id : elementIds)
        if (const RevitElement* e = revitContents ? revitContents->Element(id) : nullptr)
            if (seen.insert(e->CategoryID).second) categories.push_back(e->CategoryID);
    // Without elements there is no category to bind the parameter to, so none is created or
    // recorded.
    if (categories.empty()) return;
    StrakeBmTransaction t(db);
    t.Start();
    int64_t id = 0;
    if (db.CreateProjectParameter(kGuidParameterKey, "", 1, kGuidParameterGroup, categories, true,
                                  ParameterGUIDOfPivraGUID, id)) {
        t.Commit();
    } else {
        t.RollBack();
        frontends::LogSkipped(std::string("the project parameter ") + kGuidParameterKey, db.LastError());
    }
    pivraGuidParameterId = static_cast<uint64_t>(id);
    // Recorded after a failure too, where `id` is 0 unless the call changed it; PauseFileMismatch
    // accepts 0 as a creation that failed.
    exportDictionary.AddParameterId(kGuidParameterKey, pivraGuidParameterId);
}

TaskMgrResult RvtExportFile::RvtSave_AddElements_Parameters(
    StrakeBmProjectDatabase& db, const std::vector<CreateProjectParameterItem>& items) {
    for (const auto& item : items) {
        // One transaction for each parameter, so a failure rolls back that one alone and the
        // export goes on with the next.
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateProjectParameter(item.Name, item.Description, item.ParameterType,
                                      item.ParameterGroup, item.Categories(), true, std::nullopt, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped("the project parameter " + item.Name, db.LastError());
        }
        // All keys of the item lead to the one project parameter, so a value stored under any of
        // them reaches it.
        for (const auto& key : item.ParameterKeys())
            exportDictionary.AddParameterId(key, static_cast<uint64_t>(id));
        // Asked after the keys are recorded: a stop here leaves the finished parameter in the
        // dictionary, and a resumed run does not create it twice. The materials and levels keep
        // the same order.
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

// ---------------------------------------------------------------- materials and levels

void RvtExportFile::RvtSave_AddElements_AddMaterialColorsFromGeometry(const RevitGeometry& g,
                                                                      ColorSet& colors) {
    // A colour of 0 on a geometry or a mesh means that it has none of its own; the element's
    // colour then applies.
    if (g.MaterialColor != 0) colors.Add(g.MaterialColor);
    if (g.Kind == GeometryKind::PolygonMesh)
        for (const auto& m : g.Meshes)
            if (m.MaterialColor != 0) colors.Add(m.MaterialColor);
    // The mesh kept with a solid is used when the solid is not built, so its colours need
    // materials too. Which way it goes is known only in the shapes stage, after the materials are
    // made.
    if (g.IsSolid() && g.OriginalMesh) RvtSave_AddElements_AddMaterialColorsFromGeometry(*g.OriginalMesh, colors);
}

std::vector<uint32_t> RvtExportFile::RvtSave_AddElements_GetCreateMaterialColors(
    const std::vector<int32_t>& elementIds) const {
    ColorSet colors;
    std::unordered_set<int32_t> parts;
    if (!revitContents) return {};
    for (int32_t id : elementIds) {
        const RevitElement* e = revitContents->Element(id);
        if (!e) continue;
        // Added even when it is 0, unlike the colours of geometries: the shapes stage looks up a
        // material for the element's colour whatever its value, for solids and as the fallback for
        // meshes.
        colors.Add(e->MaterialColor);
        for (const auto& g : e->Geometries) RvtSave_AddElements_AddMaterialColorsFromGeometry(*g, colors);
        // A placed part draws its shape from the geometries of the part it refers to, so their
        // colours are needed as well. A part that is not found is passed over here and logged when
        // the shape is built.
        if (const auto* placed = dynamic_cast<const kelvane::link::RevitPartsInstance*>(e)) {
            const auto* part = revitContents->Parts(placed->PartsID);
            // Many instances can place the same part; its geometries are gone through for the
            // first one only.
            if (part && parts.insert(part->ID).second)
                for (const auto& g : part->Geometries)
                    RvtSave_AddElements_AddMaterialColorsFromGeometry(*g, colors);
        }
    }
    return colors.Colors();
}

TaskMgrResult RvtExportFile::RvtSave_AddElements_Materials(StrakeBmProjectDatabase& db,
                                                           const std::vector<uint32_t>& colors) {
    for (uint32_t color : colors) {
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateMatrialElement(color, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped("the material of the colour " + std::to_string(color), db.LastError());
        }
        // An id of 0 recorded here makes MaterialHandle give nothing for the colour, so shapes of
        // that colour are still made, with another material or none.
        exportDictionary.AddMaterialId(color, static_cast<uint64_t>(id));
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

// Takes all levels of the contents, whether or not an exported element stands on them.
std::vector<int32_t> RvtExportFile::RvtSave_AddElements_GetCreateLevels() const {
    std::vector<int32_t> ids;
    if (revitContents)
        for (const auto& [id, level] : revitContents->Levels()) ids.push_back(id);
    return ids;
}

TaskMgrResult RvtExportFile::RvtSave_AddElements_Levels(StrakeBmProjectDatabase& db,
                                                        const std::vector<int32_t>& levelIds) {
    for (int32_t floor : levelIds) {
        // The IDs come from this same map, and with no contents the list is empty, so
        // revitContents is not touched then.
        auto it = revitContents->Levels().find(floor);
        if (it == revitContents->Levels().end()) continue;
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id = 0;
        if (db.CreateLevel(it->second.Name, it->second.Elevation, id)) {
            t.Commit();
        } else {
            t.RollBack();
            frontends::LogSkipped("the level " + it->second.Name + " of the floor " + std::to_string(floor),
                                  db.LastError());
        }
        exportDictionary.AddLevelId(floor, static_cast<uint64_t>(id));
        if (auto r = TaskMgrProcess::ProgressPerformStep(); r != TaskMgrResult::OK) return r;
    }
    return TaskMgrResult::OK;
}

// ---------------------------------------------------------------- direct shapes

TaskMgrResult RvtExportFile::RvtSave_AddElements_DirectShapes(
    StrakeBmProjectDatabase& db, const std::vector<CreateBrepGeometryTaskArg>& args) {
    // The workers only build geometry; changes to the database and the dictionary are made on this
    // thread. While they run they read the material ids of exportDictionary, so nothing here may
    // add materials during this stage.
    ParallelTaskQueueEngine<CreateBrepGeometryTaskArg, CreateBrepGeometryItem> engine(
        workerCount, kQueue, TaskMgrProcess::CancelTokenSource, exportSettings.DebugSerialTask);
    // The database travels as an untyped pointer that CreateBrepGeometryQueue casts back, so the
    // tag must be exactly a StrakeBmProjectDatabase.
    engine.Start([this](const CreateBrepGeometryTaskArg& a, void* tag) { return CreateBrepGeometryQueue(a, tag); },
                 args, &db);
    auto guidHandle = db.GetObjectId(static_cast<int64_t>(pivraGuidParameterId));
    std::optional<TaskMgrResult> reply;
    bool cancelled = false;
    // The number of tasks is only an upper bound: a task whose element or part is not found yields
    // no item, so fewer may arrive, and the loop then ends when the queue gives no more.
    for (size_t pass = 0; pass < args.size(); ++pass) {
        if (!engine.ExecuteTaskForSerialDebugMode()) continue;
        std::unique_ptr<CreateBrepGeometryItem> item;
        if (!engine.PopAtQueue(item, cancelled)) break;

        // An item carries IDs and nodes but no pointer to its element, so the element is looked up
        // again.
        const auto* contents = revitFile->Contents(item->ContentID);
        const RevitElement* element = contents ? contents->Element(item->ElementID) : nullptr;
        if (!element) continue;
        if (ExportLogger::IsOpen())
            ExportLogger::WriteLine("CreateDirectShapeElement " + EntityText(*element) + " [" +
                                    ElementTypeName(element->Type) + "]");
        ExportLogger::EnterSection();
        int64_t id = 0;
        bool made;
        {
            // The braces end this transaction before the one for the parameter values is opened on
            // the same database.
            StrakeBmTransaction t(db);
            t.Start();
            // The worker built the nodes as the shape keeps them: they are taken over, not copied.
            made = db.CreateDirectShapeElement(std::move(item->Geometries), element->CategoryID, id);
            if (made) t.Commit();
            else t.RollBack();
        }
        if (!made) frontends::LogSkipped("the direct shape of " + EntityText(*element), db.LastError());
        // The values go in a transaction of their own, once the shape is committed and can be
        // fetched by its id.
        if (made) {
            StrakeBmTransaction t(db);
            t.Start();
            if (auto shape = db.GetElementForChange(id)) {
                if (guidHandle) shape->AddParameter(*guidHandle, element->PivraGuid);
                for (const auto& p : element->Parameters) {
                    uint64_t pid = exportDictionary.GetParameterId(p.ParameterKey);
                    // A parameter with no id or no handle is left off this shape; the remaining
                    // ones are still added.
                    if (pid == 0) continue;
                    auto handle = db.GetObjectId(static_cast<int64_t>(pid));
                    if (!handle) continue;
                    shape->AddParameter(*handle, p.Value);
                }
            }
            t.Commit();
        }
        // Recorded before the progress is reported. If a pause is asked for there, the shape is
        // already in the dictionary and the resumed run leaves it out; the other way round it
        // would be made twice. A shape that failed is recorded as well.
        exportDictionary.AddElementId(element->ID, static_cast<uint64_t>(id));
        ExportLogger::LeaveSection();
        auto r = TaskMgrProcess::ProgressPerformStep();
        reply = r;
        if (r != TaskMgrResult::OK) break;
    }
    // After a stop, tasks may still be waiting, and their geometry would no longer be used.
    if ((reply && *reply != TaskMgrResult::OK) || cancelled)
        engine.Cancel();
    else
        engine.WaitComplete();
    // A worker that ran out of memory ends the run like any other failure.
    if (auto failure = engine.Failure()) std::rethrow_exception(failure);
    // Comes after the rethrow, so a worker's failure outweighs a Pause: the exception then passes
    // through RvtSave without a pause save.
    if (reply && *reply != TaskMgrResult::OK) return *reply;
    // A reply that no one examined may have cancelled the shared source before this stage;
    // the stage then made no shapes and must not pass as a complete export.
    if (cancelled || TaskMgrProcess::CancelTokenSource.stop_requested()) return TaskMgrProcess::StopResult();
    return TaskMgrResult::OK;
}

std::optional<kelvane::StrakeBmObjectHandle> RvtExportFile::MaterialHandle(
    uint32_t color, const StrakeBmProjectDatabase& db) const {
    // Called on the workers. An id of 0 gives no handle, and the callers then go on without that
    // material.
    uint64_t id = exportDictionary.GetMaterialId(color);
    if (id == 0) return std::nullopt;
    return db.GetObjectId(static_cast<int64_t>(id));
}

std::unique_ptr<CreateBrepGeometryItem> RvtExportFile::CreateBrepGeometryQueue(
    const CreateBrepGeometryTaskArg& arg, void* exTag) const {
    const auto& db = *static_cast<const StrakeBmProjectDatabase*>(exTag);
    const auto* contents = revitFile->Contents(arg.ContentID);
    const RevitElement* element = contents ? contents->Element(arg.ElementID) : nullptr;
    if (!element) return nullptr;
    if (ExportLogger::IsOpen())
        ExportLogger::WriteLine("StrakeBmFamilyDatabase::CreateBrepGeometryQueue " + EntityText(*element) + " [" +
                                element->ElementClassName + "]");
    ExportLogger::EnterSection();
    auto item = std::make_unique<CreateBrepGeometryItem>();
    item->ContentID = arg.ContentID;
    item->ElementID = arg.ElementID;
    bool built = CreateBrepGeometryQueue_AddGeometry(exportSettings.IsGeometryConvertToForm, *contents, *element, db,
                             item->Geometries);
    // Closed before the early return below, so that a missing part does not leave the log section
    // open.
    ExportLogger::LeaveSection();
    // With no item, neither a shape nor a dictionary entry is made, so a resumed run tries this
    // element again.
    if (!built) return nullptr;
    return item;
}

bool RvtExportFile::CreateBrepGeometryQueue_AddGeometry(bool tryForm, const kelvane::link::RevitContents& contents,
                                const RevitElement& element, const StrakeBmProjectDatabase& db,
                                kelvane::StrakeBmGNodes& nodes) const {
    if (const auto* placed = dynamic_cast<const kelvane::link::RevitPartsInstance*>(&element)) {
        // Without its part a placed part has nothing to show: it yields no item, so that no
        // empty shape is made and recorded for it.
        const auto* part = contents.Parts(placed->PartsID);
        if (!part) {
            frontends::LogSkipped(EntityText(element), "its part " + std::to_string(placed->PartsID) +
                                                           " is missing from the link file");
            return false;
        }
        auto matrix = math::Matrix::FromPlane(placed->Normal, placed->Vector);
        size_t number = 0;
        for (const auto& g : part->Geometries) {
            // The part is shared by its instances, which several workers may be building at once.
            // Turning the original in place would disturb them, so each instance turns a copy.
            auto clone = g->Clone();
            // Turned before it is moved, as the rotation has no centre of its own. With a quarter
            // turn about Z and the point (10, 0, 0), the part's origin lands on (10, 0, 0); moved
            // first, it would be swung round to (0, 10, 0).
            clone->Rotate(matrix);
            clone->Move(placed->Point_);
            // The growth of `nodes` across the call tells LogPassedOver how many nodes this
            // geometry gave.
            size_t before = nodes.Count();
            CreateBrepGeometryQueue_AddGeometryCore(tryForm, *clone, element.MaterialColor, db, nodes);
            LogPassedOver(element, ++number, *clone, tryForm, nodes.Count() - before);
        }
        return true;
    }
    size_t number = 0;
    for (const auto& g : element.Geometries) {
        size_t before = nodes.Count();
        CreateBrepGeometryQueue_AddGeometryCore(tryForm, *g, element.MaterialColor, db, nodes);
        LogPassedOver(element, ++number, *g, tryForm, nodes.Count() - before);
    }
    // True even if no geometry gave a node: such an element still gets its shape and its parameter
    // values, unlike an instance whose part is missing.
    return true;
}

void RvtExportFile::CreateBrepGeometryQueue_AddGeometryCore(bool tryForm, const RevitGeometry& g, uint32_t elementColor,
                                    const StrakeBmProjectDatabase& db,
                                    kelvane::StrakeBmGNodes& nodes) const {
    // A solid is built as a form if tryForm asks for it, and otherwise drawn from its original
    // mesh where it has one. Geometry that is neither solid nor mesh adds nothing.
    if (g.IsSolid()) {
        auto handle = MaterialHandle(elementColor, db);
        // The pointer leads into the local `handle` and holds only for this call; null means that
        // the form gets no material.
        if (tryForm && CreateBrepGeometryQueue_AddGeometryCoreSolid(g, handle ? &*handle : nullptr, nodes)) return;
        if (g.OriginalMesh) CreateBrepGeometryQueue_AddGeometryCorePolyMesh(*g.OriginalMesh, elementColor, db, nodes);
    } else if (g.Kind == GeometryKind::PolygonMesh) {
        CreateBrepGeometryQueue_AddGeometryCorePolyMesh(g, elementColor, db, nodes);
    }
}

bool RvtExportFile::CreateBrepGeometryQueue_AddGeometryCoreSolid(const RevitGeometry& g,
                                         const kelvane::StrakeBmObjectHandle* material,
                                         kelvane::StrakeBmGNodes& nodes) const {
    namespace U = kelvane::StrakeBmGUtils;
    std::optional<kelvane::StrakeBmGNode> node;
    switch (g.Kind) {
    case GeometryKind::Solids:
        // The solids of a group are only added one after another and nothing here cuts one from
        // another, so a group with voids is refused and the caller turns to the mesh.
        if (g.Voids.Count() != 0) return false;
        for (const auto& s : g.Solids)
            if (!CreateBrepGeometryQueue_AddGeometryCoreSolid(*s, material, nodes)) return false;
        return true;
    case GeometryKind::Extrusion:
        node = U::CreateExtrusionGeometry(g, material);
        break;
    case GeometryKind::Blend:
        node = U::CreateBlendGeometry(g, material);
        break;
    case GeometryKind::Revolution:
        node = U::CreateRevolutionGeometry(g, material);
        break;
    // Kinds of solid without a builder here are refused before a node is added, which leaves them
    // to their mesh.
    default:
        return false;
    }
    if (!node) return false;
    nodes.Add(std::move(*node));
    return true;
}

void RvtExportFile::CreateBrepGeometryQueue_AddGeometryCorePolyMesh(const RevitGeometry& mesh, uint32_t elementColor,
                                            const StrakeBmProjectDatabase& db,
                                            kelvane::StrakeBmGNodes& nodes) const {
    // Looked up once for all meshes of the geometry, as it depends only on the element.
    auto fallback = MaterialHandle(elementColor, db);
    for (const auto& m : mesh.Meshes) {
        auto node = kelvane::StrakeBmGUtils::CreatePolyMeshUseFacedTopology8(m);
        // A mesh that gives no node is left out while the others go on; LogPassedOver sees the
        // shortfall in the count.
        if (!node) continue;
        std::optional<kelvane::StrakeBmObjectHandle> own;
        // The mesh's own colour comes first, if it is not 0 and its material exists, then the
        // element's colour; with neither, the node keeps no material from here.
        if (m.MaterialColor != 0) own = MaterialHandle(m.MaterialColor, db);
        if (own) node->SetMaterialId(*own);
        else if (fallback) node->SetMaterialId(*fallback);
        nodes.Add(std::move(*node));
    }
}

// ---------------------------------------------------------------- resume

TaskMgrResult RvtExportFile::RvtSave_AddElements_GetContinue(std::vector<CreateProjectParameterItem>& items,
                                                             std::vector<uint32_t>& colors,
                                                             std::vector<int32_t>& levelIds,
                                                             std::vector<CreateBrepGeometryTaskArg>& args) {
    size_t before = items.size() + colors.size() + levelIds.size() + args.size();
    // Testing the first key is enough, because RvtSave_AddElements_Parameters records all keys of
    // an item before it can stop. An item has at least one key, the one it was created for.
    std::erase_if(items, [&](const auto& i) { return exportDictionary.ContainsParameter(i.parameterKeys.front()); });
    std::erase_if(colors, [&](uint32_t c) { return exportDictionary.ContainsMaterial(c); });
    std::erase_if(levelIds, [&](int32_t l) { return exportDictionary.ContainsLevel(l); });
    std::erase_if(args, [&](const auto& a) { return exportDictionary.ContainsElement(a.ElementID); });
    // With 16 entries before and 10 left, 6 count as done and the progress is set to 6. The reply
    // goes back to the caller, which ends the run if a stop was asked for.
    size_t removed = before - (items.size() + colors.size() + levelIds.size() + args.size());
    return TaskMgrProcess::SetProgressValue(static_cast<int64_t>(removed));
}

}  // namespace outfeed
