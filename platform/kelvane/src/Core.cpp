#include "kelvane/Core.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "kelvane/Database.h"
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
    std::ofstream out;
    std::string path;
    int depth = 0;
};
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

bool StrakeCore::IsInitialized() {
    std::lock_guard lock(Core().mutex);
    return Core().initialized;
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

std::string ExportLogger::LogFolder() {
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s && s[0] == '/')
        return std::string(s) + "/pivralink/logs";
    if (const char* h = std::getenv("HOME"); h && *h && h[0] == '/')
        return std::string(h) + "/.local/state/pivralink/logs";
    return (fs::temp_directory_path() / ("pivralink-" + std::to_string(getuid())) / "logs")
        .string();
}

bool ExportLogger::Initialize(const std::string& title) {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    log.out.close();
    log.path.clear();
    log.depth = 0;
    std::string name = link::StringUtils::NormalizationFileName(title);
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    std::error_code ec;
    fs::path folder = LogFolder();
    fs::create_directories(folder, ec);
    fs::path file = folder / (name + ".log");
    log.out.open(file, std::ios::binary | std::ios::trunc);
    if (!log.out) return false;
    log.path = file.string();
    log.out << title << '\n';
    log.out.flush();
    return bool(log.out);
}

void ExportLogger::WriteLine(const std::string& text) {
    auto& log = Log();
    std::lock_guard lock(log.mutex);
    if (!log.out.is_open()) return;
    log.out << std::string(2 * log.depth, ' ') << text << '\n';
    log.out.flush();
}

void ExportLogger::EnterSection() {
    std::lock_guard lock(Log().mutex);
    ++Log().depth;
}

void ExportLogger::LeaveSection() {
    std::lock_guard lock(Log().mutex);
    if (Log().depth > 0) --Log().depth;
}

void ExportLogger::Close() {
    std::lock_guard lock(Log().mutex);
    Log().out.close();
    Log().path.clear();
    Log().depth = 0;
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
