// What the refusal of a number says of the number meant, where a decimal comma was written, as
// many write one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace frontends {

// How the number refused was written.
enum class NumberWriting {
    // As a settings file writes one: spaces about it, points between its thousands before the comma
    // ("1.250,5"); a comma is meant only where the number it is read as a point in is taken.
    InSettings,
    // Bare, as the environment sets seconds: each number meant is said where it is taken.
    Bare,
};

// Where `text` is a number written with a decimal comma, or with a comma between its thousands,
// the numbers meant that `taken` takes, as the refusal adds them: " (the decimal sign is a point:
// 2.5)"; nothing where none is.
std::string WithTheNumberMeant(std::string_view text, NumberWriting writing,
                               const std::function<bool(const std::string&)>& taken);

}  // namespace frontends
