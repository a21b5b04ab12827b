// Paths and names as the file layer takes them apart and puts them together.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace kelvane::files {

// `name` in `folder`, with one slash between them.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path and its last name: "." for a path without a folder, "/" for one
// right below the root.
std::pair<std::string, std::string> SplitPath(const std::string& path);
// The last name of a path without its last extension; a dot that begins the name begins none.
std::string FileNameWithoutExtension(const std::string& path);
// A name of one entry of a folder: not empty, not "." or "..", without "/" or NUL.
bool IsPlainName(std::string_view name);

}  // namespace kelvane::files
