// The desktop's window calls as the components expect them, with 32-bit handles: a window
// is a handle with a window procedure (and, for a form, its Qt widget); a procedure is a
// 32-bit address in a table of callables, so SetWindowLongA can hand it around. The Qt side
// of windows is in WindowsQt.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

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
// A device context: the canvas that drawing calls draw on.
using HDC = std::uint32_t;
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

// Right and Bottom lie just outside the rectangle.
struct TRect {
  LONG Left = 0;
  LONG Top = 0;
  LONG Right = 0;
  LONG Bottom = 0;
  LONG Width() const { return Right - Left; }
  LONG Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};
inline TRect Rect(LONG Left, LONG Top, LONG Right, LONG Bottom) { return {Left, Top, Right, Bottom}; }
inline TRect Bounds(LONG Left, LONG Top, LONG Width, LONG Height) { return {Left, Top, Left + Width, Top + Height}; }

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

// Virtual key codes, as key events carry them.
constexpr std::uint16_t VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                        VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                        VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                        VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72,
                        VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78,
                        VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;

// ---- Drawing

// Moves every side of the rectangle outward by DX and DY (inward for negative values).
BOOL InflateRect(TRect& Rect, int DX, int DY);

constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_NOCLIP = 0x0100, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800;
// Draws Count bytes of Text (all up to the NUL for -1) into Rect on the device context in its
// font and text colour, clipped to Rect unless DT_NOCLIP. Without DT_NOPREFIX "&x" underlines
// x and "&&" draws one ampersand. DT_CALCRECT draws nothing and sets Rect's right and bottom
// to what the text needs. Returns the height of the text, 0 for an unknown context.
int DrawText(HDC DC, const char* Text, int Count, TRect* Rect, UINT Format);
int DrawText(HDC DC, std::string_view Text, TRect& Rect, UINT Format);
// The same for UTF-16 text, whatever the code page: characters that it may lack.
int DrawTextW(HDC DC, std::u16string_view Text, TRect& Rect, UINT Format);

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3;
// Screen size and scroll-bar widths as the desktop's style reports them, unless a value was
// pinned for the metric: the grids' own scroll bars read SM_CXVSCROLL and SM_CYHSCROLL here,
// so that both agree.
int GetSystemMetrics(int Index);
// Pins the metric to Value, or gives it back to the style for a negative Value.
void SetSystemMetric(int Index, int Value);

}  // namespace Windows
