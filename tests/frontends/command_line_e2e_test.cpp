// Both programs given a command line they cannot use: one line saying what is missing, the
// usage, exit code 1, and nothing started.
#include <gtest/gtest.h>

#include <filesystem>

#include "TaskPeer.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(UnusableCommandLine, IsSaidInOneLineWithTheUsageAndEndsWithExitCode1) {
    const std::string partsmith =
        "usage: partsmith -i INPUT TARGETS|All MAPPING|All PARAMETER_SETTINGS|All [-ip] [-log] [-notskip] "
        "[/EN|/JP|/CN]\n";
    const std::string outfeed = "usage: outfeed -i SETTINGS [-ip] [-log] [/EN|/JP|/CN]\n";
    struct Case {
        bool partsmith;
        std::vector<std::string> args;
        std::string said;
    };
    for (const auto& c : std::vector<Case>{
             {false, {}, "-i SETTINGS is missing\n" + outfeed},
             {false, {"--help"}, "-i SETTINGS is missing\n" + outfeed},
             {false, {"-ip", "-log", "/JP", "job.xml"}, "-i SETTINGS is missing\n" + outfeed},
             {false, {"-ip", "-i"}, "after -i, SETTINGS is missing\n" + outfeed},
             {false, {"-i", "", "-ip"}, "SETTINGS after -i is empty\n" + outfeed},
             {true, {}, "-i INPUT TARGETS MAPPING PARAMETER_SETTINGS is missing\n" + partsmith},
             {true, {"--help"}, "-i INPUT TARGETS MAPPING PARAMETER_SETTINGS is missing\n" + partsmith},
             {true, {"-i", "a", "b"}, "after -i, MAPPING and PARAMETER_SETTINGS are missing\n" + partsmith},
             {true, {"-i", "a", "b", "c"}, "after -i, PARAMETER_SETTINGS is missing\n" + partsmith},
             // The last "-i" is the one that runs out.
             {true, {"-i", "a", "b", "c", "d", "-i"},
              "after -i, INPUT, TARGETS, MAPPING and PARAMETER_SETTINGS are missing\n" + partsmith},
             {true, {"-i", "", "b", "c", "d"}, "INPUT after -i is empty\n" + partsmith},
             // No value may be empty: an empty file name is no file, nor "All".
             {true, {"-i", "a", "", "c", "d"}, "TARGETS after -i is empty\n" + partsmith},
             {true, {"-i", "a", "b", "", "d", "-ip"}, "MAPPING after -i is empty\n" + partsmith},
             {true, {"-i", "a", "b", "c", ""}, "PARAMETER_SETTINGS after -i is empty\n" + partsmith},
             {true, {"-i", "", "", "c", ""}, "INPUT, TARGETS and PARAMETER_SETTINGS after -i are empty\n" + partsmith},
             // The last "-i" gives the values.
             {true, {"-i", "a", "b", "c", "d", "-i", "a", "b", "c", ""},
              "PARAMETER_SETTINGS after -i is empty\n" + partsmith}}) {
        std::string name = c.partsmith ? "partsmith" : "outfeed";
        for (const auto& a : c.args) name += " '" + a + "'";
        fetest::TempDir dir;
        testkit::RunOptions options;
        options.stderrFile = dir / "stderr";
        options.extraEnv = {"XDG_RUNTIME_DIR=" + (dir / "run"), "XDG_STATE_HOME=" + (dir / "state"),
                            "XDG_CACHE_HOME=" + (dir / "cache"), "HOME=" + (dir / "home")};
        auto r = testkit::RunProcess(c.partsmith ? PARTSMITH_BINARY : OUTFEED_BINARY, c.args, options);
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(fetest::ReadFile(dir / "stderr"), c.said) << name;
        // Nothing of the run started: no log, no cache, no folder of the task manager's.
        for (const char* folder : {"run", "state", "cache", "home"}) EXPECT_FALSE(fs::exists(dir / folder)) << name;
    }
}

}  // namespace
