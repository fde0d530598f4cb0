// Graphics: icons with their data, handles and change event; colour names.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "GraphicsQt.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;

// Checks icons, bitmaps, canvases and fonts by what can be read back from them: stream bytes,
// handles, single pixels, text sizes and the number of change events a TListener has counted.
// Pictures are made with Qt, pass through memory streams into the graphic objects and are compared
// afterwards. Invalid data must raise EInvalidGraphic with a fixed message. A stream has to be
// rewound between writing and loading, which the Load helper does for bitmaps.
TEST(GraphicsTest, PictureDataHandleAndChangeEvent) {
  TListener listener(nullptr);
  Graphics::TIcon icon;
  icon.OnChange = System::MakeEvent<&TListener::Notify>(&listener);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), 0u);
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::red);
  Graphics::LoadIconFromImage(icon, image);
  EXPECT_EQ(listener.Notified, 1);
  Windows::HICON handle = icon.Handle();
  EXPECT_NE(handle, 0u);
  // Asking again yields the same handle rather than a new one.
  EXPECT_EQ(icon.Handle(), handle);
  EXPECT_EQ(Graphics::IconOfHandle(handle).size(), QSize(24, 24));

  Classes::TMemoryStream data;
  icon.SaveToStream(data);
  // An icon file starts with two zero bytes and the type 1, low byte first. The explicit length is
  // needed because the text would otherwise end at its first zero byte.
  EXPECT_EQ(data.DataString().substr(0, 4), std::string("\0\0\1\0", 4));
  Graphics::TIcon copy;
  data.SetPosition(0);
  copy.LoadFromStream(data);
  EXPECT_EQ(copy.Width(), 24);
  icon.Assign(nullptr);
  EXPECT_TRUE(icon.Empty());
  // Emptying the icon is the second change; taking its handle and saving it raised no event.
  EXPECT_EQ(listener.Notified, 2);
  EXPECT_TRUE(Graphics::IconOfHandle(handle).isNull());  // the old handle is gone
  icon.Assign(&copy);
  EXPECT_FALSE(icon.Empty());

  // Three kinds of bad data: none at all, another format's signature, and a header that announces
  // one image but has no usable entry after it.
  for (std::string bad : {std::string(), std::string("GIF89a"), std::string("\0\0\1\0\1\0garbage", 12)}) {
    Classes::TMemoryStream stream;
    stream.WriteBuffer(bad);
    stream.SetPosition(0);
    // Caught by hand rather than with EXPECT_THROW, so that the message can be checked too.
    try {
      copy.LoadFromStream(stream);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const Graphics::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Icon image is not valid");
    }
  }
  std::string ident;
  EXPECT_TRUE(Graphics::ColorToIdent(Graphics::clInfoBk, ident));
  EXPECT_EQ(ident, "clInfoBk");
  // This is 0x80000000 plus 24, read as a signed 32-bit number.
  EXPECT_EQ(Graphics::clInfoBk, -2147483624);
}

namespace {
// Encodes the image in memory. The string is built with its length, so zero bytes inside the data
// are kept.
std::string BytesOf(const QImage& Image, const char* Format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, Format);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Rewinds the stream after writing, as loading starts at the current position. Exceptions from the
// load reach the caller.
void Load(Graphics::TBitmap& Bitmap, const std::string& Bytes) {
  Classes::TMemoryStream stream;
  stream.WriteBuffer(Bytes);
  stream.SetPosition(0);
  Bitmap.LoadFromStream(stream);
}
}  // namespace

TEST(GraphicsTest, BitmapLoadsBmpPngAndJpegAndSavesBmp) {
  QImage picture(4, 2, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  // One red pixel in the top left corner; the pixel checked for every format is the opposite
  // corner, which is blue.
  picture.setPixelColor(0, 0, QColor(255, 0, 0));
  for (const char* format : {"BMP", "PNG", "JPEG"}) {
    SCOPED_TRACE(format);
    Graphics::TBitmap bitmap;
    Load(bitmap, BytesOf(picture, format));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 2);
    // A JPEG is near, not exact.
    QColor corner = bitmap.Image().pixelColor(3, 1);
    EXPECT_LT(corner.red(), 40);
    EXPECT_GT(corner.blue(), 200);
  }
  Graphics::TBitmap bitmap;
  Load(bitmap, BytesOf(picture, "BMP"));
  Classes::TMemoryStream saved;
  bitmap.SaveToStream(saved);
  EXPECT_EQ(saved.DataString().substr(0, 2), "BM");
  Graphics::TBitmap copy;
  copy.Assign(&bitmap);
  // BMP loses nothing, so here the colour can be compared exactly, and through the assigned copy.
  EXPECT_EQ(copy.Image().pixelColor(0, 0), QColor(255, 0, 0));

  for (std::string bad : {std::string("BMgarbage"), std::string("GIF89a")}) {
    try {
      Load(copy, bad);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const Graphics::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    }
  }
  EXPECT_EQ(copy.Width(), 4);  // a failed load leaves the picture
  // Unlike an icon, a bitmap accepts an empty stream and becomes empty without an exception.
  Load(copy, "");
  EXPECT_TRUE(copy.Empty());
}

TEST(GraphicsTest, CanvasFillsFramesStretchesAndInvertsExactly) {
  Forms::Application.Get();
  Graphics::TBitmap bitmap;
  bitmap.SetSize(20, 12);
  Graphics::TCanvas& canvas = *bitmap.Canvas();
  canvas.Brush()->SetColor(Graphics::clBlue);
  canvas.FillRect(Windows::Rect(0, 0, 20, 12));
  canvas.Brush()->SetColor(Graphics::clLime);
  // Covers x from 2 to 4 on row 3 only.
  canvas.FillRect(Windows::Rect(2, 3, 5, 4));  // right and bottom lie outside
  EXPECT_EQ(canvas.Pixels(2, 3), Graphics::clLime);
  EXPECT_EQ(canvas.Pixels(4, 3), Graphics::clLime);
  EXPECT_EQ(canvas.Pixels(5, 3), Graphics::clBlue);
  EXPECT_EQ(canvas.Pixels(2, 4), Graphics::clBlue);

  // The focus frame: every other pixel of the edge from the top left corner, inverted, and
  // drawn twice it is gone.
  Windows::TRect focus = Windows::Rect(6, 2, 12, 7);
  // The edge runs over x 6 to 11 and y 2 to 6. A pixel on it is inverted when its distances from
  // the corner add up to an even number: (11, 3) gives 5 + 1 = 6 and is inverted, (11, 6) gives 5
  // + 4 = 9 and is not. The point (7, 3) is even but lies inside, so it stays blue.
  canvas.DrawFocusRect(focus);
  // The red part is the lowest byte of a TColor, so blue is 0xFF0000 and its inverse 0x00FFFF.
  const Graphics::TColor inverted = 0x00FFFF;  // blue turned over
  struct {
    int X, Y;
    bool Inverted;
  } dots[] = {{6, 2, true}, {7, 2, false}, {8, 2, true}, {11, 2, false}, {6, 3, false}, {6, 4, true},
              {11, 3, true}, {11, 6, false}, {10, 6, true}, {7, 3, false}, {12, 2, false}, {6, 7, false}};
  for (const auto& d : dots) {
    SCOPED_TRACE(std::to_string(d.X) + "," + std::to_string(d.Y));
    EXPECT_EQ(canvas.Pixels(d.X, d.Y), d.Inverted ? inverted : Graphics::clBlue);
  }
  canvas.DrawFocusRect(focus);
  for (const auto& d : dots) EXPECT_EQ(canvas.Pixels(d.X, d.Y), Graphics::clBlue);

  // A 2 x 1 picture stretched over a 10 x 4 rectangle: each half keeps its colour.
  Graphics::TBitmap small;
  small.SetSize(2, 1);
  small.Canvas()->SetPixels(0, 0, Graphics::clRed);
  small.Canvas()->SetPixels(1, 0, Graphics::clYellow);
  // Each source pixel becomes 5 wide: red covers x 8 to 12 and yellow 13 to 17, with no blended
  // column between them.
  canvas.StretchDraw(Windows::Rect(8, 6, 18, 10), &small);
  EXPECT_EQ(canvas.Pixels(8, 6), Graphics::clRed);
  EXPECT_EQ(canvas.Pixels(12, 9), Graphics::clRed);
  EXPECT_EQ(canvas.Pixels(13, 6), Graphics::clYellow);
  EXPECT_EQ(canvas.Pixels(17, 9), Graphics::clYellow);
  EXPECT_EQ(canvas.Pixels(18, 9), Graphics::clBlue);
  EXPECT_EQ(canvas.Pixels(8, 10), Graphics::clBlue);

  // Lines leave out their end point.
  canvas.Pen()->SetColor(Graphics::clBlack);
  // Row 11 is the last of the 12 rows; the line covers x 0 to 3.
  canvas.MoveTo(0, 11);
  canvas.LineTo(4, 11);
  EXPECT_EQ(canvas.Pixels(3, 11), Graphics::clBlack);
  EXPECT_EQ(canvas.Pixels(4, 11), Graphics::clBlue);
}

TEST(GraphicsTest, FontsMeasureAndConvertTheirSizes) {
  Forms::Application.Get();
  Graphics::TFont font;
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(10);
  // 10 points at 96 dots per inch are 10 * 96 / 72 = 13.3 pixels, rounded to 13; the negative sign
  // means character height without the leading.
  EXPECT_EQ(font.Height(), -13);
  TListener listener(nullptr);
  // Attached after SetSize, so only the later changes are counted: the new name gives 1, and
  // assigning the font to itself adds nothing.
  font.OnChange = System::MakeEvent<&TListener::Notify>(&listener);
  font.SetName("DejaVu Sans");
  font.SetHeight(-13);  // what it is already: no change
  EXPECT_EQ(listener.Notified, 1);
  font.Assign(&font);
  EXPECT_EQ(listener.Notified, 1);
  // The tests' font: DejaVu Sans of 11 pixels is 13 high, as the platform's default font is.
  Graphics::TCanvas canvas;
  canvas.Font()->SetName("DejaVu Sans");
  EXPECT_EQ(canvas.TextHeight("Wg"), 13);
  EXPECT_GT(canvas.TextWidth("WWW"), canvas.TextWidth("iii"));
  canvas.Font()->SetHeight(-20);
  // A height of -20 measures the characters alone, so the full line comes out taller than 20.
  EXPECT_GT(canvas.TextHeight("Wg"), 20);
}
