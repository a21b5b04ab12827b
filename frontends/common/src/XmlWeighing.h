// One weighing of the readings of a file's bytes, each in a common encoding that reads them whole:
//  - a character costs by how often the language of its reading writes it, in about as many bits
//    as a text of that language spends on it: an ideograph by the grade that the levels of the
//    language's tables give it (XmlCommonHanzi.h), a hanzi of the first level 10, one that no
//    table lists 22; kana, Hangul of KS X 1001, a Latin letter past ASCII beside a letter or
//    digit of ASCII as words write it, a sign of a unit: little; one alone, half-width kana, signs
//    that names seldom write, letters of other scripts, private use: dear; ASCII nothing;
//  - a reading costs the sum of its characters', and each odd place (XmlOddness.h, and where
//    letters meet hanzi, kana or Hangul as misread bytes make them meet) as an unlisted hanzi;
//  - the declaration gives a prior: under GB2312 or GBK, GB18030 the cheapest, UTF-8 next, then
//    Shift_JIS, EUC-JP, Big5, EUC-KR and the code pages;
//  - the cheapest reading goes first and those within a margin of it are its peers; of readings
//    that cost the same, the one the declaration makes likelier goes first.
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
// Where each character past ASCII of the bytes is one of GB18030's four bytes (`fourBytes`,
// EachOfFourBytes) that it reads as an ideograph or a letter, GB18030 goes first, alone, as a text.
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
// its reading in UTF-8 tells nothing: a sign that texts seldom hold, or no text as likely as the
// declaration's of characters its language commonly writes ("Fanǰ" of GBK's "Fan前").
bool Utf8Outweighs(std::string_view utf8, std::string_view read, std::string_view weighedAs);
// The same, of the two readings whole, at once: where they do not stand word for word.
bool Utf8OutweighsWhole(std::string_view utf8, std::string_view read, std::string_view weighedAs);

}  // namespace frontends::xmltext
