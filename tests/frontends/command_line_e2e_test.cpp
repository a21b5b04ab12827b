// Both programs given a command line they cannot use: one line saying what is missing, the
// usage, exit code 1, and nothing started; and what they say of the arguments and values given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "TaskPeer.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The program and its arguments as a test names them.
std::string Named(bool partsmith, const std::vector<std::string>& args) {
    std::string name = partsmith ? "partsmith" : "outfeed";
    for (const auto& a : args) name += " '" + a + "'";
    return name;
}

// Runs a program with every folder it may make below `dir`, its standard error into
// `dir`/stderr; the exit code.
int RunIn(const fetest::TempDir& dir, bool partsmith, const std::vector<std::string>& args) {
    testkit::RunOptions options;
    options.workingFolder = dir.path();
    options.stderrFile = dir / "stderr";
    options.extraEnv = {"XDG_RUNTIME_DIR=" + (dir / "run"), "XDG_STATE_HOME=" + (dir / "state"),
                        "XDG_CACHE_HOME=" + (dir / "cache"), "HOME=" + (dir / "home")};
    return testkit::RunProcess(partsmith ? PARTSMITH_BINARY : OUTFEED_BINARY, args, options).exitCode;
}

// The names in a folder but for those that the runs below make for themselves: their standard
// error, and the folders of the pipe, the log and the cache.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (std::string name = e.path().filename();
            name != "stderr" && name != "run" && name != "state" && name != "cache")
            names.insert(name);
    return names;
}

TEST(UnusableCommandLine, IsSaidInOneLineWithTheUsageAndEndsWithExitCode1) {
    const std::string partsmith =
        "usage: partsmith -i INPUT TARGETS|All MAPPING|All PARAMETER_SETTINGS|All [-ip] [-log] [-notskip] "
        "[/EN|/JP|/CN]\n";
    const std::string outfeed = "usage: outfeed -i SETTINGS [-ip] [-log] [/EN|/JP|/CN]\n";
    // What was passed over is said before the usage.
    auto ignored = [](const std::string& arg, const std::string& why) {
        return "the argument \"" + arg + "\" is ignored: " + why + "\n";
    };
    const std::string outfeedNone = "not one of -i, -ip, -log, /EN, /JP, /CN";
    struct Case {
        bool partsmith;
        std::vector<std::string> args;
        std::string said;
    };
    for (const auto& c : std::vector<Case>{
             {false, {}, "-i SETTINGS is missing\n" + outfeed},
             {false, {"--help"}, "-i SETTINGS is missing\n" + ignored("--help", outfeedNone) + outfeed},
             {false,
              {"-ip", "-log", "/JP", "job.xml"},
              "-i SETTINGS is missing\n" + ignored("job.xml", outfeedNone) + outfeed},
             // A mistyped -i is told what it misses where the command line fails for it.
             {false,
              {"/i", "job.xml"},
              "-i SETTINGS is missing\n" + ignored("/i", "did you mean -i?") + ignored("job.xml", outfeedNone) +
                  outfeed},
             {false,
              {"--i", "job.xml", "-ip"},
              "-i SETTINGS is missing\n" + ignored("--i", "did you mean -i?") + ignored("job.xml", outfeedNone) +
                  outfeed},
             {false, {"-i=job.xml"}, "-i SETTINGS is missing\n" + ignored("-i=job.xml", "did you mean -i?") + outfeed},
             {false,
              {"\u2013i", "job.xml", "\u2014log"},
              "-i SETTINGS is missing\n" + ignored("\u2013i", "did you mean -i?") + ignored("job.xml", outfeedNone) +
                  ignored("\u2014log", "did you mean -log?") + outfeed},
             {true,
              {"-verbose", "-i", "a", "b"},
              "after -i, MAPPING and PARAMETER_SETTINGS are missing\n" +
                  ignored("-verbose", "not one of -i, -ip, -log, -notskip, /EN, /JP, /CN") + partsmith},
             {false, {"-ip", "-i"}, "after -i, SETTINGS is missing\n" + outfeed},
             {false, {"-i", "", "-ip"}, "SETTINGS after -i is empty\n" + outfeed},
             {true, {}, "-i INPUT TARGETS MAPPING PARAMETER_SETTINGS is missing\n" + partsmith},
             {true,
              {"--help"},
              "-i INPUT TARGETS MAPPING PARAMETER_SETTINGS is missing\n" +
                  ignored("--help", "not one of -i, -ip, -log, -notskip, /EN, /JP, /CN") + partsmith},
             {true, {"-i", "a", "b"}, "after -i, MAPPING and PARAMETER_SETTINGS are missing\n" + partsmith},
             {true, {"-i", "a", "b", "c"}, "after -i, PARAMETER_SETTINGS is missing\n" + partsmith},
             // The last "-i" is the one that runs out.
             {true,
              {"-i", "a", "b", "c", "d", "-i"},
              "after -i, INPUT, TARGETS, MAPPING and PARAMETER_SETTINGS are missing\n" + partsmith},
             {true, {"-i", "", "b", "c", "d"}, "INPUT after -i is empty\n" + partsmith},
             // No value may be empty: an empty file name is no file, nor "All".
             {true, {"-i", "a", "", "c", "d"}, "TARGETS after -i is empty\n" + partsmith},
             {true, {"-i", "a", "b", "", "d", "-ip"}, "MAPPING after -i is empty\n" + partsmith},
             {true, {"-i", "a", "b", "c", ""}, "PARAMETER_SETTINGS after -i is empty\n" + partsmith},
             {true, {"-i", "", "", "c", ""}, "INPUT, TARGETS and PARAMETER_SETTINGS after -i are empty\n" + partsmith},
             // The last "-i" gives the values.
             {true,
              {"-i", "a", "b", "c", "d", "-i", "a", "b", "c", ""},
              "PARAMETER_SETTINGS after -i is empty\n" + partsmith}}) {
        const std::string name = Named(c.partsmith, c.args);
        fetest::TempDir dir;
        EXPECT_EQ(RunIn(dir, c.partsmith, c.args), 1) << name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said) << name;
        // Nothing of the run started: no log, no cache, no folder of the task manager's.
        for (const char* folder : {"run", "state", "cache", "home"}) EXPECT_FALSE(fs::exists(dir / folder)) << name;
    }
}

// What a program says of its command line names the argument or the file in quotes, so that a
// value of spaces, taken as a file name as every value after -i is, shows, also where the file
// layer says why it does not open; an argument near a known one is told that one. Said on the
// standard error before the settings are read.
TEST(CommandLine, ArgumentsAndFilesAreNamedInQuotes) {
    struct Case {
        std::vector<std::string> args;
        std::string said;  // how the standard error starts
    };
    const std::string none = "\" is ignored: not one of -i, -ip, -log, /EN, /JP, /CN\n";
    const std::string missing = std::strerror(ENOENT);
    for (const auto& c : std::vector<Case>{
             {{"-i", "   ", "-ip"}, "cannot load the settings file \"   \": cannot open \"   \": " + missing},
             {{"-i", " ", "-ip"}, "cannot load the settings file \" \": cannot open \" \": " + missing},
             {{"-i", "-ip", "-ip"}, "cannot load the settings file \"-ip\": cannot open \"-ip\": " + missing},
             {{"-i", "job.xml", "-i", "\t", "-ip"},
              "cannot load the settings file \"\\t\": cannot open \"\\t\": " + missing},
             {{"-i", "   ", "-lg", "-ip"},
              "the argument \"-lg\" is ignored: did you mean -log?\ncannot load the settings file \"   \": "},
             {{"/en", "-i", "   ", "-ip", "--log"},
              "the argument \"/en\" is ignored: did you mean /EN?\n"
              "the argument \"--log\" is ignored: did you mean -log?\ncannot load the settings file \"   \": "},
             {{"-i", "   ", "-ip", "", "  "},
              "the argument \"" + none + "the argument \"  " + none + "cannot load the settings file \"   \": "}}) {
        const std::string name = Named(false, c.args);
        fetest::TempDir dir;
        EXPECT_EQ(RunIn(dir, false, c.args), 1) << name;
        const std::string said = fetest::ReadFile(dir / "stderr");
        EXPECT_TRUE(said.starts_with(c.said)) << name << "\n" << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), std::count(c.said.begin(), c.said.end(), '\n') + 1)
            << name << "\n"
            << said;
    }
}

// An input that does not open is said as what it is: a folder, or a path that names nothing
// because it is relative (the folder it is taken from), written as on Windows, ends with a dot
// or a space that Windows would drop while the name without them is there, or is the name of a
// file there in another of Unicode's normal forms or letter case, or written in characters that
// look like its name's; a name that something has (a link to itself) is not said so.
TEST(CommandLine, AnInputThatDoesNotOpenIsSaidAsWhatItIs) {
    fetest::TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work);
    fs::create_directories(dir / "folder.xml");
    dir.Write("work/job.xml", "<ExportSettings/>");
    fs::create_symlink("loop.xml", work + "/loop.xml");
    dir.Write("work/saved.xml ", "<ExportSettings/>");
    dir.Write("work/two words.xml", "<ExportSettings/>");
    dir.Write("work/saved.xml. .", "<ExportSettings/>");
    // Names in the other normal form than the one asked for: composed (NFC), and decomposed (NFD).
    dir.Write("work/caf\u00e9.xml", "<ExportSettings/>");
    dir.Write("work/nai\u0308ve.xml", "<ExportSettings/>");
    dir.Write("work/caf\u00e9 cr\u00e8me.xml", "<ExportSettings/>");
    // Names in other letter cases than those asked for below, and in characters that look alike.
    dir.Write("work/Plan.xml", "<ExportSettings/>");
    dir.Write("work/Stra\u00dfe.xml", "<ExportSettings/>");
    dir.Write("work/report.xml", "<ExportSettings/>");
    dir.Write("work/n\u043ete.xml", "<ExportSettings/>");
    dir.Write("work/what?.xml", "<ExportSettings/>");
    dir.Write("work/R&D.xml", "<ExportSettings/>");
    const std::string missing = std::strerror(ENOENT);
    auto refused = [](const std::string& path, const std::string& why) {
        return "cannot load the settings file \"" + path + "\": cannot open \"" + path + "\": " + why + "\n";
    };
    const std::string here = "taken from the current folder \"" + work + "\"";
    // A URL of a file in `work`, and its refusal, with the path it names and whether that is there.
    auto url = [&](const std::string& rest) { return "file://" + work + rest; };
    auto urlRefused = [&](const std::string& rest, const std::string& path, bool there) {
        return refused(url(rest), missing +
                                      (there ? " (it is a URL, not a path: the path it names, \""
                                             : " (it is a URL, not a path; nor is the path it names, \"") +
                                      work + path + (there ? "\", is there)" : "\", there)"));
    };
    struct Case {
        std::string settings, said;
    };
    for (const auto& c : std::vector<Case>{
             {dir / "folder.xml", refused(dir / "folder.xml", "it is not a regular file but a folder")},
             {"jobs/job.xml", refused("jobs/job.xml", missing + " (" + here + ")")},
             // A name that something has, which does not open: the path is not what is wrong.
             {"loop.xml", refused("loop.xml", std::strerror(ELOOP))},
             {"C:\\jobs\\job.xml",
              refused("C:\\\\jobs\\\\job.xml", missing + " (folders are separated by \"/\" here, not by a backslash, "
                                                         "and a drive letter names no folder here)")},
             // A URL of a file, as a browser or a file manager copies one: the path it names, where
             // that is there; not a name that holds a colon.
             {"file://" + work + "/job.xml",
              refused("file://" + work + "/job.xml",
                      missing + " (it is a URL, not a path: the path it names, \"" + work + "/job.xml\", is there)")},
             {"FILE://localhost" + work + "/two%20words.xml",
              refused("FILE://localhost" + work + "/two%20words.xml",
                      missing + " (it is a URL, not a path: the path it names, \"" + work +
                          "/two words.xml\", is there)")},
             {"file://" + work + "/gone.xml",
              refused("file://" + work + "/gone.xml", missing + " (it is a URL, not a path; nor is the path it names, \"" +
                                                          work + "/gone.xml\", there)")},
             // The path that a URL names ends before its query or its fragment; "%3F" and "%23" are
             // a "?" and a "#" of the path.
             {url("/job.xml?x=1"), urlRefused("/job.xml?x=1", "/job.xml", true)},
             {url("/job.xml#top"), urlRefused("/job.xml#top", "/job.xml", true)},
             {url("/job.xml?x=1#top"), urlRefused("/job.xml?x=1#top", "/job.xml", true)},
             {url("/what%3F.xml"), urlRefused("/what%3F.xml", "/what?.xml", true)},
             {url("/job.xml%23top"), urlRefused("/job.xml%23top", "/job.xml#top", false)},
             {url("/gone.xml?x=1"), urlRefused("/gone.xml?x=1", "/gone.xml", false)},
             // So in a URL of one slash, and where the query holds a "/"; an "&" is the path's.
             {"file:" + work + "/job.xml?x=1",
              refused("file:" + work + "/job.xml?x=1",
                      missing + " (it is a URL, not a path: the path it names, \"" + work + "/job.xml\", is there)")},
             {url("/job.xml?from=/jobs/a.xml"), urlRefused("/job.xml?from=/jobs/a.xml", "/job.xml", true)},
             {url("/R&D.xml"), urlRefused("/R&D.xml", "/R&D.xml", true)},
             // A "%00" names no file, though the path before it is there.
             {url("/job.xml%00.txt"),
              refused(url("/job.xml%00.txt"), missing + " (it is a URL, not a path; nor is the path it names, \"" +
                                                  work + "/job.xml\\x00.txt\", there)")},
             // A "%" that two hex digits do not follow is the path's own, as the name "job.xml%2" is.
             {url("/job.xml%2"), urlRefused("/job.xml%2", "/job.xml%2", false)},
             {url("/job%2x.xml"), urlRefused("/job%2x.xml", "/job%2x.xml", false)},
             {"file://server/jobs/job.xml",
              refused("file://server/jobs/job.xml", missing + " (it is a URL, not a path)")},
             // A host whose name begins as "localhost" does is another machine.
             {"file://localhost2" + work + "/job.xml",
              refused("file://localhost2" + work + "/job.xml", missing + " (it is a URL, not a path)")},
             {"file:job.xml", refused("file:job.xml", missing + " (" + here + ")")},
             {"job.xml.",
              refused("job.xml.", missing +
                                      " (\"job.xml\" is there: a name here keeps the dots and spaces it ends "
                                      "with; " +
                                      here + ")")},
             {work + "/job.xml . ", refused(work + "/job.xml . ", missing + " (\"" + work +
                                                                      "/job.xml\" is there: a name here keeps the dots "
                                                                      "and spaces it ends with)")},
             // The other way: the file there has a space after the name asked for.
             {"saved.xml", refused("saved.xml", missing +
                                                    " (\"saved.xml \" is there: a name here keeps the dots "
                                                    "and spaces it ends with; " +
                                                    here + ")")},
             {work + "/saved.xml",
              refused(work + "/saved.xml", missing + " (\"" + work +
                                               "/saved.xml \" is there: a name here keeps the dots "
                                               "and spaces it ends with)")},
             // A name in another of Unicode's normal forms than the file's, as another system saves it.
             {work + "/cafe\u0301.xml",
              refused(work + "/cafe\u0301.xml", missing + " (\"" + work +
                                                    "/caf\u00e9.xml\" is there, the same name with each letter and "
                                                    "its marks written as one character (Unicode's NFC), where the "
                                                    "name asked for writes them apart (NFD): a name here is compared "
                                                    "as written)")},
             {"na\u00efve.xml", refused("na\u00efve.xml", missing +
                                                              " (\"nai\u0308ve.xml\" is there, the same name "
                                                              "with each letter and its marks written apart "
                                                              "(Unicode's NFD), where the name asked for writes "
                                                              "them as one character (NFC): a name here is "
                                                              "compared as written; " +
                                                              here + ")")},
             // One asked for in neither form, a letter and its mark written as one, another apart.
             {work + "/cafe\u0301 cr\u00e8me.xml",
              refused(work + "/cafe\u0301 cr\u00e8me.xml",
                      missing + " (\"" + work +
                          "/caf\u00e9 cr\u00e8me.xml\" is there, the same name in another of Unicode's normal forms: a "
                          "name here is compared as written)")},
             // Another name that is not there says nothing of them.
             {"caf\u00e8.xml", refused("caf\u00e8.xml", missing + " (" + here + ")")},
             // A name in another letter case, as Windows takes it: each run of letters that differ.
             {work + "/plan.xml",
              refused(work + "/plan.xml", missing + " (\"" + work +
                                              "/Plan.xml\" is there, the same name in another letter "
                                              "case, writing \"P\" where the name asked for writes "
                                              "\"p\": a name here is compared as written)")},
             {"PLAN.XML", refused("PLAN.XML", missing +
                                                  " (\"Plan.xml\" is there, the same name in another letter case, "
                                                  "writing \"lan\" and \"xml\" where the name asked for writes "
                                                  "\"LAN\" and \"XML\": a name here is compared as written; " +
                                                  here + ")")},
             {work + "/CAF\u00c9.xml",
              refused(work + "/CAF\u00c9.xml", missing + " (\"" + work +
                                                   "/caf\u00e9.xml\" is there, the same name in another letter case, "
                                                   "writing \"caf\u00e9\" where the name asked for writes "
                                                   "\"CAF\u00c9\": a name here is compared as written)")},
             // Another case and another normal form at once; a letter that folds to two.
             {work + "/CAFE\u0301.xml",
              refused(work + "/CAFE\u0301.xml", missing + " (\"" + work +
                                                    "/caf\u00e9.xml\" is there, the same name in another letter case "
                                                    "and another of Unicode's normal forms: a name here is compared "
                                                    "as written)")},
             {work + "/STRASSE.xml",
              refused(work + "/STRASSE.xml", missing + " (\"" + work +
                                                 "/Stra\u00dfe.xml\" is there, the same name in another letter case: "
                                                 "a name here is compared as written)")},
             // Characters that look like the name's, either way: each named.
             {work + "/rep\u043ert.xml",
              refused(work + "/rep\\u043ert.xml",
                      missing + " (\"" + work +
                          "/report.xml\" is there, a name that looks like the one asked for, as Unicode's "
                          "confusables have it, but writes \"o\" where the name asked for writes U+043E CYRILLIC "
                          "SMALL LETTER O: a name here is compared as written)")},
             {work + "/note.xml",
              refused(work + "/note.xml", missing + " (\"" + work +
                                              "/n\\u043ete.xml\" is there, a name that looks like the one asked "
                                              "for, as Unicode's confusables have it, but writes U+043E CYRILLIC "
                                              "SMALL LETTER O where the name asked for writes \"o\": a name here "
                                              "is compared as written)")},
         }) {
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.workingFolder = work;
        EXPECT_EQ(testkit::RunProcess(OUTFEED_BINARY, {"-i", c.settings, "-ip"}, options).exitCode, 1) << c.settings;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said) << c.settings;
    }
    // So for the link file that the input names.
    dir.Write("work/caf\u00e9.PivraLinkToRevit", "{}");
    testkit::RunOptions options;
    options.stderrFile = dir / "stderr";
    options.workingFolder = work;
    options.extraEnv = {"XDG_STATE_HOME=" + (dir / "state"), "XDG_CACHE_HOME=" + (dir / "cache")};
    EXPECT_EQ(
        testkit::RunProcess(PARTSMITH_BINARY, {"-i", work + "/cafe\u0301.dwg", "All", "All", "All", "-ip"}, options)
            .exitCode,
        0);
    const std::string link = work + "/cafe\u0301.PivraLinkToRevit";
    EXPECT_EQ(fetest::ReadFile(dir / "stderr"),
              "cannot read the link file \"" + link + "\": cannot open the link file: cannot open \"" + link +
                  "\": " + missing + " (\"" + work +
                  "/caf\u00e9.PivraLinkToRevit\" is there, the same name with each letter and its marks written as "
                  "one character (Unicode's NFC), where the name asked for writes them apart (NFD): a name here is "
                  "compared as written)\n");
}

// The link file that Outfeed reads beside its settings file, named after it, is told the file
// there whose name differs from it in letter case, or in a character that looks like one of its
// own, as the settings file's name was typed; neither is read in its place.
TEST(CommandLine, ALinkFileNamedOtherwiseBesideTheSettingsIsSaid) {
    const std::string missing = std::strerror(ENOENT);
    struct Case {
        const char* name;
        std::string settings, link;
        std::string asked, there;  // as said: the link file looked for, and the file there and how it differs
    };
    for (const auto& c : std::vector<Case>{
             {"another letter case", "sample.xml", "Sample.PivraLinkToRevit", "sample.PivraLinkToRevit",
              "Sample.PivraLinkToRevit\" is there, the same name in another letter case, writing \"S\" where the "
              "name asked for writes \"s\""},
             {"a Cyrillic letter in the settings file's name", "Pr\u043eject.xml", "Project.PivraLinkToRevit",
              "Pr\\u043eject.PivraLinkToRevit",
              "Project.PivraLinkToRevit\" is there, a name that looks like the one asked for, as Unicode's "
              "confusables have it, but writes \"o\" where the name asked for writes U+043E CYRILLIC SMALL LETTER "
              "O"},
             {"a Cyrillic letter in the link file's name", "Project.xml", "Pr\u043eject.PivraLinkToRevit",
              "Project.PivraLinkToRevit",
              "Pr\\u043eject.PivraLinkToRevit\" is there, a name that looks like the one asked for, as Unicode's "
              "confusables have it, but writes U+043E CYRILLIC SMALL LETTER O where the name asked for writes "
              "\"o\""},
         }) {
        fetest::TempDir dir;
        fs::copy_file(std::string(OUTFEED_SAMPLE_DIR) + "/sample.xml", dir / c.settings);
        fs::copy_file(std::string(OUTFEED_SAMPLE_DIR) + "/sample.PivraLinkToRevit", dir / c.link);
        const std::string asked = dir / c.asked;
        EXPECT_EQ(RunIn(dir, false, {"-i", dir / c.settings, "-ip"}), 0) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"),
                  "cannot read the link file \"" + asked + "\": cannot open the link file: cannot open \"" + asked +
                      "\": " + missing + " (\"" + dir / c.there + ": a name here is compared as written)\n")
            << c.name;
        const std::string project = c.settings.substr(0, c.settings.rfind('.')) + ".rvt";
        EXPECT_FALSE(fs::exists(dir / project)) << c.name;
    }
}

// So every file that Partsmith is given, and the link file named after its input: each is told
// the file there in another letter case, or in characters that look like its name's.
TEST(CommandLine, EachFilePartsmithIsGivenIsToldANameBesideItThatIsWrittenOtherwise) {
    fetest::TempDir dir;
    for (const auto& e : fs::directory_iterator(PARTSMITH_SAMPLE_DIR))
        fs::copy_file(e.path(), dir / e.path().filename().string());
    fs::create_symlink("loop", dir / "loop");
    const std::string missing = std::strerror(ENOENT), compared = ": a name here is compared as written)\n";
    const std::string looks = "a name that looks like the one asked for, as Unicode's confusables have it, but ";
    const std::string targets = dir / "targets.xml", mapping = dir / "mapping.xml", parameters = dir / "parameters.xml";
    auto opens = [&](const std::string& asked, const std::string& there) {
        return "cannot open \"" + dir / asked + "\": " + missing + " (\"" + dir / there + "\" is there, ";
    };
    auto cannot = [&](const std::string& what, const std::string& asked, const std::string& there) {
        return "cannot " + what + " \"" + dir / asked + "\": " + opens(asked, there);
    };
    struct Case {
        const char* name;
        std::vector<std::string> files;  // after -i
        std::string said;
    };
    for (const auto& c : std::vector<Case>{
             {"the targets, a Cyrillic letter",
              {dir / "model.dwg", dir / "t\u0430rgets.xml", "All", "All"},
              cannot("load the targets file", "t\\u0430rgets.xml", "targets.xml") + looks +
                  "writes \"a\" where the name asked for writes U+0430 CYRILLIC SMALL LETTER A" + compared},
             {"the mapping, another case",
              {dir / "model.dwg", targets, dir / "Mapping.xml", "All"},
              cannot("load the mapping file", "Mapping.xml", "mapping.xml") +
                  "the same name in another letter case, writing \"m\" where the name asked for writes \"M\"" +
                  compared},
             {"the parameters, another case",
              {dir / "model.dwg", targets, mapping, dir / "PARAMETERS.xml"},
              cannot("load the parameter settings file", "PARAMETERS.xml", "parameters.xml") +
                  "the same name in another letter case, writing \"parameters\" where the name asked for writes "
                  "\"PARAMETERS\"" +
                  compared},
             {"the link file, a Greek letter",
              {dir / "m\u03bfdel.dwg", targets, mapping, parameters},
              "cannot read the link file \"" + dir / "m\\u03bfdel.PivraLinkToRevit" +
                  "\": cannot open the link file: " + opens("m\\u03bfdel.PivraLinkToRevit", "model.PivraLinkToRevit") +
                  looks + "writes \"o\" where the name asked for writes U+03BF GREEK SMALL LETTER OMICRON" + compared},
             // An input named by a URL: its folder, which the run works in, is told a URL, and the
             // path it names there; not used in its place.
             {"the input, a URL",
              {"file://" + dir / "model.PivraLinkToRevit", targets, mapping, parameters},
              "cannot use the folder \"file://" + dir.path() + "\": " + missing +
                  " (it is a URL, not a path: the path it names, \"" + dir.path() + "\", is there)\n"},
             // A file named by a URL with a fragment or a query: the path it names ends before it.
             {"the targets, a URL with a fragment",
              {dir / "model.dwg", "file://" + targets + "#top", "All", "All"},
              "cannot load the targets file \"file://" + targets + "#top\": cannot open \"file://" + targets +
                  "#top\": " + missing + " (it is a URL, not a path: the path it names, \"" + targets +
                  "\", is there)\n"},
             {"the mapping, a URL with a query",
              {dir / "model.dwg", targets, "file://" + mapping + "?v=2", "All"},
              "cannot load the mapping file \"file://" + mapping + "?v=2\": cannot open \"file://" + mapping +
                  "?v=2\": " + missing + " (it is a URL, not a path: the path it names, \"" + mapping +
                  "\", is there)\n"},
             // Nor for targets in a folder that is not there, as a slip of a folder's name leaves them.
             {"the targets, in a folder that is not there",
              {dir / "model.dwg", dir / "jobs/targets.xml", "All", "All"},
              "cannot load the targets file \"" + dir / "jobs/targets.xml" + "\": cannot open \"" +
                  dir / "jobs/targets.xml" + "\": " + missing + "\n"},
             // Nor for targets that cannot be looked at: they are told, not the cache's folder.
             {"the targets, below a link that leads to itself",
              {dir / "model.dwg", dir / "loop/targets.xml", "All", "All"},
              "cannot load the targets file \"" + dir / "loop/targets.xml" + "\": cannot open \"" +
                  dir / "loop/targets.xml" + "\": " + std::strerror(ELOOP) + "\n"},
         }) {
        std::vector<std::string> args{"-i"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.push_back("-ip");
        EXPECT_EQ(RunIn(dir, true, args), 0) << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said) << c.name;
        // No family cache is made for targets that no file has the name of (a URL's "file:", or in
        // a folder that is not there).
        EXPECT_FALSE(fs::exists(dir / "file:")) << c.name;
        EXPECT_FALSE(fs::exists(dir / "jobs")) << c.name;
    }
}

// ICU, by which a file that opens nothing is told a name beside it that looks like its own, is
// loaded only where the name or one beside it is not of ASCII alone: not where the file opens, nor
// where the folder holds only names of ASCII (the loader's own record of what it loads says so).
TEST(CommandLine, ICUIsLoadedForAFileThatOpensNothingOnlyBesideANameBeyondAscii) {
    struct Case {
        const char* name;
        std::string link;  // the link file beside "Project.xml"
        bool loaded;
    };
    for (const auto& c :
         std::vector<Case>{{"the link file opens", "Project.PivraLinkToRevit", false},
                           {"names of ASCII beside it", "Project.PivraLinkToRevit.old", false},
                           {"a name with a Cyrillic letter beside it", "Pr\u043eject.PivraLinkToRevit", true}}) {
        fetest::TempDir dir;
        fs::copy_file(std::string(OUTFEED_SAMPLE_DIR) + "/sample.xml", dir / "Project.xml");
        fs::copy_file(std::string(OUTFEED_SAMPLE_DIR) + "/sample.PivraLinkToRevit", dir / c.link);
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.extraEnv = {"LD_DEBUG=files", "XDG_STATE_HOME=" + (dir / "state"), "XDG_CACHE_HOME=" + (dir / "cache")};
        ASSERT_EQ(testkit::RunProcess(OUTFEED_BINARY, {"-i", dir / "Project.xml", "-ip"}, options).exitCode, 0)
            << c.name;
        const std::string said = fetest::ReadFile(dir / "stderr");
        // The record is there, and the run went as far as the link file.
        ASSERT_NE(said.find("file=libstdc++"), std::string::npos) << c.name << "\n" << said;
        EXPECT_EQ(said.find("cannot read the link file") == std::string::npos, c.link == "Project.PivraLinkToRevit")
            << c.name << "\n"
            << said;
        EXPECT_EQ(said.find("file=libicu") != std::string::npos, c.loaded) << c.name << "\n" << said;
    }
}

// A run that reaches no task manager tells the user who ran it by hand, when the wait ends, on
// which pipe none answered, how long it waited and why, that the run stops at its first report
// and writes none of its outputs, that -ip runs without one and which variable sets the wait,
// with the value given where it is not taken; and at its end the result, which no task manager
// received. With -ip, a log that cannot be made leaves the result to the standard error, with
// where the log would be. The results, the outputs and the exit code stay as they are.
TEST(RunWithoutItsTaskManager, IsSaidWhenTheWaitEndsAndTheResultWithIt) {
    // Short whatever TMPDIR is, so that the socket paths below it fit but for the one made too long.
    fetest::SocketDir dir;
    for (const char* sample : {OUTFEED_SAMPLE_DIR, PARTSMITH_SAMPLE_DIR})
        for (const auto& file : fs::directory_iterator(sample))
            fs::copy_file(file.path(), dir / file.path().filename());
    const std::vector<std::string> outfeed{"-i", dir / "sample.xml"},
        partsmith{"-i", dir / "model.dwg", dir / "targets.xml", dir / "mapping.xml", dir / "parameters.xml"};
    const std::string stops = "; the run stops at its first report of progress, as it starts to read the link file, "
                              "and writes none of its outputs. -ip runs without a task manager; "
                              "PIVRALINK_TASKMGR_CONNECT_TIMEOUT sets the wait, in seconds";
    auto noPeer = [&](const std::string& pipe, const std::string& why) {
        return "no task manager answered on the pipe \"" + dir / "run/pivralink/" + pipe + "\" within 0.2 seconds (" +
               why + ")" + stops + "\n";
    };
    const std::string missing = "the folder \"" + dir / "run/pivralink" + "\" is missing";
    // A socket path too long is refused at once, without the wait, with what to shorten.
    const std::string longRuntime = dir / std::string(100, 'r'), longPath = longRuntime + "/pivralink/targets";
    const std::string tooLong =
        "no task manager can be reached: the socket path \"" + longPath + "\" has " + std::to_string(longPath.size()) +
        " bytes, over the 107 that a socket's path can have: shorten the folder that "
        "XDG_RUNTIME_DIR names, \"" +
        longRuntime + "\" (" + std::to_string(longRuntime.size()) + " bytes) by " +
        std::to_string(longPath.size() - 107) + " bytes or more" + stops +
        ", but \"2s\" is not taken: it is a number in a form not taken, with the unit \"s\" (seconds "
        "are written in the digits 0 to 9, with a point before a fraction: 2)\n";
    auto noLog = [&](const std::string& notRun, const std::string& title) {
        return "no export log, so " + notRun + ": cannot use the folder \"" + dir / "sample.xml" +
               "\": Not a directory\nResult: Error, which no task manager and no log received (the log would be \"" +
               dir / ("sample.xml/pivralink/logs/Revit出力ログ[" + title + "].log") +
               "\"; XDG_STATE_HOME moves its folder)\n";
    };
    const std::string unreceived = "Result: Cancel, which no task manager received\n";
    struct Case {
        const char* name;
        bool partsmith;
        std::vector<std::string> more;
        std::string stateHome, said;
        std::function<void()> prepare = [] {};
        std::vector<std::string> env = {};  // beside and over those of every case
    };
    for (const auto& c : std::vector<Case>{
             {"Outfeed", false, {"-log"}, "state", noPeer("PivraLinkStrakePipe_sample", missing) + unreceived},
             {"Partsmith", true, {"-log"}, "state", noPeer("targets", missing) + unreceived},
             {"Outfeed without a log", false, {}, "state", noPeer("PivraLinkStrakePipe_sample", missing) + unreceived},
             {"Outfeed with a folder open to others",
              false,
              {},
              "state",
              noPeer("PivraLinkStrakePipe_sample", "the folder \"" + dir / "run/pivralink" +
                                                       "\" has mode 0755, which lets its group and others in: it must "
                                                       "be closed to everybody but its user, as with mode 0700") +
                  unreceived,
              [&] {
                  fs::create_directories(dir / "run/pivralink");
                  fs::permissions(dir / "run/pivralink", fs::perms(0755));
              }},
             {"Partsmith with a regular file for the socket",
              true,
              {},
              "state",
              noPeer("targets", "\"" + dir / "run/pivralink/targets" + "\" is a regular file, not a socket") +
                  unreceived,
              [&] {
                  fs::create_directories(dir / "run/pivralink");
                  fs::permissions(dir / "run/pivralink", fs::perms(0700));
                  dir.Write("run/pivralink/targets", "");
              }},
             {"Partsmith with a wait that is not taken",
              true,
              {},
              "state",
              tooLong + unreceived,
              [] {},
              {"XDG_RUNTIME_DIR=" + longRuntime, "PIVRALINK_TASKMGR_CONNECT_TIMEOUT=2s"}},
             {"Outfeed with -ip and no log folder",
              false,
              {"-ip", "-log"},
              "sample.xml",
              noLog("the export did not run", "sample")},
             {"Partsmith with -ip and no log folder",
              true,
              {"-ip", "-log"},
              "sample.xml",
              noLog("no family was built", "targets")},
         }) {
        // The runtime folder is there, as the system makes it at a login.
        fs::remove_all(dir / "run");
        fs::create_directory(dir / "run");
        c.prepare();
        auto before = Listing(dir.path());
        std::vector<std::string> args = c.partsmith ? partsmith : outfeed;
        args.insert(args.end(), c.more.begin(), c.more.end());
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.extraEnv = c.env;
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + (dir / "run"), "XDG_STATE_HOME=" + (dir / c.stateHome),
              "XDG_CACHE_HOME=" + (dir / "cache"), std::string("PIVRALINK_TASKMGR_CONNECT_TIMEOUT=0.2")})
            if (std::none_of(c.env.begin(), c.env.end(), [&](const std::string& x) { return nameOf(x) == nameOf(e); }))
                options.extraEnv.push_back(e);
        EXPECT_EQ(testkit::RunProcess(c.partsmith ? PARTSMITH_BINARY : OUTFEED_BINARY, args, options).exitCode, 0)
            << c.name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said) << c.name;
        // None of its outputs, as said: what is new is the lock of Outfeed's folder alone, which stays.
        auto after = Listing(dir.path());
        for (auto* names : {&before, &after}) names->erase(".pivralink-lock");
        EXPECT_EQ(after, before) << c.name;
        const std::string log =
            dir / ("state/pivralink/logs/Revit出力ログ[" + std::string(c.partsmith ? "targets" : "sample") + "].log");
        if (!c.more.empty() && c.more[0] == "-log") {
            EXPECT_TRUE(fetest::ReadFile(log).ends_with("\nResult: Cancel\n")) << c.name;
        }
        fs::remove_all(dir / "state");
    }
}

}  // namespace
