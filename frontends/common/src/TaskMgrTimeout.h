// The waits of the task-manager connection as the environment sets them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frontends::taskmgr {

// Why `value`, of the waits' variables, is not taken: "is no number of seconds above 0 and up to
// 86400", with the number meant where it is one written with a decimal comma; of a number written
// in another form, "is a number in a form not taken, with an exponent (seconds are written in the
// digits 0 to 9, with a point before a fraction: 1000)".
std::string NoSeconds(std::string_view value);

// The value of `variable` where it is set but not taken (the empty one too); none where it is
// unset or taken.
std::optional<std::string> UntakenValue(const char* variable);

}  // namespace frontends::taskmgr
