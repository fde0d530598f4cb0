// The package library as a host sees it: loaded at run time by a program on vcl40 and
// VCLDB40 that links none of the package, its units run once however often it is loaded,
// installed through its units' Register procedures, described by its resources.
#include "Packages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Resources.h"
#include "Vcl40.h"
#include "../Environment.h"

namespace {

using Resources::RT_BITMAP;
using Resources::RT_GROUP_ICON;
using Resources::RT_ICON;
using Resources::RT_RCDATA;
using Resources::RT_VERSION;

const std::string Description = "VerrTools Components Package by Tomas Verr\xE8";

using SysUtils::GetLE16;
using SysUtils::GetLE32;
std::int32_t LeInt(std::string_view S, std::size_t At) { return static_cast<std::int32_t>(GetLE32(S, At)); }

// The sections that the package's own units run, in order: "+Unit" and "-Unit".
std::vector<std::string> Sections;
void TraceSections(const System::TPackageInfoTable& Table, const System::TUnitSection& Unit, bool Initializing) {
  if (std::string_view(Table.Name) == "VerR400") Sections.push_back((Initializing ? "+" : "-") + std::string(Unit.Name));
}

class Verr400Test : public ::testing::Test {
protected:
  // A program built with run-time packages starts the component library; the package
  // brings VCLDB40 along.
  static void SetUpTestSuite() { System::PackageLoad(Vcl40::PackageInfo()); }
  static void TearDownTestSuite() { System::PackageUnload(Vcl40::PackageInfo()); }
  void SetUp() override {
    Sections.clear();
    System::UnitSectionTrace = &TraceSections;
  }
  void TearDown() override { System::UnitSectionTrace = nullptr; }

  // The resource as the package's module holds it in memory.
  static std::string_view Find(System::HMODULE Package, const Resources::TResourceId& Name,
                               const Resources::TResourceId& Type) {
    Resources::HRSRC found = Resources::FindResource(Package, Name, Type);
    return found ? Resources::LoadResource(Package, found) : std::string_view();
  }
};

}  // namespace

TEST_F(Verr400Test, LoadingAgainRunsNoSectionAndKeepsTheInstanceCount) {
  System::HMODULE first = Packages::LoadPackage(VERR400_LIBRARY);
  EXPECT_EQ(Sections, (std::vector<std::string>{"+SysInit", "+VerrAppX", "+VerrRV", "+VerrGrid", "+VerR400"}));
  auto* count = static_cast<std::int32_t*>(Packages::GetProcAddress(first, "_ZN8VerrAppX11AppExtCountE"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, 0);
  // Classes come from the package by name alone, without registering them on a palette.
  std::unique_ptr<Classes::TComponent> appExt(Classes::FindClass("TVerrAppExt").Create(nullptr));
  EXPECT_EQ(*count, 1);
  EXPECT_TRUE(Classes::PalettePages().empty());

  System::HMODULE second = Packages::LoadPackage(VERR400_LIBRARY);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Sections.size(), 5u);
  EXPECT_EQ(*count, 1);

  Packages::UnloadPackage(second);
  EXPECT_EQ(Sections.size(), 5u);
  appExt.reset();
  Packages::UnloadPackage(first);
  EXPECT_EQ(Sections, (std::vector<std::string>{"+SysInit", "+VerrAppX", "+VerrRV", "+VerrGrid", "+VerR400",
                                                "-VerR400", "-VerrGrid", "-VerrRV", "-VerrAppX", "-SysInit"}));
  EXPECT_EQ(Classes::GetClass("TVerrAppExt"), nullptr);
  EXPECT_EQ(Classes::GetClass("TDataSource"), nullptr);  // VCLDB40 went with it
}

TEST_F(Verr400Test, InstallingPutsThreeComponentsOnVerrtoolsEachFromItsUnitsRegister) {
  System::HMODULE package = Packages::LoadPackage(VERR400_LIBRARY);
  struct TExpected {
    const char* Unit;
    const char* ClassName;  // null: no Register procedure
  } expected[] = {
      {"VerR400", nullptr}, {"VerrAppX", "TVerrAppExt"}, {"SysInit", nullptr},
      {"VerrGrid", "TVerrDbGrid"}, {"VerrRV", "TVerrRecordView"},
  };
  // As the designer does: each contained unit that has a Register procedure, in the
  // order of the package information.
  std::vector<Packages::TPackageUnit> units = Packages::GetPackageInfo(VERR400_LIBRARY).Contains;
  ASSERT_EQ(units.size(), std::size(expected));
  std::size_t registered = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(units[i].Name);
    EXPECT_EQ(units[i].Name, expected[i].Unit);
    Packages::TRegisterProc proc = Packages::GetRegisterProc(package, units[i].Name);
    if (!expected[i].ClassName) {
      EXPECT_EQ(proc, nullptr);
      continue;
    }
    ASSERT_NE(proc, nullptr);
    proc();
    const std::vector<Classes::TPaletteEntry>& palette = Classes::RegisteredComponents();
    ASSERT_EQ(palette.size(), ++registered);
    EXPECT_EQ(palette.back().Page, "Verrtools");
    EXPECT_EQ(palette.back().ComponentClass->ClassName, expected[i].ClassName);
  }
  std::vector<Classes::TPalettePage> pages = Classes::PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "Verrtools");
  EXPECT_EQ(pages[0].Classes.size(), registered);

  Packages::UnloadPackage(package);
  EXPECT_TRUE(Classes::PalettePages().empty());
}

TEST_F(Verr400Test, ExportsTheEntryPointsUnitsAndClassesUnderTheirCompiledNames) {
  System::HMODULE package = Packages::LoadPackage(VERR400_LIBRARY);
  for (const char* symbol : {
           "Initialize", "Finalize", "GetPackageInfoTable",
           "_ZN7Verr40011PackageInfoEv",                          // Verr400::PackageInfo()
           "_ZN8VerrAppX14InitializationEv",                      // VerrAppX::Initialization()
           "_ZN8VerrAppX8RegisterEv",                             // VerrAppX::Register()
           "_ZTVN8VerrAppX11TVerrAppExtE",                        // its class's virtual table
           "_ZTIN8VerrAppX11TVerrAppExtE",                        // its type information
           "_ZN8VerrAppX11TVerrAppExt15StaticClassInfoEv",        // its published class record
           "_ZN8VerrAppX11TVerrAppExtC1EPN7Classes10TComponentE",  // its constructor
           "_ZN8VerrAppX11TVerrAppExt15IconTrayWndProcERN8Messages8TMessageE",
           "_ZN6VerrRV14InitializationEv", "_ZN6VerrRV8RegisterEv",
           "_ZTVN6VerrRV15TVerrRecordViewE", "_ZTIN6VerrRV15TVerrRecordViewE",
           "_ZN6VerrRV15TVerrRecordView15StaticClassInfoEv",
           "_ZN6VerrRV15TVerrRecordViewC1EPN7Classes10TComponentE",
           "_ZN6VerrRV15TVerrRecordView13SetDataSourceEPN2DB11TDataSourceE",
           "_ZNK6VerrRV15TVerrRecordView13GetDataSourceEv",
           "_ZN6VerrRV15TVerrRecordView8DrawCellEiiN7Windows5TRectEN6System4TSetIN5Grids21TGridDrawStateElementEEE",
           "_ZN8VerrGrid14InitializationEv", "_ZN8VerrGrid8RegisterEv",
           "_ZTVN8VerrGrid11TVerrDbGridE", "_ZTIN8VerrGrid11TVerrDbGridE",
           "_ZN8VerrGrid11TVerrDbGrid15StaticClassInfoEv",
           "_ZN8VerrGrid11TVerrDbGridC1EPN7Classes10TComponentE",
           "_ZN8VerrGrid11TVerrDbGrid14SetLinesPerRowEi",
           "_ZN8VerrGrid11TVerrDbGrid13LayoutChangedEv",
       }) {
    SCOPED_TRACE(symbol);
    EXPECT_NE(Packages::GetProcAddress(package, symbol), nullptr);
  }
  // Only its own: what the libraries it requires export is theirs.
  EXPECT_EQ(Packages::GetProcAddress(package, "_ZN6Vcl4011PackageInfoEv"), nullptr);
  Packages::UnloadPackage(package);
}

TEST_F(Verr400Test, PackageInformationHoldsTheTableByteForByte) {
  std::string expected("\x01\x00\x00\x4C" "\x02\x00\x00\x00", 8);
  // The platform's one-byte hashes of the names (Packages::PackageNameHash).
  auto name = [&](char Hash, const char* Name) { expected += Hash, expected += Name, expected += '\0'; };
  name('\x8A', "VCLDB40");
  name('\x0A', "vcl40");
  expected += std::string("\x05\x00\x00\x00", 4);
  for (auto [flags, hash, unit] : {std::tuple{'\x03', '\x60', "VerR400"}, std::tuple{'\0', '\x0A', "VerrAppX"},
                                   std::tuple{'\0', '\x8B', "SysInit"}, std::tuple{'\0', '\xB4', "VerrGrid"},
                                   std::tuple{'\0', '\x1C', "VerrRV"}}) {
    expected += flags;
    name(hash, unit);
  }
  expected += '\0';

  bool found = false;
  for (const Resources::TResourceData& r : Resources::ParseResourceSection(Resources::ReadResourceSection(VERR400_LIBRARY)))
    if (r.Type == RT_RCDATA && r.Name == Resources::TResourceId("PACKAGEINFO")) {
      found = true;
      EXPECT_EQ(r.Language, Resources::LANG_NEUTRAL);
      EXPECT_EQ(r.Data, expected);
    }
  EXPECT_TRUE(found);
}

TEST_F(Verr400Test, DescriptionVersionAndIconAreThere) {
  // The description opens the read-only data of the file, 8-bit and zero-terminated.
  EXPECT_EQ(Resources::ReadFileSection(VERR400_LIBRARY, ".rodata").substr(0, Description.size() + 1),
            Description + '\0');

  System::HMODULE package = Packages::LoadPackage(VERR400_LIBRARY);
  std::string_view description = Find(package, "DESCRIPTION", RT_RCDATA);
  ASSERT_EQ(description.size(), 90u);  // 43 characters and two zero characters, 16 bits each
  for (std::size_t i = 0; i < Description.size(); ++i)
    EXPECT_EQ(GetLE16(description, 2 * i), static_cast<unsigned char>(Description[i])) << i;
  EXPECT_EQ(description.substr(86), std::string_view("\0\0\0\0", 4));
  EXPECT_NE(Find(package, "PACKAGEOPTIONS", RT_RCDATA).find("Description=" + Description + "\r\n"),
            std::string_view::npos);

  // VS_VERSION_INFO's fixed part: file and product version 1.0.0.0.
  std::string_view version = Find(package, std::uint16_t{1}, RT_VERSION);
  ASSERT_GE(version.size(), 40u + 52u);
  EXPECT_EQ(GetLE32(version, 40), 0xFEEF04BDu);
  EXPECT_EQ(version.substr(48, 16), std::string_view("\0\0\1\0\0\0\0\0\0\0\1\0\0\0\0\0", 16));
  EXPECT_NE(version.find(std::string_view("C\0o\0m\0p\0a\0n\0y\0N\0a\0m\0e\0\0\0", 24)), std::string_view::npos);

  // One image of 32 x 32 in 16 colours, 4 bits a pixel, in US English.
  Resources::HRSRC group = Resources::FindResource(package, "MAINICON", RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Resources::ResourceLanguage(group), 1033);
  std::string_view entries = Resources::LoadResource(package, group);
  ASSERT_EQ(entries.size(), 6u + 14u);
  EXPECT_EQ(GetLE16(entries, 4), 1u);
  EXPECT_EQ(entries.substr(6, 3), std::string_view("\x20\x20\x10", 3));
  EXPECT_EQ(GetLE16(entries, 12), 4u);
  std::string_view image = Find(package, static_cast<std::uint16_t>(GetLE16(entries, 18)), RT_ICON);
  ASSERT_GE(image.size(), 40u);
  EXPECT_EQ(LeInt(image, 4), 32);
  EXPECT_EQ(LeInt(image, 8), 64);  // the picture and its mask
  Packages::UnloadPackage(package);
}

TEST_F(Verr400Test, PaletteBitmapsAreFoundByNameWhateverTheUsersLanguage) {
  static const std::uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  struct TCase {
    const char* Name;
    int Size;
    std::uint16_t Language;
    int GroundIndex;                 // the bottom-left pixel, which the designer shows transparent
    int TriangleX, TriangleY;        // a pixel inside the yellow triangle at the top right
  } cases[] = {
      {"TVerrRecordView", 24, 1033, 7, 18, 4},
      {"TVerrDbGrid", 24, 1033, 7, 18, 4},
      {"TVerrAppExt", 20, 1040, 15, 16, 3},
  };
  for (const char* locale : {"it_IT.UTF-8", "de_DE.UTF-8", "C"}) {
    TEnvironment user("LC_ALL", locale);
    System::HMODULE package = Packages::LoadPackage(VERR400_LIBRARY);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " for " + locale);
      Resources::HRSRC found = Resources::FindResource(package, std::string_view(c.Name), RT_BITMAP);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(Resources::ResourceLanguage(found), c.Language);
      std::string_view dib = Resources::LoadResource(package, found);
      int rowBytes = (c.Size * 4 + 31) / 32 * 4;
      ASSERT_EQ(dib.size(), 40u + 64u + static_cast<std::size_t>(rowBytes * c.Size));
      EXPECT_EQ(LeInt(dib, 0), 40);
      EXPECT_EQ(LeInt(dib, 4), c.Size);
      EXPECT_EQ(LeInt(dib, 8), c.Size);  // positive: bottom-up
      EXPECT_EQ(GetLE16(dib, 14), 4u);      // bits a pixel
      EXPECT_EQ(GetLE32(dib, 16), 0u);      // uncompressed
      for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(GetLE32(dib, 40 + 4 * i), palette[i]) << i;
      // Row y from the top is stored at height - 1 - y: the bottom row first.
      auto pixel = [&](int X, int Y) {
        auto byte = static_cast<unsigned char>(dib[static_cast<std::size_t>(104 + (c.Size - 1 - Y) * rowBytes + X / 2)]);
        return X % 2 ? byte & 0x0F : byte >> 4;
      };
      EXPECT_EQ(pixel(0, c.Size - 1), c.GroundIndex);
      EXPECT_EQ(pixel(c.TriangleX, c.TriangleY), 11);  // yellow
    }
    Packages::UnloadPackage(package);
  }
}
