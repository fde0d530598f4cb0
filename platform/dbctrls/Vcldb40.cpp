#include "Vcldb40.h"

#include "DB.h"
#include "DBEngine.h"
#include "DBGrids.h"
#include "Forms.h"
#include "MemData.h"
#include "PgDB.h"
#include "SQLiteDB.h"
#include "SysInit.h"
#include "Vcl40.h"

namespace Vcldb40 {

namespace {
// While a statement runs long, the program's windows stay painted and Esc stops it.
class TWindowsWait : public DBEngine::TWaitHandler {
public:
  bool Waiting(std::int32_t) noexcept override { return Forms::BusyWaitStep(); }
  void Done() noexcept override { Forms::BusyWaitDone(); }
  bool Thread() const noexcept override { return Forms::OnMainThread(); }
};
TWindowsWait WindowsWait;
void Initialization() { DBEngine::SetWaitHandler(&WindowsWait); }
void Finalization() {
  DBEngine::TWaitHandler* installed = DBEngine::SetWaitHandler(nullptr);
  if (installed != &WindowsWait) DBEngine::SetWaitHandler(installed);  // a program's own stays
}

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
    {"VCLDB40", &Initialization, &Finalization},
};
constexpr System::TPackageInfoTable Info{"VCLDB40", Requires, Units};
}  // namespace

const System::TPackageInfoTable& PackageInfo() { return Info; }

}  // namespace Vcldb40

SYSINIT_PACKAGE(Vcldb40::PackageInfo)
