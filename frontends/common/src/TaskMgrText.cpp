/*
 * Copies a text byte by byte, with line breaks as spaces and, in a field, the bar as the two UTF-8
 * bytes of "¦".
 */
#include "TaskMgrText.h"

#include "frontends/TaskMgrProcess.h"

namespace frontends {

static std::string Sanitize(const std::string& text, bool bars) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each byte counts by itself: "a\r\nb" gets two spaces.
        if (c == '\r' || c == '\n') out += ' ';
        else if (bars && c == '|') out += "\xC2\xA6";
        else out += c;
    }
    return out;
}

std::string taskmgr::ProtocolLine(const std::string& text) { return Sanitize(text, false); }

std::string TaskMgrProcess::ProtocolField(const std::string& text) { return Sanitize(text, true); }

}  // namespace frontends
