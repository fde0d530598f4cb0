/*
 * Keeps a tree of menu items in step with Qt actions and menus. Setters for caption, shortcut,
 * picture, check mark and enabled state write both the item's field and its QAction, while
 * visibility and the bold default are read when a menu is filled. A change to the tree, a caption
 * or visibility climbs to the root item, whose FMenu link leads to MenuChanged. The main menu
 * rebuilds its whole bar there; a popup menu fills its QMenu each time it opens. A shortcut is one
 * 16-bit number, translated here to and from text and into a Qt key sequence.
 */
#include "MenusQt.h"

#include <QFont>
#include <QPixmap>

#include "GraphicsQt.h"
#include "TextQt.h"

namespace Menus {

namespace {

struct TKeyName {
  std::uint16_t Key;
  const char* Name;
  Qt::Key QtKey;
};
// Keys that are neither letters, digits nor F1 to F12. One row serves the text, the parsing of
// that text and the Qt key sequence alike.
constexpr TKeyName KeyNames[] = {
    {Windows::VK_BACK, "BkSp", Qt::Key_Backspace}, {Windows::VK_TAB, "Tab", Qt::Key_Tab},
    {Windows::VK_RETURN, "Enter", Qt::Key_Return}, {Windows::VK_ESCAPE, "Esc", Qt::Key_Escape},
    {Windows::VK_SPACE, "Space", Qt::Key_Space},   {Windows::VK_PRIOR, "PgUp", Qt::Key_PageUp},
    {Windows::VK_NEXT, "PgDn", Qt::Key_PageDown},  {Windows::VK_END, "End", Qt::Key_End},
    {Windows::VK_HOME, "Home", Qt::Key_Home},      {Windows::VK_LEFT, "Left", Qt::Key_Left},
    {Windows::VK_UP, "Up", Qt::Key_Up},            {Windows::VK_RIGHT, "Right", Qt::Key_Right},
    {Windows::VK_DOWN, "Down", Qt::Key_Down},      {Windows::VK_INSERT, "Ins", Qt::Key_Insert},
    {Windows::VK_DELETE, "Del", Qt::Key_Delete},
};

// The key's own name, without its shift keys; "" for a key without one.
std::string KeyName(std::uint16_t Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return std::string(1, static_cast<char>(Key));
  // VK_F1 + 4 gives "F5".
  if (Key >= Windows::VK_F1 && Key <= Windows::VK_F12) return "F" + std::to_string(Key - Windows::VK_F1 + 1);
  for (const TKeyName& k : KeyNames)
    if (k.Key == Key) return k.Name;
  return {};
}

// The order here is the order of the prefixes in the text, so Shift comes before Ctrl and Ctrl
// before Alt.
constexpr struct {
  TShortCut Flag;
  const char* Name;
} ShiftNames[] = {{scShift, "Shift+"}, {scCtrl, "Ctrl+"}, {scAlt, "Alt+"}};

}  // namespace

std::string ShortCutToText(TShortCut ShortCut) {
  // The low byte is the key and the flags lie above it: 0x4053 is scCtrl with 'S' (0x53) and gives
  // "Ctrl+S".
  std::string key = KeyName(ShortCut & 0xFF);
  // Flags without a named key give no text at all, rather than a bare "Ctrl+".
  if (key.empty()) return {};
  std::string text;
  for (const auto& s : ShiftNames)
    if (ShortCut & s.Flag) text += s.Name;
  return text + key;
}

TShortCut TextToShortCut(std::string_view Text) {
  TShortCut shift = 0;
  bool found = true;
  // Passes repeat until one strips nothing, so the prefixes may come in any order. "Ctrl+Shift+S"
  // loses "Ctrl+" in the first pass and "Shift+" in the second, and ends as 0x6053.
  while (found) {
    found = false;
    for (const auto& s : ShiftNames) {
      std::string_view name = s.Name;
      // The text must be longer than the prefix, so something is left to name the key; "Ctrl+"
      // alone stays whole, matches no key and gives 0.
      if (Text.size() > name.size() && SysUtils::SameText(Text.substr(0, name.size()), name)) {
        shift |= s.Flag;
        Text.remove_prefix(name.size());
        found = true;
      }
    }
  }
  // Tries each code through KeyName, so the names accepted here are the ones ShortCutToText
  // writes.
  for (std::uint16_t key = 1; key < 0x100; ++key) {
    std::string name = KeyName(key);
    if (!name.empty() && SysUtils::SameText(name, Text)) return ShortCut(key, shift);
  }
  return 0;
}

QKeySequence KeySequenceOf(TShortCut ShortCut) {
  std::uint16_t key = ShortCut & 0xFF;
  int qtKey = 0;
  // Qt's codes for capital letters and digits equal their character codes, so they pass through
  // unchanged.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) qtKey = key;
  else if (key >= Windows::VK_F1 && key <= Windows::VK_F12) qtKey = Qt::Key_F1 + (key - Windows::VK_F1);
  for (const TKeyName& k : KeyNames)
    if (k.Key == key) qtKey = k.QtKey;
  if (!qtKey) return {};
  int modifiers = 0;
  if (ShortCut & scShift) modifiers |= Qt::SHIFT;
  if (ShortCut & scCtrl) modifiers |= Qt::CTRL;
  if (ShortCut & scAlt) modifiers |= Qt::ALT;
  return QKeySequence(qtKey | modifiers);
}

const TypInfo::TClassInfo& TMenuItem::StaticClassInfo() {
  // Built once, at the first call. The defaults given here equal the initial values of the fields
  // in the class, and the two must change together.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TMenuItem>("TMenuItem", &Classes::TComponent::StaticClassInfo())
      .Property("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap).Stored(&TMenuItem::IsBitmapStored)
      .Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption)
      .Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false)
      .Property("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false)
      .Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true)
      .Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint)
      .Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0)
      .Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true)
      .Property("OnClick", &TMenuItem::OnClick, &TMenuItem::SetOnClick);
  return info;
}

// The action is also the connection's context object, so a queued click still waiting when the
// item is freed is dropped with the action.
TMenuItem::TMenuItem(Classes::TComponent* AOwner)
    : TComponent(AOwner), FBitmap(std::make_unique<Graphics::TBitmap>()), FQtSide(std::make_unique<TQtSide>()) {
  // Queued, as the desktop delivers a menu command after the menu has closed: the
  // handler may then free the menu.
  QObject::connect(&FQtSide->Action, &QAction::triggered, &FQtSide->Action, [this] {
    Classes::CallHandlingExceptions(this, [this] { Click(); });
  }, Qt::QueuedConnection);
}

// Each deleted sub-item removes itself from FItems in its own destructor, which is what lets the
// loop end.
TMenuItem::~TMenuItem() {
  while (!FItems.empty()) delete FItems.back();
  if (FParent) FParent->Remove(this);
}

// Only a menu's root item has FMenu set, so a tree not attached to a menu gives null.
TMenu* TMenuItem::Menu() const {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  return root->FMenu;
}

void TMenuItem::Changed() {
  if (TMenu* menu = Menu()) menu->MenuChanged();
}

void TMenuItem::ApplyText() {
  // The shortcut's name after a tab, where menus show it; in a designed form it chooses nothing.
  std::string text = FCaption;
  if (FShortCut) text += "\t" + ShortCutToText(FShortCut);
  FQtSide->Action.setText(TextQt::ToQString(text));
  FQtSide->Action.setShortcut(FShortCut && !IsDesigning() ? KeySequenceOf(FShortCut) : QKeySequence());
}

void TMenuItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  ApplyText();
  FQtSide->Action.setSeparator(IsLine());
  Changed();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  FShortCut = Value;
  ApplyText();
}

void TMenuItem::SetBitmap(const Graphics::TBitmap* Value) {
  FBitmap->Assign(Value);
  FQtSide->Action.setIcon(FBitmap->Empty() ? QIcon() : QIcon(QPixmap::fromImage(FBitmap->Image())));
}

void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  // Must come before setChecked, as Qt ignores a check on an action that is not checkable.
  FQtSide->Action.setCheckable(Value);
  FQtSide->Action.setChecked(Value);
}

void TMenuItem::SetEnabled(bool Value) {
  FEnabled = Value;
  FQtSide->Action.setEnabled(Value);
}

void TMenuItem::SetVisible(bool Value) {
  // An unchanged value returns early and spares the main menu a rebuild.
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  // An item never goes below itself.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == Item) return;
  // Leaving the old parent comes before the index is clamped, because that parent may be this one:
  // with three items, moving the first to index 3 leaves two and clamps to 2, the end.
  if (Item->FParent) Item->FParent->Remove(Item);
  FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), Item);
  Item->FParent = this;
  Changed();
}

// Only detaches the item; freeing it is left to the caller.
void TMenuItem::Remove(TMenuItem* Item) {
  std::erase(FItems, Item);
  if (Item->FParent == this) Item->FParent = nullptr;
  Changed();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int Value) {
  if (!FParent) return;
  TMenuItem* parent = FParent;
  // Moves the item within the list directly, so its parent link stays and the menu is told once.
  // Value is the final place: in A, B, C, setting A to 1 gives B, A, C.
  std::erase(parent->FItems, this);
  parent->FItems.insert(parent->FItems.begin() + std::clamp(Value, 0, parent->Count()), this);
  Changed();
}

void TMenuItem::Click() {
  if (FOnClick) FOnClick(this);
}

Classes::TComponent* TMenuItem::GetParentComponent() const {
  // A top-level item names the menu as its parent, not the invisible root.
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

// Null or a component of another kind leaves the item where it is.
void TMenuItem::SetParentComponent(Classes::TComponent* Value) {
  if (auto* menu = dynamic_cast<TMenu*>(Value))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(Value))
    item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent*) {
  // Walks a copy, so Proc may add or remove items without upsetting the loop.
  for (TMenuItem* item : std::vector<TMenuItem*>(FItems)) Proc(item);
}

void TMenuItem::TQtSide::Fill(const TMenuItem& Item, QMenu& Menu) {
  // This also deletes the separators, which the menu made itself in the last filling.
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
      // Made when first needed, then kept and refilled. The item stays its owner, since
      // QAction::setMenu takes no ownership.
      if (!side.SubMenu) side.SubMenu = std::make_unique<QMenu>();
      side.SubMenu->setTitle(action->text());
      Fill(*item, *side.SubMenu);
      action->setMenu(side.SubMenu.get());
    }
    // SetDefault writes only the field, so the bold font is settled here.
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

// The root has no owner component, so FItems alone frees it.
TMenu::TMenu(Classes::TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {
  FItems->FMenu = this;
}

// Items report their removal while they are freed. By then the derived part is gone, so the empty
// TMenu::MenuChanged answers.
TMenu::~TMenu() {
  // The items go before the menu that hears of their going.
  FItems.reset();
}

TMenuItem* TMenu::FindItem(TShortCut ShortCut) const {
  // Items without a shortcut hold 0, so a search for 0 would find one of them.
  if (!ShortCut) return nullptr;
  // Goes depth first: an item is tested before its sub-items, and those before its next sibling.
  std::function<TMenuItem*(const TMenuItem&)> find = [&](const TMenuItem& Parent) -> TMenuItem* {
    for (TMenuItem* item : Parent.FItems) {
      if (item->FShortCut == ShortCut) return item;
      if (TMenuItem* below = find(*item)) return below;
    }
    return nullptr;
  };
  return find(*FItems);
}

bool TMenu::IsShortCut(TShortCut ShortCut) {
  TMenuItem* item = FindItem(ShortCut);
  if (!item) return false;
  // Climbs to the root, so a disabled or hidden parent blocks the shortcut too.
  for (TMenuItem* p = item; p; p = p->FParent)
    if (!p->FEnabled || !p->FVisible) return false;
  // Runs the handler before returning, unlike a click on the action, which is queued.
  item->Click();
  return true;
}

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
  // Set before OnPopup fires, so the handler can read the point; the filling comes after it, so
  // the handler's changes to the items show.
  FPopupPoint = {X, Y};
  if (FOnPopup) FOnPopup(this);
  std::unique_ptr<QMenu>& menu = FQtSide->Menu;
  if (!menu) menu = std::make_unique<QMenu>();
  TMenuItem::TQtSide::Fill(*Items(), *menu);
  menu->popup(QPoint(X, Y));
}

const TypInfo::TClassInfo& TMainMenu::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TMainMenu>("TMainMenu", &TMenu::StaticClassInfo());
  return info;
}

TMainMenu::TMainMenu(Classes::TComponent* AOwner) : TMenu(AOwner), FQtSide(std::make_unique<TQtSide>()) {
  FQtSide->Bar = new QMenuBar;
  FQtSide->Bar->hide();
}

TMainMenu::~TMainMenu() {
  // The bar goes first; the items' actions leave it as they go.
  delete FQtSide->Bar.data();
  FQtSide.reset();
}

void TMainMenu::MenuChanged() {
  if (!FQtSide || !FQtSide->Bar) return;
  QMenuBar& bar = *FQtSide->Bar;
  bar.clear();
  for (TMenuItem* item : Items()->FItems) {
    if (!item->FVisible) continue;
    TMenuItem::TQtSide& side = *item->FQtSide;
    if (!item->FItems.empty()) {
      if (!side.SubMenu) side.SubMenu = std::make_unique<QMenu>();
      side.SubMenu->setTitle(side.Action.text());
      TMenuItem::TQtSide::Fill(*item, *side.SubMenu);
      side.Action.setMenu(side.SubMenu.get());
    } else {
      // An item that has lost its last sub-item must let go of the submenu an earlier rebuild gave
      // it.
      side.Action.setMenu(static_cast<QMenu*>(nullptr));
    }
    bar.addAction(&side.Action);
  }
}

void Initialization() {
  Classes::RegisterClasses({&TMenuItem::StaticClassInfo(), &TPopupMenu::StaticClassInfo(), &TMainMenu::StaticClassInfo()});
}

}  // namespace Menus
