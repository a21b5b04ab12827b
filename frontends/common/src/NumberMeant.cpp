// What the refusal of a number says of the number meant, where a decimal comma was written or the
// number was written in another form.
#include "frontends/NumberMeant.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "kelvane/Characters.h"
#include "kelvane/Joined.h"
#include "kelvane/LookAlike.h"
#include "kelvane/Math.h"
#include "kelvane/Utf8.h"

namespace frontends {

namespace {

// The blanks of ASCII that may stand about a number.
constexpr std::string_view kBlanks = " \t\r\n\v\f";

// A blank about a number: one of ASCII, or a space of Unicode (white space by its properties), as
// text pasted from elsewhere or typed in East Asian input ends in: the no-break space, the
// ideographic space.
bool IsBlank(char32_t u) {
    return (u < 0x80 && kBlanks.find(static_cast<char>(u)) != std::string_view::npos) || u == 0x85 || u == 0xa0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 || u == 0x202f || u == 0x205f ||
           u == 0x3000;
}

// The length of the blank that `t` begins with (`atEnd`: ends with), in bytes; 0 where it is none.
size_t BlankAt(std::string_view t, bool atEnd, char32_t& u) {
    size_t at = 0;
    if (atEnd) {
        at = t.size();
        do --at;
        while (at > 0 && (static_cast<unsigned char>(t[at]) & 0xc0) == 0x80);
    }
    const size_t n = kelvane::Utf8Length(t.substr(at));
    if (n == 0 || (atEnd && at + n != t.size())) return 0;
    u = kelvane::Utf8CodePoint(t.substr(at), n);
    return IsBlank(u) ? n : 0;
}

// Characters as the ways a number is written name them, each once: one of ASCII quoted, any other by
// its name.
std::string Named(const std::vector<char32_t>& characters) {
    std::vector<std::string> named;
    for (char32_t u : characters)
        named.push_back(u < 0x80 ? kelvane::Quoted(std::string(1, static_cast<char>(u))) : kelvane::UnicodeName(u));
    return kelvane::Joined(named);
}

void AddOnce(std::vector<char32_t>& characters, char32_t u) {
    if (std::find(characters.begin(), characters.end(), u) == characters.end()) characters.push_back(u);
}

// The signs that part a number's thousands, as some write them: "1_000", "1'000", "1 000" (the
// space, the no-break space, the thin and the narrow no-break space), and Arabic's.
bool PartsThousands(char32_t u) {
    return u == '_' || u == '\'' || u == ' ' || u == 0xa0 || u == 0x2009 || u == 0x202f || u == 0x66c;
}

// The points before a fraction: ASCII's, Arabic's decimal separator and the full-width full stop.
bool IsPoint(char32_t u) { return u == '.' || u == 0x66b || u == 0xff0e; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A number in the digits 0 to 9, a point before a fraction, in as few of them as give it again.
std::string Decimal(double v) {
    char text[400];  // the longest: 309 digits of the largest double, or 1e-300's 300 after the point
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

// A number written in the digits of any script, its parts each in the digits 0 to 9, and what in it
// is written otherwise than in them with a point before a fraction.
struct Digits {
    std::string whole, fraction, exponent;  // the exponent with its minus sign, where it has one
    bool pointed = false, exponented = false;
    std::vector<char32_t> others, parting;  // the digits of other scripts; the signs between thousands
    char32_t point = 0;                     // the point, where it is not ASCII's
};

// The digits of a text that is a number without sign or unit: a whole part, its thousands parted
// or not (each group three digits, after a first of one to three; by commas too where `commas`), a
// fraction after a point and an exponent; none for another text.
std::optional<Digits> ReadDigits(std::string_view t, bool commas) {
    Digits d;
    enum { Whole, Fraction, Exponent } part = Whole;
    bool exponentSign = false;
    size_t group = 0;  // the digits since the last sign between thousands, or since the start
    auto groupsWhole = [&] { return d.parting.empty() || group == 3; };
    for (size_t i = 0, n; i < t.size(); i += n) {
        if ((n = kelvane::Utf8Length(t.substr(i))) == 0) return std::nullopt;
        const char32_t u = kelvane::Utf8CodePoint(t.substr(i), n);
        if (const int value = kelvane::DigitValue(u); value >= 0) {
            if (u >= 0x80) AddOnce(d.others, u);
            (part == Whole ? d.whole : part == Fraction ? d.fraction : d.exponent) += static_cast<char>('0' + value);
            ++group;
        } else if (part == Whole && (PartsThousands(u) || (commas && u == ','))) {
            if (group == 0 || group > 3 || !groupsWhole()) return std::nullopt;
            AddOnce(d.parting, u);
            group = 0;
        } else if (part == Whole && IsPoint(u) && groupsWhole()) {
            part = Fraction, d.pointed = true;
            if (u != '.') d.point = u;
        } else if (part != Exponent && (u == 'e' || u == 'E') && !(d.whole.empty() && d.fraction.empty()) &&
                   (part == Fraction || groupsWhole())) {
            part = Exponent, d.exponented = true;
        } else if (part == Exponent && d.exponent.empty() && !exponentSign && (u == '+' || u == '-')) {
            exponentSign = true;
            if (u == '-') d.exponent += '-';
        } else {
            return std::nullopt;
        }
    }
    if ((d.whole.empty() && d.fraction.empty()) || (part == Whole && !groupsWhole()) ||
        (d.exponented && d.exponent.find_first_of("0123456789") == std::string::npos))
        return std::nullopt;
    return d;
}

// Each way in which the digits are written otherwise, as a refusal says it.
void AddWays(const Digits& d, std::vector<std::string>& ways) {
    if (!d.others.empty())
        ways.push_back(std::string(d.others.size() == 1 ? "with the digit " : "with the digits ") + Named(d.others));
    if (!d.parting.empty()) ways.push_back("with " + Named(d.parting) + " between its thousands");
    if (d.point != 0) ways.push_back("with " + kelvane::UnicodeName(d.point) + " for its point");
    if (d.pointed && d.whole.empty()) ways.push_back("with no digit before its point");
    if (d.pointed && d.fraction.empty()) ways.push_back("with no digit after its point");
    if (d.exponented) ways.push_back("with an exponent");
}

// The unit that a number's text ends in, as written (none: no unit), and the text before it and
// the blanks before it; none where the text ends in letters that are no unit.
struct UnitWritten {
    const NumberUnit* unit = nullptr;
    std::string_view written;
};
std::optional<UnitWritten> UnitOf(std::string_view& t, const std::vector<NumberUnit>& units) {
    auto unit = [&](const NumberUnit& u, size_t letters) {
        const std::string_view written = t.substr(letters);
        t = t.substr(0, letters);
        while (!t.empty() && kBlanks.find(t.back()) != std::string_view::npos) t.remove_suffix(1);
        return UnitWritten{&u, written};
    };
    // A unit of another script is written as it is named ("秒"); of two that the text ends in, the
    // longer ("ミリ秒", not "秒").
    const NumberUnit* named = nullptr;
    for (const NumberUnit& u : units)
        if (!kelvane::IsAscii(u.name) && t.ends_with(u.name) && (!named || u.name.size() > named->name.size()))
            named = &u;
    if (named) return unit(*named, t.size() - named->name.size());
    size_t letters = t.size();
    while (letters > 0 && IsLetter(t[letters - 1])) --letters;
    if (letters == t.size()) return UnitWritten{};
    const std::string_view written = t.substr(letters);
    std::string name(written);
    for (char& c : name) c = static_cast<char>(c | 0x20);
    for (const NumberUnit& u : units)
        if (u.name == name) return unit(u, letters);
    return std::nullopt;
}

// Whether the points in a number's whole part part its thousands: a first group of one to three
// digits, then groups of three ("1.250", "-1.000.000"), and nothing else in it but a sign before it.
bool PointsPartThousands(std::string_view t) {
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    size_t group = 0;
    bool first = true;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            ++group;
            continue;
        }
        if (c != '.' || group == 0 || (first ? group > 3 : group != 3)) return false;
        first = false;
        group = 0;
    }
    return !first && group == 3;
}

// The blanks about a number's text: whether any is of ASCII, and the others, each once, to be
// named.
struct Blanks {
    bool ascii = false, before = false, after = false;
    std::vector<char32_t> others;
};
Blanks TakeBlanks(std::string_view& t) {
    Blanks blanks;
    for (const bool atEnd : {false, true})
        for (char32_t u; !t.empty();) {
            const size_t n = BlankAt(t, atEnd, u);
            if (n == 0) break;
            atEnd ? t.remove_suffix(n) : t.remove_prefix(n);
            (atEnd ? blanks.after : blanks.before) = true;
            if (u < 0x80) blanks.ascii = true;
            else AddOnce(blanks.others, u);
        }
    return blanks;
}

// How a refusal says the blanks about a number ("with white space after it"); empty for none.
std::string BlanksSaid(const Blanks& blanks) {
    if (!blanks.before && !blanks.after) return {};
    std::vector<std::string> named;
    if (blanks.ascii) named.push_back("white space");
    for (char32_t u : blanks.others) named.push_back(kelvane::UnicodeName(u));
    return "with " + kelvane::Joined(named) +
           (!blanks.before  ? " after it"
            : !blanks.after ? " before it"
                            : " around it");
}

// The number meant, where it is plain: its value and its text in the digits 0 to 9.
struct Meant {
    std::optional<double> number;
    std::string decimal;
};

// Of a number's text past its sign written in hexadecimal ("0x10"), the number meant (none plain
// where it is past 64 bits); none for a text in another form.
std::optional<Meant> InHexadecimal(std::string_view t, bool negative) {
    if (t.size() <= 2 || t[0] != '0' || (t[1] | 0x20) != 'x' ||
        !std::all_of(t.begin() + 2, t.end(), kelvane::IsHexDigit))
        return std::nullopt;
    Meant meant;
    uint64_t v = 0;
    if (std::from_chars(t.data() + 2, t.data() + t.size(), v, 16).ec == std::errc()) {
        meant.number = negative ? -static_cast<double>(v) : static_cast<double>(v);
        meant.decimal = Decimal(*meant.number);
    }
    return meant;
}

// Of a number's text past its sign written in digits, with a unit or none, each way in which it is
// written otherwise (added to `ways`) and the number meant; none where it is no number.
std::optional<Meant> InDecimal(std::string_view t, bool negative, bool commas, const std::vector<NumberUnit>& units,
                               std::vector<std::string>& ways) {
    const auto unit = UnitOf(t, units);
    if (!unit) return std::nullopt;
    const std::optional<Digits> d = ReadDigits(t, commas);
    if (!d) return std::nullopt;
    AddWays(*d, ways);
    if (unit->unit) ways.push_back("with the unit " + kelvane::Quoted(unit->written));
    std::string mantissa = (negative ? "-" : "") + (d->whole.empty() ? "0" : d->whole);
    if (!d->fraction.empty()) mantissa += "." + d->fraction;
    const std::string read = d->exponented ? mantissa + "e" + d->exponent : mantissa;
    Meant meant;
    double v = 0;
    if (const auto [end, ec] = std::from_chars(read.data(), read.data() + read.size(), v);
        ec == std::errc() && end == read.data() + read.size()) {
        meant.number = unit->unit ? v * unit->unit->times / unit->unit->per : v;
        // Read as written, a number is said in its own digits; made of another, in as few as
        // give it again.
        meant.decimal = d->exponented || unit->unit ? Decimal(*meant.number) : mantissa;
    }
    return meant;
}

}  // namespace

[[gnu::cold]] std::optional<NumberForm> NumberWritten(std::string_view text, const std::vector<NumberUnit>& units) {
    std::string_view t = text;
    const Blanks blanks = TakeBlanks(t);
    // A comma before the point parts the thousands ("1,000.5"); any other may be a decimal comma,
    // which WithTheNumberMeant tells.
    const size_t comma = t.rfind(',');
    const bool commas = comma != std::string_view::npos && t.find('.', comma) != std::string_view::npos;
    if (t.empty() || (comma != std::string_view::npos && !commas)) return std::nullopt;
    std::vector<std::string> ways;
    const bool negative = t.front() == '-';
    if (negative || t.front() == '+') {
        if (!negative) ways.push_back("with a plus sign");
        t.remove_prefix(1);
    }
    std::optional<Meant> meant = InHexadecimal(t, negative);
    if (meant) ways.push_back("in hexadecimal");
    else if (meant = InDecimal(t, negative, commas, units, ways); !meant) return std::nullopt;
    if (std::string said = BlanksSaid(blanks); !said.empty()) ways.push_back(std::move(said));
    return NumberForm{kelvane::Joined(ways), meant->number, meant->decimal};
}

[[gnu::cold]] std::string WithTheLookAlikesMeant(std::string_view text,
                                                 const std::function<bool(const std::string&)>& taken) {
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(kelvane::math::Trim(text), kelvane::MeantAs::Digits);
    if (looks.taken.empty() || !taken(looks.text)) return {};
    return " (it holds " + kelvane::LookAlikesNamed(looks.taken, kelvane::MeantAs::Digits) +
           "; the number meant is " + looks.text + ")";
}

[[gnu::cold]] std::optional<NumberForm> DurationWritten(std::string_view written) {
    std::string_view text = written;
    const Blanks blanks = TakeBlanks(text);
    if (text.size() < 3 || (text[0] | 0x20) != 'p') return std::nullopt;
    // Each part a number and its letter, in this order, those of the time after a "T".
    constexpr std::string_view kDate = "wd", kTime = "hms";
    constexpr double kDateSeconds[] = {604800, 86400}, kTimeSeconds[] = {3600, 60, 1};
    double seconds = 0;
    bool time = false, any = false, fraction = false;
    size_t next = 0;  // the first of the letters of the date or the time that may yet follow
    for (size_t i = 1; i < text.size();) {
        if ((text[i] | 0x20) == 't' && !time) {
            time = true, next = 0, ++i;
            if (i == text.size()) return std::nullopt;  // a time with no part
            continue;
        }
        // A fraction only in the last part.
        if (fraction) return std::nullopt;
        size_t end = i;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == ','))
            ++end;
        if (end == i || end == text.size()) return std::nullopt;
        std::string number(text.substr(i, end - i));
        std::replace(number.begin(), number.end(), ',', '.');
        double v = 0;
        if (const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
            ec != std::errc() || p != number.data() + number.size())
            return std::nullopt;
        fraction = number.find('.') != std::string::npos;
        const std::string_view letters = time ? kTime : kDate;
        const size_t at = letters.find(static_cast<char>(text[end] | 0x20), next);
        if (at == std::string_view::npos) return std::nullopt;
        seconds += v * (time ? kTimeSeconds[at] : kDateSeconds[at]);
        next = at + 1, any = true, i = end + 1;
    }
    if (!any) return std::nullopt;
    std::vector<std::string> ways{"written as ISO 8601 writes a duration"};
    if (std::string said = BlanksSaid(blanks); !said.empty()) ways.push_back(std::move(said));
    return NumberForm{kelvane::Joined(ways), seconds, Decimal(seconds)};
}

[[gnu::cold]] std::string WithTheNumberMeant(std::string_view text, NumberWriting writing,
                                             const std::function<bool(const std::string&)>& taken) {
    const bool settings = writing == NumberWriting::InSettings;
    if (settings) text = kelvane::math::Trim(text);
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {};
    std::string before(text.substr(0, comma));
    const std::string after(text.substr(comma + 1));
    bool parted = false;  // points parted the thousands before the comma
    const bool oneComma = after.find_first_of(",.") == std::string::npos;
    if (settings && !oneComma) return {};
    // Points that part no thousands ("1.5,5") leave no number plain.
    if (oneComma && before.find('.') != std::string::npos) {
        if (!PointsPartThousands(before)) return {};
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
