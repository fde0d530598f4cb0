// The application extension's demo: a main form loaded from AppExtDemo.dfm whose
// TVerrAppExt sets the application's title and hints and puts an icon with a popup menu
// in the notification area.
//   appext-demo [--codepage=1252|utf-8] [--form FILE] [--log FILE] [--hidden]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "CodePage.h"
#include "DemoForm.h"
#include "ShellAPI.h"
#include "Vcl40.h"
#include "Verr400.h"
#include "VerrAppX.h"
#include "SampleForms.h"

namespace {
// The program's units after those of the component library and the package it links.
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Verr400::PackageInfo};
constexpr System::TUnitSection Units[] = {{"DemoForm"}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"appext-demo", Requires, Units};
  return info;
}
}  // namespace

int main(int argc, char** argv) {
  System::TInitialization units(ProgramInfo());
  // Qt takes its own options (-display and the like) out of the arguments here.
  Forms::Application.Initialize(argc, argv, "appext-demo");
  std::string formFile = VERR_DEMO_FORM;
  std::string logFile;
  bool hidden = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--form" && i + 1 < argc)
      formFile = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (arg == "--hidden")
      hidden = true;
    else if (CodePage::ReadCodePageOption(arg))
      continue;
    else {
      std::cerr << "usage: appext-demo [--codepage=1252|utf-8] [--form FILE] [--log FILE] [--hidden]\n";
      return 2;
    }
  }
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "appext-demo: cannot open " << logFile << '\n';
      return 1;
    }
  }
  std::ostream& out = logFile.empty() ? std::cout : logStream;
  auto log = [&out](const std::string& Line) { out << CodePage::TextToConsole(Line) << std::endl; };

  int status = 0;
  try {
    Forms::TApplication* app = Forms::Application.Get();
    // Hidden where no notification area would show the icon, the demo would run on unseen.
    if (hidden && !ShellAPI::NotificationAreaAvailable()) {
      std::cerr << "appext-demo: there is no notification area to hide in: showing the window\n";
      hidden = false;
    }
    app->SetShowMainForm(!hidden);
    TDemoForm* form = app->CreateForm<TDemoForm>();
    form->Log = log;
    SampleForms::LoadDesignedForm(*form, formFile, log);
    auto* ext = dynamic_cast<VerrAppX::TVerrAppExt*>(form->FindComponent("VerrAppExt1"));
    log("started: title '" + app->Title() + "', tray icon " + (ext && ext->TrayIconActive() ? "on" : "off") +
        ", hint '" + (ext ? ext->GetTrayHint() : std::string()) + "'");
    app->Run();
    log("stopped");
  } catch (const std::exception& e) {
    // A form file that cannot be loaded (a second application extension in it, say): said
    // in a box as well as on standard error.
    Forms::Application->ShowException(e);
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
