// Private to the component library and the programs on Qt: the widgets behind windows.
#pragma once

#include <QWidget>

#include "Windows.h"

namespace Windows {

// The handle of a form's widget, with the default procedure.
HWND CreateWidgetWindow(QWidget* Widget);
// Null for a window without a widget.
QWidget* WidgetOf(HWND Wnd);

}  // namespace Windows
