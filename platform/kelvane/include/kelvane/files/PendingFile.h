// Outputs written under a temporary name created exclusively and renamed into place with the
// other outputs of a commit of an OutputFolder.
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
struct Given;
}  // namespace detail

// One output file of an OutputFolder (OutputFolder::Create makes it): written under a temporary
// name created exclusively in the folder's staging folder (reached only through the folder's
// descriptor), then renamed over the target by the folder's Commit, so that a link planted under
// the target's name is replaced, never written through, and a failure leaves the target as it
// was. A new file gets what any new file made in its folder gets (0666 less the umask, or the
// folder's default ACL, and the group its folder gives); a file that replaces another is made
// 0600 and given, before anything is written into it, the other's mode without the set-user-id
// and set-group-id bits, its group where the user may give it that group (otherwise the group's
// bits are taken away), its ACL or none, and its extended attributes; where the ACL cannot be
// given, the mode gives no one more than the ACL did. A link under the target's name lends the
// rights of the file it leads to, or where it leads to none, the file is the user's alone (0600),
// as it is where a FIFO, a device or a socket stands there, which is never opened. The commit
// gives it again the rights of what stands under the target's name then (those of a new file
// where nothing does any more), and looks again once it is in place, so that the file has those
// that its target (or, for a new file, its folder) gives at the rename. What could not be kept, and a link or a special file replaced, is said in its
// OutputFolder's log once the commit is done. An uncommitted file is removed when the object goes.
class PendingFile {
public:
    // No file: one to be given a file that an OutputFolder made.
    PendingFile();
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    // Drops the file it had, uncommitted, and takes the other's.
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;

    Error Write(std::string_view bytes);
    // Flushes the file and its times to the disk and closes it; an error when anything written
    // did not reach it.
    Error Finish();
    // The finished file, opened anew for reading through its folder's descriptor.
    Result<Fd> OpenForReading() const;

    const std::string& Target() const { return target_; }
    // The layer's digest (ContentDigestHex, Digest.h) of everything written into it, taken as it
    // was written: what the file holds, without reading it back.
    std::string WrittenDigestHex() const;

    // What its OutputFolder's Commit asks of a file; only an OutputFolder makes the key.
    class CommitKey {
        friend class OutputFolder;
        CommitKey() = default;
    };
    // The name of its temporary in the staging folder of `folder`: empty unless it is an output
    // made with that folder and not committed yet.
    std::string StagedIn(const OutputFolder& folder, CommitKey) const;
    // The target's name in the output folder, as the folder took it when it made the file.
    const std::string& TargetName(CommitKey) const { return targetName_; }
    // The digest of what was written into it, by which the commit's journal knows the file.
    std::array<uint8_t, 16> Written(CommitKey) const;
    // The rights it was given, of what, and what the log is to say of them; its commit gives it
    // those of the target as it is then.
    detail::Given* GivenRights(CommitKey) { return given_.get(); }
    // Its commit is done: nothing is removed when the object goes.
    void Committed(CommitKey) { committed_ = true; }
    // Whether a commit put it in place: so too where that commit could not write its end, which
    // its error then says.
    bool IsCommitted() const { return committed_; }
    // Its temporary is removed now.
    void Drop(CommitKey) { Drop(); }

private:
    friend class OutputFolder;
    // Makes the temporary in `staging`, the staging folder of `folder`, for the target `name` of
    // the output folder `targetFolder`, given the rights of what stands there now.
    Error Make(const OutputFolder& folder, Fd staging, const std::string& stagingPath, int targetFolder,
               const std::string& target, const std::string& name);
    void Drop();
    std::string target_;                 // the path, for messages
    std::string targetName_, tempName_;  // the names within their folders
    Fd folder_;                          // the staging folder, opened for this file
    Fd file_;
    std::unique_ptr<detail::ContentHash> written_;  // of the bytes written
    std::unique_ptr<detail::Given> given_;
    const OutputFolder* output_ = nullptr;
    bool committed_ = false;
};

// A new, empty file put in place of the target at once and kept open for appending, for a file
// written as it goes, as a log is: made exclusively beside the target under a temporary name,
// open to the user alone (0600), and renamed over it, so that a link planted under the target's
// name is replaced, never written through.
Result<Fd> ReplaceWithNewFile(const std::string& target);

}  // namespace kelvane::files
