// What Outfeed's settings file says of what it passes over, beside what every settings file
// shares (settings_xml_test.cpp).
#include <gtest/gtest.h>

#include "FileNotices.h"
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
        },
        fetest::LoadWith<RvtExportSettings>);
}

}  // namespace
