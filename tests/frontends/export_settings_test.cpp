// What Outfeed's settings file says of what it passes over, beside what every settings file
// shares (settings_xml_test.cpp).
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "TempDir.h"
#include "outfeed/RvtExportSettings.h"

using namespace outfeed;

namespace {

TEST(WhatTheFilesSay, ExportSettings) {
    const std::string req = "<Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>";
    auto file = [&](const std::string& more) { return "<Root>" + req + "\n" + more + "</Root>"; };
    fetest::ExpectSaid(
        {
            // A value written as an attribute: the value is the element's text.
            {"a value in an attribute",
             file("<Value Key='ParameterPrefix' Value='Q_'/>"),
             {"",
              {"f.xml, line 2, column 30: attribute Value of Value is ignored: the value of a key is the element's "
               "text, <Value Key=\"ParameterPrefix\">Q_</Value>"}}},
            {"a flag in an attribute",
             file("<Value Key='DebugSerialTask' Value='true'/>"),
             {"line 2, column 1: key \"DebugSerialTask\": not a boolean: \"\" (the value of a key is the element's "
              "text, <Value Key=\"DebugSerialTask\">true</Value>)",
              {"f.xml, line 2, column 30: attribute Value of Value is ignored: the value of a key is the element's "
               "text, <Value Key=\"DebugSerialTask\">true</Value>"}}},
            // A key that looks like one read says what in it does not show.
            {"a key with a letter of another script",
             file("<Value Key='P\u0430rameterPrefix'>Q</Value>"),
             {"",
              {"f.xml, line 2, column 1: key \"P\u0430rameterPrefix\" is ignored: did you mean ParameterPrefix? (the "
               "key "
               "holds U+0430, a Cyrillic letter that looks like the Latin a)"}}},
            {"a key that ends in a no-break space",
             file("<Value Key='DebugSerialTask\u00a0'>true</Value>"),
             {"",
              {"f.xml, line 2, column 1: key \"DebugSerialTask\u00a0\" is ignored: did you mean DebugSerialTask? (the "
               "key "
               "ends in a no-break space, U+00A0)"}}},
            // One that looks like it though no normal form writes the two alike: the characters
            // that differ, as Unicode's confusables have them.
            {"a key with a letter of Lisu",
             file("<Value Key='\ua4d1arameterPrefix'>Q</Value>"),
             {"",
              {"f.xml, line 2, column 1: key \"\ua4d1arameterPrefix\" is ignored: did you mean ParameterPrefix? (the "
               "key writes U+A4D1 LISU LETTER PA where ParameterPrefix writes \"P\": they look alike, as Unicode's "
               "confusables have it, but names are compared as written)"}}},
        },
        fetest::LoadWith<RvtExportSettings>);
}

// Settings declared windows-1252 and saved as UTF-8 are read as declared, as XML has it: the prefix
// keeps the declared reading, and that is said at it, with the reading of UTF-8.
TEST(ExportSettings, SavedAsUtf8ButDeclaredAnotherAreReadAsDeclaredAndSaidSo) {
    fetest::TempDir dir;
    RvtExportSettings settings;
    std::vector<std::string> notices;
    ASSERT_TRUE(settings.Load(dir.Write("s.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<Root><Value "
                                                 "Key='OutputRevitProjectFileName'>o</Value>\n<Value "
                                                 "Key='ParameterPrefix'>Pr\u00e9fixe_</Value></Root>"),
                              [&](const std::string& n) { notices.push_back(n); }));
    EXPECT_EQ(settings.ParameterPrefix, "Pr\u00c3\u00a9fixe_");
    EXPECT_EQ(notices,
              std::vector<std::string>{
                  dir / "s.xml" +
                  ", line 3, column 32: key \"ParameterPrefix\": the file declares windows-1252 and is read in it, as "
                  "its XML declaration says, so this reads \"Pr\u00c3\u00a9fixe_\"; but the file reads whole as "
                  "UTF-8, in which this reads \"Pr\u00e9fixe_\" (if that is its encoding, its XML declaration names "
                  "it: encoding=\"UTF-8\")"});
}

}  // namespace
