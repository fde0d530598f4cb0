// DBGrids: the grid and its link to the dataset, the layout pass and the recount, the scroll
// bar and the published grid. The columns and titles are in DBGridsColumns.cpp, the
// multiple selection in DBGridsSelection.cpp, editing, keys and the mouse in
// DBGridsEditing.cpp, painting in DBGridsPainting.cpp; what cells show beyond their text in
// DBGridsCells.cpp, their own editors and the context menus in DBGridsCellEditors.cpp,
// copying in DBGridsClipboard.cpp, column states in DBGridsStates.cpp and the blob viewer in
// DBGridsBlobViewer.cpp.
#include "DBGrids.h"

#include <algorithm>

#include "SysUtils.h"

namespace DBGrids {

namespace {

// The names stand in the order of the TDBGridOption values; a new option needs its name at the
// same place.
constexpr const char* DBGridOptionNames[] = {
    "dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
    "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect",
};

constexpr const char* DBGridExtraOptionNames[] = {
    "dgxMemoCells", "dgxBlobViewer", "dgxCheckBoxes", "dgxClipboard", "dgxMultiLineTitles", "dgxColumnChooser",
    "dgxIncrementalSearch", "dgxTitleSort",
};

constexpr std::int32_t IndicatorWidth = 11;

}  // namespace

const TypInfo::TEnumInfo& EnumInfo(TDBGridOption) {
  static const TypInfo::TEnumInfo info{"TDBGridOption", DBGridOptionNames};
  return info;
}

const TypInfo::TEnumInfo& EnumInfo(TDBGridExtraOption) {
  static const TypInfo::TEnumInfo info{"TDBGridExtraOption", DBGridExtraOptionNames};
  return info;
}

// ---- The grid

const TypInfo::TClassInfo& TCustomDBGrid::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCustomDBGrid>("TCustomDBGrid", &Grids::TCustomGrid::StaticClassInfo());
  return info;
}

TCustomDBGrid::TCustomDBGrid(Classes::TComponent* AOwner)
    : TCustomGrid(AOwner), FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)), FTitleFont(std::make_unique<Graphics::TFont>()),
      FBookmarks(std::make_unique<TBookmarkList>(this)) {
  FTitleFont->Assign(Font());
  FTitleFont->OnChange = System::MakeEvent<&TCustomDBGrid::TitleFontChanged>(this);
  // The layout pass that follows recounts.
  TCustomGrid::SetBounds(Left(), Top(), 320, 120);
  RunLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
  FTitleFont->OnChange = {};
  // The memo editor goes with the grid's components, after the link: its leaving writes
  // nothing then.
  if (FMemoEditor) {
    FMemoEditor->SetOnExit({});
    FMemoEditor->SetOnKeyDown({});
  }
  // The link first: it leaves its data source as it goes, telling the grid nothing more.
  FDataLink.reset();
  System::TRestore<bool> building(FBuildingColumns, true);
  FColumns.reset();
}

DB::TDataSource* TCustomDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TCustomDBGrid::SetDataSource(DB::TDataSource* Value) {
  if (Value == DataSource()) return;
  bool wasActive = FDataLink->Active();
  FDataLink->SetDataSource(Value);
  // A link that turned active or inactive ran the layout already.
  if (FDataLink->Active() == wasActive) RunLayout();
}

void TCustomDBGrid::SetColumns(TDBGridColumns* Value) { FColumns->Assign(Value); }

// Without dgMultiSelect nothing shows or changes the selection, so it is emptied first and does
// not reappear if the option is set again later.
void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
  if (Value == FOptions) return;
  if (!Value.Contains(dgMultiSelect)) FBookmarks->Clear();
  FOptions = Value;
  RunLayout();
}

// An open editor is closed at once; the layout then leaves out the grid's editing options until
// ReadOnly is false again.
void TCustomDBGrid::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (Value) HideEditor();
  RunLayout();
}

void TCustomDBGrid::TitleFontChanged(System::TObject*) {
  if (!FTakingFont) FTitleFontAssigned = true;
  // The titles without a font of their own show the new one.
  if (FColumns)
    for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->Title()->TakeGridFont();
  RunLayout();
}

void TCustomDBGrid::Changed(TChange What) {
  TCustomGrid::Changed(What);
  if (What == chFont) {
    if (FColumns)
      for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->TakeGridFont();
    if (!FTitleFontAssigned && FTitleFont) {
      System::TRestore<bool> taking(FTakingFont, true);
      FTitleFont->Assign(Font());
    }
    RunLayout();
  } else if (What == chColor) {
    InvalidateGrid();
  }
}

// Another height means that more or fewer records fit, so the number of buffered records is worked
// out again.
void TCustomDBGrid::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FDataLink) UpdateRowCount();
}

// Leaves out the base class on purpose of effect: no extra data of the plain grid, beyond the
// published properties, is streamed for this one.
void TCustomDBGrid::DefineProperties(Classes::TFiler&) {}

// When a component goes away, the columns that used it as their menu forget it. The pointer is
// cleared directly, because SetPopupMenu would first call into the menu that is ending.
void TCustomDBGrid::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove || !FColumns) return;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (TColumn* column = FColumns->Items(i); column->FPopupMenu == AComponent) column->FPopupMenu = nullptr;
}

// RunLayout returns at once while the form file loads, so the property setters have laid out
// nothing yet; this call does it for all of them together.
void TCustomDBGrid::Loaded() {
  TCustomGrid::Loaded();
  RunLayout();
}

DB::TField* TCustomDBGrid::SelectedField() const {
  TColumn* column = ColumnAt(Col());
  return column ? column->Field() : nullptr;
}

// Counts the visible columns from 0, without the indicator: with an indicator, grid column 3 is
// index 2. After a hidden column it differs from the column's Index in the collection.
std::int32_t TCustomDBGrid::SelectedIndex() const { return Col() - IndicatorOffset(); }

void TCustomDBGrid::SetSelectedIndex(std::int32_t Value) { SetCol(Value + IndicatorOffset()); }

// Turns a grid column into a TColumn by counting visible ones. With an indicator and the columns
// A, B (hidden) and C, grid column 2 starts with index 1: A brings it to 0, B is skipped, C is
// returned. Null for the indicator and for the empty column that stands in when there are none.
TColumn* TCustomDBGrid::ColumnAt(std::int32_t ACol) const {
  std::int32_t index = ACol - IndicatorOffset();
  if (index < 0) return nullptr;
  for (int i = 0; i < FColumns->Count(); ++i) {
    TColumn* column = FColumns->Items(i);
    if (!column->Visible()) continue;
    if (index-- == 0) return column;
  }
  return nullptr;
}

void TCustomDBGrid::BuildDefaultColumns() {
  std::vector<std::string> names;
  if (FDataLink->Active()) {
    DB::TDataSet* dataSet = FDataLink->DataSet();
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      if (DB::TField* field = dataSet->Fields(i); field->Visible()) names.push_back(field->FieldName());
  }
  // The same fields keep their columns, with what a program changed in them (a title, a
  // width the user dragged).
  bool same = static_cast<int>(names.size()) == FColumns->Count();
  for (int i = 0; same && i < FColumns->Count(); ++i) same = FColumns->Items(i)->FieldName() == names[static_cast<std::size_t>(i)];
  if (same) return;
  System::TRestore<bool> building(FBuildingColumns, true);
  FColumns->Clear();
  for (const std::string& name : names) FColumns->Add()->SetFieldName(name);
}

void TCustomDBGrid::FitColumnWidths(std::int32_t MaxWidth) {
  if (!FDataLink->Active()) return;
  Graphics::TCanvas& canvas = *Canvas();
  int records = FDataLink->RecordCount();
  bool memoCells = FExtraOptions.Contains(dgxMemoCells);
  std::vector<std::pair<TColumn*, std::int32_t>> widths;
  {
    // The records are read in turn and the current one set back before any width changes:
    // a new width lays the grid out, its rows by the current record.
    System::TScopeExit restore([this, old = FDataLink->ActiveRecord()] { FDataLink->SetActiveRecord(old); });
    for (int i = 0; i < FColumns->Count(); ++i) {
      TColumn* column = FColumns->Items(i);
      DB::TField* field = column->Field();
      if (!column->Visible() || column->IsWidthStored() || !field) continue;
      // The cell's text lies 2 pixels in from each side; a sorted title has its mark too.
      canvas.SetFont(column->Title()->Font());
      std::int32_t title = canvas.TextWidth(column->Title()->Caption()) + 6;
      if (FExtraOptions.Contains(dgxTitleSort)) title += SortMarkWidth + 4;
      canvas.SetFont(column->Font());
      std::int32_t values = 0;
      for (int r = 0; r < records && values < MaxWidth; ++r) {
        FDataLink->SetActiveRecord(r);
        std::string text = memoCells && field->InheritsFrom(DB::TMemoField::StaticClassInfo()) ? field->AsString()
                                                                                                : field->DisplayText();
        text = text.substr(0, std::min<std::size_t>(text.find_first_of("\r\n"), 400));  // far past any cap
        values = std::max(values, canvas.TextWidth(text) + 6);
      }
      widths.emplace_back(column, std::max(title, std::min(values, MaxWidth)));
    }
  }
  if (widths.empty()) return;
  FColumns->BeginUpdate();
  for (auto& [column, width] : widths) column->SetWidth(width);
  FColumns->EndUpdate();
}

void TCustomDBGrid::RunLayout() {
  if (!FDataLink || !FColumns || (ComponentState() & (Classes::csLoading | Classes::csDestroying))) return;
  {
    // The sizes the pass sets tell the grid once, at its end; the recounts they would start
    // wait for it too.
    System::TRestore<int> lock(FLayoutLock, FLayoutLock + 1);
    AsOneUpdate([this] { LayoutChanged(); });
  }
  UpdateRowCount();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomDBGrid::LayoutChanged() {
  {
    System::TRestore<int> lock(FLayoutLock, FLayoutLock + 1);
    if (FColumns->State() == TDBGridColumns::csDefault) BuildDefaultColumns();
    Grids::TGridOptions options{Grids::goFixedVertLine, Grids::goFixedHorzLine, Grids::goDrawFocusSelected};
    if (FOptions.Contains(dgColLines)) options.Include(Grids::goVertLine);
    if (FOptions.Contains(dgRowLines)) options.Include(Grids::goHorzLine);
    if (FOptions.Contains(dgColumnResize)) options.Include(Grids::goColSizing);
    if (FOptions.Contains(dgEditing) && !FReadOnly) options.Include(Grids::goEditing);
    if (FOptions.Contains(dgAlwaysShowEditor) && !FReadOnly) options.Include(Grids::goAlwaysShowEditor);
    if (FOptions.Contains(dgTabs)) options.Include(Grids::goTabs);
    if (FOptions.Contains(dgRowSelect)) options.Include(Grids::goRowSelect);
    TCustomGrid::SetOptions(options);

    std::int32_t visible = 0;
    for (int i = 0; i < FColumns->Count(); ++i)
      if (FColumns->Items(i)->Visible()) ++visible;
    std::int32_t indicator = IndicatorOffset(), title = TitleOffset();
    // Without columns one empty column stands in their place.
    SetColCount(indicator + std::max(visible, 1));
    // Setting them moves the focus to the first cell: only when they change.
    if (FixedCols() != indicator) SetFixedCols(indicator);
    SetRowCount(std::max(RowCount(), title + 1));
    if (FixedRows() != title) SetFixedRows(title);
    if (indicator) SetColWidths(0, IndicatorWidth);
    for (std::int32_t c = indicator; c < ColCount(); ++c) {
      TColumn* column = ColumnAt(c);
      SetColWidths(c, column ? column->Width() : DefaultColWidth());
    }

    Graphics::TCanvas& canvas = *Canvas();
    std::int32_t lines = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
    canvas.SetFont(Font());
    SetDefaultRowHeight(SysUtils::CheckedAdd(canvas.TextHeight("Wg") + 3, lines));
    if (title) SetRowHeights(0, TitleRowHeight());
  }
}

std::int32_t TCustomDBGrid::TitleRowHeight() {
  if (!TitleOffset()) return 0;
  Graphics::TCanvas& canvas = *Canvas();
  std::int32_t lines = FOptions.Contains(dgRowLines) ? GridLineWidth() : 0;
  // Tall enough for the largest of the titles' fonts, and for the most lines of a caption.
  canvas.SetFont(TitleFont());
  std::int32_t text = canvas.TextHeight("Wg");
  bool multiLine = FExtraOptions.Contains(dgxMultiLineTitles);
  for (int i = 0; i < FColumns->Count(); ++i)
    if (TColumn* column = FColumns->Items(i); column->Visible()) {
      canvas.SetFont(column->Title()->Font());
      std::int32_t height = canvas.TextHeight("Wg");
      if (multiLine) {
        std::string caption = column->Title()->Caption();
        std::int32_t captionLines = 1;
        for (std::size_t c = 0; c < caption.size(); ++c)
          if (caption[c] == '\n' || (caption[c] == '\r' && (c + 1 == caption.size() || caption[c + 1] != '\n')))
            ++captionLines;
        height = SysUtils::CheckedMul(height, captionLines);
      }
      text = std::max(text, height);
    }
  return SysUtils::CheckedAdd(SysUtils::CheckedAdd(text, 4), lines);
}

void TCustomDBGrid::SetExtraOptions(TDBGridExtraOptions Value) {
  if (Value == FExtraOptions) return;
  FExtraOptions = Value;
  if (!Value.Contains(dgxMemoCells)) EndMemoEdit(false);
  RunLayout();
}

void TCustomDBGrid::UpdateRowCount() {
  // Inside a layout pass or a recount, the recount at its end; while loading, Loaded's.
  if (!FDataLink || !FColumns || FLayoutLock || (ComponentState() & (Classes::csLoading | Classes::csDestroying))) return;
  ++FRowRecounts;
  System::TRestore<int> lock(FLayoutLock, FLayoutLock + 1);
  AsOneUpdate([this] { Recount(); });
}

void TCustomDBGrid::Recount() {
  std::int32_t title = TitleOffset();
  // Rows fitted to their records change what fits, and what fits which records are shown:
  // a few rounds settle it, each on the rows of the screen only. A closed dataset learns
  // what fits too, so that opening it reads that many records at once.
  for (int round = 0;; ++round) {
    // The data rows that fit wholly under the title row, at their heights; rows still to
    // come take DefaultRowHeight.
    std::int64_t room = ClientRect().Height();
    if (title) room -= std::int64_t{RowHeights(0)} + GridLineWidth();
    int fit = 0;
    for (std::int32_t r = title; fit < 100000; ++r) {
      std::int64_t height = std::int64_t{r < RowCount() ? RowHeights(r) : DefaultRowHeight()} + GridLineWidth();
      if (height <= 0 || room < height) break;
      room -= height;
      ++fit;
    }
    FDataLink->SetBufferCount(std::max(fit, 1));
    if (!FDataLink->Active()) {
      SetRowCount(title + 1);
      return;
    }
    SetRowCount(title + std::max(FDataLink->RecordCount(), 1));
    if (round == 3 || !FitRecordRows()) break;
  }
  System::TRestore<bool> syncing(FSyncingRow, true);
  MoveColRow(Col(), title + FDataLink->ActiveRecord(), true, false);
}

bool TCustomDBGrid::FitRecordRows() { return false; }

// UpdateRowCount itself changes the number of rows and so comes back here; its lock then makes the
// inner call return at once.
void TCustomDBGrid::SizeChanged(std::int32_t OldColCount, std::int32_t OldRowCount) {
  TCustomGrid::SizeChanged(OldColCount, OldRowCount);
  UpdateRowCount();
}

// Row heights decide how many records fit, so the fit is worked out again.
void TCustomDBGrid::RowHeightsChanged() {
  TCustomGrid::RowHeightsChanged();
  UpdateRowCount();
}

void TCustomDBGrid::ColWidthsChanged() {
  TCustomGrid::ColWidthsChanged();
  // A column sized by the user keeps its width.
  if (FLayoutLock || !FColumns) return;
  for (std::int32_t c = IndicatorOffset(); c < ColCount(); ++c)
    if (TColumn* column = ColumnAt(c); column && column->Width() != ColWidths(c)) {
      System::TRestore<bool> building(FBuildingColumns, true);
      column->SetWidth(ColWidths(c));
    }
}

// ---- The dataset's news

void TCustomDBGrid::LinkActiveChanged() {
  if (!FDataLink->Active()) {
    HideEditor();
    if (MemoEditing()) FMemoEditor->Hide();
  }
  // Bookmarks hold only while the dataset stays open.
  FBookmarks->FList.clear();
  FSelectAnchor.clear();
  FEditModified = false;
  RunLayout();
}

void TCustomDBGrid::DataChanged() {
  UpdateRowCount();
  // A record whose value the editor may not show (a raw one) closes it.
  if (EditorMode() && !FEditModified && SelectedField() && SelectedField()->IsRawValue()) HideEditor();
  if (EditorMode() && !FEditModified && !FEnteringEdit && InplaceEditor())
    InplaceEditor()->SetText(GetEditText(Col(), Row()));
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomDBGrid::RecordChanged(DB::TField* Field) {
  if (EditorMode() && !FEditModified && SelectedField() && SelectedField()->IsRawValue()) HideEditor();
  if (EditorMode() && !FEditModified && !FEnteringEdit && InplaceEditor() && (!Field || Field == SelectedField()))
    InplaceEditor()->SetText(GetEditText(Col(), Row()));
  InvalidateRow(Row());
}

void TCustomDBGrid::EditingChanged() {
  // A record posted or cancelled, here or elsewhere: the editor shows the field again.
  if (!FDataLink->Editing()) FEditModified = false;
  // The indicator's picture depends on the dataset's state, so its cell is repainted.
  if (IndicatorOffset()) InvalidateCell(0, Row());
}

// ---- The scroll bar

bool TCustomDBGrid::GetVertScrollBarInfo(TScrollBarInfo& Info) const {
  // A closed dataset has no position to show.
  if (!FDataLink || !FDataLink->Active()) return false;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  if (dataSet.IsSequenced()) {
    // The position in the table, where record numbers come cheap.
    int count = dataSet.RecordCount();
    int recNo = dataSet.RecNo();
    Info.Max = std::max(count - 1, 0);
    Info.Page = std::max(VisibleRowCount(), 1);
    // Record numbers start at 1, positions at 0: record 1 of 100 gives 0 with Max 99. The clamp
    // takes in a record number of 0 or less, and an empty dataset, where Max is 0.
    Info.Position = std::clamp(recNo - 1, 0, Info.Max);
  } else {
    // Top, somewhere between, bottom.
    Info.Max = 2;
    Info.Page = 1;
    // The start is tested first, so an empty dataset, which is at both ends, shows the top.
    Info.Position = dataSet.Bof() ? 0 : dataSet.Eof() ? 2 : 1;
  }
  return true;
}

// Moves the dataset directly and not through the grid's MoveBy, so scrolling down at the last
// record does not append one.
void TCustomDBGrid::VertScrollAction(TScrollAction Action, std::int32_t Position) {
  if (!FDataLink->Active()) return;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  std::int32_t page = std::max(VisibleRowCount(), 1);
  switch (Action) {
    case saLineUp: dataSet.MoveBy(-1); break;
    case saLineDown: dataSet.MoveBy(1); break;
    case saPageUp: dataSet.MoveBy(-page); break;
    case saPageDown: dataSet.MoveBy(page); break;
    case saTop: dataSet.First(); break;
    case saBottom: dataSet.Last(); break;
    case saPosition:
      if (dataSet.IsSequenced()) {
        int recNo = dataSet.RecNo();
        // The move is relative: dragging to position 9 from record 4 gives 9 + 1 - 4 = 6 steps and
        // ends at record 10. Without a record number nothing moves.
        if (recNo > 0) dataSet.MoveBy(Position + 1 - recNo);
      } else if (Position <= 0) {
        dataSet.First();
      } else if (Position >= 2) {
        dataSet.Last();
      }
      break;
  }
  // Done even if the dataset did not move, so that a dragged thumb jumps back to the true
  // position.
  UpdateScrollBars();
}

// ---- The published grid

const TypInfo::TClassInfo& TDBGrid::StaticClassInfo() {
  using V = TDBGrid;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TDBGrid", &TCustomDBGrid::StaticClassInfo())
      .Property("Align", &V::Align, &V::SetAlign).Default(Controls::alNone)
      .Property("Anchors", &V::Anchors, &V::SetAnchors).Default(Controls::TAnchors{Controls::akLeft, Controls::akTop})
      .Property("BiDiMode", &V::BiDiMode, &V::SetBiDiMode).Stored(&V::IsBiDiModeStored)
      .Property("BorderStyle", &V::BorderStyle, &V::SetBorderStyle).Default(Controls::bsSingle)
      .Property("Color", &V::Color, &V::SetColor).Default(Graphics::clWindow).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Columns", &V::Columns, &V::SetColumns).Stored(&V::IsColumnsStored)
      .Property("Constraints", &V::Constraints, &V::SetConstraints)
      .Property("Ctl3D", &V::Ctl3D, &V::SetCtl3D).Stored(&V::IsCtl3DStored)
      .Property("DataSource", &V::DataSource, &V::SetDataSource)
      .Property("DefaultDrawing", &V::DefaultDrawing, &V::SetDefaultDrawing).Default(true)
      .Property("DragCursor", &V::DragCursor, &V::SetDragCursor).Default(Controls::crDrag)
          .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
      .Property("DragKind", &V::DragKind, &V::SetDragKind).Default(Controls::dkDrag)
      .Property("DragMode", &V::DragMode, &V::SetDragMode).Default(Controls::dmManual)
      .Property("Enabled", &V::Enabled, &V::SetEnabled).Default(true)
      .Property("ExtraOptions", &V::ExtraOptions, &V::SetExtraOptions).Default(TDBGridExtraOptions{})
      .Property("FixedColor", &V::FixedColor, &V::SetFixedColor).Default(Graphics::clBtnFace)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("ImeMode", &V::ImeMode, &V::SetImeMode).Default(Controls::imDontCare)
      .Property("ImeName", &V::ImeName, &V::SetImeName)
      .Property("Options", &V::Options, &V::SetOptions).Default(DefaultDBGridOptions)
      .Property("ParentBiDiMode", &V::ParentBiDiMode, &V::SetParentBiDiMode).Default(true)
      .Property("ParentColor", &V::ParentColor, &V::SetParentColor).Default(false)
      .Property("ParentCtl3D", &V::ParentCtl3D, &V::SetParentCtl3D).Default(true)
      .Property("ParentFont", &V::ParentFont, &V::SetParentFont).Default(true)
      .Property("ParentShowHint", &V::ParentShowHint, &V::SetParentShowHint).Default(true)
      .Property("PopupMenu", &V::PopupMenu, &V::SetPopupMenu)
      .Property("ReadOnly", &V::ReadOnly, &V::SetReadOnly).Default(false)
      .Property("ShowHint", &V::ShowHint, &V::SetShowHint).Stored(&V::IsShowHintStored)
      .Property("TabOrder", &V::TabOrder, &V::SetTabOrder).Default(-1)
      .Property("TabStop", &V::TabStop, &V::SetTabStop).Default(true)
      .Property("TitleFont", &V::TitleFont, &V::SetTitleFont).Stored(&V::IsTitleFontStored)
      .Property("Visible", &V::Visible, &V::SetVisible).Default(true)
      .Property("OnCellClick", &V::OnCellClick, &V::SetOnCellClick)
      .Property("OnColEnter", &V::OnColEnter, &V::SetOnColEnter)
      .Property("OnColExit", &V::OnColExit, &V::SetOnColExit)
      .Property("OnColumnMoved", &V::OnColumnMoved, &V::SetOnColumnMoved)
      .Property("OnDrawDataCell", &V::OnDrawDataCell, &V::SetOnDrawDataCell)
      .Property("OnDrawColumnCell", &V::OnDrawColumnCell, &V::SetOnDrawColumnCell)
      .Property("OnDblClick", &V::OnDblClick, &V::SetOnDblClick)
      .Property("OnDragDrop", &V::OnDragDrop, &V::SetOnDragDrop)
      .Property("OnDragOver", &V::OnDragOver, &V::SetOnDragOver)
      .Property("OnEditButtonClick", &V::OnEditButtonClick, &V::SetOnEditButtonClick)
      .Property("OnEndDock", &V::OnEndDock, &V::SetOnEndDock)
      .Property("OnEndDrag", &V::OnEndDrag, &V::SetOnEndDrag)
      .Property("OnEnter", &V::OnEnter, &V::SetOnEnter)
      .Property("OnExit", &V::OnExit, &V::SetOnExit)
      .Property("OnKeyDown", &V::OnKeyDown, &V::SetOnKeyDown)
      .Property("OnKeyPress", &V::OnKeyPress, &V::SetOnKeyPress)
      .Property("OnKeyUp", &V::OnKeyUp, &V::SetOnKeyUp)
      .Property("OnStartDock", &V::OnStartDock, &V::SetOnStartDock)
      .Property("OnStartDrag", &V::OnStartDrag, &V::SetOnStartDrag)
      .Property("OnTitleClick", &V::OnTitleClick, &V::SetOnTitleClick);
  return info;
}

// Only the published grid is registered; TCustomDBGrid serves as its base.
void Initialization() { Classes::RegisterClass(TDBGrid::StaticClassInfo()); }

}  // namespace DBGrids
