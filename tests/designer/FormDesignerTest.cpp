// FormDesigner: components placed on the design form, named, deleted, and the form files
// written and read with the handler names the designer keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ExtCtrls.h"
#include "FormDesigner.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "Vcl40.h"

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
    // The designer goes before its files are removed. Removal ignores failures, since a path may
    // have been handed out without a file ever being written to it, as with missing.dfm.
    designer.reset();
    for (const std::string& f : files) std::remove(f.c_str());
  }
  // The path is noted before the file exists, so the destructor removes it even when an ASSERT
  // ends the test early. The result is a copy, which stays valid when files grows.
  std::string TempFile(const char* Name) {
    files.push_back(::testing::TempDir() + Name);
    return files.back();
  }

  // Must stay the first member: it is then constructed before the designer and destroyed after it,
  // so the units are running for as long as the designer exists.
  System::TInitialization units{Vcl40::PackageInfo()};
  std::unique_ptr<FormDesigner::TFormDesigner> designer;
  std::vector<std::string> files;
};

TEST_F(FormDesignerTest, PlacedComponentsAreTheFormsInDesignStateAndNamedUniquely) {
  Forms::TForm* form = designer->Form();
  EXPECT_TRUE(form->IsDesigning());
  auto* panel = designer->Place(ExtCtrls::TPanel::StaticClassInfo(), Windows::Rect(10, 20, 110, 70));
  auto* menu = designer->Place(Menus::TPopupMenu::StaticClassInfo(), Windows::Rect(200, 10, 200, 10));
  auto* second = designer->Place(ExtCtrls::TPanel::StaticClassInfo(), Windows::Rect(10, 100, 10, 100));
  // Numbers are counted for each class: the menu placed between the two panels doesn't make the
  // second one Panel3.
  EXPECT_EQ(panel->Name(), "Panel1");
  EXPECT_EQ(second->Name(), "Panel2");
  EXPECT_EQ(menu->Name(), "PopupMenu1");
  for (Classes::TComponent* c : {panel, menu, second}) {
    EXPECT_EQ(c->Owner(), form);
    EXPECT_TRUE(c->IsDesigning());
  }
  auto* p = static_cast<ExtCtrls::TPanel*>(panel);
  EXPECT_EQ(p->Parent(), form);
  EXPECT_EQ(p->BoundsRect(), Windows::Rect(10, 20, 110, 70));
  // An empty rectangle places the control at its own size.
  EXPECT_EQ(static_cast<ExtCtrls::TPanel*>(second)->Width(), 185);
  // Placing also selects, so the last component placed is the current one. The renaming test
  // depends on this.
  EXPECT_EQ(designer->Selection(), second);
  EXPECT_TRUE(designer->Modified());

  designer->Select(panel);
  designer->DeleteSelection();
  EXPECT_EQ(form->FindComponent("Panel1"), nullptr);
  EXPECT_EQ(designer->Selection(), nullptr);
  // The lowest free number is used again: Panel2 still exists, yet the next panel would be Panel1.
  // Asking for the name places nothing, as the count of 2 below shows.
  EXPECT_EQ(designer->UniqueName(ExtCtrls::TPanel::StaticClassInfo()), "Panel1");
  designer->Select(nullptr);
  designer->DeleteSelection();  // the form itself stays
  EXPECT_EQ(designer->Form(), form);
  EXPECT_EQ(form->ComponentCount(), 2);
}

TEST_F(FormDesignerTest, RenamingRefusesTakenNamesAndNonIdentifiers) {
  designer->Place(ExtCtrls::TPanel::StaticClassInfo(), Windows::Rect(0, 0, 0, 0));
  Classes::TComponent* second = designer->Place(ExtCtrls::TPanel::StaticClassInfo(), Windows::Rect(0, 0, 0, 0));
  // The selection is the second panel. This name differs from Panel1 only in case, and the next
  // one belongs to the form itself; both count as taken.
  EXPECT_THROW(designer->RenameSelection("panel1"), SysUtils::Exception);
  EXPECT_THROW(designer->RenameSelection("Form1"), SysUtils::Exception);
  EXPECT_THROW(designer->RenameSelection("2nd"), SysUtils::Exception);
  EXPECT_EQ(second->Name(), "Panel2");
  designer->RenameSelection("Status");
  EXPECT_EQ(second->Name(), "Status");
}

TEST_F(FormDesignerTest, FormFilesKeepTheComponentsTheHandlersAndNotTheDesignersOwnParts) {
  auto* edit = designer->Place(StdCtrls::TEdit::StaticClassInfo(), Windows::Rect(8, 8, 108, 29));
  designer->Place(Menus::TPopupMenu::StaticClassInfo(), Windows::Rect(150, 8, 150, 8));
  designer->SetEventHandler(edit, "OnChange", "Edit1Change");
  designer->SetEventHandler(designer->Form(), "OnCreate", "FormCreate");
  EXPECT_THROW(designer->SetEventHandler(edit, "OnExit", "not a name"), SysUtils::Exception);
  designer->Form()->Show();  // shown while designed: the file keeps the form's own Visible

  std::string text = TempFile("designed.dfm");
  designer->SaveToFile(text, true);
  EXPECT_FALSE(designer->Modified());
  std::string written = ReadFile(text);
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // file begins.
  EXPECT_EQ(written.rfind("object Form1: TForm\r\n", 0), 0u) << written;
  EXPECT_NE(written.find("  OnCreate = FormCreate\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("  object Edit1: TEdit\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("    TabOrder = 0\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("    OnChange = Edit1Change\r\n"), std::string::npos) << written;
  // A component that is no control keeps the place of its icon.
  EXPECT_NE(written.find("  object PopupMenu1: TPopupMenu\r\n    Left = 150\r\n    Top = 8\r\n"), std::string::npos)
      << written;
  // Show was called above, yet the file must not carry the visibility that came from it.
  EXPECT_EQ(written.find("Visible"), std::string::npos) << written;
  EXPECT_EQ(written.find("TGrabHandle"), std::string::npos) << written;

  std::string binary = TempFile("designed-binary.dfm");
  designer->SaveToFile(binary, false);
  EXPECT_EQ(ReadFile(binary).substr(0, 2), "\xFF\x0A");

  // The empty form makes sure that whatever is found after loading came from the file.
  designer->NewForm();
  EXPECT_EQ(designer->Form()->ComponentCount(), 0);
  designer->LoadFromFile(binary);
  // LoadFromFile isn't told the format: it finds out from the file and TextFormat reports it.
  EXPECT_FALSE(designer->TextFormat());
  Classes::TComponent* loaded = designer->Form()->FindComponent("Edit1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsDesigning());
  EXPECT_EQ(designer->EventHandler(loaded, "OnChange"), "Edit1Change");
  EXPECT_EQ(designer->EventHandler(designer->Form(), "OnCreate"), "FormCreate");
  Classes::TComponent* menu = designer->Form()->FindComponent("PopupMenu1");
  ASSERT_NE(menu, nullptr);
  // Top is in the upper 16 bits and Left in the lower: 8 * 65536 + 150 = 524438.
  EXPECT_EQ(menu->DesignInfo(), (8 << 16) | 150);

  // Written again from what was read, the text is the same.
  std::string again = TempFile("again.dfm");
  designer->SaveToFile(again, true);
  // The first text was written before the trip through the binary file, so equality shows that the
  // binary form lost nothing the text holds.
  EXPECT_EQ(ReadFile(again), written);
}

TEST_F(FormDesignerTest, AFileThatFailsToLoadLeavesTheFormAsItWas) {
  // Also sets Modified, which has to survive both failed loads below.
  designer->Place(ExtCtrls::TPanel::StaticClassInfo(), Windows::Rect(0, 0, 50, 50));
  Forms::TForm* form = designer->Form();
  std::string bad = TempFile("bad.dfm");
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the load. The form's own line is valid; only the nested class is unknown.
  std::ofstream(bad) << "object Form1: TForm\r\n  object X: TNoSuchClass\r\n  end\r\nend\r\n";
  EXPECT_THROW(designer->LoadFromFile(bad), SysUtils::Exception);
  EXPECT_EQ(designer->Form(), form);
  EXPECT_NE(form->FindComponent("Panel1"), nullptr);
  EXPECT_THROW(designer->LoadFromFile(TempFile("missing.dfm")), SysUtils::Exception);
  EXPECT_TRUE(designer->Modified());
}

}  // namespace
