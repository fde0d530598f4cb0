/*
 * Pairs unit names with their initialization routines and hands the table out by reference through
 * PackageInfo, which the closing macro receives as the module's entry.
 */
#include "Vcl40.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "ExtDlgs.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "SysInit.h"

namespace Vcl40 {

namespace {
// A name alone means that the unit has no routine to run here. Put a new unit after those it
// depends on.
constexpr System::TUnitSection Units[] = {
    {"System"},
    {"SysUtils"},
    {"TypInfo"},
    {"Classes"},
    {"Resources"},
    {"SysInit"},
    {"Packages"},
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
    {"Dialogs", &Dialogs::Initialization},
    {"Forms", &Forms::Initialization},
    {"StdCtrls", &StdCtrls::Initialization},
    {"Grids"},
    {"ExtCtrls", &ExtCtrls::Initialization},
    {"Buttons", &Buttons::Initialization},
    {"ComCtrls", &ComCtrls::Initialization},
    {"ExtDlgs", &ExtDlgs::Initialization},
    {"ShellAPI"},
    {"Clipbrd"},
    {"Vcl40"},
};
// Both tables have static storage, so the reference from PackageInfo stays valid.
constexpr System::TPackageInfoTable Info{"vcl40", {}, Units};
}  // namespace

const System::TPackageInfoTable& PackageInfo() { return Info; }

}  // namespace Vcl40

SYSINIT_PACKAGE(Vcl40::PackageInfo)
