#include "DesignerMain.h"

#include "DB.h"
#include "Dialogs.h"
#include "ExtDlgs.h"
#include "Menus.h"
#include "Packages.h"
#include "SQLiteDB.h"
#include "SysUtils.h"

namespace DesignerMain {

namespace {
const char* const FormFilter = "Form files (*.dfm)|*.dfm|All files|*";

System::TLibModule* ModuleOf(System::HMODULE Module) {
  for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next)
    if (m->Instance == Module) return m;
  return nullptr;
}
}  // namespace

void RegisterStandardComponents() {
  Classes::RegisterComponents("Standard", {&Menus::TPopupMenu::StaticClassInfo(), &StdCtrls::TLabel::StaticClassInfo(),
                                           &StdCtrls::TEdit::StaticClassInfo(), &StdCtrls::TButton::StaticClassInfo(),
                                           &ExtCtrls::TPanel::StaticClassInfo()});
  Classes::RegisterComponents("Data Access", {&DB::TDataSource::StaticClassInfo(),
                                              &SQLiteDB::TSQLiteDatabase::StaticClassInfo(),
                                              &SQLiteDB::TSQLiteTable::StaticClassInfo()});
}

// ---- The inspector's window

TInspectorWindow::TInspectorWindow(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer)
    : TForm(AOwner), FDesigner(Designer) {
  SetName("InspectorWindow");
  SetCaption("Object Inspector");
  SetBounds(4, 150, 290, 540);
  auto* top = new ExtCtrls::TPanel(this);
  top->SetBevelOuter(ExtCtrls::bvNone);
  top->SetBounds(0, 0, 290, 24);
  top->SetAlign(Controls::alTop);
  top->SetParent(this);
  FTarget = new StdCtrls::TLabel(this);
  FTarget->SetBounds(6, 5, 270, 16);
  FTarget->SetParent(top);
  FTabs = new ComCtrls::TTabControl(this);
  FTabs->AddTab("Properties");
  FTabs->AddTab("Events");
  FTabs->SetBounds(0, 24, 290, ComCtrls::TTabControl::TabHeight + 2);
  FTabs->SetAlign(Controls::alTop);
  FTabs->SetOnChange(System::MakeEvent<&TInspectorWindow::TabChanged>(this));
  FTabs->SetParent(this);
  FInspector = new PropertyGrid::TPropertyGrid(this, Designer);
  FInspector->SetAlign(Controls::alClient);
  FInspector->SetParent(this);
}

void TInspectorWindow::ShowTarget() {
  Classes::TComponent* target = FInspector->Target();
  FTarget->SetCaption(target ? target->Name() + ": " + target->ClassName() : std::string());
}

void TInspectorWindow::TabChanged(System::TObject*) { FInspector->SetShowingEvents(FTabs->TabIndex() == 1); }

// ---- The main window

TDesignerWindow::TDesignerWindow(Classes::TComponent* AOwner)
    : TForm(AOwner), FDesigner(std::make_unique<FormDesigner::TFormDesigner>()) {
  SetName("DesignerWindow");
  SetBounds(4, 4, 860, 100);
  FToolBar = new ExtCtrls::TPanel(this);
  FToolBar->SetBounds(0, 0, 860, 32);
  FToolBar->SetAlign(Controls::alTop);
  FToolBar->SetParent(this);
  struct TCommand {
    const char* Caption;
    void (TDesignerWindow::*Handler)(System::TObject*);
  };
  int x = 4;
  for (TCommand c : {TCommand{"&New", &TDesignerWindow::NewClick}, TCommand{"&Open...", &TDesignerWindow::OpenClick},
                     TCommand{"&Save", &TDesignerWindow::SaveClick}, TCommand{"Save &As...", &TDesignerWindow::SaveAsClick}}) {
    auto* button = new StdCtrls::TButton(this);
    button->SetCaption(c.Caption);
    button->SetBounds(x, 4, 80, 24);
    button->SetParent(FToolBar);
    x += 84;
    if (c.Handler == &TDesignerWindow::NewClick) button->SetOnClick(System::MakeEvent<&TDesignerWindow::NewClick>(this));
    if (c.Handler == &TDesignerWindow::OpenClick) button->SetOnClick(System::MakeEvent<&TDesignerWindow::OpenClick>(this));
    if (c.Handler == &TDesignerWindow::SaveClick) button->SetOnClick(System::MakeEvent<&TDesignerWindow::SaveClick>(this));
    if (c.Handler == &TDesignerWindow::SaveAsClick)
      button->SetOnClick(System::MakeEvent<&TDesignerWindow::SaveAsClick>(this));
  }
  FTextButton = new Buttons::TSpeedButton(this);
  FTextButton->SetCaption("Text form");
  FTextButton->SetGroupIndex(2);
  FTextButton->SetAllowAllUp(true);
  FTextButton->SetHint("Save the form file as text (down) or binary (up)");
  FTextButton->SetShowHint(true);
  FTextButton->SetBounds(x + 8, 4, 80, 24);
  FTextButton->SetOnClick(System::MakeEvent<&TDesignerWindow::TextClick>(this));
  FTextButton->SetParent(FToolBar);
  FPalette = new Palette::TComponentPalette(this);
  FPalette->SetAlign(Controls::alClient);
  FPalette->SetParent(this);
  FPalette->OnPageShown = [this] { WriteLog("page " + FPalette->PageName()); };
  FPalette->OnChoose = [this](const TypInfo::TClassInfo* AClass) {
    FDesigner->PlacingClass = AClass;
    WriteLog(AClass ? "chose " + AClass->ClassName : std::string("chose arrow"));
  };
  SetOnCloseQuery(System::MakeEvent<&TDesignerWindow::CloseQuery>(this));

  FInspectorWindow = new TInspectorWindow(AOwner, *FDesigner);
  PropertyGrid::TPropertyGrid* inspector = FInspectorWindow->Inspector();
  inspector->OnLog = [this](const std::string& Line) { WriteLog(Line); };
  inspector->OnError = [this](const std::string& Message) { ShowError(Message); };
  inspector->OnChanged = [this] { FInspectorWindow->ShowTarget(); };
  inspector->ChooseColor = [this](Graphics::TColor& Color) {
    ExtDlgs::TColorDialog dialog(nullptr);
    dialog.SetColor(Color);
    WriteLog("colour dialog");
    if (!dialog.Execute()) return false;
    Color = dialog.Color();
    return true;
  };
  inspector->ChooseFont = [this](Graphics::TFont& Font) {
    ExtDlgs::TFontDialog dialog(nullptr);
    dialog.SetFont(&Font);
    WriteLog("font dialog");
    if (!dialog.Execute()) return false;
    Font.Assign(dialog.Font());
    return true;
  };

  FDesigner->GlyphOf = [this](const TypInfo::TClassInfo& AClass) { return FPalette->GlyphOf(AClass); };
  FDesigner->OnSelectionChanged = [this] { SelectionChanged(); };
  FDesigner->OnSelectionMoved = [this] {
    FInspectorWindow->Inspector()->RefreshValues();
    Windows::TRect r = FDesigner->SelectionBounds();
    if (Classes::TComponent* c = FDesigner->Selection())
      WriteLog("bounds " + c->Name() + " " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
               std::to_string(r.Width()) + " " + std::to_string(r.Height()));
  };
  FDesigner->OnModifiedChanged = [this] { UpdateCaption(); };
  FDesigner->OnPlaced = [this](Classes::TComponent* Placed) {
    FPalette->ResetChoice();
    if (!Placed) return;
    std::string bounds;
    if (auto* control = dynamic_cast<Controls::TControl*>(Placed))
      bounds = " " + std::to_string(control->Left()) + " " + std::to_string(control->Top()) + " " +
               std::to_string(control->Width()) + " " + std::to_string(control->Height());
    WriteLog("placed " + Placed->Name() + ": " + Placed->ClassName() + bounds);
  };
  FDesigner->OnError = [this](const std::string& Message) { ShowError(Message); };
}

TDesignerWindow::~TDesignerWindow() {
  // The design form and the designer's parts go before the windows that show them.
  FDesigner->OnSelectionChanged = nullptr;
  FDesigner->OnModifiedChanged = nullptr;
  FDesigner.reset();
}

void TDesignerWindow::WriteLog(const std::string& Line) const {
  if (Log) Log(Line);
}

void TDesignerWindow::ShowError(const std::string& Message) {
  WriteLog("error: " + Message);
  Dialogs::MessageDlg(Message, Dialogs::mtError, Dialogs::TMsgDlgButtons{Dialogs::mbOK}, 0);
}

bool TDesignerWindow::LoadDesignPackage(const std::string& FileName) {
  try {
    System::HMODULE module = Packages::LoadPackage(FileName);
    System::TLibModule* record = ModuleOf(module);
    std::string path = record && *record->FileName ? record->FileName : FileName;
    Packages::TPackageInfo info = Packages::GetPackageInfo(path);
    FPalette->AddModule(record && record->ResInstance ? record->ResInstance : module);
    std::size_t before = Classes::RegisteredComponents().size();
    for (const Packages::TPackageUnit& unit : info.Contains)
      if (Packages::TRegisterProc registerProc = Packages::GetRegisterProc(module, unit.Name)) registerProc();
    const auto& registered = Classes::RegisteredComponents();
    std::string classes;
    for (std::size_t i = before; i < registered.size(); ++i) {
      classes += " " + registered[i].ComponentClass->ClassName;
      FLastPage = registered[i].Page;
    }
    WriteLog("loaded " + SysUtils::ExtractFileName(path) + ":" + classes);
    FPalette->Rebuild(FLastPage);
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

void TDesignerWindow::Start(const std::string& FormFile) {
  FPalette->Rebuild(FLastPage);
  for (const Classes::TPalettePage& page : Classes::PalettePages()) {
    std::string line = "palette " + page.Name + ":";
    for (const TypInfo::TClassInfo* c : page.Classes)
      line += " " + c->ClassName + (FPalette->GlyphOf(*c) && FPalette->HasResourceGlyph(*c) ? "(bitmap)" : "");
    WriteLog(line);
  }
  for (int i = 0; i < FPalette->Tabs()->Count(); ++i) {
    Windows::TRect r = FPalette->TabRect(i);
    WriteLog("tab " + (*FPalette->Tabs())[i] + " " + std::to_string(FPalette->Left() + (r.Left + r.Right) / 2) + " " +
             std::to_string(FPalette->Top() + (r.Top + r.Bottom) / 2));
  }
  WriteLog("page " + FPalette->PageName());
  FDesigner->NewForm();
  FTextButton->SetDown(FDesigner->TextFormat());
  if (!FormFile.empty()) OpenForm(FormFile);
  Show();
  FInspectorWindow->Show();
  FDesigner->Form()->Show();
  SelectionChanged();
  UpdateCaption();
  WriteLog("ready");
}

void TDesignerWindow::UpdateCaption() {
  std::string name = FDesigner->FileName().empty() ? std::string("Form1") : SysUtils::ExtractFileName(FDesigner->FileName());
  SetCaption("Designer - " + name + (FDesigner->Modified() ? " *" : ""));
}

void TDesignerWindow::SelectionChanged() {
  Classes::TComponent* target = FInspectorWindow->Inspector()->Target();
  if (target) WriteLog("selected " + target->Name());
  FInspectorWindow->Inspector()->Reload();
  FInspectorWindow->ShowTarget();
}

bool TDesignerWindow::CheckSaved() {
  if (!FDesigner->Modified()) return true;
  std::string name = FDesigner->FileName().empty() ? FDesigner->Form()->Name() : FDesigner->FileName();
  WriteLog("asking to save changes");
  Controls::TModalResult answer =
      Dialogs::MessageDlg("Save changes to " + name + "?", Dialogs::mtConfirmation, Dialogs::mbYesNoCancel, 0);
  WriteLog(std::string("asked to save changes: ") +
           (answer == Controls::mrYes ? "yes" : answer == Controls::mrNo ? "no" : "cancel"));
  if (answer == Controls::mrYes) return Save();
  return answer == Controls::mrNo;
}

std::string TDesignerWindow::AskFileName(bool Saving) {
  std::unique_ptr<Dialogs::TOpenDialog> chooser;
  if (Saving)
    chooser = std::make_unique<ExtDlgs::TSaveDialog>(nullptr);
  else
    chooser = std::make_unique<Dialogs::TOpenDialog>(nullptr);
  Dialogs::TOpenDialog& dialog = *chooser;
  dialog.SetFilter(FormFilter);
  dialog.SetDefaultExt("dfm");
  dialog.SetTitle(Saving ? "Save Form As" : "Open Form");
  if (!FDesigner->FileName().empty()) dialog.SetFileName(FDesigner->FileName());
  dialog.SetOptions(dialog.Options() + (Saving ? Dialogs::TOpenOptions{Dialogs::ofOverwritePrompt}
                                              : Dialogs::TOpenOptions{Dialogs::ofFileMustExist}));
  if (!dialog.Execute()) return {};
  return dialog.FileName();
}

void TDesignerWindow::NewForm() {
  if (!CheckSaved()) return;
  FDesigner->NewForm();
  FDesigner->Form()->Show();
  UpdateCaption();
  WriteLog("new form");
}

bool TDesignerWindow::OpenForm(const std::string& FileName) {
  try {
    FDesigner->LoadFromFile(FileName);
    FDesigner->Form()->Show();
    FTextButton->SetDown(FDesigner->TextFormat());
    UpdateCaption();
    WriteLog("opened " + FileName + (FDesigner->TextFormat() ? " as text" : " as binary") + ": " +
             std::to_string(FDesigner->Form()->ComponentCount()) + " components");
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

bool TDesignerWindow::SaveAs(const std::string& FileName) {
  try {
    FDesigner->SaveToFile(FileName, FTextButton->Down());
    UpdateCaption();
    WriteLog("saved " + FileName + (FDesigner->TextFormat() ? " as text" : " as binary"));
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

bool TDesignerWindow::Save() {
  if (FDesigner->FileName().empty()) {
    std::string name = AskFileName(true);
    return !name.empty() && SaveAs(name);
  }
  return SaveAs(FDesigner->FileName());
}

void TDesignerWindow::NewClick(System::TObject*) { NewForm(); }

void TDesignerWindow::OpenClick(System::TObject*) {
  if (!CheckSaved()) return;
  std::string name = AskFileName(false);
  if (!name.empty()) OpenForm(name);
}

void TDesignerWindow::SaveClick(System::TObject*) { Save(); }

void TDesignerWindow::SaveAsClick(System::TObject*) {
  // The dialog asks before it names an existing file.
  std::string name = AskFileName(true);
  if (!name.empty()) SaveAs(name);
}

void TDesignerWindow::TextClick(System::TObject*) {
  FDesigner->SetTextFormat(FTextButton->Down());
  WriteLog(std::string("format ") + (FTextButton->Down() ? "text" : "binary"));
}

void TDesignerWindow::CloseQuery(System::TObject*, bool& CanClose) { CanClose = CheckSaved(); }

}  // namespace DesignerMain
