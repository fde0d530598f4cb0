// DBGrids: what a cell shows beyond a field's display text, as the grids and the record view
// draw it: memos with their line breaks marked and "(N lines)" where they are cut off,
// check boxes, the buttons of the focused cell; and tab-separated text.
#include <algorithm>

#include "DBGrids.h"
#include "SysUtils.h"

namespace DBGrids {

namespace {
constexpr char LineBreakMark = '\xB6';  // the pilcrow of Windows-1252
constexpr int CheckBoxSize = 13;
}  // namespace

std::string MarkLineBreaks(std::string_view Text, bool Wrapped) {
  std::string out;
  out.reserve(Text.size() + 16);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    out += LineBreakMark;
    out += Wrapped ? "\r\n" : " ";
  }
  return out;
}

namespace {
// The height of the first line of wrapped text, and of each line after it, in the canvas's
// font, as the text is drawn (the spacing may differ from the font's height).
struct TLineMetrics {
  std::int32_t First;
  std::int32_t Spacing;
  explicit TLineMetrics(Graphics::TCanvas& Canvas) {
    auto height = [&](std::string_view Text) {
      Windows::TRect r = Windows::Rect(0, 0, 1000, 1);
      Windows::DrawText(Canvas.Handle(), Text, r, Windows::DT_WORDBREAK | Windows::DT_NOPREFIX | Windows::DT_CALCRECT);
      return r.Height();
    };
    First = std::max(height("Wg"), 1);
    Spacing = std::max(height("Wg\nWg") - First, 1);
  }
  std::int32_t LinesIn(std::int32_t Height) const { return Height < First ? 0 : (Height - First) / Spacing + 1; }
};
}  // namespace

std::int32_t WrappedLineCount(Graphics::TCanvas& Canvas, std::string_view Text, std::int32_t Width) {
  if (Text.empty()) return 1;
  Windows::TRect r = Windows::Rect(0, 0, std::max(Width, 1), 1);
  Windows::DrawText(Canvas.Handle(), Text, r, Windows::DT_WORDBREAK | Windows::DT_NOPREFIX | Windows::DT_CALCRECT);
  TLineMetrics metrics(Canvas);
  return std::max((r.Height() - metrics.First + metrics.Spacing / 2) / metrics.Spacing + 1, 1);
}

void DrawMemoText(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, std::string_view Text, bool Wrapped) {
  std::string marked = MarkLineBreaks(Text, Wrapped);
  TLineMetrics metrics(Canvas);
  std::int32_t needed = WrappedLineCount(Canvas, MarkLineBreaks(Text, true), Rect.Width());
  std::int32_t shown = std::max(metrics.LinesIn(Rect.Height()), 1);
  bool cut;
  Windows::TRect text = Rect;
  if (Wrapped) {
    cut = needed > shown;
    // Whole lines only, the last of them for the count.
    if (cut) text.Bottom = std::min<std::int32_t>(Rect.Bottom, Rect.Top + metrics.First + (shown - 1) * metrics.Spacing);
  } else {
    cut = Canvas.TextWidth(marked) > Rect.Width() || Text.find_first_of("\r\n") != std::string_view::npos;
  }
  Windows::UINT flags = Wrapped ? Windows::DT_WORDBREAK | Windows::DT_NOPREFIX
                                : Windows::DT_SINGLELINE | Windows::DT_VCENTER | Windows::DT_NOPREFIX;
  Windows::DrawText(Canvas.Handle(), marked, text, flags);
  if (!cut) return;
  // The count over the end of the text, on the cell's own fill, in the disabled text colour.
  std::string label = "(" + std::to_string(needed) + (needed == 1 ? " line)" : " lines)");
  std::int32_t width = Canvas.TextWidth(label) + 4;
  std::int32_t top = Wrapped ? Rect.Top + (shown - 1) * metrics.Spacing
                             : Rect.Top + std::max<std::int32_t>((Rect.Height() - metrics.First) / 2, 0);
  Windows::TRect box = Windows::Rect(std::max(Rect.Right - width, Rect.Left), top, Rect.Right,
                                     std::min<std::int32_t>(top + metrics.First, Rect.Bottom));
  Canvas.FillRect(box);
  Graphics::TColor color = Canvas.Font()->Color();
  if (color != Graphics::clHighlightText) Canvas.Font()->SetColor(Graphics::clGray);
  Windows::TRect at = box;
  Windows::DrawText(Canvas.Handle(), label, at, Windows::DT_SINGLELINE | Windows::DT_RIGHT | Windows::DT_NOPREFIX);
  Canvas.Font()->SetColor(color);
}

TCheckBoxState CheckBoxStateOf(const DB::TField& Field) {
  if (Field.IsNull()) return cbGrayed;
  return Field.AsBoolean() ? cbChecked : cbUnchecked;
}

void DrawCheckBox(Graphics::TCanvas& Canvas, const Windows::TRect& Rect, TCheckBoxState State) {
  int x = Rect.Left + (Rect.Width() - CheckBoxSize) / 2;
  int y = Rect.Top + (Rect.Height() - CheckBoxSize) / 2;
  Graphics::TBrush saved;
  saved.Assign(Canvas.Brush());
  Windows::TRect box = Windows::Bounds(x, y, CheckBoxSize, CheckBoxSize);
  Canvas.Brush()->SetStyle(Graphics::bsSolid);
  Canvas.Brush()->SetColor(State == cbGrayed ? Graphics::clBtnFace : Graphics::clWindow);
  Canvas.FillRect(box);
  Canvas.Brush()->SetColor(Graphics::clGray);
  Canvas.FrameRect(box);
  if (State == cbChecked) {
    // A tick of three pixels' thickness: down to the low point, then up to the right.
    Canvas.Brush()->SetColor(Graphics::clWindowText);
    for (int i = 0; i < 7; ++i) {
      int px = x + 3 + i;
      int py = i < 3 ? y + 5 + i : y + 7 - (i - 2);
      Canvas.FillRect(Windows::Bounds(px, py, 1, 3));
    }
  }
  Canvas.SetBrush(&saved);
}

// ---- Tab-separated text

std::string TabSeparatedValue(std::string_view Value) {
  if (Value.find_first_of("\t\r\n\"") == std::string_view::npos) return std::string(Value);
  std::string out = "\"";
  for (char c : Value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::vector<std::string>> ParseTabSeparated(std::string_view Text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string value;
  bool rowStarted = false;
  std::size_t i = 0;
  auto endValue = [&] {
    row.push_back(std::move(value));
    value.clear();
  };
  while (i < Text.size()) {
    char c = Text[i];
    if (c == '"' && value.empty()) {
      // A quoted value, up to the quote that no second one follows.
      rowStarted = true;
      ++i;
      while (i < Text.size()) {
        if (Text[i] == '"') {
          if (i + 1 < Text.size() && Text[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += Text[i++];
      }
      continue;
    }
    if (c == '\t') {
      endValue();
      rowStarted = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      endValue();
      rows.push_back(std::move(row));
      row.clear();
      rowStarted = false;
      i += (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ? 2 : 1;
    } else {
      value += c;
      rowStarted = true;
      ++i;
    }
  }
  if (rowStarted || !value.empty()) {
    endValue();
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace DBGrids
