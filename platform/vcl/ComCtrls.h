// The tab control: a row of tabs along the top, one of them chosen, above an area that holds
// the controls the program shows for that tab (a palette's pages of buttons).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"
#include "Controls.h"

namespace ComCtrls {

class TTabControl : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TTabControl(Classes::TComponent* AOwner);

  const Classes::TStringList& Tabs() const { return FTabs; }
  void SetTabs(const Classes::TStringList& Value);
  int AddTab(std::string Caption);
  // The chosen tab, -1 for none; the first added is chosen. Outside the tabs: -1.
  std::int32_t TabIndex() const { return FTabIndex; }
  void SetTabIndex(std::int32_t Value);
  // The height of the row of tabs; the area below it is the tabs' page.
  static constexpr int TabHeight = 20;
  Windows::TRect TabRect(int Index) const;
  // The tab at the point of the client area, or -1.
  int IndexOfTabAt(int X, int Y) const;
  // After the user chose another tab.
  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }

  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;

private:
  Classes::TStringList FTabs;
  std::int32_t FTabIndex = -1;
  System::TNotifyEvent FOnChange;
};

// The unit's start-up: makes the tab control known to the form reader.
void Initialization();

}  // namespace ComCtrls
