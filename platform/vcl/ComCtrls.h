// The tab control: a row of tabs along the top, one of them chosen, above an area that holds
// the controls the program shows for that tab (a palette's pages of buttons); and the page
// control, whose tabs each show a page of controls of its own (a tab sheet).
#pragma once

#include <cstdint>
#include <memory>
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
  ~TTabControl() override;

  // The tabs' captions, stored as Tabs.Strings.
  Classes::TStrings* Tabs() const { return FTabs.get(); }
  void SetTabs(const Classes::TStrings* Value) { FTabs->Assign(Value); }
  void SetTabs(const Classes::TStringList& Value) { FTabs->SetList(Value); }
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
  void TabsChanged(System::TObject* Sender);
  std::unique_ptr<Classes::TStrings> FTabs;
  std::int32_t FTabIndex = -1;
  System::TNotifyEvent FOnChange;
};

class TPageControl;

// One page of a page control: its tab shows Caption, and it holds the controls of the page.
// The page control gives it its place and shows it while it is the active page.
class TTabSheet : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TTabSheet(Classes::TComponent* AOwner);
  ~TTabSheet() override;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  // The place among the page control's pages.
  std::int32_t PageIndex() const;
  void SetPageIndex(std::int32_t Value);
  // A page without its tab is never shown.
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  // The place among the tabs shown, -1 while its tab is hidden.
  int TabIndex() const;

  void Paint() override;
  bool HasParent() const override { return true; }
  Classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(Classes::TComponent* Value) override;

private:
  friend class TPageControl;
  std::string FCaption;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

using TTabChangingEvent = System::TMethodPointer<void(System::TObject* Sender, bool& AllowChange)>;

// Tabs along the top, one for each page whose tab is visible; a click on a tab shows its page.
class TPageControl : public Controls::TCustomControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPageControl(Classes::TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int Index) const { return FPages.at(static_cast<std::size_t>(Index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Value);
  // The active page's place among the pages, -1 for none.
  std::int32_t ActivePageIndex() const;
  void SetActivePageIndex(std::int32_t Value);
  // The next (or previous) page with a visible tab after the one given, round the end.
  TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward) const;
  void SelectNextPage(bool GoForward);

  static constexpr int TabHeight = 20;
  // The visible tab of that place, and the tab at a point of the client area (-1 for none).
  Windows::TRect TabRect(int TabIndex) const;
  int IndexOfTabAt(int X, int Y) const;
  // The page shown for that tab.
  TTabSheet* PageOfTab(int TabIndex) const;
  // Where the pages lie.
  Windows::TRect PageRect() const;

  System::TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(System::TNotifyEvent Value) { FOnChange = Value; }
  TTabChangingEvent OnChanging() const { return FOnChanging; }
  void SetOnChanging(TTabChangingEvent Value) { FOnChanging = Value; }

  void Paint() override;
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override;
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override;
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

protected:
  void AlignControls(Controls::TControl* AControl, Windows::TRect& Rect) override;
  // The user's change of page: OnChanging may refuse it, OnChange follows it.
  bool CanChange();
  void Change();

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void ShowActivePage();
  std::vector<TTabSheet*> VisibleTabs() const;

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  System::TNotifyEvent FOnChange;
  TTabChangingEvent FOnChanging;
};

// The unit's start-up: makes the tab and page controls known to the form reader.
void Initialization();

}  // namespace ComCtrls
