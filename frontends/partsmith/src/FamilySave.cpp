// The group's files, its family files and their cache information, saved under temporary names
// and put into place together once the whole group is built.
#include "partsmith/Partsmith.h"

#include <stdexcept>

#include "frontends/CommandLine.h"
#include "kelvane/files/Reading.h"
#include "partsmith/PartsmithCacheInfo.h"

namespace partsmith {

using frontends::Quoted;
using kelvane::StrakeBmFamilyDatabase;

const kelvane::files::PendingFile& Partsmith::SaveOrThrow(StrakeBmFamilyDatabase& db, const std::string& familyFile) {
    auto& pending = pendingFiles.emplace_back();
    kelvane::files::Error e = pending.Create(familyFile, &outputFolder);
    if (!e && db.SaveFile(pending)) return pending;
    throw std::runtime_error("cannot save the family file " + Quoted(familyFile) + ": " +
                             (e ? e.Text() : db.Failure().Text()));
}

void Partsmith::SaveCacheInfo(const std::string& loadFamilyName, int32_t category,
                              const std::vector<kelvane::StrakeParameterInfo>& infos) {
    std::string infoFile = familyCacheFolder + "/" + loadFamilyName + ".xml";
    PartsmithCacheInfo info(Composer, Manufacturer, category, infos);
    auto& pending = pendingFiles.emplace_back();
    kelvane::files::Error e = pending.Create(infoFile, &outputFolder);
    if (!e) e = pending.Write(info.Document());
    if (!e) e = pending.Finish();
    if (e)
        throw std::runtime_error("cannot save the cache-information file " + Quoted(infoFile) + ": " + e.Text());
}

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

}  // namespace partsmith
