// Partsmith's family building run: the link file's part instances grouped by part GUID, each
// group reported skipped or built into family files in the family cache folder.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/Database.h"
#include "kelvane/Error.h"
#include "kelvane/LinkModel.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/PendingFile.h"
#include "partsmith/PartsmithSettings.h"

namespace partsmith {

using frontends::TaskMgrResult;
using kelvane::link::RevitContents;
using kelvane::link::RevitPartsInstance;

// Part groups in the order of their first appearance.
struct PartGroups {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const RevitPartsInstance*>> groups;

    void Append(const std::string& partsGuid, const RevitPartsInstance* instance);
};

class Partsmith {
public:
    // Set by RfaSave before any family is built; written into every cache-information file.
    static std::string Manufacturer;
    static std::string Composer;

    // Writes its families into the family cache folder, which exists.
    explicit Partsmith(std::string familyCacheFolder) : familyCacheFolder(std::move(familyCacheFolder)) {}

    // ---- the run ----
    // A failure that the run does not handle itself (a family file that does not open, one that
    // cannot be saved, a part that the link file lacks) is raised as a RaisedError, which the
    // start-up code writes in the log and on the standard error. `inputs` are the files of the
    // job that the run reads besides the templates (the link file and the settings files named):
    // no output may be one of them.
    TaskMgrResult RfaSave(const std::string& linkFilePath, const std::string& targets, const std::string& mapping,
                          const std::string& parameterSettings, bool notSkip, const std::vector<std::string>& inputs);
    // Why the last call of RfaSave failed, as the log says it: the failure that ended it with
    // Error (a settings file that does not load, a link file that does not read) or that rose
    // from it as a RaisedError (a family file that does not open or cannot be saved, a part that
    // the link file lacks). No error after a call that went well, nor after a run that a reply
    // of the task manager ended. Within a run, after a CreateFamily that gives none, why its
    // family file does not open.
    const kelvane::Error& Failure() const { return failure_.Get(); }

    // ---- naming and skip rule ----
    static std::string GetFamilyName(const RevitContents& contents, const RevitPartsInstance& instance);
    // The load family name of a part whose GUID text is already known.
    static std::string LoadFamilyNameFor(const std::string& familyName, const std::string& partsGuid);
    // Works out the part's GUID text (a new random one when the part has no readable GUID)
    // and returns the family name followed by " (", that text and ")".
    static std::string GetLoadFamilyName(const std::string& familyName, const kelvane::link::RevitParts* parts,
                                         std::string& partsGuid);
    static int32_t GetFamilyCategory(const RevitContents& contents, const RevitPartsInstance& instance,
                                     const PartsmithMappingPartsItem* item, std::string& partType);
    static std::string GetFamilyTemplateName(int32_t category, const std::string& partType);
    static bool RfaSave_IsNeedSkipFamily(const RevitContents& contents, const RevitPartsInstance& instance,
                                         const kelvane::link::RevitParts* parts);
    // The file name of a template name inside the template folder, or the fallback template
    // when the name is no plain file name or no such template exists; `missing`, when given,
    // then receives the file name of the template that is not there.
    static constexpr const char* kFallbackTemplate = "MechanicalEquipment-Normal.rfa";
    static std::string TemplateFile(const std::string& templateName, std::string* missing = nullptr);
    // The name of the polymesh family nested into a family: a GUID text that the family's
    // load family name decides, so that a rerun replaces the file of the run before.
    static std::string PolymeshFamilyName(const std::string& loadFamilyName);

private:
    // ---- the run ----
    // Reports the loader's progress; true asks it to stop.
    bool OnUpdateProgress(int position);
    // RfaSave, which keeps what this gives or raises.
    kelvane::Result<TaskMgrResult> Run(const std::string& linkFilePath, const std::string& targets,
                                       const std::string& mapping, const std::string& parameterSettings, bool notSkip,
                                       const std::vector<std::string>& jobInputs);
    // Says the failure that ends the run with Error in the log and on the standard error, and
    // gives it.
    static kelvane::Error Fail(kelvane::Error why);
    // Raises the failure, which RfaSave keeps.
    [[noreturn]] static void Raise(kelvane::Error why);
    // Before anything is written: no output (by its name in the family cache) may be one of the
    // inputs, and the family cache is held for the run.
    kelvane::Result<TaskMgrResult> HoldFamilyCache(const std::vector<std::string>& outputs,
                                                   const std::vector<std::string>& inputs);
    // Each group in order, reported skipped or built and reported; the first reply other than
    // OK ends the run with it.
    TaskMgrResult BuildGroups(const RevitContents& contents, const PartGroups& groups,
                              const std::set<std::string>& skip, const PartsmithMapping* mapping,
                              const PartsmithParametersSetting* settings);

    // ---- naming and skip rule ----
    // Every file that building the groups not skipped may write, by its name in the family cache.
    static std::vector<std::string> PlannedOutputs(const RevitContents& contents, const PartGroups& groups,
                                                   const std::set<std::string>& skip);
    // The names of a family's file and of its cache-information file in the family cache.
    static std::string FamilyFileName(const std::string& familyName) { return familyName + ".rfa"; }
    static std::string CacheInfoFileName(const std::string& loadFamilyName) { return loadFamilyName + ".xml"; }
    // The path of a file of the family cache, as messages name it.
    std::string CacheFile(const std::string& name) const { return kelvane::files::JoinPath(familyCacheFolder, name); }

    // ---- family creation ----
    void RfaSave_CreateFamilies(const RevitContents& contents, const std::string& partsGuid, const PartGroups& groups,
                                const PartsmithMapping* mapping, const PartsmithParametersSetting* settings);
    std::unique_ptr<kelvane::StrakeBmFamilyDatabase> CreateFamily(
        uint32_t linkFormatVersion, const std::string& familyName, int32_t category, const std::string& partType,
        const kelvane::link::RevitGeometries* geometries, bool polymesh,
        const std::vector<kelvane::link::RevitConnector>* connectors,
        const std::vector<kelvane::StrakeParameterInfo>* parameterInfos, std::string& familyFilePath);

    // ---- family content ----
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
    bool MeshElement(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                     const kelvane::link::RevitGeometryPtr& mesh, bool polymesh, std::vector<int64_t>& ids,
                     kelvane::link::RevitGeometries* extractedMeshes, kelvane::Error& refused);
    bool MeshFallback(kelvane::StrakeBmFamilyDatabase& db, uint32_t linkFormatVersion,
                      const kelvane::link::RevitGeometry& geometry, bool polymesh, std::vector<int64_t>& ids,
                      kelvane::link::RevitGeometries* extractedMeshes, kelvane::Error& refused);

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

    const std::string familyCacheFolder;
    std::unique_ptr<kelvane::link::RevitFile> revitFile;
    kelvane::LastFailure failure_;
    // The files of the group being built, written under temporary names; they replace the
    // files of earlier runs only once the whole group is built, and go when it fails. They stay
    // where they are as more come.
    std::deque<kelvane::files::PendingFile> pendingFiles;
    // The family cache, held while the groups are written; the pending files wait in it.
    kelvane::files::OutputFolder outputFolder;
    std::string polymeshName;  // of the family being filled
};

// The version text of the program ("1.2.3.4"), empty when it has none.
std::string ProgramFileVersion();
// The folder that serves as family cache when the targets value is "All".
kelvane::files::UserFolder FixedFamilyCacheFolder();

}  // namespace partsmith
