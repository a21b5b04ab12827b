// File access that the front ends share: inputs read only when they are regular files,
// outputs written under a temporary name created exclusively and renamed into place, alone or
// several together, output folders that one run at a time holds, private folders, and content
// hashes.
#pragma once

#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::files {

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

// The longest start of the text within `maxBytes` that does not cut a UTF-8 character.
std::string CutUtf8(std::string text, size_t maxBytes);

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

// A read buffer over an open file that it closes, hashing every byte it hands out.
class HashingFileBuf : public std::streambuf {
public:
    explicit HashingFileBuf(int fd) : fd_(fd) {}
    ~HashingFileBuf() override;
    HashingFileBuf(const HashingFileBuf&) = delete;
    HashingFileBuf& operator=(const HashingFileBuf&) = delete;
    // The hash of everything read so far; call once, after the last read.
    std::string HexDigest() { return hash_.HexDigest(); }

protected:
    int_type underflow() override;

private:
    int fd_;
    char buffer_[64 * 1024];
    Sha256 hash_;
};

// One output file: written under a temporary name created exclusively, beside the target or
// in the staging folder of an OutputFolder, then renamed over the target by Commit, so that a
// link planted under the target's name is replaced, never written through, and a failure
// leaves the target as it was. The file gets the mode of the file it replaces, or for a new
// one 0666 less the umask. An uncommitted file is removed when the object goes.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;

    // Creates the temporary file in `tempFolder`, or when none is given beside the target,
    // under a hidden name that the target's name decides and that fits however long it is.
    bool Create(const std::string& target, std::string& error, const std::string& tempFolder = "");
    // Creates the temporary file empty and closes it, for a writer that replaces it whole
    // (by renaming its own file over TempPath); Commit then renames it over the target.
    bool Reserve(const std::string& target, std::string& error, const std::string& tempFolder = "");
    bool Write(std::string_view bytes, std::string& error);
    // Flushes to the disk and closes; false when anything written did not reach it.
    bool Finish(std::string& error);
    // Renames the finished file over the target.
    bool Commit(std::string& error);

    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }

private:
    void Drop();
    std::string target_, temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// The bytes into the target through a PendingFile.
bool WriteFileAtomically(const std::string& target, std::string_view bytes, std::string& error);

// Makes the folders of `sub` (separated by "/") below `root` with mode 0700 where they are
// missing, and checks each of them: it must be a real folder (not a link) of the user's own;
// access for group and others is taken away. `root` itself is created when missing but not
// checked. False, with `error` set, when a folder fails the check or cannot be made.
bool MakePrivateFolder(const std::string& root, const std::string& sub, std::string& error);

// A folder of the user's for the front ends' files of one kind: $<xdgVariable>/pivralink/<leaf>,
// else $HOME/<homeFallback>/pivralink/<leaf>, else <temporary folder>/pivralink-<uid>/<leaf>.
struct UserFolder {
    std::string root, sub;
    std::string Path() const { return root + "/" + sub; }
    bool Make(std::string& error) const { return MakePrivateFolder(root, sub, error); }
};
UserFolder UserFolderFor(const char* xdgVariable, const char* homeFallback, const char* leaf);

// A working folder: made new and private to the user, removed with everything in it when the
// object goes, however the work ends. While it lives it holds a marker file locked, by which
// RemoveAbandonedFolders knows a folder that a killed process left.
class ScopedFolder {
public:
    // Raises std::runtime_error when the folder exists already or cannot be made.
    explicit ScopedFolder(std::string path);
    ~ScopedFolder();
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int marker_ = -1;
};

// Removes the folders in `parent` that a ScopedFolder of a process that is gone left behind.
void RemoveAbandonedFolders(const std::string& parent);

// A folder that a run writes its outputs into, held by one run at a time: a lock on the file
// ".pivralink-lock" in it (which stays), which the system lets go when the run ends however it
// ends, so that a killed run never blocks the next. The run's temporaries wait in the staging
// folder ".pivralink-pending" inside it (PendingFile with StagingFolder) until Commit puts them
// in place, all or none; the next run to hold the folder undoes a commit that a killed run left
// half done, and removes its temporaries.
class OutputFolder {
public:
    OutputFolder() = default;
    // Undoes a commit left half done, removes the staging folder and lets the folder go.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Holds the folder, waiting while another run holds it; `giveUp` is asked every 50 ms of
    // the wait and ends it when it returns true. False, with `error` set, when the wait was
    // given up or the folder cannot be held.
    bool Acquire(const std::string& folder, const std::function<bool()>& giveUp, std::string& error);
    // Where the pending files of the folder's outputs are made; empty until Acquire.
    const std::string& StagingFolder() const { return staging_; }
    // Renames the finished files over their targets and removes the files `removed` (those
    // that exist), all or none: on a failure, whatever was done is undone. The targets and
    // the removed files must be in the folder.
    bool Commit(const std::vector<PendingFile*>& files, const std::vector<std::string>& removed,
                std::string& error);

private:
    bool Recover(std::string& error);
    bool Undo(std::string& error);
    void Release();
    std::string folder_, staging_;
    int lock_ = -1;
};

// True when both paths exist and name the same file (links followed).
bool SameFile(const std::string& a, const std::string& b);
// The first of `outputs` that is one of `inputs`, with the input it is, or false.
bool FindOutputThatIsAnInput(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs, std::string& output,
                             std::string& input);

}  // namespace kelvane::files
