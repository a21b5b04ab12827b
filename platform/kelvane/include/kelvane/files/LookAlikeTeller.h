// What tells names that look alike, which the file layer asks of where a name opens nothing
// (kelvane/files/Reading.h's UseLookAlikeTeller).
#pragma once

#include <string>
#include <string_view>

namespace kelvane::files {

// What tells names that look alike though no normal form writes them alike (a Cyrillic "о" for a
// Latin "o"), as Unicode's confusables have it. The file layer stands below what knows them (ICU),
// so a layer above that does gives them (kelvane/LookAlike.h's LookAlike and WrittenOtherwise).
struct LookAlikeTeller {
    // Whether two names that differ look alike.
    bool (*alike)(std::string_view first, std::string_view second) = nullptr;
    // What the first writes otherwise than the second, which the message calls `called`: "writes
    // "o" where the name asked for writes U+043E CYRILLIC SMALL LETTER O".
    std::string (*writtenOtherwise)(std::string_view first, std::string_view second, std::string_view called) = nullptr;
};

}  // namespace kelvane::files
