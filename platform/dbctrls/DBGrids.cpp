#include "DBGrids.h"

#include <QMessageBox>
#include <QPainter>
#include <algorithm>

#include "ControlsQt.h"
#include "GraphicsQt.h"
#include "SysUtils.h"

namespace DBGrids {

using Grids::TGridDrawState;

namespace {

constexpr const char* DBGridOptionNames[] = {
    "dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
    "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect",
};

constexpr std::int32_t IndicatorWidth = 11;

// Puts a value back when the scope ends.
template <class T>
struct TRestore {
  T& Place;
  T Old;
  TRestore(T& APlace, T Value) : Place(APlace), Old(APlace) { Place = Value; }
  ~TRestore() { Place = Old; }
};

struct TLock {
  int& Count;
  explicit TLock(int& ACount) : Count(ACount) { ++Count; }
  ~TLock() { --Count; }
};

}  // namespace

const TypInfo::TEnumInfo& EnumInfo(TDBGridOption) {
  static const TypInfo::TEnumInfo info{"TDBGridOption", DBGridOptionNames};
  return info;
}

// ---- Titles and columns

const TypInfo::TClassInfo& TColumnTitle::StaticClassInfo() {
  using V = TColumnTitle;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumnTitle", &Classes::TPersistent::StaticClassInfo())
      .Property("Caption", &V::Caption, &V::SetCaption).Stored(&V::IsCaptionStored);
  return info;
}

std::string TColumnTitle::Caption() const {
  if (FCaptionAssigned) return FCaption;
  if (DB::TField* field = FColumn->Field()) return field->DisplayName();
  return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const std::string& Value) {
  if (FCaptionAssigned && Value == FCaption) return;
  FCaption = Value;
  FCaptionAssigned = true;
  FColumn->TitleChanged();
}

void TColumnTitle::Assign(const Classes::TPersistent* Source) {
  if (auto* title = dynamic_cast<const TColumnTitle*>(Source)) {
    FCaption = title->FCaption;
    FCaptionAssigned = title->FCaptionAssigned;
    FColumn->TitleChanged();
    return;
  }
  TPersistent::Assign(Source);
}

const TypInfo::TClassInfo& TColumn::StaticClassInfo() {
  using V = TColumn;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumn", &Classes::TCollectionItem::StaticClassInfo())
      .Property("Alignment", &V::Alignment, &V::SetAlignment).Stored(&V::IsAlignmentStored)
      .Property("Color", &V::Color, &V::SetColor).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("FieldName", &V::FieldName, &V::SetFieldName)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("ReadOnly", &V::ReadOnly, &V::SetReadOnly).Default(false)
      .Property("Title", &V::Title, &V::SetTitle)
      .Property("Visible", &V::Visible, &V::SetVisible).Default(true)
      .Property("Width", &V::Width, &V::SetWidth).Stored(&V::IsWidthStored);
  return info;
}

TColumn::TColumn(Classes::TCollection* Collection)
    : TCollectionItem(Collection), FTitle(std::make_unique<TColumnTitle>(this)),
      FFont(std::make_unique<Graphics::TFont>()) {
  // A column that the grid did not make itself makes the columns the user's own.
  if (auto* columns = dynamic_cast<TDBGridColumns*>(Collection); columns && !columns->FGrid->FBuildingColumns)
    columns->FState = TDBGridColumns::csCustomized;
  if (TCustomDBGrid* grid = Grid()) {
    FFont->Assign(grid->Font());
    FColor = grid->Color();
  }
  FFont->OnChange = System::MakeEvent<&TColumn::FontChanged>(this);
}

TColumn::~TColumn() { FFont->OnChange = {}; }

TCustomDBGrid* TColumn::Grid() const {
  auto* columns = dynamic_cast<TDBGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

DB::TField* TColumn::Field() const {
  TCustomDBGrid* grid = Grid();
  if (!grid || FFieldName.empty() || !grid->FDataLink->Active()) return nullptr;
  DB::TDataSet* dataSet = grid->FDataLink->DataSet();
  return dataSet ? dataSet->FindField(FFieldName) : nullptr;
}

void TColumn::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  Changed(false);
}

std::int32_t TColumn::Width() const {
  if (FWidth >= 0) return FWidth;
  TCustomDBGrid* grid = Grid();
  DB::TField* field = Field();
  if (!grid || !field) return 64;
  Graphics::TCanvas& canvas = *grid->Canvas();
  canvas.SetFont(Font());
  std::int64_t width = std::int64_t{field->DisplayWidth()} * canvas.TextWidth("0");
  canvas.SetFont(grid->TitleFont());
  width = std::max<std::int64_t>(width, canvas.TextWidth(FTitle->Caption()));
  return static_cast<std::int32_t>(std::min<std::int64_t>(width + 4, 10000));
}

void TColumn::SetWidth(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(false);
}

Graphics::TColor TColumn::Color() const {
  if (FColorAssigned) return FColor;
  TCustomDBGrid* grid = Grid();
  return grid ? grid->Color() : FColor;
}

void TColumn::SetColor(Graphics::TColor Value) {
  if (FColorAssigned && Value == FColor) return;
  FColor = Value;
  FColorAssigned = true;
  Changed(false);
}

Graphics::TFont* TColumn::Font() const {
  if (!FFontAssigned)
    if (TCustomDBGrid* grid = Grid(); grid && !(*FFont == *grid->Font())) {
      auto* self = const_cast<TColumn*>(this);
      TRestore<bool> taking(self->FTakingGridFont, true);
      FFont->Assign(grid->Font());
    }
  return FFont.get();
}

void TColumn::FontChanged(System::TObject*) {
  if (FTakingGridFont) return;
  FFontAssigned = true;
  Changed(false);
}

Classes::TAlignment TColumn::Alignment() const {
  if (FAlignmentAssigned) return FAlignment;
  DB::TField* field = Field();
  return field ? field->Alignment() : Classes::taLeftJustify;
}

void TColumn::SetAlignment(Classes::TAlignment Value) {
  if (FAlignmentAssigned && Value == FAlignment) return;
  FAlignment = Value;
  FAlignmentAssigned = true;
  Changed(false);
}

void TColumn::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  Changed(false);
}

void TColumn::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed(false);
}

void TColumn::Assign(const Classes::TPersistent* Source) {
  auto* column = dynamic_cast<const TColumn*>(Source);
  if (!column) {
    TCollectionItem::Assign(Source);
    return;
  }
  FFieldName = column->FFieldName;
  FTitle->Assign(column->FTitle.get());
  FWidth = column->FWidth;
  FColor = column->FColor;
  FColorAssigned = column->FColorAssigned;
  {
    TRestore<bool> taking(FTakingGridFont, true);
    FFont->Assign(column->FFont.get());
  }
  FFontAssigned = column->FFontAssigned;
  FAlignment = column->FAlignment;
  FAlignmentAssigned = column->FAlignmentAssigned;
  FReadOnly = column->FReadOnly;
  FVisible = column->FVisible;
  Changed(false);
}

const TypInfo::TClassInfo& TDBGridColumns::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TDBGridColumns>("TDBGridColumns", &Classes::TCollection::StaticClassInfo());
  return info;
}

TDBGridColumns::TDBGridColumns(TCustomDBGrid* AGrid) : TCollection(&MakeItem<TColumn>), FGrid(AGrid) {}

void TDBGridColumns::SetState(TColumnsState Value) {
  if (Value == FState) return;
  FState = Value;
  if (Value == csDefault) FGrid->RunLayout();
}

void TDBGridColumns::Update(Classes::TCollectionItem*) {
  if (!FGrid->FBuildingColumns) FGrid->RunLayout();
}

// ---- The grid

const TypInfo::TClassInfo& TCustomDBGrid::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCustomDBGrid>("TCustomDBGrid", &Grids::TCustomGrid::StaticClassInfo());
  return info;
}

TCustomDBGrid::TCustomDBGrid(Classes::TComponent* AOwner)
    : TCustomGrid(AOwner), FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)), FTitleFont(std::make_unique<Graphics::TFont>()) {
  FTitleFont->Assign(Font());
  FTitleFont->OnChange = System::MakeEvent<&TCustomDBGrid::TitleFontChanged>(this);
  SetBounds(Left(), Top(), 320, 120);
  RunLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
  FTitleFont->OnChange = {};
  // The link first: it leaves its data source as it goes, telling the grid nothing more.
  FDataLink.reset();
  TRestore<bool> building(FBuildingColumns, true);
  FColumns.reset();
}

DB::TDataSource* TCustomDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TCustomDBGrid::SetDataSource(DB::TDataSource* Value) {
  if (Value == DataSource()) return;
  FDataLink->SetDataSource(Value);
  RunLayout();
}

void TCustomDBGrid::SetColumns(TDBGridColumns* Value) { FColumns->Assign(Value); }

void TCustomDBGrid::SetOptions(TDBGridOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  RunLayout();
}

void TCustomDBGrid::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (Value) HideEditor();
  RunLayout();
}

void TCustomDBGrid::TitleFontChanged(System::TObject*) {
  if (!FTakingFont) FTitleFontAssigned = true;
  RunLayout();
}

void TCustomDBGrid::Changed(TChange What) {
  TCustomGrid::Changed(What);
  if (What == chFont) {
    if (!FTitleFontAssigned && FTitleFont) {
      TRestore<bool> taking(FTakingFont, true);
      FTitleFont->Assign(Font());
    }
    RunLayout();
  } else if (What == chColor) {
    InvalidateGrid();
  }
}

void TCustomDBGrid::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FDataLink) UpdateRowCount();
}

void TCustomDBGrid::DefineProperties(Classes::TFiler&) {}

void TCustomDBGrid::Loaded() {
  TCustomGrid::Loaded();
  RunLayout();
}

DB::TField* TCustomDBGrid::SelectedField() const {
  TColumn* column = ColumnAt(Col());
  return column ? column->Field() : nullptr;
}

std::int32_t TCustomDBGrid::SelectedIndex() const { return Col() - IndicatorOffset(); }

void TCustomDBGrid::SetSelectedIndex(std::int32_t Value) { SetCol(Value + IndicatorOffset()); }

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
  TRestore<bool> building(FBuildingColumns, true);
  FColumns->Clear();
  if (!FDataLink->Active()) return;
  DB::TDataSet* dataSet = FDataLink->DataSet();
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    DB::TField* field = dataSet->Fields(i);
    if (field->Visible()) FColumns->Add()->SetFieldName(field->FieldName());
  }
}

void TCustomDBGrid::RunLayout() {
  if (!FDataLink || !FColumns || (ComponentState() & Classes::csLoading)) return;
  LayoutChanged();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomDBGrid::LayoutChanged() {
  {
    TLock lock(FLayoutLock);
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
    if (title) {
      canvas.SetFont(TitleFont());
      SetRowHeights(0, SysUtils::CheckedAdd(canvas.TextHeight("Wg") + 4, lines));
    }
  }
  UpdateRowCount();
}

void TCustomDBGrid::UpdateRowCount() {
  if (FLayoutLock || !FDataLink || !FColumns) return;
  TLock lock(FLayoutLock);
  std::int32_t title = TitleOffset();
  if (!FDataLink->Active()) {
    SetRowCount(title + 1);
    return;
  }
  // The data rows that fit wholly under the title row, at their heights; rows still to come
  // take DefaultRowHeight.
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
  SetRowCount(title + std::max(FDataLink->RecordCount(), 1));
  TRestore<bool> syncing(FSyncingRow, true);
  MoveColRow(Col(), title + FDataLink->ActiveRecord(), true, false);
}

void TCustomDBGrid::SizeChanged(std::int32_t OldColCount, std::int32_t OldRowCount) {
  TCustomGrid::SizeChanged(OldColCount, OldRowCount);
  UpdateRowCount();
}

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
      TRestore<bool> building(FBuildingColumns, true);
      column->SetWidth(ColWidths(c));
    }
}

// ---- The dataset's news

void TCustomDBGrid::LinkActiveChanged() {
  if (!FDataLink->Active()) HideEditor();
  FEditModified = false;
  RunLayout();
}

void TCustomDBGrid::DataChanged() {
  UpdateRowCount();
  if (EditorMode() && !FEditModified && !FEnteringEdit && InplaceEditor())
    InplaceEditor()->SetText(GetEditText(Col(), Row()));
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomDBGrid::RecordChanged(DB::TField* Field) {
  if (EditorMode() && !FEditModified && !FEnteringEdit && InplaceEditor() && (!Field || Field == SelectedField()))
    InplaceEditor()->SetText(GetEditText(Col(), Row()));
  InvalidateRow(Row());
}

void TCustomDBGrid::EditingChanged() {
  // A record posted or cancelled, here or elsewhere: the editor shows the field again.
  if (!FDataLink->Editing()) FEditModified = false;
  if (IndicatorOffset()) InvalidateCell(0, Row());
}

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

// ---- Editing

bool TCustomDBGrid::CanEditShow() const {
  if (!TCustomGrid::CanEditShow() || !FDataLink->Active() || FReadOnly || !FOptions.Contains(dgEditing)) return false;
  DB::TField* field = SelectedField();
  // A blob shows its kind, "(MEMO)": typing there must never replace its content.
  return field && !field->IsBlob();
}

void TCustomDBGrid::ShowEditor() {
  WriteEditText();
  TCustomGrid::ShowEditor();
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
  TRestore<bool> entering(FEnteringEdit, true);
  return FDataLink->Edit();
}

bool TCustomDBGrid::SelectCell(std::int32_t ACol, std::int32_t ARow) {
  if (FSyncingRow) return true;
  if (ACol != Col()) WriteEditText();
  // The row follows the dataset: move it, then the column, telling of leaving and entering it.
  if (FDataLink->Active() && ARow != Row()) MoveBy(ARow - Row());
  if (ACol != Col()) {
    if (FOnColExit) FOnColExit(this);
    {
      TRestore<bool> syncing(FSyncingRow, true);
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
  return QMessageBox::question(QtSide().Widget(), QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TCustomDBGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  using namespace Windows;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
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
        dataSet.Delete();
      }
      break;
    default: break;
  }
}

void TCustomDBGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  Grids::TGridCoord cell = MouseCoord(X, Y);
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  if (Button != Controls::mbLeft || cell.X < 0 || cell.Y < 0) return;
  TColumn* column = ColumnAt(cell.X);
  if (cell.Y < TitleOffset()) {
    if (column && FOnTitleClick) FOnTitleClick(column);
  } else if (cell.X >= IndicatorOffset() && column && FOnCellClick) {
    FOnCellClick(column);
  }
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

// ---- The scroll bar

bool TCustomDBGrid::GetVertScrollBarInfo(TScrollBarInfo& Info) const {
  if (!FDataLink || !FDataLink->Active()) return false;
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  if (dataSet.IsSequenced()) {
    // The position in the table, where record numbers come cheap.
    int count = dataSet.RecordCount();
    int recNo = dataSet.RecNo();
    Info.Max = std::max(count - 1, 0);
    Info.Page = std::max(VisibleRowCount(), 1);
    Info.Position = std::clamp(recNo - 1, 0, Info.Max);
  } else {
    // Top, somewhere between, bottom.
    Info.Max = 2;
    Info.Page = 1;
    Info.Position = dataSet.Bof() ? 0 : dataSet.Eof() ? 2 : 1;
  }
  return true;
}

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
        if (recNo > 0) dataSet.MoveBy(Position + 1 - recNo);
      } else if (Position <= 0) {
        dataSet.First();
      } else if (Position >= 2) {
        dataSet.Last();
      }
      break;
  }
  UpdateScrollBars();
}

// ---- Painting

void TCustomDBGrid::PrepareCanvas(std::int32_t ACol, std::int32_t ARow, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  if (ARow < TitleOffset()) {
    canvas.SetFont(TitleFont());
    canvas.Brush()->SetColor(FixedColor());
    return;
  }
  if (AState.Contains(Grids::gdFixed)) {
    TCustomGrid::PrepareCanvas(ACol, ARow, AState);
    return;
  }
  TColumn* column = ColumnAt(ACol);
  canvas.SetFont(column ? column->Font() : Font());
  // Highlighted only while the grid has the focus, unless the selection always shows.
  bool highlight = AState.Contains(Grids::gdSelected) && (GridFocused() || FOptions.Contains(dgAlwaysShowSelection));
  if (highlight) {
    canvas.Brush()->SetColor(Graphics::clHighlight);
    canvas.Font()->SetColor(Graphics::clHighlightText);
  } else {
    canvas.Brush()->SetColor(column ? column->Color() : Color());
  }
}

void TCustomDBGrid::DrawIndicator(const Windows::TRect& Rect, DB::TDataSetState State) {
  QPainter* painter = Canvas()->QtSide().Painter();
  if (!painter) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  QColor black(0, 0, 0);
  int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
  if (State == DB::dsEdit) {
    // An I-beam.
    painter->fillRect(QRect(cx, cy - 5, 1, 11), black);
    painter->fillRect(QRect(cx - 2, cy - 5, 5, 1), black);
    painter->fillRect(QRect(cx - 2, cy + 5, 5, 1), black);
  } else if (State == DB::dsInsert) {
    // An asterisk.
    painter->fillRect(QRect(cx, cy - 3, 1, 7), black);
    painter->fillRect(QRect(cx - 3, cy, 7, 1), black);
    for (int d = 1; d <= 2; ++d) {
      painter->fillRect(QRect(cx - d, cy - d, 1, 1), black);
      painter->fillRect(QRect(cx + d, cy - d, 1, 1), black);
      painter->fillRect(QRect(cx - d, cy + d, 1, 1), black);
      painter->fillRect(QRect(cx + d, cy + d, 1, 1), black);
    }
  } else {
    // A triangle pointing right.
    for (int i = 0; i < 4; ++i) painter->fillRect(QRect(cx - 2 + i, cy - 3 + i, 1, 7 - 2 * i), black);
  }
  painter->restore();
}

void TCustomDBGrid::DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  std::int32_t indicator = IndicatorOffset(), title = TitleOffset();
  Windows::TRect inner = ARect;
  Windows::InflateRect(inner, -2, -2);
  if (ARow < title) {
    if (TColumn* column = ColumnAt(ACol))
      Windows::DrawText(canvas.Handle(), column->Title()->Caption(), inner, Windows::DT_SINGLELINE | Windows::DT_NOPREFIX);
    return;
  }
  bool active = FDataLink->Active();
  int record = ARow - title;
  if (ACol < indicator) {
    if (active && record == FDataLink->ActiveRecord()) DrawIndicator(ARect, FDataLink->DataSet()->State());
    return;
  }
  if (!active || record >= FDataLink->RecordCount()) return;
  TColumn* column = ColumnAt(ACol);
  // The fields read the row's record while it is painted.
  struct TActive {
    TGridDataLink& Link;
    int Old;
    ~TActive() { Link.SetActiveRecord(Old); }
  } restore{*FDataLink, FDataLink->ActiveRecord()};
  FDataLink->SetActiveRecord(record);
  DB::TField* field = column ? column->Field() : nullptr;
  if (field && DefaultDrawing()) {
    Windows::UINT flags = Windows::DT_SINGLELINE | Windows::DT_NOPREFIX;
    switch (column->Alignment()) {
      case Classes::taRightJustify: flags |= Windows::DT_RIGHT; break;
      case Classes::taCenter: flags |= Windows::DT_CENTER; break;
      default: break;
    }
    Windows::DrawText(canvas.Handle(), field->DisplayText(), inner, flags);
  }
  DrawColumnCell(ARect, ACol - indicator, column, AState);
}

void TCustomDBGrid::DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, TColumn* Column,
                                   TGridDrawState State) {
  if (FOnDrawColumnCell) FOnDrawColumnCell(this, Rect, DataCol, Column, State);
}

// ---- The published grid

const TypInfo::TClassInfo& TDBGrid::StaticClassInfo() {
  using V = TDBGrid;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TDBGrid", &TCustomDBGrid::StaticClassInfo())
      .Property("Align", &V::Align, &V::SetAlign).Default(Controls::alNone)
      .Property("BorderStyle", &V::BorderStyle, &V::SetBorderStyle).Default(Controls::bsSingle)
      .Property("Color", &V::Color, &V::SetColor).Default(Graphics::clWindow).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Columns", &V::Columns, &V::SetColumns).Stored(&V::IsColumnsStored)
      .Property("Ctl3D", &V::Ctl3D, &V::SetCtl3D).Stored(&V::IsCtl3DStored)
      .Property("DataSource", &V::DataSource, &V::SetDataSource)
      .Property("DefaultDrawing", &V::DefaultDrawing, &V::SetDefaultDrawing).Default(true)
      .Property("DragCursor", &V::DragCursor, &V::SetDragCursor).Default(Controls::crDrag)
          .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
      .Property("DragMode", &V::DragMode, &V::SetDragMode).Default(Controls::dmManual)
      .Property("Enabled", &V::Enabled, &V::SetEnabled).Default(true)
      .Property("FixedColor", &V::FixedColor, &V::SetFixedColor).Default(Graphics::clBtnFace)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("Options", &V::Options, &V::SetOptions).Default(DefaultDBGridOptions)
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
      .Property("OnDrawColumnCell", &V::OnDrawColumnCell, &V::SetOnDrawColumnCell)
      .Property("OnDblClick", &V::OnDblClick, &V::SetOnDblClick)
      .Property("OnDragDrop", &V::OnDragDrop, &V::SetOnDragDrop)
      .Property("OnDragOver", &V::OnDragOver, &V::SetOnDragOver)
      .Property("OnEndDrag", &V::OnEndDrag, &V::SetOnEndDrag)
      .Property("OnEnter", &V::OnEnter, &V::SetOnEnter)
      .Property("OnExit", &V::OnExit, &V::SetOnExit)
      .Property("OnKeyDown", &V::OnKeyDown, &V::SetOnKeyDown)
      .Property("OnKeyPress", &V::OnKeyPress, &V::SetOnKeyPress)
      .Property("OnKeyUp", &V::OnKeyUp, &V::SetOnKeyUp)
      .Property("OnStartDrag", &V::OnStartDrag, &V::SetOnStartDrag)
      .Property("OnTitleClick", &V::OnTitleClick, &V::SetOnTitleClick);
  return info;
}

void Initialization() { Classes::RegisterClass(TDBGrid::StaticClassInfo()); }

}  // namespace DBGrids
