// Outputs written under a temporary name created exclusively and renamed into place, alone or
// with the other outputs of a commit of an OutputFolder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane/files/Error.h"
#include "kelvane/files/Fd.h"

namespace kelvane::files {

class OutputFolder;
namespace detail {
class ContentHash;
}  // namespace detail

// One output file: written under a temporary name created exclusively, beside the target or in
// the staging folder of an OutputFolder (reached only through the folder's descriptor), then
// renamed over the target (by Commit, or by the OutputFolder's Commit), so that a link planted
// under the target's name is replaced, never written through, and a failure leaves the target as
// it was. A new file gets what any new file made in its folder gets (0666 less the umask, or the
// folder's default ACL, and the group its folder gives); a file that replaces another is made
// 0600 and given, before anything is written into it, the other's mode without the set-user-id
// and set-group-id bits, its group where the user may give it that group (otherwise the group's
// bits are taken away), its ACL or none, and its extended attributes; where the ACL cannot be
// given, the mode gives no one more than the ACL did. A link under the target's name lends the
// rights of the file it leads to, or where it leads to none, the file is the user's alone (0600).
// What could not be kept, and a link replaced, is said in its OutputFolder's log. An uncommitted
// file is removed when the object goes.
class PendingFile {
public:
    PendingFile();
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

    // What its OutputFolder's Commit asks of a file; only an OutputFolder makes the key.
    class CommitKey {
        friend class OutputFolder;
        CommitKey() = default;
    };
    // The name of its temporary in the staging folder of `folder`: empty unless it is an output
    // made with that folder and not committed yet.
    std::string StagedIn(const OutputFolder& folder, CommitKey) const;
    // The digest of what was written into it, by which the commit's journal knows the file.
    std::array<uint8_t, 16> Written(CommitKey) const;
    // Its commit is done: nothing is removed when the object goes.
    void Committed(CommitKey) { committed_ = true; }
    // Its temporary is removed now.
    void Drop(CommitKey) { Drop(); }

private:
    void Drop();
    std::string target_;                 // the path, for messages
    std::string targetName_, tempName_;  // the names within their folders
    Fd folder_;                          // the folder of the temporary, opened for this file
    Fd file_;
    std::unique_ptr<detail::ContentHash> written_;  // of the bytes written
    const OutputFolder* output_ = nullptr;
    bool committed_ = false;
};

// A new, empty file put in place of the target at once and kept open for appending, for a file
// written as it goes, as a log is: made exclusively beside the target under a temporary name,
// open to the user alone (0600), and renamed over it, so that a link planted under the target's
// name is replaced, never written through.
Result<Fd> ReplaceWithNewFile(const std::string& target);

// The bytes into the target through a PendingFile.
Error WriteFileAtomically(const std::string& target, std::string_view bytes);

}  // namespace kelvane::files
