// The family building run: the settings files and the link file read, the part instances
// grouped by part GUID, and each group reported skipped or built.
#include "partsmith/Partsmith.h"

#include <map>
#include <set>
#include <stdexcept>

#include "frontends/CommandLine.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"

namespace partsmith {

using frontends::Quoted;
using frontends::TaskMgrProcess;
using kelvane::ExportLogger;
using kelvane::StrakeSetting;
using kelvane::link::RevitParts;
namespace math = kelvane::math;

std::string Partsmith::Manufacturer;
std::string Partsmith::Composer;

namespace {

// A target that builds nothing says so, and why: a run that builds nothing would else say
// nothing.
void LogTargetsOfNoPart(const PartsmithTargets* targets, const RevitContents* contents, const PartGroups& groups) {
    if (!targets) return;
    std::map<std::string, int32_t> parts;  // the parts by GUID text, made once it is needed
    bool indexed = false;
    for (const auto& target : targets->Listed()) {
        if (groups.groups.count(target.partsGuid)) continue;
        if (!indexed && contents)
            for (const auto& [id, part] : contents->PartsCollection())
                if (auto guid = math::GUID::TryParse(part.UniqueID)) parts.emplace(guid->ToString(), id);
        indexed = true;
        const std::string guid = "PartsGuid \"" + target.partsGuid + "\"";
        auto part = parts.find(target.partsGuid);
        frontends::LogNotice(targets->PlaceOf(target).Say(
            part == parts.end() ? guid + " matches no part of the link file"
                                : guid + " is the GUID of part " + std::to_string(part->second) +
                                      ", but no element of the link file is an instance of that part"));
    }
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

bool Partsmith::OnUpdateProgress(int position) {
    return TaskMgrProcess::SetProgressValue(position) != TaskMgrResult::OK;
}

TaskMgrResult Partsmith::RfaSave(const std::string& linkFilePath, const std::string& targets,
                                 const std::string& mapping, const std::string& parameterSettings,
                                 bool notSkip) {
    std::string error;
    auto cannotLoad = [&](const char* what, const std::string& file) {
        ExportLogger::WriteLine(std::string("cannot load the ") + what + " file " + Quoted(file) + ": " + error);
        return TaskMgrResult::Error;
    };
    std::optional<PartsmithTargets> targetFilter;
    if (targets != "All") {
        targetFilter.emplace();
        if (!targetFilter->Load(targets, &error)) return cannotLoad("targets", targets);
    }
    std::optional<PartsmithMapping> mappingFile;
    if (mapping != "All") {
        mappingFile.emplace();
        bool loaded;
        try {
            loaded = mappingFile->OpenXMLFile(mapping, &error);
        } catch (const math::FormatError& e) {
            // Raised by a text of the file: the run still ends, but the log says which file.
            throw std::runtime_error("cannot load the mapping file " + Quoted(mapping) + ": " + e.what());
        }
        if (!loaded) return cannotLoad("mapping", mapping);
    }
    std::optional<PartsmithParametersSetting> settings;
    if (parameterSettings != "All") {
        settings.emplace();
        if (!settings->Load(parameterSettings, &error)) return cannotLoad("parameter settings", parameterSettings);
    }

    frontends::LinkFileLoad load = frontends::LoadLinkFile(linkFilePath, [this](int p) { return OnUpdateProgress(p); });
    revitFile = std::move(load.file);
    if (load.result != TaskMgrResult::OK) return load.result;

    if (auto r = TaskMgrProcess::SetFinishedReadLinkFile(); r != TaskMgrResult::OK) return r;

    std::string version = ProgramFileVersion();
    Manufacturer = version.empty() ? "Unknown" : "PivraLinkStrake " + version;
    std::string build = revitFile->AppVersionBuild();
    if (build.empty()) build = "Unknown";
    Composer = "Pivra_" + build.substr(0, build.find('_'));

    const RevitContents* contents = revitFile->Contents(0);
    if (!contents) {  // a link file without blocks holds no parts
        LogTargetsOfNoPart(targetFilter ? &*targetFilter : nullptr, nullptr, {});
        return TaskMgrResult::OK;
    }

    PartGroups groups;
    std::set<std::string> skip;
    for (const auto& element : contents->Elements()) {
        const auto* instance = dynamic_cast<const RevitPartsInstance*>(element.get());
        if (!instance) continue;
        const RevitParts* parts = contents->Parts(instance->PartsID);
        std::string familyName = GetFamilyName(*contents, *instance);
        std::string partsGuid;
        GetLoadFamilyName(familyName, parts, partsGuid);
        if (targetFilter && !targetFilter->Contains(partsGuid)) continue;
        groups.Append(partsGuid, instance);
        if (!notSkip && !skip.count(partsGuid) &&
            RfaSave_IsNeedSkipFamily(*contents, *instance, parts))
            skip.insert(partsGuid);
    }
    LogTargetsOfNoPart(targetFilter ? &*targetFilter : nullptr, contents, groups);

    // No file is written when one that the run would write is one of its inputs.
    std::vector<std::string> inputs = frontends::FilesIn(StrakeSetting::ProjectTemplatesFolder);
    inputs.push_back(linkFilePath);
    for (const auto* file : {&targets, &mapping, &parameterSettings})
        if (*file != "All") inputs.push_back(*file);
    const std::vector<std::string> outputs = PlannedOutputs(*contents, groups, skip);
    if (frontends::OutputIsAnInput(outputs, inputs)) return TaskMgrResult::Error;
    // One run at a time writes into the family cache, so that groups of two runs never mix.
    if (auto r = frontends::HoldOutputFolder(outputFolder, StrakeSetting::FamilyCacheFolder, outputs, inputs);
        r != TaskMgrResult::OK)
        return r;

    TaskMgrResult result = TaskMgrResult::OK;
    for (const auto& partsGuid : groups.order) {
        TaskMgrResult reply;
        if (skip.count(partsGuid)) {
            reply = TaskMgrProcess::SetSkippedManufacturer(partsGuid);
        } else {
            RfaSave_CreateFamilies(*contents, partsGuid, groups,
                                   mappingFile ? &*mappingFile : nullptr,
                                   settings ? &*settings : nullptr);
            // The group is in place: reported even when a stop signal came while it was built.
            reply = TaskMgrProcess::SetFinishedManufacturer(partsGuid);
        }
        if (reply != TaskMgrResult::OK) {
            result = reply;
            break;
        }
    }
    return result;
}

}  // namespace partsmith
