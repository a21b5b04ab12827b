// The database store: the files it saves and opens, files of an earlier version, and the faults
// of a file placed and said. (The form of their numbers: json_write_test.cpp.)
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
             {"{\"format\":", "not JSON: line 1, column 11: an array or object is not closed: the file ends here, with 1 "
                            "object open"},
             {file(R"("nextId":3,)", plane + R"(,{"id":2,"type":7})"),
              "malformed database file: line 2, column 49: member /elements/1/type: expected a string, found 7"},
             {file(R"("category":"pipe","nextId":2,)", plane),
              "malformed database file: line 1, column 69: member /category: expected a whole number from "
              "-2147483648 to 2147483647, found \"pipe\""},
             {file(R"("nextId":2,)", R"({"type":"referencePlane"})"),
              "malformed database file: line 2, column 1: member /elements/0: missing \"id\""},
             // The keys are read again for a misspelling of the one missing, whatever their length.
             {file(R"("nextId":2,)", "{\"" + std::string(70000, 'k') + "\":1,\"type\":\"level\"}"),
              "malformed database file: line 2, column 1: member /elements/0: missing \"id\""},
             // A head's value is told by its start, whatever its length.
             {"{\"format\":\"" + std::string(70000, 'k') + "\",\"version\":1}",
              "line 1, column 11: member /format: not a database file of version 1: expected \"kelvane-database\", "
              "found \"" + std::string(39, 'k') + "..."},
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
