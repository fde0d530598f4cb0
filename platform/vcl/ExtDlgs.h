// More of the desktop's common dialogs: the file-save dialog, the colour dialog and the font
// dialog, each a component whose Execute shows it over the active form and waits.
#pragma once

#include <memory>
#include <string>

#include "Dialogs.h"
#include "Graphics.h"

namespace ExtDlgs {

// Asks for a file to write, with the settings of the file-open dialog: the name may be new;
// with ofOverwritePrompt the dialog asks before an existing file is chosen.
class TSaveDialog : public Dialogs::TOpenDialog {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TSaveDialog(Classes::TComponent* AOwner);
  bool Execute() override;
};

class TColorDialog : public Dialogs::TCommonDialog {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TColorDialog(Classes::TComponent* AOwner);
  // The colour shown first and, after a choice, the one chosen (an RGB colour).
  Graphics::TColor Color() const { return FColor; }
  void SetColor(Graphics::TColor Value) { FColor = Value; }
  bool Execute() override;

private:
  Graphics::TColor FColor = Graphics::clBlack;
};

class TFontDialog : public Dialogs::TCommonDialog {
public:
  static const TypInfo::TClassInfo& StaticClassInfo();
  const TypInfo::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  explicit TFontDialog(Classes::TComponent* AOwner);
  ~TFontDialog() override;
  // The font shown first and, after a choice, the one chosen: its name, height and styles
  // (the colour stays).
  Graphics::TFont* Font() const { return FFont.get(); }
  void SetFont(const Graphics::TFont* Value) { FFont->Assign(Value); }
  bool Execute() override;

private:
  std::unique_ptr<Graphics::TFont> FFont;
};

// The unit's start-up: makes the dialogs known to the form reader.
void Initialization();

}  // namespace ExtDlgs
