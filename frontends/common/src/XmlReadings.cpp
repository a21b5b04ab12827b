#include "XmlReadings.h"

#include <algorithm>
#include <span>
#include <vector>

#include "XmlEncoding.h"
#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

// Whether texts seldom hold the character: the symbols and letters that the bytes of another
// encoding mostly read as in windows-1252, the controls of the C1 range (as the bytes of another
// encoding read in ISO-8859-1), the signs of half-width Japanese (as the lead bytes of EUC-JP read
// in Shift_JIS: "･", "､"), the lines and blocks that the bytes of another encoding read as in
// KOI8-R, CP437 or CP850 ("D▌bit", Mac Roman's "Débit" read in KOI8-R) and the code points kept for
// private use.
bool Rare(char32_t c) {
    static constexpr char32_t kRare[] = {0xa4,   0xa6,   0xa8,   0xaa,   0xac,   0xad,  0xaf,  0xb4,
                                         0xb6,   0xb8,   0xb9,   0xba,   0xbe,   0x192, 0x2c6, 0x2dc,
                                         0x2020, 0x2021, 0x201a, 0x201e, 0x2039, 0x203a};
    return (c >= 0x80 && c <= 0x9f) || (c >= 0xff61 && c <= 0xff65) || (c >= 0xe000 && c <= 0xf8ff) ||
           (c >= 0x2500 && c <= 0x259f) || c == 0x2320 || c == 0x2321 ||
           std::find(std::begin(kRare), std::end(kRare), c) != std::end(kRare);
}

// The letter case of a letter of the alphabets that have one (Latin-1, Latin Extended-A, the
// basic Greek and Cyrillic letters): 1 a capital, -1 a small letter, 0 any other character.
int CaseOf(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? 1 : (c >= 'a' && c <= 'z' ? -1 : 0);
    if (c >= 0xc0 && c <= 0xde) return c == 0xd7 ? 0 : 1;
    if (c >= 0xdf && c <= 0xff) return c == 0xf7 ? 0 : -1;
    if (c >= 0x100 && c <= 0x17f) {
        if (c == 0x138 || c == 0x149 || c == 0x17f) return -1;  // no capital of their own
        if (c == 0x178) return 1;
        // Pairs of a capital and its small letter, the capital on an even code point but in two runs.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
        return ((c & 1) != 0) == oddCapitals ? 1 : -1;
    }
    if ((c >= 0x391 && c <= 0x3a9) || (c >= 0x400 && c <= 0x42f)) return 1;
    if ((c >= 0x3b1 && c <= 0x3c9) || (c >= 0x430 && c <= 0x45f)) return -1;
    return 0;
}

// Whether a character is one of the signs that windows-1252 reads its bytes 0x80 to 0x9F as and
// that Rare does not count, which a word does not hold between its letters: the euro sign, the
// ellipsis, the bullet, the trade mark sign, the per mille sign (of a slope, "Gefälle 2 ‰") and the
// quotation marks but for the apostrophe.
bool WordSign(char32_t c) {
    return c == 0x20ac || c == 0x2026 || c == 0x2022 || c == 0x2122 || c == 0x2030 || c == 0x2018 || c == 0x201c ||
           c == 0x201d;
}

// How many characters of GB18030 that the bytes read as lie outside GB2312, which Chinese text of
// the mainland is written in: those of two bytes not both of 0xA1 to 0xFE, and those of four, as
// the bytes of Shift_JIS read in GB18030 give ("億儞" of "ポン").
size_t OutsideGb2312(std::string_view bytes) {
    size_t outside = 0;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80 || i + 1 == bytes.size()) {
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        const bool four = trail >= 0x30 && trail <= 0x39;
        outside += four || lead < 0xa1 || lead > 0xf7 || trail < 0xa1 || trail == 0xff ? 1 : 0;
        i += four ? 4 : 2;
    }
    return outside;
}

// How many kana a reading in an encoding of Chinese or Korean holds (GB2312 keeps them at the
// places JIS X 0208 does, KS X 1001 in rows of their own), which neither is written in: the bytes
// of Japanese read in GB18030 give its kana and other ideographs ("ポンプ技" of "ポンプ室"). The
// middle dot and the mark of a long vowel stand in transcriptions too.
size_t KanaOutsideJapanese(std::string_view utf8) {
    size_t kana = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        kana += c >= 0x3041 && c <= 0x30fa ? 1 : 0;
        i += n;
    }
    return kana;
}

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

// Whether each character past ASCII of a text is a letter or one of the dashes, quotation marks
// and ellipsis that stand between words ("Kühler – Nord"), and each word of letters in one script.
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

// The scripts of a text's letters past ASCII, a bit each.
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

// The encodings of more bytes a character of those that files are commonly written in.
constexpr std::string_view kOfMoreBytes[] = {"UTF-8", "Shift_JIS", "EUC-JP", "GB18030", "EUC-KR", "Big5"};

bool OfMoreBytes(std::string_view name) {
    return std::find(std::begin(kOfMoreBytes), std::end(kOfMoreBytes), name) != std::end(kOfMoreBytes);
}

}  // namespace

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
            if (std::optional<std::string> text = ReadIn(bytes, std::string(name)); text && Readable(*text)) {
                const bool chineseOrKorean = name == "GB18030" || name == "EUC-KR" || name == "Big5";
                const size_t odd =
                    (name == "GB18030" ? OutsideGb2312(bytes) : 0) + (chineseOrKorean ? KanaOutsideJapanese(*text) : 0);
                whole.push_back({odd, name, std::move(*text)});
            }
}

// The other common encodings than the one it declares (`declared`) that read a file whole, those
// of characters of more bytes first, each in the order of its list.
std::vector<Reading> OtherWhole(std::string_view bytes, std::string_view declared) {
    static constexpr std::string_view kMoreBytes[] = {"UTF-8", "Shift_JIS", "EUC-JP", "GB18030", "EUC-KR", "Big5"};
    std::vector<Reading> whole;
    AddWhole(whole, bytes, kMoreBytes, declared);
    AddWhole(whole, bytes, kOneByte, declared);
    return whole;
}

// How unlikely a reading is as a text that someone wrote, past ASCII: each character that texts
// seldom hold, each letter beside a letter of another script (a Latin one between CJK ones, or a
// CJK one inside a Latin word, as bytes of another encoding read; one of ASCII too beside a Greek
// or Cyrillic one, "Њroda"), a half-width kana alone, a sign of Latin-1 between two letters (the
// lead bytes of EUC-JP read in windows-1252: "¥Ý¥ó"), a line or block of box drawing beside a
// letter ("îl╣sk"), a digit written small before one or after a word longer than a unit's and an
// operator of mathematics beside one ("³azienki", "Micha³", "≥azienki"), a degree sign before a
// small letter, letters of two alphabets across the underscores and signs that join a name where a
// sign is among them ("©СЁФ_°nieg_", not "Pivra_Насос"), and each Latin letter past ASCII that
// follows two such in a row (words hold one or two, "Größe", "ação", where the bytes of CJK read in
// windows-1252 give runs of them, "ÀßÈ"), or four where one of them is past Latin-1 (Polish and
// Czech write "Żółć", "Příští"). So is a capital past ASCII inside a word of small letters, as the
// bytes of one encoding of Latin letters read in another ("KŸhler", "DÇbit", "cafŽ"; not
// "WärmeÜbertrager", nor "CAFÉ"), and a sign of those before a small letter of a word ("Flow•in").
size_t Oddness(std::string_view utf8) {
    using kelvane::Script;
    std::vector<std::pair<char32_t, Script>> text;
    size_t odd = 0, accented = 0;  // Latin letters past ASCII in a row
    bool extended = false;         // one of them past Latin-1
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        const Script script = kelvane::ScriptOf(c);
        text.emplace_back(c, script);
        const bool latin = c >= 0x80 && script == Script::Latin;
        accented = latin ? accented + 1 : 0;
        extended = latin && (extended || c > 0xff);
        odd += (Rare(c) ? 1 : 0) + (accented > (extended ? 4 : 2) ? 1 : 0);
        i += n;
    }
    auto halfWidthKana = [&](size_t k) { return k < text.size() && text[k].first >= 0xff61 && text[k].first < 0xffa0; };
    auto letter = [&](size_t k) { return k < text.size() && text[k].second != Script::None; };
    auto cased = [&](size_t k) { return k < text.size() ? CaseOf(text[k].first) : 0; };
    // A sign of Latin-1, and a letter of the alphabets that write words apart (Latin, Greek,
    // Cyrillic).
    auto latin1Sign = [&](size_t k) {
        if (k >= text.size()) return false;
        const char32_t c = text[k].first;
        return (c >= 0xa1 && c <= 0xbf) || c == 0xd7 || c == 0xf7;
    };
    // An underscore or a sign of Latin-1, which join the words of a name.
    auto joins = [&](size_t k) { return k < text.size() && (text[k].first == '_' || latin1Sign(k)); };
    auto alphabet = [&](size_t k) {
        return k < text.size() && (text[k].second == Script::Latin || text[k].second == Script::Greek ||
                                   text[k].second == Script::Cyrillic);
    };
    for (size_t k = 0; k < text.size(); ++k) {
        const auto [c, script] = text[k];
        if (latin1Sign(k) && letter(k - 1) && letter(k + 1)) ++odd;
        // A digit written small follows what it counts ("m²"), and an operator of mathematics
        // stands between terms: beside a letter, each is the bytes of a letter read in another
        // encoding (Polish "łazienki" in windows-1252, "³azienki", and in Mac Roman, "≥azienki").
        // So is one after a word of three letters or more, where a unit's has one or two ("m²",
        // "cm³"): Polish "Michał" in windows-1252, "Micha³".
        const bool superscript = c == 0xb2 || c == 0xb3 || c == 0xb9;
        if (superscript && (letter(k + 1) || (letter(k - 1) && letter(k - 2) && letter(k - 3)))) ++odd;
        // The degree sign follows a number, before the capital of a scale or a point of the
        // compass ("20 °C", "45°N"), not a small letter: Polish "śnieg" in KOI8-R, "°nieg".
        if (c == 0xb0 && cased(k + 1) == -1) ++odd;
        if (c >= 0x2200 && c <= 0x22ff && (letter(k - 1) || letter(k + 1))) ++odd;
        if (WordSign(c) && cased(k - 1) != 0 && cased(k + 1) == -1) ++odd;
        if (c >= 0x80 && CaseOf(c) == 1) {
            // After a small letter, where no small letter follows ("cafŽ"), or where it is Ÿ, the
            // capital of a letter that begins no word, whatever follows ("kaltwasserkŸhler", where a
            // capital that begins a word may follow one: "WärmeÜbertrager"); or second in a word,
            // after one letter, before its small letters ("KŸhler", "dŽbit").
            const bool afterSmall = cased(k - 1) == -1 && (cased(k + 1) != -1 || c == 0x178);
            const bool second = cased(k - 1) != 0 && cased(k + 1) == -1 && !letter(k - 2);
            if (afterSmall || second) ++odd;
        }
        // Lines and blocks stand in drawings, not among the letters of a word, as the bytes of
        // letters read in an encoding of DOS give them ("îl╣sk", Polish of windows-1250 in CP437).
        if (c >= 0x2500 && c <= 0x259f) odd += (letter(k - 1) ? 1 : 0) + (letter(k + 1) ? 1 : 0);
        if (script == Script::None) continue;
        // A word is of one alphabet: a letter of ASCII beside a Greek or Cyrillic one counts too
        // ("Њroda", "ålπsk"), not beside one of the scripts that write words without spaces
        // between ("Pumpポンプ").
        if (c < 0x80) {
            for (size_t near : {k - 1, k + 1})
                if (near < text.size() && (text[near].second == Script::Greek || text[near].second == Script::Cyrillic))
                    ++odd;
            continue;
        }
        // A letter beside one of another script counts, and so, between letters of two alphabets,
        // across the underscores and signs of Latin-1 that join the words of a name where a sign is
        // among them: "©СЁФ_°nieg_", Polish "żółć_śnieg_" of windows-1250 read in KOI8-R. An
        // underscore alone joins the words of two alphabets as a name holds them ("Pivra_Насос").
        for (const size_t step : {static_cast<size_t>(-1), size_t{1}}) {
            size_t near = k + step;
            if (near >= text.size()) continue;
            if (text[near].second != Script::None) {
                odd += text[near].second != script ? 1 : 0;
                continue;
            }
            if (!joins(near) || !alphabet(k)) continue;
            bool sign = false;
            for (; joins(near); near += step) sign = sign || latin1Sign(near);
            if (sign && alphabet(near) && text[near].second != script) ++odd;
        }
        // Half-width kana stand in words of their own, not alone beside a digit or a sign.
        if (halfWidthKana(k) && !halfWidthKana(k - 1) && !halfWidthKana(k + 1)) ++odd;
    }
    return odd;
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
    static constexpr std::string_view kTwoBytes[] = {"Shift_JIS", "EUC-JP", "GB18030", "EUC-KR", "Big5"};
    constexpr size_t kFewest = 4;
    if (std::find(std::begin(kTwoBytes), std::end(kTwoBytes), r.name) == std::end(kTwoBytes)) return false;
    if (KanaOutsideJapanese(r.text)) return false;
    size_t characters = 0;
    for (size_t i = 0; i < r.text.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(std::string_view(r.text).substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(std::string_view(r.text).substr(i), n);
        const bool ideograph =
            (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff);
        characters += ideograph || (c >= 0xac00 && c <= 0xd7a3) ? 1 : 0;
        i += n;
    }
    return characters >= kFewest;
}

}  // namespace

Whole ReadWhole(std::string_view bytes) {
    std::vector<Reading> ranked = RankWhole(bytes);
    // The other common encodings are ranked with those only where one of them reads the bytes as
    // letters alone, a word in one script, and clearly more plausibly than the likeliest of those,
    // as CP850 or windows-1250 reads a name that Shift_JIS reads as garbage: else a byte or two that
    // any of them reads would have each named beside the right one, and signs that Oddness does
    // not count ("Pr\u221a\u00a9\u00c8" of Mac Roman) a garbled text.
    if (!ranked.empty()) {
        std::vector<Reading> all = OtherWhole(bytes, EightBitDeclared(bytes));
        std::erase_if(all, [](const Reading& r) { return !MostOften(r.name) && !LettersAlone(r.text); });
        all = Ranked(std::move(all));
        if (!all.empty() && ClearlyMorePlausible(all.front().odd, ranked.front().odd)) {
            ranked = std::move(all);
        } else {
            // The bytes of Korean and of Chinese read in EUC-JP as kanji with nothing odd in them
            // ("左壱辞" of "보고서", "烏御慕" of "报告书"), as Japanese of kanji alone reads in
            // GB18030: the encodings of Chinese and Korean that read the file otherwise and as
            // plausibly are peers of the likeliest, since a declaration of any one of them would
            // garble the file as likely as not. So is another Windows code page that reads it in
            // letters of the same scripts: windows-1250's "Čerpadlo – Sever" beside windows-1252's
            // "Èerpadlo – Sever".
            const Reading& first = ranked.front();
            const bool twoBytes = ManyOfTwoBytes(first);
            std::vector<Reading> peers;
            for (Reading& r : all)
                if (!ClearlyMorePlausible(first.odd, r.odd) && r.text != first.text &&
                    (twoBytes ? !MostOften(r.name) && ManyOfTwoBytes(r) : OtherWindowsPage(first, r)))
                    peers.push_back(std::move(r));
            ranked.insert(ranked.end(), std::make_move_iterator(peers.begin()), std::make_move_iterator(peers.end()));
            std::stable_sort(ranked.begin(), ranked.end(), LessOdd);
        }
    }
    Whole whole;
    whole.plausible = !ranked.empty() && Plausible(ranked.front());
    for (const Reading& r : ranked) {
        const bool alike =
            &r == &ranked.front() || (!ClearlyMorePlausible(ranked.front().odd, r.odd) &&
                                      r.text != ranked.front().text && !NoPeerOfLetters(r, ranked.front()));
        if (alike) whole.alike.push_back(r.name);
        // Those that files are most often written in are said to read it, the others only where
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

std::vector<Reading> ShowingReadings(std::string_view bytes) {
    const std::string declared = EightBitDeclared(bytes);
    if (declared.empty()) return {};
    return Ranked(OtherWhole(bytes, declared));
}

}  // namespace frontends::xmltext
