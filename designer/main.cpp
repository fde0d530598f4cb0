// The form designer: loads the component packages, shows their components on the palette
// and edits a form with them.
//   designer [--codepage=1252|utf-8] [--package FILE]... [--no-default-package] [--log FILE] [FORM.dfm]
// The package VerR400 is loaded first unless --no-default-package says otherwise.
#include <QApplication>
#include <fstream>
#include <iostream>

#include "CodePage.h"
#include "DesignerMain.h"
#include "Forms.h"
#include "Vcl40.h"
#include "Vcldb40.h"

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Vcldb40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"FormDesigner"}, {"DesignerMain"}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"designer", Requires, Units};
  return info;
}

// The package beside the program when it is installed, or in the build's tree.
std::string DefaultPackage() {
#ifdef VERR_DEFAULT_PACKAGE
  if (SysUtils::FileExists(VERR_DEFAULT_PACKAGE)) return VERR_DEFAULT_PACKAGE;
#endif
  return "libVerR400.so";
}
}  // namespace

int main(int argc, char** argv) {
  System::TInitialization units(ProgramInfo());
  std::vector<std::string> packages;
  bool defaultPackage = true;
  std::string logFile, formFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--package" && i + 1 < argc)
      packages.push_back(argv[++i]);
    else if (arg == "--no-default-package")
      defaultPackage = false;
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (!arg.starts_with("-") && formFile.empty())
      formFile = arg;
    else if (CodePage::ReadCodePageOption(arg))
      continue;
    else {
      std::cerr << "usage: designer [--codepage=1252|utf-8] [--package FILE]... [--no-default-package] [--log FILE]"
                   " [FORM.dfm]\n";
      return 2;
    }
  }
  if (defaultPackage) packages.insert(packages.begin(), DefaultPackage());
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "designer: cannot open " << logFile << '\n';
      return 1;
    }
  }

  QApplication qtApp(argc, argv);
  int status = 0;
  try {
    Forms::TApplication* app = Forms::Application.Get();
    app->SetTitle("Designer");
    DesignerMain::RegisterStandardComponents();
    auto* window = app->CreateForm<DesignerMain::TDesignerWindow>();
    if (logStream.is_open())
      window->Log = [&logStream](const std::string& Line) { logStream << CodePage::TextToConsole(Line) << std::endl; };
    for (const std::string& package : packages) window->LoadDesignPackage(package);
    window->Start(formFile);
    app->Run();
    window->Log = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "designer: " << CodePage::TextToConsole(e.what()) << '\n';
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
