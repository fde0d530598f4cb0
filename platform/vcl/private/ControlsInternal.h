// Private to the component library: what the sources of the unit Controls share. The one
// drag in progress is the control events' (ControlsQt.cpp) and the drag's (ControlsDrag.cpp).
#pragma once

#include <QPoint>

#include "Controls.h"

namespace Controls {

// The one drag in progress: pressed (Started false) until the mouse moves far enough.
struct TDragging {
  TControl* Source = nullptr;
  bool Started = false;
  QPoint Start;
  TDragObject* Object = nullptr;
  TControl* Target = nullptr;
  bool Accepted = false;
};
TDragging& CurrentDrag();
// The mouse at a point of the screen while a control is pressed or dragged: starts the drag
// once it has moved far enough, then asks the control under it.
void DragTo(const QPoint& Global);
// The button let go (Drop) or the drag given up: the target takes the drop, the source hears
// of the end.
void FinishDrag(bool Drop, const QPoint& Global);

}  // namespace Controls
