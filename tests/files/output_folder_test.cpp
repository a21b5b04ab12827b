// Holding an output folder: its lock, and the staging folder that the hold makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CommitRuns.h"
#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "TempDir.h"
#include "kelvane/files/Digest.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/Reading.h"

namespace fs = std::filesystem;
using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

// A run that waited on a lock file whose name was removed meanwhile does not keep a lock that
// nobody else finds: it locks the file that the name leads to now.
TEST(OutputFolderLock, ALockWhoseNameWasRemovedDuringTheWaitIsTakenAgainUnderItsName) {
    fetest::TempDir dir;
    fs::create_directory(dir / "out");
    std::optional<OutputFolder> first(std::in_place);
    Error e = first->Acquire(dir / "out", {});
    ASSERT_FALSE(e) << e.Text();
    OutputFolder second;
    int asked = 0;
    e = second.Acquire(dir / "out", [&] {
        if (asked++ == 0) {
            fs::remove(dir / "out/.pivralink-lock");
            first.reset();
        }
        return false;
    });
    ASSERT_FALSE(e) << e.Text();
    int named = ::open((dir / "out/.pivralink-lock").c_str(), O_RDWR);
    ASSERT_GE(named, 0);
    EXPECT_NE(::flock(named, LOCK_EX | LOCK_NB), 0);
    ::close(named);
}

// A run that gives up its wait for the folder gets an error, whichever run holds it: one with its
// lock, or one whose staging folder's marker is locked (its lock file since replaced).
TEST(OutputFolderLock, AHoldGivenUpWhileAnotherRunHoldsTheFolderIsAnError) {
    for (bool byMarker : {false, true}) {
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        OutputFolder first;
        int marker = -1;
        if (byMarker) {
            dir.Write("out/.pivralink-pending/.pivralink-in-use", "");
            marker = ::open((dir / "out/.pivralink-pending/.pivralink-in-use").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(marker, LOCK_EX), 0);
        } else {
            ASSERT_FALSE(first.Acquire(dir / "out", {}));
        }
        int asked = 0;
        OutputFolder second;
        Error e = second.Acquire(dir / "out", [&] { return ++asked > 0; });
        EXPECT_TRUE(e) << byMarker;
        EXPECT_EQ(e.Text(), "stopped while another run held the folder " + Quoted(dir / "out")) << byMarker;
        EXPECT_EQ(asked, 1) << byMarker;
        if (marker >= 0) ::close(marker);
    }
}

// Something other than a file under the lock's name is refused at once: a FIFO is not waited on,
// and no wait for a lock begins.
TEST(OutputFolderLock, AFifoOrAFolderAtTheLocksNameIsRefusedAsNotAFile) {
    for (bool fifo : {true, false}) {
        fetest::TempDir dir;
        fs::create_directories(dir / "out");
        if (fifo) ASSERT_EQ(::mkfifo((dir / "out/.pivralink-lock").c_str(), 0600), 0);
        else fs::create_directory(dir / "out/.pivralink-lock");
        int asked = 0;
        OutputFolder out;
        Error e = out.Acquire(dir / "out", [&] { return ++asked > 0; });
        EXPECT_EQ(e.Text(), "cannot lock the folder " + Quoted(dir / "out") + ": .pivralink-lock is not a file")
            << fifo;
        EXPECT_EQ(asked, 0) << fifo;
    }
}

// The staging folder swapped for a link between its making and its opening: the hold fails, and
// the folder that the link leads to is left as it was.
TEST(OutputFolderLock, AStagingFolderSwappedForALinkBeforeItIsOpenedIsNotHeld) {
    fetest::TempDir dir;
    fs::create_directories(dir / "out");
    dir.Write("elsewhere/notes", "notes");
    fs::permissions(dir / "elsewhere", fs::perms(0755));
    Meddler meddler;
    meddler.afterMkdir = [&](const std::string& name) {
        if (name != ".pivralink-pending") return;
        fs::remove(dir / "out/.pivralink-pending");
        fs::create_directory_symlink(dir / "elsewhere", dir / "out/.pivralink-pending");
    };
    Error e;
    {
        UsingFileSystem use(meddler);
        OutputFolder out;
        e = out.Acquire(dir / "out", {});
    }
    EXPECT_TRUE(e.Text().starts_with("cannot make the folder " + Quoted(dir / "out/.pivralink-pending") + ": "))
        << e.Text();
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir / "elsewhere")) names.push_back(f.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"notes"});
    EXPECT_EQ(fs::status(dir / "elsewhere").permissions(), fs::perms(0755));
}

// An output whose name is no file of the held folder (it holds a "/") is refused when it is made,
// before anything is looked at or made for it: no temporary waits for a commit that would refuse
// it.
TEST(OutputFolderCreate, AnOutputThatIsNoFileOfTheFolderIsRefusedAtOnce) {
    ModelFileSystem m;
    m.MakeFolder("/out");
    m.MakeFolder("/out/sub");
    m.MakeFile("/out/sub/x", "theirs");
    UsingFileSystem use(m);
    OutputFolder out;
    ASSERT_FALSE(out.Acquire("/out", {}));
    for (const std::string name : {"sub/x", "../x", "/out/x"}) {
        auto made = out.Create(name);
        ASSERT_FALSE(made.HasValue()) << name;
        EXPECT_EQ(made.Failure().Text(), "cannot write " + Quoted(kelvane::files::JoinPath("/out", name)) +
                                             ": it is not an output of \"/out\"");
        EXPECT_EQ(m.Names("/out/.pivralink-pending"), std::vector<std::string>{".pivralink-in-use"}) << name;
    }
    EXPECT_EQ(m.Files("/out/sub"), (FileMap{{"x", "theirs"}}));
}

// Once held, the folder's files are read by their names in it, as they are written: in the folder
// held, even where its path has since been given to another folder; links are followed, as a
// path's are, and what is no regular file is refused at once.
TEST(OutputFolderReads, FilesAreReadByTheirNamesInTheFolderHeld) {
    fetest::TempDir dir;
    dir.Write("out/job.pause", "held");
    dir.Write("target", "led to");
    fs::create_symlink(dir / "target", dir / "out/link");
    ASSERT_EQ(::mkfifo((dir / "out/fifo").c_str(), 0600), 0);
    OutputFolder out;
    ASSERT_FALSE(out.Acquire(dir / "out", {}));
    fs::rename(dir / "out", dir / "moved");
    dir.Write("out/job.pause", "another folder's");
    dir.Write("out/job.rvt", "another folder's");
    auto read = [&](const std::string& name) -> std::string {
        kelvane::files::Result<kelvane::files::FileBytes> bytes = out.Read(name);
        return bytes.HasValue() ? bytes.Value().bytes : bytes.Failure().Text();
    };
    EXPECT_EQ(read("job.pause"), "held");
    EXPECT_EQ(read("link"), "led to");
    EXPECT_EQ(read("fifo"), "cannot open " + Quoted(dir / "out/fifo") + ": it is not a regular file but a FIFO");
    EXPECT_EQ(read("job.rvt"), "cannot open " + Quoted(dir / "out/job.rvt") + ": " + std::strerror(ENOENT));
    EXPECT_EQ(read("../target"),
              "cannot open " + Quoted(dir / "out/../target") + ": it is not a file of " + Quoted(dir / "out"));
    struct Case {
        std::string name;
        bool exists;
    };
    for (const auto& c : std::vector<Case>{{"job.pause", true}, {"link", true}, {"fifo", true}, {"job.rvt", false}}) {
        kelvane::files::Result<bool> exists = out.Exists(c.name);
        ASSERT_TRUE(exists.HasValue()) << c.name << ": " << exists.Failure().Text();
        EXPECT_EQ(exists.Value(), c.exists) << c.name;
    }
    EXPECT_EQ(out.Exists("a/b").Failure().Text(),
              "cannot look at " + Quoted(dir / "out/a/b") + ": it is not a file of " + Quoted(dir / "out"));
}

TEST(OutputFolderReads, AFolderNotHeldReadsNothing) {
    OutputFolder out;
    EXPECT_EQ(out.Exists("job.pause").Failure().Text(),
              "cannot look at " + Quoted("job.pause") + ": it is not a file of a held folder");
    EXPECT_EQ(out.Read("job.pause").Failure().Text(),
              "cannot open " + Quoted("job.pause") + ": it is not a file of a held folder");
}

// The files of "/out" of the model, through which the files read whose names are in `growing`
// grow as they are read, as a FUSE daemon that appends to a file while it is read shows them: each
// read that reaches the end of one gets as many bytes more as it asked for. `read` counts the bytes
// that each file gave.
class GrowingFiles final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::set<std::string> growing;
    std::map<std::string, size_t> read;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        const int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && growing.count(name)) names_[fd] = name;
        return fd;
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
        ssize_t n = ForwardingFileSystem::Read(fd, buffer, size);
        auto it = names_.find(fd);
        if (it == names_.end() || n < 0) return n;
        if (n == 0) {
            std::memset(buffer, 'x', size);
            n = ssize_t(size);
        }
        read[it->second] += size_t(n);
        return n;
    }
    int Close(int fd) override {
        names_.erase(fd);
        return ForwardingFileSystem::Close(fd);
    }

private:
    std::map<int, std::string> names_;
};

// A file of the folder held that grows as it is read is read no further than the size it showed
// as the read began and a byte to tell that it grew, and refused, saying so: the digest of an
// earlier project, its read, and its backup as a commit replaces it, which then leaves every file
// as it was. Beside it, the same files read whole where they do not grow.
TEST(OutputFolderReads, AFileThatGrowsAsItIsReadIsReadNoFurtherThanItsSize) {
    for (const bool grows : {true, false}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/job.rvt", "the project");
        m.MakeFile("/out/R", "old R");
        GrowingFiles shim(m);
        if (grows) shim.growing = {"job.rvt"};
        UsingFileSystem use(shim);
        OutputFolder out;
        ASSERT_FALSE(out.Acquire("/out", {}));
        const std::string grew = "cannot read \"/out/job.rvt\": it grew while it was read, past the 11 bytes it held "
                                 "as the read began, and none of it is used: run again once whatever writes it has "
                                 "finished";
        kelvane::files::Result<std::string> digest = out.Digest("job.rvt");
        EXPECT_EQ(digest.HasValue() ? digest.Value() : digest.Failure().Text(),
                  grows ? grew : kelvane::files::ContentDigestHex("the project"));
        kelvane::files::Result<kelvane::files::FileBytes> read = out.Read("job.rvt");
        EXPECT_EQ(read.HasValue() ? read.Value().bytes : read.Failure().Text(), grows ? grew : "the project");
        PendingFile project;
        ASSERT_FALSE(WriteOutput(project, "job.rvt", "new project", &out));
        Error e = out.Commit({&project}, {"R"});
        EXPECT_EQ(e.Text(), grows ? "cannot back up \"/out/job.rvt\": it grew while it was read, past the 11 bytes it "
                                    "held as the read began, and none of it is used: run again once whatever writes it "
                                    "has finished"
                                  : "");
        out.Release();
        EXPECT_EQ(m.Files("/out"), grows
                                       ? (FileMap{{".pivralink-lock", ""}, {"R", "old R"}, {"job.rvt", "the project"}})
                                       : (FileMap{{".pivralink-lock", ""}, {"job.rvt", "new project"}}));
        // Each read took no more than a byte past the size shown.
        if (grows) {
            EXPECT_LE(shim.read["job.rvt"], 3 * 12u);
        }
    }
}

// A stop, asked between the reads of a file of the folder held, ends them: the digest and the
// read refuse the file, saying so; beside it, a run that is not stopped reads it whole.
TEST(OutputFolderReads, AStopWhileAFileIsReadEndsTheRead) {
    for (const bool stopped : {true, false}) {
        ModelFileSystem m;
        m.MakeFolder("/out");
        m.MakeFile("/out/job.rvt", "the project");
        bool stop = false;
        UsingFileSystem use(m);
        OutputFolder out;
        ASSERT_FALSE(out.Acquire("/out", [&] { return stop; }));
        stop = stopped;
        const std::string said = "cannot read \"/out/job.rvt\": the run was stopped while it read it";
        kelvane::files::Result<std::string> digest = out.Digest("job.rvt");
        EXPECT_EQ(digest.HasValue() ? digest.Value() : digest.Failure().Text(),
                  stopped ? said : kelvane::files::ContentDigestHex("the project"));
        kelvane::files::Result<kelvane::files::FileBytes> read = out.Read("job.rvt");
        EXPECT_EQ(read.HasValue() ? read.Value().bytes : read.Failure().Text(), stopped ? said : "the project");
    }
}

}  // namespace
