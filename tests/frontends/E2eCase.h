// The base of the end-to-end tests' fixtures: a private folder with the job folder of a case in
// it, and the one reset between the cases of a table.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace fetest {

// Removes what is in a folder; one that is not a mount point goes too.
inline void RemoveFolderOrItsContents(const std::string& folder) {
    namespace fs = std::filesystem;
    struct stat it {};
    struct stat parent {};
    std::string above = fs::path(folder).parent_path().string();
    if (::stat(folder.c_str(), &it) == 0 && ::stat(above.c_str(), &parent) == 0 && it.st_dev != parent.st_dev) {
        for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    } else {
        fs::remove_all(folder);
    }
}

class E2eCase : public ::testing::Test {
protected:
    void SetUp() override { MakeJob(); }
    // The inputs of a case, in the job folder.
    virtual void MakeJob() {}

    // The job folder as MakeJob makes it and no log folder (`stateHome`, below the test's
    // folder), for the next case of a table. A job folder that is a mount point stays, emptied.
    void StartAfresh(const std::string& stateHome = "state") {
        RemoveFolderOrItsContents(dir / "job");
        std::filesystem::remove_all(dir / stateHome);
        MakeJob();
    }

    TempDir dir;
    // The runtime folder that the runs' XDG_RUNTIME_DIR names is sockets / "run".
    SocketDir sockets;
};

}  // namespace fetest
