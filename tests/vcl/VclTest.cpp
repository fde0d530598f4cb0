// The component library: the window procedure shim, icons, menus, the application's
// events and the desktop shell backend, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QHelpEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "FormData.h"
#include "Forms.h"
#include "Graphics.h"
#include "Menus.h"
#include "ShellAPI.h"
#include "Windows.h"

namespace {

// Handlers for the events below, with what they saw.
class TListener : public Classes::TComponent {
public:
  // The description is built once, on the first call, and shared by later ones. Notify is the one
  // handler published by name; the tests bind handlers by member address through MakeEvent, so the
  // others need no entry here.
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TListener>("TListener", &Classes::TComponent::StaticClassInfo())
        .Method<&TListener::Notify>("Notify");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TComponent::TComponent;
  void Notify(System::TObject* Sender) {
    ++Notified;
    LastSender = Sender;
  }
  void Minimized(System::TObject*) { Log += "min "; }
  void Restored(System::TObject*) { Log += "restore "; }
  // Asks for two more calls and reports done on the third. Idles is never reset, so a later idle
  // period gets Done on its first call.
  void Idle(System::TObject*, bool& Done) {
    ++Idles;
    Done = Idles >= 3;
  }
  void Failed(System::TObject*, const SysUtils::Exception& E) { Log += "exception:" + E.Message(); }
  // Throws out of the exception handler itself, with a prefix that tells the second failure from
  // the one it was handed.
  void FailedAgain(System::TObject*, const SysUtils::Exception& E) { throw SysUtils::Exception("Again: " + E.Message()); }
  void FailingHint(System::TObject*) { throw SysUtils::Exception("Hint failed"); }
  void Activated(System::TObject*) { Log += "activate "; }
  void Deactivated(System::TObject*) { Log += "deactivate "; }
  // A message with lParam 1 is claimed here and should go no further; with another lParam it goes
  // on to its window procedure, which then adds its own "wnd:" entry to the same Log.
  void Message(Windows::TMsg& Msg, bool& Handled) {
    Log += "message:" + std::to_string(Msg.message) + " ";
    Handled = Msg.lParam == 1;
  }
  // Refusing through CanShow keeps a hint window from opening during the test; the text and the
  // control are noted first.
  void ShowHint(std::string& HintStr, bool& CanShow, Forms::THintInfo& Info) {
    Log += "show:" + HintStr + " ";
    CanShow = false;
    HintControl = Info.HintControl;
  }
  // The fixed result 5 lets a caller further up the chain show that it passed on this procedure's
  // answer and not a default 0.
  void Windowed(Messages::TMessage& M) {
    Log += "wnd:" + std::to_string(M.Msg) + " ";
    M.Result = 5;
  }
  int Notified = 0;
  int Idles = 0;
  System::TObject* LastSender = nullptr;
  System::TObject* HintControl = nullptr;
  std::string Log;
};

// Runs the loop for the whole time given, not just until the queue is empty, so timers and late
// platform events get their turn too.
void RunLoopFor(int Milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// Puts a second procedure in front of a window's own, then frees it and the window. The lambdas
// hold the listener, the handle and the first address by reference, so those locals must outlive
// the calls made through them.
TEST(WindowsTest, WindowProceduresChainThroughThirtyTwoBitAddresses) {
  TListener listener(nullptr);
  Windows::HWND wnd = Windows::AllocateHWnd([&](Messages::TMessage& M) { listener.Windowed(M); });
  // Read before the replacement below, because the second procedure needs this address to pass
  // messages on.
  Windows::TFarProc first = static_cast<Windows::TFarProc>(Windows::GetWindowLongA(wnd, Windows::GWL_WNDPROC));
  Windows::TFarProc second = Windows::MakeObjectInstance([&](Messages::TMessage& M) {
    listener.Log += "second ";
    M.Result = Windows::CallWindowProcA(first, wnd, M.Msg, M.WParam, M.LParam) + 1;
  });
  EXPECT_EQ(static_cast<Windows::TFarProc>(Windows::SetWindowLongA(wnd, Windows::GWL_WNDPROC, static_cast<Windows::LONG>(second))),
            first);
  // The second procedure logs, calls the first, which answers 5, and adds 1: 5 + 1 = 6. The log
  // below shows the same order.
  EXPECT_EQ(Windows::SendMessageA(wnd, 1234, 0, 0), 6);
  EXPECT_EQ(listener.Log, "second wnd:1234 ");
  Windows::FreeObjectInstance(second);
  // The window still points at the freed address here, so this covers a message that arrives
  // between freeing a procedure and destroying its window.
  EXPECT_EQ(Windows::SendMessageA(wnd, 1, 0, 0), 0);  // a freed procedure calls nothing
  Windows::DeallocateHWnd(wnd);
  EXPECT_FALSE(Windows::IsWindow(wnd));
  // The handle is stale from here on; calls that take it must answer 0 and not fail.
  EXPECT_EQ(Windows::SetWindowLongA(wnd, Windows::GWL_WNDPROC, 1), 0);
  EXPECT_EQ(Windows::SetForegroundWindow(wnd), 0);
}

TEST(IconTest, PictureDataHandleAndChangeEvent) {
  TListener listener(nullptr);
  Graphics::TIcon icon;
  // The event is set on this icon alone, so loading the copy below does not add to the count.
  icon.OnChange = System::MakeEvent<&TListener::Notify>(&listener);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), 0u);
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(Qt::red);
  icon.LoadFromImage(image);
  EXPECT_EQ(listener.Notified, 1);
  Windows::HICON handle = icon.Handle();
  EXPECT_NE(handle, 0u);
  // Asking again must give the same handle while the picture is unchanged, not make a new one per
  // call.
  EXPECT_EQ(icon.Handle(), handle);
  EXPECT_EQ(Graphics::IconOfHandle(handle).size(), QSize(24, 24));

  Classes::TMemoryStream data;
  icon.SaveToStream(data);
  // An icon file begins with a reserved zero word and the type word 1, both little-endian. The
  // explicit length 4 is needed because the literal contains zero bytes.
  EXPECT_EQ(data.DataString().substr(0, 4), std::string("\0\0\1\0", 4));
  Graphics::TIcon copy;
  // Saving left the position at the end of the data, so the stream is rewound before it is read.
  data.SetPosition(0);
  copy.LoadFromStream(data);
  EXPECT_EQ(copy.Width(), 24);
  // Assigning null clears the picture and counts as a change, which brings Notified from 1 to 2
  // and retires the handle taken above.
  icon.Assign(nullptr);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(listener.Notified, 2);
  EXPECT_TRUE(Graphics::IconOfHandle(handle).isNull());  // the old handle is gone
  icon.Assign(&copy);
  EXPECT_FALSE(icon.Empty());

  // Three ways to be wrong: no data, another format's signature, and a cut icon. The last is a
  // 6-byte header announcing one image, followed by 6 bytes ("garbag") where a 16-byte directory
  // entry should be.
  for (std::string bad : {std::string(), std::string("GIF89a"), std::string("\0\0\1\0\1\0garbage", 12)}) {
    Classes::TMemoryStream stream;
    stream.WriteBuffer(bad);
    stream.SetPosition(0);
    try {
      copy.LoadFromStream(stream);
      ADD_FAILURE() << "accepted " << bad.size() << " bytes";
    } catch (const Graphics::EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Icon image is not valid");
    }
  }
  std::string ident;
  EXPECT_TRUE(Graphics::ColorToIdent(Graphics::clInfoBk, ident));
  EXPECT_EQ(ident, "clInfoBk");
  // System colours have the top bit set: 0x80000000 plus index 24, read as a signed 32-bit number,
  // is -2147483648 + 24 = -2147483624.
  EXPECT_EQ(Graphics::clInfoBk, -2147483624);
}

// Before any test that shows a window: the process is active from its first active window on.
TEST(ApplicationTest, ActivationAndDeactivationReachTheirHandlers) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  Forms::TForm form(nullptr);
  // Set before the form is shown, since activation can arrive as soon as the loop runs.
  app->OnActivate = System::MakeEvent<&TListener::Activated>(&listener);
  app->OnDeactivate = System::MakeEvent<&TListener::Deactivated>(&listener);
  form.Show();
  form.Widget()->activateWindow();
  RunLoopFor(20);
  EXPECT_EQ(listener.Log, "activate ");
  // The offscreen platform never takes the focus away again: the desktop's word is given here.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationHidden);  // still not active: no second call
  EXPECT_EQ(listener.Log, "activate deactivate ");
  // The application outlives this test's listener, so its handlers are emptied first; the signal
  // after that puts the state back to active for later tests without reaching the listener.
  app->OnActivate = {};
  app->OnDeactivate = {};
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST(MenusTest, PopupOpensAtThePointAndItemsClickAfterTheMenuCloses) {
  Forms::Application.Get();
  Forms::TForm form(nullptr);
  TListener listener(nullptr);
  // The form owns the popup and the items made below, so none is deleted by hand except where the
  // test is about deletion.
  auto* popup = new Menus::TPopupMenu(&form);
  popup->SetName("PopupMenu1");
  popup->SetOnPopup(System::MakeEvent<&TListener::Notify>(&listener));
  auto* show = new Menus::TMenuItem(&form);
  show->SetName("Show1");
  show->SetCaption("&Show");
  show->SetDefault(true);
  show->SetOnClick(System::MakeEvent<&TListener::Notify>(&listener));
  auto* line = new Menus::TMenuItem(&form);
  line->SetName("N1");
  // A caption of a single dash makes the item a separator, checked on the second action below.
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

  // Opening calls OnPopup once. Clicks on Show1 go to the same handler, so the count is 1 after
  // opening and 2 after the click.
  popup->Popup(140, 90);
  EXPECT_EQ(listener.Notified, 1);
  ASSERT_NE(popup->Menu(), nullptr);
  EXPECT_TRUE(popup->Menu()->isVisible());
  EXPECT_EQ(popup->Menu()->pos(), QPoint(140, 90));
  ASSERT_EQ(popup->Menu()->actions().size(), 3);
  EXPECT_TRUE(popup->Menu()->actions()[1]->isSeparator());
  ASSERT_NE(popup->Menu()->actions()[2]->menu(), nullptr);  // a sub-menu with its item
  EXPECT_EQ(popup->Menu()->actions()[2]->menu()->actions().size(), 1);
  popup->Menu()->actions()[0]->trigger();
  EXPECT_EQ(listener.Notified, 1);  // queued until the loop runs
  QCoreApplication::processEvents();
  EXPECT_EQ(listener.Notified, 2);
  EXPECT_EQ(listener.LastSender, show);
  popup->Menu()->hide();

  // In form data the items come below their menu.
  FormData::TFormObject data = Classes::WriteComponentData(form);
  // The form owns five components, the popup and four items, yet has one child in the data: items
  // are written under their menu or parent item, not beside it.
  ASSERT_EQ(data.Children.size(), 1u);
  ASSERT_EQ(data.Children[0].Children.size(), 3u);
  EXPECT_EQ(data.Children[0].Children[0].Name, "Show1");
  // The name is kept apart from the properties, and the OnClick set above is not among them.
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
  // The item pointers above dangle after this line. A count of 0 shows that the four items, the
  // nested one included, also left the form that owned them.
  delete popup;  // its items go with it
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(ApplicationTest, PrivateApplicationTouchesNothingGlobal) {
  Forms::TApplication* global = Forms::Application.Get();
  // Made beside the global application, which must keep its own title, window handle and icon
  // whatever is done to this one.
  Forms::TApplication own(nullptr);
  EXPECT_EQ(own.Handle(), 0u);
  EXPECT_TRUE(own.Icon()->Empty());
  EXPECT_EQ(own.Title(), "");
  EXPECT_EQ(own.HintColor(), Graphics::clInfoBk);
  EXPECT_EQ(own.HintPause, 500);
  own.SetTitle("Private");
  EXPECT_NE(global->Title(), "Private");
  EXPECT_NE(global->Handle(), 0u);
  EXPECT_FALSE(global->Icon()->Empty());
}

TEST(ApplicationTest, DesktopEventsReachTheirHandlers) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  // The form becomes the main form, and it is deleted by hand at the end so that the shared
  // application is left without one.
  auto* form = app->CreateForm<Forms::TForm>();
  ASSERT_EQ(app->MainForm(), form);
  app->OnMinimize = System::MakeEvent<&TListener::Minimized>(&listener);
  app->OnRestore = System::MakeEvent<&TListener::Restored>(&listener);
  form->Show();
  RunLoopFor(20);
  // Once each, though the platform confirms each change again later.
  form->Widget()->showMinimized();
  RunLoopFor(50);
  form->Widget()->showNormal();
  RunLoopFor(50);
  EXPECT_EQ(listener.Log, "min restore ");

  app->OnIdle = System::MakeEvent<&TListener::Idle>(&listener);
  RunLoopFor(100);
  EXPECT_EQ(listener.Idles, 3);  // called again until it says it is done, then only when idle again

  listener.Log.clear();
  app->OnMessage = System::MakeEvent<&TListener::Message>(&listener);
  Windows::HWND wnd = Windows::AllocateHWnd([&](Messages::TMessage& M) { listener.Windowed(M); });
  // Posting only queues; both messages are delivered by processEvents. With lParam 1 the first
  // stops at OnMessage, so 2000 has no "wnd:" entry, while 2001 has both.
  Windows::PostMessageA(wnd, 2000, 0, 1);  // handled by OnMessage
  Windows::PostMessageA(wnd, 2001, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(listener.Log, "message:2000 message:2001 wnd:2001 ");
  Windows::DeallocateHWnd(wnd);

  listener.Log.clear();
  app->OnException = System::MakeEvent<&TListener::Failed>(&listener);
  // Throws inside the dispatcher, which must catch the exception and hand it to OnException.
  Classes::CallHandlingExceptions(form, [] { throw SysUtils::Exception("Broken"); });
  EXPECT_EQ(listener.Log, "exception:Broken");
  // A handler that fails itself: its failure is shown, and nothing leaves the dispatcher.
  app->OnException = System::MakeEvent<&TListener::FailedAgain>(&listener);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(Classes::CallHandlingExceptions(form, [] { throw SysUtils::Exception("Broken"); }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Again: Broken"), std::string::npos);

  listener.Log.clear();
  app->OnHint = System::MakeEvent<&TListener::Notify>(&listener);
  app->OnShowHint = System::MakeEvent<&TListener::ShowHint>(&listener);
  // The part before the bar is the short hint offered to OnShowHint; the part after it becomes the
  // application's Hint and is announced by OnHint.
  form->SetHint("Short|Long");
  // The event is built and sent directly, so the test depends on neither the mouse nor the tooltip
  // delay.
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

  // These handlers point at a local listener while the application lives on, so each is emptied.
  // Hint is reset after OnHint, so that the reset cannot call it.
  app->OnMinimize = {};
  app->OnRestore = {};
  app->OnIdle = {};
  app->OnMessage = {};
  app->OnException = {};
  app->OnHint = {};
  app->OnShowHint = {};
  app->SetHint("");
  delete form;
  EXPECT_EQ(app->MainForm(), nullptr);
}

TEST(ApplicationTest, HandlersThatFailInTheEventLoopReachTheDefaultHandler) {
  Forms::TApplication* app = Forms::Application.Get();
  TListener listener(nullptr);
  Forms::TForm form(nullptr);
  app->OnException = System::MakeEvent<&TListener::Failed>(&listener);
  app->OnHint = System::MakeEvent<&TListener::FailingHint>(&listener);
  form.SetHint("Short|Long");
  QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), form.Widget()->mapToGlobal(QPoint(5, 5)));
  // Qt does not support exceptions passing through its event delivery, so a handler's failure must
  // be caught before it gets back to sendEvent.
  EXPECT_NO_THROW(QCoreApplication::sendEvent(form.Widget(), &tip));
  EXPECT_EQ(listener.Log, "exception:Hint failed");

  listener.Log.clear();
  // The same rule for a posted message: the procedure throws while processEvents delivers it, and
  // the text must reach OnException.
  Windows::HWND wnd = Windows::AllocateHWnd([](Messages::TMessage&) { throw SysUtils::Exception("Posted failed"); });
  Windows::PostMessageA(wnd, 2002, 0, 0);
  EXPECT_NO_THROW(QCoreApplication::processEvents());
  EXPECT_EQ(listener.Log, "exception:Posted failed");
  Windows::DeallocateHWnd(wnd);
  app->OnException = {};
  app->OnHint = {};
  app->SetHint("");
}

// An icon is known by its window and uID together. The one record is reused throughout, so the
// changes to uID, cbSize and hWnd decide what each call is about.
TEST(ShellTest, DesktopBackendKeepsOneIconPerWindowAndId) {
  Forms::TApplication* app = Forms::Application.Get();
  ShellAPI::TDesktopNotifyIcon desktop;
  ShellAPI::NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = app->Handle();
  data.uID = 7;
  data.uFlags = ShellAPI::NIF_MESSAGE | ShellAPI::NIF_ICON | ShellAPI::NIF_TIP;
  data.uCallbackMessage = Messages::WM_USER;
  data.hIcon = app->Icon()->Handle();
  std::strcpy(data.szTip, "Tip");
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_MODIFY, data), 0);  // not added yet
  // Capturing starts before the first successful add, as the notice is printed only once.
  testing::internal::CaptureStderr();
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 1);
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
  // A second icon under another id gives the notice a second chance to appear; it is removed
  // again, which leaves just id 7 to be counted below.
  data.uID = 9;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 1);
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 1);
  data.uID = 7;
  std::string told = testing::internal::GetCapturedStderr();
  // The offscreen screen has no notification area: said once, however many icons come.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  const std::string notice = "No notification area (system tray) is running on this desktop: tray icons are not shown.\n";
  std::size_t first = told.find(notice);
  ASSERT_NE(first, std::string::npos) << told;
  // Searching from one past the first match finds a repeat if there is one.
  EXPECT_EQ(told.find(notice, first + 1), std::string::npos) << told;
  EXPECT_EQ(desktop.IconCount(), 1);
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_MODIFY, data), 1);
  data.uID = 8;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 0);
  data.uID = 7;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 1);
  EXPECT_EQ(desktop.IconCount(), 0);
  // Id 7 has just been deleted, so this add is refused for its wrong structure size and not as a
  // duplicate.
  data.cbSize = 40;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
  // The right size is put back so that the unknown window handle is the only reason left to
  // refuse.
  data.cbSize = sizeof data;
  data.hWnd = 0x7FFFFFF0;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
}

TEST(MenusTest, CaptionsShowTheirWindows1252Characters) {
  Forms::Application.Get();
  Menus::TMenuItem item(nullptr);
  // A hex escape takes in every hex digit that follows, so the space after \x80 keeps the 5 out of
  // it; the q after \x93 is no hex digit and ends that one by itself.
  item.SetCaption("\x80 5 \x93quoted\x94 \xE8");
  EXPECT_EQ(item.Action()->text(), QString::fromUtf8("€ 5 “quoted” è"));
}
