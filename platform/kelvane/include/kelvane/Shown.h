// What a text shows of itself: the characters that show as a blank or as nothing, and the letters
// of Latin, Greek and Cyrillic that look like one another, so that a line of the log shows each
// escaped where it would be taken for another (WriteEscapedLine), and a message can say what a
// name holds that does not show.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/Characters.h"

namespace kelvane {

// Characters that show as a space though they are none, or as nothing at all: the C1 controls,
// the spaces but the ideographic one (a character of Japanese text, shown as the wide blank it
// is), every code point that Unicode lets a font show as nothing (its default-ignorable ones: the
// format characters such as joiners, marks of direction and the byte-order mark, the variation
// selectors, the Hangul fillers, the inherent vowels of Khmer, the tags, and the code points kept
// for more of them), the interlinear annotations, and the blank pattern of Braille.
inline bool ShowsAsBlank(char32_t u) {
    return (u >= 0x80 && u <= 0xa0) || u == 0xad || u == 0x34f || u == 0x61c || u == 0x115f || u == 0x1160 ||
           u == 0x1680 || u == 0x17b4 || u == 0x17b5 || (u >= 0x180b && u <= 0x180f) || (u >= 0x2000 && u <= 0x200f) ||
           (u >= 0x2028 && u <= 0x202f) || (u >= 0x205f && u <= 0x206f) || u == 0x2800 || u == 0x3164 ||
           (u >= 0xfe00 && u <= 0xfe0f) || u == 0xfeff || u == 0xffa0 || (u >= 0xfff0 && u <= 0xfffb) ||
           (u >= 0x1bca0 && u <= 0x1bca3) || (u >= 0x1d173 && u <= 0x1d17a) || (u >= 0xe0000 && u <= 0xe0fff);
}

// Whether the letters of the script look like those of another: Latin, Greek and Cyrillic.
inline bool LooksAlike(Script script) {
    return script == Script::Latin || script == Script::Greek || script == Script::Cyrillic;
}
// The letter of `script` that `u`, a letter of another, looks like (the Latin "a" of the Cyrillic
// "а"); 0 where it looks like none.
char32_t LookAlikeIn(char32_t u, Script script);

// A word of a text: its letters of those scripts and its digits, from a place to `end`, and the
// script of most of its letters (of two as many, Latin; of Greek and Cyrillic as many, the first's).
struct Word {
    size_t end = 0;
    Script most = Script::None;
    bool mixed = false;  // letters of more than one of them
};
// The word that begins at `at` of the UTF-8 text; one that ends there when none begins there.
Word WordAt(std::string_view text, size_t at);
// Whether the letter is one of the word's that would be taken for a letter of most of them: of
// another script, looking like one of that script.
inline bool LooksLikeAnother(char32_t u, const Word& word) {
    return word.mixed && ScriptOf(u) != word.most && LookAlikeIn(u, word.most) != 0;
}

// A character of a name that does not show as itself: where it stands and how it shows there, and
// how many times the name holds it so.
struct Unseen {
    enum class Where { Begins, Ends, ShowsAsASpace, ShowsAsNothing, LooksLikeALetter };
    Where where;
    char32_t u;
    size_t times = 1;
    char32_t like = 0;             // of a letter that looks like another: that one
    Script script = Script::None;  // and its script
};
// Each character of a name that does not show as itself, once for each way it stands so, in the
// order in which it first does; none when the name shows as it is, or holds bytes that are no
// UTF-8. `plain`, where given, is then the name as it looks: without what shows as nothing, nor
// the blanks at its ends, a space for each character within it that shows as one, each letter
// that looks like one of another script that letter.
std::vector<Unseen> UnseenCharacters(std::string_view name, std::string* plain = nullptr);
// What they are, each named by `named`: "ends in a no-break space, U+00A0", "begins with a
// space", "holds a soft hyphen, U+00AD, which does not show", "holds U+0430, a Cyrillic letter
// that looks like the Latin a"; of several, those that stand alike together, each once, with how
// often ("holds U+0092, U+0085 twice and U+0096, which do not show"), the first few and how many
// more ("(and 2 more)"), so that a user who takes one out does not meet the next on the next run.
std::string UnseenSaid(std::span<const Unseen> unseen, std::string (*named)(char32_t) = CharacterName);
// What in a name does not show as itself, so said; empty when it shows as it is.
std::string UnseenIn(std::string_view name, std::string* plain = nullptr);

}  // namespace kelvane
