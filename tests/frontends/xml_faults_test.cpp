// What stops an XML file from loading, told from the text: the elements open where the parser
// stopped, found by their tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlFaults.h"

using frontends::xmltext::OpenElement;
using frontends::xmltext::OpenElements;

namespace {

// The elements open before a place are found by their tags alone: neither a comment, a CDATA
// section, a processing instruction, a DOCTYPE nor the quotes of an attribute opens or ends one;
// an element ended, or written <e/>, is open no more; a tag that nothing ends before the text does
// is none, and the look ends there.
TEST(OpenElements, AreFoundByTheirTags) {
    struct Case {
        const char* name;
        std::string text;
        size_t upTo;       // npos: the whole text
        std::string open;  // "name@offset" of each, the outermost first
    };
    const size_t all = std::string::npos;
    for (const Case& c : std::vector<Case>{
             {"nested", "<a><b><c>", all, "a@0 b@3 c@6"},
             {"up to a place", "<a><b><c>", 6, "a@0 b@3"},
             {"ended and written whole", "<a><b></b><c/><d >", all, "a@0 d@14"},
             {"names that end at a space, a line break, a slash or a \">\"", "<a\n><b/><c\tx='1'><d>", all,
              "a@0 c@8 d@17"},
             {"tags in a comment, a CDATA section and an instruction", "<a><!-- <b> --><![CDATA[<c>]]><?pi <d>?>", all,
              "a@0"},
             {"a DOCTYPE and its declarations", "<!DOCTYPE a [<!ELEMENT b ANY>]>\n<a><!DOCTYPE x>", all, "a@32"},
             {"a DOCTYPE without declarations, then a \"[\" in a text", "<!DOCTYPE a>\n<a>[1]<b>", all, "a@13 b@19"},
             {"\">\" and \"/>\" in the quotes of attributes", "<a x='>' y=\"/>\"><b z='a>b'/>", all, "a@0"},
             {"an end tag where none is open", "</a><b>", all, "b@4"},
             {"a comment that is not closed", "<a><!-- <b>", all, "a@0"},
             {"a tag that runs to the end of the text", "<a><b", all, "a@0"},
             {"a tag that runs to the end of the text past a \"/\"", std::string("<s>/x<\0\0", 9), all, "s@0"},
         }) {
        std::string open;
        for (const OpenElement& e : OpenElements(c.text, c.upTo == all ? c.text.size() : c.upTo))
            open += (open.empty() ? "" : " ") + std::string(e.name) + "@" + std::to_string(e.at);
        EXPECT_EQ(open, c.open) << c.name;
    }
}

}  // namespace
