// Menus: popup menus on real Qt menus, their items in form data, their captions.
#include <gtest/gtest.h>

#include <QApplication>

#include "FormData.h"
#include "FormsQt.h"
#include "MenusQt.h"
#include "Vcl40.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;

// One form owns the popup and every item, while Add builds the menu tree separately. The test
// opens the menu, clicks an item, writes the form out, reads it into a second form and finally
// deletes the original popup.
TEST(MenusTest, PopupOpensAtThePointAndItemsClickAfterTheMenuCloses) {
  // Declared before both forms, so it is destroyed after them and the units stay initialised for
  // as long as either form lives.
  System::TInitialization units(Vcl40::PackageInfo());  // the reader finds the menu classes
  Forms::Application.Get();
  Forms::TForm form(nullptr);
  TListener listener(nullptr);
  auto* popup = new Menus::TPopupMenu(&form);
  popup->SetName("PopupMenu1");
  // The same handler serves OnPopup here and OnClick below, so Notified counts both: 1 after
  // opening, 2 after the click. LastSender then shows that the second call came from the item.
  popup->SetOnPopup(System::MakeEvent<&TListener::Notify>(&listener));
  auto* show = new Menus::TMenuItem(&form);
  show->SetName("Show1");
  show->SetCaption("&Show");
  show->SetDefault(true);
  show->SetOnClick(System::MakeEvent<&TListener::Notify>(&listener));
  auto* line = new Menus::TMenuItem(&form);
  line->SetName("N1");
  line->SetCaption("-");
  auto* more = new Menus::TMenuItem(&form);
  more->SetName("More1");
  more->SetCaption("More");
  auto* deeper = new Menus::TMenuItem(&form);
  deeper->SetName("Deeper1");
  deeper->SetCaption("Deeper");
  more->Add(deeper);
  popup->Items()->Add(show);
  popup->Items()->Add(line);
  popup->Items()->Add(more);

  popup->Popup(140, 90);
  EXPECT_EQ(listener.Notified, 1);
  ASSERT_NE(Menus::QtMenu(*popup), nullptr);
  EXPECT_TRUE(Menus::QtMenu(*popup)->isVisible());
  EXPECT_EQ(Menus::QtMenu(*popup)->pos(), QPoint(140, 90));
  ASSERT_EQ(Menus::QtMenu(*popup)->actions().size(), 3);
  EXPECT_TRUE(Menus::QtMenu(*popup)->actions()[1]->isSeparator());
  ASSERT_NE(Menus::QtMenu(*popup)->actions()[2]->menu(), nullptr);  // a sub-menu with its item
  EXPECT_EQ(Menus::QtMenu(*popup)->actions()[2]->menu()->actions().size(), 1);
  Menus::QtMenu(*popup)->actions()[0]->trigger();
  EXPECT_EQ(listener.Notified, 1);  // queued until the loop runs
  QCoreApplication::processEvents();
  EXPECT_EQ(listener.Notified, 2);
  EXPECT_EQ(listener.LastSender, show);
  Menus::QtMenu(*popup)->hide();

  // In form data the items come below their menu.
  FormData::TFormObject data = Classes::WriteComponentData(form);
  ASSERT_EQ(data.Children.size(), 1u);
  // Nesting follows the menu tree, not ownership: the form owns four items, but only three appear
  // here, as Deeper1 lies under More1.
  ASSERT_EQ(data.Children[0].Children.size(), 3u);
  EXPECT_EQ(data.Children[0].Children[0].Name, "Show1");
  // OnClick was set too, yet it is not among the written properties.
  EXPECT_EQ(data.Children[0].Children[0].Properties.size(), 2u);  // Caption, Default
  ASSERT_EQ(data.Children[0].Children[2].Children.size(), 1u);
  EXPECT_EQ(data.Children[0].Children[2].Children[0].Name, "Deeper1");
  Forms::TForm copy(nullptr);
  copy.LoadFromData(data);
  auto* copied = dynamic_cast<Menus::TPopupMenu*>(copy.FindComponent("PopupMenu1"));
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->Items()->Count(), 3);
  EXPECT_EQ(copied->Items()->Items(0)->Caption(), "&Show");
  ASSERT_EQ(copied->Items()->Items(2)->Count(), 1);
  EXPECT_EQ(copied->Items()->Items(2)->Items(0)->Caption(), "Deeper");
  copied->Popup(10, 10);  // the copy's sub-menu goes with the copy, open
  delete popup;  // its items go with it
  // Zero means that the popup and all four items are gone, including Deeper1, which was added to
  // More1 and not to the popup itself.
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(MenusTest, CaptionsShowTheirWindows1252Characters) {
  Forms::Application.Get();
  Menus::TMenuItem item(nullptr);
  // A hex escape takes in every hex digit that follows it. The characters after these escapes, a
  // space or the q, are not hex digits, so each escape stays one byte.
  item.SetCaption("\x80 5 \x93quoted\x94 \xE8");
  EXPECT_EQ(Menus::QtAction(item)->text(), QString::fromUtf8("€ 5 “quoted” è"));
}

TEST(MenusTest, ShortCutsHaveTheirNamesAndChooseTheirItemsOfAMainMenu) {
  struct TCase {
    Menus::TShortCut ShortCut;
    const char* Text;
  } cases[] = {
      {Menus::ShortCut('S', Menus::scCtrl), "Ctrl+S"},
      {Menus::ShortCut('Z', Menus::scShift | Menus::scCtrl), "Shift+Ctrl+Z"},
      {Menus::ShortCut(Windows::VK_F11, 0), "F11"},
      {Menus::ShortCut(Windows::VK_DELETE, 0), "Del"},
      {Menus::ShortCut(Windows::VK_LEFT, Menus::scCtrl | Menus::scAlt), "Ctrl+Alt+Left"},
      {0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Menus::ShortCutToText(c.ShortCut), c.Text);
    EXPECT_EQ(Menus::TextToShortCut(c.Text), c.ShortCut);
  }
  EXPECT_EQ(Menus::TextToShortCut("ctrl+shift+z"), Menus::ShortCut('Z', Menus::scShift | Menus::scCtrl));
  EXPECT_EQ(Menus::TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(Menus::TextToShortCut("Hyper+Q"), 0);

  System::TInitialization units(Vcl40::PackageInfo());
  Forms::Application.Get();
  Forms::TForm form(nullptr);
  TListener listener(nullptr);
  auto* menu = new Menus::TMainMenu(&form);
  auto* file = new Menus::TMenuItem(&form);
  file->SetCaption("&File");
  auto* save = new Menus::TMenuItem(&form);
  save->SetCaption("&Save");
  save->SetShortCut(Menus::ShortCut('S', Menus::scCtrl));
  save->SetOnClick(System::MakeEvent<&TListener::Notify>(&listener));
  file->Add(save);
  menu->Items()->Add(file);
  QMenuBar* bar = Menus::QtMenuBar(*menu);
  ASSERT_EQ(bar->actions().size(), 1);
  ASSERT_NE(bar->actions()[0]->menu(), nullptr);
  EXPECT_EQ(bar->actions()[0]->menu()->actions()[0]->text(), "&Save\tCtrl+S");
  EXPECT_EQ(Menus::QtAction(*save)->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_TRUE(menu->IsShortCut(Menus::ShortCut('S', Menus::scCtrl)));
  EXPECT_EQ(listener.Notified, 1);
  file->SetEnabled(false);  // a disabled parent's items are out of reach
  EXPECT_FALSE(menu->IsShortCut(Menus::ShortCut('S', Menus::scCtrl)));
  EXPECT_FALSE(menu->IsShortCut(Menus::ShortCut('Q', Menus::scCtrl)));
  // An item goes below another, never below itself; its place among its siblings moves.
  auto* open = new Menus::TMenuItem(&form);
  file->Insert(0, open);
  EXPECT_EQ(save->MenuIndex(), 1);
  save->SetMenuIndex(0);
  EXPECT_EQ(file->IndexOf(save), 0);
  save->Add(file);
  EXPECT_EQ(save->Count(), 0);
  EXPECT_EQ(save->Menu(), menu);

  // The window that shows the bar may free it first, as a child of its own: the menu's
  // items go on without it.
  {
    QWidget holder;
    bar->setParent(&holder);
  }
  EXPECT_EQ(Menus::QtMenuBar(*menu), nullptr);
  delete open;
  EXPECT_EQ(file->Count(), 1);

  // In a designed form the shortcut is shown and chooses nothing.
  Forms::TForm designed(nullptr);
  designed.SetDesigning(true);
  auto* item = new Menus::TMenuItem(&designed);
  item->SetShortCut(Menus::ShortCut('S', Menus::scCtrl));
  EXPECT_TRUE(Menus::QtAction(*item)->shortcut().isEmpty());
}
