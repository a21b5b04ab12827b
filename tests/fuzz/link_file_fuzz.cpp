// The link file against hostile files, through the loader both programs call. A load answers with
// one of its results; only running out of memory is raised, and the fuzz run's memory limit
// reports that as a fault of its own.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "kelvane/LinkModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::writeInput("input.PivraLinkToRevit", data, size);
  kelvane::link::RevitFile file(fuzz::privateFolder());
  const int loaded = file.Load(path, 2);
  FUZZ_CHECK(loaded == kelvane::link::RevitFile::Loaded || loaded == kelvane::link::RevitFile::Malformed,
             "a readable file loads or is malformed");
  if (loaded != kelvane::link::RevitFile::Loaded) {
    FUZZ_CHECK(file.Values().empty(), "a malformed file leaves no contents");
    FUZZ_CHECK(!file.LastError().empty(), "a malformed file says why");
    return 0;
  }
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
