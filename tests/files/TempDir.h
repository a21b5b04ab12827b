// A private temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fetest {

class TempDir {
public:
    TempDir() : TempDir(std::vector<std::string>{std::filesystem::temp_directory_path().string()}) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

protected:
    // Below the first of `bases` that takes a new folder.
    explicit TempDir(const std::vector<std::string>& bases) {
        for (const std::string& base : bases) {
            std::string tmpl = base + "/fe-test-XXXXXX";
            if (mkdtemp(tmpl.data())) {
                path_ = tmpl;
                return;
            }
        }
        throw std::runtime_error("mkdtemp failed");
    }

private:
    std::string path_;
};

// A TempDir for a test's sockets (a task manager's above all), whose paths can have at most 107
// bytes: a folder below a long TMPDIR would leave them no room, and the test would fail for where
// the user keeps temporary files. So it is below a short folder whatever TMPDIR says:
// /run/user/<uid> where that is the user's own and closed to others, else /tmp, and below TMPDIR's
// folder only where neither takes one.
class SocketDir : public TempDir {
public:
    SocketDir() : TempDir(Bases()) {}

private:
    static std::vector<std::string> Bases() {
        std::vector<std::string> bases;
        const std::string runtime = "/run/user/" + std::to_string(::geteuid());
        struct stat st {};
        if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0)
            bases.push_back(runtime);
        bases.push_back("/tmp");
        bases.push_back(std::filesystem::temp_directory_path().string());
        return bases;
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fetest
