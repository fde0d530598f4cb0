/*
 * Paints the current record through a two-column grid and keeps no copy of its values: row i
 * stands for field i of the dataset, and its text is read again when a cell is drawn. A private
 * data link turns the dataset's news into two reactions, a new row layout when it opens or closes
 * and a plain repaint when the record changes. Value cells go through the free function
 * DrawFieldValue, steered by flags taken from ViewOptions. The value column's width is derived
 * from the control's width and column 0, so a change of either works it out again.
 */
#include "VerrRV.h"

#include <cstdio>

#include "DBGrids.h"
#include "SysUtils.h"
#include "Windows.h"

namespace VerrRV {

using Grids::TGridOptions;
using SysUtils::CheckedMul;
using SysUtils::CheckedSub;

// Passes the dataset's news on to the view that made it; the view owns it.
class TOcnRecordLink : public DB::TDataLink {
public:
  // The pointer back is a plain one: the view resets the link in its own destructor, so the link
  // does not outlive it.
  explicit TOcnRecordLink(TVerrRecordView* ARecordView) : FRecordView(ARecordView) {}

protected:
  void ActiveChanged() override { FRecordView->LayoutRows(); }
  // Whichever field is named, the whole view is repainted; no cell has a cached text that would
  // need updating first.
  void RecordChanged(DB::TField* Field) override {
    TDataLink::RecordChanged(Field);
    FRecordView->Invalidate();
  }

private:
  TVerrRecordView* FRecordView;
};

namespace {
// In the order of the enumerators of TRecordViewOption; a new option has to take the same place in
// both lists.
constexpr const char* RecordViewOptionNames[] = {"rvMemoCells", "rvBlobViewer", "rvCheckBoxes"};
}  // namespace

// The parameter has no name because its type alone picks this overload; its value is not read.
const TypInfo::TEnumInfo& EnumInfo(TRecordViewOption) {
  static const TypInfo::TEnumInfo info{"TRecordViewOption", RecordViewOptionNames};
  return info;
}

const TypInfo::TClassInfo& TVerrRecordView::StaticClassInfo() {
  using V = TVerrRecordView;
  // Built once, on the first call, on top of the base grid's table. VisibleColCount and
  // VisibleRowCount have a getter and no setter, so they can be read but not set. The default of
  // ViewOptions is the empty set.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<V>("TVerrRecordView", &Grids::TCustomGrid::StaticClassInfo())
      .Property("DataSource", &V::GetDataSource, &V::SetDataSource)
      .Property("Align", &V::Align, &V::SetAlign).Default(Controls::alNone)
      .Property("BorderStyle", &V::BorderStyle, &V::SetBorderStyle).Default(Controls::bsSingle)
      .Property("Color", &V::Color, &V::SetColor).Default(Graphics::clWindow).Stored(&V::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Ctl3D", &V::Ctl3D, &V::SetCtl3D).Stored(&V::IsCtl3DStored)
      .Property("DefaultColWidth", &V::DefaultColWidth, &V::SetDefaultColWidth).Default(64)
      .Property("DefaultRowHeight", &V::DefaultRowHeight, &V::SetDefaultRowHeight).Default(24)
      .Property("DragCursor", &V::DragCursor, &V::SetDragCursor).Default(Controls::crDrag)
          .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
      .Property("DragMode", &V::DragMode, &V::SetDragMode).Default(Controls::dmManual)
      .Property("Enabled", &V::Enabled, &V::SetEnabled).Default(true)
      .Property("FixedColor", &V::FixedColor, &V::SetFixedColor).Default(Graphics::clBtnFace)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &V::Font, &V::SetFont).Stored(&V::IsFontStored)
      .Property("GridLineWidth", &V::GridLineWidth, &V::SetGridLineWidth).Default(1)
      .Property("ParentColor", &V::ParentColor, &V::SetParentColor).Default(false)
      .Property("ParentCtl3D", &V::ParentCtl3D, &V::SetParentCtl3D).Default(true)
      .Property("ParentFont", &V::ParentFont, &V::SetParentFont).Default(true)
      .Property("ParentShowHint", &V::ParentShowHint, &V::SetParentShowHint).Default(true)
      .Property("PopupMenu", &V::PopupMenu, &V::SetPopupMenu)
      .Property("ShowHint", &V::ShowHint, &V::SetShowHint).Stored(&V::IsShowHintStored)
      .Property("TabOrder", &V::TabOrder, &V::SetTabOrder).Default(-1)
      .Property("TabStop", &V::TabStop, &V::SetTabStop).Default(true)
      .Property("Visible", &V::Visible, &V::SetVisible).Default(true)
      .Property("VisibleColCount", &V::VisibleColCount)
      .Property("VisibleRowCount", &V::VisibleRowCount)
      .Property("ViewOptions", &V::ViewOptions, &V::SetViewOptions).Default(TRecordViewOptions{})
      .Property("OnClick", &V::OnClick, &V::SetOnClick)
      .Property("OnDblClick", &V::OnDblClick, &V::SetOnDblClick)
      .Property("OnDragDrop", &V::OnDragDrop, &V::SetOnDragDrop)
      .Property("OnDragOver", &V::OnDragOver, &V::SetOnDragOver)
      .Property("OnEndDrag", &V::OnEndDrag, &V::SetOnEndDrag)
      .Property("OnEnter", &V::OnEnter, &V::SetOnEnter)
      .Property("OnExit", &V::OnExit, &V::SetOnExit)
      .Property("OnKeyDown", &V::OnKeyDown, &V::SetOnKeyDown)
      .Property("OnKeyPress", &V::OnKeyPress, &V::SetOnKeyPress)
      .Property("OnKeyUp", &V::OnKeyUp, &V::SetOnKeyUp)
      .Property("OnMouseDown", &V::OnMouseDown, &V::SetOnMouseDown)
      .Property("OnMouseMove", &V::OnMouseMove, &V::SetOnMouseMove)
      .Property("OnMouseUp", &V::OnMouseUp, &V::SetOnMouseUp)
      .Property("OnStartDrag", &V::OnStartDrag, &V::SetOnStartDrag);
  return info;
}

// The link is made before the first grid setter runs, because DrawCell and LayoutRows use
// FRecordLink without testing it.
TVerrRecordView::TVerrRecordView(Classes::TComponent* AOwner) : TCustomGrid(AOwner) {
  FRecordLink = std::make_unique<TOcnRecordLink>(this);
  // Two rows are a placeholder until LayoutRows learns the number of fields.
  SetRowCount(2);
  SetColCount(2);
  SetFixedCols(1);
  // With no fixed row at the top the row number is the field index; LayoutRows, DrawCell and
  // ViewBlob all rely on that.
  SetFixedRows(0);
  SetOptions(TGridOptions{Grids::goFixedVertLine, Grids::goFixedHorzLine, Grids::goVertLine, Grids::goHorzLine,
                          Grids::goRowSizing});
  // DrawCell fills the background and draws the focus itself, so the grid's own cell drawing is
  // switched off.
  SetDefaultDrawing(false);
  SetScrollBars(Controls::ssVertical);
  // The base grid gave the control its size before this class's SetBounds could hear of it.
  UpdateValueColumnWidth();
}

TVerrRecordView::~TVerrRecordView() {
  // The link first: it leaves its data source as it goes.
  FRecordLink.reset();
}

// The link is the one holder of the data source; the view keeps no second pointer that could
// disagree with it.
DB::TDataSource* TVerrRecordView::GetDataSource() const { return FRecordLink->DataSource(); }

void TVerrRecordView::SetDataSource(DB::TDataSource* Value) { FRecordLink->SetDataSource(Value); }

void TVerrRecordView::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  // The inherited call comes first, since the column's width is computed from the new Width().
  TCustomGrid::SetBounds(ALeft, ATop, AWidth, AHeight);
  UpdateValueColumnWidth();
}

// The inherited method is left out deliberately: widths are computed again from the control's
// size, and blob row heights are set again by LayoutRows.
void TVerrRecordView::DefineProperties(Classes::TFiler&) {}

void TVerrRecordView::ColWidthsChanged() { UpdateValueColumnWidth(); }

// For example, a control 300 wide with column 0 at 64, grid lines of 1 and a scroll bar of 17
// gives 300 - 64 - 3 - 17 - 2 = 214 for the value column.
void TVerrRecordView::UpdateValueColumnWidth() {
  // The scroll bar's width is taken whether or not it shows. Setting the width from here calls
  // this again, which computes the same width and stops there.
  std::int32_t width = CheckedSub(Width(), ColWidths(0));
  width = CheckedSub(width, CheckedMul(3, GridLineWidth()));
  width = CheckedSub(width, Windows::GetSystemMetrics(Windows::SM_CXVSCROLL));
  width = CheckedSub(width, 2);
  SetColWidths(1, width);
}

void TVerrRecordView::LayoutRows() {
  // A data source or dataset that went away while open leaves no dataset to count: the rows
  // stay as they are, and every cell shows "[]".
  if (DB::TDataSet* dataSet = FRecordLink->DataSet()) {
    // The count is set before the heights, so that row i exists when its height is given. With a
    // DefaultRowHeight of 24 a blob row becomes 48 high.
    SetRowCount(dataSet->FieldCount());
    for (int i = 0; i < dataSet->FieldCount(); ++i)
      if (dataSet->Fields(i)->InheritsFrom(DB::TBlobField::StaticClassInfo()))
        SetRowHeights(i, CheckedMul(2, DefaultRowHeight()));
  }
  // Runs without a dataset too: this repaint is what turns the old values into "[]".
  Invalidate();
}

// Column 0 shows the field's name and column 1 its value. The field stays null when there is no
// data source, the link is not active or the row has no field, and both columns then show "[]".
void TVerrRecordView::DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, Grids::TGridDrawState AState) {
  Graphics::TCanvas& canvas = *Canvas();
  std::string text = "[]";
  canvas.Brush()->SetColor(ACol == 0 ? FixedColor() : Color());
  canvas.FillRect(ARect);
  Windows::TRect inner = ARect;
  // Two pixels are kept free on each side; text, picture and focus rectangle all use this inner
  // rectangle.
  Windows::InflateRect(inner, -2, -2);
  DB::TField* field = nullptr;
  if (FRecordLink->DataSource() && FRecordLink->Active()) {
    DB::TDataSet* dataSet = FRecordLink->DataSet();
    // A row without a field of its own is painted as a cell without data.
    if (dataSet && ARow >= 0 && ARow < dataSet->FieldCount()) field = dataSet->Fields(ARow);
  }
  if (ACol == 1 && field) {
    // The options are read at each painting, which is why SetViewOptions needs no more than a
    // repaint.
    TFieldLook look;
    look.MemoMarks = FViewOptions.Contains(rvMemoCells);
    look.CheckBoxes = FViewOptions.Contains(rvCheckBoxes);
    look.CheckBoxLeft = true;
    look.BlobSummary = FViewOptions.Contains(rvBlobViewer);
    DrawFieldValue(canvas, inner, *field, look);
  } else {
    if (field) text = field->DisplayName();
    Windows::DrawText(canvas.Handle(), text, inner, Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
  }
  // Drawn last, or a picture stretched over the cell would cover it.
  if (AState.Contains(Grids::gdFocused)) canvas.DrawFocusRect(inner);
}

void TVerrRecordView::SetViewOptions(TRecordViewOptions Value) {
  if (Value == FViewOptions) return;
  FViewOptions = Value;
  Invalidate();
}

// Does nothing when the link is not active, the focused row has no field or its field is no blob.
// rvBlobViewer is tested in MouseDown and not here, so a direct call opens the viewer without that
// option.
void TVerrRecordView::ViewBlob() {
  DB::TDataSet* dataSet = FRecordLink->Active() ? FRecordLink->DataSet() : nullptr;
  if (!dataSet || Row() < 0 || Row() >= dataSet->FieldCount()) return;
  auto* field = dynamic_cast<DB::TBlobField*>(dataSet->Fields(Row()));
  if (!field) return;
  // The viewer frees itself when it closes; the view's form owns it until then.
  auto* viewer = new DBGrids::TBlobViewer(Owner() ? Owner() : this, FRecordLink->DataSource(), field);
  // Set before Show, so that the window does not appear in an editable state.
  viewer->SetReadOnly(true);
  viewer->Show();
}

void TVerrRecordView::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  // The inherited handling moves the focus to the clicked cell first, so Row() below is already
  // the row that was clicked.
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  if (Button != Controls::mbLeft || !Shift.Contains(Controls::ssDouble) || !FViewOptions.Contains(rvBlobViewer)) return;
  Grids::TGridCoord cell = MouseCoord(X, Y);
  // A double click on the name column, or on a place that is not the focused row, opens nothing.
  if (cell.X == 1 && cell.Y == Row()) ViewBlob();
}

// With a Count of 2 the bytes 42 4D 36 give "3 bytes: 42 4D ..."; a single zero byte gives "1
// byte: 00", and empty data gives "0 bytes" with no colon.
std::string BlobSummary(std::string_view Data, std::size_t Count) {
  std::string text = std::to_string(Data.size()) + (Data.size() == 1 ? " byte" : " bytes");
  if (Data.empty()) return text;
  text += ":";
  char hex[8];
  for (std::size_t i = 0; i < Data.size() && i < Count; ++i) {
    // The cast keeps a byte of 80 or more from being sign-extended: FF would otherwise print as
    // FFFFFFFF.
    std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(Data[i]));
    text += hex;
  }
  if (Data.size() > Count) text += " ...";
  return text;
}

void DrawFieldValue(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, DB::TField& Field) {
  DrawFieldValue(Canvas, Rect, Field, TFieldLook{});
}

// The first branch that fits wins, so the order matters. The marked forms come first and let some
// values through: a raw memo reaches the plain memo branch, and a null blob that is neither memo
// nor picture ends in the last branch as its display text.
void DrawFieldValue(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, DB::TField& Field, const TFieldLook& Look) {
  Windows::TRect rect = Rect;
  if (Look.CheckBoxes && Field.InheritsFrom(DB::TBooleanField::StaticClassInfo())) {
    // At the left the box gets a strip 15 pixels wide: a cell from 10 to 200 has its box between
    // 10 and 25. Otherwise the whole cell is handed over.
    Windows::TRect box = Look.CheckBoxLeft ? Windows::Rect(Rect.Left, Rect.Top, Rect.Left + 15, Rect.Bottom) : Rect;
    DBGrids::DrawCheckBox(Canvas, box, DBGrids::CheckBoxStateOf(Field));
  } else if (Look.MemoMarks && Field.InheritsFrom(DB::TMemoField::StaticClassInfo()) && !Field.IsRawValue()) {
    DBGrids::DrawMemoText(Canvas, Rect, Field.AsString(), true);
  } else if (Look.BlobSummary && Field.IsBlob() && !Field.IsNull() &&
             !Field.InheritsFrom(DB::TGraphicField::StaticClassInfo()) &&
             !Field.InheritsFrom(DB::TMemoField::StaticClassInfo())) {
    Windows::DrawText(Canvas.Handle(), BlobSummary(Field.AsString()), rect,
                      Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
  } else if (Field.InheritsFrom(DB::TGraphicField::StaticClassInfo())) {
    // Freed on every path; a picture that does not load ends this cell's painting.
    Graphics::TBitmap bitmap;
    bitmap.Assign(&Field);
    Canvas.StretchDraw(Rect, &bitmap);
  } else if (Field.InheritsFrom(DB::TMemoField::StaticClassInfo())) {
    // No DT_VCENTER here: a wrapped memo begins at the top and may use the full height.
    DBGrids::DrawFieldText(Canvas, rect, Field, Field.AsString(), Windows::DT_WORDBREAK | Windows::DT_NOPREFIX);
  } else {
    DBGrids::DrawFieldText(Canvas, rect, Field, Field.DisplayText(),
                           Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
  }
}

void Register() { Classes::RegisterComponents("Verrtools", {&TVerrRecordView::StaticClassInfo()}); }

void Initialization() { Classes::RegisterClass(TVerrRecordView::StaticClassInfo()); }

}  // namespace VerrRV
