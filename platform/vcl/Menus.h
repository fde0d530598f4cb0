// Menu items, popup menus and a form's main menu on real Qt menus. A menu's items are
// components of the form, stored in the form file below the menu. An item may carry a
// shortcut: the key that chooses it while its main menu's window is active. Their Qt side is
// in MenusQt.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Windows.h"

namespace Menus {

// A key with its shift keys, as menus store them: the key's code (Windows::VK_DELETE, 'S')
// with scShift, scCtrl and scAlt added. 0 is none.
using TShortCut = std::uint16_t;
constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr TShortCut ShortCut(std::uint16_t Key, TShortCut Shift) { return static_cast<TShortCut>((Key & 0xFF) | Shift); }
// The platform's names of the keys: "Ctrl+S", "Shift+Ctrl+Z", "F11", "Del"; "" for none.
std::string ShortCutToText(TShortCut ShortCut);
// The shortcut that such a text names, ignoring case; 0 for text that names none.
TShortCut TextToShortCut(std::string_view Text);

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
  void SetVisible(bool Value);
  std::string Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  // Shown beside the caption; in a running program's main menu the key chooses the item.
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // A picture beside the caption (a colour's swatch); stored while it holds one.
  Graphics::TBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(const Graphics::TBitmap* Value);
  bool IsBitmapStored() const { return !FBitmap->Empty(); }
  System::TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(System::TNotifyEvent Value) { FOnClick = Value; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  int IndexOf(const TMenuItem* Item) const;
  // The place among its parent's items; setting it moves the item there.
  int MenuIndex() const;
  void SetMenuIndex(int Value);
  // The menu whose items these are, or null.
  TMenu* Menu() const;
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
  friend class TMainMenu;
  // Tells the menu that shows the item of a change.
  void Changed();
  void ApplyText();

  std::string FCaption;
  bool FChecked = false;
  bool FDefault = false;
  bool FEnabled = true;
  bool FVisible = true;
  std::string FHint;
  TShortCut FShortCut = 0;
  std::unique_ptr<Graphics::TBitmap> FBitmap;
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
  // Clicks the enabled, visible item of that shortcut, at any depth: true when there is one.
  bool IsShortCut(TShortCut ShortCut);
  // The item of that shortcut, or null.
  TMenuItem* FindItem(TShortCut ShortCut) const;
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;
  // An item of the menu changed, came or went.
  virtual void MenuChanged() {}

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

// A form's menu bar: its items stand along the top of the form's window, their sub-items
// drop down below them.
class TMainMenu : public TMenu {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TMainMenu(Classes::TComponent* AOwner);
  ~TMainMenu() override;
  void MenuChanged() override;

  // The bar on the screen (MenusQt.h).
  class TQtSide;
  TQtSide& QtSide() const { return *FQtSide; }

private:
  std::unique_ptr<TQtSide> FQtSide;
};

// The unit's start-up: makes the menu classes known to the form reader.
void Initialization();

}  // namespace Menus
