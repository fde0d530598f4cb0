// ShellAPI: the desktop backend of the notification area.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <cstring>

#include "Forms.h"
#include "ShellAPI.h"
#include "VclTestSupport.h"

using namespace VclTestSupport;

TEST(ShellAPITest, DesktopBackendKeepsOneIconPerWindowAndId) {
  Forms::TApplication* app = Forms::Application.Get();
  ShellAPI::TDesktopNotifyIcon desktop;
  ShellAPI::NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = app->Handle();
  data.uID = 7;
  data.uFlags = ShellAPI::NIF_MESSAGE | ShellAPI::NIF_ICON | ShellAPI::NIF_TIP;
  data.uCallbackMessage = Messages::WM_USER;
  data.hIcon = app->Icon()->Handle();
  std::strcpy(data.szTip, "Tip");
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_MODIFY, data), 0);  // not added yet
  // Capturing starts before the first successful add, so that a notice written by any of the adds
  // is caught.
  testing::internal::CaptureStderr();
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 1);
  // The same window and id again is refused; with id 9 below, the same window gets a second icon.
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
  data.uID = 9;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 1);
  // Removes id 9 only, which leaves id 7 as the one icon counted below.
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 1);
  data.uID = 7;
  std::string told = testing::internal::GetCapturedStderr();
  // The offscreen screen has no notification area: said once, however many icons come.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  const std::string notice = "No notification area (system tray) is running on this desktop: tray icons are not shown.\n";
  std::size_t first = told.find(notice);
  ASSERT_NE(first, std::string::npos) << told;
  // Searching on from one character past the first match finds any second copy of the notice.
  EXPECT_EQ(told.find(notice, first + 1), std::string::npos) << told;
  EXPECT_EQ(desktop.IconCount(), 1);
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_MODIFY, data), 1);
  data.uID = 8;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 0);
  data.uID = 7;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_DELETE, data), 1);
  EXPECT_EQ(desktop.IconCount(), 0);
  // With no icon left, this add cannot fail as a duplicate: the wrong structure size alone causes
  // the refusal.
  data.cbSize = 40;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
  data.cbSize = sizeof data;
  // The size is valid again, so the refusal now comes from the handle, which is not that of the
  // application's window.
  data.hWnd = 0x7FFFFFF0;
  EXPECT_EQ(desktop.NotifyIcon(ShellAPI::NIM_ADD, data), 0);
}
