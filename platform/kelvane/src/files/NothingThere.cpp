// Why a name opens nothing.
#include "NothingThere.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvane/Error.h"
#include "kelvane/Joined.h"
#include "kelvane/Utf8.h"
#include "kelvane/files/Fd.h"
#include "kelvane/files/FileSystem.h"
#include "kelvane/files/UnicodeForms.h"

namespace kelvane::files::detail {

namespace {

// The first in order of the names in the folder of `name` (below `dir`; its last part from `last`
// on) that `is` takes; empty when it takes none.
template <typename Is>
std::string FirstNameBeside(int dir, const std::string& name, size_t last, Is is) {
    const std::string folder = last == 0 ? "." : name.substr(0, last);
    Fd fd(Os().OpenAt(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!fd) return {};
    std::vector<std::string> names;
    // A listing cut short still tells what it read.
    (void)Os().List(fd.Get(), names);
    std::string found;
    for (const std::string& other : names)
        if (is(other) && (found.empty() || other < found)) found = other;
    return found;
}

// The name in the folder of `name` that is it with dots or spaces after it, as a file saved or
// unpacked so has.
std::string WithEndsOf(int dir, const std::string& name, size_t last) {
    const std::string_view bare = std::string_view(name).substr(last);
    return FirstNameBeside(dir, name, last, [&](std::string_view other) {
        return other.size() > bare.size() && other.starts_with(bare) &&
               other.find_first_not_of(". ", bare.size()) == std::string_view::npos;
    });
}

// The text in Unicode's composed (NFC) or decomposed (NFD) normal form; none where it is no UTF-8.
std::optional<std::string> InForm(std::string_view text, bool composed) {
    return InUnicodeForm(text, composed ? UnicodeForm::Composed : UnicodeForm::Decomposed);
}

// The name in the folder of `name` that is it in another of Unicode's normal forms (a letter and
// its accent one character, or the two apart, as another system saves names), and how the two
// are written; empty when none is. A name of ASCII is its own in every form.
std::string InAnotherForm(int dir, const std::string& name, size_t last, std::string& how) {
    const std::string_view bare = std::string_view(name).substr(last);
    if (IsAscii(bare)) return {};
    const std::optional<std::string> composed = InForm(bare, true);
    if (!composed) return {};
    const std::string found = FirstNameBeside(dir, name, last, [&](std::string_view other) {
        return other != bare && !IsAscii(other) && InForm(other, true) == composed;
    });
    if (found.empty()) return {};
    if (found == *composed && InForm(bare, false) == bare)
        how = "the same name with each letter and its marks written as one character (Unicode's NFC), where the "
              "name asked for writes them apart (NFD)";
    else if (bare == *composed && InForm(found, false) == found)
        how = "the same name with each letter and its marks written apart (Unicode's NFD), where the name asked for "
              "writes them as one character (NFC)";
    else how = "the same name in another of Unicode's normal forms";
    return found;
}

// The text with its letters in one case (Unicode's case folding) and in the composed form: one
// for names that differ in letter case alone; none where it is no UTF-8.
std::optional<std::string> Folded(std::string_view text) { return InUnicodeForm(text, UnicodeForm::CaseFolded); }

// The characters of a text of UTF-8, each as its bytes (a byte that begins none alone).
std::vector<std::string_view> CharactersOf(std::string_view text) {
    std::vector<std::string_view> characters;
    for (size_t i = 0, n; i < text.size(); i += n)
        characters.push_back(text.substr(i, n = std::max<size_t>(Utf8Length(text.substr(i)), 1)));
    return characters;
}

// Where the texts `asked` and `found` differ, each run of characters that differ quoted, where
// each character differs from the other's in letter case alone; none where one does otherwise.
struct CaseRuns {
    std::vector<std::string> asked, found;
};
std::optional<CaseRuns> RunsInOtherCase(std::string_view asked, std::string_view found) {
    const std::vector<std::string_view> a = CharactersOf(asked), b = CharactersOf(found);
    if (a.size() != b.size()) return std::nullopt;
    CaseRuns runs;
    for (size_t i = 0; i < a.size();) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        std::string x, y;
        for (; i < a.size() && a[i] != b[i]; ++i) {
            if (Folded(a[i]) != Folded(b[i])) return std::nullopt;
            x += a[i], y += b[i];
        }
        runs.asked.push_back(Quoted(x));
        runs.found.push_back(Quoted(y));
    }
    return runs;
}

// What `found`, the name `asked` in another letter case, writes otherwise than it: ", writing "S"
// where the name asked for writes "s"", each run of letters that differ; where they differ in
// normal form too, that; nothing more where a letter folds to more than one ("ß" to "ss").
std::string CaseApart(std::string_view asked, std::string_view found) {
    if (const std::optional<CaseRuns> runs = RunsInOtherCase(asked, found))
        return ", writing " + Joined(runs->found) + " where the name asked for writes " + Joined(runs->asked);
    const std::optional<std::string> a = InForm(asked, true), b = InForm(found, true);
    return a && b && RunsInOtherCase(*a, *b) ? " and another of Unicode's normal forms" : "";
}

// The name in the folder of `name` that is it in another letter case, which Windows takes for it,
// and how the two are written; empty when none is.
std::string InAnotherCase(int dir, const std::string& name, size_t last, std::string& how) {
    const std::string_view bare = std::string_view(name).substr(last);
    const std::optional<std::string> folded = Folded(bare);
    if (!folded) return {};
    const std::string found = FirstNameBeside(
        dir, name, last, [&](std::string_view other) { return other != bare && Folded(other) == folded; });
    if (!found.empty()) how = "the same name in another letter case" + CaseApart(bare, found);
    return found;
}

// The name in the folder of `name` that looks like it, though no normal form writes the two alike
// (a Cyrillic letter for a Latin one), and what it writes otherwise; empty when none does, or no
// teller tells. Only a pair of which one is not of ASCII alone is asked of: the teller may open
// what it tells by (ICU), and ASCII names that miss are most of those that do.
std::string LookingAlike(int dir, const std::string& name, size_t last, const LookAlikeTeller* tell, std::string& how) {
    if (!tell || !tell->alike || !tell->writtenOtherwise) return {};
    const std::string_view bare = std::string_view(name).substr(last);
    const bool ascii = IsAscii(bare);
    const std::string found = FirstNameBeside(dir, name, last, [&](std::string_view other) {
        return other != bare && !(ascii && IsAscii(other)) && tell->alike(bare, other);
    });
    if (!found.empty())
        how = "a name that looks like the one asked for, as Unicode's confusables have it, but " +
              tell->writtenOtherwise(found, bare, "the name asked for");
    return found;
}

// The name in the folder of `name` that is it written otherwise, in the first of these ways that
// one is: in another of Unicode's normal forms, in another letter case, or in characters that look
// like its own (where `lookAlikes` tells); and how. Empty when none is.
std::string OtherwiseWritten(int dir, const std::string& name, size_t last, const LookAlikeTeller* lookAlikes,
                             std::string& how) {
    for (auto* otherwise : {InAnotherForm, InAnotherCase})
        if (std::string found = otherwise(dir, name, last, how); !found.empty()) return found;
    return LookingAlike(dir, name, last, lookAlikes, how);
}

// Whether a text begins with `head`, of small letters, in any letter case.
bool StartsInAnyCase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && std::equal(head.begin(), head.end(), text.begin(), [](char h, char c) {
               return h == std::tolower(static_cast<unsigned char>(c));
           });
}

// The path that a URL of a file names ("file:///home/me/job.xml", as a browser or a file
// manager copies one, its escapes "%20" read), empty for one of another machine's files; none for
// a text that is no such URL. The path ends before the URL's query or fragment ("?x=1", "#top"),
// as a "?" or a "#" of the path is written "%3F" or "%23".
std::optional<std::string> PathOfFileUrl(std::string_view url) {
    if (!StartsInAnyCase(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::string();
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsInAnyCase(host, "localhost"))) return std::string();
        rest.remove_prefix(slash);
    } else if (!rest.starts_with('/')) {
        return std::nullopt;  // a name with a colon in it: "file:job.xml" may be one
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        const auto hex = [&](size_t at) { return at < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[at])); };
        if (rest[i] == '%' && hex(i + 1) && hex(i + 2)) {
            path += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// A path written as on Windows: a drive letter, a share (\\host) or backslashes in a relative
// path (an absolute path of this system may hold a backslash in a name), said as what names no
// folder here; empty for any other path.
std::string WrittenAsOnWindows(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool backslash = path.find('\\') != std::string::npos;
    if (!drive && !path.starts_with("\\\\") && (path.starts_with('/') || !backslash)) return {};
    std::string separators = backslash ? "folders are separated by \"/\" here, not by a backslash" : "";
    std::string letter = drive ? "a drive letter names no folder here" : "";
    return separators + (backslash && drive ? ", and " : "") + letter;
}

// Where the name `name` below `dir` (at `path`; its last part from `last` on) ends with dots or
// spaces, the name without them, where that is there: Windows drops them. Empty where it is not.
std::string WithItsEndsDropped(int dir, const std::string& name, const std::string& path, size_t last) {
    std::string bare = name;
    while (bare.size() > last && (bare.back() == '.' || bare.back() == ' ')) bare.pop_back();
    struct stat st {};
    if (bare.size() == last || bare.substr(last) == "." || Os().StatAt(dir, bare.c_str(), st, 0) != 0) return {};
    return Quoted(path.substr(0, path.size() - (name.size() - bare.size()))) +
           " is there: a name here keeps the dots and spaces it ends with";
}

// The name in the folder of `name` that is it with dots or spaces after it, said as there;
// empty where none is.
std::string WithEndsThere(int dir, const std::string& name, const std::string& path, size_t last) {
    const std::string other = WithEndsOf(dir, name, last);
    if (other.empty()) return {};
    return Quoted(path + other.substr(name.size() - last)) +
           " is there: a name here keeps the dots and spaces it ends with";
}

// The name in the folder of `name` that is it written otherwise (OtherwiseWritten), said as there
// with how; empty where none is.
std::string OtherwiseWrittenThere(int dir, const std::string& name, const std::string& path, size_t last,
                                  const LookAlikeTeller* lookAlikes) {
    std::string how;
    const std::string same = OtherwiseWritten(dir, name, last, lookAlikes, how);
    if (same.empty()) return {};
    return Quoted(path.substr(0, path.size() - (name.size() - last)) + same) + " is there, " + how +
           ": a name here is compared as written";
}

// The name that the folder of `name` (below `dir`, at `path`) holds in its place, said as there:
// of a name that ends with dots or spaces, the name without them; of any other, the name with
// dots or spaces after it, or else written otherwise. Empty where none is, or the path names no
// file in its folder (it ends with "/").
std::string InItsPlace(int dir, const std::string& name, const std::string& path, const LookAlikeTeller* lookAlikes) {
    const size_t slash = name.rfind('/'), last = slash == std::string::npos ? 0 : slash + 1;
    if (name.size() == last) return {};
    if (name.back() == '.' || name.back() == ' ') return WithItsEndsDropped(dir, name, path, last);
    if (std::string there = WithEndsThere(dir, name, path, last); !there.empty()) return there;
    return OtherwiseWrittenThere(dir, name, path, last, lookAlikes);
}

// Where `path` is relative, the folder it is taken from; empty for an absolute path, or where the
// current folder cannot be had.
std::string TakenFrom(const std::string& path) {
    if (path.starts_with('/')) return {};
    const std::optional<std::string> current = Os().CurrentFolder();
    return current ? "taken from the current folder " + Quoted(*current) : std::string();
}

}  // namespace

std::string WhyNothingIsThere(int dir, const std::string& name, const std::string& path,
                              const LookAlikeTeller* lookAlikes) {
    if (std::string url = UrlNoPath(dir, path); !url.empty()) return url;
    if (std::string windows = WrittenAsOnWindows(path); !windows.empty()) return windows;
    std::string why = InItsPlace(dir, name, path, lookAlikes);
    if (const std::string from = TakenFrom(path); !from.empty()) why += (why.empty() ? "" : "; ") + from;
    return why;
}

std::string UrlNoPath(int dir, const std::string& path) {
    // A URL is no path, though the file it names may be there.
    const std::optional<std::string> named = PathOfFileUrl(path);
    if (!named) return {};
    struct stat st {};
    if (named->empty()) return "it is a URL, not a path";
    // A "%00" makes no path of any file: the system would look at the path only up to it.
    return named->find('\0') == std::string::npos && Os().StatAt(dir, named->c_str(), st, 0) == 0
               ? "it is a URL, not a path: the path it names, " + Quoted(*named) + ", is there"
               : "it is a URL, not a path; nor is the path it names, " + Quoted(*named) + ", there";
}

}  // namespace kelvane::files::detail
