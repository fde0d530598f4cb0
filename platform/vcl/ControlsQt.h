// Private to the component library and the programs on Qt: the widget behind a windowed
// control and the way the desktop's events reach the control.
#pragma once

#include <QObject>
#include <QWidget>

#include "Controls.h"

namespace Controls {

// Owns the control's widget and watches it: mouse, keys, focus, the context menu, resizing
// by the desktop and, for a TCustomControl, painting reach the control from here. A widget
// that paints and takes the mouse in a child of its own (a scroll area's viewport) names
// that child as its surface.
class TWinControl::TQtSide : public QObject {
public:
  explicit TQtSide(TWinControl& Control);
  ~TQtSide() override;

  QWidget* Widget() const { return FWidget; }
  QWidget* Surface() const { return FSurface; }
  // Gives the control another widget (a form's window, a grid's scroll area), which takes on
  // the control's state and its children.
  void SetWidget(QWidget* Widget, QWidget* Surface = nullptr);
  // Applies one part of the control's state to the widget.
  void Apply(TChange What);
  // No more events reach the control: it is being destroyed.
  void Detach();
  // The control whose widget this is or lies in; null for none.
  static TWinControl* ControlOf(const QWidget* Widget);

  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  bool SurfaceEvent(QEvent* Event);
  bool WidgetEvent(QEvent* Event);
  TWinControl* FControl;
  QWidget* FWidget = nullptr;
  QWidget* FSurface = nullptr;
  bool FSettingGeometry = false;
};

// Qt's cursor for one of the platform's cursor numbers.
Qt::CursorShape CursorShapeOf(TCursor Cursor);
// The platform's key code and shift state for a Qt key event's key and modifiers.
std::uint16_t VirtualKeyOf(int QtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);

}  // namespace Controls
