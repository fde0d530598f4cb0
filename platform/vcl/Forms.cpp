/*
 * Runs the application object and its forms on Qt. The first call of Get makes the QApplication if
 * there is none, then the global TApplication, whose StartGlobal ties hints, idle time,
 * activation, messages and exceptions to Qt's event loop. A form owns a window that turns Qt's
 * close, state, show, hide and drop events into calls on the form. User handlers started by those
 * events run inside CallHandlingExceptions, because an exception must not unwind through Qt.
 * Closing the main form ends the loop, and DoneApplication then frees the application before Qt's.
 */
#include "FormsQt.h"

#include "ControlsQt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "CodePage.h"
#include "DialogsQt.h"
#include "FormData.h"
#include "GraphicsQt.h"
#include "MenusQt.h"
#include "Resources.h"
#include "TextQt.h"
#include "WindowsQt.h"

namespace Forms {

namespace {

using TextQt::FromQString;
using TextQt::ToQString;

// The application's own picture, until a form file or the program gives it another.
QImage DefaultIconImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  // A new QImage holds arbitrary memory, so the corners outside the rounded square have to be
  // cleared.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1F, 0x4E, 0x9C));
  p.setPen(QPen(QColor(0x0B, 0x25, 0x50), 1.5));
  // The outline is 1.5 wide and centred on the rectangle's edge, so it reaches from 0.75 to 31.25
  // and stays within the 32 pixels.
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 8), QPointF(16, 24), QPointF(24, 8)}));
  return image;
}

// The global application and the Qt application it made. Not freed by a static
// destructor: by then Qt's own statics may be gone. DoneApplication frees them.
struct TGlobal {
  TApplication* App = nullptr;
  // Stays null when the program made its own Qt application first, so that DoneApplication deletes
  // only what was made here.
  QApplication* QtApp = nullptr;
  // Set for good by DoneApplication: from then on Get makes no new application and returns null
  // once the old one is gone.
  bool Finished = false;
};

TGlobal& Global() {
  // Made on first use, so that it is ready even for global objects of other units, whatever the
  // order of their construction.
  static TGlobal global;
  return global;
}

// What the program told Initialize: its arguments, which Qt keeps using, and its name.
struct TStartup {
  // The address of the caller's count, not a copy, because QApplication takes it by reference.
  // Null means that Initialize was not called, and Get then supplies arguments of its own.
  int* Argc = nullptr;
  char** Argv = nullptr;
  std::string Name;
  std::string NoDisplayHint;
};

TStartup& Startup() {
  static TStartup startup;
  return startup;
}

// A display as Qt finds one: the platform named outright, or a Wayland or X display.
bool HasDisplay(int Argc, char** Argv) {
  // A variable that is set but empty counts as unset. This only looks for a sign of a display;
  // whether it opens is found out by QApplication's constructor.
  for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* value = std::getenv(variable); value && *value) return true;
  // Starts at 1 to pass over the program's name. "-platform offscreen" is enough to go on without
  // any of the variables.
  for (int i = 1; i < Argc; ++i)
    for (const char* option : {"-platform", "--platform", "-display", "--display"})
      if (std::strcmp(Argv[i], option) == 0) return true;
  return false;
}

// The one line that tells there is no display to show a window on, then the end: status 2.
[[noreturn]] void NoDisplay(const std::string& Why) {
  // Ends through _exit, which runs no destructors or exit handlers: the call can come from inside
  // QApplication's constructor, with Qt half built.
  TStartup& startup = Startup();
  std::string name = startup.Name.empty() ? program_invocation_short_name : startup.Name;
  std::string line = name + ": there is no display for the window (" + Why + ")";
  if (!startup.NoDisplayHint.empty()) line += "; " + startup.NoDisplayHint;
  line += '\n';
  // One write, whole, before anything else is said.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(2);
}

// What Qt says while it opens the display: held back until it is open, so that a display
// that cannot be opened ends the program with the one line of ours, not Qt's abort.
std::vector<std::pair<QtMsgType, std::string>>& StartupMessages() {
  static std::vector<std::pair<QtMsgType, std::string>> messages;
  return messages;
}
void StartupMessage(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  // Warnings and the like are kept for Get to repeat. A fatal message goes on to NoDisplay, which
  // does not return, so Qt never reaches its abort.
  if (Type != QtFatalMsg) {
    StartupMessages().push_back({Type, Message.toStdString()});
    return;
  }
  std::string display;
  // The first variable that has a value is named: with DISPLAY at ":5" the line says "DISPLAY :5
  // cannot be opened".
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(variable); value && *value) {
      display = std::string(variable) + " " + value;
      break;
    }
  NoDisplay(display.empty() ? std::string("the display cannot be opened") : display + " cannot be opened");
}

}  // namespace

// The application's Qt side: the filter that sees hints coming, the context of its signal
// connections, and the host of the dialogs, which tells them its title and main window.
class TApplication::TQtSide : public QObject, public Dialogs::TDialogsHost {
public:
  // The tooltip palette is saved here, before a hint can change it, since Qt has one palette for
  // all tooltips.
  explicit TQtSide(TApplication& App) : FApp(App), FDesktopTipPalette(QToolTip::palette()) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // False passes the event on to the widget, true ends it here.
    if (Event->type() != QEvent::ToolTip) return false;
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget) return false;
    // Only the controls' hints are the application's; other windows (the tray icon's, a
    // file dialog's) show their tips as they are, in the desktop's colours rather than in
    // the HintColor that the last hint left.
    Controls::TWinControl* control = Controls::TWinControl::TQtSide::ControlOf(widget);
    if (!control || control->QtSide().Widget()->window() != widget->window()) {
      QToolTip::setPalette(FDesktopTipPalette);
      return false;
    }
    // The hint handlers' failures go to the default handler: Qt cannot pass them on.
    bool handled = true;
    // If a handler throws, handled keeps its true, so Qt does not go on to show the raw
    // "short|long" text itself.
    Classes::CallHandlingExceptions(&FApp, [&] { handled = ShowHint(widget, static_cast<QHelpEvent*>(Event)->globalPos()); });
    return handled;
  }
  bool ShowHint(QWidget* Widget, const QPoint& GlobalPos);
  std::string Title() const override { return FApp.Title(); }
  // Null while there is no main form, so callers have to allow for a dialog without an owner.
  QWidget* MainWindow() const override { return FApp.FMainForm ? FApp.FMainForm->Widget() : nullptr; }
  bool HelpCommand(std::uint16_t Command, std::int32_t Data) override { return FApp.HelpCommand(Command, Data); }
  // True while OnIdle runs; Idle uses it against being entered again.
  bool InIdle = false;
  // The last state seen, which the next change is compared with.
  Qt::ApplicationState State = Qt::ApplicationInactive;

private:
  TApplication& FApp;
  QPalette FDesktopTipPalette;
};

const TypInfo::TClassInfo& TApplication::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TApplication>("TApplication", &Classes::TComponent::StaticClassInfo());
  return info;
}

TApplication::TApplication(Classes::TComponent* AOwner)
    : TComponent(AOwner), FIcon(std::make_unique<Graphics::TIcon>()) {}

TApplication::~TApplication() {
  // The forms and their components go while the application is still whole.
  Destroying();
  // Done before the hooks below are taken away, so that a failure or message during the forms'
  // destruction still finds them.
  DestroyComponents();
  // The handle is set by StartGlobal alone. An application object made in another way skips this
  // and leaves the global one's hooks in place.
  if (FHandle) {
    Dialogs::SetDialogsHost(nullptr);
    Windows::SetMessageHook(nullptr);
    Classes::ApplicationHandleException = nullptr;
    Windows::DeallocateHWnd(FHandle);
  }
  // The icon is a member and outlives this body, so its tie to the object is cut first.
  FIcon->OnChange = {};
}

// Runs once, from Get, after the Qt application exists. It is apart from the constructor so that
// the global pointer is already set while it works.
void TApplication::StartGlobal() {
  FHandle = Windows::AllocateHWnd([this](Messages::TMessage& M) { WndProc(M); });
  // The program's file name without its last extension: "/opt/edit.v2.bin" gives "edit.v2".
  FTitle = FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
  // Tied before the default picture is loaded, so that this first change can reach IconChanged and
  // Qt too.
  FIcon->OnChange = System::MakeEvent<&TApplication::IconChanged>(this);
  Graphics::LoadIconFromImage(*FIcon, DefaultIconImage());
  // Otherwise Qt would end the loop when the last window closes; here that is left to Terminate.
  QApplication::setQuitOnLastWindowClosed(false);

  // Also the context object of the connections below, which therefore end when it is destroyed.
  FQtSide = std::make_unique<TQtSide>(*this);
  qApp->installEventFilter(FQtSide.get());
  Dialogs::SetDialogsHost(FQtSide.get());
  // Taken before the connection is made, so that the first change has a true state to compare
  // with.
  FQtSide->State = QGuiApplication::applicationState();
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, FQtSide.get(), [this](Qt::ApplicationState State) {
    bool wasActive = FQtSide->State == Qt::ApplicationActive;
    bool isActive = State == Qt::ApplicationActive;
    FQtSide->State = State;
    // Qt has more states than two. A step from inactive to hidden, for instance, is no
    // deactivation and calls no handler.
    if (wasActive == isActive) return;
    System::TNotifyEvent handler = isActive ? FOnActivate : FOnDeactivate;
    if (handler) Classes::CallHandlingExceptions(this, [&] { handler(this); });
  });
  // The dispatcher signals this when it has run out of events and is about to wait, which is the
  // moment for OnIdle.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, FQtSide.get(), [this] { Idle(); });

  // Asks Exists first, because going through the pointer alone could make an application just to
  // report a failure.
  Classes::ApplicationHandleException = [](System::TObject* Sender) {
    if (Application.Exists()) Application->HandleException(Sender);
  };
  // The result tells whether OnMessage dealt with the message. If the handler throws, the value it
  // had set by then counts.
  Windows::SetMessageHook([this](Windows::TMsg& Msg) {
    bool handled = false;
    if (FOnMessage) Classes::CallHandlingExceptions(this, [&] { FOnMessage(Msg, handled); });
    return handled;
  });
}

// Qt shows this icon on windows that have none of their own.
void TApplication::IconChanged(System::TObject*) { QApplication::setWindowIcon(Graphics::IconPicture(*FIcon)); }

void TApplication::WndProc(Messages::TMessage& Message) {
  // Closing the application's hidden window means closing the main form, with its OnCloseQuery and
  // OnClose. Default handling would destroy the handle instead.
  if (Message.Msg == Messages::WM_CLOSE && FMainForm) {
    FMainForm->Close();
    return;
  }
  Message.Result = Windows::DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TApplication::SetTitle(const std::string& Value) { FTitle = Value; }

void TApplication::SetIcon(const Graphics::TIcon* Value) { FIcon->Assign(Value); }

void TApplication::SetHintColor(Graphics::TColor Value) { FHintColor = Value; }

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value && IsGlobal()) QToolTip::hideText();
}

void TApplication::SetHint(const std::string& Value) {
  // OnHint is called for a changed text only, not each time the same hint comes up.
  if (Value == FHint) return;
  FHint = Value;
  if (FOnHint) FOnHint(this);
}

void TApplication::Run() {
  // A Terminate before Run, from a form's OnCreate for instance, ends here and the main form is
  // not shown.
  if (!IsGlobal() || FTerminated) return;
  if (FMainForm && FShowMainForm) FMainForm->Show();
  FRunning = true;
  QApplication::exec();
  FRunning = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  // Qt ignores an exit while no loop runs, so before Run the flag alone carries the request.
  if (FRunning) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
  // Events are handled inside this call, so the handler that makes it can be entered again before
  // it returns.
  if (IsGlobal()) QCoreApplication::processEvents();
}

void TApplication::Minimize() {
  // The window's state event then leads to MainFormStateChanged, which calls OnMinimize.
  if (FMainForm) FMainForm->Widget()->showMinimized();
}

void TApplication::Restore() {
  // Only a minimised form is brought back; one that was hidden stays hidden.
  if (FMainForm && FMainForm->Minimized()) FMainForm->Show();
}

void TApplication::Idle() {
  // The second test stops a handler that runs a loop of its own, with a dialog for instance, from
  // being called inside itself.
  if (!FOnIdle || FQtSide->InIdle) return;
  FQtSide->InIdle = true;
  // A handler that leaves done true is not called again until new events have come and gone. One
  // that sets it to false keeps the loop turning.
  bool done = true;
  Classes::CallHandlingExceptions(this, [&] { FOnIdle(this, done); });
  FQtSide->InIdle = false;
  // Not done: come back as soon as the loop has looked for events once more.
  if (!done) QTimer::singleShot(0, FQtSide.get(), [] {});
}

void TApplication::MainFormStateChanged(bool WasMinimized, bool IsMinimized) {
  // Other state changes, such as maximising, arrive with equal flags and end here.
  if (WasMinimized == IsMinimized) return;
  System::TNotifyEvent handler = IsMinimized ? FOnMinimize : FOnRestore;
  if (handler) Classes::CallHandlingExceptions(this, [&] { handler(this); });
}

void TApplication::HandleException(System::TObject* Sender) {
  // Shared by the branches below: OnException if it is set, otherwise the message is shown.
  auto handle = [&](const SysUtils::Exception& E) {
    if (!FOnException) {
      ShowException(E);
      return;
    }
    // A handler that fails in turn is shown too: nothing may leave the event loop.
    try {
      FOnException(Sender, E);
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowException(SysUtils::Exception("Unknown exception"));
    }
  };
  try {
    // Throws the current exception again so that its type can be told. HandleException may
    // therefore be called only from inside a catch block; elsewhere this line ends the program.
    throw;
  } catch (const SysUtils::Exception& e) {
    handle(e);
  } catch (const std::bad_alloc&) {
    handle(SysUtils::Exception("Out of memory"));
  } catch (const std::exception& e) {
    handle(SysUtils::Exception(e.what()));
  } catch (...) {
    handle(SysUtils::Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  // Also for the terminal the program may have been started from.
  std::cerr << CodePage::TextToConsole(FTitle + ": " + E.what()) << '\n';
  // Without the global application there is no Qt to show a box with, and the terminal's line is
  // all.
  if (IsGlobal()) Dialogs::ShowErrorBox(E.what());
}

bool TApplication::HelpCommand(std::uint16_t Command, std::int32_t Data) {
  // OnHelp can set callHelp to false to keep the help file closed. Otherwise the file is opened
  // and its result replaces the handler's; Command and Data reach the handler alone.
  bool callHelp = true;
  bool result = false;
  if (FOnHelp) result = FOnHelp(Command, Data, callHelp);
  if (callHelp && IsGlobal() && !FHelpFile.empty())
    result = QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(FHelpFile.c_str())));
  return result;
}

bool TApplication::TQtSide::ShowHint(QWidget* Widget, const QPoint& GlobalPos) {
  std::string text = FromQString(Widget->toolTip());
  // No text of its own: false lets Qt deal with the event.
  if (text.empty()) return false;
  // A hint is "short|long": the tooltip shows the short part, Hint holds the long one.
  std::size_t bar = text.find('|');
  std::string shortHint = text.substr(0, bar);
  // "Save|Save the file" shows "Save" and puts "Save the file" in Hint, while plain "Save" serves
  // as both. Hint is set even when no tooltip follows, so "|Save the file" still reaches OnHint.
  FApp.SetHint(bar == std::string::npos ? text : text.substr(bar + 1));
  if (!FApp.FShowHint || shortHint.empty()) {
    QToolTip::hideText();
    return true;
  }
  THintInfo info;
  info.HintControl = Controls::TWinControl::TQtSide::ControlOf(Widget);
  // Sixteen pixels below the pointer, so that the tip does not lie under it.
  info.HintPos = {GlobalPos.x(), GlobalPos.y() + 16};
  QPoint local = Widget->mapFromGlobal(GlobalPos);
  info.CursorPos = {local.x(), local.y()};
  info.HintColor = FApp.FHintColor;
  info.HideTimeout = FApp.FHintHidePause;
  info.HintStr = shortHint;
  bool canShow = true;
  // Afterwards the text is taken from shortHint, not from info.HintStr; position, colour and time
  // are taken from info.
  if (FApp.FOnShowHint) FApp.FOnShowHint(shortHint, canShow, info);
  if (!canShow) {
    QToolTip::hideText();
    return true;
  }
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, Graphics::ColorToQColor(info.HintColor));
  // This changes the palette of all tooltips, which is why eventFilter puts the desktop's back for
  // other windows.
  QToolTip::setPalette(palette);
  QToolTip::showText(QPoint(info.HintPos.X, info.HintPos.Y), ToQString(shortHint), Widget, QRect(), info.HideTimeout);
  return true;
}

void TApplication::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The form is being destroyed, whoever frees it. Close, Run and the dialogs' host test this
  // pointer and must not find the old address.
  if (Operation == Classes::opRemove && AComponent == FMainForm) FMainForm = nullptr;
}

TApplication* TApplicationPointer::Get() const {
  TGlobal& g = Global();
  if (!g.App && !g.Finished) {
    // A Qt application made by the program itself is used as it is, and the display is then not
    // checked here.
    if (!QCoreApplication::instance()) {
      TStartup& startup = Startup();
      if (!startup.Argc) {
        // Static, because Qt goes on using the arguments after this function has returned.
        static int argc = 1;
        static char* argv[] = {program_invocation_name, nullptr};
        startup.Argc = &argc;
        startup.Argv = argv;
      }
      // Tested before QApplication is made, since its constructor does not return from a failure
      // to open the display.
      if (!HasDisplay(*startup.Argc, startup.Argv)) NoDisplay("DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset");
      if (!startup.Name.empty()) {
        QCoreApplication::setApplicationName(ToQString(startup.Name));
        QGuiApplication::setDesktopFileName(ToQString(startup.Name));
      }
      // Our handler is in place for the constructor only; the one before it, possibly none, is
      // back before the messages are repeated.
      QtMessageHandler previous = qInstallMessageHandler(StartupMessage);
      g.QtApp = new QApplication(*startup.Argc, startup.Argv);
      qInstallMessageHandler(previous);
      // The display is open: what Qt said meanwhile is said now, as it would have been.
      std::vector<std::pair<QtMsgType, std::string>> said;
      said.swap(StartupMessages());
      for (const auto& [type, text] : said) {
        QMessageLogContext context;
        if (previous)
          previous(type, context, QString::fromStdString(text));
        else
          qt_message_output(type, context, QString::fromStdString(text));
      }
    }
    // The pointer is stored before StartGlobal runs, so that code reached from there which asks
    // for Application finds this object and does not make a second.
    g.App = new TApplication(nullptr);
    g.App->StartGlobal();
  }
  return g.App;
}

void TApplicationPointer::Initialize(int& argc, char** argv, std::string_view Name, std::string_view NoDisplayHint) const {
  TStartup& startup = Startup();
  // The caller's argc and argv must last as long as the Qt application. The call has to come
  // before anything else uses Application, or the arguments and the name are too late for
  // QApplication.
  startup.Argc = &argc;
  startup.Argv = argv;
  startup.Name = Name;
  startup.NoDisplayHint = NoDisplayHint;
  Get();
}

// Tells without creating, unlike Get.
bool TApplicationPointer::Exists() const { return Global().App != nullptr; }

void DoneApplication() {
  TGlobal& g = Global();
  // Set before the deletion, so that nothing run by the destructors can bring up a new
  // application. Forms and their windows go with the first delete, while the Qt application they
  // need is still there.
  g.Finished = true;
  delete g.App;
  g.App = nullptr;
  delete g.QtApp;
  g.QtApp = nullptr;
}

// ---- Forms

bool TForm::TFormWidget::eventFilter(QObject* Watched, QEvent* Event) {
  // Watches the menu bar that SetMenu installed this filter on. Several items added in a row queue
  // several calls, and those after the first find the height unchanged. The calls lapse if the
  // window is destroyed first.
  switch (Event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
      // The bar is as high as its items make it, none when it has none: once it has them all.
      QTimer::singleShot(0, this, [this] { FForm.MenuBarChanged(); });
      break;
    default:
      break;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TForm::TFormWidget::closeEvent(QCloseEvent* Event) {
  // The form decides what closing does, hiding the window itself where it should go.
  Event->ignore();
  // Close runs OnCloseQuery and OnClose, whose failures are caught here.
  Classes::CallHandlingExceptions(&FForm, [&] { FForm.Close(); });
}

void TForm::TFormWidget::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::WindowStateChange) {
    // The event carries the old state and the window already has the new one.
    bool was = static_cast<QWindowStateChangeEvent*>(Event)->oldState() & Qt::WindowMinimized;
    bool is = windowState() & Qt::WindowMinimized;
    FForm.WindowStateChanged(was, is);
  }
  QWidget::changeEvent(Event);
}

void TForm::TFormWidget::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Spontaneous events come from the window system, as when a minimised window is restored; OnShow
  // is for showing by the program.
  if (FForm.FOnShow && !Event->spontaneous()) Classes::CallHandlingExceptions(&FForm, [&] { FForm.FOnShow(&FForm); });
}

void TForm::TFormWidget::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  if (FForm.FOnHide && !Event->spontaneous()) Classes::CallHandlingExceptions(&FForm, [&] { FForm.FOnHide(&FForm); });
}

namespace {
// The local files that a drag from the desktop holds, or nothing when it holds anything else.
std::vector<std::string> DroppedFiles(const QMimeData* Data) {
  // All or nothing: a single web link among the files makes the result empty, so that the drag is
  // refused as a whole.
  std::vector<std::string> files;
  if (!Data || !Data->hasUrls()) return files;
  for (const QUrl& url : Data->urls()) {
    if (!url.isLocalFile()) return {};
    // Resolves "." and "..": "/tmp/a/../b.txt" becomes "/tmp/b.txt".
    QString file = QDir::cleanPath(url.toLocalFile());
    // A name that the system's text cannot hold would name another file or none.
    if (ToQString(FromQString(file)) != file) return {};
    files.push_back(FromQString(file));
  }
  return files;
}
}  // namespace

void TForm::TFormWidget::dragEnterEvent(QDragEnterEvent* Event) {
  // An event that is not accepted tells the source that nothing can be dropped here, before the
  // user lets go.
  if (FForm.FOnDropFiles && !DroppedFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
}

void TForm::TFormWidget::dragMoveEvent(QDragMoveEvent* Event) {
  if (FForm.FOnDropFiles && !DroppedFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
}

void TForm::TFormWidget::dropEvent(QDropEvent* Event) {
  std::vector<std::string> files = DroppedFiles(Event->mimeData());
  // Checked anew, as the handler can have been removed since the drag entered.
  if (!FForm.FOnDropFiles || files.empty()) return;
  Event->acceptProposedAction();
  Classes::CallHandlingExceptions(&FForm, [&] { FForm.FOnDropFiles(&FForm, files); });
}

void TForm::SetOnDropFiles(TDropFilesEvent Value) {
  FOnDropFiles = Value;
  // The window takes part in drags only while a handler is set; an empty event switches it off
  // again.
  Widget()->setAcceptDrops(static_cast<bool>(Value));
}

const TypInfo::TClassInfo& TForm::StaticClassInfo() {
  // The client sizes are read from a form but not written, being marked as not stored. Visible
  // defaults to false, in step with the constructor.
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TForm>("TForm", &Controls::TWinControl::StaticClassInfo())
      .Property("AutoScroll", &TForm::AutoScroll, &TForm::SetAutoScroll).Default(true)
      .Property("Caption", &TForm::Caption, &TForm::SetCaption)
      .Property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight).Stored(false)
      .Property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth).Stored(false)
      .Property("Color", &TForm::Color, &TForm::SetColor).Default(Graphics::clBtnFace).Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor)
      .Property("Font", &TForm::Font, &TForm::SetFont).Stored(&TForm::IsFontStored)
      .Property("Icon", &TForm::Icon, &TForm::SetIcon)
      .Property("Menu", &TForm::Menu, &TForm::SetMenu)
      .Property("ShowHint", &TForm::ShowHint, &TForm::SetShowHint).Default(true)
      .Property("Visible", &TForm::Visible, &TForm::SetVisible).Default(false)
      .Property("OnClose", &TForm::OnClose, &TForm::SetOnClose)
      .Property("OnCloseQuery", &TForm::OnCloseQuery, &TForm::SetOnCloseQuery)
      .Property("OnCreate", &TForm::OnCreate, &TForm::SetOnCreate)
      .Property("OnDropFiles", &TForm::OnDropFiles, &TForm::SetOnDropFiles)
      .Property("OnShow", &TForm::OnShow, &TForm::SetOnShow)
      .Property("OnHide", &TForm::OnHide, &TForm::SetOnHide);
  return info;
}

namespace {
// Widgets need the Qt application, which the global application object brings: before the
// form's own window is made.
Classes::TComponent* WithApplication(Classes::TComponent* AOwner) {
  if (!QCoreApplication::instance()) Application.Get();
  return AOwner;
}
}  // namespace

TForm::TForm(Classes::TComponent* AOwner)
    : TWinControl(WithApplication(AOwner)), FIcon(std::make_unique<Graphics::TIcon>()) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  FShowHint = true;
  // The window has to be in place before the calls below, which reach it through Changed.
  QtSide().SetWidget(new TFormWidget(*this));
  // A form starts hidden, so that it can be filled from its data before it is seen.
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
  FIcon->OnChange = System::MakeEvent<&TForm::IconChange>(this);
}

TForm::~TForm() {
  Destroying();
  // The components go while the object is still a whole TForm, so that Notification still arrives
  // at the override here and clears FMenu.
  DestroyComponents();
  FIcon->OnChange = {};
}

// The cast holds because the constructor gives the form a TFormWidget.
TForm::TFormWidget* TForm::Widget() const { return static_cast<TFormWidget*>(QtSide().Widget()); }

void TForm::GetChildren(const std::function<void(Classes::TComponent*)>& Proc, Classes::TComponent* Root) {
  TWinControl::GetChildren(Proc, Root);
  TComponent::GetChildren(Proc, Root);
}

void TForm::SetMenu(Menus::TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu) {
    FMenu->RemoveFreeNotification(this);
    if (QMenuBar* bar = Menus::QtMenuBar(*FMenu)) {
      bar->removeEventFilter(Widget());
      bar->hide();
      // The bar belongs to the old menu. Left as a child, it would be deleted along with this
      // window.
      bar->setParent(nullptr);
    }
  }
  FMenu = Value;
  // Forgets the old bar's height, so that a new bar of the same height is still placed by
  // MenuBarChanged.
  FMenuHeight = 0;
  if (FMenu) {
    // Asks to be told when the menu is freed, since it need not belong to this form.
    FMenu->FreeNotification(this);
    if (QMenuBar* bar = Menus::QtMenuBar(*FMenu)) {
      bar->setParent(Widget());
      bar->installEventFilter(Widget());
      bar->show();
    }
  }
  MenuBarChanged();
  // Needed besides the call before it, which returns early when the new height is 0, as after the
  // menu is taken away.
  ClientOffsetChanged();
}

void TForm::MenuBarChanged() {
  QMenuBar* bar = FMenu ? Menus::QtMenuBar(*FMenu) : nullptr;
  // Without a bar, or with one that has no items, the height is 0 and the client area starts at
  // the window's top.
  int height = bar && !bar->actions().isEmpty() ? bar->sizeHint().height() : 0;
  if (bar) bar->setVisible(height > 0);
  if (height == FMenuHeight) return;
  // The client area moves below the bar: the window grows by it, the children keep their place.
  FMenuHeight = height;
  PlaceMenuBar();
  ClientOffsetChanged();
}

// With a bar 24 pixels high, a control at (10, 10) in the client area lies at (10, 34) in the
// window.
Windows::TPoint TForm::ClientOffset() const { return {0, FMenuHeight}; }

void TForm::PlaceMenuBar() {
  if (!FMenu) return;
  if (QMenuBar* bar = Menus::QtMenuBar(*FMenu)) bar->setGeometry(0, 0, std::max(Width(), 0), FMenuHeight);
}

void TForm::Notification(Classes::TComponent* AComponent, Classes::TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == Classes::opRemove && AComponent == FMenu) {
    // The menu is on its way out, so its bar is not asked for any more; only the form's own record
    // of it is cleared.
    FMenu = nullptr;
    FMenuHeight = 0;
    ClientOffsetChanged();
  }
}

void TForm::Changed(TChange What) {
  // The bar has no layout to stretch it, so it follows the form's width here.
  if (What == chBounds) PlaceMenuBar();
  // Visibility is dealt with here alone and not handed to the parent class: a form is a window of
  // its own and is also raised.
  if (What != chVisible) {
    TWinControl::Changed(What);
    return;
  }
  if (Visible()) {
    Widget()->show();
    Widget()->raise();
  } else {
    Widget()->hide();
  }
}

Controls::TWinControl* TForm::ActiveControl() const {
  // Qt remembers the focused child even while the window is inactive, so this works for a form in
  // the background.
  QWidget* focus = Widget()->focusWidget();
  Controls::TWinControl* control = focus ? Controls::TWinControl::TQtSide::ControlOf(focus) : nullptr;
  return control == this ? nullptr : control;
}

void TForm::SetActiveControl(Controls::TWinControl* Value) {
  // Null leaves the focus where it is.
  if (Value) Value->SetFocus();
}

void TForm::LoadFromFile(std::string_view FileName) {
  // OnCreate comes after the reading, because the handler itself may be named in the data. If
  // reading throws, it is not called.
  Classes::ReadComponentFile(FileName, *this);
  if (FOnCreate) FOnCreate(this);
}

void TForm::LoadFromStream(Classes::TStream& Stream) {
  Classes::ReadComponentFromStream(Stream, *this);
  if (FOnCreate) FOnCreate(this);
}

void TForm::LoadFromData(const FormData::TFormObject& Data) {
  Classes::ReadComponentData(Data, *this);
  if (FOnCreate) FOnCreate(this);
}

void TForm::InitForm() {
  // Fails when neither the form's class nor an ancestor below TForm has a form resource.
  if (!InitInheritedComponent(*this, TForm::StaticClassInfo()))
    throw EResNotFound(SysUtils::Format("Resource %s not found", {ClassName()}));
  if (FOnCreate) FOnCreate(this);
}

bool InitInheritedComponent(Classes::TComponent& Instance, const TypInfo::TClassInfo& RootAncestor) {
  std::vector<const TypInfo::TClassInfo*> classes;
  // Collected from the instance's class upwards, without RootAncestor. For TMain derived from
  // TBase derived from TForm this gives TMain, TBase, and the loop below reads TBase first.
  for (const TypInfo::TClassInfo* c = &Instance.ClassInfo(); c && c != &RootAncestor; c = c->Parent)
    classes.push_back(c);
  bool found = false;
  // The ancestors' forms first; each class's own adds to them.
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    System::HINSTANCE module = System::FindResourceHInstance(System::FindHInstance(*it));
    Resources::HRSRC resource = Resources::FindResource(module, (*it)->ClassName, Resources::RT_RCDATA);
    // A class without a form of its own is passed over; one resource in the whole line is enough
    // for true.
    if (!resource) continue;
    Classes::TMemoryStream stream;
    stream.WriteBuffer(Resources::LoadResource(module, resource));
    // Writing leaves the position at the end, where the reader would find nothing.
    stream.SetPosition(0);
    Classes::ReadComponentFromStream(stream, Instance);
    found = true;
  }
  return found;
}

// The window's title is the only copy of the caption; the form has no field for it.
std::string TForm::Caption() const { return FromQString(Widget()->windowTitle()); }
void TForm::SetCaption(const std::string& Value) { Widget()->setWindowTitle(ToQString(Value)); }

void TForm::SetIcon(const Graphics::TIcon* Value) { FIcon->Assign(Value); }

void TForm::IconChange(System::TObject*) { Widget()->setWindowIcon(Graphics::IconPicture(*FIcon)); }

void TForm::Show() {
  // The window calls that follow are needed even if the form already counts as visible, since it
  // can be minimised or behind others.
  SetVisible(true);
  // A minimised window comes back as it was before; shown, it is brought forward.
  if (Minimized())
    Widget()->showNormal();
  else
    Widget()->show();
  Widget()->raise();
  Widget()->activateWindow();
}

void TForm::Hide() {
  SetVisible(false);
  Widget()->hide();
}

bool TForm::Minimized() const { return Widget()->windowState() & Qt::WindowMinimized; }

void TForm::Close() {
  bool canClose = true;
  // Asked before OnClose, which does not run when closing is refused.
  if (FOnCloseQuery) FOnCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  if (FOnClose) FOnClose(this, action);
  // OnClose can still keep the form open with caNone; without a handler the action is caHide.
  if (action == caNone) return;
  TApplication* app = OwnerApplication();
  // For the main form any action but caNone hides it and ends the application, caMinimize and
  // caFree included. It is freed later, with its owner.
  if (app && app->MainForm() == this) {
    Hide();
    app->Terminate();
    return;
  }
  switch (action) {
    case caMinimize:
      Widget()->showMinimized();
      break;
    case caFree:
      // Hidden at once, as the deletion waits for the event loop. A form closed with caFree must
      // have been made with new, and must not be used by its caller afterwards.
      Hide();
      // Freed once the event that closed it is over; with the form goes its window, and the
      // call with it, should its owner free it first.
      QMetaObject::invokeMethod(Widget(), [this] { delete this; }, Qt::QueuedConnection);
      break;
    default:
      Hide();
      break;
  }
}

void TForm::WindowStateChanged(bool WasMinimized, bool IsMinimized) {
  TApplication* app = OwnerApplication();
  // Forms other than the main one do not touch OnMinimize and OnRestore.
  if (app && app->MainForm() == this) app->MainFormStateChanged(WasMinimized, IsMinimized);
}

// Null for a form whose direct owner is not the application. Such a form is never treated as the
// main one by Close.
TApplication* TForm::OwnerApplication() const { return dynamic_cast<TApplication*>(Owner()); }

void Initialization() { Classes::RegisterClass(TForm::StaticClassInfo()); }

}  // namespace Forms
