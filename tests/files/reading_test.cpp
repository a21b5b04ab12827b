// Inputs read and looked at: only a look that says so says that nothing has a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AclBytes.h"
#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "OtherUsers.h"
#include "Sanitized.h"
#include "TempDir.h"
#include "WaysFollowed.h"
#include "kelvane/Error.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/Reading.h"

using namespace fetest;
using kelvane::Quoted;
namespace fs = std::filesystem;

namespace {

// The file at `path` read whole through the layer, with `padding`: its bytes, or the error's text.
std::string ReadWhole(const std::string& path, size_t padding = 0) {
    kelvane::files::Result<kelvane::files::Fd> fd = kelvane::files::OpenRegularFile(path);
    if (!fd.HasValue()) return fd.Failure().Text();
    kelvane::files::Result<kelvane::files::FileBytes> read =
        kelvane::files::ReadOpenFile(std::move(fd).Value(), path, padding);
    if (!read.HasValue()) return read.Failure().Text();
    const kelvane::files::FileBytes& bytes = read.Value();
    EXPECT_EQ(bytes.bytes.size(), bytes.size + padding);
    EXPECT_EQ(bytes.bytes.substr(bytes.size), std::string(padding, '\0'));
    return bytes.bytes.substr(0, bytes.size);
}

// A file read whole is held once: the read that finds its end, past the size stat gave, has room
// for a byte, where a buffer grown to find it would hold twice the file.
TEST(Reading, AFileReadWholeIsHeldOnce) {
    ModelFileSystem m;
    const size_t size = size_t(4) << 20;
    m.MakeFile("/big", std::string(size, 'x'));
    struct Largest : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        ssize_t Read(int fd, void* buffer, size_t count) override {
            largest = std::max(largest, count);
            return ForwardingFileSystem::Read(fd, buffer, count);
        }
        size_t largest = 0;
    } shim(m);
    UsingFileSystem use(shim);
    kelvane::files::Result<kelvane::files::Fd> fd = kelvane::files::OpenRegularFile("/big");
    ASSERT_TRUE(fd.HasValue());
    kelvane::files::Result<kelvane::files::FileBytes> read =
        kelvane::files::ReadOpenFile(std::move(fd).Value(), "/big", 16);
    ASSERT_TRUE(read.HasValue());
    EXPECT_EQ(read.Value().size, size);
    EXPECT_LE(shim.largest, size + 1);
}

// What a look says of a name: nothing there only where the file system says so (no such file, a
// name too long for any, a path through a file); any other failure (a disk that cannot read the
// inode, a folder that cannot be searched, no memory) is an error that names the file and the
// cause, so that no check is passed over for it.
TEST(Reading, OnlyNoSuchFileSaysThatNothingHasTheName) {
    struct Case {
        const char* name;
        int fails;  // the error of the look at /job/in.xml; 0: none
        bool present;
        std::string exists, regular, found;  // what each says: "yes", "no", or the error
    };
    const std::string eio = "cannot look at \"/job/in.xml\": Input/output error";
    for (const auto& c : std::vector<Case>{
             {"a file", 0, true, "yes", "yes", "/job/out.rvt is /job/in.xml"},
             {"nothing of the name", 0, false, "no", "no", "none"},
             {"a look that fails", EIO, true, eio, eio, eio},
             {"a look refused", EACCES, true, "cannot look at \"/job/in.xml\": Permission denied",
              "cannot look at \"/job/in.xml\": Permission denied", "cannot look at \"/job/in.xml\": Permission denied"},
             {"a look that finds nothing", ENOENT, true, "no", "no", "none"},
             {"a name too long for any file", ENAMETOOLONG, true, "no", "no", "none"},
             {"a path through a file", ENOTDIR, true, "no", "no", "none"}}) {
        ModelFileSystem m;
        m.MakeFolder("/job");
        if (c.present) m.MakeFile("/job/in.xml", "read by the run");
        if (c.present) m.MakeLink("/job/out.rvt", "in.xml");
        if (c.fails) m.failingCalls["fstatat in.xml"] = c.fails;
        UsingFileSystem use(m);
        auto said = [](const kelvane::Result<bool>& r) {
            return !r.HasValue() ? r.Failure().Text() : r.Value() ? "yes" : "no";
        };
        EXPECT_EQ(said(kelvane::files::Exists("/job/in.xml")), c.exists) << c.name;
        EXPECT_EQ(said(kelvane::files::IsRegularFile("/job/in.xml")), c.regular) << c.name;
        auto found = kelvane::files::FindOutputThatIsAnInput({"/job/out.rvt"}, {"/job/in.xml"});
        EXPECT_EQ(!found.HasValue() ? found.Failure().Text()
                  : found.Value()   ? found.Value()->first + " is " + found.Value()->second
                                    : "none",
                  c.found)
            << c.name;
    }
}

// What the layer above tells of names that look alike, as the tests' own: a Cyrillic "о" looks
// like a Latin "o"; its words are its own, so that a message shows that they are the teller's.
// It counts the pairs it is asked of.
int pairsAsked = 0;
std::string WithLatinO(std::string_view text) {
    std::string latin(text);
    for (size_t at; (at = latin.find("\xd0\xbe")) != std::string::npos;) latin.replace(at, 2, "o");
    return latin;
}
bool LookAlike(std::string_view first, std::string_view second) {
    ++pairsAsked;
    return first != second && WithLatinO(first) == WithLatinO(second);
}
std::string WrittenOtherwise(std::string_view first, std::string_view second, std::string_view called) {
    return "writes [" + std::string(first) + "] where " + std::string(called) + " writes [" + std::string(second) + "]";
}
constexpr kelvane::files::LookAlikeTeller kTeller{LookAlike, WrittenOtherwise};

// Why a name that nothing has does not open, as the folder tells it through the file layer's own
// calls: a name in it with dots or spaces after the one asked for, or the one asked for in another
// of Unicode's normal forms or letter case, or in characters that look like its own (as the teller
// that the layer is given says, asked only where one of the two names is not of ASCII alone), and
// the current folder that a relative path is taken from. The model's listing and current folder
// (its root) are what a run reads, not the system's.
TEST(Reading, ANameThatNothingHasIsToldWhatItsFolderHoldsInstead) {
    struct Case {
        const char* name;
        std::string present, asked, why;
        bool tellerAsked = false;
    };
    const std::string composed = "/in/caf\xc3\xa9.xml", decomposed = "/in/cafe\xcc\x81.xml";
    const std::string compared = ": a name here is compared as written", street = "/in/Stra\u00dfe.xml";
    for (const auto& c : std::vector<Case>{
             {"dots after the name", "/in/plan.xml.", "/in/plan.xml",
              "\"/in/plan.xml.\" is there: a name here keeps the dots and spaces it ends with"},
             {"a space after the name", "/in/plan.xml ", "/in/plan.xml",
              "\"/in/plan.xml \" is there: a name here keeps the dots and spaces it ends with"},
             {"the name apart (NFD)", decomposed, composed,
              "\"" + decomposed +
                  "\" is there, the same name with each letter and its marks written apart (Unicode's NFD), where the "
                  "name asked for writes them as one character (NFC): a name here is compared as written"},
             {"a relative path", "/in/plan.xml", "plan.xml", "taken from the current folder \"/\""},
             {"a relative path, dots after it", "/plan.xml..", "plan.xml",
              "\"plan.xml..\" is there: a name here keeps the dots and spaces it ends with; taken from the current "
              "folder \"/\""},
             // Another letter case, as Windows takes names: each run of letters that differ.
             {"another letter case", "/in/Plan.xml", "/in/plan.xml",
              "\"/in/Plan.xml\" is there, the same name in another letter case, writing \"P\" where the name asked "
              "for writes \"p\"" +
                  compared},
             {"another letter case, in two places", "/in/Plan.XML", "/in/plan.xml",
              "\"/in/Plan.XML\" is there, the same name in another letter case, writing \"P\" and \"XML\" where the "
              "name asked for writes \"p\" and \"xml\"" +
                  compared},
             {"another letter case past ASCII", "/in/\xc3\x89t\xc3\xa9.xml", "/in/\xc3\xa9t\xc3\xa9.xml",
              "\"/in/\xc3\x89t\xc3\xa9.xml\" is there, the same name in another letter case, writing \"\xc3\x89\" "
              "where the name asked for writes \"\xc3\xa9\"" +
                  compared},
             {"another letter case and normal form", composed, "/in/CAFE\xcc\x81.xml",
              "\"" + composed +
                  "\" is there, the same name in another letter case and another of Unicode's normal forms" + compared},
             {"a letter that folds to two", street, "/in/STRASSE.xml",
              "\"" + street + "\" is there, the same name in another letter case" + compared},
             // Characters that look alike: the teller's words, either way round.
             {"a Cyrillic letter asked for", "/in/report.xml", "/in/rep\xd0\xbert.xml",
              "\"/in/report.xml\" is there, a name that looks like the one asked for, as Unicode's confusables have "
              "it, but writes [report.xml] where the name asked for writes [rep\xd0\xbert.xml]" +
                  compared,
              true},
             {"a Cyrillic letter there", "/in/n\xd0\xbete.xml", "/in/note.xml",
              "\"/in/n\xd0\xbete.xml\" is there, a name that looks like the one asked for, as Unicode's confusables "
              "have it, but writes [n\xd0\xbete.xml] where the name asked for writes [note.xml]" +
                  compared,
              true},
             // Names of ASCII alone are not asked of it, whatever it would say.
             {"names of ASCII", "/in/plan.xml", "/in/p1an.xml", ""},
         }) {
        ModelFileSystem m;
        m.MakeFolder("/in");
        m.MakeFile(c.present, "the plan");
        UsingFileSystem use(m);
        kelvane::files::UseLookAlikeTeller(&kTeller);
        pairsAsked = 0;
        auto opened = kelvane::files::OpenRegularFile(c.asked);
        kelvane::files::UseLookAlikeTeller(nullptr);
        ASSERT_FALSE(opened.HasValue()) << c.name;
        EXPECT_EQ(opened.Failure().Text(), "cannot open \"" + c.asked + "\": No such file or directory" +
                                               (c.why.empty() ? "" : " (" + c.why + ")"))
            << c.name;
        EXPECT_EQ(pairsAsked > 0, c.tellerAsked) << c.name;
    }
}

// A user is named as the system that the file layer asks names them: a teammate whom only the
// model knows, by the model's name.
TEST(Reading, AUserIsNamedAsTheFileLayersSystemNamesThem) {
    ModelFileSystem m;
    m.userNames[4242] = "teammate";
    UsingFileSystem use(m);
    EXPECT_EQ(kelvane::files::UserNamed(4242), "4242 (teammate)");
}

// A file that grows while it is read is read no further than the size seen as the read began and
// what one more read finds: said, with the size, and none of it taken, where it would be read on
// for as long as it grows (a file whose reads never end, as the model stands in for one, until
// memory runs out). A file that grows on the disk between the look at its size and its reads
// (a real one too) is told the same; one that shrinks, or stays, is read as it is.
TEST(Reading, AFileThatGrowsWhileItIsReadIsReadNoFurther) {
    // Before the first read, after the layer's looks at the open file's size, `change` (of the
    // path) runs once.
    struct Changing : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        // Reads that never end, each filling all that it is given (but past a bound, so that a
        // layer that reads on ends too), counted.
        ssize_t Read(int fd, void* buffer, size_t count) override {
            if (change) std::exchange(change, nullptr)();
            if (!endless) {
                const ssize_t n = ForwardingFileSystem::Read(fd, buffer, count);
                if (n > 0) handed += static_cast<size_t>(n);
                return n;
            }
            if (handed >= size_t(64) << 20) return 0;
            std::memset(buffer, 'x', count);
            handed += count;
            return static_cast<ssize_t>(count);
        }
        std::function<void()> change;
        bool endless = false;
        size_t handed = 0;
    };
    const std::string grew = "\": it grew while it was read, past the 4096 bytes it held as the read began, and none "
                             "of it is used: run again once whatever writes it has finished";
    TempDir dir;
    struct Case {
        const char* name;
        bool real, endless;
        std::string after;  // the bytes that the file holds once its size is seen
        std::string read;   // its bytes as read, or the error
    };
    const std::string kept(4096, 'k');
    for (const Case& c : std::vector<Case>{
             {"reads that never end", false, true, kept, "cannot read \"/f" + grew},
             {"grown between the look and the reads", false, false, kept + "more", "cannot read \"/f" + grew},
             {"grown by a byte", false, false, kept + "m", "cannot read \"/f" + grew},
             {"a real file grown on the disk", true, false, kept + "more", "cannot read \"" + dir / "f" + grew},
             {"shrunk", false, false, kept.substr(0, 100), kept.substr(0, 100)},
             {"as it was", false, false, kept, kept},
             {"a real file as it was", true, false, kept, kept},
         }) {
        ModelFileSystem m;
        const std::string path = c.real ? dir.Write("f", kept) : "/f";
        if (!c.real) m.MakeFile(path, kept);
        Changing shim = c.real ? Changing() : Changing(m);
        shim.endless = c.endless;
        shim.change = [&] {
            if (c.real) std::ofstream(path, std::ios::binary) << c.after;
            else m.Rewrite(path, c.after, false);
        };
        UsingFileSystem use(shim);
        EXPECT_EQ(ReadWhole(path, 16), c.read) << c.name;
        EXPECT_LE(shim.handed, kept.size() + 1) << c.name;
    }
    // Shown as empty, it may have grown from nothing or be of a file system that shows no size of
    // it, as /proc's files are: both said, with the copy that is read as any file.
    const std::string noSize =
        "\": it showed no bytes as the read began but holds some: it grew while it was read, or its file system "
        "shows no size of it (as /proc does), and none of it is used: run again once whatever writes it has "
        "finished, or read a copy of it";
    {
        ModelFileSystem m;
        m.MakeFile("/e", "");
        Changing shim(m);
        shim.change = [&] { m.Rewrite("/e", "now", false); };
        UsingFileSystem use(shim);
        EXPECT_EQ(ReadWhole("/e", 16), "cannot read \"/e" + noSize);
    }
    EXPECT_EQ(ReadWhole("/proc/self/mountinfo", 16), "cannot read \"/proc/self/mountinfo" + noSize);
}

// A file whose size there is not the memory to hold is said with its size, where the room for it
// cannot be had, not as "out of memory" alone: a sparse file of 64 GiB, which takes no room on the
// disk, read with less address space than that (in a child, which the limit binds alone), and a
// size that no machine's memory holds, as the layer's system gives it.
TEST(Reading, AFileTooBigForMemoryIsSaidWithItsSize) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' allocator ends the process where an allocation it cannot make "
                        "would fail";
    // As the look at the open file says: 2 EiB, and the most that a file's size can be, 8 EiB less
    // a byte (a sparse file on btrfs holds it), more than a string can hold at all.
    struct Huge : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int Stat(int fd, struct stat& st) override {
            const int done = ForwardingFileSystem::Stat(fd, st);
            st.st_size = size;
            return done;
        }
        off_t size = 0;
    };
    for (const off_t size : {off_t(1) << 61, std::numeric_limits<off_t>::max()}) {
        ModelFileSystem m;
        m.MakeFile("/huge", "x");
        Huge shim(m);
        shim.size = size;
        UsingFileSystem use(shim);
        EXPECT_EQ(ReadWhole("/huge", 16), "cannot read \"/huge\": it holds " + std::to_string(size) +
                                              " bytes, and there is not the memory to hold them");
    }
    TempDir dir;
    const std::string path = dir / "sparse";
    {
        kelvane::files::Fd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(made) << std::strerror(errno);
        if (::ftruncate(made.Get(), off_t(64) << 30) != 0)
            GTEST_SKIP() << "the file system of " << dir.path()
                         << " holds no sparse file of 64 GiB: " << std::strerror(errno);
    }
    const auto readLimited = [&] {
        const rlimit limit{size_t(4) << 30, size_t(4) << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const kelvane::files::Result<std::string> read = kelvane::files::ReadRegularFile(path);
        std::fprintf(stderr, "%s\n", read.HasValue() ? "read" : read.Failure().Text().c_str());
        _exit(read.HasValue() ? 1 : 0);
    };
    EXPECT_EXIT(readLimited(), ::testing::ExitedWithCode(0),
                "cannot read \"" + path + "\": it holds 68719476736 bytes, and there is not the memory to hold them");
}

// A look at the open file's size that fails is said as such, not as a file of no bytes that grew
// once read.
TEST(Reading, ALookAtTheSizeOfTheOpenFileThatFailsIsSaid) {
    struct NoLooks : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int Stat(int, struct stat&) override { return errno = EIO, -1; }
    };
    ModelFileSystem m;
    m.MakeFile("/f", "bytes");
    UsingFileSystem use(m);
    kelvane::files::Result<kelvane::files::Fd> fd = kelvane::files::OpenRegularFile("/f");
    ASSERT_TRUE(fd.HasValue()) << fd.Failure().Text();
    NoLooks shim(m);
    UsingFileSystem failing(shim);
    const kelvane::files::Result<kelvane::files::FileBytes> read =
        kelvane::files::ReadOpenFile(std::move(fd).Value(), "/f");
    EXPECT_EQ(read.HasValue() ? "read" : read.Failure().Text(), "cannot read \"/f\": Input/output error");
}

// The same by the model, on kinds of file system and refusals that the machine's own disk does not
// give: where the file system keeps no ACLs, the ways out are the group's (its own group where it
// lets this user read, else a group of this user's given the reading, said as what it gives that
// group); where the rights let this user read and something else refused (a FUSE daemon), no
// change of them is said, and where the look at them finds so too, or fails otherwise, the
// refusal is said as it was; a link to a closed file, whose own rights are not those that keep
// this user out, is said as it was. A user whom a new login would let read it is told that first;
// so is one whom it would let pass through a folder on its way, alone where no ACLs are kept (no
// way of the owner's is left), before the owner's setfacl where they are.
TEST(Reading, AnInputThatThisUserMayNotReadIsSaidWithTheWaysThatItsFileSystemTakes) {
    constexpr uid_t kReader = 61000, kAnother = 61003;
    constexpr gid_t kTeam = 61001, kElse = 61002;
    // Every open of the file and every look at whether it may be read (through the link too, as
    // the system's follows it) is refused, as its rights keep this user out, or fails with `lookErr`;
    // where `closed`, every look at whether its folder may be passed through, as its mode keeps
    // this user out.
    struct Refusing : ForwardingFileSystem {
        using ForwardingFileSystem::ForwardingFileSystem;
        int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
            if (std::string_view(name) == "/job/s.xml" || std::string_view(name) == "/job/link.xml")
                return errno = EACCES, -1;
            return ForwardingFileSystem::OpenAt(dir, name, flags, mode);
        }
        int AccessAt(int dir, const char* name, int mode) override {
            const std::string_view n(name);
            if ((n == "/job/s.xml" || n == "/job/link.xml") && (mode & R_OK) && lookErr) return errno = lookErr, -1;
            if (n == "/job" && (mode & X_OK) && closed) return errno = EACCES, -1;
            return ForwardingFileSystem::AccessAt(dir, name, mode);
        }
        int lookErr = EACCES;
        bool closed = false;
    };
    struct Case {
        const char* name;
        const char* kind;
        mode_t mode;
        int lookErr;         // how the look at whether this user may read it fails (0: it finds so)
        std::string opened;  // the path opened: the file or a link to it
        std::string said;    // after "cannot open PATH: Permission denied"; "{of}" whose file it is
        uid_t owner = kAnother;
        std::string acl = {};         // the file's, where given
        std::set<gid_t> listed = {};  // this user's groups by the system's entries (none: not told of)
        mode_t folder = 0;            // its folder's, of the file's group, that this user may not pass (0: none)
    };
    const std::string copy = "a copy of it that this user may read in a folder of this user's own";
    // The folder on its way that this user may not pass through, the new login's words for it, and
    // what follows a way through.
    const std::string notPassed = "; this user, " + kelvane::files::UserNamed(kReader) +
                                  ", may not pass through \"/job\", a folder of the user " +
                                  kelvane::files::UserNamed(::geteuid()) + " and the group " +
                                  kelvane::files::GroupNamed(kElse) + ", of mode 0750: ";
    const std::string throughLogin =
        "the system's entries make this user a member of the group " + kelvane::files::GroupNamed(kElse) +
        ", which this run does not hold: a new login of this user gives its runs that group, which lets them pass "
        "through it";
    const std::string past = ", after which the file's own rights, which cannot be seen from here, decide whether "
                             "this user may read it; or whoever may read it puts " +
                             copy;
    for (const Case& c : std::vector<Case>{
             {"no ACLs, a file whose group may read it", "sshfs", 0640, EACCES, "/job/s.xml",
              "{of}0640: its owner (or root) lets this user read it, by its group, or puts " + copy},
             {"no ACLs, a file whose group may not read it", "sshfs", 0600, EACCES, "/job/s.xml",
              "{of}0600: its owner (or root) lets this user read it with chgrp to a group of this user's and chmod "
              "g+r \"/job/s.xml\", which lets that group read it too, or puts " +
                  copy},
             {"ext4, a file whose rights let this user read it, which the look at them refuses", "ext4", 0644, EACCES,
              "/job/s.xml",
              "{of}0644, whose mode and ACL let this user in: what keeps them out is not its rights; or whoever may "
              "read it puts " +
                  copy},
             {"ext4, a file whose rights let this user read it, as the look at them finds", "ext4", 0644, 0,
              "/job/s.xml", ""},
             {"ext4, a file whose look at its rights fails otherwise", "ext4", 0600, EIO, "/job/s.xml", ""},
             {"ext4, this user's own file whose rights let this user read it, which the look at them refuses", "ext4",
              0644, EACCES, "/job/s.xml",
              "; this user, " + kelvane::files::UserNamed(kReader) +
                  ", may not read \"/job/s.xml\", a file of this user's own, of mode 0644, whose mode and ACL let "
                  "this user in: what keeps them out is not its rights",
              kReader},
             // So too where a setfacl would raise the mask for a group whose entry it cuts: no change
             // of the rights lets in one whom they let in already.
             {"ext4, a file whose ACL lets this user read it and cuts a group's entry, which the look refuses", "ext4",
              0604, EACCES, "/job/s.xml",
              "{of}0604, whose mode and ACL let this user in: what keeps them out is not its rights; or whoever may "
              "read it puts " +
                  copy,
              kAnother,
              AclOf({{kOwner, 6, ~0u}, {kGroup, 0, ~0u}, {kNamedGroup, 4, kTeam}, {kMask, 0, ~0u}, {kOther, 4, ~0u}})},
             // A setfacl for this user that makes the mask again gives the group the writing that the
             // mask cut: said after the one that gives nobody else more.
             {"ext4, a file whose mask cuts its group's writing", "ext4", 0640, EACCES, "/job/s.xml",
              "{of}0640: its owner (or root) lets this user read it, by its group or with setfacl -m u:61000:r,g::r "
              "\"/job/s.xml\", "
              "which gives nobody else more, or, as its owner chooses, with setfacl -m u:61000:r \"/job/s.xml\", "
              "which raises its mask to rw- and so gives the group " +
                  kelvane::files::GroupNamed(kElse) + " the rights w too, or puts " + copy,
              kAnother, AclOf({{kOwner, 6, ~0u}, {kGroup, 6, ~0u}, {kMask, 4, ~0u}, {kOther, 0, ~0u}})},
             // A user whom the system's entries make a member of the file's group, which the run does
             // not hold: a new login lets its runs read it, said before the owner's ways where it has
             // any, alone where it has none ("by its group" is not one: the user is of it already).
             {"ext4, a file whose group may read it, of which the system's entries make this user a member",
              "ext4",
              0640,
              EACCES,
              "/job/s.xml",
              "{of}0640: the system's entries make this user a member of the group " +
                  kelvane::files::GroupNamed(kElse) +
                  ", which this run does not hold: a new login of this user gives its runs that group, which lets "
                  "them read it; otherwise, its owner (or root) lets this user read it with setfacl -m u:61000:r "
                  "\"/job/s.xml\", or puts " +
                  copy,
              kAnother,
              {},
              {kElse}},
             {"no ACLs, a file whose group may read it, of which the system's entries make this user a member",
              "sshfs",
              0640,
              EACCES,
              "/job/s.xml",
              "{of}0640: the system's entries make this user a member of the group " +
                  kelvane::files::GroupNamed(kElse) +
                  ", which this run does not hold: a new login of this user gives its runs that group, which lets "
                  "them read it; or whoever may read it puts " +
                  copy,
              kAnother,
              {},
              {kElse}},
             // So for a folder on its way that its group may pass through (0750): to a user outside
             // that group, "by its group" is a way.
             {"no ACLs, a folder on its way whose group may pass through it, of which the system's entries make "
              "this user a member",
              "sshfs",
              0644,
              EACCES,
              "/job/s.xml",
              notPassed + throughLogin + past,
              kAnother,
              {},
              {kElse},
              0750},
             {"ext4, the same",
              "ext4",
              0644,
              EACCES,
              "/job/s.xml",
              notPassed + throughLogin +
                  "; otherwise, its owner (or root) lets this user through with setfacl -m u:61000:x \"/job\"" + past,
              kAnother,
              {},
              {kElse},
              0750},
             {"no ACLs, the same folder, of a user outside its group",
              "sshfs",
              0644,
              EACCES,
              "/job/s.xml",
              notPassed + "its owner (or root) lets this user through, by its group" + past,
              kAnother,
              {},
              {},
              0750},
             {"a link to a closed file", "ext4", 0600, EACCES, "/job/link.xml", ""}}) {
        ModelFileSystem m(KindNamed(c.kind));
        m.user = kReader;
        m.groupsNotOf = {kElse, kTeam};
        if (!c.listed.empty()) m.groupsOfUsers[kReader] = c.listed;
        m.MakeFolder("/job");
        m.MakeFile("/job/s.xml", "<ExportSettings/>", c.mode, kElse);
        m.Chown("/job/s.xml", c.owner);
        if (!c.acl.empty()) m.SetAcl("/job/s.xml", c.acl);
        m.MakeLink("/job/link.xml", "s.xml");
        if (c.folder) {
            m.Chgrp("/job", kElse);
            m.Chmod("/job", c.folder);
        }
        Refusing shim(m);
        shim.lookErr = c.lookErr;
        shim.closed = c.folder != 0;
        UsingFileSystem use(shim);
        std::string said = c.said;
        if (const size_t at = said.find("{of}"); at != std::string::npos)
            said.replace(at, 4,
                         "; this user, " + kelvane::files::UserNamed(kReader) +
                             ", may not read \"/job/s.xml\", a file "
                             "of the user " +
                             kelvane::files::UserNamed(kAnother) + " and the group " +
                             kelvane::files::GroupNamed(kElse) + ", of mode ");
        EXPECT_EQ(ReadWhole(c.opened), "cannot open " + Quoted(c.opened) + ": Permission denied" + said) << c.name;
    }
}

// On the system's calls, as another user: an input that this user may not open for its rights is
// said with what keeps them out, the first folder on its way that this user may not pass through
// or the file itself, whose it is, its mode and the ACL entry that keeps them out, and the ways
// out, each of which, followed as written, lets this user read it (what lies past a closed folder
// cannot be seen, and is said so). Beside them the rows that keep their verdict: a file that this
// user may read, by its group too, one in a folder that lets this user through but not list it
// (0711), and one that is not there, said as it was; root reads every one.
TEST(Reading, AnInputThatThisUserMayNotReadIsSaidWithWhatKeepsThemOutAndTheWaysOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "its rows are files and folders of other users, which only root makes";
    constexpr uid_t kReader = 61000, kAnother = 61003;
    constexpr gid_t kTeam = 61001, kElse = 61002;
    using Acl = std::vector<std::array<uint32_t, 3>>;
    struct Case {
        const char* name;
        mode_t folder;      // the mode of the folder "in" that holds the file
        uid_t folderOwner;  // of the file's group
        mode_t file;        // the file's mode (0: there is none)
        uid_t fileOwner;
        gid_t fileGroup;
        Acl acl;  // the file's, where given
        std::string
            said;  // after "cannot open PATH: Permission denied"; "{in}" and "{f}" the quoted paths; empty: read
        bool onFolder = false;  // the ways out change the folder, not the file
    };
    const std::string past = ", after which the file's own rights, which cannot be seen from here, decide whether "
                             "this user may read it";
    const std::string copy = " a copy of it that this user may read in a folder of this user's own";
    const std::string other = ", a file of the user 61003 and the group 61002, of mode ";
    const std::vector<Case> cases{
        {"root's folder of mode 0700",
         0700,
         0,
         0644,
         0,
         0,
         {},
         "; this user, 61000, may not pass through {in}, a folder of the user 0 (root) and the group 0 (root), of "
         "mode 0700: its owner (or root) lets this user through with setfacl -m u:61000:x {in}" +
             past + "; or whoever may read it puts" + copy,
         true},
        {"this user's own folder of mode 0600",
         0600,
         kReader,
         0644,
         0,
         0,
         {},
         "; this user, 61000, may not pass through {in}, a folder of this user's own, of mode 0600: chmod u+x {in} "
         "lets its runs in" +
             past,
         true},
        {"another user's file of mode 0600",
         0755,
         0,
         0600,
         kAnother,
         kElse,
         {},
         "; this user, 61000, may not read {f}" + other +
             "0600: its owner (or root) lets this user read it with setfacl -m u:61000:r {f}, or puts" + copy},
        {"another user's file whose mask cuts this user's entry and its group's",
         0755,
         0,
         0600,
         kAnother,
         kElse,
         {{kOwner, 6, ~0u}, {kUser, 4, kReader}, {kGroup, 4, ~0u}, {kMask, 0, ~0u}, {kOther, 0, ~0u}},
         "; this user, 61000, may not read {f}" + other +
             "0600, whose ACL entry user:61000:r--, narrowed by its mask mask::---, keeps this user from reading it: "
             "its owner (or root) lets this user read it with setfacl -m u:61000:r,g::- {f}, which gives nobody "
             "else more, or, as its owner chooses, with setfacl -m u:61000:r {f}, which raises its mask to r-- and "
             "so lets the group 61002 read it too, or puts" +
             copy},
        {"this user's own file of mode 0200",
         0755,
         0,
         0200,
         kReader,
         kTeam,
         {},
         "; this user, 61000, may not read {f}, a file of this user's own, of mode 0200: chmod u+r {f} lets its runs "
         "read it"},
        {"a file that this user may read", 0755, 0, 0644, kAnother, kElse, {}, ""},
        {"a file that this user's group may read", 0750, kAnother, 0640, kAnother, kTeam, {}, ""},
        {"root's folder of mode 0711", 0711, 0, 0644, 0, 0, {}, ""},
    };
    const std::string bytes = "<ExportSettings/>";
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        // The case's folder and file, made anew for each way followed.
        auto made = [&](const std::string& name) {
            const std::string in = dir / name + "/in", file = in + "/s.xml";
            fs::create_directories(in);
            std::ofstream(file) << bytes;
            const std::string acl = AclOf(c.acl);
            EXPECT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
            EXPECT_EQ(::chmod(file.c_str(), c.file), 0);
            if (!c.acl.empty() && ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
                return std::string();
            EXPECT_EQ(::chown(in.c_str(), c.folderOwner, c.fileGroup), 0);
            EXPECT_EQ(::chmod(in.c_str(), c.folder), 0);
            return file;
        };
        const std::string file = made("case");
        if (file.empty()) GTEST_SKIP() << "the test's folder takes no ACL: " << std::strerror(errno);
        const std::string in = file.substr(0, file.rfind('/'));
        auto asTheUser = [&](const std::string& path) {
            return AsAnotherUser(kReader, kTeam, 022, [&] { return ReadWhole(path); });
        };
        EXPECT_EQ(ReadWhole(file), bytes) << c.name << ": root reads it";
        const std::string read = asTheUser(file);
        if (c.said.empty()) {
            EXPECT_EQ(read, bytes) << c.name;
            continue;
        }
        std::string said = c.said;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{in}", in}, {"{f}", file}})
            for (size_t at; (at = said.find(mark)) != std::string::npos;) said.replace(at, mark.size(), Quoted(path));
        EXPECT_EQ(read, "cannot open " + Quoted(file) + ": Permission denied" + said) << c.name;
        const std::vector<std::string> ways = WaysIn(read, c.onFolder ? in : file);
        EXPECT_FALSE(ways.empty()) << c.name;
        for (size_t i = 0; i < ways.size(); ++i) {
            const std::string followed = made("way" + std::to_string(i));
            const std::string on = c.onFolder ? followed.substr(0, followed.rfind('/')) : followed;
            ASSERT_EQ(Follow(ways[i], on, kTeam), "") << c.name << ": " << ways[i];
            EXPECT_EQ(asTheUser(followed), bytes) << c.name << ": " << ways[i];
        }
    }
    // A file that is not there is told as it was, not as a refusal; so is a folder given as the
    // input, root's of mode 0700, whose own rights are not those of a folder on its way.
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(AsAnotherUser(kReader, kTeam, 022, [&] { return ReadWhole(dir / "s.xml"); }),
              "cannot open " + Quoted(dir / "s.xml") + ": No such file or directory");
    ASSERT_TRUE(fs::create_directory(dir / "closed"));
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0700), 0);
    EXPECT_EQ(AsAnotherUser(kReader, kTeam, 022, [&] { return ReadWhole(dir / "closed"); }),
              "cannot open " + Quoted(dir / "closed") + ": Permission denied");
}

// On the system's calls: the user "daemon", whose run holds no group of its own and whom the
// system's entries make a member of its group (as a member added while logged in is), is told
// that a new login lets it read an input of that group, or pass through a folder of that group on
// its way, before the owner's setfacl; a run that holds the group, as a new login's does, reads it.
TEST(Reading, OnTheSystemsCallsANewLoginIsSaidWhereTheGroupThatItGivesLetsThisUserRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process that lacks a group of its user's";
    const passwd* known = ::getpwnam("daemon");
    if (!known || known->pw_uid == 0) GTEST_SKIP() << "the system has no user \"daemon\"";
    const uid_t uid = known->pw_uid;
    const gid_t group = known->pw_gid, elsewhere = 61002;
    const std::string id = std::to_string(uid), user = kelvane::files::UserNamed(uid);
    const std::string login = "the system's entries make this user a member of the group " +
                              kelvane::files::GroupNamed(group) +
                              ", which this run does not hold: a new login of this user gives its runs that group, "
                              "which lets them ";
    struct Case {
        const char* name;
        mode_t folder, file;
        gid_t folderGroup, fileGroup;
        std::string said;  // after "cannot open FILE: Permission denied"; "{in}" and "{f}" the quoted paths
    };
    for (const Case& c : std::vector<Case>{
             {"a file of the group that its group may read", 0755, 0640, 0, group,
              "; this user, " + user + ", may not read {f}, a file of the user 0 (root) and the group " +
                  kelvane::files::GroupNamed(group) + ", of mode 0640: " + login +
                  "read it; otherwise, its owner (or root) lets this user read it with setfacl -m u:" + id +
                  ":r {f}, or puts a copy of it that this user may read in a folder of this user's own"},
             {"a folder of the group on its way that its group may pass through", 0750, 0644, group, 0,
              "; this user, " + user + ", may not pass through {in}, a folder of the user 0 (root) and the group " +
                  kelvane::files::GroupNamed(group) + ", of mode 0750: " + login +
                  "pass through it; otherwise, its owner (or root) lets this user through with setfacl -m u:" + id +
                  ":x {in}, after which the file's own rights, which cannot be seen from here, decide whether this "
                  "user may read it; or whoever may read it puts a copy of it that this user may read in a folder "
                  "of this user's own"}}) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string in = dir / "in", file = in + "/s.xml";
        fs::create_directories(in);
        std::ofstream(file) << "<ExportSettings/>";
        ASSERT_EQ(::chown(file.c_str(), 0, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.file), 0);
        ASSERT_EQ(::chown(in.c_str(), 0, c.folderGroup), 0);
        ASSERT_EQ(::chmod(in.c_str(), c.folder), 0);
        std::string said = c.said;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{in}", in}, {"{f}", file}})
            for (size_t at; (at = said.find(mark)) != std::string::npos;) said.replace(at, mark.size(), Quoted(path));
        EXPECT_EQ(AsAnotherUser(uid, elsewhere, 022, [&] { return ReadWhole(file); }),
                  "cannot open " + Quoted(file) + ": Permission denied" + said)
            << c.name;
        EXPECT_EQ(AsAnotherUser(uid, group, 022, [&] { return ReadWhole(file); }), "<ExportSettings/>") << c.name;
    }
}

}  // namespace
