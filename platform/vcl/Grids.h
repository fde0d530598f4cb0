// The owner-drawn grid: rows and columns of cells, some of them fixed at the top and the left,
// that a descendant paints one by one in DrawCell. The grid keeps the sizes, the focused cell,
// the selection and the scroll position, and answers the keys, the mouse, the wheel and its
// scroll bars. Built on a Qt scroll area; the Qt side lives in Grids.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Controls.h"

namespace Grids {

enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking,
};
const TypInfo::TEnumInfo& EnumInfo(TGridOption);
using TGridOptions = System::TSet<TGridOption>;
enum TGridDrawStateElement { gdSelected, gdFocused, gdFixed };
const TypInfo::TEnumInfo& EnumInfo(TGridDrawStateElement);
using TGridDrawState = System::TSet<TGridDrawStateElement>;

struct TGridCoord {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  bool operator==(const TGridCoord&) const = default;
};
// Columns Left to Right and rows Top to Bottom, all included.
struct TGridRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

class EInvalidGridOperation : public SysUtils::Exception {
public:
  using Exception::Exception;
};

class TCustomGrid;

// The grid's editor of one cell: a line of text over the cell, in the grid's client area.
// The keys that move between cells go on to the grid; a change of the text by the user
// happens only once the grid's CanEditModify allows it, and reaches the grid through
// SetEditText. The grid owns it and shows it while EditorMode is on.
class TInplaceEdit : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TInplaceEdit(TCustomGrid* AGrid);
  ~TInplaceEdit() override;

  TCustomGrid* Grid() const { return FGrid; }
  std::string Text() const;
  // Not a change by the user: Modified is off afterwards.
  void SetText(const std::string& Value);
  // Whether the user changed the text since it was last set.
  bool Modified() const;
  void SetModified(bool Value);
  void SelectAll();
  // At most this many characters; 0 for no limit.
  std::int32_t MaxLength() const;
  void SetMaxLength(std::int32_t Value);
  // Types one character as the user would, over the selection; one that the code page
  // lacks is refused visibly.
  void TypeChar(char Key);
  void TypeWide(std::u16string_view Key);

  // The choices of a drop-down list under the editor, which Alt+Down or F4 opens; choosing
  // one is a change by the user. Empty: no list.
  const std::vector<std::string>& PickList() const { return FPickList; }
  void SetPickList(std::vector<std::string> Items, std::int32_t DropDownRows = 7);
  void DropDown();
  // Closes the list; with Accept its current choice becomes the text.
  void CloseUp(bool Accept);
  bool DroppedDown() const;

  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;
  bool WantTabs() const override;

  class TEditWidget;
  class TPickListWidget;

private:
  friend class TEditWidget;
  friend class TPickListWidget;
  std::vector<std::string> FPickList;
  std::int32_t FDropDownRows = 7;
  TPickListWidget* FList = nullptr;
  // A change the user is about to make: false keeps the text as it is.
  bool AllowModify();
  void UserChanged();

  TCustomGrid* FGrid;
  TEditWidget* FEdit = nullptr;
};

// A grid's editor of a text of several lines, shown over a cell and below it: Enter makes a
// new line. Like TInplaceEdit it asks the grid's CanEditModify before each change the user
// makes; the keys that end the editing (Esc, Tab, Ctrl+Enter, Alt+Enter) reach the control's
// OnKeyDown and go no further when it takes them. Whoever shows it owns it.
class TInplaceMemo : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TInplaceMemo(TCustomGrid* AGrid);
  ~TInplaceMemo() override;

  TCustomGrid* Grid() const { return FGrid; }
  // Lines end in CR LF; a lone LF or CR reads as one.
  std::string Text() const;
  // Not a change by the user: Modified is off afterwards.
  void SetText(const std::string& Value);
  bool Modified() const;
  void SetModified(bool Value);
  void SelectAll();
  // Types text as the user would, over the selection.
  void TypeText(const std::string& Value);

  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  bool WantTabs() const override { return true; }

  class TMemoWidget;

private:
  friend class TMemoWidget;
  bool AllowModify();
  TCustomGrid* FGrid;
  TMemoWidget* FMemo = nullptr;
};

// Sizes are pixels without the grid lines, which lie GridLineWidth wide right of and below each
// cell. A column or row of size 0 or less takes no room and is not drawn. A new grid has
// 5 x 5 cells, one fixed row and column, cells of 64 x 24 and the focus on cell (1, 1).
class TCustomGrid : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TCustomGrid(Classes::TComponent* AOwner);
  ~TCustomGrid() override;

  // At least 1; the fixed ones stay fewer.
  std::int32_t ColCount() const { return static_cast<std::int32_t>(FColWidths.size()); }
  void SetColCount(std::int32_t Value);
  std::int32_t RowCount() const { return static_cast<std::int32_t>(FRowHeights.size()); }
  void SetRowCount(std::int32_t Value);
  // Raise EInvalidGridOperation unless fewer than the columns or rows; the focus and the
  // top left cell move to the first cell that is not fixed.
  std::int32_t FixedCols() const { return FFixedCols; }
  void SetFixedCols(std::int32_t Value);
  std::int32_t FixedRows() const { return FFixedRows; }
  void SetFixedRows(std::int32_t Value);
  // Setting a default gives every column or row that size and tells ColWidthsChanged or
  // RowHeightsChanged.
  std::int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(std::int32_t Value);
  std::int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(std::int32_t Value);
  // Outside the columns or rows: 0 to read; raises EInvalidGridOperation to set.
  std::int32_t ColWidths(std::int32_t Index) const;
  void SetColWidths(std::int32_t Index, std::int32_t Value);
  std::int32_t RowHeights(std::int32_t Index) const;
  void SetRowHeights(std::int32_t Index, std::int32_t Value);
  std::int32_t GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(std::int32_t Value);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions Value);
  Controls::TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(Controls::TScrollStyle Value);
  Controls::TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(Controls::TBorderStyle Value);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value);
  Graphics::TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(Graphics::TColor Value);

  // The focused cell; moving it asks SelectCell first and scrolls it into view.
  std::int32_t Col() const { return FCurrent.X; }
  void SetCol(std::int32_t Value) { FocusCell(Value, FCurrent.Y, true); }
  std::int32_t Row() const { return FCurrent.Y; }
  void SetRow(std::int32_t Value) { FocusCell(FCurrent.X, Value, true); }
  TGridRect Selection() const;
  void SetSelection(TGridRect Value);
  // The first column and row shown after the fixed ones.
  std::int32_t LeftCol() const { return FTopLeft.X; }
  void SetLeftCol(std::int32_t Value) { MoveTopLeft(Value, FTopLeft.Y); }
  std::int32_t TopRow() const { return FTopLeft.Y; }
  void SetTopRow(std::int32_t Value) { MoveTopLeft(FTopLeft.X, Value); }
  // The columns and rows after the fixed ones that are wholly visible.
  std::int32_t VisibleColCount() const;
  std::int32_t VisibleRowCount() const;
  // The cell's rectangle in the client area, without its lines; empty when it is not shown.
  Windows::TRect CellRect(std::int32_t ACol, std::int32_t ARow) const;
  // The cell at a point of the client area; -1 for a point beyond the cells.
  TGridCoord MouseCoord(int X, int Y) const;
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool Value);
  // The editor, once one was shown; null before.
  TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }

  // A pass that sets many counts and sizes: until the last EndUpdate the setters change the
  // values and only mark what else is due; then the grid moves its scroll bars, its view and
  // its editor once, and tells SizeChanged, ColWidthsChanged and RowHeightsChanged at most
  // once each. Calls nest.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  // Work between BeginUpdate and EndUpdate; the update ends on every path, and a failure of
  // the work goes on after it.
  template <class F>
  void AsOneUpdate(F&& Work) {
    BeginUpdate();
    try {
      Work();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  void InvalidateCell(std::int32_t ACol, std::int32_t ARow);
  void InvalidateRow(std::int32_t ARow);
  void InvalidateCol(std::int32_t ACol);
  void InvalidateGrid() { Invalidate(); }

  void Paint() override;
  Windows::TRect ClientRect() const override;
  // Writes the changed ColWidths and RowHeights as lists, and reads them back.
  void DefineProperties(Classes::TFiler& Filer) override;

protected:
  // Paints one cell on Canvas, which carries the control's font and the cell's fill colour.
  virtual void DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, TGridDrawState AState) = 0;
  // Sets the canvas up for one cell before DrawCell: the font, and the brush for its fill.
  virtual void PrepareCanvas(std::int32_t ACol, std::int32_t ARow, TGridDrawState AState);
  // After a change of ColCount or RowCount.
  virtual void SizeChanged(std::int32_t OldColCount, std::int32_t OldRowCount);
  // After a real change of a column's width or a row's height, and after a new default.
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  // Whether the focus may move to the cell.
  virtual bool SelectCell(std::int32_t ACol, std::int32_t ARow);
  // After LeftCol or TopRow moved.
  virtual void TopLeftChanged();
  // The in-place editor: whether one may show now, and showing and hiding it. Showing puts
  // it over the focused cell with GetEditText's text, all of it selected, and gives it the
  // focus; hiding gives the focus back to the grid.
  virtual bool CanEditShow() const;
  virtual void ShowEditor();
  virtual void HideEditor();
  virtual TInplaceEdit* CreateEditor();
  // The text the editor starts with, and each change the user makes to it.
  virtual std::string GetEditText(std::int32_t ACol, std::int32_t ARow);
  virtual void SetEditText(std::int32_t ACol, std::int32_t ARow, const std::string& Value);
  // Asked before each change the user makes to the editor's text.
  virtual bool CanEditModify();
  // Puts the editor over the focused cell again, after the cells moved.
  void UpdateEditor();
  // Where the editor of a cell goes: the cell, or part of it where a descendant paints a
  // button beside the editor.
  virtual Windows::TRect EditorBounds(std::int32_t ACol, std::int32_t ARow) const;
  // Whether the grid or its editor has the keyboard focus.
  bool GridFocused() const;

  // A grid that scrolls by other means than its rows (a database grid moves through its
  // dataset) gives the vertical scroll bar's range 0..Max, page and position here and hears
  // of the user's actions on it; false leaves the bar to the rows.
  struct TScrollBarInfo {
    std::int32_t Max = 0;
    std::int32_t Page = 1;
    std::int32_t Position = 0;
  };
  virtual bool GetVertScrollBarInfo(TScrollBarInfo& Info) const;
  enum TScrollAction { saLineUp, saLineDown, saPageUp, saPageDown, saTop, saBottom, saPosition };
  // Position comes with saPosition: where the thumb was let go.
  virtual void VertScrollAction(TScrollAction Action, std::int32_t Position);
  // Reads the scroll bars' state again.
  void UpdateScrollBars();
  // The scroll bars follow the columns and rows. A descendant that scrolls something else (a
  // database grid scrolls its dataset) replaces these: UpdateScrollRange runs after every
  // change of sizes, counts, the client area and the top left cell, and sets the bars with
  // the two calls below; ScrollBarMoved hears the user move a bar (when the thumb is let go,
  // without goThumbTracking).
  virtual void UpdateScrollRange();
  virtual void ScrollBarMoved(bool Vertical, int Value);
  void SetScrollBarShown(bool Vertical, bool Shown);
  void SetScrollRange(bool Vertical, int Min, int Max, int Position, int Page);
  // Moves the focus, the selection's anchor too unless it extends the selection.
  void MoveColRow(std::int32_t ACol, std::int32_t ARow, bool MoveAnchor, bool Show);
  void FocusCell(std::int32_t ACol, std::int32_t ARow, bool MoveAnchor);
  void MoveTopLeft(std::int32_t ALeft, std::int32_t ATop);

  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  // A character typed into a grid with goEditing starts the editor with it.
  void KeyPress(char& Key) override;
  void KeyPressWide(std::u16string& Key) override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void MouseMove(Controls::TShiftState Shift, int X, int Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint MousePos) override;
  void DoEnter() override;
  void DoExit() override;
  bool WantTabs() const override { return FOptions.Contains(goTabs); }
  void Changed(TChange What) override;

private:
  friend class TInplaceEdit;
  friend class TInplaceMemo;
  class TGridArea;
  // The position of each column or row on the screen, and how many fit.
  int MaxTopLeft(bool Columns) const;
  void ClampInView(std::int32_t ACol, std::int32_t ARow);
  void UpdateFrame();
  bool IsFixed(std::int32_t ACol, std::int32_t ARow) const { return ACol < FFixedCols || ARow < FFixedRows; }
  // The row whose lower line, or the column whose right line, lies under the point; -1 for none.
  int SizingRowAt(int X, int Y) const;
  int SizingColAt(int X, int Y) const;
  void ChangeCounts(std::int32_t NewColCount, std::int32_t NewRowCount);
  void SizesChanged(bool Columns);
  void ScrollBarAction(int Action);

  std::vector<std::int32_t> FColWidths;
  std::vector<std::int32_t> FRowHeights;
  std::int32_t FFixedCols = 1;
  std::int32_t FFixedRows = 1;
  std::int32_t FDefaultColWidth = 64;
  std::int32_t FDefaultRowHeight = 24;
  std::int32_t FGridLineWidth = 1;
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  Controls::TScrollStyle FScrollBars = Controls::ssBoth;
  Controls::TBorderStyle FBorderStyle = Controls::bsSingle;
  bool FDefaultDrawing = true;
  Graphics::TColor FFixedColor = Graphics::clBtnFace;
  TGridCoord FCurrent{1, 1};
  TGridCoord FAnchor{1, 1};
  TGridCoord FTopLeft{1, 1};
  bool FEditorMode = false;
  TInplaceEdit* FInplaceEdit = nullptr;  // owned as a component and a child control
  bool FFocusInside = false;             // the grid or its editor has the focus
  bool FVertShown = false;
  bool FHorzShown = false;
  bool FUpdatingScrollBars = false;
  int FWheelRest = 0;
  // Dragging a line: the row or column being sized, where the drag started and its size then.
  enum TSizing { szNone, szRow, szCol, szSelect } FSizing = szNone;
  std::int32_t FSizingIndex = -1;
  int FSizingStart = 0;
  std::int32_t FSizingOriginal = 0;
  TGridArea* FArea = nullptr;
  // Inside BeginUpdate and EndUpdate: what is due at the end.
  int FUpdateCount = 0;
  bool FViewStale = false;
  bool FCountsStale = false;
  std::int32_t FStaleColCount = 0;  // the counts before the pass changed them
  std::int32_t FStaleRowCount = 0;
  bool FColWidthsStale = false;
  bool FRowHeightsStale = false;
};

}  // namespace Grids
