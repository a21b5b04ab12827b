#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "SettingsReading.h"
#include "kelvane/DidYouMean.h"
#include "kelvane/LookAlike.h"
#include "kelvane/RevitEnum.h"
#include "kelvane/Utf8.h"
#include "partsmith/PartsmithParametersSetting.h"

namespace partsmith {

using namespace reading;

namespace {

std::string GroupPart(const std::string& key) { return key.substr(0, key.find('.')); }

// A key names a group and a parameter of it, GROUP.NAME: a "." with nothing before or after it
// names neither, and the group that makes family parameters without a "." names no parameter.
kelvane::Result<std::string> CheckedKey(std::string_view key) {
    const size_t dot = key.find('.');
    if (dot == std::string_view::npos ? key == kFamilyGroup : dot == 0 || dot + 1 == key.size())
        return Error::Said("names no group or no parameter (a key is GROUP.NAME): " + kelvane::QuotedValue(key));
    return std::string(key);
}

// A key of another group that may be one of the group that makes family parameters written
// otherwise: its group misspelt or in another letter case ("Prats.Flow", "parts.Flow"), or
// characters outside ASCII that look like those of ASCII in such a key (a full-width full stop in
// "Parts．Flow", whose group is then the whole key).
bool LooksLikeAFamilyKey(const std::string& key) {
    if (kelvane::LooksMisspelt(GroupPart(key), kFamilyGroup)) return true;
    if (kelvane::IsAscii(key)) return false;
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(key);
    return !looks.taken.empty() && GroupPart(looks.text) == kFamilyGroup;
}

// The keys of `known` that `key` means: the one it is, else those it is nearest to.
std::vector<std::string_view> Meant(const std::string& key, std::span<const std::string_view> known) {
    if (auto it = std::find(known.begin(), known.end(), key); it != known.end()) return {*it};
    return kelvane::NearestNames(key, known);
}

// Why a key that looks like a family key is ignored: "did you mean Parts.Flow?" of the key of
// `known` that it means once its group is mended, or once the characters that look like those of
// ASCII are taken for them (with those characters, and the one each looks like); else that only a
// key of the group makes a family parameter, with what its group is.
std::string WhyNoFamilyKey(const std::string& key, std::span<const std::string_view> known) {
    const std::string group = GroupPart(key), unseen = kelvane::UnseenIn(key);
    const std::string none = "only a key of the group " + std::string(kFamilyGroup) + " makes a family parameter";
    if (kelvane::LooksMisspelt(group, kFamilyGroup)) {
        const std::vector<std::string_view> meant = Meant(std::string(kFamilyGroup) + key.substr(group.size()), known);
        const std::string its =
            key.find('.') == std::string::npos
                ? ", and the key holds no \".\": its group is the whole key"
                : ", and its group, the text before its first \".\", is " + kelvane::QuotedValue(group);
        return (meant.empty() ? none + its : kelvane::DidYouMeanSaid(meant)) +
               (unseen.empty() ? "" : " (the key " + unseen + ")");
    }
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(key);
    const std::string holds = "the key holds " + kelvane::LookAlikesNamed(looks.taken) +
                              "; its group is the text before its first \".\", " + kelvane::QuotedValue(group);
    const std::vector<std::string_view> meant = Meant(looks.text, known);
    if (meant.empty()) return none + " (" + holds + ")";
    return kelvane::DidYouMeanSaid(meant) + " (" + holds + ", and " + none + ")";
}

// The refusal of a text that is no GUID; of one written with characters that look like a GUID's
// (the letter O for a zero, an en dash for a hyphen), with those characters and the GUID meant.
[[gnu::cold]] Error NoGuid(std::string_view text) {
    kelvane::Result<kelvane::math::GUID> read = kelvane::math::GUID::Parse(text);
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(text, kelvane::MeantAs::Digits);
    if (looks.taken.empty() || !kelvane::math::GUID::TryParse(looks.text)) return read.Failure();
    return Error::Said(read.Failure().Text() + " (it holds " +
                       kelvane::LookAlikesNamed(looks.taken, kelvane::MeantAs::Digits) + "; the GUID meant is " +
                       kelvane::Quoted(kelvane::math::Trim(looks.text)) + ")");
}

// A GUID of the settings.
kelvane::Result<kelvane::math::GUID> ToGuid(std::string_view text) {
    if (const std::optional<kelvane::math::GUID> guid = kelvane::math::GUID::TryParse(text)) return *guid;
    return NoGuid(text);
}

}  // namespace

bool ParameterSettingItem::Load(const pugi::xml_node& parameterElement, const frontends::SettingsFile& file) {
    return failure_.Keep(ForEachElementUntilFailure(parameterElement, [&](const pugi::xml_node& child) {
        bool group = Named(child, "Group");
        if (!group && !Named(child, "Guid")) return file.Unknown(child, {"Group", "Guid"}), Error();
        if (Text(child).empty()) return file.Ignored(child, "it is empty"), Error();
        file.Leaf(child);
        if (group)
            return ReadInto(file.ReadText(child,
                                          [](std::string_view text) {
                                              return conv::ToEnum(
                                                  text, kelvane::RevitEnum::BuiltInParameterGroup::Names(), true);
                                          }),
                            Group);
        return ReadInto(file.ReadText(child, ToGuid), Guid);
    }));
}

bool PartsmithParametersSetting::Load(const std::string& fileName, const frontends::Notice& notice) {
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error PartsmithParametersSetting::Read(const std::string& fileName, const frontends::Notice& notice) {
    keysLikeFamilyKeys_.clear();
    leftToTheLinkFile_.clear();
    SettingsFile file(fileName, notice,
                      {{"Header", "the root"},
                       {"ParameterSettings", "the root"},
                       {"Prefix", "Header"},
                       {"ParameterSetting", "ParameterSettings"},
                       {"Group", "ParameterSetting"},
                       {"Guid", "ParameterSetting"}});
    if (Error e = file.Load()) return e;
    fileName_ = fileName;
    places_ = file.Places();
    readings_ = {};
    file.OtherAttributes(file.Root(), {});
    std::set<std::string> outside;  // the keys outside the group said so far
    // The first text that the conversions refuse ends the reading; the file's bytes are kept
    // once it is read, as what it says while read may look at them.
    Error read = ForEachElementUntilFailure(file.Root(), [&](const pugi::xml_node& child) {
        if (Named(child, "Header")) return ReadFlag(file, child, "Prefix", Prefix);
        if (!Named(child, "ParameterSettings")) return file.Unknown(child, {"Header", "ParameterSettings"}), Error();
        file.OtherAttributes(child, {});
        return ForEachElementUntilFailure(child, [&](const pugi::xml_node& s) {
            if (!Named(s, "ParameterSetting")) return file.Unknown(s, {"ParameterSetting"}), Error();
            std::string key = Attr(s, "Key");
            if (key.empty()) return file.Lacks(s, "Key"), Error();
            file.OtherAttributes(s, {"Key"});
            if (Error e = ReadInto(file.ReadAttribute(s, "Key", CheckedKey), key)) return e;
            // Stored all the same, as the file says it; only the run's use of it is
            // limited to the group that makes family parameters.
            const bool family = IsFamilyParameter(key);
            if (!family && outside.insert(key).second) {
                // One that may be a family key written otherwise waits for the keys it may be.
                if (LooksLikeAFamilyKey(key)) {
                    keysLikeFamilyKeys_.emplace_back(key, file.OffsetOf(s));
                    leftToTheLinkFile_.insert(key);
                } else {
                    const std::string unseen = kelvane::UnseenIn(key);
                    file.Say(file.PlaceOf(s), "key " + kelvane::QuotedValue(key) +
                                                  " is ignored: only a key of the group Parts makes a family "
                                                  "parameter" +
                                                  (unseen.empty() ? "" : " (the key " + unseen + ")"));
                }
            } else if (family) {
                SayUnseen(
                    file, [&] { return file.PlaceOf(s); }, "key ", key,
                    "it makes a family parameter only of a parameter whose key does too", "not of");
            }
            ParameterSettingItem item;
            item.Offset = file.OffsetOf(s);
            if (!item.Load(s, file)) return item.Failure();
            parameterSettings[key] = item;
            return Error();
        });
    });
    bytes_ = file.TakeBytes();
    return read;
}

const ParameterSettingItem* PartsmithParametersSetting::ParameterSetting(const std::string& key) const {
    auto it = parameterSettings.find(key);
    return it == parameterSettings.end() ? nullptr : &it->second;
}

kelvane::Place PartsmithParametersSetting::PlaceOf(const ParameterSettingItem& item) const {
    return frontends::PlaceIn(places_.get(), item.Offset, fileName_);
}

void PartsmithParametersSetting::SayKeysLikeFamilyKeys(std::span<const std::string_view> known,
                                                       const frontends::Notice& notice) const {
    for (const auto& [key, offset] : keysLikeFamilyKeys_) {
        const std::string said =
            frontends::PlaceIn(places_.get(), offset, fileName_)
                .Say("key " + kelvane::QuotedValue(key) + " is ignored: " + WhyNoFamilyKey(key, known));
        notice ? notice(said) : frontends::LogNotice(said);
    }
}

std::optional<PartsmithParametersSetting::MisreadKey> PartsmithParametersSetting::MisreadKeyOf(
    const std::string& key, std::span<const std::string_view> known) const {
    // A key of ASCII alone reads alike in every encoding that a misread is told of.
    if (bytes_.empty() || kelvane::IsAscii(key)) return std::nullopt;
    std::optional<std::string> read;
    auto selects = [&](const frontends::Misread& misread) {
        read = frontends::ReadAs(key, misread.declared, misread.readsAs);
        return read && *read != key && std::binary_search(known.begin(), known.end(), std::string_view(*read));
    };
    std::optional<frontends::Misread> misread = readings_.Find(bytes_, selects);
    if (!misread || !selects(*misread)) return std::nullopt;
    return MisreadKey{std::move(*read), std::move(*misread)};
}

bool PartsmithParametersSetting::IsFamilyParameter(const std::string& key) { return GroupPart(key) == kFamilyGroup; }

int32_t PartsmithParametersSetting::ParameterSettingType(const std::string& key) {
    return GroupPart(key) == "HyperLink" ? kelvane::RevitEnum::ParameterType::URL
                                         : kelvane::RevitEnum::ParameterType::Text;
}

}  // namespace partsmith
