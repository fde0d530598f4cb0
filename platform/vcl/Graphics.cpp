/*
 * Implements the drawing classes on top of Qt: colours and their names, icons, fonts, brushes,
 * pens, the canvas and bitmaps. A canvas method first calls RequiredState, which lets a bitmap's
 * canvas open a painter on its pixels, and then draws through the attached QPainter, or does
 * nothing when there is none. Font changes travel through OnChange to ToolChanged, which refreshes
 * the font and text colour kept in the device context; brush and pen are read afresh at each
 * drawing call. A bitmap's image is shared between its canvas's painter and its other methods, so
 * the painter must be closed before the pixels are read, copied or replaced. Pictures are decoded
 * completely before they replace the old one, and OnChange fires last.
 */
#include "GraphicsQt.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPalette>
#include <QPixmap>
#include <unordered_map>

#include "TextQt.h"

namespace Graphics {

namespace {

struct TColorName {
  TColor Color;
  const char* Name;
};
constexpr TColorName ColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// Icon handles live as long as the process; icons may go during its exit.
struct THandles {
  // Holds its own QImage for each handle, so a lookup needs no access to the TIcon that made the
  // handle.
  std::unordered_map<Windows::HICON, QImage> Icons;
  // The next number to give out; it starts above 0 because 0 stands for no handle.
  Windows::HICON Next = 0x00000A10;
};
// The table is allocated once and never deleted, so a TIcon destroyed late in the process's exit
// can still erase its entry in ReleaseHandle.
THandles& Handles() {
  static THandles* handles = new THandles;
  return *handles;
}

}  // namespace

// Finds the name by exact value; on false Ident keeps what it held, so the caller must look at the
// result first.
bool ColorToIdent(std::int32_t Color, std::string& Ident) {
  for (const TColorName& c : ColorNames)
    if (c.Color == Color) {
      Ident = c.Name;
      return true;
    }
  return false;
}

// The reverse of ColorToIdent, through the same table; Color stays untouched when the name is
// unknown.
bool IdentToColor(std::string_view Ident, std::int32_t& Color) {
  for (const TColorName& c : ColorNames)
    if (SysUtils::SameText(c.Name, Ident)) {
      Color = c.Color;
      return true;
    }
  return false;
}

// Negative values are system colours, looked up in the palette at each call, so a changed palette
// shows at the next one. Those without a case of their own get the window background. Other values
// carry their red, green and blue directly.
QColor ColorToQColor(TColor Color) {
  if (Color < 0) {
    // QGuiApplication's palette needs a QGuiApplication; with a plain QCoreApplication, or no
    // application at all, the cast gives null and a default palette serves instead.
    QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
    switch (Color) {
      case clInfoBk: return palette.color(QPalette::ToolTipBase);
      case clInfoText: return palette.color(QPalette::ToolTipText);
      case clWindow: return palette.color(QPalette::Base);
      case clWindowText: return palette.color(QPalette::Text);
      case clHighlight: return palette.color(QPalette::Highlight);
      case clHighlightText: return palette.color(QPalette::HighlightedText);
      case clBtnFace: return palette.color(QPalette::Button);
      case clBtnText: return palette.color(QPalette::ButtonText);
      case clGrayText: return palette.color(QPalette::PlaceholderText);
      // The 3-D parts of a raised or sunken edge, from light to dark.
      case clBtnHighlight: return palette.color(QPalette::Light);
      case cl3DLight: return palette.color(QPalette::Midlight);
      case clBtnShadow: return palette.color(QPalette::Mid);
      case cl3DDkShadow: return palette.color(QPalette::Shadow);
      case clWindowFrame: return palette.color(QPalette::Shadow);
      case clScrollBar: return palette.color(QPalette::Button);
      case clAppWorkSpace: return palette.color(QPalette::Dark);
      case clMenuText: return palette.color(QPalette::WindowText);
      case clActiveCaption: return palette.color(QPalette::Active, QPalette::Highlight);
      case clCaptionText: return palette.color(QPalette::Active, QPalette::HighlightedText);
      case clInactiveCaption: return palette.color(QPalette::Mid);
      case clInactiveCaptionText: return palette.color(QPalette::Window);
      default: return palette.color(QPalette::Window);
    }
  }
  // Red is in the lowest byte and blue in the third: 0x00804020 gives red 0x20, green 0x40 and
  // blue 0x80. Bits above the third byte are dropped.
  return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// The description is built on the first call and kept, so it can refer to the parent class's one
// whatever the order in which static objects are set up.
const TypInfo::TClassInfo& TIcon::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TIcon>("TIcon", &Classes::TPersistent::StaticClassInfo());
  return info;
}

TIcon::TIcon() : FImage(std::make_unique<TIconImage>()) {}

TIcon::~TIcon() { ReleaseHandle(); }

// Takes the picture out of the handle table. IconOfHandle then returns a null image for the old
// number, and Handle makes a new number when next asked.
void TIcon::ReleaseHandle() {
  if (FHandle) Handles().Icons.erase(FHandle);
  FHandle = 0;
}

// Replaces the file bytes and the decoded picture together, so that the two keep describing the
// same icon. The handle goes first, because its table entry holds a copy of the old picture;
// OnChange comes last, so a handler sees the new state.
void TIcon::SetData(std::string Data, std::unique_ptr<TIconImage> Image) {
  ReleaseHandle();
  FData = std::move(Data);
  FImage = std::move(Image);
  if (OnChange) OnChange(this);
}

// Null empties the icon. Both parts are copied before SetData replaces anything, so assigning an
// icon to itself works too. A source of another class is left to the inherited Assign.
void TIcon::Assign(const Classes::TPersistent* Source) {
  if (!Source) {
    SetData({}, std::make_unique<TIconImage>());
    return;
  }
  if (auto* icon = dynamic_cast<const TIcon*>(Source)) {
    SetData(icon->FData, std::make_unique<TIconImage>(*icon->FImage));
    return;
  }
  TPersistent::Assign(Source);
}

// Makes the handle on first demand and returns the same one until the picture changes. An icon
// without data has handle 0.
Windows::HICON TIcon::Handle() {
  if (FData.empty()) return 0;
  if (!FHandle) {
    THandles& h = Handles();
    FHandle = h.Next;
    // Numbers go up in steps of two: 0xA10, then 0xA12, then 0xA14. A released number is not
    // handed out to the next icon.
    h.Next += 2;
    h.Icons.emplace(FHandle, *FImage);
  }
  return FHandle;
}

int TIcon::Width() const { return FImage->width(); }

int TIcon::Height() const { return FImage->height(); }

// Reads from the stream's position to its end. The bytes 00 00 01 00 01 00 pass the header test as
// an icon file with one image; fewer than six bytes fail it.
void TIcon::LoadFromStream(Classes::TStream& Stream) {
  std::string data;
  char block[4096];
  for (std::int64_t got; (got = Stream.Read(block, sizeof block)) > 0;) data.append(block, static_cast<std::size_t>(got));
  // An .ico file starts with reserved 0, type 1 and at least one image.
  bool header = data.size() >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0 &&
                (data[4] != 0 || data[5] != 0);
  // Decoded into a separate image, so that the exception below leaves the icon with its old
  // picture, data and handle.
  auto image = std::make_unique<TIconImage>();
  if (!header || !image->loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), "ICO"))
    throw EInvalidGraphic("Icon image is not valid");
  SetData(std::move(data), std::move(image));
}

void TIcon::LoadFromFile(std::string_view FileName) {
  Classes::TFileStream stream(FileName, Classes::fmOpenRead);
  LoadFromStream(stream);
}

// Writes the bytes as they were loaded, without encoding again, so an .ico with several images
// keeps all of them although one picture is decoded here.
void TIcon::SaveToStream(Classes::TStream& Stream) const { Stream.WriteBuffer(FData); }

// Encodes the image as .ico data first, because Handle and SaveToStream work from the bytes and
// would treat an icon with a picture alone as empty. A null image or a failed encoding raises
// before Icon is touched.
void LoadIconFromImage(TIcon& Icon, const TIconImage& Image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "ICO");
  if (Image.isNull() || !writer.write(Image)) throw EInvalidGraphic("Icon image is not valid");
  Icon.SetData(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), std::make_unique<TIconImage>(Image));
}

QIcon IconPicture(const TIcon& Icon) {
  return Icon.Image().isNull() ? QIcon() : QIcon(QPixmap::fromImage(Icon.Image()));
}

// The last argument keeps an empty icon from being written: LoadFromStream would reject a block of
// no bytes when the form is read back.
void TIcon::DefineProperties(Classes::TFiler& Filer) {
  Filer.DefineBinaryProperty(
      "Data", [this](Classes::TStream& s) { LoadFromStream(s); }, [this](Classes::TStream& s) { SaveToStream(s); },
      !Empty());
}

// Gives a null image for 0 and for a number that was released or never given out. The result is a
// value of its own and stays usable after the icon has gone.
QImage IconOfHandle(Windows::HICON Handle) {
  auto it = Handles().Icons.find(Handle);
  return it == Handles().Icons.end() ? QImage() : it->second;
}

// ---- Fonts, brushes, pens

const TypInfo::TClassInfo& TGraphicsObject::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TGraphicsObject>("TGraphicsObject", &Classes::TPersistent::StaticClassInfo());
  return info;
}

// The setters call this after storing a value that differs from the old one, so a handler reads
// the new value and is not called for a repeated one.
void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
// These lists carry no numbers: a name's position is all that ties it to its enum value, so a name
// added or moved must match the enum's order.
constexpr const char* FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr const char* FontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
constexpr const char* BrushStyleNames[] = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                           "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
constexpr const char* PenStyleNames[] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
constexpr const char* PenModeNames[] = {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                                        "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen",
                                        "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"};
struct TCharsetName {
  std::int32_t Charset;
  const char* Name;
};
// The numbers are written out here because they have gaps, as from 2 to 77, so position could not
// stand for the value as it does in the lists above.
constexpr TCharsetName CharsetNames[] = {
    {0, "ANSI_CHARSET"}, {1, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}, {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"}, {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"}, {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"}, {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"}, {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};
}  // namespace

// The parameter has no name because its value is not used; its type picks the overload for the
// enum.
const TypInfo::TEnumInfo& EnumInfo(TFontStyle) {
  static const TypInfo::TEnumInfo info{"TFontStyle", FontStyleNames};
  return info;
}
const TypInfo::TEnumInfo& EnumInfo(TFontPitch) {
  static const TypInfo::TEnumInfo info{"TFontPitch", FontPitchNames};
  return info;
}
const TypInfo::TEnumInfo& EnumInfo(TBrushStyle) {
  static const TypInfo::TEnumInfo info{"TBrushStyle", BrushStyleNames};
  return info;
}
const TypInfo::TEnumInfo& EnumInfo(TPenStyle) {
  static const TypInfo::TEnumInfo info{"TPenStyle", PenStyleNames};
  return info;
}
const TypInfo::TEnumInfo& EnumInfo(TPenMode) {
  static const TypInfo::TEnumInfo info{"TPenMode", PenModeNames};
  return info;
}

// On false Ident is left alone, so the caller can fall back to the plain number.
bool CharsetToIdent(std::int32_t Charset, std::string& Ident) {
  for (const TCharsetName& c : CharsetNames)
    if (c.Charset == Charset) {
      Ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToCharset(std::string_view Ident, std::int32_t& Charset) {
  for (const TCharsetName& c : CharsetNames)
    if (SysUtils::SameText(c.Name, Ident)) {
      Charset = c.Charset;
      return true;
    }
  return false;
}

const TypInfo::TClassInfo& TFont::StaticClassInfo() {
  // Size is read from older form files, but Height is what is written.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TFont>("TFont", &TGraphicsObject::StaticClassInfo())
      .Property("Charset", &TFont::Charset, &TFont::SetCharset).Idents(&CharsetToIdent, &IdentToCharset)
      .Property("Color", &TFont::Color, &TFont::SetColor).Idents(&ColorToIdent, &IdentToColor)
      .Property("Height", &TFont::Height, &TFont::SetHeight)
      .Property("Name", &TFont::Name, &TFont::SetName)
      .Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault)
      .Property("Size", &TFont::Size, &TFont::SetSize).Stored(false)
      .Property("Style", &TFont::Style, &TFont::SetStyle);
  return info;
}

// Copies the fields directly rather than through the setters, so OnChange fires once for the whole
// font, and not at all when the fonts are equal. The handler itself is not copied: each font keeps
// its own.
void TFont::Assign(const Classes::TPersistent* Source) {
  if (auto* font = dynamic_cast<const TFont*>(Source)) {
    if (*font == *this) return;
    FCharset = font->FCharset;
    FColor = font->FColor;
    FHeight = font->FHeight;
    FName = font->FName;
    FPitch = font->FPitch;
    FStyle = font->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

bool TFont::operator==(const TFont& Other) const {
  return FCharset == Other.FCharset && FColor == Other.FColor && FHeight == Other.FHeight && FName == Other.FName &&
         FPitch == Other.FPitch && FStyle == Other.FStyle;
}

void TFont::SetCharset(std::int32_t Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}
void TFont::SetHeight(std::int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}
// An empty name is ignored and the font keeps the name it had.
void TFont::SetName(const std::string& Value) {
  if (Value == FName || Value.empty()) return;
  FName = Value;
  Changed();
}
void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}
// Points are the negated height times 72 over the pixels per inch. At 96 per inch a Height of -11
// gives 792, plus 48 is 840, and 840 / 96 is 8. The 64-bit step keeps the negation and the product
// from overflowing.
std::int32_t TFont::Size() const {
  std::int64_t points = -static_cast<std::int64_t>(FHeight) * 72;
  // Rounded to the nearest point, as the platform's MulDiv does.
  return static_cast<std::int32_t>((points + (points >= 0 ? PixelsPerInch / 2 : -PixelsPerInch / 2)) / PixelsPerInch);
}
// The reverse of Size: at 96 pixels per inch, 8 points give 768, plus 36 is 804, and 804 / 72 is
// 11, stored as Height -11. Half of the divisor is added with the value's sign, because integer
// division cuts towards zero. The result can exceed 32 bits, hence the checked conversion.
void TFont::SetSize(std::int32_t Value) {
  std::int64_t pixels = static_cast<std::int64_t>(Value) * PixelsPerInch;
  SetHeight(SysUtils::CheckedInt32(-((pixels + (pixels >= 0 ? 36 : -36)) / 72)));
}
void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

// A negative height is the size of the characters themselves: -11 asks for 11 pixels, while 20
// gives 20 - 4 = 16.
QFont FontToQFont(const TFont& Font) {
  QFont font(TextQt::ToQString(Font.Name()));
  int height = Font.Height();
  // A positive height includes the line's leading, which is about a fifth of it.
  int pixels = height < 0 ? -height : height - height / 5;
  // Qt refuses a pixel size of 0 or less, so a Height of 0 becomes one pixel.
  font.setPixelSize(std::max(pixels, 1));
  font.setBold(Font.Style().Contains(fsBold));
  font.setItalic(Font.Style().Contains(fsItalic));
  font.setUnderline(Font.Style().Contains(fsUnderline));
  font.setStrikeOut(Font.Style().Contains(fsStrikeOut));
  if (Font.Pitch() == fpFixed) font.setFixedPitch(true);
  return font;
}

// Color is listed before Style with reason: SetColor turns a clear brush solid, so a clear style
// lasts only when it is set after the colour.
const TypInfo::TClassInfo& TBrush::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TBrush>("TBrush", &TGraphicsObject::StaticClassInfo())
      .Property("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite).Idents(&ColorToIdent, &IdentToColor)
      .Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
  return info;
}

// Copying the fields directly keeps a clear brush clear, where SetColor would make it solid. There
// is no test for equality, so Changed is called even when nothing differs.
void TBrush::Assign(const Classes::TPersistent* Source) {
  if (auto* brush = dynamic_cast<const TBrush*>(Source)) {
    FColor = brush->FColor;
    FStyle = brush->FStyle;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}
// The same colour returns early only when the brush is not clear: setting white on a clear white
// brush still has to make it solid and report the change.
void TBrush::SetColor(TColor Value) {
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  // A colour makes a clear brush solid again, as the platform's does.
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

const TypInfo::TClassInfo& TPen::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TPen>("TPen", &TGraphicsObject::StaticClassInfo())
      .Property("Color", &TPen::Color, &TPen::SetColor).Default(clBlack).Idents(&ColorToIdent, &IdentToColor)
      .Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy)
      .Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid)
      .Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
  return info;
}

void TPen::Assign(const Classes::TPersistent* Source) {
  if (auto* pen = dynamic_cast<const TPen*>(Source)) {
    FColor = pen->FColor;
    FWidth = pen->FWidth;
    FStyle = pen->FStyle;
    FMode = pen->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}
void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}
// A negative width is ignored. 0 is kept, and its meaning depends on the drawing: Rectangle then
// draws no border, while LineTo draws one pixel wide.
void TPen::SetWidth(std::int32_t Value) {
  if (Value == FWidth || Value < 0) return;
  FWidth = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}
void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  Changed();
}

// ---- The canvas

namespace {
// Right and Bottom lie just outside the rectangle. {2, 3, 10, 8} becomes 8 wide and 5 high, and
// QRect's own right() and bottom(), which are the last pixels inside, give 9 and 7.
QRect ToQRect(const Windows::TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

// pmNot ignores the pen's colour and inverts what is already there; pmXor combines the two, so
// drawing the same line twice with it restores the picture. pmCopy takes the default branch, plain
// painting.
QPainter::CompositionMode CompositionOf(TPenMode Mode) {
  switch (Mode) {
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    default: return QPainter::CompositionMode_SourceOver;
  }
}
}  // namespace

// Null detaches the painter, after which drawing calls do nothing. Antialiasing is turned off so
// that edges fall on whole pixels without blended neighbours.
void TCanvas::TQtSide::Attach(QPainter* Painter) {
  FContext.Painter = Painter;
  if (Painter) Painter->setRenderHint(QPainter::Antialiasing, false);
}

// Lends a painter to the canvas for the lifetime of this object. The painter attached before is
// remembered, so such objects can be nested; both the canvas and the painter must outlive this
// one.
TCanvasPainting::TCanvasPainting(TCanvas& Canvas, QPainter& Painter)
    : FCanvas(Canvas), FPrevious(Canvas.QtSide().Painter()) {
  FCanvas.QtSide().Attach(&Painter);
}

// Puts the earlier painter back, or null when there was none, so the canvas does not keep a
// pointer to a painter that is about to go.
TCanvasPainting::~TCanvasPainting() { FCanvas.QtSide().Attach(FPrevious); }

const TypInfo::TClassInfo& TCanvas::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TCanvas>("TCanvas", &Classes::TPersistent::StaticClassInfo());
  return info;
}

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()),
      FQtSide(std::make_unique<TQtSide>()) {
  // The device context is registered by address and lives inside FQtSide, so FQtSide must stay in
  // place until the destructor has deleted the handle.
  FHandle = Windows::CreateDeviceContext(&FQtSide->FContext);
  FFont->OnChange = System::MakeEvent<&TCanvas::ToolChanged>(this);
  // Called once by hand: the font was made before its handler was set, so nothing has yet filled
  // in the context's font and text colour.
  ToolChanged(FFont.get());
}

// The handle is deleted in the body, while FQtSide and the context in it still exist; the members
// are destroyed after it.
TCanvas::~TCanvas() {
  Windows::DeleteDeviceContext(FHandle);
  FFont->OnChange = {};
}

// Translates the font once per change, so the text methods can use the ready QFont and QColor from
// the context.
void TCanvas::ToolChanged(System::TObject*) {
  FQtSide->FContext.Font = FontToQFont(*FFont);
  FQtSide->FContext.TextColor = ColorToQColor(FFont->Color());
}

// Tells whether there is a painter to draw with now, not whether FHandle exists; that is made in
// the constructor.
bool TCanvas::HandleAllocated() const { return FQtSide->Painter() != nullptr; }

// Fires before the first pixel changes, with Changed as its counterpart afterwards. Drawing calls
// that return early because there is nothing to draw fire neither.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::FillRect(const Windows::TRect& Rect) {
  // Must come before the painter is fetched: on a bitmap's canvas this call is what opens and
  // attaches it.
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p || FBrush->Style() == bsClear || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  Changing();
  p->fillRect(ToQRect(Rect), ColorToQColor(FBrush->Color()));
  Changed();
}

// Draws a frame one pixel wide just inside Rect, in the brush's colour rather than the pen's, and
// whatever the brush's style.
void TCanvas::FrameRect(const Windows::TRect& Rect) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  Changing();
  QColor c = ColorToQColor(FBrush->Color());
  QRect r = ToQRect(Rect);
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  // bottom() is the last row inside: for {0, 0, 10, 5} the frame takes rows 0 and 4 and columns 0
  // and 9.
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
  Changed();
}

void TCanvas::Rectangle(const Windows::TRect& Rect) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  Changing();
  QRect r = ToQRect(Rect);
  if (FBrush->Style() != bsClear) p->fillRect(r, ColorToQColor(FBrush->Color()));
  if (FPen->Style() != psClear && FPen->Width() > 0) {
    int w = FPen->Width();
    QColor c = ColorToQColor(FPen->Color());
    // The pen's mode must not stay on the painter, where it would also change later fills; restore
    // takes it back.
    p->save();
    p->setCompositionMode(CompositionOf(FPen->Mode()));
    p->fillRect(QRect(r.left(), r.top(), r.width(), std::min(w, r.height())), c);
    // With a pen 3 wide and a rectangle covering rows 0 to 9, this strip starts at 9 - 3 + 1 = 7
    // and covers rows 7 to 9, so the border grows inwards.
    p->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), std::min(w, r.height())), c);
    p->fillRect(QRect(r.left(), r.top(), std::min(w, r.width()), r.height()), c);
    p->fillRect(QRect(r.right() - w + 1, r.top(), std::min(w, r.width()), r.height()), c);
    p->restore();
  }
  Changed();
}

void TCanvas::MoveTo(int X, int Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(int X, int Y) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  Windows::TPoint from = FPenPos;
  // The pen moves even when nothing is drawn, for lack of a painter or with a clear pen, so a
  // chain of LineTo calls keeps its corners.
  FPenPos = {X, Y};
  if (!p || FPen->Style() == psClear || (from.X == X && from.Y == Y)) return;
  Changing();
  p->save();
  p->setCompositionMode(CompositionOf(FPen->Mode()));
  QColor c = ColorToQColor(FPen->Color());
  // From (2,5) to (6,5) the fill covers columns 2 to 5; from (6,5) back to (2,5) it starts at 3
  // and covers 3 to 6, so each direction leaves out its own end point. A pen 3 wide on row 5
  // covers rows 4 to 6.
  int w = std::max(FPen->Width(), 1);
  // The end point is not drawn, as on the platform; straight lines are filled exactly.
  if (from.Y == Y)
    p->fillRect(QRect(std::min(from.X, X + (X < from.X ? 1 : 0)), Y - (w - 1) / 2, std::abs(X - from.X), w), c);
  else if (from.X == X)
    p->fillRect(QRect(X - (w - 1) / 2, std::min(from.Y, Y + (Y < from.Y ? 1 : 0)), w, std::abs(Y - from.Y)), c);
  else {
    QPen pen(c, w);
    // QPen's default square cap would carry the stroke half a pen width past both ends; the flat
    // one stops at them.
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->drawLine(from.X, from.Y, X, Y);
  }
  p->restore();
  Changed();
}

// Y is the top of the text. Unless the brush is clear, the text's cell is filled behind it first,
// as wide as its advance and as high as the font's line.
void TCanvas::TextOut(int X, int Y, std::string_view Text) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p) return;
  Changing();
  QFontMetrics metrics(FQtSide->FContext.Font);
  QString text = TextQt::ToQString(Text);
  if (FBrush->Style() != bsClear)
    p->fillRect(QRect(X, Y, metrics.horizontalAdvance(text), metrics.height()), ColorToQColor(FBrush->Color()));
  p->setFont(FQtSide->FContext.Font);
  p->setPen(FQtSide->FContext.TextColor);
  // Qt places text by its baseline, so the ascent is added to get there from the top.
  p->drawText(X, Y + metrics.ascent(), text);
  // The pen ends at the text's right edge, still at its top, so a following TextOut at the pen
  // position continues the line.
  FPenPos = {X + metrics.horizontalAdvance(text), Y};
  Changed();
}

void TCanvas::TextRect(const Windows::TRect& Rect, int X, int Y, std::string_view Text) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p) return;
  Changing();
  p->save();
  QRect r = ToQRect(Rect);
  // A clip already on the painter is narrowed, not replaced, or text could be drawn outside the
  // area being painted. The save and restore around it drop the clip again.
  p->setClipRect(r, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  // Fills the whole of Rect, not just the text's cell as TextOut does, so old text in the
  // rectangle is wiped out.
  if (FBrush->Style() != bsClear) p->fillRect(r, ColorToQColor(FBrush->Color()));
  QFontMetrics metrics(FQtSide->FContext.Font);
  p->setFont(FQtSide->FContext.Font);
  p->setPen(FQtSide->FContext.TextColor);
  p->drawText(X, Y + metrics.ascent(), TextQt::ToQString(Text));
  p->restore();
  Changed();
}

int TCanvas::TextWidth(std::string_view Text) const { return TextExtent(Text).X; }

int TCanvas::TextHeight(std::string_view Text) const { return TextExtent(Text).Y; }

// Needs no painter, as it measures with the context's font alone. The height is the font's line
// height whatever the text, so an empty string has width 0 but a full height.
Windows::TPoint TCanvas::TextExtent(std::string_view Text) const {
  QFontMetrics metrics(FQtSide->FContext.Font);
  return {metrics.horizontalAdvance(TextQt::ToQString(Text)), metrics.height()};
}

void TCanvas::Draw(int X, int Y, const TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  StretchDraw(Windows::Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

// The graphic draws itself through its own Draw; this method makes sure that there is a painter
// and puts the change events around it.
void TCanvas::StretchDraw(const Windows::TRect& Rect, const TGraphic* Graphic) {
  RequiredState();
  if (!Graphic || Graphic->Empty() || !FQtSide->Painter()) return;
  Changing();
  Graphic->Draw(*this, Rect);
  Changed();
}

void TCanvas::DrawFocusRect(const Windows::TRect& Rect) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  int width = Rect.Right - Rect.Left, height = Rect.Bottom - Rect.Top;
  if (!p || width <= 0 || height <= 0) return;
  Changing();
  // Every pixel of the frame once, so that a corner is not inverted twice; every other one
  // counted from the top left corner is inverted.
  QPolygon dots;
  auto dot = [&](int x, int y) {
    if (((x - Rect.Left) + (y - Rect.Top)) % 2 == 0) dots << QPoint(x, y);
  };
  // The top and bottom rows take the corners with them. With a height of 1 both are the same row,
  // so the second is skipped.
  for (int x = Rect.Left; x < Rect.Right; ++x) {
    dot(x, Rect.Top);
    if (height > 1) dot(x, Rect.Bottom - 1);
  }
  // The sides leave out the first and last row, which are done. For {0, 0, 4, 3} the dots are
  // (0,0), (2,0), (0,2) and (2,2) from the rows and (3,1) from the right side.
  for (int y = Rect.Top + 1; y < Rect.Bottom - 1; ++y) {
    dot(Rect.Left, y);
    if (width > 1) dot(Rect.Right - 1, y);
  }
  p->save();
  // Inverting makes the frame its own eraser: drawing the same rectangle again brings the old
  // pixels back.
  p->setCompositionMode(QPainter::RasterOp_NotDestination);
  p->setPen(QPen(Qt::black, 1));
  p->drawPoints(dots);
  p->restore();
  Changed();
}

// Pixels can be read back just when the painter works on a QImage. On another device, without a
// painter, or outside the image the answer is clNone.
TColor TCanvas::Pixels(int X, int Y) const {
  // RequiredState may open the painter and so is not const, while reading a pixel is const to the
  // caller.
  const_cast<TCanvas*>(this)->RequiredState();
  QPainter* p = FQtSide->Painter();
  auto* image = p ? dynamic_cast<QImage*>(p->device()) : nullptr;
  if (!image || !image->valid(X, Y)) return clNone;
  QRgb c = image->pixel(X, Y);
  // Packs the bytes in the order that ColorToQColor takes apart: red 0x20, green 0x40 and blue
  // 0x80 become 0x00804020. Any alpha is dropped.
  return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}

void TCanvas::SetPixels(int X, int Y, TColor Value) {
  RequiredState();
  QPainter* p = FQtSide->Painter();
  if (!p) return;
  Changing();
  p->fillRect(QRect(X, Y, 1, 1), ColorToQColor(Value));
  Changed();
}

// ---- Pictures

const TypInfo::TClassInfo& TGraphic::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TGraphic>("TGraphic", &Classes::TPersistent::StaticClassInfo());
  return info;
}

void TGraphic::LoadFromFile(std::string_view FileName) {
  Classes::TFileStream stream(FileName, Classes::fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(std::string_view FileName) const {
  Classes::TFileStream stream(FileName, Classes::fmCreate);
  SaveToStream(stream);
}

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// A bitmap's canvas: opens a painter on the pixels when drawing starts, and closes it
// before anyone else reads or replaces them.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& Bitmap) : FBitmap(Bitmap) {}
  ~TBitmapCanvas() override { Finish(); }
  // Detaches before the painter is destroyed, so the canvas never points to a dead one. Calling it
  // with no painter open does nothing, and the next drawing call opens a new one through
  // RequiredState.
  void Finish() {
    if (!FPainter) return;
    QtSide().Attach(nullptr);
    FPainter->end();
    FPainter.reset();
  }

protected:
  void RequiredState() override {
    // An open painter is kept for the following calls. A null image cannot be painted on, so
    // drawing on an empty bitmap finds no painter and does nothing.
    if (FPainter || FBitmap.FImage->isNull()) return;
    FPainter = std::make_unique<QPainter>(FBitmap.FImage.get());
    QtSide().Attach(FPainter.get());
  }

private:
  TBitmap& FBitmap;
  std::unique_ptr<QPainter> FPainter;
};

const TypInfo::TClassInfo& TBitmap::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TBitmap>("TBitmap", &TGraphic::StaticClassInfo());
  return info;
}

TBitmap::TBitmap() : FImage(std::make_unique<TBitmapImage>()) {}

// The canvas goes first, because closing its painter needs the image to be there still.
TBitmap::~TBitmap() { FCanvas.reset(); }

// Const because reading methods such as Image need it; it closes the painter but changes no
// pixels. Without a canvas there is nothing to close.
void TBitmap::FinishDrawing() const {
  if (FCanvas) FCanvas->Finish();
}

bool TBitmap::Empty() const { return FImage->isNull(); }

int TBitmap::Width() const { return FImage->width(); }

int TBitmap::Height() const { return FImage->height(); }

// Keeps the old picture unscaled in the top left corner, cuts off what no longer fits and leaves
// new area white: going from 10 x 10 to 20 x 5 keeps the top five rows in the left ten columns. A
// width or height of 0 or less empties the bitmap.
void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  FinishDrawing();
  if (AWidth <= 0 || AHeight <= 0) {
    *FImage = TBitmapImage();
  } else {
    TBitmapImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!FImage->isNull()) {
      // The inner block ends this painter before the image is copied into FImage.
      QPainter p(&image);
      p.drawImage(0, 0, *FImage);
    }
    *FImage = image;
  }
  Changed();
}

// Made on first use and owned by the bitmap, so the pointer is good for as long as the bitmap
// lives.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return FCanvas.get();
}

// Closes the painter first, so the caller sees finished pixels. The reference is to the bitmap's
// own image, which later drawing or loading changes.
const TBitmapImage& TBitmap::Image() const {
  FinishDrawing();
  return *FImage;
}

void TBitmap::Assign(const Classes::TPersistent* Source) {
  if (!Source) {
    FinishDrawing();
    *FImage = TBitmapImage();
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // Assigning a bitmap to itself changes nothing, so no event is fired.
    if (bitmap == this) return;
    // Closes this bitmap's painter before its image is replaced under it; Image() does the same
    // for the source before its pixels are taken.
    FinishDrawing();
    *FImage = bitmap->Image();
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::LoadFromStream(Classes::TStream& Stream) {
  std::string data;
  char block[8192];
  for (std::int64_t got; (got = Stream.Read(block, sizeof block)) > 0;) data.append(block, static_cast<std::size_t>(got));
  // No data is an empty picture, as a graphic field without one hands over.
  if (data.empty()) {
    Assign(nullptr);
    return;
  }
  // The format is taken from the first bytes, not from a file name: data starting with the letters
  // BM is read as BMP. Data with none of the three signatures is refused without trying to decode
  // it.
  const char* format = nullptr;
  if (data.size() >= 2 && data.compare(0, 2, "BM") == 0)
    format = "BMP";
  else if (data.size() >= 8 && data.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0)
    format = "PNG";
  else if (data.size() >= 3 && data.compare(0, 3, "\xFF\xD8\xFF") == 0)
    format = "JPEG";
  // Decoded apart from FImage, so that data that turns out invalid leaves the bitmap as it was.
  QImage image;
  if (!format || !image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), format))
    throw EInvalidGraphic("Bitmap image is not valid");
  // The picture is then brought to a 32-bit format, with alpha only if it has any, since QPainter
  // cannot draw on images with a colour table.
  FinishDrawing();
  *FImage = TBitmapImage(image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
  Changed();
}

// An empty bitmap writes nothing, which LoadFromStream reads back as empty. Others are written as
// BMP even when they were loaded from PNG or JPEG.
void TBitmap::SaveToStream(Classes::TStream& Stream) const {
  if (Empty()) return;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Image().save(&buffer, "BMP");
  Stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TBitmap::DefineProperties(Classes::TFiler& Filer) {
  Filer.DefineBinaryProperty(
      "Data", [this](Classes::TStream& s) { LoadFromStream(s); }, [this](Classes::TStream& s) { SaveToStream(s); },
      !Empty());
}

// Scales the picture to fill Rect, so a rectangle of another size or shape stretches it.
void TBitmap::Draw(TCanvas& ACanvas, const Windows::TRect& Rect) const {
  QPainter* p = ACanvas.QtSide().Painter();
  if (!p) return;
  const TBitmapImage& image = Image();
  if (p->device() == FImage.get()) return;
  p->drawImage(ToQRect(Rect), image);
}

}  // namespace Graphics
