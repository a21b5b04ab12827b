// The outputs of a run checked against its folder's file system before the run's work: names
// that it does not take, and names that it takes for another output's or an input's. Learnt from
// the file system itself, by names made in the staging folder (FORMAT.md, "Names tried before
// the work").
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>

#include "FolderOps.h"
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
    // Where the check ends on a failure of its own, which is the one said.
    ~TriedNames() { RemoveAll().Drop(); }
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

// One check of a run's names against the held folder: the outputs' names made in the staging
// folder, then each input looked up among them.
class NamesCheck {
public:
    explicit NamesCheck(const HeldFolder& h) : h_(h), tried_(h) {}

    // The folder's own status, against which an input is told to be on its file system.
    Error LookAtFolder() {
        if (Os().Stat(h_.dir.Get(), folder_) != 0) return Error::Of("cannot look at", h_.folder, errno);
        return {};
    }

    // The outputs' names are made first: one that the folder takes for a name made before is that
    // output's file too.
    Error MakeOutputNames(const std::vector<std::string>& outputs) {
        std::set<std::string> seen;
        for (const auto& name : outputs) {
            // The same name twice is one output written twice, as Partsmith writes two families of
            // one name.
            if (!seen.insert(name).second) continue;
            if (Error refused = MakeOutputName(name)) return refused;
        }
        return {};
    }

    // Then each input of the folder is looked up among them, which costs no file made and removed:
    // one whose name leads to an output's is that output.
    Error LookUpInputs(const std::vector<std::string>& inputs) {
        for (const auto& input : inputs)
            if (Error refused = LookUpInput(input)) return refused;
        return {};
    }

    Error RemoveAll() { return tried_.RemoveAll(); }

private:
    // Whether the folder of an input is the one held. Where inode numbers do not last, a
    // folder looked up under another spelling (FAT, exFAT) is known by a name made in the
    // staging folder that its own staging folder shows. A look that fails for another reason
    // than that nothing has the name is an error: a no would pass over an input.
    Result<bool> IsHeldFolder(const std::string& parent) {
        if (auto known = isHeld_.find(parent); known != isHeld_.end()) return known->second;
        Result<bool> held = h_.Holds(parent);
        if (!held.HasValue()) return held.Failure();
        bool is = held.Value();
        if (!is && !h_.inodesLast) {
            if (mark_.empty()) {
                auto make = [&](const std::string& name) { return tried_.Make({name, ""}); };
                Result<std::string> made = WithNewName(kTempPrefix, make, "cannot write in", h_.staging);
                if (!made.HasValue()) return made.Failure();
                mark_ = made.Value();
            }
            const std::string shown = JoinPath(JoinPath(parent, kStaging), mark_);
            struct stat st {};
            is = Os().StatAt(AT_FDCWD, shown.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!is && !NothingHasTheName(errno)) return Error::Of("cannot look at", shown, errno);
        }
        return isHeld_[parent] = is;
    }

    // The output's name made in the staging folder, or why the output is refused.
    Error MakeOutputName(const std::string& name) {
        const std::string output = JoinPath(h_.folder, name);
        if (!IsNameInFolder(name))
            return Error::Because(kRefused, output, "it is not an output of " + Quoted(h_.folder));
        if (Error why = WhyNotATargetName(name)) return Error::Because(kRefused, output, why.Text());
        // A name of FUSE's limit itself is not tried: no file system that users save to takes it
        // (ext4 255 bytes, exFAT 255 UTF-16 units), and fusefat's daemon ends on it.
        if (name.size() >= kMaxNameBytes)
            return Error::Because(kRefused, output,
                                  "the file system of " + Quoted(h_.folder) + " does not take its name", ENAMETOOLONG);
        if (tried_.Make({name, output}) == 0) return {};
        const int err = errno;
        if (err != EEXIST) {
            if (NameNotTaken(err))
                return Error::Because(kRefused, output,
                                      "the file system of " + Quoted(h_.folder) + " does not take its name", err);
            return Error::Of("cannot write in", h_.staging, err);
        }
        std::optional<TriedNames::Tried> other = tried_.Whose(name);
        if (!other) return Error::Because(kRefused, output, "its folder takes the name for one of its own");
        return Error::Because(
            kRefused, output,
            "it is the output " + Quoted(other->path) + " too" + (other->path != output ? kOneForTheOther : ""));
    }

    // The input looked up among the outputs' names, where it is in the folder: refused as the
    // output that its name leads to. Only an input that nothing has the name of is none: a look
    // that fails otherwise (EIO, EACCES) cannot tell that it is not an output, and is an error.
    Error LookUpInput(const std::string& input) {
        struct stat st {};
        if (Os().StatAt(AT_FDCWD, input.c_str(), st, 0) != 0) {
            if (NothingHasTheName(errno)) return {};
            return Error::Of("cannot look at the input", input, errno);
        }
        if (st.st_dev != folder_.st_dev) return {};
        auto [parent, name] = SplitPath(input);
        if (!IsTargetName(name)) return {};
        Result<bool> in = IsHeldFolder(parent);
        if (!in.HasValue()) return in.Failure();
        if (!in.Value()) return {};
        if (!tried_.Leads(name)) {
            if (NameNotTaken(errno)) return {};
            return Error::Of("cannot write in", h_.staging, errno);
        }
        std::optional<TriedNames::Tried> output = tried_.Whose(name);
        // It led to a name of the layer's own there, and the outputs' names are gone: the run
        // cannot be checked (no user names a file so but by chance).
        if (!output)
            return Error::Because("cannot check the outputs of", h_.folder,
                                  "the input " + Quoted(input) + " is named like a file of its staging folder");
        return Error::Because(kRefused, output->path,
                              "it is the input " + Quoted(input) + (output->path != input ? kOneForTheOther : ""));
    }

    const HeldFolder& h_;
    TriedNames tried_;
    struct stat folder_ {};
    std::map<std::string, bool> isHeld_;
    std::string mark_;  // the name made for IsHeldFolder's look, once one is needed
};

}  // namespace

Error OutputFolder::CheckOutputs(const std::vector<std::string>& outputs,
                                 const std::vector<std::string>& inputs) const {
    if (!held_ || !held_->stagingDir) return Error::Because("cannot write", "", "no output folder is held");
    NamesCheck check(*held_);
    if (Error e = check.LookAtFolder()) return e;
    if (Error e = check.MakeOutputNames(outputs)) return e;
    if (Error e = check.LookUpInputs(inputs)) return e;
    return check.RemoveAll();
}

}  // namespace kelvane::files
