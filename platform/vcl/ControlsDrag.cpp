// Controls: dragging one control onto another, with the mouse or by BeginDrag.
#include <QApplication>
#include <QCursor>

#include "ControlsInternal.h"
#include "ControlsQt.h"

namespace Controls {

// Carries one drag at a time through a single shared record. BeginDrag fills it, DragTo follows
// the pointer and asks the control beneath whether it accepts, and FinishDrag empties it and
// reports the drop and the end. Until the pointer has gone far enough the drag is only pending:
// Source is set, Started is not, and no drag event is raised.
TDragging& CurrentDrag() {
  static TDragging dragging;
  return dragging;
}

namespace {

System::TObject* DragSource() {
  TDragging& d = CurrentDrag();
  return d.Object ? static_cast<System::TObject*>(d.Object) : d.Source;
}

}  // namespace

void DragTo(const QPoint& Global) {
  TDragging& d = CurrentDrag();
  if (!d.Source) return;
  if (!d.Started) {
    // With a start distance of 10, a move by (6, 3) counts 9 and waits; (6, 4) counts 10 and
    // starts the drag.
    if ((Global - d.Start).manhattanLength() < QApplication::startDragDistance()) return;
    d.Started = true;
    TDragObject* object = nullptr;
    d.Source->DoStartDrag(object);
    d.Object = object;
    QApplication::setOverrideCursor(QCursor(CursorShapeOf(d.Source->DragCursor())));
  }
  TControl* over = TWinControl::TQtSide::ControlOf(QApplication::widgetAt(Global));
  auto ask = [&](TControl* Target, TDragState State) {
    Windows::TPoint p = Target->ScreenToClient({Global.x(), Global.y()});
    bool accept = false;
    Target->DragOver(DragSource(), p.X, p.Y, State, accept);
    return accept;
  };
  if (over != d.Target) {
    // The old target hears of the leaving before the new one is entered; its answer is dropped.
    if (d.Target) ask(d.Target, dsDragLeave);
    d.Target = over;
    d.Accepted = over && ask(over, dsDragEnter);
  } else if (over) {
    d.Accepted = ask(over, dsDragMove);
  }
  QApplication::changeOverrideCursor(QCursor(CursorShapeOf(d.Accepted ? d.Source->DragCursor() : crNoDrop)));
}

void FinishDrag(bool Drop, const QPoint& Global) {
  TDragging d = CurrentDrag();
  // Emptied before any handler runs, so Dragging() is already false in them and a handler may
  // begin another drag.
  CurrentDrag() = TDragging();
  if (!d.Source || !d.Started) return;
  QApplication::restoreOverrideCursor();
  TControl* target = Drop && d.Accepted ? d.Target : nullptr;
  Windows::TPoint at{Global.x(), Global.y()};
  System::TObject* source = d.Object ? static_cast<System::TObject*>(d.Object) : d.Source;
  if (target) {
    Windows::TPoint p = target->ScreenToClient(at);
    target->DragDrop(source, p.X, p.Y);
  }
  Windows::TPoint p = d.Source->ScreenToClient(at);
  // The source hears of the end after the drop, with a null target when the drag was cancelled or
  // refused.
  d.Source->DoEndDrag(target, p.X, p.Y);
}


void TControl::BeginDrag(bool Immediate) {
  TDragging& d = CurrentDrag();
  if (d.Source) return;
  d = TDragging();
  d.Source = this;
  d.Start = QCursor::pos();
  if (Immediate) {
    // Far enough at once: the next move already drags.
    d.Start -= QPoint(QApplication::startDragDistance() * 2, 0);
    DragTo(QCursor::pos());
  }
}

void TControl::EndDrag(bool Drop) {
  if (CurrentDrag().Source == this) FinishDrag(Drop, QCursor::pos());
}

bool TControl::Dragging() const { return CurrentDrag().Source == this && CurrentDrag().Started; }

void TControl::DragOver(System::TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  Accept = false;
  if (FOnDragOver) {
    // A handler that leaves Accept alone accepts; without a handler the control refuses.
    Accept = true;
    FOnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(System::TObject* Source, int X, int Y) {
  if (FOnDragDrop) FOnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (FOnStartDrag) FOnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(System::TObject* Target, int X, int Y) {
  if (FOnEndDrag) FOnEndDrag(this, Target, X, Y);
}

}  // namespace Controls
