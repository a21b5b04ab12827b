// The settings files of both programs against hostile files, through the loaders the programs
// call. The first byte of an input picks the file (modulo 4: targets, family mapping, parameter
// settings, export settings), the rest is the file. A loader answers with its result; only the
// family mapping raises, and only the conversion error of a text.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "kelvane/Math.h"
#include "outfeed/RvtExportSettings.h"
#include "partsmith/PartsmithSettings.h"

namespace {

void targets(const std::string& path) {
  partsmith::PartsmithTargets t;
  if (t.Load(path)) (void)t.Contains("{00000000-0000-0000-0000-000000000000}");
}

void mapping(const std::string& path) {
  partsmith::PartsmithMapping m;
  try {
    if (!m.OpenXMLFile(path)) return;
  } catch (const kelvane::math::FormatError&) {
    return;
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
  p.Load(path);
  for (const auto& [key, item] : p.ParameterSettings()) {
    FUZZ_CHECK(p.ParameterSetting(key) == &item, "a stored setting is found by its key");
    (void)partsmith::PartsmithParametersSetting::IsFamilyParameter(key);
    (void)partsmith::PartsmithParametersSetting::ParameterSettingType(key);
  }
}

void exportSettings(const std::string& path) {
  outfeed::RvtExportSettings s;
  if (s.Load(path)) FUZZ_CHECK(s.ContentHash.size() == 64, "a loaded file has its digest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzz::writeInput("settings.xml", data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: targets(path); break;
    case 1: mapping(path); break;
    case 2: parameters(path); break;
    default: exportSettings(path); break;
  }
  return 0;
}
