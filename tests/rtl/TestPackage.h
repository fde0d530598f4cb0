// A package for the loader's tests: two units whose sections note what they did in the
// environment variable TESTPACKAGE_LOG (which outlives the library), and a component class
// that the first unit puts on the palette page "Tests".
#pragma once

#include "Classes.h"
#include "System.h"

namespace TestPackage {

class TTestWidget : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
};

const System::TPackageInfoTable& PackageInfo();

}  // namespace TestPackage
