// Speed buttons: small buttons with a picture that tool bars and palettes are made of. The
// glyph's bottom-left pixel names its transparent colour. Buttons of one parent that share a
// GroupIndex other than 0 act as a group: pressing one puts it down and the others up.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Graphics.h"

namespace Buttons {

class TSpeedButton : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSpeedButton(Classes::TComponent* AOwner);
  ~TSpeedButton() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  Graphics::TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(const Graphics::TBitmap* Value);
  std::int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(std::int32_t Value) { FGroupIndex = Value; }
  // Whether a grouped button may be put up again by pressing it while it is down.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
  // Only for a grouped button; putting it down puts the group's others up.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  // Without a frame until the mouse is over it or it is down.
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);

  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void MouseUp(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  std::string FCaption;
  std::unique_ptr<Graphics::TBitmap> FGlyph;
  std::int32_t FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FDown = false;
  bool FFlat = false;
  bool FPressed = false;
};

// Draws Glyph with its top left at the point, leaving out the pixels of the colour of its
// bottom-left pixel.
void DrawTransparent(Graphics::TCanvas& Canvas, int X, int Y, Graphics::TBitmap& Glyph);

// The unit's start-up: makes the speed button known to the form reader.
void Initialization();

}  // namespace Buttons
