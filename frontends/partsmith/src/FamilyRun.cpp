// The family building run: the settings files and the link file read, the part instances
// grouped by part GUID, and each group reported skipped or built.
#include "FamilyStages.h"

#include <optional>
#include <set>
#include <utility>

#include "frontends/CommandLine.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"

namespace partsmith {

using frontends::TaskMgrProcess;
using kelvane::Error;
using kelvane::ExportLogger;
using kelvane::StrakeSetting;
using kelvane::link::RevitParts;
std::string Partsmith::Manufacturer;
std::string Partsmith::Composer;

namespace {

// The settings files of a run; none where its argument is "All".
struct RunSettings {
    std::optional<PartsmithTargets> targets;
    std::optional<PartsmithMapping> mapping;
    std::optional<PartsmithParametersSetting> parameters;
};

// Why the settings file of that kind does not load. A value that is the word for no file but
// for its letter case (all, ALL) is a file's name all the same, and is told the word.
Error CannotLoad(const char* what, const std::string& file, const Error& why) {
    std::string reason = why.Text();
    if (file != "All" && file.size() == 3 && (file[0] | 0x20) == 'a' && (file[1] | 0x20) == 'l' &&
        (file[2] | 0x20) == 'l')
        reason += " (the word for no " + std::string(what) + " file is All, written so)";
    return Error::Because(std::string("cannot load the ") + what + " file", file, reason);
}

// Each settings file named loaded, or the error of the first that does not load. A text of the
// mapping that the conversions refuse is raised, as the mapping raises it.
Error LoadSettings(const std::string& targets, const std::string& mapping, const std::string& parameterSettings,
                   RunSettings& settings) {
    if (targets != "All") {
        settings.targets.emplace();
        if (!settings.targets->Load(targets)) return CannotLoad("targets", targets, settings.targets->Failure());
    }
    if (mapping != "All") {
        settings.mapping.emplace();
        if (!settings.mapping->OpenXMLFile(mapping)) return CannotLoad("mapping", mapping, settings.mapping->Failure());
    }
    if (parameterSettings != "All") {
        settings.parameters.emplace();
        if (!settings.parameters->Load(parameterSettings))
            return CannotLoad("parameter settings", parameterSettings, settings.parameters->Failure());
    }
    return {};
}

void SetManufacturerAndComposer(const kelvane::link::RevitFile& file) {
    std::string version = ProgramFileVersion();
    Partsmith::Manufacturer = version.empty() ? "Unknown" : "PivraLinkStrake " + version;
    std::string build = file.AppVersionBuild();
    if (build.empty()) build = "Unknown";
    Partsmith::Composer = "Pivra_" + build.substr(0, build.find('_'));
}

// The part instances of the block grouped by the GUID text of their part, those that the
// targets do not name dropped; `skip` receives the groups that the skip rule leaves out.
void GroupParts(const RevitContents& contents, const PartsmithTargets* targets, bool notSkip, PartGroups& groups,
                std::set<std::string>& skip) {
    for (const auto& element : contents.Elements()) {
        const auto* instance = dynamic_cast<const RevitPartsInstance*>(element.get());
        if (!instance) continue;
        const RevitParts* parts = contents.Parts(instance->PartsID);
        std::string familyName = Partsmith::GetFamilyName(contents, *instance);
        std::string partsGuid;
        Partsmith::GetLoadFamilyName(familyName, parts, partsGuid);
        if (targets && !targets->Contains(partsGuid)) continue;
        groups.Append(partsGuid, instance);
        if (!notSkip && !skip.count(partsGuid) && Partsmith::RfaSave_IsNeedSkipFamily(contents, *instance, parts))
            skip.insert(partsGuid);
    }
}

// What the run reads: the templates and the job's files.
std::vector<std::string> RunInputs(const std::vector<std::string>& jobInputs) {
    std::vector<std::string> inputs = frontends::FilesIn(StrakeSetting::ProjectTemplatesFolder);
    inputs.insert(inputs.end(), jobInputs.begin(), jobInputs.end());
    return inputs;
}

}  // namespace

void PartGroups::Append(const std::string& partsGuid, const RevitPartsInstance* instance) {
    auto [it, added] = groups.try_emplace(partsGuid);
    if (added) order.push_back(partsGuid);
    it->second.push_back(instance);
}

std::string ProgramFileVersion() {
#ifdef PARTSMITH_FILE_VERSION
    return PARTSMITH_FILE_VERSION;
#else
    return "";
#endif
}

kelvane::files::UserFolder FixedFamilyCacheFolder() {
    return kelvane::files::UserFolderFor("XDG_CACHE_HOME", ".cache", "FamilyCache");
}

namespace {
// Says the failure that ends the run with Error in the log and on the standard error, and gives it.
Error Fail(Error why) {
    frontends::SayFailure(why.Text());
    return why;
}
}  // namespace

Partsmith::Partsmith(std::string familyCacheFolder) : familyCacheFolder(std::move(familyCacheFolder)) {}
Partsmith::~Partsmith() = default;

bool Partsmith::Stages::OnUpdateProgress(int position) {
    return TaskMgrProcess::SetProgressValue(position) != TaskMgrResult::OK;
}

TaskMgrResult Partsmith::RfaSave(const std::string& linkFilePath, const std::string& targets,
                                 const std::string& mapping, const std::string& parameterSettings, bool notSkip,
                                 const std::vector<std::string>& jobInputs) {
    return failure_.KeepRaised(
        [&] { return Stages(*this).Run(linkFilePath, targets, mapping, parameterSettings, notSkip, jobInputs); },
        TaskMgrResult::Error);
}

kelvane::Result<TaskMgrResult> Partsmith::Stages::Run(const std::string& linkFilePath, const std::string& targets,
                                                      const std::string& mapping, const std::string& parameterSettings,
                                                      bool notSkip, const std::vector<std::string>& jobInputs) {
    // 1 to 3: the settings files that the arguments name.
    RunSettings settings;
    Error unloaded;
    try {
        unloaded = LoadSettings(targets, mapping, parameterSettings, settings);
    } catch (const kelvane::RaisedError& e) {
        // Raised by a text of the mapping: the run still ends, but the log says which file.
        Raise(CannotLoad("mapping", mapping, e.Failure()));
    }
    if (unloaded) return Fail(std::move(unloaded));
    // 4 to 6: the link file, read in a working folder of its own.
    frontends::LinkFileLoad load = frontends::LoadLinkFile(linkFilePath, [this](int p) { return OnUpdateProgress(p); });
    run.revitFile = std::move(load.file);
    const bool loaded = load.result.HasValue() && load.result.Value() == TaskMgrResult::OK;
    // What the parameter settings' load left to the link file's keys, however its load ends: where
    // it is not read, with no key suggested.
    LogSettingsLikeFamilyKeys(settings.parameters ? &*settings.parameters : nullptr,
                              loaded ? run.revitFile->Contents(0) : nullptr);
    if (!loaded) return std::move(load.result);
    // 7: the task manager told that it is read.
    if (auto r = TaskMgrProcess::SetFinishedReadLinkFile(); r != TaskMgrResult::OK) return r;
    // 8: the texts of every cache-information file.
    SetManufacturerAndComposer(*run.revitFile);
    // 9: the part groups of the first contents block, and those to skip.
    const PartsmithTargets* targetFilter = settings.targets ? &*settings.targets : nullptr;
    const RevitContents* contents = run.revitFile->Contents(0);
    PartGroups groups;
    std::set<std::string> skip;
    if (contents) GroupParts(*contents, targetFilter, notSkip, groups, skip);
    LogTargetsOfNoPart(targetFilter, contents, groups);
    LogSettingsOfNoParameter(settings.parameters ? &*settings.parameters : nullptr, contents);
    if (!contents) return TaskMgrResult::OK;  // a link file without blocks holds no parts
    // Before anything is written: no output may be an input, and the family cache is held.
    std::vector<std::string> inputs = RunInputs(jobInputs);
    if (auto r = HoldFamilyCache(PlannedOutputs(*contents, groups, skip), inputs);
        !r.HasValue() || r.Value() != TaskMgrResult::OK)
        return r;
    // 10 and 11: each group reported skipped, or built and reported.
    return BuildGroups(*contents, groups, skip, settings.mapping ? &*settings.mapping : nullptr,
                       settings.parameters ? &*settings.parameters : nullptr);
}

kelvane::Result<TaskMgrResult> Partsmith::Stages::HoldFamilyCache(const std::vector<std::string>& outputs,
                                                                  const std::vector<std::string>& inputs) {
    // No file is written when one that the run would write is one of its inputs.
    std::vector<std::string> paths;
    for (const auto& name : outputs) paths.push_back(CacheFile(name));
    if (Error refused = frontends::OutputIsAnInput(paths, inputs)) return refused;
    // One run at a time writes into the family cache, so that groups of two runs never mix.
    return frontends::HoldOutputFolder(outputFolder, run.familyCacheFolder, outputs, inputs);
}

TaskMgrResult Partsmith::Stages::BuildGroups(const RevitContents& contents, const PartGroups& groups,
                                             const std::set<std::string>& skip, const PartsmithMapping* mapping,
                                             const PartsmithParametersSetting* settings) {
    for (const auto& partsGuid : groups.order) {
        TaskMgrResult reply;
        if (skip.count(partsGuid)) {
            reply = TaskMgrProcess::SetSkippedManufacturer(partsGuid);
        } else {
            RfaSave_CreateFamilies(contents, partsGuid, groups, mapping, settings);
            // The group is in place: reported even when a stop signal came while it was built.
            reply = TaskMgrProcess::SetFinishedManufacturer(partsGuid);
        }
        if (reply != TaskMgrResult::OK) return reply;
    }
    return TaskMgrResult::OK;
}

}  // namespace partsmith
