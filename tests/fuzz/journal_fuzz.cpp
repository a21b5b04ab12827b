// The journal of an output folder's commit, as recovery finds it on the disk: the decoder refuses
// what a commit would not write, and what it takes is exactly what a commit writes (encoded again
// it gives the same bytes) and obeys every rule of the form.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Journal.h"
#include "Names.h"
#include "fuzz_check.h"

using namespace kelvane::files::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = DecodeJournal(bytes, "journal");
  if (!decoded.HasValue()) {
    FUZZ_CHECK(decoded.Failure().Text().starts_with("refused the journal journal: "), "a refused journal says why");
    return 0;
  }
  const std::vector<JournalEntry>& entries = decoded.Value();
  FUZZ_CHECK(size <= MaxJournalBytes() && entries.size() <= kMaxJournalEntries, "a journal taken is within its bounds");
  FUZZ_CHECK(EncodeJournal(entries) == bytes, "a journal taken is what a commit writes for its entries");
  std::set<std::string> staged;
  for (const auto& e : entries) {
    FUZZ_CHECK(IsTargetName(e.target), "a target is a plain name of the folder's");
    FUZZ_CHECK(!e.temp.empty() || !e.backup.empty(), "an entry has something to undo");
    FUZZ_CHECK(e.temp.empty() || IsNewNameOf(kTempPrefix, e.temp), "a temporary is one of the staging folder's");
    FUZZ_CHECK(e.backup.empty() || IsNewNameOf(kBackupPrefix, e.backup), "a backup is one of the staging folder's");
    FUZZ_CHECK(e.temp.empty() == e.placed.IsZero() && e.backup.empty() == e.backedUp.IsZero(),
               "an identity stands exactly where there is a name");
    FUZZ_CHECK(e.backup.empty() == (e.kind == BackupKind::None), "a backup says how it was made");
    FUZZ_CHECK(e.temp.empty() != e.placed.digest.has_value(), "the file put in place has its digest, a removal none");
    FUZZ_CHECK(!e.backedUp.digest || !e.backup.empty(), "a backup's digest only with a backup");
    for (const std::string* name : {&e.temp, &e.backup})
      FUZZ_CHECK(name->empty() || staged.insert(*name).second, "no two entries name one file of the staging folder");
  }
  return 0;
}
