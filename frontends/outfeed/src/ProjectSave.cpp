// The project's save, and the pause save: the project with the pause file that describes it.
#include "outfeed/RvtExportFile.h"

#include "kelvane/files/Digest.h"

namespace outfeed {

using kelvane::StrakeBmProjectDatabase;

namespace {
bool Told(const kelvane::files::Error& e, std::string& error) {
    if (e) error = e.Text();
    return !e;
}
}  // namespace

bool RvtExportFile::SaveTemporary(StrakeBmProjectDatabase& db, kelvane::files::PendingFile& project,
                                  const std::string& outputPath, std::string& error) {
    if (!Told(project.Create(outputPath, &outputFolder), error)) return false;
    if (db.SaveFile(project)) return true;
    error = db.Failure().Text();
    return false;
}

bool RvtExportFile::Commit(const std::vector<kelvane::files::PendingFile*>& files,
                           const std::vector<std::string>& removed, std::string& error) {
    return Told(outputFolder.Commit(files, removed), error);
}

bool RvtExportFile::SaveProject(StrakeBmProjectDatabase& db, const std::string& outputPath, std::string& error) {
    kelvane::files::PendingFile project;
    return SaveTemporary(db, project, outputPath, error) && Commit({&project}, {pauseFilePath}, error);
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
bool RvtExportFile::SavePaused(StrakeBmProjectDatabase& db, const std::string& outputPath, std::string& error) {
    kelvane::files::PendingFile project, pause;
    if (!SaveTemporary(db, project, outputPath, error)) return false;
    // A pause file that names no project could never resume: the project is read back for its digest.
    kelvane::files::Result<kelvane::files::Fd> saved = project.OpenForReading();
    if (!Told(saved.Failure(), error)) return false;
    kelvane::files::Result<std::string> digest = kelvane::files::Sha256Of(std::move(saved).Value(), outputPath);
    if (!Told(digest.Failure(), error)) return false;
    exportDictionary.origin = {revitFile ? revitFile->ContentHash() : "", exportSettings.ContentHash, digest.Value()};
    return Told(pause.Create(pauseFilePath, &outputFolder), error) && Told(pause.Write(exportDictionary.Document()), error) &&
           Told(pause.Finish(), error) && Commit({&project, &pause}, {}, error);
}

}  // namespace outfeed
