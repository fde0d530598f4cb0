// Windows: window procedures at 32-bit addresses, chained and freed; drawing text; metrics.
#include <gtest/gtest.h>

#include <QImage>

#include "GraphicsQt.h"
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

namespace {
// Dark pixels of a row or column range in a white picture: where the text was drawn.
struct TInk {
  int Top = -1, Bottom = -1, Left = -1, Right = -1;
};
TInk InkOf(const QImage& Image, QRect Within) {
  TInk ink;
  for (int y = Within.top(); y <= Within.bottom(); ++y)
    for (int x = Within.left(); x <= Within.right(); ++x)
      if (qGray(Image.pixel(x, y)) < 128) {
        if (ink.Top < 0) ink.Top = y;
        ink.Bottom = y;
        if (ink.Left < 0 || x < ink.Left) ink.Left = x;
        if (x > ink.Right) ink.Right = x;
      }
  return ink;
}
}  // namespace

TEST(WindowsTest, DrawTextPlacesWrapsClipsAndMeasures) {
  Forms::Application.Get();
  Graphics::TBitmap bitmap;
  bitmap.SetSize(200, 100);
  Graphics::TCanvas& canvas = *bitmap.Canvas();
  canvas.Font()->SetName("DejaVu Sans");
  Windows::HDC dc = canvas.Handle();
  auto clear = [&] {
    canvas.Brush()->SetColor(Graphics::clWhite);
    canvas.FillRect(Windows::Rect(0, 0, 200, 100));
  };
  using namespace Windows;

  // One line, centred in a tall rectangle; left-aligned.
  clear();
  TRect r = Rect(10, 10, 190, 90);
  DrawText(dc, "Wg", r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  TInk ink = InkOf(bitmap.Image(), QRect(0, 0, 200, 100));
  EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 50, 3);
  EXPECT_NEAR(ink.Left, 10, 2);

  // Wrapped at word boundaries, from the top left, clipped to the rectangle.
  clear();
  r = Rect(10, 10, 60, 36);
  DrawText(dc, "alpha beta gamma delta epsilon zeta", r, DT_WORDBREAK | DT_NOPREFIX);
  ink = InkOf(bitmap.Image(), QRect(0, 0, 200, 100));
  EXPECT_NEAR(ink.Top, 12, 3);
  EXPECT_LE(ink.Right, 59);
  EXPECT_LE(ink.Bottom, 35);
  EXPECT_GT(ink.Bottom, 10 + canvas.TextHeight("Wg"));  // more than one line

  // Measuring: each of CR LF, LF and a lone CR ends a line; "&&" is one ampersand and "&"
  // marks a key only without DT_NOPREFIX.
  int line = canvas.TextHeight("Wg");
  for (const char* text : {"a\r\nb", "a\nb", "a\rb"}) {
    SCOPED_TRACE(text);
    r = Rect(0, 0, 100, 0);
    DrawText(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.Height(), 2 * line);
  }
  TRect plain = Rect(0, 0, 0, 0), prefixed = Rect(0, 0, 0, 0);
  DrawText(dc, "A&&B", plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  DrawText(dc, "A&&B", prefixed, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(plain.Width(), canvas.TextWidth("A&&B"));
  EXPECT_EQ(prefixed.Width(), canvas.TextWidth("A&B"));
  EXPECT_EQ(DrawText(0x1234, "x", r, 0), 0);  // no such context

  // Right and centre alignment.
  clear();
  r = Rect(10, 10, 190, 30);
  DrawText(dc, "x", r, DT_SINGLELINE | DT_RIGHT);
  EXPECT_NEAR(InkOf(bitmap.Image(), QRect(0, 0, 200, 100)).Right, 189, 2);
  clear();
  DrawText(dc, "x", r, DT_SINGLELINE | DT_CENTER);
  ink = InkOf(bitmap.Image(), QRect(0, 0, 200, 100));
  EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 2);

  TRect inflated = Rect(10, 10, 20, 20);
  InflateRect(inflated, -2, -3);
  EXPECT_EQ(inflated, Rect(12, 13, 18, 17));
}

TEST(WindowsTest, ScrollBarMetricCanBePinned) {
  Forms::Application.Get();
  int styled = Windows::GetSystemMetrics(Windows::SM_CXVSCROLL);
  EXPECT_GT(styled, 0);
  Windows::SetSystemMetric(Windows::SM_CXVSCROLL, 16);
  EXPECT_EQ(Windows::GetSystemMetrics(Windows::SM_CXVSCROLL), 16);
  Windows::SetSystemMetric(Windows::SM_CXVSCROLL, -1);
  EXPECT_EQ(Windows::GetSystemMetrics(Windows::SM_CXVSCROLL), styled);
}
