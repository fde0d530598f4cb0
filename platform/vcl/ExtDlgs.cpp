/*
 * Lets the user choose a file to save, a colour or a font in Qt's dialogs. Each Execute takes the
 * same path: it makes sure that the application object exists, loads the component's properties
 * into a Qt dialog on the stack, blocks in exec, and copies the choice back only after acceptance.
 * A cancelled dialog therefore returns false and leaves the properties as they were.
 */
#include "ExtDlgs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>

#include "DialogsQt.h"
#include "Forms.h"
#include "GraphicsQt.h"
#include "SysUtils.h"
#include "TextQt.h"

namespace ExtDlgs {

namespace {

using Dialogs::OwnerWindow;

// "Text (*.txt)|*.txt|All|*" as Qt's filters: "Text (*.txt)", "All (*)".
QStringList NameFilters(const std::string& Filter) {
  // Splits the text at its bars, then joins the parts in pairs of description and patterns. An
  // empty Filter gives an empty list.
  QStringList filters;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // A bar at the very end still yields an empty last part: "A|*.a|" splits into "A", "*.a" and "".
  while (start <= Filter.size() && !Filter.empty()) {
    std::size_t bar = Filter.find('|', start);
    parts.push_back(Filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // A last part without a partner is dropped. Qt separates patterns by spaces, so
  // "Logs|*.log;*.txt" becomes "Logs (*.log *.txt)".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    // The description loses its own bracketed patterns, and the spaces before them, because Qt
    // reads the patterns from the brackets added below.
    std::string description = parts[i];
    if (description.find('(') != std::string::npos) description = description.substr(0, description.find('('));
    while (!description.empty() && description.back() == ' ') description.pop_back();
    filters << TextQt::ToQString(description + " (" + patterns + ")");
  }
  return filters;
}

}  // namespace

const TypInfo::TClassInfo& TSaveDialog::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TSaveDialog>("TSaveDialog", &Dialogs::TOpenDialog::StaticClassInfo());
  return info;
}

TSaveDialog::TSaveDialog(Classes::TComponent* AOwner) : TOpenDialog(AOwner) {}

bool TSaveDialog::Execute() {
  // Called for its effect: Qt cannot make a widget before there is a QApplication.
  Forms::Application.Get();
  QFileDialog dialog(OwnerWindow());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's option is the negative one, hence the "not": without ofOverwritePrompt an existing file
  // is taken without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !Options().Contains(Dialogs::ofOverwritePrompt));
  if (!Title().empty()) dialog.setWindowTitle(TextQt::ToQString(Title()));
  const QStringList filters = NameFilters(Filter());
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1 and the list from 0, so 2 selects filters[1]. An index out of range
  // leaves the dialog's own first choice.
  if (FilterIndex() >= 1 && FilterIndex() <= filters.size()) dialog.selectNameFilter(filters[FilterIndex() - 1]);
  // Qt wants the bare suffix: "*.txt" and ".txt" both become "txt", while "*.*" is stripped to
  // nothing and sets no suffix.
  std::string extension = DefaultExt();
  while (!extension.empty() && (extension.front() == '*' || extension.front() == '.')) extension.erase(0, 1);
  if (!extension.empty()) dialog.setDefaultSuffix(TextQt::ToQString(extension));
  // The folder of the last file name goes before InitialDir as long as it exists. A name without a
  // folder counts as being in the current directory.
  const QFileInfo last(TextQt::ToQString(FileName()));
  if (!FileName().empty() && last.absoluteDir().exists())
    dialog.setDirectory(last.absolutePath());
  else if (!InitialDir().empty())
    dialog.setDirectory(TextQt::ToQString(InitialDir()));
  // Only the last part of the name is selected, so a file whose folder is gone is offered by name
  // in InitialDir.
  if (!FileName().empty()) dialog.selectFile(last.fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  SetFileName(TextQt::FromQString(dialog.selectedFiles().front()));
  // Back to counting from 1. A filter that is not found leaves FilterIndex alone, and of two with
  // equal text the first is taken.
  if (const qsizetype index = filters.indexOf(dialog.selectedNameFilter()); index >= 0)
    SetFilterIndex(static_cast<std::int32_t>(index) + 1);
  return true;
}

const TypInfo::TClassInfo& TColorDialog::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TColorDialog>("TColorDialog", &Dialogs::TCommonDialog::StaticClassInfo())
          .Property("Color", &TColorDialog::Color, &TColorDialog::SetColor)
          .Default(Graphics::clBlack)
          .Idents(&Graphics::ColorToIdent, &Graphics::IdentToColor);
  return info;
}

TColorDialog::TColorDialog(Classes::TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TColorDialog::Execute() {
  Forms::Application.Get();
  QColorDialog dialog(Graphics::ColorToQColor(FColor), OwnerWindow());
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  QColor c = dialog.selectedColor();
  // Packed with red in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412. A system
  // colour such as clBtnFace thus becomes a plain RGB value once the dialog is accepted.
  FColor = static_cast<Graphics::TColor>(c.red() | c.green() << 8 | c.blue() << 16);
  return true;
}

const TypInfo::TClassInfo& TFontDialog::StaticClassInfo() {
  static const TypInfo::TClassInfo info =
      TypInfo::TPublish<TFontDialog>("TFontDialog", &Dialogs::TCommonDialog::StaticClassInfo())
          .Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
  return info;
}

TFontDialog::TFontDialog(Classes::TComponent* AOwner)
    : TCommonDialog(AOwner), FFont(std::make_unique<Graphics::TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  Forms::Application.Get();
  // Kept beside the dialog, because the family chosen is compared with this one afterwards.
  const QFont initial = Graphics::FontToQFont(*FFont);
  QFontDialog dialog(initial, OwnerWindow());
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  QFont chosen = dialog.selectedFont();
  // The desktop stands in for a font it lacks (MS Sans Serif): that stand-in left as it was
  // keeps the font's own name.
  if (chosen.family() != QFontInfo(initial).family() && chosen.family() != initial.family())
    FFont->SetName(TextQt::FromQString(chosen.family()));
  // pixelSize is -1 for a font sized in points, which is then converted and rounded: 12 points at
  // 96 pixels per inch are 16 pixels.
  int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize()
                                      : static_cast<int>(chosen.pointSizeF() * Graphics::TFont::PixelsPerInch / 72 + 0.5);
  // Negative, as in Windows' fonts, means the height of the characters and not of the line's cell.
  // At least one pixel is kept, since a height of 0 asks for a default size.
  FFont->SetHeight(-std::max(pixels, 1));
  // Starts empty and replaces the whole set, so a style switched off in the dialog goes away.
  Graphics::TFontStyles styles;
  if (chosen.bold()) styles.Include(Graphics::fsBold);
  if (chosen.italic()) styles.Include(Graphics::fsItalic);
  if (chosen.underline()) styles.Include(Graphics::fsUnderline);
  if (chosen.strikeOut()) styles.Include(Graphics::fsStrikeOut);
  FFont->SetStyle(styles);
  return true;
}

void Initialization() {
  Classes::RegisterClasses(
      {&TSaveDialog::StaticClassInfo(), &TColorDialog::StaticClassInfo(), &TFontDialog::StaticClassInfo()});
}

}  // namespace ExtDlgs
