// The journal of an output folder's commit, as recovery finds it on the disk: the decoder refuses
// what a commit would not write, and what it takes is exactly what a commit writes (encoded again
// it gives the same bytes; one of an earlier version, the same entries) and obeys every rule of
// the form.
#include <cctype>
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
    uint32_t version = 0;
    auto decoded = DecodeJournal(bytes, "journal", &version);
    if (!decoded.HasValue()) {
        FUZZ_CHECK(decoded.Failure().Text().starts_with("refused the journal \"journal\": "),
                   "a refused journal says why");
        return 0;
    }
    const std::vector<JournalEntry>& entries = decoded.Value();
    FUZZ_CHECK(size <= MaxJournalBytes() && entries.size() <= kMaxJournalEntries,
               "a journal taken is within its bounds");
    FUZZ_CHECK(version >= 1 && version <= kJournalVersion, "a journal taken is of a version this program wrote");
    // One of the version written is what a commit writes for its entries; one of version 2 says
    // nothing that the version written cannot (version 1 gives no digests, which it needs).
    const std::string again = EncodeJournal(entries);
    if (version == kJournalVersion) {
        FUZZ_CHECK(again == bytes, "a journal taken is what a commit writes for its entries");
    } else if (version == 2) {
        auto reread = DecodeJournal(again, "journal");
        FUZZ_CHECK(reread.HasValue() && EncodeJournal(reread.Value()) == again,
                   "the entries of a journal of version 2 are those of one of the version written");
    }
    std::set<std::string> staged, backedUp;
    for (const auto& e : entries) {
        FUZZ_CHECK(IsTargetName(e.target), "a target is a plain name of the folder's");
        FUZZ_CHECK(!e.temp.empty() || !e.backup.empty(), "an entry has something to undo");
        FUZZ_CHECK(e.temp.empty() || IsNewNameOf(kTempPrefix, e.temp), "a temporary is one of the staging folder's");
        FUZZ_CHECK(e.backup.empty() || IsNewNameOf(kBackupPrefix, e.backup), "a backup is one of the staging folder's");
        FUZZ_CHECK(e.temp.empty() == e.placed.IsZero() && e.backup.empty() == e.backedUp.IsZero(),
                   "an identity stands exactly where there is a name");
        FUZZ_CHECK(e.backup.empty() == (e.kind == BackupKind::None), "a backup says how it was made");
        if (version == 1)
            FUZZ_CHECK(!e.placed.digest && !e.backedUp.digest && !e.backedUp.link,
                       "version 1 gives no digests and no links");
        else
            FUZZ_CHECK(e.temp.empty() != e.placed.digest.has_value(),
                       "the file put in place has its digest, a removal none");
        FUZZ_CHECK(!e.backedUp.digest || !e.backup.empty(), "a backup's digest only with a backup");
        FUZZ_CHECK(!e.backedUp.link || e.backedUp.digest, "a link is known by the digest of its text");
        FUZZ_CHECK(!e.placed.link && e.placed.mtimeNsec < 1000000000 && e.backedUp.mtimeNsec < 1000000000,
                   "a file put in place is no link, and a time's nanoseconds are less than a second");
        FUZZ_CHECK(e.backup.empty() || backedUp.insert(e.target).second, "no target has two backups");
        std::string backup = e.backup;
        for (char& c : backup) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK(e.temp.empty() || staged.insert(e.temp).second, "no two entries name one temporary");
        FUZZ_CHECK(backup.empty() || staged.insert(backup).second,
                   "no two entries name one backup, in any letter case");
    }
    return 0;
}
