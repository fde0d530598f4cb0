// DesignerMain: where the designer finds the package VerR400 that it loads first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DesignerMain.h"

// Lays out build and install folders in the temporary directory and checks which package path
// DefaultPackage returns for a program started from each. The stub files need only exist, as paths
// are compared and not contents.
TEST(DesignerMainTest, TheInstalledDesignerTakesThePackageInstalledBesideIt) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / "designer-places";
  // A tree left by an interrupted run could hold a package where a case expects none.
  fs::remove_all(root);
  for (const char* folder : {"build/designer", "build/package", "prefix/bin", "prefix/lib", "elsewhere/bin"})
    fs::create_directories(root / folder);
  std::ofstream(root / "build/package/libVerR400.so") << "built";
  std::ofstream(root / "prefix/lib/libVerR400.so") << "installed";
  std::string build = (root / "build/designer").string(), buildPackage = (root / "build/package/libVerR400.so").string();
  struct TCase {
    const char* Name;
    fs::path ProgramDir;
    std::string Expected;
  } cases[] = {
      {"run from the build", root / "build/designer", buildPackage},
      {"installed, with the build still there", root / "prefix/bin", (root / "prefix/lib/libVerR400.so").string()},
      {"installed without a package beside it", root / "elsewhere/bin", "libVerR400.so"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Compared as strings: prefix/bin with ../lib/libVerR400.so must come back as
    // prefix/lib/libVerR400.so, the dots folded away.
    EXPECT_EQ(DesignerMain::DefaultPackage(c.ProgramDir.string(), build, buildPackage, "../lib/libVerR400.so"), c.Expected);
  }
  // The build's own package gone, the designer of the build looks for one by name.
  fs::remove(root / "build/package/libVerR400.so");
  // From build/designer the relative path leads to build/lib, which was never created, so the bare
  // name is left.
  EXPECT_EQ(DesignerMain::DefaultPackage(build, build, buildPackage, "../lib/libVerR400.so"), "libVerR400.so");
  fs::remove_all(root);
}
