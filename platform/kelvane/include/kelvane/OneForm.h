// Names that look alike though written in other characters: full-width letters for those of
// ASCII, a ligature for its letters, an accent apart from its letter for the letter that holds it.
// Unicode's compatibility composed form (NFKC) writes each of them one way. A message uses it to
// say that a name which selected nothing is one so brought with a name that is there; names that
// select are compared as they are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The text in Unicode's compatibility composed form (NFKC); none where it is no UTF-8.
std::optional<std::string> OneForm(std::string_view text);
// Whether two texts that differ are one text in that form.
bool OneInForm(std::string_view a, std::string_view b);

// The text with its letters in one case (Unicode's case folding) and in the composed form: one
// for names that differ in letter case alone; none where it is no UTF-8.
std::optional<std::string> CaseFolded(std::string_view text);
// The characters of the text with its letters in one case, each as Unicode's case folding writes
// it, the letters of every script ("НАСОС" and "Насос" alike, "ß" as "ss", Turkish's "ı" and "İ"
// as the "i" that "I" folds to), but in no other form, and a byte that is no UTF-8 apart from
// every character: by which a name is told a slip of another, at about the cost of reading it.
std::u32string CaseFoldedCharacters(std::string_view text);

// Where two texts differ, from their first character that differs to their last, each part as a
// message names it: one of ASCII quoted ("\"S\""), any other by its code points ("U+0065
// U+0301", "U+FF33"), one of no character as "nothing"; a long one quoted cut as a value is, or
// its first code points named, with how many more follow.
struct Apart {
    std::string first, second;
};
Apart WhereApart(std::string_view first, std::string_view second);
// The same, but each part whose characters all show as themselves quoted as it is ("\"АСОС\"",
// "\"é\""), one that holds a character that does not (a blank of another width, a control, a
// mark that stands apart from its letter) by its code points: where names differ in their
// letters, not in how one letter is written.
Apart WhereApartShown(std::string_view first, std::string_view second);

}  // namespace kelvane
