// The designer's editors of what the inspector's rows cannot hold: the items of a menu
// (added, nested, moved, deleted; each inspected for its caption, shortcut and OnClick), the
// items of a collection (a grid's Columns, each inspected with its Title), and lines of text
// (a memo's Lines). Each change is one step of the designer's undo.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Buttons.h"
#include "Classes.h"
#include "FormDesigner.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace ComponentEditors {

// The string list editor: the lines in a memo, taken with OK; false for Cancel.
bool EditLines(Classes::TStrings& Lines, const std::string& Title);

// An editor's window: a list of the items beside a column of buttons.
class TItemsEditor : public Forms::TForm {
public:
  TItemsEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer);
  StdCtrls::TListBox* List() const { return FList; }
  // The items again, after the form changed.
  virtual void Refresh() = 0;
  // Told of what the editor did, for a log.
  std::function<void(const std::string&)> OnLog;

protected:
  StdCtrls::TButton* AddButton(const std::string& Caption, void (TItemsEditor::*Handler)(System::TObject*));
  void Log(const std::string& Line) const {
    if (OnLog) OnLog(Line);
  }
  virtual void ListClick(System::TObject* Sender) = 0;
  virtual void Command(int Which) = 0;
  FormDesigner::TFormDesigner& FDesigner;

private:
  void ListClicked(System::TObject* Sender) { ListClick(Sender); }
  void Button0(System::TObject*) { Command(0); }
  void Button1(System::TObject*) { Command(1); }
  void Button2(System::TObject*) { Command(2); }
  void Button3(System::TObject*) { Command(3); }
  void Button4(System::TObject*) { Command(4); }
  void Button5(System::TObject*) { Command(5); }
  void ListKey(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  StdCtrls::TListBox* FList;
  int FButtons = 0;
};

// The items of a menu, as a tree of indented lines.
class TMenuEditor : public TItemsEditor {
public:
  enum TCommand { cmAdd, cmAddSub, cmDelete, cmUp, cmDown, cmOut };
  TMenuEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer, Menus::TMenu& Menu);
  const std::string& MenuName() const { return FMenuName; }
  void Refresh() override;
  void Command(int Which) override;
  // The item of the list's line, and the line of an item (-1 for none).
  Menus::TMenuItem* ItemOfLine(int Line) const;
  int LineOfItem(const Menus::TMenuItem* Item) const;

protected:
  void ListClick(System::TObject* Sender) override;

private:
  Menus::TMenu* Menu() const;
  Menus::TMenuItem* NewItem();
  std::string FMenuName;
  std::vector<Menus::TMenuItem*> FLines;
};

// The items of a component's collection property, one line each.
class TCollectionEditor : public TItemsEditor {
public:
  enum TCommand { cmAdd, cmDelete, cmUp, cmDown };
  TCollectionEditor(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer,
                    Classes::TComponent& Component, const std::string& Property);
  const std::string& ComponentName() const { return FComponentName; }
  const std::string& PropertyName() const { return FProperty; }
  void Refresh() override;
  void Command(int Which) override;

protected:
  void ListClick(System::TObject* Sender) override;

private:
  Classes::TComponent* Component() const;
  Classes::TCollection* Items() const;
  std::string FComponentName;
  std::string FProperty;
};

// What a collection's item is called in its editor: "0 - name" for a column of the field
// "name", "1 - TColumn" for one without.
std::string ItemText(Classes::TCollectionItem& Item);

}  // namespace ComponentEditors
