// The application extension against the real application object and window procedure
// chain, with the recording shell.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <cstring>

#include "CodePages.h"
#include "FormData.h"
#include "GraphicsQt.h"
#include "MenusQt.h"
#include "Vcl40.h"
#include "Verr400.h"
#include "VerrAppX.h"

using namespace VerrAppX;
using Messages::WM_LBUTTONDBLCLK;
using Messages::WM_RBUTTONDOWN;
using Messages::WM_RBUTTONUP;
using Messages::WM_USER;
using ShellAPI::NIM_ADD;
using ShellAPI::NIM_DELETE;
using ShellAPI::NIM_MODIFY;

namespace {

// What reached the procedure that the application window had before the component.
struct TEarlier {
  int Calls = 0;
  std::uint32_t LastMsg = 0;
  std::int32_t LastLParam = 0;
};
TEarlier Earlier;
// Answers 77, a value that the component's own handling does not give: it answers 0 for what it
// handles. The result of a SendMessageA in the tests therefore shows which of the two dealt with
// the message.
Windows::LRESULT EarlierProc(Windows::HWND, Windows::UINT Msg, Windows::WPARAM, Windows::LPARAM LParam) {
  ++Earlier.Calls;
  Earlier.LastMsg = Msg;
  Earlier.LastLParam = LParam;
  return 77;
}

// A form with handlers that form files can name.
class TTestForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    // Built on the first call and then shared, with the record of TForm as its parent. The strings
    // are the names by which form data refers to the handlers: an event set to TrayDefault is
    // written as "TrayDefault" and is found again by that name when a form of this class loads.
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTestForm>("TTestForm", &Forms::TForm::StaticClassInfo())
        .Method<&TTestForm::TrayDefault>("TrayDefault")
        .Method<&TTestForm::AppActivate>("AppActivate");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TForm::TForm;
  void TrayDefault(System::TObject* Sender) {
    ++Defaults;
    LastSender = Sender;
  }
  // Does nothing: the run mode test only checks that the application's event points at this form.
  void AppActivate(System::TObject*) {}
  int Defaults = 0;
  System::TObject* LastSender = nullptr;
};

// The units of a program that links the package, after those of the package.
constexpr System::TPackageInfoProc Requires[] = {&Vcl40::PackageInfo, &Verr400::PackageInfo};
constexpr System::TUnitSection Units[] = {{"VerrAppXTest"}};
const System::TPackageInfoTable& ProgramInfo() {
  // Static because the package loader is given a reference to the table for loading and again for
  // unloading, so both calls see the same object.
  static constexpr System::TPackageInfoTable info{"package_tests", Requires, Units};
  return info;
}

class VerrAppXTest : public ::testing::Test {
protected:
  // Runs once before the tests of this fixture and starts the units of the required packages
  // before the program's own. The matching unload waits until the last of these tests, so the
  // application object and its settings carry over from one test to the next.
  static void SetUpTestSuite() { System::PackageLoad(ProgramInfo()); }
  static void TearDownTestSuite() { System::PackageUnload(ProgramInfo()); }
  void SetUp() override {
    app = Forms::Application.Get();
    auto recorder = std::make_unique<ShellAPI::TRecordingNotifyIcon>();
    // The raw pointer has to be taken before the move below gives the recorder away. The backend
    // owner keeps the recorder alive until TearDown puts the previous backend back, and shell is
    // valid only until then.
    shell = recorder.get();
    previousShell = ShellAPI::SetNotifyIconBackend(std::move(recorder));
    Earlier = {};
    // Someone before the component: the component must hand every other message on to it.
    earlierProc = Windows::ProcAddress(&EarlierProc);
    // SetWindowLongA returns the procedure it replaces, which TearDown needs to restore. This
    // happens before a test creates its component, so that the component finds EarlierProc in
    // place and takes it as its OldWndProc.
    applicationProc = Windows::SetWindowLongA(app->Handle(), Windows::GWL_WNDPROC, static_cast<Windows::LONG>(earlierProc));
  }
  // Runs after the locals of the test body are gone, so forms on the stack have already destroyed
  // the components they own. A count other than 0 here means that a test left an instance behind,
  // which would make the next test's constructor throw.
  void TearDown() override {
    Windows::SetWindowLongA(app->Handle(), Windows::GWL_WNDPROC, applicationProc);
    ShellAPI::SetNotifyIconBackend(std::move(previousShell));
    EXPECT_EQ(AppExtCount, 0);
  }
  // Plays the shell's part: the message is the record's uCallbackMessage (1024, WM_USER), wParam
  // is the icon's uID (1) and lParam is the mouse message. The result is 0 when the component
  // acted on the event and 77 when it passed it on to EarlierProc.
  Windows::LRESULT Callback(std::int32_t Event) {
    return Windows::SendMessageA(app->Handle(), WM_USER, 1, Event);
  }

  Forms::TApplication* app = nullptr;
  ShellAPI::TRecordingNotifyIcon* shell = nullptr;
  std::unique_ptr<ShellAPI::TNotifyIconBackend> previousShell;
  Windows::TFarProc earlierProc = 0;
  Windows::LONG applicationProc = 0;
};

}  // namespace

TEST_F(VerrAppXTest, OnePerProcessAndARefusedDuplicateLeavesNoTrace) {
  Forms::TForm form1(nullptr), form2(nullptr);
  auto* first = new TVerrAppExt(&form1);
  first->SetTrayIconActive(true);
  // Taken while the first component is installed and active. A refused second one must neither
  // hook the window again nor talk to the shell, so both this value and the number of calls have
  // to be the same after the two attempts.
  Windows::LONG installed = Windows::GetWindowLongA(app->Handle(), Windows::GWL_WNDPROC);
  std::size_t calls = shell->Calls.size();
  for (Forms::TForm* owner : {&form1, &form2}) {
    try {
      new TVerrAppExt(owner);
      ADD_FAILURE() << "a second instance was made";
    } catch (const SysUtils::Exception& e) {
      EXPECT_EQ(e.Message(), "Duplicated OcnAppExt component");
    }
    EXPECT_EQ(AppExtCount, 1);
    // The exception leaves the constructor after the owner was passed in, so the half-made object
    // must also be off its owner's list: form1 still has just the first component, form2 has none.
    EXPECT_EQ(owner->ComponentCount(), owner == &form1 ? 1 : 0);
  }
  EXPECT_EQ(Windows::GetWindowLongA(app->Handle(), Windows::GWL_WNDPROC), installed);
  EXPECT_EQ(shell->Calls.size(), calls);
  delete first;
  EXPECT_EQ(AppExtCount, 0);
  // The limit counts living instances, not creations: once the first is deleted, another form may
  // have one.
  auto* again = new TVerrAppExt(&form2);
  EXPECT_EQ(AppExtCount, 1);
  delete again;
}

TEST_F(VerrAppXTest, RunModeForwardsBothWaysAndChainsTheWindowProcedure) {
  Forms::TForm form(nullptr);
  std::string title = app->Title();
  auto* ext = new TVerrAppExt(&form);
  EXPECT_EQ(ext->Application(), app);
  EXPECT_EQ(ext->OldWndProc(), earlierProc);
  // The window now holds the component's procedure, with EarlierProc behind it as OldWndProc.
  EXPECT_EQ(static_cast<Windows::TFarProc>(Windows::GetWindowLongA(app->Handle(), Windows::GWL_WNDPROC)), ext->NewWndProc());

  ext->SetTitle("Demo");
  ext->SetHelpFile("demo.hlp");
  ext->SetHintPause(900);
  ext->SetOnIdle(Forms::TIdleEvent());
  TTestForm handlers(nullptr);
  // The event holds a pointer to handlers, which dies with this test while the application lives
  // on. The SetOnActivate({}) below therefore also keeps the application from calling a destroyed
  // form.
  ext->SetOnActivate(System::MakeEvent<&TTestForm::AppActivate>(&handlers));
  EXPECT_EQ(app->Title(), "Demo");
  EXPECT_EQ(app->HelpFile(), "demo.hlp");
  EXPECT_EQ(app->HintPause(), 900);
  EXPECT_EQ(app->OnActivate().Data(), &handlers);
  // Now the other direction: the change is made on the application and read through the component,
  // which would show an outdated value if it kept its own copy of the setting.
  app->SetHintHidePause(1234);
  app->SetOnActivate({});
  EXPECT_EQ(ext->GetHintHidePause(), 1234);
  EXPECT_FALSE(ext->GetOnActivate());

  // Messages it does not handle, the callback's other mouse events included, go on.
  EXPECT_EQ(Windows::SendMessageA(app->Handle(), Messages::WM_ACTIVATEAPP, 1, 0), 77);
  EXPECT_EQ(Callback(WM_RBUTTONDOWN), 77);  // no popup menu
  EXPECT_EQ(Callback(WM_LBUTTONDBLCLK), 77);  // no handler
  EXPECT_EQ(Earlier.Calls, 3);

  delete ext;
  // Destruction takes the component out of the chain and puts back the procedure it found.
  // Otherwise the window would go on calling into a deleted object.
  EXPECT_EQ(Windows::GetWindowLongA(app->Handle(), Windows::GWL_WNDPROC), static_cast<Windows::LONG>(earlierProc));
  EXPECT_EQ(Callback(WM_RBUTTONDOWN), 77);
  EXPECT_EQ(Earlier.Calls, 4);
  // The application object is shared by the tests, so whatever was changed through the component
  // has to be put back by hand; deleting the component does not undo it.
  app->SetTitle(title);
  app->SetHelpFile("");
  app->SetHintPause(500);
  app->SetHintHidePause(2500);
}

TEST_F(VerrAppXTest, DesignStateUsesAPrivateApplicationAndNeverCallsTheShell) {
  Forms::TForm designed(nullptr), other(nullptr);
  // The design state must be set before the component is created, because the constructor decides
  // by its owner's state whether to use the real application and hook its window.
  designed.SetDesigning(true);
  other.SetDesigning(true);
  std::string title = app->Title();
  Windows::HICON icon = app->Icon()->Handle();
  auto* ext = new TVerrAppExt(&designed);
  EXPECT_TRUE(ext->IsDesigning());
  EXPECT_NE(ext->Application(), app);
  EXPECT_EQ(ext->GetTitle(), "");
  EXPECT_EQ(ext->GetHelpFile(), "");
  EXPECT_TRUE(ext->GetIcon()->Empty());
  // Zero for both procedures: in the design state nothing is hooked, and the check below confirms
  // that the window still has EarlierProc.
  EXPECT_EQ(ext->OldWndProc(), 0u);
  EXPECT_EQ(ext->NewWndProc(), 0u);
  EXPECT_EQ(Windows::GetWindowLongA(app->Handle(), Windows::GWL_WNDPROC), static_cast<Windows::LONG>(earlierProc));
  // The limit spans every form that the designer has open.
  EXPECT_THROW(TVerrAppExt{&other}, SysUtils::Exception);

  ext->SetTitle("Designed");
  Graphics::TIcon picture;
  Graphics::LoadIconFromImage(picture, QImage(16, 16, QImage::Format_ARGB32));
  ext->SetIcon(&picture);
  // Title and icon went to the private application only. If they reached the real one, editing a
  // form would change the designer's own title and icon.
  EXPECT_EQ(app->Title(), title);
  EXPECT_EQ(app->Icon()->Handle(), icon);
  EXPECT_FALSE(ext->GetIcon()->Empty());

  // At run time this would add the icon and the two setters after it would modify it. Here they
  // change the record alone, as the empty call list below shows.
  ext->SetTrayIconActive(true);
  ext->SetTrayHint("Hint");
  ext->SetTrayIcon(&picture);
  ext->SetTrayIcon(nullptr);  // the private application's icon: the picture above
  EXPECT_EQ(ext->IconData().hIcon, ext->GetIcon()->Handle());
  EXPECT_TRUE(shell->Calls.empty());
  delete ext;
  // Only the delete request at destruction, and its failure does not matter.
  ASSERT_EQ(shell->Calls.size(), 1u);
  EXPECT_EQ(shell->Calls[0].Message, NIM_DELETE);
}

TEST_F(VerrAppXTest, TrayRecordAndTheShellCallsThatTheSettersMake) {
  Forms::TForm form(nullptr);
  auto* ext = new TVerrAppExt(&form);
  // A reference to the component's own record, not a copy, so the checks further down see what
  // each setter has done to it.
  const ShellAPI::NOTIFYICONDATAA& data = ext->IconData();
  EXPECT_EQ(data.cbSize, 88u);
  EXPECT_EQ(data.hWnd, app->Handle());
  EXPECT_EQ(data.uID, 1u);
  EXPECT_EQ(data.uFlags, 7u);
  EXPECT_EQ(data.uCallbackMessage, 1024u);
  EXPECT_EQ(data.hIcon, app->Icon()->Handle());
  EXPECT_STREQ(data.szTip, "Tip");

  ext->SetTrayHint("Before");  // inactive: the record only
  EXPECT_TRUE(shell->Calls.empty());
  ext->SetTrayIconActive(true);
  ext->SetTrayIconActive(true);  // the same value: no second add
  ASSERT_EQ(shell->Calls.size(), 1u);
  EXPECT_EQ(shell->Calls[0].Message, NIM_ADD);
  EXPECT_STREQ(shell->Calls[0].Data.szTip, "Before");
  // Compares the whole record and not only the fields checked above: the shell gets it exactly as
  // the component holds it.
  EXPECT_EQ(std::memcmp(&shell->Calls[0].Data, &data, sizeof data), 0);

  std::string longHint(70, 'h');
  // Marks the last character that fits. Of the 70 characters, indexes 0 to 62 are kept, which
  // makes 63 with the X at the end, and index 63 of szTip holds the terminating zero.
  longHint[62] = 'X';
  ext->SetTrayHint(longHint);
  EXPECT_EQ(ext->GetTrayHint(), longHint.substr(0, 63));
  ASSERT_EQ(shell->Calls.size(), 2u);
  EXPECT_EQ(shell->Calls[1].Message, NIM_MODIFY);
  EXPECT_EQ(shell->Calls[1].Data.szTip[63], '\0');
  {
    // In UTF-8 a character of several bytes across the 63rd byte is left out whole.
    CodePageTesting::TCodePageScope utf8(System::CP_UTF8);
    // The two-byte character takes bytes 63 and 64, counted from 1, so a plain cut at 63 would
    // leave half of it; the hint ends after 62 bytes instead. With 61 letters in front, as below,
    // it takes bytes 62 and 63 and just fits. The literal is split before "aw" because the
    // hexadecimal escape would otherwise take the a as another digit.
    std::string polish = std::string(62, 'h') + "\xC5\x82" + "aw";
    ext->SetTrayHint(polish);
    EXPECT_EQ(ext->GetTrayHint(), std::string(62, 'h'));
    ext->SetTrayHint(std::string(61, 'h') + "\xC5\x82" + "aw");
    EXPECT_EQ(ext->GetTrayHint(), std::string(61, 'h') + "\xC5\x82");
  }

  Graphics::TIcon own;
  Graphics::LoadIconFromImage(own, QImage(16, 16, QImage::Format_ARGB32));
  ext->SetTrayIcon(&own);
  EXPECT_NE(data.hIcon, own.Handle());  // a copy of the picture, not the given object
  EXPECT_EQ(data.hIcon, ext->TrayIcon()->Handle());
  // Emptied, with no main form: the application's icon.
  ext->SetTrayIcon(nullptr);
  EXPECT_EQ(data.hIcon, app->Icon()->Handle());
  // One add and five changes: the long hint, the two UTF-8 hints, the icon set and the icon
  // emptied. Each setter makes one call while the icon is active.
  EXPECT_EQ(shell->Calls.size(), 6u);
  // Emptied with a main form that has an icon: the main form's.
  auto* mainForm = app->CreateForm<Forms::TForm>();
  mainForm->SetIcon(&own);
  ext->SetTrayIcon(nullptr);
  EXPECT_EQ(data.hIcon, mainForm->Icon()->Handle());
  // Deleted by hand because CreateForm made it the application's main form, and
  // WithoutAMainFormTheMenuStillOpensAndTheActionStillRuns requires that there is none.
  delete mainForm;
  EXPECT_EQ(app->MainForm(), nullptr);

  ext->SetTrayIconActive(false);
  EXPECT_EQ(shell->Calls.back().Message, NIM_DELETE);
  std::size_t calls = shell->Calls.size();
  ext->SetTrayIconActive(true);
  delete ext;
  // Two more calls: the add from switching the icon on again, and the delete request that the
  // destructor sends.
  ASSERT_EQ(shell->Calls.size(), calls + 2);
  EXPECT_EQ(shell->Calls.back().Message, NIM_DELETE);
}

TEST_F(VerrAppXTest, RightPressOpensThePopupAtTheCursorAndDoubleClickRunsTheDefault) {
  auto* mainForm = app->CreateForm<TTestForm>();
  auto* ext = new TVerrAppExt(mainForm);
  Forms::TForm elsewhere(nullptr);  // another owner: only the free notification tells
  auto* popup = new Menus::TPopupMenu(&elsewhere);
  auto* item = new Menus::TMenuItem(&elsewhere);
  item->SetCaption("Show");
  popup->Items()->Add(item);
  ext->SetTrayPopup(popup);
  // Setting the same menu again must do no harm: deleting the menu later still has to clear the
  // property.
  ext->SetTrayPopup(popup);
  ext->SetOnTrayDefault(System::MakeEvent<&TTestForm::TrayDefault>(mainForm));

  QCursor::setPos(321, 234);
  // Only the press opens the menu. The release goes on to EarlierProc, and no Qt menu has been
  // made for the popup yet.
  EXPECT_EQ(Callback(WM_RBUTTONUP), 77);  // a release opens nothing
  EXPECT_EQ(Menus::QtMenu(*popup), nullptr);
  EXPECT_EQ(Callback(WM_RBUTTONDOWN), 0);
  ASSERT_NE(Menus::QtMenu(*popup), nullptr);
  EXPECT_TRUE(Menus::QtMenu(*popup)->isVisible());
  EXPECT_EQ(popup->PopupPoint(), (Windows::TPoint{321, 234}));
  EXPECT_EQ(Menus::QtMenu(*popup)->pos(), QPoint(321, 234));
  // Opening the menu also brings the main form to the foreground. Windows needs this for a
  // notification icon's menu, which otherwise stays open when the user clicks elsewhere.
  EXPECT_EQ(Windows::GetForegroundWindow(), mainForm->Handle());
  Menus::QtMenu(*popup)->hide();

  EXPECT_EQ(Callback(WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(mainForm->Defaults, 1);
  EXPECT_EQ(mainForm->LastSender, ext);
  // The one call is the button release; the right press and the double click were handled and not
  // passed on.
  EXPECT_EQ(Earlier.Calls, 1);

  // The menu belongs to another form, so the component learns of its end only through the free
  // notification. It must drop its pointer, after which a right press is passed on as if no menu
  // had been set.
  delete popup;
  EXPECT_EQ(ext->TrayPopup(), nullptr);
  EXPECT_EQ(Callback(WM_RBUTTONDOWN), 77);
  // Takes the component with it, since the main form owns it.
  delete mainForm;
}

TEST_F(VerrAppXTest, WithoutAMainFormTheMenuStillOpensAndTheActionStillRuns) {
  // A precondition: a main form left by an earlier test would hide the case that is tested here.
  ASSERT_EQ(app->MainForm(), nullptr);
  TTestForm form(nullptr);
  auto* ext = new TVerrAppExt(&form);
  auto* popup = new Menus::TPopupMenu(&form);
  ext->SetTrayPopup(popup);
  ext->SetOnTrayDefault(System::MakeEvent<&TTestForm::TrayDefault>(&form));
  EXPECT_EQ(Callback(WM_RBUTTONDOWN), 0);
  EXPECT_TRUE(Menus::QtMenu(*popup) && Menus::QtMenu(*popup)->isVisible());
  Menus::QtMenu(*popup)->hide();
  EXPECT_EQ(Callback(WM_LBUTTONDBLCLK), 0);
  EXPECT_EQ(form.Defaults, 1);
}

namespace {
// Keeps the order in which the properties were written, since the tests compare order as well as
// content.
std::vector<std::string> StoredNames(const FormData::TFormObject& O) {
  std::vector<std::string> names;
  for (const auto& p : O.Properties) names.push_back(p.Name);
  return names;
}
}  // namespace

TEST_F(VerrAppXTest, FormDataKeepsExactlyTheNonDefaultPropertiesInOrder) {
  FormData::TFormObject data;
  {
    TTestForm form(nullptr);
    form.SetDesigning(true);
    form.SetName("Form1");
    auto* ext = new TVerrAppExt(&form);
    ext->SetName("VerrAppExt1");
    auto* popup = new Menus::TPopupMenu(&form);
    popup->SetName("PopupMenu1");
    // A new component differs from the table's defaults only where the application starts
    // with hints on and the tip is "Tip"; at the defaults nothing is stored.
    EXPECT_EQ(StoredNames(Classes::WriteComponentData(form).Children[0]),
              (std::vector<std::string>{"ShowHint", "TrayHint"}));
    ext->SetShowHint(false);
    ext->SetTrayHint("");
    // With hints off and an empty tip, the component matches the defaults of its table throughout,
    // so not even one property is written.
    EXPECT_TRUE(Classes::WriteComponentData(form).Children[0].Properties.empty());

    ext->SetOnTrayDefault(System::MakeEvent<&TTestForm::TrayDefault>(&form));
    ext->SetTrayPopup(popup);
    ext->SetTrayHint("Demo is running");
    Graphics::TIcon picture;
    Graphics::LoadIconFromImage(picture, QImage(16, 16, QImage::Format_ARGB32));
    ext->SetTrayIcon(&picture);
    ext->SetTrayIconActive(true);
    ext->SetShowHint(true);
    // Set explicitly, yet absent from the stored names below: what counts is whether the value
    // differs from the default, not whether someone assigned it.
    ext->SetHintPause(500);  // the default
    ext->SetHintShortPause(80);
    ext->SetHintColor(Graphics::clYellow);
    ext->SetTitle("Demo");
    data = Classes::WriteComponentData(form);
    EXPECT_TRUE(shell->Calls.empty());
    ext->SetTrayHint("");
    // The nine properties listed below less TrayHint, which is back at its default. The data used
    // from here on was taken before this change.
    EXPECT_EQ(StoredNames(Classes::WriteComponentData(form).Children[0]).size(), 8u);
  }
  ASSERT_EQ(data.Children.size(), 2u);
  EXPECT_EQ(data.Children[0].ClassName, "TVerrAppExt");
  EXPECT_EQ(StoredNames(data.Children[0]),
            (std::vector<std::string>{"Title", "HintColor", "HintShortPause", "ShowHint", "TrayIconActive",
                                      "TrayIcon.Data", "TrayHint", "TrayPopup", "OnTrayDefault"}));
  EXPECT_EQ(data.Children[0].Properties[1].Value.Bytes, "clYellow");
  EXPECT_EQ(data.Children[0].Properties[7].Value.Bytes, "PopupMenu1");
  EXPECT_EQ(data.Children[0].Properties[8].Value.Bytes, "TrayDefault");

  // At run time: the application's settings come from the form, the rest stay.
  shell->Calls.clear();  // the designed component's delete request
  // Differs from the default of 500 on purpose. The form data has no HintPause, so 640 must
  // survive the load; a reader that reset missing properties would be caught by this.
  app->SetHintPause(640);
  std::string title = app->Title();
  {
    TTestForm form(nullptr);
    // Properties are applied in their stored order, and TrayIconActive comes before TrayIcon.Data
    // and TrayHint. That is why the shell sees an add with the old icon and tip first, and then
    // one change for each of the two.
    form.LoadFromData(data);
    auto* ext = dynamic_cast<TVerrAppExt*>(form.FindComponent("VerrAppExt1"));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(app->Title(), "Demo");
    EXPECT_EQ(app->HintPause(), 640);
    EXPECT_EQ(app->HintShortPause(), 80);
    // The menu is the second child, so it comes after the component that refers to it in the data.
    // The reference by name still has to end up at the menu of this form.
    EXPECT_EQ(ext->TrayPopup(), form.FindComponent("PopupMenu1"));
    // Added with the application's icon and "Tip", then changed for the icon and the hint.
    ASSERT_EQ(shell->Calls.size(), 3u);
    EXPECT_EQ(shell->Calls[0].Message, NIM_ADD);
    EXPECT_EQ(shell->Calls[0].Data.hIcon, app->Icon()->Handle());
    EXPECT_STREQ(shell->Calls[0].Data.szTip, "Tip");
    EXPECT_EQ(shell->Calls[1].Message, NIM_MODIFY);
    EXPECT_EQ(shell->Calls[1].Data.hIcon, ext->TrayIcon()->Handle());
    EXPECT_STREQ(shell->Calls[1].Data.szTip, "Tip");
    EXPECT_EQ(shell->Calls[2].Message, NIM_MODIFY);
    EXPECT_STREQ(shell->Calls[2].Data.szTip, "Demo is running");
    EXPECT_EQ(Callback(WM_LBUTTONDBLCLK), 0);
    EXPECT_EQ(form.Defaults, 1);
  }
  // The loaded values stay in the shared application after the form is gone, so they are put back
  // for the tests that follow.
  app->SetTitle(title);
  app->SetHintPause(500);
  app->SetHintShortPause(50);
  app->SetShowHint(true);
  app->SetHintColor(Graphics::clInfoBk);
}

TEST(VerrAppXRegisterTest, PutsTheComponentOnVerrtools) {
  VerrAppX::Register();
  const auto& palette = Classes::RegisteredComponents();
  ASSERT_FALSE(palette.empty());
  EXPECT_EQ(palette.back().Page, "Verrtools");
  // Compares addresses: the palette and the lookup by name must both give the class's single
  // record, not a copy of it.
  EXPECT_EQ(palette.back().ComponentClass, &TVerrAppExt::StaticClassInfo());
  EXPECT_EQ(Classes::GetClass("TVerrAppExt"), &TVerrAppExt::StaticClassInfo());
}

namespace {

class TTrayForm : public Forms::TForm {
public:
  static const TypInfo::TClassInfo& StaticClassInfo() {
    static const TypInfo::TClassInfo info = TypInfo::TPublish<TTrayForm>("TTrayForm", &Forms::TForm::StaticClassInfo())
        .Method<&TTrayForm::TrayDefault>("TrayDefault");
    return info;
  }
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  using TForm::TForm;
  // Found by name when the form file is loaded: the double click in the test below reaches it and
  // raises the count.
  void TrayDefault(System::TObject*) { ++Defaults; }
  int Defaults = 0;
};

// Joined by the compiler from two adjacent literals, so VERR_TEST_DATA has to be defined as a
// quoted string.
const char* const TrayFormFile = VERR_TEST_DATA "/appext/TrayForm.dfm";

}  // namespace

TEST_F(VerrAppXTest, LoadsFromATextFormFileWithItsIconData) {
  std::string title = app->Title();
  {
    TTrayForm form(nullptr);
    form.LoadFromFile(TrayFormFile);
    auto* ext = dynamic_cast<TVerrAppExt*>(form.FindComponent("AppExt"));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(app->Title(), "Fixture");
    EXPECT_EQ(app->HelpFile(), "fixture.hlp");
    EXPECT_EQ(ext->TrayIcon()->Width(), 16);
    EXPECT_EQ(ext->GetTrayHint(), std::string("A hint of more than sixty-three characters, which the record must cut short").substr(0, 63));
    // An add, then a change for the icon and one for the hint, as with the form data above.
    ASSERT_EQ(shell->Calls.size(), 3u);
    EXPECT_EQ(shell->Calls[0].Message, NIM_ADD);
    EXPECT_EQ(shell->Calls[1].Data.hIcon, ext->TrayIcon()->Handle());
    EXPECT_EQ(shell->Calls[2].Data.szTip, ext->GetTrayHint());
    EXPECT_EQ(Callback(WM_LBUTTONDBLCLK), 0);
    EXPECT_EQ(form.Defaults, 1);
  }
  // The form went out of scope with its icon still active, and the component it owned asked the
  // shell to remove it.
  EXPECT_EQ(shell->Calls.back().Message, NIM_DELETE);

  // The form loader meets the limit too, and the form's other components go with it.
  Forms::TForm holder(nullptr);
  auto* first = new TVerrAppExt(&holder);
  TTrayForm second(nullptr);
  try {
    second.LoadFromFile(TrayFormFile);
    ADD_FAILURE() << "a second instance was loaded";
  } catch (const SysUtils::Exception& e) {
    EXPECT_EQ(e.Message(), "Duplicated OcnAppExt component");
  }
  EXPECT_EQ(AppExtCount, 1);
  // The failed load must leave the form empty, without the components that had been read before or
  // beside the refused one.
  EXPECT_EQ(second.ComponentCount(), 0);
  delete first;

  // Icon data that is no icon fails the load with the place it came from.
  FormData::TFormObject broken = Classes::WriteComponentData(holder);
  // A component written by hand into the data of the now empty holder form, because the fault it
  // needs, a TrayIcon.Data that no writer would produce, cannot be set through the component.
  FormData::TFormObject ext;
  ext.ClassName = "TVerrAppExt";
  ext.Name = "AppExt";
  FormData::TFormValue bytes;
  bytes.Type = FormData::vaBinary;
  bytes.Bytes = "not an icon";
  ext.Properties.push_back({"TrayIcon.Data", bytes});
  broken.Children.push_back(ext);
  TTrayForm third(nullptr);
  try {
    third.LoadFromData(broken);
    ADD_FAILURE() << "no icon, no error";
  } catch (const Classes::EReadError& e) {
    // The message names the component and the property as well as the cause, so that a damaged
    // form file can be traced to the spot.
    EXPECT_EQ(e.Message(), "Error reading AppExt.TrayIcon.Data: Icon image is not valid");
  }
  // The component existed before its property failed, so the failed load has to destroy it again
  // and free the single place.
  EXPECT_EQ(AppExtCount, 0);
  app->SetTitle(title);
  app->SetHelpFile("");
  app->SetHintShortPause(50);
}

TEST_F(VerrAppXTest, DesignedFormSurvivesTextAndBinaryFormFiles) {
  for (bool asText : {true, false}) {
    SCOPED_TRACE(asText ? "text" : "binary");
    Classes::TMemoryStream file;
    FormData::TFormObject before;
    {
      TTrayForm designed(nullptr);
      designed.SetDesigning(true);
      designed.LoadFromFile(TrayFormFile);
      Classes::WriteComponentToStream(designed, file, asText);
      // Taken while the designed form still exists, to compare with the copy after the round trip.
      before = Classes::WriteComponentData(designed);
    }
    if (asText) {
      std::string text(file.DataString());
      EXPECT_NE(text.find("TrayPopup = Menu\r\n"), std::string::npos);
      EXPECT_NE(text.find("HintShortPause = 80\r\n"), std::string::npos);
      // The search cannot hit HintShortPause or HintHidePause, since neither contains "HintPause"
      // as an unbroken string.
      EXPECT_EQ(text.find("HintPause"), std::string::npos);  // at its default
    }
    // One component at a time: the designed form is gone before its copy loads.
    TTrayForm copy(nullptr);
    copy.SetDesigning(true);
    // Writing left the position at the end of the stream, so it has to go back to the start before
    // reading.
    file.SetPosition(0);
    copy.LoadFromStream(file);
    FormData::TFormObject after = Classes::WriteComponentData(copy);
    // Stops the test on a difference, because the loop below uses one index for both lists.
    ASSERT_EQ(after.Children.size(), before.Children.size());
    for (std::size_t i = 0; i < before.Children.size(); ++i) {
      EXPECT_EQ(StoredNames(after.Children[i]), StoredNames(before.Children[i]));
      for (std::size_t p = 0; p < before.Children[i].Properties.size(); ++p)
        EXPECT_EQ(after.Children[i].Properties[p].Value.Bytes, before.Children[i].Properties[p].Value.Bytes);
    }
  }
  // Each pass creates and destroys two designed components, the original and its copy. The delete
  // request at destruction is the only call allowed to reach the shell, even if the loaded icon is
  // active.
  EXPECT_TRUE(std::all_of(shell->Calls.begin(), shell->Calls.end(),
                          [](const auto& c) { return c.Message == NIM_DELETE; }));
}
