// Private to the component library and the programs on Qt: the Qt side of colours, fonts,
// canvases and pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include "Graphics.h"
#include "WindowsQt.h"

namespace Graphics {

// An icon's picture: an image, not a pixmap, since icons exist without a GUI application.
class TIconImage : public QImage {
public:
  using QImage::QImage;
  explicit TIconImage(const QImage& Image) : QImage(Image) {}
};

// System colours come from the desktop's palette.
QColor ColorToQColor(TColor Color);
// The font that Qt draws for a font of the platform: Name, the pixel height of Height (the
// characters' height for a negative one, the line's for a positive one) and the styles.
QFont FontToQFont(const TFont& Font);

class TBitmapImage : public QImage {
public:
  using QImage::QImage;
  explicit TBitmapImage(const QImage& Image) : QImage(Image) {}
};

// What a canvas draws on: a painter while one is attached, and the device context that its
// handle stands for.
class TCanvas::TQtSide {
public:
  QPainter* Painter() const { return FContext.Painter; }
  Windows::TDeviceContext& Context() { return FContext; }
  void Attach(QPainter* Painter);

private:
  friend class TCanvas;
  Windows::TDeviceContext FContext;
};

// Attaches a painter to a canvas for the guard's life, with the canvas's tools applied; a
// control's paint event and a bitmap's drawing use one.
class TCanvasPainting {
public:
  TCanvasPainting(TCanvas& Canvas, QPainter& Painter);
  ~TCanvasPainting();
  TCanvasPainting(const TCanvasPainting&) = delete;
  TCanvasPainting& operator=(const TCanvasPainting&) = delete;

private:
  TCanvas& FCanvas;
  QPainter* FPrevious;
};
// A picture drawn by the program, stored in the icon as .ico data; fires OnChange.
void LoadIconFromImage(TIcon& Icon, const TIconImage& Image);
inline void LoadIconFromImage(TIcon& Icon, const QImage& Image) { LoadIconFromImage(Icon, TIconImage(Image)); }
// The icon as Qt shows it; needs the GUI application.
QIcon IconPicture(const TIcon& Icon);
// The picture behind an icon handle; a null image for an unknown handle.
QImage IconOfHandle(Windows::HICON Handle);

}  // namespace Graphics
