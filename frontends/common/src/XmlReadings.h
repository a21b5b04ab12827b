// How plausibly the common encodings read a file's bytes: whether a reading is one of a text, how
// odd it is, the readings ranked, and the other encodings that read a file whole; what the rooms
// that tell a file of two encodings, find the other readings of a name and word what is said of
// them share.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "XmlOddness.h"
#include "XmlReadingRecord.h"

namespace frontends::xmltext {

// Whether a reading is one of a text that a user wrote: its characters all XML's, none a control
// (the bytes of one encoding read in another give controls of the C1 range, and DEL is none that
// a user writes).
bool Readable(std::string_view utf8);
// Whether a text of UTF-8 holds a control character of the C1 range, as the bytes of one encoding
// read in another give.
bool HoldsC1Control(std::string_view utf8);

// The common encodings that read the bytes whole, ranked (of two alike, the one a file is more
// often written in: UTF-8, Shift_JIS, EUC-JP, windows-1252).
std::vector<Reading> RankWhole(std::string_view bytes);

// Whether each character past ASCII of a text is a letter or one of the dashes, quotation marks
// and ellipsis that stand between words ("Kühler – Nord"), and each word of letters in one script.
bool LettersAlone(std::string_view utf8);

// The scripts of a text's letters past ASCII, a bit each (of kelvane::Script).
unsigned ScriptsPastAscii(std::string_view utf8);

// Whether a reading (`r`) is in another Windows code page than `first`, both Windows code pages,
// and reads the bytes in letters of the same scripts: as likely a file's encoding, where it reads
// it as plausibly, as an editor saves in its system's code page, whichever a declaration names
// (windows-1252 reads the Czech "Čerpadlo" of windows-1250 as "Èerpadlo", no less plausibly).
bool OtherWindowsPage(const Reading& first, const Reading& r);

// Whether a reading of an encoding of a byte a character that holds more signs than letters past
// ASCII, two of them side by side (`signs`: "•——Ê", as windows-1252 reads the Shift_JIS of "風量";
// not "•A", a bullet before a word), is no peer of a reading of
// the same bytes in an encoding of more bytes a character that holds the letters of a script alone
// (`letters`): a character of two bytes read as two gives signs side by side, which a text seldom
// holds.
bool NoPeerOfLetters(const Reading& signs, const Reading& letters);

// Whether a reading is clearly more plausible than another, of how odd each is: less than half
// as odd.
bool ClearlyMorePlausible(size_t odd, size_t other);

// The common encodings that read a file whole, as what is said of it names them (`names`), and the
// likeliest of them with those it cannot tell apart from it (`alike`, the first alone where it
// reads the file clearly best). Of a file declared GB2312 or GBK, every common encoding that reads
// it whole, as one weighing (XmlWeighing.h) ranks them: the cheapest first, those within its margin
// alike; named are those alike, those that files are most often written in and GB18030 where it
// reads the file as a text. Of any other file, the readings ranked by how odd each is: those that
// files are most often written in, then the others where one of them reads the bytes as letters
// alone clearly best, and, beside a first of ideographs or Hangul of two bytes each, those of
// Chinese and Korean that read them so as plausibly; alike those not clearly less plausible than
// the first. Of a file that holds a piece that mixes UTF-8 with another encoding, the ReadWhole of
// XmlMixedPiece.h leaves out those whose reading garbles it (`garbled`, `clearlyMixed`).
struct Whole {
    std::vector<std::string_view> names, alike;
    bool plausible = false;     // the first reading is one that someone may have written
    bool garbled = false;       // each reading garbles the piece's characters of UTF-8
    bool clearlyMixed = false;  // where garbled: the piece's mix reads it clearly more plausibly than each
};
Whole ReadWhole(std::string_view bytes, const Declared& declared);

// The encodings of more bytes a character that files are commonly written in: UTF-8, then those of
// ideographs and Hangul of two bytes each (kTwoBytes).
inline constexpr std::string_view kMoreBytes[] = {"UTF-8", "Shift_JIS", "EUC-JP", "GB18030", "EUC-KR", "Big5"};
inline constexpr std::span<const std::string_view> kTwoBytes = std::span(kMoreBytes).subspan<1>();
// Whether the encoding of that name is one of those.
bool OfMoreBytes(std::string_view name);

// How many bytes the character of GB18030 that `bytes` begin with takes, as GB18030 reads them: a
// byte of ASCII one, a lead byte before a digit of ASCII four, any other two (one at the end).
inline size_t Gb18030Length(std::string_view bytes) {
    if (bytes.empty() || static_cast<unsigned char>(bytes[0]) < 0x80 || bytes.size() == 1) return 1;
    return bytes[1] >= '0' && bytes[1] <= '9' ? 4 : 2;
}

// Whether the bytes hold a character of four bytes, as GB18030 reads them: what it alone of the
// encodings of Chinese writes, and which no other of more bytes reads, nor UTF-8 (a lead byte, a
// digit, a lead byte and a digit: "•2‚6" of windows-1252 is no text). Cut short inside one, or
// ending in a lead byte, they hold none.
inline bool HoldsFourBytes(std::string_view bytes) {
    bool any = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Gb18030Length(bytes.substr(i));
        if (n == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
        if (n == 4 && i + n > bytes.size()) return false;
        any = any || n == 4;
        i += n;
    }
    return any;
}

// The encodings of a byte a character that files are commonly written in, the most common first.
inline constexpr std::string_view kOneByte[] = {"windows-1252", "windows-1250", "windows-1251",
                                                "ISO-8859-15",  "ISO-8859-2",   "KOI8-R",
                                                "macintosh",    "CP850",        "CP437"};

// How those of `names` that read the bytes whole read them, in their order, how odd each is not
// yet counted but for the characters of GB18030 outside GB2312 and the kana of a reading in an
// encoding of Chinese or Korean; none of them the encoding `declared` names, in any letter case.
// An encoding reads them whole when each byte is part of a character of it, the reading Readable.
void AddWhole(std::vector<Reading>& whole, std::string_view bytes, std::span<const std::string_view> names,
              std::string_view declared = {});
// How odd the reading of bytes in an encoding of that name (`text`) is, not yet counted: the
// characters of GB18030 outside GB2312 and the kana of a reading in an encoding of Chinese or
// Korean.
size_t OddOfItsEncoding(std::string_view bytes, std::string_view name, std::string_view text);
// How many kana a reading in an encoding of Chinese or Korean holds (GB2312 keeps them at the
// places JIS X 0208 does, KS X 1001 in rows of their own), which neither is written in: the bytes
// of Japanese read in GB18030 give its kana and other ideographs ("ポンプ技" of "ポンプ室"). The
// middle dot and the mark of a long vowel stand in transcriptions too.
size_t KanaOutsideJapanese(std::string_view utf8);
// Whether the encoding that `name` names is GB2312 or GBK, by whichever of their names (EUC-CN,
// csGB2312, CP936, ...), both of which GB18030 holds: it reads GB2312's first hanzi, and no
// character of four bytes, as GB18030 does.
bool NamesGb2312OrGbk(const std::string& name);
// The other common encodings than the one it declares (`declared`) that read a file whole, those
// of characters of more bytes first, each in the order of its list.
std::vector<Reading> OtherWhole(std::string_view bytes, std::string_view declared);
// Of those, ranked, the ones that files are most often written in, and the others where they read
// the bytes as letters alone, each word in one script: signs that Oddness does not count
// ("Pr\u221a\u00a9\u00c8", "\u2211\u00bf\u2248" of Mac Roman) are no text.
std::vector<Reading> RankCommonWhole(std::string_view bytes, std::string_view declared);

// The other encodings that read a file of an 8-bit encoding that its declaration names whole
// (`declared`, EightBitDeclared's; none where it names none), none of it as a control
// (WholeReadings), the one that reads it least odd first, each with how odd it reads it: for the
// verdict on the file (FileVerdict), which names those that read it best.
std::vector<Reading> ShowingReadings(std::string_view bytes, std::string_view declared);

}  // namespace frontends::xmltext
