// Private to the component library and the programs on Qt: the Qt side of colours and
// icons.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

#include "Graphics.h"

namespace Graphics {

// An icon's picture: an image, not a pixmap, since icons exist without a GUI application.
class TIconImage : public QImage {
public:
  using QImage::QImage;
  explicit TIconImage(const QImage& Image) : QImage(Image) {}
};

// System colours come from the desktop's palette.
QColor ColorToQColor(TColor Color);
// A picture drawn by the program, stored in the icon as .ico data; fires OnChange.
void LoadIconFromImage(TIcon& Icon, const TIconImage& Image);
inline void LoadIconFromImage(TIcon& Icon, const QImage& Image) { LoadIconFromImage(Icon, TIconImage(Image)); }
// The icon as Qt shows it; needs the GUI application.
QIcon IconPicture(const TIcon& Icon);
// The picture behind an icon handle; a null image for an unknown handle.
QImage IconOfHandle(Windows::HICON Handle);

}  // namespace Graphics
