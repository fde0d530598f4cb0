// Private to the component library and the programs on Qt: the widgets behind windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include "Windows.h"

namespace Windows {

// The handle of a control's widget, whose procedure calls Method (the default procedure
// without one); the procedure goes with the window.
HWND CreateWidgetWindow(QWidget* Widget, TWndMethod Method = {});
// Null for a window without a widget.
QWidget* WidgetOf(HWND Wnd);

// What a device context handle stands for: a painter while drawing is possible, and the
// font and text colour that text is drawn in.
struct TDeviceContext {
  QPainter* Painter = nullptr;
  QFont Font;
  QColor TextColor = Qt::black;
};
HDC CreateDeviceContext(TDeviceContext* Context);
void DeleteDeviceContext(HDC DC);
TDeviceContext* DeviceContextOf(HDC DC);

}  // namespace Windows
