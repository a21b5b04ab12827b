// Partsmith's cache-information file, as the family run writes it.
#include <gtest/gtest.h>

#include "MadeOutput.h"
#include "TempDir.h"
#include "kelvane/files/Folders.h"
#include "kelvane/files/Paths.h"
#include "partsmith/PartsmithCacheInfo.h"

using namespace partsmith;
using fetest::TempDir;

namespace {

TEST(CacheInfo, WritesTheDocument) {
    TempDir dir;
    // Given in capitals, while the document expected below has the letters in lower case.
    auto guid = kelvane::math::GUID::Parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE").Value();
    // The first entry has a type, a group and a GUID that are written by name or value. The second
    // takes the other ways: its group -77 is written as the bare number, and its empty GUID as
    // zeros in full length.
    std::vector<kelvane::StrakeParameterInfo> infos{{"Parts.Flow", "Kelvane_Flow", 1, 0, guid},
                                                    {"HyperLink.U", "U", 8, -77, {}}};
    PartsmithCacheInfo info("Pivra_9", "PivraLinkStrake 1.0.0.0", -2001140, infos);
    infos.clear();  // the object holds its own copies
    // Saved as the family run saves it, into the cache's folders made first.
    kelvane::Error why;
    // The folder is made first, and a failure there ends the save before the file is tried, so
    // that `why` keeps the folder's error. Each call assigns `why` anew, so no error of an earlier
    // save is left in it.
    auto save = [&](const PartsmithCacheInfo& what, const std::string& file) {
        why = kelvane::files::MakeFolders(kelvane::files::SplitPath(file).first);
        return !why && fetest::Saved(what, file, &why);
    };
    std::string file = dir / "sub/Pump.xml";
    // An older document goes to the same path first, so the save after it has to replace a file
    // that is there; the comparison of the whole text would show anything left of the old one.
    ASSERT_TRUE(save(PartsmithCacheInfo("old", "old", 1, {}), file));
    ASSERT_TRUE(save(info, file));
    EXPECT_EQ(fetest::ReadFile(file), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                                      "<root xmlns=\"urn:kelvane:pivralink\">\n"
                                      "  <Composer>Pivra_9</Composer>\n"
                                      "  <Manufacturer>PivraLinkStrake 1.0.0.0</Manufacturer>\n"
                                      "  <FamilyCategory>BIC_MechanicalEquipment</FamilyCategory>\n"
                                      "  <ParameterInfos>\n"
                                      "    <Info>\n"
                                      "      <Key>Parts.Flow</Key>\n"
                                      "      <Name>Kelvane_Flow</Name>\n"
                                      "      <Type>Text</Type>\n"
                                      "      <Group>None</Group>\n"
                                      "      <Guid>aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee</Guid>\n"
                                      "    </Info>\n"
                                      "    <Info>\n"
                                      "      <Key>HyperLink.U</Key>\n"
                                      "      <Name>U</Name>\n"
                                      "      <Type>URL</Type>\n"
                                      "      <Group>-77</Group>\n"
                                      "      <Guid>00000000-0000-0000-0000-000000000000</Guid>\n"
                                      "    </Info>\n"
                                      "  </ParameterInfos>\n"
                                      "</root>\n");
    // A category written by its number, unlike -2001140 above, which becomes a BIC_ name; without
    // parameters the list is a single closed element.
    PartsmithCacheInfo empty("c", "m", 12345, {});
    ASSERT_TRUE(save(empty, dir / "e.xml"));
    EXPECT_NE(fetest::ReadFile(dir / "e.xml").find("<FamilyCategory>12345</FamilyCategory>\n  <ParameterInfos />"),
              std::string::npos);
    // A folder that cannot be created: a file stands in its place.
    dir.Write("blocker", "");
    // The folder part of this path is "blocker" itself, so the error names that and not x.xml.
    EXPECT_FALSE(save(empty, dir / "blocker/x.xml"));
    EXPECT_EQ(why.Text(), "cannot make the folder " + kelvane::Quoted(dir / "blocker") + ": Not a directory");
}

}  // namespace
