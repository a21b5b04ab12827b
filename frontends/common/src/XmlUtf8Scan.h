// Where a file's bytes first stand as UTF-8 and first as none, found fast: most of a settings
// file is markup.
#pragma once

#include <cstddef>
#include <optional>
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

}  // namespace frontends::xmltext
