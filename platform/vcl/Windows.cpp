/*
 * Provides window handles, window procedures, messages, device contexts, text drawing and system
 * metrics on top of Qt. One process-wide set of tables maps 32-bit numbers to callables, windows
 * and contexts. A posted message waits in Qt's event loop, passes the hook, and then goes the way
 * of a sent one: the handle gives the window's current procedure address, and that address gives
 * the callable to run. Unknown handles and addresses end in 0 or null, so a message may outlive
 * its window.
 */
#include "WindowsQt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Classes.h"
#include "TextQt.h"

namespace Windows {

namespace {

// One of the two is set: Method for an object instance, Function for a plain procedure.
// CallWindowProcA tests Function first.
struct TProcedure {
  TWndMethod Method;
  WNDPROC Function = nullptr;
};

// Proc is the current procedure and may be replaced through SetWindowLongA. OwnInstance stays the
// one made with the window, so DestroyWindow frees the right entry. The widget is not owned.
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
  // The contexts belong to their creators; the table only points at them.
  std::unordered_map<HDC, TDeviceContext*> Contexts;
  HDC NextContext = 0x01010010;
  std::map<int, int> PinnedMetrics;
};

TTables& Tables() {
  static TTables* tables = new TTables;
  return *tables;
}

TFarProc AddProcedure(TProcedure Proc) {
  TTables& t = Tables();
  TFarProc address = t.NextProc;
  // The counter only moves up, 0x00401000 and then 0x00401010, so a freed address is not soon
  // given to another procedure.
  t.NextProc += 16;
  t.Procedures.emplace(address, std::move(Proc));
  return address;
}

TFarProc DefaultProc() {
  // Registered on first use and then shared by windows without a method, so no window may free it.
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

// Each call makes a new entry, even for the same method; the caller has to free it.
TFarProc MakeObjectInstance(TWndMethod Method) { return AddProcedure({std::move(Method), nullptr}); }

void FreeObjectInstance(TFarProc ObjectInstance) { Tables().Procedures.erase(ObjectInstance); }

TFarProc ProcAddress(WNDPROC Proc) {
  // Looks for the function first, so that asking twice gives the same address and the table does
  // not grow.
  for (const auto& [address, p] : Tables().Procedures)
    if (p.Function == Proc) return address;
  return AddProcedure({nullptr, Proc});
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

HWND AllocateHWnd(TWndMethod Method) {
  TFarProc proc = MakeObjectInstance(std::move(Method));
  // The instance is both the current procedure and the one to free with the window.
  return AddWindow({proc, proc, nullptr, 0});
}

void DeallocateHWnd(HWND Wnd) { DestroyWindow(Wnd); }

HWND CreateWidgetWindow(QWidget* Widget, TWndMethod Method) {
  // OwnInstance is 0 here, which keeps DestroyWindow from freeing the shared default procedure.
  if (!Method) return AddWindow({DefaultProc(), 0, Widget, 0});
  TFarProc proc = MakeObjectInstance(std::move(Method));
  return AddWindow({proc, proc, Widget, 0});
}

// Forgets the handle and leaves the widget alone. A second call for the same handle finds nothing
// and returns 0.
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
  // Read before it is overwritten: a caller that replaces the procedure keeps the old address and
  // passes messages on to it with CallWindowProcA.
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
  // Result starts at 0, which is the answer when the method does not set one.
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
  // Without an application object there is no event loop to deliver the message.
  if (!app || !IsWindow(Wnd)) return 0;
  TMsg msg{Wnd, Msg, WParam, LParam, static_cast<DWORD>(QDateTime::currentMSecsSinceEpoch()), {}};
  GetCursorPos(&msg.pt);
  // The message is captured by value because this call returns before delivery. It is mutable so
  // that the hook can alter it, and the altered fields are what gets sent.
  QMetaObject::invokeMethod(app, [msg]() mutable {
    // Delivered from the event loop, which a failure must not leave.
    Classes::CallHandlingExceptions(nullptr, [&] {
      // A copy, so the hook may replace itself through SetMessageHook while it runs.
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
  // A window for messages only has no widget to raise but still becomes the foreground window.
  if (QWidget* w = WidgetOf(Wnd)) {
    w->raise();
    w->activateWindow();
  }
  Tables().Foreground = Wnd;
  return 1;
}

HWND GetForegroundWindow() { return Tables().Foreground; }

BOOL GetCursorPos(TPoint* Point) {
  // On failure the point is left untouched, so a message posted without a GUI application keeps 0,
  // 0.
  if (!Point || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  QPoint p = QCursor::pos();
  *Point = {p.x(), p.y()};
  return 1;
}

// ---- Drawing

HDC CreateDeviceContext(TDeviceContext* Context) {
  // The context must stay alive until DeleteDeviceContext, which removes the entry and does not
  // delete the object.
  TTables& t = Tables();
  HDC handle = t.NextContext;
  t.NextContext += 4;
  t.Contexts.emplace(handle, Context);
  return handle;
}

void DeleteDeviceContext(HDC DC) { Tables().Contexts.erase(DC); }

TDeviceContext* DeviceContextOf(HDC DC) {
  auto it = Tables().Contexts.find(DC);
  return it == Tables().Contexts.end() ? nullptr : it->second;
}

// For example, 10, 10, 20, 20 with DX 2 and DY 3 becomes 8, 7, 22, 23.
BOOL InflateRect(TRect& Rect, int DX, int DY) {
  Rect.Left -= DX;
  Rect.Top -= DY;
  Rect.Right += DX;
  Rect.Bottom += DY;
  return 1;
}

namespace {
int DrawQText(HDC DC, QString Text, TRect& Rect, UINT Format) {
  TDeviceContext* context = DeviceContextOf(DC);
  if (!context) return 0;
  int flags = 0;
  if (Format & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else if (Format & DT_RIGHT)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  if (Format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    // One line is placed vertically as asked; several lines always start at the top.
    flags |= (Format & DT_VCENTER) ? Qt::AlignVCenter : (Format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
    // Line breaks as Qt knows them: CR LF, LF and a lone CR each end a line.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  if (Format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (Format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
  if (!(Format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  QRect area(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  QFontMetrics metrics(context->Font);
  // Measuring needs only the font, so it works for a context without a painter.
  if (Format & DT_CALCRECT) {
    if (Format & DT_WORDBREAK) {
      // Wrapped Text keeps the rectangle's width and gets the height it needs.
      QRect needed = metrics.boundingRect(QRect(area.left(), area.top(), std::max(area.width(), 1), 0x7FFFFF),
                                          flags & ~(Qt::AlignVCenter | Qt::AlignBottom), Text);
      // The right edge moves to the width that the wrapped text took.
      Rect.Right = Rect.Left + needed.width();
      // Empty text still gets the height of one line.
      Rect.Bottom = Rect.Top + std::max(needed.height(), metrics.height());
      return Rect.Height();
    }
    // Otherwise as wide as the widest line, as the Text shows it.
    QString shown = Text;
    // "&&" is parked as \x01 while single ampersands are removed, then comes back as one: "&Save
    // && Exit" is measured as "Save & Exit".
    if (!(Format & DT_NOPREFIX)) shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // Empty parts are kept, so empty text counts as one line and "a\n" as two.
    QStringList lines = (Format & DT_SINGLELINE) ? QStringList{shown} : shown.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& l : lines) width = std::max(width, metrics.horizontalAdvance(l));
    Rect.Right = Rect.Left + width;
    Rect.Bottom = Rect.Top + static_cast<int>(lines.size()) * metrics.height();
    return Rect.Height();
  }
  QPainter* painter = context->Painter;
  if (!painter) return 0;
  // The clip, font and pen set below are undone by restore, so the caller's painter keeps its own.
  painter->save();
  // A clip already on the painter is narrowed, not replaced, so drawing stays inside it.
  if (!(Format & DT_NOCLIP)) painter->setClipRect(area, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter->setFont(context->Font);
  painter->setPen(context->TextColor);
  QRect drawn;
  painter->drawText(area, flags, Text, &drawn);
  painter->restore();
  return drawn.height();
}
}  // namespace

int DrawText(HDC DC, std::string_view Text, TRect& Rect, UINT Format) {
  return DrawQText(DC, TextQt::ToQString(Text), Rect, Format);
}

int DrawTextW(HDC DC, std::u16string_view Text, TRect& Rect, UINT Format) {
  return DrawQText(DC, TextQt::WideToQString(Text), Rect, Format);
}

int DrawText(HDC DC, const char* Text, int Count, TRect* Rect, UINT Format) {
  if (!Text || !Rect) return 0;
  std::size_t length = Count < 0 ? std::strlen(Text) : static_cast<std::size_t>(Count);
  return DrawText(DC, std::string_view(Text, length), *Rect, Format);
}

int GetSystemMetrics(int Index) {
  TTables& t = Tables();
  // A pinned value comes before any question to Qt, so it also holds without an application.
  if (auto it = t.PinnedMetrics.find(Index); it != t.PinnedMetrics.end()) return it->second;
  switch (Index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
      if (!screen) return 0;
      return Index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      // The style needs a full QApplication; without one a fixed 16 is reported.
      if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 16;
      return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    default:
      return 0;
  }
}

void SetSystemMetric(int Index, int Value) {
  // Zero is a value that can be pinned; only a negative one removes the pin.
  if (Value < 0)
    Tables().PinnedMetrics.erase(Index);
  else
    Tables().PinnedMetrics[Index] = Value;
}

}  // namespace Windows
