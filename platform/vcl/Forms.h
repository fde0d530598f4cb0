// The application object and forms. The global Application runs Qt's event loop and
// turns the desktop's events into its own (activation, idle, minimise, hints); a private
// application object, as the form designer's components make, touches nothing global.
// The forms' Qt side is in FormsQt.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "Graphics.h"
#include "Windows.h"

namespace Forms {

class TForm;

// What a hint about to show carries; the OnShowHint handler may change any of it.
struct THintInfo {
  System::TObject* HintControl = nullptr;  // the form under the mouse
  Windows::TPoint HintPos;                 // screen position of the hint window
  int HintMaxWidth = 0;
  Graphics::TColor HintColor = Graphics::clInfoBk;
  Windows::TPoint CursorPos;               // in the control's coordinates
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::string HintStr;
};

using TExceptionEvent = System::TMethodPointer<void(System::TObject* Sender, const SysUtils::Exception& E)>;
using TIdleEvent = System::TMethodPointer<void(System::TObject* Sender, bool& Done)>;
using THelpEvent = System::TMethodPointer<bool(std::uint16_t Command, std::int32_t Data, bool& CallHelp)>;
using TMessageEvent = System::TMethodPointer<void(Windows::TMsg& Msg, bool& Handled)>;
using TShowHintEvent = System::TMethodPointer<void(std::string& HintStr, bool& CanShow, THintInfo& HintInfo)>;

class TApplication : public Classes::TComponent {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // A private application object: no window, no event loop, nothing global.
  explicit TApplication(Classes::TComponent* AOwner);
  ~TApplication() override;

  std::string Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  Graphics::TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(const Graphics::TIcon* Value);  // copies the picture; null empties it
  std::string HelpFile() const { return FHelpFile; }
  void SetHelpFile(const std::string& Value) { FHelpFile = Value; }
  Graphics::TColor HintColor() const { return FHintColor; }
  void SetHintColor(Graphics::TColor Value);
  // Milliseconds: before a hint shows, before the next control's shows, before it hides.
  std::int32_t HintPause() const { return FHintPause; }
  void SetHintPause(std::int32_t Value) { FHintPause = Value; }
  std::int32_t HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(std::int32_t Value) { FHintShortPause = Value; }
  std::int32_t HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(std::int32_t Value) { FHintHidePause = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  // Whether Run shows the main form.
  bool ShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool Value) { FShowMainForm = Value; }

  TForm* MainForm() const { return FMainForm; }
  // The application's window, which receives the notification area's messages; 0 for a
  // private application object.
  Windows::HWND Handle() const { return FHandle; }
  bool IsGlobal() const { return FHandle != 0; }

  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  T* CreateForm() {
    T* form = new T(this);
    if (!FMainForm) FMainForm = form;
    return form;
  }
  // Shows the main form and runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  void ProcessMessages();
  void Minimize();
  void Restore();
  // The default handler for the exception being handled: OnException, or a message box.
  void HandleException(System::TObject* Sender);
  void ShowException(const std::exception& E);
  // Asks OnHelp; there is no help viewer beyond it.
  bool HelpCommand(std::uint16_t Command, std::int32_t Data);
  std::string Hint() const { return FHint; }
  void SetHint(const std::string& Value);  // fires OnHint when it changes

  System::TNotifyEvent OnActivate() const { return FOnActivate; }
  void SetOnActivate(System::TNotifyEvent Value) { FOnActivate = Value; }
  System::TNotifyEvent OnDeactivate() const { return FOnDeactivate; }
  void SetOnDeactivate(System::TNotifyEvent Value) { FOnDeactivate = Value; }
  TExceptionEvent OnException() const { return FOnException; }
  void SetOnException(TExceptionEvent Value) { FOnException = Value; }
  TIdleEvent OnIdle() const { return FOnIdle; }
  void SetOnIdle(TIdleEvent Value) { FOnIdle = Value; }
  THelpEvent OnHelp() const { return FOnHelp; }
  void SetOnHelp(THelpEvent Value) { FOnHelp = Value; }
  System::TNotifyEvent OnHint() const { return FOnHint; }
  void SetOnHint(System::TNotifyEvent Value) { FOnHint = Value; }
  TMessageEvent OnMessage() const { return FOnMessage; }
  void SetOnMessage(TMessageEvent Value) { FOnMessage = Value; }
  System::TNotifyEvent OnMinimize() const { return FOnMinimize; }
  void SetOnMinimize(System::TNotifyEvent Value) { FOnMinimize = Value; }
  System::TNotifyEvent OnRestore() const { return FOnRestore; }
  void SetOnRestore(System::TNotifyEvent Value) { FOnRestore = Value; }
  TShowHintEvent OnShowHint() const { return FOnShowHint; }
  void SetOnShowHint(TShowHintEvent Value) { FOnShowHint = Value; }

  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

private:
  friend class TApplicationPointer;
  friend class TForm;
  class TQtSide;
  void StartGlobal();
  void IconChanged(System::TObject* Sender);
  void WndProc(Messages::TMessage& Message);
  void Idle();
  void MainFormStateChanged(bool WasMinimized, bool IsMinimized);

  std::string FTitle;
  std::unique_ptr<Graphics::TIcon> FIcon;
  std::string FHelpFile;
  Graphics::TColor FHintColor = Graphics::clInfoBk;
  std::int32_t FHintPause = 500;
  std::int32_t FHintShortPause = 50;
  std::int32_t FHintHidePause = 2500;
  bool FShowHint = true;
  bool FShowMainForm = true;
  System::TNotifyEvent FOnActivate;
  System::TNotifyEvent FOnDeactivate;
  TExceptionEvent FOnException;
  TIdleEvent FOnIdle;
  THelpEvent FOnHelp;
  System::TNotifyEvent FOnHint;
  TMessageEvent FOnMessage;
  System::TNotifyEvent FOnMinimize;
  System::TNotifyEvent FOnRestore;
  TShowHintEvent FOnShowHint;
  std::string FHint;
  TForm* FMainForm = nullptr;
  Windows::HWND FHandle = 0;
  bool FTerminated = false;
  bool FRunning = false;
  std::unique_ptr<TQtSide> FQtSide;
};

// The global application object, made on first use with the Qt application it needs.
class TApplicationPointer {
public:
  TApplication* operator->() const { return Get(); }
  TApplication& operator*() const { return *Get(); }
  operator TApplication*() const { return Get(); }
  TApplication* Get() const;
  // Whether it has been made yet; asking does not make it.
  bool Exists() const;
  // A windowed program's start-up, before anything else of the application: makes it with
  // the program's arguments (Qt takes its own, -display and the like, out of them) and its
  // Name, as the desktop knows the program (its desktop entry) and as messages name it.
  // Where there is no display to show a window on (Qt finds one through QT_QPA_PLATFORM,
  // WAYLAND_DISPLAY or DISPLAY), it says so in one line on standard error, followed by
  // NoDisplayHint (what the program does without one), and ends the program with status 2.
  // Made without it, on first use, the application takes the process's name and no hint.
  void Initialize(int& argc, char** argv, std::string_view Name, std::string_view NoDisplayHint = {}) const;
};
inline constexpr TApplicationPointer Application{};
// Frees the global application, its forms and the Qt application it made, at the end of
// a program's main; after it Application stays null.
void DoneApplication();

// What closing a form does: nothing, hide it, free it or minimise it. For the main form
// anything but caNone ends the application.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = System::TMethodPointer<void(System::TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = System::TMethodPointer<void(System::TObject* Sender, bool& CanClose)>;
// Files dropped on a form from the desktop: their full names, in the system's text.
using TDropFilesEvent = System::TMethodPointer<void(System::TObject* Sender, const std::vector<std::string>& Files)>;

// A window of the desktop holding controls. A form file gives it its properties, its child
// controls, which it creates, parents and lays out, and its other components. Left and Top
// are the window's frame, Width and Height its inside.
class TForm : public Controls::TWinControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  // An empty form; LoadFromFile fills it from a form file.
  explicit TForm(Classes::TComponent* AOwner);
  ~TForm() override;

  // Reads the form's components and properties, then fires OnCreate.
  void LoadFromFile(std::string_view FileName);
  void LoadFromStream(Classes::TStream& Stream);
  void LoadFromData(const FormData::TFormObject& Data);

  std::string Caption() const;
  void SetCaption(const std::string& Value);
  // Whether the form would scroll to controls outside its window; kept as form files give
  // it, while a form's controls are laid out where it says.
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value) { FAutoScroll = Value; }
  Graphics::TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(const Graphics::TIcon* Value);
  // The menu bar along the top of the window, above the client area; null for none. The
  // items' shortcuts choose them while the window is active.
  Menus::TMainMenu* Menu() const { return FMenu; }
  void SetMenu(Menus::TMainMenu* Value);
  Windows::TPoint ClientOffset() const override;
  // The control that has the keyboard focus in this form, or null.
  Controls::TWinControl* ActiveControl() const;
  void SetActiveControl(Controls::TWinControl* Value);
  System::TNotifyEvent OnCreate() const { return FOnCreate; }
  void SetOnCreate(System::TNotifyEvent Value) { FOnCreate = Value; }
  System::TNotifyEvent OnShow() const { return FOnShow; }
  void SetOnShow(System::TNotifyEvent Value) { FOnShow = Value; }
  System::TNotifyEvent OnHide() const { return FOnHide; }
  void SetOnHide(System::TNotifyEvent Value) { FOnHide = Value; }
  TCloseEvent OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent Value) { FOnClose = Value; }
  TCloseQueryEvent OnCloseQuery() const { return FOnCloseQuery; }
  void SetOnCloseQuery(TCloseQueryEvent Value) { FOnCloseQuery = Value; }
  // With a handler the form takes files dragged onto it from the desktop. Only local files
  // are offered; a drop that holds anything else (a remote address, a text, a name with
  // characters that the system's text lacks) is refused.
  TDropFilesEvent OnDropFiles() const { return FOnDropFiles; }
  void SetOnDropFiles(TDropFilesEvent Value);
  // The inside of the window, as form files written with it store the size: the same as
  // Width and Height.
  std::int32_t ClientWidth() const { return Width(); }
  void SetClientWidth(std::int32_t Value) { SetWidth(Value); }
  std::int32_t ClientHeight() const { return Height(); }
  void SetClientHeight(std::int32_t Value) { SetHeight(Value); }

  // Shows the window and brings it forward; a minimised one comes back to its normal state.
  void Show();
  void Hide();
  // Asks OnCloseQuery, then OnClose for what to do (caHide unless it says otherwise), and
  // does it. Closing the main form ends the application unless OnClose says caNone.
  void Close();
  bool Minimized() const;
  // The form's window (FormsQt.h).
  class TFormWidget;
  TFormWidget* Widget() const;

  // Its controls, then the components that are no control.
  void GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) override;
  void Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) override;

protected:
  void Changed(TChange What) override;
  // The end of the constructor of a form class that has a form file: reads the form file
  // that the class's module keeps as a resource named after the class (RCDATA "TFORM1" for
  // TForm1), then fires OnCreate. Raises EResNotFound ("Resource TForm1 not found") when
  // the module has none.
  void InitForm();

private:
  void WindowStateChanged(bool WasMinimized, bool IsMinimized);
  void IconChange(System::TObject* Sender);
  TApplication* OwnerApplication() const;

  void PlaceMenuBar();
  // The bar's height again, after its items changed.
  void MenuBarChanged();

  std::unique_ptr<Graphics::TIcon> FIcon;
  Menus::TMainMenu* FMenu = nullptr;
  int FMenuHeight = 0;
  System::TNotifyEvent FOnCreate;
  System::TNotifyEvent FOnShow;
  System::TNotifyEvent FOnHide;
  TCloseEvent FOnClose;
  TCloseQueryEvent FOnCloseQuery;
  TDropFilesEvent FOnDropFiles;
  bool FAutoScroll = true;
};

class EResNotFound : public SysUtils::Exception {
public:
  using Exception::Exception;
};

// Reads into Instance the form files of its class and of its ancestors below RootAncestor,
// each found as the resource named after its class in the module that holds the class,
// the ancestors' first; false when none has one.
bool InitInheritedComponent(Classes::TComponent& Instance, const TypInfo::TClassInfo& RootAncestor);

// ---- A wait the main thread cannot leave (a statement that an engine runs)

// One step of such a wait, called on the main thread every few tens of milliseconds: the
// windows are painted, the pointer shows the wait, Esc is noted, and no other event reaches
// a handler (clicks and keys are dropped; a window's closing, focus and size wait for the
// end). True once Esc was pressed since the wait began. Off the main thread, or without an
// application, it does nothing and returns false.
bool BusyWaitStep();
// The wait is over: the pointer is as it was, and what waited for the end is handed on.
void BusyWaitDone();
// A control that still takes the mouse during such a wait, such as a button that asks to
// stop what is waited for: its clicks reach it and its handlers run inside the wait (where
// they may not call a dataset or a database either). Null: none. The control is borrowed;
// set null before it goes.
void SetBusyWaitControl(Controls::TWinControl* Control);
// Whether the caller runs on the main thread of a program with an application.
bool OnMainThread();

// The unit's start-up: makes TForm known to the form reader.
void Initialization();

}  // namespace Forms
