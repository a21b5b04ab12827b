// The link file against hostile files, through the loader both programs call. A load answers with
// one of its results; only running out of memory is raised, and the fuzz run's memory limit
// reports that as a fault of its own. Every refusal, and every member passed over, is placed at
// a line and column that the input has.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "kelvane/LinkModel.h"

namespace {

// Whether `said` begins with "line L, column C" for a place inside the text: a line that it
// has (lines end at LF, CRLF or CR alone), and a column from 1 to one past the line's last
// character (a byte-order mark at the head counts for none).
bool PlacedInside(std::string_view said, std::string_view text) {
  unsigned long line = 0, column = 0;
  int used = 0;
  if (std::sscanf(std::string(said.substr(0, 64)).c_str(), "line %lu, column %lu:%n", &line, &column, &used) != 2 ||
      used == 0 || line == 0 || column == 0)
    return false;
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (unsigned long l = 1; l < line; ++l) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) return false;
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  unsigned long characters = 0;
  for (size_t i = at; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
  return column <= characters + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::writeInput("input.PivraLinkToRevit", data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvane::link::RevitFile file(fuzz::privateFolder());
  const int loaded = file.Load(path, 2);
  FUZZ_CHECK(loaded == kelvane::link::RevitFile::Loaded || loaded == kelvane::link::RevitFile::Malformed,
             "a readable file loads or is malformed");
  if (loaded != kelvane::link::RevitFile::Loaded) {
    FUZZ_CHECK(file.Values().empty(), "a malformed file leaves no contents");
    const std::string& error = file.LastError();
    const size_t colon = error.find(": ");
    FUZZ_CHECK(colon != std::string::npos && PlacedInside(std::string_view(error).substr(colon + 2), text),
               "a malformed file says why, at a place inside it");
    return 0;
  }
  for (const auto& line : file.IgnoredMembers())
    FUZZ_CHECK(line.starts_with(path + ", line ") ? PlacedInside(std::string_view(line).substr(path.size() + 2), text)
                                                  : line.starts_with(path + ": and "),
               "a member passed over is placed inside the file");
  FUZZ_CHECK(file.ContentHash().size() == 64, "a loaded file has its digest");
  for (const auto& contents : file.Values()) {
    FUZZ_CHECK(contents != nullptr, "every block is there");
    for (const auto& element : contents->Elements()) FUZZ_CHECK(element != nullptr, "every element is there");
    for (const auto& [id, parts] : contents->PartsCollection()) FUZZ_CHECK(contents->Parts(id) == &parts, "parts by id");
    for (const auto& [id, family] : contents->MEPFamilies())
      FUZZ_CHECK(contents->MEPFamily(id) == &family, "families by id");
  }
  return 0;
}
