// What a target that selects no part is told: the part whose GUID it writes in another form, in
// other characters or as a C initialiser, or why its text is no GUID.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FamilyStages.h"
#include "frontends/CommandLine.h"
#include "frontends/RunFrame.h"
#include "kelvane/Characters.h"
#include "kelvane/Joined.h"
#include "kelvane/LookAlike.h"
#include "kelvane/OneForm.h"
#include "kelvane/Utf8.h"

namespace partsmith {

using kelvane::link::RevitParts;
namespace math = kelvane::math;

namespace {

// The GUID of a text of the URN form, "urn:uuid:" (in any letter case) before it; none for
// another text.
std::optional<std::string_view> UrnGuid(std::string_view text) {
    constexpr std::string_view kUrn = "urn:uuid:";
    const std::string_view t = math::Trim(text);
    if (t.size() < kUrn.size() ||
        !std::equal(kUrn.begin(), kUrn.end(), t.begin(), [](char a, char b) { return a == (b | 0x20); }))
        return std::nullopt;
    return t.substr(kUrn.size());
}

// How a GUID's text is written otherwise than the parts' GUIDs that the targets are compared
// with (small letters, 8-4-4-4-12, no braces): "in braces and in capitals"; empty when it is not.
std::string OtherFormOf(std::string_view text) {
    std::vector<const char*> ways;
    std::string_view t = math::Trim(text);
    if (t.size() != text.size()) ways.push_back("with blanks around it");
    if (std::optional<std::string_view> urn = UrnGuid(t)) {
        ways.push_back("as a URN (\"urn:uuid:\" before the GUID)");
        t = *urn;
    }
    if (t.starts_with('{')) ways.push_back("in braces");
    if (t.starts_with('(')) ways.push_back("in parentheses");
    if (t.find('-') == std::string_view::npos) ways.push_back("without hyphens");
    if (std::any_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'F'; })) ways.push_back("in capitals");
    return kelvane::Joined(ways);
}

// Of a target's text that is a part's GUID written in other characters (full-width digits and
// letters, as a Japanese input method gives them), how it is written, the first of them named,
// and the part; none otherwise.
std::optional<std::string> AlikeGuid(const std::string& text, const std::map<std::string, const RevitParts*>& parts) {
    const std::optional<std::string> form = kelvane::OneForm(text);
    if (!form || *form == text) return std::nullopt;
    const auto same = math::GUID::TryParse(*form);
    if (!same || !parts.count(same->ToString())) return std::nullopt;
    const std::string written = same->ToString();
    std::string first;
    for (size_t i = 0, n; i < text.size() && first.empty(); i += n) {
        n = std::max<size_t>(1, kelvane::Utf8Length(std::string_view(text).substr(i)));
        const std::string character = text.substr(i, n);
        if (std::optional<std::string> one = kelvane::OneForm(character); one && *one != character)
            first = kelvane::CodePointName(kelvane::Utf8CodePoint(character, n)) + " for " + frontends::Quoted(*one);
    }
    return "is written in other characters than a GUID's, which Unicode's compatibility form (NFKC) writes as "
           "its own (" +
           first + "): it selects no part, as a target is compared as it is written; part " +
           std::to_string(parts.at(written)->ID) + " has that GUID, which a target writes " +
           frontends::Quoted(written);
}

// Of a target's text written with characters that look like a GUID's (an en dash for a hyphen, a
// Cyrillic letter for a Latin one, the letter O for a zero) or with digits of another script, and
// that is a GUID when each is taken for the one it looks like, a digit for its value: those
// characters, each named with the one it is taken for, and the part that has the GUID, or that none
// has it; none otherwise.
std::optional<std::string> LookAlikeGuid(const std::string& text,
                                         const std::map<std::string, const RevitParts*>& parts) {
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(text, kelvane::MeantAs::Digits);
    if (looks.taken.empty()) return std::nullopt;
    const auto guid = math::GUID::TryParse(UrnGuid(looks.text).value_or(looks.text));
    if (!guid) return std::nullopt;
    const std::string written = guid->ToString();
    const std::string said = "is no GUID: it holds " + kelvane::LookAlikesNamed(looks.taken, kelvane::MeantAs::Digits) +
                             "; it selects no part";
    // A digit of another script is read by its value, not by what it looks like.
    const bool byValue = std::any_of(looks.taken.begin(), looks.taken.end(),
                                     [](char32_t u) { return kelvane::ByItsValue(u, kelvane::MeantAs::Digits); });
    const std::string meant = byValue ? "the GUID that it stands for" : "the GUID that it looks like";
    if (auto part = parts.find(written); part != parts.end())
        return said + "; part " + std::to_string(part->second->ID) + " has " + meant + ", which a target writes " +
               frontends::Quoted(written);
    return said + ", and no part of the link file has " + meant + ", " + frontends::Quoted(written);
}

// The GUID that a text written as a C initialiser spells, as a program's source writes one
// ({0x6b1f2c3d, 0x4e5f, 0x4a6b, {0x8c, 0x7d, 0x9e, 0x0f, 0x1a, 0x2b, 0x3c, 0x4d}}, the last eight
// bytes in braces of their own or not); none for another text.
std::optional<math::GUID> CInitialiserGuid(std::string_view text) {
    std::string_view t = math::Trim(text);
    auto take = [&](char c) {
        t = math::Trim(t);
        if (!t.starts_with(c)) return false;
        t.remove_prefix(1);
        return true;
    };
    if (!take('{')) return std::nullopt;
    std::string digits;
    bool inner = false;
    for (size_t value = 0; value < 11; ++value) {
        if (value == 3) inner = take('{');
        t = math::Trim(t);
        if (t.size() < 3 || t[0] != '0' || (t[1] | 0x20) != 'x') return std::nullopt;
        t.remove_prefix(2);
        const size_t width = value == 0 ? 8 : value < 3 ? 4 : 2;
        size_t n = 0;
        while (n < t.size() && kelvane::IsHexDigit(t[n])) ++n;
        if (n == 0 || n > width) return std::nullopt;
        digits += std::string(width - n, '0') + std::string(t.substr(0, n));
        t.remove_prefix(n);
        if (value < 10 && !take(',')) return std::nullopt;
    }
    if ((inner && !take('}')) || !take('}') || !math::Trim(t).empty()) return std::nullopt;
    return math::GUID::TryParse(digits);
}

// Of a target's text that is a GUID written as a C initialiser, the GUID it spells and the part
// that has it, or that none has it; none otherwise.
std::optional<std::string> InitialiserGuid(std::string_view text,
                                           const std::map<std::string, const RevitParts*>& parts) {
    const std::optional<math::GUID> guid = CInitialiserGuid(text);
    if (!guid) return std::nullopt;
    const std::string spelt = guid->ToString();
    const std::string said = "is a GUID written as a C initialiser: it selects no part, as a target is compared as "
                             "it is written; it spells " +
                             frontends::Quoted(spelt);
    if (auto part = parts.find(spelt); part != parts.end())
        return said + ", the GUID of part " + std::to_string(part->second->ID) + ", which a target writes so";
    return said + ", which no part of the link file has";
}

// Why a target's text is no GUID in any form, nor a URN of one: "it is empty", "it holds 2
// GUIDs", "it has 31 hexadecimal digits, where a GUID has 32"; empty when it is one.
std::string NoGuid(std::string_view text) {
    if (text.empty()) return "it is empty";
    const std::optional<std::string_view> urn = UrnGuid(text);
    std::string_view t = math::Trim(urn.value_or(text));
    if (t.empty()) return urn ? "nothing follows its \"urn:uuid:\"" : "it holds only blanks, no GUID";
    if (math::GUID::TryParse(t)) return {};
    // The runs of digits and hyphens that hold 32 digits each.
    size_t guids = 0, digits = 0;
    for (size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && kelvane::IsHexDigit(t[i])) ++digits;
        else if (i == t.size() || t[i] != '-') {
            guids += digits == 32 ? 1 : 0;
            digits = 0;
        }
    }
    if (guids > 1)
        return "it holds " + std::to_string(guids) +
               " GUIDs, where a Family names one part (each GUID is written in a Family of its own)";
    if (t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '(' && t.back() == ')')))
        t = t.substr(1, t.size() - 2);
    const auto other = std::find_if(t.begin(), t.end(), [](char c) { return !kelvane::IsHexDigit(c) && c != '-'; });
    if (other != t.end()) {
        const auto at = static_cast<size_t>(other - t.begin());
        const size_t n = kelvane::Utf8Length(t.substr(at));
        if (n < 2) return frontends::Quoted(t.substr(at, 1)) + " is no hexadecimal digit";
        // Named, with what it looks like: shown as itself, it would be taken for that.
        const char32_t u = kelvane::Utf8CodePoint(t.substr(at), n), like = kelvane::AsciiLookAlike(u);
        std::string named = kelvane::UnicodeName(u);
        if (like != 0)
            named += ", which looks like " + frontends::Quoted(std::string(1, static_cast<char>(like))) + ",";
        return named + (like == '-' ? " is no hyphen" : " is no hexadecimal digit");
    }
    const auto count = static_cast<size_t>(std::count_if(t.begin(), t.end(), kelvane::IsHexDigit));
    if (count != 32) return "it has " + std::to_string(count) + " hexadecimal digits, where a GUID has 32";
    return "its hyphens do not part its digits in groups of 8-4-4-4-12";
}

}  // namespace

void LogTargetsOfNoPart(const PartsmithTargets* targets, const RevitContents* contents, const PartGroups& groups) {
    if (!targets) return;
    std::map<std::string, const RevitParts*> parts;  // the parts by GUID text, made once it is needed
    bool indexed = false;
    for (const auto& target : targets->Listed()) {
        if (groups.groups.count(target.partsGuid)) continue;
        if (!indexed && contents)
            for (const auto& [id, part] : contents->PartsCollection())
                if (auto guid = math::GUID::TryParse(part.UniqueID)) parts.emplace(guid->ToString(), &part);
        indexed = true;
        const std::string guid = "PartsGuid " + frontends::QuotedValue(target.partsGuid);
        const std::string_view written = UrnGuid(target.partsGuid).value_or(target.partsGuid);
        std::string said = guid + " matches no part of the link file";
        if (!target.written) {
            said = "Family has no PartsGuid: it selects no part";
        } else if (auto part = parts.find(target.partsGuid); part != parts.end()) {
            said = guid + " is the GUID of part " + std::to_string(part->second->ID) +
                   ", but no element of the link file is an instance of that part";
        } else if (auto same = math::GUID::TryParse(written); same && parts.count(same->ToString())) {
            const std::string plain = same->ToString();
            const RevitParts& other = *parts.at(plain);
            said = guid + " is written " + OtherFormOf(target.partsGuid) +
                   ": it selects no part, as a target is compared as it is written; part " + std::to_string(other.ID) +
                   " has that GUID, which a target writes " + frontends::Quoted(plain);
            if (other.UniqueID != plain)
                said += " (the link file gives " + frontends::QuotedValue(other.UniqueID) + ")";
        } else if (!same) {
            // No GUID as it is written: one in other characters or as a C initialiser, or why it is none.
            if (std::optional<std::string> alike = AlikeGuid(target.partsGuid, parts)) said = guid + " " + *alike;
            else if (std::optional<std::string> looks = LookAlikeGuid(target.partsGuid, parts))
                said = guid + " " + *looks;
            else if (std::optional<std::string> spelt = InitialiserGuid(target.partsGuid, parts))
                said = guid + " " + *spelt;
            else if (std::string why = NoGuid(target.partsGuid); !why.empty())
                said = guid + " is no GUID: " + why + "; it selects no part";
        }
        frontends::LogNotice(targets->PlaceOf(target).Say(said));
    }
}

}  // namespace partsmith
