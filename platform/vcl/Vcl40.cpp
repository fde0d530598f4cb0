#include "Vcl40.h"

#include "Controls.h"
#include "Forms.h"
#include "Menus.h"

namespace Vcl40 {

namespace {
constexpr System::TUnitSection Units[] = {
    {"System"},
    {"SysUtils"},
    {"TypInfo"},
    {"Classes"},
    {"FormFloat"},
    {"FormData"},
    {"FormBinary"},
    {"FormText"},
    {"PendingFile"},
    {"Messages"},
    {"Windows"},
    {"TextQt"},
    {"Graphics"},
    {"Menus", &Menus::Initialization},
    {"Controls", &Controls::Initialization},
    {"Forms", &Forms::Initialization},
    {"Grids"},
    {"ShellAPI"},
};
constexpr System::TPackageInfoTable Info{"vcl40", {}, Units};
}  // namespace

const System::TPackageInfoTable& PackageInfo() { return Info; }

}  // namespace Vcl40
