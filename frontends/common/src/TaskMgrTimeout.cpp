// How long the task-manager connection waits, for the task manager and for a batch, as the
// environment sets it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TaskMgrSystem.h"
#include "TaskMgrTimeout.h"
#include "frontends/NumberMeant.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"

namespace frontends {

// A number of seconds as a user writes one: decimal digits, a fraction after a point allowed
// ("30", "2.5"); no sign, exponent, hexadecimal or space.
static std::optional<double> Seconds(std::string_view text) {
    auto digits = [](std::string_view d) {
        return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t point = text.find('.');
    if (!digits(text.substr(0, point)) || (point != std::string_view::npos && !digits(text.substr(point + 1))))
        return std::nullopt;
    double seconds = 0;
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    return seconds;
}

// The seconds that `text` sets, where they are taken.
static std::optional<double> TakenSeconds(std::string_view text) {
    std::optional<double> seconds = Seconds(text);
    if (seconds && *seconds > 0 && *seconds <= 86400) return seconds;
    return std::nullopt;
}

std::string taskmgr::NoSeconds(std::string_view value) {
    return "is no number of seconds above 0 and up to 86400" +
           WithTheNumberMeant(value, NumberWriting::Bare,
                              [](const std::string& s) { return TakenSeconds(s).has_value(); });
}

std::optional<std::string> taskmgr::UntakenValue(const char* variable) {
    const char* t = taskmgr::Os().Variable(variable);
    if (!t || TakenSeconds(t)) return std::nullopt;
    return t;
}

// The wait that `variable` sets, in seconds, or `fallback`: a value that is set but unusable is
// said in the log once (asked for at every batch, it would be said at every batch).
static std::chrono::milliseconds SetBy(const char* variable, std::chrono::milliseconds fallback) {
    if (const char* t = taskmgr::Os().Variable(variable)) {
        if (auto seconds = TakenSeconds(t))
            return std::chrono::milliseconds(static_cast<int64_t>(std::ceil(*seconds * 1000)));
        static std::mutex mutex;
        static std::map<std::string, std::string, std::less<>> said;
        std::lock_guard lock(mutex);
        if (auto it = said.find(variable); it == said.end() || it->second != t) {
            said[variable] = t;
            kelvane::ExportLogger::WriteWhenOpen(std::string(variable) + "=\"" + t + "\" " + taskmgr::NoSeconds(t) +
                                                 ": " + TaskMgrProcess::InSeconds(fallback) + " are used");
        }
    }
    return fallback;
}

std::chrono::milliseconds TaskMgrProcess::ReplyTimeout() { return SetBy(kReplyTimeoutVariable, kDefaultReplyTimeout); }

std::chrono::milliseconds TaskMgrProcess::ConnectTimeout() {
    return SetBy(kConnectTimeoutVariable, kDefaultConnectTimeout);
}

std::string TaskMgrProcess::InSeconds(std::chrono::milliseconds wait) {
    const auto ms = wait.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + (ms == 1000 ? " second" : " seconds");
}

}  // namespace frontends
