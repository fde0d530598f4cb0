// The main thread's wait for what it cannot leave: painting and Esc only.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "ControlsQt.h"
#include "Forms.h"

namespace Forms {

namespace {

// Installed on the application while a wait lasts: it sees every event before its receiver.
class TWaitFilter : public QObject {
public:
  TWaitFilter() : FModal(QApplication::activeModalWidget()) {}

  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    // A box that a handler opened meanwhile (an error it met) is answered as usual.
    if (QApplication::activeModalWidget() != FModal) return false;
    if (AllowedControl && IsMouseEvent(Event->type())) {
      auto* widget = qobject_cast<QWidget*>(Receiver);
      // The window system's mouse reaches the window first, which hands it to the widget
      // under the pointer.
      if (!widget && qobject_cast<QWindow*>(Receiver) && Event->isPointerEvent())
        widget = QApplication::widgetAt(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
      if (widget && Controls::TWinControl::TQtSide::ControlOf(widget) == AllowedControl) return false;
    }
    switch (Event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) Escaped = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::HoverMove:
      case QEvent::Enter:
      case QEvent::Leave:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::DragLeave:
      case QEvent::Drop:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::NonClientAreaMouseMove:
      case QEvent::Timer:  // a timer fires again later
        return true;
      case QEvent::Resize:
      case QEvent::Move:
        // A window moved or made larger meanwhile is painted where it is; its controls take
        // their places (a grid reads more records) once the wait is over.
        if (auto* widget = qobject_cast<QWidget*>(Receiver); !widget || !widget->isVisible()) return false;
        [[fallthrough]];
      case QEvent::MouseButtonRelease:  // the end of a press that came before the wait
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::FocusAboutToChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::ActivationChange:
      case QEvent::Close:
        Held.emplace_back(Receiver, Event->clone());
        return true;
      default:
        return false;  // painting, showing, the window system's own
    }
  }

  static bool IsMouseEvent(QEvent::Type Type) {
    switch (Type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
      case QEvent::HoverMove:
      case QEvent::Enter:
      case QEvent::Leave:
        return true;
      default:
        return false;
    }
  }

  static inline Controls::TWinControl* AllowedControl = nullptr;
  bool Escaped = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> Held;

private:
  QWidget* FModal;
};

std::unique_ptr<TWaitFilter> Wait;

}  // namespace

bool OnMainThread() { return qApp && QThread::currentThread() == qApp->thread(); }

bool BusyWaitStep() {
  if (!OnMainThread()) return false;
  if (!Wait) {
    Wait = std::make_unique<TWaitFilter>();
    qApp->installEventFilter(Wait.get());
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Timers and sockets keep till the end: their handlers may need what is waited for.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  return Wait->Escaped;
}

void SetBusyWaitControl(Controls::TWinControl* Control) { TWaitFilter::AllowedControl = Control; }

void BusyWaitDone() {
  if (!Wait || !OnMainThread()) return;
  std::unique_ptr<TWaitFilter> ended = std::move(Wait);
  qApp->removeEventFilter(ended.get());
  QApplication::restoreOverrideCursor();
  for (auto& [receiver, event] : ended->Held)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
}

}  // namespace Forms
