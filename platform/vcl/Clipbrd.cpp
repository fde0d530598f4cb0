#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "TextQt.h"

namespace Clipbrd {

std::string TClipboard::AsText() const { return TextQt::FromQString(QGuiApplication::clipboard()->text()); }

void TClipboard::SetAsText(const std::string& Value) { QGuiApplication::clipboard()->setText(TextQt::ToQString(Value)); }

bool TClipboard::HasText() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

void TClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace Clipbrd
