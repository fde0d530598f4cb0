/*
 * Implements a speed button that can act alone or as one of a group of siblings sharing a nonzero
 * GroupIndex. FPressed lasts while the mouse button is held and FDown is the lasting state; Paint
 * draws from both. A release inside the button updates FDown through SetDown, which also raises
 * the other buttons of the group.
 */
#include "Buttons.h"

#include "ExtCtrls.h"

namespace Buttons {

const TypInfo::TClassInfo& TSpeedButton::StaticClassInfo() {
  // Default and Stored apply to the property just before them, so their place in the chain
  // matters. GroupIndex precedes Down because SetDown refuses true while the group is 0; a reader
  // setting properties in this order needs the group first.
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TSpeedButton>("TSpeedButton", &Controls::TCustomControl::StaticClassInfo())
          .Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp)
          .Default(0)
          .Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex)
          .Default(0)
          .Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown)
          .Default(0)
          .Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption)
          .Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat)
          .Default(0)
          .Property("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph)
          .Property("Hint", &TSpeedButton::Hint, &TSpeedButton::SetHint)
          .Property("ShowHint", &TSpeedButton::ShowHint, &TSpeedButton::SetShowHint)
          .Stored(&TSpeedButton::IsShowHintStored)
          .Property("Visible", &TSpeedButton::Visible, &TSpeedButton::SetVisible)
          .Default(1)
          .Property("OnClick", &TSpeedButton::OnClick, &TSpeedButton::SetOnClick);
  return info;
}

TSpeedButton::TSpeedButton(Classes::TComponent* AOwner)
    : TCustomControl(AOwner), FGlyph(std::make_unique<Graphics::TBitmap>()) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
}

void TSpeedButton::SetGlyph(const Graphics::TBitmap* Value) {
  FGlyph->Assign(Value);
  Invalidate();
}

void TSpeedButton::SetDown(bool Value) {
  // A button without a group cannot stay down.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  FDown = Value;
  // Only going down affects siblings: with A down in group 1, setting B down raises A and repaints
  // both. AllowAllUp is not consulted here, so code may raise the last button that is down.
  if (FDown && Parent())
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
        other->FDown = false;
        other->Invalidate();
      }
    }
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  Invalidate();
}

void DrawTransparent(Graphics::TCanvas& Canvas, int X, int Y, Graphics::TBitmap& Glyph) {
  if (Glyph.Empty()) return;
  Graphics::TCanvas& source = *Glyph.Canvas();
  int width = Glyph.Width(), height = Glyph.Height();
  // The bottom left pixel gives the transparent colour, (0, 15) in a glyph 16 high; every pixel of
  // that colour is skipped.
  Graphics::TColor transparent = source.Pixels(0, height - 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Graphics::TColor c = source.Pixels(x, y);
      if (c != transparent) Canvas.SetPixels(X + x, Y + y, c);
    }
}

void TSpeedButton::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  Windows::TRect client = ClientRect();
  bool sunken = FDown || FPressed;
  // The highlight marks a button that is down but not being pressed; while pressed it keeps its
  // own colour.
  canvas.Brush()->SetColor(FDown && !FPressed ? Graphics::clBtnHighlight : Color());
  canvas.FillRect(client);
  if (!FFlat || sunken) ExtCtrls::DrawBevel(canvas, client, !sunken);
  // Sunken content moves one pixel right and down: a glyph 16 wide in a client area 23 wide starts
  // at (23 - 16) / 2 = 3, or at 4 when sunken.
  int shift = sunken ? 1 : 0;
  if (!FGlyph->Empty())
    DrawTransparent(canvas, (client.Width() - FGlyph->Width()) / 2 + shift,
                    (client.Height() - FGlyph->Height()) / 2 + shift, *FGlyph);
  else if (!FCaption.empty()) {
    canvas.SetFont(Font());
    // The clear brush keeps the text from painting a background over the fill; the solid style is
    // put back afterwards for later drawing.
    canvas.Brush()->SetStyle(Graphics::bsClear);
    Windows::TPoint size = canvas.TextExtent(FCaption);
    canvas.TextOut((client.Width() - size.X) / 2 + shift, (client.Height() - size.Y) / 2 + shift, FCaption);
    canvas.Brush()->SetStyle(Graphics::bsSolid);
  }
}

void TSpeedButton::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  if (Button == Controls::mbLeft && Enabled()) {
    FPressed = true;
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  bool wasPressed = FPressed;
  FPressed = false;
  if (wasPressed) {
    Invalidate();
    bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    // A raised button goes down; a lowered one rises only with AllowAllUp, otherwise SetDown(true)
    // changes nothing. This comes before the inherited MouseUp so that a click handler sees the
    // new Down.
    if (inside && FGroupIndex != 0) SetDown(FDown ? !FAllowAllUp : true);
  }
  // Click follows from the control's own handling of the release.
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void Initialization() { Classes::RegisterClass(TSpeedButton::StaticClassInfo()); }

}  // namespace Buttons
