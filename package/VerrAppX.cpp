/*
 * Publishes an application object's settings and events as component properties, and runs one
 * notification-area icon for the application window. The constructor picks the application object,
 * global at run time and private in design state, and nearly all getters and setters forward to it
 * without a copy. The tray half keeps its state in FIconData: setters change that record first and
 * tell the shell only while the icon is active outside design state. At run time the application
 * window's messages pass through IconTrayWndProc, which answers two mouse actions on the icon and
 * hands the rest to the previous procedure. Release undoes all this, both for the destructor and
 * for a constructor that fails.
 */
#include "VerrAppX.h"

#include <cstring>

#include "CodePage.h"

namespace VerrAppX {

std::int32_t AppExtCount = 0;

namespace {

// Runs before the base constructor, so that a refused duplicate never becomes a
// component: counts the instance, or gives the count back and refuses.
Classes::TComponent* CountInstance(Classes::TComponent* AOwner) {
  // With one instance alive the count goes from 1 to 2, then back to 1 before the throw. It must
  // be given back here, since no destructor runs for an object whose base was never built.
  AppExtCount = SysUtils::CheckedAdd(AppExtCount, 1);
  if (AppExtCount > 1) {
    AppExtCount = SysUtils::CheckedSub(AppExtCount, 1);
    throw SysUtils::Exception("Duplicated OcnAppExt component");
  }
  return AOwner;
}

}  // namespace

const TypInfo::TClassInfo& TVerrAppExt::StaticClassInfo() {
  using C = TVerrAppExt;
  // Built on the first call and shared afterwards. As usual in the VCL, Default tells the form
  // writer which value it may leave out; it does not set the property.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<C>("TVerrAppExt", &Classes::TComponent::StaticClassInfo())
      .Property("Icon", &C::GetIcon, &C::SetIcon)
      .Property("Title", &C::GetTitle, &C::SetTitle)
      .Property("HelpFile", &C::GetHelpFile, &C::SetHelpFile)
      .Property("HintColor", &C::GetHintColor, &C::SetHintColor).Default(Graphics::clInfoBk)
          .Idents(Graphics::ColorToIdent, Graphics::IdentToColor)
      .Property("HintPause", &C::GetHintPause, &C::SetHintPause).Default(500)
      .Property("HintShortPause", &C::GetHintShortPause, &C::SetHintShortPause).Default(50)
      .Property("HintHidePause", &C::GetHintHidePause, &C::SetHintHidePause).Default(2500)
      .Property("ShowHint", &C::GetShowHint, &C::SetShowHint).Default(false)
      .Property("TrayIconActive", &C::TrayIconActive, &C::SetTrayIconActive).Default(false)
      .Property("TrayIcon", &C::TrayIcon, &C::SetTrayIcon)
      .Property("TrayHint", &C::GetTrayHint, &C::SetTrayHint)
      .Property("TrayPopup", &C::TrayPopup, &C::SetTrayPopup)
      .Property("OnTrayDefault", &C::OnTrayDefault, &C::SetOnTrayDefault)
      .Property("OnActivate", &C::GetOnActivate, &C::SetOnActivate)
      .Property("OnDeactivate", &C::GetOnDeactivate, &C::SetOnDeactivate)
      .Property("OnException", &C::GetOnException, &C::SetOnException)
      .Property("OnIdle", &C::GetOnIdle, &C::SetOnIdle)
      .Property("OnHelp", &C::GetOnHelp, &C::SetOnHelp)
      .Property("OnHint", &C::GetOnHint, &C::SetOnHint)
      .Property("OnMessage", &C::GetOnMessage, &C::SetOnMessage)
      .Property("OnMinimize", &C::GetOnMinimize, &C::SetOnMinimize)
      .Property("OnRestore", &C::GetOnRestore, &C::SetOnRestore)
      .Property("OnShowHint", &C::GetOnShowHint, &C::SetOnShowHint);
  return info;
}

// FCounted marks that this instance owes one count back. It is cleared when Release pays it, so
// the count cannot drop twice.
TVerrAppExt::TVerrAppExt(Classes::TComponent* AOwner) : TComponent(CountInstance(AOwner)), FCounted(true) {
  // C++ does not run the destructor of an object whose constructor throws, so the catch block has
  // to call Release itself. The members' initial null and zero values let it run after any step.
  try {
    if (IsDesigning()) {
      // The designer's own application stays as it is.
      FDesignApplication = std::make_unique<Forms::TApplication>(nullptr);
      FDesignApplication->SetIcon(nullptr);
      FDesignApplication->SetTitle("");
      FDesignApplication->SetHelpFile("");
      // A borrowed pointer in both branches: FDesignApplication owns the private object, and the
      // global one is not this component's to free.
      FApplication = FDesignApplication.get();
    } else {
      FApplication = Forms::Application.Get();
    }

    FTrayIconActive = false;
    FTrayIcon = std::make_unique<Graphics::TIcon>();
    // Later changes to the icon arrive at IconChange. The record's first hIcon is therefore filled
    // in directly below, from the application's icon.
    FTrayIcon->OnChange = System::MakeEvent<&TVerrAppExt::IconChange>(this);
    FIconData.cbSize = sizeof(ShellAPI::NOTIFYICONDATAA);
    // The shell knows an icon by its window and uID together, so adding, modifying and deleting
    // must all send the same pair.
    FIconData.hWnd = FApplication->Handle();
    FIconData.uID = 1;
    FIconData.uFlags = ShellAPI::NIF_MESSAGE | ShellAPI::NIF_ICON | ShellAPI::NIF_TIP;
    // The shell posts this message to hWnd with the mouse message in LParam, which is what
    // IconTrayWndProc tests for.
    FIconData.uCallbackMessage = Messages::WM_USER;
    FIconData.hIcon = FApplication->Icon()->Handle();
    std::memset(FIconData.szTip, 0, sizeof FIconData.szTip);
    std::memcpy(FIconData.szTip, "Tip", 3);

    if (!IsDesigning()) {
      // The window needs a plain procedure address, so the member call is wrapped in an object
      // instance. It captures this, and must be taken off the window before the component goes.
      FNewWndProc = Windows::MakeObjectInstance([this](Messages::TMessage& M) { IconTrayWndProc(M); });
      FOldWndProc = static_cast<Windows::TFarProc>(Windows::SetWindowLongA(
          FApplication->Handle(), Windows::GWL_WNDPROC, static_cast<Windows::LONG>(FNewWndProc)));
    } else {
      // Zero tells Release that no window procedure was replaced.
      FNewWndProc = 0;
      FOldWndProc = 0;
    }
  } catch (...) {
    Release();
    throw;
  }
}

TVerrAppExt::~TVerrAppExt() { Release(); }

void TVerrAppExt::Release() noexcept {
  // The old procedure goes back before the instance is freed; otherwise the window would call
  // freed memory on its next message. This also needs FApplication, which is cleared last.
  if (FNewWndProc) {
    Windows::SetWindowLongA(FApplication->Handle(), Windows::GWL_WNDPROC, static_cast<Windows::LONG>(FOldWndProc));
    Windows::FreeObjectInstance(FNewWndProc);
    FNewWndProc = 0;
  }
  if (FCounted) {
    --AppExtCount;
    FCounted = false;
  }
  // Done while FTrayIcon still exists, because the record's hIcon may be that icon's handle.
  if (FTrayIconActive) {
    ShellAPI::Shell_NotifyIconA(ShellAPI::NIM_DELETE, &FIconData);
    FTrayIconActive = false;
  }
  FTrayIcon.reset();
  FDesignApplication.reset();
  FApplication = nullptr;
}

void TVerrAppExt::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The menu belongs to someone else. Dropping the pointer when it is freed keeps a later right
  // click from using a dead menu.
  if (Operation == Classes::opRemove && AComponent == FTrayPopup) FTrayPopup = nullptr;
}

// These accessors hold no state, so a value changed directly on the application object is what the
// getter returns next.
Graphics::TIcon* TVerrAppExt::GetIcon() const { return FApplication->Icon(); }
void TVerrAppExt::SetIcon(Graphics::TIcon* Value) { FApplication->SetIcon(Value); }
std::string TVerrAppExt::GetTitle() const { return FApplication->Title(); }
void TVerrAppExt::SetTitle(const std::string& Value) { FApplication->SetTitle(Value); }
std::string TVerrAppExt::GetHelpFile() const { return FApplication->HelpFile(); }
void TVerrAppExt::SetHelpFile(const std::string& Value) { FApplication->SetHelpFile(Value); }
Graphics::TColor TVerrAppExt::GetHintColor() const { return FApplication->HintColor(); }
void TVerrAppExt::SetHintColor(Graphics::TColor Value) { FApplication->SetHintColor(Value); }
std::int32_t TVerrAppExt::GetHintPause() const { return FApplication->HintPause(); }
void TVerrAppExt::SetHintPause(std::int32_t Value) { FApplication->SetHintPause(Value); }
std::int32_t TVerrAppExt::GetHintShortPause() const { return FApplication->HintShortPause(); }
void TVerrAppExt::SetHintShortPause(std::int32_t Value) { FApplication->SetHintShortPause(Value); }
std::int32_t TVerrAppExt::GetHintHidePause() const { return FApplication->HintHidePause(); }
void TVerrAppExt::SetHintHidePause(std::int32_t Value) { FApplication->SetHintHidePause(Value); }
bool TVerrAppExt::GetShowHint() const { return FApplication->ShowHint(); }
void TVerrAppExt::SetShowHint(bool Value) { FApplication->SetShowHint(Value); }

// Events are forwarded in the same way. OnTrayDefault is kept in the component instead, since
// IconTrayWndProc raises it.
System::TNotifyEvent TVerrAppExt::GetOnActivate() const { return FApplication->OnActivate(); }
void TVerrAppExt::SetOnActivate(System::TNotifyEvent Value) { FApplication->SetOnActivate(Value); }
System::TNotifyEvent TVerrAppExt::GetOnDeactivate() const { return FApplication->OnDeactivate(); }
void TVerrAppExt::SetOnDeactivate(System::TNotifyEvent Value) { FApplication->SetOnDeactivate(Value); }
Forms::TExceptionEvent TVerrAppExt::GetOnException() const { return FApplication->OnException(); }
void TVerrAppExt::SetOnException(Forms::TExceptionEvent Value) { FApplication->SetOnException(Value); }
Forms::TIdleEvent TVerrAppExt::GetOnIdle() const { return FApplication->OnIdle(); }
void TVerrAppExt::SetOnIdle(Forms::TIdleEvent Value) { FApplication->SetOnIdle(Value); }
Forms::THelpEvent TVerrAppExt::GetOnHelp() const { return FApplication->OnHelp(); }
void TVerrAppExt::SetOnHelp(Forms::THelpEvent Value) { FApplication->SetOnHelp(Value); }
System::TNotifyEvent TVerrAppExt::GetOnHint() const { return FApplication->OnHint(); }
void TVerrAppExt::SetOnHint(System::TNotifyEvent Value) { FApplication->SetOnHint(Value); }
Forms::TMessageEvent TVerrAppExt::GetOnMessage() const { return FApplication->OnMessage(); }
void TVerrAppExt::SetOnMessage(Forms::TMessageEvent Value) { FApplication->SetOnMessage(Value); }
System::TNotifyEvent TVerrAppExt::GetOnMinimize() const { return FApplication->OnMinimize(); }
void TVerrAppExt::SetOnMinimize(System::TNotifyEvent Value) { FApplication->SetOnMinimize(Value); }
System::TNotifyEvent TVerrAppExt::GetOnRestore() const { return FApplication->OnRestore(); }
void TVerrAppExt::SetOnRestore(System::TNotifyEvent Value) { FApplication->SetOnRestore(Value); }
Forms::TShowHintEvent TVerrAppExt::GetOnShowHint() const { return FApplication->OnShowHint(); }
void TVerrAppExt::SetOnShowHint(Forms::TShowHintEvent Value) { FApplication->SetOnShowHint(Value); }

void TVerrAppExt::SetTrayIconActive(bool Value) {
  // Keeps a repeated value from adding or deleting the icon twice. In design state the value is
  // remembered, but the shell is not called.
  if (Value == FTrayIconActive) return;
  FTrayIconActive = Value;
  if (IsDesigning()) return;
  // NIM_ADD sends the whole record, so an icon or hint set while inactive shows from here on.
  ShellAPI::Shell_NotifyIconA(Value ? ShellAPI::NIM_ADD : ShellAPI::NIM_DELETE, &FIconData);
}

// Assigns into the owned icon rather than replacing it, so the OnChange handler stays attached.
void TVerrAppExt::SetTrayIcon(Graphics::TIcon* Value) { FTrayIcon->Assign(Value); }

void TVerrAppExt::IconChange(System::TObject*) {
  if (FTrayIcon->Empty()) {
    // The main form's icon; a form without one of its own shows the application's, and
    // so does the tray when there is no main form (always so in design state).
    Forms::TForm* mainForm = FApplication->MainForm();
    FIconData.hIcon = mainForm && !mainForm->Icon()->Empty() ? mainForm->Icon()->Handle()
                                                             : FApplication->Icon()->Handle();
  } else {
    FIconData.hIcon = FTrayIcon->Handle();
  }
  // While the icon is inactive only the record changes, and the next activation sends it.
  if (FTrayIconActive && !IsDesigning()) ShellAPI::Shell_NotifyIconA(ShellAPI::NIM_MODIFY, &FIconData);
}

std::string TVerrAppExt::GetTrayHint() const {
  // The length is bounded by the array, so reading stops at its end even without a terminator.
  return std::string(FIconData.szTip, strnlen(FIconData.szTip, sizeof FIconData.szTip));
}

void TVerrAppExt::SetTrayHint(const std::string& Value) {
  // Cut to the record's 63 bytes, but not inside a character of several (UTF-8).
  std::size_t length = CodePage::WholeCharacters(Value, sizeof FIconData.szTip - 1);
  // Clearing the whole array first leaves a zero after the copied bytes. A hint of 70 single-byte
  // characters keeps 63; if a two-byte character would take bytes 63 and 64, only 62 are copied.
  std::memset(FIconData.szTip, 0, sizeof FIconData.szTip);
  std::memcpy(FIconData.szTip, Value.data(), length);
  if (FTrayIconActive && !IsDesigning()) ShellAPI::Shell_NotifyIconA(ShellAPI::NIM_MODIFY, &FIconData);
}

void TVerrAppExt::SetTrayPopup(Menus::TPopupMenu* Value) {
  if (Value == FTrayPopup) return;
  FTrayPopup = Value;
  // Asks the menu to report its destruction to Notification, even when it has another owner. Null
  // is accepted and leaves right clicks to the old procedure.
  if (Value) Value->FreeNotification(this);
}

void TVerrAppExt::BringMainFormForward() {
  // Without a main form there is nothing to bring forward; the menu or action still comes.
  if (Forms::TForm* mainForm = FApplication->MainForm()) Windows::SetForegroundWindow(mainForm->Handle());
}

// Sees each message sent to the application window, not just the icon's. A right press without a
// menu, or a double click without a handler, falls through to the old procedure like any other
// message.
void TVerrAppExt::IconTrayWndProc(Messages::TMessage& Message) {
  if (Message.Msg == Messages::WM_USER && Message.LParam == static_cast<std::int32_t>(Messages::WM_RBUTTONDOWN) &&
      FTrayPopup) {
    BringMainFormForward();
    Windows::TPoint cursor;
    // The icon's message carries no position, so the menu opens at the cursor, in screen
    // coordinates.
    Windows::GetCursorPos(&cursor);
    FTrayPopup->Popup(cursor.X, cursor.Y);
    return;
  }
  if (Message.Msg == Messages::WM_USER && Message.LParam == static_cast<std::int32_t>(Messages::WM_LBUTTONDBLCLK) &&
      FOnTrayDefault) {
    BringMainFormForward();
    FOnTrayDefault(this);
    return;
  }
  // The old procedure must go through CallWindowProcA, because the value SetWindowLongA returned
  // may be a handle and not a callable address.
  Message.Result = Windows::CallWindowProcA(FOldWndProc, FApplication->Handle(), Message.Msg, Message.WParam,
                                            Message.LParam);
}

void Register() { Classes::RegisterComponents("Verrtools", {&TVerrAppExt::StaticClassInfo()}); }

void Initialization() {
  // Assumes no instance is alive: one that was would later take the count to -1 in Release.
  AppExtCount = 0;
  // Applications load the component from their form files without registering it on a palette.
  Classes::RegisterClass(TVerrAppExt::StaticClassInfo());
}

}  // namespace VerrAppX
