// The names that a message suggests for one that is not known ("did you mean A or B?"), and the
// words in which it lists names ("A, B or C").
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Whether `key` looks like a misspelling of `name`: the same but for letter case, as Unicode
// folds the letters of every script (kelvane/OneForm.h), or one character changed, added, dropped
// or two swapped (two such slips in a name of five characters or more), characters counted as
// such, not as the bytes of their UTF-8.
bool LooksMisspelt(std::string_view key, std::string_view name);
// The names that `key` looks most like a misspelling of, in the order given: all that are equally
// near, so that a message never picks one of two at random; none when none is near.
std::vector<std::string_view> NearestNames(std::string_view key, std::span<const std::string_view> names);
// "did you mean A?", "did you mean A or B?" of the nearest names; empty when there are none.
std::string DidYouMean(std::string_view key, std::span<const std::string_view> names);
// The same of the names given, the one way that a message asks it: each cut as a name of a user's
// file is said (kelvane::NameSaid), as those that a file gives may be among them.
std::string DidYouMeanSaid(std::span<const std::string_view> names);

// "A, B, C": the names a message lists, such as those a reader accepts; each cut so too.
std::string Listed(std::span<const std::string_view> names);
// "A", "A or B", "A, B or C".
std::string OneOf(std::span<const std::string_view> names);

}  // namespace kelvane
