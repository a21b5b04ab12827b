// The settings files of both programs against hostile files, through the loaders the programs
// call. The first byte of an input picks the file (modulo 4: targets, family mapping, parameter
// settings, export settings), the rest is the file. A loader answers with its result; only the
// family mapping raises, and only the conversion error of a text. Every refusal says where in
// the file it stands.
#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "fuzz_check.h"
#include "kelvane/Math.h"
#include "outfeed/RvtExportSettings.h"
#include "partsmith/PartsmithSettings.h"

namespace {

// The file as written, to check a refusal's place against.
std::string input;

// The refusal names a line and a column that the file can hold, whatever its encoding: no more
// lines than it has line-end bytes, no column past its size.
void checkPlaced(const std::string& refusal) {
  static const std::regex place("line ([0-9]+), column ([0-9]+)");
  std::smatch m;
  FUZZ_CHECK(std::regex_search(refusal, m, place), "a refusal names a line and a column");
  const size_t lineEnds = static_cast<size_t>(std::count(input.begin(), input.end(), '\n') +
                                              std::count(input.begin(), input.end(), '\r'));
  const std::string line = m[1], column = m[2];
  FUZZ_CHECK(line.size() < 12 && column.size() < 12, "a place is a small number");
  FUZZ_CHECK(std::stoull(line) >= 1 && std::stoull(line) <= lineEnds + 1, "a refusal's line is in the file");
  FUZZ_CHECK(std::stoull(column) >= 1 && std::stoull(column) <= input.size() + 1, "a refusal's column is in the file");
}

void targets(const std::string& path) {
  partsmith::PartsmithTargets t;
  std::string error;
  if (t.Load(path, &error, [](const std::string&) {}))
    (void)t.Contains("{00000000-0000-0000-0000-000000000000}");
  else
    checkPlaced(error);
}

void mapping(const std::string& path) {
  partsmith::PartsmithMapping m;
  try {
    std::string error;
    if (!m.OpenXMLFile(path, &error, [](const std::string&) {})) return checkPlaced(error);
  } catch (const kelvane::math::FormatError& e) {
    return checkPlaced(e.what());
  }
  // Every key it stored can be looked up, with and without properties and models.
  const std::map<std::string, std::string> properties{{"a", "1"}, {"b", "2"}};
  for (const auto& [key, items] : m.partsDictionary) {
    FUZZ_CHECK(!items.empty(), "a stored key has entries");
    (void)m.GetPartsMappingItem(key, "", false);
    (void)m.GetPartsMappingItem("G", "P", true, key, properties);
  }
}

void parameters(const std::string& path) {
  partsmith::PartsmithParametersSetting p;
  std::string error;
  if (!p.Load(path, &error, [](const std::string&) {})) checkPlaced(error);
  for (const auto& [key, item] : p.ParameterSettings()) {
    FUZZ_CHECK(p.ParameterSetting(key) == &item, "a stored setting is found by its key");
    (void)partsmith::PartsmithParametersSetting::IsFamilyParameter(key);
    (void)partsmith::PartsmithParametersSetting::ParameterSettingType(key);
  }
}

void exportSettings(const std::string& path) {
  outfeed::RvtExportSettings s;
  std::string error;
  if (s.Load(path, &error, [](const std::string&) {}))
    FUZZ_CHECK(s.ContentHash.size() == 64, "a loaded file has its digest");
  else
    checkPlaced(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  input.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = fuzz::writeInput("settings.xml", data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: targets(path); break;
    case 1: mapping(path); break;
    case 2: parameters(path); break;
    default: exportSettings(path); break;
  }
  return 0;
}
