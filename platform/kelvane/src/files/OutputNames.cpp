// The outputs of a run checked against its folder's file system before the run's work: names
// that it does not take, and names that it takes for another output's or an input's. Learnt from
// the file system itself, by names made in the staging folder (FORMAT.md, "Names tried before
// the work").
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>

#include "HeldFolder.h"
#include "Journal.h"
#include "Names.h"
#include "kelvane/files/OutputFolder.h"
#include "kelvane/files/Paths.h"

namespace kelvane::files {

using namespace detail;

namespace {

constexpr const char* kRefused = "refused to write";
constexpr const char* kOneForTheOther = " (its folder's file system takes the two names for one)";

// The errors by which creating a file says that its folder does not take the name: too long
// (ext4 past 255 bytes, exFAT past 255 UTF-16 units), or of characters it does not take (EINVAL,
// EILSEQ; exfat-fuse says ENOENT, and fusefat, which takes no character beyond ASCII, EPERM).
bool NameNotTaken(int err) {
    return err == ENAMETOOLONG || err == EINVAL || err == EILSEQ || err == ENOENT || err == EPERM;
}

// Empty files made in the staging folder under the names of a run's files, removed when it goes.
class TriedNames {
public:
    struct Tried {
        std::string name, path;  // path: the file of the run it stands for (empty: none)
    };

    explicit TriedNames(const HeldFolder& h) : h_(h) {}
    ~TriedNames() { (void)RemoveAll(); }
    TriedNames(const TriedNames&) = delete;
    TriedNames& operator=(const TriedNames&) = delete;

    // Makes the name; -1 with errno when it cannot be made (EEXIST: the folder takes it for a
    // name made before).
    int Make(Tried tried) {
        Fd made(Os().OpenAt(h_.stagingDir.Get(), tried.name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!made) return -1;
        made_.push_back(std::move(tried));
        return 0;
    }

    // The file of the run whose name the folder takes `name` for, found by removing the names
    // made from the last one on until `name` leads to nothing: inode numbers cannot tell, where
    // a FUSE mount numbers each spelling of a name apart. Each look is an open, which the mount
    // asks its file system: its kernel keeps the status of the other spelling for a while after
    // the name is removed.
    std::optional<Tried> Whose(const std::string& name) {
        while (!made_.empty()) {
            Tried last = made_.back();
            if (Os().UnlinkAt(h_.stagingDir.Get(), last.name.c_str(), 0) != 0) return std::nullopt;
            made_.pop_back();
            if (!Leads(name)) return errno == ENOENT && !last.path.empty() ? std::optional(last) : std::nullopt;
        }
        return std::nullopt;
    }

    // Whether `name` leads to something in the staging folder: to one of the names made, where
    // the folder takes it for one (false with errno set otherwise).
    bool Leads(const std::string& name) const {
        Fd found(Os().OpenAt(h_.stagingDir.Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
        return bool(found);
    }

    Error RemoveAll() {
        Error failed;
        for (; !made_.empty(); made_.pop_back())
            if (Os().UnlinkAt(h_.stagingDir.Get(), made_.back().name.c_str(), 0) != 0 && !failed)
                failed = Error::Of("cannot remove", JoinPath(h_.staging, made_.back().name), errno);
        return failed;
    }

private:
    const HeldFolder& h_;
    std::vector<Tried> made_;
};

}  // namespace

Error OutputFolder::CheckOutputs(const std::vector<std::string>& outputs,
                                 const std::vector<std::string>& inputs) const {
    if (!held_ || !held_->stagingDir) return Error::Because("cannot write", "", "no output folder is held");
    const HeldFolder& h = *held_;
    struct stat folder {};
    if (Os().Stat(h.dir.Get(), folder) != 0) return Error::Of("cannot look at", h.folder, errno);
    TriedNames tried(h);

    // Whether a folder of the run's paths is the one held. Where inode numbers do not last, a
    // folder looked up under another spelling (FAT, exFAT) is known by a name made in the
    // staging folder that its own staging folder shows.
    std::map<std::string, bool> isHeld;
    std::string mark;
    auto isHeldFolder = [&](const std::string& parent) -> Result<bool> {
        if (auto known = isHeld.find(parent); known != isHeld.end()) return known->second;
        bool is = h.IsHeldFolder(parent);
        if (!is && !h.inodesLast) {
            if (mark.empty()) {
                auto make = [&](const std::string& name) { return tried.Make({name, ""}); };
                Result<std::string> made = WithNewName(kTempPrefix, make, "cannot write in", h.staging);
                if (!made.HasValue()) return made.Failure();
                mark = made.Value();
            }
            struct stat st {};
            is =
                Os().StatAt(AT_FDCWD, JoinPath(JoinPath(parent, kStaging), mark).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        return isHeld[parent] = is;
    };

    // The outputs' names are made first: one that the folder takes for a name made before is that
    // output's file too.
    std::set<std::string> seen;
    for (const auto& output : outputs) {
        // The same path twice is one output written twice, as Partsmith writes two families of
        // one name.
        if (!seen.insert(output).second) continue;
        auto [parent, name] = SplitPath(output);
        Result<bool> in = isHeldFolder(parent);
        if (!in.HasValue()) return in.Failure();
        if (!in.Value()) return Error::Because(kRefused, output, "it is not an output of " + Quoted(h.folder));
        if (std::string why = WhyNotATargetName(name); !why.empty()) return Error::Because(kRefused, output, why);
        // A name of FUSE's limit itself is not tried: no file system that users save to takes it
        // (ext4 255 bytes, exFAT 255 UTF-16 units), and fusefat's daemon ends on it.
        if (name.size() >= kMaxNameBytes)
            return Error::Because(kRefused, output,
                                  "the file system of " + Quoted(h.folder) + " does not take its name", ENAMETOOLONG);
        if (tried.Make({name, output}) == 0) continue;
        const int err = errno;
        if (err != EEXIST) {
            if (NameNotTaken(err))
                return Error::Because(kRefused, output,
                                      "the file system of " + Quoted(h.folder) + " does not take its name", err);
            return Error::Of("cannot write in", h.staging, err);
        }
        std::optional<TriedNames::Tried> other = tried.Whose(name);
        if (!other) return Error::Because(kRefused, output, "its folder takes the name for one of its own");
        return Error::Because(
            kRefused, output,
            "it is the output " + Quoted(other->path) + " too" + (other->path != output ? kOneForTheOther : ""));
    }
    // Then each input of the folder is looked up among them, which costs no file made and removed:
    // one whose name leads to an output's is that output.
    for (const auto& input : inputs) {
        struct stat st {};
        if (Os().StatAt(AT_FDCWD, input.c_str(), st, 0) != 0 || st.st_dev != folder.st_dev) continue;
        auto [parent, name] = SplitPath(input);
        if (!WhyNotATargetName(name).empty()) continue;
        Result<bool> in = isHeldFolder(parent);
        if (!in.HasValue()) return in.Failure();
        if (!in.Value()) continue;
        if (!tried.Leads(name)) {
            if (NameNotTaken(errno)) continue;
            return Error::Of("cannot write in", h.staging, errno);
        }
        std::optional<TriedNames::Tried> output = tried.Whose(name);
        // It led to a name of the layer's own there, and the outputs' names are gone: the run
        // cannot be checked (no user names a file so but by chance).
        if (!output)
            return Error::Because("cannot check the outputs of", h.folder,
                                  "the input " + Quoted(input) + " is named like a file of its staging folder");
        return Error::Because(kRefused, output->path,
                              "it is the input " + Quoted(input) + (output->path != input ? kOneForTheOther : ""));
    }
    return tried.RemoveAll();
}

}  // namespace kelvane::files
