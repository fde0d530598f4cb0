// Colours and icons. An icon keeps its .ico bytes, as form files store them, and the
// picture made of them; its handle is a 32-bit number that the shell calls pass on. The
// pictures' Qt side is in GraphicsQt.h.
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
