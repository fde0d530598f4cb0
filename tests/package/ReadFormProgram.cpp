// A program that names no component class in its code: it reads the form file it is given
// into a form made by class name and lists the components, which the form reader can only
// find because the units that hold them registered them at start-up.
//   read-form FILE
#include <iostream>

#include "Classes.h"
#include "Forms.h"
#include "Vcl40.h"
#include "VerrAppX.h"

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"VerrAppX", &VerrAppX::Initialization}, {"ReadFormProgram"}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"read-form", Requires, Units};
  return info;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: read-form FILE\n";
    return 2;
  }
  System::TInitialization units(ProgramInfo());
  int status = 0;
  try {
    std::unique_ptr<Classes::TComponent> form(Classes::FindClass("TForm").Create(nullptr));
    Classes::ReadComponentFile(argv[1], *form);
    for (int i = 0; i < form->ComponentCount(); ++i)
      std::cout << form->Components(i)->ClassName() << ' ' << form->Components(i)->Name() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "read-form: " << e.what() << '\n';
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
