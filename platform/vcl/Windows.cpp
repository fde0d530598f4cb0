#include "WindowsQt.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QWidget>
#include <unordered_map>

#include "Classes.h"

namespace Windows {

namespace {

struct TProcedure {
  TWndMethod Method;
  WNDPROC Function = nullptr;
};

struct TWindow {
  TFarProc Proc = 0;
  TFarProc OwnInstance = 0;  // freed with the window
  QWidget* Widget = nullptr;
  LONG UserData = 0;
};

// The tables live as long as the process: windows may go away during its exit.
struct TTables {
  std::unordered_map<TFarProc, TProcedure> Procedures;
  std::unordered_map<HWND, TWindow> Windows;
  TFarProc NextProc = 0x00401000;
  HWND NextWindow = 0x00010010;
  HWND Foreground = 0;
  TMessageHook Hook;
};

TTables& Tables() {
  static TTables* tables = new TTables;
  return *tables;
}

TFarProc AddProcedure(TProcedure Proc) {
  TTables& t = Tables();
  TFarProc address = t.NextProc;
  t.NextProc += 16;
  t.Procedures.emplace(address, std::move(Proc));
  return address;
}

TFarProc DefaultProc() {
  static TFarProc proc = ProcAddress(&DefWindowProcA);
  return proc;
}

HWND AddWindow(TWindow W) {
  TTables& t = Tables();
  HWND handle = t.NextWindow;
  t.NextWindow += 4;
  t.Windows.emplace(handle, W);
  return handle;
}

}  // namespace

TFarProc MakeObjectInstance(TWndMethod Method) { return AddProcedure({std::move(Method), nullptr}); }

void FreeObjectInstance(TFarProc ObjectInstance) { Tables().Procedures.erase(ObjectInstance); }

TFarProc ProcAddress(WNDPROC Proc) {
  for (const auto& [address, p] : Tables().Procedures)
    if (p.Function == Proc) return address;
  return AddProcedure({nullptr, Proc});
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

HWND AllocateHWnd(TWndMethod Method) {
  TFarProc proc = MakeObjectInstance(std::move(Method));
  return AddWindow({proc, proc, nullptr, 0});
}

void DeallocateHWnd(HWND Wnd) { DestroyWindow(Wnd); }

HWND CreateWidgetWindow(QWidget* Widget) { return AddWindow({DefaultProc(), 0, Widget, 0}); }

BOOL DestroyWindow(HWND Wnd) {
  TTables& t = Tables();
  auto it = t.Windows.find(Wnd);
  if (it == t.Windows.end()) return 0;
  if (it->second.OwnInstance) FreeObjectInstance(it->second.OwnInstance);
  t.Windows.erase(it);
  if (t.Foreground == Wnd) t.Foreground = 0;
  return 1;
}

BOOL IsWindow(HWND Wnd) { return Tables().Windows.count(Wnd) ? 1 : 0; }

QWidget* WidgetOf(HWND Wnd) {
  auto it = Tables().Windows.find(Wnd);
  return it == Tables().Windows.end() ? nullptr : it->second.Widget;
}

LONG GetWindowLongA(HWND Wnd, int Index) {
  auto it = Tables().Windows.find(Wnd);
  if (it == Tables().Windows.end()) return 0;
  if (Index == GWL_WNDPROC) return static_cast<LONG>(it->second.Proc);
  if (Index == GWL_USERDATA) return it->second.UserData;
  return 0;
}

LONG SetWindowLongA(HWND Wnd, int Index, LONG NewLong) {
  auto it = Tables().Windows.find(Wnd);
  if (it == Tables().Windows.end()) return 0;
  LONG old = GetWindowLongA(Wnd, Index);
  if (Index == GWL_WNDPROC)
    it->second.Proc = static_cast<TFarProc>(NewLong);
  else if (Index == GWL_USERDATA)
    it->second.UserData = NewLong;
  else
    return 0;
  return old;
}

LRESULT CallWindowProcA(TFarProc PrevWndFunc, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto it = Tables().Procedures.find(PrevWndFunc);
  if (it == Tables().Procedures.end()) return 0;  // no such procedure: nothing to call
  if (it->second.Function) return it->second.Function(Wnd, Msg, WParam, LParam);
  // A copy: the method may free its own instance while it runs.
  TWndMethod method = it->second.Method;
  Messages::TMessage message{Msg, WParam, LParam, 0};
  method(message);
  return message.Result;
}

LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto it = Tables().Windows.find(Wnd);
  if (it == Tables().Windows.end()) return 0;
  return CallWindowProcA(it->second.Proc, Wnd, Msg, WParam, LParam);
}

BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !IsWindow(Wnd)) return 0;
  TMsg msg{Wnd, Msg, WParam, LParam, static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()), {}};
  GetCursorPos(&msg.pt);
  QMetaObject::invokeMethod(app, [msg]() mutable {
    // Delivered from the event loop, which a failure must not leave.
    Classes::CallHandlingExceptions(nullptr, [&] {
      TMessageHook hook = Tables().Hook;
      if (hook && hook(msg)) return;
      SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    });
  }, Qt::QueuedConnection);
  return 1;
}

void SetMessageHook(TMessageHook Hook) { Tables().Hook = std::move(Hook); }

BOOL SetForegroundWindow(HWND Wnd) {
  if (!IsWindow(Wnd)) return 0;
  if (QWidget* w = WidgetOf(Wnd)) {
    w->raise();
    w->activateWindow();
  }
  Tables().Foreground = Wnd;
  return 1;
}

HWND GetForegroundWindow() { return Tables().Foreground; }

BOOL GetCursorPos(TPoint* Point) {
  if (!Point || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  QPoint p = QCursor::pos();
  *Point = {p.x(), p.y()};
  return 1;
}

}  // namespace Windows
