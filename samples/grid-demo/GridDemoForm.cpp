/*
 * Shows a data grid whose row height, row fitting and multiple selection are changed by Ctrl keys,
 * and reports the effects as log lines and in the caption. The key handler changes the grid and
 * then refreshes caption and layout lines; the data source's events do the same as the user moves
 * between records or starts editing. The methods keep no pointers to the grid or the source but
 * look them up by the names PeopleGrid and PeopleSource, so those names must match the form's
 * components. Log may be unset, and then nothing is reported.
 */
#include "GridDemoForm.h"

#include "CodePage.h"
#include "DBEngine.h"
#include "Menus.h"
#include "VerrGrid.h"
#include "Windows.h"

using namespace Windows;

// Built on the first call and shared from then on. The strings are the names by which a form file
// refers to the handlers, so renaming one breaks the files that use it.
const TypInfo::TClassInfo& TGridDemoForm::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TGridDemoForm>("TGridDemoForm", &Forms::TForm::StaticClassInfo())
      .Method<&TGridDemoForm::GridKeyDown>("GridKeyDown")
      .Method<&TGridDemoForm::PeopleDataChange>("PeopleDataChange")
      .Method<&TGridDemoForm::PeopleStateChange>("PeopleStateChange")
      .Method<&TGridDemoForm::BornButtonClick>("BornButtonClick")
      .Method<&TGridDemoForm::ScoreItemClick>("ScoreItemClick");
  return info;
}

TGridDemoForm::TGridDemoForm(Classes::TComponent* AOwner) : TForm(AOwner) {}

namespace {
// The states without a word of their own here share "other".
const char* StateName(DB::TDataSetState State) {
  switch (State) {
    case DB::dsInactive: return "closed";
    case DB::dsBrowse: return "browse";
    case DB::dsEdit: return "edit";
    case DB::dsInsert: return "insert";
    default: return "other";
  }
}
}  // namespace

// Sender is cast unchecked, so this belongs on a TVerrDbGrid alone. A key that is acted on is set
// to 0; others keep their value for the grid. Ctrl+Down at one line per row and Ctrl+W without a
// StatesFile match no branch and so count as not handled.
void TGridDemoForm::GridKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift) {
  auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(Sender);
  if (!Shift.Contains(Controls::ssCtrl)) return;
  // The digit keys have their characters' codes: Ctrl+4 gives '4' - '0' = 4 lines.
  if (Key >= '1' && Key <= '9')
    grid->SetLinesPerRow(Key - '0');
  else if (Key == VK_UP)
    grid->SetLinesPerRow(grid->LinesPerRow() + 1);
  else if (Key == VK_DOWN && grid->LinesPerRow() > 1)
    grid->SetLinesPerRow(grid->LinesPerRow() - 1);
  else if (Key == 'L')
    LogSelection();
  else if (Key == 'T')
    grid->SetAutoFitRows(!grid->AutoFitRows());
  else if (Key == 'W' && !StatesFile.empty())
    grid->SaveColumnStates(StatesFile);
  else if (Key == 'S') {
    // Multiple selection on and off (Ctrl+M would be Enter to the desktop).
    DBGrids::TDBGridOptions options = grid->Options();
    // The options are changed in a copy and take effect with SetOptions.
    if (options.Contains(DBGrids::dgMultiSelect))
      options.Exclude(DBGrids::dgMultiSelect);
    else
      options.Include(DBGrids::dgMultiSelect);
    grid->SetOptions(options);
    LogSelection();
  }
  else if (Key == 'Q') {
    // Returns at once, so that caption and layout are not touched after closing.
    Close();
    Key = 0;
    return;
  } else {
    return;
  }
  // Tells the caller that the key is used up, which keeps the grid from acting on it too.
  Key = 0;
  UpdateCaption();
  LogLayout();
}

void TGridDemoForm::LogLayout() {
  auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(FindComponent("PeopleGrid"));
  if (!grid || !Log) return;
  TRect cell = grid->CellRect(grid->Col(), grid->Row());
  Log("layout: lines " + std::to_string(grid->LinesPerRow()) + " title " + std::to_string(grid->RowHeights(0)) +
      " row " + std::to_string(grid->DefaultRowHeight()) + " rows " + std::to_string(grid->RowCount()) + " buffers " +
      std::to_string(grid->DataLink()->BufferCount()) + " records " + std::to_string(grid->DataLink()->RecordCount()) +
      " cell " + std::to_string(grid->Col()) + "," + std::to_string(grid->Row()) + " at " +
      std::to_string(cell.Left) + "," + std::to_string(cell.Top) + " " + std::to_string(cell.Width()) + "x" +
      std::to_string(cell.Height()) + " editing " + (grid->EditorMode() ? "yes" : "no"));
  std::string heights = "heights:";
  // Row 0 is the title row, already reported above as "title".
  for (std::int32_t r = 1; r < grid->RowCount(); ++r) heights += " " + std::to_string(grid->RowHeights(r));
  Log(heights);
  std::string columns = "columns:";
  for (int i = 0; i < grid->Columns()->Count(); ++i) {
    DBGrids::TColumn* column = grid->Columns()->Items(i);
    if (column->Visible()) columns += " " + column->FieldName() + "=" + std::to_string(column->Width());
  }
  Log(columns);
  // Without a source or an SQL data set the cast yields null and the sort line is left out.
  auto* source = static_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  if (auto* data = dynamic_cast<DBEngine::TCustomSQLDataSet*>(source ? source->DataSet() : nullptr))
    Log("sort: " + data->SortFields());
}

// Call it once, after the form has been loaded: the grid is used without a null test, and a second
// call would add the names again and create another ScoreMenu.
void TGridDemoForm::AddColumnEditors() {
  auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(FindComponent("PeopleGrid"));
  for (int i = 0; i < grid->Columns()->Count(); ++i) {
    DBGrids::TColumn* column = grid->Columns()->Items(i);
    if (column->FieldName() == "name") {
      // A reference to the column's own list, so adding here is enough.
      Classes::TStringList& choices = column->PickList()->Strings();
      for (const char* name : {"Anna Berg", "Bob", "Carla", "Dmitri Ivanov"}) choices.Add(name);
      column->SetDropDownRows(4);
    } else if (column->FieldName() == "born") {
      column->SetButtonStyle(DBGrids::cbsEllipsis);
    } else if (column->FieldName() == "score") {
      // The form owns the menu and its item and frees them, so nothing here deletes them.
      auto* menu = new Menus::TPopupMenu(this);
      menu->SetName("ScoreMenu");
      auto* item = new Menus::TMenuItem(this);
      item->SetName("ScoreItem");
      item->SetCaption("Show the score");
      item->SetOnClick(System::MakeEvent<&TGridDemoForm::ScoreItemClick>(this));
      menu->Items()->Add(item);
      column->SetPopupMenu(menu);
    }
  }
  // The event is the grid's, not a column's; of the columns set up here, "born" is the one with a
  // button.
  grid->SetOnEditButtonClick(System::MakeEvent<&TGridDemoForm::BornButtonClick>(this));
}

// Reads the current record's field; if source, data set or field is missing, the line ends after
// "born".
void TGridDemoForm::BornButtonClick(System::TObject*) {
  auto* source = static_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  DB::TField* born = source && source->DataSet() ? source->DataSet()->FindField("born") : nullptr;
  if (Log) Log("button: born " + (born ? born->DisplayText() : std::string()));
}

void TGridDemoForm::ScoreItemClick(System::TObject*) {
  auto* source = static_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  DB::TField* score = source && source->DataSet() ? source->DataSet()->FindField("score") : nullptr;
  if (Log) Log("menu: score " + (score ? score->DisplayText() : std::string()));
}

void TGridDemoForm::LogSelection() {
  auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(FindComponent("PeopleGrid"));
  if (!grid || !Log) return;
  Log(std::string("selection: ") + (grid->Options().Contains(DBGrids::dgMultiSelect) ? "multi " : "single ") +
      std::to_string(grid->SelectedRows()->Count()));
}

namespace {
// A name that the engine holds as it is (beyond the code page) is shown as well as the code
// page can.
std::string NameOf(DB::TDataSet* Data) {
  DB::TField* name = Data->FindField("name");
  if (!name) return std::string();
  // A raw value is UTF-8 and must be converted for display; other values are already in the code
  // page.
  return name->IsRawValue() ? CodePage::Utf8ToDisplayText(name->AsString()) : name->AsString();
}
}  // namespace

// Gives, for example, "Grid demo - 3 lines - Anna Berg (browse)". With the data closed it stops
// after the lines, and without a grid it says 1.
void TGridDemoForm::UpdateCaption() {
  auto* grid = static_cast<VerrGrid::TVerrDbGrid*>(FindComponent("PeopleGrid"));
  auto* source = static_cast<DB::TDataSource*>(FindComponent("PeopleSource"));
  DB::TDataSet* data = source ? source->DataSet() : nullptr;
  std::string caption = "Grid demo - " + std::to_string(grid ? grid->LinesPerRow() : 1) + " lines";
  if (data && data->Active()) {
    caption += " - " + NameOf(data) + " (" + StateName(data->State()) + ")";
  }
  SetCaption(caption);
}

void TGridDemoForm::PeopleDataChange(System::TObject* Sender, DB::TField* Field) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  if (!data || !data->Active()) return;
  UpdateCaption();
  // A null Field means that more than one field may have changed, as on a move to another record.
  // A change to a single field refreshes the caption without a log line.
  if (Log && !Field) Log("record: " + NameOf(data));
}

// Unlike PeopleDataChange it does not ask for active data, so closing is reported too, as
// "closed".
void TGridDemoForm::PeopleStateChange(System::TObject* Sender) {
  DB::TDataSet* data = static_cast<DB::TDataSource*>(Sender)->DataSet();
  if (!data) return;
  UpdateCaption();
  if (Log) Log(std::string("state: ") + StateName(data->State()));
  LogLayout();
}

namespace GridDemoForm {
// Makes the form's class known to the class registry by its name.
void Initialization() { Classes::RegisterClass(TGridDemoForm::StaticClassInfo()); }
}  // namespace GridDemoForm
