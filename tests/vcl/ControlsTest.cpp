// Controls: child controls read from form files, parented and laid out; the looks taken from
// the parent; storage rules; the desktop's mouse, keys and focus reaching the events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <functional>

#include "ControlsQt.h"
#include "FormData.h"
#include "FormText.h"
#include "FormsQt.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;
using Controls::TControl;
using Controls::TWinControl;

namespace {

// A control that publishes what the platform's controls publish, and notes its events.
class TProbe : public Controls::TCustomControl {
public:
  // Default and Stored decide what a probe writes to a form file. A property equal to its default
  // is left out, and one with a Stored rule is written only when the rule says so: Color is
  // missing while it comes from the parent, and ParentColor appears only when it is true. The
  // tests that compare lists of written names depend on these entries.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TProbe>("TProbe", &TCustomControl::StaticClassInfo())
        .Property("Align", &TProbe::Align, &TProbe::SetAlign).Default(Controls::alNone)
        .Property("Color", &TProbe::Color, &TProbe::SetColor).Default(Graphics::clWindow).Stored(&TProbe::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &TProbe::Ctl3D, &TProbe::SetCtl3D).Stored(&TProbe::IsCtl3DStored)
        .Property("Enabled", &TProbe::Enabled, &TProbe::SetEnabled).Default(true)
        .Property("Font", &TProbe::Font, &TProbe::SetFont).Stored(&TProbe::IsFontStored)
        .Property("ParentColor", &TProbe::ParentColor, &TProbe::SetParentColor).Default(false)
        .Property("ParentCtl3D", &TProbe::ParentCtl3D, &TProbe::SetParentCtl3D).Default(true)
        .Property("ParentFont", &TProbe::ParentFont, &TProbe::SetParentFont).Default(true)
        .Property("ParentShowHint", &TProbe::ParentShowHint, &TProbe::SetParentShowHint).Default(true)
        .Property("ShowHint", &TProbe::ShowHint, &TProbe::SetShowHint).Stored(&TProbe::IsShowHintStored)
        .Property("TabOrder", &TProbe::TabOrder, &TProbe::SetTabOrder).Default(-1)
        .Property("TabStop", &TProbe::TabStop, &TProbe::SetTabStop).Default(true)
        .Property("Visible", &TProbe::Visible, &TProbe::SetVisible).Default(true);
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // The starting state agrees with the published defaults, ParentColor false and TabStop true, so
  // an untouched probe writes neither. The SetBounds call already runs the override below and
  // counts, which is why tests compare BoundsCalls with an earlier reading and not with zero.
  explicit TProbe(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
    FParentColor = false;
    SetTabStop(true);
    SetBounds(0, 0, 40, 30);
  }
  // Counts each call, also one that leaves the bounds as they were, then lets the inherited method
  // do the placing.
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override {
    ++BoundsCalls;
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
  // Fills with red whatever Color says, so a test can tell from a pixel that this method really
  // drew.
  void Paint() override {
    Canvas()->Brush()->SetColor(Graphics::clRed);
    Canvas()->FillRect(ClientRect());
    ++Paints;
  }
  void Click() override {
    Log += "click ";
    TCustomControl::Click();
  }
  // Unlike Click, this does not call the inherited method; the log is its only effect.
  void DblClick() override { Log += "dblclick "; }
  // Notes the button's number, a "d" for the press of a double click, and the place: a left press
  // at 5,6 gives "down0@5,6 ", the second press of a double click "down0d@5,6 ".
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override {
    Log += "down" + std::to_string(Button) + (Shift.Contains(Controls::ssDouble) ? "d" : "") + "@" +
           std::to_string(X) + "," + std::to_string(Y) + " ";
  }
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState, int, int) override {
    Log += "up" + std::to_string(Button) + " ";
  }
  // The key is logged before it may be cleared. Key is passed by reference, and setting it to 0
  // tells the caller that the key has been dealt with; the Down key is the one treated so here.
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override {
    Log += "keydown" + std::to_string(Key) + (Shift.Contains(Controls::ssCtrl) ? "^" : "") + " ";
    if (Key == Windows::VK_DOWN) Key = 0;
  }
  void KeyPress(char& Key) override { Log += std::string("press:") + Key + " "; }
  void KeyUp(std::uint16_t& Key, Controls::TShiftState) override { Log += "keyup" + std::to_string(Key) + " "; }
  void DoEnter() override { Log += "enter "; }
  void DoExit() override { Log += "exit "; }
  int BoundsCalls = 0;
  int Paints = 0;
  std::string Log;
};

class ControlsTest : public ::testing::Test {
protected:
  // Runs once before the suite's tests. The reader finds a class by the name in the form text, so
  // TProbe has to be registered before a form with "object Client: TProbe" is loaded.
  static void SetUpTestSuite() {
    Forms::Application.Get();
    Classes::RegisterClasses({&TProbe::StaticClassInfo(), &Forms::TForm::StaticClassInfo()});
  }
};

// Top: 20 high across; Bottom: 10 high across under it; Left: 30 wide on the rest's left;
// Client: the rest. Read in an order that is not the order of alignment.
constexpr const char* AlignedForm =
    "object AlignForm: TForm\r\n"
    "  Left = 10\r\n  Top = 20\r\n  Width = 200\r\n  Height = 100\r\n"
    "  Font.Height = -13\r\n  Font.Name = 'Liberation Sans'\r\n  Font.Style = [fsBold]\r\n"
    "  object Client: TProbe\r\n    Left = 0\r\n    Top = 0\r\n    Width = 5\r\n    Height = 5\r\n"
    "    Align = alClient\r\n    TabOrder = 2\r\n  end\r\n"
    "  object Bottom: TProbe\r\n    Left = 0\r\n    Top = 0\r\n    Width = 5\r\n    Height = 10\r\n"
    "    Align = alBottom\r\n    TabOrder = 0\r\n  end\r\n"
    "  object Left: TProbe\r\n    Left = 0\r\n    Top = 0\r\n    Width = 30\r\n    Height = 5\r\n"
    "    Align = alLeft\r\n    TabOrder = 3\r\n  end\r\n"
    "  object Top: TProbe\r\n    Left = 0\r\n    Top = 0\r\n    Width = 5\r\n    Height = 20\r\n"
    "    Align = alTop\r\n    TabOrder = 1\r\n    Color = clRed\r\n    Ctl3D = False\r\n  end\r\n"
    "end\r\n";

// Reads the text into a new form that belongs to Owner, which frees it unless the test deletes it
// sooner. Writing leaves the stream's position behind the text, so it goes back to 0 before
// reading.
Forms::TForm* LoadForm(Classes::TComponent* Owner, const char* Text) {
  auto* form = new Forms::TForm(Owner);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(Text));
  stream.SetPosition(0);
  form->LoadFromStream(stream);
  return form;
}

// The cast is unchecked, so Name must be that of a TProbe. A name that is not found stays null.
TProbe* Probe(Forms::TForm* Form, const char* Name) { return static_cast<TProbe*>(Form->FindComponent(Name)); }

}  // namespace

TEST_F(ControlsTest, FormFileChildrenAreParentedAlignedAndOrdered) {
  TListener owner(nullptr);
  Forms::TForm* form = LoadForm(&owner, AlignedForm);
  ASSERT_EQ(form->ControlCount(), 4);
  // Bounds holds edges, not sizes. Of the 200 by 100 form, Top takes 0 to 20 and Bottom 90 to 100
  // in height; Left takes the first 30 across of the 70 high band between them, and Client keeps
  // 30 to 200. The sizes in the form text count only where the alignment leaves them free, such as
  // Top's height of 20.
  struct {
    const char* Name;
    Windows::TRect Bounds;
    int TabOrder;
  } cases[] = {
      {"Top", {0, 0, 200, 20}, 1},
      {"Bottom", {0, 90, 200, 100}, 0},
      {"Left", {0, 20, 30, 90}, 3},
      {"Client", {30, 20, 200, 90}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbe* probe = Probe(form, c.Name);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Parent(), form);
    EXPECT_EQ(probe->BoundsRect(), c.Bounds);
    EXPECT_EQ(probe->TabOrder(), c.TabOrder);
    QRect geometry = probe->QtSide().Widget()->geometry();
    // The Qt widget has to agree with the control, and QRect takes a width and a height where
    // TRect has right and bottom edges.
    EXPECT_EQ(geometry, QRect(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height()));
    EXPECT_EQ(probe->QtSide().Widget()->parentWidget(), form->Widget());
  }

  // The desktop resizing the window goes through SetBounds down to the aligned children.
  form->Show();
  // Read after Show, so that calls made while loading or showing do not count as the effect of the
  // resizing.
  int before = Probe(form, "Client")->BoundsCalls;
  form->Widget()->resize(300, 150);
  // Gives the resize a chance to arrive as an event before the form's own size is looked at.
  QApplication::processEvents();
  EXPECT_EQ(form->Width(), 300);
  EXPECT_EQ(form->Height(), 150);
  EXPECT_GT(Probe(form, "Client")->BoundsCalls, before);
  // Bottom keeps its height of 10 and moves to 140, so Client now reaches from 20 to 140 in height
  // and from 30 to 300 across.
  EXPECT_EQ(Probe(form, "Client")->BoundsRect(), Windows::Rect(30, 20, 300, 140));
  EXPECT_EQ(Probe(form, "Bottom")->BoundsRect(), Windows::Rect(0, 140, 300, 150));

  // A hidden aligned control gives its room to the others.
  Probe(form, "Top")->Hide();
  // Top's 20 pixels go to the band below it: Left starts at 0 instead of 20 and still ends at 140,
  // where Bottom begins.
  EXPECT_EQ(Probe(form, "Left")->BoundsRect(), Windows::Rect(0, 0, 30, 140));
  EXPECT_FALSE(Probe(form, "Top")->QtSide().Widget()->isVisible());

  // Destroying a parent takes its children along.
  delete form;
  // The form has also taken itself out of its owner's list, so the owner will not free it a second
  // time.
  EXPECT_EQ(owner.ComponentCount(), 0);
}

// A form file's TabOrder values in an order of creation that moving them one by one would
// shuffle; a tool's part laid over the form takes no place among them.
TEST_F(ControlsTest, TabOrdersReadInAnyOrderAreTheOnesReadAndPartsOutsideTakeNone) {
  // Stays outside the tab order from its construction. The using declaration makes the method
  // public here, so that the test can take the part back in later.
  class TPart : public TProbe {
  public:
    explicit TPart(Classes::TComponent* AOwner) : TProbe(AOwner) { SetOutsideTabOrder(true); }
    using TProbe::SetOutsideTabOrder;
  };
  // P0 is to have 2, P1 3, P2 1 and P3 0. Were each moved as it came, within the places there are
  // so far, P0 would stay at 0, P2 would go in behind it and P3 in front, leaving P0 at 1 instead
  // of 2. The values can only be applied once all four are there.
  const int orders[] = {2, 3, 1, 0};
  std::string text = "object TabForm: TForm\r\n";
  for (int i = 0; i < 4; ++i)
    text += "  object P" + std::to_string(i) + ": TProbe\r\n    TabOrder = " + std::to_string(orders[i]) + "\r\n  end\r\n";
  text += "end\r\n";
  TListener owner(nullptr);
  auto* form = new Forms::TForm(&owner);
  TPart part(nullptr);  // there before the form is read, as a designer's handles are
  // Takes up a place among the form's children before any of them is read, so the numbers below
  // would be off by one if the part were counted.
  part.SetParent(form);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(text));
  stream.SetPosition(0);
  form->LoadFromStream(stream);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Probe(form, ("P" + std::to_string(i)).c_str())->TabOrder(), orders[i]) << i;
  EXPECT_EQ(part.TabOrder(), -1);
  // Giving the part a tab order while it is outside must not push the others along: P3 keeps 0.
  part.SetTabOrder(0);
  EXPECT_EQ(Probe(form, "P3")->TabOrder(), 0);
  // Placed after them, a new control comes last; taken back in, the part too.
  auto* late = new TProbe(form);
  late->SetParent(form);
  // The four controls read hold 0 to 3, so the next free place is 4, and the part gets 5 when it
  // is taken back in.
  EXPECT_EQ(late->TabOrder(), 4);
  part.SetOutsideTabOrder(false);
  EXPECT_EQ(part.TabOrder(), 5);
  // The part lives on the stack, and a parent destroys its children, so it has to leave the form
  // before the form is deleted.
  part.SetParent(nullptr);
  delete form;
}

TEST_F(ControlsTest, LooksComeFromTheParentUntilSetAndAreStoredByTheirRules) {
  TListener owner(nullptr);
  Forms::TForm* form = LoadForm(&owner, AlignedForm);
  TProbe* top = Probe(form, "Top");
  TProbe* left = Probe(form, "Left");
  // The form's font reached every child that takes its parent's; setting one's own does not.
  EXPECT_EQ(left->Font()->Name(), "Liberation Sans");
  EXPECT_TRUE(left->Font()->Style().Contains(Graphics::fsBold));
  EXPECT_TRUE(left->ParentFont());
  // A negative font height gives the size of the characters in pixels, so Font.Height = -13
  // becomes a pixel size of 13.
  EXPECT_EQ(left->QtSide().Widget()->font().pixelSize(), 13);
  EXPECT_FALSE(top->ParentColor());
  EXPECT_EQ(top->Color(), Graphics::clRed);
  EXPECT_FALSE(top->ParentCtl3D());
  EXPECT_FALSE(top->Ctl3D());

  // Changing the font object itself is enough to turn ParentFont off; SetParentFont is not called.
  left->Font()->SetHeight(-20);
  EXPECT_FALSE(left->ParentFont());
  // Tells the two apart: Left now has its own font and keeps the old name, while Top still follows
  // the form.
  form->Font()->SetName("DejaVu Sans");
  EXPECT_EQ(left->Font()->Name(), "Liberation Sans");
  EXPECT_EQ(top->Font()->Name(), "DejaVu Sans");
  // Takes over the parent's whole font, so the height of -20 set above is lost along with the old
  // name.
  left->SetParentFont(true);
  EXPECT_EQ(left->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(left->Font()->Height(), -13);

  // Gives Left its own font once more, so that the font is among the properties written below.
  left->Font()->SetHeight(-20);
  left->SetParentColor(true);
  EXPECT_EQ(left->Color(), form->Color());
  form->SetColor(Graphics::clYellow);
  EXPECT_EQ(left->Color(), Graphics::clYellow);
  EXPECT_EQ(top->Color(), Graphics::clRed);
  form->SetShowHint(false);
  EXPECT_FALSE(left->ShowHint());
  // Setting a value of one's own turns the matching Parent property off, as it did with the font.
  left->SetShowHint(true);
  EXPECT_FALSE(left->ParentShowHint());

  // What each child writes: its bounds always, TabOrder, and the looks whose Parent* is off.
  FormData::TFormObject data = Classes::WriteComponentData(*form);
  ASSERT_EQ(data.Children.size(), 4u);
  auto names = [](const FormData::TFormObject& o) {
    std::string s;
    for (const auto& p : o.Properties) s += p.Name + " ";
    return s;
  };
  EXPECT_EQ(data.Children[0].Name, "Client");  // the controls in the order they came
  // Client changed nothing but its alignment and its tab order; its other published properties
  // have their default or come from the parent.
  EXPECT_EQ(names(data.Children[0]), "Left Top Width Height Align TabOrder ");
  // Left has its own font and hint setting, so these are written together with ParentFont and
  // ParentShowHint, whose false is not the default. ParentColor is written because it is true
  // where a probe's default is false, and Color is missing because it is the form's.
  EXPECT_EQ(names(data.Children[2]),
            "Left Top Width Height Align Font.Charset Font.Color Font.Height Font.Name Font.Style ParentColor "
            "ParentFont ParentShowHint ShowHint TabOrder ");
  // Top was given its own color and Ctl3D in the form text. Its ParentColor is false, the default,
  // and so is not written, while ParentCtl3D is false against a default of true. Its font still
  // comes from the form and is missing.
  EXPECT_EQ(names(data.Children[3]), "Left Top Width Height Align Color Ctl3D ParentCtl3D TabOrder ");

  // Read back, the same.
  TListener other(nullptr);
  auto* copy = new Forms::TForm(&other);
  copy->LoadFromData(data);
  // This compares only the names of the properties; the lines after it look at the values.
  EXPECT_EQ(names(Classes::WriteComponentData(*copy).Children[2]), names(data.Children[2]));
  EXPECT_EQ(Probe(copy, "Left")->Font()->Height(), -20);
  EXPECT_FALSE(Probe(copy, "Left")->ParentFont());
  EXPECT_TRUE(Probe(copy, "Left")->ShowHint());
}

// Each look goes down through every generation that takes its parent's, to the grandchildren,
// and stops at a generation that was given its own.
TEST_F(ControlsTest, LooksReachTheGrandchildrenUntilAGenerationHasItsOwn) {
  // One row for each look, with its value carried as an int so that the same steps serve them all.
  // Set on a font goes through the font object, which by itself makes the font the control's own.
  const struct {
    const char* Name;
    std::function<void(TControl&, int)> Set;
    std::function<int(const TControl&)> Get;
    std::function<void(TControl&)> TakeParents;
    // First and Later go to the form, Own to the child. Own has to differ from both, or a value
    // that wrongly came through from the form would not be noticed. A look with two values can
    // therefore only have Later equal to First, as in false, true, false.
    int First, Own, Later;
  } cases[] = {
      {"Color", [](TControl& C, int V) { C.SetColor(V); }, [](const TControl& C) { return C.Color(); },
       [](TControl& C) { C.SetParentColor(true); }, Graphics::clYellow, Graphics::clRed, Graphics::clLime},
      {"Ctl3D", [](TControl& C, int V) { C.SetCtl3D(V); }, [](const TControl& C) { return int{C.Ctl3D()}; },
       [](TControl& C) { C.SetParentCtl3D(true); }, false, true, false},
      {"ShowHint", [](TControl& C, int V) { C.SetShowHint(V); }, [](const TControl& C) { return int{C.ShowHint()}; },
       [](TControl& C) { C.SetParentShowHint(true); }, false, true, false},
      {"BiDiMode", [](TControl& C, int V) { C.SetBiDiMode(Controls::TBiDiMode(V)); },
       [](const TControl& C) { return int{C.BiDiMode()}; }, [](TControl& C) { C.SetParentBiDiMode(true); },
       Controls::bdRightToLeft, Controls::bdLeftToRight, Controls::bdRightToLeftNoAlign},
      {"Font", [](TControl& C, int V) { C.Font()->SetHeight(V); }, [](const TControl& C) { return C.Font()->Height(); },
       [](TControl& C) { C.SetParentFont(true); }, -15, -17, -19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TListener owner(nullptr);
    auto* form = new Forms::TForm(&owner);
    // All three belong to the same owner, while the parents form a chain: form, child, grandchild.
    // The looks have to follow the parents, not the owner.
    auto* child = new TProbe(&owner);
    child->SetParent(form);
    auto* grandchild = new TProbe(&owner);
    grandchild->SetParent(child);
    // Needed above all for the color, since a probe starts with ParentColor false and would not
    // take the form's.
    c.TakeParents(*child);
    c.TakeParents(*grandchild);
    c.Set(*form, c.First);
    EXPECT_EQ(c.Get(*child), c.First);
    EXPECT_EQ(c.Get(*grandchild), c.First);
    c.Set(*child, c.Own);
    // The grandchild follows its direct parent, not the form.
    EXPECT_EQ(c.Get(*grandchild), c.Own);
    // The child's own value stops the change, so the grandchild, which asks only its parent, does
    // not see it either.
    c.Set(*form, c.Later);
    EXPECT_EQ(c.Get(*child), c.Own) << "given its own, the child keeps it";
    EXPECT_EQ(c.Get(*grandchild), c.Own);
    c.TakeParents(*child);
    EXPECT_EQ(c.Get(*grandchild), c.Later) << "taking the parent's again passes it on";
  }
}

TEST_F(ControlsTest, MouseKeysAndFocusReachTheControl) {
  TListener owner(nullptr);
  Forms::TForm* form = LoadForm(&owner, AlignedForm);
  form->Show();
  QApplication::processEvents();
  TProbe* client = Probe(form, "Client");
  TProbe* left = Probe(form, "Left");
  QWidget* widget = client->QtSide().Widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  EXPECT_GT(client->Paints, 0);
  QImage shot = form->Widget()->grab().toImage();
  // The point 40,30 of the form lies in Client, which covers 30,20 to 200,90 and paints itself
  // red.
  EXPECT_EQ(shot.pixelColor(40, 30), QColor(Qt::red));

  // A click takes the focus. A double click is a press, a release, a double-click press and a
  // release: Click only for the first.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
  QPoint at(5, 6);
  // These two events are made by hand because their kind matters. The buttons still held are
  // passed separately from the button that caused the event: on release the left button is the
  // cause but is no longer held.
  for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
  }
  QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
  // The first click gives the focus and then press, release and Click. For the double click,
  // DblClick comes before its press, and its release brings no second Click. The right button is
  // number 1 and brings no Click at all.
  EXPECT_EQ(client->Log, "enter down0@5,6 up0 click dblclick down0d@5,6 up0 down1@1,1 up1 ");

  // The clicks above have filled the logs, so both are emptied to hold only what the keys cause.
  client->Log.clear();
  left->Log.clear();
  client->SetFocus();
  QApplication::processEvents();
  EXPECT_TRUE(client->Focused());
  // The key code is that of the capital letter, 65, while the character typed is a small "a".
  QTest::keyClick(widget, Qt::Key_A);
  QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier);
  // Ctrl with a digit is a shortcut: nothing is typed.
  QTest::keyClick(widget, Qt::Key_1, Qt::ControlModifier);
  // Tab is the form's: the focus moves on in the tab order (Client 2, then Left 3).
  QTest::keyClick(widget, Qt::Key_Tab);
  // Codes 17, 40 and 49 are Ctrl, Down and the digit 1. The test helper presses and releases Ctrl
  // around each key sent with it, hence the pairs of 17. Tab leaves no keydown in Client, only the
  // loss of the focus.
  EXPECT_EQ(client->Log,
            "keydown65 press:a keyup65 keydown17^ keydown40^ keyup40 keyup17 keydown17^ keydown49^ keyup49 keyup17 exit ");
  EXPECT_EQ(left->Log, "enter ");
  EXPECT_EQ(form->ActiveControl(), left);
}

TEST_F(ControlsTest, DraggingDropsOnAControlThatAccepts) {
  TListener owner(nullptr);
  Forms::TForm* form = LoadForm(&owner, AlignedForm);
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  // Collects the handlers of both controls in one log, so that the order between source and target
  // can be checked too.
  struct TDragLog : TListener {
    using TListener::TListener;
    void Over(System::TObject*, System::TObject* Source, int, int, Controls::TDragState State, bool& Accept) {
      Log += "over" + std::to_string(State) + " ";
      // Accept is the answer to the one who drags: the target takes the drop only when it comes
      // from the expected control.
      Accept = Source == From;
    }
    void Dropped(System::TObject* Sender, System::TObject*, int X, int Y) {
      Log += "drop on " + static_cast<TControl*>(Sender)->Name() + " at " + std::to_string(X) + "," + std::to_string(Y) + " ";
    }
    void Ended(System::TObject*, System::TObject* Target, int, int) {
      // Target is null when the drag ended on no control that took it.
      Log += std::string("end ") + (Target ? static_cast<TControl*>(Target)->Name() : "nowhere");
    }
    TControl* From = nullptr;
  } log(nullptr);
  TProbe* source = Probe(form, "Left");
  TProbe* target = Probe(form, "Client");
  log.From = source;
  // With the automatic mode, pressing and moving the mouse starts the drag; nothing in the test
  // starts it by a call.
  source->SetDragMode(Controls::dmAutomatic);
  source->SetOnEndDrag(System::MakeEvent<&TDragLog::Ended>(&log));
  target->SetOnDragOver(System::MakeEvent<&TDragLog::Over>(&log));
  target->SetOnDragDrop(System::MakeEvent<&TDragLog::Dropped>(&log));

  QWidget* from = source->QtSide().Widget();
  QPoint start(10, 10);
  // The events all go to the source's widget, so the place in the target has to be given in the
  // source's coordinates. Left starts at 0,20 and Client at 30,20, so 7,8 in Client becomes 37,8,
  // outside the source's width of 30.
  QPoint end = from->mapFromGlobal(target->QtSide().Widget()->mapToGlobal(QPoint(7, 8)));
  // A move is caused by no button, so the button held shows only in Buttons.
  auto send = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent e(Type, At, from->mapToGlobal(At), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(from, &e);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPoint(2, 0), Qt::LeftButton);  // not far enough yet
  EXPECT_FALSE(source->Dragging());
  // From 10,10 to 37,8 is far enough to begin the drag.
  send(QEvent::MouseMove, end, Qt::LeftButton);
  EXPECT_TRUE(source->Dragging());
  send(QEvent::MouseButtonRelease, end, Qt::NoButton);
  EXPECT_FALSE(source->Dragging());
  // The target is asked once, then gets the drop at 7,8 in its own coordinates, and only after
  // that does the source hear of the end, with the target that accepted.
  EXPECT_EQ(log.Log, "over0 drop on Client at 7,8 end Client");
}

TEST_F(ControlsTest, AnchorsFollowTheParentsResizingAndConstraintsLimitTheSize) {
  using Controls::akBottom, Controls::akLeft, Controls::akRight, Controls::akTop;
  Forms::TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  // Each probe starts at 10,10 to 50,30. Anchored right and bottom, it moves by the full 60 and
  // 40; held on all four sides, it keeps its left and top and grows to 110,70; with no anchor, it
  // moves by half the growth, 30 and 20, and keeps its size.
  struct {
    const char* Name;
    Controls::TAnchors Anchors;
    Windows::TRect Grown;  // the parent 60 wider and 40 higher
  } cases[] = {
      {"left top", {akLeft, akTop}, {10, 10, 50, 30}},
      {"right bottom", {akRight, akBottom}, {70, 50, 110, 70}},
      {"all four", {akLeft, akTop, akRight, akBottom}, {10, 10, 110, 70}},
      {"neither", {}, {40, 30, 80, 50}},
  };
  std::vector<TProbe*> probes;
  for (const auto& c : cases) {
    auto* probe = new TProbe(&form);
    probe->SetParent(&form);
    probe->SetBounds(10, 10, 40, 20);
    // Place and anchors are both set while the form is 200 by 100, so this is the size from which
    // the later changes are reckoned.
    probe->SetAnchors(c.Anchors);
    probes.push_back(probe);
  }
  form.SetBounds(0, 0, 260, 140);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(probes[i]->BoundsRect(), cases[i].Grown);
  }
  // Shrinking back, through odd sizes, comes back to the place given, to the pixel.
  form.SetBounds(0, 0, 231, 117);
  form.SetBounds(0, 0, 200, 100);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(probes[i]->BoundsRect(), Windows::Rect(10, 10, 50, 30));
  }

  TProbe* probe = probes[2];
  // The probe is 40 by 20 here. The maximum width of 60 changes nothing yet, while the minimum
  // height of 25 moves the bottom edge from 30 to 35.
  probe->Constraints()->SetMaxWidth(60);
  probe->Constraints()->SetMinHeight(25);
  EXPECT_EQ(probe->BoundsRect(), Windows::Rect(10, 10, 50, 35)) << "new limits apply at once";
  // The width of 500 is cut to 60 and the height of 5 raised to 25, while the place asked for is
  // kept.
  probe->SetBounds(0, 0, 500, 5);
  EXPECT_EQ(probe->BoundsRect(), Windows::Rect(0, 0, 60, 25));
  probe->Constraints()->SetMinWidth(-3);
  EXPECT_EQ(probe->Constraints()->MinWidth(), 0) << "a negative limit is none";
}
