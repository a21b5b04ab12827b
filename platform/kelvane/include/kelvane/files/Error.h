// How the file layer tells: kelvane's Error and Result (kelvane/Error.h), and where it says what
// it did on its own.
#pragma once

#include <functional>
#include <string>

#include "kelvane/Error.h"

namespace kelvane::files {

using kelvane::Error;
using kelvane::Result;

// Where the file layer says what it did on its own: what it undid, removed, kept or left alone of
// what an earlier run left. Empty: nowhere.
using LogLine = std::function<void(const std::string&)>;

}  // namespace kelvane::files
