// The family building run: the settings files and the link file read, the part instances
// grouped by part GUID, and each group reported skipped or built.
#include "FamilyStages.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "frontends/CommandLine.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"
#include "kelvane/Characters.h"
#include "kelvane/OneForm.h"
#include "kelvane/Utf8.h"

namespace partsmith {

using frontends::TaskMgrProcess;
using kelvane::Error;
using kelvane::ExportLogger;
using kelvane::StrakeSetting;
using kelvane::link::RevitParts;
namespace math = kelvane::math;

std::string Partsmith::Manufacturer;
std::string Partsmith::Composer;

namespace {

// The GUID of a text of the URN form, "urn:uuid:" (in any letter case) before it; none for
// another text.
std::optional<std::string_view> UrnGuid(std::string_view text) {
    constexpr std::string_view kUrn = "urn:uuid:";
    const std::string_view t = math::Trim(text);
    if (t.size() < kUrn.size() ||
        !std::equal(kUrn.begin(), kUrn.end(), t.begin(), [](char a, char b) { return a == (b | 0x20); }))
        return std::nullopt;
    return t.substr(kUrn.size());
}

// How a GUID's text is written otherwise than the parts' GUIDs that the targets are compared
// with (small letters, 8-4-4-4-12, no braces): "in braces and in capitals"; empty when it is not.
std::string OtherFormOf(std::string_view text) {
    std::vector<const char*> ways;
    std::string_view t = math::Trim(text);
    if (t.size() != text.size()) ways.push_back("with blanks around it");
    if (std::optional<std::string_view> urn = UrnGuid(t)) {
        ways.push_back("as a URN (\"urn:uuid:\" before the GUID)");
        t = *urn;
    }
    if (t.starts_with('{')) ways.push_back("in braces");
    if (t.starts_with('(')) ways.push_back("in parentheses");
    if (t.find('-') == std::string_view::npos) ways.push_back("without hyphens");
    if (std::any_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'F'; })) ways.push_back("in capitals");
    std::string form;
    for (size_t i = 0; i < ways.size(); ++i) (form += i == 0 ? "" : i + 1 == ways.size() ? " and " : ", ") += ways[i];
    return form;
}

// Of a target's text that is a part's GUID written in other characters (full-width digits and
// letters, as a Japanese input method gives them), how it is written, the first of them named,
// and the part; none otherwise.
std::optional<std::string> AlikeGuid(const std::string& text, const std::map<std::string, const RevitParts*>& parts) {
    const std::optional<std::string> form = kelvane::OneForm(text);
    if (!form || *form == text) return std::nullopt;
    const auto same = math::GUID::TryParse(*form);
    if (!same || !parts.count(same->ToString())) return std::nullopt;
    const std::string written = same->ToString();
    std::string first;
    for (size_t i = 0, n; i < text.size() && first.empty(); i += n) {
        n = std::max<size_t>(1, kelvane::Utf8Length(std::string_view(text).substr(i)));
        const std::string character = text.substr(i, n);
        if (std::optional<std::string> one = kelvane::OneForm(character); one && *one != character)
            first = kelvane::CodePointName(kelvane::Utf8CodePoint(character, n)) + " for " + frontends::Quoted(*one);
    }
    return "is written in other characters than a GUID's, which Unicode's compatibility form (NFKC) writes as "
           "its own (" +
           first + "): it selects no part, as a target is compared as it is written; part " +
           std::to_string(parts.at(written)->ID) + " has that GUID, which a target writes " +
           frontends::Quoted(written);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Why a target's text is no GUID in any form, nor a URN of one: "it is empty", "it holds 2
// GUIDs", "it has 31 hexadecimal digits, where a GUID has 32"; empty when it is one.
std::string NoGuid(std::string_view text) {
    if (text.empty()) return "it is empty";
    const std::optional<std::string_view> urn = UrnGuid(text);
    std::string_view t = math::Trim(urn.value_or(text));
    if (t.empty()) return urn ? "nothing follows its \"urn:uuid:\"" : "it holds only blanks, no GUID";
    if (math::GUID::TryParse(t)) return {};
    // The runs of digits and hyphens that hold 32 digits each.
    size_t guids = 0, digits = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && IsHexDigit(t[i])) ++digits;
        else if (i == t.size() || t[i] != '-') {
            guids += digits == 32 ? 1 : 0;
            digits = 0;
        }
    }
    if (guids > 1)
        return "it holds " + std::to_string(guids) +
               " GUIDs, where a Family names one part (each GUID is written in a Family of its own)";
    if (t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '(' && t.back() == ')')))
        t = t.substr(1, t.size() - 2);
    const auto other = std::find_if(t.begin(), t.end(), [](char c) { return !IsHexDigit(c) && c != '-'; });
    if (other != t.end()) {
        const auto at = static_cast<size_t>(other - t.begin());
        return frontends::Quoted(t.substr(at, std::max<size_t>(kelvane::Utf8Length(t.substr(at)), 1))) +
               " is no hexadecimal digit";
    }
    const auto count = static_cast<size_t>(std::count_if(t.begin(), t.end(), IsHexDigit));
    if (count != 32) return "it has " + std::to_string(count) + " hexadecimal digits, where a GUID has 32";
    return "its hyphens do not part its digits in groups of 8-4-4-4-12";
}

// A target that builds nothing says so, and why: a run that builds nothing would else say
// nothing. One that names a part's GUID in another form is told the part and the form that
// selects it, as the comparison is exact; one that is no GUID in any form is told why.
void LogTargetsOfNoPart(const PartsmithTargets* targets, const RevitContents* contents, const PartGroups& groups) {
    if (!targets) return;
    std::map<std::string, const RevitParts*> parts;  // the parts by GUID text, made once it is needed
    bool indexed = false;
    for (const auto& target : targets->Listed()) {
        if (groups.groups.count(target.partsGuid)) continue;
        if (!indexed && contents)
            for (const auto& [id, part] : contents->PartsCollection())
                if (auto guid = math::GUID::TryParse(part.UniqueID)) parts.emplace(guid->ToString(), &part);
        indexed = true;
        const std::string guid = "PartsGuid " + frontends::Quoted(target.partsGuid);
        const std::string_view written = UrnGuid(target.partsGuid).value_or(target.partsGuid);
        std::string said = guid + " matches no part of the link file";
        if (!target.written) {
            said = "Family has no PartsGuid: it selects no part";
        } else if (auto part = parts.find(target.partsGuid); part != parts.end()) {
            said = guid + " is the GUID of part " + std::to_string(part->second->ID) +
                   ", but no element of the link file is an instance of that part";
        } else if (auto same = math::GUID::TryParse(written); same && parts.count(same->ToString())) {
            const std::string plain = same->ToString();
            const RevitParts& other = *parts.at(plain);
            said = guid + " is written " + OtherFormOf(target.partsGuid) +
                   ": it selects no part, as a target is compared as it is written; part " + std::to_string(other.ID) +
                   " has that GUID, which a target writes " + frontends::Quoted(plain);
            if (other.UniqueID != plain) said += " (the link file gives " + frontends::Quoted(other.UniqueID) + ")";
        } else if (!same) {
            // No GUID as it is written: one in other characters, or why it is none.
            if (std::optional<std::string> alike = AlikeGuid(target.partsGuid, parts))
                said = guid + " " + *alike;
            else if (std::string why = NoGuid(target.partsGuid); !why.empty())
                said = guid + " is no GUID: " + why + "; it selects no part";
        }
        frontends::LogNotice(targets->PlaceOf(target).Say(said));
    }
}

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
    if (!load.result.HasValue() || load.result.Value() != TaskMgrResult::OK) return std::move(load.result);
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
