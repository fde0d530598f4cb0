// The package VCLDB40: the data layer and the data-aware controls, as one shared library on
// vcl40, so that a program and every package it loads share one of each. Its table lists
// the units in dependency order.
#pragma once

#include "System.h"

namespace Vcldb40 {

// The package-information entry: the units' sections, for PackageLoad and PackageUnload.
const System::TPackageInfoTable& PackageInfo();

}  // namespace Vcldb40
