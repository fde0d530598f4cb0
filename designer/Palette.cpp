/*
 * Fills the designer's tab strip with class buttons and tracks which class is picked. Rebuild
 * fetches the registered pages and ShowPage turns the current one into speed buttons, asking
 * GlyphOf for each picture. GlyphOf tries the modules' bitmaps, then a built-in drawing, then a
 * lettered tile, and caches the result by class name. Clicks and Choose end in FChosen and
 * OnChoose, while FClassOf ties each button to its class and must be rebuilt together with
 * FButtons.
 */
#include "Palette.h"

#include <cstring>

#include "PaletteBitmaps.h"
#include "Resources.h"
#include "SysUtils.h"

namespace Palette {

namespace {

using SysUtils::GetLE32;
using SysUtils::PutLE32;

// A picture for a class without one: a framed tile with the first letters of its name.
std::unique_ptr<Graphics::TBitmap> DrawnGlyph(const std::string& ClassName) {
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->SetSize(24, 24);
  Graphics::TCanvas& canvas = *bitmap->Canvas();
  canvas.Brush()->SetColor(Graphics::clFuchsia);  // the bottom-left colour: transparent
  canvas.FillRect(Windows::Rect(0, 0, 24, 24));
  canvas.Brush()->SetColor(Graphics::clWhite);
  canvas.Pen()->SetColor(Graphics::clNavy);
  canvas.Rectangle(Windows::Rect(2, 3, 22, 21));
  std::string letters;
  // Starts at 1 to skip the leading T and takes the first two capitals: "TDataGridView" gives
  // "DG".
  for (std::size_t i = 1; i < ClassName.size() && letters.size() < 2; ++i)
    if (ClassName[i] >= 'A' && ClassName[i] <= 'Z') letters += ClassName[i];
  // Without a capital after the first character, the second character serves: "Tgauge" gives "g".
  if (letters.empty() && ClassName.size() > 1) letters = ClassName.substr(1, 1);
  Graphics::TFont font;
  font.SetName("DejaVu Sans");
  font.SetHeight(-9);
  font.SetColor(Graphics::clNavy);
  canvas.SetFont(&font);
  canvas.Brush()->SetStyle(Graphics::bsClear);
  Windows::TPoint size = canvas.TextExtent(letters);
  canvas.TextOut((24 - size.X) / 2, (24 - size.Y) / 2, letters);
  return bitmap;
}

// The arrow of selecting, on a transparent ground.
std::unique_ptr<Graphics::TBitmap> ArrowGlyph() {
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  bitmap->SetSize(16, 16);
  Graphics::TCanvas& canvas = *bitmap->Canvas();
  canvas.Brush()->SetColor(Graphics::clFuchsia);
  canvas.FillRect(Windows::Rect(0, 0, 16, 16));
  // Row y gets y + 1 pixels, capped at 7, so the head widens down to its seventh row and then
  // keeps its width.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x <= y && x < 7; ++x) canvas.SetPixels(4 + x, 2 + y, Graphics::clBlack);
  // The tail moves one pixel right every two rows: x is 7, 7, 8, 8, 9, 9.
  for (int y = 9; y < 15; ++y) canvas.SetPixels(7 + (y - 9) / 2, y, Graphics::clBlack);
  return bitmap;
}

}  // namespace

std::unique_ptr<Graphics::TBitmap> LoadBitmapResource(System::HINSTANCE Module, const std::string& Name) {
  Resources::HRSRC found = Resources::FindResource(Module, Resources::TResourceId(Name), Resources::RT_BITMAP);
  if (!found) return nullptr;
  std::string_view dib = Resources::LoadResource(Module, found);
  // A bitmap resource is the file without its 14-byte header, which says where the pixels start.
  std::uint32_t headerSize = dib.size() >= 12 ? GetLE32(dib, 0) : 0;
  if (headerSize < 12 || headerSize > dib.size()) return nullptr;
  // The 32 bits at offset 12 hold the planes in the low half and the bits per pixel in the high
  // half, hence the shift.
  std::uint32_t bits = headerSize >= 16 ? (GetLE32(dib, 12) >> 16) : 0;
  std::uint32_t used = headerSize >= 36 ? GetLE32(dib, 32) : 0;
  std::uint32_t colours = used ? used : (bits <= 8 ? (1u << bits) : 0);
  // Bounds the count before it enters the offset sum below, so a huge value in the header cannot
  // overflow it.
  if (colours > 256) return nullptr;
  std::string file = "BM";
  PutLE32(file, static_cast<std::uint32_t>(14 + dib.size()));
  PutLE32(file, 0);
  // Where the pixels start: a 40-byte header at 4 bits with no count given has 16 colours, so 14 +
  // 40 + 64 = 118.
  PutLE32(file, 14 + headerSize + colours * 4);
  file.append(dib);
  auto bitmap = std::make_unique<Graphics::TBitmap>();
  Classes::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
  // Writing left the position at the end; loading has to begin at the "BM".
  stream.SetPosition(0);
  try {
    bitmap->LoadFromStream(stream);
  } catch (const Graphics::EInvalidGraphic&) {
    // Unreadable data counts as no bitmap, so GlyphOf goes on to the next module.
    return nullptr;
  }
  return bitmap;
}

const TypInfo::TClassInfo& TComponentPalette::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TComponentPalette>("TComponentPalette", &ComCtrls::TTabControl::StaticClassInfo());
  return info;
}

TComponentPalette::TComponentPalette(Classes::TComponent* AOwner) : TTabControl(AOwner) {
  SetOnChange(System::MakeEvent<&TComponentPalette::PageChanged>(this));
}

TComponentPalette::~TComponentPalette() = default;

// Answers from what GlyphOf recorded, so it is false for a class whose picture has not been asked
// for yet.
bool TComponentPalette::HasResourceGlyph(const TypInfo::TClassInfo& AClass) const {
  auto it = FFromResource.find(AClass.ClassName);
  return it != FFromResource.end() && it->second;
}

// The palette keeps ownership of the returned picture. The first answer for a name is final, so
// modules must be added before their classes are first shown.
const Graphics::TBitmap* TComponentPalette::GlyphOf(const TypInfo::TClassInfo& AClass) {
  auto it = FGlyphs.find(AClass.ClassName);
  if (it != FGlyphs.end()) return it->second.get();
  std::unique_ptr<Graphics::TBitmap> glyph;
  for (System::HINSTANCE module : FModules)
    if ((glyph = LoadBitmapResource(module, SysUtils::UpperCase(AClass.ClassName)))) break;
  // Recorded before the fallbacks fill glyph, since afterwards a drawn picture would look like a
  // module's.
  FFromResource[AClass.ClassName] = glyph != nullptr;
  // The platform's own components have pictures of the designer's; a class of a package
  // that brought none, a tile with its initials.
  if (!glyph) glyph = PaletteBitmaps::DrawnPicture(AClass.ClassName);
  if (!glyph) glyph = DrawnGlyph(AClass.ClassName);
  return (FGlyphs[AClass.ClassName] = std::move(glyph)).get();
}

void TComponentPalette::Rebuild(const std::string& Page) {
  FPages = Classes::PalettePages();
  Classes::TStringList tabs;
  // Stays 0 when Page is empty or unknown, which selects the first page.
  int chosen = 0;
  for (std::size_t i = 0; i < FPages.size(); ++i) {
    tabs.Add(FPages[i].Name);
    if (!Page.empty() && SysUtils::SameText(FPages[i].Name, Page)) chosen = static_cast<int>(i);
  }
  SetTabs(tabs);
  SetTabIndex(FPages.empty() ? -1 : chosen);
  ShowPage();
}

std::string TComponentPalette::PageName() const {
  return TabIndex() >= 0 && TabIndex() < static_cast<int>(FPages.size()) ? FPages[TabIndex()].Name : std::string();
}

// Drops the choice without calling OnChoose; callers that need listeners told must do so
// themselves.
void TComponentPalette::ShowPage() {
  for (Buttons::TSpeedButton* b : FButtons) delete b;
  FButtons.clear();
  // Its keys are the buttons just deleted.
  FClassOf.clear();
  FChosen = nullptr;
  // The arrow is made once and outlives page changes, unlike the class buttons.
  if (!FArrow) {
    FArrow = new Buttons::TSpeedButton(this);  // owned by the palette
    FArrow->SetGroupIndex(1);
    FArrow->SetGlyph(ArrowGlyph().get());
    FArrow->SetHint("Select");
    FArrow->SetShowHint(true);
    FArrow->SetOnClick(System::MakeEvent<&TComponentPalette::ButtonClick>(this));
    FArrow->SetParent(this);
  }
  FArrow->SetBounds(4, TabHeight + 4, 30, 30);
  FArrow->SetDown(true);
  if (TabIndex() < 0 || TabIndex() >= static_cast<int>(FPages.size())) return;
  // The arrow ends at 34, so 44 leaves a gap of 10; steps of 31 put the 30-wide buttons at 44, 75,
  // 106.
  int x = 44;
  for (const TypInfo::TClassInfo* c : FPages[TabIndex()].Classes) {
    auto* button = new Buttons::TSpeedButton(this);  // owned by the palette
    button->SetGroupIndex(1);
    button->SetGlyph(GlyphOf(*c));
    button->SetHint(c->ClassName);
    button->SetShowHint(true);
    button->SetBounds(x, TabHeight + 4, 30, 30);
    button->SetOnClick(System::MakeEvent<&TComponentPalette::ButtonClick>(this));
    button->SetParent(this);
    FButtons.push_back(button);
    FClassOf[button] = c;
    x += 31;
  }
}

std::vector<Buttons::TSpeedButton*> TComponentPalette::PageButtons() const {
  std::vector<Buttons::TSpeedButton*> buttons{FArrow};
  buttons.insert(buttons.end(), FButtons.begin(), FButtons.end());
  return buttons;
}

void TComponentPalette::PageChanged(System::TObject*) {
  // The new buttons must exist before OnPageShown runs, and OnChoose then reports the choice
  // ShowPage cleared.
  ShowPage();
  if (OnPageShown) OnPageShown();
  if (OnChoose) OnChoose(nullptr);
}

void TComponentPalette::ButtonClick(System::TObject* Sender) {
  // The arrow is never entered in FClassOf, so clicking it finds nothing and yields a null choice.
  auto it = FClassOf.find(static_cast<Buttons::TSpeedButton*>(Sender));
  FChosen = it == FClassOf.end() ? nullptr : it->second;
  if (!FChosen && FArrow) FArrow->SetDown(true);
  if (OnChoose) OnChoose(FChosen);
}

void TComponentPalette::ResetChoice() {
  FChosen = nullptr;
  if (FArrow) FArrow->SetDown(true);
}

// Searches only the page shown. Null or a class from another page falls back to the arrow, and in
// that case OnChoose is not called.
void TComponentPalette::Choose(const TypInfo::TClassInfo* AClass) {
  for (auto& [button, c] : FClassOf)
    if (c == AClass) {
      button->SetDown(true);
      FChosen = c;
      if (OnChoose) OnChoose(FChosen);
      return;
    }
  ResetChoice();
}

}  // namespace Palette
