#include "kelvane/Core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "kelvane/Database.h"
#include "kelvane/files/Folders.h"
#include "kelvane/RevitEnum.h"

namespace fs = std::filesystem;

namespace kelvane {

std::string StrakeSetting::ProjectTemplatesFolder;
std::string StrakeSetting::FamilyCacheFolder;

namespace {
struct CoreState {
    std::mutex mutex;
    bool initialized = false;
    std::shared_ptr<DatabaseStore> store;
};
CoreState& Core() {
    static CoreState s;
    return s;
}

struct LogState {
    std::mutex mutex;
    int fd = -1;
    std::atomic<bool> open{false};  // fd >= 0, for the callers that write from many threads
    std::string path;
    bool failureSaid = false;  // a failed write was said on the standard error
    std::vector<std::string> kept;  // lines waiting for a log to open
    size_t notKept = 0;             // lines beyond ExportLogger::kMaxKeptLines
};
// Sections nest per thread, so that workers writing at once keep their own indentation.
thread_local int logDepth = 0;
LogState& Log() {
    static LogState s;
    return s;
}
}  // namespace

bool StrakeCore::Initialize() {
    std::lock_guard lock(Core().mutex);
    Core().initialized = true;
    return true;
}

void StrakeCore::Uninitialize() {
    std::lock_guard lock(Core().mutex);
    Core().initialized = false;
    ExportLogger::Close();
}

DatabaseStore& StrakeCore::Store() {
    std::lock_guard lock(Core().mutex);
    if (!Core().store) Core().store = MakeJsonDatabaseStore();
    return *Core().store;
}

void StrakeCore::SetStore(std::shared_ptr<DatabaseStore> store) {
    std::lock_guard lock(Core().mutex);
    Core().store = std::move(store);
}

namespace {
files::UserFolder TheLogFolder() { return files::UserFolderFor("XDG_STATE_HOME", ".local/state", "logs"); }

// One line written in pieces through a small buffer, without allocating, so that a log line
// can still be written when memory has run out.
class LineWriter {
public:
    explicit LineWriter(int fd) : fd_(fd) {}

    void Plain(std::string_view text) {
        for (char c : text) Put(&c, 1);
    }

    void Escaped(std::string_view text) {
        static const char* hex = "0123456789abcdef";
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\\') Put("\\\\", 2);
            else if (c == '\n') Put("\\n", 2);
            else if (c == '\r') Put("\\r", 2);
            else if (c == '\t') Put("\\t", 2);
            else if (c < 0x20 || c == 0x7f) {
                char e[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
                Put(e, 4);
            } else {
                Put(text.data() + i, 1);
            }
        }
    }

    // Ends the line: 0, or the errno of the first write that failed.
    int End() {
        Put("\n", 1);
        Flush();
        return error_;
    }

private:
    void Put(const char* s, size_t n) {
        if (used_ + n > sizeof buf_) Flush();
        std::memcpy(buf_ + used_, s, n);
        used_ += n;
    }

    void Flush() {
        const char* p = buf_;
        while (used_ > 0) {
            ssize_t n = ::write(fd_, p, used_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (error_ == 0) error_ = n < 0 ? errno : EIO;
                break;
            }
            p += n;
            used_ -= static_cast<size_t>(n);
        }
        used_ = 0;
    }

    int fd_;
    char buf_[512];
    size_t used_ = 0;
    int error_ = 0;
};

// The first write of a log that fails is said on the standard error, so that a user who asked
// for the log learns why it stops short; the run goes on.
void Wrote(LogState& log, int error) {
    if (error == 0 || log.failureSaid) return;
    log.failureSaid = true;
    LineWriter say(STDERR_FILENO);
    say.Plain("the export log is incomplete: cannot write ");
    say.Escaped(log.path);
    say.Plain(": ");
    say.Escaped(std::strerror(error));
    say.End();
}
}  // namespace

int WriteEscapedLine(int fd, std::string_view text, size_t indent) noexcept {
    LineWriter line(fd);
    for (size_t i = 0; i < indent; ++i) line.Plain(" ");
    line.Escaped(text);
    return line.End();
}

std::string ExportLogger::LogFolder() { return TheLogFolder().Path(); }

bool ExportLogger::MakeFolder(std::string& error) {
    files::Error e = TheLogFolder().Make();
    if (e) error = e.Text();
    return !e;
}

std::string ExportLogger::FilePathFor(const std::string& title) {
    std::string name = link::StringUtils::NormalizationFileName(title);
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return (fs::path(LogFolder()) / (name + ".log")).string();
}

bool ExportLogger::Initialize(const std::string& title) {
    std::string error;
    return Initialize(title, error);
}

bool ExportLogger::Initialize(const std::string& title, std::string& error) {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0) ::close(log.fd);
    log.fd = -1;
    log.open = false;
    log.path.clear();
    log.failureSaid = false;
    logDepth = 0;
    if (!MakeFolder(error)) return false;
    std::string file = FilePathFor(title);
    // A new file of its own, renamed over an older log: a link planted under the log's name
    // is replaced, not written through.
    std::string temp = (fs::path(file).parent_path() / ".log.XXXXXX").string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC | O_APPEND);
    if (fd < 0) {
        int err = errno;
        error = "cannot write in " + fs::path(file).parent_path().string() + ": " + std::strerror(err);
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int err = errno;
        error = "cannot write " + file + ": " + std::strerror(err);
        ::unlink(temp.c_str());
        ::close(fd);
        return false;
    }
    log.fd = fd;
    log.open = true;
    log.path = file;
    Wrote(log, WriteEscapedLine(fd, title));
    for (const auto& line : log.kept) Wrote(log, WriteEscapedLine(fd, line));
    if (log.notKept > 0)
        Wrote(log, WriteEscapedLine(fd, "and " + std::to_string(log.notKept) + " more lines before the log opened"));
    log.kept.clear();
    log.notKept = 0;
    return true;
}

bool ExportLogger::IsOpen() noexcept { return Log().open.load(std::memory_order_relaxed); }

void ExportLogger::WriteLine(std::string_view text) noexcept {
    auto& log = Log();
    if (!IsOpen()) return;
    std::lock_guard lock(log.mutex);
    if (log.fd < 0) return;
    Wrote(log, WriteEscapedLine(log.fd, text, 2 * static_cast<size_t>(logDepth)));
}

void ExportLogger::WriteWhenOpen(std::string_view text) noexcept {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd >= 0) {
        Wrote(log, WriteEscapedLine(log.fd, text, 2 * static_cast<size_t>(logDepth)));
        return;
    }
    try {
        if (log.kept.size() < kMaxKeptLines) {
            log.kept.emplace_back(text);
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    ++log.notKept;
}

void ExportLogger::EnterSection() { ++logDepth; }

void ExportLogger::LeaveSection() {
    if (logDepth > 0) --logDepth;
}

void ExportLogger::Close() {
    std::lock_guard lock(Log().mutex);
    if (Log().fd >= 0) ::close(Log().fd);
    Log().kept.clear();
    Log().notKept = 0;
    Log().fd = -1;
    Log().open = false;
    Log().path.clear();
    logDepth = 0;
}

std::string ExportLogger::FilePath() {
    std::lock_guard lock(Log().mutex);
    return Log().path;
}

std::string StrakeParameterInfo::SpecTypeId() const { return RevitEnum::ParameterType::Name(type_); }
std::string StrakeParameterInfo::GroupTypeId() const {
    return RevitEnum::BuiltInParameterGroup::Name(group_);
}

}  // namespace kelvane
