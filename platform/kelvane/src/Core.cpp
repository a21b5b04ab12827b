#include "kelvane/Core.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "kelvane/DatabaseStore.h"
#include "kelvane/LookAlike.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/Shown.h"
#include "kelvane/StringUtils.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Paths.h"
#include "kelvane/files/PendingFile.h"

namespace kelvane {

std::string StrakeSetting::ProjectTemplatesFolder;

namespace {
// What ICU lacks, found when a message first asks for it, is said in the log, which keeps it until
// it opens.
[[maybe_unused]] const bool kIcuLogged = (UseIcuLog(&ExportLogger::WriteWhenOpen), true);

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
    files::Fd fd;
    std::atomic<bool> open{false};  // fd is open, for the callers that write from many threads
    std::string path;
    bool failureSaid = false;       // a failed write was said on the standard error
    std::vector<std::string> kept;  // lines waiting for a log to open
    size_t notKept = 0;             // lines beyond ExportLogger::kMaxKeptLines
    LastFailure failure;            // of the last call to open the log or make its folder
};
// Sections nest per thread, so that workers writing at once keep their own indentation.
thread_local int logDepth = 0;
LogState& Log() {
    // Never destroyed: a log still open at exit is closed by the system, not through a file layer
    // that may be gone by then.
    static LogState* s = new LogState;
    return *s;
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

// Writes to a descriptor as write(2) does.
using WriteCall = ssize_t (*)(int fd, const void* bytes, size_t size);
ssize_t SystemWrite(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }
// The log's file is the file layer's: written through its seam.
ssize_t FileLayerWrite(int fd, const void* bytes, size_t size) { return files::Os().Write(fd, bytes, size); }

// One line written in pieces through a small buffer, without allocating, so that a log line
// can still be written when memory has run out.
class LineWriter {
public:
    LineWriter(int fd, WriteCall write) : fd_(fd), write_(write) {}

    void Plain(std::string_view text) {
        for (char c : text) Put(&c, 1);
    }

    // What would not show as itself is escaped: control characters, bytes that are no UTF-8
    // (\xff) or that make a code point of a plane that holds no character, characters that look
    // like a space or like nothing (\u00a0), and a letter that would be taken for one of the
    // script of most of its word (the Cyrillic \u0430 in "P\u0430rameter").
    void Escaped(std::string_view text) {
        auto letter = [](char c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26u; };
        for (size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                // A word of ASCII alone, as most are, shows as it is: put whole.
                if (letter(static_cast<char>(c))) {
                    size_t end = i + 1;
                    while (end < text.size() && (letter(text[end]) || static_cast<unsigned>(text[end] - '0') < 10u))
                        ++end;
                    if (end == text.size() || (static_cast<unsigned char>(text[end]) & 0x80) == 0) {
                        Run(text.substr(i, end - i));
                        i = end;
                        continue;
                    }
                    i = Word(text, i);
                    continue;
                }
                if (c == '\\') Put("\\\\", 2);
                else if (c == '\n') Put("\\n", 2);
                else if (c == '\r') Put("\\r", 2);
                else if (c == '\t') Put("\\t", 2);
                else if (c < 0x20 || c == 0x7f) Hex('x', c, 2);
                else Put(text.data() + i, 1);
                ++i;
                continue;
            }
            // Past ASCII, the letters that look alike begin with the bytes of U+00C0 to U+053F or of
            // U+1E00 to U+1FFF: no other character is looked at for its word.
            if ((c >= 0xc3 && c <= 0xd4) ||
                (c == 0xe1 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xb8)) {
                if (const size_t end = Word(text, i); end > i) {
                    i = end;
                    continue;
                }
            }
            const size_t n = Utf8Length(text.substr(i));
            if (n == 0) {
                Hex('x', c, 2);
                ++i;
                continue;
            }
            const char32_t u = Utf8CodePoint(text.substr(i), n);
            if (u >= 0x40000 && u <= 0xdffff) {
                // The planes from 4 to 13 hold no character: such a code point is bytes of another
                // encoding that happen to make one of UTF-8 ("\x95" and Shift_JIS's "\xf1\x8d\x90\x8f").
                for (size_t k = 0; k < n; ++k) Hex('x', static_cast<unsigned char>(text[i + k]), 2);
            } else if (ShowsAsBlank(u)) {
                Hex(u > 0xffff ? 'U' : 'u', u, u > 0xffff ? 8 : 4);
            } else {
                Put(text.data() + i, n);
            }
            i += n;
        }
    }

    // Ends the line: 0, or the errno of the first write that failed.
    int End() {
        Put("\n", 1);
        Flush();
        return error_;
    }

private:
    // A backslash, `letter`, and the value in `digits` lower-case hexadecimal digits.
    void Hex(char letter, char32_t value, int digits) {
        static const char* hex = "0123456789abcdef";
        char e[10] = {'\\', letter};
        for (int k = 0; k < digits; ++k) e[2 + k] = hex[(value >> (4 * (digits - 1 - k))) & 15];
        Put(e, static_cast<size_t>(2 + digits));
    }

    void Put(const char* s, size_t n) {
        if (used_ + n > sizeof buf_) Flush();
        std::memcpy(buf_ + used_, s, n);
        used_ += n;
    }

    // The word that begins at `at`, whole where it keeps to one script, else each letter that
    // would be taken for one of the script of most of it escaped; where it ends (`at` for none).
    size_t Word(std::string_view text, size_t at) {
        const kelvane::Word word = WordAt(text, at);
        if (!word.mixed) {
            Run(text.substr(at, word.end - at));
            return word.end;
        }
        for (size_t i = at, n; i < word.end; i += n) {
            n = std::max<size_t>(Utf8Length(text.substr(i)), 1);
            const char32_t u = Utf8CodePoint(text.substr(i), n);
            if (LooksLikeAnother(u, word)) Hex('u', u, 4);
            else Put(text.data() + i, n);
        }
        return word.end;
    }

    // Bytes of any length, through the buffer.
    void Run(std::string_view bytes) {
        while (!bytes.empty()) {
            if (used_ == sizeof buf_) Flush();
            const size_t n = std::min(bytes.size(), sizeof buf_ - used_);
            Put(bytes.data(), n);
            bytes.remove_prefix(n);
        }
    }

    void Flush() {
        const char* p = buf_;
        while (used_ > 0) {
            ssize_t n = write_(fd_, p, used_);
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
    WriteCall write_;
    char buf_[512];
    size_t used_ = 0;
    int error_ = 0;
};

// The first write of a log that fails is said on the standard error, so that a user who asked
// for the log learns why it stops short; the run goes on.
void Wrote(LogState& log, int error) {
    if (error == 0 || log.failureSaid) return;
    log.failureSaid = true;
    LineWriter say(STDERR_FILENO, SystemWrite);
    say.Plain("the export log is incomplete: cannot write \"");
    say.Escaped(log.path);
    say.Plain("\": ");
    say.Escaped(std::strerror(error));
    say.End();
}
int WriteLine(int fd, WriteCall write, std::string_view text, size_t indent) noexcept {
    LineWriter line(fd, write);
    for (size_t i = 0; i < indent; ++i) line.Plain(" ");
    line.Escaped(text);
    return line.End();
}

// A line of the log, `indent` spaces in.
void WriteLogLine(LogState& log, std::string_view text, size_t indent = 0) noexcept {
    Wrote(log, WriteLine(log.fd.Get(), FileLayerWrite, text, indent));
}
}  // namespace

int WriteEscapedLine(int fd, std::string_view text, size_t indent) noexcept {
    return WriteLine(fd, SystemWrite, text, indent);
}

std::string ExportLogger::LogFolder() { return TheLogFolder().Path(); }

bool ExportLogger::MakeFolder() {
    Error e = TheLogFolder().Make();
    std::lock_guard lock(Log().mutex);
    return Log().failure.Keep(std::move(e));
}

Error ExportLogger::Failure() {
    std::lock_guard lock(Log().mutex);
    return Log().failure.Get();
}

std::string ExportLogger::FilePathFor(const std::string& title) {
    std::string name = link::StringUtils::NormalizationFileName(title);
    if (!files::IsPlainName(name)) name = "_" + name;
    return files::JoinPath(LogFolder(), name + ".log");
}

namespace {
// Initialize, with the log's mutex held.
Error OpenLog(LogState& log, const std::string& title) {
    log.fd.Reset();
    log.open = false;
    log.path.clear();
    log.failureSaid = false;
    logDepth = 0;
    if (Error e = TheLogFolder().Make()) return e;
    std::string file = ExportLogger::FilePathFor(title);
    // A new file of its own, renamed over an older log: a link planted under the log's name
    // is replaced, not written through.
    Result<files::Fd> made = files::ReplaceWithNewFile(file);
    if (!made.HasValue()) return made.Failure();
    log.fd = std::move(made).Value();
    log.open = true;
    log.path = file;
    WriteLogLine(log, title);
    for (const auto& line : log.kept) WriteLogLine(log, line);
    if (log.notKept > 0) WriteLogLine(log, "and " + std::to_string(log.notKept) + " more lines before the log opened");
    log.kept.clear();
    log.notKept = 0;
    return {};
}
}  // namespace

bool ExportLogger::Initialize(const std::string& title) {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    return log.failure.Keep(OpenLog(log, title));
}

bool ExportLogger::IsOpen() noexcept { return Log().open.load(std::memory_order_relaxed); }

void ExportLogger::WriteLine(std::string_view text) noexcept {
    auto& log = Log();
    if (!IsOpen()) return;
    std::lock_guard lock(log.mutex);
    if (!log.fd) return;
    WriteLogLine(log, text, 2 * static_cast<size_t>(logDepth));
}

void ExportLogger::WriteWhenOpen(std::string_view text) noexcept {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.fd) {
        WriteLogLine(log, text, 2 * static_cast<size_t>(logDepth));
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
    Log().fd.Reset();
    Log().kept.clear();
    Log().notKept = 0;
    Log().open = false;
    Log().path.clear();
    logDepth = 0;
}

std::string ExportLogger::FilePath() {
    std::lock_guard lock(Log().mutex);
    return Log().path;
}

std::string StrakeParameterInfo::SpecTypeId() const { return RevitEnum::ParameterType::Name(type_); }
std::string StrakeParameterInfo::GroupTypeId() const { return RevitEnum::BuiltInParameterGroup::Name(group_); }

}  // namespace kelvane
