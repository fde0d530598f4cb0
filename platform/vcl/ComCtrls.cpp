/*
 * Keeps a list of captions and one chosen index, and draws them as a row of tabs over a raised
 * page. Every path that changes the tabs or the index leaves the index at -1 or on an existing tab
 * and asks for a repaint. Painting and hit testing both take their rectangles from TabRect, so
 * what is drawn is what can be clicked. Only a click raises OnChange; a change made by the program
 * stays silent.
 */
#include "ComCtrls.h"

#include "ExtCtrls.h"

namespace ComCtrls {

const TypInfo::TClassInfo& TTabControl::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TTabControl>("TTabControl", &Controls::TCustomControl::StaticClassInfo())
          .Property("Align", &TTabControl::Align, &TTabControl::SetAlign)
          .Default(Controls::alNone)
          .Property("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex)
          .Default(-1)
          .Property("Visible", &TTabControl::Visible, &TTabControl::SetVisible)
          .Default(1)
          .Property("OnChange", &TTabControl::OnChange, &TTabControl::SetOnChange);
  return info;
}

TTabControl::TTabControl(Classes::TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = Graphics::clBtnFace;
  FParentColor = false;
  SetBounds(0, 0, 289, 193);
}

void TTabControl::SetTabs(const Classes::TStringList& Value) {
  FTabs = Value;
  // With the third tab chosen (2) and a new list of two, the index becomes 1; an empty list gives
  // -1. The next line picks the first tab when nothing was chosen.
  if (FTabIndex >= FTabs.Count()) FTabIndex = FTabs.Count() - 1;
  if (FTabIndex < 0 && FTabs.Count() > 0) FTabIndex = 0;
  Invalidate();
}

int TTabControl::AddTab(std::string Caption) {
  int index = FTabs.Add(std::move(Caption));
  if (FTabIndex < 0) FTabIndex = 0;
  Invalidate();
  return index;
}

void TTabControl::SetTabIndex(std::int32_t Value) {
  if (Value < -1 || Value >= FTabs.Count()) Value = -1;
  if (Value == FTabIndex) return;
  FTabIndex = Value;
  Invalidate();
}

Windows::TRect TTabControl::TabRect(int Index) const {
  // Widths depend on the font, so it is set before measuring. Captions 30 and 40 pixels wide give
  // tabs at 2..48 and 48..104.
  Canvas()->SetFont(Font());
  int x = 2;
  for (int i = 0; i < FTabs.Count(); ++i) {
    int width = Canvas()->TextWidth(FTabs[i]) + 16;
    if (i == Index) return Windows::Bounds(x, 0, width, TabHeight);
    x += width;
  }
  return {};
}

int TTabControl::IndexOfTabAt(int X, int Y) const {
  for (int i = 0; i < FTabs.Count(); ++i) {
    Windows::TRect r = TabRect(i);
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

void TTabControl::Paint() {
  Graphics::TCanvas& canvas = *Canvas();
  canvas.SetFont(Font());
  Windows::TRect client = ClientRect();
  canvas.Brush()->SetColor(Color());
  canvas.FillRect(client);
  ExtCtrls::DrawBevel(canvas, Windows::Rect(0, TabHeight - 1, client.Right, client.Bottom), true);
  for (int i = 0; i < FTabs.Count(); ++i) {
    Windows::TRect r = TabRect(i);
    bool chosen = i == FTabIndex;
    if (!chosen) r.Top += 2;
    canvas.Brush()->SetColor(chosen ? Color() : Graphics::clSilver);
    // The chosen tab is filled one row lower than the others, over the bevel's top line, so that
    // it opens into the page.
    canvas.FillRect(Windows::Rect(r.Left, r.Top, r.Right, r.Bottom - (chosen ? 0 : 1)));
    canvas.Pen()->SetColor(Graphics::clWhite);
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    canvas.Pen()->SetColor(Graphics::clGray);
    canvas.LineTo(r.Right - 1, r.Bottom - (chosen ? 0 : 1));
    canvas.Brush()->SetStyle(Graphics::bsClear);
    canvas.TextOut(r.Left + 8, r.Top + (r.Height() - canvas.TextHeight(FTabs[i])) / 2, FTabs[i]);
    canvas.Brush()->SetStyle(Graphics::bsSolid);
  }
}

void TTabControl::MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) {
  if (Button == Controls::mbLeft) {
    int index = IndexOfTabAt(X, Y);
    // Pressing the chosen tab again raises no OnChange. The index is already new when the handler
    // runs.
    if (index >= 0 && index != FTabIndex) {
      SetTabIndex(index);
      if (FOnChange) FOnChange(this);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void Initialization() { Classes::RegisterClass(TTabControl::StaticClassInfo()); }

}  // namespace ComCtrls
