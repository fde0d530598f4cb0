/*
 * Passes text between the program and Qt's clipboard, converting it on the way; each call looks
 * the board up afresh, so no pointer is kept.
 */
#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "TextQt.h"

namespace Clipbrd {

namespace {
QClipboard* Board() {
  // Without a GUI application there is no board: reads then give nothing and writes do nothing.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

std::string TClipboard::AsText() const {
  QClipboard* board = Board();
  return board ? TextQt::FromQString(board->text()) : std::string();
}

void TClipboard::SetAsText(const std::string& Value) {
  if (QClipboard* board = Board()) board->setText(TextQt::ToQString(Value));
}

bool TClipboard::HasText() const {
  QClipboard* board = Board();
  const QMimeData* data = board ? board->mimeData() : nullptr;
  return data && data->hasText();
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace Clipbrd
