// The form designer: loads the component packages, shows their components on the palette
// and edits a form with them.
//   designer [--codepage=1252|utf-8] [--package FILE]... [--no-default-package] [--log FILE] [FORM.dfm]
// The package VerR400 is loaded first unless --no-default-package says otherwise.
#include <unistd.h>

#include <climits>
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

// The folder the running program lies in.
std::string ProgramDir() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string program(path, static_cast<std::size_t>(length));
  std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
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
  if (defaultPackage)
    packages.insert(packages.begin(), DesignerMain::DefaultPackage(ProgramDir(), VERR_BUILD_PROGRAM_DIR,
                                                                   VERR_BUILD_PACKAGE, VERR_INSTALLED_PACKAGE));
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "designer: cannot open " << logFile << '\n';
      return 1;
    }
  }

  // Without a display the designer says so and ends, as the other windowed programs do.
  Forms::Application.Initialize(argc, argv, "designer", "the designer edits forms on a display only");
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
