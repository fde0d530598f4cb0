#include "DBGrids.h"

#include <algorithm>

#include "Dialogs.h"
#include "FormData.h"
#include "SysUtils.h"

namespace DBGrids {

using Grids::TGridDrawState;

namespace {

constexpr const char* DBGridOptionNames[] = {
    "dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
    "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect",
};

constexpr std::int32_t IndicatorWidth = 11;

// Form files name the alignments.
constexpr const char* AlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
bool AlignmentToIdent(std::int32_t Value, std::string& Ident) {
  if (Value < 0 || Value > 2) return false;
  Ident = AlignmentNames[Value];
  return true;
}
bool IdentToAlignment(std::string_view Ident, std::int32_t& Value) {
  for (std::int32_t i = 0; i < 3; ++i)
    if (SysUtils::SameText(Ident, AlignmentNames[i])) {
      Value = i;
      return true;
    }
  return false;
}

}  // namespace

constexpr const char* ButtonStyleNames[] = {"cbsAuto", "cbsEllipsis", "cbsNone"};

const TypInfo::TEnumInfo& EnumInfo(TColumnButtonStyle) {
  static const TypInfo::TEnumInfo info{"TColumnButtonStyle", ButtonStyleNames};
  return info;
}

const TypInfo::TClassInfo& TColumnPickList::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TColumnPickList>("TColumnPickList", &Classes::TPersistent::StaticClassInfo());
  return info;
}

void TColumnPickList::Assign(const Classes::TPersistent* Source) {
  if (auto* other = dynamic_cast<const TColumnPickList*>(Source)) {
    FStrings = other->FStrings;
    return;
  }
  TPersistent::Assign(Source);
}

void TColumnPickList::DefineProperties(Classes::TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](Classes::TReader& Reader) {
        const FormData::TFormValue& value = Reader.ReadValue();
        if (value.Type != FormData::vaList) throw Classes::EReadError("Invalid property value");
        FStrings.Clear();
        for (const FormData::TFormValue& line : value.List) {
          if (!FormData::IsStringValue(line) || line.Type == FormData::vaWString)
            throw Classes::EReadError("Invalid property value");
          FStrings.Add(line.Bytes);
        }
      },
      [this](Classes::TWriter& Writer) {
        std::vector<FormData::TFormValue> lines;
        for (const std::string& line : FStrings) lines.push_back(FormData::StringValue(line));
        Writer.WriteValue(FormData::ListValue(lines));
      },
      FStrings.Count() > 0);
}

const TypInfo::TEnumInfo& EnumInfo(TDBGridOption) {
  static const TypInfo::TEnumInfo info{"TDBGridOption", DBGridOptionNames};
  return info;
}

// ---- Titles and columns

const TypInfo::TClassInfo& TColumnTitle::StaticClassInfo() {
  using V = TColumnTitle;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumnTitle", &Classes::TPersistent::StaticClassInfo())
      .Property("Alignment", &V::Alignment, &V::SetAlignment).Stored(&V::IsAlignmentStored)
          .Idents(&AlignmentToIdent, &IdentToAlignment)
      .Property("Caption", &V::Caption, &V::SetCaption).Stored(&V::IsCaptionStored)
      .Property("Color", &V::Color, &V::SetColor).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored);
  return info;
}

TColumnTitle::TColumnTitle(TColumn* AColumn) : FColumn(AColumn), FFont(std::make_unique<Graphics::TFont>()) {
  if (TCustomDBGrid* grid = FColumn->Grid()) {
    FFont->Assign(grid->TitleFont());
    FColor = grid->FixedColor();
  }
  FFont->OnChange = System::MakeEvent<&TColumnTitle::FontChanged>(this);
}

TColumnTitle::~TColumnTitle() { FFont->OnChange = {}; }

void TColumnTitle::SetAlignment(Classes::TAlignment Value) {
  if (FAlignmentAssigned && Value == FAlignment) return;
  FAlignment = Value;
  FAlignmentAssigned = true;
  FColumn->TitleChanged();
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

Graphics::TColor TColumnTitle::Color() const {
  if (FColorAssigned) return FColor;
  TCustomDBGrid* grid = FColumn->Grid();
  return grid ? grid->FixedColor() : FColor;
}

void TColumnTitle::SetColor(Graphics::TColor Value) {
  if (FColorAssigned && Value == FColor) return;
  FColor = Value;
  FColorAssigned = true;
  FColumn->TitleChanged();
}

bool TColumnTitle::IsColorStored() const {
  if (!FColorAssigned) return false;
  TCustomDBGrid* grid = FColumn->Grid();
  return !grid || FColor != grid->FixedColor();
}

void TColumnTitle::TakeGridFont() {
  TCustomDBGrid* grid = FColumn->Grid();
  if (FFontAssigned || !grid) return;
  System::TRestore<bool> taking(FTakingGridFont, true);
  FFont->Assign(grid->TitleFont());
}

void TColumnTitle::FontChanged(System::TObject*) {
  if (FTakingGridFont) return;
  FFontAssigned = true;
  FColumn->TitleChanged();
}

void TColumnTitle::Assign(const Classes::TPersistent* Source) {
  if (auto* title = dynamic_cast<const TColumnTitle*>(Source)) {
    FAlignment = title->FAlignment;
    FAlignmentAssigned = title->FAlignmentAssigned;
    FCaption = title->FCaption;
    FCaptionAssigned = title->FCaptionAssigned;
    FColor = title->FColor;
    FColorAssigned = title->FColorAssigned;
    {
      System::TRestore<bool> taking(FTakingGridFont, true);
      FFont->Assign(title->FFont.get());
    }
    FFontAssigned = title->FFontAssigned;
    TakeGridFont();
    FColumn->TitleChanged();
    return;
  }
  TPersistent::Assign(Source);
}

const TypInfo::TClassInfo& TColumn::StaticClassInfo() {
  using V = TColumn;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TColumn", &Classes::TCollectionItem::StaticClassInfo())
      .Property("Alignment", &V::Alignment, &V::SetAlignment).Stored(&V::IsAlignmentStored)
          .Idents(&AlignmentToIdent, &IdentToAlignment)
      .Property("ButtonStyle", &V::ButtonStyle, &V::SetButtonStyle).Default(cbsAuto)
      .Property("Color", &V::Color, &V::SetColor).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("DropDownRows", &V::DropDownRows, &V::SetDropDownRows).Default(7)
      .Property("Expanded", &V::Expanded, &V::SetExpanded).Default(true)
      .Property("FieldName", &V::FieldName, &V::SetFieldName)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("ImeMode", &V::ImeMode, &V::SetImeMode).Default(Controls::imDontCare)
      .Property("ImeName", &V::ImeName, &V::SetImeName)
      .Property("PickList", &V::PickList, &V::SetPickList).Stored(&V::IsPickListStored)
      .Property("PopupMenu", &V::PopupMenu, &V::SetPopupMenu)
      .Property("ReadOnly", &V::ReadOnly, &V::SetReadOnly).Default(false)
      .Property("Title", &V::Title, &V::SetTitle)
      .Property("Visible", &V::Visible, &V::SetVisible).Default(true)
      .Property("Width", &V::Width, &V::SetWidth).Stored(&V::IsWidthStored);
  return info;
}

TColumn::TColumn(Classes::TCollection* Collection)
    : TCollectionItem(Collection), FTitle(std::make_unique<TColumnTitle>(this)),
      FFont(std::make_unique<Graphics::TFont>()), FPickList(std::make_unique<TColumnPickList>()) {
  // A column that the grid did not make itself makes the columns the user's own.
  if (auto* columns = dynamic_cast<TDBGridColumns*>(Collection); columns && !columns->FGrid->FBuildingColumns)
    columns->FState = TDBGridColumns::csCustomized;
  if (TCustomDBGrid* grid = Grid()) {
    FFont->Assign(grid->Font());
    FColor = grid->Color();
  }
  FFont->OnChange = System::MakeEvent<&TColumn::FontChanged>(this);
}

TColumn::~TColumn() {
  FFont->OnChange = {};
  SetPopupMenu(nullptr);
}

void TColumn::SetPopupMenu(Menus::TPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // The grid hears of the menu's end and lets go of it.
  TCustomDBGrid* grid = Grid();
  if (FPopupMenu && grid) FPopupMenu->RemoveFreeNotification(grid);
  FPopupMenu = Value;
  if (Value && grid) Value->FreeNotification(grid);
}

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
  canvas.SetFont(FTitle->Font());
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

void TColumn::TakeGridFont() {
  TCustomDBGrid* grid = Grid();
  if (FFontAssigned || !grid) return;
  System::TRestore<bool> taking(FTakingGridFont, true);
  FFont->Assign(grid->Font());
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
    System::TRestore<bool> taking(FTakingGridFont, true);
    FFont->Assign(column->FFont.get());
  }
  FFontAssigned = column->FFontAssigned;
  TakeGridFont();
  FAlignment = column->FAlignment;
  FAlignmentAssigned = column->FAlignmentAssigned;
  FReadOnly = column->FReadOnly;
  FVisible = column->FVisible;
  FButtonStyle = column->FButtonStyle;
  FDropDownRows = column->FDropDownRows;
  FExpanded = column->FExpanded;
  FPickList->Assign(column->FPickList.get());
  FImeMode = column->FImeMode;
  FImeName = column->FImeName;
  SetPopupMenu(column->FPopupMenu);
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

// ---- The selected rows

namespace {
DB::TDataSet* OpenDataSet(TGridDataLink& Link) { return Link.Active() ? Link.DataSet() : nullptr; }
}  // namespace

bool TBookmarkList::Find(const DB::TBookmark& Item, int& Index) const {
  auto it = std::lower_bound(FList.begin(), FList.end(), Item);
  Index = static_cast<int>(it - FList.begin());
  return it != FList.end() && *it == Item;
}

int TBookmarkList::IndexOf(const DB::TBookmark& Item) const {
  int index = 0;
  return Find(Item, index) ? index : -1;
}

bool TBookmarkList::Select(const DB::TBookmark& Item, bool Value) {
  // A record not yet posted has no bookmark to keep.
  if (Item.empty()) return false;
  int index = 0;
  if (Find(Item, index) == Value) return false;
  if (Value)
    FList.insert(FList.begin() + index, Item);
  else
    FList.erase(FList.begin() + index);
  FGrid->InvalidateSelection();
  return true;
}

bool TBookmarkList::CurrentRowSelected() const {
  DB::TDataSet* dataSet = OpenDataSet(*FGrid->FDataLink);
  int index = 0;
  return dataSet && Find(dataSet->Bookmark(), index);
}

void TBookmarkList::SetCurrentRowSelected(bool Value) {
  if (DB::TDataSet* dataSet = OpenDataSet(*FGrid->FDataLink)) Select(dataSet->Bookmark(), Value);
}

void TBookmarkList::Clear() {
  if (FList.empty()) return;
  FList.clear();
  FGrid->InvalidateSelection();
}

void TBookmarkList::Delete() {
  DB::TDataSet* dataSet = OpenDataSet(*FGrid->FDataLink);
  if (!dataSet) return;
  dataSet->DisableControls();
  System::TScopeExit enable([dataSet] { dataSet->EnableControls(); });
  std::vector<DB::TBookmark> list = FList;
  for (const DB::TBookmark& bookmark : list) {
    dataSet->GotoBookmark(bookmark);
    // A record that went meanwhile leaves the dataset elsewhere: nothing else is deleted for it.
    if (dataSet->Bookmark() == bookmark) dataSet->Delete();
    Select(bookmark, false);
  }
}

bool TCustomDBGrid::RowSelected(std::int32_t ARow) const {
  if (!FOptions.Contains(dgMultiSelect) || FBookmarks->FList.empty() || !FDataLink->Active()) return false;
  int record = ARow - TitleOffset();
  if (record < 0 || record >= FDataLink->RecordCount()) return false;
  System::TScopeExit restore([this, old = FDataLink->ActiveRecord()] { FDataLink->SetActiveRecord(old); });
  FDataLink->SetActiveRecord(record);
  int index = 0;
  return FBookmarks->Find(FDataLink->DataSet()->Bookmark(), index);
}

void TCustomDBGrid::MoveSelecting(int Distance) {
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  // A page's rows are painted once, at the end.
  bool wholePage = Distance > 1 || Distance < -1;
  if (wholePage) dataSet.DisableControls();
  System::TScopeExit enable([&] {
    if (wholePage) dataSet.EnableControls();
  });
  int step = Distance > 0 ? 1 : -1;
  for (int i = 0; i != Distance; i += step) {
    DB::TBookmark from = dataSet.Bookmark();
    FBookmarks->Select(from, true);
    if (dataSet.MoveBy(step) == 0) break;
    // Back over a selected row: the row left goes out of the selection.
    int index = 0;
    if (FBookmarks->Find(dataSet.Bookmark(), index))
      FBookmarks->Select(from, false);
    else
      FBookmarks->Select(dataSet.Bookmark(), true);
  }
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
  SetBounds(Left(), Top(), 320, 120);
  RunLayout();
}

TCustomDBGrid::~TCustomDBGrid() {
  FTitleFont->OnChange = {};
  // The link first: it leaves its data source as it goes, telling the grid nothing more.
  FDataLink.reset();
  System::TRestore<bool> building(FBuildingColumns, true);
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
  if (!Value.Contains(dgMultiSelect)) FBookmarks->Clear();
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

void TCustomDBGrid::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  TCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FDataLink) UpdateRowCount();
}

void TCustomDBGrid::DefineProperties(Classes::TFiler&) {}

void TCustomDBGrid::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TCustomGrid::Notification(AComponent, Operation);
  if (Operation != Classes::opRemove || !FColumns) return;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (TColumn* column = FColumns->Items(i); column->FPopupMenu == AComponent) column->FPopupMenu = nullptr;
}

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

void TCustomDBGrid::RunLayout() {
  if (!FDataLink || !FColumns || (ComponentState() & Classes::csLoading)) return;
  LayoutChanged();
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
    if (title) {
      // Tall enough for the largest of the titles' fonts.
      canvas.SetFont(TitleFont());
      std::int32_t text = canvas.TextHeight("Wg");
      for (int i = 0; i < FColumns->Count(); ++i)
        if (TColumn* column = FColumns->Items(i); column->Visible()) {
          canvas.SetFont(column->Title()->Font());
          text = std::max(text, canvas.TextHeight("Wg"));
        }
      SetRowHeights(0, SysUtils::CheckedAdd(SysUtils::CheckedAdd(text, 4), lines));
    }
  }
  UpdateRowCount();
}

void TCustomDBGrid::UpdateRowCount() {
  if (FLayoutLock || !FDataLink || !FColumns) return;
  System::TRestore<int> lock(FLayoutLock, FLayoutLock + 1);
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
  System::TRestore<bool> syncing(FSyncingRow, true);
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
      System::TRestore<bool> building(FBuildingColumns, true);
      column->SetWidth(ColWidths(c));
    }
}

// ---- The dataset's news

void TCustomDBGrid::LinkActiveChanged() {
  if (!FDataLink->Active()) HideEditor();
  // Bookmarks hold only while the dataset stays open.
  FBookmarks->FList.clear();
  FSelectAnchor.clear();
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
  System::TRestore<bool> entering(FEnteringEdit, true);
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
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  FMovingFrom = -1;
  if (Button != Controls::mbLeft || cell.X < 0 || cell.Y < 0) return;
  TColumn* column = ColumnAt(cell.X);
  std::int32_t title = TitleOffset();
  if (cell.Y < title) {
    // Away from the lines, which size the columns, a press may start moving the column.
    Windows::TRect r = CellRect(cell.X, cell.Y);
    if (column && FOptions.Contains(dgColumnResize) && X >= r.Left + 3 && X < r.Right - 3) FMovingFrom = cell.X;
    if (column && FOnTitleClick) FOnTitleClick(column);
    return;
  }
  if (FDataLink->Active() && cell.X < IndicatorOffset()) MoveBy(cell.Y - Row());
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && Row() == cell.Y) {
    DB::TDataSet& dataSet = *FDataLink->DataSet();
    if (Shift.Contains(Controls::ssCtrl)) {
      FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
    } else if (Shift.Contains(Controls::ssShift) && !FSelectAnchor.empty()) {
      // The rows from the last click to this one, as far as the window shows them.
      std::int32_t anchorRow = -1;
      std::vector<DB::TBookmark> rows;
      {
        System::TScopeExit restore([this, old = FDataLink->ActiveRecord()] { FDataLink->SetActiveRecord(old); });
        for (int r = 0; r < FDataLink->RecordCount(); ++r) {
          FDataLink->SetActiveRecord(r);
          rows.push_back(dataSet.Bookmark());
          if (rows.back() == FSelectAnchor) anchorRow = r + title;
        }
      }
      FBookmarks->Clear();
      if (anchorRow < 0) anchorRow = cell.Y;
      for (std::int32_t r = std::min(anchorRow, cell.Y); r <= std::max(anchorRow, cell.Y); ++r)
        if (static_cast<std::size_t>(r - title) < rows.size()) FBookmarks->Select(rows[static_cast<std::size_t>(r - title)], true);
    } else {
      FBookmarks->Clear();
      FBookmarks->SetCurrentRowSelected(true);
      FSelectAnchor = dataSet.Bookmark();
    }
  }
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
    TColumn* column = ACol >= IndicatorOffset() ? ColumnAt(ACol) : nullptr;
    canvas.SetFont(column ? column->Title()->Font() : TitleFont());
    canvas.Brush()->SetColor(column ? column->Title()->Color() : FixedColor());
    return;
  }
  if (AState.Contains(Grids::gdFixed)) {
    TCustomGrid::PrepareCanvas(ACol, ARow, AState);
    return;
  }
  TColumn* column = ColumnAt(ACol);
  canvas.SetFont(column ? column->Font() : Font());
  // Highlighted only while the grid has the focus, unless the selection always shows.
  // The rows of a multiple selection show it always.
  bool highlight = (AState.Contains(Grids::gdSelected) && (GridFocused() || FOptions.Contains(dgAlwaysShowSelection))) ||
                   RowSelected(ARow);
  if (highlight) {
    canvas.Brush()->SetColor(Graphics::clHighlight);
    canvas.Font()->SetColor(Graphics::clHighlightText);
  } else {
    canvas.Brush()->SetColor(column ? column->Color() : Color());
  }
}

void TCustomDBGrid::DrawIndicator(const Windows::TRect& Rect, DB::TDataSetState State, bool Current, bool Selected) {
  Graphics::TCanvas& canvas = *Canvas();
  // The marks are black pixels, whatever brush the cell was drawn with.
  Graphics::TBrush cellBrush;
  cellBrush.Assign(canvas.Brush());
  canvas.Brush()->SetColor(Graphics::clBlack);
  canvas.Brush()->SetStyle(Graphics::bsSolid);
  auto dot = [&](int X, int Y, int Width, int Height) { canvas.FillRect(Windows::Bounds(X, Y, Width, Height)); };
  int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
  if (Selected) {
    // A dot for a selected row; beside the triangle on the current one.
    dot(Current ? cx - 4 : cx - 1, cy - 1, 3, 3);
    if (Current) cx += 1;
  }
  if (Current && State == DB::dsEdit) {
    // An I-beam.
    dot(cx, cy - 5, 1, 11);
    dot(cx - 2, cy - 5, 5, 1);
    dot(cx - 2, cy + 5, 5, 1);
  } else if (Current && State == DB::dsInsert) {
    // An asterisk.
    dot(cx, cy - 3, 1, 7);
    dot(cx - 3, cy, 7, 1);
    for (int d = 1; d <= 2; ++d) {
      dot(cx - d, cy - d, 1, 1);
      dot(cx + d, cy - d, 1, 1);
      dot(cx - d, cy + d, 1, 1);
      dot(cx + d, cy + d, 1, 1);
    }
  } else if (Current) {
    // A triangle pointing right.
    for (int i = 0; i < 4; ++i) dot(cx - 2 + i, cy - 3 + i, 1, 7 - 2 * i);
  }
  canvas.SetBrush(&cellBrush);
}

void TCustomDBGrid::DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  std::int32_t indicator = IndicatorOffset(), title = TitleOffset();
  Windows::TRect inner = ARect;
  Windows::InflateRect(inner, -2, -2);
  if (ARow < title) {
    if (TColumn* column = ColumnAt(ACol)) {
      Windows::UINT flags = Windows::DT_SINGLELINE | Windows::DT_NOPREFIX;
      switch (column->Title()->Alignment()) {
        case Classes::taRightJustify: flags |= Windows::DT_RIGHT; break;
        case Classes::taCenter: flags |= Windows::DT_CENTER; break;
        default: break;
      }
      Windows::DrawText(canvas.Handle(), column->Title()->Caption(), inner, flags);
    }
    return;
  }
  bool active = FDataLink->Active();
  int record = ARow - title;
  if (ACol < indicator) {
    if (!active) return;
    bool current = record == FDataLink->ActiveRecord(), selected = RowSelected(ARow);
    if (current || selected) DrawIndicator(ARect, FDataLink->DataSet()->State(), current, selected);
    return;
  }
  if (!active || record >= FDataLink->RecordCount()) return;
  TColumn* column = ColumnAt(ACol);
  // The fields read the row's record while it is painted.
  System::TScopeExit restore([this, old = FDataLink->ActiveRecord()] { FDataLink->SetActiveRecord(old); });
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
  if (FColumns->State() == TDBGridColumns::csDefault) DrawDataCell(ARect, field, AState);
  DrawColumnCell(ARect, ACol - indicator, column, AState);
}

void TCustomDBGrid::DrawDataCell(const Windows::TRect& Rect, DB::TField* Field, TGridDrawState State) {
  if (FOnDrawDataCell) FOnDrawDataCell(this, Rect, Field, State);
}

void TCustomDBGrid::EditButtonClick() {
  if (FOnEditButtonClick) FOnEditButtonClick(this);
}

void TCustomDBGrid::ColumnMoved(std::int32_t FromIndex, std::int32_t ToIndex) {
  if (FOnColumnMoved) FOnColumnMoved(this, FromIndex, ToIndex);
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

void Initialization() { Classes::RegisterClass(TDBGrid::StaticClassInfo()); }

}  // namespace DBGrids
