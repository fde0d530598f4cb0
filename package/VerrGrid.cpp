#include "VerrGrid.h"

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
      .Property("LinesPerRow", &V::LinesPerRow, &V::SetLinesPerRow).Default(1);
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

void TVerrDbGrid::LayoutChanged() {
  TDBGrid::LayoutChanged();
  Graphics::TCanvas& canvas = *Canvas();
  bool rowLines = Options().Contains(DBGrids::dgRowLines);
  canvas.SetFont(Font());
  std::int32_t lineHeight = CheckedAdd(canvas.TextHeight("Wg"), 3);
  if (rowLines) lineHeight = CheckedAdd(lineHeight, GridLineWidth());
  canvas.SetFont(TitleFont());
  std::int32_t titleHeight = CheckedAdd(canvas.TextHeight("Wg"), 4);
  if (rowLines) titleHeight = CheckedAdd(titleHeight, GridLineWidth());
  std::int32_t rowHeight = CheckedMul(lineHeight, FLinesPerRow);
  SetRowCount(CheckedAdd(CheckedSub(Height(), titleHeight) / rowHeight, 1));
  SetDefaultRowHeight(rowHeight);
  SetRowHeights(0, titleHeight);
  for (std::int32_t r = 1; r < RowCount(); ++r) SetRowHeights(r, rowHeight);
}

void TVerrDbGrid::DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, DBGrids::TColumn* Column,
                                 Grids::TGridDrawState State) {
  if (FLinesPerRow == 1) {
    TDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    return;
  }
  Graphics::TCanvas& canvas = *Canvas();
  canvas.FillRect(Rect);
  Windows::TRect inner = Rect;
  Windows::InflateRect(inner, -2, -2);
  // A column without a field: filled, and empty.
  if (DB::TField* field = Column ? Column->Field() : nullptr) VerrRV::DrawFieldValue(canvas, inner, *field);
}

void Register() { Classes::RegisterComponents("Verrtools", {&TVerrDbGrid::StaticClassInfo()}); }

void Initialization() { Classes::RegisterClass(TVerrDbGrid::StaticClassInfo()); }

}  // namespace VerrGrid
