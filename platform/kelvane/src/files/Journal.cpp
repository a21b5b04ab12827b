#include "Journal.h"

#include <cstring>
#include <set>

#include "Names.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files::detail {

namespace {
constexpr char kMagic[8] = {'p', 'v', 'l', 'j', 'r', 'n', 'l', '\n'};
// Version 1 knew files by inode, size and time only; its journals are refused, not acted on.
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 4;
constexpr size_t kDigestBytes = std::tuple_size_v<ContentDigest>;
// Kind, which digests are given, three name lengths, two identities of three 64-bit numbers and
// a digest.
constexpr size_t kFixedEntryBytes = 1 + 1 + 3 + 2 * (3 * 8 + kDigestBytes);
// The bits of "which digests are given".
constexpr uint8_t kPlacedDigest = 1, kBackupDigest = 2;

void Put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutIdentity(std::string& out, const Identity& id) {
    Put(out, id.inode, 8);
    Put(out, id.size, 8);
    Put(out, static_cast<uint64_t>(id.mtimeNs), 8);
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
    // An identity whose digest is given or must be all zeros (false: it is not).
    bool TakeIdentity(Identity& id, bool digestGiven, bool& zerosKept) {
        uint64_t mtime = 0;
        std::string_view digest;
        bool ok = Number(8, id.inode) && Number(8, id.size) && Number(8, mtime) && Take(kDigestBytes, digest);
        if (!ok) return false;
        id.mtimeNs = static_cast<int64_t>(mtime);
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

size_t MaxJournalBytes() { return kHeaderBytes + kMaxJournalEntries * (kFixedEntryBytes + 3 * kMaxNameBytes); }

bool IsTargetName(std::string_view name) {
    return IsPlainName(name) && name.size() <= kMaxNameBytes && !name.starts_with(kOwnPrefix);
}

std::string EncodeJournal(const std::vector<JournalEntry>& entries) {
    std::string out(kMagic, sizeof kMagic);
    Put(out, kVersion, 4);
    Put(out, entries.size(), 4);
    for (const auto& e : entries) {
        Put(out, static_cast<uint8_t>(e.kind), 1);
        Put(out, (e.placed.digest ? kPlacedDigest : 0) | (e.backedUp.digest ? kBackupDigest : 0), 1);
        for (const auto* name : {&e.target, &e.temp, &e.backup}) Put(out, name->size(), 1);
        out += e.target;
        out += e.temp;
        out += e.backup;
        PutIdentity(out, e.placed);
        PutIdentity(out, e.backedUp);
    }
    return out;
}

Result<std::vector<JournalEntry>> DecodeJournal(std::string_view bytes, const std::string& path) {
    auto refuse = [&](const std::string& why) { return Error::Because("refused the journal", path, why); };
    if (bytes.size() > MaxJournalBytes()) return refuse("it is larger than any journal this program writes");
    Reader in(bytes);
    std::string_view magic;
    uint64_t version = 0, count = 0;
    if (!in.Take(sizeof kMagic, magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
        return refuse("it is not a journal of this program");
    if (!in.Number(4, version) || version != kVersion)
        return refuse("it is a journal of version " + std::to_string(version) + ", not " + std::to_string(kVersion));
    if (!in.Number(4, count) || count > kMaxJournalEntries) return refuse("it names too many files");
    std::vector<JournalEntry> entries;
    std::set<std::string_view> staged;
    for (uint64_t i = 0; i < count; ++i) {
        JournalEntry e;
        uint64_t kind = 0, digests = 0, lengths[3] = {};
        std::string_view target, temp, backup;
        bool zerosKept = true;
        if (!in.Number(1, kind) || !in.Number(1, digests) || !in.Number(1, lengths[0]) || !in.Number(1, lengths[1]) ||
            !in.Number(1, lengths[2]) || !in.Take(lengths[0], target) || !in.Take(lengths[1], temp) ||
            !in.Take(lengths[2], backup) || !in.TakeIdentity(e.placed, digests & kPlacedDigest, zerosKept) ||
            !in.TakeIdentity(e.backedUp, digests & kBackupDigest, zerosKept))
            return refuse("it is cut off");
        std::string which = "its entry " + std::to_string(i + 1);
        // The file put in place always has its digest, a backup has one where the commit read it,
        // and a digest not given is all zeros.
        bool placedDigest = digests & kPlacedDigest, backupDigest = digests & kBackupDigest;
        if ((digests & ~uint64_t{kPlacedDigest | kBackupDigest}) != 0 || placedDigest != !temp.empty() ||
            (backupDigest && backup.empty()) || !zerosKept)
            return refuse(which + " does not say which digests it gives");
        if (!IsTargetName(target)) return refuse(which + " names no file of the folder");
        if (!temp.empty() && !IsNewNameOf(kTempPrefix, temp)) return refuse(which + " names no temporary of the folder");
        if (!backup.empty() && !IsNewNameOf(kBackupPrefix, backup)) return refuse(which + " names no backup of the folder");
        if (temp.empty() && backup.empty()) return refuse(which + " says nothing to undo");
        bool linked = kind == uint64_t(BackupKind::Link), renamed = kind == uint64_t(BackupKind::Rename);
        if (backup.empty() ? kind != uint64_t(BackupKind::None) : !(linked || renamed))
            return refuse(which + " gives no way its backup was made");
        // An identity exactly where there is a name: a file of inode 0 is none, and a removal or
        // a target that did not exist names no file.
        auto says = [](std::string_view name, const Identity& id) { return name.empty() ? id.IsZero() : id.inode != 0; };
        if (!says(temp, e.placed) || !says(backup, e.backedUp)) return refuse(which + " does not say which files it means");
        for (std::string_view name : {temp, backup})
            if (!name.empty() && !staged.insert(name).second) return refuse(which + " names a file of another entry");
        e.kind = static_cast<BackupKind>(kind);
        e.target = target;
        e.temp = temp;
        e.backup = backup;
        entries.push_back(std::move(e));
    }
    if (!in.AtEnd()) return refuse("it goes on after its last entry");
    return entries;
}

}  // namespace kelvane::files::detail
