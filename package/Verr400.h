// The package unit of VerR400: the package's table of units, which the platform runs when
// a host loads the package (the packages it requires first, then its units in dependency
// order), and the package's description. The components are in their own units.
#pragma once

#include "System.h"

namespace Verr400 {

// "VerrTools Components Package by Tomas Verrè", Windows-1252 and zero-terminated: the
// first of the module's read-only data, where tools that read the file without loading it
// find the package's name.
extern const char Description[];

// The package-information entry: the units' sections, for PackageLoad and PackageUnload.
const System::TPackageInfoTable& PackageInfo();

}  // namespace Verr400
