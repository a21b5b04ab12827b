// The stages of Partsmith's family building run, which its face (partsmith/Partsmith.h) keeps to
// its sources: the part groups, and the stages themselves, one file of them each (FamilyRun.cpp,
// FamilyNaming.cpp, Families.cpp, FamilySave.cpp), with what the run says of the targets that
// select no part (TargetGuids.cpp), of the MEP families that the mapping misses
// (MappingNotices.cpp) and of the parameter settings' keys that name no parameter
// (ParameterNotices.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kelvane/Core.h"
#include "kelvane/Database.h"
#include "kelvane/Error.h"
#include "kelvane/LinkModel.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/PendingFile.h"
#include "partsmith/Partsmith.h"

namespace partsmith {

// Part groups in the order of their first appearance.
struct PartGroups {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RevitPartsInstance*>> groups;

    void Append(const std::string& partsGuid, const RevitPartsInstance* instance);
};

// Raises the failure, which RfaSave keeps.
[[noreturn]] inline void Raise(kelvane::Error why) { throw kelvane::RaisedError(std::move(why)); }

// ---- the targets that select no part (TargetGuids.cpp) ----
// A target that builds nothing says so, and why: a run that builds nothing would else say
// nothing. One that names a part's GUID in another form is told the part and the form that
// selects it, as the comparison is exact; one that is no GUID in any form is told why. Nothing
// without targets.
void LogTargetsOfNoPart(const PartsmithTargets* targets, const RevitContents* contents, const PartGroups& groups);

// ---- the parameter settings' keys of no parameter (ParameterNotices.cpp) ----
// A key of the parameter settings of the group that makes family parameters that names no
// parameter of the link file says so, with the link file's key nearest to it: it makes nothing.
// Nothing without parameter settings.
void LogSettingsOfNoParameter(const PartsmithParametersSetting* settings, const RevitContents* contents);
// The keys outside that group that the load of the settings left to the link file's keys of the
// group (PartsmithParametersSetting::SayKeysLikeFamilyKeys), said with them: without `contents`,
// as where the link file does not load, with none.
void LogSettingsLikeFamilyKeys(const PartsmithParametersSetting* settings, const RevitContents* contents);

// ---- naming (FamilyNaming.cpp) ----
// Every file that building the groups not skipped may write, by its name in the family cache.
std::vector<std::string> PlannedOutputs(const RevitContents& contents, const PartGroups& groups,
                                        const std::set<std::string>& skip);
// The names of a family's file and of its cache-information file in the family cache.
inline std::string FamilyFileName(const std::string& familyName) { return familyName + ".rfa"; }
inline std::string CacheInfoFileName(const std::string& loadFamilyName) { return loadFamilyName + ".xml"; }

// ---- family creation (Families.cpp) ----
// The mapping item of the MEP family as this instance uses it, its group and part named so;
// none without a mapping.
const PartsmithMappingPartsItem* MappingItemOf(const PartsmithMapping* mapping, const std::string& group,
                                               const std::string& part, const kelvane::link::RevitMEPFamily& family,
                                               const kelvane::link::RevitMEPPartsInstance& mep);

// The stages of one run, on the state of `run`. The family cache is held while the groups are
// written (HoldFamilyCache), and each group's files wait in it until the group is built whole.
class Partsmith::Stages {
public:
    explicit Stages(Partsmith& run) : run(run) {}

    // ---- the run ----
    // RfaSave's body: RfaSave keeps what this gives or raises.
    kelvane::Result<TaskMgrResult> Run(const std::string& linkFilePath, const std::string& targets,
                                       const std::string& mapping, const std::string& parameterSettings, bool notSkip,
                                       const std::vector<std::string>& jobInputs);
    // Reports the loader's progress; true asks it to stop.
    bool OnUpdateProgress(int position);
    // Before anything is written: no output (by its name in the family cache) may be one of the
    // inputs, and the family cache is held for the run.
    kelvane::Result<TaskMgrResult> HoldFamilyCache(const std::vector<std::string>& outputs,
                                                   const std::vector<std::string>& inputs);
    // Each group in order, reported skipped or built and reported; the first reply other than
    // OK ends the run with it.
    TaskMgrResult BuildGroups(const RevitContents& contents, const PartGroups& groups,
                              const std::set<std::string>& skip, const PartsmithMapping* mapping,
                              const PartsmithParametersSetting* settings);

    // ---- what the mapping misses (MappingNotices.cpp) ----
    // Says, once for each MEP family that no entry of the mapping maps, the part of the mapping
    // that would but for what does not show in a name of either, or for characters that look
    // alike, or else for a slip in a name or the family's name for its full name: the mapping's
    // load said the name, not the family that it then misses.
    void SayNearMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                        const kelvane::link::RevitMEPPartsInstance& mep);
    // Says, once for each MEP family whose model no model of the mapping's part names, the model
    // of that part that would but for what does not show in its name or the link file's, or for
    // characters that look alike, or for a slip; `item`, what the family is mapped by instead (the part's
    // {default} entries), or none.
    void SayNearModel(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                      const kelvane::link::RevitMEPPartsInstance& mep, const PartsmithMappingPartsItem* item);
    // Else the part of the mapping that would, were the mapping read in the encoding that reads
    // it far more plausibly than the one it declares.
    void SayMisreadMapping(const PartsmithMapping& mapping, const kelvane::link::RevitMEPFamily& family,
                           const kelvane::link::RevitMEPPartsInstance& mep);

    // ---- family creation (Families.cpp) ----
    void RfaSave_CreateFamilies(const RevitContents& contents, const std::string& partsGuid, const PartGroups& groups,
                                const PartsmithMapping* mapping, const PartsmithParametersSetting* settings);
    std::unique_ptr<kelvane::StrakeBmFamilyDatabase> CreateFamily(
        uint32_t linkFormatVersion, const std::string& familyName, int32_t category, const std::string& partType,
        const kelvane::link::RevitGeometries* geometries, bool polymesh,
        const std::vector<kelvane::link::RevitConnector>* connectors,
        const std::vector<kelvane::StrakeParameterInfo>* parameterInfos, std::string& familyFilePath);

    // ---- family content (Families.cpp) ----
    bool CreateFamily(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                      const kelvane::link::RevitGeometries* geometries, bool polymesh,
                      const std::vector<kelvane::link::RevitConnector>* connectors,
                      const std::vector<kelvane::StrakeParameterInfo>* parameterInfos);
    // Each geometry in a transaction of its own; gives the meshes set aside.
    kelvane::link::RevitGeometries AddGeometries(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                                 const kelvane::link::RevitGeometries& geometries, bool polymesh);
    // The polymesh family of the meshes set aside, built, saved with the group and placed once.
    void NestPolymeshFamily(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                            const kelvane::link::RevitGeometries& extracted);
    // False when nothing is made of the geometry; `refused` takes the last refusal of the database
    // met on the way: why the geometry is skipped when nothing is made of it, and, in a compound,
    // which shares one transaction, the refusals of its last member.
    bool CreateFamily_CreateGeometryElements(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                                             const kelvane::link::RevitGeometryPtr& geometry, bool solid, bool polymesh,
                                             std::vector<int64_t>& ids, kelvane::link::RevitGeometries* extractedMeshes,
                                             kelvane::Error& refused);

    // ---- the group's save ----
    // Saves the database as the family file of `familyName` into a pending file of the group,
    // which it gives.
    kelvane::Result<const kelvane::files::PendingFile*> SaveFamily(kelvane::StrakeBmFamilyDatabase& db,
                                                                   const std::string& familyName);
    // Writes the cache-information file of a family into a pending file of the group.
    kelvane::Error SaveCacheInfo(const std::string& loadFamilyName, int32_t category,
                                 const std::vector<kelvane::StrakeParameterInfo>& infos);
    // Puts the group's pending files into place, all or none.
    kelvane::Error CommitPendingFiles();

private:
    // The path of a file of the family cache, as messages name it.
    std::string CacheFile(const std::string& name) const {
        return kelvane::files::JoinPath(run.familyCacheFolder, name);
    }

    Partsmith& run;
    // The files of the group being built, written under temporary names; they replace the
    // files of earlier runs only once the whole group is built, and go when it fails. They stay
    // where they are as more come.
    std::deque<kelvane::files::PendingFile> pendingFiles;
    // The family cache, held while the groups are written; the pending files wait in it.
    kelvane::files::OutputFolder outputFolder;
    std::string polymeshName;        // of the family being filled
    std::set<int32_t> unmappedSaid;  // the MEP families that SayNearMapping has said
};

}  // namespace partsmith
