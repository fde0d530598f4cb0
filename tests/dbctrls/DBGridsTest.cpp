// The database grid against an in-memory dataset, painted offscreen with the style, the font
// and the scroll-bar metric pinned: editing in place, the keys, deleting after the question,
// the columns and their titles in form files and on the screen, the multiple selection, the
// indicator's marks and moving a column by its title.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CodePages.h"
#include "FormData.h"
#include "GraphicsQt.h"
#include "Clipbrd.h"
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
      "    ExtraOptions = [dgxMemoCells, dgxCheckBoxes, dgxTitleSort]\r\n"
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
  EXPECT_EQ(g->ExtraOptions(), (DBGrids::TDBGridExtraOptions{DBGrids::dgxMemoCells, DBGrids::dgxCheckBoxes, DBGrids::dgxTitleSort}));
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

// ---- The extra options

TEST(DBGridsText, TabSeparatedValuesQuoteWhatWouldBreakARowAndParseBack) {
  struct TCase {
    const char* Name;
    std::string Value, Written;
  } cases[] = {
      {"plain", "Anna Berg", "Anna Berg"},
      {"a tab", "a\tb", "\"a\tb\""},
      {"line breaks", "one\r\ntwo", "\"one\r\ntwo\""},
      {"a quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"empty", "", ""},
  };
  std::string table;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DBGrids::TabSeparatedValue(c.Value), c.Written);
    table += c.Written + "\t" + c.Written + "\r\n";
  }
  auto rows = DBGrids::ParseTabSeparated(table);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], (std::vector<std::string>{cases[i].Value, cases[i].Value}));
  // LF or CR alone end a row too; a last line without its break is a row.
  EXPECT_EQ(DBGrids::ParseTabSeparated("a\tb\nc\rd"),
            (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}, {"d"}}));
}

TEST(DBGridsText, LineBreaksAreMarkedAndKeptOrJoined) {
  EXPECT_EQ(DBGrids::MarkLineBreaks("a\r\nb\nc\rd", true), "a\xB6\r\nb\xB6\r\nc\xB6\r\nd");
  EXPECT_EQ(DBGrids::MarkLineBreaks("a\r\nb\nc", false), "a\xB6 b\xB6 c");
  EXPECT_EQ(DBGrids::MarkLineBreaks("no break", false), "no break");
}

namespace {
// A dataset with a boolean and a binary blob beside the fixture's fields.
MemData::TMemoryDataSet* FlagsData(Forms::TForm* Form) {
  auto* data = new MemData::TMemoryDataSet(Form);
  data->AddFieldDef("ID", DB::ftInteger);
  data->AddFieldDef("Active", DB::ftBoolean);
  data->AddFieldDef("Notes", DB::ftMemo);
  data->AddFieldDef("Data", DB::ftBlob);
  data->AppendRow({std::int64_t{1}, std::int64_t{1}, std::string("one\r\ntwo"), std::string("BM\x01\x02", 4)});
  data->AppendRow({std::int64_t{2}, std::int64_t{0}, std::string("short"), std::string()});
  data->AppendRow({std::int64_t{3}, DB::TFieldValue{}, std::string(), std::string("xyz")});
  return data;
}
}  // namespace

TEST_F(DBGridsTest, OffByDefaultTheExtrasChangeNoPixel) {
  Open();
  Grid->SetFocus();
  QApplication::processEvents();
  QImage before = Shot(Grid);
  Grid->SetExtraOptions({DBGrids::dgxBlobViewer, DBGrids::dgxClipboard, DBGrids::dgxColumnChooser});
  QApplication::processEvents();
  EXPECT_EQ(Shot(Grid), before) << "options that paint nothing of their own";
  Grid->SetExtraOptions({DBGrids::dgxMemoCells});
  QApplication::processEvents();
  QImage memo = Shot(Grid);
  EXPECT_NE(CellOf(Grid, memo, 3, 1), CellOf(Grid, before, 3, 1)) << "the memo's text instead of (MEMO)";
  EXPECT_EQ(CellOf(Grid, memo, 2, 1), CellOf(Grid, before, 2, 1));
  // The text is cut off: the count stands at the cell's right end, in grey.
  QImage cell = CellOf(Grid, memo, 3, 1);
  int grey = 0;
  for (int x = cell.width() / 2; x < cell.width(); ++x)
    for (int y = 0; y < cell.height(); ++y) {
      QColor c(cell.pixel(x, y));
      grey += c.red() == c.green() && c.green() == c.blue() && c.red() >= 96 && c.red() <= 176;
    }
  EXPECT_GT(grey, 10);
  Grid->SetExtraOptions({});
  QApplication::processEvents();
  EXPECT_EQ(Shot(Grid), before);
}

TEST_F(DBGridsTest, CheckBoxesTurnOverByClickAndSpaceThroughTheEditAndPost) {
  auto* flags = FlagsData(Form);
  flags->Open();
  Source->SetDataSet(flags);
  Grid->SetDataSource(Source);
  Grid->SetFocus();
  QApplication::processEvents();
  QImage plain = Shot(Grid);
  Grid->SetExtraOptions({DBGrids::dgxCheckBoxes});
  QApplication::processEvents();
  QImage boxes = Shot(Grid);
  EXPECT_NE(CellOf(Grid, boxes, 2, 1), CellOf(Grid, plain, 2, 1));
  EXPECT_NE(CellOf(Grid, boxes, 2, 1), CellOf(Grid, boxes, 2, 2)) << "checked and unchecked differ";
  EXPECT_NE(CellOf(Grid, boxes, 2, 2), CellOf(Grid, boxes, 2, 3)) << "and null is grey";

  Grid->SetSelectedIndex(1);
  QWidget* widget = Grid->QtSide().Widget();
  QTest::keyClick(widget, Qt::Key_Space);
  EXPECT_EQ(flags->State(), DB::dsEdit);
  EXPECT_FALSE(flags->FieldByName("Active")->AsBoolean());
  EXPECT_FALSE(Grid->EditorMode()) << "no text editor on a check box";
  QTest::keyClick(widget, Qt::Key_Down);  // leaving the row posts
  EXPECT_EQ(flags->State(), DB::dsBrowse);
  EXPECT_EQ(flags->Row(0)[1], DB::TFieldValue(std::int64_t{0}));
  // A click on the box of the third row: a null turns checked.
  TRect r = Grid->CellRect(2, 3);
  QPoint centre(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  QTest::mouseClick(Grid->QtSide().Surface(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(flags->FieldByName("ID")->AsInteger(), 3);
  EXPECT_TRUE(flags->FieldByName("Active")->AsBoolean());
  flags->Post();
  // A read-only grid turns nothing.
  Grid->SetReadOnly(true);
  QTest::keyClick(widget, Qt::Key_Space);
  EXPECT_EQ(flags->State(), DB::dsBrowse);
}

TEST_F(DBGridsTest, TheMemoEditorMakesLinesPostsWithCtrlEnterAndEscUndoes) {
  Open();
  Grid->SetExtraOptions({DBGrids::dgxMemoCells});
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(2);
  QWidget* widget = Grid->QtSide().Widget();
  QTest::keyClick(widget, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(Grid->MemoEditing());
  QWidget* memo = Grid->MemoEditor()->QtSide().Widget();
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Return);  // a new line, not the end
  EXPECT_TRUE(Grid->MemoEditing());
  QTest::keyClicks(memo, "More");
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(Grid->MemoEditing());
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->Row(0)[2], DB::TFieldValue(Memo + "\r\nMore"));

  // Alt+Enter opens it too; Esc leaves the memo as it was and the record in browse.
  QTest::keyClick(widget, Qt::Key_Return, Qt::AltModifier);
  ASSERT_TRUE(Grid->MemoEditing());
  QTest::keyClicks(memo, "junk");
  EXPECT_EQ(Data->State(), DB::dsEdit);
  QTest::keyClick(memo, Qt::Key_Escape);
  EXPECT_FALSE(Grid->MemoEditing());
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  EXPECT_EQ(Data->FieldByName("Notes")->AsString(), Memo + "\r\nMore");

  // Without the option Ctrl+Enter opens nothing.
  Grid->SetExtraOptions({});
  QTest::keyClick(widget, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(Grid->MemoEditing());

  // A grid that goes while its memo is being edited writes nothing and does not fail.
  Grid->SetExtraOptions({DBGrids::dgxMemoCells});
  QTest::keyClick(widget, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(Grid->MemoEditing());
  QTest::keyClicks(memo, "gone");
  delete Grid;
  Grid = nullptr;
  EXPECT_EQ(Data->FieldByName("Notes")->AsString(), Memo + "\r\nMore");
}

TEST_F(DBGridsTest, CopiesTheSelectedRowsWithTheirTitlesOrTheCell) {
  Open();
  Grid->SetExtraOptions({DBGrids::dgxClipboard});
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipbrd::Clipboard().AsText(), "Name & 1");
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgMultiSelect});
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  Data->MoveBy(2);
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  Data->Edit();
  Data->FieldByName("Notes")->SetAsString("two\tparts");
  Data->Post();
  EXPECT_EQ(Grid->SelectionAsText(), "ID\tName\tNotes\r\n1\tName & 1\t" + Memo + "\r\n3\tName & 3\t\"two\tparts\"\r\n");
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 3) << "back on its record";
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(DBGrids::ParseTabSeparated(Clipbrd::Clipboard().AsText()).size(), 3u);
}

TEST_F(DBGridsTest, ColumnStatesAreSavedByOwnerAndNameAndRestored) {
  QTemporaryDir dir;
  std::string file = dir.filePath("columns.ini").toStdString();
  {
    std::ofstream other(file);
    other << "; kept\n[Other.Grid]\nColumn1=10,1,x\n";
  }
  Open();
  Grid->Columns()->Items(1)->SetWidth(123);
  Grid->Columns()->Items(2)->SetVisible(false);
  Grid->SaveColumnStates(file);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[Other.Grid]\nColumn1=10,1,x\n"), std::string::npos) << "other grids' sections stay";
  EXPECT_NE(text.find("[Form1.Grid1]\nColumn1="), std::string::npos);
  EXPECT_NE(text.find(",0,Notes"), std::string::npos);

  // Another run: the fields in another order, the defaults again; restoring brings the
  // user's back.
  Grid->Columns()->Items(1)->SetWidth(50);
  Grid->Columns()->Items(2)->SetVisible(true);
  Data->FieldByName("Name")->SetIndex(0);
  EXPECT_EQ(Grid->Columns()->Items(0)->FieldName(), "Name");
  Grid->RestoreColumnStates(file);
  EXPECT_EQ(Grid->Columns()->Items(0)->FieldName(), "ID");
  EXPECT_EQ(Grid->Columns()->Items(1)->FieldName(), "Name");
  EXPECT_EQ(Grid->Columns()->Items(1)->Width(), 123);
  EXPECT_FALSE(Grid->Columns()->Items(2)->Visible());
  // A missing file or section changes nothing.
  Grid->RestoreColumnStates(dir.filePath("none.ini").toStdString());
  Grid->SetName("Grid2");
  Grid->RestoreColumnStates(file);
  EXPECT_EQ(Grid->Columns()->Items(1)->Width(), 123);
}

// Fitted widths: the title and the values the grid holds, capped, never narrower than the
// title; a width given (by the user's dragging, a program, a states file) stays.
TEST_F(DBGridsTest, FittedColumnsTakeTheirTitlesAndValuesUpToTheCapAndGivenWidthsStay) {
  Open();
  DBGrids::TDBGridColumns& columns = *Grid->Columns();
  columns.Items(1)->Title()->SetCaption("A long title of a column");
  columns.Items(2)->SetWidth(77);  // as a drag leaves it
  std::int32_t unfitted = columns.Items(0)->Width();
  Grid->FitColumnWidths(60);
  Graphics::TCanvas& canvas = *Grid->Canvas();
  canvas.SetFont(Grid->Font());
  std::int32_t widest = 0;
  for (int i = 1; i <= Grid->DataLink()->RecordCount(); ++i) widest = std::max(widest, canvas.TextWidth(std::to_string(i)));
  EXPECT_EQ(columns.Items(0)->Width(), std::max(canvas.TextWidth("ID"), widest) + 6);  // the numbers on the screen
  EXPECT_LT(columns.Items(0)->Width(), unfitted);
  EXPECT_EQ(columns.Items(1)->Width(), canvas.TextWidth("A long title of a column") + 6);
  EXPECT_GT(columns.Items(1)->Width(), 60);  // never narrower than the title
  EXPECT_EQ(columns.Items(2)->Width(), 77);
  EXPECT_EQ(Grid->ColWidths(3), 77);
  EXPECT_EQ(Grid->ColWidths(1), columns.Items(0)->Width());
  EXPECT_EQ(Grid->DataLink()->ActiveRecord(), 0);  // the current record as it was
  // Once fitted a width is the column's: fitting again changes nothing.
  Grid->FitColumnWidths(20);
  EXPECT_EQ(columns.Items(1)->Width(), canvas.TextWidth("A long title of a column") + 6);

  // The cap: the names on another grid, wider than their title.
  auto* other = new TDBGrid(Form);
  other->SetParent(Form);
  other->SetBounds(0, 200, 400, 150);
  other->SetDataSource(Source);
  std::int32_t cap = canvas.TextWidth("Name") + 10;
  ASSERT_GT(canvas.TextWidth("Name & 1"), cap);
  other->FitColumnWidths(cap);
  EXPECT_EQ(other->Columns()->Items(1)->Width(), cap);
}

TEST_F(DBGridsTest, ColumnMenusPickListsButtonsAndTitlesOfSeveralLines) {
  Open();
  Grid->SetFocus();
  QApplication::processEvents();
  std::int32_t oneLine = Grid->RowHeights(0);
  Grid->Columns()->Items(0)->Title()->SetCaption("Num-\r\nber");
  EXPECT_EQ(Grid->RowHeights(0), oneLine) << "one line until the option";
  Grid->SetExtraOptions({DBGrids::dgxMultiLineTitles, DBGrids::dgxColumnChooser});
  EXPECT_GT(Grid->RowHeights(0), oneLine + 10);

  // The title's context menu lists the columns; choosing one hides it, but never the last.
  QWidget* surface = Grid->QtSide().Surface();
  auto rightClick = [&](int ACol, int ARow) {
    TRect r = Grid->CellRect(ACol, ARow);
    QPoint at(r.Left + 3, r.Top + 3);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
    QApplication::sendEvent(Grid->QtSide().Widget(), &e);
  };
  rightClick(2, 0);
  Menus::TPopupMenu* chooser = nullptr;
  for (int i = 0; i < Grid->ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<Menus::TPopupMenu*>(Grid->Components(i))) chooser = menu;
  ASSERT_TRUE(chooser);
  ASSERT_EQ(chooser->Items()->Count(), 3);
  EXPECT_EQ(chooser->Items()->Items(0)->Caption(), "Num- ber");
  EXPECT_TRUE(chooser->Items()->Items(2)->Checked());
  chooser->Items()->Items(2)->Click();
  EXPECT_FALSE(Grid->Columns()->Items(2)->Visible());
  chooser->Items()->Items(1)->Click();
  chooser->Items()->Items(0)->Click();
  EXPECT_TRUE(Grid->Columns()->Items(0)->Visible()) << "the last column shown stays";

  // A column's own menu shows on its cells.
  Grid->Columns()->Items(1)->SetVisible(true);
  auto* menu = new Menus::TPopupMenu(Form);
  int popups = 0;
  struct TCounter : System::TObject {
    int* Count;
    void Popped(System::TObject*) { ++*Count; }
  } counter;
  counter.Count = &popups;
  menu->SetOnPopup(System::MakeEvent<&TCounter::Popped>(&counter));
  Grid->Columns()->Items(1)->SetPopupMenu(menu);
  rightClick(2, 1);
  EXPECT_EQ(popups, 1);
  rightClick(1, 1);
  EXPECT_EQ(popups, 1) << "not on another column";
  QApplication::processEvents();

  // A pick list: the drop-down button on the focused cell, the list under the editor, and
  // the choice written as typing would.
  DBGrids::TColumn* name = Grid->Columns()->Items(1);
  name->PickList()->Strings().Add("Anna");
  name->PickList()->Strings().Add("Bob");
  Grid->SetSelectedIndex(1);
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(Grid->EditorMode());
  EXPECT_TRUE(Grid->InplaceEditor()->DroppedDown());
  EXPECT_LT(Grid->InplaceEditor()->Width(), Grid->CellRect(2, Grid->Row()).Width()) << "the button stays beside it";
  QApplication::processEvents();
  Grid->InplaceEditor()->CloseUp(true);  // the first choice
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "Anna");
  EXPECT_EQ(Data->State(), DB::dsEdit);
  QTest::keyClick(Grid->InplaceEditor()->QtSide().Widget(), Qt::Key_Down);
  EXPECT_EQ(Data->Row(0)[1], DB::TFieldValue(std::string("Anna")));

  // An ellipsis button: a click on it calls OnEditButtonClick.
  struct TClicks : System::TObject {
    int Count = 0;
    void Clicked(System::TObject*) { ++Count; }
  } clicks;
  Grid->SetOnEditButtonClick(System::MakeEvent<&TClicks::Clicked>(&clicks));
  name->SetButtonStyle(DBGrids::cbsEllipsis);
  Grid->SetFocus();
  QApplication::processEvents();
  TRect cell = Grid->CellRect(Grid->Col(), Grid->Row());
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(cell.Right - 4, cell.Top + cell.Height() / 2));
  EXPECT_EQ(clicks.Count, 1);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(cell.Left + 4, cell.Top + cell.Height() / 2));
  EXPECT_EQ(clicks.Count, 1) << "the rest of the cell is no button";
}

TEST_F(DBGridsTest, TheBlobViewerShowsHexAndTextLoadsAFileAndFollowsItsRecord) {
  EXPECT_EQ(DBGrids::TBlobViewer::HexLines(std::string("BM\x01", 3)),
            (std::vector<std::string>{"00000000  42 4D 01" + std::string(3 * 13 + 1, ' ') + "  |BM.|"}));
  EXPECT_EQ(DBGrids::TBlobViewer::HexLines(std::string(17, 'a')).size(), 2u);
  auto* flags = FlagsData(Form);
  flags->Open();
  Source->SetDataSet(flags);
  Grid->SetDataSource(Source);
  Grid->SetExtraOptions({DBGrids::dgxBlobViewer});
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(3);
  TRect r = Grid->CellRect(Grid->Col(), Grid->Row());
  QTest::mouseDClick(Grid->QtSide().Surface(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
  DBGrids::TBlobViewer* viewer = nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* v = dynamic_cast<DBGrids::TBlobViewer*>(Form->Components(i))) viewer = v;
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->Data(), std::string("BM\x01\x02", 4));
  EXPECT_FALSE(viewer->IsPicture());
  EXPECT_EQ(viewer->Mode(), DBGrids::TBlobViewer::vmHex);

  QTemporaryDir dir;
  std::string file = dir.filePath("value.bin").toStdString();
  viewer->SaveToFile(file);
  EXPECT_EQ(std::filesystem::file_size(file), 4u);
  {
    std::ofstream out(file, std::ios::binary);
    out << "new bytes";
  }
  viewer->LoadFromFile(file);
  EXPECT_EQ(flags->State(), DB::dsEdit);
  EXPECT_EQ(flags->FieldByName("Data")->AsString(), "new bytes");
  EXPECT_EQ(viewer->Data(), "new bytes");
  flags->Post();
  EXPECT_THROW(viewer->LoadFromFile(dir.filePath("missing").toStdString()), SysUtils::Exception);
  EXPECT_EQ(flags->FieldByName("Data")->AsString(), "new bytes");
  // Moving to another record closes it.
  flags->Next();
  EXPECT_FALSE(viewer->Visible());
  QApplication::processEvents();
}

TEST_F(DBGridsTest, TypingInAReadOnlyColumnSearchesAndF3FindsTheNext) {
  Data->Close();
  Data->ClearRows();
  for (const char* name : {"Anna", "Bert", "anton", "Berit", "Carl", "Annika"})
    Data->AppendRow({std::int64_t{Data->RowCount() + 1}, std::string(name), std::string()});
  Open();
  Grid->SetExtraOptions({DBGrids::dgxIncrementalSearch});
  Grid->Columns()->Items(1)->SetReadOnly(true);
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(1);
  QWidget* widget = Grid->QtSide().Widget();
  QApplication::processEvents();
  QImage before = Shot(Grid);
  QTest::keyClicks(widget, "b");
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "Bert");
  QTest::keyClicks(widget, "eri");
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "Berit");
  EXPECT_EQ(Grid->SearchText(), "beri");
  QTest::keyClicks(widget, "x");  // no record starts so: the text and the record stay
  EXPECT_EQ(Grid->SearchText(), "beri");
  // What was typed stands in the focused column's title, in the hint colours, as it would
  // be drawn there; the other titles stay.
  QApplication::processEvents();
  QImage searching = Shot(Grid);
  TRect title = Grid->CellRect(2, 0), inner = title;
  InflateRect(inner, -2, -2);
  Graphics::TBitmap expected;
  expected.SetSize(title.Width(), title.Height());
  expected.Canvas()->Brush()->SetColor(Graphics::clInfoBk);
  expected.Canvas()->FillRect(Rect(0, 0, title.Width(), title.Height()));
  expected.Canvas()->SetFont(Grid->Columns()->Items(1)->Title()->Font());
  expected.Canvas()->Font()->SetColor(Graphics::clInfoText);
  TRect at = Rect(2, 2, inner.Width() + 2, inner.Height() + 2);
  DrawText(expected.Canvas()->Handle(), "beri", at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  QImage typed = expected.Image().convertToFormat(QImage::Format_RGB32);
  QImage shown = CellOf(Grid, searching, 2, 0);
  int differing = 0;
  // Inside the cell's raised edge.
  for (int y = 2; y < shown.height() - 2; ++y)
    for (int x = 2; x < inner.Width() / 2; ++x) differing += shown.pixel(x, y) != typed.pixel(x, y);
  EXPECT_LT(differing, 3 * title.Height()) << "the text in the title's left half, beside the bar after it";
  EXPECT_EQ(CellOf(Grid, searching, 1, 0), CellOf(Grid, before, 1, 0));
  QTest::keyClick(widget, Qt::Key_Escape);
  EXPECT_EQ(Grid->SearchText(), "");
  QApplication::processEvents();
  EXPECT_EQ(CellOf(Grid, Shot(Grid), 2, 0), CellOf(Grid, before, 2, 0)) << "the caption again";
  QTest::keyClicks(widget, "an");
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 6) << "the next after Berit, ignoring case";
  QTest::keyClick(widget, Qt::Key_F3);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 1) << "round past the last";
  QTest::keyClick(widget, Qt::Key_F3);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 3);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  // In a column that can be edited typing edits, unless Ctrl+F started a search.
  QTest::keyClick(widget, Qt::Key_Escape);
  Grid->SetSelectedIndex(0);
  QTest::keyClick(widget, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(widget, "5");
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 5);
  EXPECT_EQ(Data->State(), DB::dsBrowse);
  QTest::keyClick(widget, Qt::Key_Escape);
  QTest::keyClicks(widget, "4");
  EXPECT_TRUE(Grid->EditorMode());
}

TEST_F(DBGridsTest, PastingRowsWritesThemAllInOneTransactionOrNothing) {
  Open();
  Grid->SetExtraOptions({DBGrids::dgxClipboard});
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->PasteText("Name\tID\r\nNew one\t21\r\n\"Two\tparts\"\t22\r\n");
  ASSERT_EQ(Data->RowCount(), 22);
  EXPECT_EQ(Data->Row(20)[0], DB::TFieldValue(std::int64_t{21}));
  EXPECT_EQ(Data->Row(21)[1], DB::TFieldValue(std::string("Two\tparts")));
  EXPECT_EQ(Data->State(), DB::dsBrowse);

  // A value the field refuses: nothing of the paste is written, and the message says where.
  std::string message;
  try {
    Grid->PasteText("ID\tName\r\n23\tFine\r\nx24\tRefused\r\n");
  } catch (const DB::EDatabaseError& e) {
    message = e.Message();
  }
  EXPECT_NE(message.find("record 2, field ID"), std::string::npos) << message;
  EXPECT_EQ(Data->RowCount(), 22);
  EXPECT_EQ(Data->State(), DB::dsBrowse);

  // Over the selected records, as many rows as there are; the title line may be left out,
  // the values then go to the columns from the focused one on.
  Grid->SetOptions(Grid->Options() + DBGrids::TDBGridOptions{DBGrids::dgMultiSelect});
  Data->First();
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  Data->Next();
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  Grid->SetSelectedIndex(1);
  Grid->PasteText("First\tone\r\nSecond\ttwo\r\n");
  EXPECT_EQ(Data->Row(0)[1], DB::TFieldValue(std::string("First")));
  EXPECT_EQ(Data->Row(1)[2], DB::TFieldValue(std::string("two")));
  EXPECT_THROW(Grid->PasteText("a\tb\r\n"), DB::EDatabaseError) << "one row for two selected";
  // One value goes into the focused cell, as typing it would.
  Grid->SelectedRows()->Clear();
  Clipbrd::Clipboard().SetAsText("Single");
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Data->State(), DB::dsEdit);
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "Single");
  Data->Cancel();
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

// The editor of a memo's lines refuses what the code page lacks, typed or pasted, as the
// line edit does; it opens on no raw value.
TEST_P(DBGridsTextTest, TheMemoEditorRefusesWhatTheCodePageLacksAndOpensOnNoRawValue) {
  Open();
  Grid->SetExtraOptions({DBGrids::dgxMemoCells});
  Grid->SetFocus();
  QApplication::processEvents();
  Grid->SetSelectedIndex(2);
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(Grid->MemoEditing());
  QWidget* memo = Grid->MemoEditor()->QtSide().Widget();
  QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
  QToolTip::hideText();
  VclTestSupport::Type(QString::fromUtf8("Zażółć"));
  EXPECT_EQ(QToolTip::isVisible(), !CodePageTesting::IsUtf8());
  QApplication::clipboard()->setText(QString::fromUtf8(" gęślą"));
  QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(Grid->MemoEditing());
  EXPECT_EQ(Data->Row(0)[2],
            DB::TFieldValue(CodePageTesting::Text(CodePageTesting::IsUtf8() ? u8"Zażółć gęślą" : u8"Zaó")));

  // Customer 49's notes are raw in Windows-1252: no editor.
  GridFixture::TCustomers customers(Form);
  customers.Table->Open();
  Grid->SetDataSource(nullptr);
  Source->SetDataSet(customers.Table);
  Grid->SetDataSource(Source);
  customers.Table->MoveBy(1);
  Grid->SetSelectedIndex(4);
  ASSERT_EQ(Grid->SelectedField()->FieldName(), "Notes");
  QTest::keyClick(Grid->QtSide().Widget(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Grid->MemoEditing(), CodePageTesting::IsUtf8());
}

TEST(DBGridsText, TitleClicksStepThroughTheSortOrders) {
  struct TCase {
    const char* Name;
    const char* Current;
    bool Adding;
    const char* Next;
  } cases[] = {
      {"unsorted: ascending", "", false, "Name"},
      {"ascending: descending", "name", false, "name DESC"},
      {"descending: the dataset's order", "NAME desc", false, ""},
      {"another column: this one alone", "ID DESC", false, "Name"},
      {"one of several: this one alone", "Name; ID", false, "Name"},
      {"shift: added", "ID DESC", true, "ID DESC; Name"},
      {"shift: turned", "Name, ID", true, "Name DESC; ID"},
      {"shift: taken out", "ID; Name DESC", true, "ID"},
      {"shift on nothing: ascending", " ; ", true, "Name"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DBGrids::NextSortFields(c.Current, "Name", c.Adding), c.Next);
  }
  EXPECT_EQ(DBGrids::ParseSortFields("a asc;b DESC , c"),
            (std::vector<DBGrids::TSortItem>{{"a", false}, {"b", true}, {"c", false}}));
}

namespace {
// Six people in a file, by a key in insertion order and names in another.
struct TSortedPeople {
  explicit TSortedPeople(Classes::TComponent* Owner) {
    Database = new SQLiteDB::TSQLiteDatabase(Owner);
    Database->SetFileName((Dir.path() + "/people.db").toStdString());
    Database->SetCreateIfMissing(true);
    Database->ExecSQL("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, score INTEGER)");
    Database->ExecSQL("INSERT INTO people VALUES (1, 'Delta', 2), (2, 'Alpha', 1), (3, 'Foxtrot', 2), "
                      "(4, 'Bravo', 1), (5, 'Echo', 2), (6, 'Charlie', 1)");
    Table = new SQLiteDB::TSQLiteTable(Owner);
    Table->SetDatabase(Database);
    Table->SetTableName("people");
  }
  std::string Ids() {
    std::string ids;
    DB::TBookmark at = Table->Bookmark();
    Table->DisableControls();
    for (Table->First(); !Table->Eof(); Table->Next()) ids += std::to_string(Table->FieldByName("id")->AsInteger());
    Table->GotoBookmark(at);
    Table->EnableControls();
    return ids;
  }
  QTemporaryDir Dir;
  SQLiteDB::TSQLiteDatabase* Database;
  SQLiteDB::TSQLiteTable* Table;
};

// The rows of the sort mark's area at a title's right end, as the widths of their dark runs.
std::vector<int> MarkRows(const QImage& Title) {
  std::vector<int> rows;
  for (int y = 0; y < Title.height(); ++y) {
    int dark = 0;
    for (int x = Title.width() - 12; x < Title.width(); ++x) dark += qGray(Title.pixel(x, y)) < 96;
    if (dark) rows.push_back(dark);
  }
  return rows;
}
}  // namespace

TEST_F(DBGridsTest, ATitleClickSortsAnSQLDataSetKeepsTheRecordAndMarksTheTitle) {
  TSortedPeople people(Form);
  Source->SetDataSet(people.Table);
  people.Table->Open();
  Grid->SetDataSource(Source);
  Grid->SetExtraOptions({DBGrids::dgxTitleSort});
  people.Table->MoveBy(2);  // Foxtrot
  QApplication::processEvents();
  QWidget* surface = Grid->QtSide().Surface();
  QImage plain = Shot(Grid);
  auto click = [&](int ACol, Qt::KeyboardModifiers Modifiers = {}) {
    TRect r = Grid->CellRect(ACol, 0);
    QTest::mouseClick(surface, Qt::LeftButton, Modifiers, QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2), 20);
    QApplication::processEvents();
  };
  struct TStep {
    const char* Name;
    int Col;
    Qt::KeyboardModifiers Modifiers;
    const char* Sort;
    const char* Ids;
    std::vector<int> Mark;  // of the name column's title
  } steps[] = {
      {"name ascending", 2, {}, "name", "246153", {1, 3, 5, 7}},
      {"name descending", 2, {}, "name DESC", "351642", {7, 5, 3, 1}},
      {"the table's order", 2, {}, "", "123456", {}},
      {"score, shift adds name", 3, {}, "score", "246135", {}},
      {"", 2, Qt::ShiftModifier, "score; name", "246153", {1, 3, 5, 7}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    click(s.Col, s.Modifiers);
    EXPECT_EQ(people.Table->SortFields(), s.Sort);
    EXPECT_EQ(people.Ids(), s.Ids);
    EXPECT_EQ(people.Table->FieldByName("name")->AsString(), "Foxtrot") << "the record stays current";
    QImage shot = Shot(Grid);
    std::vector<int> mark = MarkRows(CellOf(Grid, shot, 2, 0));
    if (s.Mark.empty())
      EXPECT_TRUE(mark.empty() || s.Col == 3);
    else
      EXPECT_EQ(std::vector<int>(mark.end() - 4, mark.end()), s.Mark);
  }
  // Back to the plain order: no mark anywhere, every pixel as before.
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(people.Table->SortFields(), "score; name DESC");
  click(2, Qt::ShiftModifier);
  click(3, Qt::ShiftModifier);
  click(3, Qt::ShiftModifier);
  EXPECT_EQ(people.Table->SortFields(), "");
  EXPECT_EQ(Shot(Grid), plain);

  // A drag from one title to another moves the column and sorts nothing; so does a press on
  // a title's line, which sizes it.
  TRect a = Grid->CellRect(2, 0), b = Grid->CellRect(3, 0);
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(a.Left + a.Width() / 2, a.Top + 3));
  QTest::mouseMove(surface, QPoint(b.Left + b.Width() / 2, b.Top + 3));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(b.Left + b.Width() / 2, b.Top + 3));
  EXPECT_EQ(people.Table->SortFields(), "");
  EXPECT_EQ(Grid->Columns()->Items(2)->FieldName(), "name");
  a = Grid->CellRect(2, 0);
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(a.Right - 1, a.Top + 3));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(a.Right + 9, a.Top + 3), 20);
  EXPECT_EQ(people.Table->SortFields(), "");

  // The sort goes into the columns' states and comes back from them; a field that went is
  // passed over.
  QTemporaryDir dir;
  std::string states = dir.filePath("columns.ini").toStdString();
  ASSERT_EQ(Grid->Columns()->Items(1)->FieldName(), "score") << "moved by the drag";
  Grid->Columns()->Items(1)->SetWidth(77);
  click(2);
  EXPECT_EQ(Grid->Columns()->Items(1)->FieldName(), "score") << "the order and the width kept through the sort";
  EXPECT_EQ(Grid->Columns()->Items(1)->Width(), 77);
  click(3, Qt::ShiftModifier);
  click(3, Qt::ShiftModifier);
  Grid->SaveColumnStates(states);
  std::ifstream in(states);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\nSort=score; name DESC\n"), std::string::npos) << text;
  for (int i = 0; i < 3; ++i) click(2);
  EXPECT_EQ(people.Table->SortFields(), "");
  Grid->RestoreColumnStates(states);
  EXPECT_EQ(people.Table->SortFields(), "score; name DESC");
  EXPECT_EQ(people.Table->FieldByName("name")->AsString(), "Foxtrot");
  {
    std::ofstream gone(states);
    gone << "[Form1.Grid1]\nSort=gone DESC; name\n";
  }
  Grid->RestoreColumnStates(states);
  EXPECT_EQ(people.Table->SortFields(), "name");
  click(3);
  click(3);
  EXPECT_EQ(people.Table->SortFields(), "");

  // Off, or on a dataset that cannot sort, a click does nothing.
  Grid->SetExtraOptions({});
  click(1);
  EXPECT_EQ(people.Table->SortFields(), "");
  Grid->SetExtraOptions({DBGrids::dgxTitleSort});
  Data->Open();
  Source->SetDataSet(Data);
  EXPECT_FALSE(Grid->CanSortBy(Grid->Columns()->Items(1)));
  Data->MoveBy(3);
  click(2);
  EXPECT_EQ(Data->FieldByName("ID")->AsInteger(), 4);
}
