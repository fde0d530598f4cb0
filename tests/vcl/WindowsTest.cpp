// Windows: window procedures at 32-bit addresses, chained and freed.
#include <gtest/gtest.h>

#include "VclTestSupport.h"
#include "Windows.h"

using namespace VclTestSupport;

TEST(WindowsTest, WindowProceduresChainThroughThirtyTwoBitAddresses) {
  TListener listener(nullptr);
  Windows::HWND wnd = Windows::AllocateHWnd([&](Messages::TMessage& M) { listener.Windowed(M); });
  Windows::TFarProc first = static_cast<Windows::TFarProc>(Windows::GetWindowLongA(wnd, Windows::GWL_WNDPROC));
  Windows::TFarProc second = Windows::MakeObjectInstance([&](Messages::TMessage& M) {
    listener.Log += "second ";
    M.Result = Windows::CallWindowProcA(first, wnd, M.Msg, M.WParam, M.LParam) + 1;
  });
  EXPECT_EQ(static_cast<Windows::TFarProc>(Windows::SetWindowLongA(wnd, Windows::GWL_WNDPROC, static_cast<Windows::LONG>(second))),
            first);
  EXPECT_EQ(Windows::SendMessageA(wnd, 1234, 0, 0), 6);
  EXPECT_EQ(listener.Log, "second wnd:1234 ");
  Windows::FreeObjectInstance(second);
  EXPECT_EQ(Windows::SendMessageA(wnd, 1, 0, 0), 0);  // a freed procedure calls nothing
  Windows::DeallocateHWnd(wnd);
  EXPECT_FALSE(Windows::IsWindow(wnd));
  EXPECT_EQ(Windows::SetWindowLongA(wnd, Windows::GWL_WNDPROC, 1), 0);
  EXPECT_EQ(Windows::SetForegroundWindow(wnd), 0);
}
