// Output of the backends.
#include "output.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace schemagen {

std::string Unit::render() const {
    std::ostringstream o;
    for (const auto& l : lead) o << "// " << l << "\n";
    if (once) o << "#pragma once\n";
    if (!local.empty() || !system.empty()) o << "\n";
    for (const auto& i : local) o << "#include \"" << i << "\"\n";
    // The project's headers, then the standard library's.
    for (const bool project : {true, false})
        for (const auto& i : system)
            if ((i.find('/') != std::string::npos) == project) o << "#include <" << i << ">\n";
    if (!declared.empty()) o << "\n";
    for (const auto& d : declared) o << d << "\n";
    o << text.str();
    return o.str();
}

Output::Output(std::string dir) : m_dir(std::move(dir)) {
    std::error_code ec;
    if (!std::filesystem::is_directory(m_dir, ec))
        throw std::runtime_error("output folder " + m_dir + " does not exist");
}

void Output::write(const std::string& relPath, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(m_dir) / relPath;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw std::runtime_error("cannot make the folder of " + path.string() + ": " + ec.message());
    writeIfChanged(path.string(), text);
    m_files.push_back(path.string());
}

void writeIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string depfileText(const std::string& target, const std::vector<std::string>& inputs) {
    // Blanks in a path are escaped, as make and ninja read them.
    auto escaped = [](const std::string& p) {
        std::string o;
        for (char c : p) {
            if (c == ' ') o += '\\';
            o += c;
        }
        return o;
    };
    std::string o = escaped(target) + ":";
    for (const auto& i : inputs) o += " \\\n  " + escaped(i);
    return o + "\n";
}

}  // namespace schemagen
