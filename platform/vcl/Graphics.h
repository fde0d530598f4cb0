// Colours, fonts, brushes and pens; the canvas that controls and bitmaps draw on; bitmaps
// and icons. An icon keeps its .ico bytes, as form files store them, and the picture made of
// them; its handle is a 32-bit number that the shell calls pass on. The Qt side of pictures
// and canvases is in GraphicsQt.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Classes.h"
#include "Windows.h"

namespace Graphics {

// RGB in the low three bytes (red lowest), or a system colour with the top bit set.
using TColor = std::int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor SystemColor(int Index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(Index)); }
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1), clActiveCaption = SystemColor(2),
                 clInactiveCaption = SystemColor(3), clMenu = SystemColor(4), clWindow = SystemColor(5),
                 clWindowFrame = SystemColor(6), clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11),
                 clAppWorkSpace = SystemColor(12), clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16), clGrayText = SystemColor(17),
                 clBtnText = SystemColor(18), clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                 clInfoBk = SystemColor(24);

// The names that form files use for colours (clInfoBk).
bool ColorToIdent(std::int32_t Color, std::string& Ident);
bool IdentToColor(std::string_view Ident, std::int32_t& Color);

class EInvalidGraphic : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// ---- Fonts, brushes, pens

// A drawing tool that tells its owner when it changes.
class TGraphicsObject : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  System::TNotifyEvent OnChange;

protected:
  void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
const TypInfo::TEnumInfo& EnumInfo(TFontStyle);
using TFontStyles = System::TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
const TypInfo::TEnumInfo& EnumInfo(TFontPitch);
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
bool CharsetToIdent(std::int32_t Charset, std::string& Ident);
bool IdentToCharset(std::string_view Ident, std::int32_t& Charset);

// A font as form files store it: Height in pixels, negative for the height of the characters
// without the line's leading; Size in points at PixelsPerInch. A new font is the platform's
// default, MS Sans Serif of 8 points, which the desktop's font matching stands in for.
class TFont : public TGraphicsObject {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  static constexpr int PixelsPerInch = 96;
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  void Assign(const Classes::TPersistent* Source) override;

  std::int32_t Charset() const { return FCharset; }
  void SetCharset(std::int32_t Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t Value);
  std::string Name() const { return FName; }
  void SetName(const std::string& Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  std::int32_t Size() const;
  void SetSize(std::int32_t Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  bool operator==(const TFont& Other) const;

private:
  std::int32_t FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  std::int32_t FHeight = -11;
  std::string FName = "MS Sans Serif";
  TFontPitch FPitch = fpDefault;
  TFontStyles FStyle;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
const TypInfo::TEnumInfo& EnumInfo(TBrushStyle);

class TBrush : public TGraphicsObject {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TBrush() = default;
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;
  void Assign(const Classes::TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
const TypInfo::TEnumInfo& EnumInfo(TPenStyle);
// How the pen's colour meets what is drawn: pmCopy paints it, pmNot inverts, pmXor mixes.
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor,
};
const TypInfo::TEnumInfo& EnumInfo(TPenMode);

class TPen : public TGraphicsObject {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TPen() = default;
  TPen(const TPen&) = delete;
  TPen& operator=(const TPen&) = delete;
  void Assign(const Classes::TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

private:
  TColor FColor = clBlack;
  std::int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

// ---- The canvas

class TGraphic;

// A surface to draw on with a font, a brush and a pen: a control's window while it paints,
// or a bitmap. Coordinates are pixels from the top left; a rectangle's right and bottom lie
// outside it. Outside painting a control's canvas measures text but draws nothing. Its
// Handle is the device context that Windows::DrawText draws on.
class TCanvas : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  TBrush* Brush() const { return FBrush.get(); }
  void SetBrush(const TBrush* Value) { FBrush->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  void SetPen(const TPen* Value) { FPen->Assign(Value); }
  Windows::HDC Handle() const { return FHandle; }
  // Whether drawing reaches a surface now.
  bool HandleAllocated() const;

  void FillRect(const Windows::TRect& Rect);
  // A one-pixel frame in the brush's colour.
  void FrameRect(const Windows::TRect& Rect);
  // Outlined with the pen, filled with the brush.
  void Rectangle(const Windows::TRect& Rect);
  void MoveTo(int X, int Y);
  // A line with the pen from the pen position up to, not including, the point.
  void LineTo(int X, int Y);
  Windows::TPoint PenPos() const { return FPenPos; }
  // Text with its top left at the point, on the brush's colour unless the brush is bsClear.
  void TextOut(int X, int Y, std::string_view Text);
  // The same, clipped to Rect, which the brush fills first.
  void TextRect(const Windows::TRect& Rect, int X, int Y, std::string_view Text);
  int TextWidth(std::string_view Text) const;
  int TextHeight(std::string_view Text) const;
  Windows::TPoint TextExtent(std::string_view Text) const;  // X: width, Y: height
  // A picture at its own size with its top left at the point, or stretched over Rect.
  void Draw(int X, int Y, const TGraphic* Graphic);
  void StretchDraw(const Windows::TRect& Rect, const TGraphic* Graphic);
  // A dotted frame of one pixel on the rectangle's edge, drawn by inverting every other
  // pixel, so that drawing it a second time takes it away.
  void DrawFocusRect(const Windows::TRect& Rect);
  // The colour of one pixel; clNone outside the surface or without one.
  TColor Pixels(int X, int Y) const;
  void SetPixels(int X, int Y, TColor Value);

  System::TNotifyEvent OnChange;
  System::TNotifyEvent OnChanging;

  // The drawing surface (GraphicsQt.h).
  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

protected:
  // Called before each drawing call: a bitmap's canvas opens its picture here.
  virtual void RequiredState() {}
  void Changing();
  void Changed();

private:
  void ToolChanged(System::TObject* Sender);
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TQtSide> FQtSide;
  Windows::HDC FHandle = 0;
  Windows::TPoint FPenPos;
};

// ---- Pictures

// A picture that can be drawn on a canvas and kept in a stream.
class TGraphic : public Classes::TPersistent, public Classes::IStreamPersist {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  void LoadFromFile(std::string_view FileName);
  void SaveToFile(std::string_view FileName) const;
  System::TNotifyEvent OnChange;

protected:
  friend class TCanvas;
  virtual void Draw(TCanvas& ACanvas, const Windows::TRect& Rect) const = 0;
  void Changed();
};

// The pixels of a bitmap (GraphicsQt.h).
class TBitmapImage;
class TBitmapCanvas;

// A picture of pixels. It loads a BMP file (with its "BM" header, as graphic fields store
// it), a PNG or a JPEG from a stream, and saves itself as a BMP file. Its Canvas draws on it.
class TBitmap : public TGraphic {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int Value) { SetSize(Value, Height()); }
  void SetHeight(int Value) { SetSize(Width(), Value); }
  // Keeps what fits of the old picture; new pixels are white.
  void SetSize(int AWidth, int AHeight);
  TCanvas* Canvas();
  // Copies another bitmap, or empties this one for null; anything else that can hand its
  // content over (a graphic field) loads it.
  void Assign(const Classes::TPersistent* Source) override;
  // Raises EInvalidGraphic for data that is no picture of these kinds; no data at all makes
  // the bitmap empty.
  void LoadFromStream(Classes::TStream& Stream) override;
  void SaveToStream(Classes::TStream& Stream) const override;
  void DefineProperties(Classes::TFiler& Filer) override;
  // The pixels, with the canvas's drawing finished.
  const TBitmapImage& Image() const;

protected:
  void Draw(TCanvas& ACanvas, const Windows::TRect& Rect) const override;

private:
  friend class TBitmapCanvas;
  void FinishDrawing() const;
  std::unique_ptr<TBitmapImage> FImage;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// The decoded picture of an icon (GraphicsQt.h).
class TIconImage;

class TIcon : public Classes::TPersistent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TIcon();
  ~TIcon() override;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  bool Empty() const { return FData.empty(); }
  // Copies another icon's picture, or empties this one for null. Fires OnChange.
  void Assign(const Classes::TPersistent* Source) override;
  // The icon's handle: 0 while empty; the same number until the picture changes.
  Windows::HICON Handle();
  int Width() const;
  int Height() const;
  // .ico data, the rest of the stream; raises EInvalidGraphic for anything else.
  void LoadFromStream(Classes::TStream& Stream);
  void LoadFromFile(std::string_view FileName);
  void SaveToStream(Classes::TStream& Stream) const;
  // The decoded picture; empty while the icon is.
  const TIconImage& Image() const { return *FImage; }
  // Stores the .ico bytes as the Data property.
  void DefineProperties(Classes::TFiler& Filer) override;

  System::TNotifyEvent OnChange;

private:
  friend void LoadIconFromImage(TIcon& Icon, const TIconImage& Image);
  void SetData(std::string Data, std::unique_ptr<TIconImage> Image);
  void ReleaseHandle();
  std::string FData;
  std::unique_ptr<TIconImage> FImage;
  Windows::HICON FHandle = 0;
};

}  // namespace Graphics
