// What a declaration of GB2312 or GBK decides among the readings of a file: that the file is
// Chinese, so that GB18030, which holds both, goes first, but for the readings that show what the
// bytes of a short name do not show by chance.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "XmlReadingRecord.h"

namespace frontends::xmltext {

// The readings of a file declared GB2312 or GBK, ranked by how odd each is (`ranked`), ranked again
// as the declaration has it: in a name of two or three characters the counts are near zero in
// every reading, and GBK is what is most often written under GB2312's name. First go, in this
// order and each in its rank, only the readings that show what the bytes of a short name do not
// show by chance:
//  - UTF-8, which a modern editor saves: where it reads the file as hanzi that Chinese commonly
//    writes, with letters, digits and the signs of units beside them ("机泵風FCU", "具备m³"), or as
//    words of letters alone, no hanzi among them, of the alphabets or of Hangul (not one syllable
//    alone), where GB18030 reads a rare hanzi or one beside a Latin letter ("Ändern");
//  - Japanese with two kana or more, of UTF-8, Shift_JIS or EUC-JP, and no half-width kana, which a
//    garbled reading gives ("ｲｻ膠苴ｹﾜ");
//  - an encoding of a byte a character that reads the file as words of letters alone, written as
//    words are and nothing odd in them, where GB18030 reads a hanzi beside a Latin letter
//    ("Préfixe", which GB18030 reads "Pr閒ixe");
//  - Shift_JIS or Big5 where its reading is of hanzi alone that Chinese commonly writes, nothing
//    past ASCII beside them and none inside a word of Latin letters, where GB18030's reading holds
//    a hanzi that Chinese does not commonly write or a sign that texts seldom hold, and UTF-8 does
//    not read the file ("送風機", which GB18030 reads "憲晽婡"; "設備" of Big5, "砞称").
// Then GB18030 (from `ranked` or, where it does not hold it, from the other readings that read the
// file whole, `whole`, of which those with ground to go first go there too), where it reads the
// file as a text of Chinese, with no sign that texts seldom hold, or of Japanese written in GBK,
// two kana or more (one is what the bytes of Big5 give by chance); then the others in their rank,
// but none of a byte a character before UTF-8. Where GB18030 reads it otherwise, it stays among
// the others, where the counts place it.
struct Decided {
    size_t placed = 0;       // how many readings go first as the declaration has it
    bool gb18030 = false;    // the last of them GB18030's, which the file is then said to read as
    bool japanese = false;   // the first of them Japanese with kana, of Shift_JIS, EUC-JP, UTF-8 or GBK
    bool rareAlone = false;  // GB18030, placed, reads hanzi that Chinese seldom writes alone
};
Decided DeclarationDecides(std::vector<Reading>& ranked, std::vector<Reading> whole);

// Whether the reading at `at` of those so ranked may be a peer of the first, where the counts have
// it so: no other reading of Chinese of Japanese with kana, and, of those that the declaration
// does not place after those it does, none with half-width kana, which garbled readings give, nor
// one of a byte a character but where it reads words of letters and GB18030 rare hanzi alone, as
// it reads them two by two ("Źródło", which GB18030 reads "弐骴硂").
bool MayBePeer(const Reading& r, size_t at, const Decided& decided);

}  // namespace frontends::xmltext
