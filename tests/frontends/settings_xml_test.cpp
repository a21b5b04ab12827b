// What every settings file shares: XML as XML has it, each fault at its place in the characters
// of the file, and a reader's failure that is the reason of its last load alone.
#include <gtest/gtest.h>

#include "FileNotices.h"
#include "SettingsCases.h"
#include "TempDir.h"
#include "frontends/XmlFiles.h"
#include "partsmith/PartsmithSettings.h"

using namespace partsmith;
using fetest::ExpectSaid;
using fetest::LoadTargets;
using fetest::TempDir;

namespace {

// A reader's Failure() is the reason of its last load alone: a file that loads after one that
// does not, or after a file that is missing, leaves no error.
TEST(SettingsFiles, AFailureIsTheReasonOfTheLastLoadAlone) {
    // The directory lives in the test body, so the file written below is still there for the three
    // checks that share it. Each check hands the helper a new reader object, so no reader can
    // bring a failure left over from another reader's check. Only the good file is common to them.
    TempDir dir;
    // One file serves all three readers, so it has to be one that each of them loads. A bare root
    // element is enough for that: it is well-formed, and the test relies on no reader insisting on
    // a root of a certain name or on any content. If a reader began to refuse an unknown root,
    // this test would fail for that reason, and the fixture would need a file for each reader.
    const std::string good = dir.Write("good.xml", "<r/>");
    // The reader's type is left open, so one lambda fits every reader whose loading method is
    // called Load and takes the path of a file. It takes the reader by a non-const reference,
    // because loading changes it, and so it has to be called with a named object and not with a
    // temporary. Its result is whatever Load returns, passed on unchanged.
    auto load = [](auto& reader, const std::string& file) { return reader.Load(file); };
    // The reader, the way to load it and the good file go in as arguments, so the sequence of
    // loads is written once in the helper and is the same for the three readers. The last argument
    // is a plain word for the reader.
    fetest::ExpectFailureOfTheLastLoadAlone(PartsmithTargets(), load, good, "targets");
    // This reader loads through OpenXMLFile and not through Load, so the shared lambda would not
    // compile for it. The lambda written here has the same shape, a reader by reference and a
    // path, which is all that the helper needs to treat the three alike.
    fetest::ExpectFailureOfTheLastLoadAlone(
        PartsmithMapping(), [](auto& r, const std::string& f) { return r.OpenXMLFile(f); }, good, "mapping");
    fetest::ExpectFailureOfTheLastLoadAlone(PartsmithParametersSetting(), load, good, "parameter settings");
}

// A place is counted in the characters of the file whatever its encoding and line ends, and a
// line that ends in CR alone is a line.
TEST(WhatTheFilesSay, PlacesInEveryEncodingAndLineEnd) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"ENCODING\"?>\n";
    fetest::ExpectSaidInEveryForm(
        {
            {"ignored",
             head + "<Targets>\n  <Famly PartsGuid='é'/>\n  <Family PartsGuid='ü' Guid='ä'/>\n</Targets>",
             {"",
              {"f.xml, line 3, column 3: element Famly in Targets is ignored: did you mean Family?",
               "f.xml, line 4, column 25: attribute Guid of Family is ignored"}}},
            {"beyond the basic plane",
             head + "<Targets>\n<Family PartsGuid='\U0001F600' Guid='ä'/></Targets>",
             {"", {"f.xml, line 3, column 23: attribute Guid of Family is ignored"}}},
            {"not XML",
             head + "<Targets>\n  <Family PartsGuid='é'>\n</Targets>",
             {"not XML: line 4, column 1: element Family, opened at line 3, column 3, is not ended before "
              "\"</Targets>\" "
              "(an element ends with its end tag, </Family>, or is written <Family/>)",
              {}}},
        },
        fetest::LoadWith<PartsmithTargets>);
    fetest::ExpectSaidInEveryForm(
        {
            {"a value",
             head + "<r><PartsMappings><BunruiGroup Name='G'><Part Name='P'>\n<Model Name='é' "
                    "FamilyCategory='-1' FamilyName='F' TypeName='T' Colour='ü'>\n"
                    "<PlacementSetting>\n  <AngleZ>ninety</AngleZ></PlacementSetting></Model></Part>"
                    "</BunruiGroup></PartsMappings></r>",
             {"raised: line 5, column 11: element AngleZ: not a number: \"ninety\"",
              {"f.xml, line 3, column 65: attribute Colour of Model is ignored"}}},
        },
        fetest::LoadWith<PartsmithMapping, &PartsmithMapping::OpenXMLFile>);
    fetest::ExpectSaidInEveryForm(
        {
            {"a value",
             head + "<r>\n<ParameterSettings><ParameterSetting Key='Parts.é'>\n<Grp/>\n  <Guid>xyz</Guid>"
                    "</ParameterSetting></ParameterSettings></r>",
             {"line 5, column 9: element Guid: not a GUID: \"xyz\"",
              {"f.xml, line 4, column 1: element Grp in ParameterSetting is ignored: did you mean Group?"}}},
        },
        fetest::LoadWith<PartsmithParametersSetting>);
}

// What the parser would take though XML does not is refused at its first fault, placed, with the
// value it stands in; the same file with the fault mended loads.
TEST(WhatTheFilesSay, WhatXmlDoesNotTake) {
    auto family = [](const std::string& guid) { return "<Targets>\n<Family PartsGuid='" + guid + "'/></Targets>"; };
    auto text = [](const std::string& text) { return "<Targets>\n<Family/>" + text + "</Targets>"; };
    // An error begins with "not XML: " where XML itself refuses the document. It does not where
    // the bytes are in another encoding or end inside a character, where a DOCTYPE has
    // declarations of its own, or where an entity may be declared outside the file. Places hold
    // for repeated attributes as well: in the row of eleven, the first name is at column 18 and
    // each further one 6 on, so the second c is at 18 + 60 = 78. Literals are split after "\xe9"
    // because the b that follows would be read as a hex digit, and strings with a NUL are given
    // their length.
    ExpectSaid(
        {
            // Characters.
            {"a byte that is not UTF-8",
             family("a\xe9"
                    "b"),
             {"line 2, column 21: attribute PartsGuid of Family: a byte that is not UTF-8 (0xe9): \"a\xe9"
              "b\"" +
                  fetest::NamesNoEncoding("a\u00e9b"),
              {}}},
            {"a surrogate written in UTF-8",
             family("\xed\xa0\x80"),
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xed): \"\xed\xa0\x80\"" +
                  fetest::NamesNoEncoding("\u00ed\u00a0\u20ac"),
              {}}},
            {"a byte that is not UTF-8 in a file that declares it",
             "<?xml version='1.0' encoding='UTF-8'?>\n" + text("\xff"),
             {"line 3, column 10: element Targets: a byte that is not UTF-8 (0xff): \"\xff\"; the file reads whole as "
              "windows-1252 (\"\u00ff\"): if that is its encoding, its XML declaration names it "
              "(encoding=\"windows-1252\")",
              {}}},
            // The bytes before it are UTF-8, and the file ends in the middle of a character.
            {"a file cut inside a character of a value",
             "<Targets>\n<Family PartsGuid='\xe8\xa8\xad\xe5\x82",
             {"line 2, column 21: the file ends inside a character of UTF-8: 0xe5 0x82 are the first 2 of its 3 bytes",
              {}}},
            {"a file cut inside a character of four bytes",
             "<Targets>\n<Family PartsGuid='a\xf0\x9f\x98",
             {"line 2, column 21: the file ends inside a character of UTF-8: 0xf0 0x9f 0x98 are the first 3 of its 4 "
              "bytes",
              {}}},
            {"a file cut inside a character after its root",
             "<Targets><Family PartsGuid='a'/></Targets>\n\xe8",
             {"line 2, column 1: the file ends inside a character of UTF-8: 0xe8 is the first of its 3 bytes", {}}},
            {"a byte that is not UTF-8 outside every value",
             "<Targets>\n<!-- \xff -->\n</Targets>",
             {"line 2, column 6: a byte that is not UTF-8 (0xff); a file in another encoding names it in its XML "
              "declaration, such as <?xml version=\"1.0\" encoding=\"windows-1252\"?>",
              {}}},
            {"a control character",
             family("a\x01"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: a control character (U+0001), which XML "
              "does not take: \"a\x01\"",
              {}}},
            {"a NUL",
             text(std::string("a\0b", 3)),
             {"not XML: line 2, column 11: element Targets: a control character (U+0000), which XML does not take: " +
                  std::string("\"a\0b\"", 5),
              {}}},
            {"no character",
             family("\xef\xbf\xbe"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: U+FFFE is no character that XML takes: "
              "\"\xef\xbf\xbe\"",
              {}}},
            // References.
            {"an entity that XML does not define",
             family("a&nbsp;b"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"a&nbsp;b\"",
              {}}},
            {"an entity that XML does not define in a text",
             text("\n  &copy;"),
             {"not XML: line 3, column 3: element Targets: the entity &copy; is not one that XML defines (&lt; &gt; "
              "&amp; &apos; &quot;; any other character is written by its number, as &#160;): \"\n  &copy;\"",
              {}}},
            {"a lone ampersand",
             text("A & B"),
             {"not XML: line 2, column 12: element Targets: a \"&\" that begins no reference (the character itself is "
              "written &amp;): \"A & B\"",
              {}}},
            {"a reference without its semicolon",
             family("&amp"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: a \"&\" that begins no reference (the "
              "character itself is written &amp;): \"&amp\"",
              {}}},
            {"a reference to NUL",
             family("&#0;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#0; refers to no character that XML takes: "
              "\"&#0;\"",
              {}}},
            {"a reference to a surrogate",
             family("&#xD800;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#xD800; refers to no character that XML "
              "takes: \"&#xD800;\"",
              {}}},
            {"a reference past the last character",
             family("&#99999999999;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#99999999999; refers to no character that "
              "XML takes: \"&#99999999999;\"",
              {}}},
            {"a reference that is no number",
             family("&#X41;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: &#X41; is no character reference (&#160; or "
              "&#xA0;): \"&#X41;\"",
              {}}},
            {"a \"<\" in an attribute",
             family("a<b"),
             {"not XML: line 2, column 21: attribute PartsGuid of Family: a \"<\" in the value of an attribute (it is "
              "written &lt;): \"a<b\"",
              {}}},
            {"\"]]>\" in a text",
             text("a]]>"),
             {"not XML: line 2, column 11: element Targets: \"]]>\" in a text (its \">\" is written &gt;): \"a]]>\"",
              {}}},
            // The document's form.
            {"an attribute given twice",
             "<Targets>\n<Family PartsGuid='a' PartsGuid='b'/></Targets>",
             {"not XML: line 2, column 23: attribute PartsGuid of Family: given a second time (an attribute stands "
              "once in an element): \"b\"",
              {}}},
            {"an attribute given twice among many",
             "<Targets><Family a='1' b='1' c='1' d='1' e='1' f='1' g='1' h='1' i='1' j='1' c='2'/></Targets>",
             {"not XML: line 1, column 78: attribute c of Family: given a second time (an attribute stands once in an "
              "element): \"2\"",
              {}}},
            {"a second root element",
             "<Targets/>\n<Targets><Family PartsGuid='a'/></Targets>",
             {"not XML: line 2, column 1: element Targets: a second root element (a file has one)", {}}},
            {"a text after the root",
             "<Targets/>\nx",
             {"not XML: line 2, column 1: a text outside the root element: \"\nx\"", {}}},
            {"a text before the root",
             "x<Targets/>",
             {"not XML: line 1, column 1: a text outside the root element: \"x\"", {}}},
            {"a reference to a space after the root",
             "<Targets/>\n&#32;",
             {"not XML: line 2, column 1: a text outside the root element: \"\n&#32;\"", {}}},
            {"a reference to a line feed before the root",
             "&#10;<Targets/>",
             {"not XML: line 1, column 1: a text outside the root element: \"&#10;\"", {}}},
            // Comments.
            {"two dashes inside a comment",
             "<Targets>\n<!-- a -- b -->\n</Targets>",
             {"not XML: line 2, column 8: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"a comment that ends in a dash",
             "<Targets><Family/><!-- a ---></Targets>",
             {"not XML: line 1, column 26: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"two dashes inside a comment before the root",
             "<!--\r\n--x-->\r\n<Targets/>",
             {"not XML: line 2, column 1: \"--\" inside a comment (a comment holds no two dashes in a row, nor ends "
              "in a dash: its first \"--\" is its end, \"-->\")",
              {}}},
            {"a CDATA section after the root",
             "<Targets/><![CDATA[ ]]>",
             {"not XML: line 1, column 20: a text outside the root element: \" \"", {}}},
            {"no root element", "<!-- nothing -->\n", {"not XML: line 2, column 1: no root element", {}}},
            // The XML declaration.
            {"a declaration after a space",
             " <?xml version='1.0'?><Targets/>",
             {"not XML: line 1, column 2: the XML declaration: it stands at the head of the file, before all else",
              {}}},
            {"a declaration in capitals",
             "<?XML version='1.0'?><Targets/>",
             {"not XML: line 1, column 1: the XML declaration: <?xml is written in lower case", {}}},
            {"a declaration without a version",
             "<?xml encoding='UTF-8'?><Targets/>",
             {"not XML: line 1, column 7: the XML declaration: not <?xml version=\"1.0\" encoding=\"NAME\" "
              "standalone=\"yes\"?> (encoding and standalone may be left out)",
              {}}},
            {"a declaration in another order",
             "<?xml version='1.0' standalone='yes' encoding='UTF-8'?><Targets/>",
             {"not XML: line 1, column 38: the XML declaration: not <?xml version=\"1.0\" encoding=\"NAME\" "
              "standalone=\"yes\"?> (encoding and standalone may be left out)",
              {}}},
            {"a version that is not XML 1",
             "<?xml version='2.0'?><Targets/>",
             {"not XML: line 1, column 16: version of the XML declaration: not a version of XML 1: \"2.0\"", {}}},
            {"not the name of an encoding",
             "<?xml version='1.0' encoding='UTF-8//IGNORE'?><Targets/>",
             {"not XML: line 1, column 31: encoding of the XML declaration: not the name of an encoding: "
              "\"UTF-8//IGNORE\" (iconv -l lists the names that this system knows)",
              {}}},
            {"standalone neither yes nor no",
             "<?xml version='1.0' standalone='maybe'?><Targets/>",
             {"not XML: line 1, column 33: standalone of the XML declaration: not yes or no: \"maybe\"", {}}},
            // A DOCTYPE.
            {"a DOCTYPE that declares an entity",
             "<!DOCTYPE Targets [\n<!ENTITY e 'x'>\n]>\n<Targets/>",
             {"line 1, column 19: a DOCTYPE with declarations of its own ([...]) is not read: a settings file names "
              "each character itself, or by its number (&#160;)",
              {}}},
            // XML, but what declares the entity is not read.
            {"an entity that only an external DTD would declare",
             "<!DOCTYPE Targets SYSTEM \"targets[1].dtd\">\n<Targets>&e;</Targets>",
             {"line 2, column 10: element Targets: the entity &e; is declared outside the file, in the DTD "
              "\"targets[1].dtd\", if anywhere, and declarations outside the file are not read (XML defines &lt; "
              "&gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
            {"an entity that only the DTD of a public identifier would declare",
             "<!DOCTYPE Targets PUBLIC '-//Kelvane//Targets//EN' 't.dtd'>\n"
             "<Targets><Family PartsGuid='&e;'/></Targets>",
             {"line 2, column 29: attribute PartsGuid of Family: the entity &e; is declared outside the file, in the "
              "DTD \"t.dtd\", if anywhere, and declarations outside the file are not read (XML defines &lt; &gt; "
              "&amp; &apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
            {"a \"[\" in a public identifier",
             "<!DOCTYPE Targets PUBLIC \"[\" \"t.dtd\">\n<Targets/>",
             {"not XML: line 1, column 27: a public identifier of a DOCTYPE holds letters, digits, spaces and "
              "-'()+,./:=?;!*#@$_% alone: \"[\"",
              {}}},
            {"a tab in a public identifier",
             "<!DOCTYPE Targets PUBLIC '-//K//T\t1//EN' 't.dtd'>\n<Targets/>",
             {"not XML: line 1, column 34: a public identifier of a DOCTYPE holds letters, digits, spaces and "
              "-'()+,./:=?;!*#@$_% alone: \"-//K//T\t1//EN\"",
              {}}},
            {"a DOCTYPE after the root",
             "<Targets/><!DOCTYPE Targets>",
             {"not XML: line 1, column 21: a DOCTYPE after the root element", {}}},
            // The first fault counts, whatever its kind.
            {"a fault of form after a bad byte",
             "<Targets>\n<Family PartsGuid='\xff'/></Target>",
             {"line 2, column 20: attribute PartsGuid of Family: a byte that is not UTF-8 (0xff): \"\xff\"" +
                  fetest::NamesNoEncoding("\u00ff"),
              {}}},
            {"a bad byte after a fault of form",
             "<Targets>\n<Family PartsGuid='a'></Targets>\xff",
             {"not XML: line 2, column 23: element Family, opened at line 2, column 1, is not ended before "
              "\"</Targets>\" (an element ends with its end tag, </Family>, or is written <Family/>)",
              {}}},
            {"an entity before a control character",
             family("&nbsp;\x01"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: the entity &nbsp; is not one that XML "
              "defines (&lt; &gt; &amp; &apos; &quot;; any other character is written by its number, as &#160;): "
              "\"&nbsp;\x01\"",
              {}}},
            {"a control character before an entity",
             family("\x01&nbsp;"),
             {"not XML: line 2, column 20: attribute PartsGuid of Family: a control character (U+0001), which XML "
              "does not take: \"\x01&nbsp;\"",
              {}}},
        },
        LoadTargets);
}

// A file that is no settings file at all is said as what it is: empty, a byte-order mark alone, JSON
// as a link file or a project is; and a part of XML left open, as what is open and where it opens.
TEST(WhatTheFilesSay, FilesSaidAsWhatTheyAre) {
    // The refusals of an unended Family close with this hint, and it names that element, so it
    // fits only the cases where Family is the one left open. For
    // "<Targets><Family></Famly></Targets>" the place is the wrong end tag at column 18, after 9
    // and 8 characters, the opening is at column 10, and the hint follows the quoted tag.
    const std::string open = " (an element ends with its end tag, </Family>, or is written <Family/>)";
    // The place is that of the first character that is no space, line break or INI comment, and a
    // byte-order mark takes no column: " {" is at column 2, a marked "[Export]" at column 1. "[1]"
    // reads as JSON and as a section line, and the lines after it decide: "Key = value" makes it
    // INI, while "{\"filter\": \"a=b\"}" after "[1, 2]" does not, since that line begins as JSON
    // does. "[1, 2" is neither and gets the general refusal. Binary heads with a NUL need their
    // length, and the ELF head is written in octal because "\x7f" would take the E as a third hex
    // digit.
    ExpectSaid(
        {
            // Nothing in the file.
            {"an empty file", "", {"not XML: line 1, column 1: no root element: the file is empty", {}}},
            {"a byte-order mark alone",
             "\xef\xbb\xbf",
             {"not XML: line 1, column 1: no root element: the file holds only a byte-order mark, of UTF-8", {}}},
            {"a byte-order mark of UTF-16 alone",
             "\xff\xfe",
             {"not XML: line 1, column 1: no root element: the file holds only a byte-order mark, of UTF-16", {}}},
            {"spaces and line breaks alone",
             "\n  \r\n",
             {"not XML: line 3, column 1: no root element: the file holds only spaces and line breaks", {}}},
            {"a byte-order mark and line breaks",
             "\xef\xbb\xbf\n\r\n",
             {"not XML: line 3, column 1: no root element: the file holds only spaces and line breaks", {}}},
            // Another kind of file.
            {"a link file",
             "\xef\xbb\xbf\n{\n \"format\": \"pivralink\",\n \"version\": 1\n}\n",
             {"not XML: line 2, column 1: the file is JSON, not XML: it looks like a link file (\"format\": "
              "\"pivralink\"), not a settings file",
              {}}},
            {"a project",
             "{\"format\":\"kelvane-database\",\"version\":1,\"kind\":\"project\"}",
             {"not XML: line 1, column 1: the file is JSON, not XML: it looks like a project or family file "
              "(\"format\": \"kelvane-database\"), not a settings file",
              {}}},
            {"other JSON", "[1, 2]", {"not XML: line 1, column 1: the file is JSON, not XML", {}}},
            {"an empty JSON object", " {\n}", {"not XML: line 1, column 2: the file is JSON, not XML", {}}},
            // JSON only where the text reads as JSON.
            {"an INI file",
             "\xef\xbb\xbf[Export]\r\nParameterPrefix=Pivra_\r\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[Export]\" is a line that opens a "
              "section of an INI file",
              {}}},
            {"an INI section line with a comment",
             "\n[Export Settings] ; written by hand\nKey=value\n",
             {"not XML: line 2, column 1: the file is in INI form, not XML: \"[Export Settings]\" is a line that "
              "opens a section of an INI file",
              {}}},
            // A section whose name a JSON value begins (a digit, a date) is INI by the keys after it,
            // and so is a section after comments.
            {"an INI section line with a comment of a hash",
             "[Export] # written by hand\nKey=value\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[Export]\" is a line that opens a "
              "section of an INI file",
              {}}},
            {"an INI file whose first section is a date",
             "[2024-05 export]\nOutputRevitProjectFileName=out.rvt\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[2024-05 export]\" is a line that "
              "opens a section of an INI file",
              {}}},
            {"an INI file whose first section is a number",
             "[1]\r\nKey = value\r\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[1]\" is a line that opens a section "
              "of an INI file",
              {}}},
            {"an INI file with a byte-order mark and comments first",
             "\xef\xbb\xbf; written by hand\n# for the export\n\n[Export]\n; the prefix\nParameterPrefix=Pivra_\n",
             {"not XML: line 4, column 1: the file is in INI form, not XML: \"[Export]\" is a line that opens a "
              "section of an INI file",
              {}}},
            {"an INI file whose first section holds no key",
             "[1]\n[2]\nKey=value\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[1]\" is a line that opens a section "
              "of an INI file",
              {}}},
            // JSON is what a parser reads as JSON, whatever follows its first value.
            {"JSON and more after it",
             "[1, 2]\nand more",
             {"not XML: line 1, column 1: the file is JSON, not XML", {}}},
            // A line after it that holds "=" is no INI key where it begins as JSON does: JSON lines.
            {"JSON lines of objects",
             "[1, 2]\n{\"filter\": \"a=b\"}\n",
             {"not XML: line 1, column 1: the file is JSON, not XML", {}}},
            {"JSON lines of arrays",
             "[1, 2]\n[3, \"a=b\"]\n",
             {"not XML: line 1, column 1: the file is JSON, not XML", {}}},
            {"JSON lines of texts", "[1, 2]\n\"a=b\"\n", {"not XML: line 1, column 1: the file is JSON, not XML", {}}},
            {"JSON cut short",
             "[1, 2",
             {"not XML: line 1, column 1: the file is no XML: it begins with \"[\", where an XML file begins with "
              "\"<\"",
              {}}},
            {"a brace that begins no JSON",
             "{Key=value}",
             {"not XML: line 1, column 1: the file is no XML: it begins with \"{\", where an XML file begins with "
              "\"<\"",
              {}}},
            {"a bracket that opens no section",
             "[Export] Key=value\n",
             {"not XML: line 1, column 1: the file is no XML: it begins with \"[\", where an XML file begins with "
              "\"<\"",
              {}}},
            // A file of no text at all, by the bytes it begins with: no encoding would read it.
            {"a PNG image",
             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
             {"not XML: line 1, column 1: the file is a PNG image, not XML", {}}},
            {"a JPEG image",
             std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10),
             {"not XML: line 1, column 1: the file is a JPEG image, not XML", {}}},
            {"an Office document of today",
             std::string("PK\x03\x04\x14\0\x06\0", 8),
             {"not XML: line 1, column 1: the file is a ZIP archive (as a .docx, .xlsx or .zip file is), not XML", {}}},
            {"an Office document of old",
             "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1",
             {"not XML: line 1, column 1: the file is a compound file of an Office program (as a .doc or .xls file "
              "is), not XML",
              {}}},
            {"a PDF", "%PDF-1.4\n", {"not XML: line 1, column 1: the file is a PDF document, not XML", {}}},
            {"a Windows shortcut",
             std::string("L\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0F", 20),
             {"not XML: line 1, column 1: the file is a Windows shortcut (.lnk), not XML", {}}},
            {"a GIF image",
             std::string("GIF89a\x01\0\x01\0", 10),
             {"not XML: line 1, column 1: the file is a GIF image, not XML", {}}},
            {"an empty ZIP archive",
             std::string("PK\x05\x06\0\0\0\0", 8),
             {"not XML: line 1, column 1: the file is a ZIP archive (as a .docx, .xlsx or .zip file is), not XML", {}}},
            {"a file compressed with gzip",
             std::string("\x1f\x8b\x08\0\0\0\0\0", 8),
             {"not XML: line 1, column 1: the file is a file compressed with gzip, not XML", {}}},
            {"a 7z archive",
             std::string("7z\xbc\xaf\x27\x1c\0\x04", 8),
             {"not XML: line 1, column 1: the file is a 7z archive, not XML", {}}},
            {"a RAR archive",
             "Rar!\x1a\x07\x01",
             {"not XML: line 1, column 1: the file is a RAR archive, not XML", {}}},
            {"a program",
             std::string("\177ELF\x02\x01\x01\0", 8),
             {"not XML: line 1, column 1: the file is a program or a library (ELF), not XML", {}}},
            // An element left open.
            {"an element not ended before its parent's end",
             "<Targets>\n  <Family PartsGuid='a'>\n</Targets>",
             {"not XML: line 3, column 1: element Family, opened at line 2, column 3, is not ended before "
              "\"</Targets>\"" +
                  open,
              {}}},
            {"an element not ended at the end of the file",
             "<Targets>\n<Family PartsGuid='a'>\n",
             {"not XML: line 2, column 23: the file ends inside element Family, opened at line 2, column 1" + open,
              {}}},
            {"an end tag that names another element",
             "<Targets><Family></Famly></Targets>",
             {"not XML: line 1, column 18: element Family, opened at line 1, column 10, is not ended before "
              "\"</Famly>\"" +
                  open,
              {}}},
            {"an end tag where no element is open",
             "<Targets/>\n</Targets>",
             {"not XML: line 2, column 1: \"</Targets>\" where no element is open", {}}},
            // A comment or a CDATA section left open.
            {"a comment not closed at the end of the file",
             "<Targets/>\n<!-- the end",
             {"not XML: line 2, column 1: a comment that is not closed: no \"-->\" follows its \"<!--\"", {}}},
            {"a comment not closed inside the root",
             "<Targets>\n  <!-- <Family PartsGuid='a'/>\n</Targets>",
             {"not XML: line 2, column 3: a comment that is not closed: no \"-->\" follows its \"<!--\"", {}}},
            {"a processing instruction not closed",
             "<Targets>\n<?pi x </Targets>",
             {"not XML: line 2, column 1: a processing instruction that is not closed: no \"?>\" follows its \"<?\"",
              {}}},
            {"a CDATA section not closed",
             "<Targets><Family/>\n<![CDATA[ a </Targets>",
             {"not XML: line 2, column 1: a CDATA section that is not closed: no \"]]>\" follows its \"<![CDATA[\"",
              {}}},
        },
        LoadTargets);
}

// A document read as XML alone (a pause file is), whose last tag runs to the end of the file
// with no character that ends its name: the element left open is looked for up to that tag and no
// further, and the file is refused at its place.
TEST(WhatTheFilesSay, ATagThatRunsToTheEndOfTheFileIsLookedAtNoFurther) {
    // This case does not go through LoadTargets as its neighbours do: the document is read into a
    // pugi document by the general loader, with no settings reader between them. What is refused
    // here is therefore refused by the XML layer alone, and any caller of that loader gets the
    // same answer.
    TempDir dir;
    pugi::xml_document doc;
    // The length 9 is one more than the characters written: "<s>/x<" is 6, the two escapes are 2,
    // and the ninth is the NUL that ends the literal itself. So the file ends in a "<" and three
    // NULs, and none of them is a space, a "/" or a ">" that would end the name of a tag. Without
    // the length the string would stop at the first NUL and the file would end right after the
    // "<", which is another case. A length above 9 would read past the literal.
    const std::string file = dir.Write("p.pause", std::string("<s>/x<\0\0", 9));
    // The loader gives back an Error that is true when something went wrong, the opposite sense of
    // the readers' Load, whose result is true when the file was read. Swapping the two in a check
    // would turn its meaning round without a complaint from the compiler.
    kelvane::Error failed = frontends::LoadXmlFile(doc, file);
    // An assertion and not an expectation, because the text compared next is that of a failure: if
    // the file had loaded, the test ends here and does not go on to compare the text of an error
    // that is not there.
    ASSERT_TRUE(failed);
    // The place is the character after the last "<": "<s>" fills columns 1 to 3, "/x" 4 and 5, the
    // "<" is at 6, and the first NUL is at 7. The whole text is compared, so the test also holds
    // that the element named as open is s, opened at column 1, and that the unfinished tag is not
    // taken for an element of its own or for an end tag of s.
    EXPECT_EQ(failed.Text(),
              "not XML: line 1, column 7: the file ends inside element s, opened at line 1, column 1 (an element "
              "ends with its end tag, </s>, or is written <s/>)");
}

// Names as XML 1.0 has them past ASCII (its NameStartChar and NameChar), a processing instruction's
// target, a DOCTYPE past its name, and an entity that a standalone document does not declare: each
// refused at its place; and every document of names that XML takes loads.
TEST(WhatTheFilesSay, NamesAsXmlHasThem) {
    const std::string begins = " does not begin an XML name (one begins with a letter, \"_\" or \":\")";
    const std::string inside =
        " is no character of an XML name (it holds letters, digits, \".\", \"-\", \"_\", \":\" and the marks that go "
        "with letters)";
    // The refusals of a DOCTYPE whose name is followed by the wrong thing share this middle part:
    // the name and what was found come before it, and a hint may come after it. In "<!DOCTYPE
    // SYSTEM \"targets.dtd\">" the word SYSTEM stands where the name does and is taken for it, so
    // what is out of place is the quote at column 18. The hint then shows a DOCTYPE that names the
    // root element of this very file.
    const std::string expected = " where a space and SYSTEM \"uri\", PUBLIC \"id\" \"uri\", \"[\" or \">\" is expected";
    ExpectSaid(
        {
            // Names of elements, attributes, targets and DOCTYPEs.
            {"an element's name that begins with a combining mark",
             "<Targets>\n<\u0300Family/></Targets>",
             {"not XML: line 2, column 2: element name \"\u0300Family\": U+0300" + begins, {}}},
            {"an element's name that begins with a middle dot",
             "<Targets>\n<\u00b7Family/></Targets>",
             {"not XML: line 2, column 2: element name \"\u00b7Family\": U+00B7" + begins, {}}},
            {"an element's name that begins with a multiplication sign",
             "<Targets>\n<\u00d7Family/></Targets>",
             {"not XML: line 2, column 2: element name \"\u00d7Family\": U+00D7" + begins, {}}},
            {"an element's name that holds a multiplication sign",
             "<Targets>\n<Fam\u00d7ily/></Targets>",
             {"not XML: line 2, column 5: element name \"Fam\u00d7ily\": U+00D7" + inside, {}}},
            {"an element's name that holds a space of another width",
             "<Targets>\n<Fam\u2000ily/></Targets>",
             {"not XML: line 2, column 5: element name \"Fam\u2000ily\": U+2000" + inside, {}}},
            {"an element's name that holds a character kept for private use",
             "<Targets>\n<Family\ue000/></Targets>",
             {"not XML: line 2, column 8: element name \"Family\ue000\": U+E000" + inside, {}}},
            {"an attribute's name that holds an ideographic space",
             "<Targets>\n<Family Parts\u3000Guid='a'/></Targets>",
             {"not XML: line 2, column 14: attribute name \"Parts\u3000Guid\" of Family: U+3000" + inside, {}}},
            {"a root's name that holds a noncharacter",
             "<Targets\ufdd0/>",
             {"not XML: line 1, column 9: element name \"Targets\ufdd0\": U+FDD0" + inside, {}}},
            {"a target that begins with a combining mark",
             "<?\u0333pi x?><Targets/>",
             {"not XML: line 1, column 3: the target of a processing instruction, \"\u0333pi\": U+0333" + begins, {}}},
            {"a DOCTYPE's name that begins with a middle dot",
             "<!DOCTYPE \u00b7Targets>\n<Targets/>",
             {"not XML: line 1, column 11: the name of the DOCTYPE, \"\u00b7Targets\": U+00B7" + begins, {}}},
            // A target is followed by a space or by "?>".
            {"a target followed by neither a space nor its end",
             "<?pitarget+++?><Targets/>",
             {"not XML: line 1, column 11: the target of a processing instruction, \"pitarget\", is followed by \"+\" "
              "where a space or \"?>\" is expected",
              {}}},
            {"a declaration without the space after xml",
             "<?xmlversion='1.0' ?><Targets/>",
             {"not XML: line 1, column 13: the target of a processing instruction, \"xmlversion\", is followed by "
              "\"=\" "
              "where a space or \"?>\" is expected (the XML declaration is written <?xml version=\"1.0\"?>)",
              {}}},
            {"a target that names XML",
             "<Targets><?xml?></Targets>",
             {"not XML: line 1, column 12: the target of a processing instruction, \"xml\": it is kept for the XML "
              "declaration, at the head of the file",
              {}}},
            // A DOCTYPE past its name.
            {"a DOCTYPE without the name of its root",
             "<!DOCTYPE SYSTEM \"targets.dtd\">\n<Targets/>",
             {"not XML: line 1, column 18: the DOCTYPE: after its name, SYSTEM, a quote" + expected +
                  " (a DOCTYPE names the root element first: <!DOCTYPE Targets SYSTEM \"targets.dtd\">)",
              {}}},
            {"a brace for the bracket of a DOCTYPE's declarations",
             "<!DOCTYPE Targets {\n]>\n<Targets/>",
             {"not XML: line 1, column 19: the DOCTYPE: after its name, Targets, \"{\"" + expected, {}}},
            {"a DOCTYPE's keyword in small letters",
             "<!DOCTYPE Targets system 'targets.dtd'>\n<Targets/>",
             {"not XML: line 1, column 19: the DOCTYPE: after its name, Targets, \"s\"" + expected +
                  " (SYSTEM and PUBLIC are written in capitals)",
              {}}},
            {"a DOCTYPE's name that begins with a digit",
             "<!DOCTYPE 1Targets>\n<Targets/>",
             {"not XML: line 1, column 11: the name of the DOCTYPE, \"1Targets\": \"1\"" + begins, {}}},
            {"a DOCTYPE without a space before its uri",
             "<!DOCTYPE Targets SYSTEM'targets.dtd'>\n<Targets/>",
             {"not XML: line 1, column 25: the DOCTYPE: SYSTEM is followed by a space and the uri of the DTD in "
              "quotes",
              {}}},
            {"a public identifier without the uri of its DTD",
             "<!DOCTYPE Targets PUBLIC '-//K//T//EN'>\n<Targets/>",
             {"not XML: line 1, column 39: the DOCTYPE: the public identifier is followed by a space and the uri of "
              "the DTD in quotes",
              {}}},
            {"a DOCTYPE without its name",
             "<!DOCTYPE>\n<Targets/>",
             {"not XML: line 1, column 10: the DOCTYPE: \"<!DOCTYPE\" is followed by a space and the name of the root "
              "element",
              {}}},
            {"a DOCTYPE without the space before its name",
             "<!DOCTYPETargets>\n<Targets/>",
             {"not XML: line 1, column 10: the DOCTYPE: \"<!DOCTYPE\" is followed by a space and the name of the root "
              "element",
              {}}},
            // In a standalone document an entity that the file does not declare is no XML: a DTD outside
            // it is not to be read.
            {"an entity that a standalone document does not declare",
             "<?xml version='1.0' standalone='yes'?>\n<!DOCTYPE Targets SYSTEM 'targets.dtd'>\n<Targets>&e;</Targets>",
             {"not XML: line 3, column 10: element Targets: the entity &e; is not declared: a standalone document "
              "(standalone=\"yes\") takes no declaration from the DTD \"targets.dtd\" (XML defines &lt; &gt; &amp; "
              "&apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
            {"an entity that a document not standalone may take from its DTD",
             "<?xml version='1.0' standalone='no'?>\n<!DOCTYPE Targets SYSTEM 'targets.dtd'>\n<Targets>&e;</Targets>",
             {"line 3, column 10: element Targets: the entity &e; is declared outside the file, in the DTD "
              "\"targets.dtd\", if anywhere, and declarations outside the file are not read (XML defines &lt; &gt; "
              "&amp; &apos; &quot;; any other character is written by its number, as &#160;): \"&e;\"",
              {}}},
        },
        LoadTargets);
    // Names that XML takes: letters of every script, marks and digits inside, the characters of the
    // planes past the first; targets and DOCTYPEs as XML writes them.
    for (const std::string xml : {
             "<Targets>\n<\u8a2d\u5099 \u540d\u524d='x'/></Targets>",
             "<Targets><a\u00b7b\u0300\u203f\u0660 _\u200c='1' "
             "\u00c0:b='2'/><\U00010000\U000EFFFF/><\uf900\ufdf0/></Targets>",
             "<?pi?><?pi data?><?xml-stylesheet href='s.css'?><?pi\tx?>\n<Targets><?\u8a2d x?></Targets>",
             "<!DOCTYPE Targets>\n<Targets/>",
             "<!DOCTYPE Targets >\n<Targets/>",
             "<!DOCTYPE \u8a2d\u5099 SYSTEM 'x.dtd'>\n<Targets/>",
             "<!DOCTYPE Targets\nPUBLIC\n'-//K//T//EN'\n\"x.dtd\"\n>\n<Targets/>",
             "<?xml version='1.0' standalone='yes'?>\n<!DOCTYPE Targets SYSTEM "
             "'t.dtd'>\n<Targets>&amp;&#233;</Targets>",
         })
        EXPECT_EQ(fetest::Read(xml, LoadTargets).error, "") << xml;
}

// What XML does not take in a name or a value of a mebibyte is refused as in a short one: the
// refusal names its place and what is wrong, and quotes the name or value cut, with how many
// bytes more it holds.
TEST(WhatTheFilesSay, WhatXmlDoesNotTakeInANameOrValueOfAMebibyteIsSaidShort) {
    // The value is used both as a name and as part of a longer one, so it has to be made of
    // characters that XML takes anywhere in a name, the first place included. The fragments below
    // also rely on it beginning with the letter a at least 200 times, since the case of the entity
    // spells out the part that is kept.
    const std::string a = fetest::MebibyteValue();
    // In the cases that use this, the bad character comes after the whole long value, far beyond
    // the part that is quoted. The refusal has to name it all the same, so that a reader of the
    // message learns what is wrong though the quotation does not show it. Only the start of the
    // reason is matched, and the explanation that follows it is left to the test of short names.
    const std::string inside = ": U+00D7 is no character of an XML name";
    // A name is cut after 200 bytes, and a mebibyte is 1048576, so 1048576 - 200 = 1048376 are
    // left over. The number is right only where the name is the long value and nothing else. With
    // a multiplication sign at its end, two bytes in UTF-8, the rest would be 1048378, and so the
    // cases that add to the value do not look for this text. A change to the length kept means
    // changing this number and the 200 in the case of the entity together.
    const std::string more = " (and 1048376 bytes more)";
    // The cases give pieces of the message in the order in which it says them, and not the whole
    // of it. Where the fault comes after the long value the column is left out between two pieces,
    // while a fault before or at its start keeps its number, such as 31 for the value of the
    // encoding. An element's name that is said three times in one message has to be cut each time:
    // in the case of the unended element the cut is expected before the opening place and in both
    // forms of the hint.
    fetest::ExpectShortSaid(
        {
            {"an element's name",
             "<Targets>\n<" + a + "\u00d7/></Targets>",
             {"not XML: line 2, column ", ": element name \"aaa", inside},
             true},
            {"an attribute's name",
             "<Targets>\n<Family " + a + "\u00d7='1'/></Targets>",
             {"not XML: line 2, column ", ": attribute name \"aaa", "of Family: U+00D7"},
             true},
            {"the target of a processing instruction",
             "<?" + a + "\u00d7 x?>\n<Targets/>",
             {"not XML: line 1, column ", ": the target of a processing instruction, \"aaa", inside},
             true},
            {"the target of a processing instruction followed by no space",
             "<?" + a + "+ x?>\n<Targets/>",
             {"not XML: line 1, column ", ": the target of a processing instruction, \"aaa",
              "is followed by \"+\" where a space or \"?>\" is expected"},
             true},
            {"the name of the DOCTYPE",
             "<!DOCTYPE " + a + "\u00d7>\n<Targets/>",
             {"not XML: line 1, column ", ": the name of the DOCTYPE, \"aaa", inside},
             true},
            {"an end tag where no element is open",
             "<Targets/>\n</" + a + ">",
             {"not XML: line 2, column 1: \"</aaa", "where no element is open"},
             true},
            {"an end tag of another element",
             "<Targets>\n<Family>\n</" + a + ">",
             {"not XML: line 3, column 1: element Family, opened at line 2, column 1, is not ended before \"</aaa"},
             true},
            // A name said without quotes is cut as a quoted one is, wherever the refusal says it.
            {"an element of a long name not ended",
             "<Targets>\n<" + a + ">\n</Targets>",
             {"not XML: line 3, column 1: element aaa",
              more + ", opened at line 2, column 1, is not ended before "
                     "\"</Targets>\" (an element ends with its end tag, </aaa",
              more + ">, or is written <aaa", more + "/>)"},
             true},
            {"the file ends inside an element of a long name",
             "<Targets>\n<" + a + ">",
             {"not XML: line 2, column ", ": the file ends inside element aaa", more + ", opened at line 2, column 1"},
             true},
            {"a second root element of a long name",
             "<Targets/>\n<" + a + "/>",
             {"not XML: line 2, column 1: element aaa", more + ": a second root element"},
             true},
            {"an attribute's name in an element of a long name",
             "<Targets>\n<" + a + " b\u00d7='1'/></Targets>",
             {"not XML: line 2, column ", ": attribute name \"b\u00d7\" of aaa", more + ": U+00D7"},
             true},
            {"an attribute given twice in an element of a long name",
             "<Targets>\n<" + a + " b='1' b='2'/></Targets>",
             {"not XML: line 2, column ", ": attribute b of aaa", more + ": given a second time"},
             true},
            {"a text in an element of a long name",
             "<Targets>\n<" + a + ">&amp;&e;</" + a + "></Targets>",
             {"not XML: line 2, column ", ": element aaa", more + ": the entity &e; is not one that XML defines"},
             true},
            {"an entity of a long name",
             "<Targets>\n&" + a + ";</Targets>",
             {"not XML: line 2, column 1: element Targets: the entity &" + std::string(200, 'a') + ";" + more +
              " is not one that XML defines"},
             true},
            {"a DOCTYPE of a long name that holds more after it",
             "<!DOCTYPE " + a + " x>\n<Targets/>",
             {"not XML: line 1, column ", ": the DOCTYPE: after its name, aaa",
              more + ", \"x\" where a space and "
                     "SYSTEM"},
             true},
            {"a DOCTYPE that does not name a root element of a long name",
             "<!DOCTYPE SYSTEM 'x.dtd'>\n<" + a + "/>",
             {"not XML: line 1, column ", ": the DOCTYPE: after its name, SYSTEM, a quote where",
              "(a DOCTYPE names the root element first: <!DOCTYPE aaa", more + " SYSTEM 'x.dtd'>)"},
             true},
            {"an encoding that this system does not know",
             "<?xml version='1.0' encoding='" + a + "'?>\n<Targets/>",
             {"line 1, column 31: encoding of the XML declaration: not an encoding that this system knows: "
              "\"aaa"},
             true},
            {"no encoding's name",
             "<?xml version='1.0' encoding='" + a + " '?>\n<Targets/>",
             {"not XML: line 1, column 31: encoding of the XML declaration: not the name of an encoding: \"aaa"},
             true},
            {"no version of XML 1",
             "<?xml version='1." + a + "x'?>\n<Targets/>",
             {"not XML: line 1, column 16: version of the XML declaration: not a version of XML 1: \"1.aaa"},
             true},
            {"a DTD outside the file",
             "<!DOCTYPE Targets SYSTEM '" + a + "'>\n<Targets>&e;</Targets>",
             {"line 2, column 10: element Targets: the entity &e; is declared outside the file, in the DTD \"aaa",
              "declarations outside the file are not read"},
             true},
            {"a section of an INI file",
             "[" + a + "]\nKey=1\n",
             {"not XML: line 1, column 1: the file is in INI form, not XML: \"[aaa",
              "is a line that opens a section of an INI file"},
             true},
        },
        LoadTargets);
}

// What XML takes loads as it says it: the predefined entities, references to characters, a
// DOCTYPE that declares nothing, characters that do not show.
TEST(WhatTheFilesSay, WhatXmlTakesLoads) {
    // The directory is made once for the loop, and every round writes t.xml over the document of
    // the round before. A round has to load its file before the next one begins, as the body does,
    // because earlier documents are not kept.
    TempDir dir;
    // Each pair is a document and the one GUID that it has to give, with references already
    // resolved. The rows sit close to faults refused elsewhere in these tests: "]]" without a ">"
    // in a text, an "&" inside a comment, a comment with nothing in it, and "&nbsp;" inside a
    // CDATA section, where it is no reference. In 'targets[1].dtd' the bracket is part of the uri
    // and opens no declarations. "&#32;a" must give " a", so a space written by its number at the
    // start of a value is not trimmed.
    for (const auto& [xml, guid] : std::vector<std::pair<std::string, std::string>>{
             {"<Targets><Family PartsGuid='&lt;&gt;&amp;&apos;&quot;'/></Targets>", "<>&'\""},
             {"<Targets><Family PartsGuid='&#65;&#x42;&#xa0;&#x1F600;'/></Targets>", "AB\u00a0\U0001F600"},
             {"<!DOCTYPE Targets SYSTEM 'targets.dtd'>\n<Targets><Family PartsGuid='a'/></Targets>", "a"},
             {"<!DOCTYPE Targets PUBLIC \"-//Kelvane//DTD Targets 1.0//EN\" 'targets[1].dtd' >\n<Targets><Family "
              "PartsGuid='a'/></Targets>",
              "a"},
             {"<!-- a - b --><Targets><!----><Family PartsGuid='&#32;a'/><!-- - --></Targets>\n<!-- -->", " a"},
             {"<?xml version='1.1' encoding='utf-8' standalone='no' ?>\n<Targets><Family PartsGuid='a'/></Targets>",
              "a"},
             {"<Targets>\n<Family PartsGuid=\"it's\u00a0\u200b\"/>]]<![CDATA[&nbsp;]]></Targets>\n<!-- & -->",
              "it's\u00a0\u200b"},
         }) {
        // A new reader for every document means that its set of GUIDs can come from this file
        // alone. With one reader for the whole loop, a GUID from an earlier row could hide a load
        // that gave nothing, as several rows expect the same "a".
        PartsmithTargets t;
        // An expectation and not an assertion, so one refused document does not keep the rest from
        // being tried. On failure the message has the document and the reader's own reason, which
        // together show which row it was and where its fault is said to be; the file on disk would
        // not tell, since the next round replaces it.
        EXPECT_TRUE(t.Load(dir.Write("t.xml", xml))) << xml << ": " << t.Failure().Text();
        // The whole set is compared, so a GUID too many fails as well as a missing or altered one,
        // and characters that do not show, such as U+00A0 and U+200B, have to arrive unchanged.
        // This check runs even when the load above has failed, and so one bad row may be reported
        // twice.
        EXPECT_EQ(t.Guids(), std::set<std::string>{guid}) << xml;
    }
}

}  // namespace
