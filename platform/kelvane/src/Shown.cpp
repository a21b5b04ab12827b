#include "kelvane/Shown.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "kelvane/Joined.h"
#include "kelvane/Utf8.h"

namespace kelvane {

namespace {
// The Greek and Cyrillic letters that look like a Latin one in most fonts, with it.
struct Pair {
    char32_t latin, other;
};
constexpr Pair kLookAlikes[] = {
    // Cyrillic.
    {'a', 0x430},
    {'c', 0x441},
    {'d', 0x501},
    {'e', 0x435},
    {'h', 0x4bb},
    {'i', 0x456},
    {'j', 0x458},
    {'l', 0x4cf},
    {'o', 0x43e},
    {'p', 0x440},
    {'q', 0x51b},
    {'s', 0x455},
    {'w', 0x51d},
    {'x', 0x445},
    {'y', 0x443},
    {'A', 0x410},
    {'B', 0x412},
    {'C', 0x421},
    {'E', 0x415},
    {'H', 0x41d},
    {'I', 0x406},
    {'J', 0x408},
    {'K', 0x41a},
    {'M', 0x41c},
    {'O', 0x41e},
    {'P', 0x420},
    {'Q', 0x51a},
    {'S', 0x405},
    {'T', 0x422},
    {'W', 0x51c},
    {'X', 0x425},
    {'Y', 0x4ae},
    // Greek.
    {'a', 0x3b1},
    {'i', 0x3b9},
    {'k', 0x3ba},
    {'o', 0x3bf},
    {'p', 0x3c1},
    {'u', 0x3c5},
    {'v', 0x3bd},
    {'x', 0x3c7},
    {'A', 0x391},
    {'B', 0x392},
    {'E', 0x395},
    {'H', 0x397},
    {'I', 0x399},
    {'K', 0x39a},
    {'M', 0x39c},
    {'N', 0x39d},
    {'O', 0x39f},
    {'P', 0x3a1},
    {'T', 0x3a4},
    {'X', 0x3a7},
    {'Y', 0x3a5},
    {'Z', 0x396},
};

// A space, a tab or a line break.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

char32_t LookAlikeIn(char32_t u, Script script) {
    const Script own = ScriptOf(u);
    if (!LooksAlike(own) || own == script) return 0;
    // Through the Latin letter: a Greek letter and a Cyrillic one look alike where each looks like it.
    char32_t latin = own == Script::Latin ? u : 0;
    for (const Pair& p : kLookAlikes)
        if (p.other == u) latin = p.latin;
    if (latin == 0 || script == Script::Latin) return latin;
    for (const Pair& p : kLookAlikes)
        if (p.latin == latin && ScriptOf(p.other) == script) return p.other;
    return 0;
}

Word WordAt(std::string_view text, size_t at) {
    Word word{at, Script::None, false};
    size_t counts[4] = {};
    Script first = Script::None;
    size_t i = at;
    // Letters and digits of ASCII first, as most words hold nothing else: such a word is no mix.
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    while (i < text.size() && alnum(text[i])) {
        if (text[i] > '9') ++counts[static_cast<size_t>(Script::Latin)];
        ++i;
    }
    word.end = i;
    if (counts[1] != 0) first = Script::Latin;
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0x80) == 0) {
        word.most = first;
        return word;
    }
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        char32_t u = c;
        if (c >= 0x80) {
            n = Utf8Length(text.substr(i));
            if (n == 0) break;
            u = Utf8CodePoint(text.substr(i), n);
        }
        const Script script = ScriptOf(u);
        if (!LooksAlike(script) && !(u >= '0' && u <= '9')) break;
        if (LooksAlike(script)) {
            if (first == Script::None) first = script;
            ++counts[static_cast<size_t>(script)];
        }
        i += n;
        word.end = i;
    }
    const size_t latin = counts[1], greek = counts[2], cyrillic = counts[3];
    word.mixed = (latin != 0) + (greek != 0) + (cyrillic != 0) > 1;
    if (latin >= greek && latin >= cyrillic && latin != 0) word.most = Script::Latin;
    else if (greek > cyrillic || (greek == cyrillic && first == Script::Greek)) word.most = Script::Greek;
    else if (cyrillic != 0) word.most = Script::Cyrillic;
    return word;
}

namespace {

// Whether a name shows as it is, told without the look at each character that UnseenIn makes: one
// without a space at its ends, whose characters past ASCII are none that shows as a blank or as
// nothing (the ideographic space among them, which only at an end is a blank), nor a letter of
// Greek or Cyrillic, so that no word of it mixes letters that look alike. Most names are of ASCII,
// or of accented Latin letters; false where it cannot tell, as for bytes that are no character.
bool ShowsAsItIs(std::string_view name) {
    if (name.empty()) return true;
    if (IsSpace(name.front()) || IsSpace(name.back())) return false;
    for (size_t i = 0; i < name.size();) {
        if ((static_cast<unsigned char>(name[i]) & 0x80) == 0) {
            ++i;
            continue;
        }
        const size_t n = Utf8Length(name.substr(i));
        if (n == 0) return false;
        const char32_t u = Utf8CodePoint(name.substr(i), n);
        const Script script = ScriptOf(u);
        if (ShowsAsBlank(u) || u == 0x3000 || script == Script::Greek || script == Script::Cyrillic) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::vector<Unseen> UnseenCharacters(std::string_view name, std::string* plain) {
    if (ShowsAsItIs(name)) {
        if (plain) *plain = name;
        return {};
    }
    struct Character {
        size_t at, size;
        char32_t u;
    };
    std::vector<Character> characters;
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8Length(name.substr(i));
        if (n == 0) return {};  // bytes that are no character are said as such
        characters.push_back({i, n, Utf8CodePoint(name.substr(i), n)});
        i += n;
    }
    auto blank = [](char32_t u) {
        return IsSpace(static_cast<char>(u < 0x80 ? u : 0)) || u == 0x3000 || ShowsAsBlank(u);
    };
    size_t first = 0, last = characters.size();
    while (first < last && blank(characters[first].u)) ++first;
    while (last > first && blank(characters[last - 1].u)) --last;
    std::vector<Unseen> unseen;
    // Each character once where it stands so, however often: a name holds few such.
    auto add = [&](Unseen::Where where, char32_t u, char32_t like = 0, Script script = Script::None) {
        for (Unseen& seen : unseen)
            if (seen.where == where && seen.u == u) return void(++seen.times);
        unseen.push_back({where, u, 1, like, script});
    };
    std::string kept;
    Word word;
    for (size_t k = 0; k < characters.size(); ++k) {
        const Character& c = characters[k];
        if (k < first) {
            add(Unseen::Where::Begins, c.u);
        } else if (k >= last) {
            add(Unseen::Where::Ends, c.u);
        } else if (ShowsAsBlank(c.u)) {
            const bool space =
                c.u == 0xa0 || c.u == 0x1680 || (c.u >= 0x2000 && c.u <= 0x200a) || c.u == 0x202f || c.u == 0x205f;
            add(space ? Unseen::Where::ShowsAsASpace : Unseen::Where::ShowsAsNothing, c.u);
            // As it looks: the space it shows as, so that the name said stands where it is meant.
            if (space) kept += ' ';
        } else {
            if (c.at >= word.end) word = WordAt(name, c.at);
            if (LooksLikeAnother(c.u, word)) {
                const char32_t like = LookAlikeIn(c.u, word.most);
                add(Unseen::Where::LooksLikeALetter, c.u, like, word.most);
                AppendUtf8(kept, like);
            } else {
                kept += name.substr(c.at, c.size);
            }
        }
    }
    if (plain) *plain = kept;
    return unseen;
}

std::string UnseenSaid(std::span<const Unseen> unseen, std::string (*named)(char32_t)) {
    // Most names show as they are: nothing to say, and nothing to make.
    if (unseen.empty()) return {};
    // The first few, as a message that lists them all would bury the name; how many more, so that
    // none is met only on the next run.
    constexpr size_t kFew = 4;
    const std::span<const Unseen> said = unseen.first(std::min(unseen.size(), kFew));
    // A character and how often it stands so: "U+0085 twice".
    auto times = [&](const Unseen& c) {
        const std::string name = named(c.u);
        if (c.times == 1) return name;
        return name + (c.times == 2 ? " twice" : " " + std::to_string(c.times) + " times");
    };
    // Those at the ends first, so that no "and" follows what is said of those within.
    std::vector<Unseen::Where> order{Unseen::Where::Begins, Unseen::Where::Ends};
    for (const Unseen& c : said)
        if (std::find(order.begin(), order.end(), c.where) == order.end()) order.push_back(c.where);
    std::vector<std::string> phrases;
    for (const Unseen::Where where : order) {
        // Those that stand alike, in one phrase.
        std::vector<std::string> names;
        for (const Unseen& c : said) {
            if (c.where != where) continue;
            std::string name = times(c);
            if (where == Unseen::Where::LooksLikeALetter) {
                std::string like;
                AppendUtf8(like, c.like);
                name += ", a " + std::string(ScriptName(ScriptOf(c.u))) + " letter that looks like the " +
                        ScriptName(c.script) + " " + like;
            }
            names.push_back(std::move(name));
        }
        if (names.empty()) continue;
        // A name that holds a comma of its own ("a no-break space, U+00A0") leaves the commas to it.
        const bool commas = std::any_of(names.begin(), names.end(),
                                        [](const std::string& n) { return n.find(',') != std::string::npos; });
        const std::string list = Joined(names, " and ", commas ? " and " : ", ");
        const bool one = names.size() == 1;
        switch (where) {
        case Unseen::Where::Begins:
            phrases.push_back("begins with " + list);
            break;
        case Unseen::Where::Ends:
            phrases.push_back("ends in " + list);
            break;
        case Unseen::Where::ShowsAsASpace:
            phrases.push_back("holds " + list + (one ? ", which shows as a space" : ", which show as spaces"));
            break;
        case Unseen::Where::ShowsAsNothing:
            phrases.push_back("holds " + list + (one ? ", which does not show" : ", which do not show"));
            break;
        case Unseen::Where::LooksLikeALetter:
            phrases.push_back("holds " + list);
            break;
        }
    }
    std::string text = Joined(phrases, " and ", " and ");
    if (unseen.size() > said.size()) text += " (and " + std::to_string(unseen.size() - said.size()) + " more)";
    return text;
}

std::string UnseenIn(std::string_view name, std::string* plain) {
    // Most names show as they are, told without the look at each character.
    if (ShowsAsItIs(name)) {
        if (plain) *plain = name;
        return {};
    }
    return UnseenSaid(UnseenCharacters(name, plain));
}

}  // namespace kelvane
