// The multi-line grid against an in-memory dataset, painted offscreen with the style, the
// font and the scroll-bar metric pinned: the row sizing of the worked example, the recount
// after it, one line drawing as the platform's grid, the tall cells, its form file and the
// refused line counts. The database grid itself is tested in tests/dbctrls.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "../dbctrls/GridFixture.h"
#include "CodePages.h"
#include "FormData.h"
#include "SQLiteDB.h"
#include "GraphicsQt.h"
#include "VerrGrid.h"

using DBGrids::TDBGrid;
using VerrGrid::TVerrDbGrid;
using namespace Windows;

namespace {

using GridFixture::Memo;

// Counts the layout passes.
class TCountingGrid : public TVerrDbGrid {
public:
  using TVerrDbGrid::TVerrDbGrid;
  int Layouts = 0;
  static inline int AllLayouts = 0;  // of every grid, counted past their lives
  using TVerrDbGrid::DataLink;

protected:
  void LayoutChanged() override {
    ++Layouts;
    ++AllLayouts;
    TVerrDbGrid::LayoutChanged();
  }
};

// A TObject, because an event is bound to an object and one of its methods. It stands apart from
// the form so that the drawing test needs no special form class.
class TDrawCounter : public System::TObject {
public:
  int Calls = 0;
  void Drawn(System::TObject*, const TRect&, std::int32_t, DBGrids::TColumn*, Grids::TGridDrawState) { ++Calls; }
};

class VerrGridTest : public GridFixture::TGridTest<TCountingGrid> {
protected:
  static void SetUpTestSuite() {
    TGridTest::SetUpTestSuite();
    VerrGrid::Initialization();
  }
};

}  // namespace

TEST_F(VerrGridTest, ANewGridHasTheDefaultsAndOneBlankRow) {
  TVerrDbGrid fresh(nullptr);
  EXPECT_EQ(fresh.LinesPerRow(), 1);
  EXPECT_EQ(fresh.Options(), DBGrids::DefaultDBGridOptions);
  EXPECT_EQ(fresh.RowCount(), 2);  // the title row and one blank row
  EXPECT_EQ(fresh.ColWidths(0), 11);  // the indicator column
}

TEST_F(VerrGridTest, TheWorkedExampleSizesTheRowsAndTheRecountKeepsThem) {
  Grid->Canvas()->SetFont(Grid->Font());
  // The heights below are all built on these 13 pixels, so the test stops here if the font
  // differs.
  ASSERT_EQ(Grid->Canvas()->TextHeight("Wg"), 13) << "the pinned font";
  Open();
  // 13 for the text, 3 for spacing and 1 for the row line make 17. The title row gets 4 in place
  // of the 3, which makes 18.
  EXPECT_EQ(Grid->DefaultRowHeight(), 17);
  EXPECT_EQ(Grid->RowHeights(0), 18);
  int layouts = Grid->Layouts;
  Grid->SetLinesPerRow(3);
  // One pass for the change: the new heights and the recount belong to the same layout.
  EXPECT_EQ(Grid->Layouts, layouts + 1);
  EXPECT_EQ(Grid->RowHeights(0), 18);
  // Three lines of 17. The title row above keeps its 18, as the line count is for data rows.
  EXPECT_EQ(Grid->DefaultRowHeight(), 51);
  // 182 pixels are left under the titles and hold three whole rows of 51; the title row is the
  // fourth.
  EXPECT_EQ(Grid->RowCount(), 4);  // (200 - 18) div 51 + 1
  for (int r = 1; r < Grid->RowCount(); ++r) EXPECT_EQ(Grid->RowHeights(r), 51);
  // The recount that followed: the link sees the rows shown, the current record among them.
  EXPECT_EQ(Grid->DataLink()->BufferCount(), 3);
  // ActiveRecord counts from 0 among the rows shown, and the title row pushes it down by one.
  EXPECT_EQ(Grid->Row(), 1 + Grid->DataLink()->ActiveRecord());

  // Scrolling and resizing recount with the tall rows.
  for (int i = 0; i < 5; ++i) Data->Next();
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6);
  // Three rows are shown, so after five steps the grid has scrolled and record 6 sits in the last
  // of them.
  EXPECT_EQ(Grid->Row(), 3);
  Grid->SetBounds(0, 0, 400, 300);
  // 300 less 18 is 282, which holds five rows of 51 with 27 pixels to spare.
  EXPECT_EQ(Grid->DataLink()->BufferCount(), 5);
  EXPECT_EQ(Grid->RowCount(), 6);
  EXPECT_EQ(Grid->RowHeights(5), 51);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6);

  // The same count again runs no pass; back to 1 leaves the current record shown.
  layouts = Grid->Layouts;
  Grid->SetLinesPerRow(3);
  EXPECT_EQ(Grid->Layouts, layouts);
  Grid->SetLinesPerRow(1);
  EXPECT_EQ(Grid->DefaultRowHeight(), 17);
  EXPECT_EQ(Grid->Row(), 1 + Grid->DataLink()->ActiveRecord());
  // With short rows again the link's buffer must grow to match; a buffer left at the old size
  // would leave the rows beyond it without records.
  EXPECT_EQ(Grid->DataLink()->BufferCount(), Grid->RowCount() - 1);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6);

  // Without row lines both heights lose the line; without titles row 0 keeps its height.
  Grid->SetLinesPerRow(2);
  Grid->SetOptions(Grid->Options() - DBGrids::TDBGridOptions{DBGrids::dgRowLines, DBGrids::dgTitles});
  // Two lines of 16, now that the pixel for the row line is gone from each.
  EXPECT_EQ(Grid->DefaultRowHeight(), 32);
  // 13 and 4, again without the line. Row 0 is a data row here, but it is still not multiplied by
  // the line count.
  EXPECT_EQ(Grid->RowHeights(0), 17);
}

TEST_F(VerrGridTest, ALineCountBelowOneIsRefusedAndAFormFileHoldingOneFailsToRead) {
  // The value next to the limit, a negative one and the smallest integer, whose text shows that
  // the message is built without loss.
  for (int bad : {0, -1, INT32_MIN}) {
    try {
      Grid->SetLinesPerRow(bad);
      ADD_FAILURE() << bad;
    } catch (const SysUtils::Exception& e) {
      EXPECT_EQ(e.Message(), "LinesPerRow must be at least 1, not " + std::to_string(bad));
    }
    // The refusal comes before the value is stored, so the grid goes on with its old count.
    EXPECT_EQ(Grid->LinesPerRow(), 1);
  }
  Open();
  try {
    // Passes the lower limit, but the row height multiplied by it does not fit in an integer. The
    // product has to be checked and not allowed to wrap round.
    Grid->SetLinesPerRow(INT32_MAX);
    ADD_FAILURE() << "no overflow";
  } catch (const SysUtils::EIntOverflow& e) {
    EXPECT_EQ(e.Message(), "Integer overflow");
  }

  std::string text =
      "object Form2: TForm\n"
      "  object Grid2: TVerrDbGrid\n"
      "    LinesPerRow = 0\n"
      "  end\n"
      "end\n";
  Classes::TMemoryStream stream;
  stream.WriteBuffer(text);
  stream.SetPosition(0);
  Forms::TForm form(nullptr);
  try {
    Classes::ReadComponentFromStream(stream, form);
    ADD_FAILURE() << "read";
  } catch (const Classes::EReadError& e) {
    // The reader goes through the same setter, so its message comes back with the component and
    // property in front.
    EXPECT_EQ(e.Message(), "Error reading Grid2.LinesPerRow: LinesPerRow must be at least 1, not 0");
  }
}

TEST_F(VerrGridTest, OneLineDrawsPixelForPixelAsTheDatabaseGridAndFiresTheEvent) {
  auto* plain = new TDBGrid(Form);
  // Same parent, size, data and font as the counting grid, so any difference in the shots comes
  // from the class.
  plain->SetParent(Form);
  plain->SetBounds(0, 200, 400, 200);
  Open();
  plain->SetDataSource(Source);
  TDrawCounter counter;
  Grid->SetOnDrawColumnCell(System::MakeEvent<&TDrawCounter::Drawn>(&counter));
  // The focus changes how the current cell is painted, and just one of the two grids could have
  // it.
  Form->Widget()->setFocus();  // neither grid has the focus
  QApplication::processEvents();
  QImage mine = Shot(Grid), theirs = Shot(plain);
  EXPECT_EQ(mine, theirs);
  EXPECT_GT(counter.Calls, 0);
  // Implied by the whole shot being equal, but a failure here points at the Name cell and its
  // ampersand.
  EXPECT_EQ(CellOf(Grid, mine, 2, 1), CellOf(plain, theirs, 2, 1));

  // With three lines the event no longer fires: the grid paints the cells itself.
  Grid->SetLinesPerRow(3);
  // Reset after the change, so calls made while the grid laid itself out again do not count.
  counter.Calls = 0;
  Shot(Grid);
  EXPECT_EQ(counter.Calls, 0);
}

TEST_F(VerrGridTest, TallCellsWrapMemosCentreOtherFieldsAndShowTheSelection) {
  Open();
  Grid->SetLinesPerRow(3);
  Grid->SetFocus();
  QApplication::processEvents();
  // The index counts data columns from 0, so 1 is grid column 2, behind the indicator and ID.
  Grid->SetSelectedIndex(1);  // the Name column of the first record
  ASSERT_TRUE(Grid->Focused());
  QImage shot = Shot(Grid);
  // The cell as it must be: filled, text through DrawText in the 2-pixel inner rectangle.
  auto expected = [&](int ACol, int ARow, const std::string& Text, UINT Flags, bool Selected) {
    // Draws the expected cell on a bitmap of its own with the same canvas calls. The order
    // matters: the fill would cover the text, and the focus rectangle belongs on top, along the
    // outer edge.
    TRect r = Grid->CellRect(ACol, ARow);
    Graphics::TBitmap bitmap;
    bitmap.SetSize(r.Width(), r.Height());
    Graphics::TCanvas& canvas = *bitmap.Canvas();
    canvas.SetFont(Grid->Font());
    canvas.Brush()->SetColor(Selected ? Graphics::clHighlight : Grid->Color());
    if (Selected) canvas.Font()->SetColor(Graphics::clHighlightText);
    canvas.FillRect(Rect(0, 0, r.Width(), r.Height()));
    TRect inner = Rect(0, 0, r.Width(), r.Height());
    InflateRect(inner, -2, -2);
    DrawText(canvas.Handle(), Text, inner, Flags);
    if (Selected) canvas.DrawFocusRect(Rect(0, 0, r.Width(), r.Height()));
    return QImage(bitmap.Image()).convertToFormat(QImage::Format_RGB32);
  };
  // DT_NOPREFIX in both keeps the & of "Name & 1" as a character. OneLine centres vertically,
  // which DrawText does for a single line alone, so wrapped memos start at the top.
  constexpr UINT OneLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, Wrapped = DT_WORDBREAK | DT_NOPREFIX;
  // The number is drawn from the left edge, as the flags carry no right alignment.
  EXPECT_EQ(CellOf(Grid, shot, 1, 2), expected(1, 2, "2", OneLine, false));
  EXPECT_EQ(CellOf(Grid, shot, 3, 2), expected(3, 2, Memo, Wrapped, false));
  EXPECT_EQ(CellOf(Grid, shot, 2, 1), expected(2, 1, "Name & 1", OneLine, true));

  // Without the focus the selection does not show, unless it always shows.
  Grid->QtSide().Widget()->clearFocus();
  QApplication::processEvents();
  EXPECT_EQ(CellOf(Grid, Shot(Grid), 2, 1), expected(2, 1, "Name & 1", OneLine, false));
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgAlwaysShowSelection});
  TRect r = Grid->CellRect(2, 1);
  // One pixel in from the corner lies inside the 2-pixel margin, where no text is drawn, and clear
  // of the focus rectangle on the outer edge. It therefore shows the plain background colour.
  EXPECT_EQ(Shot(Grid).pixelColor(r.Left + 1, r.Top + 1), Graphics::ColorToQColor(Graphics::clHighlight));
}

TEST_F(VerrGridTest, DefaultColumnsAreNotStoredAndGivenOnesAreReadBack) {
  Open();
  // One column for each field, made by the grid itself. Such columns follow the dataset, so they
  // are not written to a form file.
  EXPECT_EQ(Grid->Columns()->Count(), 3);
  EXPECT_FALSE(Grid->IsColumnsStored());
  EXPECT_EQ(Grid->Columns()->Items(2)->Title()->Caption(), "Notes");
  std::string text =
      "object Form2: TForm\n"
      "  object Grid2: TVerrDbGrid\n"
      "    Columns = <\n"
      "      item\n"
      "        FieldName = 'Name'\n"
      "        Title.Caption = 'Who'\n"
      "        Width = 90\n"
      "      end>\n"
      "    LinesPerRow = 2\n"
      "  end\n"
      "end\n";
  Classes::TMemoryStream stream;
  stream.WriteBuffer(text);
  stream.SetPosition(0);
  Forms::TForm form(nullptr);
  Classes::ReadComponentFromStream(stream, form);
  auto* grid = dynamic_cast<TVerrDbGrid*>(form.FindComponent("Grid2"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->LinesPerRow(), 2);
  // A column given in the file makes the whole set the user's own, and from then on it is stored.
  EXPECT_TRUE(grid->IsColumnsStored());
  ASSERT_EQ(grid->Columns()->Count(), 1);
  EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "Who");
  // Grid column 1 is the first data column, as 0 is the indicator.
  EXPECT_EQ(grid->ColWidths(1), 90);

  Classes::TMemoryStream out;
  Classes::WriteComponentToStream(form, out, true);
  EXPECT_NE(out.DataString().find("Title.Caption = 'Who'"), std::string::npos) << out.DataString();
  EXPECT_NE(out.DataString().find("LinesPerRow = 2"), std::string::npos);
}

TEST_F(VerrGridTest, OpeningATableBehindTheGridAndChangingTheLinesCostOneStatementAndOneRecountEach) {
  std::string file = testing::TempDir() + "verrgrid-costs.db";
  std::remove(file.c_str());
  SQLiteDB::TSQLiteDatabase database(Form);
  database.SetFileName(file);
  database.SetCreateIfMissing(true);
  database.ExecSQL("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT)");
  database.ExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                   "INSERT INTO people SELECT i, 'P' || i FROM n");
  SQLiteDB::TSQLiteTable table(Form);
  table.SetDatabase(&database);
  table.SetTableName("people");
  Source->SetDataSet(&table);
  Grid->SetDataSource(Source);

  int layouts = Grid->Layouts, recounts = Grid->RowRecounts();
  std::int64_t trips = database.RoundTrips();
  table.Open();
  EXPECT_EQ(table.StatementsRun(), 1);
  // What the table alone costs (tests/db): its description, and the first page prepared and run.
  EXPECT_EQ(database.RoundTrips() - trips, 7);
  EXPECT_EQ(Grid->Layouts - layouts, 1);
  EXPECT_EQ(Grid->RowRecounts() - recounts, 1);
  EXPECT_EQ(Grid->DataLink()->RecordCount(), Grid->RowCount() - 1);
  EXPECT_GT(Grid->RowCount(), 5);

  struct TCase {
    const char* Name;
    std::int32_t Lines;
    int Statements;  // fewer rows need none; more need the rows after the window, once
  } cases[] = {{"three lines", 3, 0}, {"two lines", 2, 1}, {"one line", 1, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    layouts = Grid->Layouts;
    recounts = Grid->RowRecounts();
    std::int64_t statements = table.StatementsRun();
    Grid->SetLinesPerRow(c.Lines);
    EXPECT_EQ(Grid->Layouts - layouts, 1);
    EXPECT_EQ(Grid->RowRecounts() - recounts, 1);
    EXPECT_EQ(table.StatementsRun() - statements, c.Statements);
    EXPECT_EQ(Grid->DataLink()->BufferCount(), Grid->RowCount() - 1);
  }
  // Painting reads each row's record and leaves the current one current.
  table.MoveBy(3);
  Shot(Grid);
  EXPECT_EQ(table.FieldByName("id")->AsInteger(), 4);
  EXPECT_EQ(Grid->Row(), 4);
  table.Close();
  std::remove(file.c_str());
}

TEST_F(VerrGridTest, AFormFileRunsTheLayoutOnceItHasLoaded) {
  std::string text =
      "object Form2: TForm\n"
      "  object Grid2: TVerrDbGrid\n"
      "    Height = 300\n"
      "    Font.Height = -15\n"
      "    Options = [dgTitles, dgIndicator, dgRowLines]\n"
      "    LinesPerRow = 2\n"
      "  end\n"
      "end\n";
  Classes::TMemoryStream stream;
  stream.WriteBuffer(text);
  stream.SetPosition(0);
  Forms::TForm form(nullptr);
  Classes::ReadComponentFromStream(stream, form);
  auto* grid = dynamic_cast<TVerrDbGrid*>(form.FindComponent("Grid2"));
  ASSERT_TRUE(grid);
  // The one made by the constructor, and the one after loading; none for each property read.
  EXPECT_EQ(grid->RowRecounts(), 2);
  grid->Canvas()->SetFont(grid->Font());
  EXPECT_EQ(grid->DefaultRowHeight(), 2 * (grid->Canvas()->TextHeight("Wg") + 4));
}

TEST_F(VerrGridTest, AFormBeingDestroyedLaysNothingOut) {
  // A form frees its components from the last made: a dataset made after the grid goes
  // first, and the grid hears its link turn inactive while the form is being destroyed.
  auto* late = new MemData::TMemoryDataSet(Form);
  late->AddFieldDef("ID", DB::ftInteger);
  late->AppendRow({std::int64_t{1}});
  Source->SetDataSet(late);
  late->Open();
  Grid->SetDataSource(Source);
  Grid->SetLinesPerRow(2);
  ASSERT_TRUE(Grid->DataLink()->Active());
  int layouts = TCountingGrid::AllLayouts;
  delete Form;
  Form = nullptr;
  EXPECT_EQ(TCountingGrid::AllLayouts, layouts);
}

TEST_F(VerrGridTest, RegistersOnThePalettePageVerrtools) {
  VerrGrid::Register();
  bool found = false;
  // Searches the whole list, since other registrations may stand before or after this one.
  for (const Classes::TPaletteEntry& e : Classes::RegisteredComponents())
    if (e.ComponentClass == &TVerrDbGrid::StaticClassInfo()) found = e.Page == "Verrtools";
  EXPECT_TRUE(found);
  EXPECT_EQ(Classes::GetClass("TVerrDbGrid"), &TVerrDbGrid::StaticClassInfo());
}


// Rows fitted to their memos: for the rows on the screen, between LinesPerRow and
// MaxLinesPerRow, with the link's window counted at the fitted heights.
TEST_F(VerrGridTest, RowsFittedToTheirMemosKeepTheWindowToWhatFits) {
  Data->Close();
  Data->ClearRows();
  const std::string longMemo = Memo + " " + Memo + " " + Memo;
  for (int i = 1; i <= 40; ++i)
    Data->AppendRow({std::int64_t{i}, std::string("N") + std::to_string(i), i % 2 ? longMemo : std::string("short")});
  Open();
  Grid->SetBounds(0, 0, 400, 300);
  Grid->Columns()->Items(2)->SetWidth(120);
  std::int32_t line = Grid->DefaultRowHeight();
  EXPECT_EQ(Grid->RowHeights(1), line) << "off by default";
  Grid->SetAutoFitRows(true);
  std::int32_t tall = Grid->RowHeights(1);
  EXPECT_GT(tall, 2 * line);
  EXPECT_EQ(tall % line, 0);
  EXPECT_EQ(Grid->RowHeights(2), line) << "a short memo keeps one line";
  // The window holds what fits at these heights, and its rows are the grid's.
  std::int64_t used = Grid->RowHeights(0) + 1;
  for (int r = 1; r < Grid->RowCount(); ++r) used += Grid->RowHeights(r) + 1;
  EXPECT_LE(used, Grid->ClientRect().Height());
  EXPECT_EQ(Grid->DataLink()->BufferCount(), Grid->RowCount() - 1);
  EXPECT_GT(used + tall + 1, Grid->ClientRect().Height()) << "another tall row would not fit";
  // Scrolling fits the rows that come; LinesPerRow is the least and MaxLinesPerRow the most.
  Data->MoveBy(15);
  EXPECT_EQ(Grid->RowHeights(Grid->Row()), Data->FieldByName("ID")->AsInteger() % 2 ? tall : line);
  Grid->SetMaxLinesPerRow(2);
  EXPECT_EQ(Grid->RowHeights(Grid->Row()), Data->FieldByName("ID")->AsInteger() % 2 ? 2 * line : line);
  Grid->SetLinesPerRow(3);
  for (int r = 1; r < Grid->RowCount(); ++r) EXPECT_EQ(Grid->RowHeights(r), 3 * line) << "LinesPerRow above the most: " << r;
  EXPECT_THROW(Grid->SetMaxLinesPerRow(0), SysUtils::Exception);
  EXPECT_EQ(Grid->MaxLinesPerRow(), 2);
  Grid->SetLinesPerRow(1);
  Grid->SetAutoFitRows(false);
  for (int r = 1; r < Grid->RowCount(); ++r) EXPECT_EQ(Grid->RowHeights(r), line);
}

TEST_F(VerrGridTest, FittingRowsIsOneLayoutPassAndOneRecountPerChange) {
  Data->Close();
  Data->ClearRows();
  const std::string longMemo = Memo + " " + Memo + " " + Memo;
  for (int i = 1; i <= 40; ++i)
    Data->AppendRow({std::int64_t{i}, std::string("N") + std::to_string(i), i % 2 ? longMemo : std::string("short")});
  Open();
  Grid->SetBounds(0, 0, 400, 300);
  Grid->Columns()->Items(2)->SetWidth(120);
  std::int32_t line = Grid->DefaultRowHeight();
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    int Passes;               // layout passes and recounts it costs
    std::int32_t FirstLines;  // the first row's lines after it (a long memo)
  } cases[] = {
      {"fitting on", [&] { Grid->SetAutoFitRows(true); }, 1, 7},
      {"the same again", [&] { Grid->SetAutoFitRows(true); }, 0, 7},
      {"fewer lines at most", [&] { Grid->SetMaxLinesPerRow(3); }, 1, 3},
      {"fitting off", [&] { Grid->SetAutoFitRows(false); }, 1, 1},
      {"the most, unfitted", [&] { Grid->SetMaxLinesPerRow(4); }, 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int layouts = Grid->Layouts, recounts = Grid->RowRecounts();
    c.Change();
    EXPECT_EQ(Grid->Layouts - layouts, c.Passes);
    EXPECT_EQ(Grid->RowRecounts() - recounts, c.Passes);
    EXPECT_EQ(Grid->RowHeights(1), c.FirstLines * line);
    EXPECT_EQ(Grid->DataLink()->BufferCount(), Grid->RowCount() - 1);
  }
}

TEST_F(VerrGridTest, ARowFittedByHandKeepsItsHeightForItsRecordAcrossARefresh) {
  Open();
  std::int32_t line = Grid->DefaultRowHeight();
  Grid->Columns()->Items(2)->SetWidth(100);
  Grid->SetFocus();
  QApplication::processEvents();
  // A double click on the line below the second row, in the indicator column.
  TRect second = Grid->CellRect(0, 2);
  QTest::mouseDClick(Grid->QtSide().Surface(), Qt::LeftButton, {}, QPoint(5, second.Bottom));
  std::int32_t fitted = Grid->RowHeights(2);
  EXPECT_GT(fitted, line);
  EXPECT_EQ(Grid->RowHeights(1), line);
  Data->Refresh();
  EXPECT_EQ(Grid->RowHeights(2), fitted);
  // The record's row keeps the height where it goes.
  Data->First();
  Grid->DataLink()->DataSet()->MoveBy(0);
  Grid->SetBounds(0, 0, 400, 201);
  EXPECT_EQ(Grid->RowHeights(2), fitted);
  // Ctrl+Shift+F fits every row shown.
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Grid->RowHeights(1), fitted);
  // Closing forgets them.
  Data->Close();
  Data->Open();
  EXPECT_EQ(Grid->RowHeights(1), line);
  EXPECT_EQ(Grid->RowHeights(2), line);
}

namespace {
class VerrGridTextTest : public VerrGridTest, public ::testing::WithParamInterface<int> {
protected:
  CodePageTesting::TCodePageScope CodePage{GetParam()};
};
}  // namespace

INSTANTIATE_IN_BOTH_CODE_PAGES(VerrGridTextTest);

// In tall cells too a raw value shows the engine's characters greyed: a name on one line, a
// memo wrapped; in UTF-8 those beyond Windows-1252 are no raw values, and black.
TEST_P(VerrGridTextTest, TallCellsShowARawValueGreyed) {
  GridFixture::TCustomers customers(Form);
  customers.Table->Open();
  customers.Table->FieldByName("Email")->SetVisible(false);
  customers.Table->FieldByName("Age")->SetVisible(false);
  Grid->SetDataSource(nullptr);
  Source->SetDataSet(customers.Table);
  Grid->SetDataSource(Source);
  Grid->SetLinesPerRow(3);
  Grid->QtSide().Widget()->clearFocus();
  QApplication::processEvents();
  const QImage shot = Shot(Grid);
  const QString notes = QString::fromUtf8(reinterpret_cast<const char*>(GridFixture::TCustomers::NotesOf49.data()),
                                          GridFixture::TCustomers::NotesOf49.size());
  const bool beyond = !CodePageTesting::IsUtf8();  // raw in Windows-1252 only
  struct TCase {
    const char* Name;
    int Col, Row;
    QString Shown;
    UINT Flags;
    bool Raw;
  } cases[] = {
      {"a name beyond Windows-1252", 2, 2, QString::fromUtf8("Stanisław"), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, beyond},
      {"a memo beyond it", 3, 2, notes, DT_WORDBREAK | DT_NOPREFIX, beyond},
      {"bytes that are no UTF-8", 2, 3, QString::fromUtf8("Bj\uFFFDrn"), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QImage cell = CellOf(Grid, shot, c.Col, c.Row);
    Windows::TRect inner = Windows::Rect(2, 2, cell.width() - 2, cell.height() - 2);
    EXPECT_EQ(cell, TextPicture(cell.size(), inner, Grid->Color(), c.Raw ? Graphics::clGrayText : Graphics::clWindowText,
                                c.Shown, c.Flags));
    if (c.Raw)
      EXPECT_GT(GridFixture::Darkest(cell), 100);
    else
      EXPECT_LT(GridFixture::Darkest(cell), 60);
  }
}
