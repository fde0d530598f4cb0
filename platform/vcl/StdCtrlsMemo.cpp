// Unit StdCtrls: the memo, on Qt's plain text edit.
#include "StdCtrls.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QScrollBar>

#include "ControlsQt.h"
#include "TextQt.h"
#include "Windows.h"

namespace StdCtrls {

using Controls::TWinControl;

namespace {
QPlainTextEdit* MemoWidget(const TCustomMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.QtSide().Widget()); }
}  // namespace

const TypInfo::TClassInfo& TCustomMemo::StaticClassInfo() {
  // Built on the first call and kept for the process; asking for the parent's info here makes sure
  // that TWinControl's is built first.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCustomMemo>("TCustomMemo", &TWinControl::StaticClassInfo());
  return info;
}

TCustomMemo::TCustomMemo(Classes::TComponent* AOwner) : TWinControl(AOwner), FLines(std::make_unique<Classes::TStrings>()) {
  // Wrapping, hidden scroll bars and Tab moving the focus are set on the widget by hand, because
  // the property setters do not run here. They match the defaults that TMemo publishes.
  auto* edit = new QPlainTextEdit;
  edit->setAcceptDrops(false);
  edit->setTabChangesFocus(true);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A plain text edit paints and takes the mouse in its viewport, so that inner widget is handed
  // over beside the outer one.
  QtSide().SetWidget(edit, edit->viewport());
  QtSide().SetNative(false);
  // With edit as the context object, Qt drops the connection when the widget goes. The wrapper
  // keeps an exception from a handler out of Qt's signal code.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
    Classes::CallHandlingExceptions(this, [this] { TextEdited(); });
  });
  FLines->OnChange = System::MakeEvent<&TCustomMemo::LinesChanged>(this);
  FColor = Graphics::clWindow;
  FParentColor = false;
  // FColor was written directly, so the Qt side has to be told of the colour.
  QtSide().Apply(chColor);
  SetTabStop(true);
  SetBounds(0, 0, 185, 89);
}

// FLines is destroyed after this body; unhooking it first keeps a late change from calling into a
// memo that is half gone.
TCustomMemo::~TCustomMemo() { FLines->OnChange = {}; }

// Breaks stand between lines only: "ab" and "c" give "ab\r\nc", 5 bytes. KeyDown and KeyPress
// measure MaxLength against this form, so a line break counts as two.
std::string TCustomMemo::Text() const {
  std::string text;
  for (int i = 0; i < FLines->Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += (*FLines)[i];
  }
  return text;
}

void TCustomMemo::LinesChanged(System::TObject*) {
  // setPlainText emits textChanged before it returns, which would bring TextEdited back into
  // FLines; the flag shared by both methods stops that echo.
  if (FShowingLines) return;
  FShowingLines = true;
  // Clears the flag on every way out, also when an OnChange handler throws; left set, it would
  // stop all later syncing.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FShowingLines};
  std::string text;
  for (int i = 0; i < FLines->Count(); ++i) {
    if (i > 0) text += '\n';
    text += (*FLines)[i];
  }
  // Replaces the whole document, so the caret returns to the start and the undo history is lost.
  MemoWidget(*this)->setPlainText(TextQt::ToQString(text));
  Change();
}

// The way back from LinesChanged: the user's edit goes from the widget into FLines. The flag keeps
// a change notice from FLines from resetting the widget, and with it the caret, in the middle of
// typing.
void TCustomMemo::TextEdited() {
  if (FShowingLines) return;
  FShowingLines = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FShowingLines};
  // A character that the code page lacks arrives in FLines as '?'.
  FLines->SetText(TextQt::FromQString(MemoWidget(*this)->toPlainText()));
  Change();
}

// X and Y count from 0. Y is the paragraph's number, so a wrapped line still counts once. With a
// surrogate pair between "a" and "b", a caret before "b" is at unit 3 but gives X = 2.
Windows::TPoint TCustomMemo::CaretPos() const {
  QTextCursor cursor = MemoWidget(*this)->textCursor();
  QString before = cursor.block().text().left(cursor.positionInBlock());
  // Characters, not the UTF-16 units that Qt counts.
  return {static_cast<Windows::LONG>(before.toUcs4().size()), static_cast<Windows::LONG>(cursor.blockNumber())};
}

void TCustomMemo::SetCaretPos(Windows::TPoint Value) {
  QPlainTextEdit* edit = MemoWidget(*this);
  // A negative Y goes to the first line and one past the end to the last.
  QTextBlock block = edit->document()->findBlockByNumber(std::max<Windows::LONG>(0, Value.Y));
  if (!block.isValid()) block = edit->document()->lastBlock();
  const QString text = block.text();
  int units = 0;
  // Turns characters into UTF-16 units: for X = 2 in "a", a pair, "b", units goes 1, then 3. A
  // negative X stays at 0, a large one stops at the end of the line.
  for (Windows::LONG c = 0; c < Value.X && units < text.size(); ++c) units += text.at(units).isHighSurrogate() ? 2 : 1;
  QTextCursor cursor(block);
  // An unpaired high surrogate at the end of the line would carry units one past it, into the next
  // block; the minimum holds it back.
  cursor.setPosition(block.position() + std::min<int>(units, static_cast<int>(text.size())));
  edit->setTextCursor(cursor);
  edit->ensureCursorVisible();
}

// Qt's flag stops the user's editing only. Calls such as setPlainText and insertPlainText still
// work, so KeyDown tests FReadOnly itself.
void TCustomMemo::SetReadOnly(bool Value) {
  FReadOnly = Value;
  MemoWidget(*this)->setReadOnly(Value);
}

void TCustomMemo::SetScrollBars(Controls::TScrollStyle Value) {
  FScrollBars = Value;
  QPlainTextEdit* edit = MemoWidget(*this);
  bool horizontal = Value == Controls::ssHorizontal || Value == Controls::ssBoth;
  bool vertical = Value == Controls::ssVertical || Value == Controls::ssBoth;
  edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TCustomMemo::SetWantTabs(bool Value) {
  FWantTabs = Value;
  // The two settings are opposites: a memo that wants tabs must not let Tab move the focus.
  MemoWidget(*this)->setTabChangesFocus(!Value);
}

void TCustomMemo::SetWordWrap(bool Value) {
  FWordWrap = Value;
  // Wrapping changes only the display; FLines keeps its lines as they are.
  MemoWidget(*this)->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) {
  // The base class comes first and may change Key through the reference; the tests below go by
  // what it leaves.
  TWinControl::KeyDown(Key, Shift);
  // Enter is the memo's own: the form's default button does not hear of it.
  if (Key == Windows::VK_RETURN && FWantReturns && !Shift.Contains(Controls::ssCtrl) && !Shift.Contains(Controls::ssAlt)) {
    // The key is used up even when no break goes in, as in a read-only or full memo.
    Key = 0;
    // The break adds two bytes to Text(): with MaxLength 10 it fits after 8 bytes but not after 9.
    // A MaxLength of 0 sets no limit.
    if (!FReadOnly && (FMaxLength == 0 || static_cast<std::int32_t>(Text().size()) + 2 <= FMaxLength))
      MemoWidget(*this)->insertPlainText("\n");
  }
}

void TCustomMemo::KeyPress(char& Key) {
  TWinControl::KeyPress(Key);
  // Without WantReturns a plain Enter that no button took breaks no line.
  if (Key == '\r' && !FWantReturns) Key = 0;
  // Control characters such as Backspace pass even when the memo is full, and so does a character
  // that replaces a selection. The unsigned cast keeps bytes above 0x7F from counting as negative.
  if (Key != 0 && FMaxLength > 0 && static_cast<unsigned char>(Key) >= 0x20 &&
      static_cast<std::int32_t>(Text().size()) >= FMaxLength && !MemoWidget(*this)->textCursor().hasSelection())
    Key = 0;
}

// Both directions of syncing end here, so OnChange runs for lines set by the program as well as
// for typing.
void TCustomMemo::Change() {
  if (FOnChange) FOnChange(this);
}

const TypInfo::TClassInfo& TMemo::StaticClassInfo() {
  using C = TMemo;
  // The table is built without an instance, so a Default sets nothing. It has to agree with what
  // the constructor leaves, such as clWindow, ParentColor false and TabStop true; change both
  // together.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TMemo", &TCustomMemo::StaticClassInfo())
        .Property("Align", &C::Align, &C::SetAlign).Default(Controls::alNone)
        .Property("Color", &C::Color, &C::SetColor).Default(Graphics::clWindow).Stored(&C::IsColorStored)
            .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
        .Property("Ctl3D", &C::Ctl3D, &C::SetCtl3D).Stored(&C::IsCtl3DStored)
        .Property("DragCursor", &C::DragCursor, &C::SetDragCursor).Default(Controls::crDrag)
            .Idents(&Controls::CursorToIdent, &Controls::IdentToCursor)
        .Property("DragMode", &C::DragMode, &C::SetDragMode).Default(Controls::dmManual)
        .Property("Enabled", &C::Enabled, &C::SetEnabled).Default(true)
        .Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored)
        .Property("Lines", &C::Lines, &C::SetLines)
        .Property("MaxLength", &C::MaxLength, &C::SetMaxLength).Default(0)
        .Property("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false)
        .Property("ParentCtl3D", &C::ParentCtl3D, &C::SetParentCtl3D).Default(true)
        .Property("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true)
        .Property("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true)
        .Property("PopupMenu", &C::PopupMenu, &C::SetPopupMenu)
        .Property("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false)
        .Property("ScrollBars", &C::ScrollBars, &C::SetScrollBars).Default(Controls::ssNone)
        .Property("ShowHint", &C::ShowHint, &C::SetShowHint).Stored(&C::IsShowHintStored)
        .Property("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1)
        .Property("TabStop", &C::TabStop, &C::SetTabStop).Default(true)
        .Property("Visible", &C::Visible, &C::SetVisible).Default(true)
        .Property("WantReturns", &C::WantReturns, &C::SetWantReturns).Default(true)
        .Property("WantTabs", &C::WantTabs, &C::SetWantTabs).Default(false)
        .Property("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(true)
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

}  // namespace StdCtrls
