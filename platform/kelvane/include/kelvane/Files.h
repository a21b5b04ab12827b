// File access that the front ends share: inputs read only when they are regular files,
// outputs written under a temporary name created exclusively and renamed into place, alone or
// several together, output folders that one run at a time holds, private folders, and content
// digests. Every system call goes through Os() (kelvane/FileSystem.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::files {

namespace detail {
struct JournalEntry;
}

// Where the file layer says what it did on its own: what it undid, removed or left alone of
// what an earlier run left. Empty: nowhere.
using LogLine = std::function<void(const std::string&)>;

// ---------------------------------------------------------------- digest (Digest.cpp)

// SHA-256 of a byte stream.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Blocks(const uint8_t* p, size_t count);
    void Block(const uint8_t* p);  // without the processor's SHA instructions
    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

// ---------------------------------------------------------------- reading (ReadFiles.cpp)

// Opens a file for reading only when it is a regular file: a FIFO, device or folder is
// refused at once, without waiting for a writer. -1 with `error` set when refused or missing.
int OpenRegularFile(const std::string& path, std::string& error);
// The whole of a regular file.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error);
// The whole of an open file, which it closes: `size` bytes followed by `padding` zero bytes.
// On a failure `error` says why, without the file's name.
bool ReadOpenFile(int fd, std::string& bytes, size_t& size, size_t padding, std::string& error);
// The SHA-256 of a regular file's bytes, empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// True when both paths exist and name the same file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// The first of `outputs` that is one of `inputs`, with the input it is, or false.
bool FindOutputThatIsAnInput(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs, std::string& output,
                             std::string& input);

// ---------------------------------------------------------------- writing (PendingFile.cpp)

// The longest start of the text within `maxBytes` that does not cut a UTF-8 character.
std::string CutUtf8(std::string text, size_t maxBytes);

class OutputFolder;

// One output file: written under a temporary name created exclusively, beside the target or
// in the staging folder of an OutputFolder, then renamed over the target (by Commit, or by the
// OutputFolder's Commit), so that a link planted under the target's name is replaced, never
// written through, and a failure leaves the target as it was. A new file gets 0666 less the
// umask; a file that replaces another gets its mode without the set-user-id and set-group-id
// bits, and its group where the user may give it that group (otherwise the group's bits are
// taken away). An uncommitted file is removed when the object goes.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;

    // Creates the temporary file in the staging folder of `folder`, whose folder must hold
    // the target, or when none is given beside the target, under a hidden name that the
    // target's name decides and that fits however long it is.
    bool Create(const std::string& target, std::string& error, const OutputFolder* folder = nullptr);
    // Creates the temporary file empty and closes it, for a writer that replaces it whole
    // (by renaming its own file over TempPath); it is then committed like any other.
    bool Reserve(const std::string& target, std::string& error, const OutputFolder* folder = nullptr);
    bool Write(std::string_view bytes, std::string& error);
    // Flushes the file and its times to the disk and closes it; false when anything written
    // did not reach it.
    bool Finish(std::string& error);
    // Renames the finished file over the target: for a file made beside its target (one in a
    // staging folder goes through its OutputFolder's Commit).
    bool Commit(std::string& error);

    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    friend class OutputFolder;
    void Drop();
    std::string target_, temp_;          // paths, for messages and for writers of the whole file
    std::string targetName_, tempName_;  // the same within their folders
    int folderFd_ = -1;                  // the folder of the temporary, opened for this file
    const OutputFolder* output_ = nullptr;
    int fd_ = -1;
    bool committed_ = false;
};

// The bytes into the target through a PendingFile.
bool WriteFileAtomically(const std::string& target, std::string_view bytes, std::string& error);

// ---------------------------------------------------------------- folders (Folders.cpp)

// Makes the folders of `sub` (separated by "/") below `root` with mode 0700 where they are
// missing, and checks each of them: it must be a real folder (not a link) of the user's own;
// it is given mode 0700 whatever it had. `root` itself is created when missing (what it makes
// is open to the user whatever the umask) but not checked. False, with `error` saying which
// operation failed on which folder, when a folder fails the check or cannot be made.
bool MakePrivateFolder(const std::string& root, const std::string& sub, std::string& error);

// A folder of the user's for the front ends' files of one kind: $<xdgVariable>/pivralink/<leaf>,
// else $HOME/<homeFallback>/pivralink/<leaf>, else <temporary folder>/pivralink-<uid>/<leaf>.
struct UserFolder {
    std::string root, sub;
    std::string Path() const { return root + "/" + sub; }
    bool Make(std::string& error) const { return MakePrivateFolder(root, sub, error); }
};
UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf);

// A working folder: made new (mode 0700) in `parent` under a name of the GUID form that
// math::GUID::NewID() gives, removed with everything in it when the object goes, however the
// work ends. While it lives it holds a marker file locked, by which RemoveAbandonedFolders
// knows a folder that a killed process left.
class ScopedFolder {
public:
    // Raises std::runtime_error when the folder cannot be made.
    explicit ScopedFolder(const std::string& parent);
    ~ScopedFolder();
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_, name_;
    int parent_ = -1, marker_ = -1;
};

// Removes the folders in `parent` that a ScopedFolder of a process that is gone left behind:
// folders of the user's own, named in the GUID form, whose marker is a regular file of the
// user's that nobody holds locked, or that are empty (left by a process killed while it
// removed one); anything else stays. Each removal is logged.
void RemoveAbandonedFolders(const std::string& parent, const LogLine& log = {});

// ---------------------------------------------------------------- output folders
// (OutputFolder.cpp: the hold and the commit; Journal.cpp: the journal; Recovery.cpp: undoing
// what a failed or killed commit left. The journal's form and the sync points: FORMAT.md.)

// A folder that a run writes its outputs into, held by one run at a time: a lock on the file
// ".pivralink-lock" in it (which stays), which the system lets go when the run ends however it
// ends, so that a killed run never blocks the next. The run's temporaries wait in the staging
// folder ".pivralink-pending" inside it (PendingFile with the OutputFolder) until Commit puts
// them in place, all or none; the staging folder holds a marker locked while its run lives.
// The next run to hold the folder undoes a commit that a killed run left half done, acting
// only on the files that run put there, and removes its temporaries; a journal it cannot trust
// is left for the user with the staging folder, which is moved aside.
class OutputFolder {
public:
    OutputFolder() = default;
    // Undoes a commit left half done, removes the staging folder and lets the folder go.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Holds the folder, waiting while another run holds it; `giveUp` is asked every 50 ms of
    // the wait and ends it when it returns true. What is found of an earlier run is dealt with
    // and said in `log`. False, with `error` set, when the wait was given up or the folder
    // cannot be held.
    bool Acquire(const std::string& folder, const std::function<bool()>& giveUp, std::string& error,
                 LogLine log = {});
    // Renames the finished files over their targets and removes the files `removed` (those
    // that exist), all or none: on a failure, whatever was done is undone. The files must have
    // been made with this folder, the removed files must be in it. Durable when it returns true.
    bool Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed,
                std::string& error);

private:
    friend class PendingFile;
    // `left`: what is dealt with was left by an ended run (and is logged), not this run's own.
    bool HoldStaging(bool& busy, std::string& error);
    bool MakeStaging(std::string& error);
    bool StagingStillHeld(std::string& error) const;
    // Whether the folder at `path` (links followed; empty: the current one) is the one held.
    bool IsHeldFolder(const std::string& path) const;
    bool Recover(bool left, std::string& error);
    bool UndoJournal(bool left, std::string& error);
    bool Undo(const std::vector<detail::JournalEntry>& entries, std::string& error);
    bool RemoveStaging(bool left, std::string& error);
    bool MoveStagingAside(const std::string& why, std::string& error);
    void Say(const std::string& line) const;
    void Release();
    void CloseStaging();
    void Close();
    std::string folder_, staging_;
    LogLine log_;
    int dir_ = -1, lock_ = -1, stagingDir_ = -1, marker_ = -1;
};

}  // namespace kelvane::files
