/*
 * Writes fuzz inputs as files in one temporary folder, made at the first call and shared by later
 * ones.
 */
#include "fuzz_check.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace {
struct Folder {
    std::string path;
    Folder() {
        // In memory where the system has such a folder: an input is written once per execution.
        std::filesystem::path base = "/dev/shm";
        if (::access(base.c_str(), W_OK | X_OK) != 0) base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern names the real folder only after this
        // call.
        FUZZ_CHECK(::mkdtemp(pattern.data()), "a private folder can be made");
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

// The static is destroyed at normal exit, which removes the folder; a crash leaves it behind.
const std::string& privateFolder() {
    static Folder folder;
    return folder.path;
}

std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = privateFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a late write error still reaches the check below.
    out.close();
    FUZZ_CHECK(out, "the input can be written");
    return path;
}

}  // namespace fuzz
