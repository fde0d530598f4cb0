// The package vcl40: the run-time library and the component library as one module, which a
// program and every package it loads share. Its table lists the units in dependency order.
#pragma once

#include "System.h"

namespace Vcl40 {

// The package-information entry: the units' sections, for PackageLoad and PackageUnload.
const System::TPackageInfoTable& PackageInfo();

}  // namespace Vcl40
