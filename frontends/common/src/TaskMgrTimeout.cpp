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
#include <vector>

#include "TaskMgrSystem.h"
#include "TaskMgrTimeout.h"
#include "frontends/NumberMeant.h"
#include "frontends/TaskMgrProcess.h"
#include "kelvane/Core.h"
#include "kelvane/Error.h"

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
    auto taken = [](const std::string& s) { return TakenSeconds(s).has_value(); };
    // The units a wait may be written in, as a number of seconds is meant of them.
    static const std::vector<NumberUnit> units{{"s", 1, 1},
                                               {"sec", 1, 1},
                                               {"secs", 1, 1},
                                               {"second", 1, 1},
                                               {"seconds", 1, 1},
                                               {"ms", 1, 1000},
                                               {"msec", 1, 1000},
                                               {"millisecond", 1, 1000},
                                               {"milliseconds", 1, 1000},
                                               {"min", 60, 1},
                                               {"mins", 60, 1},
                                               {"minute", 60, 1},
                                               {"minutes", 60, 1},
                                               {"h", 3600, 1},
                                               {"hr", 3600, 1},
                                               {"hour", 3600, 1},
                                               {"hours", 3600, 1},
                                               // and as Japanese and Chinese write them
                                               {"秒", 1, 1},
                                               {"ミリ秒", 1, 1000},
                                               {"毫秒", 1, 1000},
                                               {"分", 60, 1},
                                               {"分間", 60, 1},
                                               {"分钟", 60, 1},
                                               {"分鐘", 60, 1},
                                               {"時間", 3600, 1},
                                               {"小时", 3600, 1},
                                               {"小時", 3600, 1}};
    std::optional<NumberForm> form = NumberWritten(value, units);
    if (!form) form = DurationWritten(value);
    if (!form || form->otherwise.empty())
        return "is no number of seconds above 0 and up to 86400" +
               WithTheNumberMeant(value, NumberWriting::Bare, taken);
    // A number all the same: how it is written otherwise, and the seconds it means where they are taken.
    std::string said = "is a number in a form not taken, " + form->otherwise;
    const std::string written = " (seconds are written in the digits 0 to 9, with a point before a fraction";
    if (form->number && taken(form->decimal)) return said + written + ": " + form->decimal + ")";
    if (form->number) said += *form->number > 0 ? ", and above 86400" : ", and not above 0";
    return said + written + ", above 0 and up to 86400)";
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
            kelvane::ExportLogger::WriteWhenOpen(std::string(variable) + "=" + kelvane::QuotedValue(t) + " " +
                                                 taskmgr::NoSeconds(t) + ": " + TaskMgrProcess::InSeconds(fallback) +
                                                 " are used");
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
