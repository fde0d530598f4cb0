/*
 * Converts text one character at a time, with SysUtils supplying the mapping in both directions.
 */
#include "TextQt.h"

#include <QList>

#include "SysUtils.h"

namespace TextQt {

QString ToQString(std::string_view Bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(Bytes.size()));
  for (char byte : Bytes) {
    char32_t c = SysUtils::AnsiCharToUnicode(static_cast<unsigned char>(byte));
    // Every character of the code page lies in the basic plane.
    text += QChar(static_cast<char16_t>(c));
  }
  return text;
}

std::string FromQString(const QString& Text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(Text.size()));
  // Going by whole code points turns a character outside the basic plane into one "?", not two for
  // its surrogate pair.
  for (char32_t c : Text.toUcs4()) {
    int byte = SysUtils::UnicodeToAnsiChar(c);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

}  // namespace TextQt
