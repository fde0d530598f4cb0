// Controls: the Qt side. The widget behind a windowed control and the translation of the
// desktop's events (mouse, keys, focus, the context menu, painting) into the control's; the
// patch that a graphic control paints on.
#include "ControlsQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>

#include "ControlsInternal.h"
#include "GraphicsQt.h"
#include "TextQt.h"
#include "WindowsQt.h"

namespace Controls {

namespace {

// Joins each control to a Qt widget in both directions. Apply carries a change of the control's
// state to the widget; events come back through an event filter for windowed controls and through
// overridden handlers of the patch widget for graphic ones. Handlers run inside
// CallHandlingExceptions, and the filter's result decides whether Qt's widget still sees the
// event. Detach cuts the control off while the widget may live on, so the entry points test
// FControl first. Positions are shifted by the client offset on the way out and back again on the
// way in.
TMouseButton ButtonOf(Qt::MouseButton Button) {
  switch (Button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

// The control's hint as the widget's tip while it shows hints.
void ApplyHint(QWidget* Widget, const TControl& Control) {
  Widget->setToolTip(Control.ShowHint() ? TextQt::ToQString(Control.Hint()) : QString());
}

// Unsetting, unlike setting an arrow, lets the widget show its parent's cursor.
void ApplyCursor(QWidget* Widget, TCursor Cursor) {
  if (Cursor == crDefault)
    Widget->unsetCursor();
  else
    Widget->setCursor(CursorShapeOf(Cursor));
}

}  // namespace

// Also gives the pointer its shape during a drag. A number without a case here, crDefault among
// them, becomes the plain arrow.
Qt::CursorShape CursorShapeOf(TCursor Cursor) {
  switch (Cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// Letters, digits and function keys run in sequence on both sides, so an offset is enough: Key_C
// is Key_A + 2 and gives 'A' + 2, which is 'C'. A key without an entry, such as a punctuation
// sign, gives 0; WidgetEvent then skips KeyDown and KeyUp but still passes on the typed character.
std::uint16_t VirtualKeyOf(int QtKey) {
  using namespace Windows;
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return static_cast<std::uint16_t>('A' + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return static_cast<std::uint16_t>('0' + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return static_cast<std::uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// Buttons are those held down after the event: when the left button is released on its own, the
// state that goes with MouseUp has no ssLeft, and the button is told by ButtonOf alone.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState s;
  if (Modifiers & Qt::ShiftModifier) s.Include(ssShift);
  if (Modifiers & Qt::AltModifier) s.Include(ssAlt);
  if (Modifiers & Qt::ControlModifier) s.Include(ssCtrl);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// ---- The widget side

TWinControl::TQtSide::TQtSide(TWinControl& Control) : FControl(&Control) {}

TWinControl::TQtSide::~TQtSide() { delete FWidget; }

// Setting an invalid QVariant removes the property, so ControlOf no longer finds the control
// through this widget and goes on to its parents. With FControl null, eventFilter and Apply do
// nothing.
void TWinControl::TQtSide::Detach() {
  FControl = nullptr;
  if (FWidget) FWidget->setProperty("verrControl", QVariant());
}

// Finds the nearest control at or above the widget, so an inner part of a compound widget leads to
// the control that owns it. A graphic control's patch has no mark of its own and leads to the
// windowed control it lies on. Null when no marked widget is above.
TWinControl* TWinControl::TQtSide::ControlOf(const QWidget* Widget) {
  for (const QWidget* w = Widget; w; w = w->parentWidget()) {
    QVariant v = w->property("verrControl");
    if (v.isValid()) return static_cast<TWinControl*>(v.value<void*>());
  }
  return nullptr;
}

// Gives the control its widget, or replaces the one it has. Surface is the part that gets the
// mouse and the painting, for widgets that keep it in an inner widget; null means the widget
// itself.
void TWinControl::TQtSide::SetWidget(QWidget* Widget, QWidget* Surface) {
  QWidget* old = FWidget;
  FWidget = Widget;
  FSurface = Surface ? Surface : Widget;
  // The void* must be made from a TWinControl*, since ControlOf casts it back to just that type; a
  // pointer of another class could have a different address.
  FWidget->setProperty("verrControl", QVariant::fromValue(static_cast<void*>(FControl)));
  FWidget->installEventFilter(this);
  if (FSurface != FWidget) FSurface->installEventFilter(this);
  // Without tracking, Qt reports moves only while a button is held.
  FSurface->setMouseTracking(true);
  ApplyFocusPolicy();
  if (old) {
    // The children have to move to the new widget before the old one is deleted, because Qt
    // deletes a widget's child widgets with it.
    FWidget->setParent(old->parentWidget());
    for (TControl* c : FControl->FControls)
      if (auto* win = dynamic_cast<TWinControl*>(c)) {
        win->FQtSide->Widget()->setParent(FWidget);
        // Qt hides a widget when its parent changes, so the visibility has to be applied again.
        win->FQtSide->Apply(chVisible);
      } else if (auto* graphic = dynamic_cast<TGraphicControl*>(c)) {
        graphic->QtSide().Widget()->setParent(FWidget);
        // Patches go beneath the windowed children, which would otherwise be covered by them.
        graphic->QtSide().Widget()->lower();
        graphic->QtSide().Apply(chVisible);
      }
    delete old;
  }
  if (FControl->FHandle) Windows::DestroyWindow(FControl->FHandle);
  TWinControl* control = FControl;
  // The window handle stands for one widget, so a new widget gets a new handle; messages sent to
  // it arrive in the control's WndProc.
  FControl->FHandle = Windows::CreateWidgetWindow(FWidget, [control](Messages::TMessage& M) { control->WndProc(M); });
  // A new widget knows nothing of the control's state, so all that Apply can carry over is applied
  // once.
  for (TChange c : {chBounds, chVisible, chEnabled, chColor, chFont, chCtl3D, chHint, chCursor}) Apply(c);
}

// With true, a mouse release on the surface raises no Click: that is left to the widget, and one
// press does not count twice.
void TWinControl::TQtSide::SetNative(bool ClicksFromWidget) {
  FClicksFromWidget = ClicksFromWidget;
}

// A tab stop takes the focus by Tab and by click. Without one, the control is left out of the Tab
// order and gets the focus by a click only if it says so.
void TWinControl::TQtSide::ApplyFocusPolicy() {
  if (!FControl || !FWidget) return;
  FWidget->setFocusPolicy(FControl->FTabStop ? Qt::StrongFocus
                                             : FControl->TakesFocusOnClick() ? Qt::ClickFocus : Qt::NoFocus);
}

void TWinControl::TQtSide::Apply(TChange What) {
  if (!FControl || !FWidget) return;
  TWinControl& c = *FControl;
  switch (What) {
    case chBounds:
      // Moving and resizing can send events at once. Without the flag, the Move event would reach
      // WidgetEvent before the resize is done and write the widget's old size back into the
      // control.
      FSettingGeometry = true;
      // A window is placed by its frame and sized by its inside, as the desktop sees it.
      if (FWidget->isWindow()) {
        Windows::TPoint own = c.ClientOffset();
        FWidget->move(c.Left(), c.Top());
        FWidget->resize(std::max(c.Width(), 0) + own.X, std::max(c.Height(), 0) + own.Y);
      } else {
        Windows::TPoint offset = c.Parent() ? c.Parent()->ClientOffset() : Windows::TPoint{0, 0};
        // Left and Top count from the parent's client area, the widget's place from the parent
        // widget's corner: Top 10 under a client offset of 24 becomes 34. Qt gets no negative
        // size.
        FWidget->setGeometry(c.Left() + offset.X, c.Top() + offset.Y, std::max(c.Width(), 0), std::max(c.Height(), 0));
      }
      FSettingGeometry = false;
      break;
    case chVisible:
      // A control without a parent is no window of its own on the screen.
      FWidget->setVisible(c.Visible() && c.Parent());
      break;
    case chEnabled:
      FWidget->setEnabled(c.Enabled());
      break;
    case chColor: {
      QPalette palette = FWidget->palette();
      QColor color = Graphics::ColorToQColor(c.Color());
      palette.setColor(QPalette::Window, color);
      palette.setColor(QPalette::Base, color);
      FWidget->setPalette(palette);
      // Qt fills the background before painting, except for a custom control, whose Paint meets
      // the surface as it is.
      FSurface->setAutoFillBackground(!dynamic_cast<TCustomControl*>(FControl));
      break;
    }
    case chFont: {
      FWidget->setFont(Graphics::FontToQFont(*c.Font()));
      // The font's colour is the colour of the control's text while it is enabled; disabled,
      // the text takes the desktop's disabled colour whatever the font says.
      QPalette palette = FWidget->palette();
      QColor color = Graphics::ColorToQColor(c.Font()->Color());
      for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, QApplication::palette().color(QPalette::Disabled, role));
      }
      FWidget->setPalette(palette);
      break;
    }
    case chCtl3D:
    case chBiDiMode:
      break;
    case chHint:
      ApplyHint(FWidget, c);
      break;
    case chCursor:
      // The cursor belongs on the surface, which is where the pointer is; the hint above goes on
      // the whole widget.
      ApplyCursor(FSurface, c.Cursor());
      break;
  }
}

bool TWinControl::TQtSide::eventFilter(QObject* Watched, QEvent* Event) {
  if (!FControl) return false;
  bool handled = false;
  // Where surface and widget are one, both get a look: the surface's part first, the widget's part
  // only if the event is still unhandled.
  if (Watched == FSurface) handled = SurfaceEvent(Event);
  if (!handled && Watched == FWidget) handled = WidgetEvent(Event);
  return handled;
}

// Handles painting and the mouse. Returning true keeps the event from Qt's widget, false lets the
// widget act on it as well.
bool TWinControl::TQtSide::SurfaceEvent(QEvent* Event) {
  TWinControl* control = FControl;
  bool handled = false;
  // Nothing a handler raises may leave Qt's event loop: the application's handler gets it.
  // The mouse is the control's alone unless its widget wants it too.
  auto call = [&](const std::function<void()>& Proc) {
    Classes::CallHandlingExceptions(control, Proc);
    handled = !control->WidgetTakesMouse();
  };
  // Covers the wheel as well as the buttons and moves, since both kinds of event derive from this
  // class.
  if (auto* mouse = dynamic_cast<QSinglePointEvent*>(Event)) {
    // A press that a child control's widget left comes up to its parents: not theirs.
    QWidget* child = FSurface->childAt(mouse->position().toPoint());
    if (child && ControlOf(child) != control) return false;
  }
  // The control's events speak of its client area, which may start below a menu bar.
  const Windows::TPoint offset = control->ClientOffset();
  switch (Event->type()) {
    case QEvent::Paint:
      if (auto* custom = dynamic_cast<TCustomControl*>(control)) {
        QPainter painter(FSurface);
        // Declared after the painter and so destroyed before it: the canvas lets go while the
        // painter still exists.
        Graphics::TCanvasPainting painting(*custom->Canvas(), painter);
        call([&] { custom->Paint(); });
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(Event);
      TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
      int x = static_cast<int>(e->position().x()) - offset.X, y = static_cast<int>(e->position().y()) - offset.Y;
      bool dbl = Event->type() == QEvent::MouseButtonDblClick;
      if (dbl) shift.Include(ssDouble);
      // Remembers on the surface whether the coming release may be a click. A double click clears
      // it, so the second release raises MouseUp but no further Click.
      FSurface->setProperty("verrClicked", !dbl && e->button() == Qt::LeftButton);
      call([&] {
        if (dbl && e->button() == Qt::LeftButton) control->DblClick();
        if (!dbl && e->button() == Qt::LeftButton && control->DragMode() == dmAutomatic) {
          control->BeginDrag(false);
          // BeginDrag takes the pointer's present place; the place of the press is the one to
          // measure from, as the pointer may have moved on since. The test is needed because
          // BeginDrag does nothing while another drag is on.
          if (CurrentDrag().Source == control) CurrentDrag().Start = e->globalPosition().toPoint();
        }
        control->MouseDown(ButtonOf(e->button()), shift, x, y);
      });
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      // While a drag is on, even a pending one, moves go to DragTo and the control gets no
      // MouseMove.
      if (CurrentDrag().Source) {
        call([&] { DragTo(e->globalPosition().toPoint()); });
        break;
      }
      call([&] {
        control->MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), static_cast<int>(e->position().x()) - offset.X,
                           static_cast<int>(e->position().y()) - offset.Y);
      });
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (CurrentDrag().Source) {
        bool started = CurrentDrag().Started;
        call([&] { FinishDrag(true, e->globalPosition().toPoint()); });
        // A drag that had started uses up the release. One still pending was just emptied by
        // FinishDrag without any event, so the release goes on to MouseUp and Click like that of a
        // plain press.
        if (started) break;
      }
      int x = static_cast<int>(e->position().x()) - offset.X, y = static_cast<int>(e->position().y()) - offset.Y;
      bool clicked = FSurface->property("verrClicked").toBool() && e->button() == Qt::LeftButton;
      FSurface->setProperty("verrClicked", false);
      // The MouseUp handler may destroy the widget; the guarded pointer is null then, and Click is
      // left out.
      QPointer<QWidget> surface(FSurface);
      bool clicksHere = !FClicksFromWidget;
      call([&] {
        control->MouseUp(ButtonOf(e->button()), ShiftStateOf(e->modifiers(), e->buttons()), x, y);
        // A press that is dragged off the surface before the release is no click. The offset is
        // added back because the rectangle is the surface's, not the client area's.
        if (clicked && clicksHere && surface && surface->rect().contains(x + offset.X, y + offset.Y)) control->Click();
      });
      break;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(Event);
      int delta = e->angleDelta().y();
      // A purely sideways turn has no vertical part and is left to the widget.
      if (delta == 0) break;
      Windows::TPoint at{static_cast<int>(e->position().x()) - offset.X, static_cast<int>(e->position().y()) - offset.Y};
      bool used = false;
      Classes::CallHandlingExceptions(control, [&] {
        used = control->DoMouseWheel(ShiftStateOf(e->modifiers(), e->buttons()), delta, at);
      });
      // Unlike a button, a wheel turn that the control used is kept from the widget even if the
      // widget takes the mouse.
      handled = used || !control->WidgetTakesMouse();
      break;
    }
    default:
      break;
  }
  // Qt's own widgets go on with what the control has seen: a line edit places its cursor.
  return handled;
}

bool TWinControl::TQtSide::WidgetEvent(QEvent* Event) {
  TWinControl* control = FControl;
  bool handled = false;
  switch (Event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
      // The desktop moved or resized a window: that too goes through SetBounds.
      if (!FSettingGeometry && FWidget->isWindow()) {
        QPoint pos = FWidget->pos();
        QSize size = FWidget->size();
        Windows::TPoint own = control->ClientOffset();
        Classes::CallHandlingExceptions(control, [&] {
          // The reverse of what Apply does for a window: with a client offset of 24, an inside
          // height of 324 gives the control a Height of 300.
          control->SetBounds(pos.x(), pos.y(), size.width() - own.X, size.height() - own.Y);
        });
      }
      break;
    case QEvent::KeyPress: {
      // Keys that a child left go up to its parents' widgets: only the focused one's are its own.
      if (QApplication::focusWidget() != FWidget) break;
      auto* e = static_cast<QKeyEvent*>(Event);
      std::uint16_t key = VirtualKeyOf(e->key());
      bool arrow = key >= Windows::VK_LEFT && key <= Windows::VK_DOWN;
      // Tab and arrows that the control does not want stay with Qt, which moves the focus; the
      // control gets no KeyDown for them.
      if ((key == Windows::VK_TAB && !control->WantTabs()) || (arrow && !control->WantArrows())) break;
      TShiftState shift = ShiftStateOf(e->modifiers());
      // Qt reports Shift+Tab as a key of its own, which VirtualKeyOf turns into VK_TAB; the shift
      // state has to tell the two apart.
      if (e->key() == Qt::Key_Backtab) shift.Include(ssShift);
      const QString typed = e->text();
      std::string text;
      // A character the code page lacks, or one of several bytes, is no KeyPress of one byte.
      bool held = TextQt::TryFromQString(typed, text);
      // A character beyond U+FFFF comes as two UTF-16 units, a high and a low surrogate, and still
      // counts as one. Empty text does not.
      bool oneCharacter =
          typed.size() == 1 || (typed.size() == 2 && typed[0].isHighSurrogate() && typed[1].isLowSurrogate());
      // KeyDown may set key to 0 to take it; the first value is kept to tell that from a key that
      // had no code to begin with.
      std::uint16_t pressed = key;
      Qt::KeyboardModifiers modifiers = e->modifiers();
      // Alt with a character is an access key, for whichever control of the form has it.
      bool accessKey = (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       held && text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F;
      // Enter on the keypad carries the keypad modifier and counts too; Shift+Enter or Ctrl+Enter
      // does not.
      bool dialogKey = (key == Windows::VK_RETURN || key == Windows::VK_ESCAPE) &&
                       (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
      bool taken = false;
      Classes::CallHandlingExceptions(control, [&] {
        // The order matters: the control sees the key first, then the outermost parent as a dialog
        // or access key, and only what is left is typed. A key set to 0 here skips DialogKey, but
        // its character still goes on.
        if (key) control->KeyDown(key, shift);
        TWinControl* root = control;
        while (root->Parent()) root = root->Parent();
        if (key != 0 && dialogKey && root->DialogKey(key, shift)) {
          taken = true;
          return;
        }
        if (accessKey) {
          // Taken or not, nothing is typed: no edit box gets the letter.
          root->DialogChar(text[0]);
          taken = true;
          return;
        }
        // Ctrl with a digit or a sign types nothing on the desktop (Ctrl with a letter is a
        // control character, which the controls leave alone): a shortcut is no typing.
        bool ctrlTyping = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && oneCharacter &&
                          typed[0].unicode() >= 0x20;
        if (ctrlTyping || !oneCharacter) return;
        // One byte goes to KeyPress, any other printable character to KeyPressWide. The handler
        // takes it by setting the char to 0 or by emptying the string.
        if (held && text.size() == 1) {
          char c = text[0];
          control->KeyPress(c);
          taken = c == 0;
        } else if (typed[0].unicode() >= 0x20) {
          std::u16string wide(reinterpret_cast<const char16_t*>(typed.utf16()), static_cast<std::size_t>(typed.size()));
          control->KeyPressWide(wide);
          taken = wide.empty();
        }
      });
      // A key that the control took is not Qt's any more (no scrolling, no focus chain).
      handled = (pressed != 0 && key == 0) || taken;
      break;
    }
    case QEvent::KeyRelease: {
      if (QApplication::focusWidget() != FWidget) break;
      auto* e = static_cast<QKeyEvent*>(Event);
      std::uint16_t key = VirtualKeyOf(e->key());
      if (!key) break;
      Classes::CallHandlingExceptions(control, [&] { control->KeyUp(key, ShiftStateOf(e->modifiers())); });
      break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // Another window becoming active is no change of the form's active control; a control
      // that paints its focus paints again.
      auto reason = static_cast<QFocusEvent*>(Event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
        control->Invalidate();
        break;
      }
      Classes::CallHandlingExceptions(control, [&] {
        if (Event->type() == QEvent::FocusIn)
          control->DoEnter();
        else
          control->DoExit();
      });
      break;
    }
    case QEvent::ContextMenu: {
      QPoint at = static_cast<QContextMenuEvent*>(Event)->globalPos();
      QPoint local = (FSurface ? FSurface : FWidget)->mapFromGlobal(at);
      bool own = false;
      Classes::CallHandlingExceptions(control, [&] { control->DoContextPopup(Windows::TPoint{local.x(), local.y()}, own); });
      // A handler that claims the request comes before the control's own menu. With neither, the
      // event stays unhandled and Qt goes on with it.
      if (own) {
        handled = true;
      } else if (Menus::TPopupMenu* menu = control->PopupMenu(); menu && menu->AutoPopup()) {
        Classes::CallHandlingExceptions(control, [&] { menu->Popup(at.x(), at.y()); });
        handled = true;
      }
      break;
    }
    default:
      break;
  }
  return handled;
}

// ---- TGraphicControl

class TGraphicControl::TQtSide::TPatch : public QWidget {
public:
  explicit TPatch(TGraphicControl::TQtSide& Side) : FSide(Side) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPainter painter(this);
    Graphics::TCanvasPainting painting(*control->Canvas(), painter);
    Classes::CallHandlingExceptions(control, [&] { control->Paint(); });
  }
  // Qt takes a mouse event as accepted unless the handler ignores it, so the presses and moves
  // handled here do not also reach the parent's widget.
  void mousePressEvent(QMouseEvent* Event) override { Mouse(Event, true); }
  void mouseDoubleClickEvent(QMouseEvent* Event) override { Mouse(Event, true); }
  void mouseReleaseEvent(QMouseEvent* Event) override { Mouse(Event, false); }
  void mouseMoveEvent(QMouseEvent* Event) override {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPoint at = Event->position().toPoint();
    Classes::CallHandlingExceptions(control, [&] {
      control->MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), at.x(), at.y());
    });
  }

private:
  void Mouse(QMouseEvent* Event, bool Down) {
    TGraphicControl* control = FSide.FControl;
    if (!control) return;
    QPoint at = Event->position().toPoint();
    bool dbl = Event->type() == QEvent::MouseButtonDblClick;
    TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    if (dbl) shift.Include(ssDouble);
    TMouseButton button = ButtonOf(Event->button());
    bool left = Event->button() == Qt::LeftButton;
    // A double click leaves FPressed as the release before it left it, false, so the release that
    // follows raises no second Click.
    if (Down && !dbl) FPressed = left;
    bool clicked = !Down && left && FPressed && rect().contains(at);
    if (!Down) FPressed = false;
    // One guard around all the calls: if MouseUp raises an exception, Click is not called.
    Classes::CallHandlingExceptions(control, [&] {
      if (dbl && left) control->DblClick();
      if (Down)
        control->MouseDown(button, shift, at.x(), at.y());
      else
        control->MouseUp(button, shift, at.x(), at.y());
      if (clicked) control->Click();
    });
  }

  TGraphicControl::TQtSide& FSide;
  bool FPressed = false;
};

// The patch starts hidden because it has no parent yet and, shown now, would be a window of its
// own; Apply shows it once the control has a parent.
TGraphicControl::TQtSide::TQtSide(TGraphicControl& Control) : FControl(&Control), FWidget(new TPatch(*this)) {
  FWidget->hide();
}

TGraphicControl::TQtSide::~TQtSide() { delete FWidget; }

void TGraphicControl::TQtSide::Detach() { FControl = nullptr; }

void TGraphicControl::TQtSide::Apply(TChange What) {
  if (!FControl) return;
  TGraphicControl& c = *FControl;
  switch (What) {
    case chBounds: {
      Windows::TPoint offset = c.Parent() ? c.Parent()->ClientOffset() : Windows::TPoint{0, 0};
      FWidget->setGeometry(c.Left() + offset.X, c.Top() + offset.Y, std::max(c.Width(), 0), std::max(c.Height(), 0));
      break;
    }
    case chVisible:
      FWidget->setVisible(c.Visible() && c.Parent());
      break;
    case chEnabled:
      FWidget->setEnabled(c.Enabled());
      FWidget->update();
      break;
    case chHint:
      ApplyHint(FWidget, c);
      break;
    case chCursor:
      ApplyCursor(FWidget, c.Cursor());
      break;
    default:
      // Colour, font and the like have no meaning for the patch itself; they show only in what
      // Paint draws, so painting again is enough.
      FWidget->update();
      break;
  }
}

}  // namespace Controls
