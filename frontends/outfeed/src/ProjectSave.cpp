// The project's save, and the pause save: the project with the pause file that describes it.
#include "outfeed/RvtExportFile.h"

namespace outfeed {

using kelvane::Error;
using kelvane::StrakeBmProjectDatabase;
using kelvane::files::PendingFile;

kelvane::Result<PendingFile> RvtExportFile::SaveTemporary(StrakeBmProjectDatabase& db, const ExportFiles& files) {
    kelvane::Result<PendingFile> project = outputFolder.Create(files.projectName);
    if (!project.HasValue()) return project;
    if (!db.SaveFile(project.Value())) return db.Failure();
    return project;
}

Error RvtExportFile::SaveProject(StrakeBmProjectDatabase& db, const ExportFiles& files) {
    kelvane::Result<PendingFile> project = SaveTemporary(db, files);
    if (!project.HasValue()) return project.Failure();
    return outputFolder.Commit({&project.Value()}, {files.pauseName});
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
Error RvtExportFile::SavePaused(StrakeBmProjectDatabase& db, const ExportFiles& files) {
    kelvane::Result<PendingFile> project = SaveTemporary(db, files);
    if (!project.HasValue()) return project.Failure();
    // A pause file that names no project could never resume: it names the project by the digest
    // taken of its bytes as they were written, not by reading them back.
    exportDictionary.origin = {revitFile ? revitFile->ContentHash() : "", exportSettings.ContentHash,
                               RvtExportDictionary::ProjectDigest(project.Value().WrittenDigestHex())};
    kelvane::Result<PendingFile> pause = outputFolder.Create(files.pauseName);
    if (!pause.HasValue()) return pause.Failure();
    if (!exportDictionary.Save(pause.Value())) return exportDictionary.Failure();
    return outputFolder.Commit({&project.Value(), &pause.Value()}, {});
}

}  // namespace outfeed
