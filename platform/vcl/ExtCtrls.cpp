/*
 * Draws a rectangle with a bevel and centred text, and publishes its settings as a property table.
 * Caption and bevel setters store a value and call Invalidate; Paint reads the fields afresh and
 * lays down the face, then the bevel, then the text, so that each covers what is under it.
 * Initialization registers the property table, which has to happen before a form that names the
 * class is read.
 */
#include "ExtCtrls.h"

#include <array>

namespace ExtCtrls {

const TypInfo::TEnumInfo& EnumInfo(TPanelBevel) {
  // A name's position equals its enumerator's value (bvRaised is 2, names[2] is "bvRaised"), so a
  // new enumerator needs its name at the same place.
  static constexpr std::array<const char*, 3> names{"bvNone", "bvLowered", "bvRaised"};
  static const TypInfo::TEnumInfo info{"TPanelBevel", names};
  return info;
}

const TypInfo::TClassInfo& TPanel::StaticClassInfo() {
  // Built once, on the first call. Default, Stored and Idents each apply to the Property before
  // them. The defaults have to agree with the constructor and the field initialisers, as with
  // ParentColor's 0 and FParentColor's false.
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TPanel>("TPanel", &Controls::TCustomControl::StaticClassInfo())
          .Property("Align", &TPanel::Align, &TPanel::SetAlign)
          .Default(Controls::alNone)
          .Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter)
          .Default(bvRaised)
          .Property("Caption", &TPanel::Caption, &TPanel::SetCaption)
          .Property("Color", &TPanel::Color, &TPanel::SetColor)
          .Default(Graphics::clBtnFace)
          .Stored(&TPanel::IsColorStored)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
          .Property("Font", &TPanel::Font, &TPanel::SetFont)
          .Stored(&TPanel::IsFontStored)
          .Property("ParentColor", &TPanel::ParentColor, &TPanel::SetParentColor)
          .Default(0)
          .Property("ParentFont", &TPanel::ParentFont, &TPanel::SetParentFont)
          .Default(1)
          .Property("Visible", &TPanel::Visible, &TPanel::SetVisible)
          .Default(1)
          .Property("OnClick", &TPanel::OnClick, &TPanel::SetOnClick);
  return info;
}

TPanel::TPanel(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetCaption(const std::string& Value) {
  // An equal value ends here, so that setting the same caption again costs no repaint.
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel Value) {
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Invalidate();
}

void DrawBevel(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, bool Raised) {
  // The bevel's own colours: the system's highlight and shadow may be the face's on this desktop.
  Graphics::TColor light = Raised ? Graphics::clWhite : Graphics::clGray;
  Graphics::TColor dark = Raised ? Graphics::clGray : Graphics::clWhite;
  Canvas.Pen()->SetColor(light);
  // The ends rely on LineTo leaving its last pixel undrawn, as GDI's does. For a 185 by 41 panel
  // the light line runs from (0, 40) up and across to x = 184, and the dark one from (184, 1) down
  // and back to x = 1.
  Canvas.MoveTo(Rect.Left, Rect.Bottom - 1);
  Canvas.LineTo(Rect.Left, Rect.Top);
  Canvas.LineTo(Rect.Right, Rect.Top);
  Canvas.Pen()->SetColor(dark);
  Canvas.MoveTo(Rect.Right - 1, Rect.Top + 1);
  Canvas.LineTo(Rect.Right - 1, Rect.Bottom - 1);
  Canvas.LineTo(Rect.Left, Rect.Bottom - 1);
}

void TPanel::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  if (FBevelOuter != bvNone) DrawBevel(canvas, client, FBevelOuter == bvRaised);
  if (!FCaption.empty()) {
    canvas.SetFont(Font());
    // A clear brush keeps the text's background from being filled over the face.
    canvas.Brush()->SetStyle(Graphics::bsClear);
    Windows::TPoint size = canvas.TextExtent(FCaption);
    // Text wider than the panel starts at a negative x and is cut at both sides: 200 pixels in 185
    // start at -7.
    canvas.TextOut((client.Width() - size.X) / 2, (client.Height() - size.Y) / 2, FCaption);
    // Solid again, for whatever is next filled with this canvas.
    canvas.Brush()->SetStyle(Graphics::bsSolid);
  }
}

void Initialization() { Classes::RegisterClass(TPanel::StaticClassInfo()); }

}  // namespace ExtCtrls
