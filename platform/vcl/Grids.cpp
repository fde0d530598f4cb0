/*
 * Draws and runs a grid of cells that scrolls by whole columns and rows, on top of a Qt scroll
 * area whose bars it controls itself. Painting, hit testing, scrolling and counting visible cells
 * all go through TAxisLayout, which turns one axis's sizes, fixed count and first shown index into
 * pixels. Input handlers end in MoveColRow, which moves the focus, or MoveTopLeft, which moves the
 * view, and these bring the bars, the editor and the picture in line. While an update is open,
 * changes only set stale flags, and EndUpdate does the work once. FUpdatingScrollBars keeps bar
 * changes made by the grid from coming back as the user's.
 */
#include "Grids.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cassert>
#include <utility>

#include "CodePage.h"
#include "ControlsQt.h"
#include "FormData.h"
#include "GraphicsQt.h"
#include "TextQt.h"

namespace Grids {

namespace {

// The names carry no numbers, so their order alone ties each one to its enumerator. An option
// added in the middle of the enumeration needs its name at the same place here.
constexpr const char* GridOptionNames[] = {
    "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
    "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
    "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking",
};
constexpr const char* DrawStateNames[] = {"gdSelected", "gdFocused", "gdFixed"};

// How near a grid line the mouse must be to drag it.
constexpr int SizingMargin = 3;
// A dragged line stops where its row or column still has room for the line to be taken
// again: a row dragged to nothing would be gone for good, and at this size the line of the
// row above keeps its own pixels.
constexpr int SmallestDraggedSize = SizingMargin;

// A scroll bar as wide as the system's metric says, which the window's layout follows.
class TGridScrollBar : public QScrollBar {
public:
  explicit TGridScrollBar(Qt::Orientation Orientation) : QScrollBar(Orientation) {}
  // Only the thickness is replaced; the length stays Qt's. ClientRect subtracts the same two
  // metrics, so the computed client area and the real viewport agree only while both use them.
  QSize sizeHint() const override {
    QSize size = QScrollBar::sizeHint();
    if (orientation() == Qt::Vertical)
      size.setWidth(Windows::GetSystemMetrics(Windows::SM_CXVSCROLL));
    else
      size.setHeight(Windows::GetSystemMetrics(Windows::SM_CYHSCROLL));
    return size;
  }
};

}  // namespace

// The unnamed parameter only picks the overload by its type. The table is built on the first call
// and lives as long as the program.
const TypInfo::TEnumInfo& EnumInfo(TGridOption) {
  static const TypInfo::TEnumInfo info{"TGridOption", GridOptionNames};
  return info;
}
const TypInfo::TEnumInfo& EnumInfo(TGridDrawStateElement) {
  static const TypInfo::TEnumInfo info{"TGridDrawStateElement", DrawStateNames};
  return info;
}

// The grid's window: a scroll area whose viewport is the client area the cells are drawn in.
// The grid positions by whole cells, so the scroll bars count columns and rows.
class TCustomGrid::TGridArea : public QAbstractScrollArea {
public:
  // Both bars start switched off because the grid decides when they show, through
  // SetScrollBarShown. Value changes of either bar go to Moved; actions are taken from the
  // vertical bar alone, since only vertical scrolling can be handed to a descendant.
  explicit TGridArea(TCustomGrid& Grid) : FGrid(Grid) {
    setVerticalScrollBar(new TGridScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new TGridScrollBar(Qt::Horizontal));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Paint fills the whole client area first, so a background filled by Qt would be painted over
    // at once.
    viewport()->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) { Moved(true, Value); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) { Moved(false, Value); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int Action) {
      if (Detached) return;
      Classes::CallHandlingExceptions(&FGrid, [&] { FGrid.ScrollBarAction(Action); });
    });
  }
  // Set first thing in the grid's destructor. The bars can still signal while the grid comes
  // apart, and FGrid must not be called then.
  bool Detached = false;

protected:
  // The grid scrolls itself: the viewport is never shifted by the scroll area.
  void scrollContentsBy(int, int) override {}

private:
  void Moved(bool Vertical, int Value) {
    // Signals raised by the grid's own setRange and setValue stop here. Without this test, setting
    // a bar would scroll the grid again.
    if (Detached || FGrid.FUpdatingScrollBars) return;
    Classes::CallHandlingExceptions(&FGrid, [&] { FGrid.ScrollBarMoved(Vertical, Value); });
  }
  TCustomGrid& FGrid;
};

const TypInfo::TClassInfo& TCustomGrid::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCustomGrid>("TCustomGrid", &Controls::TCustomControl::StaticClassInfo());
  return info;
}

// Starts with five columns 64 wide and five rows 24 high, so the 320 by 120 bounds are the bare
// cells, with lines and frame not counted. FArea has to exist before QtSide gets its widget and
// before UpdateFrame, which uses it without a test.
TCustomGrid::TCustomGrid(Classes::TComponent* AOwner)
    : TCustomControl(AOwner), FColWidths(5, 64), FRowHeights(5, 24) {
  FColor = Graphics::clWindow;
  FParentColor = false;
  FArea = new TGridArea(*this);
  QtSide().SetWidget(FArea, FArea->viewport());
  // Qt no longer clears the viewport before a paint, so Paint must cover every pixel of the client
  // area itself.
  FArea->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without goThumbTracking the view moves when the thumb is let go.
  FArea->verticalScrollBar()->setTracking(false);
  FArea->horizontalScrollBar()->setTracking(false);
  SetTabStop(true);
  UpdateFrame();
  SetBounds(Left(), Top(), 320, 120);
  UpdateScrollBars();
}

TCustomGrid::~TCustomGrid() {
  // Comes before the editor is deleted, because taking the editor away can still stir the scroll
  // area.
  FArea->Detached = true;
  // The editor goes while the grid is whole: its focus and its text may reach the grid.
  delete FInplaceEdit;
  // GridFocused and UpdateEditor test this pointer, so it must not keep the address of the deleted
  // editor.
  FInplaceEdit = nullptr;
}

// ---- Sizes and counts

void TCustomGrid::ChangeCounts(std::int32_t NewColCount, std::int32_t NewRowCount) {
  std::int32_t oldCols = ColCount(), oldRows = RowCount();
  if (NewColCount == oldCols && NewRowCount == oldRows) return;
  // Sizes of the columns that stay are kept, and only added ones get the default. The vector's
  // length is the column count itself, so no separate number can drift from it.
  FColWidths.resize(static_cast<std::size_t>(NewColCount), FDefaultColWidth);
  FRowHeights.resize(static_cast<std::size_t>(NewRowCount), FDefaultRowHeight);
  // At least one column must stay scrollable. Going from 5 columns with 2 fixed to 2 columns
  // leaves 1 fixed, and the clamps below then have the valid range 1 to 1; std::clamp is undefined
  // when its lower bound is above its upper one.
  if (FFixedCols >= NewColCount) FFixedCols = NewColCount - 1;
  if (FFixedRows >= NewRowCount) FFixedRows = NewRowCount - 1;
  auto clamp = [](TGridCoord& C, std::int32_t Cols, std::int32_t Rows, std::int32_t FixedCols, std::int32_t FixedRows) {
    C.X = std::clamp(C.X, FixedCols, Cols - 1);
    C.Y = std::clamp(C.Y, FixedRows, Rows - 1);
  };
  clamp(FCurrent, NewColCount, NewRowCount, FFixedCols, FFixedRows);
  clamp(FAnchor, NewColCount, NewRowCount, FFixedCols, FFixedRows);
  clamp(FTopLeft, NewColCount, NewRowCount, FFixedCols, FFixedRows);
  if (Updating()) {
    // Only the counts from before the first change of a batch are kept. Going 5, 8, 3 inside one
    // update is reported by EndUpdate as a single change from 5.
    if (!FCountsStale) {
      FCountsStale = true;
      FStaleColCount = oldCols;
      FStaleRowCount = oldRows;
    }
    FViewStale = true;
    return;
  }
  SizeChanged(oldCols, oldRows);
  UpdateScrollBars();
  // Passing the present corner is no idle call: MoveTopLeft clamps it again, and fewer columns or
  // rows may have lowered the largest corner allowed.
  MoveTopLeft(FTopLeft.X, FTopLeft.Y);
  InvalidateGrid();
}

// A count below 1 becomes 1 instead of an error. The layout reads the last size without a test, so
// an axis must never be empty.
void TCustomGrid::SetColCount(std::int32_t Value) { ChangeCounts(std::max(Value, 1), RowCount()); }

void TCustomGrid::SetRowCount(std::int32_t Value) { ChangeCounts(ColCount(), std::max(Value, 1)); }

// The focus, the anchor and the left edge of the view all go back to the first scrolled column,
// even when the value is the same as before. They are set directly, without asking SelectCell.
void TCustomGrid::SetFixedCols(std::int32_t Value) {
  if (Value < 0 || Value >= ColCount()) throw EInvalidGridOperation("Fixed column count must be less than column count");
  FFixedCols = Value;
  FCurrent.X = FAnchor.X = FTopLeft.X = Value;
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetFixedRows(std::int32_t Value) {
  if (Value < 0 || Value >= RowCount()) throw EInvalidGridOperation("Fixed row count must be less than row count");
  FFixedRows = Value;
  FCurrent.Y = FAnchor.Y = FTopLeft.Y = Value;
  UpdateScrollBars();
  InvalidateGrid();
}

// Overwrites every width, including those set one by one. Afterwards no width differs from the
// default, so DefineProperties has nothing to store for the columns.
void TCustomGrid::SetDefaultColWidth(std::int32_t Value) {
  FDefaultColWidth = Value;
  std::fill(FColWidths.begin(), FColWidths.end(), Value);
  SizesChanged(true);
}

void TCustomGrid::SetDefaultRowHeight(std::int32_t Value) {
  FDefaultRowHeight = Value;
  std::fill(FRowHeights.begin(), FRowHeights.end(), Value);
  SizesChanged(false);
}

// An index out of range reads as 0, the size of a hidden column, while the setter throws for it.
// Layout code can therefore ask without checking first.
std::int32_t TCustomGrid::ColWidths(std::int32_t Index) const {
  return Index >= 0 && Index < ColCount() ? FColWidths[static_cast<std::size_t>(Index)] : 0;
}

std::int32_t TCustomGrid::RowHeights(std::int32_t Index) const {
  return Index >= 0 && Index < RowCount() ? FRowHeights[static_cast<std::size_t>(Index)] : 0;
}

void TCustomGrid::SetColWidths(std::int32_t Index, std::int32_t Value) {
  if (Index < 0 || Index >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  std::int32_t& width = FColWidths[static_cast<std::size_t>(Index)];
  // Setting the same width again ends here, so a drag that sends many equal widths causes no
  // repaint and no notification.
  if (width == Value) return;
  width = Value;
  SizesChanged(true);
}

void TCustomGrid::SetRowHeights(std::int32_t Index, std::int32_t Value) {
  if (Index < 0 || Index >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
  std::int32_t& height = FRowHeights[static_cast<std::size_t>(Index)];
  if (height == Value) return;
  height = Value;
  SizesChanged(false);
}

void TCustomGrid::SetGridLineWidth(std::int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == FGridLineWidth) return;
  FGridLineWidth = Value;
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetOptions(TGridOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Most options are read where they are used. The open editor and the bars' tracking hold state
  // of their own and must be brought in line here.
  if (!Value.Contains(goEditing)) HideEditor();
  FArea->verticalScrollBar()->setTracking(Value.Contains(goThumbTracking));
  FArea->horizontalScrollBar()->setTracking(Value.Contains(goThumbTracking));
  InvalidateGrid();
}

void TCustomGrid::SetScrollBars(Controls::TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetBorderStyle(Controls::TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  UpdateFrame();
}

void TCustomGrid::SetDefaultDrawing(bool Value) {
  if (Value == FDefaultDrawing) return;
  FDefaultDrawing = Value;
  InvalidateGrid();
}

void TCustomGrid::SetFixedColor(Graphics::TColor Value) {
  if (Value == FFixedColor) return;
  FFixedColor = Value;
  InvalidateGrid();
}

// A hook for descendants. It gets the counts from before the change; the new ones are already in
// place and can be read from ColCount and RowCount.
void TCustomGrid::SizeChanged(std::int32_t, std::int32_t) {}

// The grid's own part of a change of sizes comes before the notification, which a
// descendant may replace whole.
void TCustomGrid::SizesChanged(bool Columns) {
  if (Updating()) {
    FViewStale = true;
    (Columns ? FColWidthsStale : FRowHeightsStale) = true;
    return;
  }
  // The order matters: the bars decide how much room ClientRect leaves, and MoveTopLeft clamps the
  // corner by that room.
  UpdateScrollBars();
  MoveTopLeft(FTopLeft.X, FTopLeft.Y);
  InvalidateGrid();
  // MoveTopLeft returns early when the corner stays where it is, so the editor is fitted to the
  // resized cell by a call of its own.
  UpdateEditor();
  if (Columns)
    ColWidthsChanged();
  else
    RowHeightsChanged();
}

void TCustomGrid::EndUpdate() {
  assert(FUpdateCount > 0);
  // Updates nest, and only the outermost end does the work. The test for 0 repeats the assertion
  // because builds with NDEBUG drop it, and the count must not fall below zero.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  // Taken before the notifications, which may start another pass of their own.
  bool view = std::exchange(FViewStale, false);
  bool counts = std::exchange(FCountsStale, false);
  bool cols = std::exchange(FColWidthsStale, false);
  bool rows = std::exchange(FRowHeightsStale, false);
  // However many changes the batch made, the view is brought up to date once, and before the
  // notifications, so descendants find bars and corner already settled.
  if (view) {
    UpdateScrollBars();
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    InvalidateGrid();
    UpdateEditor();
  }
  // A batch that ends with the counts it began with, such as 5, 8, 5, sends no SizeChanged.
  if (counts && (FStaleColCount != ColCount() || FStaleRowCount != RowCount())) SizeChanged(FStaleColCount, FStaleRowCount);
  if (cols) ColWidthsChanged();
  if (rows) RowHeightsChanged();
}

void TCustomGrid::ColWidthsChanged() {}

void TCustomGrid::RowHeightsChanged() {}

// A descendant returns false to keep the focus where it is. MoveColRow then leaves before it
// closes the editor, moves the anchor or scrolls.
bool TCustomGrid::SelectCell(std::int32_t, std::int32_t) { return true; }

// Called at the end of MoveTopLeft, only when the corner really changed, with the bars and the
// editor already following the new view.
void TCustomGrid::TopLeftChanged() {}

void TCustomGrid::Changed(TChange What) {
  TCustomControl::Changed(What);
  switch (What) {
    case chBounds:
      UpdateScrollBars();
      UpdateEditor();
      break;
    case chCtl3D:
      UpdateFrame();
      break;
    case chColor:
    case chFont:
      InvalidateGrid();
      break;
    default:
      break;
  }
}

// ---- The layout on the screen

Windows::TRect TCustomGrid::ClientRect() const {
  // The room is worked out from the bounds, the frame and the two shown flags, not asked of the
  // viewport. UpdateScrollRange relies on this: it sets a flag and measures the result at once.
  // With a width of 320, a frame of 2 and a bar of 16, the client is 300 wide.
  int frame = FArea->frameWidth();
  int scroll = Windows::GetSystemMetrics(Windows::SM_CXVSCROLL);
  int hscroll = Windows::GetSystemMetrics(Windows::SM_CYHSCROLL);
  return Windows::Rect(0, 0, std::max(Width() - 2 * frame - (FVertShown ? scroll : 0), 0),
                       std::max(Height() - 2 * frame - (FHorzShown ? hscroll : 0), 0));
}

namespace {
// One axis of the grid: sizes, fixed count, first scrolled index, room in pixels. Positions
// are summed in 64 bits: a size may be as large as 32 bits allow.
struct TAxisLayout {
  // Held by reference, so a layout must not outlive a resize of the vector. A size of 0 or less
  // means a hidden index.
  const std::vector<std::int32_t>& Sizes;
  std::int32_t Fixed;
  // May be smaller than Fixed; the methods that read it start at whichever of the two is larger.
  std::int32_t First;
  int Room;
  int Line;

  // A hidden index takes no pixels at all, not even its line. With a line of 1, a size of 64 steps
  // 65 and a size of 0 steps 0.
  std::int64_t Step(std::int32_t i) const {
    std::int32_t size = Sizes[static_cast<std::size_t>(i)];
    return size > 0 ? std::int64_t{size} + Line : 0;
  }
  // The start of each index shown, fixed ones first; a start beyond the room closes it, so
  // every start given lies within the room.
  template <class F>
  void Each(F&& Visit) const {
    // With five sizes of 64, one fixed, First 3, a line of 1 and a room of 200, the visits are 0
    // at 0, 3 at 65 and 4 at 130. Hidden indexes are not visited. The last cell visited may reach
    // past the room, since only its start is tested.
    std::int64_t pos = 0;
    auto count = static_cast<std::int32_t>(Sizes.size());
    for (std::int32_t i = 0; i < Fixed && i < count && pos < Room; ++i) {
      if (Sizes[static_cast<std::size_t>(i)] > 0) Visit(i, static_cast<int>(pos));
      pos += Step(i);
    }
    for (std::int32_t i = std::max(First, Fixed); i < count && pos < Room; ++i) {
      if (Sizes[static_cast<std::size_t>(i)] > 0) Visit(i, static_cast<int>(pos));
      pos += Step(i);
    }
  }
  // Not cut at the room: fixed cells may be wider than the window, and the callers then have
  // nothing left for the scrolled ones.
  std::int64_t FixedExtent() const {
    std::int64_t pos = 0;
    for (std::int32_t i = 0; i < Fixed && i < static_cast<std::int32_t>(Sizes.size()); ++i) pos += Step(i);
    return pos;
  }
  // Wholly visible scrolled indexes from First.
  std::int32_t FullCount() const {
    std::int64_t pos = FixedExtent();
    std::int32_t n = 0;
    for (std::int32_t i = std::max(First, Fixed); i < static_cast<std::int32_t>(Sizes.size()); ++i) {
      std::int32_t size = Sizes[static_cast<std::size_t>(i)];
      if (size <= 0) continue;
      // The size is tested before its line is added, so the last cell counts as whole even if its
      // line is cut off. With one fixed and further sizes of 64 and a line of 1, a room of 194
      // gives 2 and a room of 193 gives 1.
      pos += size;
      if (pos > Room) break;
      pos += Line;
      ++n;
    }
    return n;
  }
  // The largest First that still shows the last index whole: the lines between the indexes
  // shown must fit, the one after the last need not.
  std::int32_t MaxFirst() const {
    // Walks back from the last index while the one before still fits. With five sizes of 64, one
    // fixed, a line of 1 and a room of 200, 135 pixels remain: index 4 uses 64, index 3 brings it
    // to 129, index 2 would make 194, so the result is 3.
    auto count = static_cast<std::int32_t>(Sizes.size());
    std::int64_t room = Room - FixedExtent();
    std::int32_t first = count - 1;
    // The last index is taken whether it fits or not. If the room is too small even for it, or
    // negative, the loop adds nothing and the view can still reach the end.
    std::int64_t used = std::max(Sizes[static_cast<std::size_t>(first)], 0);
    while (first > Fixed && used + Step(first - 1) <= room) {
      used += Step(first - 1);
      --first;
    }
    return std::max(first, Fixed);
  }
};

// A cell's rectangle, its far sides kept within 32 bits.
Windows::TRect CellBox(int X, int Y, std::int32_t Width, std::int32_t Height) {
  auto far = [](int From, std::int32_t Size) {
    return static_cast<Windows::LONG>(std::min<std::int64_t>(std::int64_t{From} + Size, INT32_MAX));
  };
  return {X, Y, far(X, Width), far(Y, Height)};
}
}  // namespace

int TCustomGrid::MaxTopLeft(bool Columns) const {
  Windows::TRect client = ClientRect();
  // First is passed as 0 because MaxFirst does not read it. The result depends on which bars are
  // marked as shown, through ClientRect.
  TAxisLayout axis{Columns ? FColWidths : FRowHeights, Columns ? FFixedCols : FFixedRows, 0,
                   Columns ? client.Width() : client.Height(), FGridLineWidth};
  return axis.MaxFirst();
}

// Counts scrolled columns only and can be 0 when not even one fits whole. Callers that use it as a
// page size raise it to 1.
std::int32_t TCustomGrid::VisibleColCount() const {
  TAxisLayout axis{FColWidths, FFixedCols, FTopLeft.X, ClientRect().Width(), FGridLineWidth};
  return axis.FullCount();
}

std::int32_t TCustomGrid::VisibleRowCount() const {
  TAxisLayout axis{FRowHeights, FFixedRows, FTopLeft.Y, ClientRect().Height(), FGridLineWidth};
  return axis.FullCount();
}

Windows::TRect TCustomGrid::CellRect(std::int32_t ACol, std::int32_t ARow) const {
  Windows::TRect client = ClientRect();
  // Starts are never negative, so -1 marks an index that was not visited: scrolled away, hidden or
  // out of range. Such a cell gets an empty rectangle, while a partly visible one keeps its full
  // size and reaches past the client area.
  int x = -1, y = -1;
  TAxisLayout{FColWidths, FFixedCols, FTopLeft.X, client.Width(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    if (i == ACol) x = pos;
  });
  TAxisLayout{FRowHeights, FFixedRows, FTopLeft.Y, client.Height(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    if (i == ARow) y = pos;
  });
  if (x < 0 || y < 0) return {};
  return CellBox(x, y, ColWidths(ACol), RowHeights(ARow));
}

TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
  Windows::TRect client = ClientRect();
  TGridCoord at{-1, -1};
  TAxisLayout{FColWidths, FFixedCols, FTopLeft.X, client.Width(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    // The line after a column belongs to that column. With a first column 64 wide and a line of 1,
    // X 64 still hits it and X 65 hits the next one shown.
    if (X >= pos && X < std::int64_t{pos} + ColWidths(i) + FGridLineWidth) at.X = i;
  });
  TAxisLayout{FRowHeights, FFixedRows, FTopLeft.Y, client.Height(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    if (Y >= pos && Y < std::int64_t{pos} + RowHeights(i) + FGridLineWidth) at.Y = i;
  });
  // A point that misses on one axis misses altogether, so callers never get half a coordinate.
  if (at.X < 0 || at.Y < 0) return {-1, -1};
  return at;
}

void TCustomGrid::UpdateFrame() {
  if (FBorderStyle == Controls::bsNone)
    FArea->setFrameStyle(QFrame::NoFrame);
  else if (Ctl3D())
    FArea->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // two pixels, sunken
  else
    FArea->setFrameStyle(QFrame::Box | QFrame::Plain);  // one black pixel
  FArea->setLineWidth(1);
  // The frame's width is part of ClientRect, so a new frame can change which bars are needed.
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::UpdateScrollBars() {
  if (Updating()) {
    FViewStale = true;
    return;
  }
  // FArea is still null while the base constructor runs. The flag stops a second entry, since
  // changing the bars can lead back here through the layout.
  if (!FArea || FUpdatingScrollBars) return;
  System::TRestore<bool> updating(FUpdatingScrollBars, true);
  UpdateScrollRange();
}

void TCustomGrid::UpdateScrollRange() {
  bool vertical = FScrollBars == Controls::ssVertical || FScrollBars == Controls::ssBoth;
  bool horizontal = FScrollBars == Controls::ssHorizontal || FScrollBars == Controls::ssBoth;
  TScrollBarInfo own;
  // A descendant that returns true supplies its own range, position and page for the vertical bar,
  // and the grid's rows no longer decide whether it shows.
  bool custom = GetVertScrollBarInfo(own);
  // A bar shows when the cells do not fit; one bar may take the room that makes the other needed.
  FVertShown = FHorzShown = false;
  // Say five rows of 24 with lines of 1 exactly fill a room of 124. The first pass finds no need
  // for a vertical bar, but shows a horizontal one of 16. The second pass measures 108, finds the
  // last row cut off and shows the vertical bar too.
  for (int pass = 0; pass < 2; ++pass) {
    // A scrolled view keeps its bar even when everything would fit, or the user would have no bar
    // to scroll back with.
    FVertShown = vertical && (custom || MaxTopLeft(false) > FFixedRows || FTopLeft.Y > FFixedRows);
    FHorzShown = horizontal && (MaxTopLeft(true) > FFixedCols || FTopLeft.X > FFixedCols);
  }
  SetScrollBarShown(true, FVertShown);
  SetScrollBarShown(false, FHorzShown);
  if (custom)
    SetScrollRange(true, 0, own.Max, own.Position, own.Page);
  else
    SetScrollRange(true, 0, std::max(MaxTopLeft(false), FTopLeft.Y) - FFixedRows, FTopLeft.Y - FFixedRows,
                   std::max(VisibleRowCount(), 1));
  // Bar values count from the first scrolled index: with 1 fixed, a largest corner of 3 and a
  // corner of 2, the range is 0 to 2 and the position 1. The range stretches to the present
  // corner, because Qt would cut a position beyond it and the bar would show a wrong place.
  SetScrollRange(false, 0, std::max(MaxTopLeft(true), FTopLeft.X) - FFixedCols, FTopLeft.X - FFixedCols,
                 std::max(VisibleColCount(), 1));
}

void TCustomGrid::SetScrollBarShown(bool Vertical, bool Shown) {
  (Vertical ? FVertShown : FHorzShown) = Shown;
  // The flag and the Qt policy change together; ClientRect believes the flag, while the viewport
  // follows the policy.
  Qt::ScrollBarPolicy policy = Shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (Vertical)
    FArea->setVerticalScrollBarPolicy(policy);
  else
    FArea->setHorizontalScrollBarPolicy(policy);
}

void TCustomGrid::SetScrollRange(bool Vertical, int Min, int Max, int Position, int Page) {
  // Setting the bar is no move of the user's.
  bool updating = FUpdatingScrollBars;
  // The old state is put back at the end, not simply cleared, because UpdateScrollBars calls in
  // here with the flag already set and still needs it afterwards.
  FUpdatingScrollBars = true;
  QScrollBar* bar = Vertical ? FArea->verticalScrollBar() : FArea->horizontalScrollBar();
  bar->setRange(Min, std::max(Min, Max));
  bar->setPageStep(std::max(Page, 1));
  // The position comes after the range: QScrollBar limits a value to the range it has at that
  // moment.
  bar->setValue(Position);
  FUpdatingScrollBars = updating;
}

void TCustomGrid::ScrollBarMoved(bool Vertical, int Value) {
  TScrollBarInfo own;
  // With a descendant's own bar the value is passed on untouched. Otherwise 0 stands for the first
  // scrolled row, so with 1 fixed row a value of 2 puts row 3 on top.
  if (Vertical && GetVertScrollBarInfo(own)) {
    VertScrollAction(saPosition, Value);
    return;
  }
  if (Vertical)
    MoveTopLeft(FTopLeft.X, FFixedRows + Value);
  else
    MoveTopLeft(FFixedCols + Value, FTopLeft.Y);
}

void TCustomGrid::ScrollBarAction(int Action) {
  TScrollBarInfo own;
  // An ordinary grid needs nothing from the action; the change of value that follows reaches it
  // through ScrollBarMoved.
  if (!GetVertScrollBarInfo(own)) return;
  QScrollBar* bar = FArea->verticalScrollBar();
  TScrollAction action;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: action = saLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: action = saLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: action = saPageDown; break;
    case QAbstractSlider::SliderPageStepSub: action = saPageUp; break;
    case QAbstractSlider::SliderToMinimum: action = saTop; break;
    case QAbstractSlider::SliderToMaximum: action = saBottom; break;
    default: return;  // a dragged thumb tells its place when it is let go
  }
  // The bar shows where the descendant went, not where Qt's step would take it.
  System::TScopeExit back([bar] { bar->setSliderPosition(bar->value()); });
  // Qt announces an action before it turns the slider position into the value. Once the descendant
  // has moved and the bar is set anew, the guard above puts the position back on the value, so no
  // change of value follows and the same click is not reported again as saPosition.
  VertScrollAction(action, 0);
  UpdateScrollBars();
}

// Returning false means the vertical bar scrolls the grid's rows. A descendant that returns true
// must also handle VertScrollAction, which is called only in that case.
bool TCustomGrid::GetVertScrollBarInfo(TScrollBarInfo&) const { return false; }

void TCustomGrid::VertScrollAction(TScrollAction, std::int32_t) {}

void TCustomGrid::MoveTopLeft(std::int32_t ALeft, std::int32_t ATop) {
  // Every corner is limited here, so callers may pass one that lies outside, such as the present
  // left column less one.
  ALeft = std::clamp(ALeft, FFixedCols, std::max(MaxTopLeft(true), FFixedCols));
  ATop = std::clamp(ATop, FFixedRows, std::max(MaxTopLeft(false), FFixedRows));
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  // The corner is stored before anything else runs, because the bars, the repaint and the editor's
  // place are all computed from it. The notification comes last and sees them settled.
  FTopLeft = {ALeft, ATop};
  UpdateScrollBars();
  InvalidateGrid();
  UpdateEditor();
  TopLeftChanged();
}

void TCustomGrid::ClampInView(std::int32_t ACol, std::int32_t ARow) {
  TGridCoord top = FTopLeft;
  // Fixed rows are always at the top, so there is nothing to scroll for them.
  if (ARow >= FFixedRows) {
    if (ARow < top.Y) top.Y = ARow;
    // Moves the top down one row at a time until the wanted row shows whole. With 1 fixed row, a
    // top of 1 and three equal rows fitting, row 5 needs a top of 3. A row taller than the room
    // ends the loop by becoming the top row itself.
    while (top.Y < ARow) {
      TAxisLayout axis{FRowHeights, FFixedRows, top.Y, ClientRect().Height(), FGridLineWidth};
      if (ARow < top.Y + axis.FullCount()) break;
      ++top.Y;
    }
  }
  // With whole rows selected, the focus column says nothing about what the user wants to see, so
  // the view does not move sideways.
  if (ACol >= FFixedCols && !FOptions.Contains(goRowSelect)) {
    if (ACol < top.X) top.X = ACol;
    while (top.X < ACol) {
      TAxisLayout axis{FColWidths, FFixedCols, top.X, ClientRect().Width(), FGridLineWidth};
      if (ACol < top.X + axis.FullCount()) break;
      ++top.X;
    }
  }
  MoveTopLeft(top.X, top.Y);
}

// ---- The focus and the selection

TGridRect TCustomGrid::Selection() const {
  if (FOptions.Contains(goRowSelect))
    return {FFixedCols, std::min(FAnchor.Y, FCurrent.Y), ColCount() - 1, std::max(FAnchor.Y, FCurrent.Y)};
  // The anchor may lie on either side of the focus, so the corners are sorted; Left and Top are
  // never past Right and Bottom.
  return {std::min(FAnchor.X, FCurrent.X), std::min(FAnchor.Y, FCurrent.Y), std::max(FAnchor.X, FCurrent.X),
          std::max(FAnchor.Y, FCurrent.Y)};
}

void TCustomGrid::SetSelection(TGridRect Value) {
  // The anchor takes one corner and the focus the opposite one. Without goRangeSelect, MoveColRow
  // pulls the anchor to the focus, and only the cell at Right and Bottom stays selected.
  FAnchor = {Value.Left, Value.Top};
  MoveColRow(Value.Right, Value.Bottom, false, true);
}

void TCustomGrid::FocusCell(std::int32_t ACol, std::int32_t ARow, bool MoveAnchor) {
  MoveColRow(ACol, ARow, MoveAnchor, true);
}

void TCustomGrid::MoveColRow(std::int32_t ACol, std::int32_t ARow, bool MoveAnchor, bool Show) {
  // Callers may step past an edge, as the arrow keys and the wheel do; the clamp turns that into
  // staying put. Fixed cells never get the focus.
  ACol = std::clamp(ACol, FFixedCols, ColCount() - 1);
  ARow = std::clamp(ARow, FFixedRows, RowCount() - 1);
  if ((ACol != FCurrent.X || ARow != FCurrent.Y) && !SelectCell(ACol, ARow)) return;
  // Compared again after SelectCell, because a descendant's answer may have moved the focus
  // itself.
  bool moved = ACol != FCurrent.X || ARow != FCurrent.Y;
  // The editor closes while FCurrent still names the cell it belongs to.
  if (moved) HideEditor();
  FCurrent = {ACol, ARow};
  if (MoveAnchor || !FOptions.Contains(goRangeSelect)) FAnchor = FCurrent;
  if (Show) ClampInView(ACol, ARow);
  InvalidateGrid();
  if (moved && FOptions.Contains(goAlwaysShowEditor)) ShowEditor();
}

bool TCustomGrid::CanEditShow() const {
  return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && GridFocused();
}

// The editor is a control of its own, but focus in it counts as focus in the grid. CanEditShow and
// DoExit depend on this.
bool TCustomGrid::GridFocused() const { return Focused() || (FInplaceEdit && FInplaceEdit->Focused()); }

// Called on the first ShowEditor only; the editor is then hidden and shown again as needed, and
// the grid's destructor deletes it.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

std::string TCustomGrid::GetEditText(std::int32_t, std::int32_t) { return {}; }

void TCustomGrid::SetEditText(std::int32_t, std::int32_t, const std::string&) {}

bool TCustomGrid::CanEditModify() { return true; }

void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (!FInplaceEdit) FInplaceEdit = CreateEditor();
  // Has to be set before UpdateEditor, which does nothing outside editor mode.
  FEditorMode = true;
  FInplaceEdit->SetText(GetEditText(FCurrent.X, FCurrent.Y));
  FInplaceEdit->SelectAll();
  UpdateEditor();
  // UpdateEditor hides the editor when its cell is not in view, and a hidden editor must not take
  // the focus.
  if (FInplaceEdit->Visible()) FInplaceEdit->SetFocus();
}

void TCustomGrid::HideEditor() {
  if (!FEditorMode) return;
  // Cleared first, so that a call coming back through the hiding or the change of focus returns at
  // once.
  FEditorMode = false;
  if (!FInplaceEdit) return;
  // Asked before hiding, because a hidden widget loses the focus and the answer would be lost with
  // it.
  bool hadFocus = FInplaceEdit->Focused();
  FInplaceEdit->Hide();
  if (hadFocus) SetFocus();
}

Windows::TRect TCustomGrid::EditorBounds(std::int32_t ACol, std::int32_t ARow) const { return CellRect(ACol, ARow); }

void TCustomGrid::UpdateEditor() {
  if (!FInplaceEdit || !FEditorMode) return;
  Windows::TRect r = EditorBounds(FCurrent.X, FCurrent.Y);
  // A cell scrolled out of view hides the editor but leaves FEditorMode set, so the editor appears
  // again when the cell comes back.
  if (r.Width() <= 0 || r.Height() <= 0) {
    FInplaceEdit->Hide();
    return;
  }
  FInplaceEdit->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  FInplaceEdit->Show();
}

void TCustomGrid::SetEditorMode(bool Value) {
  if (Value)
    ShowEditor();
  else
    HideEditor();
}

void TCustomGrid::InvalidateCell(std::int32_t ACol, std::int32_t ARow) {
  Windows::TRect r = CellRect(ACol, ARow);
  // The lines right of and below the cell are drawn with it, so they are part of the area to
  // repaint. A cell that is not shown has an empty rectangle and is skipped.
  if (r.Width() > 0 && r.Height() > 0)
    QtSide().Surface()->update(QRect(r.Left, r.Top, r.Width() + FGridLineWidth, r.Height() + FGridLineWidth));
}

void TCustomGrid::InvalidateRow(std::int32_t ARow) {
  for (std::int32_t c = 0; c < ColCount(); ++c) InvalidateCell(c, ARow);
}

void TCustomGrid::InvalidateCol(std::int32_t ACol) {
  for (std::int32_t r = 0; r < RowCount(); ++r) InvalidateCell(ACol, r);
}

// ---- Painting

void TCustomGrid::PrepareCanvas(std::int32_t, std::int32_t, TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  // The canvas is shared by all cells. Setting the font anew for each one drops the highlight text
  // colour left by a selected cell before it.
  canvas.SetFont(Font());
  if (AState.Contains(gdFixed)) {
    canvas.Brush()->SetColor(FFixedColor);
  } else if (AState.Contains(gdSelected) && FDefaultDrawing) {
    canvas.Brush()->SetColor(Graphics::clHighlight);
    canvas.Font()->SetColor(Graphics::clHighlightText);
  } else {
    // Also reached by a selected cell when default drawing is off; showing the selection is then
    // up to DrawCell.
    canvas.Brush()->SetColor(Color());
  }
}

// Visits the shown cells row by row. For each it works out the state, prepares the canvas, fills,
// calls DrawCell, and then puts the 3-D edges, the focus rectangle and the grid lines on top, so
// cell drawing cannot cover them.
void TCustomGrid::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect client = ClientRect();
  bool focused = Focused();
  // In the designer the default look is drawn even when switched off.
  bool drawing = FDefaultDrawing || IsDesigning();
  TGridRect selection = Selection();
  // Past the last cells: the control's colour.
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  TAxisLayout cols{FColWidths, FFixedCols, FTopLeft.X, client.Width(), FGridLineWidth};
  TAxisLayout rows{FRowHeights, FFixedRows, FTopLeft.Y, client.Height(), FGridLineWidth};
  const QColor fixedLine = Graphics::ColorToQColor(Graphics::clBlack);
  // Silver is C0C0C0, so silver lines would vanish on a background of just that colour; gray takes
  // their place there.
  const QColor line = Graphics::ColorToQColor(Graphics::ColorToQColor(Color()) == QColor(0xC0, 0xC0, 0xC0) ? Graphics::clGray
                                                                                                          : Graphics::clSilver);
  QPainter* painter = canvas.QtSide().Painter();
  rows.Each([&](std::int32_t r, int y) {
    cols.Each([&](std::int32_t c, int x) {
      Windows::TRect rect = CellBox(x, y, ColWidths(c), RowHeights(r));
      bool fixed = IsFixed(c, r);
      TGridDrawState state;
      if (fixed) state.Include(gdFixed);
      bool isCurrent = c == FCurrent.X && r == FCurrent.Y;
      bool inSelection = !fixed && c >= selection.Left && c <= selection.Right && r >= selection.Top && r <= selection.Bottom;
      // In a focused grid the current cell is left unhighlighted, so it stands out from the rest
      // of a selected range. goDrawFocusSelected, goRowSelect or the loss of focus makes it look
      // like the others.
      if (inSelection && (!isCurrent || FOptions.Contains(goDrawFocusSelected) || FOptions.Contains(goRowSelect) || !focused))
        state.Include(gdSelected);
      if (isCurrent && focused) state.Include(gdFocused);
      // Must come before the fill, which uses the brush chosen here.
      PrepareCanvas(c, r, state);
      if (drawing) canvas.FillRect(rect);
      DrawCell(c, r, rect, state);
      // A fixed cell stands out from the grid in 3-D: light above and left, shadow below and
      // right, on the sides its fixed lines divide.
      if (drawing && fixed && Ctl3D() && painter && rect.Width() > 0 && rect.Height() > 0) {
        const QColor light = Graphics::ColorToQColor(Graphics::clBtnHighlight);
        const QColor shadow = Graphics::ColorToQColor(Graphics::clBtnShadow);
        if (FOptions.Contains(goFixedVertLine)) {
          painter->fillRect(QRect(rect.Left, rect.Top, 1, rect.Height()), light);
          // Right and Bottom lie one past the cell, so its last pixel column is Right - 1.
          painter->fillRect(QRect(rect.Right - 1, rect.Top, 1, rect.Height()), shadow);
        }
        if (FOptions.Contains(goFixedHorzLine)) {
          // When there is a shadow on the right, the light edge stops one pixel short and leaves
          // the top right corner to it.
          painter->fillRect(QRect(rect.Left, rect.Top, rect.Width() - (FOptions.Contains(goFixedVertLine) ? 1 : 0), 1), light);
          painter->fillRect(QRect(rect.Left, rect.Bottom - 1, rect.Width(), 1), shadow);
        }
      }
      if (drawing && state.Contains(gdFocused) && !FOptions.Contains(goRowSelect)) canvas.DrawFocusRect(rect);
      // The lines right of and below the cell, the corner with the line below.
      if (painter && FGridLineWidth > 0) {
        bool vertical = FOptions.Contains(fixed ? goFixedVertLine : goVertLine);
        bool horizontal = FOptions.Contains(fixed ? goFixedHorzLine : goHorzLine);
        const QColor& color = fixed ? fixedLine : line;
        if (vertical) painter->fillRect(QRect(rect.Right, rect.Top, FGridLineWidth, rect.Height()), color);
        // Past the room nothing shows: the lines stop there.
        int across = static_cast<int>(std::min<std::int64_t>(std::int64_t{rect.Width()} + FGridLineWidth, client.Width() + 1));
        // The horizontal line runs on through the corner. When only vertical lines are drawn, the
        // corner is filled separately, or they would show gaps between the rows.
        if (horizontal) painter->fillRect(QRect(rect.Left, rect.Bottom, across, FGridLineWidth), color);
        else if (vertical) painter->fillRect(QRect(rect.Right, rect.Bottom, FGridLineWidth, FGridLineWidth), color);
      }
    });
  });
}

// ---- Keys and mouse

void TCustomGrid::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  // The inherited part runs first so that a handler can take the key; a Key of 0 means it is
  // already used. In the same way the grid sets 0 for the keys it uses itself.
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  using namespace Windows;
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  bool extend = Shift.Contains(Controls::ssShift) && FOptions.Contains(goRangeSelect);
  std::int32_t page = std::max(VisibleRowCount(), 1);
  TGridCoord to = FCurrent;
  switch (Key) {
    case VK_UP: --to.Y; break;
    case VK_DOWN: ++to.Y; break;
    case VK_LEFT:
      // With whole rows selected, moving the focus sideways would show nothing, so the key scrolls
      // the view by a column instead.
      if (FOptions.Contains(goRowSelect)) {
        SetLeftCol(FTopLeft.X - 1);
        Key = 0;
        return;
      }
      --to.X;
      break;
    case VK_RIGHT:
      if (FOptions.Contains(goRowSelect)) {
        SetLeftCol(FTopLeft.X + 1);
        Key = 0;
        return;
      }
      ++to.X;
      break;
    case VK_PRIOR:
      to.Y -= page;
      // The view moves by the same page as the focus, so the focused row keeps its place in the
      // window where the ends of the grid allow it.
      SetTopRow(FTopLeft.Y - page);
      break;
    case VK_NEXT:
      to.Y += page;
      SetTopRow(FTopLeft.Y + page);
      break;
    case VK_HOME:
      if (ctrl) to.Y = FFixedRows;
      to.X = FFixedCols;
      break;
    case VK_END:
      if (ctrl) to.Y = RowCount() - 1;
      to.X = ColCount() - 1;
      break;
    case VK_TAB:
      if (!FOptions.Contains(goTabs)) return;
      if (Shift.Contains(Controls::ssShift)) {
        // Shift+Tab from the first scrolled column goes to the last column of the row above.
        // Forward, with 5 columns and 1 fixed, column 4 leads to column 1 of the next row.
        if (--to.X < FFixedCols) {
          to.X = ColCount() - 1;
          --to.Y;
        }
      } else if (++to.X >= ColCount()) {
        to.X = FFixedCols;
        ++to.Y;
      }
      if (to.Y < FFixedRows || to.Y >= RowCount()) to = FCurrent;  // no wrapping past the ends
      // Shift means backwards here, so it must not extend the selection.
      extend = false;
      break;
    case VK_F2:
    case VK_RETURN:
      if (FOptions.Contains(goEditing)) {
        SetEditorMode(!FEditorMode);
        Key = 0;
      }
      // Without goEditing the key keeps its value and stays free for others.
      return;
    default:
      return;
  }
  // The target may lie outside the grid; MoveColRow brings it back to the nearest cell that can
  // have the focus.
  MoveColRow(to.X, to.Y, !extend, true);
  Key = 0;
}

int TCustomGrid::SizingRowAt(int X, int Y) const {
  // Rows are dragged by their lines inside the fixed columns only, so a grid without fixed columns
  // offers nothing to drag.
  if (!FOptions.Contains(goRowSizing) || FFixedCols == 0) return -1;
  TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0 || cell.X >= FFixedCols) return -1;
  int found = -1;
  TAxisLayout{FRowHeights, FFixedRows, FTopLeft.Y, ClientRect().Height(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    std::int64_t line = std::int64_t{pos} + RowHeights(i);
    // A row starting at 0 with a height of 24 and a line of 1 is caught from Y 21 to 27. Where two
    // rows claim a point, the later one wins, since each match replaces the one before.
    if (Y >= line - SizingMargin && Y < line + FGridLineWidth + SizingMargin) found = i;
  });
  return found;
}

int TCustomGrid::SizingColAt(int X, int Y) const {
  if (!FOptions.Contains(goColSizing) || FFixedRows == 0) return -1;
  TGridCoord cell = MouseCoord(X, Y);
  if (cell.Y < 0 || cell.Y >= FFixedRows) return -1;
  int found = -1;
  TAxisLayout{FColWidths, FFixedCols, FTopLeft.X, ClientRect().Width(), FGridLineWidth}.Each([&](std::int32_t i, int pos) {
    std::int64_t line = std::int64_t{pos} + ColWidths(i);
    if (X >= line - SizingMargin && X < line + FGridLineWidth + SizingMargin) found = i;
  });
  return found;
}

void TCustomGrid::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  if (Button == Controls::mbLeft && !IsDesigning() && CanFocus() && !Focused()) SetFocus();
  if (Button == Controls::mbLeft) {
    // Lines are tested before cells, because the pixels near a line also belong to a cell. Rows
    // come first, so they win where both kinds of line are in reach.
    if (int row = SizingRowAt(X, Y); row >= 0) {
      FSizing = szRow;
      FSizingIndex = row;
      // The drag keeps where it started and the size at that time. MouseMove computes from these
      // two, so rounding or limits on the way do not add up.
      FSizingStart = Y;
      FSizingOriginal = RowHeights(row);
    } else if (int col = SizingColAt(X, Y); col >= 0) {
      FSizing = szCol;
      FSizingIndex = col;
      FSizingStart = X;
      FSizingOriginal = ColWidths(col);
    } else {
      TGridCoord cell = MouseCoord(X, Y);
      if (cell.X >= FFixedCols && cell.Y >= FFixedRows) {
        bool extend = Shift.Contains(Controls::ssShift) && FOptions.Contains(goRangeSelect);
        MoveColRow(cell.X, cell.Y, !extend, true);
        // Dragging on selects further cells only when ranges are allowed.
        if (FOptions.Contains(goRangeSelect)) FSizing = szSelect;
        if (Shift.Contains(Controls::ssDouble) && FOptions.Contains(goEditing)) ShowEditor();
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(Controls::TShiftState Shift, int X, int Y) {
  switch (FSizing) {
    case szRow:
      // A row of 24 pressed at Y 100 and dragged to 70 would be -6 and becomes 3. A row that was
      // already smaller, say 2, keeps 2 as its limit, so a first small move does not make it jump.
      SetRowHeights(FSizingIndex, std::max(FSizingOriginal + (Y - FSizingStart), std::min(FSizingOriginal, SmallestDraggedSize)));
      break;
    case szCol:
      SetColWidths(FSizingIndex, std::max(FSizingOriginal + (X - FSizingStart), std::min(FSizingOriginal, SmallestDraggedSize)));
      break;
    case szSelect: {
      TGridCoord cell = MouseCoord(X, Y);
      // Outside the scrolled cells the selection stays as it was. The anchor is not moved, so the
      // range grows from the cell first pressed.
      if (cell.X >= FFixedCols && cell.Y >= FFixedRows) MoveColRow(cell.X, cell.Y, false, true);
      break;
    }
    case szNone: {
      // Over a line that may be dragged, the pointer says so.
      QWidget* surface = QtSide().Surface();
      if (SizingRowAt(X, Y) >= 0)
        surface->setCursor(Qt::SizeVerCursor);
      else if (SizingColAt(X, Y) >= 0)
        surface->setCursor(Qt::SizeHorCursor);
      else if (Cursor() == Controls::crDefault)
        surface->unsetCursor();
      else
        surface->setCursor(Controls::CursorShapeOf(Cursor()));
      break;
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  FSizing = szNone;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomGrid::DoMouseWheel(Controls::TShiftState, int WheelDelta, Windows::TPoint) {
  // A notch (120) moves the focus one row; finer wheels add up to one.
  FWheelRest += WheelDelta;
  // Three deltas of 50 make 150: one row up, with 30 kept for the next event. Turning back uses up
  // that rest first.
  while (FWheelRest >= 120) {
    FWheelRest -= 120;
    MoveColRow(FCurrent.X, FCurrent.Y - 1, true, true);
  }
  while (FWheelRest <= -120) {
    FWheelRest += 120;
    MoveColRow(FCurrent.X, FCurrent.Y + 1, true, true);
  }
  // The wheel counts as handled even at the first or last row, or before a whole notch has
  // gathered.
  return true;
}

void TCustomGrid::KeyPress(char& Key) {
  TCustomControl::KeyPress(Key);
  // Control characters, and 127 with them, are not text and must not open the editor. The cast
  // keeps characters above 127 from counting as negative where char is signed.
  if (static_cast<unsigned char>(Key) < 32 || Key == 127 || !FOptions.Contains(goEditing)) return;
  if (!FEditorMode) ShowEditor();
  // ShowEditor may decline, for instance when whole rows are selected. The key is then left
  // unused.
  if (!FEditorMode || !FInplaceEdit) return;
  FInplaceEdit->TypeChar(Key);
  Key = 0;
}

void TCustomGrid::KeyPressWide(std::u16string& Key) {
  TCustomControl::KeyPressWide(Key);
  if (Key.empty() || !FOptions.Contains(goEditing)) return;
  std::string text;
  char32_t missing = 0;
  // The conversion is only a test; the editor is given the original wide text further down.
  if (!CodePage::TryWideToText(Key, text, &missing)) {
    // Refused where the cell would be edited, before any editor opens: the value stays.
    if (CanEditShow()) {
      Windows::TRect r = CellRect(FCurrent.X, FCurrent.Y);
      TextQt::RefuseCharacter(QtSide().Surface(), QPoint(r.Left, r.Bottom), missing);
    }
    // The input is used up even when no refusal was shown, so nothing further on receives it.
    Key.clear();
    return;
  }
  if (!FEditorMode) ShowEditor();
  if (!FEditorMode || !FInplaceEdit) return;
  FInplaceEdit->TypeWide(Key);
  Key.clear();
}

// Between the grid and its own editor the focus stays inside: the grid is neither left nor
// entered.
void TCustomGrid::DoEnter() {
  // Paint draws the current cell differently with and without focus, so each change of focus needs
  // a repaint, even when it stays inside the grid.
  InvalidateGrid();
  if (FFocusInside) return;
  FFocusInside = true;
  TCustomControl::DoEnter();
}

void TCustomGrid::DoExit() {
  InvalidateGrid();
  // When the focus has only gone to the editor, GridFocused still holds and no exit is reported.
  // FFocusInside stays set, so the way back is not reported as an entry either.
  if (!FFocusInside || GridFocused()) return;
  FFocusInside = false;
  TCustomControl::DoExit();
}

// ---- Form files

void TCustomGrid::DefineProperties(Classes::TFiler& Filer) {
  TCustomControl::DefineProperties(Filer);
  auto define = [&](const char* Name, std::vector<std::int32_t>& Sizes, std::int32_t Default, bool Columns) {
    // The list is written only when at least one size differs from the default, and then it holds
    // all sizes, not just the changed ones.
    bool changed = std::any_of(Sizes.begin(), Sizes.end(), [&](std::int32_t s) { return s != Default; });
    Filer.DefineProperty(
        Name,
        [this, &Sizes, Columns](Classes::TReader& Reader) {
          const FormData::TFormValue& value = Reader.ReadValue();
          if (value.Type != FormData::vaList) throw Classes::EReadError("Invalid property value");
          // The list reads its elements in turn: indexing it would walk from its start each time.
          std::size_t i = 0;
          // Reading never changes the count: surplus elements are ignored and a short list leaves
          // the remaining sizes alone. The counts must therefore be in place before the sizes are
          // read.
          for (auto element = value.List.begin(); element != value.List.end() && i < Sizes.size(); ++element, ++i) {
            const FormData::TFormValue size = *element;
            std::int64_t v = size.Integer;
            // The file holds 64-bit integers, so the range is checked before the value is narrowed
            // to 32 bits.
            if (!FormData::IsIntegerValue(size) || v < INT32_MIN || v > INT32_MAX)
              throw Classes::EReadError("Invalid property value");
            Sizes[i] = static_cast<std::int32_t>(v);
          }
          // Called once after the whole list, so the layout and the notification do not run for
          // each element.
          SizesChanged(Columns);
        },
        [&Sizes](Classes::TWriter& Writer) {
          std::vector<FormData::TFormValue> list;
          for (std::int32_t s : Sizes) list.push_back(FormData::IntegerValue(s));
          Writer.WriteValue(FormData::ListValue(std::move(list)));
        },
        changed);
  };
  define("ColWidths", FColWidths, FDefaultColWidth, true);
  define("RowHeights", FRowHeights, FDefaultRowHeight, false);
}

}  // namespace Grids
