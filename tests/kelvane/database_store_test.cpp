// The database store: the files it saves and opens, the form of their numbers, files of an
// earlier version, and the faults of a file placed and said.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Databases.h"
#include "Looked.h"
#include "MadeOutput.h"
#include "TempDir.h"
#include "database/ElementJson.h"
#include "database/OrderedBlocks.h"
#include "kelvane/Database.h"

using namespace kelvane;
using fetest::Databases;

namespace {

TEST_F(Databases, SaveAndLoadRoundTrip) {
    {
        StrakeBmTransaction t(db);
        t.Start();
        int64_t id;
        db.CreateFamilyParameter("A", "d", 8, 3, math::GUID::Parse("0123abcd-0000-1111-2222-333344445555").Value(), id);
        // An open transaction must not be saved half-done.
        EXPECT_FALSE(fetest::Saved(db, dir / "f.rfa"));
        t.Commit();
    }
    ASSERT_TRUE(fetest::Saved(db, dir / "f.rfa"));
    StrakeBmFamilyDatabase back;
    ASSERT_TRUE(back.LoadFile(dir / "f.rfa"));
    ASSERT_EQ(back.Content().elements.size(), 2u);
    EXPECT_EQ(ElementJson(back.Content().elements[1].data)["guid"], "0123abcd-0000-1111-2222-333344445555");
    EXPECT_EQ(back.Content().category, -2001140);
    // A family file nests whole into another database.
    StrakeBmTransaction t(back);
    t.Start();
    int64_t family, instance;
    ASSERT_TRUE(back.LoadFamily(dir / "f.rfa", family));
    ASSERT_TRUE(back.CreateFamilyInstance(family, math::Point::Empty, math::Matrix::Identity, instance));
    EXPECT_EQ(ElementJson(back.GetElement(family)->data)["content"]["elements"].size(), 2u);
    t.Commit();
    StrakeBmProjectDatabase project;
    EXPECT_FALSE(fetest::ResultAlone(project.LoadFile(dir / "f.rfa"), project));  // not a project
    EXPECT_FALSE(fetest::ResultAlone(back.LoadFile(dir / "missing.rfa"), back));
    EXPECT_FALSE(fetest::ResultAlone(
        back.LoadFile(dir.Write("junk.rfa",
                                "{\"format\":\"kelvane-database\",\"version\":1,"
                                "\"kind\":\"family\",\"nextId\":2,\"elements\":[{\"id\":5,\"type\":\"x\"}]}")),
        back));
}

// Numbers are written as files written before have them, with the shortest digits that read back
// as the same number: a table of the forms, and random numbers, none of which comes out longer
// than the JSON library of the tests writes it.
TEST_F(Databases, NumbersAreWrittenAsEarlierFilesHaveThem) {
    constexpr double kMax = std::numeric_limits<double>::max();
    const std::vector<std::pair<double, std::string>> table{
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.0, "1.0"},
        {-0.0025, "-0.0025"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1e-7, "1e-07"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1.5e15, "1.5e+15"},
        {1e21, "1e+21"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5e-324, "5e-324"},
        {2.225073858507201e-308, "2.225073858507201e-308"},  // the least and greatest denormals
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {kMax, "1.7976931348623157e+308"},
        {-kMax, "-1.7976931348623157e+308"}};
    std::vector<double> values;
    for (const auto& [value, text] : table) values.push_back(value);
    std::mt19937_64 bits(80);
    while (values.size() < table.size() + 2000) {
        double d = std::bit_cast<double>(bits());
        if (std::isfinite(d)) values.push_back(d);
    }
    // Numbers of a few decimals, of every size from 1e-4 to 1e13, and the doubles on each side of
    // them, each as the standard library's shortest digits lay it out: the writer makes the digits
    // of those below 1e9 with four decimals or fewer itself.
    auto laidOut = [](double v) {
        char buf[64];
        char* end = buf;
        if (std::signbit(v)) *end++ = '-';
        v = std::fabs(v);
        if (v >= 1e-4 && v < 1e15) {
            end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::fixed).ptr;
            if (std::find(buf, end, '.') == end) end = std::copy_n(".0", 2, end);
        } else {
            end = std::to_chars(end, buf + sizeof buf, v, std::chars_format::scientific).ptr;
        }
        return std::string(buf, end);
    };
    const size_t fewFrom = values.size();
    for (double d : {999999999.9999, 1e9, 1e9 - 1, 0.0001, 0.00011, 12.5, -3.25, 0.1 + 0.2, 5e-5}) values.push_back(d);
    for (int i = 0; i < 800; ++i) {
        const double scale[] = {1, 10, 100, 1000, 10000, 100000};
        const double d = static_cast<double>((bits() % 10'000'000'000'000'000ULL) >> (bits() % 64)) / scale[i % 6];
        for (double v : {d, std::nextafter(d, 0.0), std::nextafter(d, 1e300), -d})
            if (v >= 1e-4 || v <= -1e-4) values.push_back(v);
    }
    StrakeBmProjectDatabase project;
    {
        StrakeBmTransaction t(project);
        ASSERT_TRUE(t.Start());
        int64_t id;
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(project.CreateLevel("L" + std::to_string(i), values[i], id));
        ASSERT_TRUE(t.Commit());
    }
    ASSERT_TRUE(fetest::Saved(project, dir / "n.rvt"));
    const std::string file = fetest::ReadFile(dir / "n.rvt");
    auto written = [&](size_t i) {
        const std::string after = ",\"name\":\"L" + std::to_string(i) + "\"}";
        size_t end = file.find(after), begin = file.rfind(':', end);
        return end == std::string::npos ? std::string() : file.substr(begin + 1, end - begin - 1);
    };
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(written(i), table[i].second);
    for (size_t i = fewFrom; i < values.size(); ++i) EXPECT_EQ(written(i), laidOut(values[i]));
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string text = written(i);
        EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<uint64_t>(values[i]))
            << text;
        EXPECT_LE(text.size(), nlohmann::json(values[i]).dump().size()) << text;
    }
}

// Whether `save` succeeds in a child process that the modes of files bind, root too: it lacks
// the capabilities that let root write and read past any mode.
bool SavesUnderTheModes(const std::function<bool()>& save) {
    pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            data[0].effective &= ~(1u << cap);
            data[0].permitted &= ~(1u << cap);
        }
        if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the capabilities could not be dropped";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(Databases, AFailedSaveLeavesTheOldFile) {
    std::string target = dir.Write("ro/f.rfa", "old");
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0500), 0);
    bool saved = SavesUnderTheModes([&] { return fetest::Saved(db, target); });
    chmod((dir / "ro").c_str(), 0700);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fetest::ReadFile(target), "old");
    EXPECT_FALSE(fetest::Saved(db, dir / "no/such/folder/f.rfa"));
    dir.Write("dir.rfa/x", "");
    Error why;
    EXPECT_FALSE(fetest::Saved(db, dir / "dir.rfa", &why));  // a folder stands in the way
    EXPECT_TRUE(fetest::Failed(why));
}

// Files that an earlier version wrote open, and a save gives them back byte for byte.
TEST_F(Databases, FilesOfAnEarlierVersionOpenAndSaveUnchanged) {
    const std::string folder = EARLIER_FILES_DIR;
    for (const char* name : {"shapes.rvt", "family.rfa", "polymesh-family.rfa"}) {
        std::string earlier = fetest::ReadFile(folder + "/" + name);
        ASSERT_FALSE(earlier.empty()) << name;
        std::unique_ptr<StrakeBmDatabase> opened;
        if (std::string(name).ends_with(".rvt")) opened = std::make_unique<StrakeBmProjectDatabase>();
        else opened = std::make_unique<StrakeBmFamilyDatabase>();
        ASSERT_TRUE(opened->LoadFile(folder + "/" + name)) << name << ": " << opened->Failure().Text();
        ASSERT_TRUE(fetest::Saved(*opened, dir / name)) << name;
        EXPECT_EQ(fetest::ReadFile(dir / name), earlier) << name;
    }
    // What the file holds is read, not only kept: the nested family of the family.
    StrakeBmFamilyDatabase family;
    ASSERT_TRUE(family.LoadFile(folder + "/family.rfa"));
    const DatabaseElement* nested = family.GetElement(17);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->kind, ElementKind::Family);
    EXPECT_EQ(ElementJson(nested->data)["content"]["elements"].size(), 4u);
}

// A malformed template says the member, as a path in the document, and what was expected there.
TEST_F(Databases, AMalformedFileSaysWhereAndWhatWasExpected) {
    auto file = [](const std::string& fields, const std::string& elements) {
        return R"({"format":"kelvane-database","version":1,"kind":"family",)" + fields + "\"elements\":[\n" + elements +
               "]}";
    };
    const std::string plane = R"({"id":1,"type":"referencePlane"})";
    struct Case {
        std::string json;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"{\"format\":", "not JSON: line 1, column 11: an array or object is not closed"},
             {file(R"("nextId":3,)", plane + R"(,{"id":2,"type":7})"),
              "malformed database file: line 2, column 49: member /elements/1/type: expected a string, found 7"},
             {file(R"("category":"pipe","nextId":2,)", plane),
              "malformed database file: line 1, column 69: member /category: expected a whole number from "
              "-2147483648 to 2147483647, found \"pipe\""},
             {file(R"("nextId":2,)", R"({"type":"referencePlane"})"),
              "malformed database file: line 2, column 1: member /elements/0: missing \"id\""},
             {file(R"("nextId":3,)", plane + R"(,{"id":2,"type":"level","data":[]})"),
              "malformed database file: line 2, column 64: member /elements/1/data: expected an object, found []"},
             {file(R"("nextId":3,)", R"({"id":2,"type":"level"},)" + plane),
              "malformed database file: line 2, column 31: member /elements/1/id: expected an id above the one before "
              "it"},
             {file(R"("nextId":1,)", plane), "malformed database file: line 2, column 7: member /elements/0/id: "
                                             "expected an id from 1 to nextId - 1 (0)"},
             // A reference plane's normal is a point, whether the element's type comes before its data or after.
             {file(R"("nextId":2,)", R"({"id":1,"type":"referencePlane","data":{"name":"a","normal":[1,0]}})"),
              "malformed database file: line 2, column 61: member /elements/0/data/normal: expected a point: an array "
              "of "
              "three numbers, found [1,0]"},
             {file(R"("nextId":2,)", R"({"data":{"normal":[1,0]},"id":1,"type":"referencePlane"})"),
              "malformed database file: line 2, column 19: member /elements/0/data/normal: expected a point: an array "
              "of "
              "three numbers, found [1,0]"},
             {file(R"("nextId":2,)", plane) + "\n x", "not JSON: line 3, column 2: text after the end of the document"},
             {file(R"("nextId":2,)", plane) + "}", "not JSON: line 2, column 35: text after the end of the document"},
             {R"({"format":"kelvane-database","version":2,"kind":"family","elements":[]})",
              "line 1, column 40: member /version: not a database file of version 1: expected 1, found 2"},
         }) {
        StrakeBmFamilyDatabase family;
        EXPECT_FALSE(family.LoadFile(dir.Write("bad.rfa", c.json))) << c.json;
        EXPECT_EQ(family.Failure().Text(), c.error) << c.json;
    }
    // What is no reference plane may hold a normal of any form, and a byte-order mark is taken.
    StrakeBmFamilyDatabase family;
    EXPECT_TRUE(family.LoadFile(dir.Write(
        "ok.rfa", "\xEF\xBB\xBF" + file(R"("nextId":2,)", R"({"id":1,"type":"level","data":{"normal":[1,0]}})"))))
        << family.Failure().Text();
}

// Ids of a stand-in database file are read whole and in range before any arithmetic on them.
TEST_F(Databases, IdsFromAFileAreCheckedBeforeArithmetic) {
    auto file = [&](const std::string& nextId, const std::string& id, const std::string& category = "-1") {
        return dir.Write("p.rvt", R"({"format":"kelvane-database","version":1,"kind":"project","category":)" +
                                      category + R"(,"nextId":)" + nextId + R"(,"elements":[{"id":)" + id +
                                      R"(,"type":"level","data":{}}]})");
    };
    StrakeBmProjectDatabase project;
    for (auto [nextId, id, category] : std::vector<std::array<std::string, 3>>{{"18446744073709551615", "1", "-1"},
                                                                               {"9223372036854775808", "1", "-1"},
                                                                               {"3.5", "1", "-1"},
                                                                               {"3", "1.5", "-1"},
                                                                               {"3", "\"1\"", "-1"},
                                                                               {"3", "-18446744073709551615", "-1"},
                                                                               {"3", "1", "8589934597"},
                                                                               {"3", "1", "0.5"},
                                                                               {"-1", "1", "-1"}})
        EXPECT_FALSE(fetest::ResultAlone(project.LoadFile(file(nextId, id, category)), project))
            << nextId << " " << id << " " << category;
    // The largest id the file may give leaves no room for another element.
    ASSERT_TRUE(project.LoadFile(file("9223372036854775807", "9223372036854775806")));
    StrakeBmTransaction t(project);
    t.Start();
    int64_t created = 0;
    // No fault of the element: raised, so that no caller takes it for one it may pass over.
    EXPECT_THROW(project.CreateLevel("2F", 0, created), std::runtime_error);
    EXPECT_THROW(project.CreateMatrialElement(1, created), std::runtime_error);
    t.Commit();
    EXPECT_EQ(project.Content().elements.size(), 1u);
    EXPECT_EQ(project.Content().nextId, INT64_MAX);
}

// The blocks of a save are made on a few threads and used in their order, whatever thread made
// each, with no more than a window of them made ahead; a use that asks to stop stops the making,
// and a block that fails to be made raises its failure on the calling thread.
TEST(OrderedBlocks, BlocksAreUsedInTheirOrderAndAStopOrAFailureEndsThem) {
    for (size_t threads : {1, 2, 4}) {
        for (size_t blocks : {0, 1, 2, 9, 40}) {
            const std::string name = std::to_string(blocks) + " blocks on " + std::to_string(threads) + " threads";
            std::atomic<size_t> started = 0;
            size_t ahead = 0;
            std::vector<size_t> used;
            auto make = [&](size_t b, std::string& out) {
                ++started;
                out = std::to_string(b);
            };
            auto use = [&](const std::string& text) {
                ahead = std::max(ahead, started - used.size());
                used.push_back(std::stoul(text));
                return true;
            };
            EXPECT_TRUE(kelvane::ForEachBlockInOrder(blocks, threads, make, use)) << name;
            std::vector<size_t> all(blocks);
            for (size_t b = 0; b < blocks; ++b) all[b] = b;
            EXPECT_EQ(used, all) << name;
            EXPECT_LE(ahead, threads <= 1 ? 1 : 2 * threads) << name;
            if (blocks == 0) continue;

            const size_t last = blocks / 2;
            used.clear();
            EXPECT_FALSE(kelvane::ForEachBlockInOrder(blocks, threads, make, [&](const std::string& text) {
                used.push_back(std::stoul(text));
                return used.back() != last;
            })) << name;
            all.resize(last + 1);
            EXPECT_EQ(used, all) << name;

            used.clear();
            auto failing = [&](size_t b, std::string& out) {
                if (b == last) throw std::runtime_error("block " + std::to_string(b));
                out = std::to_string(b);
            };
            try {
                kelvane::ForEachBlockInOrder(blocks, threads, failing, use);
                ADD_FAILURE() << name << ": no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "block " + std::to_string(last)) << name;
            }
            EXPECT_LE(used.size(), last) << name;
            for (size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], i) << name;
        }
    }
}

}  // namespace
