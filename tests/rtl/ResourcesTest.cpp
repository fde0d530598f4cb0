// Resources: blocks of the resource section built and read back, damaged data refused, and
// resource sections read from files on disk.
#include "Resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Classes.h"

using Resources::TResourceData;
using Resources::TResourceId;

TEST(ResourcesTest, BlocksKeepTypesNamesLanguagesAndDataAndJoinOneAfterAnother) {
  // The 13 bytes of the icon are no multiple of eight and the PNG entry has no data at all, so
  // padding and empty data both have to survive the round trip. The explicit length of 3 gives the
  // first data its exact byte count.
  std::vector<TResourceData> first{
      {Resources::RT_RCDATA, TResourceId("PackageInfo"), 0, std::string("\1\2\3", 3)},
      {Resources::RT_ICON, TResourceId(std::uint16_t{7}), 1033, std::string(13, 'x')},
      {TResourceId("PNG"), TResourceId("Logo"), 1040, ""},
  };
  std::vector<TResourceData> second{{Resources::RT_VERSION, TResourceId(std::uint16_t{1}), 1033, "v"}};
  std::string block = Resources::BuildResourceBlock(first);
  EXPECT_EQ(block.size() % 8, 0u);
  EXPECT_EQ(block.substr(0, 4), "VRS1");
  // The linker joins the blocks of several objects, padded to eight bytes.
  std::string section = block + Resources::BuildResourceBlock(second) + std::string(8, '\0');
  std::vector<TResourceData> read = Resources::ParseResourceSection(section);
  // Three entries come from the first block and one from the second. The eight zero bytes at the
  // end are skipped as padding and give no fifth entry.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].Type, Resources::RT_RCDATA);
  EXPECT_EQ(read[0].Name.Name, "PACKAGEINFO");  // names are kept in upper case
  EXPECT_EQ(read[0].Name, TResourceId("packageinfo"));
  EXPECT_EQ(read[0].Data, std::string("\1\2\3", 3));
  EXPECT_EQ(read[1].Name, TResourceId(std::uint16_t{7}));
  EXPECT_EQ(read[1].Language, 1033);
  EXPECT_EQ(read[1].Data, std::string(13, 'x'));
  EXPECT_EQ(read[2].Type.ToString(), "PNG");
  EXPECT_EQ(read[2].Data, "");
  EXPECT_EQ(read[3].Type.ToString(), "#16");
  // A number and a name stay different even when they print alike: the number 7 would be shown as
  // "#7", yet it does not equal the name "#7".
  EXPECT_FALSE(TResourceId(std::uint16_t{7}) == TResourceId("#7"));
}

TEST(ResourcesTest, DamagedDataIsRefused) {
  std::string good = Resources::BuildResourceBlock({{Resources::RT_RCDATA, TResourceId("A"), 0, "data"}});
  // Overwrites bytes of a copy of the good block without changing its length, so each case damages
  // one field. Offsets below 16 fall in the block header; 16 + 12 and 16 + 16 are the name and
  // data offsets of the first entry.
  auto with = [&](std::size_t At, std::string Bytes) {
    std::string s = good;
    s.replace(At, Bytes.size(), Bytes);
    return s;
  };
  struct TCase {
    const char* Name;
    std::string Section;
  } cases[] = {
      {"no signature", with(0, "XRS1")},
      {"cut short", good.substr(0, good.size() - 8)},
      {"a block larger than the section", with(4, std::string("\xFF\0\0\0", 4))},
      {"more entries than the block holds", with(8, std::string("\x09\0\0\0", 4))},
      {"data beyond the block", with(16 + 16, std::string("\xF0\0\0\0", 4))},
      {"a name beyond the block", with(16 + 12, std::string("\xF0\0\0\0", 4))},
      {"a header cut short", std::string("VRS1\x10", 5)},
      // Read out, entries that all hold the whole block would take its size squared.
      {"data lying over each other", [&] {
         std::string two = Resources::BuildResourceBlock({{Resources::RT_RCDATA, TResourceId("A"), 0, "data"},
                                                          {Resources::RT_RCDATA, TResourceId("B"), 0, "more"}});
         // Eight little-endian bytes: a data offset of 0 and a data size equal to the whole block.
         // The size is written as one byte, which holds as long as the block stays under 256
         // bytes.
         std::string whole{'\0', '\0', '\0', '\0', static_cast<char>(two.size()), '\0', '\0', '\0'};
         // 16 bytes of header, 24 of the first entry and 16 into the second give position 56,
         // where the second entry's data offset and size lie.
         return two.replace(16 + 24 + 16, 8, whole);
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(Resources::ParseResourceSection(c.Section), Resources::EResourceError);
  }
}

TEST(ResourcesTest, FilesOnDiskShowTheirSectionWithoutBeingLoaded) {
  // This program has no resources: an ELF file without the section.
  EXPECT_EQ(Resources::ReadResourceSection("/proc/self/exe"), "");
  std::string truncated = ::testing::TempDir() + "resources_truncated";
  {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string head(40, '\0');
    self.read(head.data(), 40);
    // Forty bytes keep the ELF signature but cut the file header short. The temporary stream
    // closes at the end of the statement, so the bytes are on disk before the file is read.
    std::ofstream(truncated, std::ios::binary) << head;
  }
  EXPECT_THROW(Resources::ReadResourceSection(truncated), Resources::EResourceError);
  EXPECT_THROW(Resources::ReadResourceSection("/nonexistent/file"), Classes::EFOpenError);
}
