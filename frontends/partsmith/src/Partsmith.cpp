/*
 * Turns the part instances of a link file into family files in the family cache, one group per
 * part GUID. RfaSave loads the optional input files and then the link file, sorts the instances
 * into groups, settles which groups are skipped, checks the planned outputs against the inputs,
 * and builds the rest in order. RfaSave_CreateFamilies builds one group: each family is a template
 * opened in memory, filled with geometry, connectors and parameters, and saved as a pending file
 * beside its cache information. The pending files are shared state that takes its final names in
 * one commit per group, so a group that fails midway leaves nothing new behind.
 */
#include "partsmith/Partsmith.h"

#include <map>
#include <set>
#include <stdexcept>

#include "frontends/CommandLine.h"
#include "frontends/LinkFileLoad.h"
#include "frontends/RunFrame.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/Reading.h"
#include "partsmith/PartsmithCacheInfo.h"


namespace partsmith {

using frontends::Quoted;
using frontends::TaskMgrProcess;
using kelvane::ExportLogger;
using kelvane::StrakeBmFamilyDatabase;
using kelvane::StrakeBmTransaction;
using kelvane::StrakeParameterInfo;
using kelvane::StrakeSetting;
using kelvane::link::GeometryKind;
using kelvane::link::RevitGeometries;
using kelvane::link::RevitGeometry;
using kelvane::link::RevitGeometryPtr;
using kelvane::link::RevitMEPPartsInstance;
using kelvane::link::RevitParts;
namespace Category = kelvane::RevitEnum::BuiltInCategory;
namespace math = kelvane::math;

// Both go into the cache information of each family. RfaSave sets them once the link file is
// loaded and before any group is built, so they are empty until then.
std::string Partsmith::Manufacturer;
std::string Partsmith::Composer;

namespace {

// Room for " (" + 36-digit GUID + ")" and a four-character extension within the 255 bytes
// that one file name may hold.
constexpr size_t kMaxFamilyNameBytes = 200;

// A null from the lookup becomes an exception that names both IDs, so callers use the reference
// without a check of their own, and a link file that lacks the family ends the run.
const kelvane::link::RevitMEPFamily& MEPFamilyOf(const RevitContents& contents,
                                                 const RevitMEPPartsInstance& instance) {
    const auto* family = contents.MEPFamily(instance.MEPFamilyID);
    if (!family)
        throw std::runtime_error("MEP family " + std::to_string(instance.MEPFamilyID) +
                                 " of element " + std::to_string(instance.ID) +
                                 " is missing from the link file");
    return *family;
}

// The same for the part of an instance. RfaSave itself looks parts up without this and carries on
// with a null, so a missing part is raised only where its content is needed: in the skip rule or
// when the family is built.
const RevitParts& PartsOf(const RevitContents& contents, const RevitPartsInstance& instance) {
    const auto* parts = contents.Parts(instance.PartsID);
    if (!parts)
        throw std::runtime_error("part " + std::to_string(instance.PartsID) + " of element " +
                                 std::to_string(instance.ID) + " is missing from the link file");
    return *parts;
}

// What the core library refused is rolled back and the family made without it.
void LogSkipped(const std::string& what, const kelvane::StrakeBmDatabase& db) {
    // The database's own reason is preferred. Where it gave none, the text still tells the reader
    // what the refusal means for the family.
    frontends::LogSkipped(what, db.LastError().empty() ? "no element of the family is made of it" : db.LastError());
}

// A target that builds nothing says so, and why: a run that builds nothing would else say
// nothing.
void LogTargetsOfNoPart(const PartsmithTargets* targets, const RevitContents* contents, const PartGroups& groups) {
    if (!targets) return;
    // Filled at the first target without a group, so a run whose targets all match never walks the
    // parts. Where two parts share a GUID, emplace keeps the first and the notice names that one.
    std::map<std::string, int32_t> parts;  // the parts by GUID text, made once it is needed
    bool indexed = false;
    for (const auto& target : targets->Listed()) {
        if (groups.groups.count(target.partsGuid)) continue;
        if (!indexed && contents)
            for (const auto& [id, part] : contents->PartsCollection())
                if (auto guid = math::GUID::TryParse(part.UniqueID)) parts.emplace(guid->ToString(), id);
        // Set even when there are no contents: the map then stays empty and each target is told as
        // matching no part.
        indexed = true;
        // The target's text is looked up as it stands against GUID::ToString, so both must be
        // written in the same form to meet.
        const std::string guid = "PartsGuid \"" + target.partsGuid + "\"";
        auto part = parts.find(target.partsGuid);
        frontends::LogNotice(targets->PlaceOf(target).Say(
            part == parts.end() ? guid + " matches no part of the link file"
                                : guid + " is the GUID of part " + std::to_string(part->second) +
                                      ", but no element of the link file is an instance of that part"));
    }
}

// The number is the place in its list counted from 1, as the callers raise it before use.
std::string GeometryText(const char* what, size_t number, const RevitGeometry& g) {
    return std::string(what) + " " + std::to_string(number) + " (" + kelvane::link::GeometryKindName(g.Kind) + ")";
}

}  // namespace

// The map finds a group by its GUID, while the order list keeps the GUIDs as first met. A GUID
// enters that list only when its group is new, so walking the list visits each group once. The
// instances are borrowed pointers, and the link file's contents must outlive the groups.
void PartGroups::Append(const std::string& partsGuid, const RevitPartsInstance* instance) {
    auto [it, added] = groups.try_emplace(partsGuid);
    if (added) order.push_back(partsGuid);
    it->second.push_back(instance);
}

// Given by the build through a macro. Without it the empty text makes RfaSave write "Unknown" for
// the version.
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

// ---------------------------------------------------------------- naming and skip rule

std::string Partsmith::GetFamilyName(const RevitContents& contents,
                                     const RevitPartsInstance& instance) {
    // An empty name means that the instance is not of a MEP family. A MEP family never gets one,
    // as the "_" below stands in for a name with nothing left.
    const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(&instance);
    if (!mep) return "";
    std::string name(math::Trim(MEPFamilyOf(contents, *mep).Name));
    if (!name.empty()) name = kelvane::link::StringUtils::NormalizationFileName(name);
    // Cut after the normalization, so that the limit holds for the text really used: 200 bytes, 39
    // for the GUID with its space and parentheses, and 4 for the extension make 243.
    name = math::CutUtf8(name, kMaxFamilyNameBytes);
    if (name.empty()) name = "_";
    return name;
}

// The one place that joins name and GUID. PlannedOutputs and RfaSave_CreateFamilies both go
// through it, which keeps the files foretold and the files written under the same names.
std::string Partsmith::LoadFamilyNameFor(const std::string& familyName,
                                         const std::string& partsGuid) {
    return familyName + " (" + partsGuid + ")";
}

// Hands back the GUID text that RfaSave groups by. A part that is missing, or whose UniqueID does
// not parse, gets a new GUID at each call, so two instances of such a part land in two groups.
// Call it once per instance and pass the GUID on, as a second call would not give the same one.
std::string Partsmith::GetLoadFamilyName(const std::string& familyName, const RevitParts* parts,
                                         std::string& partsGuid) {
    std::optional<math::GUID> guid;
    if (parts) guid = math::GUID::TryParse(parts->UniqueID);
    if (!guid) guid = math::GUID::NewGuid();
    bool ok = math::StringConvert::UuidToGuid(*guid, partsGuid);
    return LoadFamilyNameFor(familyName, ok ? partsGuid : guid->ToString());
}

// The mapping entry's category wins, then the MEP family's, then mechanical equipment. The part
// type is settled along with it, since the two together name the template.
int32_t Partsmith::GetFamilyCategory(const RevitContents& contents,
                                     const RevitPartsInstance& instance,
                                     const PartsmithMappingPartsItem* item, std::string& partType) {
    partType = "Normal";
    // With a category from the mapping, the link file's part type is not consulted: it is
    // "OtherPanel" for electrical equipment and "Normal" for any other, even if the family lists a
    // type of its own.
    if (item && item->FamilyCategory != Category::INVALID) {
        if (item->FamilyCategory == Category::ElectricalEquipment) partType = "OtherPanel";
        return item->FamilyCategory;
    }
    if (const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(&instance)) {
        const auto& family = MEPFamilyOf(contents, *mep);
        // A type that the family does not list keeps "Normal".
        if (auto it = family.PartTypes.find(mep->MEPTypeID); it != family.PartTypes.end())
            partType = it->second;
        return family.CategoryID == Category::INVALID ? Category::MechanicalEquipment
                                                      : family.CategoryID;
    }
    return Category::MechanicalEquipment;
}

std::string Partsmith::GetFamilyTemplateName(int32_t category, const std::string& partType) {
    std::string name = Category::Name(category);
    // The first four characters of the category's name are its prefix and are dropped:
    // "OST_MechanicalEquipment" with "Normal" gives "MechanicalEquipment-Normal". A name of four
    // characters or fewer leaves only "-Normal", and substr is never asked for a start past the
    // end.
    return (name.size() > 4 ? name.substr(4) : std::string()) + "-" + partType;
}

// Gives the path of the named template or of the fallback. The missing name is written only when
// the fallback takes its place, so a caller can tell by its being empty that the template asked
// for was found. The folder is joined without a separator and must end in one, unlike the family
// cache folder.
std::string Partsmith::TemplateFile(const std::string& templateName, std::string* missing) {
    const std::string& folder = StrakeSetting::ProjectTemplatesFolder;
    std::string fallback = folder + kFallbackTemplate;
    // The part type comes from the link file: it may name a template, never a path.
    bool plain = !templateName.empty() && templateName[0] != '.' &&
                 templateName.find_first_of("/\\") == std::string::npos;
    for (unsigned char c : templateName)
        if (c < 0x20 || c == 0x7f) plain = false;
    std::string file = folder + templateName + ".rfa";
    // A name that is the fallback's own is accepted without a look at the disk: it is then not
    // told as missing, and a failure to open it is reported as that of the template itself.
    if (plain && (file == fallback || kelvane::files::IsRegularFile(file))) return file;
    if (missing) *missing = templateName + ".rfa";
    return fallback;
}

// Derives the name from the family's name instead of drawing one, so that PlannedOutputs can
// foretell the file and a later run writes over the same one. A change to the hashed text renames
// every polymesh file in the cache.
std::string Partsmith::PolymeshFamilyName(const std::string& loadFamilyName) {
    std::string digest = kelvane::files::Sha256Hex("polymesh family of " + loadFamilyName);
    // The first 32 hex digits of the digest are the 16 bytes of a GUID; the digest has 64, so the
    // cut is never short, and the dereference counts on TryParse taking digits without dashes.
    math::GUID guid = *math::GUID::TryParse(digest.substr(0, 32));
    guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0f) | 0x80);  // version 8: made here
    // Sets the two variant bits and keeps the other six: 0xff becomes 0x3f, then 0xbf. The line
    // above does the same for the version nibble, where 0x5a becomes 0x8a.
    guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3f) | 0x80);
    return guid.ToString();
}

// Lists what the run may write, before anything is written. The names must be put together just as
// RfaSave_CreateFamilies and CreateFamily do it, or the check against the inputs would look at
// other files than those written. The set drops the repeats that come from several instances of
// one family.
std::vector<std::string> Partsmith::PlannedOutputs(const RevitContents& contents,
                                                   const PartGroups& groups,
                                                   const std::set<std::string>& skip) {
    std::set<std::string> files;
    const std::string folder = StrakeSetting::FamilyCacheFolder + "/";
    for (const auto& partsGuid : groups.order) {
        if (skip.count(partsGuid)) continue;
        for (const RevitPartsInstance* instance : groups.groups.at(partsGuid)) {
            if (!dynamic_cast<const RevitMEPPartsInstance*>(instance)) continue;
            std::string load = LoadFamilyNameFor(GetFamilyName(contents, *instance), partsGuid);
            files.insert(folder + load + ".rfa");
            files.insert(folder + load + ".xml");
            // Planned for every family, as whether it has meshes to move out is known only while
            // it is built. The list may therefore hold files that the run does not write.
            files.insert(folder + PolymeshFamilyName(load) + ".rfa");
        }
    }
    return {files.begin(), files.end()};
}

// One instance for which this holds keeps its whole group from being built. The part may be null
// and is then looked up, which throws if the link file lacks it; a damper is settled before that.
bool Partsmith::RfaSave_IsNeedSkipFamily(const RevitContents& contents,
                                         const RevitPartsInstance& instance,
                                         const RevitParts* parts) {
    std::string partType;
    // Called without a mapping entry, so the part type is the link file's own and a mapping cannot
    // change which groups are skipped.
    GetFamilyCategory(contents, instance, nullptr, partType);
    if (partType == "Damper") return true;
    if (!parts) parts = &PartsOf(contents, instance);
    for (const auto& c : parts->Connectors)
        if (c.Type == 2) return true;
    // A single geometry hidden at one of the three detail levels is enough. Geometry that carries
    // no visibility has no say.
    for (const auto& g : parts->Geometries)
        if (const auto* v = g->GetVisibility())
            if (!v->IsShownInCoarse || !v->IsShownInMedium || !v->IsShownInFine) return true;
    return false;
}

// ---------------------------------------------------------------- the run

bool Partsmith::OnUpdateProgress(int position) {
    // True means that the reply was something other than OK. The link file's loader is handed this
    // as its progress callback.
    return TaskMgrProcess::SetProgressValue(position) != TaskMgrResult::OK;
}

// For the three optional files, "All" stands for no file: no target filter, no mapping, no
// parameter settings. They are loaded before the link file, so that a bad one ends the run early.
// Failures leave either as a result or as an exception, and callers must be ready for both.
TaskMgrResult Partsmith::RfaSave(const std::string& linkFilePath, const std::string& targets,
                                 const std::string& mapping, const std::string& parameterSettings,
                                 bool notSkip) {
    std::string error;
    // Holds the error text by reference, so it logs what the load that has just failed wrote
    // there.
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
    // Kept in a member for the rest of the run: the contents and the instances in the groups are
    // pointers into it, and its format version is read again for each family.
    revitFile = std::move(load.file);
    if (load.result != TaskMgrResult::OK) return load.result;

    if (auto r = TaskMgrProcess::SetFinishedReadLinkFile(); r != TaskMgrResult::OK) return r;

    std::string version = ProgramFileVersion();
    Manufacturer = version.empty() ? "Unknown" : "PivraLinkStrake " + version;
    std::string build = revitFile->AppVersionBuild();
    if (build.empty()) build = "Unknown";
    // The build up to its first underscore: "24.1_x64" gives "24.1". Without an underscore find
    // returns npos and the whole text is taken, as with "Unknown".
    Composer = "Pivra_" + build.substr(0, build.find('_'));

    const RevitContents* contents = revitFile->Contents(0);
    if (!contents) {  // a link file without blocks holds no parts
        LogTargetsOfNoPart(targetFilter ? &*targetFilter : nullptr, nullptr, {});
        return TaskMgrResult::OK;
    }

    PartGroups groups;
    std::set<std::string> skip;
    // Instances outside the MEP families are grouped too, though RfaSave_CreateFamilies passes
    // over them. Their group still counts as one that a target matched and is reported like the
    // others.
    for (const auto& element : contents->Elements()) {
        const auto* instance = dynamic_cast<const RevitPartsInstance*>(element.get());
        if (!instance) continue;
        const RevitParts* parts = contents->Parts(instance->PartsID);
        std::string familyName = GetFamilyName(*contents, *instance);
        std::string partsGuid;
        GetLoadFamilyName(familyName, parts, partsGuid);
        // Filtered before the grouping, so the groups hold only wanted parts, and a target without
        // a group is one that no instance answered to.
        if (targetFilter && !targetFilter->Contains(partsGuid)) continue;
        groups.Append(partsGuid, instance);
        // Once a group is to be skipped, its other instances need no look. With notSkip the set
        // stays empty, and a part missing from the link file comes to light only when its family
        // is built.
        if (!notSkip && !skip.count(partsGuid) &&
            RfaSave_IsNeedSkipFamily(*contents, *instance, parts))
            skip.insert(partsGuid);
    }
    LogTargetsOfNoPart(targetFilter ? &*targetFilter : nullptr, contents, groups);

    // No file is written when one that the run would write is one of its inputs.
    std::vector<std::string> inputs = frontends::FilesIn(StrakeSetting::ProjectTemplatesFolder);
    inputs.push_back(linkFilePath);
    // "All" is no file and must not be compared with the outputs as if it were a path.
    for (const auto* file : {&targets, &mapping, &parameterSettings})
        if (*file != "All") inputs.push_back(*file);
    // Needs the finished groups and skip set, as skipped groups write nothing and must not count
    // as outputs.
    const std::vector<std::string> outputs = PlannedOutputs(*contents, groups, skip);
    if (frontends::OutputIsAnInput(outputs, inputs)) return TaskMgrResult::Error;
    // One run at a time writes into the family cache, so that groups of two runs never mix.
    if (auto r = frontends::HoldOutputFolder(outputFolder, StrakeSetting::FamilyCacheFolder, outputs, inputs);
        r != TaskMgrResult::OK)
        return r;

    TaskMgrResult result = TaskMgrResult::OK;
    // Groups are built in the order first met, each committed before it is reported. A reply other
    // than OK ends the loop and becomes the result of the run; groups already committed stay in
    // the cache.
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

// ---------------------------------------------------------------- family creation

const kelvane::files::PendingFile& Partsmith::SaveOrThrow(StrakeBmFamilyDatabase& db, const std::string& familyFile) {
    // The file joins the member list before it is written, so that the commit finds it there. The
    // reference returned points into that list and is good only until the list is cleared.
    auto& pending = pendingFiles.emplace_back();
    kelvane::files::Error e = pending.Create(familyFile, &outputFolder);
    if (!e && db.SaveFile(pending)) return pending;
    throw std::runtime_error("cannot save the family file " + Quoted(familyFile) + ": " +
                             (e ? e.Text() : db.LastError()));
}

// Looks at every target before the first one is put in place, so that a folder in the way of the
// last file does not leave the earlier ones replaced. The list is emptied only after a commit that
// succeeded.
void Partsmith::CommitPendingFiles() {
    // A folder under a final name stops the commit; it is named here with its kind of file.
    for (const auto& f : pendingFiles) {
        if (kelvane::files::IsRealFolder(f.Target()))
            throw std::runtime_error(std::string(f.Target().ends_with(".xml")
                                                     ? "cannot save the cache-information file "
                                                     : "cannot save the family file ") +
                                     Quoted(f.Target()) + ": a folder stands in its place");
    }
    std::vector<kelvane::files::PendingFile*> files;
    for (auto& f : pendingFiles) files.push_back(&f);
    if (kelvane::files::Error e = outputFolder.Commit(files, {})) throw std::runtime_error(e.Text());
    pendingFiles.clear();
}

// Builds each MEP family of the group once and commits all the files together at the end. An
// exception before that point leaves the files that already stand in the cache as they were.
void Partsmith::RfaSave_CreateFamilies(const RevitContents& contents, const std::string& partsGuid,
                                       const PartGroups& groups, const PartsmithMapping* mapping,
                                       const PartsmithParametersSetting* settings) {
    // Starts from an empty list, so that this group's commit can hold no other group's files.
    pendingFiles.clear();
    std::set<int32_t> built;
    for (const RevitPartsInstance* instance : groups.groups.at(partsGuid)) {
        const auto* mep = dynamic_cast<const RevitMEPPartsInstance*>(instance);
        if (!mep) continue;
        const auto& family = MEPFamilyOf(contents, *mep);
        // Later instances of a family already built add nothing: the first one decides the type,
        // the mapping entry and the geometry.
        if (built.count(family.ID)) continue;

        const PartsmithMappingPartsItem* item = nullptr;
        if (mapping) {
            // With a model name the lookup can weigh the model and the instance's parameters,
            // keyed "Group.Name", where the last of two with the same key holds. A type without a
            // name falls back to the lookup by group, part and mirroring alone.
            if (auto model = family.TypeNames.find(mep->MEPTypeID); model != family.TypeNames.end()) {
                std::map<std::string, std::string> propertyKeys;
                for (const auto& p : mep->Parameters) propertyKeys[p.Group + "." + p.Name] = p.Value;
                item = mapping->GetPartsMappingItem(family.BunruiGroupKey, family.FullName,
                                                    mep->Mirrored, model->second, propertyKeys);
            } else {
                item = mapping->GetPartsMappingItem(family.BunruiGroupKey, family.FullName,
                                                    mep->Mirrored);
            }
        }

        const RevitParts& parts = PartsOf(contents, *instance);
        std::string familyName = GetFamilyName(contents, *instance);
        std::string partType;
        int32_t category = GetFamilyCategory(contents, *instance, item, partType);
        // The group's GUID names the file, so that file and report name the same part even
        // when the part has no GUID of its own and a new one is drawn at every call.
        std::string loadFamilyName = LoadFamilyNameFor(familyName, partsGuid);
        built.insert(family.ID);

        std::vector<StrakeParameterInfo> infos;
        if (settings) {
            for (const auto& p : family.Parameters) {
                // A parameter is made only when its key is of the family group and the settings
                // list it. The prefix goes onto the name alone, while the key stays as the link
                // file has it.
                if (!PartsmithParametersSetting::IsFamilyParameter(p.ParameterKey)) continue;
                const auto* setting = settings->ParameterSetting(p.ParameterKey);
                if (!setting) continue;
                infos.emplace_back(p.ParameterKey, (settings->Prefix ? "Kelvane_" : "") + p.Name,
                                   PartsmithParametersSetting::ParameterSettingType(p.ParameterKey),
                                   setting->Group, setting->Guid);
            }
        }

        std::string familyFile;
        auto db = CreateFamily(revitFile->LoadFileFormatVersion(), loadFamilyName, category,
                               partType, &parts.Geometries, false, &parts.Connectors, &infos,
                               familyFile);
        if (!db)
            throw std::runtime_error("cannot open the family file " + Quoted(familyFile) + ": " + lastOpenError);
        // The nested polymesh family, if there is one, was saved inside CreateFamily and so stands
        // before this file in the pending list.
        SaveOrThrow(*db, familyFile);
        db.reset();

        std::string infoFile = StrakeSetting::FamilyCacheFolder + "/" + loadFamilyName + ".xml";
        PartsmithCacheInfo info(Composer, Manufacturer, category, infos);
        auto& pending = pendingFiles.emplace_back();
        kelvane::files::Error e = pending.Create(infoFile, &outputFolder);
        // Each step runs only if the one before it succeeded, so the error told below is the first
        // that occurred.
        if (!e) e = pending.Write(info.Document());
        if (!e) e = pending.Finish();
        if (e)
            throw std::runtime_error("cannot save the cache-information file " + Quoted(infoFile) + ": " + e.Text());
    }
    CommitPendingFiles();
}

// Opens the template, fills it and hands back the database unsaved. Null means that the template
// did not open, with the reason in lastOpenError; content that is refused is logged and does not
// make it null.
std::unique_ptr<StrakeBmFamilyDatabase> Partsmith::CreateFamily(
    uint32_t linkFormatVersion, const std::string& familyName, int32_t category,
    const std::string& partType, const RevitGeometries* geometries, bool polymesh,
    const std::vector<kelvane::link::RevitConnector>* connectors,
    const std::vector<StrakeParameterInfo>* parameterInfos, std::string& familyFilePath) {
    ExportLogger::WriteLine("Partsmith::CreateFamily [" + familyName + "]");
    ExportLogger::EnterSection();
    // Leaves the log section on every way out, the early return and an exception from the nested
    // family included.
    struct LeaveOnExit {
        ~LeaveOnExit() { ExportLogger::LeaveSection(); }
    } leave;

    std::string missing;
    std::string templateFile = TemplateFile(GetFamilyTemplateName(category, partType), &missing);
    // Set before the template is opened, because callers name this path in their message when null
    // comes back.
    familyFilePath = StrakeSetting::FamilyCacheFolder + "/" + familyName + ".rfa";

    // The template opens straight into the family's database: nothing stands under the
    // family's name until the group is saved whole.
    auto db = std::make_unique<StrakeBmFamilyDatabase>();
    if (!db->LoadFile(templateFile)) {
        // The caller ends the run with it, and the start-up code logs it.
        lastOpenError = missing.empty() ? "its template " + Quoted(templateFile) + " does not open: " + db->LastError()
                                        : "its template " + Quoted(missing) + " is not in " +
                                              Quoted(StrakeSetting::ProjectTemplatesFolder) + ", and the fallback " +
                                              Quoted(kFallbackTemplate) + " does not open: " + db->LastError();
        return nullptr;
    }
    // Said once the fallback has opened: when it does not, the failure says both.
    if (!missing.empty())
        frontends::LogNotice("the template " + Quoted(missing) + " is not in " +
                             Quoted(StrakeSetting::ProjectTemplatesFolder) + ": the family is built on " +
                             Quoted(kFallbackTemplate));
    // Only the outer family sets it. The nested call runs with polymesh true and must not replace
    // the name with one derived from its own.
    if (!polymesh) polymeshName = PolymeshFamilyName(familyName);
    CreateFamily(*db, linkFormatVersion, geometries, polymesh, connectors, parameterInfos);
    return db;
}

// ---------------------------------------------------------------- family content

bool Partsmith::CreateFamily(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                             const RevitGeometries* geometries, bool polymesh,
                             const std::vector<kelvane::link::RevitConnector>* connectors,
                             const std::vector<StrakeParameterInfo>* parameterInfos) {
    if (geometries) {
        RevitGeometries extracted;
        size_t number = 0;
        // Each geometry has a transaction of its own, so that a refused one is undone without
        // touching those before it.
        for (const auto& g : *geometries) {
            ++number;
            StrakeBmTransaction t(db);
            t.Start();
            std::vector<int64_t> ids;
            if (CreateFamily_CreateGeometryElements(db, linkFormatVersion, g, true, polymesh, ids,
                                                    &extracted)) {
                t.Commit();
            } else {
                t.RollBack();
                LogSkipped(GeometryText("geometry", number, *g), db);
            }
        }
        // Meshes set aside above go into a family of their own, made by the same steps with
        // polymesh true and then placed in this one. That flag also keeps this block from running
        // again inside the nested call, so the nesting is one level deep.
        if (!polymesh && extracted.Count() > 0) {
            std::string name = polymeshName.empty() ? math::GUID::NewID() : polymeshName;
            std::string file;
            auto nested = CreateFamily(linkFormatVersion, name, Category::GenericModel, "Normal",
                                       &extracted, true, nullptr, nullptr, file);
            // Without its polymesh family the family would lack its meshes and pass for whole:
            // the run ends as when the family itself does not open, and the group keeps the
            // files of the run before.
            if (!nested)
                throw std::runtime_error("cannot open the polymesh family file " + Quoted(file) + ": " +
                                         lastOpenError);
            // Saved before it is loaded below, as LoadFamily reads the pending file. That file
            // does not bear its final name yet, which is why the family's name is passed beside
            // it.
            const kelvane::files::PendingFile& written = SaveOrThrow(*nested, file);
            nested.reset();
            StrakeBmTransaction t(db);
            t.Start();
            int64_t familyId = 0, instanceId = 0;
            if (!db.LoadFamily(written, name, familyId) ||
                !db.CreateFamilyInstance(familyId, math::Point::Empty, math::Matrix::Identity, instanceId))
                throw std::runtime_error("cannot place the polymesh family " + Quoted(file) + ": " + db.LastError());
            t.Commit();
        }
    }
    if (connectors) {
        size_t number = 0;
        for (const auto& c : *connectors) {
            ++number;
            StrakeBmTransaction t(db);
            t.Start();
            int64_t id;
            if (db.CreateConnectorElement(c, id)) {
                t.Commit();
            } else {
                t.RollBack();
                LogSkipped("connector " + std::to_string(number), db);
            }
        }
    }
    if (parameterInfos) {
        for (const auto& p : *parameterInfos) {
            StrakeBmTransaction t(db);
            t.Start();
            int64_t id;
            if (db.CreateFamilyParameter(p.Name(), "", p.Type(), p.Group(), p.Guid(), id)) {
                t.Commit();
            } else {
                t.RollBack();
                LogSkipped("the family parameter " + p.Name(), db);
            }
        }
    }
    return true;
}

// Treats a mesh in one of two ways. While the polymesh family is built, the mesh becomes a direct
// shape and its ID is added; in the outer family it is only set aside for the nested one, which
// counts as success although no ID is added.
bool Partsmith::MeshElement(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                            const RevitGeometryPtr& mesh, bool polymesh, std::vector<int64_t>& ids,
                            RevitGeometries* extractedMeshes) {
    if (polymesh) {
        int64_t id;
        // Link files of a format before 1028 take the compatible call: 1027 does, 1028 no longer
        // does.
        bool ok = linkFormatVersion < 1028
                      ? db.CreateDirectShapeElementForCompatiblePivraLinkFile(*mesh, 0, id)
                      : db.CreateDirectShapeElement(*mesh, 0, id);
        if (ok) ids.push_back(id);
        return ok;
    }
    if (!extractedMeshes) return false;
    extractedMeshes->Add(mesh);
    return true;
}

// The last resort for a solid that the database refused: the mesh it carries is used in its place.
// False where the geometry is no solid or has no such mesh, and the caller then reports it as
// skipped.
bool Partsmith::MeshFallback(StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                             const RevitGeometry& geometry, bool polymesh,
                             std::vector<int64_t>& ids, RevitGeometries* extractedMeshes) {
    if (!geometry.IsSolid() || !geometry.OriginalMesh) return false;
    return MeshElement(db, linkFormatVersion, geometry.OriginalMesh, polymesh, ids,
                       extractedMeshes);
}

bool Partsmith::CreateFamily_CreateGeometryElements(StrakeBmFamilyDatabase& db,
                                                    uint32_t linkFormatVersion,
                                                    const RevitGeometryPtr& geometry, bool solid,
                                                    bool polymesh, std::vector<int64_t>& ids,
                                                    RevitGeometries* extractedMeshes) {
    const RevitGeometry& g = *geometry;
    int64_t id = 0;
    bool created = false;
    // The kinds that make a single element set the flag and share the ending below the switch.
    // Those that make several elements, or hand a mesh on, fill the ID list themselves and return
    // from their case.
    switch (g.Kind) {
    case GeometryKind::Extrusion:
        created = db.CreateExtrusionElement(g, solid, id);
        break;
    case GeometryKind::Blend:
        created = db.CreateBlendElement(g, solid, id);
        break;
    case GeometryKind::Revolution:
        created = db.CreateRevolutionElement(g, solid, id);
        break;
    case GeometryKind::Sweep:
        created = db.CreateSweepElement(g, solid, id);
        break;
    case GeometryKind::SweptBlend:
        created = db.CreateSweptBlendElement(g, solid, id);
        break;
    case GeometryKind::Solids: {
        std::vector<int64_t> solidIds, voidIds;
        // A refused member is logged with its own number and the others go on, so one bad solid
        // does not cost the rest of the list.
        auto members = [&](const RevitGeometries& list, bool solid, std::vector<int64_t>& memberIds) {
            size_t number = 0;
            for (const auto& m : list) {
                ++number;
                if (!CreateFamily_CreateGeometryElements(db, linkFormatVersion, m, solid, polymesh, memberIds,
                                                         extractedMeshes))
                    LogSkipped(GeometryText(solid ? "solid" : "void", number, *m), db);
            }
        };
        members(g.Solids, true, solidIds);
        members(g.Voids, false, voidIds);
        ids.insert(ids.end(), solidIds.begin(), solidIds.end());
        // A combination takes at least one solid and one void; with either list empty the elements
        // stay as they were made.
        if (!solidIds.empty() && !voidIds.empty()) {
            int64_t combination;
            db.CreateFamilyGeomCombination(solidIds, voidIds, combination);
        }
        return !solidIds.empty();
    }
    case GeometryKind::PolygonMesh:
        if (MeshElement(db, linkFormatVersion, geometry, polymesh, ids, extractedMeshes))
            return true;
        return MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes);
    case GeometryKind::Curve:
        created = db.CreateCurveElement(g, id);
        break;
    case GeometryKind::PolyLine:
        if (db.CreatePolylineElements(g, ids)) return true;
        return MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes);
    case GeometryKind::Loop:
        if (db.CreateLoopElements(g, ids)) return true;
        return MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes);
    // A kind not listed leaves the flag false and so still gets its chance with the mesh fallback
    // below.
    default:
        break;
    }
    if (created) {
        ids.push_back(id);
        return true;
    }
    return MeshFallback(db, linkFormatVersion, g, polymesh, ids, extractedMeshes);
}

}  // namespace partsmith
