// Unit StdCtrls: push buttons, one-line edit boxes and labels.
#include "StdCtrls.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

#include "CodePage.h"
#include "ControlsQt.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "TextQt.h"
#include "Windows.h"

namespace StdCtrls {

using Controls::TControl;
using Controls::TWinControl;
using TextQt::ToQString;

namespace {

// The cast is unchecked. It holds because the constructor gives QtSide a QPushButton, so nothing
// may call this before SetWidget has run.
QPushButton* ButtonWidget(const TButton& Button) { return static_cast<QPushButton*>(Button.QtSide().Widget()); }
QLineEdit* EditWidget(const TCustomEdit& Edit) { return static_cast<QLineEdit*>(Edit.QtSide().Widget()); }

// The control of the focused widget, when it is one.
TControl* FocusedControl() {
  // Qt gives null while none of this application's widgets has the focus, so callers must expect
  // null here as well as for a widget that belongs to no control.
  QWidget* focus = QApplication::focusWidget();
  return focus ? TWinControl::TQtSide::ControlOf(focus) : nullptr;
}

}  // namespace

// ---- TButton

const TypInfo::TClassInfo& TButton::StaticClassInfo() {
  using C = TButton;
  // Built on the first call and shared from then on; asking for the parent's info here makes sure
  // that one exists first. Default, Stored and Idents refer to the Property just before them. Keep
  // each Default in step with the state a new button has: TabStop is true here because the
  // constructor sets it, Cancel and Default are false as their fields start.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TButton", &TWinControl::StaticClassInfo())
        .Property("Cancel", &C::Cancel, &C::SetCancel).Default(false)
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("Default", &C::Default, &C::SetDefault).Default(false)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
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

TButton::TButton(Classes::TComponent* AOwner) : TWinControl(AOwner) {
  auto* button = new QPushButton;
  // Enter is the form's to hand out (DialogKey), not the button's own.
  button->setAutoDefault(false);
  button->setAcceptDrops(false);
  // The widget has to be in place before the lines below, which work on it through QtSide, and
  // before any setter that goes through ButtonWidget.
  QtSide().SetWidget(button);
  QtSide().SetNative(true);
  // With the button as context object, Qt drops the connection when the widget dies, so the
  // captured this is not used through a dead widget. Exceptions from OnClick are handled inside
  // the slot because Qt does not support them passing through its signal delivery.
  QObject::connect(button, &QPushButton::clicked, button, [this] { Classes::CallHandlingExceptions(this, [this] { Click(); }); });
  // The field is written directly, so the colour reaches the widget through the explicit Apply
  // that follows.
  FColor = Graphics::clBtnFace;
  QtSide().Apply(chColor);
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

TButton::~TButton() = default;

// FCaption keeps the text with its "&", since DialogChar looks for the access key there and not in
// the widget.
void TButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  QPushButton* button = ButtonWidget(*this);
  // Has to come before the shortcut is cleared: setText derives a shortcut from the "&" and would
  // bring it back. With "&Open", Alt+O would then be claimed by Qt as well as by DialogChar.
  button->setText(ToQString(Value));
  // Qt would make the access key a shortcut of its own; the form hands access keys out.
  button->setShortcut(QKeySequence());
}

// FDefault is what DialogKey goes by; the flag passed to Qt gives the button its default look.
// Other buttons keep their own FDefault, as nothing here clears it.
void TButton::SetDefault(bool Value) {
  FDefault = Value;
  ButtonWidget(*this)->setDefault(Value);
}

// The widget's clicked signal, DialogChar and DialogKey all end here, so an override sees a press
// from each of them.
void TButton::Click() { TWinControl::Click(); }

// Returns true when the key pressed this button, false when it is left for another control. The
// press itself does not ask for the focus: with "&Open", Alt+O runs Click without a call to
// SetFocus.
bool TButton::DialogChar(char Key) {
  if (!Controls::IsAccel(Key, FCaption) || !CanFocus()) return false;
  Click();
  return true;
}

bool TButton::DialogKey(std::uint16_t Key, Controls::TShiftState) {
  if (!CanFocus()) return false;
  bool answers = false;
  // Keeps Enter to one button. Say OK is the Default and Help has the focus: Help answers because
  // it is focused, and OK declines because the focused control is a TButton. With the focus in an
  // edit box, or nowhere, the cast gives null and OK answers. Escape does not look at the focus at
  // all.
  if (Key == Windows::VK_RETURN)
    answers = Focused() || (FDefault && !dynamic_cast<TButton*>(FocusedControl()));
  else if (Key == Windows::VK_ESCAPE)
    answers = FCancel;
  if (!answers) return false;
  Click();
  return true;
}

// ---- TCustomEdit

namespace {
// Selects the whole text when the box gets the focus from the keyboard, as AutoSelect asks.
class TAutoSelect : public QObject {
public:
  // The line edit becomes the filter's parent and deletes it, so the filter needs no owner in
  // TCustomEdit. The edit's widget must already be set when this runs.
  explicit TAutoSelect(TCustomEdit& Edit) : QObject(EditWidget(Edit)), FEdit(Edit) {}
  // Returns false in every case, so the line edit still handles the event itself; swallowing
  // FocusIn would leave it without its caret.
  bool eventFilter(QObject*, QEvent* Event) override {
    // AutoSelect is read at each event, so a change of the property counts from the next time the
    // box gets the focus.
    if (Event->type() == QEvent::FocusIn && FEdit.AutoSelect()) {
      Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
      // A mouse click places the caret, and coming back from a popup menu or another window should
      // leave the user's selection alone. Other reasons pass, among them Tab, Backtab and a focus
      // set by the program with Qt's default reason.
      if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        FEdit.SelectAll();
    }
    return false;
  }

private:
  TCustomEdit& FEdit;
};
}  // namespace

// Publishes no properties of its own; TEdit lists the ones it offers, so another descendant can
// choose differently.
const TypInfo::TClassInfo& TCustomEdit::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCustomEdit>("TCustomEdit", &TWinControl::StaticClassInfo());
  return info;
}

TCustomEdit::TCustomEdit(Classes::TComponent* AOwner) : TWinControl(AOwner) {
  auto* edit = new QLineEdit;
  // Dropped files are the form's (DragAcceptFiles), and a dropped text is no edit's.
  edit->setAcceptDrops(false);
  QtSide().SetWidget(edit);
  QtSide().SetNative(false);
  // Must follow SetWidget, because the filter's constructor fetches the line edit through
  // EditWidget to make it its parent.
  edit->installEventFilter(new TAutoSelect(*this));
  // Owned by the line edit. Qt applies a validator to what the user enters; setText from the
  // program is not refused by it.
  edit->setValidator(new TextQt::TCodePageValidator(edit));
  // textChanged comes for typing and for setText alike, so this one connection serves both the
  // user's and the program's changes. SetText relies on that and calls Change itself just for the
  // case where Qt stays silent.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { Classes::CallHandlingExceptions(this, [this] { Change(); }); });
  FColor = Graphics::clWindow;
  // An edit box keeps its window colour instead of taking its parent's; TEdit publishes
  // ParentColor with the same default.
  FParentColor = false;
  QtSide().Apply(chColor);
  SetTabStop(true);
  SetBounds(0, 0, 121, 21);
}

TCustomEdit::~TCustomEdit() = default;

// Converts the widget's text anew on each call, as the class holds no copy. Callers, including
// those reading the published Text property, must be ready for EConvertError.
std::string TCustomEdit::Text() const {
  std::string text;
  char32_t missing = 0;
  // Typing cannot bring such a character in; whatever else did gets no "?" in its place.
  if (!TextQt::TryFromQString(EditWidget(*this)->text(), text, &missing))
    throw SysUtils::EConvertError(SysUtils::Format("The text holds %s, a character that %s lacks",
                                                   {CodePage::CharacterName(missing), CodePage::Name()}));
  return text;
}

void TCustomEdit::SetText(const std::string& Value) {
  QLineEdit* edit = EditWidget(*this);
  // Compared as Qt text, after conversion. If the box holds "ab", setting "ab" calls Change
  // directly, while setting "abc" goes to the widget, whose textChanged calls Change.
  QString text = ToQString(Value);
  // Setting the same text again is a change all the same; Qt would not say so.
  if (edit->text() == text) {
    Change();
    return;
  }
  edit->setText(text);
}

// Stops the user's editing; SetText still changes the text.
void TCustomEdit::SetReadOnly(bool Value) {
  FReadOnly = Value;
  EditWidget(*this)->setReadOnly(Value);
}

void TCustomEdit::SetMaxLength(std::int32_t Value) {
  FMaxLength = Value;
  // Zero or less stands for no limit, but Qt would take 0 literally and accept no characters, so
  // its own default of 32767 is passed instead. Thus 10 gives 10 and 0 gives 32767, while
  // FMaxLength keeps the value as set. A limit below the present length makes Qt cut the text.
  EditWidget(*this)->setMaxLength(Value > 0 ? Value : 32767);
}

void TCustomEdit::SelectAll() { EditWidget(*this)->selectAll(); }

void TCustomEdit::SetPasswordChar(char Value) {
  FPasswordChar = Value;
  // Any character but #0 gives the same Password mode. Just the display is masked: Text still
  // returns the real characters.
  EditWidget(*this)->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
}

// An override must call this one, or OnChange no longer runs.
void TCustomEdit::Change() {
  if (FOnChange) FOnChange(this);
}

const TypInfo::TClassInfo& TEdit::StaticClassInfo() {
  using C = TEdit;
  // The defaults mirror the constructor and the field initialisers: clWindow, ParentColor false,
  // AutoSelect true, MaxLength 0. Idents names the pair of functions that turn a colour or cursor
  // number into its identifier and back.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TEdit", &TCustomEdit::StaticClassInfo())
        .Property("AutoSelect", &C::AutoSelect, &C::SetAutoSelect).Default(true)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clWindow).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("MaxLength", &C::MaxLength, &C::SetMaxLength).Default(0)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Text", &C::Text, &C::SetText)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("OnChange", &C::OnChange, &C::SetOnChange)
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

// ---- TCustomLabel

const TypInfo::TClassInfo& TCustomLabel::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TCustomLabel>("TCustomLabel", &Controls::TGraphicControl::StaticClassInfo());
  return info;
}

// A label is a graphic control: no Qt widget is set up here, and its look comes from Paint.
TCustomLabel::TCustomLabel(Classes::TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

// Withdraws the request for notice made to the focus control, so that it does not later notify a
// label that is gone.
TCustomLabel::~TCustomLabel() { SetFocusControl(nullptr); }

void TCustomLabel::SetCaption(const std::string& Value) {
  // An equal caption costs no repaint. A new one leaves the bounds as they are, so the label does
  // not grow with its text.
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(Controls::TWinControl* Value) {
  // Setting the same control again must not register a second time; this keeps one registration
  // for the control held in FFocusControl.
  if (Value == FFocusControl) return;
  // The old control is released before the new one is stored, so a later removal of the old one no
  // longer concerns this label.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TCustomLabel::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Notices come for other components too, hence the comparison. The field is cleared directly, as
  // the control is already on its way out and needs no RemoveFreeNotification. Without this,
  // DialogChar would call into a destroyed control.
  if (Operation == Classes::opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TCustomLabel::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect rect = ClientRect();
  if (!FTransparent) {
    // The fill needs a solid brush; the style is set back to clear before the text is drawn.
    canvas.Brush()->SetStyle(Graphics::bsSolid);
    canvas.Brush()->SetColor(Color());
    canvas.FillRect(rect);
  }
  // With a clear brush the text is drawn without a background of its own, which a transparent
  // label depends on.
  canvas.Brush()->SetStyle(Graphics::bsClear);
  canvas.SetFont(Font());
  // Comes after SetFont, which would otherwise put the label's normal colour back over the grey.
  if (!Enabled()) canvas.Font()->SetColor(Graphics::clGrayText);
  Windows::UINT format = Windows::DT_EXPANDTABS | Windows::DT_LEFT;
  // Without this flag lines end just where the caption has line breaks, and a long line is cut at
  // the label's edge.
  if (FWordWrap) format |= Windows::DT_WORDBREAK;
  // DT_NOPREFIX draws "&" as it stands: "R&D" appears whole, where with ShowAccelChar it shows as
  // "RD" with the D underlined. DialogChar tests the same flag, so a key that is not underlined
  // does not work either.
  if (!FShowAccelChar) format |= Windows::DT_NOPREFIX;
  Windows::DrawText(canvas.Handle(), FCaption, rect, format);
}

bool TCustomLabel::DialogChar(char Key) {
  // The null test comes first because the last condition calls the control. Both sides must be
  // able to act: the label enabled, its target ready for the focus. With "&Name", Alt+N moves to
  // the control beside it; if any test fails, the key is left for others.
  if (!FFocusControl || !Enabled() || !FShowAccelChar || !Controls::IsAccel(Key, FCaption) ||
      !FFocusControl->CanFocus())
    return false;
  FFocusControl->SetFocus();
  return true;
}

const TypInfo::TClassInfo& TLabel::StaticClassInfo() {
  using C = TLabel;
  // Lists no TabOrder, TabStop or key events, unlike TButton and TEdit, since a graphic control
  // does not take the focus. ParentColor defaults to true here, where TEdit has false.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TLabel", &TCustomLabel::StaticClassInfo())
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("Caption", &C::Caption, &C::SetCaption)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clBtnFace).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("FocusControl", &C::FocusControl, &C::SetFocusControl)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ShowAccelChar", &C::ShowAccelChar, &C::SetShowAccelChar).Default(true)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("Transparent", &C::Transparent, &C::SetTransparent).Default(false)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(false)
        .Property("OnClick", &C::OnClick, &C::SetOnClick)
        .Property("OnDblClick", &C::OnDblClick, &C::SetOnDblClick)
        .Property("OnDragDrop", &C::OnDragDrop, &C::SetOnDragDrop)
        .Property("OnDragOver", &C::OnDragOver, &C::SetOnDragOver)
        .Property("OnEndDrag", &C::OnEndDrag, &C::SetOnEndDrag)
        .Property("OnMouseDown", &C::OnMouseDown, &C::SetOnMouseDown)
        .Property("OnMouseMove", &C::OnMouseMove, &C::SetOnMouseMove)
        .Property("OnMouseUp", &C::OnMouseUp, &C::SetOnMouseUp)
        .Property("OnStartDrag", &C::OnStartDrag, &C::SetOnStartDrag);
  return info;
}

// Has to run before the first form that uses these controls is read. The classes listed are those
// a form names; bases such as TCustomEdit and TCustomLabel stay out. A new control of this unit
// needs its entry here.
void Initialization() {
  Classes::RegisterClasses({&TButton::StaticClassInfo(), &TEdit::StaticClassInfo(), &TLabel::StaticClassInfo(),
                            &TMemo::StaticClassInfo(), &TCheckBox::StaticClassInfo(), &TRadioButton::StaticClassInfo(),
                            &TListBox::StaticClassInfo(), &TComboBox::StaticClassInfo(), &TGroupBox::StaticClassInfo(),
                            &TScrollBar::StaticClassInfo()});
}

}  // namespace StdCtrls
