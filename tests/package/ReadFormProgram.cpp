// A program built with run-time packages that names no component class in its code: it
// loads the package it is given (without registering anything on a palette), reads the
// form file into a form made by class name and lists the components, which the form
// reader can only find because the package's units made them known when it loaded.
//   read-form PACKAGE FILE
#include <iostream>
#include <memory>

#include "Classes.h"
#include "Forms.h"
#include "Packages.h"
#include "Vcl40.h"
#include "Vcldb40.h"

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Vcldb40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"ReadFormProgram"}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"read-form", Requires, Units};
  return info;
}

void List(Classes::TComponent& Owner) {
  for (int i = 0; i < Owner.ComponentCount(); ++i) {
    Classes::TComponent& c = *Owner.Components(i);
    std::cout << c.ClassName() << ' ' << c.Name();
    // A link to another component of the form, which the reader resolves by name.
    if (const TypInfo::TPropInfo* link = c.ClassInfo().FindProperty("DataSource"); link && link->GetObj) {
      auto* target = dynamic_cast<Classes::TComponent*>(link->GetObj(c));
      std::cout << " DataSource=" << (target ? target->Name() : "nil");
    }
    std::cout << '\n';
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: read-form PACKAGE FILE\n";
    return 2;
  }
  System::TInitialization units(ProgramInfo());
  int status = 0;
  try {
    System::HMODULE package = Packages::LoadPackage(argv[1]);
    {
      std::unique_ptr<Classes::TComponent> form(Classes::FindClass("TForm").Create(nullptr));
      Classes::ReadComponentFile(argv[2], *form);
      List(*form);
    }
    Packages::UnloadPackage(package);
  } catch (const std::exception& e) {
    std::cerr << "read-form: " << e.what() << '\n';
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
