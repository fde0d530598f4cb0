// What the component library's tests share: a component whose handlers note what they
// saw, and a way to let the event loop run.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <string>

#include "Classes.h"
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

inline void RunLoopFor(int Milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace VclTestSupport

