// A package that requires packages found nowhere, whose code would leave a trace if it ran:
// the loader must refuse it before opening it.
#include <cstdlib>

#include "SysInit.h"
#include "Vcl40.h"

namespace NeedyPackage {

namespace {
__attribute__((constructor)) void LeaveATrace() { ::setenv("NEEDYPACKAGE_RAN", "1", 1); }

constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"SysInit"}, {"NeedyPackage"}};
}  // namespace

const System::TPackageInfoTable& PackageInfo() {
  static constexpr System::TPackageInfoTable info{"needypackage", Requires, Units};
  return info;
}

}  // namespace NeedyPackage

SYSINIT_PACKAGE(NeedyPackage::PackageInfo)
