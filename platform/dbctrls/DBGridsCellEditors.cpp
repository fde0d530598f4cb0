// DBGrids: the cells' own editors beyond the line editor: check boxes, the buttons of the
// focused cell (an ellipsis, a pick list's drop-down), the editor of several lines for
// memos, the blob viewer's start, and the context menus (a column's own, the column chooser
// on the titles).
#include <algorithm>

#include "DBGrids.h"

namespace DBGrids {

bool TCustomDBGrid::IsCheckBoxColumn(TColumn* Column) const {
  if (!Column || !FExtraOptions.Contains(dgxCheckBoxes)) return false;
  DB::TField* field = Column->Field();
  return field && field->InheritsFrom(DB::TBooleanField::StaticClassInfo());
}

TCustomDBGrid::TCellButton TCustomDBGrid::CellButton(TColumn* Column) const {
  if (!Column || !FDataLink->Active()) return cbNone;
  if (Column->ButtonStyle() == cbsEllipsis) return cbEllipsisButton;
  if (Column->ButtonStyle() == cbsAuto && Column->PickList()->Strings().Count() > 0 && !FReadOnly &&
      !Column->ReadOnly())
    return cbDropDownButton;
  return cbNone;
}

Windows::TRect TCustomDBGrid::CellButtonRect(std::int32_t ACol, std::int32_t ARow) const {
  Windows::TRect cell = CellRect(ACol, ARow);
  std::int32_t width = std::min(Windows::GetSystemMetrics(Windows::SM_CXVSCROLL), cell.Width() / 2);
  return Windows::Rect(cell.Right - width, cell.Top, cell.Right, cell.Bottom);
}

Windows::TRect TCustomDBGrid::EditorBounds(std::int32_t ACol, std::int32_t ARow) const {
  Windows::TRect r = TCustomGrid::EditorBounds(ACol, ARow);
  // The painted button stays beside the editor, to be clicked.
  if (CellButton(ColumnAt(ACol)) != cbNone) r.Right = CellButtonRect(ACol, ARow).Left;
  return r;
}

void TCustomDBGrid::ToggleCheckBox() {
  TColumn* column = ColumnAt(Col());
  if (!IsCheckBoxColumn(column) || FReadOnly || column->ReadOnly() || !FOptions.Contains(dgEditing)) return;
  DB::TField* field = column->Field();
  if (!field->CanModify() || !FDataLink->Edit()) return;
  // As typing would: the record is in edit, and leaving the row posts it.
  field->SetAsBoolean(CheckBoxStateOf(*field) != cbChecked);
}

// ---- The memo editor

bool TCustomDBGrid::MemoEditing() const { return FMemoEditor && FMemoEditor->Visible(); }

void TCustomDBGrid::EditMemo() {
  if (!FExtraOptions.Contains(dgxMemoCells) || !FDataLink->Active() || MemoEditing()) return;
  DB::TField* field = SelectedField();
  // A raw value, drawn greyed, opens no editor either.
  if (!field || !field->InheritsFrom(DB::TMemoField::StaticClassInfo()) || field->IsRawValue()) return;
  HideEditor();
  if (!FMemoEditor) {
    FMemoEditor = new Grids::TInplaceMemo(this);
    FMemoEditor->SetOnKeyDown(System::MakeEvent<&TCustomDBGrid::MemoKeyDown>(this));
    FMemoEditor->SetOnExit(System::MakeEvent<&TCustomDBGrid::MemoExit>(this));
  }
  FMemoEditor->SetFont(SelectedIndex() >= 0 && ColumnAt(Col()) ? ColumnAt(Col())->Font() : Font());
  FMemoEditor->SetText(field->AsString());
  // Over the cell and below it, wider where the column is narrow; inside the client area.
  Windows::TRect cell = CellRect(Col(), Row());
  Windows::TRect client = ClientRect();
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(FMemoEditor->Font());
  std::int32_t width = std::min(std::max(cell.Width(), 280), client.Width());
  std::int32_t height = std::min(std::max(cell.Height(), 8 * canvas.TextHeight("Wg") + 8), client.Height());
  std::int32_t left = std::max(std::min(cell.Left, client.Right - width), 0);
  std::int32_t top = std::max(std::min(cell.Top, client.Bottom - height), 0);
  FMemoEditor->SetBounds(left, top, width, height);
  FMemoEditor->Show();
  FMemoEditor->SetFocus();
}

void TCustomDBGrid::EndMemoEdit(bool Post) {
  if (!MemoEditing() || FEndingMemo) return;
  System::TRestore<bool> ending(FEndingMemo, true);
  if (Post && FMemoEditor->Modified()) {
    // A refusal raises here, and the editor stays with its text.
    DB::TField* field = SelectedField();
    if (field && FDataLink->Edit()) {
      field->SetAsString(FMemoEditor->Text());
      FDataLink->DataSet()->Post();
    }
  } else if (!Post && FDataLink->Active()) {
    DB::TDataSet& dataSet = *FDataLink->DataSet();
    // The editor put the record into edit only for its text: undoing that leaves browse.
    if (dataSet.State() == DB::dsEdit && !dataSet.Modified()) dataSet.Cancel();
  }
  bool hadFocus = FMemoEditor->Focused();
  FMemoEditor->Hide();
  if (hadFocus && CanFocus()) SetFocus();
}

void TCustomDBGrid::MemoKeyDown(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  if (Key == VK_ESCAPE) {
    Key = 0;
    EndMemoEdit(false);
  } else if (Key == VK_RETURN && (Shift.Contains(Controls::ssCtrl) || Shift.Contains(Controls::ssAlt))) {
    Key = 0;
    EndMemoEdit(true);
  } else if (Key == VK_TAB) {
    Key = 0;
    EndMemoEdit(true);
  }
}

void TCustomDBGrid::MemoExit(System::TObject*) { EndMemoEdit(true); }

// ---- The blob viewer

void TCustomDBGrid::ViewBlob() {
  if (!FDataLink->Active()) return;
  auto* field = dynamic_cast<DB::TBlobField*>(SelectedField());
  if (!field) return;
  // The viewer frees itself when it closes; the grid's form owns it until then.
  auto* viewer = new TBlobViewer(Owner() ? Owner() : this, DataSource(), field);
  viewer->Show();
}

// ---- Context menus

void TCustomDBGrid::DoContextPopup(Windows::TPoint MousePos, bool& Handled) {
  TCustomGrid::DoContextPopup(MousePos, Handled);
  // On a form being designed the designer's menus are the ones that show.
  if (Handled || IsDesigning()) return;
  Grids::TGridCoord cell = MouseCoord(MousePos.X, MousePos.Y);
  TColumn* column = cell.X >= IndicatorOffset() ? ColumnAt(cell.X) : nullptr;
  Menus::TPopupMenu* menu = nullptr;
  if (cell.Y >= 0 && cell.Y < TitleOffset()) {
    if (FExtraOptions.Contains(dgxColumnChooser)) menu = ColumnChooserMenu();
  } else if (column && column->PopupMenu()) {
    menu = column->PopupMenu();
  }
  if (!menu) return;
  Windows::TPoint at = ClientToScreen(MousePos);
  menu->Popup(at.X, at.Y);
  Handled = true;
}

Menus::TPopupMenu* TCustomDBGrid::ColumnChooserMenu() {
  if (!FChooserMenu) FChooserMenu = new Menus::TPopupMenu(this);
  Menus::TMenuItem* items = FChooserMenu->Items();
  while (items->Count() > 0) delete items->Items(items->Count() - 1);
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    auto* item = new Menus::TMenuItem(FChooserMenu);
    // A caption of several lines names its column by the lines joined.
    std::string caption;
    std::string title = column->Title()->Caption();
    for (std::size_t c = 0; c < title.size(); ++c) {
      if (title[c] == '\r' && c + 1 < title.size() && title[c + 1] == '\n') continue;
      caption += title[c] == '\r' || title[c] == '\n' ? ' ' : title[c];
    }
    item->SetCaption(caption.empty() ? column->FieldName() : caption);
    item->SetChecked(column->Visible());
    item->SetTag(i);
    item->SetOnClick(System::MakeEvent<&TCustomDBGrid::ChooserClick>(this));
    items->Add(item);
  }
  return FChooserMenu;
}

void TCustomDBGrid::ChooserClick(System::TObject* Sender) {
  auto* item = static_cast<Menus::TMenuItem*>(Sender);
  int index = item->Tag();
  if (index < 0 || index >= FColumns->Count()) return;
  TColumn* column = FColumns->Items(index);
  if (column->Visible()) {
    // The last column shown stays: a grid without columns could not bring one back.
    int shown = 0;
    for (int i = 0; i < FColumns->Count(); ++i) shown += FColumns->Items(i)->Visible() ? 1 : 0;
    if (shown <= 1) return;
  }
  column->SetVisible(!column->Visible());
}

}  // namespace DBGrids
