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
  // The widget is one of Qt's own (a push button, a line edit; the control says so in
  // WidgetTakesMouse too): with ClicksFromWidget it reports the control's clicks itself (a
  // button also clicked by the space bar).
  void SetNative(bool ClicksFromWidget);
  // The focus policy for the control's tab stop and its way with clicks.
  void ApplyFocusPolicy();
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
  bool FClicksFromWidget = false;
};

// The patch of its parent that a graphic control paints on: a widget without a window or
// focus of its own, below the parent's windowed children.
class TGraphicControl::TQtSide {
public:
  explicit TQtSide(TGraphicControl& Control);
  ~TQtSide();
  QWidget* Widget() const { return FWidget; }
  void Apply(TChange What);
  void Detach();

private:
  class TPatch;
  TGraphicControl* FControl;
  QWidget* FWidget;
};

// Qt's cursor for one of the platform's cursor numbers.
Qt::CursorShape CursorShapeOf(TCursor Cursor);
// The platform's key code and shift state for a Qt key event's key and modifiers.
std::uint16_t VirtualKeyOf(int QtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);

}  // namespace Controls
