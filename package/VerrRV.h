// The record view: a grid that shows the current record of a dataset on its side, one row a
// field, the field's name in the fixed left column and its value on the right. It reads its
// data only through its data link and edits nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "DB.h"
#include "Grids.h"
#include <string>
#include <string_view>

namespace VerrRV {

class TOcnRecordLink;

// What the view shows beyond its first version; each is off until included.
//   rvMemoCells: a memo's line breaks marked, and "(N lines)" where it is cut off.
//   rvBlobViewer: a double click on a blob's value opens the viewer (only to look and to
//     save: the view edits nothing); a blob that is no picture shows its size and first bytes.
//   rvCheckBoxes: boolean fields as check boxes, not to be clicked.
enum TRecordViewOption { rvMemoCells, rvBlobViewer, rvCheckBoxes };
const TypInfo::TEnumInfo& EnumInfo(TRecordViewOption);
using TRecordViewOptions = System::TSet<TRecordViewOption>;

// Blob rows are twice DefaultRowHeight high, memos show their whole text wrapped, pictures fill
// their cell, and the value column takes the rest of the width, so that only vertical
// scrolling is ever needed. Without data every cell shows "[]".
class TVerrRecordView : public Grids::TCustomGrid {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  explicit TVerrRecordView(Classes::TComponent* AOwner);
  ~TVerrRecordView() override;

  // The data link's; nil detaches the view.
  DB::TDataSource* GetDataSource() const;
  void SetDataSource(DB::TDataSource* Value);
  DB::TDataSource* DataSource() const { return GetDataSource(); }

  TRecordViewOptions ViewOptions() const { return FViewOptions; }
  void SetViewOptions(TRecordViewOptions Value);
  // The viewer of the focused row's blob (a double click with rvBlobViewer).
  void ViewBlob();

  // The inherited SetBounds with the same values, then the value column's width again.
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;
  // Stores nothing beside the published properties: no column widths, no row heights.
  void DefineProperties(Classes::TFiler& Filer) override;

protected:
  void DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, Grids::TGridDrawState AState) override;
  // The value column's width again, instead of the grid's own handling.
  void ColWidthsChanged() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  friend class TOcnRecordLink;
  // Width - width of column 0 - 3 x GridLineWidth - the scroll bar's width - 2, each step
  // checked for overflow.
  void UpdateValueColumnWidth();
  // One row a field, blob rows at twice DefaultRowHeight, then a repaint.
  void LayoutRows();

  std::unique_ptr<DB::TDataLink> FRecordLink;  // a TOcnRecordLink
  TRecordViewOptions FViewOptions;
};

// How DrawFieldValue shows what a field holds beyond its plain form: memos with their line
// breaks marked and "(N lines)" where cut off, booleans as check boxes (centred, or at the
// left), blobs that are no picture by their size and first bytes.
struct TFieldLook {
  bool MemoMarks = false;
  bool CheckBoxes = false;
  bool CheckBoxLeft = false;
  bool BlobSummary = false;
};

// A field's value in the inside of a cell, as the record view and the multi-line grid paint
// it: a picture stretched over it, a memo wrapped from the top left, any other field on one
// line, centred vertically; ampersands are themselves. A picture that does not load raises.
void DrawFieldValue(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, DB::TField& Field);
void DrawFieldValue(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, DB::TField& Field, const TFieldLook& Look);
// "1234 bytes: 42 4D 36 ..." for a blob's value: its size and as many first bytes as fit in
// Count.
std::string BlobSummary(std::string_view Data, std::size_t Count = 16);

// Puts TVerrRecordView on the palette page "Verrtools".
void Register();

// The unit's start-up: the class known to the form reader.
void Initialization();

}  // namespace VerrRV
