// The designer's windows: the main window with the tool bar (new, open, save, save as, the
// text-or-binary switch) and the component palette; the inspector's window; the design form
// between them. It loads the packages, asks before unsaved changes are lost and tells its
// log what the user did.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "FormDesigner.h"
#include "Forms.h"
#include "PropertyGrid.h"
#include "Palette.h"
#include "StdCtrls.h"
#include "System.h"

namespace DesignerMain {

// The designer's own page of the palette: the platform's standard components and its data
// access, as a designer registers them before any package.
void RegisterStandardComponents();

class TInspectorWindow : public Forms::TForm {
public:
  TInspectorWindow(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer);
  PropertyGrid::TPropertyGrid* Inspector() const { return FInspector; }
  ComCtrls::TTabControl* Tabs() const { return FTabs; }
  // The name and class of what the inspector shows.
  void ShowTarget();

private:
  void TabChanged(System::TObject* Sender);
  FormDesigner::TFormDesigner& FDesigner;
  StdCtrls::TLabel* FTarget;
  ComCtrls::TTabControl* FTabs;
  PropertyGrid::TPropertyGrid* FInspector;
};

class TDesignerWindow : public Forms::TForm {
public:
  explicit TDesignerWindow(Classes::TComponent* AOwner);
  ~TDesignerWindow() override;

  FormDesigner::TFormDesigner& Designer() const { return *FDesigner; }
  Palette::TComponentPalette* ComponentPalette() const { return FPalette; }
  TInspectorWindow* InspectorWindow() const { return FInspectorWindow; }

  // Loads a package, calls its units' Register procedures and shows the palette again.
  // A library that is no package is refused before any of its code runs; the error is shown
  // and logged, and the designer goes on without it.
  bool LoadDesignPackage(const std::string& FileName);
  // Shows the windows with a new form, or the form file given.
  void Start(const std::string& FormFile);

  // The commands of the tool bar. Each asks first when the form has unsaved changes.
  void NewForm();
  bool OpenForm(const std::string& FileName);
  bool Save();
  bool SaveAs(const std::string& FileName);
  // Asks to save unsaved changes: true when it may go on (saved, or not wanted).
  bool CheckSaved();

  std::function<void(const std::string&)> Log;

private:
  void NewClick(System::TObject* Sender);
  void OpenClick(System::TObject* Sender);
  void SaveClick(System::TObject* Sender);
  void SaveAsClick(System::TObject* Sender);
  void TextClick(System::TObject* Sender);
  void CloseQuery(System::TObject* Sender, bool& CanClose);
  void UpdateCaption();
  void SelectionChanged();
  void ShowError(const std::string& Message);
  void WriteLog(const std::string& Line) const;
  std::string AskFileName(bool Saving);

  std::unique_ptr<FormDesigner::TFormDesigner> FDesigner;
  ExtCtrls::TPanel* FToolBar;
  Buttons::TSpeedButton* FTextButton;
  Palette::TComponentPalette* FPalette;
  TInspectorWindow* FInspectorWindow;
  std::string FLastPage;
};

}  // namespace DesignerMain
