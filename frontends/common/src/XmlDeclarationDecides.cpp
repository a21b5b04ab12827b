#include "XmlDeclarationDecides.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "XmlCommonHanzi.h"
#include "XmlOddness.h"
#include "XmlReadings.h"
#include "kelvane/Characters.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

namespace {

using kelvane::Script;

bool HalfWidthKana(char32_t c) { return c >= 0xff61 && c < 0xffa0; }
bool Latin(char32_t c) { return kelvane::ScriptOf(c) == Script::Latin; }

// Whether a name of Chinese or Japanese writes the character beside its hanzi: a letter of Latin
// or Greek ("Ø50", "Φ50"), a sign of Latin-1 ("m³", "20°"), of punctuation, of a unit or a number
// ("℃", "№", "①", "→"), CJK punctuation, the marks of katakana, a squared or enclosed form ("㎡",
// "㈱") and the full-width forms of ASCII ("（1）").
bool StandsBesideHanzi(char32_t c) {
    if (Rare(c)) return false;
    const bool latin = c >= 0xc0 && c < 0x250, greek = (c >= 0x391 && c <= 0x3a9) || (c >= 0x3b1 && c <= 0x3c9);
    return latin || greek || (c >= 0xa0 && c <= 0xff) || (c >= 0x2010 && c < 0x2c00) || (c >= 0x3000 && c < 0x3040) ||
           (c >= 0x30fb && c <= 0x30ff) || (c >= 0x3200 && c < 0x3400) || (c >= 0xff01 && c <= 0xff5e) ||
           (c >= 0xffe0 && c <= 0xffe6);
}

// What a reading's characters past ASCII are.
struct Looked {
    size_t common = 0, rare = 0;  // ideographs that Chinese commonly writes, and the others
    size_t kana = 0, hangul = 0;  // Hangul syllables
    size_t beside = 0;            // characters that names write beside hanzi (StandsBesideHanzi)
    bool halfWidthKana = false;
    bool rareSign = false;         // a character that texts seldom hold (Rare)
    bool otherThanBeside = false;  // one that names do not write beside hanzi (StandsBesideHanzi)
    bool besideLatin = false;      // an ideograph right before or after a Latin letter
    bool insideLatin = false;      // one between two, as in a word of them ("D開it")
};

// `whole`: every character counted; else the look ends at the first that no ground of a reading
// but GB18030's takes (a half-width kana, a rare sign, one that names do not write beside hanzi).
Looked Look(std::string_view utf8, bool whole = true) {
    Looked l;
    bool latinBefore = false, ideographBefore = false, latinTwoBefore = false;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t n = lead < 0x80 ? 1 : std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = lead < 0x80 ? lead : kelvane::Utf8CodePoint(utf8.substr(i), n);
        i += n;
        const bool ideograph = c >= 0x3400 && IsIdeographOfAnyPlane(c), latin = c >= 'A' && Latin(c);
        l.besideLatin = l.besideLatin || (ideograph && latinBefore) || (ideographBefore && latin);
        l.insideLatin = l.insideLatin || (latinTwoBefore && ideographBefore && latin);
        latinTwoBefore = latinBefore;
        latinBefore = latin;
        ideographBefore = ideograph;
        if (c < 0x80) continue;
        if (ideograph) ++(CommonHanzi(c) ? l.common : l.rare);
        else if (IsKana(c)) ++l.kana;
        else if (HalfWidthKana(c)) l.halfWidthKana = true;
        else if (Rare(c)) l.rareSign = true;
        else if (StandsBesideHanzi(c)) ++l.beside;
        else if (c >= 0xac00 && c <= 0xd7a3) ++l.hangul;
        else l.otherThanBeside = true;
        if (!whole && (l.halfWidthKana || l.rareSign || l.otherThanBeside)) break;
    }
    return l;
}

// Whether a text holds a half-width kana, as Shift_JIS and EUC-JP read bytes of another encoding: in UTF-8,
// "\xef\xbd\xa1" to "\xef\xbe\x9f", found without reading each character.
bool HoldsHalfWidthKana(std::string_view utf8) {
    for (size_t at = utf8.find('\xef'); at != std::string_view::npos && at + 2 < utf8.size();
         at = utf8.find('\xef', at + 1)) {
        const auto second = static_cast<unsigned char>(utf8[at + 1]), third = static_cast<unsigned char>(utf8[at + 2]);
        if ((second == 0xbd && third >= 0xa1) || (second == 0xbe && third <= 0x9f)) return true;
    }
    return false;
}

// Of hanzi that Chinese commonly writes alone, with what stands beside them in names.
bool OfCommonHanzi(const Looked& l) {
    return l.common > 0 && l.rare == 0 && l.hangul == 0 && !l.halfWidthKana && !l.rareSign && !l.otherThanBeside;
}
// Of hanzi alone that Chinese commonly writes, with nothing past ASCII beside them: as a reading of
// Shift_JIS or Big5 must be to tell more than GBK's bytes give by chance, which read as signs,
// kana and Greek or Cyrillic letters beside kanji too ("ⅱ貧" of "铕昻", "、莖" of "丄浔").
bool OfCommonHanziAlone(const Looked& l) { return OfCommonHanzi(l) && l.kana == 0 && l.beside == 0; }
// Of Japanese with kana, whatever its kanji: two at least, as one is what a pair of bytes of GBK
// gives by chance ("ゆ" of the "備" of "後備").
bool OfKana(const Looked& l) {
    return l.kana > 1 && l.hangul == 0 && !l.halfWidthKana && !l.rareSign && !l.otherThanBeside;
}
// Whether each letter past ASCII of a text is a small one among small ones, or a capital that
// begins a word of small ones ("Préfixe", "École"), as the words of a name are written: a word in
// capitals is too like the capitals of a name beside a hanzi, where the bytes of the hanzi read as
// letters ("FCUÔLA", as Mac Roman reads "FCU風A" of GBK).
bool WrittenAsWords(std::string_view utf8) {
    struct Letter {
        int letterCase;
        bool pastAscii;
    };
    std::vector<Letter> text;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        text.push_back({CaseOf(kelvane::Utf8CodePoint(utf8.substr(i), n)), (utf8[i] & 0x80) != 0});
        i += n;
    }
    auto caseAt = [&](size_t k) { return k < text.size() ? text[k].letterCase : 0; };  // 0 past either end
    for (size_t k = 0; k < text.size(); ++k) {
        if (!text[k].pastAscii) continue;
        const int before = caseAt(k - 1), after = caseAt(k + 1);
        const bool opens = before == 0;
        if (text[k].letterCase == 1 && (!opens || after != -1)) return false;
        if (text[k].letterCase == -1 && ((before == 1 && caseAt(k - 2) != 0) || after == 1)) return false;
    }
    return true;
}

// Of words of letters alone, each in one script and written as words are, with nothing odd.
bool OfLetters(const Reading& r) { return r.odd == 0 && LettersAlone(r.text) && WrittenAsWords(r.text); }

// Whether each letter past ASCII of a text is one of the alphabets of Latin-1, Latin Extended-A,
// Greek and Cyrillic, or a Hangul syllable: as words of UTF-8 are, where the bytes of GBK make
// letters of the phonetic alphabet and of Latin Extended-B by chance ("ɹǠ" of "晒菭").
bool OfWordLetters(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::max<size_t>(kelvane::Utf8Length(utf8.substr(i)), 1);
        const char32_t c = kelvane::Utf8CodePoint(utf8.substr(i), n);
        i += n;
        if (c >= 0x80 && kelvane::ScriptOf(c) != Script::None && CaseOf(c) == 0 && !(c >= 0xac00 && c <= 0xd7a3))
            return false;
    }
    return true;
}
bool OfOneByte(std::string_view name) {
    return std::find(std::begin(kOneByte), std::end(kOneByte), name) != std::end(kOneByte);
}

// What a reading has to go before GB18030's (`gb18030`, as looked at), in the order they go.
enum class Ground { Utf8, Kana, Letters, CommonHanzi, None };

// `utf8Reads`: UTF-8 reads the file whole, whose characters of more bytes the bytes of Shift_JIS or
// Big5 seldom make, where its reading makes their kanji or hanzi as often.
Ground GroundOf(const Reading& r, const Looked* gb18030, bool utf8Reads) {
    // A sign that texts seldom hold in GB18030's reading tells as much as a rare hanzi there ("" of
    // the "DN" after a hanzi of Big5).
    const bool gbRare = gb18030 && (gb18030->rare > 0 || gb18030->rareSign);
    const bool gbBesideLatin = gb18030 && gb18030->besideLatin;
    // A reading of a byte a character is looked at only where it may read words.
    if (OfOneByte(r.name)) return gbBesideLatin && OfLetters(r) ? Ground::Letters : Ground::None;
    const bool utf8 = r.name == "UTF-8", japanese = r.name == "Shift_JIS" || r.name == "EUC-JP";
    if (!utf8 && !japanese && r.name != "Big5") return Ground::None;
    const Looked l = Look(r.text, false);
    // Of words of letters alone, and no hanzi: a hanzi among them is a rare one, as GBK's bytes make
    // it ("䓙" of "鋼檁"); nor one Hangul syllable alone, which a pair of them makes ("뱖" of "氡朄").
    const bool ofWords = l.common == 0 && l.rare == 0 && l.hangul != 1 && (gbRare || gbBesideLatin) && OfLetters(r) &&
                         OfWordLetters(r.text);
    if (utf8 && (OfCommonHanzi(l) || ofWords)) return Ground::Utf8;
    if ((utf8 || japanese) && OfKana(l)) return Ground::Kana;
    if ((r.name == "Shift_JIS" || r.name == "Big5") && OfCommonHanziAlone(l) && !l.insideLatin && gbRare && !utf8Reads)
        return Ground::CommonHanzi;
    return Ground::None;
}

}  // namespace

bool MayBePeer(const Reading& r, size_t at, const Decided& decided) {
    if (decided.japanese && (r.name == "GB18030" || r.name == "Big5")) return false;
    if (decided.placed == 0 || at < decided.placed) return true;
    return !HoldsHalfWidthKana(r.text) && (!OfOneByte(r.name) || (decided.rareAlone && OfLetters(r)));
}

Decided DeclarationDecides(std::vector<Reading>& ranked, std::vector<Reading> whole) {
    auto named = [](std::string_view name) { return [name](const Reading& r) { return r.name == name; }; };
    // Each reading once: the ranked, then those of the others that they do not hold.
    std::erase_if(whole, [&](const Reading& r) { return std::any_of(ranked.begin(), ranked.end(), named(r.name)); });
    const auto inRanked = std::find_if(ranked.begin(), ranked.end(), named("GB18030"));
    const auto inWhole = std::find_if(whole.begin(), whole.end(), named("GB18030"));
    const Reading* gb18030 = inRanked != ranked.end() ? &*inRanked : inWhole != whole.end() ? &*inWhole : nullptr;
    const std::optional<Looked> looked = gb18030 ? std::optional(Look(gb18030->text)) : std::nullopt;
    // GB18030 goes next where it reads the file as a text of Chinese, or of Japanese written in GBK,
    // with two kana or more (one is what the bytes of Big5 give by chance); else the counts place it
    // among the others.
    const bool next = looked && !looked->rareSign && !looked->halfWidthKana && looked->kana != 1;
    std::optional<Reading> own;
    if (next && inRanked != ranked.end()) {
        own = std::move(*inRanked);
        ranked.erase(inRanked);
    } else if (next) {
        own = std::move(*inWhole);
        whole.erase(inWhole);
    }
    const bool utf8Reads = std::any_of(ranked.begin(), ranked.end(), named("UTF-8")) ||
                           std::any_of(whole.begin(), whole.end(), named("UTF-8"));
    constexpr size_t kGrounds = static_cast<size_t>(Ground::None);
    std::array<std::vector<Reading>, kGrounds + 1> by;
    for (Reading& r : ranked)
        by[static_cast<size_t>(GroundOf(r, looked ? &*looked : nullptr, utf8Reads))].push_back(std::move(r));
    // Of the others, those that have ground to go first; of a byte a character only where none of
    // the ranked has, and the least odd alone: the counts rank those, and tell which are peers.
    std::vector<Reading>& letters = by[static_cast<size_t>(Ground::Letters)];
    const bool rankedLetters = !letters.empty();
    for (Reading& r : whole)
        if (const Ground g = GroundOf(r, looked ? &*looked : nullptr, utf8Reads);
            g != Ground::None && (g != Ground::Letters || (!rankedLetters && letters.empty())))
            by[static_cast<size_t>(g)].push_back(std::move(r));
    ranked.clear();
    for (size_t g = 0; g < kGrounds; ++g) std::move(by[g].begin(), by[g].end(), std::back_inserter(ranked));
    auto first = [&](Ground g) {
        for (size_t k = 0; k < static_cast<size_t>(g); ++k)
            if (!by[k].empty()) return false;
        return !by[static_cast<size_t>(g)].empty();
    };
    // Japanese goes first where a reading of it has ground, or GB18030 reads it so in GBK and goes
    // first itself ("スプリンクラー").
    const bool japanese = first(Ground::Kana) || (next && ranked.empty() && looked->kana > 1);
    Decided decided{ranked.size(), next, japanese, next && looked->rare > 0 && looked->common == 0};
    std::vector<Reading>& after = by[kGrounds];
    if (next) {
        // Weighed as the declaration weighs it, whichever ranking it came from.
        own->odd = own->weighed;
        ranked.push_back(std::move(*own));
        ++decided.placed;
        // None of a byte a character before UTF-8.
        if (const auto utf8 = std::find_if(after.begin(), after.end(), named("UTF-8")); utf8 != after.end())
            std::stable_partition(after.begin(), utf8 + 1, [](const Reading& r) { return !OfOneByte(r.name); });
    }
    std::move(after.begin(), after.end(), std::back_inserter(ranked));
    return decided;
}

}  // namespace frontends::xmltext
