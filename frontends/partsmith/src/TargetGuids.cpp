// What a target that selects no part is told: the part whose GUID it writes in another form, or
// in other characters, or why its text is no GUID.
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
    std::string form;
    for (size_t i = 0; i < ways.size(); ++i) (form += i == 0 ? "" : i + 1 == ways.size() ? " and " : ", ") += ways[i];
    return form;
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

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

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
        if (i < t.size() && IsHexDigit(t[i])) ++digits;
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
    const auto other = std::find_if(t.begin(), t.end(), [](char c) { return !IsHexDigit(c) && c != '-'; });
    if (other != t.end()) {
        const auto at = static_cast<size_t>(other - t.begin());
        return frontends::Quoted(t.substr(at, std::max<size_t>(kelvane::Utf8Length(t.substr(at)), 1))) +
               " is no hexadecimal digit";
    }
    const auto count = static_cast<size_t>(std::count_if(t.begin(), t.end(), IsHexDigit));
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
        const std::string guid = "PartsGuid " + frontends::Quoted(target.partsGuid);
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
            if (other.UniqueID != plain) said += " (the link file gives " + frontends::Quoted(other.UniqueID) + ")";
        } else if (!same) {
            // No GUID as it is written: one in other characters, or why it is none.
            if (std::optional<std::string> alike = AlikeGuid(target.partsGuid, parts))
                said = guid + " " + *alike;
            else if (std::string why = NoGuid(target.partsGuid); !why.empty())
                said = guid + " is no GUID: " + why + "; it selects no part";
        }
        frontends::LogNotice(targets->PlaceOf(target).Say(said));
    }
}

}  // namespace partsmith
