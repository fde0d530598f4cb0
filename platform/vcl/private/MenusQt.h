// Private to the component library and the programs on Qt: the Qt side of menus.
#pragma once

#include <QAction>
#include <QMenu>
#include <memory>

#include "Menus.h"

namespace Menus {

class TMenuItem::TQtSide {
public:
  QAction Action;
  std::unique_ptr<QMenu> SubMenu;  // made when the item first shows sub-items
  // Fills Menu with the visible sub-items of Item.
  static void Fill(const TMenuItem& Item, QMenu& Menu);
};

class TPopupMenu::TQtSide {
public:
  std::unique_ptr<QMenu> Menu;  // made when the menu first opens
};

inline QAction* QtAction(const TMenuItem& Item) { return &Item.QtSide().Action; }
// Null until the menu first opens.
inline QMenu* QtMenu(const TPopupMenu& Menu) { return Menu.QtSide().Menu.get(); }

}  // namespace Menus
