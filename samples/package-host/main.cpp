// A program built with run-time packages: it links only the platform's packages vcl40 and
// VCLDB40, loads the package VerR400 at run time (without registering its components on
// any palette: that is the designer's work) and opens PackageHost.dfm, whose record view,
// database grid and application extension come from the package by their class names.
//   package-host [--codepage=1252|utf-8] [--package FILE] [--database FILE] [--form FILE] [--log FILE]
//                [--hidden] [--option NAME]... [--auto-fit-rows]
// --hidden starts with the form hidden; the icon in the notification area shows it.
// --option includes one of the grid's ExtraOptions (dgxMemoCells, ...) or the view's
// ViewOptions (rvMemoCells, ...), "all" every one of both; --auto-fit-rows fits the grid's
// rows to their memos. They go through the published properties, by name.
#include <fstream>
#include <iostream>
#include <vector>

#include "Classes.h"
#include "CodePage.h"
#include "HostForm.h"
#include "Packages.h"
#include "Resources.h"
#include "SQLiteDB.h"
#include "Vcl40.h"
#include "Vcldb40.h"
#include "SampleForms.h"

namespace {
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Vcldb40::PackageInfo};
constexpr System::TUnitSection Units[] = {{"HostForm", &HostForm::Initialization}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"package-host", Requires, Units};
  return info;
}

// The package's name as the designer shows it: its DESCRIPTION, 16-bit characters to the
// first zero one, in the code page ("?" for what it lacks).
std::string DescriptionOf(System::HMODULE Package) {
  Resources::HRSRC found = Resources::FindResource(Package, "DESCRIPTION", Resources::RT_RCDATA);
  if (!found) return "(no description)";
  std::string_view data = Resources::LoadResource(Package, found);
  std::string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    auto c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8);
    if (c == 0) break;
    std::string one;
    text += CodePage::TryWideToText(std::u16string_view(&c, 1), one) ? one : "?";
  }
  return text;
}

// A published property of a component read by its name, as text: the host knows the
// components only through their class information.
std::string PropertyText(Classes::TComponent& Component, std::string_view Name) {
  const TypInfo::TPropInfo* p = Component.ClassInfo().FindProperty(Name);
  if (!p) return "(none)";
  if (p->GetStr) return "'" + p->GetStr(Component) + "'";
  if (p->IsBoolean && p->GetOrd) return p->GetOrd(Component) ? "on" : "off";
  if (p->GetOrd) return std::to_string(p->GetOrd(Component));
  if (p->GetObj) {
    auto* value = dynamic_cast<Classes::TComponent*>(p->GetObj(Component));
    return value ? value->Name() : "nil";
  }
  return "?";
}

// Includes the element of a set property that has the name, where the component has such a
// property; "all" includes every element. True when it found one.
bool IncludeOption(Classes::TComponent& Component, std::string_view Property, std::string_view Name) {
  const TypInfo::TPropInfo* p = Component.ClassInfo().FindProperty(Property);
  if (!p || !p->Enum || !p->GetOrd || !p->SetOrd) return false;
  std::int64_t bits = p->GetOrd(Component);
  if (Name == "all") {
    bits = (std::int64_t{1} << p->Enum->Names.size()) - 1;
  } else {
    int value = p->Enum->ValueOf(Name);
    if (value < 0) return false;
    bits |= std::int64_t{1} << value;
  }
  p->SetOrd(Component, bits);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  System::TInitialization units(ProgramInfo());
  std::string packageFile = VERR400_LIBRARY;
  std::string database = VERR_SAMPLE_DB;
  std::string formFile = VERR_HOST_FORM;
  std::string logFile;
  bool hidden = false;
  std::vector<std::string> options;
  bool autoFit = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--package" && i + 1 < argc)
      packageFile = argv[++i];
    else if (arg == "--database" && i + 1 < argc)
      database = argv[++i];
    else if (arg == "--form" && i + 1 < argc)
      formFile = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (arg == "--option" && i + 1 < argc)
      options.push_back(argv[++i]);
    else if (arg == "--auto-fit-rows")
      autoFit = true;
    else if (arg == "--hidden")
      hidden = true;
    else if (CodePage::ReadCodePageOption(arg))
      continue;
    else {
      std::cerr << "usage: package-host [--codepage=1252|utf-8] [--package FILE] [--database FILE] [--form FILE]"
                   " [--log FILE] [--hidden] [--option NAME]... [--auto-fit-rows]\n";
      return 2;
    }
  }
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "package-host: cannot open " << logFile << '\n';
      return 1;
    }
  }
  std::ostream& out = logFile.empty() ? std::cout : logStream;
  auto log = [&out](const std::string& Line) { out << CodePage::TextToConsole(Line) << std::endl; };

  // Without a display it says so and ends, as the other windowed programs do.
  Forms::Application.Initialize(argc, argv, "package-host");
  System::HMODULE package = 0;
  int status = 0;
  try {
    package = Packages::LoadPackage(packageFile);
    log("loaded: " + DescriptionOf(package));
    std::string contains;
    for (const Packages::TPackageUnit& unit : Packages::GetPackageInfo(packageFile).Contains)
      contains += (contains.empty() ? "" : " ") + unit.Name;
    log("units: " + contains);

    Forms::TApplication* app = Forms::Application.Get();
    app->SetShowMainForm(!hidden);
    THostForm* form = app->CreateForm<THostForm>();
    form->Log = log;
    SampleForms::LoadDesignedForm(*form, formFile, log);
    log("palette: " + std::to_string(Classes::RegisteredComponents().size()) + " components registered");
    for (int i = 0; i < form->ComponentCount(); ++i)
      log("component: " + form->Components(i)->Name() + " " + form->Components(i)->ClassName());
    if (auto* count = static_cast<const std::int32_t*>(Packages::GetProcAddress(package, "_ZN8VerrAppX11AppExtCountE")))
      log("application extensions: " + std::to_string(*count));

    for (const std::string& option : options) {
      bool found = false;
      for (const char* name : {"PeopleGrid", "PeopleView"})
        if (Classes::TComponent* c = form->FindComponent(name))
          found = IncludeOption(*c, "ExtraOptions", option) | IncludeOption(*c, "ViewOptions", option) | found;
      if (!found) throw SysUtils::Exception("No grid or view has the option " + option);
      log("option: " + option);
    }
    if (autoFit)
      if (Classes::TComponent* grid = form->FindComponent("PeopleGrid"))
        if (const TypInfo::TPropInfo* p = grid->ClassInfo().FindProperty("AutoFitRows"); p && p->SetOrd) p->SetOrd(*grid, 1);
    if (auto* db = dynamic_cast<SQLiteDB::TSQLiteDatabase*>(form->FindComponent("SampleDatabase")))
      db->SetFileName(database);
    if (auto* people = dynamic_cast<DB::TDataSet*>(form->FindComponent("People"))) people->Open();
    Classes::TComponent* ext = form->FindComponent("AppExt");
    log("started: title '" + app->Title() + "', tray icon " + (ext ? PropertyText(*ext, "TrayIconActive") : "?") +
        ", hint " + (ext ? PropertyText(*ext, "TrayHint") : "?"));
    if (auto* view = dynamic_cast<Controls::TWinControl*>(form->FindComponent("PeopleView"))) view->SetFocus();
    app->Run();
    log("stopped");
  } catch (const std::exception& e) {
    std::cerr << "package-host: " << CodePage::TextToConsole(e.what()) << '\n';
    status = 1;
  }
  // The components go with the forms, before the package that holds their code.
  Forms::DoneApplication();
  if (package) {
    try {
      Packages::UnloadPackage(package);
      log(std::string("unloaded: the record view's class is ") +
          (Classes::GetClass("TVerrRecordView") ? "still known" : "gone"));
    } catch (const std::exception& e) {
      std::cerr << "package-host: " << CodePage::TextToConsole(e.what()) << '\n';
      status = 1;
    }
  }
  return status;
}
