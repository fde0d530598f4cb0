// DBGrids: editing in place, the keys and the mouse: moving through the dataset, inserting
// and deleting, the selection by mouse and keys, moving a column by its title.
#include <algorithm>
#include <cstdlib>

#include "DBGrids.h"

#include "CodePage.h"
#include "Dialogs.h"

namespace DBGrids {

void TCustomDBGrid::UpdateData() { WriteEditText(); }

void TCustomDBGrid::WriteEditText() {
  if (!FEditModified) return;
  DB::TField* field = SelectedField();
  if (!field) {
    FEditModified = false;
    return;
  }
  // A value the field refuses raises with the text kept, for the user to mend.
  field->SetText(FEditText);
  FEditModified = false;
}

bool TCustomDBGrid::CanEditShow() const {
  if (!TCustomGrid::CanEditShow() || !FDataLink->Active() || FReadOnly || !FOptions.Contains(dgEditing)) return false;
  DB::TField* field = SelectedField();
  // A blob shows its kind, "(MEMO)": typing there must never replace its content. A check
  // box is turned over, never typed into. A raw value, drawn greyed, cannot be edited at all.
  return field && !field->IsBlob() && !IsCheckBoxColumn(ColumnAt(Col())) && !field->IsRawValue();
}

void TCustomDBGrid::ShowEditor() {
  WriteEditText();
  TCustomGrid::ShowEditor();
  if (!EditorMode() || !InplaceEditor()) return;
  TColumn* column = ColumnAt(Col());
  std::vector<std::string> choices;
  if (CellButton(column) == cbDropDownButton)
    for (const std::string& line : column->PickList()->Strings()) choices.push_back(line);
  InplaceEditor()->SetPickList(std::move(choices), column ? column->DropDownRows() : 7);
}

std::string TCustomDBGrid::GetEditText(std::int32_t ACol, std::int32_t) {
  TColumn* column = ColumnAt(ACol);
  DB::TField* field = column ? column->Field() : nullptr;
  if (FEditModified && ACol == Col()) return FEditText;
  return field ? field->Text() : std::string();
}

void TCustomDBGrid::SetEditText(std::int32_t, std::int32_t, const std::string& Value) {
  FEditText = Value;
  FEditModified = true;
}

bool TCustomDBGrid::CanEditModify() {
  if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return false;
  TColumn* column = ColumnAt(Col());
  DB::TField* field = column ? column->Field() : nullptr;
  if (!field || column->ReadOnly() || !field->CanModify()) return false;
  // Going into edit tells of the record again: the editor keeps what the user is typing.
  System::TRestore<bool> entering(FEnteringEdit, true);
  return FDataLink->Edit();
}

bool TCustomDBGrid::SelectCell(std::int32_t ACol, std::int32_t ARow) {
  if (FSyncingRow) return true;
  if (ACol != Col()) {
    WriteEditText();
    EndSearch();
  }
  // The row follows the dataset: move it, then the column, telling of leaving and entering it.
  if (FDataLink->Active() && ARow != Row()) MoveBy(ARow - Row());
  if (ACol != Col()) {
    if (FOnColExit) FOnColExit(this);
    {
      System::TRestore<bool> syncing(FSyncingRow, true);
      MoveColRow(ACol, Row(), true, true);
    }
    if (FOnColEnter) FOnColEnter(this);
  }
  return false;
}

bool TCustomDBGrid::CanAppend() const {
  DB::TDataSet* dataSet = FDataLink->DataSet();
  return FDataLink->Active() && dataSet && FOptions.Contains(dgEditing) && !FReadOnly && !FDataLink->ReadOnly() &&
         dataSet->CanModify();
}

void TCustomDBGrid::MoveBy(int Distance) {
  if (!FDataLink->Active() || Distance == 0) return;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  // An inserted record left untouched goes away when the user moves back from it.
  if (dataSet.State() == DB::dsInsert && !dataSet.Modified() && !FEditModified) {
    if (Distance < 0) {
      dataSet.Cancel();
      return;
    }
    if (Distance == 1) return;
  }
  int moved = dataSet.MoveBy(Distance);
  if (Distance == 1 && moved == 0 && dataSet.Eof() && CanAppend()) dataSet.Append();
}

bool TCustomDBGrid::ConfirmDelete() {
  return Dialogs::MessageDlg("Delete record?", Dialogs::mtConfirmation, Dialogs::mbOKCancel, 0) == Controls::mrOk;
}

void TCustomDBGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  // Ctrl+Enter is the ellipsis button of a column that has one.
  if (Key == VK_RETURN && Shift == Controls::TShiftState{Controls::ssCtrl})
    if (TColumn* column = ColumnAt(Col()); column && column->ButtonStyle() == cbsEllipsis) {
      Controls::TCustomControl::KeyDown(Key, Shift);  // the user's OnKeyDown
      if (Key == 0) return;
      Key = 0;
      EditButtonClick();
      return;
    }
  if (FDataLink->Active() && ExtraKeyDown(Key, Shift)) return;
  bool ours = FDataLink->Active() &&
              (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_ESCAPE ||
               Key == VK_INSERT || (ctrl && (Key == VK_HOME || Key == VK_END || Key == VK_DELETE)));
  // A key whose action fails (a post the engine refuses) is still taken: it goes on to no
  // other control, which would try the same again.
  if (!ours) {
    if ((Key == VK_RETURN || Key == VK_F2) && EditorMode()) {
      std::uint16_t key = Key;
      Key = 0;
      WriteEditText();
      Key = key;
    }
    TCustomGrid::KeyDown(Key, Shift);
    return;
  }
  Controls::TCustomControl::KeyDown(Key, Shift);  // the user's OnKeyDown
  if (Key == 0) return;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  std::int32_t page = std::max(VisibleRowCount(), 1);
  std::uint16_t key = Key;
  Key = 0;
  if (FOptions.Contains(dgMultiSelect)) {
    bool vertical = key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
    if (vertical && Shift.Contains(Controls::ssShift)) {
      MoveSelecting(key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page);
      return;
    }
    // A move with Ctrl keeps the selection; any other starts it again.
    if ((vertical && !ctrl) || key == VK_HOME || key == VK_END) FBookmarks->Clear();
  }
  switch (key) {
    case VK_UP: MoveBy(-1); break;
    case VK_DOWN: MoveBy(1); break;
    case VK_PRIOR: MoveBy(-page); break;
    case VK_NEXT: MoveBy(page); break;
    case VK_HOME:
      dataSet.First();
      break;
    case VK_END:
      dataSet.Last();
      break;
    case VK_ESCAPE:
      if (EditorMode() && FEditModified) {
        // The first Esc gives the cell its text back.
        FEditModified = false;
        InplaceEditor()->SetText(GetEditText(Col(), Row()));
        InplaceEditor()->SelectAll();
      } else if (dataSet.State() == DB::dsEdit || dataSet.State() == DB::dsInsert) {
        FEditModified = false;
        HideEditor();
        dataSet.Cancel();
      } else {
        HideEditor();
      }
      break;
    case VK_INSERT:
      if (CanAppend()) dataSet.Insert();
      break;
    case VK_DELETE:
      if (CanAppend() && !dataSet.IsEmpty() && (!FOptions.Contains(dgConfirmDelete) || ConfirmDelete())) {
        FEditModified = false;
        {
          // The record leaves the selection with the table.
          DB::TBookmark gone = dataSet.Bookmark();
          dataSet.Delete();
          FBookmarks->Select(gone, false);
        }
      }
      break;
    default: break;
  }
}

void TCustomDBGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  Grids::TGridCoord cell = MouseCoord(X, Y);
  // The focused cell's button, where it was painted.
  if (Button == Controls::mbLeft && cell.X == Col() && cell.Y == Row() && GridFocused() && cell.Y >= TitleOffset())
    if (TCellButton button = CellButton(ColumnAt(cell.X)); button != cbNone) {
      Windows::TRect r = CellButtonRect(cell.X, cell.Y);
      if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
        if (button == cbEllipsisButton) {
          EditButtonClick();
        } else {
          ShowEditor();
          if (EditorMode() && InplaceEditor()) InplaceEditor()->DropDown();
        }
        return;
      }
    }
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  if (Button == Controls::mbLeft && FDataLink->Active() && cell.X >= IndicatorOffset() && cell.Y >= TitleOffset() &&
      cell.X == Col() && cell.Y == Row()) {
    TColumn* column = ColumnAt(cell.X);
    DB::TField* field = column ? column->Field() : nullptr;
    if (Shift.Contains(Controls::ssDouble) && field && field->IsBlob()) {
      bool memo = field->InheritsFrom(DB::TMemoField::StaticClassInfo());
      if (memo && FExtraOptions.Contains(dgxMemoCells))
        EditMemo();
      else if (FExtraOptions.Contains(dgxBlobViewer))
        ViewBlob();
    } else if (IsCheckBoxColumn(column) && !Shift.Contains(Controls::ssDouble)) {
      // A click on the box itself turns it over.
      Windows::TRect r = CellRect(cell.X, cell.Y);
      int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
      if (std::abs(X - cx) <= 8 && std::abs(Y - cy) <= 8) ToggleCheckBox();
    }
  }
  FMovingFrom = -1;
  FTitlePress = -1;
  if (Button != Controls::mbLeft || cell.X < 0 || cell.Y < 0) return;
  TColumn* column = ColumnAt(cell.X);
  std::int32_t title = TitleOffset();
  if (cell.Y < title) {
    // Away from the lines, which size the columns, a press may start moving the column.
    Windows::TRect r = CellRect(cell.X, cell.Y);
    if (column && FOptions.Contains(dgColumnResize) && X >= r.Left + 3 && X < r.Right - 3) FMovingFrom = cell.X;
    if (column) TitlePressed(cell.X, X, Y);
    if (column && FOnTitleClick) FOnTitleClick(column);
    return;
  }
  if (FDataLink->Active() && cell.X < IndicatorOffset()) MoveBy(cell.Y - Row());
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && Row() == cell.Y) ClickSelect(Shift, cell.Y);
  if (cell.X >= IndicatorOffset() && column && FOnCellClick) FOnCellClick(column);
}

void TCustomDBGrid::MouseMove(Controls::TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseMove(Shift, X, Y);
  if (FMovingFrom < 0 || !Shift.Contains(Controls::ssLeft)) return;
  Grids::TGridCoord cell = MouseCoord(X, Y);
  // Over another title the pointer shows that letting go moves the column there.
  if (cell.X != FMovingFrom && !FMovingShown) {
    FMovingShown = true;
    FCursorBeforeMoving = Cursor();
    SetCursor(Controls::crDrag);
  }
}

void TCustomDBGrid::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  std::int32_t from = FMovingFrom;
  FMovingFrom = -1;
  if (FMovingShown) {
    FMovingShown = false;
    SetCursor(FCursorBeforeMoving);
  }
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  if (Button == Controls::mbLeft) TitleReleased(Shift, X, Y);
  if (Button != Controls::mbLeft || from < 0) return;
  Grids::TGridCoord cell = MouseCoord(X, Y);
  TColumn* moving = ColumnAt(from);
  TColumn* target = cell.X >= IndicatorOffset() ? ColumnAt(cell.X) : nullptr;
  if (!moving || !target || moving == target) return;
  int fromIndex = moving->Index(), toIndex = target->Index();
  if (FColumns->State() == TDBGridColumns::csDefault) {
    // The default columns follow the fields: the field moves, and its column with it.
    DB::TField* field = moving->Field();
    DB::TField* there = target->Field();
    if (!field || !there) return;
    field->SetIndex(there->Index());
  } else {
    moving->SetIndex(toIndex);
  }
  ColumnMoved(fromIndex, toIndex);
}

bool TCustomDBGrid::DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) {
  if (!FDataLink->Active()) return TCustomGrid::DoMouseWheel(Shift, WheelDelta, MousePos);
  FWheelRest += WheelDelta;
  while (FWheelRest >= 120) {
    FWheelRest -= 120;
    MoveBy(-1);
  }
  while (FWheelRest <= -120) {
    FWheelRest += 120;
    MoveBy(1);
  }
  return true;
}

void TCustomDBGrid::DoExit() {
  TCustomGrid::DoExit();
  if (GridFocused() || !FDataLink->Active() || !FOptions.Contains(dgCancelOnExit)) return;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  // An inserted record the user never touched goes when the focus leaves the grid.
  if (dataSet.State() == DB::dsInsert && !dataSet.Modified() && !FEditModified) dataSet.Cancel();
}

bool TCustomDBGrid::ExtraKeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  using Controls::ssAlt;
  using Controls::ssCtrl;
  TColumn* column = ColumnAt(Col());
  DB::TField* field = column ? column->Field() : nullptr;
  auto take = [&](auto&& Action) {
    Controls::TCustomControl::KeyDown(Key, Shift);  // the user's OnKeyDown first
    if (Key == 0) return true;
    Key = 0;
    Action();
    return true;
  };
  bool onlyCtrl = Shift == Controls::TShiftState{ssCtrl};
  if (FExtraOptions.Contains(dgxIncrementalSearch) && SearchKeyDown(Key, Shift)) return true;
  if (FExtraOptions.Contains(dgxClipboard) && onlyCtrl && (Key == 'C' || Key == VK_INSERT))
    return take([&] { CopyToClipboard(); });
  if (FExtraOptions.Contains(dgxClipboard) &&
      ((onlyCtrl && Key == 'V') || (Shift == Controls::TShiftState{Controls::ssShift} && Key == VK_INSERT)))
    return take([&] { PasteFromClipboard(); });
  if (FExtraOptions.Contains(dgxMemoCells) && Key == VK_RETURN &&
      (onlyCtrl || Shift == Controls::TShiftState{ssAlt}) && field &&
      field->InheritsFrom(DB::TMemoField::StaticClassInfo()))
    return take([&] { EditMemo(); });
  if (Key == VK_SPACE && Shift.Empty() && IsCheckBoxColumn(column)) return take([&] { ToggleCheckBox(); });
  if (CellButton(column) == cbDropDownButton && !EditorMode() &&
      (Key == VK_F4 || (Key == VK_DOWN && Shift == Controls::TShiftState{ssAlt})))
    return take([&] {
      ShowEditor();
      if (EditorMode() && InplaceEditor()) InplaceEditor()->DropDown();
    });
  return false;
}

void TCustomDBGrid::KeyPress(char& Key) {
  // A space turns a check box over in KeyDown; it types nothing.
  if (Key == ' ' && IsCheckBoxColumn(ColumnAt(Col())) && FSearchText.empty()) {
    Key = 0;
    return;
  }
  if (FExtraOptions.Contains(dgxIncrementalSearch) && static_cast<unsigned char>(Key) >= 32 && Key != 127 &&
      !EditorMode() && TypingSearches()) {
    Controls::TCustomControl::KeyPress(Key);  // the user's OnKeyPress
    if (Key == 0) return;
    // A text that no record starts with stays as it was.
    std::string text = FSearchText + Key;
    Key = 0;
    if (SearchFor(text, true)) FSearchText = text;
    InvalidateSearch();
    return;
  }
  TCustomGrid::KeyPress(Key);
}

void TCustomDBGrid::KeyPressWide(std::u16string& Key) {
  // A character of several bytes (UTF-8) searches as one of a byte does.
  std::string text;
  if (FExtraOptions.Contains(dgxIncrementalSearch) && !EditorMode() && TypingSearches() &&
      CodePage::TryWideToText(Key, text)) {
    Key.clear();
    std::string search = FSearchText + text;
    if (SearchFor(search, true)) FSearchText = search;
    InvalidateSearch();
    return;
  }
  TCustomGrid::KeyPressWide(Key);
}

bool TCustomDBGrid::TypingSearches() const {
  if (!FDataLink->Active() || !SelectedField()) return false;
  if (FSearching) return true;
  TColumn* column = ColumnAt(Col());
  DB::TField* field = column->Field();
  return FReadOnly || !FOptions.Contains(dgEditing) || column->ReadOnly() || !field->CanModify() ||
         FDataLink->ReadOnly() || field->IsBlob() || !FDataLink->DataSet()->CanModify();
}

bool TCustomDBGrid::SearchFor(const std::string& Text, bool Inclusive) {
  DB::TField* field = SelectedField();
  if (!FDataLink->Active() || !field || Text.empty()) return false;
  return FDataLink->DataSet()->LocatePrefix(*field, Text, Inclusive);
}

void TCustomDBGrid::EndSearch() {
  if (FSearchText.empty() && !FSearching) return;
  FSearchText.clear();
  FSearching = false;
  InvalidateSearch();
}

void TCustomDBGrid::InvalidateSearch() {
  if (TitleOffset()) InvalidateRow(0);
}

bool TCustomDBGrid::SearchKeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  auto take = [&](auto&& Action) {
    Controls::TCustomControl::KeyDown(Key, Shift);  // the user's OnKeyDown first
    if (Key == 0) return true;
    Key = 0;
    Action();
    return true;
  };
  if (Key == 'F' && Shift == Controls::TShiftState{Controls::ssCtrl})
    return take([&] {
      HideEditor();
      FSearchText.clear();
      FSearching = true;
      InvalidateSearch();
    });
  if (Key == VK_F3 && Shift.Empty() && !FSearchText.empty()) return take([&] { SearchFor(FSearchText, false); });
  if (!FSearchText.empty() || FSearching) {
    if (Key == VK_ESCAPE) return take([&] { EndSearch(); });
    if (Key == VK_BACK)
      return take([&] {
        if (!FSearchText.empty()) FSearchText.pop_back();
        if (!FSearchText.empty()) SearchFor(FSearchText, true);
        InvalidateSearch();
      });
    // Any other key but a character's ends the search, and does what it does.
    bool shiftOnly = Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU;
    if (!shiftOnly && (Key < 0x20 || Key > 0x7E || Shift.Contains(Controls::ssCtrl) || Key == VK_PRIOR ||
                       Key == VK_NEXT || Key == VK_END || Key == VK_HOME || (Key >= VK_LEFT && Key <= VK_DOWN) ||
                       Key == VK_INSERT || Key == VK_DELETE))
      EndSearch();
  }
  return false;
}

void TCustomDBGrid::EditButtonClick() {
  if (FOnEditButtonClick) FOnEditButtonClick(this);
}

void TCustomDBGrid::ColumnMoved(std::int32_t FromIndex, std::int32_t ToIndex) {
  if (FOnColumnMoved) FOnColumnMoved(this, FromIndex, ToIndex);
}

}  // namespace DBGrids
