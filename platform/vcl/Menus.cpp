/*
 * Keeps a tree of menu items beside Qt actions and shows it as a popup menu. Caption, check mark
 * and enabled state go to an item's action at once, while visibility, bold type and the tree's
 * shape are read when Popup calls Fill, so changes to them show at the next opening. A chosen
 * action comes back through the event queue to Click, which calls OnClick. An item frees its
 * sub-items, and Insert and Remove keep each list and its items' FParent in agreement.
 */
#include "MenusQt.h"

#include <QFont>

#include "TextQt.h"

namespace Menus {

const TypInfo::TClassInfo& TMenuItem::StaticClassInfo() {
  // The defaults here repeat the initial values of the fields in Menus.h; change both together.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TMenuItem>("TMenuItem", &Classes::TComponent::StaticClassInfo())
      .Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
      .Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false)
      .Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false)
      .Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true)
      .Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
      .Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true)
      .Property("OnClick", &TMenuItem::OnClick, &TMenuItem::SetOnClick);
  return info;
}

TMenuItem::TMenuItem(Classes::TComponent* AOwner) : TComponent(AOwner), FQtSide(std::make_unique<TQtSide>()) {
  // Queued, as the desktop delivers a menu command after the menu has closed: the
  // handler may then free the menu.
  QObject::connect(&FQtSide->Action, &QAction::triggered, &FQtSide->Action, [this] {
    // The action is also the connection's context, so a click still queued when the item is freed
    // is dropped and never reaches a dead this.
    Classes::CallHandlingExceptions(this, [this] { Click(); });
  }, Qt::QueuedConnection);
}

// Each deleted sub-item takes itself out of FItems through its FParent, which is what ends the
// loop; an iterator over FItems would not survive that.
TMenuItem::~TMenuItem() {
  while (!FItems.empty()) delete FItems.back();
  if (FParent) FParent->Remove(this);
}

void TMenuItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FQtSide->Action.setText(TextQt::ToQString(Value));
  // IsLine reads FCaption, so the caption must be stored first.
  FQtSide->Action.setSeparator(IsLine());
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  FQtSide->Action.setCheckable(Value);
  FQtSide->Action.setChecked(Value);
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  FQtSide->Action.setEnabled(Value);
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  if (Item->FParent) Item->FParent->Remove(Item);
  // Clamped after the removal above, which may have shortened this very list: adding A again to A,
  // B, C passes index 3, two items remain, and A lands at 2, giving B, C, A.
  FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), Item);
  Item->FParent = this;
}

// Detaches the item without freeing it.
void TMenuItem::Remove(TMenuItem* Item) {
  std::erase(FItems, Item);
  if (Item->FParent == this) Item->FParent = nullptr;
}

void TMenuItem::Click() {
  if (FOnClick) FOnClick(this);
}

Classes::TComponent* TMenuItem::GetParentComponent() const {
  // The root item stays hidden: its direct sub-items name the menu as their parent, and
  // SetParentComponent turns the menu back into the root.
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(Classes::TComponent* Value) {
  if (auto* menu = dynamic_cast<TMenu*>(Value))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(Value))
    item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent*) {
  // Walks a copy, so that Proc may add or move items.
  for (TMenuItem* item : std::vector<TMenuItem*>(FItems)) Proc(item);
}

void TMenuItem::TQtSide::Fill(const TMenuItem& Item, QMenu& Menu) {
  // Deletes the separators of the last opening, which the menu owns, but not the actions, which
  // belong to their items.
  Menu.clear();
  for (TMenuItem* item : Item.FItems) {
    if (!item->FVisible) continue;
    if (item->IsLine()) {
      Menu.addSeparator();
      continue;
    }
    TQtSide& side = *item->FQtSide;
    QAction* action = &side.Action;
    if (!item->FItems.empty()) {
      if (!side.SubMenu) side.SubMenu = std::make_unique<QMenu>();
      side.SubMenu->setTitle(action->text());
      Fill(*item, *side.SubMenu);
      action->setMenu(side.SubMenu.get());
    }
    QFont font = action->font();
    font.setBold(item->FDefault);
    action->setFont(font);
    Menu.addAction(action);
  }
}

const TypInfo::TClassInfo& TMenu::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TMenu>("TMenu", &Classes::TComponent::StaticClassInfo());
  return info;
}

TMenu::TMenu(Classes::TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {
  FItems->FMenu = this;
}

TMenu::~TMenu() = default;

void TMenu::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  FItems->GetChildren(Proc, Root);
}

const TypInfo::TClassInfo& TPopupMenu::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TPopupMenu>("TPopupMenu", &TMenu::StaticClassInfo())
      .Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true)
      .Property("OnPopup", &TPopupMenu::OnPopup, &TPopupMenu::SetOnPopup);
  return info;
}

TPopupMenu::TPopupMenu(Classes::TComponent* AOwner) : TMenu(AOwner), FQtSide(std::make_unique<TQtSide>()) {}

TPopupMenu::~TPopupMenu() {
  // The items' actions leave the Qt menu as they go; the menu itself goes first.
  FQtSide.reset();
}

void TPopupMenu::Popup(int X, int Y) {
  FPopupPoint = {X, Y};
  // The handler runs before Fill, so what it changes in the items shows in this opening.
  if (FOnPopup) FOnPopup(this);
  std::unique_ptr<QMenu>& menu = FQtSide->Menu;
  if (!menu) menu = std::make_unique<QMenu>();
  TMenuItem::TQtSide::Fill(*Items(), *menu);
  menu->popup(QPoint(X, Y));
}

void Initialization() { Classes::RegisterClasses({&TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo()}); }

}  // namespace Menus
