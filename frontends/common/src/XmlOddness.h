// How unlikely a reading of a file's bytes is as a text that someone wrote: a short table of
// named rules, each counting the characters of one kind that a text seldom holds and that the
// bytes of one encoding read in another give.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace frontends::xmltext {

// The characters past ASCII of a reading that its rules count, all together (XmlOddness.cpp
// lists them).
size_t Oddness(std::string_view utf8);

// The names of the rules, in the order of their table.
std::span<const std::string_view> OddRuleNames();
// What the rule of that name alone counts in a reading; 0 for a name of no rule.
size_t OddnessBy(std::string_view rule, std::string_view utf8);

}  // namespace frontends::xmltext
