// ComCtrls: the page control and its pages read from and written to a form file, the pages'
// places and showing, and a click on a tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ComCtrls.h"
#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "StdCtrls.h"
#include "Vcl40.h"
#include "VclTestSupport.h"

namespace {

// The test loads this text and later expects the same text back, so its properties stand in the
// order the writer uses and none holds a value the writer would leave out. ActivePage names Second
// before that page has been read, so the reference can only be settled once the pages exist.
constexpr const char* PagesForm =
    "object PagesForm: TForm\r\n"
    "  Left = 40\r\n  Top = 40\r\n  Width = 400\r\n  Height = 300\r\n"
    "  object Pages: TPageControl\r\n    Left = 8\r\n    Top = 8\r\n    Width = 289\r\n    Height = 193\r\n"
    "    ActivePage = Second\r\n    TabOrder = 0\r\n    OnChange = Notify\r\n"
    "    object First: TTabSheet\r\n      Caption = 'First'\r\n    end\r\n"
    "    object Second: TTabSheet\r\n      Caption = 'Second'\r\n"
    "      object Go: TButton\r\n        Left = 8\r\n        Top = 8\r\n        Width = 75\r\n        Height = 25\r\n"
    "        Caption = 'Go'\r\n        TabOrder = 0\r\n      end\r\n    end\r\n  end\r\n"
    "end\r\n";

class TPagesForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    // Publishing Notify under its name is what lets the line OnChange = Notify in the form text
    // find the method.
    static const TypInfo::TClassInfo info =
        TypInfo::TPublish<TPagesForm>("TPagesForm", &Forms::TForm::StaticClassInfo()).Method<&TPagesForm::Notify>("Notify");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TForm::TForm;
  void Notify(System::TObject*) { ++Changes; }
  int Changes = 0;
};

}  // namespace

TEST(ComCtrlsTest, PagesHoldTheirControlsAndTheActiveOneShows) {
  // Declared first and so destroyed last: the units stay initialized until the form and the
  // streams are gone.
  System::TInitialization units(Vcl40::PackageInfo());
  Forms::Application.Get();
  TPagesForm form(nullptr);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(PagesForm));
  stream.SetPosition(0);
  form.LoadFromStream(stream);
  // A missing component and one of another class both give null here, so the single assertion
  // below covers both.
  auto* pages = dynamic_cast<ComCtrls::TPageControl*>(form.FindComponent("Pages"));
  auto* first = dynamic_cast<ComCtrls::TTabSheet*>(form.FindComponent("First"));
  auto* second = dynamic_cast<ComCtrls::TTabSheet*>(form.FindComponent("Second"));
  ASSERT_TRUE(pages && first && second);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), second);
  EXPECT_EQ(second->PageIndex(), 1);
  EXPECT_FALSE(first->Visible());
  EXPECT_TRUE(second->Visible());
  EXPECT_EQ(form.FindComponent("Go")->GetParentComponent(), second);
  // Each page fills the control below its tabs.
  EXPECT_EQ(second->BoundsRect(), pages->PageRect());
  EXPECT_EQ(pages->PageRect().Top, ComCtrls::TPageControl::TabHeight + 1);

  Classes::TMemoryStream out;
  Classes::WriteComponentToStream(form, out, true);
  // The form is read into a TPagesForm although the text says TForm, and the writer names the
  // class the object really has. Only that first line differs from the input.
  std::string expected = PagesForm;
  expected.replace(0, std::string("object PagesForm: TForm").size(), "object PagesForm: TPagesForm");
  EXPECT_EQ(std::string(out.DataString()), expected);

  // The user's click on the first tab shows its page and tells of the change.
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  // The rectangle is in the page control's own coordinates, the same ones the click on its surface
  // uses.
  Windows::TRect tab = pages->TabRect(0);
  QTest::mouseClick(pages->QtSide().Surface(), Qt::LeftButton, {}, QPoint(tab.Left + 4, tab.Top + 6));
  EXPECT_EQ(pages->ActivePage(), first);
  // The count runs from before loading, so 1 also shows that reading ActivePage from the form text
  // raised no OnChange.
  EXPECT_EQ(form.Changes, 1);
  EXPECT_TRUE(first->Visible());
  EXPECT_FALSE(second->Visible());

  // A page that goes leaves its place to the next; a hidden tab is skipped.
  second->SetTabVisible(false);
  // With Second hidden, the search forward from First goes round and ends at First itself.
  EXPECT_EQ(pages->FindNextPage(first, true), first);
  second->SetTabVisible(true);
  delete first;
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->ActivePage(), second);
  // The form owns the new page and frees it; belonging to the page control is a separate step.
  // Second has moved down to place 0, so the newcomer is appended at 1.
  auto* third = new ComCtrls::TTabSheet(&form);
  third->SetPageControl(pages);
  EXPECT_EQ(third->PageIndex(), 1);
  third->SetPageIndex(0);
  EXPECT_EQ(pages->Pages(0), third);
}
