#include "Journal.h"

#include <cstring>
#include <set>

#include "Names.h"

namespace kelvane::files::detail {

namespace {
constexpr char kMagic[8] = {'p', 'v', 'l', 'j', 'r', 'n', 'l', '\n'};
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 4;
constexpr size_t kDigestBytes = std::tuple_size_v<ContentDigest>;
// Of the version written: kind, flags, three 16-bit name lengths, two identities of an inode, a
// size and the seconds of a time (64 bits each), its nanoseconds (32 bits) and a digest.
constexpr size_t kFixedEntryBytes = 1 + 1 + 3 * 2 + 2 * (3 * 8 + 4 + kDigestBytes);
// The bits of the flags: which digests are given, and whether the backup is a symbolic link.
constexpr uint8_t kPlacedDigest = 1, kBackupDigest = 2, kBackupIsLink = 4;
constexpr int64_t kNanoseconds = 1000000000;

// How a version lays out an entry: version 1 has no flags, gives a device number before each
// identity and no digest; versions 1 and 2 give names of one-byte lengths and times as one count
// of nanoseconds.
struct Form {
    bool flags, device, digests, splitTime;
    int lengthBytes;
};
Form FormOf(uint64_t version) {
    if (version == 1) return {false, true, false, false, 1};
    if (version == 2) return {true, false, true, false, 1};
    return {true, false, true, true, 2};
}

void Put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutIdentity(std::string& out, const Identity& id) {
    Put(out, id.inode, 8);
    Put(out, id.size, 8);
    Put(out, static_cast<uint64_t>(id.mtimeSec), 8);
    Put(out, id.mtimeNsec, 4);
    const ContentDigest none{};
    const ContentDigest& digest = id.digest ? *id.digest : none;
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Take(size_t n, std::string_view& out) {
        if (bytes_.size() - at_ < n) return false;
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    bool Number(int bytes, uint64_t& v) {
        std::string_view b;
        if (!Take(static_cast<size_t>(bytes), b)) return false;
        v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
        return true;
    }
    // An identity in the form; its digest is given or must be all zeros (`zerosKept` false: it is
    // not), its nanoseconds less than a second (`timeKept` false: they are not).
    bool TakeIdentity(const Form& form, Identity& id, bool digestGiven, bool& zerosKept, bool& timeKept) {
        uint64_t device = 0, time = 0, nanoseconds = 0;
        if ((form.device && !Number(8, device)) || !Number(8, id.inode) || !Number(8, id.size) || !Number(8, time) ||
            (form.splitTime && !Number(4, nanoseconds)))
            return false;
        if (form.splitTime) {
            id.mtimeSec = static_cast<int64_t>(time);
            timeKept = timeKept && nanoseconds < uint64_t(kNanoseconds);
        } else {
            // One count of nanoseconds, as the earlier versions wrote it: seconds rounded down.
            const auto count = static_cast<int64_t>(time);
            int64_t rest = count % kNanoseconds;
            id.mtimeSec = count / kNanoseconds;
            if (rest < 0) {
                rest += kNanoseconds;
                id.mtimeSec -= 1;
            }
            nanoseconds = static_cast<uint64_t>(rest);
        }
        id.mtimeNsec = static_cast<uint32_t>(nanoseconds);
        if (!form.digests) return true;
        std::string_view digest;
        if (!Take(kDigestBytes, digest)) return false;
        ContentDigest d{};
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(digest[i]);
        if (digestGiven) id.digest = d;
        zerosKept = zerosKept && (digestGiven || d == ContentDigest{});
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

}  // namespace

size_t MaxJournalBytes() {
    constexpr size_t temp = kTempPrefix.size() + kNewNameLetters, backup = kBackupPrefix.size() + kNewNameLetters;
    return kHeaderBytes + kMaxJournalEntries * (kFixedEntryBytes + kMaxNameBytes + temp + backup);
}

std::string EncodeJournal(const std::vector<JournalEntry>& entries) {
    std::string out(kMagic, sizeof kMagic);
    Put(out, kJournalVersion, 4);
    Put(out, entries.size(), 4);
    for (const auto& e : entries) {
        Put(out, static_cast<uint8_t>(e.kind), 1);
        Put(out,
            (e.placed.digest ? kPlacedDigest : 0) | (e.backedUp.digest ? kBackupDigest : 0) |
                (e.backedUp.link ? kBackupIsLink : 0),
            1);
        for (const auto* name : {&e.target, &e.temp, &e.backup}) Put(out, name->size(), 2);
        out += e.target;
        out += e.temp;
        out += e.backup;
        PutIdentity(out, e.placed);
        PutIdentity(out, e.backedUp);
    }
    return out;
}

namespace {

// What the entries read so far hold, which a later one may not name again: the staging folder's
// files (backups in one letter case) and the targets backed up.
struct Named {
    std::set<std::string> staged;
    std::set<std::string_view> backedUpTargets;  // in the bytes read
};

// Why an entry that gives its names the lengths `lengths` (the target's, the temporary's, the
// backup's) is refused before they are read: a length longer than any such name, which would
// take the bytes after the name for it (and a journal of the right length for one cut off),
// said with the field, what it holds and what it may hold. Empty where each may be read.
std::string LengthPastItsBounds(const uint64_t (&lengths)[3]) {
    constexpr size_t temp = kTempPrefix.size() + kNewNameLetters, backup = kBackupPrefix.size() + kNewNameLetters;
    auto past = [&](int field, const char* name, const std::string& may) {
        return "gives its " + std::string(name) + " a length of " + std::to_string(lengths[field]) +
               " bytes, where a " + name + " is of " + may;
    };
    auto newName = [](std::string_view prefix, size_t bytes) {
        return std::to_string(bytes) + " bytes (\"" + std::string(prefix) + "\" and six letters or digits), or none ";
    };
    if (lengths[0] > kMaxNameBytes) return past(0, "target's name", "1 to " + std::to_string(kMaxNameBytes) + " bytes");
    if (lengths[1] > temp) return past(1, "temporary's name", newName(kTempPrefix, temp) + "for a file removed");
    if (lengths[2] > backup)
        return past(2, "backup's name", newName(kBackupPrefix, backup) + "where the target did not exist");
    return std::string();
}

// The entry `i` (from 0) of a journal of version `version` in the form `form`, read from `in`,
// or why it is refused ("it is cut off", "its entry 3 names no file of the folder").
Result<JournalEntry> DecodeEntry(Reader& in, const Form& form, uint64_t version, uint64_t i, Named& named) {
    JournalEntry e;
    uint64_t kind = 0, flags = 0, lengths[3] = {};
    std::string_view target, temp, backup;
    bool zerosKept = true, timeKept = true;
    const std::string which = "its entry " + std::to_string(i + 1);
    bool ok = in.Number(1, kind) && (!form.flags || in.Number(1, flags));
    for (uint64_t& length : lengths) ok = ok && in.Number(form.lengthBytes, length);
    if (ok)
        if (const std::string past = LengthPastItsBounds(lengths); !past.empty())
            return Error::Said(which + " " + past);
    ok = ok && in.Take(lengths[0], target) && in.Take(lengths[1], temp) && in.Take(lengths[2], backup) &&
         in.TakeIdentity(form, e.placed, flags & kPlacedDigest, zerosKept, timeKept) &&
         in.TakeIdentity(form, e.backedUp, flags & kBackupDigest, zerosKept, timeKept);
    if (!ok) return Error::Said("it is cut off");
    auto refuse = [&](const char* why) { return Error::Said(which + " " + why); };
    // The file put in place always has its digest (but in version 1, which gives none), a
    // backup has one where the commit read it and always where it is a symbolic link, and a
    // digest not given is all zeros.
    const uint64_t known = version == 2 ? kPlacedDigest | kBackupDigest : kPlacedDigest | kBackupDigest | kBackupIsLink;
    bool placedDigest = flags & kPlacedDigest, backupDigest = flags & kBackupDigest, link = flags & kBackupIsLink;
    if ((flags & ~known) != 0 || (form.digests && placedDigest != !temp.empty()) || (backupDigest && backup.empty()) ||
        (link && !backupDigest) || !zerosKept)
        return refuse("does not say which digests it gives");
    if (!timeKept) return refuse("gives a time that is none");
    if (!IsTargetName(target)) return refuse("names no file of the folder");
    if (!temp.empty() && !IsNewNameOf(kTempPrefix, temp)) return refuse("names no temporary of the folder");
    if (!backup.empty() && !IsNewNameOf(kBackupPrefix, backup)) return refuse("names no backup of the folder");
    if (temp.empty() && backup.empty()) return refuse("says nothing to undo");
    bool linked = kind == uint64_t(BackupKind::Link), renamed = kind == uint64_t(BackupKind::Rename);
    if (backup.empty() ? kind != uint64_t(BackupKind::None) : !(linked || renamed))
        return refuse("gives no way its backup was made");
    // An identity exactly where there is a name: a file of inode 0 is none, and a removal or
    // a target that did not exist names no file.
    auto says = [](std::string_view name, const Identity& id) { return name.empty() ? id.IsZero() : id.inode != 0; };
    e.backedUp.link = link;
    if (!says(temp, e.placed) || !says(backup, e.backedUp)) return refuse("does not say which files it means");
    // No file of the staging folder twice, and no backup in any letter case: where the file
    // system folds case, two such names are one file. (Temporaries are made before the journal,
    // each under a name that nothing had.)
    if ((!temp.empty() && !named.staged.insert(std::string(temp)).second) ||
        (!backup.empty() && !named.staged.insert(FoldedNewName(backup)).second))
        return refuse("names a file of another entry");
    // A target named again in a commit has no backup of its own: its first entry keeps it.
    if (!backup.empty() && !named.backedUpTargets.insert(target).second)
        return refuse("backs up a file that an earlier entry backs up");
    e.kind = static_cast<BackupKind>(kind);
    e.target = target;
    e.temp = temp;
    e.backup = backup;
    return e;
}

}  // namespace

Result<std::vector<JournalEntry>> DecodeJournal(std::string_view bytes, const std::string& path, uint32_t* version) {
    auto refuse = [&](const std::string& why) { return Error::Because("refused the journal", path, why); };
    if (bytes.size() > MaxJournalBytes()) return refuse("it is larger than any journal this program writes");
    Reader in(bytes);
    std::string_view magic;
    uint64_t found = 0, count = 0;
    if (!in.Take(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
        return refuse("it is not a journal of this program");
    if (!in.Number(4, found) || found < 1 || found > kJournalVersion)
        return refuse("it is a journal of version " + std::to_string(found) + ", not one of 1 to " +
                      std::to_string(kJournalVersion));
    if (version) *version = static_cast<uint32_t>(found);
    const Form form = FormOf(found);
    if (!in.Number(4, count) || count > kMaxJournalEntries) return refuse("it names too many files");
    std::vector<JournalEntry> entries;
    Named named;
    for (uint64_t i = 0; i < count; ++i) {
        Result<JournalEntry> entry = DecodeEntry(in, form, found, i, named);
        if (!entry.HasValue()) return refuse(entry.Failure().Text());
        entries.push_back(std::move(entry).Value());
    }
    if (!in.AtEnd()) return refuse("it goes on after its last entry");
    return entries;
}

}  // namespace kelvane::files::detail
