// Partsmith's family building run: the link file's part instances grouped by part GUID, each
// group reported skipped or built into family files in the family cache folder. What callers use
// of it; its stages, which act on the state it holds, are declared beside its sources
// (src/FamilyStages.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"  // the templates folder, in which TemplateFile looks
#include "kelvane/Error.h"
#include "kelvane/files/Folders.h"
#include "partsmith/PartsmithSettings.h"

namespace kelvane::link {
class RevitContents;
class RevitFile;
class RevitPartsInstance;
struct RevitParts;
}  // namespace kelvane::link

namespace partsmith {

using frontends::TaskMgrResult;
using kelvane::link::RevitContents;
using kelvane::link::RevitPartsInstance;

class Partsmith {
public:
    // Set by RfaSave before any family is built; written into every cache-information file.
    static std::string Manufacturer;
    static std::string Composer;

    // Writes its families into the family cache folder, which exists.
    explicit Partsmith(std::string familyCacheFolder);
    ~Partsmith();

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

    // The stages of a run, on this state.
    class Stages;

private:
    const std::string familyCacheFolder;
    std::unique_ptr<kelvane::link::RevitFile> revitFile;
    kelvane::LastFailure failure_;
};

// The version text of the program ("1.2.3.4"), empty when it has none.
std::string ProgramFileVersion();
// The folder that serves as family cache when the targets value is "All".
kelvane::files::UserFolder FixedFamilyCacheFolder();

}  // namespace partsmith
