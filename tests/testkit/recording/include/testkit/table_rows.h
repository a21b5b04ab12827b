#pragma once
// The rows of a table file of the schema or of the generator: one row per line, fields between
// `|` with the blanks around them dropped; blank lines and lines starting with `#` skipped.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testkit {

inline std::vector<std::vector<std::string>> tableRows(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '|');) {
            const size_t b = c.find_first_not_of(' '), e = c.find_last_not_of(' ');
            cols.push_back(b == std::string::npos ? std::string() : c.substr(b, e - b + 1));
        }
        rows.push_back(std::move(cols));
    }
    return rows;
}

// The same, for a table whose every row has `columns` fields: a row of another size is a fault of
// the generator and stops the test at once.
inline std::vector<std::vector<std::string>> tableRows(const char* path, size_t columns) {
    auto rows = tableRows(path);
    for (const auto& cols : rows)
        if (cols.size() != columns)
            throw std::runtime_error(std::string(path) + ": a row of " + std::to_string(cols.size()) + " fields");
    return rows;
}

// The blank-separated words of a field; a "-" stands for no word.
inline std::vector<std::string> fieldWords(const std::string& field) {
    std::vector<std::string> words;
    std::stringstream ss(field);
    for (std::string w; ss >> w;)
        if (w != "-") words.push_back(w);
    return words;
}

}  // namespace testkit
