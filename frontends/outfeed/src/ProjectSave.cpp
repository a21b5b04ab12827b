// The project's save, and the pause save: the project with the pause file that describes it.
#include "outfeed/RvtExportFile.h"

#include "kelvane/files/Digest.h"

namespace outfeed {

using kelvane::Error;
using kelvane::StrakeBmProjectDatabase;

Error RvtExportFile::SaveTemporary(StrakeBmProjectDatabase& db, kelvane::files::PendingFile& project,
                                   const std::string& outputPath) {
    if (Error e = project.Create(outputPath, &outputFolder)) return e;
    if (!db.SaveFile(project)) return db.Failure();
    return {};
}

Error RvtExportFile::SaveProject(StrakeBmProjectDatabase& db, const std::string& outputPath) {
    kelvane::files::PendingFile project;
    if (Error e = SaveTemporary(db, project, outputPath)) return e;
    return outputFolder.Commit({&project}, {pauseFilePath});
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
Error RvtExportFile::SavePaused(StrakeBmProjectDatabase& db, const std::string& outputPath) {
    kelvane::files::PendingFile project, pause;
    if (Error e = SaveTemporary(db, project, outputPath)) return e;
    // A pause file that names no project could never resume: the project is read back for its digest.
    kelvane::Result<kelvane::files::Fd> saved = project.OpenForReading();
    if (!saved.HasValue()) return saved.Failure();
    kelvane::Result<std::string> digest = kelvane::files::Sha256Of(std::move(saved).Value(), outputPath);
    if (!digest.HasValue()) return digest.Failure();
    exportDictionary.origin = {revitFile ? revitFile->ContentHash() : "", exportSettings.ContentHash, digest.Value()};
    if (Error e = pause.Create(pauseFilePath, &outputFolder)) return e;
    if (Error e = pause.Write(exportDictionary.Document())) return e;
    if (Error e = pause.Finish()) return e;
    return outputFolder.Commit({&project, &pause}, {});
}

}  // namespace outfeed
