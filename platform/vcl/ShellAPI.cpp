/*
 * Provides two Windows shell calls on top of Qt: Shell_NotifyIconA for tray icons and
 * ShellExecuteA for opening a document with the desktop's program. Tray calls go to one
 * replaceable backend, made on first use. The default one keeps a QSystemTrayIcon for each pair of
 * window and icon id and sends its clicks to that window as mouse messages; the recording one only
 * notes the calls. The default backend is dropped with the Qt application, since its icons cannot
 * outlive it.
 */
#include "ShellAPI.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstring>
#include <iostream>
#include <map>
#include <utility>

#include "Classes.h"
#include "GraphicsQt.h"
#include "Messages.h"
#include "TextQt.h"

namespace ShellAPI {

Windows::BOOL TRecordingNotifyIcon::NotifyIcon(Windows::DWORD Message, const NOTIFYICONDATAA& Data) {
  Calls.push_back({Message, Data});
  return Result;
}

namespace {

// The trays that take icons through StatusNotifierItem have this watcher on the session bus.
bool TrayIsStatusNotifier() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The interface can be null without a connection, and a failed query reads as false, so a
  // desktop with no session bus counts as having no such tray.
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value();
}

QIcon PictureOf(Windows::HICON Handle) {
  QImage image = Graphics::IconOfHandle(Handle);
  if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  // The shell shows something rather than an empty slot: the application's picture.
  QIcon app = QApplication::windowIcon();
  return app.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : app;
}

QString TipOf(const NOTIFYICONDATAA& Data) {
  // A tip that fills the whole field has no closing zero, so the search for one stops at the
  // field's size.
  return TextQt::ToQString(std::string_view(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip)));
}

}  // namespace

// The state that NotifyIcon shares with the click handlers. The handlers look their entry up by
// key at each click, since it may have been changed or deleted since the icon was added.
struct TDesktopNotifyIcon::TIcons {
  struct TEntry {
    std::unique_ptr<QSystemTrayIcon> Icon;
    Windows::UINT Flags = 0;
    Windows::UINT CallbackMessage = 0;
  };
  std::map<std::pair<Windows::HWND, Windows::UINT>, TEntry> Entries;
  bool ToldNoTray = false;
  // The icon whose click is being sent on: Qt is still inside that icon's own handler.
  QSystemTrayIcon* Dispatching = nullptr;
};

TDesktopNotifyIcon::TDesktopNotifyIcon() : FIcons(std::make_unique<TIcons>()) {}

TDesktopNotifyIcon::~TDesktopNotifyIcon() {
  // The icons need the Qt application; once it is gone, so are their windows.
  if (!QCoreApplication::instance())
    for (auto& [key, entry] : FIcons->Entries) (void)entry.Icon.release();
}

int TDesktopNotifyIcon::IconCount() const { return static_cast<int>(FIcons->Entries.size()); }

Windows::BOOL TDesktopNotifyIcon::NotifyIcon(Windows::DWORD Message, const NOTIFYICONDATAA& Data) {
  // Tray icons need a full QApplication; under a plain QCoreApplication, or none, each request
  // fails with 0, as does a record shorter than the structure.
  if (Data.cbSize < sizeof(NOTIFYICONDATAA) || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  auto key = std::make_pair(Data.hWnd, Data.uID);
  auto it = FIcons->Entries.find(key);
  switch (Message) {
    case NIM_ADD: {
      // A second add under the same window and id fails and leaves the first icon as it was.
      if (it != FIcons->Entries.end() || !Windows::IsWindow(Data.hWnd)) return 0;
      // Told once per backend. The icon is made all the same and the add succeeds, so Qt can show
      // it if a tray starts later.
      if (!QSystemTrayIcon::isSystemTrayAvailable() && !FIcons->ToldNoTray) {
        FIcons->ToldNoTray = true;
        std::cerr << "No notification area (system tray) is running on this desktop: "
                     "tray icons are not shown.\n";
      }
      TIcons::TEntry entry;
      entry.Icon = std::make_unique<QSystemTrayIcon>();
      QSystemTrayIcon* icon = entry.Icon.get();
      Windows::HWND wnd = Data.hWnd;
      Windows::UINT id = Data.uID;
      TIcons* icons = FIcons.get();
      QObject::connect(icon, &QSystemTrayIcon::activated, icon, [icons, key, wnd, id](QSystemTrayIcon::ActivationReason Reason) {
        auto found = icons->Entries.find(key);
        if (found == icons->Entries.end() || !(found->second.Flags & NIF_MESSAGE)) return;
        Windows::UINT message = found->second.CallbackMessage;
        std::vector<Windows::LPARAM> events;
        switch (Reason) {
          case QSystemTrayIcon::Context: events = {Messages::WM_RBUTTONDOWN, Messages::WM_RBUTTONUP}; break;
          case QSystemTrayIcon::DoubleClick: events = {Messages::WM_LBUTTONDBLCLK}; break;
          case QSystemTrayIcon::MiddleClick: events = {Messages::WM_MBUTTONDOWN, Messages::WM_MBUTTONUP}; break;
          case QSystemTrayIcon::Trigger:
            // A plain activation counts as a left double click on a StatusNotifierItem tray and as
            // a left press and release on others.
            if (TrayIsStatusNotifier())
              events = {Messages::WM_LBUTTONDBLCLK};
            else
              events = {Messages::WM_LBUTTONDOWN, Messages::WM_LBUTTONUP};
            break;
          default: return;
        }
        QSystemTrayIcon* clicked = found->second.Icon.get();
        // A handler may run its own event loop and let another icon be clicked inside it, so the
        // outer value is kept and put back afterwards.
        QSystemTrayIcon* outer = std::exchange(icons->Dispatching, clicked);
        for (Windows::LPARAM event : events) {
          // An icon deleted by the first message sends no more.
          found = icons->Entries.find(key);
          // Comparing the pointer as well catches an icon that was deleted and added again under
          // the same key.
          if (found == icons->Entries.end() || found->second.Icon.get() != clicked) break;
          Classes::CallHandlingExceptions(nullptr, [&] {
            // The id travels as WParam and the mouse message as LParam: a right click on icon 1
            // with callback message 0x0401 sends (0x0401, 1, 0x0204), then (0x0401, 1, 0x0205).
            Windows::SendMessageA(wnd, message, static_cast<Windows::WPARAM>(id), event);
          });
        }
        icons->Dispatching = outer;
      });
      // The new entry is still blank; the modify branch below fills it through this iterator.
      it = FIcons->Entries.emplace(key, std::move(entry)).first;
      [[fallthrough]];
    }
    case NIM_MODIFY: {
      if (it == FIcons->Entries.end()) return 0;
      TIcons::TEntry& entry = it->second;
      entry.Flags = Data.uFlags;
      if (Data.uFlags & NIF_MESSAGE) entry.CallbackMessage = Data.uCallbackMessage;
      // An add without NIF_ICON still needs a picture before show, so PictureOf is asked with
      // handle 0; a modify without it keeps the present picture.
      if (Data.uFlags & NIF_ICON || Message == NIM_ADD) entry.Icon->setIcon(PictureOf(Data.uFlags & NIF_ICON ? Data.hIcon : 0));
      if (Data.uFlags & NIF_TIP) entry.Icon->setToolTip(TipOf(Data));
      entry.Icon->show();
      return 1;
    }
    case NIM_DELETE:
      if (it == FIcons->Entries.end()) return 0;
      // Deleted from its own click, the icon goes once Qt has left the handler: hiding or
      // freeing it there frees the tray's window under Qt's feet.
      if (it->second.Icon.get() == FIcons->Dispatching) it->second.Icon.release()->deleteLater();
      // The entry goes at once even when the icon itself is freed later, so the same key can be
      // added again straight away.
      FIcons->Entries.erase(it);
      return 1;
    default:
      return 0;
  }
}

namespace {
// The holder is never freed, so no backend is destroyed during static destruction, after Qt has
// gone.
std::unique_ptr<TNotifyIconBackend>& Backend() {
  static std::unique_ptr<TNotifyIconBackend>* backend = new std::unique_ptr<TNotifyIconBackend>();
  return *backend;
}
}  // namespace

std::unique_ptr<TNotifyIconBackend> SetNotifyIconBackend(std::unique_ptr<TNotifyIconBackend> NewBackend) {
  // Makes the default backend if there is none yet, so that the caller gets a real one to put back
  // later. Installing null brings a new default at the next use.
  NotifyIconBackend();
  std::unique_ptr<TNotifyIconBackend> old = std::move(Backend());
  Backend() = std::move(NewBackend);
  return old;
}

TNotifyIconBackend& NotifyIconBackend() {
  if (!Backend()) {
    Backend() = std::make_unique<TDesktopNotifyIcon>();
    // Its icons go with the Qt application, before the windows they draw in.
    qAddPostRoutine([] {
      // Only the desktop backend is dropped here; any other one installed by then stays.
      if (dynamic_cast<TDesktopNotifyIcon*>(Backend().get())) Backend().reset();
    });
  }
  return *Backend();
}

bool NotificationAreaAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

Windows::BOOL Shell_NotifyIconA(Windows::DWORD dwMessage, const NOTIFYICONDATAA* lpData) {
  if (!lpData) return 0;
  return NotifyIconBackend().NotifyIcon(dwMessage, *lpData);
}

}  // namespace ShellAPI

namespace ShellAPI {

// Opens documents only. A null or empty operation means "open"; other verbs, parameters or a
// directory are refused with 31. Callers following the Windows rule take results above 32 as
// success, hence the 42.
std::intptr_t ShellExecuteA(Windows::HWND, const char* Operation, const char* File, const char* Parameters,
                            const char* Directory, int) {
  constexpr std::intptr_t SE_ERR_NOASSOC = 31, ERROR_FILE_NOT_FOUND = 2;
  if (Operation && *Operation && std::strcmp(Operation, "open") != 0) return SE_ERR_NOASSOC;
  if ((Parameters && *Parameters) || (Directory && *Directory)) return SE_ERR_NOASSOC;
  if (!File || !*File) return ERROR_FILE_NOT_FOUND;
  // File is taken as a path, not as a web address, and a relative one is resolved against the
  // current directory: "help.txt" in /opt/app becomes /opt/app/help.txt.
  QUrl document = QUrl::fromLocalFile(QFileInfo(TextQt::ToQString(File)).absoluteFilePath());
  return QDesktopServices::openUrl(document) ? 42 : SE_ERR_NOASSOC;
}

}  // namespace ShellAPI
