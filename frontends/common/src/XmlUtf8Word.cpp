#include "XmlUtf8Word.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "XmlCommonHanzi.h"
#include "XmlOddness.h"
#include "kelvane/Utf8.h"

namespace frontends::xmltext {

using kelvane::Script;

Language LanguageOf(std::string_view name) {
    if (name == "UTF-8") return Language::Any;
    if (name == "GB18030") return Language::Chinese;
    if (name == "Big5") return Language::Traditional;
    if (name == "Shift_JIS" || name == "EUC-JP") return Language::Japanese;
    if (name == "EUC-KR") return Language::Korean;
    return Language::European;
}

namespace {

// What stands for a character of ASCII of UTF-8's reading that the declaration reads as a byte of a
// character of its own ("Y" of "梿Y", which Big5 reads "璇璣"): no letter, digit, nor space.
constexpr char32_t kMasked = 0x1a;

// Whether a character is of East Asia: an ideograph, a kana, Hangul, a half-width kana or one of
// their signs.
bool EastAsian(char32_t c) {
    return IsIdeographOfAnyPlane(c) || KanaOrLongVowel(c) || IsHangul(c) || (c >= 0xff61 && c <= 0xff9f);
}

// Whether a character of East Asia is one that the languages seldom write: an ideograph that
// neither Chinese nor Japanese writes as one of its first grade, a Hangul syllable outside KS X
// 1001.
bool SeldomWrittenEastAsian(char32_t c) {
    if (IsIdeographOfAnyPlane(c)) return std::min(ChineseGrade(c), JapaneseGrade(c)) != Grade::First;
    return IsHangulSyllable(c) && !CommonHangul(c);
}

// Whether the character past ASCII at `k` of what a declaration of that language reads is one its
// texts commonly write: a hanzi or kanji of the first grade, a kana, a Hangul syllable of KS X 1001;
// a half-width kana or one of their signs where it stands beside another half-width kana, as words
// of them are written ("ﾎﾟﾝﾌﾟ", "ﾃｨ1"); not one alone, beside a sign or a kanji, as UTF-8's letters
// and signs of Latin-1 make them ("ﾃ､" of "ä", "Aﾃ唯" of "A×B", "ﾃ坊P" of "ÖVP").
bool CommonlyWritten(std::u32string_view read, size_t k, Language language) {
    const char32_t c = read[k];
    switch (language) {
    case Language::Chinese:
        return IsIdeographOfAnyPlane(c) && ChineseGrade(c) == Grade::First;
    case Language::Traditional:
        return IsIdeographOfAnyPlane(c) && TraditionalGrade(c) == Grade::First;
    case Language::Japanese:
        if (c >= 0xff61 && c <= 0xff9f)
            return (k > 0 && IsHalfWidthKana(read[k - 1])) || (k + 1 < read.size() && IsHalfWidthKana(read[k + 1]));
        return (IsIdeographOfAnyPlane(c) && JapaneseGrade(c) == Grade::First) || KanaOrLongVowel(c);
    case Language::Korean:
        return IsHangulSyllable(c) && CommonHangul(c);
    default:
        return false;
    }
}

// Whether a character is a Latin letter that words are written in today: of ASCII, Latin-1 or
// Latin Extended-A, but the kra and the long s, which no orthography of today writes, and the
// forms kept for compatibility, which are written as two letters ("ĳ", "ŀ", "ŉ"): "Fanĸ" of GBK's
// "Fan母" is no word.
[[gnu::always_inline]] inline bool LatinLetter(char32_t c) {
    if (c < 0x80) return AsciiLetter(c);
    if (c < 0xc0 || c >= 0x180) return false;
    return c < 0x132 ? c != 0xd7 && c != 0xf7
                     : c > 0x133 && c != 0x138 && c != 0x13f && c != 0x140 && c != 0x149 && c != 0x17f;
}

// Whether a letter of the Latin script past Latin-1 and Latin Extended-A, or one of those that
// no word of today writes alone (LatinLetter), or a modifier letter ("ʼ").
bool OtherLatinLetter(char32_t c) {
    return (c >= 0x80 && !LatinLetter(c) && kelvane::ScriptOf(c) == Script::Latin) || (c >= 0x2b0 && c < 0x300);
}

// Whether UTF-8's reading of a word goes on at `k` in a letter of the Latin script, a small one of
// ASCII where `small`: one that the declaration reads as ASCII too (`seen`), or one before another, as
// the bytes of a character of the declaration that end in a letter of ASCII seldom make ("Čína",
// "Tabyiṭnamit" of GBK's "Tabyi峁璶amit"; not "ůėp" of Shift_JIS's "ﾅｯﾄ用").
bool GoesOn(std::u32string_view text, std::u32string_view seen, size_t k, bool small = false) {
    auto latin = [&](size_t i) {
        return i < text.size() && kelvane::ScriptOf(text[i]) == Script::Latin &&
               (!small || (text[i] < 0x80 && CaseOf(text[i]) == -1));
    };
    return latin(k) && (seen[k] != kMasked || latin(k + 1));
}

// Whether the letter or the run of letters from `from` begins a word: no letter stands before it.
bool BeginsAWord(std::u32string_view text, size_t from) {
    return from == 0 || kelvane::ScriptOf(text[from - 1]) == Script::None;
}

// Whether such a letter (OtherLatinLetter) is one a word holds: between two letters of the Latin
// script ("Đồng", "gwichʼin"), or at its head before a small one ("și").
bool InAWord(std::u32string_view text, std::u32string_view seen, size_t k) {
    if (k > 0 && kelvane::ScriptOf(text[k - 1]) == Script::Latin) return GoesOn(text, seen, k + 1);
    return BeginsAWord(text, k) && GoesOn(text, seen, k + 1, true);
}

// Whether such a letter is one that words of today write, inside a word (`inside`) or at its end:
// of Latin Extended-B, Romanian's comma below ("Bangladeș"), the horns of Vietnamese ("Tư"), the
// tones of Pinyin ("Lǚ") and the letters of the languages of Africa ("Ɛ", "ƙ", "Ɣ"), their clicks
// inside a word alone ("Haiǁom"); those of the phonetic alphabet and of Latin Extended Additional
// ("Larbeɛ", "Thứ"); of the modifier letters, the two apostrophes that words write ("gwichʼin",
// "ghomalaʼ"). Not the kra, the long s, nor the forms kept for compatibility, which are written as
// two letters ("ĳ", "ŀ", "ŉ"): UTF-8 reads another of them of the bytes of a hanzi, a kana or a
// Hangul syllable, inside a name as at its end, more often than anyone writes it ("FanĿA" of GBK's
// "Fan目A", "Daikinƀ" of "Daikin苺", "AHU-1_ƥ" of Big5's "AHU-1_ぁ", "Daikin˿" of EUC-KR's
// "Daikin介").
bool WrittenInWords(char32_t c, bool inside) {
    if (c >= 0x1c0 && c <= 0x1c3) return inside;
    if (c == 0x2bb || c == 0x2bc) return true;
    if (c >= 0x2b0 && c < 0x300) return false;
    if (c >= 0x250) return true;
    if (c < 0x180) return false;
    // Those of Latin Extended-B, a bit each from U+0180.
    static constexpr auto kOfWords = [] {
        std::array<uint64_t, 4> bits{};
        auto set = [&](char32_t from, char32_t to) {
            for (char32_t l = from; l <= to; ++l) bits[(l - 0x180) / 64] |= uint64_t{1} << ((l - 0x180) % 64);
        };
        for (const char32_t l : {0x181, 0x186, 0x189, 0x18a, 0x18e, 0x18f, 0x190, 0x191, 0x194, 0x196, 0x198,
                                 0x199, 0x19d, 0x1a0, 0x1a1, 0x1af, 0x1b0, 0x1b2, 0x1b3, 0x1b4, 0x1b7})
            set(l, l);
        set(0x1cd, 0x1dc);
        set(0x218, 0x21b);
        return bits;
    }();
    return ((kOfWords[(c - 0x180) / 64] >> ((c - 0x180) % 64)) & 1) != 0;
}

// Whether a sign of a unit of Latin-1 stands at `k` as names write it: a degree after a number, or
// a fraction after one before no letter ("50°", "1½", not "DN50¼ing"), a degree of Celsius or
// Fahrenheit ("Temp°C", "20 °C", "(°F)"), a degree after a word where the name ends or goes on
// past a separator or a number ("Zuluft°", "Zuluft°_1", not "A°1"), a sign as a word of its own
// ("Winkel °"), an inch's fraction before its sign ("Ventil½\"", "¾\"_"), a plus-minus before a
// number, a times between two numbers or before a size ("3×DN30"), a micro before a letter ("µm"),
// a middle dot between letters or numbers ("kW·h"), a metre's power where something marks the
// metre ("5m³", "mm²", "W/m²K", "Luftm³/h"; not "room³") and a small digit after the letters of
// another unit ("ft²"). Other signs of units are of no encoding's bytes of two read as one.
bool UnitSignAsWritten(std::u32string_view text, size_t k) {
    auto at = [&](size_t i) { return i < text.size() ? text[i] : char32_t{0}; };
    auto digit = [&](size_t i) { return at(i) >= '0' && at(i) <= '9'; };
    auto letter = [&](size_t i) { return kelvane::ScriptOf(at(i)) != Script::None; };
    // Where the name goes on past a separator or a number.
    auto goesOn = [&](size_t i) { return at(i) == '_' || at(i) == '-' || digit(i); };
    // An inch's sign, as a file writes it in an element's text or an attribute's value, where the
    // quote that ends the value is none: one that the markup or the name goes on after.
    auto inch = [&](size_t i) {
        const std::u32string_view rest = text.substr(std::min(i, text.size()));
        return (at(i) == '"' && (at(i + 1) == '<' || goesOn(i + 1))) || rest.starts_with(U"&quot;") ||
               rest.starts_with(U"&#34;") || rest.starts_with(U"&#x22;");
    };
    // Where the name ends: with its word, or where the markup of its value begins.
    auto ends = [&](size_t i) {
        return i >= text.size() || text[i] == '"' || text[i] == '\'' || text[i] == '<' || text[i] == '&';
    };
    // A sign as a word, or a value, of its own ("Winkel °", "Toleranz ±").
    const bool alone = (k == 0 || at(k - 1) == '"' || at(k - 1) == '\'' || at(k - 1) == '>') && ends(k + 1);
    switch (text[k]) {
    case 0xb0: {
        const bool scale = (at(k + 1) == 'C' || at(k + 1) == 'F') && !letter(k + 2);
        return alone || digit(k - 1) || scale || (letter(k - 1) && (ends(k + 1) || (letter(k - 2) && goesOn(k + 1))));
    }
    case 0xbc:
    case 0xbd:
    case 0xbe:
        return alone || (digit(k - 1) && !letter(k + 1)) || (inch(k + 1) && (k == 0 || letter(k - 1)));
    case 0xb1:
        return alone || digit(k + 1);
    case 0xd7:
        return digit(k - 1) && (digit(k + 1) || (letter(k + 1) && (letter(k + 2) || digit(k + 2))));
    case 0xb5:
        return letter(k + 1);
    case 0xb7:
        return (letter(k - 1) || digit(k - 1)) && (letter(k + 1) || digit(k + 1));
    case 0xb2:
    case 0xb3:
        if (at(k - 1) == 'm') {
            // The metre marked by what stands before it (a number, a space, a sign: "5m³", "Luft m³",
            // "Luft_m³"), by a prefix ("mm²", "km²") or by the unit going on ("m³/h", "m²·K").
            const bool prefixed =
                std::u32string_view(U"mcdk").find(at(k - 2)) != std::u32string_view::npos && !letter(k - 3);
            const bool goesOn = at(k + 1) == '/' || at(k + 1) == 0xb7 || at(k + 1) == 0x22c5 ||
                                ((at(k + 1) == 'K' || at(k + 1) == 'a') && !letter(k + 2));
            return goesOn || (!letter(k + 1) && (!letter(k - 2) || prefixed));
        }
        return !letter(k + 1) && letter(k - 1) && !(letter(k - 2) && letter(k - 3));
    default:
        return text[k] >= 0x800;
    }
}

// What UTF-8's reading of the character at `k` of a word, past ASCII, but for a Latin letter
// (LatinRunLikely), tells beside what a declaration reads there.
enum class Tells {
    // A text as likely as the declaration's in characters its language commonly writes: a
    // character of East Asia; a Greek or Cyrillic letter beside a letter, a number or a character
    // of East Asia ("Насос", "Φ50", "ΔP", "α型"), but after a Latin letter ("Fanα") or among signs
    // alone ("Ц{" of "ﾐｦ{"); another Latin letter that words of today write, inside a word
    // (OtherLatinLetter, WrittenInWords); a sign of a unit as names write it ("50°", "mm²"); a
    // sign of money of Latin-1 beside a number ("£100" of the Shift_JIS of "ﾂ｣100", "100¥").
    Likely,
    // No text as likely as a declaration's in characters its language commonly writes: a letter
    // of another script, a sign, a Latin letter alone ("Fan¡", "Fan©" of "Fan前", "Fan징",
    // "Fan漏", "è1" of Shift_JIS's "ﾃｨ1").
    LessLikely,
    // No text as likely as a declaration's of characters of East Asia of any grade: a Latin letter
    // that no word of today writes (WrittenInWords), wherever it stands.
    AsMisread,
    // A control or a sign that no text writes, nor the bytes of another encoding but as they make
    // it (Rare, XmlOddness.h): "␑" of "␑R", which the Shift_JIS of "竦然" is in UTF-8. A sign that
    // texts write, however seldom names do ("€100", "CO₂", "⌀50", "★"), is no such sign.
    Nothing,
};

Tells TellsOf(std::u32string_view text, std::u32string_view seen, size_t k) {
    const char32_t c = text[k], before = k > 0 ? text[k - 1] : 0, after = k + 1 < text.size() ? text[k + 1] : 0;
    if (EastAsian(c)) return Tells::Likely;
    // But for the three that are signs which code pages' bytes make (Rare): "ƒ", "ˆ", "˜".
    if (OtherLatinLetter(c) && c != 0x192 && c != 0x2c6 && c != 0x2dc) {
        const bool inside = InAWord(text, seen, k);
        if (!WrittenInWords(c, inside)) return Tells::AsMisread;
        return inside ? Tells::Likely : Tells::LessLikely;
    }
    const Script script = kelvane::ScriptOf(c);
    if (script == Script::Greek || script == Script::Cyrillic) {
        // ASCII and the Greek and Cyrillic letters first, as most stand among their own (by the
        // ranges of ScriptOf). A character of East Asia beside it is a likely text of its own.
        auto stands = [](char32_t d) {
            if (d < 0x80) return AsciiLetter(d) || (d >= '0' && d <= '9');
            if (d >= 0x370 && d < 0x530) return d != 0x37e && d != 0x387;
            return LatinLetter(d);
        };
        return !LatinLetter(before) && (stands(before) || stands(after)) ? Tells::Likely : Tells::LessLikely;
    }
    if (c == 0xa2 || c == 0xa3 || c == 0xa5)
        return (before >= '0' && before <= '9') || (after >= '0' && after <= '9') ? Tells::Likely : Tells::LessLikely;
    if ((UnitSign(c) || c == 0xbc || c == 0xbe) && UnitSignAsWritten(text, k)) return Tells::Likely;
    return Rare(c) || (c >= 0x2400 && c < 0x2440) ? Tells::Nothing : Tells::LessLikely;
}

// Whether UTF-8's reading of a run of Latin letters past ASCII, from `from` to `to`, is a text as
// likely as a declaration's of characters its language commonly writes: where it goes on a word
// of ASCII, through the marks that go with its letter ("café" of GBK's "caf茅", "Größe", "Ct̓é"),
// or one such letter begins one ("École", "über"), or two or three do where the word goes on
// (GoesOn: "Čína", "šămatkun", not "ůėp" of Shift_JIS's "ﾅｯﾄ用"). Not one beside no letter ("è1"
// of "ﾃｨ1").
bool LatinRunLikely(std::u32string_view text, std::u32string_view seen, size_t from, size_t to) {
    size_t before = from;
    while (before > 0 && kelvane::IsMark(text[before - 1])) --before;
    if (before > 0 && AsciiLetter(text[before - 1])) return true;
    if (!BeginsAWord(text, from) || to >= text.size() || text[to] >= 0x80 || CaseOf(text[to]) != -1) return false;
    return to == from + 1 || (to <= from + 3 && GoesOn(text, seen, to, true));
}

// How many bytes the character that an encoding of more bytes a character reads at `at` of a word
// takes, as its lead byte tells: GB18030 (as GBK), Big5, the Korean encodings and Shift_JIS write
// bytes of ASCII as the trails of their characters, which UTF-8 reads as ASCII ("梿Y" of Big5's
// "璇璣"); EUC-JP writes none, and the bytes of UTF-8 hold no character of GB18030's four (its
// digits would follow a byte that begins a character of UTF-8), so each is read as of two bytes
// or, of Shift_JIS's half-width kana, of one.
enum class Leads { None, ShiftJis, TwoBytes };
Leads LeadsOf(std::string_view weighedAs) {
    if (weighedAs == "Shift_JIS") return Leads::ShiftJis;
    return weighedAs == "GB18030" || weighedAs == "Big5" || weighedAs == "EUC-KR" ? Leads::TwoBytes : Leads::None;
}
size_t LengthAt(std::string_view bytes, size_t at, Leads leads) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x81 || (leads == Leads::ShiftJis && lead >= 0xa1 && lead <= 0xdf)) return 1;
    return 2;
}

// UTF-8's reading of a word's bytes (`utf8`, of `bytes`), each character of ASCII that the
// declaration reads as a byte of one of its own given as kMasked (in `buffer`), where the words of
// the two readings hold as many characters of ASCII as that leaves; else as it is. Only a byte
// after a lead can be a trail, and UTF-8 reads a lead as the last byte of a character past ASCII:
// a word of none such is as it is.
std::u32string_view SeenOf(std::string_view bytes, std::u32string_view utf8, std::u32string_view read,
                           std::string_view weighedAs, std::u32string& buffer) {
    size_t k = 1;
    while (k < utf8.size() && !(utf8[k] < 0x80 && utf8[k - 1] >= 0x80)) ++k;
    if (k >= utf8.size()) return utf8;
    const Leads leads = LeadsOf(weighedAs);
    if (leads == Leads::None) return utf8;
    buffer.assign(utf8);
    size_t masked = 0;
    for (size_t at = 0, c = 0, declared = 0; at < bytes.size() && c < buffer.size(); ++c) {
        while (declared < at) declared += LengthAt(bytes, declared, leads);
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            if (declared != at) buffer[c] = kMasked, ++masked;
            ++at;
        } else {
            at += std::max<size_t>(kelvane::Utf8Length(bytes.substr(at)), 1);
        }
    }
    auto ascii = [](std::u32string_view text) {
        return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char32_t c) { return c < 0x80; }));
    };
    return masked == 0 || ascii(utf8) - masked != ascii(read) ? utf8 : std::u32string_view(buffer);
}

// Whether a unit or a word goes on after the letter of ASCII at `k`: a sign of a unit or a slash
// ("m³/h"), or a letter or a digit that the name goes on after ("DN100", "WK_"); not one more
// letter or digit that ends it, nor what joins the parts of a name ("梿Y", "椤僋A", "稶吝鷎L_").
bool UnitOrWordGoesOn(std::u32string_view text, size_t k) {
    auto at = [&](size_t i) { return i < text.size() ? text[i] : char32_t{0}; };
    auto alnum = [](char32_t c) { return AsciiLetter(c) || (c >= '0' && c <= '9'); };
    const char32_t next = at(k + 1), then = at(k + 2);
    return UnitSign(next) || next == '/' ||
           (alnum(next) && (alnum(then) || then == '_' || then == '-' || then == '/' || UnitSign(then)));
}

}  // namespace

Utf8Word Utf8WordTells(std::string_view bytes, std::u32string_view utf8, std::u32string_view read,
                       std::string_view weighedAs) {
    // What UTF-8 reads as a text as likely keeps its weight beside what it does not: the word
    // tells nothing only where nothing of it does. What it reads past ASCII as no text at all
    // tells nothing; as a misread, nothing beside a declared reading of characters of East Asia;
    // as a text less likely, nothing beside a reading of characters the declaration's language
    // commonly writes. A run of Latin letters is looked at once, at its first.
    thread_local std::u32string buffer;
    const std::u32string_view seen = SeenOf(bytes, utf8, read, weighedAs, buffer);
    size_t trails = 0;
    if (seen.data() != utf8.data())
        for (size_t k = 0; k < seen.size(); ++k)
            trails += seen[k] == kMasked && AsciiLetter(utf8[k]) && !UnitOrWordGoesOn(utf8, k) &&
                      ((k > 0 && SeldomWrittenEastAsian(utf8[k - 1])) ||
                       (k + 1 < utf8.size() && SeldomWrittenEastAsian(utf8[k + 1])));
    size_t runEnd = 0;
    bool runLikely = false, nothing = false, misread = false, less = false;
    for (size_t k = 0; k < utf8.size(); ++k) {
        if (utf8[k] < 0x80) continue;
        if (LatinLetter(utf8[k]) && k >= runEnd) {
            for (runEnd = k; runEnd < utf8.size() && utf8[runEnd] >= 0x80 && LatinLetter(utf8[runEnd]);) ++runEnd;
            runLikely = LatinRunLikely(utf8, seen, k, runEnd);
        }
        const Tells tells = k < runEnd ? (runLikely ? Tells::Likely : Tells::LessLikely) : TellsOf(utf8, seen, k);
        if (tells == Tells::Likely) return {WordTells::Likely, trails};
        nothing = nothing || tells == Tells::Nothing;
        misread = misread || tells == Tells::AsMisread;
        less = less || tells == Tells::LessLikely;
    }
    auto each = [&](auto&& of) {
        for (size_t k = 0; k < read.size(); ++k)
            if (read[k] >= 0x80 && !of(k)) return false;
        return true;
    };
    // A declared reading of Big5 reads the characters that its makers added (kana, "ぁ") as code
    // points kept for private use.
    const bool untold =
        nothing ||
        (misread && each([&](size_t k) { return EastAsian(read[k]) || (read[k] >= 0xe000 && read[k] <= 0xf8ff); })) ||
        (less && each([&, language = LanguageOf(weighedAs)](size_t k) { return CommonlyWritten(read, k, language); }));
    return {untold ? WordTells::Nothing : WordTells::Weighed, trails};
}

}  // namespace frontends::xmltext
