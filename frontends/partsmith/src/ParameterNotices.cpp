// What the run says of a key of the parameter settings that names no parameter of the link file.
#include "FamilyStages.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/CommandLine.h"
#include "frontends/OtherReadings.h"
#include "frontends/RunFrame.h"
#include "frontends/XmlFiles.h"
#include "kelvane/DidYouMean.h"

namespace partsmith {

using frontends::QuotedValue;

namespace {
// The link file's keys of the group that makes family parameters, each once, in order.
std::vector<std::string_view> FamilyKeysOf(const RevitContents& contents) {
    std::set<std::string_view> all;
    for (const auto& [id, family] : contents.MEPFamilies())
        for (const auto& p : family.Parameters)
            if (PartsmithParametersSetting::IsFamilyParameter(p.ParameterKey)) all.insert(p.ParameterKey);
    return {all.begin(), all.end()};
}

// The keys of the settings that name a parameter of the link file, found before any key is told:
// one look at the settings for each of the link file's parameters, where a look at the link file
// for each key would go through all its parameters again.
std::set<std::string_view> KeysOfAParameter(const PartsmithParametersSetting& settings, const RevitContents& contents) {
    std::set<std::string_view> named;
    for (const auto& [id, family] : contents.MEPFamilies())
        for (const auto& p : family.Parameters)
            if (settings.ParameterSetting(p.ParameterKey)) named.insert(p.ParameterKey);
    return named;
}

// What every notice of a key of no parameter opens with, whatever it says next: a step of its own,
// as keys of the group and keys outside it are told it alike.
std::string NamesNoParameter(std::string_view key) {
    return "key " + QuotedValue(key) + " names no parameter of the link file: no family parameter is made of it";
}

// Of a key under another group whose name slipped too ("Family.airflow"), the key of the group it
// stands for (`meant`) being none of the link file's: the keys of the group it is nearest to, as a
// key of the group is told them, but none that the settings give themselves. Empty where none is
// near. A step of its own, as only this slip weighs the settings' own keys.
std::string SaidOfNameSlipped(const PartsmithParametersSetting& settings, const std::string& key,
                              const std::string& meant, const std::vector<std::string_view>& keys) {
    std::vector<std::string_view> free;
    for (const std::string_view k : keys)
        if (!settings.ParameterSetting(std::string(k))) free.push_back(k);
    const std::string near = frontends::NearestOf(meant, free, "key");
    if (near.empty()) return {};
    return NamesNoParameter(key) + "; " + near + " (only a key of the group Parts makes a family parameter)";
}

// What is said of a key outside the group (the load said it ignored) where it is one of the link
// file's keys of the group (`keys`) written otherwise: its name alone ("Flow"), the group parted
// from it by another sign than "." ("Parts:Flow"), or its name under another group ("Family.Flow")
// where the settings do not give the key of the group themselves. Empty for any other: a step of
// its own, as such a key is told only where it is one of those, where a key of the group always is.
std::string SaidOfKeyOutsideTheGroup(const PartsmithParametersSetting& settings, const std::string& key,
                                     const std::vector<std::string_view>& keys) {
    const std::string head = std::string(kFamilyGroup) + ".";
    const size_t dot = key.find('.');
    const bool parted = key.size() > head.size() && key.starts_with(kFamilyGroup) &&
                        std::string_view(":_ /-,;|\\").find(key[kFamilyGroup.size()]) != std::string_view::npos;
    const bool otherGroup = dot != std::string::npos && !parted;
    const std::string meant = otherGroup                       ? head + key.substr(dot + 1)
                              : parted                         ? head + key.substr(head.size())
                              : !key.starts_with(kFamilyGroup) ? head + key
                                                               : std::string();
    if (meant.empty()) return {};
    const bool known = std::find(keys.begin(), keys.end(), meant) != keys.end();
    if (otherGroup && !known) return SaidOfNameSlipped(settings, key, meant, keys);
    if (!known || (otherGroup && settings.ParameterSetting(meant))) return {};
    const std::string_view asked = meant;
    return NamesNoParameter(key) + "; " + kelvane::DidYouMeanSaid({&asked, 1}) +
           (otherGroup ? " (only a key of the group Parts makes a family parameter)"
                       : " (a key is GROUP.NAME, its group parted from its name by \".\")");
}

// What is said of a key of the group that names no parameter of the link file (of whose keys of
// the group `keys` are): the reading of the file in which it would be one of them, else the key
// nearest to it, else those keys, or how many they are. A step of its own, as every such key is
// told, with the first of those that holds.
std::string SaidOfKeyOfTheGroup(const PartsmithParametersSetting& settings, const std::string& key,
                                const std::vector<std::string_view>& keys) {
    std::string why = NamesNoParameter(key);
    if (auto misread = settings.MisreadKeyOf(key, keys))
        why +=
            "; " + frontends::MisreadSaid(misread->misread,
                                          "the key is " + kelvane::NameSaid(misread->key) + ", a key of the link file",
                                          key, settings.TextRead());
    else if (std::string near = frontends::NearestOf(key, keys, "key"); !near.empty()) why += "; " + near;
    else if (keys.empty()) why += " (no parameter of the link file is of the group Parts)";
    else if (keys.size() <= 8) why += " (the link file's keys of the group Parts: " + kelvane::Listed(keys) + ")";
    else why += " (the link file has " + std::to_string(keys.size()) + " keys of the group Parts)";
    return why;
}
}  // namespace

void LogSettingsLikeFamilyKeys(const PartsmithParametersSetting* settings, const RevitContents* contents) {
    if (!settings || !settings->LeavesKeysToTheLinkFile()) return;
    settings->SayKeysLikeFamilyKeys(contents ? FamilyKeysOf(*contents) : std::vector<std::string_view>());
}

void LogSettingsOfNoParameter(const PartsmithParametersSetting* settings, const RevitContents* contents) {
    if (!settings || !contents) return;
    const std::set<std::string_view> named = KeysOfAParameter(*settings, *contents);
    std::optional<std::vector<std::string_view>> keys;  // the link file's of the group, once one is missed
    std::vector<std::pair<const ParameterSettingItem*, std::string>> said;
    for (const auto& [key, item] : settings->ParameterSettings()) {
        const bool family = PartsmithParametersSetting::IsFamilyParameter(key);
        // One that may be of the group written otherwise is said with the keys it may be.
        if (named.count(key) || (!family && settings->LeftToTheLinkFile(key))) continue;
        if (!keys) keys = FamilyKeysOf(*contents);
        std::string why =
            family ? SaidOfKeyOfTheGroup(*settings, key, *keys) : SaidOfKeyOutsideTheGroup(*settings, key, *keys);
        if (!why.empty()) said.emplace_back(&item, std::move(why));
    }
    // In the order of the file.
    std::stable_sort(said.begin(), said.end(),
                     [](const auto& a, const auto& b) { return a.first->Offset < b.first->Offset; });
    for (const auto& [item, why] : said) frontends::LogNotice(settings->PlaceOf(*item).Say(why));
}

}  // namespace partsmith
