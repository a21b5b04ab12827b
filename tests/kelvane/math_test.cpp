// The math library stand-in: GUIDs, the conversions of texts and the nearest names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Math.h"
#include "kelvane/RevitEnum.h"

using namespace kelvane;
namespace conv = kelvane::math::StringConvert;

namespace {

// Whether a conversion refuses its text, and says why.
template <typename T>
bool Refused(const Result<T>& read) {
    return !read.HasValue() && !read.Failure().Text().empty();
}

TEST(Conversions, Guids) {
    const std::string want = "0123abcd-0000-1111-2222-333344445555";
    for (std::string ok : {"0123abcd-0000-1111-2222-333344445555", "0123ABCD000011112222333344445555",
                           "{0123ABCD-0000-1111-2222-333344445555}", "(0123abcd000011112222333344445555)",
                           "  0123abcd-0000-1111-2222-333344445555\n"})
        EXPECT_EQ(math::GUID::Parse(ok).Value().ToString(), want) << ok;
    for (std::string bad : {"", "0123abcd-0000-1111-2222-33334444555", "0123abcd-0000-1111-2222-3333444455555",
                            "0123abcd-0000-1111-2222_333344445555", "{0123abcd-0000-1111-2222-333344445555",
                            "0123abcd00001111222233334444555g", "0123abcd-00001111-2222-3333-44445555"})
        EXPECT_FALSE(math::GUID::TryParse(bad)) << bad;
    EXPECT_TRUE(Refused(math::GUID::Parse("x")));
    auto g = math::GUID::NewGuid();
    EXPECT_EQ(g.ToString()[14], '4');
    EXPECT_NE(g, math::GUID::NewGuid());
}

TEST(Conversions, Texts) {
    EXPECT_TRUE(conv::ToBoolean("True").Value());
    EXPECT_TRUE(conv::ToBoolean(" true ").Value());
    EXPECT_FALSE(conv::ToBoolean("FALSE").Value());
    for (const char* bad : {"", "1", "yes", "truee"}) EXPECT_TRUE(Refused(conv::ToBoolean(bad))) << bad;
    EXPECT_EQ(conv::ToDouble("-1.5e2").Value(), -150);
    EXPECT_EQ(conv::ToDouble(" +2 ").Value(), 2);
    for (const char* bad : {"", " ", "1,5", "1.5x", "nan", "inf", "1e999"})
        EXPECT_TRUE(Refused(conv::ToDouble(bad))) << bad;
    EXPECT_EQ(conv::ToInt32("-2147483648").Value(), INT32_MIN);
    EXPECT_TRUE(Refused(conv::ToInt32("2147483648")));
    EXPECT_TRUE(Refused(conv::ToUInt32("-1")));
    EXPECT_EQ(conv::ToUInt64("18446744073709551615").Value(), UINT64_MAX);
    EXPECT_EQ(conv::ToInt32(" +7 ").Value(), 7);
    // One sign at the most: a "+" does not hide the sign after it.
    for (const char* bad : {"+-5", "++5", "+", "+ 5", "-+5"}) {
        EXPECT_TRUE(Refused(conv::ToInt32(bad))) << bad;
        EXPECT_TRUE(Refused(conv::ToDouble(bad))) << bad;
    }
    const auto& cats = RevitEnum::BuiltInCategory::Names();
    EXPECT_EQ(conv::ToEnum("BIC_GenericModel", cats, true).Value(), -2000151);
    EXPECT_EQ(conv::ToEnum("-2008016", cats, true).Value(), -2008016);
    EXPECT_TRUE(Refused(conv::ToEnum("bic_GenericModel", cats, true)));
    EXPECT_TRUE(Refused(conv::ToEnum("-2008016", cats, false)));
    EXPECT_EQ(RevitEnum::BuiltInCategory::Name(-2001040), "BIC_ElectricalEquipment");
    EXPECT_EQ(RevitEnum::BuiltInCategory::Name(-5), "-5");
}

// "Did you mean" names every name equally near, or none.
TEST(Conversions, TheNearestNames) {
    const std::vector<std::string_view> names{"profile", "profile2", "path", "points", "-log", "-ip"};
    struct Case {
        const char* key;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{{"profil2", "did you mean profile or profile2?"},
                                           {"profle", "did you mean profile?"},
                                           {"-LOG", "did you mean -log?"},
                                           {"-lg", "did you mean -log?"},
                                           {"paht", "did you mean path?"},
                                           {"poinst", "did you mean points?"},
                                           {"xyz", ""},
                                           {"", ""}})
        EXPECT_EQ(math::DidYouMean(c.key, names), c.said) << c.key;
    EXPECT_TRUE(math::NearestNames("profil2", {}).empty());
}

// A slip is counted in characters, not in the bytes of their UTF-8: one character off is one slip,
// whether it is "e" or a character of three or four bytes, and a name of five characters or more
// takes two, however many bytes they are.
TEST(Conversions, TheNearestNamesCountCharacters) {
    const std::vector<std::string_view> names{"Family", "ParameterPrefix", "\u8a2d\u5099", "Gr\u00f6\u00dfe"};
    struct Case {
        std::string key;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             // One character changed, added or dropped.
             {"Fam\u00e9ly", "did you mean Family?"},
             {"Family\u00a0", "did you mean Family?"},
             {"Family\u200b", "did you mean Family?"},
             {"Fam\u2060ily", "did you mean Family?"},
             {"Famil\u65e5", "did you mean Family?"},
             {"Family\U0001F600", "did you mean Family?"},
             {"P\u0430rameterPrefix", "did you mean ParameterPrefix?"},
             // Two in a long name, of whatever width.
             {"\u200bParameterPrefix\ufe0f", "did you mean ParameterPrefix?"},
             {"\U0001F600ParameterPrefi", "did you mean ParameterPrefix?"},
             // A short name of non-ASCII characters, and letter case past ASCII compared as written.
             {"\u8a2d", "did you mean \u8a2d\u5099?"},
             {"\u8a2d\u5099\u5099", "did you mean \u8a2d\u5099?"},
             {"GR\u00d6SSE", ""},
             {"Gr\u00f6sse", "did you mean Gr\u00f6\u00dfe?"},
             // Bytes that are no UTF-8 each count as one.
             {"Famil\xff", "did you mean Family?"},
             {"F\xff\xff\xffly", ""},
             // Three slips are too many.
             {"\u200b\u200bParameterPrefix\u200b", ""},
         })
        EXPECT_EQ(math::DidYouMean(c.key, names), c.said) << c.key;
    EXPECT_TRUE(math::LooksMisspelt("Family\u200b", "Family"));
}

}  // namespace
