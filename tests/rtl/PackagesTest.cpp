// Packages: libraries checked before they are opened, their sections run once however often
// they are loaded, refused to unload while their components live; their resources.
#include "Packages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes.h"
#include "Resources.h"
#include "SysInit.h"
#include "Vcl40.h"
#include "../Environment.h"

using Packages::EPackageError;

namespace {

std::string Log() {
  const char* log = std::getenv("TESTPACKAGE_LOG");
  return log ? log : "";
}

std::string MessageOf(const std::function<void()>& Proc) {
  try {
    Proc();
  } catch (const SysUtils::Exception& e) {
    return e.Message();
  }
  return "no error";
}

class PackagesTest : public ::testing::Test {
protected:
  // The program's own table: what a program on the component library runs at its start.
  static void SetUpTestSuite() { System::PackageLoad(Vcl40::PackageInfo()); }
  static void TearDownTestSuite() { System::PackageUnload(Vcl40::PackageInfo()); }
  void SetUp() override { ::unsetenv("TESTPACKAGE_LOG"); }
};

}  // namespace

TEST_F(PackagesTest, PackageInformationIsReadFromTheFileAsTheBuildWroteIt) {
  Packages::TPackageInfo info = Packages::GetPackageInfo(TEST_PACKAGE);
  EXPECT_EQ(info.Flags, 0x4C000001u);
  EXPECT_EQ(info.Requires, std::vector<std::string>{"vcl40"});
  EXPECT_EQ(info.Contains, (std::vector<Packages::TPackageUnit>{
                               {0x03, "TestPackage"}, {0, "Widgets"}, {0, "SysInit"}, {0, "More"}}));
  // The build's resource for vcl40 names the very units of its table.
  Packages::TPackageInfo vcl = Packages::GetPackageInfo(VCL40_LIBRARY);
  const auto& units = Vcl40::PackageInfo().Units;
  ASSERT_EQ(vcl.Contains.size(), units.size());
  for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(vcl.Contains[i].Name, units[i].Name);
  // VCLDB40 is a package on vcl40, loaded like any other, whose units register the data
  // layer's classes.
  EXPECT_EQ(Packages::GetPackageInfo(VCLDB40_LIBRARY).Requires, std::vector<std::string>{"vcl40"});
  System::HMODULE db = Packages::LoadPackage(VCLDB40_LIBRARY);
  EXPECT_NE(Classes::GetClass("TDataSource"), nullptr);
  EXPECT_NE(Classes::GetClass("TSQLiteTable"), nullptr);
  EXPECT_NE(Classes::GetClass("TPgTable"), nullptr);
  Packages::UnloadPackage(db);
  EXPECT_EQ(Classes::GetClass("TDataSource"), nullptr);
  // The hash bytes are checked when the resource is read.
  std::string data = Packages::BuildPackageInfo(info);
  data[8] ^= 1;
  EXPECT_EQ(MessageOf([&] { Packages::ParsePackageInfo(data); }), "Damaged package information");
}

TEST_F(PackagesTest, SectionsRunOnceAndAfreshAfterTheLastUnloadWhichTakesTheClassesAlong) {
  System::HMODULE first = Packages::LoadPackage(TEST_PACKAGE);
  System::HMODULE second = Packages::LoadPackage(TEST_PACKAGE);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Log(), "+Widgets +More ");
  ASSERT_NE(System::FindLibModule(first), nullptr);  // entered by the library's entry point
  const TypInfo::TClassInfo* widget = Classes::GetClass("TTestWidget");
  ASSERT_NE(widget, nullptr);
  std::vector<Classes::TPalettePage> pages = Classes::PalettePages();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back().Name, "Tests");
  EXPECT_EQ(pages.back().Classes, std::vector<const TypInfo::TClassInfo*>{widget});

  Packages::UnloadPackage(first);  // one load remains: nothing runs, nothing goes
  EXPECT_EQ(Log(), "+Widgets +More ");
  EXPECT_NE(Classes::GetClass("TTestWidget"), nullptr);
  Packages::UnloadPackage(second);
  EXPECT_EQ(Log(), "+Widgets +More -More -Widgets ");
  EXPECT_EQ(Classes::GetClass("TTestWidget"), nullptr);
  for (const Classes::TPalettePage& page : Classes::PalettePages()) EXPECT_NE(page.Name, "Tests");
  EXPECT_EQ(System::FindLibModule(first), nullptr);  // the library is gone from the process
  EXPECT_EQ(MessageOf([&] { Packages::UnloadPackage(second); }), "Invalid package handle");

  System::HMODULE again = Packages::LoadPackage(TEST_PACKAGE);
  EXPECT_EQ(Log(), "+Widgets +More -More -Widgets +Widgets +More ");
  EXPECT_NE(Classes::GetClass("TTestWidget"), nullptr);
  Packages::UnloadPackage(again);
}

TEST_F(PackagesTest, TheLastUnloadIsRefusedWhileAComponentOfThePackageLives) {
  System::HMODULE package = Packages::LoadPackage(TEST_PACKAGE);
  Classes::TComponent* widget = Classes::FindClass("TTestWidget").Create(nullptr);
  widget->SetName("Widget1");
  EXPECT_EQ(MessageOf([&] { Packages::UnloadPackage(package); }),
            "Cannot unload package libtestpackage.so: a component of its class TTestWidget exists (Widget1)");
  // Refused means left as it was: loaded, initialized, its class known.
  EXPECT_EQ(Log(), "+Widgets +More ");
  EXPECT_NE(Classes::GetClass("TTestWidget"), nullptr);
  delete widget;
  Packages::UnloadPackage(package);
  EXPECT_EQ(Log(), "+Widgets +More -More -Widgets ");
}

TEST_F(PackagesTest, WhatIsNoPackageIsRefusedBeforeAnyOfItRuns) {
  std::string text = ::testing::TempDir() + "packages_text.so";
  std::ofstream(text) << "not a library\n";
  std::string empty = ::testing::TempDir() + "packages_empty.so";
  std::ofstream{empty};
  struct TCase {
    const char* Name;
    std::string File;
    std::string Message;
  } cases[] = {
      {"a library without package information", NOT_A_PACKAGE,
       "libnotapackage.so is not a package: it holds no package information"},
      {"a text file", text, "packages_text.so is not a package: " + text + " is no library or program file (ELF)"},
      {"an empty file", empty, "packages_empty.so is not a package: " + empty + " is no library or program file (ELF)"},
      {"a missing file", "/nonexistent/libmissing.so", "Cannot read package /nonexistent/libmissing.so"},
      {"a bare name found nowhere", "libnowhere.so", "Cannot load package libnowhere.so: file not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf([&] { Packages::LoadPackage(c.File); }), c.Message);
  }
  EXPECT_EQ(std::getenv("NOTAPACKAGE_RAN"), nullptr);
}

// Required packages are loaded or found before anything of the package runs: VCLDB40 finds
// vcl40 loaded; one whose requirements are found nowhere is refused, naming them.
TEST_F(PackagesTest, APackageWhoseRequiredPackagesAreNowhereIsRefusedBeforeAnyOfItRuns) {
  EXPECT_EQ(Packages::GetPackageInfo(NEEDY_PACKAGE).Requires,
            (std::vector<std::string>{"vcl40", "Nowhere40", "Elsewhere40"}));
  EXPECT_EQ(MessageOf([] { Packages::LoadPackage(NEEDY_PACKAGE); }),
            "Cannot load package libneedypackage.so: it requires packages Nowhere40 and Elsewhere40, which are "
            "neither loaded nor loadable");
  EXPECT_EQ(std::getenv("NEEDYPACKAGE_RAN"), nullptr);
  // Once a package of that name can be found, only the other one is missing.
  std::string folder = ::testing::TempDir() + "packages_required/";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(VCLDB40_LIBRARY, folder + "libNowhere40.so", std::filesystem::copy_options::overwrite_existing);
  {
    TEnvironment path("LD_LIBRARY_PATH", folder.c_str());
    EXPECT_EQ(MessageOf([] { Packages::LoadPackage(NEEDY_PACKAGE); }),
              "Cannot load package libneedypackage.so: it requires package Elsewhere40, which is neither loaded nor "
              "loadable");
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(std::getenv("NEEDYPACKAGE_RAN"), nullptr);
}

TEST_F(PackagesTest, ResourcesAreFoundByNameWhateverTheLanguage) {
  TEnvironment english("LC_ALL", "en_US.UTF-8");
  System::HMODULE package = Packages::LoadPackage(TEST_PACKAGE);
  // The bitmap is tagged Italian; an English user finds it all the same.
  Resources::HRSRC bitmap = Resources::FindResource(package, "TTestWidget", Resources::RT_BITMAP);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(Resources::ResourceLanguage(bitmap), 1040);
  std::string_view data = Resources::LoadResource(package, bitmap);
  EXPECT_EQ(data.size(), 126u - 14u);  // the .bmp file without its file header
  EXPECT_EQ(data.substr(0, 4), std::string_view("\x28\0\0\0", 4));
  EXPECT_EQ(Resources::FindResourceEx(package, Resources::RT_BITMAP, "TTESTWIDGET", 1033), nullptr);
  // The icon group names its image by ordinal.
  Resources::HRSRC group = Resources::FindResource(package, "MAINICON", Resources::RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  std::string_view entries = Resources::LoadResource(package, group);
  ASSERT_EQ(entries.size(), 6u + 14u);
  std::uint16_t ordinal = SysUtils::GetLE16(entries, 18);
  Resources::HRSRC image = Resources::FindResource(package, ordinal, Resources::RT_ICON);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Resources::SizeofResource(package, image), 1150u - 22u);
  // Without a language module of the user's language the module reads its own.
  EXPECT_EQ(System::FindResourceHInstance(package), package);
  Packages::UnloadPackage(package);
}

TEST_F(PackagesTest, TheLanguageModuleOfTheUsersLocaleIsReadBesideTheLibrary) {
  struct TCase {
    const char* Locale;
    std::string Description;
  } cases[] = {
      {"it_IT.UTF-8", "Pacchetto di prova"},  // found as libtestpackage.so.it
      {"it_IT/../x", "Test package"},         // not a locale name: ignored
      {"de_DE", "Test package"},              // no module of that language
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Locale);
    TEnvironment locale("LC_ALL", c.Locale);
    System::HMODULE package = Packages::LoadPackage(TEST_PACKAGE);
    System::HINSTANCE resources = System::FindResourceHInstance(package);
    Resources::HRSRC description = Resources::FindResource(resources, "DESCRIPTION", Resources::RT_RCDATA);
    ASSERT_NE(description, nullptr);
    std::string_view utf16 = Resources::LoadResource(resources, description);
    std::string text;
    for (std::size_t i = 0; i + 1 < utf16.size() && utf16[i]; i += 2) text += utf16[i];
    EXPECT_EQ(text, c.Description);
    Packages::UnloadPackage(package);
  }
}
