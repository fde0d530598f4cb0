/*
 * Builds the designer's main window, with its menu, toolbar and palette, and its inspector window,
 * and connects them to the object that holds the form being designed. That object reports
 * selection, changes and errors through callbacks set in the main window's constructor, which pass
 * them on to the inspector, the open item editors, the caption and the log. Menu items, toolbar
 * buttons and shortcut keys meet in RunCommand, which turns exceptions into a message box.
 * Commands that save or discard the form first flush what is still being typed in the inspector,
 * and stop if that is refused. Start puts up an empty form before it opens a file, so there is a
 * form to show even when opening fails.
 */
#include "DesignerMain.h"

#include <filesystem>

#include "Clipbrd.h"
#include "ControlsQt.h"
#include "DB.h"
#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtDlgs.h"
#include "FormsQt.h"
#include "MemData.h"
#include "MenusQt.h"
#include "Packages.h"
#include "PgDB.h"
#include "SQLiteDB.h"
#include "SysUtils.h"

namespace DesignerMain {

namespace {
const char* const FormFilter = "Form files (*.dfm)|*.dfm|All files|*";
const char* const PackageFilter = "Packages (*.so)|*.so|All files|*";

System::TLibModule* ModuleOf(System::HMODULE Module) {
  // Walks the linked list of loaded modules. The result is null for a handle that is not listed,
  // which the caller has to expect.
  for (System::TLibModule* m = System::LibModuleList(); m; m = m->Next)
    if (m->Instance == Module) return m;
  return nullptr;
}

bool SameFolder(const std::string& A, const std::string& B) {
  std::error_code error;
  // Compares the folders themselves rather than their spelling, so a path through a symbolic link
  // matches its target. The error code form gives false for a missing folder where the other
  // overload would throw.
  return !A.empty() && !B.empty() && std::filesystem::equivalent(A, B, error);
}

std::string Names(const std::vector<Classes::TComponent*>& Components) {
  std::string names;
  for (Classes::TComponent* c : Components) names += (names.empty() ? "" : " ") + c->Name();
  return names;
}

// The keys that type text in the inspector's boxes stay theirs; these are the commands'.
bool IsCommandKey(std::uint16_t Key, Controls::TShiftState Shift) {
  bool ctrl = Shift.Contains(Controls::ssCtrl);
  if (Key >= Windows::VK_F1 && Key <= Windows::VK_F12) return true;
  // Ctrl with X, C, V, Z or A is also a menu shortcut, but is left out here: in a box those keys
  // edit the text, and passing them on would cut or undo on the form instead.
  return ctrl && (Key == 'S' || Key == 'N' || Key == 'O');
}
}  // namespace

// Adds to the same registry that packages add to. Start reads its palette pages from there, so
// this has to run before it for these classes to be listed.
void RegisterStandardComponents() {
  Classes::RegisterComponents(
      "Standard", {&Menus::TMainMenu::StaticClassInfo(), &Menus::TPopupMenu::StaticClassInfo(),
                   &StdCtrls::TLabel::StaticClassInfo(), &StdCtrls::TEdit::StaticClassInfo(),
                   &StdCtrls::TMemo::StaticClassInfo(), &StdCtrls::TButton::StaticClassInfo(),
                   &StdCtrls::TCheckBox::StaticClassInfo(), &StdCtrls::TRadioButton::StaticClassInfo(),
                   &StdCtrls::TListBox::StaticClassInfo(), &StdCtrls::TComboBox::StaticClassInfo(),
                   &StdCtrls::TScrollBar::StaticClassInfo(), &StdCtrls::TGroupBox::StaticClassInfo(),
                   &ExtCtrls::TPanel::StaticClassInfo()});
  Classes::RegisterComponents("Additional", {&Buttons::TSpeedButton::StaticClassInfo()});
  Classes::RegisterComponents("Win32", {&ComCtrls::TTabControl::StaticClassInfo(), &ComCtrls::TPageControl::StaticClassInfo()});
  Classes::RegisterComponents("Data Access",
                              {&DB::TDataSource::StaticClassInfo(), &MemData::TMemoryDataSet::StaticClassInfo(),
                               &SQLiteDB::TSQLiteDatabase::StaticClassInfo(), &SQLiteDB::TSQLiteTable::StaticClassInfo(),
                               &SQLiteDB::TSQLiteQuery::StaticClassInfo(), &PgDB::TPgDatabase::StaticClassInfo(),
                               &PgDB::TPgTable::StaticClassInfo(), &PgDB::TPgQuery::StaticClassInfo()});
  Classes::RegisterComponents("Data Controls", {&DBGrids::TDBGrid::StaticClassInfo()});
  Classes::RegisterComponents("Dialogs", {&Dialogs::TOpenDialog::StaticClassInfo(), &ExtDlgs::TSaveDialog::StaticClassInfo(),
                                          &ExtDlgs::TColorDialog::StaticClassInfo(), &ExtDlgs::TFontDialog::StaticClassInfo()});
}

std::string DefaultPackage(const std::string& ProgramDir, const std::string& BuildProgramDir,
                           const std::string& BuildPackage, const std::string& InstalledPackage) {
  // The build's package is considered only when the program runs from its build folder; an
  // installed copy goes on to the next choice even if the build tree still exists.
  if (SameFolder(ProgramDir, BuildProgramDir) && SysUtils::FileExists(BuildPackage)) return BuildPackage;
  if (!ProgramDir.empty() && !InstalledPackage.empty()) {
    // The path operator lets an absolute InstalledPackage replace ProgramDir; a relative one such
    // as "../lib/x.so" under "/opt/app/bin" normalises to "/opt/app/lib/x.so".
    std::filesystem::path installed = std::filesystem::path(ProgramDir) / InstalledPackage;
    if (SysUtils::FileExists(installed.string())) return installed.lexically_normal().string();
  }
  // The last resort is a bare name, returned without a check that such a file exists; finding it
  // is left to the loading of the package.
  return "libVerR400.so";
}

// ---- The inspector's window

TInspectorWindow::TInspectorWindow(Classes::TComponent* AOwner, FormDesigner::TFormDesigner& Designer)
    : TForm(AOwner), FDesigner(Designer) {
  SetName("InspectorWindow");
  SetCaption("Object Inspector");
  SetBounds(4, 178, 290, 540);
  FList = new StdCtrls::TComboBox(this);
  FList->SetStyle(StdCtrls::csDropDownList);
  FList->SetDropDownCount(20);
  FList->SetBounds(0, 0, 290, 24);
  FList->SetAlign(Controls::alTop);
  FList->SetParent(this);
  FList->SetOnChange(System::MakeEvent<&TInspectorWindow::ListChanged>(this));
  FList->SetOnKeyDown(System::MakeEvent<&TInspectorWindow::KeyOfControl>(this));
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
  // The grid reports keys by callback and wants to know whether they were used. OnShortCut is
  // tested before the call because calling an empty std::function throws.
  FInspector->OnCommandKey = [this](std::uint16_t Key, Controls::TShiftState Shift) {
    return IsCommandKey(Key, Shift) && OnShortCut && OnShortCut(Key, Shift);
  };
}

void TInspectorWindow::KeyOfControl(System::TObject*, std::uint16_t& Key, Controls::TShiftState Shift) {
  // A key of zero was already used by someone else. Setting it to zero here says the same to
  // whoever handles it next, so the combo box does not act on a command key.
  if (Key && IsCommandKey(Key, Shift) && OnShortCut && OnShortCut(Key, Shift)) Key = 0;
}

void TInspectorWindow::ShowTarget() {
  // Filling the list and setting its index can raise OnChange, and ListChanged would take that for
  // a choice by the user. The flag makes it return at once.
  FShowing = true;
  // Clears the flag in a destructor, so it is also cleared when something below throws; otherwise
  // the list would stop answering for good.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FShowing};
  // Kept parallel to the list's lines: line i is FListed[i]. The extra line for a collection's
  // item comes after them and has no entry here.
  FListed = FDesigner.AllComponents();
  Classes::TStringList lines;
  int current = -1;
  // The designer has null for "nothing but the form", so the form's own line is marked then.
  Classes::TComponent* selected = FDesigner.Selection() ? FDesigner.Selection() : FDesigner.Form();
  std::string item = FDesigner.InspectedItemName();
  for (std::size_t i = 0; i < FListed.size(); ++i) {
    Classes::TComponent* c = FListed[i];
    // The form is shown with the class it is being designed as, not the class it has at run time:
    // Form1 is listed as "Form1: TForm1".
    std::string className = c == FDesigner.Form() ? "T" + c->Name() : c->ClassName();
    lines.Add(c->Name() + ": " + className);
    // With several components selected no line is marked, since the box can show one name at most.
    if (c == selected && FDesigner.SelectionList().size() <= 1) current = static_cast<int>(i);
  }
  if (!item.empty()) {
    // An item of a collection is listed while it is inspected.
    Classes::TPersistent* inspected = FDesigner.InspectedItem();
    lines.Add(item + ": " + (inspected ? inspected->ClassName() : std::string()));
    current = lines.Count() - 1;
  }
  // The lines go in before the index, because the index refers to the new lines.
  FList->Items()->SetList(lines);
  FList->SetItemIndex(current);
}

void TInspectorWindow::ListChanged(System::TObject*) {
  if (FShowing) return;
  int index = FList->ItemIndex();
  // The line of an inspected collection item lies past the end of FListed, so choosing it changes
  // nothing.
  if (index < 0 || index >= static_cast<int>(FListed.size())) return;
  Classes::TComponent* chosen = FListed[static_cast<std::size_t>(index)];
  if (Log) Log("listed " + chosen->Name());
  FDesigner.Select(chosen == FDesigner.Form() ? nullptr : chosen);
  // Refused typing keeps the selection: the list shows it again.
  ShowTarget();
}

void TInspectorWindow::TabChanged(System::TObject*) {
  // The tab has already changed when this runs, so TabIndex is the page being asked for, not the
  // one being left.
  bool events = FTabs->TabIndex() == 1;
  // Typing on the old page is applied before the grid switches. With two tabs, the page to return
  // to on refusal is simply the other one.
  if (!FInspector->ApplyPending()) {
    // The typing stays on its page until it is right or taken back.
    FTabs->SetTabIndex(events ? 0 : 1);
    return;
  }
  FInspector->SetShowingEvents(events);
}

// ---- The main window

TDesignerWindow::TDesignerWindow(Classes::TComponent* AOwner)
    : TForm(AOwner), FDesigner(std::make_unique<FormDesigner::TFormDesigner>()) {
  SetName("DesignerWindow");
  SetBounds(4, 4, 860, 100);

  FMainMenu = new Menus::TMainMenu(this);
  Menus::TMenuItem* root = FMainMenu->Items();
  using Menus::scCtrl;
  using Menus::scShift;
  using Menus::ShortCut;
  Menus::TMenuItem* file = AddItem(root, "&File");
  AddItem(file, "&New", ShortCut('N', scCtrl), cmNew);
  AddItem(file, "&Open...", ShortCut('O', scCtrl), cmOpen);
  AddItem(file, "&Save", ShortCut('S', scCtrl), cmSave);
  AddItem(file, "Save &As...", ShortCut('S', scShift | scCtrl), cmSaveAs);
  AddItem(file, "-");
  AddItem(file, "&Text Form", 0, cmTextForm);
  AddItem(file, "-");
  AddItem(file, "Install &Package...", 0, cmInstallPackage);
  AddItem(file, "-");
  AddItem(file, "E&xit", 0, cmExit);
  Menus::TMenuItem* edit = AddItem(root, "&Edit");
  AddItem(edit, "&Undo", ShortCut('Z', scCtrl), cmUndo);
  AddItem(edit, "&Redo", ShortCut('Z', scShift | scCtrl), cmRedo);
  AddItem(edit, "-");
  AddItem(edit, "Cu&t", ShortCut('X', scCtrl), cmCut);
  AddItem(edit, "&Copy", ShortCut('C', scCtrl), cmCopy);
  AddItem(edit, "&Paste", ShortCut('V', scCtrl), cmPaste);
  AddItem(edit, "&Delete", ShortCut(Windows::VK_DELETE, 0), cmDelete);
  AddItem(edit, "Select &All", ShortCut('A', scCtrl), cmSelectAll);
  AddItem(edit, "Select Pa&rent", 0, cmSelectParent);
  AddItem(edit, "-");
  Menus::TMenuItem* align = AddItem(edit, "A&lign");
  AddItem(align, "&Left Sides", 0, cmAlignLefts);
  AddItem(align, "&Horizontal Centres", 0, cmAlignCentresH);
  AddItem(align, "&Right Sides", 0, cmAlignRights);
  AddItem(align, "&Tops", 0, cmAlignTops);
  AddItem(align, "&Vertical Centres", 0, cmAlignCentresV);
  AddItem(align, "&Bottoms", 0, cmAlignBottoms);
  Menus::TMenuItem* size = AddItem(edit, "Si&ze");
  AddItem(size, "Same &Width", 0, cmSameWidth);
  AddItem(size, "Same &Height", 0, cmSameHeight);
  AddItem(size, "Same &Size", 0, cmSameSize);
  Menus::TMenuItem* view = AddItem(root, "&View");
  AddItem(view, "Object &Inspector", ShortCut(Windows::VK_F11, 0), cmInspector);
  AddItem(view, "-");
  AddItem(view, "Show &Grid", 0, cmShowGrid);
  AddItem(view, "&Snap to Grid", 0, cmSnapToGrid);
  Menus::TMenuItem* component = AddItem(root, "&Component");
  AddItem(component, "New &Page", 0, cmNewPage);
  AddItem(component, "Edit &Menu...", 0, cmEditMenu);
  AddItem(component, "Edit &Items...", 0, cmEditItems);
  SetMenu(FMainMenu);

  FToolBar = new ExtCtrls::TPanel(this);
  FToolBar->SetBounds(0, 0, 860, 32);
  FToolBar->SetAlign(Controls::alTop);
  FToolBar->SetParent(this);
  // Left edge of the next button. The four buttons stand at 4, 88, 172 and 256, which leaves x at
  // 340 and the text button at 348.
  int x = 4;
  auto toolButton = [&](const char* Caption, System::TNotifyEvent Click) {
    auto* button = new StdCtrls::TButton(this);
    button->SetCaption(Caption);
    button->SetBounds(x, 4, 80, 24);
    button->SetTabStop(false);
    button->SetParent(FToolBar);
    button->SetOnClick(Click);
    x += 84;
  };
  toolButton("&New", System::MakeEvent<&TDesignerWindow::NewClick>(this));
  toolButton("&Open...", System::MakeEvent<&TDesignerWindow::OpenClick>(this));
  toolButton("&Save", System::MakeEvent<&TDesignerWindow::SaveClick>(this));
  toolButton("Save &As...", System::MakeEvent<&TDesignerWindow::SaveAsClick>(this));
  FTextButton = new Buttons::TSpeedButton(this);
  FTextButton->SetCaption("Text form");
  // A group index other than 0 makes a speed button stay down when clicked, and AllowAllUp lets a
  // second click raise it again. Together they make it a switch.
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
  // A null class means the arrow was chosen: PlacingClass becomes null and the next click on the
  // form selects instead of placing.
  FPalette->OnChoose = [this](const TypInfo::TClassInfo* AClass) {
    FDesigner->PlacingClass = AClass;
    WriteLog(AClass ? "chose " + AClass->ClassName : std::string("chose arrow"));
  };
  SetOnCloseQuery(System::MakeEvent<&TDesignerWindow::CloseQuery>(this));

  // Owned by AOwner beside this window, not by it, although it works on the designer object that
  // this window holds.
  FInspectorWindow = new TInspectorWindow(AOwner, *FDesigner);
  FInspectorWindow->OnShortCut = [this](std::uint16_t Key, Controls::TShiftState Shift) { return KeyCommand(Key, Shift); };
  FInspectorWindow->Log = [this](const std::string& Line) { WriteLog(Line); };
  PropertyGrid::TPropertyGrid* inspector = FInspectorWindow->Inspector();
  inspector->OnLog = [this](const std::string& Line) { WriteLog(Line); };
  inspector->OnError = [this](const std::string& Message) { ShowError(Message); };
  // A changed value may be a name or a caption, which the inspector's component list and the item
  // editors show too.
  inspector->OnChanged = [this] {
    FInspectorWindow->ShowTarget();
    RefreshEditors();
  };
  // Color is written after the dialog was accepted; on false it is unchanged, and the inspector
  // has nothing to apply.
  inspector->ChooseColor = [this](Graphics::TColor& Color) {
    ExtDlgs::TColorDialog dialog(nullptr);
    dialog.SetColor(Color);
    WriteLog("colour dialog");
    if (!dialog.Execute()) return false;
    Color = dialog.Color();
    return true;
  };
  // The font's contents are copied with Assign because the dialog and its font end with this call.
  inspector->ChooseFont = [this](Graphics::TFont& Font) {
    ExtDlgs::TFontDialog dialog(nullptr);
    dialog.SetFont(&Font);
    WriteLog("font dialog");
    if (!dialog.Execute()) return false;
    Font.Assign(dialog.Font());
    return true;
  };
  inspector->EditStrings = [this](Classes::TStrings& Lines) {
    WriteLog("lines editor");
    bool taken = ComponentEditors::EditLines(Lines, "String List Editor");
    WriteLog(std::string("lines editor ") + (taken ? "taken: " + std::to_string(Lines.Count()) + " lines" : "cancelled"));
    return taken;
  };
  inspector->EditCollection = [this](Classes::TComponent* Component, const std::string& Property) {
    EditItems(Component, Property);
  };

  FDesigner->GlyphOf = [this](const TypInfo::TClassInfo& AClass) { return FPalette->GlyphOf(AClass); };
  // FlushEdits asks this callback. False means the inspector could not accept what was typed, and
  // the operation that asked is given up.
  FDesigner->OnFlushEdits = [this] { return FInspectorWindow->Inspector()->ApplyPending(); };
  FDesigner->OnSelectionChanged = [this] { SelectionChanged(); };
  // The inspected objects are about to go or have gone, so the inspector has to drop its pointers
  // to them before it is shown again.
  FDesigner->OnTargetsGone = [this] { FInspectorWindow->Inspector()->Forget(); };
  // A move leaves the selection as it was, so the rows are kept and just their values are read
  // again; a full Reload is for a different selection or a rebuilt form.
  FDesigner->OnSelectionMoved = [this] {
    FInspectorWindow->Inspector()->RefreshValues();
    Windows::TRect r = FDesigner->SelectionBounds();
    if (Classes::TComponent* c = FDesigner->Selection())
      WriteLog("bounds " + c->Name() + " " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
               std::to_string(r.Width()) + " " + std::to_string(r.Height()));
  };
  FDesigner->OnModifiedChanged = [this] { UpdateCaption(); };
  FDesigner->OnChanged = [this] {
    FInspectorWindow->Inspector()->RefreshValues();
    FInspectorWindow->ShowTarget();
    UpdateCommands();
    RefreshEditors();
  };
  // A rebuilt form consists of new objects under the old names, so the rows are loaded anew, where
  // OnChanged above gets by with fresh values.
  FDesigner->OnFormRebuilt = [this] {
    FInspectorWindow->Inspector()->Reload();
    FInspectorWindow->ShowTarget();
    RefreshEditors();
    UpdateCommands();
  };
  FDesigner->OnPlaced = [this](Classes::TComponent* Placed) {
    // Done before the null test, so the palette returns to the arrow even when placing came to
    // nothing.
    FPalette->ResetChoice();
    if (!Placed) return;
    std::string bounds, at;
    if (auto* control = dynamic_cast<Controls::TControl*>(Placed)) {
      bounds = " " + std::to_string(control->Left()) + " " + std::to_string(control->Top()) + " " +
               std::to_string(control->Width()) + " " + std::to_string(control->Height());
      // Left and Top count from the control's parent, this rectangle from the form. They differ
      // for a control inside a panel, so the log gives both.
      Windows::TRect r = FDesigner->FormRectOf(*control);
      at = " at " + std::to_string(r.Left) + " " + std::to_string(r.Top);
    }
    Classes::TComponent* parent = Placed->GetParentComponent();
    WriteLog("placed " + Placed->Name() + ": " + Placed->ClassName() + bounds +
             (parent && parent != FDesigner->Form() ? " in " + parent->Name() : std::string()) + at);
    // A menu that became the form's own menu takes room at the top, so the client area starts
    // lower; the log gives the new offset.
    if (Placed == FDesigner->Form()->Menu())
      WriteLog("form menu " + Placed->Name() + ", the client area " +
               std::to_string(FDesigner->Form()->ClientOffset().Y) + " pixels down");
  };
  FDesigner->OnEditComponent = [this](Classes::TComponent* AComponent) { EditComponent(AComponent); };
  // No IsCommandKey filter here, unlike in the inspector: with the focus on the form there is no
  // text box to claim Ctrl+C or Delete.
  FDesigner->OnShortCut = [this](std::uint16_t Key, Controls::TShiftState Shift) { return KeyCommand(Key, Shift); };
  FDesigner->OnError = [this](const std::string& Message) { ShowError(Message); };
}

TDesignerWindow::~TDesignerWindow() {
  // The design form and the designer's parts go before the windows that show them.
  FDesigner->OnSelectionChanged = nullptr;
  // These callbacks reach into the inspector, the editors and this window's menu. They are cleared
  // first because taking the designer down could otherwise raise them halfway through.
  FDesigner->OnModifiedChanged = nullptr;
  FDesigner->OnChanged = nullptr;
  FDesigner->OnFormRebuilt = nullptr;
  FDesigner->OnFlushEdits = nullptr;
  FDesigner->OnTargetsGone = nullptr;
  // The editors were created without an owner, so nobody else frees them. They hold a reference to
  // the designer and must go before it.
  for (ComponentEditors::TItemsEditor* editor : FEditors) delete editor;
  FEditors.clear();
  // Done here rather than left to the member's own destructor, so that it happens while this
  // window and its controls still exist.
  FDesigner.reset();
}

Menus::TMenuItem* TDesignerWindow::AddItem(Menus::TMenuItem* Parent, const std::string& Caption, Menus::TShortCut Key,
                                           int Command) {
  auto* item = new Menus::TMenuItem(this);  // owned by the window
  item->SetCaption(Caption);
  item->SetShortCut(Key);
  // A negative command marks headings and separators: they get no handler and cannot be found by
  // CommandItem.
  if (Command >= 0) {
    item->SetTag(Command);
    item->SetOnClick(System::MakeEvent<&TDesignerWindow::MenuClick>(this));
    // The vector is indexed by the command's number and grows as needed: command 7 in an empty
    // vector makes it 8 long, with null in the gaps until those items are added.
    if (FCommandItems.size() <= static_cast<std::size_t>(Command)) FCommandItems.resize(static_cast<std::size_t>(Command) + 1);
    FCommandItems[static_cast<std::size_t>(Command)] = item;
  }
  Parent->Add(item);
  return item;
}

Menus::TMenuItem* TDesignerWindow::CommandItem(TCommand Command) const {
  auto index = static_cast<std::size_t>(Command);
  // Null for a command that has no menu item, so callers test the result before use.
  return index < FCommandItems.size() ? FCommandItems[index] : nullptr;
}

void TDesignerWindow::MenuClick(System::TObject* Sender) {
  // The cast is unchecked. It holds because AddItem attaches this handler to menu items, whose Tag
  // it has set to the command.
  RunCommand(static_cast<TCommand>(static_cast<Menus::TMenuItem*>(Sender)->Tag()));
}

bool TDesignerWindow::KeyCommand(std::uint16_t Key, Controls::TShiftState Shift) {
  Menus::TShortCut shift = 0;
  if (Shift.Contains(Controls::ssShift)) shift |= Menus::scShift;
  if (Shift.Contains(Controls::ssCtrl)) shift |= Menus::scCtrl;
  if (Shift.Contains(Controls::ssAlt)) shift |= Menus::scAlt;
  // Ctrl+Y redoes as well, as many designers have it.
  if (Key == 'Y' && shift == Menus::scCtrl) {
    RunCommand(cmRedo);
    return true;
  }
  // The menu looks for an item with this key and these modifiers; the result tells the form or the
  // inspector whether the key was used up.
  return FMainMenu->IsShortCut(Menus::ShortCut(Key, shift));
}

void TDesignerWindow::WriteLog(const std::string& Line) const {
  if (Log) Log(Line);
}

void TDesignerWindow::ShowError(const std::string& Message) {
  // Logged before the box opens, because MessageDlg does not return until the user has answered
  // it.
  WriteLog("error: " + Message);
  Dialogs::MessageDlg(Message, Dialogs::mtError, Dialogs::TMsgDlgButtons{Dialogs::mbOK}, 0);
}

bool TDesignerWindow::LoadDesignPackage(const std::string& FileName) {
  try {
    System::HMODULE module = Packages::LoadPackage(FileName);
    System::TLibModule* record = ModuleOf(module);
    // A package asked for by bare name was found somewhere by the loader, and its module record
    // knows the file. Without a record, or with an empty name in it, the requested name is used.
    std::string path = record && *record->FileName ? record->FileName : FileName;
    Packages::TPackageInfo info = Packages::GetPackageInfo(path);
    // A module's resources may sit in a separate module, so the palette's bitmaps are looked for
    // there first and in the package itself otherwise.
    FPalette->AddModule(record && record->ResInstance ? record->ResInstance : module);
    // New classes are appended to the registry, so its old size marks where this package's begin:
    // with 30 before and 33 after, entries 30 to 32 are reported.
    std::size_t before = Classes::RegisteredComponents().size();
    for (const Packages::TPackageUnit& unit : info.Contains)
      if (Packages::TRegisterProc registerProc = Packages::GetRegisterProc(module, unit.Name)) registerProc();
    const auto& registered = Classes::RegisteredComponents();
    std::string classes;
    for (std::size_t i = before; i < registered.size(); ++i) {
      classes += " " + registered[i].ComponentClass->ClassName;
      // Ends as the page of the last class registered, which the palette then shows. A package
      // that registers nothing leaves the earlier page in place.
      FLastPage = registered[i].Page;
    }
    WriteLog("loaded " + SysUtils::ExtractFileName(path) + ":" + classes);
    WriteLog("package file " + path);
    // Comes after the module and its classes were added, so the rebuilt palette has both the new
    // buttons and their bitmaps.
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
  // Places in the window, below its menu bar, for the mouse of a test.
  Windows::TPoint offset = ClientOffset();
  for (int i = 0; i < FPalette->Tabs()->Count(); ++i) {
    Windows::TRect r = FPalette->TabRect(i);
    // The middle of the tab in window coordinates: a tab from 10 to 60 gives 35, to which the
    // palette's position and the client offset are added.
    WriteLog("tab " + (*FPalette->Tabs())[i] + " " + std::to_string(offset.X + FPalette->Left() + (r.Left + r.Right) / 2) +
             " " + std::to_string(offset.Y + FPalette->Top() + (r.Top + r.Bottom) / 2));
  }
  WriteLog("palette buttons at " + std::to_string(offset.Y + FPalette->Top() + ComCtrls::TTabControl::TabHeight + 4));
  WriteLog("page " + FPalette->PageName());
  // Comes before the file is opened: if OpenForm fails it has shown its error and returned false,
  // and the designer goes on with this empty form.
  FDesigner->NewForm();
  FTextButton->SetDown(FDesigner->TextFormat());
  if (!FormFile.empty()) OpenForm(FormFile);
  Show();
  FInspectorWindow->Show();
  FDesigner->Form()->Show();
  // Called directly, so that inspector, caption and menu match the form whatever events were
  // raised while it was loading.
  SelectionChanged();
  UpdateCaption();
  UpdateCommands();
  WriteLog("ready");
}

void TDesignerWindow::UpdateCaption() {
  std::string name = FDesigner->FileName().empty() ? std::string("Form1") : SysUtils::ExtractFileName(FDesigner->FileName());
  SetCaption("Designer - " + name + (FDesigner->Modified() ? " *" : ""));
}

void TDesignerWindow::UpdateCommands() {
  auto enable = [&](TCommand Command, bool Value) {
    if (Menus::TMenuItem* item = CommandItem(Command)) item->SetEnabled(Value);
  };
  // The form by itself is an empty selection list, so it cannot be cut, copied or deleted.
  // Aligning and sizing need at least two components to compare.
  bool selected = !FDesigner->SelectionList().empty();
  bool several = FDesigner->SelectionList().size() > 1;
  enable(cmUndo, FDesigner->CanUndo());
  enable(cmRedo, FDesigner->CanRedo());
  enable(cmCut, selected);
  enable(cmCopy, selected);
  enable(cmDelete, selected);
  for (TCommand c : {cmAlignLefts, cmAlignCentresH, cmAlignRights, cmAlignTops, cmAlignCentresV, cmAlignBottoms,
                     cmSameWidth, cmSameHeight, cmSameSize})
    enable(c, several);
  // The check marks are copied from the designer rather than flipped on a click, so they stay
  // right when a setting changes by another route, such as opening a file.
  if (Menus::TMenuItem* item = CommandItem(cmTextForm)) item->SetChecked(FDesigner->TextFormat());
  if (Menus::TMenuItem* item = CommandItem(cmShowGrid)) item->SetChecked(FDesigner->ShowGrid());
  if (Menus::TMenuItem* item = CommandItem(cmSnapToGrid)) item->SetChecked(FDesigner->SnapToGrid());
}

void TDesignerWindow::SelectionChanged() {
  const std::vector<Classes::TComponent*>& selection = FDesigner->SelectionList();
  std::string item = FDesigner->InspectedItemName();
  // An inspected collection item is named first; an empty selection stands for the form.
  WriteLog("selected " + (!item.empty() ? item : selection.empty() ? FDesigner->Form()->Name() : Names(selection)));
  FInspectorWindow->Inspector()->Reload();
  FInspectorWindow->ShowTarget();
  UpdateCommands();
  for (ComponentEditors::TItemsEditor* editor : FEditors)
    if (editor->Visible()) editor->Refresh();
}

void TDesignerWindow::RefreshEditors() {
  // Hidden editors are passed over; EditItems and EditComponent refresh them when they are opened
  // again.
  for (ComponentEditors::TItemsEditor* editor : FEditors)
    if (editor->Visible()) editor->Refresh();
}

// True means the caller may discard the current form: nothing had changed, the changes were saved,
// or the user declined to save them.
bool TDesignerWindow::CheckSaved() {
  // Flushed before Modified is asked, because applying the typing can be the very change that
  // makes the form modified.
  if (!FDesigner->FlushEdits()) return false;
  if (!FDesigner->Modified()) return true;
  std::string name = FDesigner->FileName().empty() ? FDesigner->Form()->Name() : FDesigner->FileName();
  WriteLog("asking to save changes");
  Controls::TModalResult answer =
      Dialogs::MessageDlg("Save changes to " + name + "?", Dialogs::mtConfirmation, Dialogs::mbYesNoCancel, 0);
  WriteLog(std::string("asked to save changes: ") +
           (answer == Controls::mrYes ? "yes" : answer == Controls::mrNo ? "no" : "cancel"));
  // A save that fails, or whose file dialog is cancelled, counts as a cancel here, so the changes
  // are not lost by answering yes.
  if (answer == Controls::mrYes) return Save();
  return answer == Controls::mrNo;
}

std::string TDesignerWindow::AskFileName(bool Saving) {
  // Both dialogs are handled through TOpenDialog, the save dialog's base, so the settings below
  // are written once.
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
  // An empty string means the dialog was cancelled; the callers test for it before they open or
  // save.
  if (!dialog.Execute()) return {};
  return dialog.FileName();
}

void TDesignerWindow::NewForm() {
  if (!CheckSaved()) return;
  // The editors belong to components of the form being discarded. They are kept for reuse and fill
  // themselves again when next opened.
  for (ComponentEditors::TItemsEditor* editor : FEditors) editor->Hide();
  FDesigner->NewForm();
  FDesigner->Form()->Show();
  UpdateCaption();
  WriteLog("new form");
}

bool TDesignerWindow::OpenForm(const std::string& FileName) {
  try {
    // Loading comes first, so when it throws, the editors, the text button and the caption have
    // not been touched.
    FDesigner->LoadFromFile(FileName);
    for (ComponentEditors::TItemsEditor* editor : FEditors) editor->Hide();
    FDesigner->Form()->Show();
    // The button has to follow the file's format, because SaveAs takes the format from it;
    // otherwise a text file could be saved back as binary.
    FTextButton->SetDown(FDesigner->TextFormat());
    UpdateCaption();
    UpdateCommands();
    WriteLog("opened " + FileName + (FDesigner->TextFormat() ? " as text" : " as binary") + ": " +
             std::to_string(FDesigner->Form()->ComponentCount()) + " components");
    return true;
  } catch (const FormDesigner::EEditRefused&) {
    // Refused typing is reported to the caller as failure but gets no message box here, unlike the
    // exceptions below.
    return false;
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
  } catch (const FormDesigner::EEditRefused&) {
    return false;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

bool TDesignerWindow::Save() {
  // CheckSaved has flushed already, but the Save command comes here directly, and typing still in
  // the inspector would be missing from the file.
  if (!FDesigner->FlushEdits()) return false;
  if (FDesigner->FileName().empty()) {
    std::string name = AskFileName(true);
    // For a form without a file, a cancelled dialog gives false, which CheckSaved passes on as "do
    // not continue".
    return !name.empty() && SaveAs(name);
  }
  return SaveAs(FDesigner->FileName());
}

void TDesignerWindow::OpenFormDialog() {
  if (!CheckSaved()) return;
  std::string name = AskFileName(false);
  if (!name.empty()) OpenForm(name);
}

void TDesignerWindow::InstallPackage() {
  Dialogs::TOpenDialog dialog(nullptr);
  dialog.SetFilter(PackageFilter);
  dialog.SetTitle("Install Package");
  dialog.SetOptions(dialog.Options() + Dialogs::TOpenOptions{Dialogs::ofFileMustExist});
  if (dialog.Execute()) LoadDesignPackage(dialog.FileName());
}

void TDesignerWindow::ToggleInspector() {
  Forms::TForm* form = FDesigner->Form();
  // A visible inspector that lies behind another window is brought forward too; the form is shown
  // only when the inspector is the active window. Repeated use thus switches between the two.
  if (!FInspectorWindow->Visible() || !FInspectorWindow->Widget()->isActiveWindow()) {
    FInspectorWindow->Show();
    if (FInspectorWindow->Inspector()->CanFocus()) FInspectorWindow->Inspector()->SetFocus();
    WriteLog("inspector shown");
  } else {
    form->Show();
    WriteLog("form shown");
  }
}

void TDesignerWindow::EditItems(Classes::TComponent* AComponent, const std::string& Property) {
  if (!AComponent || !FormDesigner::TFormDesigner::CollectionOf(*AComponent, Property)) return;
  ComponentEditors::TItemsEditor* editor = nullptr;
  // There is one editor for a component's name and property, so asking twice brings back the same
  // window. The dynamic_cast passes over the menu editors in the same list.
  for (ComponentEditors::TItemsEditor* e : FEditors)
    if (auto* c = dynamic_cast<ComponentEditors::TCollectionEditor*>(e);
        c && c->ComponentName() == AComponent->Name() && c->PropertyName() == Property)
      editor = c;
  if (!editor) {
    editor = new ComponentEditors::TCollectionEditor(nullptr, *FDesigner, *AComponent, Property);  // the window frees it
    editor->OnLog = [this](const std::string& Line) { WriteLog(Line); };
    FEditors.push_back(editor);
  }
  // A hidden editor was left out of the refreshes, so its lines may be out of date; it is refilled
  // before it is shown.
  editor->Refresh();
  editor->Show();
  WriteLog("collection editor " + AComponent->Name() + "." + Property);
}

void TDesignerWindow::EditComponent(Classes::TComponent* AComponent) {
  // Tried in order: a menu gets its item editor, a component with Columns the collection editor,
  // and anything else a handler for its default event.
  if (auto* menu = dynamic_cast<Menus::TMenu*>(AComponent)) {
    ComponentEditors::TItemsEditor* editor = nullptr;
    for (ComponentEditors::TItemsEditor* e : FEditors)
      if (auto* m = dynamic_cast<ComponentEditors::TMenuEditor*>(e); m && m->MenuName() == menu->Name()) editor = m;
    if (!editor) {
      editor = new ComponentEditors::TMenuEditor(nullptr, *FDesigner, *menu);  // the window frees it
      editor->OnLog = [this](const std::string& Line) { WriteLog(Line); };
      FEditors.push_back(editor);
    }
    editor->Refresh();
    editor->Show();
    WriteLog("menu editor " + menu->Name());
    return;
  }
  if (AComponent && FormDesigner::TFormDesigner::CollectionOf(*AComponent, "Columns")) {
    EditItems(AComponent, "Columns");
    return;
  }
  if (!AComponent) return;
  // The default event: the first of these that the component has, named as the classic
  // designers name a new handler.
  for (const char* event : {"OnClick", "OnChange", "OnCreate", "OnDataChange", "OnTrayDefault"}) {
    const TypInfo::TPropInfo* prop = AComponent->ClassInfo().FindProperty(event);
    // The name alone is not enough: the property must also be an event, or the next name is tried.
    if (!prop || prop->Kind != TypInfo::tkMethod) continue;
    Classes::TComponent* target = AComponent;
    // A handler is assigned only when there is none yet, so opening a component again shows the
    // existing one.
    if (FDesigner->EventHandler(target, prop->Name).empty())
      FDesigner->SetEventHandler(target, prop->Name, FDesigner->DefaultHandlerName(target, prop->Name));
    FDesigner->Select(target == FDesigner->Form() ? nullptr : target);
    FInspectorWindow->Tabs()->SetTabIndex(1);
    // Set on the grid as well as on the tabs, so the events appear without depending on the tab
    // control to raise its change event.
    FInspectorWindow->Inspector()->SetShowingEvents(true);
    WriteLog("handler " + FDesigner->EventHandler(target, prop->Name));
    return;
  }
}

// Cases that leave with return skip the alignment log and UpdateCommands at the end; cases that
// break go through both steps.
void TDesignerWindow::RunCommand(TCommand Command) {
  try {
    switch (Command) {
      case cmNew: NewForm(); return;
      case cmOpen: OpenFormDialog(); return;
      case cmSave: Save(); return;
      case cmSaveAs: {
        if (!FDesigner->FlushEdits()) return;
        // The dialog asks before it names an existing file.
        std::string name = AskFileName(true);
        if (!name.empty()) SaveAs(name);
        return;
      }
      case cmTextForm:
        // Does what a click does to the button, then runs the same handler, which reads the new
        // state from Down.
        FTextButton->SetDown(!FTextButton->Down());
        TextClick(FTextButton);
        return;
      case cmInstallPackage: InstallPackage(); return;
      case cmExit: Close(); return;
      case cmUndo:
        FDesigner->Undo();
        WriteLog("undo");
        break;
      case cmRedo:
        FDesigner->Redo();
        WriteLog("redo");
        break;
      case cmCut:
      case cmCopy: {
        std::vector<Classes::TComponent*> selection = FDesigner->SelectionList();
        std::string text = FDesigner->CopySelection();
        // With nothing copied the clipboard keeps its contents, and a cut deletes nothing.
        if (text.empty()) return;
        Clipbrd::Clipboard().SetAsText(text);
        // Logged before the deletion, because Names reads the components and a cut destroys them.
        WriteLog(std::string(Command == cmCut ? "cut " : "copied ") + Names(selection));
        if (Command == cmCut) FDesigner->DeleteSelection();
        break;
      }
      case cmPaste: {
        FDesigner->Paste(Clipbrd::Clipboard().AsText());
        WriteLog("pasted " + Names(FDesigner->SelectionList()));
        break;
      }
      case cmDelete: FDesigner->DeleteSelection(); break;
      case cmSelectAll: FDesigner->SelectAll(); break;
      case cmSelectParent: FDesigner->SelectParent(); break;
      case cmAlignLefts: FDesigner->AlignSelection(FormDesigner::akLefts); break;
      case cmAlignCentresH: FDesigner->AlignSelection(FormDesigner::akCentresH); break;
      case cmAlignRights: FDesigner->AlignSelection(FormDesigner::akRights); break;
      case cmAlignTops: FDesigner->AlignSelection(FormDesigner::akTops); break;
      case cmAlignCentresV: FDesigner->AlignSelection(FormDesigner::akCentresV); break;
      case cmAlignBottoms: FDesigner->AlignSelection(FormDesigner::akBottoms); break;
      case cmSameWidth: FDesigner->SizeSelection(FormDesigner::szWidths); break;
      case cmSameHeight: FDesigner->SizeSelection(FormDesigner::szHeights); break;
      case cmSameSize: FDesigner->SizeSelection(FormDesigner::szBoth); break;
      case cmInspector: ToggleInspector(); return;
      case cmShowGrid:
        FDesigner->SetShowGrid(!FDesigner->ShowGrid());
        WriteLog(std::string("grid ") + (FDesigner->ShowGrid() ? "shown" : "hidden"));
        break;
      case cmSnapToGrid:
        FDesigner->SetSnapToGrid(!FDesigner->SnapToGrid());
        WriteLog(std::string("snap ") + (FDesigner->SnapToGrid() ? "on" : "off"));
        break;
      case cmNewPage: FDesigner->NewPage(); break;
      case cmEditMenu:
        // A selected menu item leads to the menu it belongs to. With neither selected, the
        // exception is caught below and shown as a message.
        if (auto* menu = dynamic_cast<Menus::TMenu*>(FDesigner->Selection()))
          EditComponent(menu);
        else if (auto* item = dynamic_cast<Menus::TMenuItem*>(FDesigner->Selection()); item && item->Menu())
          EditComponent(item->Menu());
        else
          throw SysUtils::Exception("Select a menu to edit its items");
        return;
      case cmEditItems: {
        Classes::TComponent* selected = FDesigner->Selection();
        if (selected && FormDesigner::TFormDesigner::CollectionOf(*selected, "Columns"))
          EditItems(selected, "Columns");
        else
          throw SysUtils::Exception("Select a grid to edit its columns");
        return;
      }
    }
    // Relies on the align and size commands standing together in the enumeration, from
    // cmAlignLefts to cmSameSize; a command inserted between them would be logged as an alignment.
    if (Command >= cmAlignLefts && Command <= cmSameSize) {
      Windows::TRect r = FDesigner->SelectionBounds();
      WriteLog("aligned " + Names(FDesigner->SelectionList()));
      (void)r;
    }
    // Reached after commands that may have changed the selection, the undo history or a grid
    // setting, which the menu's enabled and checked items reflect.
    UpdateCommands();
  } catch (const FormDesigner::EEditRefused&) {
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TDesignerWindow::NewClick(System::TObject*) { RunCommand(cmNew); }
void TDesignerWindow::OpenClick(System::TObject*) { RunCommand(cmOpen); }
void TDesignerWindow::SaveClick(System::TObject*) { RunCommand(cmSave); }
void TDesignerWindow::SaveAsClick(System::TObject*) { RunCommand(cmSaveAs); }

void TDesignerWindow::TextClick(System::TObject*) {
  // The button has its new state by now, whether the user clicked it or RunCommand flipped it, so
  // it is read and not toggled.
  FDesigner->SetTextFormat(FTextButton->Down());
  UpdateCommands();
  WriteLog(std::string("format ") + (FTextButton->Down() ? "text" : "binary"));
}

// Exit from the menu and the window's own close both ask here; a false from CheckSaved keeps the
// window open.
void TDesignerWindow::CloseQuery(System::TObject*, bool& CanClose) { CanClose = CheckSaved(); }

}  // namespace DesignerMain
