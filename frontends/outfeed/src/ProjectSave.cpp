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

// The commit's error, said as what of `what` it saved or that it cannot save it: a commit that put
// the files in place and could not end says so itself.
Error Told(Error failed, const PendingFile* file, const char* what) {
    if (!failed || (file && file->IsCommitted())) return failed;
    return Error::Because(std::string("cannot save ") + what, "", failed.Text());
}
}  // namespace

Error SaveProject(OutputFolder& folder, StrakeBmProjectDatabase& db, const ExportFiles& files) {
    kelvane::Result<PendingFile> project = SaveTemporary(folder, db, files);
    if (!project.HasValue()) return Told(project.Failure(), nullptr, "the project");
    return Told(folder.Commit({&project.Value()}, {files.pauseName}), &project.Value(), "the project");
}

// The project and the pause file that describes it are written under temporary names and
// put into place as one, so that a failure leaves the files of the run before.
Error SavePaused(OutputFolder& folder, StrakeBmProjectDatabase& db, const ExportFiles& files,
                 RvtExportDictionary& dictionary, RvtExportDictionary::Origin origin) {
    kelvane::Result<PendingFile> project = SaveTemporary(folder, db, files);
    if (!project.HasValue()) return Told(project.Failure(), nullptr, "the paused export");
    // A pause file that names no project could never resume: it names the project by the digest
    // taken of its bytes as they were written, not by reading them back.
    origin.Project = RvtExportDictionary::ProjectDigest(project.Value().WrittenDigestHex());
    dictionary.origin = std::move(origin);
    kelvane::Result<PendingFile> pause = folder.Create(files.pauseName);
    if (!pause.HasValue()) return Told(pause.Failure(), nullptr, "the paused export");
    if (Error e = dictionary.Save(pause.Value())) return Told(std::move(e), nullptr, "the paused export");
    return Told(folder.Commit({&project.Value(), &pause.Value()}, {}), &project.Value(), "the paused export");
}

}  // namespace outfeed
