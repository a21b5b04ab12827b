// The group's files, its family files and their cache information, saved under temporary names
// and put into place together once the whole group is built.
#include "FamilyStages.h"

#include "kelvane/files/Reading.h"
#include "partsmith/PartsmithCacheInfo.h"

namespace partsmith {

using kelvane::Error;
using kelvane::StrakeBmFamilyDatabase;

kelvane::Result<const kelvane::files::PendingFile*> Partsmith::Stages::SaveFamily(StrakeBmFamilyDatabase& db,
                                                                                  const std::string& familyName) {
    const std::string name = FamilyFileName(familyName), familyFile = CacheFile(name);
    kelvane::Result<kelvane::files::PendingFile> made = outputFolder.Create(name);
    if (!made.HasValue()) return Error::Because("cannot save the family file", familyFile, made.Failure().Text());
    auto& pending = pendingFiles.emplace_back(std::move(made).Value());
    if (db.SaveFile(pending)) return &pending;
    return Error::Because("cannot save the family file", familyFile, db.Failure().Text());
}

Error Partsmith::Stages::SaveCacheInfo(const std::string& loadFamilyName, int32_t category,
                                       const std::vector<kelvane::StrakeParameterInfo>& infos) {
    const std::string name = CacheInfoFileName(loadFamilyName), infoFile = CacheFile(name);
    PartsmithCacheInfo info(Composer, Manufacturer, category, infos);
    kelvane::Result<kelvane::files::PendingFile> made = outputFolder.Create(name);
    if (!made.HasValue())
        return Error::Because("cannot save the cache-information file", infoFile, made.Failure().Text());
    auto& pending = pendingFiles.emplace_back(std::move(made).Value());
    if (Error e = info.Save(pending))
        return Error::Because("cannot save the cache-information file", infoFile, e.Text());
    return {};
}

Error Partsmith::Stages::CommitPendingFiles() {
    // A folder under a final name stops the commit; it is named here with its kind of file.
    for (const auto& f : pendingFiles) {
        if (kelvane::files::IsRealFolder(f.Target()))
            return Error::Because(
                f.Target().ends_with(".xml") ? "cannot save the cache-information file" : "cannot save the family file",
                f.Target(), "a folder stands in its place");
    }
    std::vector<kelvane::files::PendingFile*> files;
    for (auto& f : pendingFiles) files.push_back(&f);
    if (Error e = outputFolder.Commit(files, {})) return e;
    pendingFiles.clear();
    return {};
}

}  // namespace partsmith
