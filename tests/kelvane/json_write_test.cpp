// The writing of JSON files (json/JsonWrite): the form of their numbers, as the database store
// saves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Databases.h"
#include "MadeOutput.h"
#include "TempDir.h"
#include "kelvane/Database.h"

using namespace kelvane;
using fetest::Databases;

namespace {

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

}  // namespace
