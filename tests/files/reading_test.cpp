// Inputs read and looked at: only a look that says so says that nothing has a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "Sanitized.h"
#include "TempDir.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/Reading.h"

using namespace fetest;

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

}  // namespace
