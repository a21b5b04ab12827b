// The markers by which a run says that it uses a staging folder or a working folder.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "Names.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/WorkingFolders.h"

using namespace fetest;
using kelvane::Quoted;
using kelvane::files::Error;
using kelvane::files::OutputFolder;

namespace {

// ---------------------------------------------------------------- markers that cannot be probed

// Fails the lock, or the opening, of a marker with the error given.
class MarkerFaults final : public ForwardingFileSystem {
public:
    int lockError = 0, openError = 0;
    int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
        if (openError && std::string(name) == ".pivralink-in-use" && !(flags & O_CREAT)) return errno = openError, -1;
        int fd = ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        if (fd >= 0 && std::string(name) == ".pivralink-in-use") markers_.insert(fd);
        return fd;
    }
    int Close(int fd) override {
        markers_.erase(fd);
        return ForwardingFileSystem::Close(fd);
    }
    int Lock(int fd, int operation) override {
        if (lockError && markers_.count(fd)) return errno = lockError, -1;
        return ForwardingFileSystem::Lock(fd, operation);
    }

private:
    std::set<int> markers_;
};

// A marker whose lock cannot be tried, or that cannot be opened, may be held by a run that lives:
// neither a staging folder nor a working folder is then taken; the error says why.
TEST(Markers, AMarkerThatCannotBeProbedIsTakenAsLive) {
    struct Case {
        const char* name;
        int lockError, openError;
        const char* cause;
    };
    for (const auto& c : std::vector<Case>{{"no locks left", ENOLCK, 0, "No locks available"},
                                           {"no descriptors left", 0, EMFILE, "Too many open files"}}) {
        fetest::TempDir dir;
        dir.Write("out/.pivralink-pending/.pivralink-in-use", "");
        dir.Write("out/.pivralink-pending/file.AAAAAA", "a run's output");
        const std::string id = kelvane::files::detail::NewWorkingFolderName();
        dir.Write(id + "/.pivralink-in-use", "");
        dir.Write(id + "/data", "a run's data");
        MarkerFaults faults;
        faults.lockError = c.lockError;
        faults.openError = c.openError;
        Error e;
        std::vector<std::string> log;
        {
            UsingFileSystem use(faults);
            OutputFolder out;
            e = out.Acquire(dir / "out", {});
            kelvane::files::RemoveAbandonedFolders(dir.path(), [&](const std::string& l) { log.push_back(l); });
        }
        EXPECT_EQ(e.Text(), "cannot tell whether a run uses " + Quoted(dir / "out/.pivralink-pending") + ": " + c.cause)
            << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "out/.pivralink-pending/file.AAAAAA"), "a run's output") << c.name;
        EXPECT_EQ(log, std::vector<std::string>{"cannot tell whether a run uses " + Quoted(dir / id) + ": " + c.cause})
            << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / (id + "/data")), "a run's data") << c.name;
    }
}

}  // namespace
