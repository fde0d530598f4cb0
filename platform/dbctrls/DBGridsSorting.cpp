// DBGrids: sorting by a click on a column's title (dgxTitleSort), done by the dataset's
// engine through SortFields, and the mark in the sorted columns' titles.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "DBEngine.h"
#include "DBGrids.h"
#include "SysUtils.h"

namespace DBGrids {

namespace {

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// A press on a title that moves less than this is a click, not a drag.
constexpr int ClickSlop = 4;

}  // namespace

std::vector<TSortItem> ParseSortFields(std::string_view Text) {
  std::vector<TSortItem> items;
  while (!Text.empty()) {
    std::size_t end = Text.find_first_of(";,");
    std::string_view item = Trimmed(Text.substr(0, end));
    Text = end == std::string_view::npos ? std::string_view() : Text.substr(end + 1);
    if (item.empty()) continue;
    TSortItem sort;
    if (std::size_t space = item.find_last_of(" \t"); space != std::string_view::npos) {
      std::string last = SysUtils::UpperCase(std::string(item.substr(space + 1)));
      if (last == "ASC" || last == "DESC") {
        sort.Descending = last == "DESC";
        item = Trimmed(item.substr(0, space));
      }
    }
    sort.FieldName = std::string(item);
    items.push_back(std::move(sort));
  }
  return items;
}

std::string FormatSortFields(const std::vector<TSortItem>& Items) {
  std::string text;
  for (const TSortItem& item : Items) {
    if (!text.empty()) text += "; ";
    text += item.FieldName;
    if (item.Descending) text += " DESC";
  }
  return text;
}

std::string NextSortFields(std::string_view Current, const std::string& FieldName, bool Adding) {
  std::vector<TSortItem> items = ParseSortFields(Current);
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const TSortItem& item) { return SysUtils::CompareText(item.FieldName, FieldName) == 0; });
  if (Adding) {
    // Shift+click: the column joins the sort ascending, turns descending, then leaves it.
    if (it == items.end())
      items.push_back({FieldName, false});
    else if (!it->Descending)
      it->Descending = true;
    else
      items.erase(it);
  } else if (items.size() == 1 && it != items.end()) {
    // The one sorted column: ascending, descending, then the dataset's own order.
    if (it->Descending)
      items.clear();
    else
      it->Descending = true;
  } else {
    items = {{FieldName, false}};
  }
  return FormatSortFields(items);
}

DBEngine::TCustomSQLDataSet* TCustomDBGrid::SortableDataSet() const {
  if (!FDataLink->Active()) return nullptr;
  return dynamic_cast<DBEngine::TCustomSQLDataSet*>(FDataLink->DataSet());
}

bool TCustomDBGrid::CanSortBy(TColumn* Column) const {
  if (!FExtraOptions.Contains(dgxTitleSort) || !Column || !SortableDataSet()) return false;
  DB::TField* field = Column->Field();
  // A name the list of sort fields cannot hold is no column to sort by.
  return field && field->FieldName().find_first_of(";,") == std::string::npos;
}

int TCustomDBGrid::ColumnSortIndex(TColumn* Column, bool& Descending) const {
  Descending = false;
  DBEngine::TCustomSQLDataSet* dataSet = FExtraOptions.Contains(dgxTitleSort) ? SortableDataSet() : nullptr;
  DB::TField* field = Column ? Column->Field() : nullptr;
  if (!dataSet || !field || dataSet->SortFields().empty()) return -1;
  std::vector<TSortItem> items = ParseSortFields(dataSet->SortFields());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (SysUtils::CompareText(items[i].FieldName, field->FieldName()) == 0) {
      Descending = items[i].Descending;
      return static_cast<int>(i);
    }
  return -1;
}

bool TCustomDBGrid::SortByColumn(TColumn* Column, bool Adding) {
  if (!CanSortBy(Column)) return false;
  DBEngine::TCustomSQLDataSet& dataSet = *SortableDataSet();
  std::string next = NextSortFields(dataSet.SortFields(), Column->Field()->FieldName(), Adding);
  EndSearch();
  SortKeepingColumns(dataSet, next);
  return true;
}

void TCustomDBGrid::SortKeepingColumns(DBEngine::TCustomSQLDataSet& DataSet, const std::string& SortFields) {
  // The dataset opens again in the new order, on the same record where its key allows. Its
  // fields are made again, and the default columns with them: the user's order, widths and
  // hidden columns are put back.
  bool defaults = FColumns->State() == TDBGridColumns::csDefault;
  std::vector<TColumnState> states = defaults ? ColumnStates() : std::vector<TColumnState>();
  DataSet.SetSortFields(SortFields);
  if (defaults) ApplyColumnStates(states);
  InvalidateGrid();
}

void TCustomDBGrid::TitlePressed(std::int32_t ACol, int X, int Y) {
  FTitlePress = -1;
  if (!CanSortBy(ColumnAt(ACol))) return;
  // Near a line the press sizes the column.
  Windows::TRect r = CellRect(ACol, 0);
  if (FOptions.Contains(dgColumnResize) && (X < r.Left + 3 || X >= r.Right - 3)) return;
  FTitlePress = ACol;
  FTitlePressAt = {X, Y};
}

void TCustomDBGrid::TitleReleased(Controls::TShiftState Shift, int X, int Y) {
  std::int32_t pressed = std::exchange(FTitlePress, -1);
  if (pressed < 0) return;
  Grids::TGridCoord cell = MouseCoord(X, Y);
  if (cell.X != pressed || cell.Y < 0 || cell.Y >= TitleOffset() || std::abs(X - FTitlePressAt.X) > ClickSlop ||
      std::abs(Y - FTitlePressAt.Y) > ClickSlop)
    return;
  SortByColumn(ColumnAt(pressed), Shift.Contains(Controls::ssShift));
}

Windows::TRect TCustomDBGrid::DrawSortMark(const Windows::TRect& Rect, TColumn* Column) {
  bool descending;
  int index = ColumnSortIndex(Column, descending);
  if (index < 0) return Rect;
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect caption = Rect;
  // A triangle at the title's right end, its point up for ascending and down for
  // descending; with more than one sort column, the column's place before it.
  int right = Rect.Right - 2, cy = Rect.Top + Rect.Height() / 2;
  int left = right - SortMarkWidth + 1;
  Graphics::TBrush cellBrush;
  cellBrush.Assign(canvas.Brush());
  canvas.Brush()->SetColor(canvas.Font()->Color());
  canvas.Brush()->SetStyle(Graphics::bsSolid);
  for (int i = 0; i < 4; ++i) {
    int width = descending ? SortMarkWidth - 2 * i : 1 + 2 * i;
    canvas.FillRect(Windows::Bounds(left + (SortMarkWidth - width) / 2, cy - 2 + i, width, 1));
  }
  canvas.SetBrush(&cellBrush);
  caption.Right = left - 2;
  std::vector<TSortItem> items = ParseSortFields(SortableDataSet()->SortFields());
  if (items.size() > 1) {
    std::string place = std::to_string(index + 1);
    Windows::TRect number = caption;
    number.Left = std::max(caption.Left, caption.Right - canvas.TextWidth(place));
    canvas.Brush()->SetStyle(Graphics::bsClear);
    Windows::DrawText(canvas.Handle(), place, number, Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
    canvas.SetBrush(&cellBrush);
    caption.Right = number.Left - 1;
  }
  return caption;
}

}  // namespace DBGrids
