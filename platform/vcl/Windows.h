// The desktop's window calls as the components expect them, with 32-bit handles: a window
// is a handle with a window procedure (and, for a form, its Qt widget); a procedure is a
// 32-bit address in a table of callables, so SetWindowLongA can hand it around. The Qt side
// of windows is in WindowsQt.h.
#pragma once

#include <cstdint>
#include <functional>

#include "Messages.h"

namespace Windows {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using WPARAM = std::int32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using HWND = std::uint32_t;
using HICON = std::uint32_t;
// The address of a window procedure.
using TFarProc = std::uint32_t;
using WNDPROC = LRESULT (*)(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// A window procedure that is a method of an object.
using TWndMethod = std::function<void(Messages::TMessage& Message)>;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_USERDATA = -21;

struct TPoint {
  LONG X = 0;
  LONG Y = 0;
  bool operator==(const TPoint&) const = default;
};

// A message as the queue holds it.
struct TMsg {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  TPoint pt;
};

// A procedure address that calls Method: the thunk behind a component's window procedure.
TFarProc MakeObjectInstance(TWndMethod Method);
void FreeObjectInstance(TFarProc ObjectInstance);
// The address of a plain procedure.
TFarProc ProcAddress(WNDPROC Proc);

LRESULT DefWindowProcA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// A window for messages only, whose procedure calls Method.
HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);
BOOL DestroyWindow(HWND Wnd);
BOOL IsWindow(HWND Wnd);

LONG GetWindowLongA(HWND Wnd, int Index);
// Returns the previous value, or 0 for an unknown window or index.
LONG SetWindowLongA(HWND Wnd, int Index, LONG NewLong);
LRESULT CallWindowProcA(TFarProc PrevWndFunc, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// Calls the window's current procedure at once.
LRESULT SendMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
inline LRESULT SendMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return SendMessageA(Wnd, Msg, WParam, LParam);
}
// Queues the message in the event loop; the message hook sees it before the window does.
BOOL PostMessageA(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
// The application's look at each queued message; returns true when it handled it.
using TMessageHook = std::function<bool(TMsg& Msg)>;
void SetMessageHook(TMessageHook Hook);

// Raises and activates the window's widget; FALSE for an unknown window.
BOOL SetForegroundWindow(HWND Wnd);
// The window last brought to the foreground, while it exists.
HWND GetForegroundWindow();
// The mouse cursor in screen coordinates.
BOOL GetCursorPos(TPoint* Point);

}  // namespace Windows
