// A file that a held output folder makes under its name, taken into a PendingFile that a test
// keeps; and a file saved alone, as a run saves its outputs, for fixtures and the files of
// earlier runs.
#pragma once

#include <string>
#include <utility>

#include "kelvane/files/Paths.h"

#include "kelvane/files/Error.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

namespace fetest {

inline kelvane::files::Error MadeBy(const kelvane::files::OutputFolder& out, const std::string& name,
                                    kelvane::files::PendingFile& f) {
    kelvane::files::Result<kelvane::files::PendingFile> made = out.Create(name);
    if (!made.HasValue()) return made.Failure();
    f = std::move(made).Value();
    return {};
}

// Saves `what` to `path` through an output folder held on the path's folder for this one file:
// `what` is anything that writes a PendingFile and finishes it: Save(file), which gives why not (a
// pause file's dictionary, a cache information), or SaveFile(file), which says it in Failure() (a
// database).
// False when the file could not be saved, with the reason in `why` when given.
template <typename T>
bool Saved(T&& what, const std::string& path, kelvane::files::Error* why = nullptr) {
    using kelvane::files::Error;
    Error e = [&]() -> Error {
        kelvane::files::OutputFolder out;
        const auto [folder, name] = kelvane::files::SplitPath(path);
        if (Error held = out.Acquire(folder, {})) return held;
        kelvane::files::PendingFile f;
        if (Error made = MadeBy(out, name, f)) return made;
        if constexpr (requires { what.SaveFile(f); }) {
            if (!what.SaveFile(f)) return what.Failure();
        } else if (Error saved = what.Save(f)) {
            return saved;
        }
        return out.Commit({&f}, {});
    }();
    if (why) *why = e;
    else e.Drop();  // the caller asks only whether it was saved
    return !e;
}

}  // namespace fetest
