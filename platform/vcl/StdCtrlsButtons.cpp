// Unit StdCtrls: check boxes and radio buttons, on Qt's own, and the group box.
#include "StdCtrls.h"

#include <QCheckBox>
#include <QRadioButton>

#include "ControlsQt.h"
#include "TextQt.h"

namespace StdCtrls {

using Controls::TWinControl;
using TextQt::ToQString;

namespace {
// Makes check boxes, radio buttons and group boxes for a form, the first two by wrapping a Qt
// button and the third by painting itself. The Qt widget holds the checked state, so the getters
// read it from there and no copy has to be kept in step. A user's click reaches Click through Qt's
// clicked signal, while a change made by the program calls Click from the setter, except during
// loading. Captions stay in FCaption with their access key marks, and DialogChar matches typed
// keys against them. Each StaticClassInfo publishes its class's properties and events by name.
constexpr const char* CheckBoxStateNames[] = {"cbUnchecked", "cbChecked", "cbGrayed"};
// The cast is unchecked, so it holds only because the constructor hands a QCheckBox to QtSide
// before anything else asks for the widget.
QCheckBox* CheckWidget(const TCheckBox& Box) { return static_cast<QCheckBox*>(Box.QtSide().Widget()); }
QRadioButton* RadioWidget(const TRadioButton& Button) { return static_cast<QRadioButton*>(Button.QtSide().Widget()); }
// Setters ask this so that values coming in while csLoading is set do not run the program's click
// handlers.
bool Loading(const Classes::TComponent& Component) { return Component.ComponentState() & Classes::csLoading; }
}  // namespace

// The argument only picks the overload by its type; its value is not used. The table is built on
// the first call and shared from then on.
const TypInfo::TEnumInfo& EnumInfo(TCheckBoxState) {
  static const TypInfo::TEnumInfo info{"TCheckBoxState", CheckBoxStateNames};
  return info;
}

// ---- TCheckBox

const TypInfo::TClassInfo& TCheckBox::StaticClassInfo() {
  using C = TCheckBox;
  // Built once, on the first call, on top of what TWinControl publishes. The defaults given here
  // have to agree with what the constructor sets up, such as TabStop true and Color clBtnFace;
  // change one and the other must follow.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TCheckBox", &TWinControl::StaticClassInfo())
        .Property("AllowGrayed", &C::AllowGrayed, &C::SetAllowGrayed).Default(false)
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("Checked", &C::Checked, &C::SetChecked).Default(false)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clBtnFace).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("State", &C::State, &C::SetState).Default(cbUnchecked)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnKeyDown", &C::OnKeyDown, &C::SetOnKeyDown)
        .Property("OnKeyPress", &C::OnKeyPress, &C::SetOnKeyPress)
        .Property("OnKeyUp", &C::OnKeyUp, &C::SetOnKeyUp)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TCheckBox::TCheckBox(Classes::TComponent* AOwner) : TWinControl(AOwner) {
  // The widget must be handed to QtSide before the lines below, since the setters reach it from
  // there.
  auto* box = new QCheckBox;
  box->setAcceptDrops(false);
  QtSide().SetWidget(box);
  QtSide().SetNative(true);
  // Qt emits clicked for the user's click and for click(), but not for setCheckState. That keeps
  // SetState from calling Click twice. The box is also the connection's context, so the connection
  // ends with the widget.
  QObject::connect(box, &QCheckBox::clicked, box, [this] { Classes::CallHandlingExceptions(this, [this] { Click(); }); });
  // The field is written directly, without going through SetColor, so Apply is needed to bring the
  // colour to the widget.
  FColor = Graphics::clBtnFace;
  QtSide().Apply(chColor);
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}

TCheckBox::~TCheckBox() = default;

void TCheckBox::SetCaption(const std::string& Value) {
  FCaption = Value;
  // Qt makes a shortcut of its own from a mark in the text, "&Wrap" giving Alt+W, so the shortcut
  // can only be cleared after setText. Left in place, it would compete with DialogChar for the
  // same key.
  CheckWidget(*this)->setText(ToQString(Value));
  // The form hands access keys out, not Qt.
  CheckWidget(*this)->setShortcut(QKeySequence());
}

void TCheckBox::SetAllowGrayed(bool Value) {
  FAllowGrayed = Value;
  // With the tristate flag on, the user's clicks go through the partly checked state as well as
  // the other two.
  CheckWidget(*this)->setTristate(Value);
  if (!Value && State() == cbGrayed) SetState(cbUnchecked);
}

// Translates the widget's own state, so a click by the user shows here at once without any signal
// having to update a field.
TCheckBoxState TCheckBox::State() const {
  switch (CheckWidget(*this)->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
  }
}

// Setting the state the box already has does nothing and runs no handler. A real change, say from
// cbUnchecked to cbChecked, goes to the widget first and then calls Click once, so the handler
// already reads the new State.
void TCheckBox::SetState(TCheckBoxState Value) {
  if (Value == State()) return;
  QCheckBox* box = CheckWidget(*this);
  if (Value == cbGrayed) box->setTristate(true);
  box->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  if (!Loading(*this)) Click();
}

// False means the key was not for this box, and the caller may offer it elsewhere. On a match the
// focus moves first, then click() changes the state and emits clicked, which calls Click through
// the constructor's connection. Calling Click here too would run the handler twice.
bool TCheckBox::DialogChar(char Key) {
  if (!Controls::IsAccel(Key, FCaption) || !CanFocus()) return false;
  SetFocus();
  CheckWidget(*this)->click();
  return true;
}

// ---- TRadioButton

const TypInfo::TClassInfo& TRadioButton::StaticClassInfo() {
  using C = TRadioButton;
  // Unlike the check box, TabStop defaults to false here, matching a constructor that leaves it
  // alone, and OnDblClick is published.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TRadioButton", &TWinControl::StaticClassInfo())
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("Checked", &C::Checked, &C::SetChecked).Default(false)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clBtnFace).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(false)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDblClick", &C::OnDblClick, &C::SetOnDblClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnKeyDown", &C::OnKeyDown, &C::SetOnKeyDown)
        .Property("OnKeyPress", &C::OnKeyPress, &C::SetOnKeyPress)
        .Property("OnKeyUp", &C::OnKeyUp, &C::SetOnKeyUp)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

// Set up as the check box is: the widget goes to QtSide first, and only clicked is connected. A
// button that Qt switches off because a sibling was checked emits toggled but not clicked, so it
// gets no Click.
TRadioButton::TRadioButton(Classes::TComponent* AOwner) : TWinControl(AOwner) {
  auto* button = new QRadioButton;
  button->setAcceptDrops(false);
  QtSide().SetWidget(button);
  QtSide().SetNative(true);
  QObject::connect(button, &QRadioButton::clicked, button, [this] { Classes::CallHandlingExceptions(this, [this] { Click(); }); });
  FColor = Graphics::clBtnFace;
  QtSide().Apply(chColor);
  SetBounds(0, 0, 113, 17);
}

TRadioButton::~TRadioButton() = default;

void TRadioButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  RadioWidget(*this)->setText(ToQString(Value));
  // Must follow setText, which would otherwise leave Qt's own shortcut for the marked letter in
  // place.
  RadioWidget(*this)->setShortcut(QKeySequence());
}

bool TRadioButton::Checked() const { return RadioWidget(*this)->isChecked(); }

// Compares with the widget's state, so checking a checked button is silent. setChecked does not
// emit clicked, which is why Click is called by hand below.
void TRadioButton::SetChecked(bool Value) {
  if (Value == Checked()) return;
  QRadioButton* button = RadioWidget(*this);
  if (Value) {
    button->setChecked(true);  // the siblings' checked one goes off
  } else {
    // Qt keeps one of a group checked; a program may clear them all.
    button->setAutoExclusive(false);
    // While a button is auto-exclusive, Qt ignores setChecked(false) on the group's checked one,
    // so this works only between the two setAutoExclusive calls.
    button->setChecked(false);
    // Exclusivity has to come back, or checking another button later would leave this one out of
    // the group.
    button->setAutoExclusive(true);
  }
  if (!Loading(*this)) Click();
}

bool TRadioButton::DialogChar(char Key) {
  if (!Controls::IsAccel(Key, FCaption) || !CanFocus()) return false;
  SetFocus();
  // Qt emits clicked even for a button that is already checked, so the test keeps the access key
  // from running OnClick again. The key still counts as handled and the focus still moves.
  if (!Checked()) RadioWidget(*this)->click();
  return true;
}

// ---- TGroupBox

const TypInfo::TClassInfo& TGroupBox::StaticClassInfo() {
  using C = TGroupBox;
  // Based on TCustomControl, because the box is painted by Paint and not by a Qt widget of its
  // own. No key events are published, and TabStop defaults to false.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TGroupBox", &Controls::TCustomControl::StaticClassInfo())
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clBtnFace).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(false)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDblClick", &C::OnDblClick, &C::SetOnDblClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnEnter", &C::OnEnter, &C::SetOnEnter)
        .Property("OnExit", &C::OnExit, &C::SetOnExit)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

TGroupBox::TGroupBox(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = Graphics::clBtnFace;
  QtSide().Apply(chColor);
  SetBounds(0, 0, 185, 105);
}

// No Qt widget holds this text, so a changed caption has to ask for a repaint; an equal one
// returns early and spares it.
void TGroupBox::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
}

void TGroupBox::AlignControls(Controls::TControl* AControl, Windows::TRect& Rect) {
  // Aligned children keep inside the frame, below the caption.
  Canvas()->SetFont(Font());
  // Rect is narrowed in place before the base class lays the children out in it. With a text
  // height of 13, a rectangle of 0, 0, 185, 105 becomes 2, 13, 183, 103. The height is measured on
  // "0", in the font set just above, so the space at the top is the same whatever the caption
  // says, even when it is empty.
  Rect.Top += std::max(Canvas()->TextHeight("0"), 2);
  Rect.Left += 2;
  Rect.Right -= 2;
  Rect.Bottom -= 2;
  TCustomControl::AlignControls(AControl, Rect);
}

void TGroupBox::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  int textHeight = canvas.TextHeight("0");
  // The top edge runs through the middle of the caption's line: with a text height of 13 it lies
  // at 6.
  Windows::TRect frame = Windows::Rect(0, textHeight / 2, client.Right, client.Bottom);
  // An etched frame: a shadow line with a light one beside it.
  Windows::TRect light = Windows::Rect(frame.Left + 1, frame.Top + 1, frame.Right, frame.Bottom);
  canvas.Brush()->SetColor(Graphics::clBtnHighlight);
  canvas.FrameRect(light);
  canvas.Brush()->SetColor(Graphics::clBtnShadow);
  // Drawn after the light frame and one pixel up and left of it, so the shadow wins where the two
  // cross. For a client area of 185 by 105 and a top of 6, the light frame is 1, 7, 185, 105 and
  // the shadow 0, 6, 184, 104.
  canvas.FrameRect(Windows::Rect(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1));
  if (FCaption.empty()) return;
  canvas.Brush()->SetColor(Color());
  Windows::TRect text = Windows::Rect(8, 0, 8, textHeight);
  // Holds the caption as it will look, for measuring only. "&File" gives "File", "A && B" gives "A
  // & B", and a single mark at the very end stays as text.
  std::string shown;
  for (std::size_t i = 0; i < FCaption.size(); ++i) {
    // The access key's mark is no text of its own.
    if (FCaption[i] == '&' && i + 1 < FCaption.size()) ++i;
    shown += FCaption[i];
  }
  // The gap in the frame is the text plus two pixels on each side. A text 30 wide gives a gap from
  // 8 to 42, with the text drawn from 10 to 40. Filling it with the box's colour wipes out the
  // frame line behind the caption.
  text.Right = text.Left + canvas.TextWidth(shown) + 4;
  canvas.FillRect(text);
  if (!Enabled()) canvas.Font()->SetColor(Graphics::clGrayText);
  // A clear brush keeps the text from painting a background of its own; it is set back to solid
  // below for later fills with this canvas.
  canvas.Brush()->SetStyle(Graphics::bsClear);
  Windows::TRect place = Windows::Rect(text.Left + 2, 0, text.Right + 2, textHeight);
  // The raw caption is passed, marks included, since DrawText itself turns a mark into an
  // underline.
  Windows::DrawText(canvas.Handle(), FCaption, place, Windows::DT_LEFT | Windows::DT_SINGLELINE);
  canvas.Brush()->SetStyle(Graphics::bsSolid);
}

bool TGroupBox::DialogChar(char Key) {
  if (Controls::IsAccel(Key, FCaption) && CanFocus()) {
    // The group's first control that takes the focus gets it.
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* win = dynamic_cast<TWinControl*>(Controls(i)); win && win->TabStop() && win->CanFocus()) {
        win->SetFocus();
        return true;
      }
  }
  // Also reached when the key matched but no child could take the focus, so the base class still
  // gets its turn with it.
  return TCustomControl::DialogChar(Key);
}

}  // namespace StdCtrls
