// What a word that UTF-8 and a declaration of more bytes a character read otherwise tells for
// UTF-8: a table of words, each under a declaration that reads its bytes, and what the rule says.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "XmlEncoding.h"
#include "XmlOddness.h"
#include "XmlUtf8Word.h"
#include "XmlWeighing.h"

namespace {

using namespace frontends::xmltext;

// A copy of a text in a buffer of its own, of its size exactly: a read before its first character
// or past its last is one outside the buffer, which the sanitized build stops.
template <typename Char>
struct Exact {
    explicit Exact(std::basic_string_view<Char> text)
        : buffer(new Char[std::max<size_t>(text.size(), 1)]), size(text.size()) {
        std::copy(text.begin(), text.end(), buffer.get());
    }
    std::basic_string_view<Char> View() const { return {buffer.get(), size}; }
    std::unique_ptr<Char[]> buffer;
    size_t size;
};

// Each word, as UTF-8 writes it, under a declaration that reads its bytes otherwise, and what the
// rule tells for UTF-8, with how many letters of ASCII it counts as the declaration's trail bytes.
TEST(Utf8Word, WhatAWordTellsForUtf8AgainstTheDeclaredReading) {
    struct Row {
        const char* utf8;
        const char* declared;
        WordTells tells;
        size_t trails;
    };
    constexpr WordTells kLikely = WordTells::Likely, kNothing = WordTells::Nothing, kWeighed = WordTells::Weighed;
    for (const Row& row : std::vector<Row>{
             // A Latin letter past Latin Extended-A is a text only as words of today write it,
             // inside a word or at its end: not the compatibility forms, the kra nor the modifier
             // letters but the apostrophes ("FanĿA" of GBK's "Fan目A", "TypeʽA", "FanĳA" of Big5,
             // "LEDƮs" of EUC-KR, "FanĲs" of Shift_JIS's half-width "ﾄｲ", "ĳa", "Daikinƀ"); the
             // apostrophes, the phonetic alphabet from its first letter and the letters of the
             // languages of Africa are, their clicks inside a word alone ("gwichʼin", "Hawaiʻi",
             // "Fanɐs", "Haiǁom", "Nǃai", "Juǀhoan", not "Fanǁ"), and so the letters that words go on
             // in ("PumpưA", "Fanâ").
             {"Fan\u013fA", "GBK", kNothing, 0},
             {"Type\u02bdA", "GBK", kNothing, 0},
             {"Fan\u0133A", "Big5", kNothing, 0},
             {"LED\u01aes", "EUC-KR", kNothing, 0},
             {"Fan\u0132s", "Shift_JIS", kNothing, 0},
             {"\u0133a", "GBK", kNothing, 0},
             {"Daikin\u0180", "GBK", kNothing, 0},
             {"gwich\u02bcin", "GBK", kLikely, 0},
             {"Hai\u01c1om", "GBK", kLikely, 0},
             {"N\u01c3"
              "ai",
              "GBK", kLikely, 0},
             {"Ju\u01c0hoan", "GBK", kLikely, 0},
             {"Hawai\u02bbi", "GBK", kLikely, 0},
             {"Fan\u0250s", "GBK", kLikely, 0},
             {"Fan\u01c1", "GBK", kNothing, 0},
             {"Pump\u01b0A", "EUC-JP", kLikely, 0},
             {"Fan\u00e2", "EUC-KR", kLikely, 0},
             // A letter that words write, at a word's end, tells against a reading that is no common
             // text ("ghomalaʼ" of Big5's "ghomala宎", "metaʼ" of EUC-KR's "meta迦", "Fanɡ" of a hanzi
             // of Big5's second level), not against one that is ("ghomala始" of GBK); a letter that no
             // word writes, against a reading that is not of East Asia alone ("Ƃa" of Shift_JIS's
             // "ﾆＢ", "ƥⴀ" of EUC-KR's reading that ends in U+0080).
             {"ghomala\u02bc", "Big5", kWeighed, 0},
             {"meta\u02bc", "EUC-KR", kWeighed, 0},
             {"ghomala\u02bc", "GBK", kNothing, 0},
             {"Fan\u0261", "Big5", kWeighed, 0},
             {"\u0182a", "Shift_JIS", kWeighed, 0},
             {"\u01a5\u2d00", "EUC-KR", kWeighed, 0},
             // A metre's power where something marks the metre: a number, a space or a sign before
             // it, a prefix, the unit going on ("5m³", "Luft_m³", "mm²", "dm³", "W/m²K", "Luftm³/h",
             // "Luftm³·h", "Luftm³⋅h", "kWh/m²a"); not "room³", "Item²", "Am²", "Stamm³", "hm²", nor
             // one before a word ("200mm²s", "Raum²Kanal"), nor a small digit alone ("²"). A small
             // digit after the letters of another unit ("ft²").
             {"room\u00b3", "GBK", kNothing, 0},
             {"Item\u00b2", "EUC-JP", kNothing, 0},
             {"Alarm\u00b2", "Big5", kNothing, 0},
             {"Am\u00b2", "GBK", kNothing, 0},
             {"200mm\u00b2s", "GBK", kNothing, 0},
             {"Stamm\u00b3", "GBK", kNothing, 0},
             {"hm\u00b2", "GBK", kNothing, 0},
             {"Raum\u00b2Kanal", "GBK", kNothing, 0},
             {"\u00b2", "GBK", kNothing, 0},
             {"5m\u00b3", "GBK", kLikely, 0},
             {"Luft_m\u00b3", "GBK", kLikely, 0},
             {"mm\u00b2", "GBK", kLikely, 0},
             {"km\u00b2", "GBK", kLikely, 0},
             {"dm\u00b3", "GBK", kLikely, 0},
             {"W/m\u00b2K", "GBK", kLikely, 0},
             {"m\u00b2K/W", "GBK", kLikely, 0},
             {"W/(m\u00b2K)", "GBK", kLikely, 0},
             {"Luftm\u00b3/h", "GBK", kLikely, 0},
             {"m\u00b2\u00b7K", "GBK", kLikely, 0},
             {"Luftm\u00b3\u00b7h", "GBK", kLikely, 0},
             {"Luftm\u00b3\u22c5h", "GBK", kLikely, 0},
             {"kWh/m\u00b2"
              "a",
              "GBK", kLikely, 0},
             {"ft\u00b2", "GBK", kLikely, 0},
             // A degree or an inch's fraction after a word, where the name ends or goes on past a
             // separator or a number ("Zuluft°_", "Ventil½\"-A"), not after a letter alone ("A°1")
             // nor before a letter ("Fan°A"), nor before the quote at a word's end ("Fan½\""); a
             // sign as a word or a value of its own ("°", "angle=\"°\"", "angle='°'", "<u>°</u>",
             // "½", "±", not "°x"); a fraction after a number before no letter ("1½", not
             // "DN50¼ing").
             {"Zuluft\u00b0", "GBK", kLikely, 0},
             {"Zuluft\u00b0_", "GBK", kLikely, 0},
             {"Zuluft\u00b0-", "GBK", kLikely, 0},
             {"Zuluft\u00b0"
              "1",
              "GBK", kLikely, 0},
             {"A\u00b0"
              "1",
              "Shift_JIS", kNothing, 0},
             {"Fan\u00b0"
              "A",
              "GBK", kNothing, 0},
             {"\u00b0", "GBK", kLikely, 0},
             {"angle=\"\u00b0\"", "GBK", kLikely, 0},
             {"angle='\u00b0'", "GBK", kLikely, 0},
             {"<u>\u00b0</u>", "GBK", kLikely, 0},
             {"\u00b0x", "GBK", kNothing, 0},
             {"\u00bd", "GBK", kLikely, 0},
             {"\u00b1", "GBK", kLikely, 0},
             {"Ventil\u00bd\"_", "GBK", kLikely, 0},
             {"Ventil\u00bd\"-A", "GBK", kLikely, 0},
             {"Ventil\u00bd\"1", "GBK", kLikely, 0},
             {"Ventil\u00bd\"0", "GBK", kLikely, 0},
             {"Fan\u00bd\"", "GBK", kNothing, 0},
             {"1\u00bd", "GBK", kLikely, 0},
             {"DN50\u00bcing", "GBK", kNothing, 0},
             // Half-width kana, as a declaration of Shift_JIS reads UTF-8's letters and signs of
             // Latin-1: a word of two of them is a common text ("ﾃｨ1" of "è1", "ﾃｨ@", "ﾃｨA", "ﾐｦ{"
             // of "Ц{", the semi-voiced mark, the last of them, too: "ﾟｦ" of "ߦ"), one alone, beside
             // a sign or a kanji none ("ﾃ坊P" of "ÖVP", "Aﾃ唯" of "A×B", "ﾃ､" of "ä", "Fanﾂ｡" of
             // "Fan¡", the last of "ﾃｦﾃ暗ｦ" of "æÈæ").
             {"\u00e8"
              "1",
              "Shift_JIS", kNothing, 0},
             {"\u00e8@", "Shift_JIS", kNothing, 0},
             {"\u00e8"
              "A",
              "Shift_JIS", kNothing, 0},
             {"\u0426{", "Shift_JIS", kNothing, 0},
             {"\u00d6VP", "Shift_JIS", kWeighed, 0},
             {"A\u00d7"
              "B",
              "Shift_JIS", kWeighed, 0},
             {"\u00e4", "Shift_JIS", kWeighed, 0},
             {"Fan\u00a1", "Shift_JIS", kWeighed, 0},
             {"\u00e6\u00c8\u00e6", "Shift_JIS", kWeighed, 0},
             {"\u07e6", "Shift_JIS", kNothing, 0},
             // The letters of ASCII that the declaration reads as bytes of its own characters,
             // beside a rare ideograph: counted where the letter stands ("梿Y" of Big5's "璇璣",
             // "顃NA" of GBK's "椤僋A", "稶吝鷎L_", each letter before or after one, "调a鵦",
             // "锚A纉x"), not where a word or a unit goes on after it ("碻DN100", "碻D10", "碻DN-1",
             // "碻m/s", "碻km/h", "碻mm²", "鮔m³/h", "爵淾梽WK_").
             {"\u68bfY", "Big5", kLikely, 1},
             {"\u9843NA", "GBK", kLikely, 1},
             {"\u7a36\u541d\u9dceL_", "GBK", kLikely, 1},
             {"\u8c03"
              "a\u9d66",
              "Shift_JIS", kLikely, 1},
             {"\u951a"
              "A\u7e89x",
              "GB18030", kLikely, 2},
             {"\u78bb"
              "DN100",
              "GBK", kLikely, 0},
             {"\u9b94m\u00b3/h", "GBK", kLikely, 0},
             {"\u7235\u6dfe\u68bdWK_", "GBK", kLikely, 0},
             {"\u78bbm/s", "GBK", kLikely, 0},
             {"\u78bbkm/h", "GBK", kLikely, 0},
             {"\u78bbmm\u00b2", "GBK", kLikely, 0},
             {"\u78bb"
              "DN-1",
              "GBK", kLikely, 0},
             {"\u78bb"
              "D10",
              "GBK", kLikely, 0},
         }) {
        SCOPED_TRACE(std::string(row.utf8) + " under " + row.declared);
        const std::optional<std::string> read = ReadIn(row.utf8, row.declared);
        ASSERT_TRUE(read.has_value());
        ASSERT_NE(*read, row.utf8);
        const Exact<char> bytes{std::string_view(row.utf8)};
        const Exact<char32_t> utf8{std::u32string_view(CodePoints(row.utf8))},
            declared{std::u32string_view(CodePoints(*read))};
        const Utf8Word told = Utf8WordTells(bytes.View(), utf8.View(), declared.View(), WeighedAs(row.declared));
        EXPECT_EQ(told.tells, row.tells);
        EXPECT_EQ(told.trails, row.trails);
    }
}

}  // namespace
