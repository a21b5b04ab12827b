// How the layer's messages name what they speak of: an error number by its text, a mode in octal,
// a user and a group by number and name. It stands below every other part of the layer, so that
// any of them may say these without reaching up to the parts that read or keep files.
#pragma once

#include <sys/types.h>

#include <string>

// A user and a group, as the layer's users name them too.
#include "kelvane/files/Named.h"

namespace kelvane::files::detail {

// For the lines of the log and the reasons the layer gives: an error number's text, and a mode in
// octal ("0640").
std::string Said(int err);
std::string Octal(mode_t mode);

}  // namespace kelvane::files::detail
