// The math library stand-in: GUIDs and the conversions of texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/Booleans.h"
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

// A boolean written with characters that look like the letters of true or false is refused as it
// is, saying those characters, what each looks like and the words taken, and so one that holds
// what shows as nothing; any other text is refused with itself and the words taken.
TEST(Conversions, ABooleanWithLookAlikeLettersNamesThem) {
    const std::string taken = "; the words taken are true and false, in any letter case)";
    for (const auto& [text, said] : std::vector<std::pair<std::string, std::string>>{
             {"tru\u0435",
              "not a boolean: \"tru\u0435\" (it holds U+0435 CYRILLIC SMALL LETTER IE, which looks like \"e\"" + taken},
             {"f\u0430lse",
              "not a boolean: \"f\u0430lse\" (it holds U+0430 CYRILLIC SMALL LETTER A, which looks like \"a\"" + taken},
             {" TRU\u0415 ", "not a boolean: \" TRU\u0415 \" (it holds U+0415 CYRILLIC CAPITAL LETTER IE, which looks "
                             "like \"E\"" +
                                 taken},
             {"\uff54\uff52\uff55\uff45",
              "not a boolean: \"\uff54\uff52\uff55\uff45\" (it holds U+FF54 FULLWIDTH LATIN SMALL LETTER T, which "
              "looks "
              "like \"t\", U+FF52 FULLWIDTH LATIN SMALL LETTER R, which looks like \"r\", U+FF55 FULLWIDTH LATIN SMALL "
              "LETTER U, which looks like \"u\", and U+FF45 FULLWIDTH LATIN SMALL LETTER E, which looks like \"e\"" +
                  taken},
             {"f\u0430l\u0455e",
              "not a boolean: \"f\u0430l\u0455e\" (it holds U+0430 CYRILLIC SMALL LETTER A, which looks like \"a\", "
              "and U+0455 CYRILLIC SMALL LETTER DZE, which looks like \"s\"" +
                  taken},
             {"true\u00a0",
              "not a boolean: \"true\u00a0\" (it holds U+00A0 NO-BREAK SPACE, which looks like \" \"" + taken},
             // Characters that show as nothing, as pasted text may hold: what each is.
             {"\ufefftrue", "not a boolean: \"\ufefftrue\" (it begins with a byte-order mark, U+FEFF" + taken},
             {"fal\u00adse",
              "not a boolean: \"fal\u00adse\" (it holds a soft hyphen, U+00AD, which does not show" + taken},
             // No boolean however its characters are taken: the text and the words taken.
             {"yes", "not a boolean: \"yes\" (" + taken.substr(2)},
             {"1", "not a boolean: \"1\" (" + taken.substr(2)},
             {"", "not a boolean: \"\" (" + taken.substr(2)},
             {"tru\u00eb", "not a boolean: \"tru\u00eb\" (" + taken.substr(2)},
             {"tr\u0443", "not a boolean: \"tr\u0443\" (" + taken.substr(2)},
             {"\u0442rue", "not a boolean: \"\u0442rue\" (" + taken.substr(2)},
             {"tru\u0435\u0435", "not a boolean: \"tru\u0435\u0435\" (" + taken.substr(2)}}) {
        Result<bool> read = conv::ToBoolean(text);
        ASSERT_FALSE(read.HasValue()) << text;
        EXPECT_EQ(read.Failure().Text(), said);
    }
}

TEST(Conversions, Texts) {
    EXPECT_TRUE(conv::ToBoolean("True").Value());
    EXPECT_TRUE(conv::ToBoolean(" true ").Value());
    EXPECT_FALSE(conv::ToBoolean("FALSE").Value());
    for (const char* bad : {"", "1", "yes", "truee"}) EXPECT_TRUE(Refused(conv::ToBoolean(bad))) << bad;
    for (const char* upper : {"TRUE", "tRuE", "\ttrue\n"}) EXPECT_TRUE(conv::ToBoolean(upper).Value()) << upper;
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

// A text of a mebibyte is refused as a short one is, its quote cut: the refusal says why, and how
// many bytes more the text holds.
TEST(Conversions, ATextOfAMebibyteIsRefusedShort) {
    const std::string letters((size_t{1} << 20), 'a'), digits = "1" + std::string((size_t{1} << 20), '0');
    std::string blanks = "true";
    while (blanks.size() < (size_t{1} << 20)) blanks += "\u00a0";
    const std::vector<math::EnumName> names{{"Upper", 0}, {"Lower", 1}};
    struct Case {
        const char* name;
        Error refusal;
        std::string says;  // at its start
        std::string more;  // after the quote
    };
    for (const Case& c : std::vector<Case>{
             {"a GUID", math::GUID::Parse(letters).Failure(), "not a GUID: \"aaa", " (and 1048376 bytes more)"},
             {"a number", conv::ToDouble(letters).Failure(), "not a number: \"aaa", " (and 1048376 bytes more)"},
             {"a number out of range", conv::ToDouble(digits).Failure(), "a number out of range: \"1000",
              " (and 1048377 bytes more)"},
             {"an integer", conv::ToInt32(letters).Failure(), "not an integer in range: \"aaa",
              " (and 1048376 bytes more)"},
             {"an enumerator", conv::ToEnum(letters, names, false).Failure(), "not an enumerator: \"aaa",
              " (and 1048376 bytes more) (one of Upper, Lower or a number from 0 to 1)"},
             {"an enumerator's number", conv::ToEnum(digits, names, false).Failure(),
              "enumerator value out of range: \"1000", " (and 1048377 bytes more) (one of Upper, Lower or"},
             {"a boolean", conv::ToBoolean(letters).Failure(), "not a boolean: \"aaa",
              " (and 1048376 bytes more) (the words taken are true and false"},
             {"a boolean of blanks that look like spaces", conv::ToBoolean(blanks).Failure(),
              "not a boolean: \"true\u00a0",
              " (and 1048376 bytes more) (it holds U+00A0 NO-BREAK SPACE, which looks "
              "like \" \""},
         }) {
        const std::string said = c.refusal.Text();
        EXPECT_LT(said.size(), 2048u) << c.name;
        EXPECT_TRUE(said.starts_with(c.says)) << c.name << ": " << said.substr(0, 300);
        EXPECT_NE(said.find(c.more), std::string::npos) << c.name << ": " << said.substr(0, 300);
    }
}

}  // namespace
