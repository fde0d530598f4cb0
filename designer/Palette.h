// The component palette: a tab per registered page name, on it a button per component class
// with the class's palette bitmap (found by the class name in capitals among the bitmaps of
// the loaded packages) and the class name as its hint, and the arrow that goes back to
// selecting. Choosing a button makes the next click on the design form place that class.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Buttons.h"
#include "ComCtrls.h"
#include "Graphics.h"
#include "System.h"

namespace Palette {

// The bitmap resource of that name in the module as a picture; null when it has none.
std::unique_ptr<Graphics::TBitmap> LoadBitmapResource(System::HINSTANCE Module, const std::string& Name);

class TComponentPalette : public ComCtrls::TTabControl {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TComponentPalette(Classes::TComponent* AOwner);
  ~TComponentPalette() override;

  // The modules whose bitmaps the buttons show, looked through in the order added.
  void AddModule(System::HINSTANCE Module) { FModules.push_back(Module); }
  // Shows the pages and classes registered now (Classes::PalettePages), on page Page if
  // there is one of that name.
  void Rebuild(const std::string& Page = {});
  // The class's picture: its bitmap from a module, or one drawn from its name.
  const Graphics::TBitmap* GlyphOf(const TypInfo::TClassInfo& AClass);
  // Whether the class's picture came from a module's bitmap.
  bool HasResourceGlyph(const TypInfo::TClassInfo& AClass) const;

  const TypInfo::TClassInfo* Chosen() const { return FChosen; }
  // Back to the arrow.
  void ResetChoice();
  void Choose(const TypInfo::TClassInfo* AClass);
  // The buttons of the page shown, in order, with the arrow first.
  std::vector<Buttons::TSpeedButton*> PageButtons() const;
  std::string PageName() const;

  std::function<void(const TypInfo::TClassInfo*)> OnChoose;
  // After the user chose another page.
  std::function<void()> OnPageShown;

private:
  void ShowPage();
  void PageChanged(System::TObject* Sender);
  void ButtonClick(System::TObject* Sender);

  std::vector<System::HINSTANCE> FModules;
  std::map<std::string, std::unique_ptr<Graphics::TBitmap>> FGlyphs;
  std::map<std::string, bool> FFromResource;
  std::vector<Classes::TPalettePage> FPages;
  Buttons::TSpeedButton* FArrow = nullptr;
  std::vector<Buttons::TSpeedButton*> FButtons;  // of the page shown
  std::map<Buttons::TSpeedButton*, const TypInfo::TClassInfo*> FClassOf;
  const TypInfo::TClassInfo* FChosen = nullptr;
};

}  // namespace Palette
