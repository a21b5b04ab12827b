// The texts that go out on the line protocol, made so that none can add lines or fields to it.
#pragma once

#include <string>

namespace frontends::taskmgr {

// A line as it is sent: a line break inside it goes out as a space. (An argument is made safe
// by TaskMgrProcess::ProtocolField, which also keeps out the field's bar.)
std::string ProtocolLine(const std::string& text);

}  // namespace frontends::taskmgr
