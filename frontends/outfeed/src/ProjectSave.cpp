// The project's save, and the pause save: the project with the pause file that describes it.
#include "ExportStages.h"

namespace outfeed {

using kelvane::Error;
using kelvane::StrakeBmProjectDatabase;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {
// Saves the project into a temporary of the output folder.
kelvane::Result<PendingFile> SaveTemporary(OutputFolder& folder, StrakeBmProjectDatabase& db,
                                           const ExportFiles& files) {
    kelvane::Result<PendingFile> project = folder.Create(files.projectName);
    if (!project.HasValue()) return project;
    if (!db.SaveFile(project.Value())) return db.Failure();
    return project;
}
}  // namespace

Error SaveProject(OutputFolder& folder, StrakeBmProjectDatabase& db, const ExportFiles& files) {
    kelvane::Result<PendingFile> project = SaveTemporary(folder, db, files);
    if (!project.HasValue()) return project.Failure();
    return folder.Commit({&project.Value()}, {files.pauseName});
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
Error SavePaused(OutputFolder& folder, StrakeBmProjectDatabase& db, const ExportFiles& files,
                 RvtExportDictionary& dictionary, RvtExportDictionary::Origin origin) {
    kelvane::Result<PendingFile> project = SaveTemporary(folder, db, files);
    if (!project.HasValue()) return project.Failure();
    // A pause file that names no project could never resume: it names the project by the digest
    // taken of its bytes as they were written, not by reading them back.
    origin.Project = RvtExportDictionary::ProjectDigest(project.Value().WrittenDigestHex());
    dictionary.origin = std::move(origin);
    kelvane::Result<PendingFile> pause = folder.Create(files.pauseName);
    if (!pause.HasValue()) return pause.Failure();
    if (Error e = dictionary.Save(pause.Value())) return e;
    return folder.Commit({&project.Value(), &pause.Value()}, {});
}

}  // namespace outfeed
