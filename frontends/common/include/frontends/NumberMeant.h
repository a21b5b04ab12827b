// What the refusal of a number says of the number meant, where a decimal comma was written, as
// many write one, or the number was written in another form (an exponent, another script's digits,
// a unit after it).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontends {

// How the number refused was written.
enum class NumberWriting {
    // As a settings file writes one: spaces about it; a comma is meant only where the number it is
    // read as a point in is taken.
    InSettings,
    // Bare, as the environment sets seconds: each number meant is said where it is taken.
    Bare,
};
// In either, points may part the thousands before the comma ("1.250,5"), where they part them in
// threes.

// Where `text` is a number written with a decimal comma, or with a comma between its thousands,
// the numbers meant that `taken` takes, as the refusal adds them: " (the decimal sign is a point:
// 2.5)"; nothing where none is.
std::string WithTheNumberMeant(std::string_view text, NumberWriting writing,
                               const std::function<bool(const std::string&)>& taken);

// Where `text` is a number written with characters that look like a number's (full-width digits,
// the letter O for a zero, U+2212 MINUS SIGN for "-") or in digits of another script, which `taken`
// takes once each is taken for the one it looks like, a digit for its value: those characters,
// each with the one it is taken for, and the number meant in the digits 0 to 9, as the refusal adds
// them: " (it holds the letter "O", which looks like "0"; the number meant is 100)", " (it holds
// U+0665 ARABIC-INDIC DIGIT FIVE, which is the digit 5; the number meant is 150)"; nothing where it
// is none.
std::string WithTheLookAlikesMeant(std::string_view text, const std::function<bool(const std::string&)>& taken);

// A unit that a number may be written with, and how many of what is read one of it makes: "ms",
// 1 / 1000 of a second where seconds are read.
struct NumberUnit {
    std::string_view name;  // in lower case, compared in any letter case; one of another script as written
    double times = 1, per = 1;
};

// A number as it is written otherwise than in the digits 0 to 9, a point before a fraction (a
// minus sign before it is of that form): each way, as the refusal says them ("with a plus sign
// and with an exponent"; empty for none), and the number meant, where it is plain: its value and
// its text in that form ("1000").
struct NumberForm {
    std::string otherwise;
    std::optional<double> number;
    std::string decimal;
};

// Of a text that is a number: with white space about it, a sign, in hexadecimal ("0x10"), with an
// exponent, in the digits of another script (U+0665 ARABIC-INDIC DIGIT FIVE), with a sign
// between its thousands ("1_000", "1 000", and commas before a point: "1,000.5"), a point with no
// digit on one side of it ("5.", ".5") or one of `units` after it ("5 s"), how it is written; none
// for a text that is no number (a comma in it too that no point follows, which may be a decimal
// comma: WithTheNumberMeant tells that).
std::optional<NumberForm> NumberWritten(std::string_view text, const std::vector<NumberUnit>& units);

// Of a text that is a duration as ISO 8601 writes one, in weeks, days, hours, minutes and seconds
// ("PT45S", "PT1M30S", "P1D", in any letter case, a fraction after a point or a comma, blanks
// about it as about a number), how it is
// written and the seconds it means; none for another text, and for one in years or months, whose
// seconds are not plain.
std::optional<NumberForm> DurationWritten(std::string_view text);

}  // namespace frontends
