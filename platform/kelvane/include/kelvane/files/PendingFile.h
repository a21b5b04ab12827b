// Outputs written under a temporary name created exclusively and renamed into place, alone or
// with the other outputs of a commit of an OutputFolder.
#pragma once

#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files {

class OutputFolder;

// The longest start of the text within `maxBytes` that does not cut a UTF-8 character.
std::string CutUtf8(std::string text, size_t maxBytes);

// One output file: written under a temporary name created exclusively, beside the target or in
// the staging folder of an OutputFolder (reached only through the folder's descriptor), then
// renamed over the target (by Commit, or by the OutputFolder's Commit), so that a link planted
// under the target's name is replaced, never written through, and a failure leaves the target as
// it was. A new file gets 0666 less the umask (and the group its folder gives); a file that
// replaces another gets its mode without the set-user-id and set-group-id bits, and its group
// where the user may give it that group (otherwise the group's bits are taken away). An
// uncommitted file is removed when the object goes.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;

    // Creates the temporary file in the staging folder of `folder`, whose folder must hold the
    // target, or when none is given beside the target, under a hidden name that the target's
    // name decides and that fits however long it is.
    Error Create(const std::string& target, const OutputFolder* folder = nullptr);
    Error Write(std::string_view bytes);
    // Flushes the file and its times to the disk and closes it; an error when anything written
    // did not reach it.
    Error Finish();
    // The finished file, opened anew for reading through its folder's descriptor.
    Result<Fd> OpenForReading() const;
    // Renames the finished file over the target: for a file made beside its target (one in a
    // staging folder goes through its OutputFolder's Commit).
    Error Commit();

    const std::string& Target() const { return target_; }

private:
    friend class OutputFolder;
    void Drop();
    std::string target_;                 // the path, for messages
    std::string targetName_, tempName_;  // the names within their folders
    Fd folder_;                          // the folder of the temporary, opened for this file
    Fd file_;
    const OutputFolder* output_ = nullptr;
    bool committed_ = false;
};

// The bytes into the target through a PendingFile.
Error WriteFileAtomically(const std::string& target, std::string_view bytes);

}  // namespace kelvane::files
