// One weighing of the readings of a file's bytes, each in a common encoding that reads them whole:
//  - a character costs by how often the language of its reading writes it, in about as many bits
//    as a text of that language spends on it more than on one of ASCII: an ideograph by the grade
//    that the levels of the language's tables give it (XmlCommonHanzi.h); kana, Hangul of KS X
//    1001, a Latin letter past ASCII beside a letter or digit of ASCII as words write it, a sign of
//    a unit: little; one alone, half-width kana, signs that names seldom write, letters of other
//    scripts, private use: dear;
//  - a reading costs the sum of its characters', and each odd place (XmlOddness.h, and where
//    letters meet hanzi, kana or Hangul as misread bytes make them meet) as a hanzi of the first
//    grade in Chinese;
//  - the declaration gives a prior: under GB2312 or GBK, GB18030 the cheapest, UTF-8 next, then
//    Shift_JIS, EUC-JP, Big5, EUC-KR and the code pages;
//  - the cheapest reading goes first and those less dearer than it than a margin are its peers; of
//    readings that cost the same, the one the declaration makes likelier goes first.
// The numbers, as XmlWeighing.cpp holds them (kCost; of a reading of UTF-8 / of Chinese, Big5's
// too / of Japanese / of Korean / of a code page, where they differ):
//   a character of ASCII 0, a sign of it that names seldom write ("@", "|") 6;
//   an ideograph of the first grade 10 / 10 / 10 / 20 / 24, of the second 14 (Korean 20, a code
//     page 24), of the third 17 (20, 24), one that no table lists 22 (20, 24), of the extensions or
//     the compatibility forms 26 (20, 24): Korean and a code page grade none but as the third, Big5
//     none as the second, Japanese none as the third;
//   a kana 6 / 8 / 6 / 12 / 24, one beside no other 6 / 16 / 6 / 16 / 24, a half-width kana 10 /
//     20 / 10 / 20 / 24; a Hangul syllable of KS X 1001 9 / 24 / 24 / 9 / 24, another 24;
//   a small Latin letter of Latin-1 or Latin Extended-A beside a letter or digit of ASCII 6 / 12 /
//     12 / 12 / 5, beside letters past ASCII alone 11 / 12 / 12 / 12 / 10, beside none 13 / 12 /
//     12 / 12 / 12; a capital 9 / 12 / 12 / 12 / 8, 13 / 12 / 12 / 12 / 12 and 15 / 14 / 14 / 14 /
//     14; another Latin letter 16; a basic Greek or Cyrillic letter 7 / 10 / 10 / 10 / 9; another
//     of theirs, or one of another script, 30;
//   a sign of a unit 8, another of punctuation or letterlike 12, an arrow, operator or shape 16, a
//     rare sign (the lines and blocks of the code pages' boxes among them) or a mark 24, a code
//     point of the basic plane kept for private use 28, another of the planes beyond it 36;
//   an odd place 10;
//   the prior under GB2312 or GBK: GB18030 0, UTF-8 2, Shift_JIS 5, EUC-JP 6, Big5 6, EUC-KR 8,
//     windows-1252 10, windows-1250 11, any other 24;
//   a peer: less than 12 dearer than the first; a text: its characters past ASCII at most 24 each
//     on the whole;
//   UTF-8 against a declaration of more bytes a character that reads a file whole: its prior 10, 6
//     more where its text is of another language than the declaration's; each letter of ASCII of
//     its reading that the declaration reads as a byte of its own character beside a rare one of
//     East Asia, where no unit nor word goes on after it ("Y" of "梿Y", Big5's "璇璣") 6.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "XmlReadingRecord.h"

namespace frontends::xmltext {

// What a reading of the bytes in the encoding of that name costs, its prior aside.
unsigned ReadingCost(std::string_view utf8, std::string_view name);

// Whether a declaration of GB2312 or GBK gives the encoding of that name a prior of its own:
// GB18030, UTF-8, Shift_JIS, EUC-JP, Big5, EUC-KR, windows-1252 and windows-1250. The others are
// weighed only where they read the bytes as letters alone (XmlReadings.h).
bool HasChinesePrior(std::string_view name);

// The readings so weighed: their places in `readings`, the cheapest first, with what each costs,
// which are peers of the first (the first among them): those within the margin, and GB18030
// beside a first of Big5 wherever it reads the bytes as a text; and whether the first, and
// GB18030, read the bytes as a text that someone wrote (what its characters past ASCII cost on the
// whole, none kept for private use; of a code page, a reading that is plausible too, XmlOddness.h).
// Where the bytes hold a character of GB18030's four (`fourBytes`, HoldsFourBytes) and it reads
// each character past ASCII as an ideograph or a letter, GB18030 goes first, alone, as a text.
struct Weighed {
    std::vector<size_t> order;
    std::vector<unsigned> cost, own;  // with the prior, and without
    std::vector<bool> peer;
    bool firstIsText = false, gb18030IsText = false;
};
Weighed WeighUnderChinese(std::span<const Reading> readings, bool fourBytes = false);

// The encoding among the common ones whose language the encoding of that name is for, where it
// is one of more bytes a character of Chinese, Japanese or Korean, as what it reads the first
// hanzi, kanji or Hangul of each of their tables as shows: GB18030 for GB2312, GBK and CP936 as
// well, Big5, Shift_JIS (for CP932 too), EUC-JP, EUC-KR (for CP949 and JOHAB too); empty for any
// other.
std::string_view WeighedAs(const std::string& name);

// Whether the bytes of a file that the encoding it declares reads whole, in one of more bytes a
// character whose language weighs it as `weighedAs` (WeighedAs; empty, of an encoding of no
// language of East Asia, as a code page's), as `read`, and that UTF-8 reads whole too, as `utf8`,
// read likelier in UTF-8: its reading costs less than the declared one's by more than the
// declaration's prior, which leaves a file read as declared where neither tells more. Weighed word
// by word, the words that both read alike left out: UTF-8 outweighs as soon as it does over the
// words weighed so far, a batch at a time, so that the first words of a large file decide where
// they tell it; a file that it does not outweigh is weighed whole. A word gains UTF-8 nothing where
// its reading in UTF-8 tells nothing (Utf8WordTells, XmlUtf8Word.h: "Fanǰ" of GBK's "Fan前").
bool Utf8Outweighs(std::string_view utf8, std::string_view read, std::string_view weighedAs);
// The same, of the two readings whole, at once: where they do not stand word for word.
bool Utf8OutweighsWhole(std::string_view utf8, std::string_view read, std::string_view weighedAs);

}  // namespace frontends::xmltext
