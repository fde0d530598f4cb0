// The record view against an in-memory dataset, painted offscreen with the scroll-bar metric
// and the font pinned. A cell is compared with the same cell drawn by hand: its fill, the text
// through DrawText with the flags it must use inside the 2-pixel inner rectangle, the focus
// frame, the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <optional>

#include "../dbctrls/GridFixture.h"
#include "CodePages.h"
#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "GraphicsQt.h"
#include "MemData.h"
#include "DBGrids.h"
#include "VerrRV.h"
#include "../vcl/VclTestSupport.h"

using VerrRV::TVerrRecordView;
using namespace Windows;

namespace {

// Builds a 2 by 2 bitmap with a different colour in each corner and returns its BMP bytes. Four
// distinct colours let a test tell a picture drawn upside down, mirrored or unstretched from a
// right one.
std::string PictureBytes() {
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.setPixelColor(0, 0, Qt::red);
  picture.setPixelColor(1, 0, Qt::green);
  picture.setPixelColor(0, 1, Qt::blue);
  picture.setPixelColor(1, 1, Qt::yellow);
  QByteArray bytes;
  // The buffer writes straight into bytes, so bytes has to be declared first and outlive it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  // BMP data contains zero bytes. The explicit length keeps them, where a string built from the
  // pointer alone would end at the first zero.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// One paragraph without a line break, so a break seen in the cell can come only from word
// wrapping.
const std::string Memo = "The quick brown fox jumps over the lazy dog and runs far away";

// Counts the view's paints.
class TCountingView : public TVerrRecordView {
public:
  using TVerrRecordView::TVerrRecordView;
  // Counts first and then paints as the base does, so the picture on screen is not altered by the
  // counting.
  void Paint() override {
    ++Paints;
    TVerrRecordView::Paint();
  }
  // Tests compare it before and after an action and ask only for growth, because the event loop
  // decides how many paints one change causes.
  int Paints = 0;
};

// Gives each test a shown form with a 300 by 200 view, a closed two-record dataset and a data
// source that points at the dataset. The view is not yet attached to the source: a test attaches
// and opens in the order it wants to examine.
class VerrRVTest : public ::testing::Test {
protected:
  // A form is read back by class name in the storage test, so TMemoryDataSet must be registered
  // before that test runs or its reader could not create Data1.
  static void SetUpTestSuite() {
    Forms::Application.Get();
    VclTestSupport::TPinnedLook::Pin();
    DB::Initialization();
    Classes::RegisterClasses({&Forms::TForm::StaticClassInfo(), &MemData::TMemoryDataSet::StaticClassInfo()});
    VerrRV::Initialization();
  }
  // Pairs with Pin in the suite's set-up, so that the pinned look does not outlast this suite.
  static void TearDownTestSuite() { VclTestSupport::TPinnedLook::Unpin(); }
  // Form belongs to Owner, and the view, dataset and source belong to Form. Destroying Owner
  // therefore frees the whole tree, and the fixture deletes nothing itself.
  void SetUp() override {
    Form = new Forms::TForm(&Owner);
    Form->SetName("Form1");
    Form->SetBounds(0, 0, 400, 300);
    Form->Font()->SetName("DejaVu Sans");
    View = new TCountingView(Form);
    View->SetName("View1");
    View->SetParent(Form);
    View->SetBounds(0, 0, 300, 200);
    Data = new MemData::TMemoryDataSet(Form);
    Data->SetName("Data1");
    Data->AddFieldDef("ID", DB::ftInteger);
    Data->AddFieldDef("Notes", DB::ftMemo);
    Data->AddFieldDef("Picture", DB::ftGraphic);
    // Values follow the order of the field definitions: ID, Notes, Picture. The second record's
    // picture is an empty field value, which the view has to show as an empty cell.
    Data->AppendRow({std::int64_t{7}, Memo, PictureBytes()});
    Data->AppendRow({std::int64_t{8}, std::string("Short"), DB::TFieldValue()});
    Source = new DB::TDataSource(Form);
    Source->SetName("Source1");
    Source->SetDataSet(Data);
    Form->Show();
    // Grabbing and focusing need a window that is really up. A failed assertion here makes the
    // framework skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  }

  // Converts to the same pixel format as Expected, because images in different formats would
  // compare unequal even with the same colours.
  QImage Shot() { return View->QtSide().Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Cuts one cell out of a shot of the whole view. The rectangle is asked for now, so the shot
  // must have been taken with the present column widths and row heights.
  QImage CellOf(const QImage& Shot, int ACol, int ARow) {
    TRect r = View->CellRect(ACol, ARow);
    return Shot.copy(r.Left, r.Top, r.Width(), r.Height());
  }
  // The cell as the view must paint it: filled, then the text or picture in the inner
  // rectangle, then the focus frame.
  QImage Expected(int ACol, int ARow, std::string_view Text, UINT Flags, bool Focus = false,
                  const std::string* Picture = nullptr) {
    // Only the size of the cell is used. The drawing starts at 0,0, as does the piece that CellOf
    // cuts out.
    TRect r = View->CellRect(ACol, ARow);
    Graphics::TBitmap bitmap;
    bitmap.SetSize(r.Width(), r.Height());
    Graphics::TCanvas& canvas = *bitmap.Canvas();
    canvas.SetFont(View->Font());
    canvas.Brush()->SetColor(ACol == 0 ? View->FixedColor() : View->Color());
    canvas.FillRect(Rect(0, 0, r.Width(), r.Height()));
    TRect inner = Rect(0, 0, r.Width(), r.Height());
    // Takes two pixels off each side: a cell of 215 by 48 leaves an inner rectangle from 2,2 to
    // 213,46.
    InflateRect(inner, -2, -2);
    if (Picture) {
      Graphics::TBitmap picture;
      Classes::TMemoryStream stream;
      stream.WriteBuffer(*Picture);
      // Writing left the position at the end of the stream, so without this the picture would be
      // loaded from nothing.
      stream.SetPosition(0);
      picture.LoadFromStream(stream);
      canvas.StretchDraw(inner, &picture);
    } else {
      DrawText(canvas.Handle(), Text, inner, Flags);
    }
    if (Focus) canvas.DrawFocusRect(inner);
    return QImage(bitmap.Image()).convertToFormat(QImage::Format_RGB32);
  }
  // DT_VCENTER takes effect only together with DT_SINGLELINE. DT_NOPREFIX keeps an ampersand as a
  // character instead of an underline mark.
  static constexpr UINT OneLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  // Memo text starts at the top of the cell, since vertical centring does not work for several
  // lines.
  static constexpr UINT Wrapped = DT_WORDBREAK | DT_NOPREFIX;

  // Checks that both columns, the names column too, show "[]" in every row. One shot serves all
  // the cells, and the expected focus frame follows the view's state at that moment.
  void ExpectAllEmpty() {
    QImage shot = Shot();
    for (int row = 0; row < View->RowCount(); ++row)
      for (int col = 0; col < 2; ++col) {
        SCOPED_TRACE(std::to_string(col) + "," + std::to_string(row));
        EXPECT_EQ(CellOf(shot, col, row), Expected(col, row, "[]", OneLine, col == 1 && row == View->Row() && View->Focused()));
      }
  }

  Classes::TComponent Owner{nullptr};
  Forms::TForm* Form = nullptr;
  TCountingView* View = nullptr;
  MemData::TMemoryDataSet* Data = nullptr;
  // Becomes null in the test that destroys the source, so that nothing uses the dead pointer
  // afterwards.
  DB::TDataSource* Source = nullptr;
};

}  // namespace

// Looks at two views: a bare one without owner or parent for the constructor's settings, and the
// fixture's unattached one for what such a view paints.
TEST_F(VerrRVTest, ANewViewWithoutDataShowsFourEmptyCells) {
  TVerrRecordView fresh(nullptr);
  EXPECT_EQ(fresh.RowCount(), 2);
  EXPECT_EQ(fresh.ColCount(), 2);
  EXPECT_EQ(fresh.FixedCols(), 1);
  EXPECT_EQ(fresh.FixedRows(), 0);
  EXPECT_EQ(fresh.Options().Bits(), 79u);
  EXPECT_EQ(fresh.ScrollBars(), Controls::ssVertical);
  EXPECT_FALSE(fresh.DefaultDrawing());
  EXPECT_EQ(fresh.Col(), 1);
  EXPECT_EQ(fresh.Row(), 0);
  // Its own constructor gave the value column the rest of the base grid's 320 pixels.
  EXPECT_EQ(fresh.ColWidths(1), 320 - 64 - 3 - 16 - 2);

  // A fixed colour unlike the value column's makes the check fail if the two fills were swapped.
  View->SetFixedColor(Graphics::clYellow);
  View->QtSide().Widget()->clearFocus();
  ExpectAllEmpty();
  // This pixel lies in the two-pixel margin of the first cell, outside the text, so it shows the
  // plain fill.
  EXPECT_EQ(Shot().pixelColor(1, 1), QColor(Qt::yellow));
}

// The expected width is the view's width less the names column, three line widths, 16 and 2. For
// the example that is 300 - 64 - 3 - 16 - 2 = 215; lines of 2 pixels take 6 instead of 3 and give
// 212. A view of 50 gives -35, so the result is not cut off at zero.
TEST_F(VerrRVTest, TheValueColumnTakesTheRestOfTheWidth) {
  struct {
    const char* Name;
    int Width, LineWidth, Fixed, Expected;
  } cases[] = {
      {"the example", 300, 1, 64, 215},
      {"wider lines", 300, 2, 64, 212},
      {"a wider names column", 300, 1, 100, 179},
      {"narrower than the rest", 50, 1, 64, -35},
  };
  // The cases share one view, so each sets all three inputs again and inherits nothing from the
  // one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    View->SetGridLineWidth(c.LineWidth);
    View->SetDefaultColWidth(c.Fixed);  // tells ColWidthsChanged, which computes it too
    View->SetBounds(0, 0, c.Width, 200);
    EXPECT_EQ(View->ColWidths(0), c.Fixed);
    EXPECT_EQ(View->ColWidths(1), c.Expected);
  }
  Shot();  // a value column of no width paints nothing, and nothing fails
  try {
    // The width is only 10 above the smallest 32-bit integer, while 64 + 3 + 16 + 2 = 85 must come
    // off it, so the subtraction overflows.
    View->SetBounds(0, 0, INT32_MIN + 10, 200);
    ADD_FAILURE() << "no overflow";
  } catch (const SysUtils::EIntOverflow& e) {
    EXPECT_EQ(e.Message(), "Integer overflow");
  }
  EXPECT_EQ(View->Width(), INT32_MIN + 10);  // what was set stays set
}

// Opens the dataset before attaching it, then compares all six cells with hand-drawn ones, moves
// to the second record and compares the value column again.
TEST_F(VerrRVTest, ThreeFieldsGiveThreeRowsWithBlobRowsTwiceAsHigh) {
  // Set before there is data, to show that the layout for three fields leaves a non-blob row's
  // height alone.
  View->SetRowHeights(0, 30);
  Data->Open();
  Data->FieldByName("Notes")->SetDisplayLabel("Notes & remarks");
  View->SetDataSource(Source);
  EXPECT_EQ(View->RowCount(), 3);
  EXPECT_EQ(View->RowHeights(0), 30);  // the integer row keeps the height it had
  // 48 is twice 24, not twice the 30 given to the first row: blob rows do not take their height
  // from their neighbours.
  EXPECT_EQ(View->RowHeights(1), 48);
  EXPECT_EQ(View->RowHeights(2), 48);

  View->QtSide().Widget()->clearFocus();
  QImage shot = Shot();
  const std::string picture = PictureBytes();
  EXPECT_EQ(CellOf(shot, 0, 0), Expected(0, 0, "ID", OneLine));
  EXPECT_EQ(CellOf(shot, 0, 1), Expected(0, 1, "Notes & remarks", OneLine));  // the ampersand as itself
  EXPECT_EQ(CellOf(shot, 0, 2), Expected(0, 2, "Picture", OneLine));
  EXPECT_EQ(CellOf(shot, 1, 0), Expected(1, 0, "7", OneLine));
  EXPECT_EQ(CellOf(shot, 1, 1), Expected(1, 1, Memo, Wrapped));
  // With a picture given, Expected ignores the text and the flags, hence the empty values.
  EXPECT_EQ(CellOf(shot, 1, 2), Expected(1, 2, "", 0, false, &picture));
  // The picture fills the inner rectangle: its four colours in the four corners.
  TRect cell = View->CellRect(1, 2);
  EXPECT_EQ(shot.pixelColor(cell.Left + 2, cell.Top + 2), QColor(Qt::red));
  // Right and Bottom lie one past the cell, and the inner rectangle ends two pixels before them,
  // so its last pixel is at minus 3.
  EXPECT_EQ(shot.pixelColor(cell.Right - 3, cell.Bottom - 3), QColor(Qt::yellow));
  EXPECT_EQ(shot.pixelColor(cell.Left + 1, cell.Top + 1), Graphics::ColorToQColor(View->Color()));

  // Another record: the whole view again, the same rows; a missing picture is an empty cell.
  QApplication::processEvents();
  // Paints already pending were handled just above, so growth from here on is due to the move to
  // the next record.
  int paints = View->Paints;
  Data->Next();
  QApplication::processEvents();
  EXPECT_GT(View->Paints, paints);
  EXPECT_EQ(View->RowCount(), 3);
  shot = Shot();
  EXPECT_EQ(CellOf(shot, 1, 0), Expected(1, 0, "8", OneLine));
  EXPECT_EQ(CellOf(shot, 1, 1), Expected(1, 1, "Short", Wrapped));
  EXPECT_EQ(CellOf(shot, 1, 2), Expected(1, 2, "", 0));
}

TEST_F(VerrRVTest, OnlyTheFocusedValueCellHasAFocusFrame) {
  Data->Open();
  View->SetDataSource(Source);
  View->SetFocus();
  QApplication::processEvents();
  // Without real focus the frame could not be expected, and the comparisons below would say
  // nothing.
  ASSERT_TRUE(View->Focused());
  View->SetRow(0);
  QImage shot = Shot();
  EXPECT_EQ(CellOf(shot, 1, 0), Expected(1, 0, "7", OneLine, true));
  EXPECT_EQ(CellOf(shot, 0, 0), Expected(0, 0, "ID", OneLine));
  EXPECT_EQ(CellOf(shot, 1, 1), Expected(1, 1, Memo, Wrapped));
  // No highlight for the selected cell either, once the view has lost the focus.
  View->QtSide().Widget()->clearFocus();
  EXPECT_EQ(CellOf(Shot(), 1, 0), Expected(1, 0, "7", OneLine));
}

TEST_F(VerrRVTest, AUserSizedRowStaysUnlessItIsABlobRow) {
  Data->Open();
  View->SetDataSource(Source);
  View->SetRowHeights(0, 30);
  // 20 is given up when the dataset opens again and lays the blob row out at 48, while the 30 of
  // the integer row survives the closing and reopening.
  View->SetRowHeights(1, 20);
  Data->Close();
  // Closed: every cell empty, the row count of the fields the dataset listed as it closed.
  EXPECT_EQ(View->RowCount(), 3);
  View->QtSide().Widget()->clearFocus();
  ExpectAllEmpty();
  Data->Open();
  EXPECT_EQ(View->RowHeights(0), 30);
  EXPECT_EQ(View->RowHeights(1), 48);
}

TEST_F(VerrRVTest, DetachingOrDestroyingTheDataSourceWhileOpenLeavesEmptyCells) {
  // Detaching comes first because the second pass still needs the source to attach it again. The
  // dataset stays open between the passes.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "detached");
    Data->Open();
    View->SetDataSource(Source);
    ASSERT_EQ(View->RowCount(), 3);
    if (destroy) {
      delete Source;
      Source = nullptr;
    } else {
      View->SetDataSource(nullptr);
    }
    EXPECT_EQ(View->DataSource(), nullptr);
    EXPECT_EQ(View->RowCount(), 3);  // nothing left to count from
    View->QtSide().Widget()->clearFocus();
    ExpectAllEmpty();
  }
}

// Attaches the source before the dataset opens, the reverse of the other tests, then follows the
// view through form data, form text and back into a second form.
TEST_F(VerrRVTest, FormDataHoldsWhatTheStorageRulesWrite) {
  View->SetDataSource(Source);
  Data->Open();
  View->SetCtl3D(false);
  View->SetShowHint(true);
  View->SetRowHeights(0, 30);
  FormData::TFormObject data = Classes::WriteComponentData(*Form);
  // The model's lists hand out their elements by value.
  std::optional<FormData::TFormObject> stored;
  for (const auto& child : data.Children)
    if (child.Name == "View1") stored = child;
  ASSERT_TRUE(stored.has_value());
  std::string names;
  for (const auto& p : stored->Properties) names += p.Name + " ";
  // Never ColWidths, RowHeights or the read-only counts.
  EXPECT_EQ(names, "Left Top Width Height DataSource Ctl3D ParentCtl3D ParentShowHint ShowHint TabOrder ");

  // Through the text of a form file.
  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(*Form, text, true);
  std::string_view file = text.DataString();
  EXPECT_NE(file.find("    Ctl3D = False\r\n"), std::string_view::npos);
  EXPECT_EQ(file.find("RowHeights"), std::string_view::npos);
  Classes::TComponent owner(nullptr);
  auto* copy = new Forms::TForm(&owner);
  text.SetPosition(0);
  copy->LoadFromStream(text);
  // The cast keeps a null pointer null, so the check after it still catches a missing view.
  auto* view = static_cast<TVerrRecordView*>(copy->FindComponent("View1"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->DataSource(), copy->FindComponent("Source1"));
  EXPECT_FALSE(view->Ctl3D());
  EXPECT_TRUE(view->ShowHint());
  // The file holds no column widths, so this 215 was computed anew from the stored width of 300.
  EXPECT_EQ(view->ColWidths(1), 215);
  EXPECT_EQ(view->TabOrder(), 0);
  FormData::TFormObject written = Classes::WriteComponentData(*copy);
  std::string again;
  // The view is the first component made on the form, hence child 0.
  for (const auto& p : written.Children[0].Properties) again += p.Name + " ";
  EXPECT_EQ(again, names);
}

TEST_F(VerrRVTest, AnOverflowingBlobRowHeightStopsTheLayout) {
  Data->Open();
  // Twice 0x40000000 is 2147483648, one more than a 32-bit integer holds, so the first blob row
  // already fails.
  View->SetDefaultRowHeight(0x40000000);
  try {
    View->SetDataSource(Source);
    ADD_FAILURE() << "no overflow";
  } catch (const SysUtils::EIntOverflow& e) {
    EXPECT_EQ(e.Message(), "Integer overflow");
  }
  // What was set stays set: the row count, the other rows.
  EXPECT_EQ(View->RowCount(), 3);
  // The doubled height was never stored, so the blob row still has the plain default.
  EXPECT_EQ(View->RowHeights(1), 0x40000000);
  EXPECT_EQ(View->DataSource(), Source);
}

TEST_F(VerrRVTest, RegistersOnThePalettePageVerrtools) {
  VerrRV::Register();
  bool found = false;
  for (const Classes::TPaletteEntry& e : Classes::RegisteredComponents())
    if (e.ComponentClass == &TVerrRecordView::StaticClassInfo()) found = e.Page == "Verrtools";
  EXPECT_TRUE(found);
  EXPECT_EQ(Classes::GetClass("TVerrRecordView"), &TVerrRecordView::StaticClassInfo());
}

// The view's extra display, off by default: memos with their breaks marked and "(N lines)",
// booleans as check boxes, other blobs by their size and first bytes, the viewer read-only.
TEST_F(VerrRVTest, ViewOptionsShowMarksCheckBoxesAndBlobsAndTheViewerOnlyLooks) {
  EXPECT_EQ(VerrRV::BlobSummary(std::string("BM\x01", 3)), "3 bytes: 42 4D 01");
  // The second argument limits the bytes listed: 2 of the 20 are shown, and the dots stand for the
  // rest.
  EXPECT_EQ(VerrRV::BlobSummary(std::string(20, 'a'), 2), "20 bytes: 61 61 ...");
  EXPECT_EQ(VerrRV::BlobSummary(""), "0 bytes");
  auto* flags = new MemData::TMemoryDataSet(Form);
  flags->AddFieldDef("Active", DB::ftBoolean);
  flags->AddFieldDef("Notes", DB::ftMemo);
  flags->AddFieldDef("Data", DB::ftBlob);
  flags->AppendRow({std::int64_t{1}, std::string("one\r\ntwo"), std::string("xyz")});
  flags->Open();
  Source->SetDataSet(flags);
  View->SetDataSource(Source);
  QApplication::processEvents();
  QImage plain = Shot();
  View->SetViewOptions({VerrRV::rvMemoCells, VerrRV::rvCheckBoxes, VerrRV::rvBlobViewer});
  QApplication::processEvents();
  QImage shown = Shot();
  EXPECT_NE(CellOf(shown, 1, 0), CellOf(plain, 1, 0));
  EXPECT_EQ(CellOf(shown, 1, 1), Expected(1, 1, "one\xB6\r\ntwo", Wrapped));
  EXPECT_EQ(CellOf(shown, 1, 2), Expected(1, 2, "3 bytes: 78 79 7A", OneLine));
  // The form file keeps the options.
  Classes::TMemoryStream text;
  Classes::WriteComponentToStream(*Form, text, true);
  // The elements come out in another order than the test gave them: a set does not remember the
  // order it was filled in.
  EXPECT_NE(text.DataString().find("ViewOptions = [rvMemoCells, rvBlobViewer, rvCheckBoxes]"), std::string_view::npos);

  // ViewBlob takes no argument, so the current row has to be the blob field's before the call.
  View->SetRow(2);
  View->ViewBlob();
  DBGrids::TBlobViewer* viewer = nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* v = dynamic_cast<DBGrids::TBlobViewer*>(Form->Components(i))) viewer = v;
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->Data(), "xyz");
  EXPECT_TRUE(viewer->ReadOnly());
  // /dev/null opens and reads without error, so the exception comes from the viewer being
  // read-only.
  EXPECT_THROW(viewer->LoadFromFile("/dev/null"), SysUtils::Exception);
  EXPECT_EQ(flags->State(), DB::dsBrowse);
  viewer->Close();
  QApplication::processEvents();
}

namespace {
class VerrRVTextTest : public VerrRVTest, public ::testing::WithParamInterface<int> {
protected:
  // Set up in the constructor, which runs before SetUp, so the form and its data are already made
  // under the tested code page.
  CodePageTesting::TCodePageScope CodePage{GetParam()};
};
}  // namespace

INSTANTIATE_IN_BOTH_CODE_PAGES(VerrRVTextTest);

// A raw value shows the characters the engine holds, in the disabled text colour: a name,
// an e-mail address and a memo beyond Windows-1252 (raw there, and in black in UTF-8), bytes
// that are no UTF-8.
TEST_P(VerrRVTextTest, ARawValueShowsTheEnginesCharactersGreyed) {
  GridFixture::TCustomers customers(Form);
  customers.Table->Open();
  Source->SetDataSet(customers.Table);
  View->SetDataSource(Source);
  View->QtSide().Widget()->clearFocus();
  // Like Expected, but draws UTF-16 text through DrawTextW, so the reference picture does not
  // depend on the code page under test.
  auto expected = [&](int ARow, const QString& Text, UINT Flags, bool Raw) {
    TRect r = View->CellRect(1, ARow);
    Graphics::TBitmap bitmap;
    bitmap.SetSize(r.Width(), r.Height());
    Graphics::TCanvas& canvas = *bitmap.Canvas();
    canvas.SetFont(View->Font());
    if (Raw) canvas.Font()->SetColor(Graphics::clGrayText);
    canvas.Brush()->SetColor(View->Color());
    canvas.FillRect(Rect(0, 0, r.Width(), r.Height()));
    TRect inner = Rect(0, 0, r.Width(), r.Height());
    InflateRect(inner, -2, -2);
    DrawTextW(canvas.Handle(), std::u16string(reinterpret_cast<const char16_t*>(Text.utf16()), Text.size()), inner, Flags);
    return QImage(bitmap.Image()).convertToFormat(QImage::Format_RGB32);
  };
  const QString notes = QString::fromUtf8(reinterpret_cast<const char*>(GridFixture::TCustomers::NotesOf49.data()),
                                          GridFixture::TCustomers::NotesOf49.size());
  struct TCase {
    const char* Name;
    int Record, Row;
    QString Shown;
    UINT Flags;
    bool Raw;
  } cases[] = {
      {"a name of the code page", 48, 1, QString::fromUtf8("Zoë"), OneLine, false},
      {"a name beyond Windows-1252", 49, 1, QString::fromUtf8("Stanisław"), OneLine, !CodePageTesting::IsUtf8()},
      {"an e-mail address beyond it", 49, 2, QString::fromUtf8("stanisław.wójcik@wp.pl"), OneLine,
       !CodePageTesting::IsUtf8()},
      {"a memo beyond it", 49, 4, notes, Wrapped, !CodePageTesting::IsUtf8()},
      {"bytes that are no UTF-8", 50, 1, QString::fromUtf8("Bj\uFFFDrn"), OneLine, true},
      {"a word in an integer column", 50, 3, QStringLiteral("abc"), OneLine, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    customers.Table->First();
    // The table's first record is number 48, so record 50 lies two moves further.
    customers.Table->MoveBy(c.Record - 48);
    QApplication::processEvents();
    QImage cell = CellOf(Shot(), 1, c.Row);
    EXPECT_EQ(cell, expected(c.Row, c.Shown, c.Flags, c.Raw));
    // Checks the colour apart from the exact picture: grey text has no pixel as dark as 100, black
    // text has one below 60.
    if (c.Raw)
      EXPECT_GT(GridFixture::Darkest(cell), 100);
    else
      EXPECT_LT(GridFixture::Darkest(cell), 60);
  }
  customers.Table->First();
  customers.Table->MoveBy(1);
  // The letter a is written as \x61 because a plain a after \x82 would be read as a further hex
  // digit.
  EXPECT_EQ(customers.Table->FieldByName("FirstName")->AsString(), "Stanis\xC5\x82\x61w") << "AsString: the engine's bytes";
}
