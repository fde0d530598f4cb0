// The record viewer: the people of the sample database one record at a time, in a record
// view loaded from RecordViewer.dfm.
//   record-viewer [--codepage=1252|utf-8] [--database FILE] [--form FILE] [--log FILE] [--closed]
// --closed starts with the table closed (F5 opens it).
#include <fstream>
#include <iostream>

#include "CodePage.h"
#include "SQLiteDB.h"
#include "Vcldb40.h"
#include "Verr400.h"
#include "ViewerForm.h"
#include "SampleForms.h"

namespace {
// The program's units after those of the libraries and the package it links.
constexpr System::TPackageInfoProc Requires[] = {&Vcldb40::PackageInfo, &Verr400::PackageInfo};
constexpr System::TUnitSection Units[] = {{"ViewerForm", &ViewerForm::Initialization}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"record-viewer", Requires, Units};
  return info;
}
}  // namespace

int main(int argc, char** argv) {
  System::TInitialization units(ProgramInfo());
  std::string database = VERR_SAMPLE_DB;
  std::string formFile = VERR_VIEWER_FORM;
  std::string logFile;
  bool closed = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--database" && i + 1 < argc)
      database = argv[++i];
    else if (arg == "--form" && i + 1 < argc)
      formFile = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (arg == "--closed")
      closed = true;
    else if (CodePage::ReadCodePageOption(arg))
      continue;
    else {
      std::cerr << "usage: record-viewer [--codepage=1252|utf-8] [--database FILE] [--form FILE] [--log FILE]"
                   " [--closed]\n";
      return 2;
    }
  }
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "record-viewer: cannot open " << logFile << '\n';
      return 1;
    }
  }
  std::ostream& out = logFile.empty() ? std::cout : logStream;

  // Without a display this says so in one line and ends with status 2.
  Forms::Application.Initialize(argc, argv, "record-viewer");
  int status = 0;
  try {
    Forms::TApplication* app = Forms::Application.Get();
    app->SetTitle("Record viewer");
    auto* form = app->CreateForm<TViewerForm>();
    form->Log = [&out](const std::string& Line) { out << CodePage::TextToConsole(Line) << std::endl; };
    SampleForms::LoadDesignedForm(*form, formFile, form->Log);
    // A form of the user's may name a server's database instead.
    if (auto* db = dynamic_cast<SQLiteDB::TSQLiteDatabase*>(form->FindComponent("SampleDatabase")))
      db->SetFileName(database);
    if (!closed) static_cast<DB::TDataSet*>(form->FindComponent("People"))->Open();
    static_cast<Controls::TWinControl*>(form->FindComponent("PeopleView"))->SetFocus();
    app->Run();
  } catch (const std::exception& e) {
    // On standard error and in a box.
    Forms::Application->ShowException(e);
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
