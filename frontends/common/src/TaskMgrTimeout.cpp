// How long a batch of the task-manager connection may take, as the environment sets it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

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

std::chrono::milliseconds TaskMgrProcess::ReplyTimeout() {
    if (const char* t = std::getenv("PIVRALINK_TASKMGR_TIMEOUT")) {
        if (auto seconds = Seconds(t); seconds && *seconds > 0 && *seconds <= 86400)
            return std::chrono::milliseconds(static_cast<int64_t>(std::ceil(*seconds * 1000)));
        // Asked for at every batch: a value is said once, not at every batch.
        static std::mutex mutex;
        static std::optional<std::string> said;
        std::lock_guard lock(mutex);
        if (said != t) {
            said = t;
            static_assert(kDefaultReplyTimeout.count() % 1000 == 0);
            kelvane::ExportLogger::WriteWhenOpen(
                "PIVRALINK_TASKMGR_TIMEOUT=\"" + *said + "\" is no number of seconds above 0 and up to 86400: " +
                std::to_string(kDefaultReplyTimeout.count() / 1000) + " seconds are used");
        }
    }
    return kDefaultReplyTimeout;
}

}  // namespace frontends
