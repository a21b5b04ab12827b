#include "frontends/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "frontends/LanguageText.h"

namespace frontends {

namespace {
// The shared walk: "-i" takes `count` values, language arguments, then the flags.
template <typename OnFlag>
bool Walk(const std::vector<std::string>& args, std::vector<std::string*> values, OnFlag onFlag) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-i") {
            if (args.size() - i - 1 < values.size()) return false;
            for (auto* v : values) *v = args[++i];
        } else if (!a.empty() && a[0] == '/') {
            if (a == "/JP") LanguageText::CurrentLanguageType = LanguageType::JP;
            else if (a == "/CN") LanguageText::CurrentLanguageType = LanguageType::CN;
            else if (a == "/EN") LanguageText::CurrentLanguageType = LanguageType::EN;
        } else {
            onFlag(a);
        }
    }
    return !values.front()->empty();
}
}  // namespace

bool GetArgs(const std::vector<std::string>& args, std::string& inputPath,
             std::string& targetsPath, std::string& mappingPath,
             std::string& parameterSettingsPath, bool& isIndependentProcess,
             bool& isOutputLogFile, bool& isNotSkipCreate) {
    isIndependentProcess = isOutputLogFile = isNotSkipCreate = false;
    inputPath.clear();
    return Walk(args, {&inputPath, &targetsPath, &mappingPath, &parameterSettingsPath},
                [&](const std::string& a) {
                    if (a == "-ip") isIndependentProcess = true;
                    else if (a == "-log") isOutputLogFile = true;
                    else if (a == "-notskip") isNotSkipCreate = true;
                });
}

bool GetArgs(const std::vector<std::string>& args, PartsmithArgs& out) {
    return GetArgs(args, out.inputPath, out.targetsPath, out.mappingPath,
                   out.parameterSettingsPath, out.isIndependentProcess, out.isOutputLogFile,
                   out.isNotSkipCreate);
}

bool GetArgs(const std::vector<std::string>& args, bool& debugIndependentProcess,
             std::string& inputPath, bool& isOutputLogFile) {
    debugIndependentProcess = isOutputLogFile = false;
    inputPath.clear();
    return Walk(args, {&inputPath}, [&](const std::string& a) {
        if (a == "-ip") debugIndependentProcess = true;
        else if (a == "-log") isOutputLogFile = true;
    });
}

std::string FolderOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string FileNameWithoutExtension(const std::string& path) {
    auto pos = path.find_last_of('/');
    std::string name = pos == std::string::npos ? path : path.substr(pos + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    return FolderOf(buf);
}

std::string TemplatesFolder() {
    const std::string program = ProgramFolder();
    const std::string beside = program + "/Templates/";
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
    return program + "/../share/mepbridge/Templates/";
}

}  // namespace frontends
