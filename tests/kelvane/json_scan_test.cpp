// The strict reading of a JSON text (json/JsonScan): what it takes as UTF-8, and the places it
// gives, which nothing that stands before a fault moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "json/JsonScan.h"
#include "json/JsonWrite.h"
#include "kelvane/Core.h"
#include "kelvane/LinkModel.h"
#include "kelvane/Utf8.h"

using namespace kelvane;
using fetest::TempDir;

namespace {

// One test of strict UTF-8 serves the log, the database writer and the strict reading of JSON (and
// the settings readers): each takes a whole character of it and none of anything else, at the end
// of a text too.
TEST(Utf8, TheLogTheWriterAndTheReaderTakeStrictUtf8Alone) {
    struct Case {
        const char* what;
        std::string text;
        size_t length;  // of its first character, 0 for none
    };
    const std::vector<Case> cases{
        {"ASCII", "a", 1},
        {"the least and greatest of two bytes", "\xc2\x80", 2},
        {"", "\xdf\xbf", 2},
        {"the least and greatest of three", "\xe0\xa0\x80", 3},
        {"", "\xef\xbf\xbf", 3},
        {"beside the surrogates", "\xed\x9f\xbf", 3},
        {"", "\xee\x80\x80", 3},
        {"the least and greatest of four", "\xf0\x90\x80\x80", 4},
        {"", "\xf4\x8f\xbf\xbf", 4},
        {"overlong forms", "\xc0\x80", 0},
        {"", "\xc1\xbf", 0},
        {"", "\xe0\x9f\xbf", 0},
        {"", "\xf0\x8f\xbf\xbf", 0},
        {"surrogates", "\xed\xa0\x80", 0},
        {"", "\xed\xbf\xbf", 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"", "\xf5\x80\x80\x80", 0},
        {"a continuation byte alone", "\x80", 0},
        {"a byte that starts nothing", "\xff", 0},
        {"a character cut short", "\xe2\x82", 0},
        {"", "\xf0\x9f\x98", 0},
        {"a character broken", "\xe2\x28\xa1", 0},
        {"", "\xf0\x90\x28\x80", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string what = c.what + (" " + ::testing::PrintToString(c.text));
        EXPECT_EQ(kelvane::Utf8Length(c.text), c.length) << what;
        const std::string within = "x" + c.text + "y";
        EXPECT_EQ(kelvane::Utf8Length(std::string_view(within).substr(1)), c.length) << what;
        // Cut short by the end of the text, not by the end of its bytes.
        if (c.length > 1) {
            EXPECT_EQ(kelvane::Utf8Length(std::string_view(c.text).substr(0, c.length - 1)), 0u) << what;
        }
        const bool whole = c.length == c.text.size();
        // The log escapes the first byte of what is no character, and a character never so (one
        // that would not show is written as its code point).
        const std::string path = dir / "line";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteEscapedLine(fd, c.text), 0);
        ::close(fd);
        EXPECT_EQ(fetest::ReadFile(path).starts_with("\\x"), !whole) << what;
        // The writer takes it into a string, or refuses it.
        std::string out;
        jsonwrite::Writer w(out);
        if (whole) {
            EXPECT_NO_THROW(w.String(c.text)) << what;
        } else {
            EXPECT_THROW(w.String(c.text), jsonwrite::BadText) << what;
        }
        // The strict reading takes it in a string, or stops at it.
        auto fault = jsonscan::FirstFault("\"" + c.text + "\"");
        if (whole) {
            EXPECT_FALSE(fault) << what;
        } else {
            ASSERT_TRUE(fault) << what;
            char named[32];
            std::snprintf(named, sizeof named, "the text is not UTF-8 (0x%02x)", static_cast<unsigned char>(c.text[0]));
            EXPECT_EQ(fault->reason, named) << what;
        }
    }
}

// What stands before a fault does not move it, nor take its place: line ends of any editor,
// characters of every length of UTF-8 at the edges of their ranges, a member nested deeper than
// any parser's limit that is passed over.
TEST(LinkFile, WhatStandsBeforeAFaultDoesNotMoveIt) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string lineEnd, text, note;
        size_t characters;  // of text
    };
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    for (const auto& c : std::vector<Case>{
             {"line feeds", "\n", "Duct", "1", 4},
             {"carriage returns and line feeds", "\r\n", "Duct", "1", 4},
             {"carriage returns", "\r", "Duct", "1", 4},
             {"characters of two bytes", "\n", "\xC2\x80\xC3\xBC\xDF\xBF", "1", 3},
             {"characters of three bytes", "\n", "\xE0\xA0\x80\xE6\x97\xA5\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "1",
              5},
             {"characters of four bytes", "\n", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "1", 3},
             {"a valid member nested deeper than a parser's limit, passed over", "\r\n", "Duct", deep, 4},
         }) {
        // The fault, a missing comma after the string on the third line, in characters from its head.
        const std::string json = "{\"format\":\"pivralink\",\"version\":1,\"contents\":[{\"id\":0,\"elements\":[" +
                                 c.lineEnd + "  {\"id\":1,\"className\":\"" + c.text + "\",\"note\":" + c.note + "}," +
                                 c.lineEnd + "  {\"id\":2,\"className\":\"" + c.text + "\" \"x\":1}]}]}";
        link::RevitFile file(dir.path());
        EXPECT_EQ(file.Load(dir.Write("bad", json), 2), link::RevitFile::Malformed) << c.name;
        EXPECT_EQ(file.Failure().Text(), "link file is not valid JSON: line 3, column " +
                                             std::to_string(c.characters + 26) +
                                             ": a comma, colon, key, bracket or brace is missing or out of place")
            << c.name;
    }
}

}  // namespace
