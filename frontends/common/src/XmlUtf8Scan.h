// Where a file's bytes first stand as UTF-8 and first as none, found fast: most of a settings
// file is markup. So is a file that reads whole as UTF-8 under a declaration of another encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace frontends::xmltext {

// How the bytes of a file stand as UTF-8: where its first character of more than one byte stands,
// its first byte that no UTF-8 reads, and its first run of bytes past ASCII that UTF-8 reads
// whole. Looked at up to that first byte that no UTF-8 reads where `untilNotUtf8`, else until all
// three are found.
struct Utf8Scan {
    std::optional<size_t> several, notUtf8, utf8Run;
};
Utf8Scan ScanUtf8(std::string_view bytes, bool untilNotUtf8);

// A file whose declaration names an encoding of a byte a character, which reads it whole, but
// whose bytes read whole as UTF-8 too, with characters of more than one byte: most likely one that
// an editor saved as UTF-8 and that keeps its old declaration. So is one whose declaration names
// an encoding of more bytes a character, of Chinese, Japanese or Korean or another, which reads it
// whole otherwise than UTF-8 does, where UTF-8's reading outweighs the declared one
// (Utf8Outweighs: "风机", which GBK reads "椋庢満"). It is read as declared, as XML has it, and
// said so at the first such character. `read` is the file as its declaration reads it, where the
// caller has read it already; else it is read here, where the weighing needs it.
struct SavedAsUtf8 {
    std::string declared;
    size_t at = 0;  // the first byte of that character in the file
};
std::optional<SavedAsUtf8> ReadWholeAsUtf8(std::string_view bytes, const std::string* read = nullptr);

}  // namespace frontends::xmltext
