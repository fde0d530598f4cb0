// DBGrids: the blob viewer, a window that shows one blob value: a picture at its size with a
// zoom, or any data as hex beside its bytes and as text; it saves the value to a file and
// loads one into the field.
#include <algorithm>
#include <cstdio>

#include "DBGrids.h"
#include "Dialogs.h"
#include "ExtDlgs.h"
#include "PendingFile.h"

namespace DBGrids {

namespace {
// Percentages, with 100 as the picture's own size. Halving from 100 gives 50, 25 and 12, since 25
// / 2 drops the remainder; one more step would give 6, which SetZoom raises back to 12.
constexpr std::int32_t SmallestZoom = 12, LargestZoom = 1600;
constexpr int ButtonRowHeight = 34;
constexpr std::size_t BytesPerLine = 16;

// The picture inside a value: the whole value, or what follows the 8-byte header that older
// tools put before a picture file.
std::unique_ptr<Graphics::TBitmap> PictureOf(const std::string& Data) {
  // The whole value is tried first, so a plain picture never loses its first bytes. An empty value
  // ends the loop at once, and one of 8 bytes or fewer gets no second try.
  for (std::size_t skip : {std::size_t{0}, std::size_t{8}}) {
    if (Data.size() <= skip) break;
    Classes::TMemoryStream stream;
    stream.WriteBuffer(std::string_view(Data).substr(skip));
    // Writing leaves the position at the end, so the stream must be rewound before the bitmap
    // reads it.
    stream.Seek(0, Classes::soBeginning);
    auto bitmap = std::make_unique<Graphics::TBitmap>();
    try {
      bitmap->LoadFromStream(stream);
      if (!bitmap->Empty()) return bitmap;
    } catch (const SysUtils::Exception&) {
    }
  }
  // Null means "no picture" to the rest of the viewer: it picks the starting mode, disables the
  // zoom buttons and makes Paint show a message instead.
  return nullptr;
}
}  // namespace

// Follows the viewer's record: any move or close of the dataset ends the viewer.
class TBlobViewer::TViewerLink : public DB::TDataLink {
public:
  explicit TViewerLink(TBlobViewer& Viewer) : FViewer(Viewer) {}

  // Set once by the viewer's constructor after the link is attached; RecordChanged compares the
  // dataset's current bookmark with it.
  DB::TBookmark Record;  // the record shown

protected:
  void ActiveChanged() override {
    if (!Active()) FViewer.RecordLeft();
  }
  void LayoutChanged() override { FViewer.RecordLeft(); }
  // Every move reaches a link as a change, whether its window scrolled or not.
  void RecordChanged(DB::TField* Field) override {
    // A change that names a field concerns a value rather than a move, and an inactive link is
    // handled by ActiveChanged.
    if (Field || !Active()) return;
    DB::TDataSet* dataSet = DataSet();
    // Bookmarks are compared in browse state alone, so the edit that LoadFromFile starts does not
    // end the viewer.
    if (dataSet && dataSet->State() == DB::dsBrowse && dataSet->Bookmark() != Record) FViewer.RecordLeft();
  }

private:
  TBlobViewer& FViewer;
};

// What the viewer shows, painted through its canvas, scrolled by the keys and the wheel.
class TBlobViewer::TViewArea : public Controls::TCustomControl {
public:
  explicit TViewArea(TBlobViewer& Viewer) : TCustomControl(&Viewer), FViewer(Viewer) { SetTabStop(true); }
  // For a picture this counts window pixels after zooming, because Paint subtracts it from the
  // corner of the scaled rectangle. SetMode resets it, as a line number means nothing as a pixel
  // offset.
  int First = 0;  // the first line shown, or the picture's first row of pixels
  int Left = 0;   // the picture's first column shown

  void Paint() override {
    Graphics::TCanvas& canvas = *Canvas();
    Windows::TRect client = ClientRect();
    canvas.Brush()->SetColor(Graphics::clWindow);
    canvas.FillRect(client);
    canvas.Font()->SetName("DejaVu Sans Mono");
    canvas.Font()->SetColor(Graphics::clWindowText);
    if (FViewer.FMode == vmPicture) {
      if (!FViewer.FPicture) {
        Windows::TRect r = client;
        Windows::DrawText(canvas.Handle(), "The value is no picture that can be shown.", r,
                          Windows::DT_SINGLELINE | Windows::DT_CENTER | Windows::DT_VCENTER | Windows::DT_NOPREFIX);
        return;
      }
      // The product is taken in 64 bits, since a wide picture times 1600 could overflow 32. A side
      // of 5 pixels at 12 percent comes to 0, which the max below turns into 1 so that something
      // is still drawn.
      std::int64_t w = std::int64_t{FViewer.FPicture->Width()} * FViewer.FZoom / 100;
      std::int64_t h = std::int64_t{FViewer.FPicture->Height()} * FViewer.FZoom / 100;
      canvas.StretchDraw(Windows::Rect(4 - Left, 4 - First, static_cast<int>(4 - Left + std::max<std::int64_t>(w, 1)),
                                       static_cast<int>(4 - First + std::max<std::int64_t>(h, 1))),
                         FViewer.FPicture.get());
      return;
    }
    std::vector<std::string> lines = Lines();
    int line = std::max(canvas.TextHeight("Wg"), 1);
    for (int i = First, y = 2; i < static_cast<int>(lines.size()) && y < client.Bottom; ++i, y += line) {
      Windows::TRect r = Windows::Rect(4, y, client.Right, y + line);
      Windows::DrawText(canvas.Handle(), lines[static_cast<std::size_t>(i)], r,
                        Windows::DT_SINGLELINE | Windows::DT_NOPREFIX | Windows::DT_EXPANDTABS);
    }
  }
  // The lines are built anew from FData at each call, so no cache can go stale, but the cost grows
  // with the value. In text mode the last line is added even when empty: "a\r\n" gives two lines
  // and an empty value one, while hex gives none for an empty value.
  std::vector<std::string> Lines() const {
    if (FViewer.FMode == vmHex) return HexLines(FViewer.FData);
    std::vector<std::string> lines;
    std::string line;
    const std::string& data = FViewer.FData;
    for (std::size_t i = 0; i < data.size(); ++i) {
      char c = data[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
      } else {
        // Control bytes would draw as nothing: a dot shows where they are.
        line += (static_cast<unsigned char>(c) < 32 && c != '\t') ? '.' : c;
      }
    }
    lines.push_back(std::move(line));
    return lines;
  }
  // One count is a line of text or 16 pixels of a picture. Lines stop at the last one: with 40
  // lines, First at 38 and a page of 20, 58 is cut to 39.
  void ScrollBy(int Count, int Columns = 0) {
    int step = FViewer.FMode == vmPicture ? 16 : 1;
    First = std::max(First + Count * step, 0);
    Left = std::max(Left + Columns * step, 0);
    if (FViewer.FMode != vmPicture) First = std::min(First, std::max(static_cast<int>(Lines().size()) - 1, 0));
    Invalidate();
  }
  void KeyDown(std::uint16_t& Key, Controls::TShiftState Shift) override {
    TCustomControl::KeyDown(Key, Shift);
    using namespace Windows;
    // A line is taken as 16 pixels high, the same as a picture's step. A client height of 400
    // gives 25, which moves a picture by 25 * 16 = 400 pixels, one full view.
    int page = std::max(ClientRect().Height() / 16, 1);
    switch (Key) {
      case VK_UP: ScrollBy(-1); break;
      case VK_DOWN: ScrollBy(1); break;
      case VK_LEFT: ScrollBy(0, -1); break;
      case VK_RIGHT: ScrollBy(0, 1); break;
      case VK_PRIOR: ScrollBy(-page); break;
      case VK_NEXT: ScrollBy(page); break;
      case VK_HOME: First = Left = 0; Invalidate(); break;
      case VK_ESCAPE: FViewer.Close(); break;
      // Leaving here keeps Key as it is, so it is not marked as used; the keys handled above are
      // cleared to 0.
      default: return;
    }
    Key = 0;
  }
  void KeyPress(char& Key) override {
    TCustomControl::KeyPress(Key);
    if (Key == '+' || Key == '=') FViewer.ZoomIn();
    else if (Key == '-') FViewer.ZoomOut();
    else return;
    Key = 0;
  }
  bool DoMouseWheel(Controls::TShiftState Shift, int WheelDelta, Windows::TPoint) override {
    if (Shift.Contains(Controls::ssCtrl)) {
      if (WheelDelta > 0) FViewer.ZoomIn(); else FViewer.ZoomOut();
    } else {
      // The sign of the delta alone counts: each wheel event moves three steps, whatever its size.
      ScrollBy(WheelDelta > 0 ? -3 : 3);
    }
    return true;
  }
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, int X, int Y) override {
    // The scroll and zoom keys arrive only while the area has the focus, so a click takes it back
    // from the tabs or buttons.
    if (CanFocus()) SetFocus();
    TCustomControl::MouseDown(Button, Shift, X, Y);
  }

private:
  TBlobViewer& FViewer;
};

const TypInfo::TClassInfo& TBlobViewer::StaticClassInfo() {
  static const TypInfo::TClassInfo info = TypInfo::TPublish<TBlobViewer>("TBlobViewer", &Forms::TForm::StaticClassInfo());
  return info;
}

// The order matters: SetMode uses the area and the zoom buttons, so they must exist by then, and
// it needs FPicture, which ReadValue sets.
TBlobViewer::TBlobViewer(Classes::TComponent* AOwner, DB::TDataSource* Source, DB::TBlobField* Field)
    : TForm(AOwner), FLink(std::make_unique<TViewerLink>(*this)), FField(Field) {
  SetBounds(160, 120, 640, 480);
  FTabs = new ComCtrls::TTabControl(this);
  FTabs->SetParent(this);
  FTabs->AddTab("Picture");
  FTabs->AddTab("Hex");
  FTabs->AddTab("Text");
  FTabs->SetOnChange(System::MakeEvent<&TBlobViewer::TabChange>(this));
  FArea = new TViewArea(*this);
  FArea->SetParent(this);
  auto button = [&](const char* Caption) {
    auto* b = new StdCtrls::TButton(this);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetOnClick(System::MakeEvent<&TBlobViewer::ButtonClick>(this));
    return b;
  };
  FZoomInButton = button("Zoom &in");
  FZoomOutButton = button("Zoom &out");
  FSaveButton = button("&Save...");
  FLoadButton = button("&Load...");
  FCloseButton = button("Close");
  FCloseButton->SetCancel(true);
  SetOnClose(System::MakeEvent<&TBlobViewer::FormClose>(this));
  FLink->SetDataSource(Source);
  if (FLink->Active()) FLink->Record = FLink->DataSet()->Bookmark();
  FLoadButton->SetEnabled(Field->CanModify());
  ReadValue();
  // A picture wins even in a memo field; otherwise a memo opens as text and other blobs as hex.
  SetMode(FPicture ? vmPicture : Field->InheritsFrom(DB::TMemoField::StaticClassInfo()) ? vmText : vmHex);
  Layout();
  SetActiveControl(FArea);
}

TBlobViewer::~TBlobViewer() {
  // The link first: it tells the viewer nothing more once it is going.
  FClosing = true;
  FLink.reset();
}

// Takes a fresh copy of the field's value and derives the picture and caption from it. Painting
// and saving work from this copy, so it must be called again after the field is set.
void TBlobViewer::ReadValue() {
  FData = FField->AsString();
  FPicture = PictureOf(FData);
  SetCaption(FField->DisplayName() + " - " + std::to_string(FData.size()) + " bytes" +
             (FPicture ? ", picture " + std::to_string(FPicture->Width()) + " x " + std::to_string(FPicture->Height())
                       : std::string()));
  if (FArea) FArea->Invalidate();
}

void TBlobViewer::Layout() {
  std::int32_t width = Width(), height = Height();
  FTabs->SetBounds(0, 0, width, ComCtrls::TTabControl::TabHeight + 2);
  FArea->SetBounds(0, ComCtrls::TTabControl::TabHeight + 2, width,
                   std::max(height - ComCtrls::TTabControl::TabHeight - 2 - ButtonRowHeight, 10));
  int x = 6;
  for (StdCtrls::TButton* b : {FZoomInButton, FZoomOutButton, FSaveButton, FLoadButton, FCloseButton}) {
    b->SetBounds(x, height - ButtonRowHeight + 5, 90, 24);
    x += 96;
  }
}

// The mode's number is also its tab's index, so the enum's order must match the order in which the
// constructor adds the tabs.
void TBlobViewer::SetMode(TViewMode Value) {
  FMode = Value;
  FArea->First = FArea->Left = 0;
  // Skipped when the tab already matches, as when the user's own click led here through TabChange.
  if (FTabs->TabIndex() != static_cast<int>(Value)) FTabs->SetTabIndex(static_cast<int>(Value));
  FZoomInButton->SetEnabled(Value == vmPicture && FPicture);
  FZoomOutButton->SetEnabled(Value == vmPicture && FPicture);
  FArea->Invalidate();
}

void TBlobViewer::SetZoom(std::int32_t Value) {
  FZoom = std::clamp(Value, SmallestZoom, LargestZoom);
  FArea->Invalidate();
}

// Doubling from below stops at 100 so that the true size is not jumped over: 12, 24, 48, 96, 100,
// then 200 and on up to 1600.
void TBlobViewer::ZoomIn() { SetZoom(FZoom >= 100 ? FZoom * 2 : FZoom * 2 > 100 ? 100 : FZoom * 2); }

void TBlobViewer::ZoomOut() { SetZoom(FZoom / 2); }

// Each byte takes three characters, and places past the end are filled with three blanks, so the
// text column stays aligned. Twenty bytes give lines at 00000000 and 00000010, the second with 4
// bytes and 12 blank places.
std::vector<std::string> TBlobViewer::HexLines(std::string_view Data) {
  std::vector<std::string> lines;
  char buffer[32];
  for (std::size_t at = 0; at < Data.size(); at += BytesPerLine) {
    std::snprintf(buffer, sizeof buffer, "%08zX ", at);
    std::string line = buffer, text;
    for (std::size_t i = 0; i < BytesPerLine; ++i) {
      if (i == 8) line += ' ';
      if (at + i < Data.size()) {
        // Without the unsigned cast a byte such as FF could be negative where char is signed, and
        // would print as FFFFFFFF.
        auto byte = static_cast<unsigned char>(Data[at + i]);
        std::snprintf(buffer, sizeof buffer, " %02X", byte);
        line += buffer;
        text += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '.';
      } else {
        line += "   ";
      }
    }
    lines.push_back(line + "  |" + text + "|");
  }
  return lines;
}

// Writes the whole value, including any 8 bytes skipped to show the picture. Commit comes last, so
// a failed write raises before it is reached.
void TBlobViewer::SaveToFile(const std::string& FileName) {
  PendingFile::TPendingFile file(FileName);
  file.Stream().WriteBuffer(FData);
  file.Commit();
}

void TBlobViewer::LoadFromFile(const std::string& FileName) {
  // Read whole first: a file that cannot be read leaves the field as it was.
  Classes::TFileStream stream(FileName, Classes::fmOpenRead);
  std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Edit is tested last because it changes the dataset's state; a read-only viewer or field is
  // refused before that. The record is not posted here.
  if (FReadOnly || !FField->CanModify() || !FLink->Edit()) throw DB::EDatabaseError("The field " + FField->DisplayName() + " cannot be changed");
  FField->SetAsString(bytes);
  ReadValue();
  // A loaded picture is shown as one. Other data leaves picture mode for hex, while hex and text
  // stay as they were.
  SetMode(FPicture ? vmPicture : FMode == vmPicture ? vmHex : FMode);
}

void TBlobViewer::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FLoadButton->SetEnabled(!Value);
}

// An index of -1, no tab selected, becomes 0, the picture mode.
void TBlobViewer::TabChange(System::TObject*) { SetMode(static_cast<TViewMode>(std::max(FTabs->TabIndex(), 0))); }

void TBlobViewer::ButtonClick(System::TObject* Sender) {
  if (Sender == FZoomInButton) {
    ZoomIn();
  } else if (Sender == FZoomOutButton) {
    ZoomOut();
  } else if (Sender == FSaveButton) {
    ExtDlgs::TSaveDialog dialog(nullptr);
    dialog.SetFilter("All files|*");
    if (dialog.Execute()) SaveToFile(dialog.FileName());
  } else if (Sender == FLoadButton) {
    Dialogs::TOpenDialog dialog(nullptr);
    dialog.SetFilter("All files|*");
    if (dialog.Execute()) LoadFromFile(dialog.FileName());
  } else if (Sender == FCloseButton) {
    Close();
  }
}

// Closing destroys the form, so a pointer to the viewer must not be used afterwards.
void TBlobViewer::FormClose(System::TObject*, Forms::TCloseAction& Action) { Action = Forms::caFree; }

// The link can report several changes for one move or close; the flag lets the first one close the
// viewer and ignores the rest.
void TBlobViewer::RecordLeft() {
  if (FClosing) return;
  FClosing = true;
  Close();
}

}  // namespace DBGrids
