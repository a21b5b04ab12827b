#include <pugixml.hpp>

#include <set>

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
        return Error::Said("names no group or no parameter (a key is GROUP.NAME): " + kelvane::Quoted(key));
    return std::string(key);
}

// Of a key of another group that is one of the group that makes family parameters once each
// character outside ASCII that looks like one of ASCII is taken for it (a full-width full stop in
// "Parts．Flow", whose group is then the whole key): "did you mean Parts.Flow? (...)", with those
// characters and the one each looks like; empty for another.
std::string LooksLikeAFamilyKey(const std::string& key) {
    if (kelvane::IsAscii(key)) return {};
    const kelvane::AsAscii looks = kelvane::AsAsciiLooks(key);
    if (looks.taken.empty() || GroupPart(looks.text) != kFamilyGroup) return {};
    return "did you mean " + looks.text + "? (the key holds " + kelvane::LookAlikesNamed(looks.taken) +
           "; its group is the text before its first \".\", " + kelvane::Quoted(GroupPart(key)) +
           ", and only a key of the group " + std::string(kFamilyGroup) + " makes a family parameter)";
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
        return ReadInto(file.ReadText(child, kelvane::math::GUID::Parse), Guid);
    }));
}

bool PartsmithParametersSetting::Load(const std::string& fileName, const frontends::Notice& notice) {
    return failure_.Keep(Read(fileName, notice));
}

kelvane::Error PartsmithParametersSetting::Read(const std::string& fileName, const frontends::Notice& notice) {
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
    file.OtherAttributes(file.Root(), {});
    std::set<std::string> outside;  // the keys outside the group said so far
    // The first text that the conversions refuse ends the reading.
    return ForEachElementUntilFailure(file.Root(), [&](const pugi::xml_node& child) {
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
                const std::string group = GroupPart(key), unseen = kelvane::UnseenIn(key);
                std::string why;
                if (kelvane::LooksMisspelt(group, kFamilyGroup))
                    why = "did you mean " + std::string(kFamilyGroup) + key.substr(group.size()) + "?" +
                          (unseen.empty() ? "" : " (the key " + unseen + ")");
                else if (why = LooksLikeAFamilyKey(key); why.empty())
                    why = "only a key of the group Parts makes a family parameter" +
                          (unseen.empty() ? "" : " (the key " + unseen + ")");
                file.Say(file.PlaceOf(s), "key " + kelvane::Quoted(key) + " is ignored: " + why);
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
}

const ParameterSettingItem* PartsmithParametersSetting::ParameterSetting(const std::string& key) const {
    auto it = parameterSettings.find(key);
    return it == parameterSettings.end() ? nullptr : &it->second;
}

kelvane::Place PartsmithParametersSetting::PlaceOf(const ParameterSettingItem& item) const {
    return frontends::PlaceIn(places_.get(), item.Offset, fileName_);
}

bool PartsmithParametersSetting::IsFamilyParameter(const std::string& key) { return GroupPart(key) == kFamilyGroup; }

int32_t PartsmithParametersSetting::ParameterSettingType(const std::string& key) {
    return GroupPart(key) == "HyperLink" ? kelvane::RevitEnum::ParameterType::URL
                                         : kelvane::RevitEnum::ParameterType::Text;
}

}  // namespace partsmith
