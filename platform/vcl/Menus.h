// Menu items and popup menus on real Qt menus. A popup menu's items are components of
// the form, stored in the form file below the menu. Their Qt side is in MenusQt.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Windows.h"

namespace Menus {

class TMenu;

class TMenuItem : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TMenuItem(Classes::TComponent* AOwner);
  // Frees its sub-items too.
  ~TMenuItem() override;

  std::string Caption() const { return FCaption; }  // "-" makes a separator
  void SetCaption(const std::string& Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Default() const { return FDefault; }  // shown in bold
  void SetDefault(bool Value) { FDefault = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  std::string Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  System::TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(System::TNotifyEvent Value) { FOnClick = Value; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  bool IsLine() const { return FCaption == "-"; }
  // What choosing the item does: its OnClick.
  virtual void Click();

  bool HasParent() const override { return true; }
  Classes::TComponent* GetParentComponent() const override;
  void SetParentComponent(Classes::TComponent* Value) override;
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;

  // The item's action (MenusQt.h).
  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

private:
  friend class TMenu;
  friend class TPopupMenu;

  std::string FCaption;
  bool FChecked = false;
  bool FDefault = false;
  bool FEnabled = true;
  bool FVisible = true;
  std::string FHint;
  System::TNotifyEvent FOnClick;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // for the root item of a menu
  std::unique_ptr<TQtSide> FQtSide;
};

class TMenu : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TMenu(Classes::TComponent* AOwner);
  ~TMenu() override;
  // The invisible root item whose sub-items are the menu's items.
  TMenuItem* Items() const { return FItems.get(); }
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;

private:
  std::unique_ptr<TMenuItem> FItems;
};

class TPopupMenu : public TMenu {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TPopupMenu(Classes::TComponent* AOwner);
  ~TPopupMenu() override;

  // Fires OnPopup, then opens the menu with its top left corner at the screen point
  // (moved inside the screen where it would not fit). Does not wait for a choice.
  virtual void Popup(int X, int Y);
  Windows::TPoint PopupPoint() const { return FPopupPoint; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  System::TNotifyEvent OnPopup() const { return FOnPopup; }
  void SetOnPopup(System::TNotifyEvent Value) { FOnPopup = Value; }
  // The menu on the screen (MenusQt.h).
  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

private:
  Windows::TPoint FPopupPoint{};
  bool FAutoPopup = true;
  System::TNotifyEvent FOnPopup;
  std::unique_ptr<TQtSide> FQtSide;
};

// The unit's start-up: makes the menu classes known to the form reader.
void Initialization();

}  // namespace Menus
