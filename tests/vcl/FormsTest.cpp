// Forms: the global and private application objects and the desktop's events reaching
// their handlers, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "ControlsQt.h"
#include "FormData.h"
#include "FormsQt.h"
#include "MenusQt.h"
#include "StdCtrls.h"
#include "Vcl40.h"
#include "Graphics.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;

// The process is active from its first active window on, and the offscreen platform never
// takes the focus away again: where an earlier test's window made it active, the desktop's
// word that it is not is given here first, and that of its activation after the form's.
TEST(FormsTest, ActivationAndDeactivationReachTheirHandlers) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  Forms::TForm form(nullptr);
  const bool activeBefore = qApp->applicationState() == Qt::ApplicationActive;
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  app->SetOnActivate(System::MakeEvent<&TListener::Activated>(&listener));
  app->SetOnDeactivate(System::MakeEvent<&TListener::Deactivated>(&listener));
  form.Show();
  form.Widget()->activateWindow();
  RunLoopFor(20);
  if (activeBefore) emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(listener.Log, "activate ");
  // The offscreen platform never takes the focus away again: the desktop's word is given here.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationHidden);  // still not active: no second call
  EXPECT_EQ(listener.Log, "activate deactivate ");
  app->SetOnActivate({});
  app->SetOnDeactivate({});
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST(FormsTest, PrivateApplicationTouchesNothingGlobal) {
  Forms::TApplication* global = Forms::Application.Get();
  Forms::TApplication own(nullptr);
  EXPECT_EQ(own.Handle(), 0u);
  EXPECT_TRUE(own.Icon()->Empty());
  EXPECT_EQ(own.Title(), "");
  EXPECT_EQ(own.HintColor(), Graphics::clInfoBk);
  EXPECT_EQ(own.HintPause(), 500);
  own.SetTitle("Private");
  EXPECT_NE(global->Title(), "Private");
  EXPECT_NE(global->Handle(), 0u);
  EXPECT_FALSE(global->Icon()->Empty());
}

TEST(FormsTest, DesktopEventsReachTheirHandlers) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  auto* form = app->CreateForm<Forms::TForm>();
  ASSERT_EQ(app->MainForm(), form);
  app->SetOnMinimize(System::MakeEvent<&TListener::Minimized>(&listener));
  app->SetOnRestore(System::MakeEvent<&TListener::Restored>(&listener));
  form->Show();
  RunLoopFor(20);
  // Once each, though the platform confirms each change again later.
  form->Widget()->showMinimized();
  RunLoopFor(50);
  form->Widget()->showNormal();
  RunLoopFor(50);
  EXPECT_EQ(listener.Log, "min restore ");

  app->SetOnIdle(System::MakeEvent<&TListener::Idle>(&listener));
  RunLoopFor(100);
  EXPECT_EQ(listener.Idles, 3);  // called again until it says it is done, then only when idle again

  listener.Log.clear();
  app->SetOnMessage(System::MakeEvent<&TListener::Message>(&listener));
  Windows::HWND wnd = Windows::AllocateHWnd([&](Messages::TMessage& M) { listener.Windowed(M); });
  Windows::PostMessageA(wnd, 2000, 0, 1);  // handled by OnMessage
  Windows::PostMessageA(wnd, 2001, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(listener.Log, "message:2000 message:2001 wnd:2001 ");
  Windows::DeallocateHWnd(wnd);

  listener.Log.clear();
  app->SetOnException(System::MakeEvent<&TListener::Failed>(&listener));
  Classes::CallHandlingExceptions(form, [] { throw SysUtils::Exception("Broken"); });
  EXPECT_EQ(listener.Log, "exception:Broken");
  // A handler that fails itself: its failure is shown, and nothing leaves the dispatcher.
  app->SetOnException(System::MakeEvent<&TListener::FailedAgain>(&listener));
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(Classes::CallHandlingExceptions(form, [] { throw SysUtils::Exception("Broken"); }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Again: Broken"), std::string::npos);

  listener.Log.clear();
  app->SetOnHint(System::MakeEvent<&TListener::Notify>(&listener));
  app->SetOnShowHint(System::MakeEvent<&TListener::ShowHint>(&listener));
  form->SetHint("Short|Long");
  QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), form->Widget()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(form->Widget(), &tip);
  EXPECT_EQ(app->Hint(), "Long");
  EXPECT_EQ(listener.Notified, 1);
  EXPECT_EQ(listener.Log, "show:Short ");
  EXPECT_EQ(listener.HintControl, form);
  app->SetShowHint(false);
  QCoreApplication::sendEvent(form->Widget(), &tip);
  EXPECT_EQ(listener.Log, "show:Short ");  // no hints at all
  app->SetShowHint(true);

  app->SetOnMinimize({});
  app->SetOnRestore({});
  app->SetOnIdle({});
  app->SetOnMessage({});
  app->SetOnException({});
  app->SetOnHint({});
  app->SetOnShowHint({});
  app->SetHint("");
  delete form;
  EXPECT_EQ(app->MainForm(), nullptr);
}

TEST(FormsTest, HandlersThatFailInTheEventLoopReachTheDefaultHandler) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  Forms::TForm form(nullptr);
  app->SetOnException(System::MakeEvent<&TListener::Failed>(&listener));
  app->SetOnHint(System::MakeEvent<&TListener::FailingHint>(&listener));
  form.SetHint("Short|Long");
  QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), form.Widget()->mapToGlobal(QPoint(5, 5)));
  EXPECT_NO_THROW(QCoreApplication::sendEvent(form.Widget(), &tip));
  EXPECT_EQ(listener.Log, "exception:Hint failed");

  listener.Log.clear();
  Windows::HWND wnd = Windows::AllocateHWnd([](Messages::TMessage&) { throw SysUtils::Exception("Posted failed"); });
  Windows::PostMessageA(wnd, 2002, 0, 0);
  EXPECT_NO_THROW(QCoreApplication::processEvents());
  EXPECT_EQ(listener.Log, "exception:Posted failed");
  Windows::DeallocateHWnd(wnd);
  app->SetOnException({});
  app->SetOnHint({});
  app->SetHint("");
}

// A window that is no control's (the tray icon's, a file dialog's) shows its own tip as it
// stands: no hint handler sees it, and the application's hint settings do not touch it.
TEST(FormsTest, TipsOfWindowsThatAreNoControlsAreNotTheApplicationsHints) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  const QColor desktopTip = QToolTip::palette().color(QPalette::ToolTipBase);
  // A control's hint first, in the application's HintColor.
  app->SetHintColor(Graphics::clYellow);
  Forms::TForm form(nullptr);
  form.SetHint("Form");
  form.Show();
  QHelpEvent formTip(QEvent::ToolTip, QPoint(5, 5), form.Widget()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(form.Widget(), &formTip);
  EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::yellow));
  app->SetOnHint(System::MakeEvent<&TListener::Notify>(&listener));
  app->SetOnShowHint(System::MakeEvent<&TListener::ShowHint>(&listener));
  app->SetHint("before");
  listener.Notified = 0;
  QWidget tray;
  tray.setToolTip(QStringLiteral("Open|Close"));
  tray.resize(16, 16);
  tray.show();
  for (bool showHint : {true, false}) {
    SCOPED_TRACE(showHint ? "ShowHint on" : "ShowHint off");
    app->SetShowHint(showHint);
    QToolTip::hideText();
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), tray.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&tray, &tip);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Open|Close"));
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), desktopTip);
    EXPECT_EQ(listener.Log, "");
    EXPECT_EQ(listener.Notified, 0);
    EXPECT_EQ(app->Hint(), "before");
  }
  QToolTip::hideText();
  app->SetShowHint(true);
  app->SetHintColor(Graphics::clInfoBk);
  app->SetOnHint({});
  app->SetOnShowHint({});
  app->SetHint("");
}

// A form minimised (and hidden to the tray, as the demo does) comes back in its normal
// state from Show and, for the main form, from the application's Restore.
TEST(FormsTest, ShowAndRestoreBringAMinimisedFormBackNormal) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  auto* form = app->CreateForm<Forms::TForm>();
  ASSERT_EQ(app->MainForm(), form);
  app->SetOnRestore(System::MakeEvent<&TListener::Restored>(&listener));
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "minimised and hidden" : "minimised");
    for (bool byRestore : {false, true}) {
      SCOPED_TRACE(byRestore ? "Application.Restore" : "Show");
      listener.Log.clear();
      form->Show();
      RunLoopFor(20);
      form->Widget()->showMinimized();
      RunLoopFor(50);
      ASSERT_TRUE(form->Minimized());
      if (hidden) form->Hide();
      if (byRestore)
        app->Restore();
      else
        form->Show();
      RunLoopFor(50);
      EXPECT_FALSE(form->Minimized());
      EXPECT_TRUE(form->Widget()->isVisible());
      EXPECT_TRUE(form->Visible());
      EXPECT_EQ(listener.Log, "restore ");
    }
  }
  app->SetOnRestore({});
  delete form;
  EXPECT_EQ(app->MainForm(), nullptr);
}

// A form's main menu: its bar above the client area, which keeps the controls' places and
// the form's size; stored as the form's Menu.
TEST(FormsTest, AMainMenuBarLiesAboveTheClientArea) {
  System::TInitialization units(Vcl40::PackageInfo());
  Forms::Application.Get();
  constexpr const char* text =
      "object MenuForm: TForm\r\n  Left = 40\r\n  Top = 40\r\n  Width = 300\r\n  Height = 200\r\n"
      "  Menu = MainMenu1\r\n"
      "  object Go: TButton\r\n    Left = 8\r\n    Top = 0\r\n    Width = 75\r\n    Height = 25\r\n"
      "    Caption = 'Go'\r\n    TabOrder = 0\r\n  end\r\n"
      "  object MainMenu1: TMainMenu\r\n    object File1: TMenuItem\r\n      Caption = '&File'\r\n"
      "      object Quit1: TMenuItem\r\n        Caption = '&Quit'\r\n        ShortCut = 16465\r\n      end\r\n"
      "    end\r\n  end\r\nend\r\n";
  Forms::TForm form(nullptr);
  Classes::TMemoryStream stream;
  stream.WriteBuffer(std::string_view(text));
  stream.SetPosition(0);
  form.LoadFromStream(stream);
  auto* menu = dynamic_cast<Menus::TMainMenu*>(form.FindComponent("MainMenu1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(form.Menu(), menu);
  QMenuBar* bar = Menus::QtMenuBar(*menu);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->parentWidget(), form.Widget());
  int barHeight = form.ClientOffset().Y;
  EXPECT_GT(barHeight, 10);
  // The client area starts below the bar: the button at the top of it, the window taller.
  auto* go = dynamic_cast<Controls::TWinControl*>(form.FindComponent("Go"));
  EXPECT_EQ(go->QtSide().Widget()->geometry().top(), barHeight);
  EXPECT_EQ(form.Height(), 200);
  EXPECT_EQ(form.Widget()->height(), 200 + barHeight);
  QPoint below = form.Widget()->mapToGlobal(QPoint(5, barHeight + 3));
  EXPECT_EQ(form.ScreenToClient({below.x(), below.y()}), (Windows::TPoint{5, 3}));
  // Written back with its Menu; without it the client area is the whole window again.
  FormData::TFormObject data = Classes::WriteComponentData(form);
  EXPECT_TRUE(FormData::FindProperty(data, "Menu").has_value());
  delete menu;
  EXPECT_EQ(form.Menu(), nullptr);
  EXPECT_EQ(form.ClientOffset().Y, 0);
  EXPECT_EQ(go->QtSide().Widget()->geometry().top(), 0);
  EXPECT_EQ(form.Widget()->height(), 200);
  // A menu without items shows no bar; its first item brings it.
  auto* empty = new Menus::TMainMenu(&form);
  form.SetMenu(empty);
  EXPECT_EQ(form.ClientOffset().Y, 0);
  auto* item = new Menus::TMenuItem(&form);
  item->SetCaption("&Edit");
  empty->Items()->Add(item);
  QCoreApplication::processEvents();
  EXPECT_EQ(form.ClientOffset().Y, barHeight);
  EXPECT_EQ(go->QtSide().Widget()->geometry().top(), barHeight);
}

// A wait lets clicks reach the one control named for it (a button that stops the wait),
// and no other.
TEST(FormsTest, ABusyWaitLetsTheMouseReachOnlyItsOwnControl) {
  TListener listener(nullptr);
  Forms::TForm form(nullptr);
  form.SetBounds(10, 10, 300, 100);
  auto* stop = new StdCtrls::TButton(&form);
  stop->SetParent(&form);
  stop->SetBounds(10, 10, 100, 30);
  stop->SetOnClick(System::MakeEvent<&TListener::Notify>(&listener));
  auto* other = new StdCtrls::TButton(&form);
  other->SetParent(&form);
  other->SetBounds(150, 10, 100, 30);
  other->SetOnClick(System::MakeEvent<&TListener::Notify>(&listener));
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Widget()));
  auto widgetOf = [](StdCtrls::TButton* Button) { return Button->QtSide().Widget(); };

  // As the window system clicks: at a point of the window, which hands the press on.
  QWindow* window = form.Widget()->windowHandle();
  auto clickWindow = [&](StdCtrls::TButton* Button) {
    QPoint at = widgetOf(Button)->mapTo(form.Widget()->window(), QPoint(5, 5));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  };

  Forms::SetBusyWaitControl(stop);
  Forms::BusyWaitStep();
  QTest::mouseClick(widgetOf(other), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  clickWindow(other);
  EXPECT_EQ(listener.Notified, 0);
  QTest::mouseClick(widgetOf(stop), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(listener.Notified, 1);
  EXPECT_EQ(listener.LastSender, stop);
  clickWindow(stop);
  EXPECT_EQ(listener.Notified, 2);
  Forms::BusyWaitDone();
  Forms::SetBusyWaitControl(nullptr);
  // Without one named, the wait takes every click.
  Forms::BusyWaitStep();
  QTest::mouseClick(widgetOf(stop), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  clickWindow(stop);
  EXPECT_EQ(listener.Notified, 2);
  Forms::BusyWaitDone();
}
