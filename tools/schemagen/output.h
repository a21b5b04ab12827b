// Where the backends write: the generated files of one output folder, each written only when its
// text changes (so that the build recompiles only what a schema change reaches), every write
// checked, and the list of what was written for the dependency file.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace schemagen {

// A generated source or header: its opening lines, the headers it includes, the classes it only
// declares and its text.
struct Unit {
    std::vector<std::string> lead;  // the comment lines it opens with
    bool once = false;              // a header: #pragma once
    std::set<std::string> local;    // "..." includes
    std::set<std::string> system;   // <...> includes
    std::set<std::string> declared; // declarations, one each, after the includes
    std::ostringstream text;

    std::string render() const;
};

class Output {
 public:
    // The folder must exist; its subfolders are made as needed.
    explicit Output(std::string dir);

    // Writes dir/relPath unless it holds exactly `text`; throws std::runtime_error naming the file
    // when it cannot be written.
    void write(const std::string& relPath, const std::string& text);
    const std::vector<std::string>& files() const { return m_files; }
    const std::string& dir() const { return m_dir; }

 private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

// Writes path unless it holds exactly `text`; throws std::runtime_error when it cannot.
void writeIfChanged(const std::string& path, const std::string& text);

// The dependency file of a run: `target` depends on every input.
std::string depfileText(const std::string& target, const std::vector<std::string>& inputs);

}  // namespace schemagen
