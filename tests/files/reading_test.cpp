// Inputs read and looked at: only a look that says so says that nothing has a name.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "ForwardingFileSystem.h"
#include "ModelFileSystem.h"
#include "kelvane/files/Named.h"
#include "kelvane/files/Reading.h"

using namespace fetest;

namespace {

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

}  // namespace
