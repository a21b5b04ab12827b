// Where the backends write: the generated files of one output folder, each written only when its
// text changes (so that the build recompiles only what a schema change reaches), every write
// checked, and the list of what was written: for the dependency file, and for the build, which
// declares exactly the files a run writes and learns them from that list alone.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace schemagen {

// A generated source or header: its opening lines, the headers it includes, the classes it only
// declares and its text.
struct Unit {
    std::vector<std::string> lead;   // the comment lines it opens with
    bool once = false;               // a header: #pragma once
    std::set<std::string> local;     // "..." includes
    std::set<std::string> system;    // <...> includes
    std::set<std::string> declared;  // declarations, one each, after the includes
    std::ostringstream text;

    std::string render() const;
};

class Output {
public:
    // The part of the build a file belongs to when a backend names none: the classes (of the
    // object model, or a module's class writers or readers and what they use).
    static constexpr const char* kClasses = "classes";

    // The folder must exist; its subfolders are made as needed.
    explicit Output(std::string dir);

    // Writes dir/relPath unless it holds exactly `text`; throws std::runtime_error naming the file
    // when it cannot be written. `part` says which part of the build compiles or reads the file
    // (a word: the build makes a library, or a test's input, of each).
    void write(const std::string& relPath, const std::string& text, const std::string& part = kClasses);
    // Every file written, as dir/relPath, in the order written.
    const std::vector<std::string>& files() const { return m_files; }
    const std::string& dir() const { return m_dir; }

    // The CMake file that names what was written, relative to the folder: every file in the order
    // written (schemagen_files), the parts in the order first written (schemagen_parts), and per
    // part its sources, headers and other files (schemagen_<part>_sources, _headers, _data).
    std::string fileList(const std::string& run) const;

private:
    struct Written {
        std::string relPath;
        std::string part;
    };
    std::string m_dir;
    std::vector<std::string> m_files;
    std::vector<Written> m_written;
};

// Writes path unless it holds exactly `text`; throws std::runtime_error when it cannot.
void writeIfChanged(const std::string& path, const std::string& text);

// The dependency file of a run: `target` depends on every input.
std::string depfileText(const std::string& target, const std::vector<std::string>& inputs);

}  // namespace schemagen
