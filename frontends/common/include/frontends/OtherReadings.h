// What a file's bytes read as in the encodings that a file may be written in, other than the one
// it declares, and what is said of a name of it that selects nothing but would in one of them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/FileText.h"

namespace frontends {

// A file in an 8-bit encoding that its declaration names (`declared`, which it is read in, as XML
// has it) and that reads whole in it, but far more plausibly in a common encoding (`readsAs`):
// its reading there holds less than half as many odd characters (rare signs, letters beside
// letters of another script) as the encoding hints of a refusal rank them, or, declared in an
// encoding of a byte a character, it reads whole as UTF-8 with characters of more than one byte,
// or mixes UTF-8 with the encoding declared (xmltext::MixesTwoEncodings: `readsAs` is UTF-8, and
// `notUtf8` where the first byte of the other stands). For a name so read that selects nothing;
// none for any other file (`bytes` as read).
struct Misread {
    std::string declared, readsAs;
    // Far more plausibly (of the verdict on the file, FileVerdict: the one it names reads the file
    // clearly more plausibly than the encoding declared); else the names alone tell it.
    bool plausibly = true;
    std::optional<size_t> notUtf8{};
    // Other encodings that read the file whole too, each otherwise, in which the name selects too.
    std::vector<std::string> alike{};
    // Where none of the encodings that might reads the file clearly best (FileVerdict), all of
    // them, `readsAs` and `alike` among them.
    std::vector<std::string> peers{};
};
std::optional<Misread> FarMorePlausible(std::string_view bytes);
// Every other encoding of those that files are commonly written in that reads the bytes of such a
// file whole, none of them as a control, however plausibly: UTF-8, Shift_JIS, EUC-JP, GB18030,
// EUC-KR, Big5 and the encodings of a byte a character windows-1252, windows-1250, windows-1251,
// ISO-8859-15, ISO-8859-2, KOI8-R, Mac Roman (macintosh), CP850 and CP437, then ISO-8859-5 and
// ISO-8859-7. For a name so read that selects nothing, to find the one in which it is a name that
// would. None for any other file.
std::vector<Misread> WholeReadings(std::string_view bytes);

// The verdict on a file of an 8-bit encoding that its declaration names, which every notice of it
// that names another encoding to declare takes, so that no two of them name two: UTF-8 for a file
// saved as UTF-8 (ReadWholeAsUtf8), none for one that mixes UTF-8 with another encoding
// (MixesTwoEncodings), which no declaration reads as written; else, of the other encodings that
// WholeReadings tries but for ISO-8859-5 and -7, those that read the file whole, none of it as a
// control, each otherwise, the one that reads it least odd, as the encoding hints rank readings,
// where it reads it clearly best, less than half as odd as the next, or where it is windows-1252
// (windows-1250 in a file that declares ISO-8859-2) or an encoding of characters of more bytes and
// the others as plausible are of a byte a character, none of them, for that code page, another
// Windows code page that reads the file in letters of the same scripts; else the few that read it
// not clearly less plausibly than that one (of that code page, those that it does not go before),
// those whose reading the declared encoding writes first. None for a file of no such encoding, or
// one that it does not read whole.
struct Verdict {
    std::vector<std::string> names;  // one where it reads the file clearly best; none where none reads it
    bool plausibly = false;          // the one named reads it clearly more plausibly than the declared one
    bool declaredReadable = false;   // the declared encoding reads the file with no control (Readable)
};
std::optional<Verdict> FileVerdict(std::string_view bytes);

// The readings of a file in other encodings than the one it declares, found once they are first
// asked for, where a name selects nothing: the file's bytes are looked at only then.
class OtherReadings {
public:
    // The reading of the file (`bytes`, as read) in which `selects` holds. Of a file that the
    // encoding declared reads with a control, one that the verdict on it names (FileVerdict), with
    // the others it names in which it holds too (`alike`), as the name alone cannot tell those
    // apart, and where it names several, all of them (`peers`): no other, as each notice of the
    // file names those alone; UTF-8 where the file mixes it with the encoding declared. Of any
    // other file, the one that reads it far more plausibly, where it holds there; else the first
    // whole reading in which it holds, with the others in which it holds too that read the file
    // otherwise (`alike`). None where it holds in none.
    std::optional<Misread> Find(std::string_view bytes, const std::function<bool(const Misread&)>& selects) const;

private:
    mutable std::optional<std::optional<Misread>> plausible_;
    mutable std::optional<std::optional<Verdict>> verdict_;
    mutable std::optional<std::vector<Misread>> whole_;
    // Whether two of those encodings read the file otherwise, by their names: each pair read once,
    // however many names are asked of.
    mutable std::map<std::pair<std::string, std::string>, bool> apart_;
};

// What is said of a name of such a file that selects nothing, where the file read as `misread`
// says would make it one that does, as `inWhich` says ("the names of this part are those of the
// link file"): the encoding declared and the other, the characters that they read otherwise of
// the name's bytes (`read`, the names as the declared encoding reads them; where both write a
// character in a byte), and the declaration to write; or, of a file that mixes two encodings, that
// it does, where the first byte of the other stands (`places`, of the text read) and to save it
// whole in one.
std::string MisreadSaid(const Misread& misread, std::string_view inWhich, std::string_view read,
                        const TextPlaces* places);

// What a text (`utf8`) reads as, written in the encoding `written` and read in `read`; none where
// `written` cannot hold it or `read` does not read it whole.
std::optional<std::string> ReadAs(std::string_view utf8, const std::string& written, const std::string& read);

}  // namespace frontends
