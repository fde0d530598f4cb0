#include "Verr400.h"

#include "SysInit.h"
#include "Vcl40.h"
#include "Vcldb40.h"
#include "VerrAppX.h"
#include "VerrGrid.h"
#include "VerrRV.h"

namespace Verr400 {

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Vcldb40::PackageInfo};
// The names are those of the package information resource (VerR400.resources), which
// lists them in another order.
constexpr System::TUnitSection Units[] = {
    {"SysInit"},
    {"VerrAppX", &VerrAppX::Initialization},
    {"VerrRV", &VerrRV::Initialization},
    {"VerrGrid", &VerrGrid::Initialization},
    {"VerR400"},
};
constexpr System::TPackageInfoTable Info{"VerR400", Requires, Units};
}  // namespace

const System::TPackageInfoTable& PackageInfo() { return Info; }

}  // namespace Verr400

SYSINIT_PACKAGE(Verr400::PackageInfo)
