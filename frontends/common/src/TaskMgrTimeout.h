// The waits of the task-manager connection as the environment sets them.
#pragma once

#include <optional>
#include <string>

namespace frontends::taskmgr {

// Why a value of the waits' variables is not taken.
inline constexpr const char* kNoSeconds = "is no number of seconds above 0 and up to 86400";

// The value of `variable` where it is set but not taken (the empty one too); none where it is
// unset or taken.
std::optional<std::string> UntakenValue(const char* variable);

}  // namespace frontends::taskmgr
