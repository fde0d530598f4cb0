// The database grid: one row a record of a dataset, one column a field, a title row with the
// columns' captions and an indicator column that marks the current record. The grid reads and
// writes its data only through its data link; it scrolls by moving the dataset, and shows as
// many rows as the dataset's window of record buffers holds for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.h"
#include "DB.h"
#include "Forms.h"
#include "Grids.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace DBEngine {
class TCustomSQLDataSet;
}

namespace DBGrids {

enum TDBGridOption {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
  dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect,
};
const TypInfo::TEnumInfo& EnumInfo(TDBGridOption);
using TDBGridOptions = System::TSet<TDBGridOption>;
inline constexpr TDBGridOptions DefaultDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines,
                                                     dgRowLines, dgTabs, dgConfirmDelete, dgCancelOnExit};

// What the grid does beyond its first version; each is off until included, and the grid
// then looks and behaves as before.
//   dgxMemoCells: a memo shows its text, a mark at each line break and "(N lines)" where it
//     is cut off; Ctrl+Enter or Alt+Enter edits it on several lines.
//   dgxBlobViewer: a double click on a blob opens its viewer (a picture at full size with
//     zoom, other data as hex and text; saving to a file, loading from one).
//   dgxCheckBoxes: boolean fields as check boxes, toggled by a click or Space.
//   dgxClipboard: Ctrl+C copies the selected rows, or the cell, as tab-separated text;
//     Ctrl+V pastes such text, all of it in one transaction or nothing.
//   dgxMultiLineTitles: a caption with line breaks on several lines, the title row as high
//     as the tallest.
//   dgxColumnChooser: the titles' context menu hides and shows columns.
//   dgxIncrementalSearch: typing in a read-only column, or after Ctrl+F in any, finds the
//     next record whose value starts with what was typed; F3 the one after.
//   dgxTitleSort: a click on a column's title sorts the records by it (an SQL dataset's
//     SortFields), a second click descending, a third back to the dataset's own order;
//     Shift+click adds the column to the sort. A mark in the title shows the order.
enum TDBGridExtraOption {
  dgxMemoCells, dgxBlobViewer, dgxCheckBoxes, dgxClipboard, dgxMultiLineTitles, dgxColumnChooser,
  dgxIncrementalSearch, dgxTitleSort,
};
const TypInfo::TEnumInfo& EnumInfo(TDBGridExtraOption);
using TDBGridExtraOptions = System::TSet<TDBGridExtraOption>;

// cbsEllipsis gives a column's cells a button (painted on the focused cell, clicked, or
// Ctrl+Enter) that calls the grid's OnEditButtonClick; a column with a PickList gets a
// drop-down button and list unless it is cbsNone.
enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
const TypInfo::TEnumInfo& EnumInfo(TColumnButtonStyle);

// ---- Drawing field values, as the grids and the record view share it

// The text with a mark (a pilcrow) before each line break; Wrapped keeps the breaks, else
// the text goes on after the mark on one line.
std::string MarkLineBreaks(std::string_view Text, bool Wrapped);
// The lines a text takes wrapped at word boundaries to Width pixels in the canvas's font.
std::int32_t WrappedLineCount(Graphics::TCanvas& Canvas, std::string_view Text, std::int32_t Width);
// A memo's text in Rect with its line breaks marked: wrapped from the top left, or on one
// line centred vertically; where it does not all show, "(N lines)" at the bottom right, N
// being the lines it takes wrapped to the rectangle's width.
void DrawMemoText(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, std::string_view Text, bool Wrapped);
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// A 13-pixel check box centred in Rect; grayed for a null value.
void DrawCheckBox(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, TCheckBoxState State);
TCheckBoxState CheckBoxStateOf(const DB::TField& Field);

// ---- Tab-separated text, as spreadsheets and database tools put it on the clipboard

// A value, in double quotes (doubled inside) where it holds a tab, a line break or a quote.
std::string TabSeparatedValue(std::string_view Value);
// Rows of values: lines end in CR LF, LF or CR, except inside quotes; a last empty line
// is no row.
std::vector<std::vector<std::string>> ParseTabSeparated(std::string_view Text);

// ---- Sort orders, as an SQL dataset's SortFields holds them ("name DESC; id")

struct TSortItem {
  std::string FieldName;
  bool Descending = false;
  bool operator==(const TSortItem&) const = default;
};
std::vector<TSortItem> ParseSortFields(std::string_view Text);
std::string FormatSortFields(const std::vector<TSortItem>& Items);
// The order after a click on the title of FieldName's column: alone, ascending, then
// descending, then none; Adding (Shift) appends it ascending, turns it descending, then
// takes it out, the other columns kept.
std::string NextSortFields(std::string_view Current, const std::string& FieldName, bool Adding);

class TColumn;
class TCustomDBGrid;

// The choices of a column's editor, stored as a list of lines (PickList.Strings).
class TColumnPickList : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  Classes::TStringList& Strings() { return FStrings; }
  const Classes::TStringList& Strings() const { return FStrings; }
  void Assign(const Classes::TPersistent* Source) override;
  void DefineProperties(Classes::TFiler& Filer) override;

private:
  Classes::TStringList FStrings;
};
class TDBGridColumns;

// A column's title: its caption, the field's DisplayName until one is given; its alignment,
// colour and font, the grid's FixedColor and TitleFont until they are given.
class TColumnTitle : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TColumnTitle(TColumn* AColumn);
  ~TColumnTitle() override;

  Classes::TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(Classes::TAlignment Value);
  bool IsAlignmentStored() const { return FAlignmentAssigned && FAlignment != Classes::taLeftJustify; }
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  bool IsCaptionStored() const { return FCaptionAssigned; }
  Graphics::TColor Color() const;
  void SetColor(Graphics::TColor Value);
  bool IsColorStored() const;
  Graphics::TFont* Font() const { return FFont.get(); }
  void SetFont(Graphics::TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return FFontAssigned; }
  void Assign(const Classes::TPersistent* Source) override;

private:
  friend class TCustomDBGrid;
  void FontChanged(System::TObject* Sender);
  // The grid's TitleFont, unless the title has a font of its own.
  void TakeGridFont();

  TColumn* FColumn;
  Classes::TAlignment FAlignment = Classes::taLeftJustify;
  bool FAlignmentAssigned = false;
  std::string FCaption;
  bool FCaptionAssigned = false;
  Graphics::TColor FColor = Graphics::clBtnFace;
  bool FColorAssigned = false;
  std::unique_ptr<Graphics::TFont> FFont;
  bool FFontAssigned = false;
  bool FTakingGridFont = false;
};

// One column of the grid, shown for the field of FieldName. What it is not given (width,
// colour, font, alignment) it takes from the field and the grid.
class TColumn : public Classes::TCollectionItem {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TColumn(Classes::TCollection* Collection);
  ~TColumn() override;

  // The grid's, or null outside one.
  TCustomDBGrid* Grid() const;
  // The dataset's field of FieldName, while the grid's dataset is open; null otherwise.
  DB::TField* Field() const;
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  TColumnTitle* Title() const { return FTitle.get(); }
  void SetTitle(TColumnTitle* Value) { FTitle->Assign(Value); }
  // Pixels: from the field's DisplayWidth and the column's font until one is given.
  std::int32_t Width() const;
  void SetWidth(std::int32_t Value);
  bool IsWidthStored() const { return FWidth >= 0; }
  Graphics::TColor Color() const;
  void SetColor(Graphics::TColor Value);
  bool IsColorStored() const { return FColorAssigned; }
  // The grid's font until the column's own is changed.
  Graphics::TFont* Font() const { return FFont.get(); }
  void SetFont(Graphics::TFont* Value) { FFont->Assign(Value); }
  bool IsFontStored() const { return FFontAssigned; }
  Classes::TAlignment Alignment() const;
  void SetAlignment(Classes::TAlignment Value);
  bool IsAlignmentStored() const { return FAlignmentAssigned; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TColumnButtonStyle Value);
  // The rows the pick list shows at once. Expanded is kept for the form file: no field here
  // has parts to expand.
  std::int32_t DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(std::int32_t Value) { FDropDownRows = Value; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }
  TColumnPickList* PickList() const { return FPickList.get(); }
  void SetPickList(TColumnPickList* Value) { FPickList->Assign(Value); }
  bool IsPickListStored() const { return FPickList->Strings().Count() > 0; }
  // Kept for the form file, as the controls' own.
  Controls::TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(Controls::TImeMode Value) { FImeMode = Value; }
  std::string ImeName() const { return FImeName; }
  void SetImeName(const std::string& Value) { FImeName = Value; }
  // Shown on a right click on the column's cells, instead of the grid's own menu.
  Menus::TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(Menus::TPopupMenu* Value);

  void Assign(const Classes::TPersistent* Source) override;

private:
  friend class TColumnTitle;
  friend class TCustomDBGrid;
  void FontChanged(System::TObject* Sender);
  // The grid's Font, unless the column has a font of its own.
  void TakeGridFont();
  void TitleChanged() { Changed(false); }

  std::string FFieldName;
  std::unique_ptr<TColumnTitle> FTitle;
  std::int32_t FWidth = -1;  // -1: from the field
  Graphics::TColor FColor = Graphics::clWindow;
  bool FColorAssigned = false;
  std::unique_ptr<Graphics::TFont> FFont;
  bool FFontAssigned = false;
  bool FTakingGridFont = false;
  Classes::TAlignment FAlignment = Classes::taLeftJustify;
  bool FAlignmentAssigned = false;
  bool FReadOnly = false;
  bool FVisible = true;
  TColumnButtonStyle FButtonStyle = cbsAuto;
  std::int32_t FDropDownRows = 7;
  bool FExpanded = true;
  std::unique_ptr<TColumnPickList> FPickList;
  Controls::TImeMode FImeMode = Controls::imDontCare;
  std::string FImeName;
  Menus::TPopupMenu* FPopupMenu = nullptr;
};

// The grid's columns. While they are the default ones (made from the dataset's visible
// fields) they are made again on every change of the layout and not stored; a column added
// by a program or a form file makes them the user's own.
class TDBGridColumns : public Classes::TCollection {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  enum TColumnsState { csDefault, csCustomized };
  explicit TDBGridColumns(TCustomDBGrid* AGrid);

  TCustomDBGrid* Grid() const { return FGrid; }
  TColumn* Items(int Index) const { return static_cast<TColumn*>(TCollection::Items(Index)); }
  TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
  TColumnsState State() const { return FState; }
  // csDefault makes the columns from the fields again.
  void SetState(TColumnsState Value);

protected:
  void Update(Classes::TCollectionItem* Item) override;

private:
  friend class TColumn;
  friend class TCustomDBGrid;
  TCustomDBGrid* FGrid;
  TColumnsState FState = csDefault;
};

class TGridDataLink;
class TBlobViewer;

// The records selected in a grid with dgMultiSelect, by their bookmarks, in bookmark order.
class TBookmarkList {
public:
  explicit TBookmarkList(TCustomDBGrid* AGrid) : FGrid(AGrid) {}
  int Count() const { return static_cast<int>(FList.size()); }
  const DB::TBookmark& Items(int Index) const { return FList.at(static_cast<std::size_t>(Index)); }
  // Whether the dataset's current record is among them; setting adds or takes it out.
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool Value);
  bool Find(const DB::TBookmark& Item, int& Index) const;
  int IndexOf(const DB::TBookmark& Item) const;
  void Clear();
  // Deletes the selected records from the dataset, then forgets them.
  void Delete();

private:
  friend class TCustomDBGrid;
  // Adds or takes out one bookmark; true when that changed the list.
  bool Select(const DB::TBookmark& Item, bool Value);
  TCustomDBGrid* FGrid;
  std::vector<DB::TBookmark> FList;
};

using TDrawColumnCellEvent = System::TMethodPointer<void(System::TObject* Sender, const Windows::TRect& Rect,
                                                         std::int32_t DataCol, TColumn* Column,
                                                         Grids::TGridDrawState State)>;
using TDBGridClickEvent = System::TMethodPointer<void(TColumn* Column)>;
using TDrawDataCellEvent = System::TMethodPointer<void(System::TObject* Sender, const Windows::TRect& Rect,
                                                       DB::TField* Field, Grids::TGridDrawState State)>;
// A column dragged by its title from FromIndex to ToIndex, counted among the grid's columns.
using TMovedEvent = System::TMethodPointer<void(System::TObject* Sender, std::int32_t FromIndex, std::int32_t ToIndex)>;

// Row 0 is the title row with dgTitles, column 0 the indicator column with dgIndicator; the
// other rows are the records of the link's window, the current record's row focused.
class TCustomDBGrid : public Grids::TCustomGrid {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomDBGrid(Classes::TComponent* AOwner);
  ~TCustomDBGrid() override;

  DB::TDataSource* DataSource() const;
  void SetDataSource(DB::TDataSource* Value);
  TDBGridColumns* Columns() const { return FColumns.get(); }
  void SetColumns(TDBGridColumns* Value);
  bool IsColumnsStored() const { return FColumns->State() == TDBGridColumns::csCustomized; }
  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The font of the title row; the grid's Font until it is changed.
  Graphics::TFont* TitleFont() const { return FTitleFont.get(); }
  void SetTitleFont(Graphics::TFont* Value) { FTitleFont->Assign(Value); }
  bool IsTitleFontStored() const { return FTitleFontAssigned; }
  // The field of the focused column, while the dataset is open.
  DB::TField* SelectedField() const;
  // The focused column among the data columns (0 for the first).
  std::int32_t SelectedIndex() const;
  void SetSelectedIndex(std::int32_t Value);
  TGridDataLink* DataLink() const { return FDataLink.get(); }
  // The records the user selected, with dgMultiSelect: Ctrl+click adds or takes out one,
  // Shift+click the rows up to the last one clicked, Shift with the arrows and pages the rows
  // passed; a click or a move without them starts again.
  TBookmarkList* SelectedRows() const { return FBookmarks.get(); }
  // Off by default: the grid is then what it was before them.
  TDBGridExtraOptions ExtraOptions() const { return FExtraOptions; }
  void SetExtraOptions(TDBGridExtraOptions Value);

  // The selected rows (with dgMultiSelect), else the focused cell, as tab-separated text:
  // rows after a line of the columns' titles, a cell's value alone. Pictures and other
  // blobs but memos are left out of rows.
  std::string SelectionAsText();
  // Ctrl+C with dgxClipboard: SelectionAsText on the clipboard.
  void CopyToClipboard();
  // Ctrl+V with dgxClipboard: PasteText of the clipboard's text.
  void PasteFromClipboard();
  // Tab-separated text into the dataset: one value into the focused cell, as typing would;
  // rows (after a line of titles or field names that says which column each value is for,
  // else the columns from the focused one on) as new records, or over the selected ones of
  // a multiple selection, as many as there are. All of them in one transaction: a value or
  // a record refused refuses the whole paste, nothing written, with the record and the
  // field named (EDatabaseError).
  void PasteText(const std::string& Text);
  // Title sorting (dgxTitleSort): whether the column can sort the records (an open SQL
  // dataset, a field of the records), and sorting by it as a click on its title does, Adding
  // as with Shift; false where it cannot.
  bool CanSortBy(TColumn* Column) const;
  bool SortByColumn(TColumn* Column, bool Adding = false);
  // The column's place in the dataset's sort order, -1 when it is not sorted by it.
  int ColumnSortIndex(TColumn* Column, bool& Descending) const;
  // The incremental search (dgxIncrementalSearch): what was typed, empty when none goes on.
  // While one goes on (after Ctrl+F too, before anything is typed) the focused column's
  // title shows the text in the hint colours, with a bar where the next character goes.
  const std::string& SearchText() const { return FSearchText; }
  // The next record whose focused column starts with Text (the current one too with
  // Inclusive), through the dataset's engine; false, the record kept, when none does.
  bool SearchFor(const std::string& Text, bool Inclusive);
  // The multi-line editor on the focused memo cell (Ctrl+Enter or Alt+Enter with
  // dgxMemoCells): Enter makes a new line, Ctrl+Enter, Alt+Enter or leaving it posts, Esc
  // undoes.
  void EditMemo();
  bool MemoEditing() const;
  Grids::TInplaceMemo* MemoEditor() const { return FMemoEditor; }
  // The viewer of the focused blob cell (a double click with dgxBlobViewer).
  void ViewBlob();
  // Column states: the columns' order, widths and visibility, saved to and read back from
  // an INI file, in the section named after the grid's owner and the grid ("Form1.Grid1");
  // with dgxTitleSort on an SQL dataset, its sort order too (a line "Sort=name DESC").
  // Without a file name: ColumnStatesFileName(). Reading ignores what no longer fits (a
  // field that went, a section that is missing).
  // Gives each visible column that has no width of its own yet (none from the form, the
  // program or the user's dragging) the width of its title and of the values of the records
  // the grid holds now, at most MaxWidth but never narrower than the title. Columns keep the
  // field's DisplayWidth until a program asks for this.
  void FitColumnWidths(std::int32_t MaxWidth);
  void SaveColumnStates(const std::string& FileName = {});
  void RestoreColumnStates(const std::string& FileName = {});
  // In the user's folder of settings: $XDG_CONFIG_HOME (or ~/.config), a folder named after
  // the program, the file "columns.ini".
  static std::string ColumnStatesFileName();

  TDrawColumnCellEvent OnDrawColumnCell() const { return FOnDrawColumnCell; }
  void SetOnDrawColumnCell(TDrawColumnCellEvent Value) { FOnDrawColumnCell = Value; }
  System::TNotifyEvent OnColEnter() const { return FOnColEnter; }
  void SetOnColEnter(System::TNotifyEvent Value) { FOnColEnter = Value; }
  System::TNotifyEvent OnColExit() const { return FOnColExit; }
  void SetOnColExit(System::TNotifyEvent Value) { FOnColExit = Value; }
  TDBGridClickEvent OnCellClick() const { return FOnCellClick; }
  void SetOnCellClick(TDBGridClickEvent Value) { FOnCellClick = Value; }
  TDBGridClickEvent OnTitleClick() const { return FOnTitleClick; }
  void SetOnTitleClick(TDBGridClickEvent Value) { FOnTitleClick = Value; }
  TMovedEvent OnColumnMoved() const { return FOnColumnMoved; }
  void SetOnColumnMoved(TMovedEvent Value) { FOnColumnMoved = Value; }
  // Called for the cells of the default columns only, before DrawColumnCell.
  TDrawDataCellEvent OnDrawDataCell() const { return FOnDrawDataCell; }
  void SetOnDrawDataCell(TDrawDataCellEvent Value) { FOnDrawDataCell = Value; }
  System::TNotifyEvent OnEditButtonClick() const { return FOnEditButtonClick; }
  void SetOnEditButtonClick(System::TNotifyEvent Value) { FOnEditButtonClick = Value; }

  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;
  // Stores no column widths or row heights: the layout makes them.
  void DefineProperties(Classes::TFiler& Filer) override;
  void Loaded() override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

protected:
  // The layout pass: the columns, their widths, the fixed rows and columns, DefaultRowHeight
  // (the one-line height) and row 0's height (the title height). Runs on every change of the
  // fonts, the options, the columns and the dataset's layout, and on connecting to an open
  // dataset, always through RunLayout. A descendant may set RowCount, DefaultRowHeight and
  // RowHeights after the inherited pass: the recount that follows works with them.
  virtual void LayoutChanged();
  // LayoutChanged as one update of the grid, then one recount and the scroll bar; nothing
  // while a form file loads (Loaded runs it) or the grid is being destroyed.
  void RunLayout();
  // The recount: BufferCount to the data rows that fit at the current heights, RowCount to
  // the link's records plus the title row (at least one data row), the focus on the
  // current record's row. Inside a layout pass it waits for the pass's end.
  void UpdateRowCount();

public:
  // How many recounts this grid ran: what a change costs, for tests and benchmarks.
  int RowRecounts() const { return FRowRecounts; }

protected:
  // Within the recount, once the window holds the records shown: a descendant that makes
  // each data row as high as its record needs sets the rows' heights here and says whether
  // one changed; the recount then fits the window to the new heights. The base grid's rows
  // keep their heights.
  virtual bool FitRecordRows();
  // Draws one data cell after the grid drew it, the canvas set up for it; calls
  // OnDrawColumnCell.
  virtual void DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, TColumn* Column,
                              Grids::TGridDrawState State);
  // Calls OnDrawDataCell, for the default columns' cells, before DrawColumnCell.
  virtual void DrawDataCell(const Windows::TRect& Rect, DB::TField* Field, Grids::TGridDrawState State);
  // Calls OnEditButtonClick.
  virtual void EditButtonClick();
  // Calls OnColumnMoved.
  virtual void ColumnMoved(std::int32_t FromIndex, std::int32_t ToIndex);
  // Asks the user before Ctrl+Delete deletes the current record ("Delete record?").
  virtual bool ConfirmDelete();

  void DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, Grids::TGridDrawState AState) override;
  void PrepareCanvas(std::int32_t ACol, std::int32_t ARow, Grids::TGridDrawState AState) override;
  void SizeChanged(std::int32_t OldColCount, std::int32_t OldRowCount) override;
  void RowHeightsChanged() override;
  void ColWidthsChanged() override;
  bool SelectCell(std::int32_t ACol, std::int32_t ARow) override;
  bool CanEditShow() const override;
  void ShowEditor() override;
  std::string GetEditText(std::int32_t ACol, std::int32_t ARow) override;
  void SetEditText(std::int32_t ACol, std::int32_t ARow, const std::string& Value) override;
  bool CanEditModify() override;
  bool GetVertScrollBarInfo(TScrollBarInfo& Info) const override;
  void VertScrollAction(TScrollAction Action, std::int32_t Position) override;
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void MouseMove(Controls::TShiftState Shift, int X, int Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) override;
  void DoExit() override;
  void Changed(TChange What) override;
  void Paint() override;
  void DoContextPopup(Windows::TPoint MousePos, bool& Handled) override;
  Windows::TRect EditorBounds(std::int32_t ACol, std::int32_t ARow) const override;
  void KeyPress(char& Key) override;
  void KeyPressWide(std::u16string& Key) override;

  // The button a column's focused cell shows: none, an ellipsis or a drop-down arrow.
  enum TCellButton { cbNone, cbEllipsisButton, cbDropDownButton };
  TCellButton CellButton(TColumn* Column) const;
  // Where the button of a cell lies: the cell's right end, as wide as a scroll bar.
  Windows::TRect CellButtonRect(std::int32_t ACol, std::int32_t ARow) const;
  // Whether the column's field is painted as a check box.
  bool IsCheckBoxColumn(TColumn* Column) const;
  // The height of the title row for the titles' fonts, and with dgxMultiLineTitles for
  // their lines; 0 without titles.
  std::int32_t TitleRowHeight();

  // The grid's column of a data column and back; the row of a record of the link's window.
  std::int32_t IndicatorOffset() const { return FOptions.Contains(dgIndicator) ? 1 : 0; }
  std::int32_t TitleOffset() const { return FOptions.Contains(dgTitles) ? 1 : 0; }
  TColumn* ColumnAt(std::int32_t ACol) const;

private:
  friend class TGridDataLink;
  friend class TColumn;
  friend class TDBGridColumns;
  friend class TBookmarkList;
  void Recount();
  void BuildDefaultColumns();
  void LinkActiveChanged();
  void DataChanged();
  void RecordChanged(DB::TField* Field);
  void EditingChanged();
  void UpdateData();
  void FontChanged(System::TObject* Sender);
  void TitleFontChanged(System::TObject* Sender);
  // Moves the dataset by Distance records; Down past the last appends where allowed.
  void MoveBy(int Distance);
  bool CanAppend() const;
  void DrawIndicator(const Windows::TRect& Rect, DB::TDataSetState State, bool Current, bool Selected);
  void DrawCellButton(const Windows::TRect& Rect, TCellButton Button);
  // Whether the record of a data row of the window is among SelectedRows.
  bool RowSelected(std::int32_t ARow) const;
  void InvalidateSelection() { InvalidateGrid(); }
  // Shift with a move: the rows passed join the selection, or leave it when the move goes
  // back over them.
  void MoveSelecting(int Distance);
  // A click on the data row ARow: with Ctrl its record joins or leaves the selection, with
  // Shift the rows from the last click join it, without them it starts again there.
  void ClickSelect(Controls::TShiftState Shift, std::int32_t ARow);
  // Writes a changed editor text into the field.
  void WriteEditText();
  // A check box's value turned over, as an edit of the record.
  void ToggleCheckBox();
  // The keys of the extra options; true when the key was theirs.
  bool ExtraKeyDown(std::uint16_t& Key, Controls::TShiftState Shift);
  bool SearchKeyDown(std::uint16_t& Key, Controls::TShiftState Shift);
  // Whether typing in the focused column cannot change it: there it searches.
  bool TypingSearches() const;
  void EndSearch();
  // While a search goes on, the focused column's title shows what was typed.
  void InvalidateSearch();
  void DrawSearchTitle(const Windows::TRect& Rect);
  void MemoKeyDown(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  void MemoExit(System::TObject* Sender);
  // Ends the multi-line editing: with Post the text goes into the field and the record is
  // posted; a refusal keeps the editor open.
  void EndMemoEdit(bool Post);
  Menus::TPopupMenu* ColumnChooserMenu();
  void ChooserClick(System::TObject* Sender);
  DBEngine::TCustomSQLDataSet* SortableDataSet() const;
  // The sort of a states file, with dgxTitleSort on an open SQL dataset.
  void RestoreSort(const std::string& SortFields);
  void SortKeepingColumns(DBEngine::TCustomSQLDataSet& DataSet, const std::string& SortFields);
  // The columns' widths (-1: the field's), visibility and order, as the states file keeps
  // them; applied, they pass over fields that went.
  struct TColumnState {
    std::int32_t Width;
    bool Visible;
    std::string FieldName;
  };
  std::vector<TColumnState> ColumnStates() const;
  void ApplyColumnStates(const std::vector<TColumnState>& States);
  // A press on a title that may be a click to sort by it, and its release.
  void TitlePressed(std::int32_t ACol, int X, int Y);
  void TitleReleased(Controls::TShiftState Shift, int X, int Y);
  // The sort mark in a title's Rect, where its column is sorted; returns what is left of the
  // rectangle for the caption.
  Windows::TRect DrawSortMark(const Windows::TRect& Rect, TColumn* Column);
  static constexpr int SortMarkWidth = 7;

  std::unique_ptr<TGridDataLink> FDataLink;
  std::unique_ptr<TDBGridColumns> FColumns;
  std::unique_ptr<Graphics::TFont> FTitleFont;
  std::unique_ptr<TBookmarkList> FBookmarks;
  DB::TBookmark FSelectAnchor;  // the record of the last click without Shift
  // A title pressed with dgColumnResize, away from the lines: dragged to another title, its
  // column moves there.
  std::int32_t FMovingFrom = -1;
  bool FMovingShown = false;  // the pointer says that a column is being moved
  Controls::TCursor FCursorBeforeMoving = Controls::crDefault;
  bool FTitleFontAssigned = false;
  bool FTakingFont = false;
  TDBGridOptions FOptions = DefaultDBGridOptions;
  bool FReadOnly = false;
  int FLayoutLock = 0;      // inside the layout pass or the recount: no recount from the sizes
  int FRowRecounts = 0;
  bool FSyncingRow = false;  // the focus follows the dataset: no move of it
  // While painting: the current record's row of the link's window, and the row whose record
  // the fields read now (switched once a painted row, and back at the end).
  int FPaintActive = -1;
  int FPaintRecord = -1;
  bool FBuildingColumns = false;
  bool FEnteringEdit = false;
  int FWheelRest = 0;
  std::string FEditText;
  bool FEditModified = false;  // the editor's text differs from the field's since it was shown
  TDBGridExtraOptions FExtraOptions;
  Grids::TInplaceMemo* FMemoEditor = nullptr;  // owned as a component and a child control
  std::string FSearchText;
  bool FSearching = false;  // after Ctrl+F: typing searches in any column
  bool FEndingMemo = false;
  Menus::TPopupMenu* FChooserMenu = nullptr;  // owned as a component
  std::int32_t FTitlePress = -1;  // the title pressed that a release there sorts by
  Windows::TPoint FTitlePressAt{};
  TDrawColumnCellEvent FOnDrawColumnCell;
  System::TNotifyEvent FOnColEnter, FOnColExit;
  TDBGridClickEvent FOnCellClick, FOnTitleClick;
  TMovedEvent FOnColumnMoved;
  TDrawDataCellEvent FOnDrawDataCell;
  System::TNotifyEvent FOnEditButtonClick;
};

// The link of a database grid: passes the dataset's news on to it.
class TGridDataLink : public DB::TDataLink {
public:
  explicit TGridDataLink(TCustomDBGrid* AGrid) : FGrid(AGrid) {}

protected:
  void ActiveChanged() override { FGrid->LinkActiveChanged(); }
  void DataSetChanged() override { FGrid->DataChanged(); }
  void DataSetScrolled(int) override { FGrid->DataChanged(); }
  void LayoutChanged() override { FGrid->RunLayout(); }
  void RecordChanged(DB::TField* Field) override { FGrid->RecordChanged(Field); }
  void EditingChanged() override { FGrid->EditingChanged(); }
  void UpdateData() override { FGrid->UpdateData(); }

private:
  TCustomDBGrid* FGrid;
};

// The grid with its properties and events published.
class TDBGrid : public TCustomDBGrid {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCustomDBGrid::TCustomDBGrid;
};

// The viewer of a blob's value, a window of its own: a picture at its size with a zoom
// (+ and - or the buttons, from 1/8 to 16 times), other data as hex beside its bytes, and
// as text. Save writes the value to a file; Load reads a file into the field, an edit of
// the record that is posted as the grid posts. It follows its record: the dataset moving
// to another, or closing, closes it. Frees itself when closed.
class TBlobViewer : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TBlobViewer(Classes::TComponent* AOwner, DB::TDataSource* Source, DB::TBlobField* Field);
  ~TBlobViewer() override;

  enum TViewMode { vmPicture, vmHex, vmText };
  TViewMode Mode() const { return FMode; }
  void SetMode(TViewMode Value);
  // Percent of the picture's size.
  std::int32_t Zoom() const { return FZoom; }
  void SetZoom(std::int32_t Value);
  void ZoomIn();
  void ZoomOut();
  // The value as it was read, and whether it is a picture that loads.
  const std::string& Data() const { return FData; }
  bool IsPicture() const { return FPicture != nullptr; }
  // Hex lines of 16 bytes: "00000010  42 4D ...  |BM..|", bytes outside the printable
  // ones as dots.
  static std::vector<std::string> HexLines(std::string_view Data);
  void SaveToFile(const std::string& FileName);
  // Raises for a viewer that is read-only, and for a field that cannot be changed.
  void LoadFromFile(const std::string& FileName);
  // Only to look and to save: Load is off.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  class TViewArea;
  class TViewerLink;

private:
  friend class TViewerLink;
  void ReadValue();
  void Layout();
  void TabChange(System::TObject* Sender);
  void ButtonClick(System::TObject* Sender);
  void FormClose(System::TObject* Sender, Forms::TCloseAction& Action);
  void RecordLeft();

  std::unique_ptr<TViewerLink> FLink;
  DB::TBlobField* FField;
  std::string FData;
  std::unique_ptr<Graphics::TBitmap> FPicture;
  TViewMode FMode = vmHex;
  std::int32_t FZoom = 100;
  bool FClosing = false;
  bool FReadOnly = false;
  ComCtrls::TTabControl* FTabs = nullptr;  // these owned by the form
  TViewArea* FArea = nullptr;
  StdCtrls::TButton* FZoomInButton = nullptr;
  StdCtrls::TButton* FZoomOutButton = nullptr;
  StdCtrls::TButton* FSaveButton = nullptr;
  StdCtrls::TButton* FLoadButton = nullptr;
  StdCtrls::TButton* FCloseButton = nullptr;
};

// Draws Text, what a data-aware control shows of Field's value (its display text, a memo's
// content), as DrawText does. A raw value (IsRawValue: one that the engine holds as it is,
// which cannot be edited) shows the characters the engine holds, its bytes read as UTF-8
// (a byte that is none as U+FFFD), in the disabled text colour.
void DrawFieldText(Graphics::TCanvas& Canvas, Windows::TRect& Rect, const DB::TField& Field, std::string_view Text,
                   Windows::UINT Format);

// The unit's start-up: the classes known to the form reader.
void Initialization();

}  // namespace DBGrids
