// Private to the component library and the programs on Qt: the Qt side of menus.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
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

class TMainMenu::TQtSide {
public:
  // Made with the menu and freed with it; the window whose menu it is gives it its place and
  // may free it first, as a child of its own.
  QPointer<QMenuBar> Bar;
};

inline QAction* QtAction(const TMenuItem& Item) { return &Item.QtSide().Action; }
inline QMenuBar* QtMenuBar(const TMainMenu& Menu) { return Menu.QtSide().Bar.data(); }
// Qt's key for a shortcut of the platform; an empty one for none.
QKeySequence KeySequenceOf(TShortCut ShortCut);
// Null until the menu first opens.
inline QMenu* QtMenu(const TPopupMenu& Menu) { return Menu.QtSide().Menu.get(); }

}  // namespace Menus
