#include "Vcldb40.h"

#include "DB.h"
#include "DBGrids.h"
#include "MemData.h"
#include "PgDB.h"
#include "SQLiteDB.h"
#include "SysInit.h"
#include "Vcl40.h"

namespace Vcldb40 {

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo};
// The data layer's units come first, then the data-aware controls, then this unit.
constexpr System::TUnitSection Units[] = {
    {"SysInit"},
    {"DB", &DB::Initialization},
    {"DBEngine"},
    {"SQLiteDB", &SQLiteDB::Initialization},
    {"PgDB", &PgDB::Initialization},
    {"MemData", &MemData::Initialization},
    {"DBGrids", &DBGrids::Initialization},
    {"VCLDB40"},
};
constexpr System::TPackageInfoTable Info{"VCLDB40", Requires, Units};
}  // namespace

const System::TPackageInfoTable& PackageInfo() { return Info; }

}  // namespace Vcldb40

SYSINIT_PACKAGE(Vcldb40::PackageInfo)
