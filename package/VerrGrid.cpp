#include "VerrGrid.h"

#include <algorithm>

#include "SysUtils.h"
#include "VerrRV.h"
#include "Windows.h"

namespace VerrGrid {

using SysUtils::CheckedAdd;
using SysUtils::CheckedMul;
using SysUtils::CheckedSub;

const TypInfo::TClassInfo& TVerrDbGrid::StaticClassInfo() {
  using V = TVerrDbGrid;
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TVerrDbGrid", &DBGrids::TDBGrid::StaticClassInfo())
      .Property("LinesPerRow", &V::LinesPerRow, &V::SetLinesPerRow).Default(1)
      .Property("AutoFitRows", &V::AutoFitRows, &V::SetAutoFitRows).Default(false)
      .Property("MaxLinesPerRow", &V::MaxLinesPerRow, &V::SetMaxLinesPerRow).Default(10);
  return info;
}

TVerrDbGrid::TVerrDbGrid(Classes::TComponent* AOwner) : TDBGrid(AOwner), FLinesPerRow(1) {}

void TVerrDbGrid::SetLinesPerRow(std::int32_t Value) {
  if (Value == FLinesPerRow) return;
  // The rows are a multiple of the line count high: without a line there is no row.
  if (Value < 1)
    throw SysUtils::Exception(SysUtils::Format("LinesPerRow must be at least 1, not %d", {std::int64_t{Value}}));
  FLinesPerRow = Value;
  // One pass and one recount; while a form file loads, Loaded runs it.
  RunLayout();
}

void TVerrDbGrid::SetAutoFitRows(bool Value) {
  if (Value == FAutoFitRows) return;
  FAutoFitRows = Value;
  // One pass and one recount, as for LinesPerRow.
  RunLayout();
}

void TVerrDbGrid::SetMaxLinesPerRow(std::int32_t Value) {
  if (Value == FMaxLinesPerRow) return;
  if (Value < 1)
    throw SysUtils::Exception(SysUtils::Format("MaxLinesPerRow must be at least 1, not %d", {std::int64_t{Value}}));
  FMaxLinesPerRow = Value;
  if (FAutoFitRows || !FFittedLines.empty()) RunLayout();
}

std::int32_t TVerrDbGrid::LineHeight() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  std::int32_t lineHeight = CheckedAdd(canvas.TextHeight("Wg"), 3);
  if (Options().Contains(DBGrids::dgRowLines)) lineHeight = CheckedAdd(lineHeight, GridLineWidth());
  return lineHeight;
}

void TVerrDbGrid::LayoutChanged() {
  TDBGrid::LayoutChanged();
  // Fitted rows hold for their records while the dataset stays open.
  if (!DataLink()->Active()) FFittedLines.clear();
  Graphics::TCanvas& canvas = *Canvas();
  bool rowLines = Options().Contains(DBGrids::dgRowLines);
  std::int32_t lineHeight = LineHeight();
  canvas.SetFont(TitleFont());
  std::int32_t titleHeight = CheckedAdd(canvas.TextHeight("Wg"), 4);
  if (rowLines) titleHeight = CheckedAdd(titleHeight, GridLineWidth());
  // Titles of several lines keep the height that the inherited pass gave them.
  if (ExtraOptions().Contains(DBGrids::dgxMultiLineTitles)) titleHeight = std::max(titleHeight, TitleRowHeight());
  std::int32_t rowHeight = CheckedMul(lineHeight, FLinesPerRow);
  SetRowCount(CheckedAdd(CheckedSub(Height(), titleHeight) / rowHeight, 1));
  SetDefaultRowHeight(rowHeight);
  SetRowHeights(0, titleHeight);
  for (std::int32_t r = 1; r < RowCount(); ++r) SetRowHeights(r, rowHeight);
  // Rows fitted to their records: the recount at the pass's end makes them so
  // (FitRecordRows), and counts what fits then.
}

std::int32_t TVerrDbGrid::RowLinesNeeded(std::int32_t ARow) {
  DBGrids::TGridDataLink& link = *DataLink();
  std::int32_t record = ARow - TitleOffset();
  if (!link.Active() || record < 0 || record >= link.RecordCount()) return FLinesPerRow;
  System::TScopeExit restore([&link, old = link.ActiveRecord()] { link.SetActiveRecord(old); });
  link.SetActiveRecord(record);
  Graphics::TCanvas& canvas = *Canvas();
  bool marks = ExtraOptions().Contains(DBGrids::dgxMemoCells);
  std::int32_t lines = 1;
  for (std::int32_t c = IndicatorOffset(); c < ColCount(); ++c) {
    DBGrids::TColumn* column = ColumnAt(c);
    DB::TField* field = column ? column->Field() : nullptr;
    if (!field || !field->InheritsFrom(DB::TMemoField::StaticClassInfo())) continue;
    canvas.SetFont(column->Font());
    std::string text = field->AsString();
    if (marks) text = DBGrids::MarkLineBreaks(text, true);
    lines = std::max(lines, DBGrids::WrappedLineCount(canvas, text, ColWidths(c) - 4));
    if (lines >= FMaxLinesPerRow) break;
  }
  // LinesPerRow is the least, also where it is more than the most.
  return std::max(std::min(lines, FMaxLinesPerRow), FLinesPerRow);
}

bool TVerrDbGrid::FitRecordRows() {
  DBGrids::TGridDataLink& link = *DataLink();
  if (!link.Active() || (!FAutoFitRows && FFittedLines.empty())) return false;
  std::int32_t lineHeight = LineHeight();
  std::int32_t title = TitleOffset();
  DB::TDataSet& dataSet = *link.DataSet();
  bool changed = false;
  for (std::int32_t r = title; r < RowCount() && r - title < link.RecordCount(); ++r) {
    std::int32_t lines = FLinesPerRow;
    if (FAutoFitRows) {
      lines = RowLinesNeeded(r);
    } else {
      System::TScopeExit restore([&link, old = link.ActiveRecord()] { link.SetActiveRecord(old); });
      link.SetActiveRecord(r - title);
      if (auto at = FFittedLines.find(dataSet.Bookmark()); at != FFittedLines.end())
        lines = std::min(std::max(at->second, FLinesPerRow), std::max(FLinesPerRow, FMaxLinesPerRow));
    }
    std::int32_t height = CheckedMul(lineHeight, lines);
    if (RowHeights(r) != height) {
      SetRowHeights(r, height);
      changed = true;
    }
  }
  return changed;
}

void TVerrDbGrid::FitRow(std::int32_t ARow) {
  DBGrids::TGridDataLink& link = *DataLink();
  std::int32_t record = ARow - TitleOffset();
  if (!link.Active() || record < 0 || record >= link.RecordCount()) return;
  std::int32_t lines = RowLinesNeeded(ARow);
  {
    System::TScopeExit restore([&link, old = link.ActiveRecord()] { link.SetActiveRecord(old); });
    link.SetActiveRecord(record);
    FFittedLines[link.DataSet()->Bookmark()] = lines;
  }
  UpdateRowCount();
  Invalidate();
}

void TVerrDbGrid::FitVisibleRows() {
  DBGrids::TGridDataLink& link = *DataLink();
  if (!link.Active()) return;
  for (std::int32_t r = TitleOffset(); r < RowCount() && r - TitleOffset() < link.RecordCount(); ++r) {
    std::int32_t lines = RowLinesNeeded(r);
    System::TScopeExit restore([&link, old = link.ActiveRecord()] { link.SetActiveRecord(old); });
    link.SetActiveRecord(r - TitleOffset());
    FFittedLines[link.DataSet()->Bookmark()] = lines;
  }
  UpdateRowCount();
  Invalidate();
}

void TVerrDbGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  if (Key == 'F' && Shift == Controls::TShiftState{Controls::ssCtrl, Controls::ssShift} && DataLink()->Active()) {
    Controls::TCustomControl::KeyDown(Key, Shift);  // the user's OnKeyDown
    if (Key == 0) return;
    Key = 0;
    FitVisibleRows();
    return;
  }
  TDBGrid::KeyDown(Key, Shift);
}

void TVerrDbGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  // A double click on the line below a row, in the indicator column, fits that row.
  if (Button == Controls::mbLeft && Shift.Contains(Controls::ssDouble) && IndicatorOffset() && DataLink()->Active()) {
    for (std::int32_t r = TitleOffset(); r < RowCount(); ++r) {
      Windows::TRect cell = CellRect(0, r);
      if (cell.Width() <= 0 || X < cell.Left || X >= cell.Right) continue;
      if (Y >= cell.Bottom - 3 && Y < cell.Bottom + GridLineWidth() + 3) {
        FitRow(r);
        return;
      }
    }
  }
  TDBGrid::MouseDown(Button, Shift, X, Y);
}

void TVerrDbGrid::DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, DBGrids::TColumn* Column,
                                 Grids::TGridDrawState State) {
  // One line and a row of one line: the platform grid's cell. A row fitted to more lines
  // paints as the rows of several lines do.
  if (FLinesPerRow == 1 && Rect.Height() <= DefaultRowHeight()) {
    TDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    return;
  }
  Graphics::TCanvas& canvas = *Canvas();
  canvas.FillRect(Rect);
  Windows::TRect inner = Rect;
  Windows::InflateRect(inner, -2, -2);
  // A column without a field: filled, and empty.
  if (DB::TField* field = Column ? Column->Field() : nullptr) {
    VerrRV::TFieldLook look;
    look.MemoMarks = ExtraOptions().Contains(DBGrids::dgxMemoCells);
    look.CheckBoxes = ExtraOptions().Contains(DBGrids::dgxCheckBoxes);
    VerrRV::DrawFieldValue(canvas, inner, *field, look);
  }
}

void Register() { Classes::RegisterComponents("Verrtools", {&TVerrDbGrid::StaticClassInfo()}); }

void Initialization() { Classes::RegisterClass(TVerrDbGrid::StaticClassInfo()); }

}  // namespace VerrGrid
