// The multi-line database grid: the platform's database grid whose data rows are LinesPerRow
// text lines high. With one line it draws as the platform's grid does; with more it paints
// each data cell itself: a memo wrapped from the top left, a picture stretched over the cell,
// any other field on one line, centred in the tall row.
#pragma once

#include <cstdint>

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

protected:
  // The inherited pass, then the rows sized for the line count.
  void LayoutChanged() override;
  void DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, DBGrids::TColumn* Column,
                      Grids::TGridDrawState State) override;

private:
  std::int32_t FLinesPerRow;
};

// Puts TVerrDbGrid on the palette page "Verrtools".
void Register();

// The unit's start-up: the class known to the form reader.
void Initialization();

}  // namespace VerrGrid
