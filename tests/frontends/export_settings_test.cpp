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
             {"line 2, column 1: key \"DebugSerialTask\": not a boolean: \"\" (the words taken are true and false, "
              "in any letter case; the value of a key is the element's "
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

// What is said of a value of a mebibyte is short, its quote cut: the notice names where the value
// stands, what it holds, and how much more follows.
TEST(WhatTheFilesSay, AnExportSettingOfAMebibyteIsSaidShort) {
    auto file = [](const std::string& prefix) {
        return "<Root><Value Key='OutputRevitProjectFileName'>o</Value>\n<Value Key='ParameterPrefix'>" + prefix +
               "</Value></Root>";
    };
    auto key = [](const std::string& key, const std::string& text) {
        return "<Root><Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>\n"
               "<Value Key='" +
               key + "'>" + text + "</Value></Root>";
    };
    fetest::ExpectShortSaid(
        {
            {"a value that holds a control",
             file(fetest::MebibyteValue("\u0085")),
             {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"aaa", "which the file holds as written",
              "it is taken as written"}},
            {"a key that is none of those read",
             key(fetest::MebibyteValue(), "x"),
             {"f.xml, line 2, column 1: key \"aaa", "is ignored: not one of OutputRevitProjectFileName"}},
            // Said as ignored, and its text as holding a control.
            {"a key that is none of those read, of a text that holds a control",
             key(fetest::MebibyteValue(), "x\u0085"),
             {"f.xml, line 2, column ", ": key \"aaa"},
             false,
             2},
            {"a flag that is no boolean",
             key("DebugSerialTask", fetest::MebibyteValue()),
             {"line 2, column 30: key \"DebugSerialTask\": not a boolean: \"aaa", "the words taken are true and false"},
             true},
            {"a key of a text that is no XML",
             key(fetest::MebibyteValue(), "x&e;"),
             {"line 2, column ", ": key \"aaa", "&e;"},
             true},
            // A name said without quotes is cut as a quoted one is.
            {"an element of a long name",
             "<Root><Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>\n<" +
                 fetest::MebibyteValue() + "/></Root>",
             {"f.xml, line 2, column ", ": element aaa", " bytes more) in Root is ignored: only Value is read there"}},
            {"an element of a long name inside a value",
             key("DebugSerialTask", "true<" + fetest::MebibyteValue() + "/>"),
             {"f.xml, line 2, column ", ": element aaa",
              " bytes more) in Value is ignored: only its text is read, as part of the value"}},
            {"a value of a mebibyte written in an attribute",
             "<Root><Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>\n"
             "<Value Key='DebugSerialTask' Value='" +
                 fetest::MebibyteValue() + "'>true</Value></Root>",
             {"f.xml, line 2, column ",
              ": attribute Value of Value is ignored: the value of a key is the element's "
              "text, <Value Key=\"DebugSerialTask\">aaa",
              " bytes more)</Value>"}},
            // Said as ignored, and where its value goes.
            {"a key of a long name whose value is written in an attribute",
             "<Root><Value Key='OutputRevitProjectFileName'>o</Value><Value Key='ParameterPrefix'>P</Value>\n"
             "<Value Key='" +
                 fetest::MebibyteValue() + "' Value='x'>x</Value></Root>",
             {"f.xml, line 2, column "},
             false,
             2},
            {"a text in an element of a long name",
             "<Root><" + fetest::MebibyteValue() + ">\n&e;</" + fetest::MebibyteValue() + "></Root>",
             {"not XML: line 2, column 1: element aaa", " bytes more): the entity &e; is not one that XML defines"},
             true},
            {"a root of a long name",
             "<" + fetest::MebibyteValue() + ">\n</" + fetest::MebibyteValue() + ">",
             {"line 1, column 1: element aaa", " bytes more): no Value of the Key OutputRevitProjectFileName"},
             true},
        },
        fetest::LoadWith<RvtExportSettings>);
}

// A value that holds a control character of the C1 range, which only the bytes of another encoding
// than the file declares give, is taken as written and said, with the encoding that reads the
// file least odd of those that read the value with characters that show, where one does.
TEST(WhatTheFilesSay, AControlInAValueIsToldTheEncodingThatShowsIt) {
    auto file = [](const std::string& declared, const std::string& prefix) {
        return (declared.empty() ? "" : "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n") +
               "<Root><Value Key='OutputRevitProjectFileName'>o</Value>\n<Value Key='ParameterPrefix'>" + prefix +
               "</Value></Root>";
    };
    // `unseen` of one control, and of several, which are then "control characters".
    auto said = [](const std::string& place, const std::string& read, const std::string& unseen,
                   const std::string& shown, const char* are = "a control character") {
        return "f.xml, line " + place + ": key \"ParameterPrefix\": \"" + read + "\" " + unseen + ", " + are +
               ", which a text holds only where its bytes are of another encoding than the file declares" + shown +
               ": it is taken as written";
    };
    fetest::ExpectSaid(
        {
            // windows-1250 reads it "Co\u0171t\u20ac_", no less plausibly: nothing tells the two apart.
            {"windows-1252's euro sign, declared ISO-8859-1",
             file("ISO-8859-1", "Co\xfbt\x80_"),
             {"",
              {said("3, column 30", "Co\u00fbt\u0080_", "holds U+0080, which does not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1252 reads them \"Co\u00fbt\u20ac_\" and "
                    "windows-1250 \"Co\u0171t\u20ac_\" (if one of them is its encoding, its XML declaration names "
                    "it: encoding=\"windows-1252\" or encoding=\"windows-1250\")")}}},
            // German of the letters that windows-1250 reads alike: windows-1252 alone.
            {"German of windows-1252, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("K\u00fchler\u2013_", "WINDOWS-1252")),
             {"",
              {said("3, column 30", "K\u00fchler\u0096_", "holds U+0096, which does not show",
                    ", as windows-1252 reads them, \"K\u00fchler\u2013_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\")")}}},
            // A per mille sign is one of the text of building services, a slope's: no rare sign, which
            // CP850's "Gef\u00f5lle_2\u00eb_" would read clearly better than.
            {"a per mille sign of windows-1252, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Gef\u00e4lle_2\u2030_", "WINDOWS-1252")),
             {"",
              {said("3, column 30", "Gef\u00e4lle_2\u0089_", "holds U+0089, which does not show",
                    ", as windows-1252 reads them, \"Gef\u00e4lle_2\u2030_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\")")}}},
            {"the same, declared windows-1252",
             file("windows-1252", fetest::Encoded("Gef\u00e4lle_2\u2030_", "WINDOWS-1252")),
             {}},
            {"Shift_JIS, declared ISO-8859-1",
             file("ISO-8859-1", "\x83\x7c\x83\x93\x83\x76_"),
             {"",
              {said("3, column 30", "\u0083|\u0083\u0093\u0083v_",
                    "begins with U+0083 and holds U+0083 twice and U+0093, which do not show",
                    ", as Shift_JIS reads them, \"\u30dd\u30f3\u30d7_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"Shift_JIS\")",
                    "control characters")}}},
            // windows-1252 reads the two bytes of a kanji as two signs ("\u2022\u2014\u2014\u00ca" of
            // "\u98a8\u91cf"), no peer of Shift_JIS's reading in letters, nor is windows-1250's alike.
            // Beside it, windows-1252's dash between words, which no encoding of more bytes reads,
            // and letters that windows-1252 and Shift_JIS both read as letters, which stay peers.
            {"two kanji of Shift_JIS that windows-1252 reads as signs, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u98a8\u91cf_", "SHIFT_JIS")),
             {"",
              {said("3, column 30", "\u0095\u0097\u0097\u00ca_", "begins with U+0095 and U+0097 twice",
                    ", as Shift_JIS reads them, \"\u98a8\u91cf_\" (if that is its encoding, its XML declaration "
                    "names it: encoding=\"Shift_JIS\")",
                    "control characters")}}},
            // A sign alone before a word is no such pair: windows-1252's bullet stays a peer.
            {"a bullet of windows-1252 before a word, declared ISO-8859-1",
             file("ISO-8859-1", "Pump \x95" "A"),
             {"",
              {said("3, column 30", "Pump \u0095A", "holds U+0095, which does not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1252 reads them \"Pump \u2022A\" and "
                    "Shift_JIS \"Pump \u67ca\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1252\" or encoding=\"Shift_JIS\")")}}},
            {"a dash of windows-1252 between words, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Pump \u2013 1", "WINDOWS-1252")),
             {"",
              {said("3, column 30", "Pump \u0096 1", "holds U+0096, which does not show",
                    ", as windows-1252 reads them, \"Pump \u2013 1\" (if that is its encoding, its XML declaration "
                    "names it: encoding=\"windows-1252\")")}}},
            {"letters that windows-1252 and Shift_JIS read alike plausibly, declared ISO-8859-1",
             file("ISO-8859-1", "\x8aK 1\x8aK2 \x8aK"),
             {"",
              {said("3, column 30", "\u008aK 1\u008aK2 \u008aK",
                    "begins with U+008A and holds U+008A twice, which does not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1252 reads them \"\u0160K 1\u0160K2 "
                    "\u0160K\" and Shift_JIS \"\u968e 1\u968e2 \u968e\" (if one of them is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\" or encoding=\"Shift_JIS\")",
                    "control characters")}}},
            // A value of UTF-8 kana and a kanji of Shift_JIS, read in ISO-8859-1: windows-1251 reads it
            // whole ("\u0433\u0453\u045c..."), but garbles its kana, and no encoding is named.
            {"kana of UTF-8 and a kanji of Shift_JIS in one value, declared ISO-8859-1",
             file("ISO-8859-1", "\xe3\x83\x9d\xe3\x83\xb3\xe3\x83\x97\x8e\xba_"),
             {"",
              {said("3, column 30", "\u00e3\u0083\u009d\u00e3\u0083\u00b3\u00e3\u0083\u0097\u008e\u00ba_",
                    "holds U+0083 3 times, U+009D, U+0097 and U+008E, which do not show", "", "control characters")}}},
            // A block of KOI8-R counts where no letter stands beside it: its "-\u2580\u2580\u2580-" is no
            // peer of Mac Roman's and CP850's letters.
            {"bytes that KOI8-R reads as blocks alone, declared ISO-8859-1",
             file("ISO-8859-1", "-\x8b\x8b\x8b-"),
             {"",
              {said("3, column 30", "-\u008b\u008b\u008b-", "holds U+008B 3 times, which does not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: macintosh reads them \"-\u00e3\u00e3\u00e3-\" and "
                    "CP850 \"-\u00ef\u00ef\u00ef-\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"macintosh\" or encoding=\"CP850\")",
                    "control characters")}}},
            // KOI8-R reads them as lines and blocks that show, but no text: Mac Roman's letters.
            {"Mac Roman's letters, declared ISO-8859-1",
             file("ISO-8859-1", "D\x8e"
                                "bit_Gr\x9a\xa7"
                                "e_"),
             {"",
              {said("3, column 30", "D\u008ebit_Gr\u009a\u00a7e_", "holds U+008E and U+009A, which do not show",
                    ", as macintosh reads them, \"D\u00e9bit_Gr\u00f6\u00dfe_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"macintosh\")",
                    "control characters")}}},
            // The last of the range, U+009F.
            {"Mac Roman's \u00fc, declared ISO-8859-1",
             file("ISO-8859-1", "K\x9fhlerma\xa7"
                                "e_"),
             {"",
              {said("3, column 30", "K\u009fhlerma\u00a7e_", "holds U+009F, which does not show",
                    ", as macintosh reads them, \"K\u00fchlerma\u00dfe_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"macintosh\")")}}},
            // Named only where it reads them clearly best: a capital inside a word of small
            // letters is odd ("DÇbit_" of Mac Roman, "KŸhler_" of windows-1252); where
            // another reads them as plausibly ("Kźhler_" of windows-1250), the few that might are
            // named, those in the letters of the encoding declared first.
            {"CP850's letters, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("D\u00e9bit_", "CP850")),
             {"",
              {said("3, column 30", "D\u0082bit_", "holds U+0082, which does not show",
                    ", as CP850 reads them, \"D\u00e9bit_\" (if that is its encoding, its XML declaration names it: "
                    "encoding=\"CP850\")")}}},
            {"Mac Roman's \u00fc alone, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("K\u00fchler_", "macintosh")),
             {"",
              {said("3, column 30", "K\u009fhler_", "holds U+009F, which does not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: macintosh reads them \"K\u00fchler_\" and "
                    "windows-1250 \"K\u017ahler_\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"macintosh\" or encoding=\"windows-1250\")")}}},
            // A capital after another in a word of capitals, or that begins a word after small
            // letters, is not: windows-1252 stays clearly best.
            {"windows-1252's capitals, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("CAF\u00c9_W\u00e4rme\u00dcbertrager\u20ac_", "windows-1252")),
             {"",
              {said("3, column 30", "CAF\u00c9_W\u00e4rme\u00dcbertrager\u0080_", "holds U+0080, which does not show",
                    ", as windows-1252 reads them, \"CAF\u00c9_W\u00e4rme\u00dcbertrager\u20ac_\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1252\")")}}},
            // None clearly best: Mac Roman's "AãåB" and CP850's "AïîB" are named, not KOI8-R's
            // blocks, "A▀▄B", which are odd.
            {"letters that two encodings read alike plausibly, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("A\u00e3\u00e5B", "macintosh")),
             {"",
              {said("3, column 30", "A\u008b\u008cB", "holds U+008B and U+008C, which do not show",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: macintosh reads them \"A\u00e3\u00e5B\" and "
                    "CP850 \"A\u00ef\u00eeB\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"macintosh\" or encoding=\"CP850\")",
                    "control characters")}}},
            // Polish of windows-1250: a run of four of its letters ("Żółć") is a word's, and the
            // readings of CP437 ("îl╣sk"), windows-1251 ("Њl№sk") and Mac Roman ("ålπsk") no peers of
            // it; nor, beside a sign of its own, are those of box drawing or of two scripts in a word.
            {"Polish of windows-1250, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cl\u0161sk_\u008croda_\u017b\u00f3\u0142\u0107_",
                    "begins with U+008C and holds U+008C, which does not show",
                    ", as windows-1250 reads them, \"\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_\" (if that is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\")", "control characters")}}},
            {"Polish of windows-1250 without underscores, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("\u015al\u0105sk \u015aroda \u017b\u00f3\u0142\u0107", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cl\u0161sk \u008croda \u017b\u00f3\u0142\u0107",
                    "begins with U+008C and holds U+008C, which does not show",
                    ", as windows-1250 reads them, \"\u015al\u0105sk \u015aroda \u017b\u00f3\u0142\u0107\" (if that is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\")", "control characters")}}},
            {"Polish of windows-1250, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cl\u00b9sk_\u008croda_\u00af\u00f3\u00b3\u00e6_",
                    "begins with U+008C and holds U+008C, which does not show",
                    ", as windows-1250 reads them, \"\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_\" (if "
                    "that is its encoding, its XML declaration names it: encoding=\"windows-1250\")", "control characters")}}},
            {"Polish of windows-1250 beside a sign, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Aquafix\u00aePro \u015al\u0105sk", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "Aquafix\u00aePro \u008cl\u00b9sk", "holds U+008C, which does not show",
                    ", as windows-1250 reads them, \"Aquafix\u00aePro \u015al\u0105sk\" (if that is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\")")}}},
            // windows-1252 reads "ł" as "³", a digit written small, before a letter, and Mac Roman as
            // "≥", an operator of mathematics.
            {"Polish of windows-1250 with an \u0142, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Grzejnik \u0142azienki \u015bciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "Grzejnik \u00b3azienki \u009cciana", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"Grzejnik \u0142azienki \u015bciana\" (if that is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\")")}}},
            // The same "\u0142" ending a word: Mac Roman's "\u2265" after a letter is as odd as before one.
            {"Polish of windows-1250 with an \u0142 that ends a word, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Micha\u0142 \u0179le", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "Micha\u00b3 \u008fle", "holds U+008F, which does not show",
                    ", as windows-1250 reads them, \"Micha\u0142 \u0179le\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1250\")")}}},
            // Four letters past ASCII in a row, one of them past Latin-1, are a word of Polish, and three
            // of Czech whose last is of Latin-1 are too: neither is odd.
            {"a word of four letters of windows-1250, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u017b\u00f3\u0142\u0107 \u015aciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u00af\u00f3\u00b3\u00e6 \u008cciana", "holds U+008C, which does not show",
                    ", as windows-1250 reads them, \"\u017b\u00f3\u0142\u0107 \u015aciana\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1250\")")}}},
            {"Czech of windows-1250, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u0161\u0165\u00e1va", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u009a\u009d\u00e1va", "begins with U+009A and U+009D",
                    ", as windows-1250 reads them, \"\u0161\u0165\u00e1va\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1250\")",
                    "control characters")}}},
            // Of readings as plausible, windows-1250, which a file that declares ISO-8859-2 is most
            // often written in, goes before those of the encodings of DOS and Mac OS (CP850's
            // "\u00eeciana"), as windows-1252 does for one that declares ISO-8859-1; not before another
            // Windows code page that reads it in Latin letters too, as an editor saves in its system's.
            {"one word of windows-1250, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("\u015aciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cciana", "begins with U+008C",
                    "; ISO-8859-2, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1250 reads them \"\u015aciana\" and "
                    "windows-1252 \"\u0152ciana\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\" or encoding=\"windows-1252\")")}}},
            {"one word of windows-1250, declared iso-8859-2 in small letters",
             file("iso-8859-2", fetest::Encoded("\u015aciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cciana", "begins with U+008C",
                    "; iso-8859-2, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1250 reads them \"\u015aciana\" and "
                    "windows-1252 \"\u0152ciana\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\" or encoding=\"windows-1252\")")}}},
            // ISO-8859-2 by another of its names: known by what it reads.
            {"one word of windows-1250, declared latin2",
             file("latin2", fetest::Encoded("\u015aciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cciana", "begins with U+008C",
                    "; latin2, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1250 reads them \"\u015aciana\" and "
                    "windows-1252 \"\u0152ciana\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1250\" or encoding=\"windows-1252\")")}}},
            // So too where windows-1252 reads the file alike, as it does Czech of the letters that
            // both have ("\u017e\u00ed\u017eala"): not told beside CP437's "\u20a7\u03c6\u20a7ala".
            {"letters that windows-1250 and windows-1252 read alike, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("\u017e\u00ed\u017eala", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u009e\u00ed\u009eala", "begins with U+009E and holds U+009E, which does not show",
                    ", as windows-1250 reads them, \"\u017e\u00ed\u017eala\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1250\")",
                    "control characters")}}},
            // ISO-8859-2 by another of its names, known by what it reads.
            {"the same, declared latin2",
             file("latin2", fetest::Encoded("\u017e\u00ed\u017eala", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u009e\u00ed\u009eala", "begins with U+009E and holds U+009E, which does not show",
                    ", as windows-1250 reads them, \"\u017e\u00ed\u017eala\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1250\")",
                    "control characters")}}},
            {"the same, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u017e\u00ed\u017eala", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u009e\u00ed\u009eala", "begins with U+009E and holds U+009E, which does not show",
                    ", as windows-1252 reads them, \"\u017e\u00ed\u017eala\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\")",
                    "control characters")}}},
            {"one word of windows-1250, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u015aciana", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u008cciana", "begins with U+008C",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: windows-1252 reads them \"\u0152ciana\" and "
                    "windows-1250 \"\u015aciana\" (if one of them is its encoding, its XML declaration names it: "
                    "encoding=\"windows-1252\" or encoding=\"windows-1250\")")}}},
            // Of four that read them alike plausibly, the first three are named.
            {"two bytes that four encodings read as letters, declared ISO-8859-1",
             file("ISO-8859-1", "\x80\x8d"),
             {"",
              {said("3, column 30", "\u0080\u008d", "begins with U+0080 and U+008D",
                    "; ISO-8859-1, which the file declares, does not read these bytes as a text, and none of the "
                    "encodings that might reads them clearly best: macintosh reads them \"\u00c4\u00e7\", CP850 "
                    "\"\u00c7\u00ec\" and windows-1250 \"\u20ac\u0164\" (if one of them is its encoding, its XML "
                    "declaration names it: encoding=\"macintosh\", encoding=\"CP850\" or "
                    "encoding=\"windows-1250\")",
                    "control characters")}}},
            // KOI8-R reads Polish of windows-1250 as "\u00a9\u0421\u0401\u0424_\u00b0nieg_", Cyrillic and Latin
            // letters in one name, across its underscore and signs, and a degree sign before a small
            // letter; windows-1252 reads "Micha\u0142" as "Micha\u00b3", a digit written small after a
            // word longer than a unit's. Neither is a peer of windows-1250.
            {"Polish of windows-1250 joined by underscores, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u017c\u00f3\u0142\u0107_\u015bnieg_", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u00bf\u00f3\u00b3\u00e6_\u009cnieg_", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"\u017c\u00f3\u0142\u0107_\u015bnieg_\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1250\")")}}},
            {"Polish of windows-1250 apart, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("\u017c\u00f3\u0142\u0107 \u015bnieg", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "\u00bf\u00f3\u00b3\u00e6 \u009cnieg", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"\u017c\u00f3\u0142\u0107 \u015bnieg\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1250\")")}}},
            {"Polish of windows-1250 with an \u0142 that ends a name, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Micha\u0142 \u015bpi", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "Micha\u00b3 \u009cpi", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"Micha\u0142 \u015bpi\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1250\")")}}},
            {"the same, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("Micha\u0142 \u015bpi", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "Micha\u0142 \u009cpi", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"Micha\u0142 \u015bpi\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1250\")")}}},
            // Beside them, a unit's digit written small and a degree sign before a scale's capital.
            {"a unit of windows-1252, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("Volumen_m\u00b3_20\u00b0C_\u20ac", "WINDOWS-1252")),
             {"",
              {said("3, column 30", "Volumen_m\u00b3_20\u00b0C_\u0080", "ends in U+0080",
                    ", as windows-1252 reads them, \"Volumen_m\u00b3_20\u00b0C_\u20ac\" (if that is its "
                    "encoding, its XML declaration names it: encoding=\"windows-1252\")")}}},
            {"units of two letters of windows-1252, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("5 cm\u00b3 \u2013 Nord", "WINDOWS-1252")),
             {"",
              {said("3, column 30", "5 cm\u00b3 \u0096 Nord", "holds U+0096, which does not show",
                    ", as windows-1252 reads them, \"5 cm\u00b3 \u2013 Nord\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\")")}}},
            // And a word of three letters before it, longer than a unit's: "m\u00f3g\u0142" read in windows-1252.
            {"Polish of windows-1250 with an \u0142 after three letters, declared ISO-8859-1",
             file("ISO-8859-1", fetest::Encoded("m\u00f3g\u0142 \u015bpi", "WINDOWS-1250")),
             {"",
              {said("3, column 30", "m\u00f3g\u00b3 \u009cpi", "holds U+009C, which does not show",
                    ", as windows-1250 reads them, \"m\u00f3g\u0142 \u015bpi\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1250\")")}}},
            {"Polish of windows-1250, declared windows-1250",
             file("windows-1250",
                  fetest::Encoded("Micha\u0142 \u015bpi \u017c\u00f3\u0142\u0107_\u015bnieg_", "WINDOWS-1250")),
             {}},
            // Beside them, the same in the encoding declared.
            {"Polish of ISO-8859-2, declared ISO-8859-2",
             file("ISO-8859-2", fetest::Encoded("\u015al\u0105sk_\u015aroda_\u017b\u00f3\u0142\u0107_", "ISO-8859-2")),
             {}},
            // Written as such in UTF-8: no other encoding's bytes are there to read, and the control is
            // said by its name, to be taken out.
            {"a control written in UTF-8",
             file("", "Co\u00fbt\u0080_"),
             {"",
              {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"Co\u00fbt\u0080_\" holds U+0080 PADDING "
               "CHARACTER (PAD), which does not show, a control character, which the file holds as written (it is "
               "read in UTF-8, and that is the control itself, not bytes of another encoding): a text holds no "
               "control, so take it out: it is taken as written"}}},
            {"a control written in a file that declares UTF-8",
             file("UTF-8", "Co\u00fbt\u0085_"),
             {"",
              {"f.xml, line 3, column 30: key \"ParameterPrefix\": \"Co\u00fbt\u0085_\" holds U+0085 NEXT LINE "
               "(NEL), which does not show, a control character, which the file holds as written (it is read in "
               "UTF-8, and that is the control itself, not bytes of another encoding): a text holds no control, so "
               "take it out: it is taken as written"}}},
            // Several controls: each is said, once, with how often, the first four, and how many more;
            // beside them, a character that does not show and is no control is not called one.
            {"windows-1252's signs, one twice, declared ISO-8859-1",
             file("ISO-8859-1", "L\x92"
                                "eau\x85\x85\x96_"),
             {"",
              {said("3, column 30", "L\u0092eau\u0085\u0085\u0096_",
                    "holds U+0092, U+0085 twice and U+0096, which do not show",
                    ", as windows-1252 reads them, \"L\u2019eau\u2026\u2026\u2013_\" (if that is its encoding, its "
                    "XML declaration names it: encoding=\"windows-1252\")",
                    "control characters")}}},
            {"controls written in UTF-8, one twice",
             file("", "L\u0092eau\u0085\u0085\u0096_"),
             {"",
              {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"L\u0092eau\u0085\u0085\u0096_\" holds U+0092 "
               "PRIVATE USE TWO (PU2), U+0085 NEXT LINE (NEL) twice and U+0096 START OF GUARDED AREA (SPA), which do "
               "not show, control characters, which the file holds as written (it is read in UTF-8, and those are the "
               "controls themselves, not bytes of another encoding): a text holds no control, so take them out: it is "
               "taken as written"}}},
            {"six controls written in UTF-8",
             file("", "A\u0080\u0081\u0082\u0083\u0084\u0086B"),
             {"",
              {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"A\u0080\u0081\u0082\u0083\u0084\u0086B\" holds "
               "U+0080 PADDING CHARACTER (PAD), U+0081 HIGH OCTET PRESET (HOP), U+0082 BREAK PERMITTED HERE (BPH) "
               "and U+0083 NO BREAK HERE (NBH), which do not show (and 2 more), control characters, which the file "
               "holds as written (it is read in UTF-8, and those are the controls themselves, not bytes of another "
               "encoding): a text holds no control, so take them out: it is taken as written"}}},
            {"a control beside a soft hyphen, written in UTF-8",
             file("", "Co\u00adt\u0085_"),
             {"",
              {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"Co\u00adt\u0085_\" holds a soft hyphen, U+00AD "
               "and U+0085 NEXT LINE (NEL), which do not show, of which U+0085 NEXT LINE (NEL) is a control "
               "character, which the file holds as written (it is read in UTF-8, and that is the control itself, not "
               "bytes of another encoding): a text holds no control, so take it out: it is taken as written"}}},
            // A control at each end is one control, named once; so where the bytes are of another
            // encoding, by its code point alone, as the rest of the notice names it.
            {"a control at each end beside a soft hyphen, written in UTF-8",
             file("", "\u0085Co\u00adt\u0085"),
             {"",
              {"f.xml, line 2, column 30: key \"ParameterPrefix\": \"\u0085Co\u00adt\u0085\" begins with U+0085 NEXT "
               "LINE (NEL) and ends in U+0085 NEXT LINE (NEL) and holds a soft hyphen, U+00AD, which does not show, of "
               "which U+0085 NEXT LINE (NEL) is a control character, which the file holds as written (it is read in "
               "UTF-8, and those are the controls themselves, not bytes of another encoding): a text holds no "
               "control, so take them out: it is taken as written"}}},
            {"windows-1252's sign beside a no-break space, declared ISO-8859-1",
             file("ISO-8859-1", "Fan\xa0"
                                "coil\x85_"),
             {"",
              {said("3, column 30", "Fan\u00a0coil\u0085_",
                    "holds a no-break space, U+00A0, which shows as a space and holds U+0085, which does not show",
                    ", as windows-1252 reads them, \"Fan\u00a0coil\u2026_\" (if that is its encoding, its XML "
                    "declaration names it: encoding=\"windows-1252\")",
                    "of which U+0085 is a control character")}}},
            // The same bytes in a file of windows-1252 are no control: "Co\u00fbt\u00c2\u2026_".
            {"the bytes of that control in a file of windows-1252",
             file("windows-1252", fetest::Encoded("Co\u00fbt\u00c2\u2026_", "windows-1252")),
             {}},
            {"a value without one", file("ISO-8859-1", "Co\xfbt_"), {}},
        },
        fetest::LoadWith<RvtExportSettings>);
}

// A value whose bytes the declared encoding has no character for is told the encoding that reads
// the file clearly best of all the common ones, those of a byte a character too, and only that one:
// Shift_JIS reads CP850's "K\u00fchler_" as "K\u201dler_", and windows-1251 windows-1250's
// "\u010cerpadlo_" as "\u0418erpadlo_", a Cyrillic letter in a Latin word.
TEST(WhatTheFilesSay, BytesThatTheDeclarationDoesNotReadAreToldTheEncodingThatReadsThemBest) {
    auto file = [](const std::string& declared, const std::string& prefix) {
        return "<?xml version=\"1.0\" encoding=\"" + declared +
               "\"?>\n<Root><Value Key='OutputRevitProjectFileName'>o</Value>\n<Value Key='ParameterPrefix'>" +
               prefix + "</Value></Root>";
    };
    auto said = [](const std::string& fault, const std::string& read, const std::string& whole,
                   const std::string& named) {
        return "line 3, column " + fault + ": key \"ParameterPrefix\": " + read + "; the file reads whole as " + whole +
               ": if that is its encoding, its XML declaration names it (encoding=\"" + named + "\")";
    };
    const std::string kuehler = fetest::Encoded("K\u00fchler_", "CP850");
    const std::string cerpadlo = fetest::Encoded("\u010cerpadlo_\u0160\u0165\u00e1va", "WINDOWS-1250");
    const std::string report = fetest::Encoded("\u5831\u544a\u66f8.rvt", "SHIFT_JIS");
    fetest::ExpectSaid(
        {
            {"CP850's letters, declared windows-1252",
             file("windows-1252", kuehler),
             {said("31", "the byte 0x81 starts no character of windows-1252: \"K\x81hler_\"",
                   "CP850 (\"K\u00fchler_\") or Shift_JIS (\"K\u201dler_\")", "CP850"),
              {}}},
            {"CP850's letters, declared UTF-8",
             file("UTF-8", kuehler),
             {said("31", "a byte that is not UTF-8 (0x81): \"K\x81hler_\"",
                   "CP850 (\"K\u00fchler_\") or Shift_JIS (\"K\u201dler_\")", "CP850"),
              {}}},
            {"windows-1250's letters, declared windows-1252",
             file("windows-1252", cerpadlo),
             {said("40", "the byte 0x9d starts no character of windows-1252: \"\u00c8erpadlo_\u0160\x9d\u00e1va\"",
                   "windows-1250 (\"\u010cerpadlo_\u0160\u0165\u00e1va\") or Shift_JIS "
                   "(\"\uff88erpadlo_\u8305\u75b1a\")",
                   "windows-1250"),
              {}}},
            // Japanese of Shift_JIS, which the encodings of a byte a character read as signs, stays
            // told Shift_JIS.
            {"Shift_JIS, declared windows-1252",
             file("windows-1252", report),
             {said("32", "the byte 0x8d starts no character of windows-1252: \"\u2022\u00f1\x8d\x90\x8f\u2018.rvt\"",
                   "Shift_JIS (\"\u5831\u544a\u66f8.rvt\")", "Shift_JIS"),
              {}}},
            {"Shift_JIS, declared UTF-8",
             file("UTF-8", report),
             {said("30", "a byte that is not UTF-8 (0x95): \"" + report + "\"",
                   "Shift_JIS (\"\u5831\u544a\u66f8.rvt\")", "Shift_JIS"),
              {}}},
            {"CP850's letters, declared CP850", file("CP850", kuehler), {}},
            {"windows-1250's letters, declared windows-1250", file("windows-1250", cerpadlo), {}},
            {"Shift_JIS, declared Shift_JIS", file("Shift_JIS", report), {}},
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
