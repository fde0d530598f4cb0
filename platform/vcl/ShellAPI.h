// The shell's document opening (ShellExecuteA) and its notification-area service:
// Shell_NotifyIconA with the 88-byte record of 8-bit characters. Calls go to a backend: the desktop one shows a real tray icon per
// (window, id) and sends its clicks to the window as the callback message; the
// recording one keeps every call, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Windows.h"

namespace ShellAPI {

#pragma pack(push, 1)
struct NOTIFYICONDATAA {
  Windows::DWORD cbSize;
  Windows::HWND hWnd;
  Windows::UINT uID;
  Windows::UINT uFlags;
  Windows::UINT uCallbackMessage;
  Windows::HICON hIcon;
  char szTip[64];
};
#pragma pack(pop)
using TNotifyIconData = NOTIFYICONDATAA;

static_assert(sizeof(NOTIFYICONDATAA) == 88);
static_assert(offsetof(NOTIFYICONDATAA, hWnd) == 4 && offsetof(NOTIFYICONDATAA, uID) == 8 &&
              offsetof(NOTIFYICONDATAA, uFlags) == 12 && offsetof(NOTIFYICONDATAA, uCallbackMessage) == 16 &&
              offsetof(NOTIFYICONDATAA, hIcon) == 20 && offsetof(NOTIFYICONDATAA, szTip) == 24);

constexpr Windows::DWORD NIM_ADD = 0;
constexpr Windows::DWORD NIM_MODIFY = 1;
constexpr Windows::DWORD NIM_DELETE = 2;
constexpr Windows::UINT NIF_MESSAGE = 1;
constexpr Windows::UINT NIF_ICON = 2;
constexpr Windows::UINT NIF_TIP = 4;

Windows::BOOL Shell_NotifyIconA(Windows::DWORD dwMessage, const NOTIFYICONDATAA* lpData);
// Whether the desktop has a notification area that shows the icons: a program that hides
// its window there asks first, lest it run on with neither window nor icon.
bool NotificationAreaAvailable();

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// Asks the desktop to perform Operation ("open", or null for it) on File with the program
// the user associates with it. File is a document, handed over as a local file (relative
// names count from the current folder): nothing in it is run or read as a command.
// Parameters and Directory, for programs, are not supported: a call with them, another
// operation or an empty name does nothing. The answer is above 32 when the desktop took the
// request, as the system's callers test it.
std::intptr_t ShellExecuteA(Windows::HWND hWnd, const char* Operation, const char* File, const char* Parameters,
                            const char* Directory, int ShowCmd);

class TNotifyIconBackend {
public:
  virtual ~TNotifyIconBackend() = default;
  virtual Windows::BOOL NotifyIcon(Windows::DWORD Message, const NOTIFYICONDATAA& Data) = 0;
};

// Keeps each call with a copy of its record; answers Result.
class TRecordingNotifyIcon : public TNotifyIconBackend {
public:
  struct TCall {
    Windows::DWORD Message;
    NOTIFYICONDATAA Data;
  };
  Windows::BOOL NotifyIcon(Windows::DWORD Message, const NOTIFYICONDATAA& Data) override;
  std::vector<TCall> Calls;
  Windows::BOOL Result = 1;
};

// One QSystemTrayIcon per (window, id). A right press sends WM_RBUTTONDOWN then
// WM_RBUTTONUP, a left click WM_LBUTTONDOWN then WM_LBUTTONUP, a double click
// WM_LBUTTONDBLCLK. Trays that speak StatusNotifierItem report no double click: there
// the icon's activation is the default action and sends WM_LBUTTONDBLCLK.
class TDesktopNotifyIcon : public TNotifyIconBackend {
public:
  TDesktopNotifyIcon();
  ~TDesktopNotifyIcon() override;
  Windows::BOOL NotifyIcon(Windows::DWORD Message, const NOTIFYICONDATAA& Data) override;
  int IconCount() const;

private:
  struct TIcons;
  std::unique_ptr<TIcons> FIcons;
};

// Installs the backend for the calls that follow and hands back the one it replaces
// (the desktop one, made on first use).
std::unique_ptr<TNotifyIconBackend> SetNotifyIconBackend(std::unique_ptr<TNotifyIconBackend> Backend);
TNotifyIconBackend& NotifyIconBackend();

}  // namespace ShellAPI
