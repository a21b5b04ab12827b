#include "XmlReadings.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "XmlCommonHanzi.h"
#include "XmlDeclarationDecides.h"
#include "XmlEncoding.h"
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
    for (Reading& r : readings) {
        const size_t odd = Oddness(r.text);
        r.odd += odd;
        r.weighed += odd;
    }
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

namespace {

// How odd a reading is of its encoding (OddOfItsEncoding), as any file's and, where it is so
// weighed, as Chinese, each count made once.
struct ItsOdd {
    size_t asAnyFile = 0, asChinese = 0;
};
ItsOdd OddsOfItsEncoding(std::string_view bytes, std::string_view name, std::string_view text, Weighing weighing) {
    const bool chinese = name == "GB18030" || name == "Big5";
    const size_t kana = chinese || name == "EUC-KR" ? KanaOutsideJapanese(text) : 0;
    if (name != "GB18030") return {kana, kana};
    const size_t outside = OutsideGb2312(bytes) + kana;
    return {outside, weighing == Weighing::AsChinese ? UncommonHanzi(text) + kana : outside};
}

}  // namespace

// How those of `names` that read the bytes whole read them, in their order, how odd each is not
// yet counted but for the characters of GB18030 outside GB2312 and the kana of a reading in an
// encoding of Chinese or Korean; none of them the encoding `declared` names, in any letter case.
// An encoding reads them whole when each byte is part of a character of it, the reading Readable.
void AddWhole(std::vector<Reading>& whole, std::string_view bytes, std::span<const std::string_view> names,
              std::string_view declared, Weighing weighing) {
    for (std::string_view name : names)
        if (!SameLetters(name, declared))
            if (std::optional<std::string> text = ReadIn(bytes, std::string(name)); text && Readable(*text)) {
                const ItsOdd odd = OddsOfItsEncoding(bytes, name, *text, weighing);
                whole.push_back({odd.asAnyFile, name, std::move(*text), odd.asChinese});
            }
}

size_t OddOfItsEncoding(std::string_view bytes, std::string_view name, std::string_view text, Weighing weighing) {
    const ItsOdd odd = OddsOfItsEncoding(bytes, name, text, weighing);
    return weighing == Weighing::AsChinese ? odd.asChinese : odd.asAnyFile;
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

std::vector<Reading> OtherWhole(std::string_view bytes, std::string_view declared, Weighing weighing) {
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kMoreBytes, declared, weighing);
    AddWhole(whole, bytes, kOneByte, declared, weighing);
    return whole;
}

// Whether a reading is one that someone may have written: its runs of characters past ASCII, each
// apart, odd in no more than one of four of those characters. A long text may hold a rare sign,
// and a word of Latin letters run into one of kana ("Pumpポンプ"), where a text in another
// encoding read in this one is odd throughout: "îÁÓÏÓ", as Russian of KOI8-R reads in
// windows-1252, "PrÃ©é" of a file of UTF-8 with a byte of windows-1252 among its characters.
bool Plausible(const Reading& r) {
    std::string runs;
    size_t past = 0;
    for (size_t i = 0; i < r.text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(r.text[i]);
        if (c < 0x80) {
            if (!runs.empty() && runs.back() != ' ') runs += ' ';
            continue;
        }
        past += c >= 0xc0 ? 1 : 0;  // the lead bytes of UTF-8
        runs += static_cast<char>(c);
    }
    return 4 * Oddness(runs) <= past;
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
        characters += IsIdeograph(c) || (c >= 0xac00 && c <= 0xd7a3) ? 1 : 0;
        i += n;
    }
    return characters >= kFewest;
}

}  // namespace

std::vector<Reading> RankCommonWhole(std::string_view bytes, std::string_view declared, Weighing weighing) {
    std::vector<Reading> all = OtherWhole(bytes, declared, weighing);
    // Under a declaration of Chinese, the readings of Chinese are tried whatever stands beside their
    // hanzi ("給水DN25" of Big5).
    const bool chinese = weighing == Weighing::AsChinese;
    std::erase_if(all, [&](const Reading& r) {
        return !MostOften(r.name) && !LettersAlone(r.text) && !(chinese && (r.name == "GB18030" || r.name == "Big5"));
    });
    return Ranked(std::move(all));
}

namespace {

bool OfChinese(const Reading& r) { return r.name == "GB18030" || r.name == "Big5"; }

// GB18030's reading of the bytes, where the common ones (`all`) do not hold it: they do only
// where it is of letters alone.
std::optional<Reading> OwnGb18030(std::string_view bytes, const std::vector<Reading>& all) {
    if (std::any_of(all.begin(), all.end(), [](const Reading& r) { return r.name == "GB18030"; })) return std::nullopt;
    static constexpr std::string_view kGb18030[] = {"GB18030"};
    std::vector<Reading> own;
    AddWhole(own, bytes, kGb18030, {}, Weighing::AsChinese);
    if (own.empty()) return std::nullopt;
    return std::move(Ranked(std::move(own)).front());
}

// A reading of a file declared GB2312 or GBK as it is weighed against the others: how odd it reads
// so weighed (Reading::weighed); the same where weighed against another reading of Chinese, with
// Big5's hanzi weighed too; and whether it is of Japanese with kana, as written in Shift_JIS,
// EUC-JP or UTF-8 (in a reading of Chinese or Korean they count as odd already).
struct Weighed {
    const Reading* reading;
    size_t odd, asChinese;
    bool japanese;
};
Weighed WeighedOf(const Reading& r) {
    return {&r, r.weighed, r.weighed + (r.name == "Big5" ? UncommonHanzi(r.text) : 0),
            !OfChinese(r) && r.name != "EUC-KR" && KanaOutsideJapanese(r.text) > 0};
}

// Each reading so weighed, GB18030's first.
std::vector<Weighed> WeighEach(const std::optional<Reading>& own, const std::vector<Reading>& all) {
    std::vector<Weighed> each;
    if (own) each.push_back(WeighedOf(*own));
    for (const Reading& r : all)
        if (r.name == "GB18030") each.push_back(WeighedOf(r));
    for (const Reading& r : all)
        if (r.name != "GB18030") each.push_back(WeighedOf(r));
    return each;
}

// Whether a reading (`r`) keeps one of Chinese (`c`) from standing: it reads the file clearly more
// plausibly, weighed as Chinese where it is of Chinese or UTF-8's, else as read; or it is of
// Japanese with kana and the one of Chinese does not read the file clearly more plausibly.
bool KeepsFromStanding(const Weighed& r, const Weighed& c) {
    const bool weighed = OfChinese(*r.reading) || r.reading->name == "UTF-8";
    const size_t its = weighed ? c.asChinese : c.odd, other = weighed ? r.asChinese : r.odd;
    return ClearlyMorePlausible(other, its) || (r.japanese && !ClearlyMorePlausible(its, other));
}

// The readings of Chinese that stand: none of the others keeps them from it.
std::vector<Weighed> Standing(const std::vector<Weighed>& each) {
    std::vector<Weighed> standing;
    for (const Weighed& c : each)
        if (OfChinese(*c.reading) && std::none_of(each.begin(), each.end(), [&](const Weighed& r) {
                return &r != &c && KeepsFromStanding(r, c);
            }))
            standing.push_back(c);
    return standing;
}

// The readings that are neither of Chinese nor of the encodings files are most often written in,
// those not clearly less plausible than the least odd of Chinese that stands (`least`), ranked
// among the others (`ranked`).
void RankTheOthers(std::vector<Reading>& ranked, const std::vector<Weighed>& each, size_t least) {
    for (const Weighed& r : each)
        if (!MostOften(r.reading->name) && !OfChinese(*r.reading) && !ClearlyMorePlausible(least, r.odd))
            ranked.push_back({r.odd, r.reading->name, r.reading->text, r.odd});
    std::stable_sort(ranked.begin(), ranked.end(), LessOdd);
}

// Where a reading of Chinese that stands goes among the ranked (`odd`, as it is ranked): before the
// first less plausible, or as plausible and not of Chinese; but after UTF-8's where that goes
// before it and it does not read the file clearly more plausibly than UTF-8's.
std::vector<Reading>::iterator PlaceOfChinese(std::vector<Reading>& ranked, const Weighed& c, size_t odd) {
    const auto at = std::find_if(ranked.begin(), ranked.end(),
                                 [&](const Reading& r) { return odd < r.odd || (odd == r.odd && !OfChinese(r)); });
    const auto utf8 = std::find_if(at, ranked.end(), [&](const Reading& r) {
        return r.name == "UTF-8" && !ClearlyMorePlausible(c.asChinese, r.odd);
    });
    return utf8 == ranked.end() ? at : utf8 + 1;
}

// Files declared GB2312 very often hold characters of GBK ("風機盤管", "镕"), which the Windows
// code page of Chinese writes under that name, and files declared GBK (or CP936) characters of
// GB18030 ("•" in four bytes), which tools of Chinese write by default; either may be of Big5. The
// readings of Chinese, GB18030's (which holds both, its hanzi weighed: Weighing::AsChinese) and
// Big5's, are tried in a file declared either, beside the others of the common encodings (`all`);
// against GB18030's and UTF-8's, the other readings that Chinese is written in, Big5's hanzi are
// weighed so too ("镕铸设备" of GBK, "水管" of UTF-8, which Big5 reads in hanzi of its second
// level), not against the others ("鈦泵" of Big5, which Shift_JIS and windows-1252 read too). Each
// stands where it reads the file whole and no other reads it clearly more plausibly (UTF-8's
// "机房", where GB18030 reads "鏈烘埧"; Big5's of a file of Big5, where GB18030 reads rare hanzi),
// nor as plausibly as Japanese with kana (Shift_JIS's "ポンプ室", which GB18030 and Big5 read as
// hanzi). Those that stand are ranked among those that read the file whole (`ranked`), with the
// others that read it as plausibly: of readings as plausible they go first, the declaration
// deciding, GB18030 before Big5, but after UTF-8's where they do not read the file clearly more
// plausibly: the bytes of Chinese seldom make UTF-8, where those of UTF-8 often make GB18030.
// False where none stands. GB18030's own reading (`own`) is weighed where `all` does not hold it.
bool RankedAsChinese(std::vector<Reading>& ranked, const std::vector<Reading>& all, const std::optional<Reading>& own) {
    const std::vector<Weighed> each = WeighEach(own, all);
    const std::vector<Weighed> standing = Standing(each);
    if (standing.empty()) return false;
    const size_t least = std::min_element(standing.begin(), standing.end(), [](const Weighed& x, const Weighed& y) {
                             return x.odd < y.odd;
                         })->odd;
    RankTheOthers(ranked, each, least);
    // Big5's is ranked as weighed against GB18030's where that stands too, so that of the two the
    // likelier goes first and the other beside it where it reads the file as plausibly.
    const bool gb18030 = standing.front().reading->name == "GB18030";
    for (const Weighed& c : standing) {
        const size_t odd = gb18030 ? c.asChinese : c.odd;
        ranked.insert(PlaceOfChinese(ranked, c, odd), {odd, c.reading->name, c.reading->text, odd});
    }
    return true;
}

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

// The readings of the bytes that the notices weigh, the likeliest first, and where GB18030 stands
// where a declaration of GB2312 or GBK decides (ReadWhole).
struct Ranking {
    std::vector<Reading> readings;
    Decided decided{};
};
Ranking RankForNotices(std::string_view bytes, const Declared& declared) {
    std::vector<Reading> ranked = RankWhole(bytes);
    if (declared.weighing != Weighing::AsChinese) {
        if (!ranked.empty()) {
            std::vector<Reading> all = RankCommonWhole(bytes, declared.name);
            RankedWithTheOthers(ranked, all);
        }
        return {std::move(ranked)};
    }
    std::vector<Reading> all = RankCommonWhole(bytes, declared.name, declared.weighing);
    std::optional<Reading> own = OwnGb18030(bytes, all);
    if (!RankedAsChinese(ranked, all, own) && !ranked.empty()) RankedWithTheOthers(ranked, all);
    if (own) all.push_back(std::move(*own));
    const Decided decided = DeclarationDecides(ranked, std::move(all));
    return {std::move(ranked), decided};
}

}  // namespace

Whole ReadWhole(std::string_view bytes, const Declared& declared) {
    const Ranking ranking = RankForNotices(bytes, declared);
    const std::vector<Reading>& ranked = ranking.readings;
    Whole whole;
    // Where the declaration decides, the first reading is one of a text: of Chinese, or one that a
    // short name does not give by chance.
    const Decided& decided = ranking.decided;
    whole.plausible = !ranked.empty() && (decided.placed > 0 || Plausible(ranked.front()));
    std::vector<bool> alike(ranked.size());
    for (size_t k = 0; k < ranked.size(); ++k) {
        const Reading& r = ranked[k];
        alike[k] = k == 0 || (!ClearlyMorePlausible(ranked.front().odd, r.odd) && MayBePeer(r, k, decided) &&
                              r.text != ranked.front().text && !NoPeerOfLetters(r, ranked.front()));
    }
    // GB18030, where the declaration places it before the others, is a peer where one of those is.
    const size_t gb18030 = decided.gb18030 ? decided.placed - 1 : ranked.size();
    if (gb18030 > 0 && gb18030 < ranked.size() && std::find(alike.begin() + gb18030, alike.end(), true) != alike.end())
        alike[gb18030] = ranked[gb18030].text != ranked.front().text;
    for (size_t k = 0; k < ranked.size(); ++k) {
        if (alike[k]) whole.alike.push_back(ranked[k].name);
        // Those that files are most often written in are said to read it, and GB18030 where the
        // declaration places it, its reading to be seen; the others only where they read it as
        // plausibly as the likeliest.
        if (alike[k] || MostOften(ranked[k].name) || k == gb18030) whole.names.push_back(ranked[k].name);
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
