// Core library stand-in: start-up, settings, the export log and parameter descriptions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane/Error.h"
#include "kelvane/Math.h"

namespace kelvane {

class DatabaseStore;

class StrakeCore {
public:
    static bool Initialize();
    static void Uninitialize();
    // The store every database opens and saves through; the JSON store unless replaced.
    static DatabaseStore& Store();
    static void SetStore(std::shared_ptr<DatabaseStore> store);
};

struct StrakeSetting {
    // The folder of the family and project templates, with its trailing "/": Templates/ beside
    // the program in the build tree, ../share/mepbridge/Templates/ from the program's folder in
    // an installed one. Each program sets it at start-up; it is empty until then.
    static std::string ProjectTemplatesFolder;
};

// Writes the text to the descriptor as one line after `indent` spaces, its control characters
// and backslashes as escapes (\n, \r, \t, \xHH, \\), so that no text adds a line or moves a
// terminal's cursor, and what would not show as itself too (\u00a0, kelvane/Shown.h); in pieces,
// without allocating. The export log writes its lines so, and the
// programs what they say on the standard error. 0, or the errno of the first write that failed.
int WriteEscapedLine(int fd, std::string_view text, size_t indent = 0) noexcept;

// The export log: one text file per run. Lines inside a section are indented by two spaces
// per level of the writing thread, and written by WriteEscapedLine. Every call before
// Initialize, or after a failed one, writes nothing; writing never throws. The first write
// that fails (a full disk, an I/O error) is said once on the standard error with its cause;
// the lines that cannot be written are lost, and the run goes on.
class ExportLogger {
public:
    // Opens <log folder>/<title with unsafe characters replaced>.log, replacing an older
    // file, and writes the title as its first line. The log folder is LogFolder(), made
    // private to the user (MakeFolder). False when no log could be opened.
    static bool Initialize(const std::string& title);
    static void WriteLine(std::string_view text) noexcept;
    // Writes the line when a log is open; otherwise keeps it (the first kMaxKeptLines of
    // them) and writes it once a log opens, right after the title, so that what a program
    // notices before its log exists is not lost. Close drops the lines kept for a log that
    // never opened.
    static void WriteWhenOpen(std::string_view text) noexcept;
    static constexpr size_t kMaxKeptLines = 1000;
    // Whether a log is open, so that a caller need not build a line that would go nowhere.
    static bool IsOpen() noexcept;
    static void EnterSection();
    static void LeaveSection();
    static void Close();
    // The path of the open log, empty when none is open.
    static std::string FilePath();
    // The file that Initialize would open for a title.
    static std::string FilePathFor(const std::string& title);
    // $XDG_STATE_HOME/pivralink/logs, else ~/.local/state/pivralink/logs, else a folder
    // of the user's own under the temporary folder.
    static std::string LogFolder();
    // Makes the log folder or checks the one there; false when it is not the user's own.
    static bool MakeFolder();
    // Why the last call of Initialize or MakeFolder failed; no error after one that went well.
    static Error Failure();
};

class StrakeParameterInfo {
public:
    StrakeParameterInfo(std::string key, std::string name, int32_t type, int32_t group, math::GUID guid)
        : key_(std::move(key)), name_(std::move(name)), type_(type), group_(group), guid_(guid) {}

    const std::string& ParameterKey() const { return key_; }
    const std::string& Name() const { return name_; }
    int32_t Type() const { return type_; }
    int32_t Group() const { return group_; }
    const math::GUID& Guid() const { return guid_; }
    // The names of the type and the group in the core library's enumerations, or their
    // decimal numbers when they have none.
    std::string SpecTypeId() const;
    std::string GroupTypeId() const;
    StrakeParameterInfo Clone() const { return *this; }

private:
    std::string key_, name_;
    int32_t type_, group_;
    math::GUID guid_;
};

}  // namespace kelvane
