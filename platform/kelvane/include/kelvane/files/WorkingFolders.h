// Working folders: made new for one piece of work, removed with everything in it when the work
// ends however it ends; those that killed processes left are removed by later runs.
#pragma once

#include <string>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files {

// Made (mode 0700) in a parent folder under a name of the GUID form that math::GUID::NewID()
// gives. While it lives it holds a marker file locked, by which RemoveAbandonedFolders knows a
// folder that a killed process left.
class ScopedFolder {
public:
    ScopedFolder() = default;
    // Removes the folder made, with everything in it.
    ~ScopedFolder();
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    // Makes the folder in `parent`.
    Error Make(const std::string& parent);
    const std::string& Path() const { return path_; }

private:
    void Remove();
    std::string path_, name_;
    Fd parent_, marker_;
};

// Removes the folders in `parent` that a ScopedFolder of a process that is gone left behind:
// folders of the user's own, named in the GUID form, whose marker is a regular file of the user's
// that nobody holds locked, or that are empty (left by a process killed while it removed one);
// anything else stays. Each removal is said in `log`, and so is each folder that cannot be looked at.
void RemoveAbandonedFolders(const std::string& parent, const LogLine& log = {});

}  // namespace kelvane::files
