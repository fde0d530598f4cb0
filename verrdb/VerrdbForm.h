// The database browser's main window: the tables and views of a SQLite file or a PostgreSQL
// database, the chosen one in the multi-line grid with the record view beside it, a query
// pane, a filter, export and import. What the window shows comes from VerrdbForm.dfm, the
// program's resource; the handlers that the form file names are the form's published methods.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DB.h"
#include "DBEngine.h"
#include "Forms.h"
#include "VerrdbSettings.h"

namespace Classes { class TComponent; }
namespace StdCtrls { class TMemo; class TEdit; class TListBox; class TComboBox; class TButton; class TLabel; }
namespace ExtCtrls { class TPanel; }
namespace Menus { class TMenuItem; }
namespace Dialogs { class TOpenDialog; }
namespace ExtDlgs { class TSaveDialog; }
namespace VerrGrid { class TVerrDbGrid; }
namespace VerrRV { class TVerrRecordView; }
namespace DBGrids { class TColumn; }
namespace VerrdbConnect { class TVerrdbConnectForm; }

namespace VerrdbForm {

// Where the benchmarks read how the window keeps up: "painted-rows MS" once the grid first
// shows records, "idle MS" once a key is handled and painted; milliseconds since the start.
class TTrace {
public:
  TTrace(std::chrono::steady_clock::time_point AStart, const std::string& FileName);
  bool Active() const { return FStream.is_open(); }
  void Line(const std::string& What);

private:
  std::chrono::steady_clock::time_point FStart;
  std::ofstream FStream;
};

class TVerrdbForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TVerrdbForm(Classes::TComponent* AOwner);
  ~TVerrdbForm() override;

  // Set before a database opens.
  bool ForceReadOnly = false;
  std::unique_ptr<TTrace> Trace;
  // --log: the status line's messages and the errors shown, a line each.
  std::function<void(const std::string&)> Log;

  // Raise with the engine's message where the database cannot be opened; the window then
  // stays as it was.
  void OpenFile(const std::string& FileName);
  void OpenPostgres(const std::string& ConnInfo);
  void CloseDatabase();
  // The connect pane: the recent list and a box for a file or a connection string.
  void ShowConnect();
  void SelectTable(const std::string& Name);
  void RunStatement(const std::string& SQL);
  bool HasDatabase() const { return FEngine != enNone; }

  // The handlers that the form file names.
  void FormClose(System::TObject* Sender, Forms::TCloseAction& Action);
  void FormCloseQuery(System::TObject* Sender, bool& CanClose);
  void FormDropFiles(System::TObject* Sender, const std::vector<std::string>& Files);
  void OpenItemClick(System::TObject* Sender);
  void ConnectItemClick(System::TObject* Sender);
  void CloseItemClick(System::TObject* Sender);
  void ExportCsvItemClick(System::TObject* Sender);
  void ExportTsvItemClick(System::TObject* Sender);
  void ImportCsvItemClick(System::TObject* Sender);
  void QuitItemClick(System::TObject* Sender);
  void InsertItemClick(System::TObject* Sender);
  void DeleteItemClick(System::TObject* Sender);
  void PostItemClick(System::TObject* Sender);
  void CancelEditItemClick(System::TObject* Sender);
  void FindItemClick(System::TObject* Sender);
  void CellFilterItemClick(System::TObject* Sender);
  void ClearFilterItemClick(System::TObject* Sender);
  void FilterButtonClick(System::TObject* Sender);
  void FilterEditKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void RefreshItemClick(System::TObject* Sender);
  void LinesItemClick(System::TObject* Sender);
  void LinesComboChange(System::TObject* Sender);
  void RunItemClick(System::TObject* Sender);
  void CancelButtonClick(System::TObject* Sender);
  void BeginItemClick(System::TObject* Sender);
  void CommitItemClick(System::TObject* Sender);
  void RollbackItemClick(System::TObject* Sender);
  void TablesListClick(System::TObject* Sender);
  void GridKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void AnyKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void DataSourceDataChange(System::TObject* Sender, DB::TField* Field);
  void DataSourceStateChange(System::TObject* Sender);
  void DataWritten(DB::TDataSet* DataSet);
  void ApplicationIdle(System::TObject* Sender, bool& Done);
  void ApplicationException(System::TObject* Sender, const SysUtils::Exception& E);

  // While a statement runs: the time so far in the status line; true once the user asked to
  // stop it (Esc, or the Cancel button).
  bool StatementWaiting(std::int32_t ElapsedMs, bool Escaped);
  void StatementDone();

private:
  enum TEngine { enNone, enSQLite, enPostgres };
  enum TViewKind { vkNone, vkTable, vkFiltered, vkQuery };
  struct TTableEntry {
    std::string Name;  // as the dataset's TableName takes it
    std::string Shown;
    bool IsView = false;
    std::string Rows;  // what the catalog keeps of its row count ("~100 rows, estimate"), or empty
  };

  void OpenedDatabase(const std::string& Title, const VerrdbSettings::TRecentEntry& Recent);
  void ListTables();
  void ShowSchema(const std::string& Table);
  // Runs a catalog query and gives its rows as text.
  std::vector<std::vector<std::string>> Catalog(const std::string& SQL, const std::vector<std::string>& Params = {});
  // A new table or query of the engine, owned by the form.
  DB::TDataSet* NewTable(const std::string& Name);
  DB::TDataSet* NewQuery(const std::string& SQL, const std::string& KeyFields);
  DBEngine::TParams* QueryParams(DB::TDataSet* Query);
  // Shows DataSet in the grid and the record view, in place of what they showed.
  void ShowDataSet(DB::TDataSet* DataSet, TViewKind Kind);
  // What the first screen of records shows sets the columns: widths fitted to titles and
  // values, numbers of computed columns to the right.
  void FitView();
  // ", 12 rows" where the count is known without counting (all rows on the screen, the
  // catalog's figure for a table); empty otherwise.
  std::string RowsText() const;
  void ApplyFilter(const std::string& Where, const std::optional<DBEngine::TSQLValue>& CellValue);
  DBEngine::TSQLConnection* Connection() const;
  void ExecSQL(const std::string& SQL);
  std::string QuotedTable(const std::string& Name) const;
  std::string QuoteName(const std::string& Name) const;
  void Export(char Separator);
  void ShowProgress(std::int64_t Done, std::int64_t Total);
  void HideProgress();
  void SetStatus(const std::string& Text);
  void UpdateMarks();
  void SetLines(int Lines);  // 0: fitted
  void LoadLayout();
  void SaveLayout();
  void AddRecent(const VerrdbSettings::TRecentEntry& Entry);
  // Asks what to do with an open transaction and a record being edited; false to stay.
  bool ResolvePending();

  // The form file's components.
  StdCtrls::TMemo* SQLMemo = nullptr;
  StdCtrls::TMemo* SchemaMemo = nullptr;
  StdCtrls::TEdit* FilterEdit = nullptr;
  StdCtrls::TListBox* TablesList = nullptr;
  StdCtrls::TComboBox* LinesCombo = nullptr;
  StdCtrls::TButton* CancelButton = nullptr;
  StdCtrls::TLabel* StatusLabel = nullptr;
  ExtCtrls::TPanel* LeftPanel = nullptr;
  ExtCtrls::TPanel* ProgressFrame = nullptr;
  ExtCtrls::TPanel* ProgressFill = nullptr;
  VerrGrid::TVerrDbGrid* Grid = nullptr;
  VerrRV::TVerrRecordView* RecordView = nullptr;
  DB::TDataSource* DataSource = nullptr;
  Dialogs::TOpenDialog* OpenDialog = nullptr;
  ExtDlgs::TSaveDialog* SaveDialog = nullptr;
  Menus::TMenuItem *CommitItem = nullptr, *RollbackItem = nullptr, *BeginItem = nullptr;

  VerrdbConnect::TVerrdbConnectForm* FConnect = nullptr;  // owned by the form
  TEngine FEngine = enNone;
  Classes::TComponent* FDatabase = nullptr;  // owned by the form
  DB::TDataSet* FData = nullptr;             // owned by the form
  TViewKind FViewKind = vkNone;
  bool FReadOnly = false;
  std::string FTitle;
  std::vector<TTableEntry> FTables;
  std::string FTable;                    // the table shown, or filtered
  std::vector<std::string> FKeyColumns;  // its key, UTF-8
  std::optional<DBEngine::TSQLValue> FCellValue;  // bound to :cell
  std::string FSortShown;  // the order the status line last named
  int FPendingChanges = 0;
  bool FCancelWanted = false;
  bool FRunning = false;
  bool FWaitLogged = false;
  bool FImporting = false;
  bool FUserTransaction = false;  // begun by Transaction > Begin
  bool FStatementFromBox = false;  // the statement run is the query box's text
  bool FPaintPending = false;
  bool FKeyPending = false;
  VerrdbSettings::TRecentList FRecent;
  VerrdbSettings::TSettings FLayout;
};

// The unit's start-up: the form's class known to the form reader.
void Initialization();
const System::TPackageInfoTable& ProgramInfo();

}  // namespace VerrdbForm
