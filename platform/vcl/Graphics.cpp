#include "GraphicsQt.h"

#include <QBuffer>
#include <QPixmap>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>
#include <unordered_map>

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
  std::unordered_map<Windows::HICON, QImage> Icons;
  Windows::HICON Next = 0x00000A10;
};
THandles& Handles() {
  static THandles* handles = new THandles;
  return *handles;
}

}  // namespace

bool ColorToIdent(std::int32_t Color, std::string& Ident) {
  for (const TColorName& c : ColorNames)
    if (c.Color == Color) {
      Ident = c.Name;
      return true;
    }
  return false;
}

bool IdentToColor(std::string_view Ident, std::int32_t& Color) {
  for (const TColorName& c : ColorNames)
    if (SysUtils::SameText(c.Name, Ident)) {
      Color = c.Color;
      return true;
    }
  return false;
}

QColor ColorToQColor(TColor Color) {
  if (Color < 0) {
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
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

const TypInfo::TClassInfo& TIcon::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TIcon>("TIcon", &Classes::TPersistent::StaticClassInfo());
  return info;
}

TIcon::TIcon() : FImage(std::make_unique<TIconImage>()) {}

TIcon::~TIcon() { ReleaseHandle(); }

void TIcon::ReleaseHandle() {
  if (FHandle) Handles().Icons.erase(FHandle);
  FHandle = 0;
}

void TIcon::SetData(std::string Data, std::unique_ptr<TIconImage> Image) {
  ReleaseHandle();
  FData = std::move(Data);
  FImage = std::move(Image);
  if (OnChange) OnChange(this);
}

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

Windows::HICON TIcon::Handle() {
  if (FData.empty()) return 0;
  if (!FHandle) {
    THandles& h = Handles();
    FHandle = h.Next;
    h.Next += 2;
    h.Icons.emplace(FHandle, *FImage);
  }
  return FHandle;
}

int TIcon::Width() const { return FImage->width(); }

int TIcon::Height() const { return FImage->height(); }

void TIcon::LoadFromStream(Classes::TStream& Stream) {
  std::string data;
  char block[4096];
  for (std::int64_t got; (got = Stream.Read(block, sizeof block)) > 0;) data.append(block, static_cast<std::size_t>(got));
  // An .ico file starts with reserved 0, type 1 and at least one image.
  bool header = data.size() >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0 &&
                (data[4] != 0 || data[5] != 0);
  auto image = std::make_unique<TIconImage>();
  if (!header || !image->loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), "ICO"))
    throw EInvalidGraphic("Icon image is not valid");
  SetData(std::move(data), std::move(image));
}

void TIcon::LoadFromFile(std::string_view FileName) {
  Classes::TFileStream stream(FileName, Classes::fmOpenRead);
  LoadFromStream(stream);
}

void TIcon::SaveToStream(Classes::TStream& Stream) const { Stream.WriteBuffer(FData); }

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

void TIcon::DefineProperties(Classes::TFiler& Filer) {
  Filer.DefineBinaryProperty(
      "Data", [this](Classes::TStream& s) { LoadFromStream(s); }, [this](Classes::TStream& s) { SaveToStream(s); },
      !Empty());
}

QImage IconOfHandle(Windows::HICON Handle) {
  auto it = Handles().Icons.find(Handle);
  return it == Handles().Icons.end() ? QImage() : it->second;
}

}  // namespace Graphics
