// A project file's content in a form that compares whole projects (ProjectContent.cpp).
#pragma once

#include <string>
#include <vector>

namespace fetest {

// The project's elements with every id replaced by what it names, sorted: two projects are the
// same when these agree, whatever ids and shape order they got.
std::vector<std::string> ProjectContent(const std::string& path);

}  // namespace fetest
