// Panels: a rectangle in the button face's colour with a raised or lowered bevel and a caption,
// that groups and aligns other controls (a tool bar, a status line).
#pragma once

#include <string>

#include "Controls.h"

namespace ExtCtrls {

enum TPanelBevel { bvNone, bvLowered, bvRaised };
const TypInfo::TEnumInfo& EnumInfo(TPanelBevel);

class TPanel : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPanel(Classes::TComponent* AOwner);

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);

  void Paint() override;

private:
  std::string FCaption;
  TPanelBevel FBevelOuter = bvRaised;
};

// Draws a one-pixel bevel on the rectangle's edge: raised is light at the top and left.
void DrawBevel(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, bool Raised);

// The unit's start-up: makes the panel known to the form reader.
void Initialization();

}  // namespace ExtCtrls
