// FormDesigner: components placed on the design form and into its containers, named,
// selected one or several at a time, aligned, deleted, cut, copied and pasted as form text,
// undone and redone, and the form files written and read with the handler names the
// designer keeps; the inspector's typing applied before anything else happens.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ComCtrls.h"
#include "ComponentEditors.h"
#include "ControlsQt.h"
#include "DB.h"
#include "DBGrids.h"
#include "ExtCtrls.h"
#include "FormDesigner.h"
#include "FormsQt.h"
#include "Menus.h"
#include "PropertyGrid.h"
#include "SQLiteDB.h"
#include "StdCtrls.h"
#include "Vcldb40.h"

namespace {

// Binary mode brings the \r\n line ends and the 0xFF byte to the comparisons unchanged. A file
// that can't be opened gives an empty string and no error, so it shows up as a failed comparison.
std::string ReadFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FormDesignerTest : public ::testing::Test {
protected:
  FormDesignerTest() {
    Forms::Application.Get();
    designer = std::make_unique<FormDesigner::TFormDesigner>();
    designer->NewForm();
  }
  ~FormDesignerTest() override {
    designer.reset();
    for (const std::string& f : files) std::remove(f.c_str());
  }
  std::string TempFile(const char* Name) {
    files.push_back(::testing::TempDir() + Name);
    return files.back();
  }
  template <class T>
  T* Place(int X, int Y, int W = 0, int H = 0) {
    return static_cast<T*>(designer->Place(T::StaticClassInfo(), Windows::Bounds(X, Y, W, H)));
  }
  template <class T>
  T* Find(const char* Name) {
    return dynamic_cast<T*>(designer->Form()->FindComponent(Name));
  }
  std::string Text() {
    std::string name = TempFile("text.dfm");
    designer->SaveToFile(name, true);
    return ReadFile(name);
  }

  System::TInitialization units{Vcldb40::PackageInfo()};
  std::unique_ptr<FormDesigner::TFormDesigner> designer;
  std::vector<std::string> files;
};

TEST_F(FormDesignerTest, PlacedComponentsAreTheFormsInDesignStateNamedUniquelyAndOnTheGrid) {
  Forms::TForm* form = designer->Form();
  EXPECT_TRUE(form->IsDesigning());
  auto* panel = Place<ExtCtrls::TPanel>(10, 20, 100, 50);
  auto* menu = Place<Menus::TPopupMenu>(250, 10);
  auto* second = Place<ExtCtrls::TPanel>(10, 300);
  EXPECT_EQ(panel->Name(), "Panel1");
  EXPECT_EQ(second->Name(), "Panel2");
  EXPECT_EQ(menu->Name(), "PopupMenu1");
  for (Classes::TComponent* c : {static_cast<Classes::TComponent*>(panel), static_cast<Classes::TComponent*>(menu),
                                 static_cast<Classes::TComponent*>(second)}) {
    EXPECT_EQ(c->Owner(), form);
    EXPECT_TRUE(c->IsDesigning());
  }
  EXPECT_EQ(panel->Parent(), form);
  // The corners land on the 8-pixel grid.
  EXPECT_EQ(panel->BoundsRect(), Windows::Rect(8, 24, 112, 72));
  // An empty rectangle places the control at its own size.
  EXPECT_EQ(second->Width(), 185);
  EXPECT_EQ(designer->Selection(), second);
  EXPECT_TRUE(designer->Modified());
  designer->SetSnapToGrid(false);
  EXPECT_EQ(Place<StdCtrls::TButton>(201, 203)->BoundsRect(), Windows::Bounds(201, 203, 75, 25));

  designer->Select(panel);
  designer->DeleteSelection();
  EXPECT_EQ(form->FindComponent("Panel1"), nullptr);
  EXPECT_EQ(designer->Selection(), nullptr);
  EXPECT_EQ(designer->UniqueName(ExtCtrls::TPanel::StaticClassInfo()), "Panel1");
  designer->Select(nullptr);
  designer->DeleteSelection();  // the form itself stays
  EXPECT_EQ(designer->Form(), form);
  EXPECT_EQ(form->ComponentCount(), 3);
}

TEST_F(FormDesignerTest, NewControlsShowTheirNames) {
  EXPECT_EQ(Place<StdCtrls::TLabel>(8, 8)->Caption(), "Label1");
  EXPECT_EQ(Place<StdCtrls::TEdit>(8, 40)->Text(), "Edit1");
  EXPECT_EQ(Place<StdCtrls::TButton>(8, 80)->Caption(), "Button1");
  EXPECT_EQ(Place<StdCtrls::TCheckBox>(8, 120)->Caption(), "CheckBox1");
  EXPECT_EQ(Place<StdCtrls::TComboBox>(8, 160)->Text(), "ComboBox1");
  EXPECT_EQ(Place<StdCtrls::TMemo>(160, 8)->Lines()->Text(), "Memo1\r\n");
  EXPECT_EQ(Place<ExtCtrls::TPanel>(160, 120)->Caption(), "Panel1");
  // A caption that shows the name follows it.
  designer->RenameSelection("Status");
  EXPECT_EQ(Find<ExtCtrls::TPanel>("Status")->Caption(), "Status");
}

TEST_F(FormDesignerTest, RenamingRefusesTakenNamesAndNonIdentifiers) {
  Place<ExtCtrls::TPanel>(0, 0);
  Classes::TComponent* second = Place<ExtCtrls::TPanel>(0, 200);
  EXPECT_THROW(designer->RenameSelection("panel1"), SysUtils::Exception);
  EXPECT_THROW(designer->RenameSelection("Form1"), SysUtils::Exception);
  EXPECT_THROW(designer->RenameSelection("2nd"), SysUtils::Exception);
  EXPECT_EQ(second->Name(), "Panel2");
  designer->RenameSelection("Status");
  EXPECT_EQ(second->Name(), "Status");
}

TEST_F(FormDesignerTest, ContainersHoldWhatIsPlacedOnThemAndTheFileNestsIt) {
  auto* pages = Place<ComCtrls::TPageControl>(8, 8, 400, 300);
  auto* page = static_cast<ComCtrls::TTabSheet*>(designer->NewPage());
  ASSERT_EQ(page->PageControl(), pages);
  EXPECT_EQ(page->Caption(), "TabSheet1");
  // Into the page at the point placed: the page lies 2 and 21 pixels into the control.
  auto* panel = Place<ExtCtrls::TPanel>(8 + 2 + 16, 8 + 21 + 16, 240, 160);
  EXPECT_EQ(panel->Parent(), page);
  EXPECT_EQ(panel->BoundsRect(), Windows::Bounds(16, 16, 240, 160));
  auto* button = Place<StdCtrls::TButton>(8 + 2 + 16 + 24, 8 + 21 + 16 + 40);
  EXPECT_EQ(button->Parent(), panel);
  EXPECT_EQ(button->Left(), 24);
  // A component that is no control goes to the form, where it was dropped.
  auto* menu = Place<Menus::TPopupMenu>(100, 100);
  EXPECT_EQ(menu->GetParentComponent(), nullptr);
  // Moving the panel moves what it holds.
  designer->Select(panel);
  designer->MoveSelection(8, 0);
  EXPECT_EQ(button->Left(), 24);
  EXPECT_EQ(button->Parent(), panel);

  std::string text = Text();
  EXPECT_NE(text.find("  object PageControl1: TPageControl\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    ActivePage = TabSheet1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    object TabSheet1: TTabSheet\r\n      Caption = 'TabSheet1'\r\n"
                      "      object Panel1: TPanel\r\n        Left = 24\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("        object Button1: TButton\r\n          Left = 24\r\n          Top = 40\r\n"), std::string::npos)
      << text;

  designer->NewForm();
  designer->LoadFromFile(files.back());
  auto* loaded = Find<StdCtrls::TButton>("Button1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Parent(), Find<ExtCtrls::TPanel>("Panel1"));
  EXPECT_EQ(Find<ExtCtrls::TPanel>("Panel1")->Parent(), Find<ComCtrls::TTabSheet>("TabSheet1"));
  EXPECT_EQ(Find<ComCtrls::TPageControl>("PageControl1")->ActivePage(), Find<ComCtrls::TTabSheet>("TabSheet1"));
}

TEST_F(FormDesignerTest, FormFilesKeepTheComponentsInTheirOrderTheHandlersAndNotTheDesignersOwnParts) {
  auto* edit = Place<StdCtrls::TEdit>(8, 8, 100, 21);
  Place<Menus::TPopupMenu>(152, 8);
  Place<StdCtrls::TButton>(8, 48);
  designer->SetEventHandler(edit, "OnChange", "Edit1Change");
  designer->SetEventHandler(designer->Form(), "OnCreate", "FormCreate");
  EXPECT_THROW(designer->SetEventHandler(edit, "OnExit", "not a name"), SysUtils::Exception);
  designer->Form()->Show();  // shown while designed: the file keeps the form's own Visible

  std::string text = TempFile("designed.dfm");
  designer->SaveToFile(text, true);
  EXPECT_FALSE(designer->Modified());
  std::string written = ReadFile(text);
  // The form's class is named after it, as the classic designers write it.
  EXPECT_EQ(written.rfind("object Form1: TForm1\r\n", 0), 0u) << written;
  EXPECT_NE(written.find("  OnCreate = FormCreate\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("    OnChange = Edit1Change\r\n"), std::string::npos) << written;
  // In the order they were made, the menu between the controls.
  std::size_t editAt = written.find("  object Edit1: TEdit\r\n"), menuAt = written.find("  object PopupMenu1: TPopupMenu\r\n"),
              buttonAt = written.find("  object Button1: TButton\r\n");
  EXPECT_TRUE(editAt < menuAt && menuAt < buttonAt) << written;
  // A component that is no control keeps the place of its icon.
  EXPECT_NE(written.find("  object PopupMenu1: TPopupMenu\r\n    Left = 152\r\n    Top = 8\r\n"), std::string::npos)
      << written;
  EXPECT_EQ(written.find("Visible"), std::string::npos) << written;
  EXPECT_EQ(written.find("TGrabHandle"), std::string::npos) << written;

  std::string binary = TempFile("designed-binary.dfm");
  designer->SaveToFile(binary, false);
  EXPECT_EQ(ReadFile(binary).substr(0, 2), "\xFF\x0A");

  designer->NewForm();
  EXPECT_EQ(designer->Form()->ComponentCount(), 0);
  designer->LoadFromFile(binary);
  EXPECT_FALSE(designer->TextFormat());
  Classes::TComponent* loaded = designer->Form()->FindComponent("Edit1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsDesigning());
  EXPECT_EQ(designer->EventHandler(loaded, "OnChange"), "Edit1Change");
  EXPECT_EQ(designer->EventHandler(designer->Form(), "OnCreate"), "FormCreate");
  Classes::TComponent* menu = designer->Form()->FindComponent("PopupMenu1");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->DesignInfo(), (8 << 16) | 152);

  // Written again from what was read, the text is the same.
  std::string again = TempFile("again.dfm");
  designer->SaveToFile(again, true);
  EXPECT_EQ(ReadFile(again), written);
}

// Saving an unchanged form writes the bytes it was read from: the TabOrder of a control
// beside panels and non-visual components' icons stays its place among its parent's own.
TEST_F(FormDesignerTest, OpenAndSaveOfAnUnchangedFormWritesTheSameTabOrders) {
  auto* grid = Place<DBGrids::TDBGrid>(8, 200, 200, 100);
  auto* left = Place<ExtCtrls::TPanel>(8, 8, 100, 100);
  Place<StdCtrls::TButton>(16, 16);  // into the panel
  Place<StdCtrls::TEdit>(16, 48, 60, 21);
  Place<Menus::TPopupMenu>(300, 8);
  Place<ExtCtrls::TPanel>(120, 8, 100, 100);
  Place<StdCtrls::TEdit>(240, 8, 60, 21);
  // The grid goes before the panels, as the user sets it.
  designer->Select(grid);
  grid->SetTabOrder(1);
  EXPECT_EQ(grid->TabOrder(), 1);
  EXPECT_EQ(left->TabOrder(), 0);
  std::string first = Text();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    designer->NewForm();
    designer->LoadFromFile(files.back());
    std::string again = Text();
    EXPECT_EQ(again, first);
  }
  // 0..n-1 within each parent.
  for (Controls::TWinControl* parent : {static_cast<Controls::TWinControl*>(designer->Form()),
                                        static_cast<Controls::TWinControl*>(Find<ExtCtrls::TPanel>("Panel1"))}) {
    std::vector<int> orders;
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* w = dynamic_cast<Controls::TWinControl*>(parent->Controls(i)); w && w->Owner() == designer->Form())
        orders.push_back(w->TabOrder());
    std::sort(orders.begin(), orders.end());
    for (std::size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i], static_cast<int>(i)) << parent->Name();
  }
  EXPECT_EQ(Find<DBGrids::TDBGrid>("DBGrid1")->TabOrder(), 1);
  EXPECT_NE(first.find("  object DBGrid1: TDBGrid\r\n"), std::string::npos) << first;
}

TEST_F(FormDesignerTest, AFileThatFailsToLoadLeavesTheFormAsItWas) {
  Place<ExtCtrls::TPanel>(0, 0, 50, 50);
  Forms::TForm* form = designer->Form();
  std::string bad = TempFile("bad.dfm");
  std::ofstream(bad) << "object Form1: TForm\r\n  object X: TNoSuchClass\r\n  end\r\nend\r\n";
  EXPECT_THROW(designer->LoadFromFile(bad), SysUtils::Exception);
  EXPECT_EQ(designer->Form(), form);
  EXPECT_NE(form->FindComponent("Panel1"), nullptr);
  EXPECT_THROW(designer->LoadFromFile(TempFile("missing.dfm")), SysUtils::Exception);
  EXPECT_TRUE(designer->Modified());
}

TEST_F(FormDesignerTest, EveryStepUndoesAndRedoesAndTheSavedStateIsUnmodified) {
  std::string saved = TempFile("steps.dfm");
  auto* button = Place<StdCtrls::TButton>(8, 8);
  designer->SaveToFile(saved, true);
  EXPECT_FALSE(designer->Modified());
  // Moved, resized, a property set, another placed, the first deleted: five steps.
  designer->MoveSelection(16, 0);
  designer->Modify();
  designer->ResizeSelection(0, 8);
  designer->Modify();
  button->SetCaption("Go");
  designer->Modify();
  designer->Modify();  // nothing changed: no step
  Place<StdCtrls::TEdit>(8, 80);
  designer->Select(Find<StdCtrls::TButton>("Button1"));
  designer->DeleteSelection();
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1"), nullptr);
  EXPECT_TRUE(designer->Modified());

  designer->Undo();  // the deletion
  ASSERT_NE(Find<StdCtrls::TButton>("Button1"), nullptr);
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1")->Caption(), "Go");
  designer->Undo();  // the edit placed
  EXPECT_EQ(Find<StdCtrls::TEdit>("Edit1"), nullptr);
  designer->Undo();
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1")->Caption(), "Button1");
  designer->Undo();
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1")->Height(), 25);
  EXPECT_TRUE(designer->Modified());
  designer->Undo();
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1")->Left(), 8);
  // Down to the state saved: unmodified again.
  EXPECT_FALSE(designer->Modified());
  designer->Undo();
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1"), nullptr);
  EXPECT_FALSE(designer->CanUndo());
  EXPECT_TRUE(designer->Modified());
  for (int i = 0; i < 6; ++i) designer->Redo();
  EXPECT_FALSE(designer->CanRedo());
  EXPECT_EQ(Find<StdCtrls::TButton>("Button1"), nullptr);
  EXPECT_NE(Find<StdCtrls::TEdit>("Edit1"), nullptr);
  // A new step after undoing drops the steps that were undone.
  designer->Undo();
  Place<ExtCtrls::TPanel>(200, 200);
  EXPECT_FALSE(designer->CanRedo());
}

TEST_F(FormDesignerTest, CopiedComponentsAreFormTextAndPasteWithNewNamesAndTheirReferences) {
  auto* table = Place<SQLiteDB::TSQLiteTable>(200, 8);
  auto* source = Place<DB::TDataSource>(240, 8);
  auto* outside = Place<SQLiteDB::TSQLiteDatabase>(280, 8);
  source->SetDataSet(table);
  table->SetDatabase(outside);
  auto* panel = Place<ExtCtrls::TPanel>(8, 8, 160, 80);
  Place<StdCtrls::TButton>(24, 24);
  designer->SetEventHandler(source, "OnDataChange", "SourceChange");
  designer->Select(table);
  designer->ToggleSelected(source);
  designer->ToggleSelected(panel);
  std::string text = designer->CopySelection();
  EXPECT_EQ(text.rfind("object SQLiteTable1: TSQLiteTable\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("object DataSource1: TDataSource\r\n  DataSet = SQLiteTable1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  OnDataChange = SourceChange\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  object Button1: TButton\r\n"), std::string::npos) << text;

  // Into the same form: new names, the copy's reference to the copied table, the one to the
  // database that is there kept.
  designer->Select(nullptr);
  designer->Paste(text);
  auto* table2 = Find<SQLiteDB::TSQLiteTable>("SQLiteTable2");
  auto* source2 = Find<DB::TDataSource>("DataSource2");
  ASSERT_TRUE(table2 && source2);
  EXPECT_EQ(source2->DataSet(), table2);
  EXPECT_EQ(table2->Database(), Find<SQLiteDB::TSQLiteDatabase>("SQLiteDatabase1"));
  EXPECT_EQ(designer->EventHandler(source2, "OnDataChange"), "SourceChange");
  ASSERT_NE(Find<StdCtrls::TButton>("Button2"), nullptr);
  EXPECT_EQ(Find<StdCtrls::TButton>("Button2")->Parent(), Find<ExtCtrls::TPanel>("Panel2"));
  EXPECT_EQ(designer->SelectionList().size(), 3u);
  designer->Undo();
  EXPECT_EQ(Find<DB::TDataSource>("DataSource2"), nullptr);

  // Into another form: the names as they were; a reference to what is not there goes.
  designer->NewForm();
  auto* target = Place<ExtCtrls::TPanel>(8, 8, 300, 200);
  designer->Select(target);
  designer->Paste(text);
  ASSERT_NE(Find<SQLiteDB::TSQLiteTable>("SQLiteTable1"), nullptr);
  EXPECT_EQ(Find<SQLiteDB::TSQLiteTable>("SQLiteTable1")->Database(), nullptr);
  EXPECT_EQ(Find<DB::TDataSource>("DataSource1")->DataSet(), Find<SQLiteDB::TSQLiteTable>("SQLiteTable1"));
  // The controls go into the selected container, the others to the form. The form was made
  // again: its panel is a new one.
  EXPECT_EQ(Find<ExtCtrls::TPanel>("Panel2")->Parent(), Find<ExtCtrls::TPanel>("Panel1"));
  EXPECT_EQ(Find<DB::TDataSource>("DataSource1")->GetParentComponent(), nullptr);

  EXPECT_THROW(designer->Paste("not a form"), SysUtils::Exception);
  EXPECT_THROW(designer->Paste("object X: TNoSuchClass\r\nend\r\n"), SysUtils::Exception);
}

TEST_F(FormDesignerTest, SeveralSelectedAlignAndSizeByTheFirst) {
  auto* first = Place<StdCtrls::TButton>(40, 8, 80, 24);
  auto* second = Place<StdCtrls::TButton>(16, 48, 120, 32);
  auto* third = Place<StdCtrls::TButton>(64, 96);
  designer->Select(first);
  designer->ToggleSelected(second);
  designer->ToggleSelected(third);
  ASSERT_EQ(designer->SelectionList().size(), 3u);
  designer->AlignSelection(FormDesigner::akLefts);
  EXPECT_EQ(second->Left(), 40);
  EXPECT_EQ(third->Left(), 40);
  designer->AlignSelection(FormDesigner::akRights);
  EXPECT_EQ(second->Left() + second->Width(), 120);
  designer->SizeSelection(FormDesigner::szBoth);
  EXPECT_EQ(second->BoundsRect(), Windows::Bounds(second->Left(), 48, 80, 24));
  EXPECT_EQ(third->Width(), 80);
  // Moved together, by the same distance.
  designer->MoveSelection(8, 8);
  EXPECT_EQ(first->Top(), 16);
  EXPECT_EQ(third->Top(), 104);
  // Shift+click again takes one out; one of another container starts a selection anew.
  designer->ToggleSelected(second);
  EXPECT_EQ(designer->SelectionList().size(), 2u);
  auto* panel = Place<ExtCtrls::TPanel>(200, 200, 160, 80);
  auto* inside = Place<StdCtrls::TButton>(216, 216);
  designer->Select(first);
  designer->ToggleSelected(inside);
  EXPECT_EQ(designer->SelectionList(), std::vector<Classes::TComponent*>{inside});
  // Escape goes to the container, Tab through the form's components in their order.
  designer->SelectParent();
  EXPECT_EQ(designer->Selection(), panel);
  designer->SelectNext(true);
  EXPECT_EQ(designer->Selection(), inside);
  designer->SelectNext(true);
  EXPECT_EQ(designer->Selection(), first);
  designer->SelectNext(false);
  EXPECT_EQ(designer->Selection(), inside);
}

TEST_F(FormDesignerTest, NewHandlersAreNamedAfterTheComponentAndTheEvent) {
  auto* button = Place<StdCtrls::TButton>(8, 8);
  EXPECT_EQ(designer->DefaultHandlerName(button, "OnClick"), "Button1Click");
  EXPECT_EQ(designer->DefaultHandlerName(designer->Form(), "OnCreate"), "FormCreate");
  auto* menu = Place<Menus::TPopupMenu>(100, 100);
  auto* item = new Menus::TMenuItem(designer->Form());
  item->SetName("N1");
  menu->Items()->Add(item);
  designer->Added(item);
  item->SetCaption("&Next record");
  designer->NameAfterCaption(item);
  EXPECT_EQ(item->Name(), "Nextrecord1");
  item->SetCaption("Other");
  designer->NameAfterCaption(item);  // named once
  EXPECT_EQ(item->Name(), "Nextrecord1");
}

TEST_F(FormDesignerTest, EveryComponentIsSelectedByClickingItAlsoALabel) {
  auto* label = Place<StdCtrls::TLabel>(16, 16);
  auto* button = Place<StdCtrls::TButton>(16, 80);
  Forms::TForm* form = designer->Form();
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
  QWidget* surface = form->QtSide().Surface();
  auto click = [&](int X, int Y) {
    QWidget* at = surface->childAt(X, Y);
    QWidget* target = at ? at : surface;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(surface, QPoint(X, Y)));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    click(20, 20);
    EXPECT_EQ(designer->Selection(), label);
    click(20, 84);
    EXPECT_EQ(designer->Selection(), button);
    click(400, 300);
    EXPECT_EQ(designer->Selection(), nullptr);
  }
}

// The inspector as the designer's window joins them: its typing is applied before the
// designer does anything else.
class InspectorTest : public FormDesignerTest {
protected:
  InspectorTest() {
    window = std::make_unique<Forms::TForm>(nullptr);
    window->SetBounds(0, 0, 300, 500);
    grid = new PropertyGrid::TPropertyGrid(window.get(), *designer);
    grid->SetBounds(0, 0, 300, 500);
    grid->SetParent(window.get());
    grid->OnError = [this](const std::string& Message) { errors.push_back(Message); };
    designer->OnFlushEdits = [this] { return grid->ApplyPending(); };
    designer->OnSelectionChanged = [this] { grid->Reload(); };
    designer->OnTargetsGone = [this] { grid->Forget(); };
  }
  ~InspectorTest() override {
    designer->OnFlushEdits = nullptr;
    designer->OnSelectionChanged = nullptr;
    designer->OnTargetsGone = nullptr;
  }
  void Type(const char* Path, const std::string& Text) {
    int row = grid->IndexOfRow(Path);
    ASSERT_GE(row, 0) << Path;
    grid->EditRow(row);
    grid->SetEditText(Text);
  }
  std::unique_ptr<Forms::TForm> window;
  PropertyGrid::TPropertyGrid* grid;
  std::vector<std::string> errors;
};

TEST_F(InspectorTest, TypingLeftByAnotherSelectionOrBySaveIsSet) {
  auto* first = Place<StdCtrls::TButton>(8, 8);
  auto* second = Place<StdCtrls::TButton>(8, 48);
  std::string saved = TempFile("typed.dfm");
  designer->SaveToFile(saved, true);
  designer->Select(first);
  Type("Caption", "Typed");
  designer->Select(second);  // as a click on the form does
  EXPECT_EQ(first->Caption(), "Typed");
  EXPECT_TRUE(designer->Modified());
  EXPECT_EQ(designer->Selection(), second);
  Type("Caption", "Saved too");
  designer->SaveToFile(saved, true);
  EXPECT_NE(ReadFile(saved).find("Caption = 'Saved too'"), std::string::npos);
  EXPECT_FALSE(designer->Modified());
  // Refused: the message, and the selection stays where the typing is.
  Type("Tag", "12x");
  designer->Select(first);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'12x' is not a valid integer value");
  EXPECT_EQ(designer->Selection(), second);
  EXPECT_EQ(second->Tag(), 0);
  // Undo comes after the typing, which it takes back.
  Type("Caption", "Undone");
  designer->Undo();  // the form is made again: its components are new ones
  EXPECT_EQ(Find<StdCtrls::TButton>("Button2")->Caption(), "Saved too");
}

// What goes while one of its rows is being typed in: the typing is set first, then the
// inspector lets go of it (the asan build sees a row read after its object went).
TEST_F(InspectorTest, WhatIsDeletedWhileItsRowIsTypedInIsLetGo) {
  auto* button = Place<StdCtrls::TButton>(8, 8);
  auto* menu = Place<Menus::TMainMenu>(100, 100);
  auto* dbGrid = Place<DBGrids::TDBGrid>(8, 40, 300, 120);
  designer->Select(button);
  Type("Caption", "Going");
  designer->DeleteSelection();
  EXPECT_EQ(designer->Form()->FindComponent("Button1"), nullptr);
  EXPECT_EQ(grid->TargetName(), designer->Form()->Name());
  // A menu's item, deleted in the menu editor.
  ComponentEditors::TMenuEditor menuEditor(nullptr, *designer, *menu);
  menuEditor.Command(ComponentEditors::TMenuEditor::cmAdd);
  ASSERT_EQ(menu->Items()->Count(), 1);
  Menus::TMenuItem* item = menu->Items()->Items(0);
  menuEditor.List()->SetItemIndex(menuEditor.LineOfItem(item));
  designer->Select(item);
  Type("Caption", "Gone");
  menuEditor.Command(ComponentEditors::TMenuEditor::cmDelete);
  EXPECT_EQ(menu->Items()->Count(), 0);
  EXPECT_EQ(designer->Selection(), menu);
  // A grid's column, deleted in the columns editor.
  dbGrid->Columns()->Add();
  ComponentEditors::TCollectionEditor columnsEditor(nullptr, *designer, *dbGrid, "Columns");
  columnsEditor.List()->SetItemIndex(0);
  designer->InspectItem(dbGrid, "Columns", 0);
  Type("FieldName", "gone");
  columnsEditor.Command(ComponentEditors::TCollectionEditor::cmDelete);
  EXPECT_EQ(dbGrid->Columns()->Count(), 0);
  EXPECT_EQ(designer->Selection(), dbGrid);
  EXPECT_TRUE(errors.empty());
}

TEST_F(InspectorTest, SeveralComponentsShowWhatTheyShareAndTakeAValueEach) {
  auto* button = Place<StdCtrls::TButton>(8, 8);
  auto* edit = Place<StdCtrls::TEdit>(8, 48);
  designer->Select(button);
  designer->ToggleSelected(edit);
  EXPECT_LT(grid->IndexOfRow("Name"), 0);
  EXPECT_LT(grid->IndexOfRow("Caption"), 0);  // the edit box has none
  ASSERT_GE(grid->IndexOfRow("Enabled"), 0);
  EXPECT_EQ(grid->TargetName(), "2 components");
  EXPECT_TRUE(grid->ApplyText(grid->IndexOfRow("Enabled"), "False"));
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(edit->Enabled());
  // One step for both.
  designer->Undo();
  EXPECT_TRUE(Find<StdCtrls::TButton>("Button1")->Enabled());
  EXPECT_TRUE(Find<StdCtrls::TEdit>("Edit1")->Enabled());
}

TEST_F(InspectorTest, PartsFoldOutAndASetsListStaysOpenWhileItsElementsAreToggled) {
  auto* dbGrid = Place<DBGrids::TDBGrid>(8, 8, 300, 120);
  designer->Select(dbGrid);
  EXPECT_LT(grid->IndexOfRow("Font.Name"), 0);
  grid->SetExpanded("Font", true);
  EXPECT_GE(grid->IndexOfRow("Font.Name"), 0);
  grid->SetExpanded("Font", false);
  EXPECT_LT(grid->IndexOfRow("Font.Name"), 0);

  int row = grid->IndexOfRow("Options");
  ASSERT_GE(row, 0);
  grid->EditRow(row);
  grid->DropDown();
  ASSERT_FALSE(grid->Choices().empty());
  EXPECT_EQ(grid->Choices()[0], "dgEditing");
  DBGrids::TDBGridOptions before = dbGrid->Options();
  grid->Choose(0);  // dgEditing off
  EXPECT_FALSE(dbGrid->Options().Contains(DBGrids::dgEditing));
  // Still open: the next element is a click away.
  ASSERT_FALSE(grid->Choices().empty());
  grid->Choose(12);  // dgMultiSelect on
  EXPECT_TRUE(dbGrid->Options().Contains(DBGrids::dgMultiSelect));
  EXPECT_EQ(dbGrid->Options(), before - DBGrids::TDBGridOptions{DBGrids::dgEditing} + DBGrids::TDBGridOptions{DBGrids::dgMultiSelect});
  // Colours are listed with their swatches, by name.
  grid->EditRow(grid->IndexOfRow("Color"));
  grid->DropDown();
  EXPECT_NE(std::find(grid->Choices().begin(), grid->Choices().end(), "clBtnFace"), grid->Choices().end());
}

// A column's own editors (pick list, button, read-only, the rows of its list) are set in the
// inspector, the pick list in the string list editor; the grid's extra options are a set
// with the newest among them; all of it goes into the form file.
TEST_F(InspectorTest, AColumnsEditorsAndTheGridsExtraOptionsAreSetAndStored) {
  auto* dbGrid = Place<DBGrids::TDBGrid>(8, 8, 300, 120);
  dbGrid->Columns()->Add()->SetFieldName("name");
  designer->InspectItem(dbGrid, "Columns", 0);
  EXPECT_EQ(grid->TargetName(), dbGrid->Name() + ".Columns[0]");
  grid->EditRow(grid->IndexOfRow("ButtonStyle"));
  grid->DropDown();
  EXPECT_EQ(grid->Choices(), (std::vector<std::string>{"cbsAuto", "cbsEllipsis", "cbsNone"}));
  grid->Choose(1);
  EXPECT_EQ(dbGrid->Columns()->Items(0)->ButtonStyle(), DBGrids::cbsEllipsis);
  EXPECT_TRUE(grid->ApplyText(grid->IndexOfRow("ReadOnly"), "True"));
  EXPECT_TRUE(grid->ApplyText(grid->IndexOfRow("DropDownRows"), "4"));
  // The alignment by its names, as the form file has them, not as a number.
  int alignment = grid->IndexOfRow("Alignment");
  EXPECT_EQ(grid->RowText(alignment), "taLeftJustify");
  grid->EditRow(alignment);
  grid->DropDown();
  EXPECT_EQ(grid->Choices(), (std::vector<std::string>{"taLeftJustify", "taRightJustify", "taCenter"}));
  EXPECT_TRUE(grid->ApplyText(alignment, "taCenter"));
  EXPECT_EQ(dbGrid->Columns()->Items(0)->Alignment(), Classes::taCenter);
  grid->EditStrings = [](Classes::TStrings& Lines) {
    Lines.Add("Anna");
    Lines.Add("Bob");
    return true;
  };
  grid->EditRow(grid->IndexOfRow("PickList"));
  grid->DropDown();
  EXPECT_EQ(dbGrid->Columns()->Items(0)->PickList()->Strings().Text(), "Anna\r\nBob\r\n");
  EXPECT_TRUE(dbGrid->Columns()->Items(0)->ReadOnly());
  EXPECT_EQ(dbGrid->Columns()->Items(0)->DropDownRows(), 4);

  designer->Select(dbGrid);
  grid->EditRow(grid->IndexOfRow("ExtraOptions"));
  grid->DropDown();
  ASSERT_EQ(grid->Choices().size(), 8u);
  EXPECT_EQ(grid->Choices().back(), "dgxTitleSort");
  grid->Choose(7);
  grid->Choose(0);
  EXPECT_EQ(dbGrid->ExtraOptions(), (DBGrids::TDBGridExtraOptions{DBGrids::dgxMemoCells, DBGrids::dgxTitleSort}));
  std::string saved = TempFile("column-editors.dfm");
  designer->SaveToFile(saved, true);
  std::string text = ReadFile(saved);
  for (const char* stored : {"ExtraOptions = [dgxMemoCells, dgxTitleSort]", "ButtonStyle = cbsEllipsis",
                             "DropDownRows = 4", "PickList.Strings = (", "'Anna'", "ReadOnly = True",
                             "Alignment = taCenter"})
    EXPECT_NE(text.find(stored), std::string::npos) << stored << " in\n" << text;
  EXPECT_TRUE(errors.empty());
}

TEST_F(InspectorTest, ADoubleClickOnAnEventNamesItsNewHandler) {
  auto* button = Place<StdCtrls::TButton>(8, 8);
  designer->Select(button);
  grid->SetShowingEvents(true);
  grid->EditRow(grid->IndexOfRow("OnClick"));
  grid->DblClick();
  EXPECT_EQ(designer->EventHandler(button, "OnClick"), "Button1Click");
  designer->Select(nullptr);
  grid->EditRow(grid->IndexOfRow("OnCreate"));
  grid->DblClick();
  EXPECT_EQ(designer->EventHandler(designer->Form(), "OnCreate"), "FormCreate");
}

}  // namespace
