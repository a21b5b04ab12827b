#include "XmlReadings.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "XmlCommonHanzi.h"
#include "XmlEncoding.h"
#include "XmlWeighing.h"
#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// How many characters of GB18030 that the bytes read as lie outside GB2312, which Chinese text of
// the mainland is written in: those of two bytes not both of 0xA1 to 0xFE, and those of four, as
// the bytes of Shift_JIS read in GB18030 give ("億儞" of "ポン").
size_t OutsideGb2312(std::string_view bytes) {
    size_t outside = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Gb18030Length(bytes.substr(i));
        if (n > 1) {
            const auto lead = static_cast<unsigned char>(bytes[i]), trail = static_cast<unsigned char>(bytes[i + 1]);
            outside += n == 4 || lead < 0xa1 || lead > 0xf7 || trail < 0xa1 || trail == 0xff ? 1 : 0;
        }
        i += n;
    }
    return outside;
}

}  // namespace

size_t KanaOutsideJapanese(std::string_view utf8) {
    size_t kana = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        kana += IsKana(c) ? 1 : 0;
        i += n;
    }
    return kana;
}

namespace {

bool LessOdd(const Reading& a, const Reading& b) { return a.odd < b.odd; }

// Readings with how odd each is, the most likely first: the reading least odd, of two alike the
// one first in their order.
std::vector<Reading> Ranked(std::vector<Reading> readings) {
    for (Reading& r : readings) r.odd += Oddness(r.text);
    std::stable_sort(readings.begin(), readings.end(), LessOdd);
    return readings;
}

// The encodings that a file is most often written in, the most often first.
constexpr std::string_view kMostOften[] = {"UTF-8", "Shift_JIS", "EUC-JP", "windows-1252"};

bool MostOften(std::string_view name) {
    return std::find(std::begin(kMostOften), std::end(kMostOften), name) != std::end(kMostOften);
}

}  // namespace

bool LettersAlone(std::string_view utf8) {
    using kelvane::Script;
    Script word = Script::None;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        const Script script = kelvane::ScriptOf(c);
        const bool punctuation = (c >= 0x2013 && c <= 0x201e) || c == 0x2026 || c == 0xab || c == 0xbb;
        if (c >= 0x80 && script == Script::None && !punctuation) return false;
        if (script != Script::None && word != Script::None && script != word) return false;
        word = script;
        i += n;
    }
    return true;
}

namespace {

// How many characters past ASCII of a text are letters, and how many are of no script: signs,
// dashes, spaces of other widths.
struct PastAscii {
    size_t letters = 0, signs = 0;
    bool sideBySide = false;  // two of those signs side by side
};
PastAscii CountPastAscii(std::string_view utf8) {
    PastAscii past;
    bool sign = false;  // the character before was such a sign
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const bool pastAscii = static_cast<unsigned char>(utf8[i]) >= 0x80;
        const bool none = kelvane::ScriptOf(kelvane::Utf8CodePoint(utf8.substr(i), n)) == kelvane::Script::None;
        if (pastAscii) ++(none ? past.signs : past.letters);
        past.sideBySide = past.sideBySide || (sign && pastAscii && none);
        sign = pastAscii && none;
        i += n;
    }
    return past;
}

}  // namespace

bool OfMoreBytes(std::string_view name) {
    return std::find(std::begin(kMoreBytes), std::end(kMoreBytes), name) != std::end(kMoreBytes);
}

unsigned ScriptsPastAscii(std::string_view utf8) {
    unsigned scripts = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        if (static_cast<unsigned char>(utf8[i]) >= 0x80)
            scripts |= 1u << static_cast<unsigned>(kelvane::ScriptOf(kelvane::Utf8CodePoint(utf8.substr(i), n)));
        i += n;
    }
    return scripts & ~(1u << static_cast<unsigned>(kelvane::Script::None));
}

bool NoPeerOfLetters(const Reading& signs, const Reading& letters) {
    if (OfMoreBytes(signs.name) || !OfMoreBytes(letters.name)) return false;
    const PastAscii s = CountPastAscii(signs.text), l = CountPastAscii(letters.text);
    return s.sideBySide && s.signs > s.letters && l.letters > 0 && LettersAlone(letters.text);
}

bool OtherWindowsPage(const Reading& first, const Reading& r) {
    return first.name.starts_with("windows-") && r.name.starts_with("windows-") && r.name != first.name &&
           ScriptsPastAscii(r.text) == ScriptsPastAscii(first.text);
}

// How those of `names` that read the bytes whole read them, in their order, how odd each is not
// yet counted but for the characters of GB18030 outside GB2312 and the kana of a reading in an
// encoding of Chinese or Korean; none of them the encoding `declared` names, in any letter case.
// An encoding reads them whole when each byte is part of a character of it, the reading Readable.
void AddWhole(std::vector<Reading>& whole, std::string_view bytes, std::span<const std::string_view> names,
              std::string_view declared) {
    for (std::string_view name : names)
        if (!SameLetters(name, declared))
            if (std::optional<std::string> text = ReadIn(bytes, std::string(name)); text && Readable(*text))
                whole.push_back({OddOfItsEncoding(bytes, name, *text), name, std::move(*text)});
}

size_t OddOfItsEncoding(std::string_view bytes, std::string_view name, std::string_view text) {
    const bool chinese = name == "GB18030" || name == "Big5";
    const size_t kana = chinese || name == "EUC-KR" ? KanaOutsideJapanese(text) : 0;
    return name == "GB18030" ? OutsideGb2312(bytes) + kana : kana;
}

bool NamesGb2312OrGbk(const std::string& name) {
    if (name.empty()) return false;
    const std::optional<std::string> first = ReadIn("\xb0\xa1", name);
    return first == "\u554a" && !ReadIn("\x81\x30\x81\x30", name);
}

Declared DeclaredIn(std::string_view bytes) {
    Declared declared{EightBitDeclared(bytes)};
    if (NamesGb2312OrGbk(declared.name)) declared.weighing = Weighing::AsChinese;
    return declared;
}

std::vector<Reading> OtherWhole(std::string_view bytes, std::string_view declared) {
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kMoreBytes, declared);
    AddWhole(whole, bytes, kOneByte, declared);
    return whole;
}

// The common encodings that read the bytes whole, ranked (of two alike, the one a file is more
// often written in: UTF-8, Shift_JIS, EUC-JP, windows-1252).
std::vector<Reading> RankWhole(std::string_view bytes) {
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kMostOften);
    return Ranked(std::move(whole));
}

bool ClearlyMorePlausible(size_t odd, size_t other) { return 2 * odd < other; }

namespace {

// Whether a reading is one in an encoding of ideographs and Hangul of two bytes each (Shift_JIS,
// EUC-JP, GB18030, EUC-KR, Big5) of enough ideographs or Hangul syllables, and no kana, for the
// counts of how odd it is to tell it from another such: a name of two or three reads as plausibly
// in several by chance ("通帳" of EUC-JP is "켈칙" in EUC-KR, "奶蘑" in GB18030), and is taken for
// the encodings a file is most often written in, as their order has it. A reading with kana is
// Japanese as no other language writes it ("ポンプ室", whose bytes Big5 reads as "禾件皿撮"), and
// Greek or Cyrillic of EUC-JP no text of Chinese or Korean.
bool ManyOfTwoBytes(const Reading& r) {
    constexpr size_t kFewest = 4;
    if (std::find(kTwoBytes.begin(), kTwoBytes.end(), r.name) == kTwoBytes.end()) return false;
    if (KanaOutsideJapanese(r.text)) return false;
    size_t characters = 0;
    for (size_t i = 0; i < r.text.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(std::string_view(r.text).substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(std::string_view(r.text).substr(i), n);
        characters += IsIdeograph(c) || IsHangulSyllable(c) ? 1 : 0;
        i += n;
    }
    return characters >= kFewest;
}

}  // namespace

std::vector<Reading> RankCommonWhole(std::string_view bytes, std::string_view declared) {
    std::vector<Reading> all = OtherWhole(bytes, declared);
    std::erase_if(all, [&](const Reading& r) { return !MostOften(r.name) && !LettersAlone(r.text); });
    return Ranked(std::move(all));
}

namespace {

// The other common encodings (`all`) ranked with the readings of those that files are most often
// written in (`ranked`), none of them empty, only where one of them reads the bytes as letters
// alone, a word in one script, and clearly more plausibly than the likeliest of those, as CP850 or
// windows-1250 reads a name that Shift_JIS reads as garbage: else a byte or two that any of them
// reads would have each named beside the right one, and signs that Oddness does not count
// ("Pr\u221a\u00a9\u00c8" of Mac Roman) a garbled text.
void RankedWithTheOthers(std::vector<Reading>& ranked, const std::vector<Reading>& all) {
    if (!all.empty() && ClearlyMorePlausible(all.front().odd, ranked.front().odd)) {
        ranked = all;
        return;
    }
    // The bytes of Korean and of Chinese read in EUC-JP as kanji with nothing odd in them ("左壱辞"
    // of "보고서", "烏御慕" of "报告书"), as Japanese of kanji alone reads in GB18030: the encodings
    // of Chinese and Korean that read the file otherwise and as plausibly are peers of the
    // likeliest, since a declaration of any one of them would garble the file as likely as not. So
    // is another Windows code page that reads it in letters of the same scripts: windows-1250's
    // "Čerpadlo – Sever" beside windows-1252's "Èerpadlo – Sever".
    const Reading& first = ranked.front();
    const bool twoBytes = ManyOfTwoBytes(first);
    std::vector<Reading> peers;
    for (const Reading& r : all)
        if (!ClearlyMorePlausible(first.odd, r.odd) && r.text != first.text &&
            (twoBytes ? !MostOften(r.name) && ManyOfTwoBytes(r) : OtherWindowsPage(first, r)))
            peers.push_back(r);
    ranked.insert(ranked.end(), std::make_move_iterator(peers.begin()), std::make_move_iterator(peers.end()));
    std::stable_sort(ranked.begin(), ranked.end(), LessOdd);
}

// The readings of the bytes that the notices weigh, the likeliest first: of a file declared
// GB2312 or GBK, as the weighing has them (XmlWeighing.h), the peers of the first counted.
struct Ranking {
    std::vector<Reading> readings;
    std::optional<Weighed> weighed{};
};

// Files declared GB2312 very often hold characters of GBK ("風機盤管", "镕"), which the Windows
// code page of Chinese writes under that name, and files declared GBK (or CP936) characters of
// GB18030 ("•" in four bytes), which tools of Chinese write by default; either may be of Big5 or,
// saved by a modern editor, of UTF-8. Every common encoding that reads the file whole is weighed.
Ranking WeighedAsChinese(std::string_view bytes, const Declared& declared) {
    std::vector<Reading> all = OtherWhole(bytes, declared.name);
    // The code pages that no prior names read the bytes of most encodings of more bytes whole, as
    // runs of letters and signs ("ÂÜ∑Âç¥Â°î" of Mac Roman, of a file that mixes GBK with UTF-8) that
    // a weighing of characters one by one cannot tell from a name of one of their own: as beside
    // any other declaration, they are weighed only where they read letters alone.
    std::erase_if(all, [](const Reading& r) { return !HasChinesePrior(r.name) && !LettersAlone(r.text); });
    Weighed weighed = WeighUnderChinese(all, HoldsFourBytes(bytes));
    std::vector<Reading> ranked;
    for (size_t k : weighed.order) ranked.push_back(std::move(all[k]));
    return {std::move(ranked), std::move(weighed)};
}

Ranking RankForNotices(std::string_view bytes, const Declared& declared) {
    if (declared.weighing == Weighing::AsChinese) return WeighedAsChinese(bytes, declared);
    std::vector<Reading> ranked = RankWhole(bytes);
    if (!ranked.empty()) {
        std::vector<Reading> all = RankCommonWhole(bytes, declared.name);
        RankedWithTheOthers(ranked, all);
    }
    return {std::move(ranked)};
}

// Of readings so weighed: the first and its peers alike, each otherwise than the first.
Whole WholeOfWeighed(const std::vector<Reading>& ranked, const Weighed& weighed) {
    Whole whole;
    if (ranked.empty()) return whole;
    whole.plausible = weighed.firstIsText;
    for (size_t k = 0; k < ranked.size(); ++k) {
        const bool alike = k == 0 || (weighed.peer[k] && ranked[k].text != ranked.front().text);
        if (alike) whole.alike.push_back(ranked[k].name);
        // Those that files are most often written in are said to read it, and GB18030, which the
        // declaration makes the likeliest, where it reads it as a text that shows, its reading to be
        // seen; the others only where peers.
        const bool gb18030 = ranked[k].name == "GB18030" && weighed.gb18030IsText;
        if (alike || MostOften(ranked[k].name) || gb18030) whole.names.push_back(ranked[k].name);
    }
    return whole;
}

}  // namespace

Whole ReadWhole(std::string_view bytes, const Declared& declared) {
    const Ranking ranking = RankForNotices(bytes, declared);
    const std::vector<Reading>& ranked = ranking.readings;
    if (ranking.weighed) return WholeOfWeighed(ranked, *ranking.weighed);
    Whole whole;
    whole.plausible = !ranked.empty() && Plausible(ranked.front().text);
    for (size_t k = 0; k < ranked.size(); ++k) {
        const Reading& r = ranked[k];
        const bool alike = k == 0 || (!ClearlyMorePlausible(ranked.front().odd, r.odd) &&
                                      r.text != ranked.front().text && !NoPeerOfLetters(r, ranked.front()));
        if (alike) whole.alike.push_back(r.name);
        // Those that files are most often written in are said to read it; the others only where
        // they read it as plausibly as the likeliest.
        if (alike || MostOften(r.name)) whole.names.push_back(r.name);
    }
    return whole;
}

bool Readable(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = kelvane::Utf8Length(utf8.substr(i));
        if (n == 0) return false;
        const char32_t u = kelvane::Utf8CodePoint(utf8.substr(i), n);
        if (!IsXmlChar(u) || (u >= 0x7f && u <= 0x9f)) return false;
        i += n;
    }
    return true;
}

bool HoldsC1Control(std::string_view utf8) {
    for (size_t at = utf8.find('\xc2'); at != std::string_view::npos; at = utf8.find('\xc2', at + 1))
        if (at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) <= 0x9f) return true;
    return false;
}

std::vector<Reading> ShowingReadings(std::string_view bytes, std::string_view declared) {
    if (declared.empty()) return {};
    return Ranked(OtherWhole(bytes, declared));
}

}  // namespace frontends::xmltext
