// The grid demo: the people of the sample database in a multi-line grid loaded from
// GridDemo.dfm, to browse and edit.
//   grid-demo [--codepage=1252|utf-8] [--database FILE] [--form FILE] [--log FILE] [--lines N]
//             [--option NAME]... [--auto-fit-rows] [--max-lines N] [--column-editors] [--states FILE]
// --option includes one of the grid's ExtraOptions (dgxMemoCells, dgxCheckBoxes, ...), or
// "all"; with dgxCheckBoxes the grid gets a column for the "active" field. --column-editors
// gives the name column a pick list, the born column an ellipsis button and the score
// column a popup menu of its own. --states reads the columns' states from FILE at the start
// and writes them there at the end.
// Without --database it works on a copy of the sample database that goes when it ends, so
// that the sample stays as it was made.
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "CodePage.h"
#include "GridDemoForm.h"
#include "SQLiteDB.h"
#include "Vcldb40.h"
#include "Verr400.h"
#include "VerrGrid.h"
#include "SampleForms.h"

namespace {
// The program's units after those of the libraries and the package it links.
constexpr System::TPackageInfoProc Requires[] = {&Vcldb40::PackageInfo, &Verr400::PackageInfo};
constexpr System::TUnitSection Units[] = {{"GridDemoForm", &GridDemoForm::Initialization}};
const System::TPackageInfoTable& ProgramInfo() {
  static constexpr System::TPackageInfoTable info{"grid-demo", Requires, Units};
  return info;
}
}  // namespace

int main(int argc, char** argv) {
  System::TInitialization units(ProgramInfo());
  std::string database;
  std::string formFile = VERR_GRID_FORM;
  std::string logFile;
  int lines = 1;
  std::vector<std::string> options;
  bool autoFit = false, columnEditors = false;
  int maxLines = 0;
  std::string states;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--database" && i + 1 < argc)
      database = argv[++i];
    else if (arg == "--form" && i + 1 < argc)
      formFile = argv[++i];
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (arg == "--lines" && i + 1 < argc)
      lines = std::atoi(argv[++i]);
    else if (arg == "--option" && i + 1 < argc)
      options.push_back(argv[++i]);
    else if (arg == "--auto-fit-rows")
      autoFit = true;
    else if (arg == "--max-lines" && i + 1 < argc)
      maxLines = std::atoi(argv[++i]);
    else if (arg == "--column-editors")
      columnEditors = true;
    else if (arg == "--states" && i + 1 < argc)
      states = argv[++i];
    else if (CodePage::ReadCodePageOption(arg))
      continue;
    else {
      std::cerr << "usage: grid-demo [--codepage=1252|utf-8] [--database FILE] [--form FILE] [--log FILE] [--lines N]\n"
                   "                 [--option NAME]... [--auto-fit-rows] [--max-lines N] [--column-editors]\n"
                   "                 [--states FILE]\n";
      return 2;
    }
  }
  std::ofstream logStream;
  if (!logFile.empty()) {
    logStream.open(logFile, std::ios::app);
    if (!logStream) {
      std::cerr << "grid-demo: cannot open " << logFile << '\n';
      return 1;
    }
  }
  std::ostream& out = logFile.empty() ? std::cout : logStream;

  // Without a display this says so in one line and ends with status 2.
  Forms::Application.Initialize(argc, argv, "grid-demo");
  QTemporaryDir scratch;
  int status = 0;
  try {
    if (database.empty()) {
      if (!scratch.isValid()) throw SysUtils::Exception("No room for a copy of the sample database");
      database = scratch.filePath("sample.db").toStdString();
      std::filesystem::copy_file(VERR_SAMPLE_DB, database);
    }
    Forms::TApplication* app = Forms::Application.Get();
    app->SetTitle("Grid demo");
    auto* form = app->CreateForm<TGridDemoForm>();
    form->Log = [&out](const std::string& Line) { out << CodePage::TextToConsole(Line) << std::endl; };
    SampleForms::LoadDesignedForm(*form, formFile, form->Log);
    // A form of the user's may name a server's database instead.
    if (auto* db = dynamic_cast<SQLiteDB::TSQLiteDatabase*>(form->FindComponent("SampleDatabase")))
      db->SetFileName(database);
    static_cast<DB::TDataSet*>(form->FindComponent("People"))->Open();
    auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(form->FindComponent("PeopleGrid"));
    grid->SetLinesPerRow(lines);
    DBGrids::TDBGridExtraOptions extras = grid->ExtraOptions();
    for (const std::string& option : options) {
      const TypInfo::TEnumInfo& names = EnumInfo(DBGrids::dgxMemoCells);
      if (option == "all") {
        for (std::size_t e = 0; e < names.Names.size(); ++e) extras.Include(static_cast<DBGrids::TDBGridExtraOption>(e));
        continue;
      }
      int value = names.ValueOf(option);
      if (value < 0) throw SysUtils::Exception("No such grid option: " + option);
      extras.Include(static_cast<DBGrids::TDBGridExtraOption>(value));
    }
    grid->SetExtraOptions(extras);
    if (extras.Contains(DBGrids::dgxCheckBoxes)) {
      DBGrids::TColumn* active = grid->Columns()->Add();
      active->SetFieldName("active");
      active->Title()->SetCaption("Active");
      active->SetWidth(50);
    }
    if (maxLines > 0) grid->SetMaxLinesPerRow(maxLines);
    grid->SetAutoFitRows(autoFit);
    if (columnEditors) form->AddColumnEditors();
    if (!states.empty()) {
      grid->RestoreColumnStates(states);
      form->StatesFile = states;
    }
    grid->SetFocus();
    form->LogLayout();
    app->Run();
    if (!states.empty()) grid->SaveColumnStates(states);
  } catch (const std::exception& e) {
    // On standard error and in a box.
    Forms::Application->ShowException(e);
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
