// The journal's coding: its bounds, and every name and time it holds read back as written.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CommitRuns.h"
#include "ContentDigest.h"
#include "Journal.h"
#include "JournalBytes.h"
#include "Looked.h"
#include "Names.h"
#include "TempDir.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/PendingFile.h"

using namespace fetest;
using kelvane::files::Error;
using kelvane::files::OutputFolder;
using kelvane::files::PendingFile;

namespace {

using kelvane::files::detail::DecodeJournal;
using kelvane::files::detail::EncodeJournal;
using kelvane::files::detail::JournalEntry;

JournalEntry Entry(int i) {
    JournalEntry e;
    e.target = "target-" + std::to_string(i);
    e.temp = "file." + std::string(6, char('A' + i % 26));
    e.temp[5] = char('a' + i / 26 % 26);
    e.temp[6] = char('a' + i / 676 % 26);
    e.placed = {uint64_t(i + 1), 5, 7, 0, false, kelvane::files::detail::DigestOf(e.target)};
    if (i % 2) {
        e.backup = "backup." + e.temp.substr(5);
        e.kind = kelvane::files::detail::BackupKind(1 + i % 4 / 2);
        e.backedUp = {uint64_t(i + 100000), 9, 11, 999999999, false, std::nullopt};
        if (i % 4 == 3) e.backedUp.digest = kelvane::files::detail::DigestOf(e.backup);
    }
    return e;
}

// The largest journal a commit writes is taken whole, one entry more is refused; a journal cut
// at any length is refused, each read from a buffer of exactly its length (where the sanitizers
// see a read past its end).
TEST(JournalCoding, TheLargestJournalIsTakenAndEveryCutOneRefused) {
    std::vector<JournalEntry> entries;
    for (int i = 0; i < int(kelvane::files::detail::kMaxJournalEntries); ++i) entries.push_back(Entry(i));
    auto decoded = DecodeJournal(EncodeJournal(entries), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    EXPECT_EQ(decoded.Value().size(), entries.size());
    EXPECT_EQ(EncodeJournal(decoded.Value()), EncodeJournal(entries));
    entries.push_back(Entry(int(entries.size())));
    EXPECT_EQ(DecodeJournal(EncodeJournal(entries), "J").Failure().Text(),
              "refused the journal \"J\": it names too many files");

    const std::string whole = EncodeJournal({Entry(0), Entry(1), Entry(2)});
    ASSERT_TRUE(DecodeJournal(whole, "J").HasValue());
    for (size_t length = 0; length < whole.size(); ++length) {
        std::unique_ptr<char[]> cut(new char[length]);
        std::memcpy(cut.get(), whole.data(), length);
        EXPECT_TRUE(fetest::Failed(DecodeJournal(std::string_view(cut.get(), length), "J").Failure())) << length;
    }
}

// A target's name may take all the 255 bytes of a name: it is committed, and a journal naming
// it is read.
TEST(JournalCoding, ATargetOfTheLongestNameIsCommittedAndItsJournalRead) {
    const std::string name(255, 'n');
    fetest::TempDir dir;
    dir.Write("out/" + name, "old");
    {
        OutputFolder out;
        ASSERT_FALSE(out.Acquire(dir / "out", {}));
        PendingFile f;
        ASSERT_FALSE(WriteOutput(f, name, "new", &out));
        Error e = out.Commit({&f}, {});
        ASSERT_FALSE(e) << e.Text();
    }
    EXPECT_EQ(fetest::ReadFile(dir / ("out/" + name)), "new");
    JournalEntry e;
    e.target = name;
    e.temp = "file.AAAAAA";
    e.placed = {2, 3, 4, 0, false, kelvane::files::detail::DigestOf("new")};
    auto decoded = DecodeJournal(EncodeJournal({e}), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    ASSERT_EQ(decoded.Value().size(), 1u);
    EXPECT_EQ(decoded.Value()[0].target, name);
}

// Every time and name that a journal holds is read back as it was written, a link's backup with it.
TEST(JournalCoding, EveryTimeAndNameAJournalHoldsIsReadBackAsWritten) {
    using kelvane::files::detail::BackupKind;
    JournalEntry e;
    e.target = std::string(kelvane::files::detail::kMaxNameBytes, 'n');
    e.temp = "file.AAAAAA";
    e.backup = "backup.BBBBBB";
    e.kind = BackupKind::Rename;
    e.placed = {1, 2, std::numeric_limits<int64_t>::max(), 999999999, false, kelvane::files::detail::DigestOf("new")};
    e.backedUp = {3, 4, std::numeric_limits<int64_t>::min(), 0, true, kelvane::files::detail::DigestOf("text")};
    auto decoded = DecodeJournal(EncodeJournal({e}), "J");
    ASSERT_TRUE(decoded.HasValue()) << decoded.Failure().Text();
    ASSERT_EQ(decoded.Value().size(), 1u);
    const JournalEntry& d = decoded.Value()[0];
    EXPECT_EQ(d.target, e.target);
    for (auto [read, written] : {std::pair{&d.placed, &e.placed}, std::pair{&d.backedUp, &e.backedUp}}) {
        EXPECT_EQ(read->mtimeSec, written->mtimeSec);
        EXPECT_EQ(read->mtimeNsec, written->mtimeNsec);
        EXPECT_EQ(read->link, written->link);
        EXPECT_EQ(read->digest, written->digest);
    }
}

// A name whose length field holds more than any such name takes is refused as that, with the
// entry, the field, what it holds and what it may hold: where the bytes of so long a name follow
// and where they do not (a journal of the length of one whose names fit, which would else be
// said to be cut off), in each version's form. A journal that is cut off is said so still.
TEST(JournalCoding, ANameLengthPastItsBoundsIsSaidWithItsFieldAndWhatItMayHold) {
    using fetest::JournalBytes;
    using fetest::JournalText;
    auto entry = [](std::string target, std::string temp, std::string backup) {
        JournalText e{std::move(target), std::move(temp), std::move(backup)};
        if (!e.temp.empty()) e.placed[0] = 99, e.placed[1] = 5, e.placedDigest = std::string(16, 'd');
        if (!e.backup.empty()) e.kind = 1, e.backedUp[0] = 98, e.backedUp[1] = 5;
        return e;
    };
    const JournalText good = entry("A", "file.AAAAAA", "backup.AAAAAA");
    for (const uint32_t version : {1u, 3u}) ASSERT_TRUE(DecodeJournal(JournalBytes({good}, version), "J").HasValue());
    // `bytes` with the length field `field` (0 the target's, 1 the temporary's, 2 the backup's) of
    // its only entry, of version 3, made to hold `length`.
    auto withLength = [](std::string bytes, int field, uint16_t length) {
        const size_t at = 8 + 4 + 4 + 1 + 1 + 2 * size_t(field);
        bytes[at] = char(length & 0xff);
        bytes[at + 1] = char(length >> 8);
        return bytes;
    };
    const std::string target = "gives its target's name a length of ";
    const std::string targetMay = " bytes, where a target's name is of 1 to 1024 bytes";
    const std::string tempMay =
        " bytes, where a temporary's name is of 11 bytes (\"file.\" and six letters or digits), or none for a file "
        "removed";
    const std::string backupMay =
        " bytes, where a backup's name is of 13 bytes (\"backup.\" and six letters or digits), or none where the "
        "target did not exist";
    struct Case {
        const char* name;
        std::string bytes, said;
    };
    const std::vector<Case> cases{
        {"a target's length of 65535, its name's bytes not there", withLength(JournalBytes({good}), 0, 65535),
         "its entry 1 " + target + "65535" + targetMay},
        {"a target of 2000 bytes", JournalBytes({entry(std::string(2000, 'n'), "file.AAAAAA", "")}),
         "its entry 1 " + target + "2000" + targetMay},
        {"a target of 1025 bytes after an entry that is right",
         JournalBytes({good, entry(std::string(1025, 'n'), "file.BBBBBB", "")}),
         "its entry 2 " + target + "1025" + targetMay},
        {"a temporary of 300 bytes", JournalBytes({entry("A", "file." + std::string(295, 'A'), "")}),
         "its entry 1 gives its temporary's name a length of 300" + tempMay},
        {"a temporary of 12 bytes", JournalBytes({entry("A", "file.AAAAAAA", "")}),
         "its entry 1 gives its temporary's name a length of 12" + tempMay},
        {"a temporary's length of 300, its name's bytes not there", withLength(JournalBytes({good}), 1, 300),
         "its entry 1 gives its temporary's name a length of 300" + tempMay},
        {"a temporary of 200 bytes in a journal of version 2",
         JournalBytes({entry("A", "file." + std::string(195, 'A'), "")}, 2),
         "its entry 1 gives its temporary's name a length of 200" + tempMay},
        {"a backup of 14 bytes", JournalBytes({entry("A", "", "backup.AAAAAAA")}),
         "its entry 1 gives its backup's name a length of 14" + backupMay},
        {"a backup's length of 255 in a journal of version 1, its name's bytes not there",
         [&] {
             std::string bytes = JournalBytes({good}, 1);
             bytes[8 + 4 + 4 + 1 + 2] = char(255);
             return bytes;
         }(),
         "its entry 1 gives its backup's name a length of 255" + backupMay},
        {"a journal cut off", JournalBytes({good}).substr(0, JournalBytes({good}).size() - 3), "it is cut off"}};
    for (const Case& c : cases) {
        auto decoded = DecodeJournal(c.bytes, "J");
        ASSERT_FALSE(decoded.HasValue()) << c.name;
        EXPECT_EQ(decoded.Failure().Text(), "refused the journal \"J\": " + c.said) << c.name;
    }
}

}  // namespace
