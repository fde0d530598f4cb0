// DBGrids: painting: the canvas set up for each cell, the titles, the data cells and the
// indicator column's marks.
#include "DBGrids.h"

#include <algorithm>

#include "CodePage.h"

namespace DBGrids {

using Grids::TGridDrawState;

// Paints the grid cell by cell: PrepareCanvas sets a cell's font and brush, and DrawCell tells
// title, indicator and data cells apart and passes their special parts to the other methods. Paint
// wraps a whole pass, in which the data link is moved from record to record so that the fields
// read each row's values. While it runs, FPaintActive holds the record that was active before and
// FPaintRecord the one the link stands on now; both are -1 again afterwards. Helpers that change
// the brush or the font colour put them back, as the same canvas goes on to serve the rest of the
// cell.
void TCustomDBGrid::PrepareCanvas(std::int32_t ACol, std::int32_t ARow, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  // Tested before gdFixed, so that a title cell gets its column's title colours even when its
  // state is fixed too.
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
  // Copied before the first change, so that the last line can give the cell its own brush back.
  cellBrush.Assign(canvas.Brush());
  canvas.Brush()->SetColor(Graphics::clBlack);
  canvas.Brush()->SetStyle(Graphics::bsSolid);
  auto dot = [&](int X, int Y, int Width, int Height) { canvas.FillRect(Windows::Bounds(X, Y, Width, Height)); };
  int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
  if (Selected) {
    // A dot for a selected row; beside the triangle on the current one.
    dot(Current ? cx - 4 : cx - 1, cy - 1, 3, 3);
    // With cx at 10 the dot fills 6 to 8. The mark's centre moves to 11, so a triangle or an
    // I-beam starts at 9, just clear of the dot.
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
    // The diagonals reach two pixels out and the straight arms three, which keeps the asterisk
    // round.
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

void TCustomDBGrid::DrawSearchTitle(const Windows::TRect& Rect) {
  Graphics::TCanvas& canvas = *Canvas();
  Graphics::TBrush cellBrush;
  cellBrush.Assign(canvas.Brush());
  Graphics::TColor ink = canvas.Font()->Color();
  // Set up once both old values are held, and run on every way out, so a failing draw leaves the
  // canvas as it was.
  System::TScopeExit restore([&] {
    canvas.SetBrush(&cellBrush);
    canvas.Font()->SetColor(ink);
  });
  canvas.Brush()->SetStyle(Graphics::bsSolid);
  canvas.Brush()->SetColor(Graphics::clInfoBk);
  canvas.FillRect(Rect);
  canvas.Font()->SetColor(Graphics::clInfoText);
  Windows::TRect inner = Rect;
  Windows::InflateRect(inner, -2, -2);
  Windows::DrawText(canvas.Handle(), FSearchText, inner,
                    Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
  // The bar after the text, where the next character goes; the text's end where it is wider.
  int x = std::min(inner.Left + canvas.TextWidth(FSearchText) + 1, inner.Right - 1);
  // FillRect paints with the brush, so the bar takes the text's colour through it. With inner from
  // 2 to 50, a text 30 wide puts the bar at 33 and one 80 wide at 49.
  canvas.Brush()->SetColor(Graphics::clInfoText);
  canvas.FillRect(Windows::Rect(x, inner.Top + 1, x + 1, inner.Bottom - 1));
}

void TCustomDBGrid::DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  std::int32_t indicator = IndicatorOffset(), title = TitleOffset();
  Windows::TRect inner = ARect;
  Windows::InflateRect(inner, -2, -2);
  if (ARow < title) {
    // The search text takes the place of the caption in the current column, also after the search
    // has ended as long as some text is left.
    if ((FSearching || !FSearchText.empty()) && ACol == Col() && ColumnAt(ACol)) {
      DrawSearchTitle(ARect);
      return;
    }
    if (TColumn* column = ColumnAt(ACol)) {
      Windows::UINT flags = FExtraOptions.Contains(dgxMultiLineTitles) ? Windows::DT_NOPREFIX
                                                                       : Windows::DT_SINGLELINE | Windows::DT_NOPREFIX;
      switch (column->Title()->Alignment()) {
        case Classes::taRightJustify: flags |= Windows::DT_RIGHT; break;
        case Classes::taCenter: flags |= Windows::DT_CENTER; break;
        default: break;
      }
      // DrawSortMark returns what is left beside the mark, so the caption cannot run under it; for
      // a column that is not sorted it returns inner unchanged.
      Windows::TRect caption = FExtraOptions.Contains(dgxTitleSort) ? DrawSortMark(inner, column) : inner;
      Windows::DrawText(canvas.Handle(), column->Title()->Caption(), caption, flags);
    }
    return;
  }
  bool active = FDataLink->Active();
  // A position among the records the link holds for the window, not in the whole dataset: with one
  // title row, row 3 is record 2.
  int record = ARow - title;
  if (ACol < indicator) {
    if (!active) return;
    // Within Paint the link's own active record is whichever row was drawn last, so the one saved
    // at the start tells the current row.
    int activeRecord = FPaintActive >= 0 ? FPaintActive : FDataLink->ActiveRecord();
    bool current = record == activeRecord, selected = RowSelected(ARow);
    if (current || selected) DrawIndicator(ARect, FDataLink->DataSet()->State(), current, selected);
    return;
  }
  // Rows below the last record stay empty, and the link is not asked for a record it does not
  // hold.
  if (!active || record >= FDataLink->RecordCount()) return;
  TColumn* column = ColumnAt(ACol);
  // The fields read the row's record while it is painted: within Paint one switch a row,
  // and Paint sets the current record back; a cell drawn alone sets it back itself.
  int restoreTo = -1;
  if (FPaintActive < 0)
    restoreTo = FDataLink->ActiveRecord();
  // Within a pass the first cell of a row makes the switch and the others find it done. Outside
  // one FPaintRecord is not updated, so it cannot claim a record that the guard below has already
  // left.
  if (FPaintRecord != record) {
    FDataLink->SetActiveRecord(record);
    if (FPaintActive >= 0) FPaintRecord = record;
  }
  // Runs when the method ends, so the event handlers and the button below still see this row's
  // record.
  System::TScopeExit restore([this, restoreTo] {
    if (restoreTo >= 0) FDataLink->SetActiveRecord(restoreTo);
  });
  DB::TField* field = column ? column->Field() : nullptr;
  // Without DefaultDrawing the contents are left to the two event handlers below.
  if (field && DefaultDrawing()) {
    if (IsCheckBoxColumn(column)) {
      DrawCheckBox(canvas, ARect, CheckBoxStateOf(*field));
    } else if (FExtraOptions.Contains(dgxMemoCells) && field->InheritsFrom(DB::TMemoField::StaticClassInfo()) &&
               !field->IsRawValue()) {
      // A memo with a raw value does not come here but goes to DrawFieldText, which greys it.
      DrawMemoText(canvas, inner, field->AsString(), false);
    } else {
      Windows::UINT flags = Windows::DT_SINGLELINE | Windows::DT_NOPREFIX;
      switch (column->Alignment()) {
        case Classes::taRightJustify: flags |= Windows::DT_RIGHT; break;
        case Classes::taCenter: flags |= Windows::DT_CENTER; break;
        default: break;
      }
      DrawFieldText(canvas, inner, *field, field->DisplayText(), flags);
    }
  }
  // Both events come after the default drawing, so a handler paints over it. This one fires only
  // for default columns, the next for set-up columns as well.
  if (FColumns->State() == TDBGridColumns::csDefault) DrawDataCell(ARect, field, AState);
  // Handlers count columns without the indicator: with an indicator offset of 1, grid column 3 is
  // data column 2.
  DrawColumnCell(ARect, ACol - indicator, column, AState);
  if (ACol == Col() && ARow == Row() && GridFocused())
    if (TCellButton button = CellButton(column); button != cbNone) DrawCellButton(CellButtonRect(ACol, ARow), button);
}

void TCustomDBGrid::DrawCellButton(const Windows::TRect& Rect, TCellButton Button) {
  Graphics::TCanvas& canvas = *Canvas();
  Graphics::TBrush cellBrush;
  cellBrush.Assign(canvas.Brush());
  canvas.Brush()->SetStyle(Graphics::bsSolid);
  // A raised button: light above and left, dark below and right.
  canvas.Brush()->SetColor(Graphics::clBtnFace);
  canvas.FillRect(Rect);
  canvas.Brush()->SetColor(Graphics::clBtnHighlight);
  canvas.FillRect(Windows::Rect(Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1));
  canvas.FillRect(Windows::Rect(Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom));
  // Filled after the light edges, so the shadow takes the two corners where they meet, top right
  // and bottom left.
  canvas.Brush()->SetColor(Graphics::clBtnShadow);
  canvas.FillRect(Windows::Rect(Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom));
  canvas.FillRect(Windows::Rect(Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom));
  canvas.Brush()->SetColor(Graphics::clBtnText);
  int cx = Rect.Left + Rect.Width() / 2, cy = Rect.Top + Rect.Height() / 2;
  if (Button == cbEllipsisButton) {
    // Three dots two pixels wide, starting at cx - 5, cx - 1 and cx + 3, which leaves gaps of two.
    for (int i = -1; i <= 1; ++i) canvas.FillRect(Windows::Bounds(cx - 1 + 4 * i, cy, 2, 2));
  } else {
    // An arrow pointing down.
    for (int i = 0; i < 4; ++i) canvas.FillRect(Windows::Bounds(cx - 3 + i, cy - 2 + i, 7 - 2 * i, 1));
  }
  canvas.SetBrush(&cellBrush);
}

void TCustomDBGrid::Paint() {
  // A Paint within a Paint must not start a pass of its own: it would save a row being painted as
  // the active record.
  if (!FDataLink->Active() || FPaintActive >= 0) {
    TCustomGrid::Paint();
    return;
  }
  FPaintActive = FDataLink->ActiveRecord();
  FPaintRecord = FPaintActive;
  // Also run when painting throws; otherwise FPaintActive would stay set and later calls would
  // skip the pass. The link goes back first, as it needs FPaintActive before that is cleared.
  System::TScopeExit restore([this] {
    FDataLink->SetActiveRecord(FPaintActive);
    FPaintActive = FPaintRecord = -1;
  });
  TCustomGrid::Paint();
}

void DrawFieldText(Graphics::TCanvas& Canvas, Windows::TRect& Rect, const DB::TField& Field, std::string_view Text,
                   Windows::UINT Format) {
  // Raw values are set apart in grey and drawn as wide text converted from UTF-8; the others keep
  // the cell's own colour.
  if (!Field.IsRawValue()) {
    Windows::DrawText(Canvas.Handle(), Text, Rect, Format);
    return;
  }
  Graphics::TColor color = Canvas.Font()->Color();
  System::TScopeExit restore([&] { Canvas.Font()->SetColor(color); });
  Canvas.Font()->SetColor(Graphics::clGrayText);
  Windows::DrawTextW(Canvas.Handle(), CodePage::Utf8ToWide(Text), Rect, Format);
}

void TCustomDBGrid::DrawDataCell(const Windows::TRect& Rect, DB::TField* Field, TGridDrawState State) {
  if (FOnDrawDataCell) FOnDrawDataCell(this, Rect, Field, State);
}

void TCustomDBGrid::DrawColumnCell(const Windows::TRect& Rect, std::int32_t DataCol, TColumn* Column,
                                   TGridDrawState State) {
  if (FOnDrawColumnCell) FOnDrawColumnCell(this, Rect, DataCol, Column, State);
}

}  // namespace DBGrids
