/*
 * Runs the designer's editing windows: a dialog that edits lines of text and waits for its answer,
 * and two list windows that stay open beside the form for menu items and collection items. The
 * list windows keep the name of their component rather than a pointer, look it up on the
 * designer's current form when they need it, and hide at the next refresh once it is gone. A
 * button or the Insert and Delete keys lead to Command, which flushes pending typing, changes the
 * objects, and then calls Modify, moves the selection and refills the list. A click in the list
 * goes the other way and hands the item to the designer for inspection.
 */
#include "ComponentEditors.h"

#include <QEventLoop>

#include "FormsQt.h"
#include "SysUtils.h"
#include "Windows.h"

namespace ComponentEditors {

namespace {

constexpr int ButtonWidth = 96;

// A caption as a menu shows it: without the mark of its access key.
std::string Shown(const std::string& Caption) {
  // The character after a mark is copied unseen, so a doubled mark leaves one: "Save &As" gives
  // "Save As" and "R&&D" gives "R&D". A mark at the very end has nothing to skip to and stays.
  std::string shown;
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && i + 1 < Caption.size()) ++i;
    shown += Caption[i];
  }
  return shown;
}

// The lines in a memo with OK and Cancel below it, shown until one of them is pressed.
class TLinesDialog : public Forms::TForm {
public:
  TLinesDialog(const Classes::TStrings& Lines, const std::string& Title) : TForm(nullptr) {
    SetCaption(Title);
    SetBounds(200, 160, 360, 280);
    FMemo = new StdCtrls::TMemo(this);
    FMemo->SetBounds(8, 8, 344, 228);
    FMemo->SetAnchors({Controls::akLeft, Controls::akTop, Controls::akRight, Controls::akBottom});
    FMemo->SetScrollBars(Controls::ssBoth);
    FMemo->SetWordWrap(false);
    FMemo->Lines()->Assign(&Lines);
    FMemo->SetParent(this);
    // MakeEvent takes the method as a template argument, which a run-time pointer cannot be, so
    // the lambda compares Handler with the two methods it knows. A third button would need its own
    // comparison here, or it would do nothing.
    auto button = [this](const char* Caption, int Left, void (TLinesDialog::*Handler)(System::TObject*)) {
      auto* b = new StdCtrls::TButton(this);
      b->SetCaption(Caption);
      b->SetBounds(Left, 244, 80, 28);
      b->SetAnchors({Controls::akRight, Controls::akBottom});
      b->SetParent(this);
      if (Handler == &TLinesDialog::OkClick) b->SetOnClick(System::MakeEvent<&TLinesDialog::OkClick>(this));
      if (Handler == &TLinesDialog::CancelClick) b->SetOnClick(System::MakeEvent<&TLinesDialog::CancelClick>(this));
      return b;
    };
    button("OK", 184, &TLinesDialog::OkClick);
    button("Cancel", 272, &TLinesDialog::CancelClick)->SetCancel(true);
    // The wait ends on hiding, not in the button handlers, so whatever hides the dialog lets Run
    // return. Unless OK set FTaken first, that counts as Cancel.
    SetOnHide(System::MakeEvent<&TLinesDialog::Hidden>(this));
  }
  // Shows the dialog and waits for its answer, the other windows out of reach meanwhile.
  bool Run(Classes::TStrings& Lines) {
    Widget()->setWindowModality(Qt::ApplicationModal);
    Show();
    FMemo->SetFocus();
    QEventLoop loop;
    // The loop lives on this call's stack, so the pointer is cleared again after exec; a later
    // hide, such as on destruction, then finds null and does not quit a dead loop.
    FLoop = &loop;
    loop.exec();
    FLoop = nullptr;
    // The caller's lines are written after OK alone; on Cancel they keep what they had, since the
    // memo works on its own copy.
    if (FTaken) Lines.Assign(FMemo->Lines());
    return FTaken;
  }

private:
  void OkClick(System::TObject*) {
    FTaken = true;
    Close();
  }
  void CancelClick(System::TObject*) { Close(); }
  void Hidden(System::TObject*) {
    if (FLoop) FLoop->quit();
  }
  StdCtrls::TMemo* FMemo;
  QEventLoop* FLoop = nullptr;
  bool FTaken = false;
};

}  // namespace

bool EditLines(Classes::TStrings& Lines, const std::string& Title) {
  TLinesDialog dialog(Lines, Title);
  return dialog.Run(Lines);
}

std::string ItemText(Classes::TCollectionItem& Item) {
  // The first listed property that is a readable string and not empty wins, so a field name goes
  // before a caption. Without one the class name stands in.
  std::string text = std::to_string(Item.Index()) + " - ";
  for (const char* name : {"FieldName", "Caption", "DisplayName", "Name"}) {
    const TypInfo::TPropInfo* prop = Item.ClassInfo().FindProperty(name);
    if (prop && prop->Kind == TypInfo::tkString && prop->GetStr) {
      std::string value = prop->GetStr(Item);
      if (!value.empty()) return text + value;
    }
  }
  return text + Item.ClassName();
}

// ---- The editors' window

TItemsEditor::TItemsEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer)
    : TForm(AOwner), FDesigner(Designer) {
  // At the screen's top right, beside the inspector and the form rather than over them, each
  // further one a step down and left of the one before.
  static int opened = 0;
  // The count is shared by both kinds of editor and wraps after eight. The fourth window gets step
  // 72: on a screen 1920 wide its left is 1920 - 350 - 72 = 1498 and its top 112.
  int step = 24 * (opened++ % 8);
  int screen = Windows::GetSystemMetrics(Windows::SM_CXSCREEN);
  SetBounds(std::max(0, screen - 350 - step), 40 + step, 330, 300);
  FList = new StdCtrls::TListBox(this);
  // The list is 330 - 96 - 18 = 216 wide and ends at 222, leaving 6 pixels before the buttons,
  // which start at 228.
  FList->SetBounds(6, 6, 330 - ButtonWidth - 18, 288);
  FList->SetAnchors({Controls::akLeft, Controls::akTop, Controls::akRight, Controls::akBottom});
  FList->SetParent(this);
  FList->SetOnClick(System::MakeEvent<&TItemsEditor::ListClicked>(this));
  FList->SetOnKeyDown(System::MakeEvent<&TItemsEditor::ListKey>(this));
}

// The handler argument is ignored: what a button does follows from how many were added before it.
// Constructors must therefore add their buttons in the order of their TCommand values.
StdCtrls::TButton* TItemsEditor::AddButton(const std::string& Caption, void (TItemsEditor::*)(System::TObject*)) {
  auto* button = new StdCtrls::TButton(this);
  button->SetCaption(Caption);
  // Buttons are 26 high at a pitch of 32, so the third one is at 6 + 32 * 2 = 70.
  button->SetBounds(Width() - ButtonWidth - 6, 6 + 32 * FButtons, ButtonWidth, 26);
  button->SetAnchors({Controls::akTop, Controls::akRight});
  button->SetParent(this);
  switch (FButtons++) {
    case 0: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button0>(this)); break;
    case 1: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button1>(this)); break;
    case 2: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button2>(this)); break;
    case 3: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button3>(this)); break;
    case 4: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button4>(this)); break;
    default: button->SetOnClick(System::MakeEvent<&TItemsEditor::Button5>(this)); break;
  }
  return button;
}

void TItemsEditor::ListKey(System::TObject*, std::uint16_t& Key, Controls::TShiftState) {
  // Insert adds an item after the chosen one, Delete deletes it.
  if (Key == Windows::VK_INSERT) {
    // Zero is cmAdd in both editors' enumerations, so no cast is needed here as it is for Delete.
    Command(0);
    Key = 0;
  } else if (Key == Windows::VK_DELETE) {
    // The number differs: cmDelete is 2 in the menu editor, where cmAddSub comes before it, and 1
    // in the collection editor. The int braces give both branches one type.
    Command(dynamic_cast<TMenuEditor*>(this) ? int{TMenuEditor::cmDelete} : int{TCollectionEditor::cmDelete});
    Key = 0;
  }
}

// ---- The menu editor

TMenuEditor::TMenuEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer, Menus::TMenu& Menu)
    : TItemsEditor(AOwner, Designer), FMenuName(Menu.Name()) {
  SetCaption("Editing " + Designer.Form()->Name() + "." + FMenuName);
  // Six buttons in TCommand order, from cmAdd as 0 to cmOut as 5; moving a line here without the
  // enumeration changes what the buttons do.
  AddButton("&Add item", nullptr);
  AddButton("Add &sub-item", nullptr);
  AddButton("&Delete", nullptr);
  AddButton("Move &up", nullptr);
  AddButton("Move do&wn", nullptr);
  AddButton("Move &out", nullptr);
  Refresh();
}

Menus::TMenu* TMenuEditor::Menu() const {
  return dynamic_cast<Menus::TMenu*>(FDesigner.Form()->FindComponent(FMenuName));
}

void TMenuEditor::Refresh() {
  Menus::TMenu* menu = Menu();
  if (!menu) {
    Hide();
    return;
  }
  SetCaption("Editing " + FDesigner.Form()->Name() + "." + FMenuName);
  // FLines runs parallel to the list box: line i shows FLines[i]. Both are rebuilt together here,
  // because the pointers are not valid once their items are deleted.
  FLines.clear();
  Classes::TStringList lines;
  // A std::function because the lambda calls itself. Children are added right after their parent,
  // four spaces deeper, so the flat list reads as a tree.
  std::function<void(Menus::TMenuItem&, int)> add = [&](Menus::TMenuItem& Parent, int Depth) {
    for (int i = 0; i < Parent.Count(); ++i) {
      Menus::TMenuItem* item = Parent.Items(i);
      FLines.push_back(item);
      std::string text(static_cast<std::size_t>(Depth) * 4, ' ');
      text += item->IsLine() ? std::string("----------") : item->Caption().empty() ? std::string("(new item)") : Shown(item->Caption());
      if (item->ShortCut()) text += "   " + Menus::ShortCutToText(item->ShortCut());
      lines.Add(text);
      add(*item, Depth + 1);
    }
  };
  add(*menu->Items(), 0);
  List()->Items()->SetList(lines);
  // A selection that is no menu item casts to null, for which LineOfItem gives -1 and no line is
  // highlighted.
  List()->SetItemIndex(LineOfItem(dynamic_cast<Menus::TMenuItem*>(FDesigner.Selection())));
}

Menus::TMenuItem* TMenuEditor::ItemOfLine(int Line) const {
  return Line >= 0 && Line < static_cast<int>(FLines.size()) ? FLines[static_cast<std::size_t>(Line)] : nullptr;
}

int TMenuEditor::LineOfItem(const Menus::TMenuItem* Item) const {
  auto it = std::find(FLines.begin(), FLines.end(), Item);
  return it == FLines.end() || !Item ? -1 : static_cast<int>(it - FLines.begin());
}

void TMenuEditor::ListClick(System::TObject*) {
  if (Menus::TMenuItem* item = ItemOfLine(List()->ItemIndex())) {
    Log("menu item " + item->Name());
    FDesigner.Select(item);
  }
}

Menus::TMenuItem* TMenuEditor::NewItem() {
  Forms::TForm* form = FDesigner.Form();
  auto* item = new Menus::TMenuItem(form);  // owned by the form, like every component of it
  // Takes the lowest free number: with N1 and N3 in use the new item is N2. The form's own name is
  // checked apart from its components, without regard to case.
  for (int n = 1;; ++n) {
    std::string name = "N" + std::to_string(n);
    if (!form->FindComponent(name) && !SysUtils::SameText(name, form->Name())) {
      item->SetName(name);
      break;
    }
  }
  FDesigner.Added(item);
  return item;
}

void TMenuEditor::Command(int Which) {
  Menus::TMenu* menu = Menu();
  if (!menu || !FDesigner.FlushEdits()) return;
  // Read after the flush, because applying the pending typing can refresh this editor and refill
  // FLines.
  Menus::TMenuItem* chosen = ItemOfLine(List()->ItemIndex());
  Menus::TMenuItem* select = chosen;
  switch (Which) {
    case cmAdd:
    case cmAddSub: {
      // A sub-item goes under the chosen item, a plain one beside it; with nothing chosen both go
      // to the end of the top level.
      Menus::TMenuItem* parent = Which == cmAddSub && chosen ? chosen : chosen ? chosen->Parent() : menu->Items();
      int index = Which == cmAdd && chosen ? chosen->MenuIndex() + 1 : parent->Count();
      select = NewItem();
      parent->Insert(index, select);
      Log("menu item " + select->Name() + " added under " +
          (parent == menu->Items() ? menu->Name() : parent->Name()));
      break;
    }
    case cmDelete: {
      if (!chosen) return;
      // Parent and index are read before the delete, as the item cannot be asked afterwards.
      Menus::TMenuItem* parent = chosen->Parent();
      int index = chosen->MenuIndex();
      Log("menu item " + chosen->Name() + " deleted");
      delete chosen;
      // Selects the item that moved into the gap, or the new last one: deleting index 2 of three
      // gives min(2, 1) = 1. An emptied submenu selects its parent item, an emptied top level the
      // menu itself.
      select = parent && parent->Count() > 0 ? parent->Items(std::min(index, parent->Count() - 1))
               : parent != menu->Items() ? parent : nullptr;
      break;
    }
    case cmUp:
    case cmDown:
      if (!chosen) return;
      chosen->SetMenuIndex(chosen->MenuIndex() + (Which == cmUp ? -1 : 1));
      break;
    case cmOut: {
      if (!chosen || !chosen->Parent() || chosen->Parent() == menu->Items()) return;
      Menus::TMenuItem* parent = chosen->Parent();
      // The item lands directly behind its old parent: with the parent at index 1 it is inserted
      // at 2, one level up.
      parent->Parent()->Insert(parent->MenuIndex() + 1, chosen);
      break;
    }
    default:
      return;
  }
  // The early returns above skip this, so a command that found nothing to work on does not mark
  // the form as changed.
  FDesigner.Modify();
  if (select)
    FDesigner.Select(select);
  else
    FDesigner.Select(menu);
  Refresh();
}

// ---- The collection editor

TCollectionEditor::TCollectionEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer,
                                     Classes::TComponent& Component, const std::string& Property)
    : TItemsEditor(AOwner, Designer), FComponentName(Component.Name()), FProperty(Property) {
  // Here the order is that of TCollectionEditor::TCommand, which has no sub-item command, so
  // Delete is button 1.
  AddButton("&Add", nullptr);
  AddButton("&Delete", nullptr);
  AddButton("Move &up", nullptr);
  AddButton("Move do&wn", nullptr);
  Refresh();
}

Classes::TComponent* TCollectionEditor::Component() const { return FDesigner.Form()->FindComponent(FComponentName); }

Classes::TCollection* TCollectionEditor::Items() const {
  Classes::TComponent* component = Component();
  return component ? FormDesigner::TFormDesigner::CollectionOf(*component, FProperty) : nullptr;
}

void TCollectionEditor::Refresh() {
  Classes::TCollection* items = Items();
  if (!items) {
    Hide();
    return;
  }
  SetCaption("Editing " + FComponentName + "." + FProperty);
  Classes::TStringList lines;
  for (int i = 0; i < items->Count(); ++i) lines.Add(ItemText(*items->Items(i)));
  List()->Items()->SetList(lines);
  // Stays -1 when the inspected object is not in this collection, for instance when it belongs to
  // another component.
  int current = -1;
  if (Classes::TPersistent* inspected = FDesigner.InspectedItem())
    for (int i = 0; i < items->Count(); ++i)
      if (items->Items(i) == inspected) current = i;
  List()->SetItemIndex(current);
}

void TCollectionEditor::ListClick(System::TObject*) {
  int index = List()->ItemIndex();
  if (index < 0) return;
  Log("item " + FComponentName + "." + FProperty + "[" + std::to_string(index) + "]");
  FDesigner.InspectItem(Component(), FProperty, index);
}

void TCollectionEditor::Command(int Which) {
  Classes::TCollection* items = Items();
  if (!items || !FDesigner.FlushEdits()) return;
  int index = List()->ItemIndex();
  int select = index;
  switch (Which) {
    case cmAdd:
      items->Add();
      select = items->Count() - 1;
      Log("item " + FComponentName + "." + FProperty + "[" + std::to_string(select) + "] added");
      break;
    case cmDelete:
      if (index < 0 || index >= items->Count()) return;
      // Announced before the delete, while the item still exists, so that the inspector can let go
      // of it; it comes after the range check because a refused delete removes nothing.
      FDesigner.TargetsGoing();
      items->Delete(index);
      // Deleting the last of three gives min(2, 1) = 1; deleting the only item gives min(0, -1) =
      // -1, and the component itself is selected below.
      select = std::min(index, items->Count() - 1);
      break;
    case cmUp:
    case cmDown: {
      if (index < 0 || index >= items->Count()) return;
      // Moving the first item up gives clamp(-1, 0, n - 1) = 0, so it stays. The check above
      // ensures at least one item, which clamp needs for its upper bound not to fall below the
      // lower.
      int to = std::clamp(index + (Which == cmUp ? -1 : 1), 0, items->Count() - 1);
      items->Items(index)->SetIndex(to);
      select = to;
      break;
    }
    default:
      return;
  }
  FDesigner.Modify();
  if (select >= 0)
    FDesigner.InspectItem(Component(), FProperty, select);
  else
    FDesigner.Select(Component());
  Refresh();
}

}  // namespace ComponentEditors
