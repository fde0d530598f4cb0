// What the component library's tests share: a component whose handlers note what they
// saw, a way to let the event loop run, and dialogs that answer themselves.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QStyle>
#include <QWidget>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Messages.h"
#include "Windows.h"

namespace VclTestSupport {

// Handlers for the events below, with what they saw.
class TListener : public Classes::TComponent {
public:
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
  void Idle(System::TObject*, bool& Done) {
    ++Idles;
    Done = Idles >= 3;
  }
  void Failed(System::TObject*, const SysUtils::Exception& E) { Log += "exception:" + E.Message(); }
  void FailedAgain(System::TObject*, const SysUtils::Exception& E) { throw SysUtils::Exception("Again: " + E.Message()); }
  void FailingHint(System::TObject*) { throw SysUtils::Exception("Hint failed"); }
  void Activated(System::TObject*) { Log += "activate "; }
  void Deactivated(System::TObject*) { Log += "deactivate "; }
  void Message(Windows::TMsg& Msg, bool& Handled) {
    Log += "message:" + std::to_string(Msg.message) + " ";
    Handled = Msg.lParam == 1;
  }
  void ShowHint(std::string& HintStr, bool& CanShow, Forms::THintInfo& Info) {
    Log += "show:" + HintStr + " ";
    CanShow = false;
    HintControl = Info.HintControl;
  }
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

// Dialogs that note what they were asked and answer from a script: each message box with
// the next answer, or else its cancel button; each file dialog with the next choice (none
// cancels), or else it is cancelled.
class TScriptedDialogs : public Dialogs::TDialogsBackend {
public:
  bool Execute(const Dialogs::TOpenDialog& Dialog, Dialogs::TOpenChoice& Choice) override {
    Opened.push_back({Dialog.DefaultExt(), Dialog.Filter(), Dialog.FilterIndex(), Dialog.FileName(),
                      Dialog.InitialDir(), Dialog.Options()});
    if (Choices.empty()) return false;
    std::optional<std::vector<std::string>> files = std::move(Choices.front());
    Choices.pop_front();
    if (!files) return false;
    Choice.Files = std::move(*files);
    return true;
  }
  Controls::TModalResult ShowMessageBox(const Dialogs::TMessageBox& Box) override {
    Boxes.push_back(Box);
    if (!Answers.empty()) {
      Controls::TModalResult answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    return Box.CancelButton ? Dialogs::ModalResultOf(*Box.CancelButton) : Controls::mrNone;
  }
  // A file dialog's settings as it was opened.
  struct TOpened {
    std::string DefaultExt;
    std::string Filter;
    std::int32_t FilterIndex;
    std::string FileName;
    std::string InitialDir;
    Dialogs::TOpenOptions Options;
  };
  std::deque<std::optional<std::vector<std::string>>> Choices;
  std::deque<Controls::TModalResult> Answers;
  std::vector<TOpened> Opened;
  std::vector<Dialogs::TMessageBox> Boxes;
};

// Scripted dialogs for the life of a test; the ones before come back after it.
class TDialogsScript {
public:
  TDialogsScript() {
    auto own = std::make_unique<TScriptedDialogs>();
    FDialogs = own.get();
    FPrevious = Dialogs::SetDialogsBackend(std::move(own));
  }
  ~TDialogsScript() { Dialogs::SetDialogsBackend(std::move(FPrevious)); }
  TDialogsScript(const TDialogsScript&) = delete;
  TDialogsScript& operator=(const TDialogsScript&) = delete;
  TScriptedDialogs* operator->() const { return FDialogs; }
  TScriptedDialogs& operator*() const { return *FDialogs; }

private:
  TScriptedDialogs* FDialogs;
  std::unique_ptr<Dialogs::TDialogsBackend> FPrevious;
};

// No test waits for someone to answer a box: unless a test says otherwise, dialogs answer
// themselves.
class TQuietDialogs : public ::testing::Environment {
public:
  void SetUp() override { Dialogs::SetDialogsBackend(std::make_unique<TScriptedDialogs>()); }
};
inline ::testing::Environment* const QuietDialogs = ::testing::AddGlobalTestEnvironment(new TQuietDialogs);

// The look that the grids' tests pin for a suite, so that the worked examples' numbers hold:
// Qt's Fusion style and 16-pixel scroll bars. Unpin (in TearDownTestSuite) gives the
// process its own back: the suites after it see the desktop's metrics again.
struct TPinnedLook {
  static void Pin() {
    if (PreviousStyle().isEmpty()) PreviousStyle() = QApplication::style()->name();
    QApplication::setStyle("Fusion");
    Windows::SetSystemMetric(Windows::SM_CXVSCROLL, 16);
    Windows::SetSystemMetric(Windows::SM_CYHSCROLL, 16);
  }
  static void Unpin() {
    Windows::SetSystemMetric(Windows::SM_CXVSCROLL, -1);
    Windows::SetSystemMetric(Windows::SM_CYHSCROLL, -1);
    if (!PreviousStyle().isEmpty()) QApplication::setStyle(PreviousStyle());
    PreviousStyle().clear();
  }

private:
  static QString& PreviousStyle() {
    static QString style;
    return style;
  }
};

// Typed as the desktop types characters into the focused widget, also those that no key of
// the test's keyboard has.
inline void Type(const QString& Text) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    QString one = Text.mid(i, Text[i].isHighSurrogate() ? 2 : 1);
    i += one.size() - 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
    QApplication::sendEvent(QApplication::focusWidget(), &release);
  }
  // What follows the keys (a tip once a key is up) happens.
  QApplication::processEvents();
}

inline void RunLoopFor(int Milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace VclTestSupport

