/*
 * Runs the browser's main window: one SQLite file or PostgreSQL database at a time, its tables in
 * a list, and a table, filter or query in the grid. Both openers settle unsaved work with
 * ResolvePending, drop the old database in CloseDatabase and finish in OpenedDatabase. What the
 * grid shows goes through ShowDataSet, which replaces FData only after the new dataset has opened.
 * FEngine must match the class of FDatabase, since the static casts rely on it. Exceptions the
 * handlers let through end in ApplicationException's message box.
 */
#include "VerrdbForm.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CodePage.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "ExtDlgs.h"
#include "Menus.h"
#include "PendingFile.h"
#include "PgConnInfo.h"
#include "PgDB.h"
#include "SQLiteDB.h"
#include "StdCtrls.h"
#include "SysInit.h"
#include "SysUtils.h"
#include "Vcldb40.h"
#include "Verr400.h"
#include "VerrGrid.h"
#include "VerrRV.h"
#include "VerrdbConnect.h"
#include "VerrdbCsv.h"
#include "Windows.h"

namespace VerrdbForm {

using namespace Windows;

namespace {

// The widest a column is made to fit its values; the user may drag it wider.
constexpr std::int32_t MaxFittedWidth = 220;

// Looks a component up by its name in the form file and raises when it is missing or of another
// class, so the fields bound with it need no null checks later.
template <class T>
void Bind(Forms::TForm& Form, T*& Field, const char* Name) {
  Field = dynamic_cast<T*>(Form.FindComponent(Name));
  if (!Field) throw SysUtils::Exception(SysUtils::Format("The window's form file has no %s", {std::string(Name)}));
}

constexpr System::TPackageInfoProc Requires[] = {&Vcldb40::PackageInfo, &Verr400::PackageInfo};
// Both units' Initialization procedures, which register the form classes, are handed over through
// this table.
constexpr System::TUnitSection Units[] = {{"VerrdbConnect", &VerrdbConnect::Initialization}, {"VerrdbForm", &Initialization}};
constexpr System::TPackageInfoTable Info{"verrdb", Requires, Units};

// A text of nothing but white space has no first character to find and gives an empty string; the
// subtraction is reached only when both ends exist.
std::string Trimmed(std::string_view Text) {
  std::size_t a = Text.find_first_not_of(" \t\r\n"), b = Text.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(Text.substr(a, b - a + 1));
}

// Whether a statement gives rows, by its first word (after comments).
bool GivesRows(std::string_view SQL) {
  // Passes over white space and comments until a word can start. A comment that runs to the end of
  // the text leaves no word, and the answer is false.
  std::size_t i = 0;
  for (;;) {
    while (i < SQL.size() && std::isspace(static_cast<unsigned char>(SQL[i]))) ++i;
    if (SQL.substr(i, 2) == "--") {
      i = SQL.find('\n', i);
      if (i == std::string_view::npos) return false;
    } else if (SQL.substr(i, 2) == "/*") {
      i = SQL.find("*/", i);
      if (i == std::string_view::npos) return false;
      i += 2;
    } else {
      break;
    }
  }
  // The word ends at the first character that is no letter and is compared in upper case, so
  // "select*" gives SELECT.
  std::string word;
  while (i < SQL.size() && std::isalpha(static_cast<unsigned char>(SQL[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(SQL[i++])));
  return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "PRAGMA" || word == "EXPLAIN" ||
         word == "SHOW" || word == "TABLE";
}

// A number of a connection string, which libpq leaves to the connection to check.
std::int32_t Number(const std::string& Keyword, const std::string& Text) {
  // from_chars takes no leading blank and no plus sign, and it must use up the whole text: 5432
  // passes, while 54x2, -1 and an empty text are refused.
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size() || value < 0)
    throw SysUtils::Exception("The connection string's " + Keyword + " is no number: " + Text);
  return value;
}

// Only a count of exactly 1 takes the singular: 0 rows, 1 row, 2 rows.
std::string Plural(std::int64_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// The installed handler while the window lives: the platform's wait, with the time so far
// in the status line.
class TFormWait : public DBEngine::TWaitHandler {
public:
  // Null before the window's constructor has set it and again after its destructor; Waiting then
  // answers with the platform's Escape state alone.
  TVerrdbForm* Form = nullptr;
  // Both handlers are noexcept, so an exception out of StatementWaiting or StatementDone would end
  // the program.
  bool Waiting(std::int32_t ElapsedMs) noexcept override {
    bool escaped = Forms::BusyWaitStep();
    return Form ? Form->StatementWaiting(ElapsedMs, escaped) : escaped;
  }
  void Done() noexcept override {
    if (Form) Form->StatementDone();
    Forms::BusyWaitDone();
  }
  bool Thread() const noexcept override { return Forms::OnMainThread(); }
};
TFormWait FormWait;

}  // namespace

const System::TPackageInfoTable& ProgramInfo() { return Info; }

// An empty name leaves the stream closed, which makes Line do nothing. The file is appended to, so
// the lines of earlier runs stay.
TTrace::TTrace(std::chrono::steady_clock::time_point AStart, const std::string& FileName) : FStart(AStart) {
  if (!FileName.empty()) FStream.open(FileName, std::ios::app);
}

void TTrace::Line(const std::string& What) {
  if (!FStream.is_open()) return;
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - FStart).count();
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", ms);
  // endl flushes after each line, so the lines traced so far are not held back in the stream's
  // buffer.
  FStream << What << ' ' << number << std::endl;
}

const TypInfo::TClassInfo& TVerrdbForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TVerrdbForm>("TVerrdbForm", &Forms::TForm::StaticClassInfo())
      .Method<&TVerrdbForm::FormClose>("FormClose")
      .Method<&TVerrdbForm::FormCloseQuery>("FormCloseQuery")
      .Method<&TVerrdbForm::FormDropFiles>("FormDropFiles")
      .Method<&TVerrdbForm::OpenItemClick>("OpenItemClick")
      .Method<&TVerrdbForm::ConnectItemClick>("ConnectItemClick")
      .Method<&TVerrdbForm::CloseItemClick>("CloseItemClick")
      .Method<&TVerrdbForm::ExportCsvItemClick>("ExportCsvItemClick")
      .Method<&TVerrdbForm::ExportTsvItemClick>("ExportTsvItemClick")
      .Method<&TVerrdbForm::ImportCsvItemClick>("ImportCsvItemClick")
      .Method<&TVerrdbForm::QuitItemClick>("QuitItemClick")
      .Method<&TVerrdbForm::InsertItemClick>("InsertItemClick")
      .Method<&TVerrdbForm::DeleteItemClick>("DeleteItemClick")
      .Method<&TVerrdbForm::PostItemClick>("PostItemClick")
      .Method<&TVerrdbForm::CancelEditItemClick>("CancelEditItemClick")
      .Method<&TVerrdbForm::FindItemClick>("FindItemClick")
      .Method<&TVerrdbForm::CellFilterItemClick>("CellFilterItemClick")
      .Method<&TVerrdbForm::ClearFilterItemClick>("ClearFilterItemClick")
      .Method<&TVerrdbForm::FilterButtonClick>("FilterButtonClick")
      .Method<&TVerrdbForm::FilterEditKeyDown>("FilterEditKeyDown")
      .Method<&TVerrdbForm::RefreshItemClick>("RefreshItemClick")
      .Method<&TVerrdbForm::LinesItemClick>("LinesItemClick")
      .Method<&TVerrdbForm::LinesComboChange>("LinesComboChange")
      .Method<&TVerrdbForm::RunItemClick>("RunItemClick")
      .Method<&TVerrdbForm::CancelButtonClick>("CancelButtonClick")
      .Method<&TVerrdbForm::BeginItemClick>("BeginItemClick")
      .Method<&TVerrdbForm::CommitItemClick>("CommitItemClick")
      .Method<&TVerrdbForm::RollbackItemClick>("RollbackItemClick")
      .Method<&TVerrdbForm::TablesListClick>("TablesListClick")
      .Method<&TVerrdbForm::GridKeyDown>("GridKeyDown")
      .Method<&TVerrdbForm::AnyKeyDown>("AnyKeyDown")
      .Method<&TVerrdbForm::DataSourceDataChange>("DataSourceDataChange")
      .Method<&TVerrdbForm::DataSourceStateChange>("DataSourceStateChange");
  return info;
}

TVerrdbForm::TVerrdbForm(Classes::TComponent* AOwner) : TForm(AOwner) {
  InitForm();
  Bind(*this, SQLMemo, "SQLMemo");
  Bind(*this, SchemaMemo, "SchemaMemo");
  Bind(*this, FilterEdit, "FilterEdit");
  Bind(*this, TablesList, "TablesList");
  Bind(*this, LinesCombo, "LinesCombo");
  Bind(*this, CancelButton, "CancelButton");
  Bind(*this, StatusLabel, "StatusLabel");
  Bind(*this, LeftPanel, "LeftPanel");
  Bind(*this, ProgressFrame, "ProgressFrame");
  Bind(*this, ProgressFill, "ProgressFill");
  Bind(*this, Grid, "Grid");
  Bind(*this, RecordView, "RecordView");
  Bind(*this, DataSource, "DataSource");
  Bind(*this, OpenDialog, "OpenDialog");
  Bind(*this, SaveDialog, "SaveDialog");
  Bind(*this, CommitItem, "CommitItem");
  Bind(*this, RollbackItem, "RollbackItem");
  Bind(*this, BeginItem, "BeginItem");
  LinesCombo->SetItemIndex(0);
  FRecent.Load(VerrdbSettings::ConfigFolder() + "/recent");
  // Comes after the binding, since it sizes the panels and sets the grid and the lines box.
  LoadLayout();
  // From here on, objects outside the form point at it: the wait handler, the busy-wait control
  // and the application's events. Whatever is hooked up here has to be undone in the destructor.
  FormWait.Form = this;
  DBEngine::SetWaitHandler(&FormWait);
  Forms::SetBusyWaitControl(CancelButton);
  Forms::Application->SetOnIdle(System::MakeEvent<&TVerrdbForm::ApplicationIdle>(this));
  Forms::Application->SetOnException(System::MakeEvent<&TVerrdbForm::ApplicationException>(this));
}

TVerrdbForm::~TVerrdbForm() {
  // What the form's own handlers hear of must go while the form is still itself: the base
  // destructor would close the datasets with their events reaching a form half gone.
  DataSource->SetOnStateChange({});
  DataSource->SetOnDataChange({});
  DataSource->SetDataSet(nullptr);
  // The dataset goes before the database it reads from.
  delete FData;
  FData = nullptr;
  delete FDatabase;
  FDatabase = nullptr;
  // FormWait is a static object and stays installed as the handler; without its Form it no longer
  // reaches this window.
  FormWait.Form = nullptr;
  Forms::SetBusyWaitControl(nullptr);
  // Tested because the application object may be gone before this form is.
  if (Forms::Application.Get()) {
    Forms::Application->SetOnIdle({});
    Forms::Application->SetOnException({});
  }
}

// ---- Opening and closing

void TVerrdbForm::OpenFile(const std::string& FileName) {
  // If the user cancels here, nothing has changed yet. Past CloseDatabase the old database is
  // gone, so a file that fails to open leaves the window with none.
  if (!ResolvePending()) return;
  CloseDatabase();
  // Held in a local until it has opened and answered a query. FDatabase stays null meanwhile, so
  // handlers that test it see no database rather than a half-open one.
  auto* db = new SQLiteDB::TSQLiteDatabase(this);
  try {
    db->SetFileName(FileName);
    // A file the user may not write is browsed, not refused.
    FReadOnly = ForceReadOnly || ::access(FileName.c_str(), W_OK) != 0;
    db->SetReadOnly(FReadOnly);
    db->Open();
    // A file that is no database, or damaged, says so now rather than at its first table.
    db->ExecSQL("SELECT count(*) FROM sqlite_schema");
  } catch (...) {
    delete db;
    // Set above for the file that failed; with nothing open it must not linger.
    FReadOnly = false;
    throw;
  }
  FDatabase = db;
  FEngine = enSQLite;
  std::string shown = FileName;
  // The title takes what follows the last slash: /data/shop.db is shown as shop.db.
  if (std::size_t slash = shown.rfind('/'); slash != std::string::npos) shown = shown.substr(slash + 1);
  // The recent list is read from wherever the program starts next: the file's whole path.
  std::error_code error;
  // With an error code passed, absolute reports failure through it instead of throwing; the name
  // is then kept as it was given.
  std::string whole = std::filesystem::absolute(FileName, error).lexically_normal().string();
  OpenedDatabase(shown, {VerrdbSettings::rkFile, error ? FileName : whole});
}

void TVerrdbForm::OpenPostgres(const std::string& ConnInfo) {
  // Parsed before anything is closed: a text that libpq cannot read, or one with a password,
  // raises while the current database is still open.
  std::vector<PgConnInfo::TConnOption> options = PgConnInfo::ParseConnInfo(ConnInfo);
  if (!ResolvePending()) return;
  CloseDatabase();
  auto* db = new PgDB::TPgDatabase(this);
  try {
    for (const PgConnInfo::TConnOption& o : options) {
      // A port such as 5432,5433 is a list, one for each of several hosts, and goes on as text; a
      // lone 5432 is read as a number, and anything else there raises before the connection is
      // tried.
      if (o.Keyword == "host") db->SetHost(o.Value);
      else if (o.Keyword == "port" && o.Value.find(',') != std::string::npos) db->SetPorts(o.Value);
      else if (o.Keyword == "port") db->SetPort(Number(o.Keyword, o.Value));
      else if (o.Keyword == "dbname") db->SetDatabaseName(o.Value);
      else if (o.Keyword == "user") db->SetUserName(o.Value);
      else if (o.Keyword == "service") db->SetService(o.Value);
      else if (o.Keyword == "connect_timeout") db->SetConnectTimeout(Number(o.Keyword, o.Value));
      else if (o.Keyword == "target_session_attrs") db->SetTargetSessionAttrs(o.Value);
      // The rest (sslmode, options, application_name, ...) libpq takes from its variables.
      else if (!o.EnvVar.empty()) ::setenv(o.EnvVar.c_str(), o.Value.c_str(), 1);
    }
    db->Open();
  } catch (...) {
    delete db;
    throw;
  }
  FDatabase = db;
  FEngine = enPostgres;
  // A server has no file whose permissions could be checked, so ForceReadOnly alone decides.
  FReadOnly = ForceReadOnly;
  OpenedDatabase(PgConnInfo::DescribeConnection(options), {VerrdbSettings::rkPostgres, ConnInfo});
}

// The common end of both openers. FDatabase, FEngine and FReadOnly must be set by now, since the
// table list, the caption and the datasets read them. Where there is a table, the first is
// selected, and its status line takes the place of the count.
void TVerrdbForm::OpenedDatabase(const std::string& Title, const VerrdbSettings::TRecentEntry& Recent) {
  FTitle = Title;
  AddRecent(Recent);
  // Opened another way (Ctrl+O, a dropped file) while the connect window waited: it is done.
  if (FConnect && FConnect->Visible()) FConnect->Hide();
  ListTables();
  FPendingChanges = 0;
  UpdateMarks();
  SetStatus(Plural(static_cast<std::int64_t>(FTables.size()), "table or view", "tables and views") +
            (FReadOnly ? " (read-only)" : ""));
  if (!FTables.empty()) {
    TablesList->SetItemIndex(0);
    SelectTable(FTables[0].Name);
  }
  Grid->SetFocus();
}

// Rolls back a transaction still open without asking, so a caller that may hold the user's work
// has to call ResolvePending first. With nothing open it does no harm, as the deletes and the cast
// accept null.
void TVerrdbForm::CloseDatabase() {
  DataSource->SetDataSet(nullptr);
  // The record view keeps its rows when its dataset goes, each cell "[]": with nothing open
  // it shows none.
  RecordView->SetRowCount(1);
  RecordView->SetRowHeights(0, 0);
  // The dataset is deleted ahead of the rollback and of the database it belongs to; the grid has
  // let go of it above.
  delete FData;
  FData = nullptr;
  FViewKind = vkNone;
  if (FDatabase) {
    if (auto* c = Connection(); c && c->InTransaction()) c->Rollback();
  }
  delete FDatabase;
  FDatabase = nullptr;
  FEngine = enNone;
  FTables.clear();
  FTable.clear();
  FKeyColumns.clear();
  FTitle.clear();
  FUserTransaction = false;
  FPendingChanges = 0;
  TablesList->Items()->Clear();
  SchemaMemo->Lines()->Clear();
  FilterEdit->SetText("");
  UpdateMarks();
  SetStatus("No database open");
}

// Gives null while no database is open, so callers test FDatabase or the result before using it.
DBEngine::TSQLConnection* TVerrdbForm::Connection() const { return dynamic_cast<DBEngine::TSQLConnection*>(FDatabase); }

void TVerrdbForm::AddRecent(const VerrdbSettings::TRecentEntry& Entry) {
  if (!FRecent.Add(Entry)) return;
  try {
    FRecent.Save(VerrdbSettings::ConfigFolder() + "/recent");
  } catch (const std::exception&) {
    // A settings folder that cannot be written costs the list, not the database.
  }
}

// ---- The catalog

std::vector<std::vector<std::string>> TVerrdbForm::Catalog(const std::string& SQL, const std::vector<std::string>& Params) {
  // Reads a whole result into memory as strings, which suits catalog queries and counts, not the
  // contents of a large table. The query is deleted on return and also when Open raises, though
  // the form is its owner.
  std::unique_ptr<DB::TDataSet> query(NewQuery(SQL, ""));
  DBEngine::TParams* params = QueryParams(query.get());
  // Parameters are bound by position, up to the shorter of the two lists.
  for (int i = 0; i < params->Count() && i < static_cast<int>(Params.size()); ++i) (*params)[i].SetAsString(Params[i]);
  query->Open();
  std::vector<std::vector<std::string>> rows;
  for (; !query->Eof(); query->Next()) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int f = 0; f < query->FieldCount(); ++f) row.push_back(query->Fields(f)->AsString());
  }
  return rows;
}

// An engine other than enSQLite is taken for PostgreSQL, so a database must be open when this is
// called. The dataset comes back closed; ShowDataSet opens it and takes over its deletion.
DB::TDataSet* TVerrdbForm::NewTable(const std::string& Name) {
  if (FEngine == enSQLite) {
    auto* t = new SQLiteDB::TSQLiteTable(this);
    t->SetDatabase(static_cast<SQLiteDB::TSQLiteDatabase*>(FDatabase));
    t->SetTableName(Name);
    return t;
  }
  auto* t = new PgDB::TPgTable(this);
  t->SetDatabase(static_cast<PgDB::TPgDatabase*>(FDatabase));
  t->SetTableName(Name);
  return t;
}

// KeyFields is empty for catalog queries and for the user's own statements; ApplyFilter passes the
// table's primary key, its columns joined with semicolons.
DB::TDataSet* TVerrdbForm::NewQuery(const std::string& SQL, const std::string& KeyFields) {
  if (FEngine == enSQLite) {
    auto* q = new SQLiteDB::TSQLiteQuery(this);
    q->SetDatabase(static_cast<SQLiteDB::TSQLiteDatabase*>(FDatabase));
    q->SetSQL(SQL);
    q->SetKeyFields(KeyFields);
    return q;
  }
  auto* q = new PgDB::TPgQuery(this);
  q->SetDatabase(static_cast<PgDB::TPgDatabase*>(FDatabase));
  q->SetSQL(SQL);
  q->SetKeyFields(KeyFields);
  return q;
}

// Each engine has its own query class, hence a cast for each; a table dataset gives null.
DBEngine::TParams* TVerrdbForm::QueryParams(DB::TDataSet* Query) {
  if (auto* q = dynamic_cast<SQLiteDB::TSQLiteQuery*>(Query)) return &q->Params();
  if (auto* q = dynamic_cast<PgDB::TPgQuery*>(Query)) return &q->Params();
  return nullptr;
}

std::string TVerrdbForm::QuoteName(const std::string& Name) const { return Connection()->QuoteIdentifier(Name); }

// An SQLite table is listed under its bare name and gets its quotes here.
std::string TVerrdbForm::QuotedTable(const std::string& Name) const {
  // The PostgreSQL list names its tables quoted and qualified already.
  return FEngine == enPostgres ? Name : QuoteName(Name);
}

void TVerrdbForm::ListTables() {
  FTables.clear();
  TablesList->Items()->Clear();
  if (FEngine == enSQLite) {
    // Row counts only where the file keeps them (ANALYZE's sqlite_stat1): counting is no
    // cheap thing on a large table.
    std::map<std::string, std::string> counts;
    // sqlite_stat1 exists only once ANALYZE has run, and selecting from a missing table would
    // raise, so the catalog is asked for it first.
    if (!Catalog("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_stat1'").empty())
      for (auto& row : Catalog("SELECT tbl, max(CAST(stat AS INTEGER)) FROM sqlite_stat1 GROUP BY tbl")) counts[row[0]] = row[1];
    // An underscore matches any character in LIKE, so it is escaped with ^: sqlite_sequence is
    // left out, while a user's table named sqliteXdata stays in.
    for (auto& row : Catalog("SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
                             "AND name NOT LIKE 'sqlite^_%' ESCAPE '^' ORDER BY type, name")) {
      // Name goes into statements and Shown into the list; for SQLite both start out alike. With a
      // count of 120, Shown becomes "orders  (120 rows)".
      TTableEntry entry{row[0], row[0], row[1] == "view", {}};
      if (entry.IsView) entry.Shown += "  (view)";
      else if (auto it = counts.find(row[0]); it != counts.end()) {
        entry.Rows = it->second + " rows";
        entry.Shown += "  (" + entry.Rows + ")";
      }
      FTables.push_back(entry);
    }
  } else {
    // The first column is the quoted and qualified name for later statements, the second the
    // shorter one for the list, which omits the schema for public. False sorts before true, so
    // views and materialized views follow the tables.
    for (auto& row : Catalog("SELECT quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
                             "CASE WHEN n.nspname = 'public' THEN c.relname ELSE n.nspname || '.' || c.relname END, "
                             "c.relkind, c.reltuples::bigint FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                             "AND n.nspname NOT LIKE 'pg^_toast%' ESCAPE '^' ORDER BY c.relkind IN ('v', 'm'), 2")) {
      TTableEntry entry{row[0], row[1], row[2] == "v" || row[2] == "m", {}};
      if (entry.IsView) entry.Shown += "  (view)";
      // The planner's estimate, -1 (or 0 before PostgreSQL 14) where the table was never analysed.
      else if (!row[3].empty() && row[3] != "-1" && row[3] != "0") {
        entry.Rows = "~" + row[3] + " rows, estimate";
        entry.Shown += "  (" + entry.Rows + ")";
      }
      FTables.push_back(entry);
    }
  }
  // Added in the order of FTables, so that an index in the list is also one in the vector;
  // TablesListClick and RefreshItemClick count on it.
  for (const TTableEntry& e : FTables) TablesList->Items()->Add(e.Shown);
}

void TVerrdbForm::ShowSchema(const std::string& Table) {
  Classes::TStrings* lines = SchemaMemo->Lines();
  lines->Clear();
  // Rebuilt below in key order. ApplyFilter takes the key from here, so it has to belong to the
  // table in FTable; SelectTable sets the two together.
  FKeyColumns.clear();
  DBEngine::TTableInfo info = Connection()->DescribeTable(Table);
  lines->Add(std::string(info.IsView ? "View " : "Table ") + Table);
  for (const auto& c : info.Columns) {
    std::string line = "  " + c.Name + "  " + (c.DeclaredType.empty() ? std::string("(no type)") : c.DeclaredType);
    if (c.KeyPosition > 0) {
      line += "  PRIMARY KEY";
      // Columns arrive in the table's order, each with its place in the key. For a key (b, a),
      // column a has place 2 and makes the vector two long, then b fills place 1, which leaves b,
      // a.
      if (FKeyColumns.size() < static_cast<std::size_t>(c.KeyPosition)) FKeyColumns.resize(c.KeyPosition);
      FKeyColumns[c.KeyPosition - 1] = c.Name;
    }
    if (c.NotNull) line += "  NOT NULL";
    if (c.HasDefault) line += "  DEFAULT";
    if (c.Generated) line += "  GENERATED";
    lines->Add(line);
  }
  std::vector<std::vector<std::string>> indexes;
  // SQLite keeps no SQL text for the indexes it makes itself, hence the coalesce. On PostgreSQL
  // the cast to regclass turns the quoted, qualified name into the table's id.
  if (FEngine == enSQLite)
    indexes = Catalog("SELECT name, coalesce(sql, '(automatic)') FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 ORDER BY name",
                      {Table});
  else
    indexes = Catalog("SELECT i.relname, pg_get_indexdef(i.oid) FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                      "WHERE x.indrelid = $1::regclass ORDER BY 1",
                      {Table});
  if (!indexes.empty()) {
    lines->Add("Indexes:");
    for (auto& row : indexes) lines->Add("  " + row[0] + ": " + row[1]);
  }
}

// ---- What the grid shows

void TVerrdbForm::ShowDataSet(DB::TDataSet* DataSet, TViewKind Kind) {
  // Takes ownership at once, so the new dataset is deleted if anything raises before the release
  // below. The old one is deleted last, when neither the grid nor FData refers to it any more.
  std::unique_ptr<DB::TDataSet> next(DataSet);
  if (FReadOnly) next->SetReadOnly(true);
  // Attached closed, so that it opens knowing how many records the grid shows and reads
  // them in its one statement; where it cannot open, the grid goes back to what it showed.
  next->SetAfterPost(System::MakeEvent<&TVerrdbForm::DataWritten>(this));
  next->SetAfterDelete(System::MakeEvent<&TVerrdbForm::DataWritten>(this));
  DB::TDataSet* previous = FData;
  RecordView->SetRowHeights(0, RecordView->DefaultRowHeight());
  DataSource->SetDataSet(next.get());
  try {
    next->Open();
  } catch (...) {
    DataSource->SetDataSet(previous);
    throw;
  }
  FData = next.release();
  FViewKind = Kind;
  delete previous;
  // A new dataset starts with no sort announced; DataSourceStateChange compares with this to
  // notice a sort by title.
  FSortShown.clear();
  FPaintPending = true;
  FitView();
  UpdateMarks();
}

void TVerrdbForm::FitView() {
  if (!FData || !FData->Active()) return;
  DB::TDataLink* link = Grid->DataLink();
  const DB::TFieldDefs& defs = FData->FieldDefs();
  // A column the engine gives no type (an expression of SQLite's) is read as text; where
  // every value on the screen is a number, it is shown as numbers are.
  for (int i = 0; i < FData->FieldCount(); ++i) {
    DB::TField* field = FData->Fields(i);
    int d = defs.IndexOf(field->FieldName());
    // Picks the read-only string fields of size 0, which is how a column without a type shows
    // here; a field that has no definition is passed over.
    if (d < 0 || defs[d].DataType != DB::ftString || defs[d].Size != 0 || !defs[d].ReadOnly) continue;
    bool numbers = false;
    {
      // Reading a field of another row means moving the link's active record. The guard puts it
      // back even when a value raises, since the grid and the record position depend on it.
      System::TScopeExit restore([link, old = link->ActiveRecord()] { link->SetActiveRecord(old); });
      for (int r = 0; r < link->RecordCount(); ++r) {
        link->SetActiveRecord(r);
        if (field->IsNull()) continue;
        std::string text = field->AsString();
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        // strtod alone would also take nan or 0x1F, and the character test alone would take 1-2.
        // Together they accept -3.5e2 and refuse those three.
        numbers = text.find_first_of("0123456789") != std::string::npos &&
                  text.find_first_not_of("0123456789+-.eE") == std::string::npos && end == text.c_str() + text.size();
        // One value that is no number settles the column. Nulls count neither way, so a column of
        // nulls keeps its alignment.
        if (!numbers) break;
      }
    }
    if (numbers) field->SetAlignment(Classes::taRightJustify);
  }
  Grid->FitColumnWidths(MaxFittedWidth);
  // Logs each column's width and alignment after the fit, as in "columns: id 40 right, name 120".
  if (Log) {
    std::string line = "columns:";
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
      DBGrids::TColumn* column = Grid->Columns()->Items(i);
      line += " " + column->FieldName() + " " + std::to_string(column->Width()) +
              (column->Alignment() == Classes::taRightJustify ? " right" : "") + ",";
    }
    if (line.back() == ',') line.pop_back();
    Log(line);
  }
}

std::string TVerrdbForm::RowsText() const {
  if (!FData || !FData->Active()) return {};
  // The sources are tried from the surest to the roughest: the dataset's own count, then the
  // grid's window, then the figure ListTables found. A negative count means that the dataset does
  // not know it; if none knows, the text is empty.
  if (int count = FData->RecordCount(); count >= 0) return ", " + Plural(count, "row", "rows");
  // A window that the records do not fill holds all of them.
  DB::TDataLink* link = Grid->DataLink();
  // With 12 records in a window of 50 there are no more to come. A window that is exactly full may
  // have others beyond it, so it proves nothing.
  if (FData->State() == DB::dsBrowse && link->RecordCount() < link->BufferCount())
    return ", " + Plural(link->RecordCount(), "row", "rows");
  if (FViewKind == vkTable)
    for (const TTableEntry& e : FTables)
      if (e.Name == FTable && !e.Rows.empty()) return ", " + e.Rows;
  return {};
}

void TVerrdbForm::SelectTable(const std::string& Name) {
  // A record being edited is posted before the grid moves on; if the post raises, the present
  // table stays shown.
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Post();
  ShowSchema(Name);
  FTable = Name;
  FilterEdit->SetText("");
  // The cell value came from the table shown before and must not be bound in a filter on this one.
  FCellValue.reset();
  ShowDataSet(NewTable(Name), vkTable);
  SetStatus(Name + RowsText() + (FData->CanModify() ? "" : "  (read-only)"));
}

void TVerrdbForm::TablesListClick(System::TObject*) {
  int index = TablesList->ItemIndex();
  if (!FDatabase) {
    // The recent list, while nothing is open.
    if (index < 0 || index >= static_cast<int>(FRecent.Items().size())) return;
    // A copy, because opening the database adds to FRecent, which may move or replace the entry
    // while its target is still being read.
    VerrdbSettings::TRecentEntry entry = FRecent.Items()[index];
    if (entry.Kind == VerrdbSettings::rkFile)
      OpenFile(entry.Target);
    else
      OpenPostgres(entry.Target);
    return;
  }
  if (index < 0 || index >= static_cast<int>(FTables.size())) return;
  // A click on the table already shown in full keeps the user's place. After a filter the same
  // click goes on and brings the whole table back.
  if (FTables[index].Name == FTable && FViewKind == vkTable) return;
  SelectTable(FTables[index].Name);
}

void TVerrdbForm::ApplyFilter(const std::string& Where, const std::optional<DBEngine::TSQLValue>& CellValue) {
  if (FTable.empty()) throw SysUtils::Exception("Choose a table to filter first");
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Post();
  std::string keys;
  // A key of region and number becomes "region;number"; a table without a key leaves the text
  // empty.
  for (const std::string& k : FKeyColumns) keys += (keys.empty() ? "" : ";") + k;
  // The brackets keep an OR in the condition together. The line feed ends a -- comment at the
  // condition's tail, which would otherwise swallow the closing bracket.
  std::string sql = "SELECT * FROM " + QuotedTable(FTable) + " WHERE (" + Where + "\n)";
  std::unique_ptr<DB::TDataSet> query(NewQuery(sql, keys));
  DBEngine::TParams* params = QueryParams(query.get());
  if (CellValue) {
    // FilterButtonClick passes a value wherever the text contains :cell, even inside a quoted
    // string, where it is no parameter; such a filter is refused here.
    DBEngine::TParam* cell = params->FindParam("cell");
    if (!cell) throw SysUtils::Exception("The filter has lost its :cell parameter");
    cell->Set(*CellValue);
  }
  ShowDataSet(query.release(), vkFiltered);
  SetStatus(FTable + " where " + Where + RowsText());
}

void TVerrdbForm::FilterButtonClick(System::TObject*) {
  std::string where = Trimmed(FilterEdit->Text());
  // An emptied box brings the whole table back instead of running an empty condition.
  if (where.empty()) {
    ClearFilterItemClick(nullptr);
    return;
  }
  // The value of By Cell Value stays bound to :cell while the condition names it.
  std::optional<DBEngine::TSQLValue> cell;
  if (FCellValue && where.find(":cell") != std::string::npos) cell = FCellValue;
  ApplyFilter(where, cell);
  Grid->SetFocus();
}

void TVerrdbForm::FilterEditKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift) {
  AnyKeyDown(Sender, Key, Shift);
  if (Key == VK_RETURN) {
    // Zero marks the key as handled, so the edit box does not act on it as well.
    Key = 0;
    FilterButtonClick(nullptr);
  }
}

void TVerrdbForm::FindItemClick(System::TObject*) {
  FilterEdit->SetFocus();
  FilterEdit->SelectAll();
}

void TVerrdbForm::CellFilterItemClick(System::TObject*) {
  DB::TField* field = Grid->SelectedField();
  if (!field || FTable.empty()) throw SysUtils::Exception("Choose a cell of a table first");
  // The value is bound to :cell, never written into the statement.
  std::string column = QuoteName(field->FieldName());
  // In SQL nothing equals null, so a null cell needs IS NULL and has no value to bind.
  if (field->IsNull()) {
    FilterEdit->SetText(column + " IS NULL");
    ApplyFilter(column + " IS NULL", std::nullopt);
    return;
  }
  DBEngine::TSQLValue value;
  // The value is bound in the field's own type, so a number is compared as a number and a blob as
  // bytes, not by the text on the screen. Booleans go as integers and other types as UTF-8 text.
  switch (field->DataType()) {
    case DB::ftInteger:
    case DB::ftLargeint:
    case DB::ftBoolean: value = DBEngine::TSQLValue::Int(field->AsLargeInt()); break;
    case DB::ftFloat: value = DBEngine::TSQLValue::Real(field->AsFloat()); break;
    case DB::ftBlob:
    case DB::ftGraphic: value = DBEngine::TSQLValue::Blob(field->AsString()); break;
    case DB::ftDateTime: value = DBEngine::TSQLValue::Text(DB::DateTimeToText(field->AsDateTime())); break;
    default: value = DBEngine::TSQLValue::Text(DBEngine::AnsiToUtf8(field->AsString(), field->FieldName())); break;
  }
  std::string where = column + " = :cell";
  // The filter shows another dataset: the field goes with the one shown now.
  const std::string shown = FTable + " where " + field->FieldName() + " = " + field->DisplayText();
  FilterEdit->SetText(where);
  ApplyFilter(where, value);
  // Kept so that FilterButtonClick can bind it again while the condition still names :cell, for
  // instance after the user has added to it.
  FCellValue = value;
  // ApplyFilter's own status names the condition with :cell in it; this one shows the cell's value
  // instead.
  SetStatus(shown + RowsText());
}

void TVerrdbForm::ClearFilterItemClick(System::TObject*) {
  FilterEdit->SetText("");
  if (!FTable.empty()) SelectTable(FTable);
}


void TVerrdbForm::RefreshItemClick(System::TObject*) {
  if (!FDatabase) return;
  std::string current = FTable;
  ListTables();
  // The list was rebuilt and its indexes may have shifted, so the current table is found again by
  // name.
  for (std::size_t i = 0; i < FTables.size(); ++i)
    if (FTables[i].Name == current) TablesList->SetItemIndex(static_cast<int>(i));
  if (FData && FData->Active()) {
    if (FData->State() != DB::dsBrowse) FData->Post();
    FData->Refresh();
  }
  // Said, so that a refresh that changed nothing on the screen is still seen to have run.
  SetStatus("Refreshed" + RowsText());
}

// ---- The query pane

void TVerrdbForm::RunItemClick(System::TObject*) {
  // Trimmed at its end only, so that a fault's line and column are those of the box.
  std::string sql = SQLMemo->Text();
  while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back()))) sql.pop_back();
  if (Trimmed(sql).empty()) return;
  // Passed through a member that RunStatement reads and clears at its start: only a fault in the
  // box's own statement may move its caret.
  FStatementFromBox = true;
  RunStatement(sql);
}

void TVerrdbForm::ExecSQL(const std::string& SQL) {
  if (FEngine == enSQLite)
    static_cast<SQLiteDB::TSQLiteDatabase*>(FDatabase)->ExecSQL(SQL);
  else
    static_cast<PgDB::TPgDatabase*>(FDatabase)->ExecSQL(SQL);
}

void TVerrdbForm::RunStatement(const std::string& SQL) {
  bool fromBox = FStatementFromBox;
  FStatementFromBox = false;
  if (!FDatabase) throw SysUtils::Exception("Open a database first (Ctrl+O)");
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Post();
  // Cleared before the first wait; a cancel left over from an earlier run would otherwise stop
  // this statement at once.
  FCancelWanted = false;
  FWaitLogged = false;
  FRunning = true;
  CancelButton->SetEnabled(true);
  SetStatus("Running...");
  auto start = std::chrono::steady_clock::now();
  // Called at the normal end and in both handlers, so that a fault does not leave Cancel enabled.
  auto ended = [&] {
    FRunning = false;
    CancelButton->SetEnabled(false);
  };
  try {
    if (GivesRows(SQL)) {
      // Prepared once as it stands, so that a fault's position is in the text the user typed;
      // the dataset's own statements hold it inside theirs.
      Connection()->Prepare(DBEngine::AnsiToUtf8(SQL, "The statement"));
      ShowDataSet(NewQuery(SQL, ""), vkQuery);
      // Reached only when the query could be shown. A failed one leaves FTable naming the table
      // that the grid still shows.
      FTable.clear();
    } else {
      ExecSQL(SQL);
      // One statement is one change here, however many rows it touches.
      if (Connection()->InTransaction()) ++FPendingChanges;
      // The statement may have created or dropped a table, or changed rows that the grid shows.
      ListTables();
      if (FData && FData->Active()) FData->Refresh();
    }
  } catch (const DB::ESQLError& E) {
    ended();
    UpdateMarks();
    // Line and column of the position, counted in characters as the engine counts them.
    std::int32_t line = 1, column = 1, position = 1;
    for (std::size_t i = 0; i < SQL.size() && position < E.Position(); ++i) {
      unsigned char c = static_cast<unsigned char>(SQL[i]);
      // In UTF-8 the bytes after a character's first one have 10 as their top bits. They are not
      // counted, so a two-byte é moves the column by one.
      if (CodePage::IsUtf8() && (c & 0xC0) == 0x80) continue;
      ++position;
      if (c == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    SetStatus("The statement failed at line " + std::to_string(line) + ", column " + std::to_string(column));
    if (fromBox) {
      // The memo counts lines and columns from 0, the message from 1.
      SQLMemo->SetCaretPos({column - 1, line - 1});
      SQLMemo->SetFocus();
    }
    throw SysUtils::Exception("The statement failed at line " + std::to_string(line) + ", column " +
                              std::to_string(column) + ": " + E.Message());
  } catch (const SysUtils::Exception& E) {
    ended();
    UpdateMarks();
    // Stopped as the user asked: said in the status line, no box.
    if (FCancelWanted) {
      SetStatus("Statement cancelled: " + E.Message());
      return;
    }
    SetStatus("The statement failed");
    throw SysUtils::Exception("The statement failed: " + E.Message());
  }
  ended();
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  char took[32];
  std::snprintf(took, sizeof took, "%.0f ms", ms);
  SetStatus(std::string(GivesRows(SQL) ? "Query ran" : "Statement ran") + " in " + took +
            (GivesRows(SQL) ? RowsText() : std::string()));
  UpdateMarks();
}

// Called over and over while a statement runs; a true answer asks for it to be cancelled. The wish
// is kept in FCancelWanted, so one Escape or one click is enough even when later calls report
// none.
bool TVerrdbForm::StatementWaiting(std::int32_t ElapsedMs, bool Escaped) {
  if (Escaped) FCancelWanted = true;
  char text[96];
  std::snprintf(text, sizeof text, "Running... %.1f s (Esc cancels)", ElapsedMs / 1000.0);
  // Set directly and not through SetStatus, which would log a line at each call; the log gets a
  // single line for the whole wait.
  StatusLabel->SetCaption(text);
  if (Log && !FWaitLogged) Log("status: Running, Esc cancels");
  FWaitLogged = true;
  CancelButton->SetEnabled(true);
  // A bar that moves to and fro: how long is not known.
  int width = ProgressFrame->Width() - 2;
  // Twenty steps of 50 ms make a round: 250 ms is step 5, and 750 ms is step 15, folded back to 5.
  // In a width of 140 the bar is 35 wide, and its left edge runs from 1 to 101.
  int step = (ElapsedMs / 50) % 20;
  ProgressFrame->SetVisible(true);
  ProgressFill->SetBounds(1 + (step < 10 ? step : 20 - step) * (width / 14), 1, width / 4, ProgressFrame->Height() - 2);
  // Update paints at once instead of leaving it to the message loop, which the running statement
  // holds up.
  StatusLabel->Update();
  ProgressFrame->Update();
  return FCancelWanted;
}

void TVerrdbForm::StatementDone() {
  ProgressFrame->SetVisible(false);
  // RunStatement may wait several times for one statement of the user's; Cancel stays enabled
  // between those waits, and the lambda there switches it off.
  if (!FRunning) CancelButton->SetEnabled(false);
}

// Leaves a request only; the next call of StatementWaiting passes it on.
void TVerrdbForm::CancelButtonClick(System::TObject*) { FCancelWanted = true; }

// ---- Editing and transactions

void TVerrdbForm::InsertItemClick(System::TObject*) {
  if (!FData) return;
  FData->Insert();
  Grid->SetFocus();
}

void TVerrdbForm::DeleteItemClick(System::TObject*) {
  if (!FData || FData->IsEmpty()) return;
  if (Dialogs::MessageDlg("Delete record?", Dialogs::mtConfirmation, {Dialogs::mbOK, Dialogs::mbCancel}, 0) !=
      Controls::mrOk)
    return;
  FData->Delete();
}

void TVerrdbForm::PostItemClick(System::TObject*) {
  if (FData && (FData->State() == DB::dsEdit || FData->State() == DB::dsInsert)) FData->Post();
}

void TVerrdbForm::CancelEditItemClick(System::TObject*) {
  if (FData && (FData->State() == DB::dsEdit || FData->State() == DB::dsInsert)) FData->Cancel();
}

void TVerrdbForm::BeginItemClick(System::TObject*) {
  if (!FDatabase) return;
  // An edit begun earlier is posted before the transaction starts, so a later rollback does not
  // undo it.
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Post();
  Connection()->StartTransaction();
  FUserTransaction = true;
  FPendingChanges = 0;
  UpdateMarks();
  SetStatus("Transaction begun: Commit writes the changes, Rollback undoes them");
}

void TVerrdbForm::CommitItemClick(System::TObject*) {
  if (!FDatabase || !Connection()->InTransaction()) return;
  // Posted inside the transaction, so the record is part of what gets committed. If the post
  // raises, the transaction stays open.
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Post();
  Connection()->Commit();
  FUserTransaction = false;
  SetStatus("Committed " + Plural(FPendingChanges, "change", "changes"));
  FPendingChanges = 0;
  UpdateMarks();
}

void TVerrdbForm::RollbackItemClick(System::TObject*) {
  if (!FDatabase || !Connection()->InTransaction()) return;
  // Dropped rather than posted, since the changes are to be undone anyway.
  if (FData && FData->State() != DB::dsBrowse && FData->State() != DB::dsInactive) FData->Cancel();
  Connection()->Rollback();
  FUserTransaction = false;
  SetStatus("Rolled back " + Plural(FPendingChanges, "change", "changes"));
  FPendingChanges = 0;
  // The grid still holds the rows as the transaction had them, so they are read again.
  if (FData && FData->Active()) FData->Refresh();
  UpdateMarks();
}

void TVerrdbForm::DataSourceStateChange(System::TObject*) {
  UpdateMarks();
  // The grid's title sort opens the dataset again in its new order.
  auto* data = dynamic_cast<DBEngine::TCustomSQLDataSet*>(FData);
  // Compared with the order last announced, so other state changes, such as the start of an edit,
  // leave the status line alone.
  if (!data || !data->Active() || data->SortFields() == FSortShown) return;
  FSortShown = data->SortFields();
  FPaintPending = true;
  SetStatus((FSortShown.empty() ? std::string("In the records' own order") : "Sorted by " + FSortShown) + RowsText());
}

void TVerrdbForm::DataWritten(DB::TDataSet*) {
  // Inside the user's transaction a post or a delete is a change that Commit is still to write.
  if (FDatabase && Connection()->InTransaction() && !FImporting) ++FPendingChanges;
  UpdateMarks();
}

void TVerrdbForm::DataSourceDataChange(System::TObject*, DB::TField*) {}

void TVerrdbForm::UpdateMarks() {
  // An import's own transaction is no transaction of the user's.
  bool transaction = FDatabase && Connection()->InTransaction() && (!FImporting || FUserTransaction);
  bool editing = FData && (FData->State() == DB::dsEdit || FData->State() == DB::dsInsert);
  // The classic mark of unsaved work: a record being edited, or a transaction not yet committed.
  std::string caption = (editing || (transaction && FPendingChanges > 0)) ? "*" : "";
  // With two uncommitted changes in shop.db the caption reads "*shop.db - verrdb [transaction: 2
  // changes]".
  caption += FTitle.empty() ? std::string("verrdb") : FTitle + " - verrdb";
  if (FReadOnly) caption += " (read-only)";
  if (transaction) caption += " [transaction: " + Plural(FPendingChanges, "change", "changes") + "]";
  SetCaption(caption);
  CommitItem->SetEnabled(transaction);
  RollbackItem->SetEnabled(transaction);
  BeginItem->SetEnabled(FDatabase && !transaction && !FReadOnly);
}

// Asks about the edited record first, because posting it can add one more change to the
// transaction asked about next. False means that the user cancelled and the caller must stop; a
// record posted by then stays posted.
bool TVerrdbForm::ResolvePending() {
  if (FData && FData->Modified() && (FData->State() == DB::dsEdit || FData->State() == DB::dsInsert)) {
    switch (Dialogs::MessageDlg("Post the record being edited?", Dialogs::mtConfirmation,
                                {Dialogs::mbYes, Dialogs::mbNo, Dialogs::mbCancel}, 0)) {
      case Controls::mrYes: FData->Post(); break;
      case Controls::mrNo: FData->Cancel(); break;
      default: return false;
    }
  }
  if (FDatabase && Connection()->InTransaction()) {
    switch (Dialogs::MessageDlg("Commit the open transaction (" + Plural(FPendingChanges, "change", "changes") + ")?",
                                Dialogs::mtConfirmation, {Dialogs::mbYes, Dialogs::mbNo, Dialogs::mbCancel}, 0)) {
      case Controls::mrYes: Connection()->Commit(); break;
      case Controls::mrNo: Connection()->Rollback(); break;
      default: return false;
    }
    FUserTransaction = false;
    FPendingChanges = 0;
  }
  return true;
}

// ---- Export and import

void TVerrdbForm::ExportCsvItemClick(System::TObject*) { Export(','); }
void TVerrdbForm::ExportTsvItemClick(System::TObject*) { Export('\t'); }

void TVerrdbForm::Export(char Separator) {
  if (!FData || !FData->Active()) throw SysUtils::Exception("Nothing to export: choose a table or run a query");
  const char* ext = Separator == ',' ? "csv" : "tsv";
  SaveDialog->SetFilter(Separator == ',' ? "CSV (*.csv)|*.csv|All files|*" : "Tab-separated text (*.tsv;*.txt)|*.tsv;*.txt|All files|*");
  SaveDialog->SetDefaultExt(ext);
  std::string base = FTable.empty() ? std::string("result") : FTable;
  // A slash would name a folder, and PostgreSQL's quoted names hold double quotes: public."a/b" is
  // suggested as public._a_b_.
  std::replace_if(base.begin(), base.end(), [](char c) { return c == '/' || c == '"'; }, '_');
  SaveDialog->SetFileName(base + "." + ext);
  Dialogs::TOpenOptions options = SaveDialog->Options();
  options.Include(Dialogs::ofOverwritePrompt);
  SaveDialog->SetOptions(options);
  SaveDialog->SetTitle(Separator == ',' ? "Export as CSV" : "Export as Tab-separated Text");
  if (!SaveDialog->Execute()) return;
  if (FData->State() != DB::dsBrowse) FData->Post();
  std::int64_t total = -1;
  try {
    // Only a whole table is counted. For a query or a filter the total stays -1, and ShowProgress
    // moves the bar without an end.
    std::string from = FViewKind == vkQuery || FViewKind == vkFiltered ? std::string() : QuotedTable(FTable);
    if (!from.empty()) total = std::stoll(Catalog("SELECT count(*) FROM " + from)[0][0]);
  } catch (const std::exception&) {
    // Without the count the bar only moves.
  }
  // The rows go to a pending file that only Commit makes final. A stop skips that call, and an
  // exception leaves before it.
  PendingFile::TPendingFile file(SaveDialog->FileName());
  DB::TBookmark place = FData->Bookmark();
  // The export walks the very dataset that the grid shows; with its controls disabled the grid
  // does not follow each step. Every way out has to enable them again.
  FData->DisableControls();
  std::int64_t rows = 0;
  bool stopped = false;
  try {
    std::vector<VerrdbCsv::TCsvValue> values;
    // The first line holds the field names, which is also what an import expects to find there.
    for (int f = 0; f < FData->FieldCount(); ++f) values.emplace_back(FData->Fields(f)->FieldName());
    std::string chunk = VerrdbCsv::FormatRow(values, Separator);
    for (FData->First(); !FData->Eof(); FData->Next()) {
      values.clear();
      for (int f = 0; f < FData->FieldCount(); ++f) {
        DB::TField* field = FData->Fields(f);
        if (field->IsNull()) values.emplace_back(std::nullopt);
        else values.emplace_back(field->AsString());
      }
      chunk += VerrdbCsv::FormatRow(values, Separator);
      // Each 2000th record writes out the chunk, which bounds the memory used, and gives the user
      // a chance to stop. What is left over is written after the loop.
      if (++rows % 2000 == 0) {
        file.Stream().WriteBuffer(chunk);
        chunk.clear();
        ShowProgress(rows, total);
        if (Forms::BusyWaitStep()) {
          stopped = true;
          break;
        }
      }
    }
    file.Stream().WriteBuffer(chunk);
    if (!stopped) file.Commit();
  } catch (...) {
    Forms::BusyWaitDone();
    HideProgress();
    FData->EnableControls();
    throw;
  }
  Forms::BusyWaitDone();
  HideProgress();
  // Goes back to the user's record while the controls are still disabled, so the grid wakes up in
  // the right place.
  FData->GotoBookmark(place);
  FData->EnableControls();
  if (stopped)
    SetStatus("Export stopped: nothing written");
  else
    SetStatus("Exported " + Plural(rows, "record", "records") + " to " + SaveDialog->FileName());
}

void TVerrdbForm::ShowProgress(std::int64_t Done, std::int64_t Total) {
  int width = ProgressFrame->Width() - 2;
  ProgressFrame->SetVisible(true);
  // With 5000 of 20000 and a width of 200 the fill is 50. Without a total it grows by a tenth for
  // each 2000 records, so 6000 gives three tenths, and starts again at 20000.
  int fill = Total > 0 ? static_cast<int>(std::min<std::int64_t>(width, width * Done / Total)) : (Done / 2000 % 10) * width / 10;
  ProgressFill->SetBounds(1, 1, fill, ProgressFrame->Height() - 2);
  StatusLabel->SetCaption(Total > 0 ? Plural(Done, "record", "records") + " of " + std::to_string(Total) + " (Esc stops)"
                                    : Plural(Done, "record", "records") + " (Esc stops)");
}

void TVerrdbForm::HideProgress() { ProgressFrame->SetVisible(false); }

void TVerrdbForm::ImportCsvItemClick(System::TObject*) {
  if (FTable.empty() || FViewKind != vkTable) throw SysUtils::Exception("Choose the table to import into first");
  if (!FData->CanModify()) throw SysUtils::Exception(FTable + " cannot be modified");
  OpenDialog->SetFilter("CSV (*.csv)|*.csv|Tab-separated text (*.tsv;*.txt)|*.tsv;*.txt|All files|*");
  OpenDialog->SetTitle("Import CSV into " + FTable);
  bool chosen = OpenDialog->Execute();
  // The dialog is shared with Open Database, so its title and filter are put back whether or not a
  // file was chosen.
  OpenDialog->SetTitle("Open Database");
  OpenDialog->SetFilter("SQLite databases (*.db;*.sqlite;*.sqlite3;*.db3)|*.db;*.sqlite;*.sqlite3;*.db3|All files|*");
  if (!chosen) return;
  std::string name = OpenDialog->FileName();
  std::ifstream in(name, std::ios::binary);
  if (!in) throw SysUtils::Exception("Cannot open " + name);
  std::ostringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  char separator = name.ends_with(".tsv") || name.ends_with(".txt") ? '\t' : ',';
  // The reader only views the text, which therefore has to live until the import is over.
  VerrdbCsv::TCsvReader reader(text, separator);
  std::vector<VerrdbCsv::TCsvValue> row;
  // The first line names the columns.
  if (!reader.ReadRow(row)) throw SysUtils::Exception(name + " is empty");
  // The field at each index receives the value at the same index of each later line. The file may
  // name the columns in any order and leave some out. An unknown name raises here, before anything
  // is written.
  std::vector<DB::TField*> fields;
  for (const auto& title : row) {
    DB::TField* field = title ? FData->FindField(*title) : nullptr;
    if (!field) throw SysUtils::Exception("Nothing was imported: line 1: " + FTable + " has no column " + title.value_or("(empty)"));
    fields.push_back(field);
  }
  if (FData->State() != DB::dsBrowse) FData->Post();
  std::int64_t count = 0;
  FData->DisableControls();
  // Keeps DataWritten from counting each post; the count is added in one go at the end.
  FImporting = true;
  try {
    // The whole file is one transaction, so a bad record raises out of it and the import fails as
    // a whole.
    FData->RunInTransaction([&] {
      while (reader.ReadRow(row)) {
        std::int64_t line = reader.Line();
        try {
          // A blank line reads as a single null, so with two or more columns it is refused here.
          if (row.size() != fields.size())
            throw SysUtils::Exception(std::to_string(row.size()) + " values where the first line names " +
                                      std::to_string(fields.size()) + " columns");
          FData->Append();
          for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!row[i]) fields[i]->Clear();
            else fields[i]->SetAsString(*row[i]);
          }
          FData->Post();
        } catch (const VerrdbCsv::ECsvError&) {
          throw;
        } catch (const SysUtils::Exception& E) {
          throw VerrdbCsv::ECsvError(line, E.Message());
        }
        if (++count % 1000 == 0) {
          ShowProgress(static_cast<std::int64_t>(reader.Position() / 1024), static_cast<std::int64_t>(reader.Size() / 1024));
          Forms::BusyWaitStep();
        }
      }
    });
  } catch (const SysUtils::Exception& E) {
    // Cleared before UpdateMarks, which reads it to tell an import's transaction from the user's.
    FImporting = false;
    Forms::BusyWaitDone();
    HideProgress();
    FData->EnableControls();
    UpdateMarks();
    SetStatus("Nothing was imported");
    throw SysUtils::Exception("Nothing was imported: " + E.Message());
  }
  FImporting = false;
  Forms::BusyWaitDone();
  HideProgress();
  FData->EnableControls();
  FData->Refresh();
  // A transaction still open at this point is the user's own, and the imported records wait for
  // its commit.
  if (Connection()->InTransaction()) FPendingChanges += static_cast<int>(count);
  UpdateMarks();
  SetStatus("Imported " + Plural(count, "record", "records") + " into " + FTable);
}

// ---- Menus, keys, layout

void TVerrdbForm::OpenItemClick(System::TObject*) {
  if (!OpenDialog->Execute()) return;
  OpenFile(OpenDialog->FileName());
}

void TVerrdbForm::ConnectItemClick(System::TObject*) { ShowConnect(); }

void TVerrdbForm::CloseItemClick(System::TObject*) {
  if (!ResolvePending()) return;
  CloseDatabase();
  ShowConnect();
}

// Close goes through FormCloseQuery, where the user can still refuse, and then FormClose, which
// saves the layout.
void TVerrdbForm::QuitItemClick(System::TObject*) { Close(); }

void TVerrdbForm::FormCloseQuery(System::TObject*, bool& CanClose) { CanClose = ResolvePending(); }

void TVerrdbForm::FormClose(System::TObject*, Forms::TCloseAction&) { SaveLayout(); }

void TVerrdbForm::FormDropFiles(System::TObject*, const std::vector<std::string>& Files) {
  // The window holds one database, so a drop of several files is passed over.
  if (Files.size() == 1) OpenFile(Files[0]);
}

// Lines is 1 to 3 for rows of that many lines, or 0 for rows that fit their contents. The box has
// the fitted choice last, so 0 becomes index 3 and 2 becomes index 1; LinesComboChange turns this
// round.
void TVerrdbForm::SetLines(int Lines) {
  Grid->SetAutoFitRows(Lines == 0);
  Grid->SetLinesPerRow(Lines == 0 ? 1 : Lines);
  LinesCombo->SetItemIndex(Lines == 0 ? 3 : Lines - 1);
  FPaintPending = true;
}

void TVerrdbForm::LinesItemClick(System::TObject* Sender) {
  auto* item = static_cast<Menus::TMenuItem*>(Sender);
  const std::string& name = item->Name();
  // The sixth character of the item's name is the digit, so Lines2Item gives 2. An item tied to
  // this handler has to be named that way.
  SetLines(name == "LinesFitItem" ? 0 : name[5] - '0');
}

void TVerrdbForm::LinesComboChange(System::TObject*) {
  int index = LinesCombo->ItemIndex();
  SetLines(index == 3 ? 0 : index + 1);
}

void TVerrdbForm::GridKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift) {
  AnyKeyDown(Sender, Key, Shift);
}

void TVerrdbForm::AnyKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift) {
  // Tells ApplicationIdle that a key was pressed, so that it can trace when the program has come
  // to rest.
  FKeyPending = true;
  // The query box runs its statement with Ctrl+Enter where the menu's shortcut does not reach.
  if (Sender == SQLMemo && Key == VK_RETURN && Shift.Contains(Controls::ssCtrl)) {
    Key = 0;
    RunItemClick(nullptr);
  }
}

void TVerrdbForm::ApplicationIdle(System::TObject*, bool&) {
  // The pending marks serve the timing trace alone; without one they stay set and nothing is
  // painted here.
  if (!Trace || !Trace->Active()) return;
  if (FPaintPending && FData && FData->Active() && !FData->IsEmpty() && Visible()) {
    // Painted now, so that the time traced next includes the drawing.
    Grid->Update();
    FPaintPending = false;
    // Static, so the first painted rows are traced once in a run of the program, whichever dataset
    // they came from.
    static bool first = true;
    if (first) Trace->Line("painted-rows");
    first = false;
  }
  if (FKeyPending) {
    Grid->Update();
    FKeyPending = false;
    Trace->Line("idle");
  }
}

void TVerrdbForm::SetStatus(const std::string& Text) {
  StatusLabel->SetCaption(Text);
  if (Log) Log("status: " + Text);
}

void TVerrdbForm::ApplicationException(System::TObject*, const SysUtils::Exception& E) {
  // Logged before the box opens, since the box waits for the user.
  if (Log) Log("error: " + E.Message());
  Dialogs::MessageDlg(E.Message(), Dialogs::mtError, {Dialogs::mbOK}, 0);
}

void TVerrdbForm::LoadLayout() {
  FLayout.Load(VerrdbSettings::ConfigFolder() + "/layout");
  int w = std::max(400, FLayout.Integer("width", Width())), h = std::max(300, FLayout.Integer("height", Height()));
  SetBounds(FLayout.Integer("left", Left()), FLayout.Integer("top", Top()), w, h);
  // Each side panel gets at least 80 and at most half the window, 500 of 1000, whatever the file
  // says. The window is at least 400 wide, so the upper bound stays above the lower one, as clamp
  // requires.
  LeftPanel->SetWidth(std::clamp(FLayout.Integer("tables-width", LeftPanel->Width()), 80, w / 2));
  RecordView->SetWidth(std::clamp(FLayout.Integer("record-width", RecordView->Width()), 80, w / 2));
  int lines = FLayout.Integer("lines", 1);
  SetLines(lines >= 0 && lines <= 3 ? lines : 1);
  // SetLines has just set it, though there are no rows to paint yet.
  FPaintPending = false;
}

void TVerrdbForm::SaveLayout() {
  FLayout.SetInteger("left", Left());
  FLayout.SetInteger("top", Top());
  FLayout.SetInteger("width", Width());
  FLayout.SetInteger("height", Height());
  FLayout.SetInteger("tables-width", LeftPanel->Width());
  FLayout.SetInteger("record-width", RecordView->Width());
  // 0 stands for fitted rows, as SetLines reads it.
  FLayout.SetInteger("lines", Grid->AutoFitRows() ? 0 : Grid->LinesPerRow());
  try {
    FLayout.Save(VerrdbSettings::ConfigFolder() + "/layout");
  } catch (const std::exception&) {
    // The layout is a convenience: a folder that cannot be written loses it, nothing else.
  }
}

void TVerrdbForm::ShowConnect() {
  // Made at the first use and then kept. This form owns it, so the pointer captured in OnOpen
  // stays valid as long as the window can call it.
  if (!FConnect) {
    FConnect = new VerrdbConnect::TVerrdbConnectForm(this);
    FConnect->OnOpen = [this](const VerrdbSettings::TRecentEntry& Entry) {
      if (Entry.Kind == VerrdbSettings::rkFile)
        OpenFile(Entry.Target);
      else
        OpenPostgres(Entry.Target);
    };
  }
  FConnect->ShowRecent(FRecent.Items());
  // The recent databases in the tables' list while nothing is open; a click opens one.
  TablesList->Items()->Clear();
  // Listed in FRecent's order: while no database is open, TablesListClick takes an index in this
  // list for one in FRecent.
  for (const auto& e : FRecent.Items()) TablesList->Items()->Add((e.Kind == VerrdbSettings::rkFile ? "file: " : "pg: ") + e.Target);
  SetStatus("Open a database: a recent one, a file (Ctrl+O) or a PostgreSQL server (File > Connect)");
}

void Initialization() { Classes::RegisterClass(TVerrdbForm::StaticClassInfo()); }

}  // namespace VerrdbForm

SYSINIT_PROGRAM(VerrdbForm::ProgramInfo)
