// The designer's windows: the main window with its menu bar (every command with its
// shortcut), the tool bar and the component palette; the inspector's window with the list
// of the form's components; the design form between them; the menu and collection editors.
// It loads the packages, asks before unsaved changes are lost and tells its log what the
// user did.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Buttons.h"
#include "ComCtrls.h"
#include "ComponentEditors.h"
#include "ExtCtrls.h"
#include "FormDesigner.h"
#include "Forms.h"
#include "Menus.h"
#include "PropertyGrid.h"
#include "Palette.h"
#include "StdCtrls.h"
#include "System.h"

namespace DesignerMain {

// The designer's own pages of the palette: the platform's standard controls, its data
// access, its data controls and dialogs, as a designer registers them before any package.
void RegisterStandardComponents();

// Where the designer finds the package VerR400 when none is named: the build's while it
// runs from the build's tree (ProgramDir is BuildProgramDir), else the one installed beside
// it (InstalledPackage, relative to the program's folder), else by name on the library path.
std::string DefaultPackage(const std::string& ProgramDir, const std::string& BuildProgramDir,
                           const std::string& BuildPackage, const std::string& InstalledPackage);

// The commands of the menu bar.
enum TCommand {
  cmNew, cmOpen, cmSave, cmSaveAs, cmTextForm, cmInstallPackage, cmExit,
  cmUndo, cmRedo, cmCut, cmCopy, cmPaste, cmDelete, cmSelectAll, cmSelectParent,
  cmAlignLefts, cmAlignCentresH, cmAlignRights, cmAlignTops, cmAlignCentresV, cmAlignBottoms,
  cmSameWidth, cmSameHeight, cmSameSize,
  cmInspector, cmShowGrid, cmSnapToGrid,
  cmNewPage, cmEditMenu, cmEditItems,
};

class TInspectorWindow : public Forms::TForm {
public:
  TInspectorWindow(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer);
  PropertyGrid::TPropertyGrid* Inspector() const { return FInspector; }
  ComCtrls::TTabControl* Tabs() const { return FTabs; }
  // The list of the form's components, any of which it selects.
  StdCtrls::TComboBox* ComponentList() const { return FList; }
  // The list and its choice again, after the form or the selection changed.
  void ShowTarget();
  // The keys of the designer's commands, from any control of the window.
  std::function<bool(std::uint16_t Key, Controls::TShiftState Shift)> OnShortCut;
  std::function<void(const std::string&)> Log;

private:
  void TabChanged(System::TObject* Sender);
  void ListChanged(System::TObject* Sender);
  void KeyOfControl(System::TObject* Sender, std::uint16_t& Key, Controls::TShiftState Shift);
  FormDesigner::TFormDesigner& FDesigner;
  StdCtrls::TComboBox* FList;
  ComCtrls::TTabControl* FTabs;
  PropertyGrid::TPropertyGrid* FInspector;
  std::vector<Classes::TComponent*> FListed;
  bool FShowing = false;
};

class TDesignerWindow : public Forms::TForm {
public:
  explicit TDesignerWindow(Classes::TComponent* AOwner);
  ~TDesignerWindow() override;

  FormDesigner::TFormDesigner& Designer() const { return *FDesigner; }
  Palette::TComponentPalette* ComponentPalette() const { return FPalette; }
  TInspectorWindow* InspectorWindow() const { return FInspectorWindow; }
  Menus::TMainMenu* MainMenu() const { return FMainMenu; }
  // The menu's item of a command.
  Menus::TMenuItem* CommandItem(TCommand Command) const;

  // Loads a package, calls its units' Register procedures and shows the palette again.
  // A library that is no package is refused before any of its code runs; the error is shown
  // and logged, and the designer goes on without it.
  bool LoadDesignPackage(const std::string& FileName);
  // Shows the windows with a new form, or the form file given.
  void Start(const std::string& FormFile);

  // The commands. Each applies the inspector's typing first; New, Open and closing ask
  // first when the form has unsaved changes.
  void RunCommand(TCommand Command);
  void NewForm();
  bool OpenForm(const std::string& FileName);
  bool Save();
  bool SaveAs(const std::string& FileName);
  // Asks to save unsaved changes: true when it may go on (saved, or not wanted).
  bool CheckSaved();
  // F11: the inspector shown and brought forward, or the form when the inspector is.
  void ToggleInspector();
  // The editor of a component: its menu's items, its collection's, or its default event.
  void EditComponent(Classes::TComponent* AComponent);
  void EditItems(Classes::TComponent* AComponent, const std::string& Property);

  // The command of a key, from the design form or the inspector: true when one took it.
  bool KeyCommand(std::uint16_t Key, Controls::TShiftState Shift);

  std::function<void(const std::string&)> Log;

private:
  Menus::TMenuItem* AddItem(Menus::TMenuItem* Parent, const std::string& Caption, Menus::TShortCut Key = 0,
                            int Command = -1);
  void MenuClick(System::TObject* Sender);
  void NewClick(System::TObject* Sender);
  void OpenClick(System::TObject* Sender);
  void SaveClick(System::TObject* Sender);
  void SaveAsClick(System::TObject* Sender);
  void TextClick(System::TObject* Sender);
  void CloseQuery(System::TObject* Sender, bool& CanClose);
  void UpdateCaption();
  void UpdateCommands();
  void SelectionChanged();
  void RefreshEditors();
  void ShowError(const std::string& Message);
  void WriteLog(const std::string& Line) const;
  std::string AskFileName(bool Saving);
  void OpenFormDialog();
  void InstallPackage();

  std::unique_ptr<FormDesigner::TFormDesigner> FDesigner;
  Menus::TMainMenu* FMainMenu;
  ExtCtrls::TPanel* FToolBar;
  Buttons::TSpeedButton* FTextButton;
  Palette::TComponentPalette* FPalette;
  TInspectorWindow* FInspectorWindow;
  std::vector<ComponentEditors::TItemsEditor*> FEditors;  // owned by the window
  std::vector<Menus::TMenuItem*> FCommandItems;
  std::string FLastPage;
};

}  // namespace DesignerMain
