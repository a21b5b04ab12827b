// What the refusal of a number says of the number meant, where a decimal comma was written.
#include "frontends/NumberMeant.h"

#include "kelvane/Math.h"

namespace frontends {

[[gnu::cold]] std::string WithTheNumberMeant(std::string_view text, NumberWriting writing,
                                             const std::function<bool(const std::string&)>& taken) {
    const bool settings = writing == NumberWriting::InSettings;
    if (settings) text = kelvane::math::Trim(text);
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {};
    std::string before(text.substr(0, comma));
    const std::string after(text.substr(comma + 1));
    bool parted = false;  // points parted the thousands before the comma
    if (settings) {
        if (after.find_first_of(",.") != std::string::npos) return {};
        parted = std::erase(before, '.') > 0;
    }
    const std::string decimal = before + "." + after, whole = before + after;
    const bool thousands = parted || after.size() == 3;  // 1,250: 1.250, or 1250 as some write it
    std::string meant;
    if (taken(decimal)) meant = decimal;
    else if (settings) return {};
    // In a settings file the number read with the comma as a point is, so 1250 is too.
    if (!parted && after.size() == 3 && (settings || taken(whole))) meant += (meant.empty() ? "" : " or ") + whole;
    if (meant.empty()) return {};
    return thousands ? " (the decimal sign is a point, and no sign parts the thousands: " + meant + ")"
                     : " (the decimal sign is a point: " + meant + ")";
}

}  // namespace frontends
