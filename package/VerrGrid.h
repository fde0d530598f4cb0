// The multi-line database grid: the platform's database grid whose data rows are LinesPerRow
// text lines high. With one line it draws as the platform's grid does; with more it paints
// each data cell itself: a memo wrapped from the top left, a picture stretched over the cell,
// any other field on one line, centred in the tall row. Rows may also be fitted to their
// records: as high as their tallest memo, from LinesPerRow up to MaxLinesPerRow lines.
#pragma once

#include <cstdint>
#include <map>

#include "DBGrids.h"

namespace VerrGrid {

class TVerrDbGrid : public DBGrids::TDBGrid {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TVerrDbGrid(Classes::TComponent* AOwner);

  std::int32_t LinesPerRow() const { return FLinesPerRow; }
  // A new count runs one layout pass (LayoutChanged once, then one recount); the same count
  // none. A count below 1 is refused with an exception, the count kept.
  void SetLinesPerRow(std::int32_t Value);
  // Every row on the screen as high as its tallest memo, wrapped to its column's width,
  // between LinesPerRow and MaxLinesPerRow lines; worked out for the rows shown only, on
  // every scroll and change. Off: rows are LinesPerRow high but those fitted one by one.
  // Switching it, or MaxLinesPerRow where rows are fitted, runs one layout pass and one
  // recount, as LinesPerRow does.
  bool AutoFitRows() const { return FAutoFitRows; }
  void SetAutoFitRows(bool Value);
  // At least 1; a fitted row has no more lines than this.
  std::int32_t MaxLinesPerRow() const { return FMaxLinesPerRow; }
  void SetMaxLinesPerRow(std::int32_t Value);
  // Fits the rows on the screen now, and keeps their heights for their records while the
  // dataset stays open (Ctrl+Shift+F; a double click on a row's lower line in the indicator
  // column fits that row).
  void FitVisibleRows();
  void FitRow(std::int32_t ARow);
  // The lines that the record of a data row needs for its memos, between LinesPerRow and
  // MaxLinesPerRow.
  std::int32_t RowLinesNeeded(std::int32_t ARow);

protected:
  // The inherited pass, then the rows sized for the line count.
  void LayoutChanged() override;
  void DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, DBGrids::TColumn* Column,
                      Grids::TGridDrawState State) override;
  bool FitRecordRows() override;
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  // L: one text line of the data font, with the line between rows.
  std::int32_t LineHeight();
  std::int32_t FLinesPerRow;
  bool FAutoFitRows = false;
  std::int32_t FMaxLinesPerRow = 10;
  // The rows fitted one by one, by their records' bookmarks: their line counts.
  std::map<DB::TBookmark, std::int32_t> FFittedLines;
  bool FWasActive = false;
};

// Puts TVerrDbGrid on the palette page "Verrtools".
void Register();

// The unit's start-up: the class known to the form reader.
void Initialization();

}  // namespace VerrGrid
