// The database grid and the multi-line grid against an in-memory dataset, painted offscreen
// with the style, the font and the scroll-bar metric pinned: the row sizing of the worked
// example, the recount after it, one line drawing as the platform's grid, the tall cells,
// editing in place, and the refused line counts.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "GraphicsQt.h"
#include "MemData.h"
#include "VerrGrid.h"

using DBGrids::TDBGrid;
using VerrGrid::TVerrDbGrid;
using namespace Windows;

namespace {

const std::string Memo = "The quick brown fox jumps over the lazy dog";

// Counts the layout passes and the OnDrawColumnCell calls.
class TCountingGrid : public TVerrDbGrid {
public:
  using TVerrDbGrid::TVerrDbGrid;
  int Layouts = 0;
  int Confirmations = 0;
  using TVerrDbGrid::DataLink;

protected:
  void LayoutChanged() override {
    ++Layouts;
    TVerrDbGrid::LayoutChanged();
  }
  bool ConfirmDelete() override {
    ++Confirmations;
    return true;
  }
};

class TDrawCounter : public System::TObject {
public:
  int Calls = 0;
  void Drawn(System::TObject*, const TRect&, std::int32_t, DBGrids::TColumn*, Grids::TGridDrawState) { ++Calls; }
};

// A form with the handlers that a designer's form file names.
class TGridForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TGridForm>("TGridForm", &Forms::TForm::StaticClassInfo())
        .Method<&TGridForm::GridColumnMoved>("GridColumnMoved")
        .Method<&TGridForm::GridDrawDataCell>("GridDrawDataCell")
        .Method<&TGridForm::GridEditButtonClick>("GridEditButtonClick")
        .Method<&TGridForm::GridEndDock>("GridEndDock")
        .Method<&TGridForm::GridStartDock>("GridStartDock");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TForm::TForm;
  std::vector<std::pair<int, int>> Moves;
  int DataCells = 0;
  void GridColumnMoved(System::TObject*, std::int32_t From, std::int32_t To) { Moves.emplace_back(From, To); }
  void GridDrawDataCell(System::TObject*, const TRect&, DB::TField*, Grids::TGridDrawState) { ++DataCells; }
  int EditButtonClicks = 0;
  void GridEditButtonClick(System::TObject*) { ++EditButtonClicks; }
  void GridEndDock(System::TObject*, System::TObject*, int, int) {}
  void GridStartDock(System::TObject*, Controls::TDragDockObject*&) {}
};

class VerrGridTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Forms::Application.Get();
    QApplication::setStyle("Fusion");
    SetSystemMetric(SM_CXVSCROLL, 16);
    SetSystemMetric(SM_CYHSCROLL, 16);
    DB::Initialization();
    Classes::RegisterClasses({&Forms::TForm::StaticClassInfo(), &MemData::TMemoryDataSet::StaticClassInfo(),
                              &DB::TDataSource::StaticClassInfo(), &Menus::TPopupMenu::StaticClassInfo()});
    DBGrids::Initialization();
    VerrGrid::Initialization();
  }
  void SetUp() override {
    Form = new Forms::TForm(&Owner);
    Form->SetName("Form1");
    Form->SetBounds(0, 0, 500, 400);
    Form->Font()->SetName("DejaVu Sans");
    Data = new MemData::TMemoryDataSet(Form);
    Data->SetName("Data1");
    Data->AddFieldDef("ID", DB::ftInteger);
    Data->AddFieldDef("Name", DB::ftString, 10);
    Data->AddFieldDef("Notes", DB::ftMemo);
    for (int i = 1; i <= 20; ++i)
      Data->AppendRow({std::int64_t{i}, std::string("Name & ") + std::to_string(i), Memo});
    Source = new DB::TDataSource(Form);
    Source->SetName("Source1");
    Source->SetDataSet(Data);
    Grid = new TCountingGrid(Form);
    Grid->SetName("Grid1");
    Grid->SetParent(Form);
    Grid->SetBounds(0, 0, 400, 200);
    Form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  }

  QImage Shot(Controls::TWinControl* Control) {
    return Control->QtSide().Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage CellOf(Grids::TCustomGrid* G, const QImage& Shot, int ACol, int ARow) {
    TRect r = G->CellRect(ACol, ARow);
    return Shot.copy(r.Left, r.Top, r.Width(), r.Height());
  }
  void Open() {
    Data->Open();
    Grid->SetDataSource(Source);
  }

  Classes::TComponent Owner{nullptr};
  Forms::TForm* Form = nullptr;
  MemData::TMemoryDataSet* Data = nullptr;
  DB::TDataSource* Source = nullptr;
  TCountingGrid* Grid = nullptr;
};

}  // namespace

TEST_F(VerrGridTest, ANewGridHasTheDefaultsAndOneBlankRow) {
  TVerrDbGrid fresh(nullptr);
  EXPECT_EQ(fresh.LinesPerRow(), 1);
  EXPECT_EQ(fresh.Options(), DBGrids::DefaultDBGridOptions);
  EXPECT_EQ(fresh.RowCount(), 2);
  EXPECT_EQ(fresh.FixedRows(), 1);
  EXPECT_EQ(fresh.FixedCols(), 1);
  EXPECT_EQ(fresh.ColWidths(0), 11);
  EXPECT_EQ(fresh.Columns()->Count(), 0);
}

TEST_F(VerrGridTest, TheWorkedExampleSizesTheRowsAndTheRecountKeepsThem) {
  Grid->Canvas()->SetFont(Grid->Font());
  ASSERT_EQ(Grid->Canvas()->TextHeight("Wg"), 13) << "the pinned font";
  Open();
  EXPECT_EQ(Grid->DefaultRowHeight(), 17);
  EXPECT_EQ(Grid->RowHeights(0), 18);
  int layouts = Grid->Layouts;
  Grid->SetLinesPerRow(3);
  EXPECT_EQ(Grid->Layouts, layouts + 1);
  EXPECT_EQ(Grid->RowHeights(0), 18);
  EXPECT_EQ(Grid->DefaultRowHeight(), 51);
  EXPECT_EQ(Grid->RowCount(), 4);  // (200 - 18) div 51 + 1
  for (int r = 1; r < Grid->RowCount(); ++r) EXPECT_EQ(Grid->RowHeights(r), 51);
  // The recount that followed: the link sees the rows shown, the current record among them.
  EXPECT_EQ(Grid->DataLink()->BufferCount(), 3);
  EXPECT_EQ(Grid->Row(), 1 + Grid->DataLink()->ActiveRecord());

  // Scrolling and resizing recount with the tall rows.
  for (int i = 0; i < 5; ++i) Data->Next();
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6);
  EXPECT_EQ(Grid->Row(), 3);
  Grid->SetBounds(0, 0, 400, 300);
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
  EXPECT_EQ(Grid->DataLink()->BufferCount(), Grid->RowCount() - 1);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6);

  // Without row lines both heights lose the line; without titles row 0 keeps its height.
  Grid->SetLinesPerRow(2);
  Grid->SetOptions(Grid->Options() - DBGrids::TDBGridOptions{DBGrids::dgRowLines, DBGrids::dgTitles});
  EXPECT_EQ(Grid->DefaultRowHeight(), 32);
  EXPECT_EQ(Grid->RowHeights(0), 17);
}

TEST_F(VerrGridTest, ALineCountBelowOneIsRefusedAndAFormFileHoldingOneFailsToRead) {
  for (int bad : {0, -1, INT32_MIN}) {
    try {
      Grid->SetLinesPerRow(bad);
      ADD_FAILURE() << bad;
    } catch (const SysUtils::Exception& e) {
      EXPECT_EQ(e.Message(), "LinesPerRow must be at least 1, not " + std::to_string(bad));
    }
    EXPECT_EQ(Grid->LinesPerRow(), 1);
  }
  Open();
  try {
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
    EXPECT_EQ(e.Message(), "Error reading Grid2.LinesPerRow: LinesPerRow must be at least 1, not 0");
  }
}

TEST_F(VerrGridTest, OneLineDrawsPixelForPixelAsTheDatabaseGridAndFiresTheEvent) {
  auto* plain = new TDBGrid(Form);
  plain->SetParent(Form);
  plain->SetBounds(0, 200, 400, 200);
  Open();
  plain->SetDataSource(Source);
  TDrawCounter counter;
  Grid->SetOnDrawColumnCell(System::MakeEvent<&TDrawCounter::Drawn>(&counter));
  Form->Widget()->setFocus();  // neither grid has the focus
  QApplication::processEvents();
  QImage mine = Shot(Grid), theirs = Shot(plain);
  EXPECT_EQ(mine, theirs);
  EXPECT_GT(counter.Calls, 0);
  EXPECT_EQ(CellOf(Grid, mine, 2, 1), CellOf(plain, theirs, 2, 1));

  // With three lines the event no longer fires: the grid paints the cells itself.
  Grid->SetLinesPerRow(3);
  counter.Calls = 0;
  Shot(Grid);
  EXPECT_EQ(counter.Calls, 0);
}

TEST_F(VerrGridTest, TallCellsWrapMemosCentreOtherFieldsAndShowTheSelection) {
  Open();
  Grid->SetLinesPerRow(3);
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);  // the Name column of the first record
  ASSERT_TRUE(Grid->Focused());
  QImage shot = Shot(Grid);
  // The cell as it must be: filled, text through DrawText in the 2-pixel inner rectangle.
  auto expected = [&](int ACol, int ARow, const std::string& Text, UINT Flags, bool Selected) {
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
  constexpr UINT OneLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, Wrapped = DT_WORDBREAK | DT_NOPREFIX;
  EXPECT_EQ(CellOf(Grid, shot, 1, 2), expected(1, 2, "2", OneLine, false));
  EXPECT_EQ(CellOf(Grid, shot, 3, 2), expected(3, 2, Memo, Wrapped, false));
  EXPECT_EQ(CellOf(Grid, shot, 2, 1), expected(2, 1, "Name & 1", OneLine, true));

  // Without the focus the selection does not show, unless it always shows.
  Grid->QtSide().Widget()->clearFocus();
  QApplication::processEvents();
  EXPECT_EQ(CellOf(Grid, Shot(Grid), 2, 1), expected(2, 1, "Name & 1", OneLine, false));
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgAlwaysShowSelection});
  TRect r = Grid->CellRect(2, 1);
  EXPECT_EQ(Shot(Grid).pixelColor(r.Left + 1, r.Top + 1), Graphics::ColorToQColor(Graphics::clHighlight));
}

TEST_F(VerrGridTest, EditingInPlacePostsOnLeavingTheRowAndEscCancels) {
  Open();
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);
  QWidget* widget = Grid->QtSide().Widget();
  QTest::keyClicks(widget, "B");
  ASSERT_TRUE(Grid->EditorMode());
  EXPECT_EQ(Data->State(), DB::dsEdit);
  QWidget* editor = Grid->InplaceEditor()->QtSide().Widget();
  QTest::keyClicks(editor, "ob");
  QTest::keyClick(editor, Qt::Key_Down);  // leaving the row posts
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->Row(0)[1], DB::TFieldValue(std::string("Bob")));
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 2);

  // A first Esc gives the cell its text back, a second cancels the record.
  QTest::keyClick(widget, Qt::Key_F2);
  ASSERT_TRUE(Grid->EditorMode());
  QTest::keyClicks(editor, "X");
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "X");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "Name & 2");
  EXPECT_EQ(Data->State(), DB::dsEdit);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->Row(1)[1], DB::TFieldValue(std::string("Name & 2")));

  // A value the field refuses keeps the user's text, and the record in edit.
  Grid->SetSelectedIndex(0);
  QTest::keyClicks(widget, "x");
  QTest::keyClicks(editor, "1");
  EXPECT_ANY_THROW(Data->Post());
  EXPECT_EQ(Data->State(), DB::dsEdit);
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "x1");
  Data->Cancel();

  // No editor on a memo: typing there leaves it as it is.
  Grid->SetSelectedIndex(2);
  QTest::keyClicks(widget, "zz");
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->FieldByName("Notes")->AsString(), Memo);
}

namespace {
// Refuses every post as an engine would, and notes the messages the application shows.
class TRefusal : public System::TObject {
public:
  void BeforePost(DB::TDataSet*) { throw DB::EDatabaseError("UNIQUE constraint failed: people.name"); }
  void Shown(System::TObject*, const SysUtils::Exception& E) { Messages += E.Message() + "|"; }
  std::string Messages;
};
}  // namespace

TEST_F(VerrGridTest, AFailedPostShowsTheMessageAndKeepsTheEdit) {
  Open();
  TRefusal refusal;
  Data->SetBeforePost(System::MakeEvent<&TRefusal::BeforePost>(&refusal));
  Forms::TApplication* app = Forms::Application.Get();
  app->SetOnException(System::MakeEvent<&TRefusal::Shown>(&refusal));
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);
  QTest::keyClicks(Grid->QtSide().Widget(), "A");
  ASSERT_TRUE(Grid->EditorMode());
  QWidget* editor = Grid->InplaceEditor()->QtSide().Widget();
  QTest::keyClicks(editor, "nn");
  QTest::keyClick(editor, Qt::Key_Down);
  app->SetOnException({});
  EXPECT_EQ(refusal.Messages, "UNIQUE constraint failed: people.name|");
  EXPECT_EQ(Data->State(), DB::dsEdit);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 1);  // still on the record
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "Ann");
  EXPECT_TRUE(Grid->EditorMode());
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "Ann");
  Data->SetBeforePost({});
  QTest::keyClick(editor, Qt::Key_Down);  // the engine takes it now
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->Row(0)[1], DB::TFieldValue(std::string("Ann")));
}

TEST_F(VerrGridTest, DownOnTheLastRecordAppendsAndCtrlDeleteAsksFirst) {
  Open();
  Grid->SetFocus();
  QApplication::processEvents();
  QWidget* widget = Grid->QtSide().Widget();
  QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 20);
  QTest::keyClick(widget, Qt::Key_Down);
  EXPECT_EQ(Data->State(), DB::dsInsert);
  QTest::keyClick(widget, Qt::Key_Up);  // the untouched record goes
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->RowCount(), 20);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 20);

  Grid->SetReadOnly(true);  // no appending into a read-only grid
  QTest::keyClick(widget, Qt::Key_Down);
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  Grid->SetReadOnly(false);

  QTest::keyClick(widget, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Grid->Confirmations, 1);
  EXPECT_EQ(Data->RowCount(), 19);

  // The in-memory dataset knows its record numbers: the scroll bar shows the position, and
  // moving its thumb moves the dataset.
  auto* bar = static_cast<QAbstractScrollArea*>(widget)->verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 18);
  EXPECT_EQ(bar->value(), Data->RecNo() - 1);
  bar->setValue(4);
  EXPECT_EQ(Data->RecNo(), 5);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Data->RecNo(), 6);
  EXPECT_EQ(bar->value(), 5);
  // A click on a row's cell moves there, record and column.
  TRect r = Grid->CellRect(2, 2);
  int second = Data->RecNo() - (Grid->Row() - 1) + 1;  // the record of the second data row
  QTest::mouseClick(Grid->QtSide().Surface(), Qt::LeftButton, {}, QPoint(r.Left + 3, r.Top + 3));
  EXPECT_EQ(Grid->Col(), 2);
  EXPECT_EQ(Grid->Row(), 2);
  EXPECT_EQ(Data->RecNo(), second);
}

TEST_F(VerrGridTest, DefaultColumnsAreNotStoredAndGivenOnesAreReadBack) {
  Open();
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
  EXPECT_TRUE(grid->IsColumnsStored());
  ASSERT_EQ(grid->Columns()->Count(), 1);
  EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "Who");
  EXPECT_EQ(grid->ColWidths(1), 90);

  Classes::TMemoryStream out;
  Classes::WriteComponentToStream(form, out, true);
  EXPECT_NE(out.DataString().find("Title.Caption = 'Who'"), std::string::npos) << out.DataString();
  EXPECT_NE(out.DataString().find("LinesPerRow = 2"), std::string::npos);
}

TEST_F(VerrGridTest, RegistersOnThePalettePageVerrtools) {
  VerrGrid::Register();
  bool found = false;
  for (const Classes::TPaletteEntry& e : Classes::RegisteredComponents())
    if (e.ComponentClass == &TVerrDbGrid::StaticClassInfo()) found = e.Page == "Verrtools";
  EXPECT_TRUE(found);
  EXPECT_EQ(Classes::GetClass("TVerrDbGrid"), &TVerrDbGrid::StaticClassInfo());
}

// A form file as a form designer writes it for a database grid, with the properties of
// its titles, the controls' newer ones and the grid's events, reads and is written back the same.
TEST_F(VerrGridTest, ADesignersFormFileWithTitlesAnchorsAndConstraintsReadsAndWritesBack) {
  const std::string grid =
      "  object DBGrid1: TDBGrid\r\n"
      "    Left = 8\r\n"
      "    Top = 8\r\n"
      "    Width = 300\r\n"
      "    Height = 150\r\n"
      "    Anchors = [akLeft, akTop, akRight, akBottom]\r\n"
      "    BiDiMode = bdLeftToRight\r\n"
      "    Columns = <\r\n"
      "      item\r\n"
      "        Alignment = taRightJustify\r\n"
      "        FieldName = 'ID'\r\n"
      "        Title.Alignment = taCenter\r\n"
      "        Title.Caption = 'Number'\r\n"
      "        Title.Color = clYellow\r\n"
      "        Title.Font.Charset = DEFAULT_CHARSET\r\n"
      "        Title.Font.Color = clRed\r\n"
      "        Title.Font.Height = -16\r\n"
      "        Title.Font.Name = 'DejaVu Sans'\r\n"
      "        Title.Font.Style = [fsBold]\r\n"
      "        Width = 60\r\n"
      "      end\r\n"
      "      item\r\n"
      "        ButtonStyle = cbsEllipsis\r\n"
      "        DropDownRows = 3\r\n"
      "        Expanded = False\r\n"
      "        FieldName = 'Name'\r\n"
      "        ImeMode = imClose\r\n"
      "        PickList.Strings = (\r\n"
      "          'Anna'\r\n"
      "          'Bob')\r\n"
      "        PopupMenu = GridMenu\r\n"
      "      end>\r\n"
      "    Constraints.MaxHeight = 400\r\n"
      "    Constraints.MinHeight = 100\r\n"
      "    Constraints.MinWidth = 200\r\n"
      "    DragKind = dkDock\r\n"
      "    ImeMode = imDisable\r\n"
      "    ImeName = 'Japanese'\r\n"
      "    ParentBiDiMode = False\r\n"
      "    TabOrder = 0\r\n"
      "    OnColumnMoved = GridColumnMoved\r\n"
      "    OnDrawDataCell = GridDrawDataCell\r\n"
      "    OnEditButtonClick = GridEditButtonClick\r\n"
      "    OnEndDock = GridEndDock\r\n"
      "    OnStartDock = GridStartDock\r\n"
      "  end\r\n"
      "  object GridMenu: TPopupMenu\r\n"
      "  end\r\n";
  TGridForm form(nullptr);
  Classes::TMemoryStream written;
  Classes::WriteComponentToStream(form, written, true);
  std::string empty(written.DataString());
  std::size_t end = empty.rfind("end");
  ASSERT_NE(end, std::string::npos);
  std::string text = empty.substr(0, end) + grid + empty.substr(end);

  Classes::TMemoryStream stream;
  stream.WriteBuffer(text);
  stream.SetPosition(0);
  TGridForm read(nullptr);
  Classes::ReadComponentFromStream(stream, read);
  auto* g = dynamic_cast<TDBGrid*>(read.FindComponent("DBGrid1"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Anchors(), (Controls::TAnchors{Controls::akLeft, Controls::akTop, Controls::akRight, Controls::akBottom}));
  EXPECT_EQ(g->Constraints()->MinWidth(), 200);
  EXPECT_EQ(g->DragKind(), Controls::dkDock);
  EXPECT_EQ(g->ImeName(), "Japanese");
  EXPECT_FALSE(g->ParentBiDiMode());
  DBGrids::TColumnTitle* title = g->Columns()->Items(0)->Title();
  EXPECT_EQ(title->Alignment(), Classes::taCenter);
  EXPECT_EQ(title->Color(), Graphics::clYellow);
  EXPECT_EQ(title->Font()->Height(), -16);
  EXPECT_EQ(g->Columns()->Items(1)->Title()->Color(), g->FixedColor()) << "the grid's until given";
  EXPECT_TRUE(g->OnColumnMoved());
  DBGrids::TColumn* name = g->Columns()->Items(1);
  EXPECT_EQ(name->ButtonStyle(), DBGrids::cbsEllipsis);
  ASSERT_EQ(name->PickList()->Strings().Count(), 2);
  EXPECT_EQ(name->PickList()->Strings()[1], "Bob");
  EXPECT_EQ(name->PopupMenu(), read.FindComponent("GridMenu"));

  Classes::TMemoryStream out;
  Classes::WriteComponentToStream(read, out, true);
  EXPECT_EQ(std::string(out.DataString()), text);

  // The binary form holds the same.
  Classes::TMemoryStream binary;
  Classes::WriteComponentToStream(read, binary, false);
  binary.SetPosition(0);
  TGridForm again(nullptr);
  Classes::ReadComponentFromStream(binary, again);
  Classes::TMemoryStream againText;
  Classes::WriteComponentToStream(again, againText, true);
  EXPECT_EQ(std::string(againText.DataString()), text);

  // The column lets go of a menu that goes.
  delete read.FindComponent("GridMenu");
  EXPECT_EQ(name->PopupMenu(), nullptr);
}

TEST_F(VerrGridTest, TitlesArePaintedInTheirOwnColourFontAndAlignment) {
  Open();
  DBGrids::TColumn* id = Grid->Columns()->Items(0);
  id->SetWidth(120);
  id->Title()->SetColor(Graphics::clYellow);
  id->Title()->SetAlignment(Classes::taRightJustify);
  id->Title()->Font()->SetColor(Graphics::clRed);
  id->Title()->Font()->SetHeight(-20);
  EXPECT_FALSE(Grid->IsColumnsStored()) << "the default columns, changed, are still the default ones";
  QApplication::processEvents();
  QImage shot = Shot(Grid);
  QImage title = CellOf(Grid, shot, 1, 0);
  QImage other = CellOf(Grid, shot, 2, 0);
  EXPECT_EQ(QColor(title.pixel(1, 1)), QColor(255, 255, 0));
  EXPECT_EQ(QColor(other.pixel(1, 1)), Graphics::ColorToQColor(Grid->FixedColor())) << "the grid's until given";
  // The red text lies in the right half, and the row is as tall as the larger font needs.
  int left = title.width(), right = -1;
  for (int y = 0; y < title.height(); ++y)
    for (int x = 0; x < title.width(); ++x)
      if (QColor c(title.pixel(x, y)); c.red() > 200 && c.green() < 80) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, 0) << "no red text";
  EXPECT_GT(left, title.width() / 2);
  // The platform's grid makes its title row as tall as the largest title font needs (the
  // multi-line grid sizes it from TitleFont alone).
  TDBGrid plain(Form);
  plain.SetParent(Form);
  plain.SetDataSource(Source);
  plain.Columns()->Items(1)->Title()->Font()->SetHeight(-20);
  plain.Canvas()->SetFont(plain.Columns()->Items(1)->Title()->Font());
  EXPECT_EQ(plain.RowHeights(0), plain.Canvas()->TextHeight("Wg") + 4 + 1);
}

TEST_F(VerrGridTest, MultiSelectTakesRowsByClicksAndKeysAndPaintsThem) {
  Open();
  DBGrids::TDBGridOptions options = Grid->Options();
  options.Include(DBGrids::dgMultiSelect);
  Grid->SetOptions(options);
  DBGrids::TBookmarkList& rows = *Grid->SelectedRows();
  QWidget* surface = Grid->QtSide().Surface();
  QWidget* widget = Grid->QtSide().Widget();
  auto click = [&](int Row, Qt::KeyboardModifiers Modifiers) {
    TRect r = Grid->CellRect(2, Row);
    QTest::mouseClick(surface, Qt::LeftButton, Modifiers, QPoint(r.Left + 5, r.Top + 3));
  };
  auto selectedIds = [&] {
    std::string ids;
    for (int i = 0; i < rows.Count(); ++i) {
      DB::TBookmark b = rows.Items(i);
      Data->GotoBookmark(b);
      ids += std::to_string(Data->FieldByName("ID")->AsInteger()) + " ";
    }
    return ids;
  };
  click(2, {});
  click(4, Qt::ControlModifier);
  EXPECT_EQ(rows.Count(), 2);
  EXPECT_TRUE(rows.CurrentRowSelected());
  click(4, Qt::ControlModifier);
  EXPECT_FALSE(rows.CurrentRowSelected()) << "a second Ctrl+click takes the row out";
  click(5, Qt::ShiftModifier);
  EXPECT_EQ(rows.Count(), 4) << "rows 2 to 5";

  click(1, {});
  EXPECT_EQ(rows.Count(), 1) << "a plain click starts again";
  QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(rows.Count(), 3) << "back over a row takes it out";
  QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(rows.Count(), 3) << "Ctrl moves without changing the selection";

  // The selected rows show it with the focus elsewhere; the others do not.
  Form->SetFocus();
  Grid->Invalidate();
  QApplication::processEvents();
  QImage shot = Shot(Grid);
  QColor highlight = Graphics::ColorToQColor(Graphics::clHighlight);
  EXPECT_EQ(QColor(CellOf(Grid, shot, 3, 2).pixel(1, 1)), highlight);
  EXPECT_NE(QColor(CellOf(Grid, shot, 3, 5).pixel(1, 1)), highlight);

  std::string ids = selectedIds();
  EXPECT_EQ(ids, "1 2 3 ");
  // Ctrl+Delete of a selected record takes it out of the selection too.
  Data->First();
  Grid->SetFocus();
  QTest::keyClick(widget, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Grid->Confirmations, 1);
  EXPECT_EQ(rows.Count(), 2);
  rows.Delete();
  EXPECT_EQ(rows.Count(), 0);
  Data->First();
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 4) << "the selected records deleted";
  QTest::keyClick(widget, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_Down);
  EXPECT_EQ(rows.Count(), 0) << "a plain move starts again";
  options.Exclude(DBGrids::dgMultiSelect);
  rows.SetCurrentRowSelected(true);
  Grid->SetOptions(options);
  EXPECT_EQ(rows.Count(), 0) << "switching it off forgets the selection";
}

TEST_F(VerrGridTest, DraggingATitleMovesTheColumnAndTellsOfIt) {
  TGridForm* form = new TGridForm(&Owner);
  form->SetBounds(0, 0, 500, 300);
  auto* grid = new TDBGrid(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 400, 200);
  grid->SetOnColumnMoved(System::MakeEvent<&TGridForm::GridColumnMoved>(form));
  Data->Open();
  grid->SetDataSource(Source);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  QWidget* surface = grid->QtSide().Surface();
  auto drag = [&](int From, int To) {
    TRect a = grid->CellRect(From, 0), b = grid->CellRect(To, 0);
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(a.Left + a.Width() / 2, a.Top + 3));
    QTest::mouseMove(surface, QPoint(b.Left + b.Width() / 2, b.Top + 3));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(b.Left + b.Width() / 2, b.Top + 3));
  };
  // OnDrawDataCell is for the default columns' cells.
  grid->SetOnDrawDataCell(System::MakeEvent<&TGridForm::GridDrawDataCell>(form));
  grid->Repaint();
  EXPECT_GT(form->DataCells, 0);

  drag(1, 3);
  ASSERT_EQ(form->Moves.size(), 1u);
  EXPECT_EQ(form->Moves[0], std::make_pair(0, 2));
  EXPECT_EQ(grid->Columns()->Items(2)->FieldName(), "ID") << "the default columns follow the moved field";
  EXPECT_EQ(Data->Fields(2)->FieldName(), "ID");
  EXPECT_FALSE(grid->IsColumnsStored());

  // Given columns move themselves.
  grid->Columns()->Add()->SetFieldName("Name");
  grid->Columns()->Add()->SetFieldName("Notes");
  drag(2, 1);
  ASSERT_EQ(form->Moves.size(), 2u);
  int cells = form->DataCells;
  grid->Repaint();
  EXPECT_EQ(form->DataCells, cells) << "given columns draw no data cells through it";
  EXPECT_EQ(grid->Columns()->Items(0)->FieldName(), "Notes");
  EXPECT_EQ(Data->Fields(0)->FieldName(), "Name") << "the fields stay";

  // Ctrl+Enter on a column with an ellipsis button is a click on it; elsewhere it is not.
  grid->SetOnEditButtonClick(System::MakeEvent<&TGridForm::GridEditButtonClick>(form));
  grid->Columns()->Items(1)->SetButtonStyle(DBGrids::cbsEllipsis);
  grid->SetFocus();
  QApplication::processEvents();
  grid->SetSelectedIndex(1);
  QTest::keyClick(grid->QtSide().Widget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(form->EditButtonClicks, 1);
  grid->SetSelectedIndex(0);
  QTest::keyClick(grid->QtSide().Widget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(form->EditButtonClicks, 1);
}
