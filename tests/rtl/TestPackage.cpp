/*
 * Defines two units that append their start and stop to an environment variable, and the table
 * that offers them as a package requiring Vcl40. Units start in table order and finish in reverse,
 * so a full cycle logs "+Widgets +More -More -Widgets ". The first unit also registers the
 * component class.
 */
#include "TestPackage.h"

#include <cstdlib>
#include <string>

#include "SysInit.h"
#include "Vcl40.h"

namespace TestPackage {

namespace {

void Log(const char* Event) {
  const char* log = std::getenv("TESTPACKAGE_LOG");
  // The text is copied before setenv runs, since that call may invalidate the pointer from getenv.
  std::string text = log ? log : "";
  text += Event;
  ::setenv("TESTPACKAGE_LOG", text.c_str(), 1);
}

void InitializeWidgets() {
  Log("+Widgets ");
  Classes::RegisterComponents("Tests", {&TTestWidget::StaticClassInfo()});
}
void FinalizeWidgets() { Log("-Widgets "); }
void InitializeMore() { Log("+More "); }
void FinalizeMore() { Log("-More "); }

constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo};
constexpr System::TUnitSection Units[] = {
    {"Widgets", &InitializeWidgets, &FinalizeWidgets},
    {"SysInit"},
    {"More", &InitializeMore, &FinalizeMore},
    {"TestPackage"},
};

}  // namespace

const TypInfo::TClassInfo& TTestWidget::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestWidget>("TTestWidget", &Classes::TComponent::StaticClassInfo());
  return info;
}

const System::TPackageInfoTable& PackageInfo() {
  static constexpr System::TPackageInfoTable info{"testpackage", Requires, Units};
  return info;
}

}  // namespace TestPackage

SYSINIT_PACKAGE(TestPackage::PackageInfo)
