// The database grid against an in-memory dataset, painted offscreen with the style, the font
// and the scroll-bar metric pinned: editing in place, the keys, deleting after the question,
// the columns and their titles in form files and on the screen, the multiple selection, the
// indicator's marks and moving a column by its title.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "CodePages.h"
#include "FormData.h"
#include "GraphicsQt.h"
#include "GridFixture.h"

using DBGrids::TDBGrid;
using namespace Windows;

namespace {

using GridFixture::Memo;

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

class DBGridsTest : public GridFixture::TGridTest<TDBGrid> {
protected:
  void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
    Grid->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(Grid->QtSide().Widget(), Key, Modifiers);
  }
};

// Refuses every post as an engine would, and notes the messages the application shows.
class TRefusal : public System::TObject {
public:
  void BeforePost(DB::TDataSet*) { throw DB::EDatabaseError("UNIQUE constraint failed: people.name"); }
  void Shown(System::TObject*, const SysUtils::Exception& E) { Messages += E.Message() + "|"; }
  std::string Messages;
};
}  // namespace

TEST_F(DBGridsTest, EditingInPlacePostsOnLeavingTheRowAndEscCancels) {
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

TEST_F(DBGridsTest, AFailedPostShowsTheMessageAndKeepsTheEdit) {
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

TEST_F(DBGridsTest, DownOnTheLastRecordAppendsAndCtrlDeleteAsksFirst) {
  VclTestSupport::TDialogsScript dialogs;
  dialogs->Answers.push_back(Controls::mrOk);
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
  ASSERT_EQ(dialogs->Boxes.size(), 1u);
  EXPECT_EQ(dialogs->Boxes[0].Text, "Delete record?");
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

// A form file as a form designer writes it for a database grid, with the properties of
// its titles, the controls' newer ones and the grid's events, reads and is written back the same.
TEST_F(DBGridsTest, ADesignersFormFileWithTitlesAnchorsAndConstraintsReadsAndWritesBack) {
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

TEST_F(DBGridsTest, TitlesArePaintedInTheirOwnColourFontAndAlignment) {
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

TEST_F(DBGridsTest, MultiSelectTakesRowsByClicksAndKeysAndPaintsThem) {
  VclTestSupport::TDialogsScript dialogs;
  dialogs->Answers.push_back(Controls::mrOk);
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
  EXPECT_EQ(dialogs->Boxes.size(), 1u);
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

TEST_F(DBGridsTest, DraggingATitleMovesTheColumnAndTellsOfIt) {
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

// Ctrl+Delete asks "Delete record?" only where dgConfirmDelete says so, and deletes on OK.
TEST_F(DBGridsTest, CtrlDeleteAsksFirstOnlyWithConfirmDelete) {
  Open();
  const struct {
    const char* Name;
    bool Confirm;
    Controls::TModalResult Answer;
    std::size_t Asked;
    int RowsLeft;
  } cases[] = {
      {"asked, and OK", true, Controls::mrOk, 1, 19},
      {"asked, and Cancel", true, Controls::mrCancel, 1, 19},
      {"not asked", false, Controls::mrCancel, 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    VclTestSupport::TDialogsScript dialogs;
    dialogs->Answers.push_back(c.Answer);
    DBGrids::TDBGridOptions options = DBGrids::DefaultDBGridOptions;
    if (!c.Confirm) options.Exclude(DBGrids::dgConfirmDelete);
    Grid->SetOptions(options);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs->Boxes.size(), c.Asked);
    if (c.Asked) {
      EXPECT_EQ(dialogs->Boxes[0].Text, "Delete record?");
      EXPECT_EQ(dialogs->Boxes[0].Type, Dialogs::mtConfirmation);
      EXPECT_EQ(dialogs->Boxes[0].Buttons, Dialogs::mbOKCancel);
    }
    EXPECT_EQ(Data->RowCount(), c.RowsLeft);
  }
}

// Bookmarks hold only while the dataset stays open: closing it forgets the selection.
TEST_F(DBGridsTest, TheSelectionIsForgottenWhenTheDataSetCloses) {
  Open();
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgMultiSelect});
  DBGrids::TBookmarkList& rows = *Grid->SelectedRows();
  rows.SetCurrentRowSelected(true);
  Data->Next();
  rows.SetCurrentRowSelected(true);
  ASSERT_EQ(rows.Count(), 2);
  Data->Close();
  Data->Open();
  EXPECT_EQ(rows.Count(), 0);
  EXPECT_FALSE(rows.CurrentRowSelected());
}

// The indicator column's marks in black pixels: a triangle on the current record, an I-beam
// while it is edited, an asterisk while one is inserted, and a dot on each selected row.
TEST_F(DBGridsTest, TheIndicatorMarksTheCurrentRecordByItsStateAndTheSelectedRows) {
  Open();
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgMultiSelect});
  auto marks = [&](int ARow) {
    Grid->Repaint();
    QImage cell = CellOf(Grid, Shot(Grid), 0, ARow);
    int black = 0;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x)
        if (QColor c(cell.pixel(x, y)); c.red() < 16 && c.green() < 16 && c.blue() < 16) ++black;
    return black;
  };
  constexpr int Triangle = 7 + 5 + 3 + 1, IBeam = 11 + 5 + 5 - 2, Asterisk = 7 + 7 - 1 + 8, Dot = 3 * 3;
  EXPECT_EQ(marks(1), Triangle);
  EXPECT_EQ(marks(2), 0);
  Data->Edit();
  EXPECT_EQ(marks(1), IBeam);
  Data->Cancel();
  Data->Insert();
  EXPECT_EQ(marks(Grid->Row()), Asterisk);
  Data->Cancel();
  Data->First();
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  EXPECT_EQ(marks(1), Dot + Triangle) << "the dot beside the triangle";
  Data->Next();
  EXPECT_EQ(marks(1), Dot);
  EXPECT_EQ(marks(2), Triangle);
}

// A column's font is the grid's, and its title's the grid's TitleFont, until it is given its
// own; a given one stays when the grid's changes.
TEST_F(DBGridsTest, ColumnsAndTitlesTakeTheGridsFontsUntilGivenTheirOwn) {
  Open();
  DBGrids::TColumn* id = Grid->Columns()->Items(0);
  DBGrids::TColumn* name = Grid->Columns()->Items(1);
  Grid->Font()->SetHeight(-15);
  EXPECT_EQ(id->Font()->Height(), -15);
  EXPECT_EQ(id->Title()->Font()->Height(), -15) << "the title font follows the grid's while it is not given";
  EXPECT_FALSE(id->IsFontStored());

  name->Font()->SetName("Liberation Sans");
  Grid->TitleFont()->SetStyle({Graphics::fsBold});
  name->Title()->Font()->SetColor(Graphics::clRed);
  Grid->Font()->SetHeight(-17);
  Grid->TitleFont()->SetHeight(-19);
  EXPECT_EQ(id->Font()->Height(), -17);
  EXPECT_EQ(name->Font()->Height(), -15) << "given its own, the column keeps it";
  EXPECT_EQ(name->Font()->Name(), "Liberation Sans");
  EXPECT_TRUE(name->IsFontStored());
  EXPECT_EQ(id->Title()->Font()->Height(), -19);
  EXPECT_TRUE(id->Title()->Font()->Style().Contains(Graphics::fsBold));
  EXPECT_EQ(name->Title()->Font()->Height(), -15);
  EXPECT_TRUE(name->Title()->IsFontStored());

  // A copy of a column that has none of its own takes the grid's.
  DBGrids::TColumn* added = Grid->Columns()->Add();
  added->Assign(id);
  EXPECT_EQ(added->Font()->Height(), -17);
  EXPECT_FALSE(added->IsFontStored());
}

// ---- Text beyond the code page

namespace {
class DBGridsTextTest : public DBGridsTest, public ::testing::WithParamInterface<int> {
protected:
  CodePageTesting::TCodePageScope CodePage{GetParam()};
};

}  // namespace

INSTANTIATE_IN_BOTH_CODE_PAGES(DBGridsTextTest);

// Typed into a cell: what the code page holds goes into the field, what it lacks is refused
// with a tip that names it, and the rest of the value stays.
TEST_P(DBGridsTextTest, TypingWhatTheCodePageLacksIsRefusedVisibly) {
  Open();
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);
  QToolTip::hideText();
  // The first character starts the editor; one the code page lacks starts nothing.
  VclTestSupport::Type(QString::fromUtf8("Ł"));
  if (CodePageTesting::IsUtf8()) {
    ASSERT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->InplaceEditor()->Text(), CodePageTesting::Text(u8"Ł"));
    EXPECT_EQ(Data->State(), DB::dsEdit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Grid->SetEditorMode(false);
  } else {
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains("U+0141")) << QToolTip::text().toStdString();
    EXPECT_FALSE(Grid->EditorMode());
  }
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "Name & 1");

  QToolTip::hideText();
  VclTestSupport::Type(QString::fromUtf8("Jöhn–Ł"));
  EXPECT_EQ(QToolTip::isVisible(), !CodePageTesting::IsUtf8());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // leaving the row posts
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->Row(0)[1], DB::TFieldValue(CodePageTesting::Text(CodePageTesting::IsUtf8() ? u8"Jöhn–Ł" : u8"Jöhn–")));
}

// A raw value shows the characters the engine holds, greyed, and no editor opens on it: not
// by F2, not by typing, not by moving onto it with the editor open.
TEST_P(DBGridsTextTest, ARawValueIsDrawnAsTheEngineHoldsItGreyedAndNeverEdited) {
  GridFixture::TCustomers customers(Form);
  customers.Table->Open();
  // The columns that fit: number, name and age.
  customers.Table->FieldByName("Email")->SetVisible(false);
  customers.Table->FieldByName("Notes")->SetVisible(false);
  Grid->SetDataSource(nullptr);
  Source->SetDataSet(customers.Table);
  Grid->SetDataSource(Source);
  Grid->SetFocus();
  QApplication::processEvents();
  DB::TField* name = customers.Table->FieldByName("FirstName");
  DB::TField* age = customers.Table->FieldByName("Age");
  customers.Table->Last();
  ASSERT_TRUE(name->IsRawValue());
  ASSERT_TRUE(age->IsRawValue());
  EXPECT_EQ(name->AsString(), "Bj\xF6rn") << "AsString is the engine's bytes";
  customers.Table->First();
  QApplication::processEvents();

  const QImage shot = Shot(Grid);
  const Windows::UINT left = Windows::DT_SINGLELINE | Windows::DT_NOPREFIX, right = left | Windows::DT_RIGHT;
  struct TCase {
    const char* Name;
    int Col, Row;
    bool Raw;
    QString Shown;
    Windows::UINT Format;
  } cases[] = {
      {"a name of the code page", 2, 1, false, QString::fromUtf8("Zoë"), left},
      {"a name beyond Windows-1252", 2, 2, !CodePageTesting::IsUtf8(), QString::fromUtf8("Stanisław"), left},
      {"bytes that are no UTF-8", 2, 3, true, QString::fromUtf8("Bj\uFFFDrn"), left},
      {"a word in an integer column", 3, 3, true, QStringLiteral("abc"), right},
      {"a number", 3, 1, false, QStringLiteral("30"), right},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QImage cell = CellOf(Grid, shot, c.Col, c.Row);
    Windows::TRect inner = Windows::Rect(2, 2, cell.width() - 2, cell.height() - 2);
    EXPECT_EQ(cell, TextPicture(cell.size(), inner, Grid->Color(), c.Raw ? Graphics::clGrayText : Graphics::clWindowText,
                                c.Shown, c.Format));
    if (c.Raw)
      EXPECT_GT(GridFixture::Darkest(cell), 100);
    else
      EXPECT_LT(GridFixture::Darkest(cell), 60);
  }

  // F2 and typing open nothing on a raw value; the record stays as it was.
  customers.Table->Last();
  Grid->SetSelectedIndex(1);
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_F2);
  EXPECT_FALSE(Grid->EditorMode());
  QTest::keyClicks(Grid->QtSide().Widget(), "x");
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(customers.Table->State(), DB::dsBrowse);
  EXPECT_EQ(name->AsString(), "Bj\xF6rn");

  // An editor open on a value it can show closes when the record under it is raw.
  customers.Table->First();
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_F2);
  ASSERT_TRUE(Grid->EditorMode());
  customers.Table->Last();
  EXPECT_FALSE(Grid->EditorMode());
}
