// DBGrids: the multiple selection, the records a user picked by their bookmarks.
#include <algorithm>

#include "DBGrids.h"

namespace DBGrids {

namespace {
// Keeps the rows picked in a grid as a sorted list of bookmarks and changes it from keys and
// clicks. Find searches the list by halves, and Select adds or removes single bookmarks at the
// place Find gives, which keeps the order that Find relies on. The grid's methods turn rows into
// bookmarks by moving the data link's active record and then putting it back.
DB::TDataSet* OpenDataSet(TGridDataLink& Link) { return Link.Active() ? Link.DataSet() : nullptr; }
}  // namespace

bool TBookmarkList::Find(const DB::TBookmark& Item, int& Index) const {
  auto it = std::lower_bound(FList.begin(), FList.end(), Item);
  // When the item is missing, this is where it belongs: B in a list of A and C gives 1 and false.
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
  // An item already in the wanted state changes nothing, so there are no duplicates and no
  // needless repaint. Otherwise index is the place to insert at or to erase from.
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
  // A copy, as Select takes bookmarks out of FList while the loop runs.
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
  // The old record is read as the guard is made, before the switch on the next line.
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
  // Counts towards Distance in either direction: -3 runs through 0, -1 and -2.
  for (int i = 0; i != Distance; i += step) {
    DB::TBookmark from = dataSet.Bookmark();
    FBookmarks->Select(from, true);
    // At either end of the data nothing moves, and the row stood on stays selected.
    if (dataSet.MoveBy(step) == 0) break;
    // Back over a selected row: the row left goes out of the selection.
    int index = 0;
    if (FBookmarks->Find(dataSet.Bookmark(), index))
      FBookmarks->Select(from, false);
    else
      FBookmarks->Select(dataSet.Bookmark(), true);
  }
}

void TCustomDBGrid::ClickSelect(Controls::TShiftState Shift, std::int32_t ARow) {
  DB::TDataSet& dataSet = *FDataLink->DataSet();
  std::int32_t title = TitleOffset();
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
    // An anchor scrolled out of the window is not found, and then just the clicked row is
    // selected.
    if (anchorRow < 0) anchorRow = ARow;
    // A row above the first record gives a negative difference, which turns into a huge number in
    // the cast and fails the same test as a row past the end.
    for (std::int32_t r = std::min(anchorRow, ARow); r <= std::max(anchorRow, ARow); ++r)
      if (static_cast<std::size_t>(r - title) < rows.size()) FBookmarks->Select(rows[static_cast<std::size_t>(r - title)], true);
  } else {
    FBookmarks->Clear();
    FBookmarks->SetCurrentRowSelected(true);
    // Only a plain click sets the anchor, so repeated Shift+clicks all stretch from the same row.
    FSelectAnchor = dataSet.Bookmark();
  }
}

}  // namespace DBGrids
