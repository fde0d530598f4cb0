// verrdb: a SQLite file or a PostgreSQL database to browse, query and edit.
//   verrdb [--read-only] [--codepage=utf-8|1252] [--log FILE] [FILE | --pg CONNINFO]
// Text is UTF-8 unless --codepage=1252 says otherwise. VERRDB_TRACE=FILE appends a line when
// the grid first shows records and after each key handled, for the benchmarks.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "CodePage.h"
#include "PgConnInfo.h"
#include "SysUtils.h"
#include "System.h"
#include "VerrdbForm.h"

namespace {

constexpr const char* Usage =
    "usage: verrdb [--read-only] [--codepage=utf-8|1252] [--log FILE] [FILE | --pg CONNINFO]\n"
    "  FILE          a SQLite database file\n"
    "  --pg CONNINFO a PostgreSQL database: libpq's \"host=... dbname=...\", \"service=NAME\" or a\n"
    "                postgresql:// URI; the password comes from PGPASSWORD, ~/.pgpass or the service file\n"
    "  --read-only   browse without writing (also for a file that may not be written)\n"
    "  --log FILE    append the status line's messages and the errors shown to FILE\n";

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // The program's text is UTF-8, so that every character a database holds shows and edits.
  System::SetDefaultSystemCodePage(System::CP_UTF8);
  std::string file, conninfo;
  bool readOnly = false;
  std::string logFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pg" && i + 1 < argc)
      conninfo = argv[++i];
    else if (arg.starts_with("--pg="))
      conninfo = arg.substr(5);
    else if (arg == "--log" && i + 1 < argc)
      logFile = argv[++i];
    else if (arg == "--read-only")
      readOnly = true;
    else if (arg == "--help" || arg == "-h") {
      std::cout << Usage;
      return 0;
    } else if (CodePage::ReadCodePageOption(arg))
      continue;
    else if (!arg.starts_with("-") && file.empty())
      file = arg;
    else {
      std::cerr << Usage;
      return 2;
    }
  }
  if (!file.empty() && !conninfo.empty()) {
    std::cerr << "verrdb: give a file or --pg, not both\n" << Usage;
    return 2;
  }
  // A password on the command line is seen by every user of the machine: refused before
  // anything else.
  if (!conninfo.empty()) {
    try {
      PgConnInfo::ParseConnInfo(conninfo);
    } catch (const std::exception& E) {
      std::cerr << "verrdb: " << CodePage::TextToConsole(E.what()) << '\n';
      return 2;
    }
  }
  System::TInitialization units(VerrdbForm::ProgramInfo());
  // Without a display this says so in one line and ends with status 2.
  Forms::Application.Initialize(argc, argv, "verrdb");
  int status = 0;
  std::ofstream log;
  try {
    Forms::TApplication* app = Forms::Application.Get();
    app->SetTitle("verrdb");
    auto* form = app->CreateForm<VerrdbForm::TVerrdbForm>();
    form->ForceReadOnly = readOnly;
    if (!logFile.empty()) {
      log.open(logFile, std::ios::app);
      if (!log) throw SysUtils::Exception("Cannot open " + logFile);
      form->Log = [&log](const std::string& Line) { log << CodePage::TextToConsole(Line) << std::endl; };
    }
    if (const char* trace = std::getenv("VERRDB_TRACE"); trace && *trace)
      form->Trace = std::make_unique<VerrdbForm::TTrace>(start, trace);
    form->Show();
    // A database that cannot be opened is reported, and the window stays to open another.
    try {
      if (!file.empty())
        form->OpenFile(file);
      else if (!conninfo.empty())
        form->OpenPostgres(conninfo);
    } catch (const std::exception& E) {
      form->ApplicationException(form, SysUtils::Exception(E.what()));
    }
    if (!form->HasDatabase()) form->ShowConnect();
    app->Run();
  } catch (const std::exception& E) {
    Forms::Application->ShowException(E);
    status = 1;
  }
  Forms::DoneApplication();
  return status;
}
