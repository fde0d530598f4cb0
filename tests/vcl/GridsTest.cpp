// Grids: the owner-drawn grid's sizes and notifications, painting of every visible cell, the
// focus moved by keys, mouse and wheel, dragged row heights, scroll bars and its form data.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <optional>

#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "GraphicsQt.h"
#include "Grids.h"
#include "VclTestSupport.h"

using Grids::TGridDrawState;

namespace {

// Paints each cell in one colour from its place and notes what it was given.
class TTestGrid : public Grids::TCustomGrid {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestGrid>("TTestGrid", &TCustomGrid::StaticClassInfo())
        .Property("ColCount", &TTestGrid::ColCount, &TTestGrid::SetColCount).Default(5)
        .Property("RowCount", &TTestGrid::RowCount, &TTestGrid::SetRowCount).Default(5);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TCustomGrid::TCustomGrid;
  using TCustomGrid::MoveColRow;

  struct TCall {
    Windows::TRect Rect;
    TGridDrawState State;
    std::string FontName;
    Graphics::TColor Brush;
  };
  std::map<std::pair<int, int>, TCall> Drawn;
  std::string Log;

protected:
  void DrawCell(std::int32_t ACol, std::int32_t ARow, Windows::TRect ARect, TGridDrawState AState) override {
    Drawn[{ACol, ARow}] = {ARect, AState, Canvas()->Font()->Name(), Canvas()->Brush()->Color()};
    if (!DefaultDrawing()) {
      Canvas()->Brush()->SetColor(static_cast<Graphics::TColor>(0x100000 * ACol + 0x10 * ARow + 0x0808));
      Canvas()->FillRect(ARect);
    }
  }
  void SizeChanged(std::int32_t OldColCount, std::int32_t OldRowCount) override {
    Log += "size" + std::to_string(OldColCount) + "x" + std::to_string(OldRowCount) + " ";
  }
  void ColWidthsChanged() override {
    Log += "cols ";
    TCustomGrid::ColWidthsChanged();
  }
  void RowHeightsChanged() override {
    Log += "rows ";
    TCustomGrid::RowHeightsChanged();
  }
  bool SelectCell(std::int32_t ACol, std::int32_t ARow) override { return !(ACol == 3 && ARow == 3); }
};

std::pair<int, int> Cell(int ACol, int ARow) { return {ACol, ARow}; }

class GridsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Forms::Application.Get();
    VclTestSupport::TPinnedLook::Pin();
    Classes::RegisterClasses({&TTestGrid::StaticClassInfo(), &Forms::TForm::StaticClassInfo()});
  }
  static void TearDownTestSuite() { VclTestSupport::TPinnedLook::Unpin(); }
  void SetUp() override {
    Form = new Forms::TForm(&Owner);
    Form->SetBounds(0, 0, 400, 300);
    Grid = new TTestGrid(Form);
    Grid->SetName("Grid1");
    Grid->SetParent(Form);
    Grid->Font()->SetName("DejaVu Sans");
  }
  void ShowAndPaint() {
    Form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
    Grid->Drawn.clear();
    Grid->Repaint();
  }
  QImage Shot() { return Grid->QtSide().Surface()->grab().toImage(); }
  VclTestSupport::TListener Owner{nullptr};
  Forms::TForm* Form = nullptr;
  TTestGrid* Grid = nullptr;
};

}  // namespace

// What a form file that leaves a property out relies on: the platform's defaults; and where
// a new grid's focus and cells lie.
TEST_F(GridsTest, NewGridHasThePlatformsDefaults) {
  EXPECT_EQ(Grid->ColCount(), 5);
  EXPECT_EQ(Grid->RowCount(), 5);
  EXPECT_EQ(Grid->FixedCols(), 1);
  EXPECT_EQ(Grid->FixedRows(), 1);
  EXPECT_EQ(Grid->DefaultColWidth(), 64);
  EXPECT_EQ(Grid->DefaultRowHeight(), 24);
  EXPECT_EQ(Grid->GridLineWidth(), 1);
  EXPECT_EQ(Grid->Options().Bits(), 0x1Fu);
  EXPECT_EQ(Grid->ScrollBars(), Controls::ssBoth);
  EXPECT_EQ(Grid->BorderStyle(), Controls::bsSingle);
  EXPECT_TRUE(Grid->DefaultDrawing());
  EXPECT_EQ(Grid->Color(), Graphics::clWindow);
  EXPECT_EQ(Grid->FixedColor(), Graphics::clBtnFace);
  EXPECT_TRUE(Grid->TabStop());
  EXPECT_EQ(Grid->Col(), 1);
  EXPECT_EQ(Grid->Row(), 1);
  // 320 x 120: a two-pixel frame and both 16-pixel scroll bars (the cells need 325 x 125).
  EXPECT_EQ(Grid->ClientRect(), Windows::Rect(0, 0, 300, 100));
  EXPECT_EQ(Grid->VisibleColCount(), 3);
  EXPECT_EQ(Grid->VisibleRowCount(), 3);
}

TEST_F(GridsTest, CountsSizesAndTheirNotifications) {
  Grid->SetRowCount(2);
  Grid->SetColCount(2);
  Grid->SetFixedRows(0);
  EXPECT_EQ(Grid->Log, "size5x5 size5x2 ");
  EXPECT_EQ(Grid->Col(), 1);  // the first cell that is not fixed
  EXPECT_EQ(Grid->Row(), 0);
  EXPECT_THROW(Grid->SetFixedCols(2), Grids::EInvalidGridOperation);
  EXPECT_THROW(Grid->SetColWidths(2, 10), Grids::EInvalidGridOperation);
  EXPECT_EQ(Grid->ColWidths(7), 0);

  // Only a real change of one size tells; a new default always does, and resets each size.
  Grid->Log.clear();
  Grid->SetColWidths(1, 64);
  Grid->SetColWidths(1, 100);
  Grid->SetColWidths(1, 100);
  Grid->SetRowHeights(0, 48);
  EXPECT_EQ(Grid->Log, "cols rows ");
  Grid->SetDefaultColWidth(64);
  Grid->SetDefaultRowHeight(30);
  EXPECT_EQ(Grid->Log, "cols rows cols rows ");
  EXPECT_EQ(Grid->ColWidths(1), 64);
  EXPECT_EQ(Grid->RowHeights(0), 30);
  // New rows take the default.
  Grid->SetRowCount(4);
  EXPECT_EQ(Grid->RowHeights(3), 30);
  Grid->SetColCount(1);
  EXPECT_EQ(Grid->FixedCols(), 0);
}

TEST_F(GridsTest, OneUpdateTellsEachChangeOnceAtItsEnd) {
  auto pass = [](TTestGrid& G) {
    G.SetRowCount(8);
    G.SetRowCount(12);
    G.SetDefaultRowHeight(10);
    for (int r = 0; r < 12; ++r) G.SetRowHeights(r, 12 + r);
    G.SetColWidths(2, 20);
  };
  auto* plain = new TTestGrid(Form);
  plain->SetParent(Form);
  pass(*plain);
  Grid->Log.clear();
  Grid->BeginUpdate();
  Grid->BeginUpdate();
  pass(*Grid);
  Grid->EndUpdate();
  EXPECT_EQ(Grid->Log, "");
  // The values are there during the update; the view follows at its end, as it would have
  // followed each change.
  EXPECT_EQ(Grid->RowCount(), 12);
  EXPECT_EQ(Grid->RowHeights(11), 23);
  Grid->EndUpdate();
  EXPECT_EQ(Grid->Log, "size5x5 cols rows ");
  auto bar = [](TTestGrid* G) { return static_cast<QAbstractScrollArea*>(G->QtSide().Widget())->verticalScrollBar(); };
  EXPECT_EQ(bar(Grid)->maximum(), bar(plain)->maximum());
  EXPECT_EQ(bar(Grid)->isVisibleTo(Grid->QtSide().Widget()), bar(plain)->isVisibleTo(plain->QtSide().Widget()));
  EXPECT_GT(bar(Grid)->maximum(), 0);

  // Counts changed and changed back tell nothing of sizes; a failure inside still ends it.
  Grid->Log.clear();
  EXPECT_THROW(Grid->AsOneUpdate([&] {
    Grid->SetColCount(9);
    Grid->SetColCount(5);
    throw Grids::EInvalidGridOperation("stop");
  }),
               Grids::EInvalidGridOperation);
  EXPECT_FALSE(Grid->Updating());
  EXPECT_EQ(Grid->Log, "");
  Grid->SetRowCount(3);
  EXPECT_EQ(Grid->Log, "size5x12 ");
}

TEST_F(GridsTest, PaintsEveryVisibleCellWithTheControlsFontAndItsState) {
  Grid->Font()->SetName("DejaVu Sans");
  Grid->SetFixedColor(Graphics::clYellow);
  Grid->SetColor(Graphics::clWhite);
  ShowAndPaint();
  Grid->QtSide().Widget()->clearFocus();
  Grid->Drawn.clear();
  Grid->Repaint();
  // The client area is 300 x 100: columns 0 to 4 (the fifth partly) and rows 0 to 3 (the
  // fourth partly) are visible.
  EXPECT_EQ(Grid->Drawn.size(), 5u * 4u);
  const TTestGrid::TCall& fixed = Grid->Drawn[Cell(0, 2)];
  EXPECT_EQ(fixed.Rect, Windows::Rect(0, 50, 64, 74));
  EXPECT_EQ(fixed.State, TGridDrawState{Grids::gdFixed});
  EXPECT_EQ(fixed.FontName, "DejaVu Sans");
  EXPECT_EQ(fixed.Brush, Graphics::clYellow);
  EXPECT_EQ(Grid->Drawn[Cell(2, 1)].Rect, Windows::Rect(130, 25, 194, 49));
  // Not focused: the current cell is merely selected.
  EXPECT_EQ(Grid->Drawn[Cell(1, 1)].State, TGridDrawState{Grids::gdSelected});

  QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(10, 60), QColor(Qt::yellow));
  EXPECT_EQ(shot.pixelColor(140, 60), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(64, 60), QColor(Qt::black));       // the fixed column's line
  EXPECT_EQ(shot.pixelColor(194, 60), QColor(0xC0, 0xC0, 0xC0));  // the others' lines
  EXPECT_EQ(shot.pixelColor(140, 74), QColor(0xC0, 0xC0, 0xC0));

  Grid->SetFocus();
  QApplication::processEvents();
  Grid->Drawn.clear();
  Grid->Repaint();
  EXPECT_EQ(Grid->Drawn[Cell(1, 1)].State, TGridDrawState{Grids::gdFocused});
  shot = Shot();
  // The focus frame's corner is inverted white; the next pixel is not.
  EXPECT_EQ(shot.pixelColor(65, 25), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(66, 25), QColor(Qt::white));

  // Without the grid's own drawing the cells are the descendant's alone.
  Grid->SetDefaultDrawing(false);
  Grid->Repaint();
  EXPECT_EQ(Shot().pixelColor(140, 60), QColor(0x28, 0x08, 0x20));  // cell (2, 2)
}

TEST_F(GridsTest, FixedCellsStandOutIn3DWhileCtl3DIsOn) {
  Grid->SetFixedColor(Graphics::clYellow);
  ShowAndPaint();
  const QRgb light = Graphics::ColorToQColor(Graphics::clBtnHighlight).rgb();
  const QRgb shadow = Graphics::ColorToQColor(Graphics::clBtnShadow).rgb();
  const QRgb face = QColor(Qt::yellow).rgb();
  ASSERT_NE(light, shadow);
  // Cell (0, 2) lies at (0, 50)-(64, 74), the title cell (2, 0) at (130, 0)-(194, 24): light
  // on their top and left, shadow on their bottom and right, the face inside.
  struct TCase {
    int X, Y;
    QRgb Color;
  } cases[] = {{0, 60, light},  {30, 50, light},  {63, 60, shadow}, {30, 73, shadow}, {30, 60, face},
               {130, 12, light}, {160, 0, light}, {193, 12, shadow}, {160, 23, shadow}, {160, 12, face}};
  QImage shot = Shot();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ(shot.pixel(c.X, c.Y), c.Color);
  }
  // Flat without Ctl3D.
  Grid->SetCtl3D(false);
  Grid->Repaint();
  shot = Shot();
  EXPECT_EQ(shot.pixel(0, 60), face);
  EXPECT_EQ(shot.pixel(63, 60), face);
}

TEST_F(GridsTest, KeysMouseAndWheelMoveTheFocusAndScroll) {
  Grid->SetRowCount(20);
  ShowAndPaint();
  Grid->SetFocus();
  QApplication::processEvents();
  QWidget* area = Grid->QtSide().Widget();
  struct {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Col, Row, TopRow;
  } steps[] = {
      {"Down", Qt::Key_Down, Qt::NoModifier, 1, 2, 1},
      {"End", Qt::Key_End, Qt::NoModifier, 4, 2, 1},
      {"Down", Qt::Key_Down, Qt::NoModifier, 4, 3, 1},
      {"Down, scrolling: three rows fit", Qt::Key_Down, Qt::NoModifier, 4, 4, 2},
      {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 4, 7, 5},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 4, 19, 17},
      {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 1, 1, 1},
      {"Right", Qt::Key_Right, Qt::NoModifier, 2, 1, 1},
      {"Tab, not the grid's without goTabs", Qt::Key_Tab, Qt::NoModifier, 2, 1, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Name);
    QTest::keyClick(area, s.Key, s.Modifiers);
    EXPECT_EQ(Grid->Col(), s.Col);
    EXPECT_EQ(Grid->Row(), s.Row);
    EXPECT_EQ(Grid->TopRow(), s.TopRow);
  }
  EXPECT_EQ(Grid->QtSide().Widget()->findChild<QScrollBar*>() != nullptr, true);
  EXPECT_EQ(static_cast<QAbstractScrollArea*>(area)->verticalScrollBar()->value(), 0);

  // SelectCell may refuse a cell.
  Grid->MoveColRow(3, 3, true, true);
  EXPECT_EQ(Grid->Row(), 1);

  // A click on a cell focuses it; the wheel moves one row a notch.
  QWidget* surface = Grid->QtSide().Surface();
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(140, 60));
  EXPECT_EQ(Grid->Col(), 2);
  EXPECT_EQ(Grid->Row(), 2);
  QWheelEvent wheel(QPointF(140, 60), surface->mapToGlobal(QPointF(140, 60)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(surface, &wheel);
  EXPECT_EQ(Grid->Row(), 4);

  // The vertical scroll bar moves the view by rows.
  static_cast<QAbstractScrollArea*>(area)->verticalScrollBar()->setValue(6);
  EXPECT_EQ(Grid->TopRow(), 7);
  EXPECT_EQ(Grid->Row(), 4);
}

TEST_F(GridsTest, RowSizingDragsTheLineBelowAFixedCell) {
  Grid->SetOptions(Grid->Options() + Grids::TGridOptions{Grids::goRowSizing});
  ShowAndPaint();
  QWidget* surface = Grid->QtSide().Surface();
  Grid->Log.clear();
  // The line below row 1 lies at y = 49 in the fixed column.
  auto send = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent e(Type, At, surface->mapToGlobal(At), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Buttons, Qt::NoModifier);
    QApplication::sendEvent(surface, &e);
  };
  send(QEvent::MouseMove, QPoint(20, 49), Qt::NoButton);
  EXPECT_EQ(surface->cursor().shape(), Qt::SizeVerCursor);
  send(QEvent::MouseButtonPress, QPoint(20, 49), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(20, 60), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(20, 60), Qt::NoButton);
  EXPECT_EQ(Grid->RowHeights(1), 35);
  EXPECT_EQ(Grid->Log, "rows ");
  EXPECT_EQ(Grid->Row(), 1);  // sizing moved no focus
  // Away from the line the pointer is the control's again.
  send(QEvent::MouseMove, QPoint(20, 30), Qt::NoButton);
  EXPECT_NE(surface->cursor().shape(), Qt::SizeVerCursor);

  // Dragged far up, a row stops where its line can still be taken again; code may still
  // set it to nothing.
  send(QEvent::MouseButtonPress, QPoint(20, 60), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(20, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(20, 0), Qt::NoButton);
  EXPECT_EQ(Grid->RowHeights(1), 3);
  int line = Grid->CellRect(0, 1).Bottom;
  send(QEvent::MouseButtonPress, QPoint(20, line), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(20, line + 20), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(20, line + 20), Qt::NoButton);
  EXPECT_EQ(Grid->RowHeights(1), 23);
  Grid->SetRowHeights(1, 0);
  EXPECT_EQ(Grid->RowHeights(1), 0);
}

TEST_F(GridsTest, ChangedSizesAreWrittenAndReadAsLists) {
  Grid->SetColCount(3);
  Grid->SetColWidths(2, 30);
  FormData::TFormObject data = Classes::WriteComponentData(*Form);
  ASSERT_EQ(data.Children.size(), 1u);
  std::string names;
  std::optional<FormData::TFormValue> widths;  // the model's lists hand out copies
  for (const auto& p : data.Children[0].Properties) {
    names += p.Name + " ";
    if (p.Name == "ColWidths") widths = p.Value;
  }
  EXPECT_EQ(names, "Left Top Width Height ColCount ColWidths ");  // no RowHeights: unchanged
  ASSERT_TRUE(widths.has_value());
  ASSERT_EQ(widths->List.size(), 3u);
  EXPECT_EQ(widths->List[2].Integer, 30);

  VclTestSupport::TListener other(nullptr);
  auto* copy = new Forms::TForm(&other);
  copy->LoadFromData(data);
  auto* grid = static_cast<TTestGrid*>(copy->FindComponent("Grid1"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColCount(), 3);
  EXPECT_EQ(grid->ColWidths(2), 30);
  EXPECT_EQ(grid->ColWidths(1), 64);
}

namespace {

// A grid whose cells hold texts that its editor changes, and whose vertical scroll bar
// stands for a position of its own, as a database grid's does.
class TEditingGrid : public TTestGrid {
public:
  using TTestGrid::TTestGrid;
  std::map<std::pair<int, int>, std::string> Texts;
  std::string Changes;
  bool Modifiable = true;
  bool OwnScrollBar = false;
  int Position = 1;
  std::string Actions;
  using TCustomGrid::UpdateScrollBars;

protected:
  std::string GetEditText(std::int32_t ACol, std::int32_t ARow) override { return Texts[{ACol, ARow}]; }
  void SetEditText(std::int32_t ACol, std::int32_t ARow, const std::string& Value) override {
    Texts[{ACol, ARow}] = Value;
    Changes += Value + "|";
  }
  bool CanEditModify() override { return Modifiable; }
  bool GetVertScrollBarInfo(TScrollBarInfo& Info) const override {
    if (!OwnScrollBar) return false;
    Info = {2, 1, Position};
    return true;
  }
  void VertScrollAction(TScrollAction Action, std::int32_t At) override {
    const char* names[] = {"line-up", "line-down", "page-up", "page-down", "top", "bottom", "position"};
    Actions += std::string(names[Action]) + (Action == saPosition ? std::to_string(At) : "") + " ";
    Position = Action == saTop ? 0 : Action == saBottom ? 2 : Action == saPosition ? At : 1;
    UpdateScrollBars();
  }
};

}  // namespace

TEST_F(GridsTest, TheEditorStartsWithATypedCharacterAndGivesTheMovingKeysToTheGrid) {
  auto* grid = new TEditingGrid(Form);
  grid->SetParent(Form);
  grid->SetBounds(0, 0, 320, 120);
  grid->SetOptions(grid->Options() + Grids::TGridOptions{Grids::goEditing});
  grid->Texts[{1, 1}] = "old";
  Form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
  grid->SetFocus();
  QApplication::processEvents();

  // A character replaces the cell's text, which the editor shows over the cell.
  QTest::keyClicks(grid->QtSide().Widget(), "n");
  ASSERT_TRUE(grid->EditorMode());
  Grids::TInplaceEdit* editor = grid->InplaceEditor();
  ASSERT_TRUE(editor && editor->Focused());
  EXPECT_EQ(editor->BoundsRect(), grid->CellRect(1, 1));
  QTest::keyClicks(editor->QtSide().Widget(), "ew");
  EXPECT_EQ(editor->Text(), "new");
  EXPECT_TRUE(editor->Modified());
  EXPECT_EQ(grid->Changes, "n|ne|new|");

  // Enter ends the editing; the grid has the focus again and neither left nor entered it.
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Return);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_FALSE(editor->Visible());
  EXPECT_TRUE(grid->Focused());

  // F2 shows the cell's text; a refused change leaves it; Down goes to the grid, which moves.
  grid->Modifiable = false;
  QTest::keyClick(grid->QtSide().Widget(), Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(editor->Text(), "new");
  QTest::keyClicks(editor->QtSide().Widget(), "xy");
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Backspace);
  EXPECT_EQ(editor->Text(), "new");
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Down);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(grid->Changes, "n|ne|new|");

  // Right at the end of the text moves to the next cell; within the text it moves the caret.
  grid->Modifiable = true;
  grid->Texts[{1, 2}] = "ab";
  QTest::keyClick(grid->QtSide().Widget(), Qt::Key_F2);
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Home);
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Right);
  EXPECT_EQ(grid->Col(), 1);
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_End);
  QTest::keyClick(editor->QtSide().Widget(), Qt::Key_Right);
  EXPECT_EQ(grid->Col(), 2);
}

TEST_F(GridsTest, AVerticalScrollBarOfItsOwnReportsTheUsersActions) {
  auto* grid = new TEditingGrid(Form);
  grid->SetParent(Form);
  grid->SetBounds(0, 0, 320, 120);
  grid->SetRowCount(2);  // the rows fit: without a bar of its own the grid shows none
  grid->OwnScrollBar = true;
  grid->UpdateScrollBars();
  auto* bar = static_cast<QAbstractScrollArea*>(grid->QtSide().Widget())->verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 2);
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(grid->ClientRect().Width(), 320 - 4 - 16);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar->value(), 2);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(bar->value(), 0);
  bar->setValue(2);  // the thumb let go at the bottom
  EXPECT_EQ(grid->Actions, "line-down page-up bottom top position2 ");
  EXPECT_EQ(bar->value(), 2);
  EXPECT_EQ(grid->TopRow(), 1);
}
